// The favourite file fuzz entry, and the fixed-budget run of it in the test
// program: files of any size and bytes read and checked as an import does.
#include "favorite_file_fuzz_target.h"

#include <cstring>
#include <string>

#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "printer_interface/favourites/favorite_files.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_ids.h"
#include "settings/access/setting_names.h"
#include "settings/access/devmode_layout.h"

namespace {

// Set once by the setup. Every run overwrites this one file and reads it back, so two runs must
// not overlap.
std::u16string g_path;
// Zeros until the setup fills in the identity fields. The seed is built from it and files are
// checked against it, so the two sides agree.
std::vector<uint8_t> g_current(kWorkingDevModeSize);

// Traps instead of using a gtest assertion, so a failure stops the libFuzzer program and the test
// program alike.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void SetNumber(std::vector<uint8_t>& devMode, WORD id, uint16_t value) {
  Check(SetSettingValue(id, devMode.data(), nullptr, kSettingTypeUInt16, 2, &value) == kSettingOk);
}

// CREATE_ALWAYS empties what the previous run left, so a shorter file keeps no old tail. With size
// 0 the file is still created and stays empty.
void WriteBytes(const uint8_t* data, size_t size) {
  HANDLE f = CreateFileW(g_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  Check(f != INVALID_HANDLE_VALUE);
  DWORD written = 0;
  if (size) WriteFile(f, data, DWORD(size), &written, nullptr);
  CloseHandle(f);
}

bool Terminated(const WCHAR* text, int units) {
  for (int i = 0; i < units; ++i)
    if (text[i] == 0) return true;
  return false;
}

}  // namespace

// Must run after the machine root is chosen, because the temp path is taken here, and before the
// seed is built from g_current.
bool favorite_file_fuzz_setup() {
  WCHAR folder[MAX_PATH], path[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, u"FAV", 0, path)) return false;
  g_path = path;
  SetNumber(g_current, setting_id::kDmSpecVersion, kDevModeSpecVersion);
  SetNumber(g_current, setting_id::kDmDriverVersion, kDriverVersion);
  SetNumber(g_current, setting_id::kDmSize, kPublicDevModeSize);
  SetNumber(g_current, setting_id::kDmDriverExtra, kDevModePrivateSize);
  SetNumber(g_current, setting_id::kPrivateDriverVersion, kDriverVersion);
  // A text is passed as the address of the pointer to it; 64 is the field's size in bytes, 32
  // characters.
  const WCHAR* name = u"Orvalis PK100 Colour";
  return SetSettingValue(setting_id::kModelName, g_current.data(), nullptr, kSettingTypeText, 64, &name) == kSettingOk;
}

std::vector<uint8_t> favorite_file_fuzz_seed() {
  FavoriteFile image{};
  BuildFavoriteFileImage(&image, g_current.data(), u"Plan A", u"Two-sided\r\nstapled");
  std::vector<uint8_t> bytes(sizeof image);
  std::memcpy(bytes.data(), &image, sizeof image);
  return bytes;
}

void favorite_file_fuzz_one(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  std::vector<uint8_t> bytes;
  // A patch needs both offset bytes, so an input of 1 or 2 bytes with the bit set is taken as a
  // whole file instead.
  if ((data[0] & 1) && size >= 3) {
    bytes = favorite_file_fuzz_seed();
    // The remainder keeps the offset inside the image: bytes 0x70 and 0x15 give 5488, which in an
    // image of 5280 bytes becomes 208.
    const size_t at = (size_t(data[1]) | size_t(data[2]) << 8) % bytes.size();
    // Cutting the patch at the image's end keeps the size right, so the run gets past the size
    // check.
    const size_t n = std::min(size - 3, bytes.size() - at);
    std::memcpy(bytes.data() + at, data + 3, n);
  } else {
    bytes.assign(data + 1, data + size);
  }
  WriteBytes(bytes.data(), bytes.size());
  FavoriteFile read{};
  const int readOk = ReadFavoriteFile(g_path.c_str(), &read);
  Check(readOk == (bytes.size() == kFavoriteFileSize ? 1 : 0));
  FavoriteFile parsed{};
  const int accepted = ParseFavoriteFile(bytes.data(), bytes.size(), g_current.data(), nullptr, &parsed);
  // The same bytes must get the same verdict whether they came through the file or straight from
  // memory.
  if (readOk) Check(CheckFavoriteFileImage(&read, g_current.data(), nullptr) == accepted);
  if (accepted) {
    WCHAR name[kFavoriteFileNameUnits];
    WCHAR comment[kFavoriteFileCommentUnits];
    ReadFavoriteFileTexts(&parsed, name, comment);
    Check(Terminated(name, kFavoriteFileNameUnits) && Terminated(comment, kFavoriteFileCommentUnits));
  }
  Check(pk::seams::GlobalLiveBlocks() == blocks);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  Check(favorite_file_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  favorite_file_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

TEST(FavoriteFileFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(favorite_file_fuzz_setup());
  std::vector<uint8_t> whole = favorite_file_fuzz_seed();
  whole.insert(whole.begin(), 0);
  std::mt19937 rng(1762);
  for (int iter = 0; iter < 60; ++iter) {
    std::vector<uint8_t> input = whole;
    if (iter % 3 == 0) input.resize(1 + rng() % (kFavoriteFileSize + 40));
    for (int e = 0; e < 1 + int(rng() % 8); ++e) input[1 + rng() % (input.size() - 1)] = uint8_t(rng());
    favorite_file_fuzz_one(input.data(), input.size());
    // A high byte of at most 20 gives offsets up to 5375, which covers the whole image; those from
    // 5280 on wrap to its start.
    std::vector<uint8_t> over = {1, uint8_t(rng()), uint8_t(rng() % 21)};
    for (int e = 0; e < 1 + int(rng() % 80); ++e) over.push_back(uint8_t(rng()));
    favorite_file_fuzz_one(over.data(), over.size());
  }
  favorite_file_fuzz_one(whole.data(), whole.size());
}

}  // namespace
#endif
