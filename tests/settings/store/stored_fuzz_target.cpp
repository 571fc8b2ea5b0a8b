// The stored settings fuzz entry, and the fixed-budget run of it in the test
// programs: random records and mutations of the values the writers store.
#include "stored_fuzz_target.h"

#include <cstring>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/store/printer_settings_data.h"
#include "settings/store/settings_blob.h"
#include "settings/store/user_setting_info.h"
#include "settings/store/user_store.h"
#include "support/fuzz_model_strings.h"
#include "support/fuzz_mutate.h"

namespace {

constexpr const char16_t* kPrinter = PK_DEFAULT_PRINTER_NAME;
// Store opens this with CREATE_ALWAYS, which makes the file but not its folder, so
// stored_fuzz_setup has to create C:\fuzz first.
constexpr const char16_t* kBlobFile = u"C:\\fuzz\\settings.blob";

struct Target {
  bool user;  // per-user value, else printer data
  const char16_t* name;
};
// Printer data and per-user values the readers take; the last target is the
// blob file.
constexpr Target kTargets[] = {
    {false, u"N_DevSize"},
    {false, u"N_Dev1"},
    {false, u"N_Dev2"},
    {false, u"PrinterDataSize"},
    {false, u"PrinterData1"},
    {false, u"PrinterData4"},
    {false, u"FontSubTableSize"},
    {false, u"FontSubTable1"},
    {false, u"SysTTFontListSize"},
    {false, u"SysTTFontList1"},
    {false, u"PRNID"},
    {true, u"N_DevSize"},
    {true, u"N_Dev"},
    {true, PK_USER_SETTING_INFO_VALUE},
};
// This is 14, and 14 itself serves as the index of the blob file. The test's seeds use table
// positions as plain numbers (3, 4, 6, 7, 11 to 13), so a new entry placed before those shifts
// what they store.
constexpr size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];

// Both are opened once by stored_fuzz_setup and shared by every input until teardown.
HANDLE g_printer = nullptr;
DeviceModel* g_model = nullptr;

void Check(bool ok) {
  // The trap ends the process in either build, so a broken rule shows up as a crash and not as a
  // gtest failure.
  if (!ok) __builtin_trap();
}

// `target` may be at most kTargetCount. The blob file is tested for first because that index lies
// one past the end of kTargets. Null `bytes` becomes a pointer to one real byte, for use with size
// 0.
void Store(size_t target, DWORD type, const BYTE* bytes, DWORD size) {
  static const BYTE kNone = 0;
  if (!bytes) bytes = &kNone;
  if (target == kTargetCount) {
    HANDLE f = CreateFileW(kBlobFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    // With size 0 nothing is written, and CREATE_ALWAYS has already cut the file to empty.
    if (size) WriteFile(f, bytes, size, &written, nullptr);
    CloseHandle(f);
  } else if (kTargets[target].user) {
    WriteUserValue(g_printer, bytes, size, type, nullptr, kTargets[target].name);
  } else {
    SetPrinterDataW(g_printer, kTargets[target].name, type, bytes, size);
  }
}

void ReadEverything() {
  for (int index = 0; index < 3; ++index) {
    DWORD size = 0;
    void* block = nullptr;
    // With false the reader allocates the block and the caller frees it. A block left behind by a
    // failed read is not freed here, so the count in stored_fuzz_one would expose it.
    if (ReadChunkedValue(g_printer, &size, index, &block, false)) {
      Check(block != nullptr && size > 0);
      GlobalFree(block);
    }
    std::vector<BYTE> buffer(300);
    // With true the reader fills this buffer: `size` goes in as the capacity, 300, and must not
    // come back larger on success.
    void* holder = buffer.data();
    size = static_cast<DWORD>(buffer.size());
    if (ReadChunkedValue(g_printer, &size, index, &holder, true)) Check(size <= buffer.size());
  }
  void* data = nullptr;
  DWORD size = 0;
  if (ReadChunkedPrinterData(g_printer, &data, &size)) GlobalFree(data);
  WCHAR* fonts = ReadFontSubTable(g_printer);
  if (fonts) GlobalFree(fonts);
  std::vector<BYTE> settings(kPrinterSettingsBlockSize);
  LoadPrinterSettings(g_printer, settings.data(), g_model);
  std::vector<BYTE> extension(kSettingsBlobExtensionSize);
  for (WORD mode : {kBlobInPrinterData, kBlobInUserValues}) {
    void* fax = nullptr;
    // A read may succeed without a fax block, hence the extra null test before freeing.
    if (ReadSettingsBlob(g_printer, nullptr, mode, &fax, extension.data()) && fax) GlobalFree(fax);
  }
  void* fax = nullptr;
  if (ReadSettingsBlob(g_printer, kBlobFile, 0, &fax, extension.data()) && fax) GlobalFree(fax);
  UserSettingInfo info;
  ReadUserSettingInfo(g_printer, &info);
  HasUserSettingInfo(g_printer);
}

}  // namespace

bool stored_fuzz_setup() {
  CreateDirectoryW(u"C:\\fuzz", nullptr);
  if (!pk::fuzz::InstallModelStrings()) return false;
  if (!OpenPrinterW(kPrinter, &g_printer, nullptr)) return false;
  g_model = OpenDeviceModel(g_printer);
  return g_model != nullptr;
}

void stored_fuzz_teardown() {
  // The model was opened from the printer handle, so it is closed first. The null tests let this
  // run after a setup that stopped halfway.
  if (g_model) CloseDeviceModel(g_model);
  if (g_printer) ClosePrinter(g_printer);
  g_model = nullptr;
  g_printer = nullptr;
  pk::fuzz::FreeModelStrings();
}

