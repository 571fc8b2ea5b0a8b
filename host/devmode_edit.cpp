// Editing the application's DEVMODE by setting id.
#include "host/devmode_edit.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "host/text_utf.h"
#include "platform/win/win_devmode.h"
#include "platform/win/base/win_memory.h"
#include "settings/access/setting_access.h"
#include "settings/access/devmode_layout.h"
#include "settings/devmode/printer_default_devmode.h"
#include "settings/model/device_model.h"
#include "settings/store/printer_settings_data.h"
#include "settings/access/setting_names.h"

namespace pkhost {

namespace {

// The value is a number the setting's integer type holds; false with a
// reason otherwise.
bool ValueFits(int id, SettingValueType type, long long value, std::string* error) {
  // Both limits are held in a type wider than any setting, so the unsigned 32-bit maximum and
  // negative minimums compare correctly with `value`.
  long long lo = 0, hi = 0;
  switch (type) {
    case kSettingTypeInt32:
    case kSettingTypeSInt32:
    case kSettingTypeFontField: lo = INT32_MIN, hi = INT32_MAX; break;
    case kSettingTypeUInt32: lo = 0, hi = UINT32_MAX; break;
    case kSettingTypeInt16: lo = INT16_MIN, hi = INT16_MAX; break;
    case kSettingTypeUInt16: lo = 0, hi = UINT16_MAX; break;
    case kSettingTypeUInt8: lo = 0, hi = UINT8_MAX; break;
    default: *error = "setting " + std::to_string(id) + " is not a number"; return false;
  }
  // Refused here because narrowing would quietly store something else: 70000 in an unsigned 16-bit
  // setting would become 4464.
  if (value < lo || value > hi) {
    *error = "value " + std::to_string(value) + " does not fit setting " + std::to_string(id);
    return false;
  }
  return true;
}

// A text given to a setting of another type: a number that does not parse or
// lies past every integer type, or nothing.
std::string NotATextError(int id, const std::string& given) {
  // Skips one leading minus and looks for anything but digits. "-12" has none and is reported as
  // not fitting; "12a", a lone "-" and empty text are reported as not being numbers.
  const size_t digits = given.find_first_not_of("0123456789", given.rfind('-', 0) == 0 ? 1 : 0);
  if (!given.empty() && given != "-" && digits == std::string::npos)
    return "value " + given + " does not fit setting " + std::to_string(id);
  return "setting " + std::to_string(id) + " takes a number, not " + (given.empty() ? "nothing" : "\"" + given + "\"");
}

// Why a text setting refused a text: its length against the field's room
// where it is too long, else the access layer's code.
std::string TextRefusal(int id, const std::u16string& text, SettingAccessResult r, const std::vector<uint8_t>& work,
                        const void* block) {
  // Filled by the lookup in the condition below, which runs only for a text that is too long. Room
  // is in bytes and includes the terminator, so 64 bytes hold 31 characters; anything else falls
  // through to the bare code.
  UINT room = 0;
  if (r == kSettingTooLarge &&
      LookupSettingField(static_cast<SettingId>(id), nullptr, nullptr, nullptr, &room, work.data(), block, nullptr,
                         nullptr, nullptr) == kSettingOk &&
      room >= 2 * sizeof(WCHAR))
    return "setting " + std::to_string(id) + " holds a text of at most " + std::to_string(room / sizeof(WCHAR) - 1) +
           " characters, not " + std::to_string(text.size());
  return "text does not fit setting " + std::to_string(id) + " (code " + std::to_string(r) + ")";
}

// The DEVMODE widened to the working form (settings of the extension need
// it) with the setting's type; false with a reason when the id names no
// DEVMODE setting.
bool WorkingCopy(const std::vector<uint8_t>& devMode, int id, std::vector<uint8_t>* work, SettingValueType* type,
                 std::string* error) {
  // Checked before widening, because padding would otherwise hide a buffer that lacks part of the
  // driver's data.
  if (devMode.size() < kDriverDevModeSize) {
    *error = "the DEVMODE is too short for the driver's settings";
    return false;
  }
  *work = devMode;
  // Only the copy grows, filled with zeros; a buffer that is already longer keeps its size and
  // content.
  if (work->size() < 4700) work->resize(4700, 0);
  SettingValueType returned = 0;
  UINT typeSize = 0, maxSize = 0;
  SettingBlock block = 0;
  SettingAccessResult r = LookupSettingField(static_cast<SettingId>(id), type, &returned, &typeSize, &maxSize,
                                             work->data(), nullptr, nullptr, nullptr, &block);
  // Settings that live in the printer's block are refused here; those go through
  // StoreInPrinterBlock instead.
  if (r != kSettingOk || block == kSettingBlockPrinter) {
    *error = "setting " + std::to_string(id) + " is not a DEVMODE setting";
    return false;
  }
  return true;
}

// The dmFields bit of a public DEVMODE setting: an application that sets a
// field says so, or the driver's merge keeps its own value.
DWORD FieldBit(int id) {
  // Settings without an entry here yield 0, and RaiseFieldBit then leaves dmFields alone.
  static const std::pair<int, DWORD> kBits[] = {{setting_id::kDmOrientation, DM_ORIENTATION},
                                                {setting_id::kDmPaperSize, DM_PAPERSIZE},
                                                {setting_id::kDmPaperLength, DM_PAPERLENGTH},
                                                {setting_id::kDmPaperWidth, DM_PAPERWIDTH},
                                                {setting_id::kDmScale, DM_SCALE},
                                                {setting_id::kDmCopies, DM_COPIES},
                                                {setting_id::kDmDefaultSource, DM_DEFAULTSOURCE},
                                                {setting_id::kPrintQualityAndYResolution, DM_PRINTQUALITY},
                                                {setting_id::kDmColor, DM_COLOR},
                                                {setting_id::kDmDuplex, DM_DUPLEX},
                                                {setting_id::kYResolution, DM_YRESOLUTION},
                                                {setting_id::kDmTTOption, DM_TTOPTION},
                                                {setting_id::kDmCollate, DM_COLLATE},
                                                {setting_id::kDmFormName, DM_FORMNAME}};
  for (const auto& [setting, bit] : kBits)
    if (setting == id) return bit;
  return 0;
}

void RaiseFieldBit(std::vector<uint8_t>& work, int id) {
  if (DWORD bit = FieldBit(id)) {
    DWORD fields = 0;
    // Copied out and back with memcpy, as the vector is plain bytes; the bit is added to those
    // already set, so earlier edits stay announced.
    std::memcpy(&fields, work.data() + offsetof(DEVMODEW, dmFields), sizeof fields);
    fields |= bit;
    std::memcpy(work.data() + offsetof(DEVMODEW, dmFields), &fields, sizeof fields);
  }
}

}  // namespace

// All work is done on a widened copy that is written back only at the end, so a failure leaves
// devMode as it was. The caller's buffer keeps its length.
bool ApplySetting(std::vector<uint8_t>& devMode, int id, long long value, std::string* error) {
  std::vector<uint8_t> work;
  SettingValueType type = 0;
  // Evaluated left to right: the range check needs the type that WorkingCopy finds, and whichever
  // fails has already filled in the reason.
  if (!WorkingCopy(devMode, id, &work, &type, error) || !ValueFits(id, type, value, error)) return false;
  UINT size = 0;
  GetValueTypeSize(static_cast<SettingId>(id), type, &size);
  // Holds the value's full 64 bits. On a little-endian machine its first bytes are the narrowed
  // value, so -1 starts with FF FF for a 16-bit setting.
  uint64_t slot = 0;
  std::memcpy(&slot, &value, sizeof slot);
  const SettingAccessResult r = WriteSettingField(static_cast<SettingId>(id), work.data(), nullptr, type, size, &slot);
  if (r != kSettingOk) {
    *error = "setting " + std::to_string(id) + " cannot be written (code " + std::to_string(r) + ")";
    return false;
  }
  // Raised only after the write succeeded and before copying back, so value and bit reach the
  // caller together.
  RaiseFieldBit(work, id);
  // The smaller size bounds the copy, so the zero padding added to the working form does not run
  // past the caller's buffer.
  std::memcpy(devMode.data(), work.data(), std::min(devMode.size(), work.size()));
  return true;
}

// Needs no printer: the type is looked up against a bare DEVMODE and a zeroed printer block. Both
// are supplied because the setting may live in either.
bool IsTextSetting(int id) {
  // Checked before the cast to SettingId, so that an id out of range is not taken for another
  // setting.
  if (id < 1 || id > 0xFFFF) return false;
  std::vector<uint8_t> devMode = BareDevMode();
  devMode.resize(4700, 0);
  std::vector<uint8_t> block(kPrinterSettingsBlockSize, 0);
  SettingValueType type = 0;
  return LookupSettingField(static_cast<SettingId>(id), &type, nullptr, nullptr, nullptr, devMode.data(), block.data(),
                            nullptr, nullptr, nullptr) == kSettingOk &&
         type == kSettingTypeText;
}

// The same copy-then-commit scheme as ApplySetting, so a refused text changes nothing in devMode.
bool ApplyTextSetting(std::vector<uint8_t>& devMode, int id, const std::string& utf8, std::string* error) {
  std::vector<uint8_t> work;
  SettingValueType type = 0;
  if (!WorkingCopy(devMode, id, &work, &type, error)) return false;
  if (type != kSettingTypeText) {
    *error = NotATextError(id, utf8);
    return false;
  }
  const std::u16string text = pk::Utf8ToUtf16(utf8);
  // Points into `text`, which must stay alive and unchanged through the call. The access layer
  // receives the address of this pointer and a byte count with the terminator: "A4" gives (2 + 1)
  // * 2 = 6.
  const WCHAR* p = text.c_str();
  const SettingAccessResult r = SetSettingValue(static_cast<SettingId>(id), work.data(), nullptr, kSettingTypeText,
                                                UINT((text.size() + 1) * sizeof(WCHAR)), &p);
  if (r != kSettingOk) {
    *error = TextRefusal(id, text, r, work, nullptr);
    return false;
  }
  std::memcpy(devMode.data(), work.data(), std::min(devMode.size(), work.size()));
  return true;
}

// Turns on the record's flag, then places a record of paper size and four margins right after the
// driver's data. The buffer changes length, so pointers into it do not survive the call.
bool AppendPaperMargins(std::vector<uint8_t>& devMode, const int margins[4], std::string* error) {
  // All four are checked before anything is written, so a bad last margin does not leave the flag
  // set without its record.
  for (int i = 0; i < 4; ++i)
    if (margins[i] < INT16_MIN || margins[i] > INT16_MAX) {
      *error = "margins must fit 16 bits";
      return false;
    }
  if (!ApplySetting(devMode, setting_id::kHasPaperMarginRecord, 1, error)) return false;
  // ApplySetting has already refused a shorter buffer, so this can only cut. It drops whatever
  // followed the driver's data, and a second call therefore replaces the record instead of adding
  // another.
  devMode.resize(kDriverDevModeSize);
  DEVMODEW dm;
  // Read after ApplySetting, so writing the header back below does not undo what that call
  // changed.
  std::memcpy(&dm, devMode.data(), sizeof dm);
  uint8_t rec[kPaperMarginRecordSize];
  uint16_t paper = static_cast<uint16_t>(dm.dmPaperSize);
  // Low byte first, whatever the machine: paper 9 is stored as 09 00.
  rec[0] = static_cast<uint8_t>(paper);
  rec[1] = static_cast<uint8_t>(paper >> 8);
  for (int i = 0; i < 4; ++i) {
    // Goes through the signed type to keep the bit pattern of negatives: -5 becomes 0xFFFB and is
    // stored as FB FF. The margins fill bytes 2 to 9 of the record.
    uint16_t m = static_cast<uint16_t>(static_cast<int16_t>(margins[i]));
    rec[2 + 2 * i] = static_cast<uint8_t>(m);
    rec[3 + 2 * i] = static_cast<uint8_t>(m >> 8);
  }
  devMode.insert(devMode.end(), rec, rec + kPaperMarginRecordSize);
  // dmDriverExtra counts everything after the public DEVMODEW, so it must include the new record
  // or a reader going by the header would miss it.
  dm.dmDriverExtra = static_cast<WORD>(kDriverDevModeSize + kPaperMarginRecordSize - sizeof(DEVMODEW));
  std::memcpy(devMode.data(), &dm, sizeof dm);
  return true;
}

namespace {

// Writes one setting of the printer's stored settings block: `write` puts the
// value into the loaded block (the setting's type given).
template <typename Write>
bool StoreInPrinterBlock(void* printer, const std::vector<uint8_t>& devMode, int id, Write write, std::string* error) {
  // The DEVMODE only serves the lookup and the write as a padded copy; changes made to it are not
  // handed back to the caller.
  std::vector<uint8_t> work(devMode);
  if (work.size() < 4700) work.resize(4700, 0);
  std::vector<uint8_t> block(kPrinterSettingsBlockSize, 0);
  SettingValueType type = 0, returned = 0;
  SettingBlock where = 0;
  // The range test comes first, so an id outside 16 bits is refused before it is cast and looked
  // up.
  if (id < 0 || id > 0xFFFF ||
      LookupSettingField(static_cast<SettingId>(id), &type, &returned, nullptr, nullptr, work.data(), block.data(),
                         nullptr, nullptr, &where) != kSettingOk ||
      where != kSettingBlockPrinter) {
    *error = "setting " + std::to_string(id) + " is not a printer setting";
    return false;
  }
  DeviceModel* model = OpenDeviceModel(printer);
  // The whole block is loaded before one setting is changed, because the whole block is saved
  // again; starting from zeros would wipe the other settings.
  const bool loaded = model && LoadPrinterSettings(printer, block.data(), model) == 1;
  // Closed before the result is tested, so a failed load does not leave the model open.
  if (model) CloseDeviceModel(model);
  if (!loaded) {
    *error = "the printer's settings cannot be read";
    return false;
  }
  // The writer has set the error text itself, and nothing has been saved yet, so the stored
  // settings stay as they were.
  if (!write(type, work, block)) return false;
  if (SavePrinterSettings(printer, block.data(), TRUE) != 1) {
    *error = "the printer's settings cannot be stored";
    return false;
  }
  return true;
}

}  // namespace

bool StorePrinterSetting(void* printer, const std::vector<uint8_t>& devMode, int id, long long value,
                         std::string* error) {
  // Runs after the block is loaded and before it is saved. Capturing by reference is fine, as
  // StoreInPrinterBlock calls it before returning and does not keep it.
  auto write = [&](SettingValueType type, std::vector<uint8_t>& work, std::vector<uint8_t>& block) {
    if (!ValueFits(id, type, value, error)) return false;
    UINT size = 0;
    GetValueTypeSize(static_cast<SettingId>(id), type, &size);
    uint64_t slot = 0;
    std::memcpy(&slot, &value, sizeof slot);
    const SettingAccessResult r =
        WriteSettingField(static_cast<SettingId>(id), work.data(), block.data(), type, size, &slot);
    if (r != kSettingOk)
      *error = "setting " + std::to_string(id) + " cannot be written (code " + std::to_string(r) + ")";
    return r == kSettingOk;
  };
  return StoreInPrinterBlock(printer, devMode, id, write, error);
}

bool StorePrinterTextSetting(void* printer, const std::vector<uint8_t>& devMode, int id, const std::string& utf8,
                             std::string* error) {
  auto write = [&](SettingValueType type, std::vector<uint8_t>& work, std::vector<uint8_t>& block) {
    if (type != kSettingTypeText) {
      *error = NotATextError(id, utf8);
      return false;
    }
    const std::u16string text = pk::Utf8ToUtf16(utf8);
    // Valid only while `text` lives, which covers the call below; the size passed with it is in
    // bytes and counts the terminator.
    const WCHAR* p = text.c_str();
    const SettingAccessResult r = SetSettingValue(static_cast<SettingId>(id), work.data(), block.data(),
                                                  kSettingTypeText, UINT((text.size() + 1) * sizeof(WCHAR)), &p);
    // Passes the printer block as well, since the field whose room is looked up lies there and not
    // in the DEVMODE.
    if (r != kSettingOk) *error = TextRefusal(id, text, r, work, block.data());
    return r == kSettingOk;
  };
  return StoreInPrinterBlock(printer, devMode, id, write, error);
}

// Each failure comes back as an empty vector, so callers test for emptiness before using the
// result.
std::vector<uint8_t> DriverDefaultDevMode(void* printer) {
  DeviceModel* model = OpenDeviceModel(printer);
  if (!model) return {};
  std::vector<uint8_t> b(kDriverDevModeSize, 0);
  LONG length = LONG(kDriverDevModeSize);
  int converted = 0;
  PRINTER_INFO_2W* info = GetPrinterDefaultDevMode(printer, model, b.data(), &length, &converted);
  CloseDeviceModel(model);
  if (!info) return {};
  // The returned structure serves here only as a sign of success and is released at once; the
  // result is taken from `b`, which the call was given to fill.
  GlobalFree(info);
  // A non-null result is not enough: the bytes are handed out only when `converted` was set to 1.
  return converted == 1 ? b : std::vector<uint8_t>{};
}

// Builds a DEVMODE without asking a printer. The driver's part stays zero, and only paper size and
// orientation are announced as set.
std::vector<uint8_t> BareDevMode() {
  std::vector<uint8_t> b(kDriverDevModeSize, 0);
  DEVMODEW dm{};
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  // Covers the bytes after the public part, so dmSize plus dmDriverExtra equals the length of the
  // vector.
  dm.dmDriverExtra = static_cast<WORD>(kDriverDevModeSize - sizeof(DEVMODEW));
  dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  std::memcpy(b.data(), &dm, sizeof dm);
  return b;
}

}  // namespace pkhost
