// The stamp record fuzz entry (see stamp_record_fuzz_target.h), and its
// fixed-budget run in the test program.
#include "stamp_record_fuzz_target.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/win_dialog.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "printer_interface/fuzz_interface_setup.h"
#include "printer_interface/pages/page16_stamp_text.h"
#include "printer_interface/framework/sheet_context.h"
#include "settings/access/setting_access.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/services/module_state.h"
#include "settings/store/stamp_store.h"
#include "support/fuzz_mutate.h"

namespace {

// Setup fills these once and every input shares them. The two blocks are templates: each input
// works on copies, so its patches do not reach the next one.
HANDLE g_printer = nullptr;
HMODULE g_own = nullptr;
DeviceModel* g_model = nullptr;
SheetContext* g_sheet = nullptr;
HWND g_window = nullptr;
std::vector<uint8_t> g_devMode, g_settings;

// A trap stops the process at once in both builds, so libFuzzer reports the input as a crash and
// the test program cannot run on past it.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The texts of a record end within their fields: 66 and 130 bytes, the
// terminator included.
void CheckRecord(const StampRecord& record) {
  // The fields are copied out at their full size, 33 and 65 characters, so the search for a
  // terminator cannot run into the next field.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  WCHAR name[33], text[65];
  std::memcpy(name, bytes + offsetof(StampRecord, name), sizeof name);
  std::memcpy(text, bytes + offsetof(StampRecord, text), sizeof text);
  Check(pk::fuzz::TerminatedWithin(name, 33));
  Check(pk::fuzz::TerminatedWithin(text, 65));
  WCHAR sample[kStampSampleChars + 1];
  // The text must have passed its check first, because the formatter reads up to the terminator.
  // With all three flags on, a long text also tests the cut.
  FormatStampTextSample(1, text, 1, 1, sample);
  Check(pk::fuzz::TerminatedWithin(sample, kStampSampleChars + 1));
}

}  // namespace

bool stamp_record_fuzz_setup() {
  if (!pk::fuzz::OpenInterfaceWithOwnStrings(u"StampRecordOwn.vbn", &g_own, &g_printer)) return false;
  g_model = OpenDeviceModel(g_printer);
  if (!g_model) return false;
  // Both blocks need their full size before the defaults are written into them.
  g_devMode.assign(kWorkingDevModeSize, 0);
  g_settings.assign(kPrinterSettingsBlockSize, 0);
  if (BuildDefaultSettings(g_model, g_devMode.data(), g_settings.data(), PK_DEFAULT_PRINTER_NAME) != 1) return false;
  g_sheet = CreateSheetContext(g_printer, g_model, g_devMode.data(), g_settings.data(), 1, kSheetModePreferences);
  if (!g_sheet) return false;
  g_window = CreateWindowExW(0, WC_DIALOGW, u"page", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!g_window) return false;
  // The apply call gets only a window, so the sheet is attached to it. The dialog class is used
  // because its windows have the DWLP_USER slot.
  SetWindowLongPtrW(g_window, DWLP_USER, reinterpret_cast<LONG_PTR>(g_sheet));
  return true;
}

// Things are released in the reverse order of their use: window, sheet, model, printer, and the
// string module last.
void stamp_record_fuzz_teardown() {
  if (g_window) DestroyWindow(g_window);
  g_window = nullptr;
  FreeSheetContext(g_sheet);
  g_sheet = nullptr;
  if (g_model) CloseDeviceModel(g_model);
  g_model = nullptr;
  if (g_printer) ClosePrinter(g_printer);
  g_printer = nullptr;
  ReleaseModule();
  if (g_own) FreeLibrary(g_own);
  g_own = nullptr;
}