void stored_fuzz_one(const uint8_t* data, size_t size) {
  // Empties every target, the blob file included, so that content from the previous input does not
  // carry over into this one.
  for (size_t t = 0; t <= kTargetCount; ++t) Store(t, REG_BINARY, nullptr, 0);
  // Without the settings block's check value, as a block of an older store:
  // its content reaches the readers behind the check.
  static const BYTE kNone = 0;
  SetPrinterDataW(g_printer, u"PrinterDataCheck", REG_BINARY, &kNone, 0);
  // Each record is target, type, a two-byte length with the low byte first, then the content.
  // Bytes 3, 4, 4, 0 store the next four bytes as a REG_DWORD in PrinterDataSize. One to three
  // bytes left at the end are ignored.
  for (size_t at = 0; at + 4 <= size;) {
    // The modulus is 15, so any byte picks a target: 29 gives 14, the blob file.
    size_t target = data[at] % (kTargetCount + 1);
    DWORD type = data[at + 1] % 5;  // REG_NONE to REG_DWORD
    size_t length = data[at + 2] | (size_t(data[at + 3]) << 8);
    at += 4;
    // A length beyond the input is cut to what is left, which keeps `at` from passing `size`.
    if (length > size - at) length = size - at;
    Store(target, type, data + at, static_cast<DWORD>(length));
    at += length;
  }
  // Counted after the stores, so only what the readers leave open or free in excess makes the
  // checks below fail.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  const SIZE_T handles = pk::seams::LiveHandles();
  ReadEverything();
  Check(pk::seams::GlobalLiveBlocks() == blocks);
  Check(pk::seams::LiveHandles() == handles);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  // Setup runs once per process, and a failure traps here before any input is tried.
  Check(stored_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stored_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

// A record of the input form.
void Append(std::vector<uint8_t>* input, size_t target, DWORD type, const void* bytes, size_t size) {
  input->push_back(static_cast<uint8_t>(target));
  input->push_back(static_cast<uint8_t>(type));
  // Low byte first, as stored_fuzz_one reads it: 768 becomes 0, 3. Sizes above 65535 would lose
  // their upper bits.
  input->push_back(static_cast<uint8_t>(size));
  input->push_back(static_cast<uint8_t>(size >> 8));
  const auto* b = static_cast<const uint8_t*>(bytes);
  input->insert(input->end(), b, b + size);
}

TEST(StoredSettingsFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(stored_fuzz_setup());
  // Seeds: what the writers store, read back as records.
  std::vector<std::vector<uint8_t> > seeds(2);
  std::vector<BYTE> block(kPrinterSettingsBlockSize, 0x11);
  DWORD blockSize = static_cast<DWORD>(block.size());
  Append(&seeds[0], 3, REG_DWORD, &blockSize, 4);
  // The size record gives the whole block's length, while this one holds only its first 768 bytes.
  Append(&seeds[0], 4, REG_BINARY, block.data(), 768);
  const char16_t fonts[] = u"Arial\0Device Sans\0Times\0Device Serif\0";
  // Counts the literal's own terminator after the last explicit one, so the list ends in two
  // nulls: 38 characters, 76 bytes.
  DWORD fontSize = sizeof fonts;
  Append(&seeds[0], 6, REG_DWORD, &fontSize, 4);
  Append(&seeds[0], 7, REG_BINARY, fonts, sizeof fonts);
  std::vector<BYTE> extension(kSettingsBlobExtensionSize, 0x22);
  ASSERT_EQ(WriteSettingsBlob(g_printer, nullptr, kBlobInUserValues, nullptr, 0, extension.data()), 1);
  std::vector<BYTE> stored(kSettingsBlobMaxSize);
  DWORD read = 0;
  // The blob is read back before any input runs, since stored_fuzz_one empties this value.
  ASSERT_EQ(ReadUserValueSized(g_printer, stored.data(), static_cast<DWORD>(stored.size()), nullptr, u"N_Dev", &read),
            kUserValueRead);
  DWORD blobSize = read;
  Append(&seeds[1], 11, REG_DWORD, &blobSize, 4);
  Append(&seeds[1], 12, REG_BINARY, stored.data(), read);
  // The same bytes also seed the blob file, so both sources start from a well-formed blob.
  Append(&seeds[1], kTargetCount, REG_BINARY, stored.data(), read);
  UserSettingInfo info;
  InitUserSettingInfo(&info);
  Append(&seeds[1], 13, REG_BINARY, &info, sizeof info);
  for (const auto& seed : seeds) stored_fuzz_one(seed.data(), seed.size());

  // The constant seed makes every run draw the same inputs.
  std::mt19937 rng(3107);
  for (int iter = 0; iter < 120; ++iter) {
    std::vector<uint8_t> input;
    // 24 of the 120 rounds use up to 199 random bytes. The others mutate a seed, the first on even
    // rounds and the second on odd ones, with one to six edits.
    if (iter % 5 == 0) {
      input.resize(rng() % 200);
      for (auto& v : input) v = static_cast<uint8_t>(rng());
    } else {
      input = seeds[static_cast<size_t>(iter) % seeds.size()];
      int edits = 1 + static_cast<int>(rng() % 6);
      for (int e = 0; e < edits; ++e) {
        size_t at = rng() % input.size();
        pk::fuzz::MutateByte(input, at, rng);
      }
    }
    stored_fuzz_one(input.data(), input.size());
  }
  stored_fuzz_teardown();
}

}  // namespace
#endif
