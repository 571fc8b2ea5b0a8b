// Settings by id before and after a sheet (see setting_listing.h).
#include "host/sheetctl/setting_listing.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/ui/sheetctl/control_dump.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/access/setting_table.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/store/printer_settings_data.h"

namespace sheetctl {
namespace {

// Lists settings as pairs of id and text, and tells which of them differ between two such lists.
// The two readers copy the DEVMODE into a buffer of fixed size and hand it to one table walk,
// which formats each readable setting and sorts the result by id. The printer's reader first loads
// the stored block through the device model. The comparison touches neither printer nor DEVMODE: a
// caller takes one list before the sheet runs and one after, and passes both.
constexpr size_t kWorkingSize = 4700;  // a DEVMODE with its extension

// Not a person's choice: which public fields are valid (6), and what the
// sheet itself notes at OK: its fax temp file (374) and where the blob was
// stored (439).
bool IsBookkeeping(int id) {
  return id == setting_id::kDmFields || id == setting_id::kFaxSheetFile || id == setting_id::kBlobStoreKind;
}

// One setting as text; false when it cannot be read or is a font record.
bool ReadOne(const SettingDescriptor& d, const void* devMode, const void* settings, std::string* out) {
  // Tested before the read, as raw offers GetSettingValue only eight bytes to write to.
  if (d.valueType == kSettingTypeFontRecord) return false;
  uint64_t raw = 0;
  SettingValueType type = 0;
  UINT size = 0;
  if (GetSettingValue(d.id, devMode, settings, &type, &size, &raw) != kSettingOk) return false;
  switch (type) {
    case kSettingTypeText: {
      const BYTE* text = nullptr;
      // For a text, raw holds a pointer to the characters, not the characters themselves.
      std::memcpy(&text, &raw, sizeof text);
      std::u16string value;
      // Texts may lie at odd offsets; the field's size bounds a text that
      // lost its terminator.
      for (size_t i = 0; text && i < d.maxSize / sizeof(WCHAR); ++i) {
        WCHAR unit;
        std::memcpy(&unit, text + i * sizeof(WCHAR), sizeof unit);
        if (!unit) break;
        value.push_back(unit);
      }
      *out = Quoted(value);
      return true;
    }
    // The cast brings back the sign: raw 0xFFFF is listed as -1, not 65535.
    case kSettingTypeInt16: *out = std::to_string(static_cast<int16_t>(raw)); return true;
    case kSettingTypeSInt32:
    case kSettingTypeFontField: *out = std::to_string(static_cast<int32_t>(raw)); return true;
    case kSettingTypeInt32:
    case kSettingTypeUInt16:
    case kSettingTypeUInt32:
    case kSettingTypeUInt8: *out = std::to_string(raw); return true;
    default: return false;
  }
}

std::vector<SettingValue> ReadBlock(SettingBlock block, const void* devMode, const void* settings) {
  std::vector<SettingValue> out;
  // A null descriptor list ends the ranges, and id 0 ends each list.
  for (const SettingIdRange* range = kSettingIdRanges; range->descriptors != nullptr; ++range) {
    if (range->block != block) continue;
    for (const SettingDescriptor* d = range->descriptors; d->id != 0; ++d) {
      std::string value;
      if (ReadOne(*d, devMode, settings, &value)) out.push_back({d->id, value});
    }
  }
  std::sort(out.begin(), out.end(), [](const SettingValue& a, const SettingValue& b) { return a.id < b.id; });
  return out;
}

std::vector<uint8_t> Working(const std::vector<uint8_t>& devMode) {
  // A shorter DEVMODE is filled up with zeros and a longer one is cut at 4700 bytes, so settings
  // are read from a buffer of one size.
  std::vector<uint8_t> work(kWorkingSize, 0);
  std::memcpy(work.data(), devMode.data(), std::min(devMode.size(), work.size()));
  return work;
}

}  // namespace

std::vector<SettingValue> ReadDevModeSettings(const std::vector<uint8_t>& devMode) {
  // Without this, an empty DEVMODE would be listed as a buffer of zeros.
  if (devMode.empty()) return {};
  const std::vector<uint8_t> work = Working(devMode);
  return ReadBlock(kSettingBlockDevMode, work.data(), nullptr);
}

std::vector<SettingValue> ReadPrinterSettings(HANDLE printer, const std::vector<uint8_t>& devMode) {
  DeviceModel* model = OpenDeviceModel(printer);
  if (!model) return {};
  std::vector<uint8_t> block(kPrinterSettingsBlockSize, 0);
  const bool loaded = LoadPrinterSettings(printer, block.data(), model) != 0;
  // Closed before the load is judged, so both ways out release the model.
  CloseDeviceModel(model);
  if (!loaded) return {};
  const std::vector<uint8_t> work = Working(devMode);
  return ReadBlock(kSettingBlockPrinter, work.data(), block.data());
}

std::vector<std::string> ChangedSettings(const std::vector<SettingValue>& before,
                                         const std::vector<SettingValue>& after) {
  std::map<int, std::string> start;
  for (const auto& s : before) start[s.id] = s.value;
  std::vector<std::string> out;
  for (const auto& s : after) {
    if (IsBookkeeping(s.id)) continue;
    auto it = start.find(s.id);
    // An id absent from the first list counts as changed, so an empty first list reports every
    // setting but the bookkeeping ones. Ids found only in the first list are not reported.
    if (it != start.end() && it->second == s.value) continue;
    const char* name = SettingNameOf(static_cast<SettingId>(s.id));
    out.push_back(std::to_string(s.id) + (name ? std::string(" ") + name : std::string()) + " = " + s.value);
  }
  return out;
}

}  // namespace sheetctl