void stamp_record_fuzz_one(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint8_t control = data[0];
  ++data, --size;
  // The stored value: 308 bytes (zero-filled past the input), or as many as
  // the input has up to 308 when bit 2 asks for an odd size.
  const size_t valueSize = (control & 4) ? std::min(size, sizeof(StampRecord)) : sizeof(StampRecord);
  // Without bit 2, an input of 200 bytes gives a 308-byte value whose last 108 bytes are zero.
  // With bit 2 the value has just those 200 bytes.
  std::vector<uint8_t> value(valueSize, 0);
  const size_t taken = std::min(size, valueSize);
  if (taken) std::memcpy(value.data(), data, taken);
  data += taken, size -= taken;
  std::vector<uint8_t> devMode = g_devMode;
  while (size >= 3) {
    size_t offset = data[0] | (size_t(data[1]) << 8);
    // The length byte is limited to what the input still holds, so a cut-off last patch is applied
    // as far as it goes.
    const size_t n = std::min<size_t>(data[2], size - 3);
    // Bytes aimed past the end of the block are dropped but still consumed below, so the next
    // patch starts in the right place. For example, 10 00 04 in hex writes four bytes at offsets
    // 16 to 19.
    for (size_t i = 0; i < n && offset < devMode.size(); ++i) devMode[offset++] = data[3 + i];
    data += 3 + n, size -= 3 + n;
  }
  std::vector<uint8_t> settings = g_settings;

  HKEY key = nullptr;
  Check(OpenStampKey(&key, g_printer, g_model) == kStampOk);
  // The value is written straight to the registry and not through SaveStampRecord, so sizes and
  // contents that function would not produce reach the readers too.
  Check(RegSetValueExW(key, u"Fuzz", 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size())) == ERROR_SUCCESS);
  RegCloseKey(key);

  // Counted after the setup of this input, so the comparison at the end covers only the calls
  // between.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  StampRecord record{};
  if (BuildStampRecord(g_model, devMode.data(), settings.data(), &record)) {
    CheckRecord(record);
    // The answer depends on the input and is not checked. The call only has to return without a
    // crash or a leaked block.
    IsStampRecordStored(g_printer, &record, g_model);
  }
  // The stamp text as the sample reads it, straight from its field.
  SettingValueType type = 0;
  UINT bytes = 0;
  uint64_t text = 0;
  if (GetSettingValue(setting_id::kLabelText, devMode.data(), settings.data(), &type, &bytes, &text) == kSettingOk) {
    WCHAR sample[kStampSampleChars + 1];
    // The setting's value is the address of its text. Bits 3 and 4 switch date and time on, turned
    // into exactly 1 because the formatter ignores other values.
    FormatStampTextSample(1, reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(text)), control & 8 ? 1 : 0,
                          control & 16 ? 1 : 0, sample);
    Check(pk::fuzz::TerminatedWithin(sample, kStampSampleChars + 1));
  }
  const INT applied = ApplyStampRecord((control & 2) ? u"Fuzz" : nullptr, g_window, (control & 1) ? 1 : 0, g_model,
                                       devMode.data(), settings.data());
  Check(applied == kStampApplyDone || applied == kStampApplyFailed || applied == kStampApplyNoRecord);
  if (applied == kStampApplyDone && BuildStampRecord(g_model, devMode.data(), settings.data(), &record)) {
    CheckRecord(record);
    // Mode 0 must leave name and text empty, whether a stored stamp or no name was given.
    if (!(control & 1)) Check(record.name[0] == 0 && record.text[0] == 0);
  }
  Check(pk::seams::GlobalLiveBlocks() == blocks);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The temporary root comes first, since setup already opens the printer below it.
  pk::seams::UseTemporaryMachineRoot();
  Check(stamp_record_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stamp_record_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

TEST(StampRecordFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(stamp_record_fuzz_setup());
  // Seeds: a whole stored stamp applied by name in both modes, with the
  // working stamp text and name overwritten without terminators.
  StampRecord stamp{};
  std::copy_n(u"Fuzz", 4, stamp.name);
  std::fill(std::begin(stamp.text), std::end(stamp.text), u'T');
  stamp.color = 0xFF;
  stamp.position = 0x202;
  stamp.font.lfHeight = 20;
  std::vector<std::vector<uint8_t> > seeds;
  // 3 applies by name in mode 1; 26 by name in mode 0 with date and time; 5 without a name in mode
  // 1 from a short value; 0 without a name in mode 0.
  for (uint8_t control : {uint8_t(3), uint8_t(2 | 8 | 16), uint8_t(1 | 4), uint8_t(0)}) {
    std::vector<uint8_t> s{control};
    const auto* b = reinterpret_cast<const uint8_t*>(&stamp);
    s.insert(s.end(), b, b + (control & 4 ? 200 : sizeof stamp));
    // A seed with bit 2 gets no patches, because its value would swallow them up to 308 bytes.
    if (!(control & 4)) {
      const BYTE* field = nullptr;
      for (SettingId id : {setting_id::kLabelText, setting_id::kStampNameField}) {
        LookupSettingField(id, nullptr, nullptr, nullptr, nullptr, g_devMode.data(), g_settings.data(), &field, nullptr,
                           nullptr);
        const size_t offset = size_t(field - g_devMode.data());
        // 140 bytes make 70 characters, more than the 65 a record's text holds, so the copy into
        // the record has to cut and terminate.
        s.insert(s.end(), {uint8_t(offset), uint8_t(offset >> 8), uint8_t(140)});
        s.insert(s.end(), 140, 0x41);
      }
    }
    seeds.push_back(s);
  }
  for (const auto& seed : seeds) stamp_record_fuzz_one(seed.data(), seed.size());
  // The fixed seed repeats the same inputs in every run, so a failure can be reproduced.
  std::mt19937 rng(1616);
  for (int iter = 0; iter < 200; ++iter) {
    // The four seeds take turns, 50 rounds each, and every round changes a fresh copy one to eight
    // times.
    std::vector<uint8_t> input = seeds[static_cast<size_t>(iter) % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % input.size();
      pk::fuzz::MutateByte(input, at, rng);
    }
    stamp_record_fuzz_one(input.data(), input.size());
  }
  stamp_record_fuzz_teardown();
}

}  // namespace
#endif
