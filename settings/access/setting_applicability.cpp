// Whether a setting's stored value counts under the current choices (some
// colour and option-group settings only apply in certain colour modes), and
// the reads that give a setting that does not apply as zero.
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"

#include <cstring>

namespace {

bool InRange(SettingId id, SettingId first, SettingId last) { return id >= first && id <= last; }

// Reads one of the deciding settings (270, 271, 293); false when it fails.
bool ReadDecider(SettingId id, const void* devMode, const void* settings, uint64_t* value) {
  SettingValueType type;
  UINT size;
  *value = 0;
  // The read fills only the width of the setting's type. Clearing all 8 bytes first lets callers
  // compare the whole 64-bit value.
  return GetSettingValue(id, devMode, settings, &type, &size, value) == kSettingOk;
}

// Bytes of the destination cleared when a setting does not apply.
size_t NotApplicableWidth(SettingId id) {
  if (id == setting_id::kOptionGroupMask ||
      InRange(id, setting_id::kPackedColour1Byte0, setting_id::kPackedColour3Byte2) ||
      id == setting_id::kSaveToFileMode || id == setting_id::kSecondProfileOn ||
      InRange(id, setting_id::kKind0GreyOn, setting_id::kKind1GreyOn) || id == setting_id::kKind1GreyOutput ||
      id == setting_id::kPassedOn485 || id == setting_id::kPassedOn486) {
    return 4;
  }
  if (InRange(id, setting_id::kOptionGroup0, setting_id::kGammaIndex) || id == setting_id::kLibraryConversionMode)
    return 2;
  if (id == setting_id::kSourceProfile || id == setting_id::kSecondProfile)
    return sizeof(void*);  // an empty text address
  // With 0 nothing is cleared and the value stays as read. A setting that can cease to apply needs
  // its width listed here if it is to come back as zero.
  return 0;
}

}  // namespace

int GetSettingApplicability(SettingId id, const void* devMode, const void* settings) {
  // The groups differ in what decides for them: the colour mode, the colour mode together with the
  // switch, or the switch alone, which must be off for one group and on for another.
  const bool colourGroup = InRange(id, setting_id::kOptionGroupMask, setting_id::kOptionGroup3) ||
                           InRange(id, setting_id::kOptionGroup8, setting_id::kSecondProfile) ||
                           id == setting_id::kSaveToFileMode || id == setting_id::kSecondProfileOn;
  const bool greyGroup =
      InRange(id, setting_id::kOptionGroup4, setting_id::kOptionGroup7) || id == setting_id::kLibraryConversionMode;
  const bool needsSwitchOff = InRange(id, setting_id::kPackedColour1Byte0, setting_id::kPackedColour3Byte2) ||
                              id == setting_id::kKind0GreyOn || id == setting_id::kKind1GreyOn ||
                              id == setting_id::kPassedOn485;
  const bool needsSwitchOn =
      id == setting_id::kKind0GreyOutput || id == setting_id::kKind1GreyOutput || id == setting_id::kPassedOn486;
  uint64_t applicabilitySwitch = 0;
  uint64_t previewApplicability = 0;
  uint64_t icmMode = 0;
  // Only the settings that decide for this id are read.
  if ((greyGroup || needsSwitchOff || needsSwitchOn) &&
      !ReadDecider(setting_id::kApplicabilitySwitch, devMode, settings, &applicabilitySwitch))
    return 3;
  if (id == setting_id::kPreviewMode &&
      !ReadDecider(setting_id::kPreviewApplicability, devMode, settings, &previewApplicability))
    return 3;
  // An unreadable colour mode gives 3 only for the two groups that depend on it. For other ids
  // icmMode stays 0 and is not used.
  if ((colourGroup || greyGroup) && !ReadDecider(setting_id::kColourIcmMode, devMode, settings, &icmMode)) return 3;
  const bool colourIcm = icmMode == 2 || icmMode == 4;
  // Ids outside the groups apply without condition. For kOptionGroup4, switch 0 with mode 4 gives
  // 1, while switch 1 with mode 4 gives 2; kOptionGroupMask gives 1 in both cases, as the switch
  // does not count for it.
  bool applies = true;
  if (colourGroup) applies = colourIcm;
  else if (greyGroup) applies = applicabilitySwitch != 1 && colourIcm;
  else if (needsSwitchOff) applies = applicabilitySwitch != 1;
  else if (needsSwitchOn) applies = applicabilitySwitch == 1;
  else if (id == setting_id::kPreviewMode) applies = previewApplicability == 8;
  return applies ? 1 : 2;
}

int GetApplicableSettingValue(SettingId id, const void* devMode, const void* settings, SettingValueType* type,
                              UINT* size, void* destination) {
  if (type == nullptr || size == nullptr || destination == nullptr) return 3;
  // The value is read before its applicability is known. Type and size are therefore set even when
  // the value is then zeroed, and after a 3 from the check below the destination already holds the
  // stored value.
  if (GetSettingValue(id, devMode, settings, type, size, destination) != kSettingOk) return 3;
  switch (GetSettingApplicability(id, devMode, settings)) {
    case 1: return 0;
    case 2: std::memset(destination, 0, NotApplicableWidth(id)); return 0;
    default: return 3;
  }
}

LONG_PTR GetSettingInt(const void* devMode, const void* settings, SettingId id) {
  uint64_t value = 0;
  SettingValueType type;
  UINT size;
  // On a 64-bit build a stored 32-bit -1 comes back as 4294967295 and so stays distinct from this
  // failure value.
  if (GetApplicableSettingValue(id, devMode, settings, &type, &size, &value) == 3) return -1;
  return static_cast<LONG_PTR>(value);
}
