// The fax block fuzz entry, and the fixed-budget run of it in the test
// program: blob files and temp file records of any bytes.
#include "fax_block_fuzz_target.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "printer_interface/fax/fax_settings.h"
#include "printer_interface/fax/fax_temp_files.h"

namespace {

// Feeds arbitrary bytes to the fax helpers, either as a settings blob file or as temp file records
// in the registry, and traps on a leaked global block or on entries that do not survive a round
// trip. Setup makes the one file at g_path that the later steps share: it is the blob to load and
// also a file that a record may name. A run leaves that file in place for the next one.
std::u16string g_path;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void WriteBlob(const std::vector<uint8_t>& bytes) {
  HANDLE f = CreateFileW(g_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  Check(f != INVALID_HANDLE_VALUE);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

// Writes the input as the blob file, loads it and rebuilds the block from the loaded object. A
// refused file is a valid outcome. An accepted one must be exactly as long as its entry count
// requires, and its entries must come back byte for byte; the block's head is not compared.
// Entries are freed in either case, since the caller counts live blocks.
void LoadBlob(const uint8_t* data, size_t size, bool withHead) {
  std::vector<uint8_t> bytes;
  bytes.reserve(kSettingsBlobHeadSize + kSettingsBlobExtensionSize + size);
  if (withHead) {
    bytes.assign(kSettingsBlobHeadSize + kSettingsBlobExtensionSize, 0);
    // Seven characters and the terminator fill bytes 0 to 15; version and extension size follow at
    // 16 and 20.
    std::memcpy(bytes.data(), u"NDEV001", 16);
    const DWORD head[2] = {kSettingsBlobVersion, kSettingsBlobExtensionSize};
    std::memcpy(bytes.data() + 16, head, 8);
  }
  bytes.insert(bytes.end(), data, data + size);
  WriteBlob(bytes);
  std::vector<uint8_t> extension(kSettingsBlobExtensionSize);
  FaxObject fax{};
  if (LoadSettingsWithFax(nullptr, g_path.c_str(), 1, &fax, extension.data())) {
    // The object makes the same entries again.
    const size_t at = kSettingsBlobHeadSize + kSettingsBlobExtensionSize;
    const DWORD n = fax.entries ? DWORD(fax.entries->count) : 0;
    Check(bytes.size() == at + FaxBlockSize(n));
    std::vector<uint8_t> block(FaxBlockSize(n), 0);
    Check(MakeFaxBlock(n, &fax, block.data()) == 1);
    Check(std::memcmp(block.data() + kFaxBlockHeadSize, bytes.data() + at + kFaxBlockHeadSize,
                      kFaxBlockEntrySize * n) == 0);
  }
  FreeFaxObjectEntries(&fax);
}

// Both records hold the same bytes, so the second may name a file already removed for the first.
// The key is deleted last so that no record reaches the next run.
void CleanRecords(const uint8_t* data, size_t size) {
  HKEY key = nullptr;
  Check(RegCreateKeyW(HKEY_CURRENT_USER, kFaxTempKey, &key) == ERROR_SUCCESS);
  for (const char16_t* name : {u"OrvaInfo_1", u"OrvaInfo_2"})
    RegSetValueExW(key, name, 0, REG_BINARY, data, DWORD(size));
  RegCloseKey(key);
  CleanupFaxTempFiles();
  StoreFaxTempRecord(g_path.c_str(), nullptr, nullptr);
  RegDeleteKeyW(HKEY_CURRENT_USER, kFaxTempKey);
}

}  // namespace

bool fax_block_fuzz_setup() {
  WCHAR folder[MAX_PATH], path[MAX_PATH];
  // With 0 as its number, GetTempFileNameW also creates the file, so it exists before the first
  // run.
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, u"KZF", 0, path)) return false;
  g_path = path;
  return true;
}

void fax_block_fuzz_one(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  if (data[0] & 1) CleanRecords(data + 1, size - 1);
  else LoadBlob(data + 1, size - 1, (data[0] & 2) != 0);
  Check(pk::seams::GlobalLiveBlocks() == blocks);
  // A record may name the blob file itself: it comes back for the next run.
  HANDLE f = CreateFileW(g_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) WriteBlob({});
  else CloseHandle(f);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  Check(fax_block_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fax_block_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

TEST(FaxBlockFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(fax_block_fuzz_setup());
  // Seeds: a fax block of two entries after a valid head; a whole record
  // naming the blob file with a closed window.
  std::vector<uint8_t> block(1 + FaxBlockSize(2), 0);
  block[0] = 2;
  std::memcpy(block.data() + 1, u"ORVA001", 16);
  // Low byte of the count, at offset 16 of the block; it matches the two entries the buffer is
  // sized for.
  block[17] = 2;
  std::vector<uint8_t> record(1 + sizeof(FaxTempFileRecord), 0);
  record[0] = 1;
  // The terminator is not copied; the zeroed buffer supplies it.
  std::memcpy(record.data() + 1, g_path.c_str(), g_path.size() * 2);
  record[1 + 528] = 0x34;
  const std::vector<std::vector<uint8_t> > seeds = {block, record};
  for (const auto& seed : seeds) fax_block_fuzz_one(seed.data(), seed.size());

  std::mt19937 rng(9407);
  for (int iter = 0; iter < 40; ++iter) {
    std::vector<uint8_t> input = seeds[size_t(iter) % seeds.size()];
    // Multiples of 4 are even, so it is always the block seed that is shortened. At least 18 bytes
    // remain, which keeps input[17] valid below.
    if (iter % 4 == 0) input.resize(18 + rng() % (input.size() - 18));
    // Indexes start at 1, so the selector byte survives and each seed stays on its own path.
    for (int e = 0; e < 1 + int(rng() % 6); ++e) input[1 + rng() % (input.size() - 1)] = uint8_t(rng());
    if (iter % 7 == 3) input[17] = uint8_t(rng() % 90);  // another entry count
    fax_block_fuzz_one(input.data(), input.size());
  }
}

}  // namespace
#endif
