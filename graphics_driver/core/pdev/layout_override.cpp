// The application layout override (see layout_override.h).
#include "graphics_driver/core/pdev/layout_override.h"

#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"

namespace {

// The overridden settings in the order they are saved and written; dmDuplex
// is a signed 16-bit value, the others unsigned.
struct OverriddenSetting {
  SettingId id;
  SettingValueType type;
};
// The position in this table is also the index into savedValues and, for 0 to 5, into OverrideOf,
// so all three must change together. The last entry, 270, has no override value; it is only saved
// and restored.
constexpr OverriddenSetting kOverridden[7] = {
    {295, kSettingTypeUInt16}, {264, kSettingTypeUInt16}, {294, kSettingTypeUInt16}, {321, kSettingTypeUInt16},
    {296, kSettingTypeUInt16}, {16, kSettingTypeInt16},   {270, kSettingTypeUInt16},
};

// Answers 0 when the setting cannot be read. Only the low 16 bits are kept, so a signed value
// survives as its bit pattern.
uint16_t ReadSetting(const WorkingDevMode* devmode, const BYTE* settings, SettingId id) {
  uint64_t value = 0;
  SettingValueType type = 0;
  UINT size = 0;
  if (GetSettingValue(id, devmode, settings, &type, &size, &value) != kSettingOk) return 0;
  return uint16_t(value);
}

// The index must be 0 to 5; the seventh entry of kOverridden has no value here.
int16_t OverrideOf(const LayoutOverride& r, int index) {
  const int16_t values[6] = {r.nupOverride,        r.pagesPerSheetCodeOverride, r.orientationOverride,
                             r.layoutModeOverride, r.posterTilesOverride,       r.duplexOverride};
  return values[index];
}

}  // namespace

int InitLayoutOverride(LayoutOverride* record, uint32_t featureLevel, uint32_t switchA, uint32_t switchB) {
  if (!record) return -1;
  *record = LayoutOverride{};
  record->featureLevel = featureLevel;
  record->switchA = switchA;
  record->switchB = switchB;
  // -1 means "leave this setting alone" to ApplyLayoutOverride. The zeros of a cleared record
  // would instead be written as values.
  record->nupOverride = record->pagesPerSheetCodeOverride = record->orientationOverride = record->layoutModeOverride =
      record->posterTilesOverride = record->duplexOverride = -1;
  record->collectMode = 0;
  return 0;
}

int ApplyLayoutOverride(WorkingDevMode* devmode, BYTE* printerSettings, LayoutOverride* record) {
  if (!devmode || !record) return -1;
  // An override still in force is undone first, so that the values saved below are those from
  // before it. If 264 was 1 and an earlier call made it 4, saving without this step would record 4
  // and lose the 1.
  const int restored = record->saved ? RestoreLayoutSettings(devmode, printerSettings, record) : 0;
  // dmDuplex first, then the pages-per-sheet group.
  constexpr int kOrder[6] = {5, 0, 1, 2, 3, 4};
  for (int i : kOrder) {
    const OverriddenSetting& s = kOverridden[i];
    // Saved even when no override follows, because RestoreLayoutSettings writes back every slot.
    record->savedValues[i] = ReadSetting(devmode, printerSettings, s.id);
    const int16_t value = OverrideOf(*record, i);
    if (value != -1) SetSettingValueArgs(devmode, printerSettings, s.id, s.type, int(value));
  }
  record->savedValues[6] = ReadSetting(devmode, printerSettings, 270);
  if (record->collectControl)
    SetSettingValueArgs(devmode, printerSettings, setting_id::kApplicabilitySwitch, kSettingTypeUInt16, 0);
  // A restore fails only for null arguments, which are ruled out above, so the record is marked
  // saved here.
  if (restored == 0) record->saved = 1;
  return restored;
}

int RestoreLayoutSettings(WorkingDevMode* devmode, BYTE* printerSettings, LayoutOverride* record) {
  if (!devmode || !record) return -1;
  // Nothing is saved, so a second restore in a row changes nothing.
  if (!record->saved) return 0;
  constexpr int kOrder[7] = {5, 0, 1, 2, 3, 4, 6};
  for (int i : kOrder)
    SetSettingValueArgs(devmode, printerSettings, kOverridden[i].id, kOverridden[i].type, int(record->savedValues[i]));
  // The override values stay in the record, so a later ApplyLayoutOverride saves afresh and sets
  // them again.
  record->saved = 0;
  return 0;
}
