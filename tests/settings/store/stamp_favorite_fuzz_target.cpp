// The stamp, favourites and user setting record fuzz entry, and the
// fixed-budget run of it in the test programs: random records and mutations
// of the values the writers store.
#include "stamp_favorite_fuzz_target.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/store/favorites_store.h"
#include "settings/store/printer_id.h"
#include "settings/store/printer_settings_data.h"
#include "settings/store/stamp_store.h"
#include "settings/store/user_setting_info.h"
#include "settings/store/user_store.h"
#include "support/fuzz_mutate.h"

namespace {

// Turns a byte string into registry values below the user's stamp, favourites and user setting
// keys, runs the store's readers over them and traps on an answer outside the accepted ones. Setup
// opens the printer and its model, derives the key paths and builds a default DEVMODE in globals
// that the other functions share, so it has to succeed before the first input. Each input begins
// with those values deleted, passes record by record through Store and Put, and ends in
// ReadEverything between two counts of live blocks and handles. Depending on the build, libFuzzer
// supplies the inputs or a test supplies seeds and mutations of them.
constexpr const char16_t* kPrinter = PK_DEFAULT_PRINTER_NAME;
// Favourite values of favourites 1 and 2, then the index and the position.
constexpr const char16_t* kFavoriteValues[] = {u"User%2dDEVMODE", u"User%2dSelName", u"User%2dSelComment",
                                               u"User%2dSelFlag"};
// Then the user setting record of the printer's key.
constexpr int kTargets = 2 + 4 + 2 + 1;
// Stamp names a record can pick: a built-in one, short ones, a long one.
const std::u16string kStampNames[] = {u"Draft", u"A", u"Office", std::u16string(40, u'L'), u""};
// Name bytes 0 to 4 pick an entry of the list, the empty name included; from 5 on, Store derives
// the name from the value's bytes.
constexpr size_t kStampNameCount = sizeof kStampNames / sizeof kStampNames[0];

HANDLE g_printer = nullptr;
DeviceModel* g_model = nullptr;
// The default DEVMODE made in setup. It serves as the current settings when favourites are loaded
// or the index is mended, and as the stored favourite in the seeds.
std::vector<BYTE> g_current;
WCHAR g_stamps[kUserKeyPathChars];
WCHAR g_others[kUserKeyPathChars];
std::u16string g_favorites;
std::u16string g_userKey;

// Traps instead of using a test assertion, so both the libFuzzer program and the test program stop
// at the input that failed, and the check does not depend on NDEBUG.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Creates the key when it is missing. A key or value that cannot be written is skipped silently,
// so the input merely stores less. The size goes to the registry as given, which lets a text be
// stored without its terminator.
void Put(const WCHAR* path, const WCHAR* name, DWORD type, const BYTE* bytes, DWORD size) {
  static const BYTE kNone = 0;
  HKEY key = nullptr;
  if (RegCreateKeyW(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) return;
  // A null pointer is replaced by the address of a single static byte, so it may only come with a
  // size of 0 or 1.
  RegSetValueExW(key, name, 0, type, bytes ? bytes : &kNone, size);
  RegCloseKey(key);
}

// Target 0 is a stamp, 1 the version, 2 to 5 the four favourite values, 6 the index, 7 the
// position and 8 the user setting record.
void Store(int target, DWORD type, BYTE nameByte, const BYTE* bytes, DWORD size) {
  if (target == 0) {
    // A stamp named from the list, or by the value's own first characters.
    std::u16string name;
    if (nameByte < kStampNameCount) {
      name = kStampNames[nameByte];
    } else {
      // Takes UTF-16 units, low byte first, until a NUL, a lone last byte or 33 units. The bytes
      // 4F 00 66 00 00 00 name the value "Of"; a value starting with a NUL becomes the key's
      // unnamed value.
      for (DWORD i = 0; i + 1 < size && i < 80 && name.size() < 33; i += 2) {
        const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (c == 0) break;
        name.push_back(c);
      }
    }
    Put(g_stamps, name.c_str(), type, bytes, size);
  } else if (target == 1) {
    Put(g_others, u"Stamp Version", type, bytes, size);
  } else if (target < 6) {
    WCHAR name[32];
    // An even name byte selects favourite 1 and an odd one favourite 2. The width in %2d pads with
    // a space, so target 2 with name byte 0 writes "User 1DEVMODE".
    wnsprintfW(name, 32, kFavoriteValues[target - 2], 1 + nameByte % 2);
    Put(g_favorites.c_str(), name, type, bytes, size);
  } else if (target < 8) {
    Put(g_favorites.c_str(), target == 6 ? u"UserIndex" : u"UserSelPosition", type, bytes, size);
  } else {
    Put(g_userKey.c_str(), PK_USER_SETTING_INFO_VALUE, type, bytes, size);
  }
}

// Stops after the given number of characters, so it can test a field that has no terminator
// without reading past it.
bool Terminated(const WCHAR* text, size_t chars) {
  for (size_t i = 0; i < chars; ++i)
    if (text[i] == 0) return true;
  return false;
}

void ReadEverything() {
  DWORD size = 0;
  DWORD count = 0;
  // The null buffer asks for the size alone. Even a list without names needs its closing NUL,
  // hence at least two bytes.
  const int needed = ListStampNames(g_printer, nullptr, &count, &size, g_model);
  Check(needed == kStampBufferTooSmall && size >= 2 && size % 2 == 0);
  // One unit more than the list needs serves as a guard: for a size of 12 bytes, names[5] must be
  // the closing NUL and names[6] must still hold 0x7777.
  std::vector<WCHAR> names(size / 2 + 1, 0x7777);
  DWORD given = size;
  const int listed = ListStampNames(g_printer, names.data(), &count, &given, g_model);
  Check(listed == kStampOk || listed == kStampReadFailed);
  Check(given == size && count <= kMaxStoredStamps && names[size / 2 - 1] == 0 && names[size / 2] == 0x7777);
  DWORD stored = 0;
  Check(CountStoredStamps(g_printer, &stored, g_model) == kStampOk && stored >= count);
  // Walks name by name and stops at the closing NUL. For "A" and "Office" the list has 10 units;
  // the position goes 0, 2, 9, and 9 + 1 is no longer below 10.
  for (size_t at = 0; at + 1 < size / 2;) {
    const WCHAR* name = names.data() + at;
    const size_t chars = std::u16string(name).size();
    StampRecord record;
    const int read = ReadStampRecord(g_printer, name, &record, FALSE, g_model);
    Check(read == kStampOk || read == kStampReadFailed);
    // A stamp handed out is one a job can draw.
    Check(read != kStampOk || StampRecordIsSound(&record));
    Check(Terminated(record.name, kStampNameChars) && Terminated(record.text, kStampTextChars) &&
          Terminated(record.font.lfFaceName, LF_FACESIZE));
    // A registry value name can be longer than the record's name field, and such a stamp could not
    // be looked up through its record.
    if (read == kStampOk && chars < kStampNameChars) {
      // The record's own name field need not be the name it is stored under.
      const int same = IsStampRecordStored(g_printer, &record, g_model);
      Check(same == kStampOk || same == kStampNotStored || same == kStampDiffers);
    }
    const int known = IsStampNameStored(g_printer, name, g_model);
    // A built-in name gives its own answer even when a stamp is stored under it, while CanAddStamp
    // refuses both kinds alike.
    Check(known == kStampOk || known == kStampBuiltInName);
    Check(CanAddStamp(g_printer, name, g_model) == kStampExists);
    at += chars + 1;
  }
  for (int n = 1; n <= 2; ++n) {
    std::vector<BYTE> dm(kWorkingDevModeSize);
    WCHAR name[33];
    WCHAR comment[9];
    DWORD flag = 0;
    // The filler makes a missing terminator visible, which zeroed buffers would hide. The texts
    // are examined only when the load reports 1.
    std::fill(std::begin(name), std::end(name), 0x7777);
    std::fill(std::begin(comment), std::end(comment), 0x7777);
    if (LoadFavorite(g_printer, g_current.data(), nullptr, n, dm.data(), name, 33, comment, 9, &flag) == 1)
      Check(Terminated(name, 33) && Terminated(comment, 9));
  }
  WORD index[kFavoriteIndexEntries];
  WORD position = 0;
  if (ReadFavoriteIndex(g_printer, index, nullptr) &&
      MendFavoriteIndex(g_printer, g_current.data(), nullptr, index, 2) >= 0) {
    // A mended index lists no number twice and still ends.
    std::vector<WORD> seen;
    int slot = 0;
    for (; slot < kFavoriteIndexEntries && index[slot] != 0; ++slot) {
      Check(std::find(seen.begin(), seen.end(), index[slot]) == seen.end());
      seen.push_back(index[slot]);
    }
  }
  ReadFavoriteIndex(g_printer, index, &position);
  UserSettingInfo record{};
  bool damaged = false;
  // The read has to succeed whatever bytes are stored. The damage flag is not examined, since
  // random values may or may not set it.
  Check(ReadUserSettingInfoNoting(g_printer, &record, &damaged) == 1);
  std::vector<BYTE> block(kPrinterSettingsBlockSize, 0);
  ApplyUserSettingInfo(block.data(), &record);
}

}  // namespace

// May return false with the printer or model already open; teardown closes whichever of them is
// set.
bool stamp_favorite_fuzz_setup() {
  if (!OpenPrinterW(kPrinter, &g_printer, nullptr)) return false;
  g_model = OpenDeviceModel(g_printer);
  if (g_model == nullptr) return false;
  PrinterId id;
  // The key paths contain the printer's ID, so one is made and stored here if the printer has none
  // yet.
  if (!ReadPrinterId(g_printer, &id) && (!MakePrinterId(g_printer, &id) || !WritePrinterIdIfMissing(g_printer, &id)))
    return false;
  if (!GetStampsKeyPath(g_printer, g_stamps, kUserKeyPathChars, kStampsKey) ||
      !GetStampsKeyPath(g_printer, g_others, kUserKeyPathChars, kStampsOthersKey))
    return false;
  g_favorites = g_stamps;
  // Cutting the six letters leaves the path's last backslash in place, so "Favorite" becomes a
  // sibling key of "Stamps". The printer's own key below loses the backslash too, hence seven.
  g_favorites.resize(g_favorites.size() - 6);  // "Stamps"
  g_favorites += u"Favorite";
  g_userKey = g_stamps;
  g_userKey.resize(g_userKey.size() - 7);  // "\\Stamps"
  g_current.assign(kWorkingDevModeSize, 0);
  return BuildDefaultSettings(g_model, g_current.data(), nullptr, kPrinter) == 1;
}

void stamp_favorite_fuzz_teardown() {
  if (g_model) CloseDeviceModel(g_model);
  if (g_printer) ClosePrinter(g_printer);
  g_model = nullptr;
  g_printer = nullptr;
}

void stamp_favorite_fuzz_one(const uint8_t* data, size_t size) {
  DeleteRegistryTree(HKEY_CURRENT_USER, g_stamps);
  DeleteRegistryTree(HKEY_CURRENT_USER, g_favorites.c_str());
  DeleteUserValue(g_printer, nullptr, PK_USER_SETTING_INFO_VALUE);
  HKEY key = nullptr;
  // The key is created empty because opening a store that does not exist seeds it with stamps,
  // which would mix with those of the input.
  if (RegCreateKeyW(HKEY_CURRENT_USER, g_stamps, &key) == ERROR_SUCCESS) RegCloseKey(key);
  for (size_t at = 0; at + 5 <= size;) {
    const int target = data[at] % kTargets;
    const DWORD type = data[at + 1] % 5;  // REG_NONE to REG_DWORD
    size_t length = data[at + 2] | (size_t(data[at + 3]) << 8);
    const BYTE nameByte = data[at + 4];
    at += 5;
    // A length beyond the input is cut to what remains, so every byte string is a valid input: a
    // length of 65535 with 10 bytes left stores 10. Fewer than five trailing bytes are ignored.
    if (length > size - at) length = size - at;
    Store(target, type, nameByte, data + at, static_cast<DWORD>(length));
    at += length;
  }
  // Counted after the values are stored, so a difference can come only from the readers.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  const SIZE_T handles = pk::seams::LiveHandles();
  ReadEverything();
  Check(pk::seams::GlobalLiveBlocks() == blocks);
  Check(pk::seams::LiveHandles() == handles);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The temporary root has to be in place before setup opens the printer and writes its ID.
  pk::seams::UseTemporaryMachineRoot();
  Check(stamp_favorite_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stamp_favorite_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

// A record of the input form.
void Append(std::vector<uint8_t>* input, int target, DWORD type, BYTE nameByte, const void* bytes, size_t size) {
  // Writes the five header bytes in the order stamp_favorite_fuzz_one parses them. Only the low 16
  // bits of the size fit, so a value has to stay below 65536 bytes.
  input->push_back(static_cast<uint8_t>(target));
  input->push_back(static_cast<uint8_t>(type));
  input->push_back(static_cast<uint8_t>(size));
  input->push_back(static_cast<uint8_t>(size >> 8));
  input->push_back(nameByte);
  const auto* b = static_cast<const uint8_t*>(bytes);
  input->insert(input->end(), b, b + size);
}

TEST(StampFavoriteFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(stamp_favorite_fuzz_setup());
  // Seeds: stamps and a favourite as the writers store them.
  std::vector<std::vector<uint8_t> > seeds(2);
  StampRecord stamp;
  LoadBuiltInStamp(&stamp, &kBuiltInStamps[0]);
  Append(&seeds[0], 0, REG_BINARY, 0, &stamp, sizeof stamp);
  std::memcpy(stamp.name, u"Office", 14);
  // Name byte 200 lies outside the name list, so Store takes "Office" from the front of the
  // record. The previous seed record used byte 0 and is stored as "Draft".
  Append(&seeds[0], 0, REG_BINARY, 200, &stamp, sizeof stamp);
  // Eight bytes are the four characters without a NUL, whereas the favourite texts below include
  // theirs.
  Append(&seeds[0], 1, REG_SZ, 0, u"0.01", 8);
  Append(&seeds[1], 2, REG_BINARY, 0, g_current.data(), g_current.size());
  Append(&seeds[1], 3, REG_SZ, 0, u"Letters", 16);
  Append(&seeds[1], 4, REG_SZ, 0, u"A comment", 20);
  const DWORD flag = 0;
  Append(&seeds[1], 5, REG_DWORD, 0, &flag, 4);
  const WORD index[kFavoriteIndexEntries] = {1, 0};
  Append(&seeds[1], 6, REG_BINARY, 0, index, sizeof index);
  // A user setting record as stored, and an index listing a favourite twice.
  seeds.emplace_back();
  UserSettingInfo info{};
  InitUserSettingInfo(&info);
  Append(&seeds[2], 8, REG_BINARY, 0, &info, sizeof info);
  Append(&seeds[2], 2, REG_BINARY, 0, g_current.data(), g_current.size());
  Append(&seeds[2], 3, REG_SZ, 0, u"One", 8);
  Append(&seeds[2], 4, REG_SZ, 0, u"", 2);
  const DWORD userFlag = 1;
  Append(&seeds[2], 5, REG_DWORD, 0, &userFlag, 4);
  const WORD twice[kFavoriteIndexEntries] = {1, 1, 0};
  Append(&seeds[2], 6, REG_BINARY, 0, twice, sizeof twice);
  for (const auto& seed : seeds) stamp_favorite_fuzz_one(seed.data(), seed.size());

  // A fixed seed repeats the same inputs on each run, so a trap can be reproduced.
  std::mt19937 rng(8026);
  for (int iter = 0; iter < 80; ++iter) {
    std::vector<uint8_t> input;
    // Of the 80 rounds, 16 use up to 199 random bytes and 64 change one to six places in a seed,
    // which keeps most records close to what the writers store.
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
    stamp_favorite_fuzz_one(input.data(), input.size());
  }
  stamp_favorite_fuzz_teardown();
}

}  // namespace
#endif
