// The favourites store (see favorites_store.h).
#include "settings/store/favorites_store.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/machine/machine_db.h"
#include "platform/win/text/win_format.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/machine/win_registry.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/model/model_format.h"
#include "settings/model/model_queries.h"
#include "settings/model/model_records.h"
#include "settings/services/store_warnings.h"
#include "settings/store/user_store.h"

namespace {

// Stores numbered favourites as four per-user registry values each, next to one index of numbers
// and one selected position. Small helpers build the value names and insist on exact sizes, and
// the public functions combine them. Loading compares the model name inside the stored settings
// with the current one; for a preset of another model it has the presets installed again and reads
// once more. Mending, counting and rebuilding the index all use LoadFavorite as their test of
// whether a number is whole. Deleting, mending, installing and rebuilding each run in a registry
// transaction committed as the last step, while saving a favourite opens none.
constexpr const char16_t* kFavoriteKey = u"Favorite";
constexpr const char16_t* kIndexValue = u"UserIndex";
constexpr const char16_t* kPositionValue = u"UserSelPosition";
// The model name (setting ModelName) is a text of at most 32 characters.
constexpr size_t kModelNameChars = 32;

// "User%2d<part>": favourites 1 to 9 carry a space before the digit.
struct ValueName {
  // The longest name built here, "User%2dSelComment", takes 16 characters for a two-digit number,
  // and wnsprintfW is given the same bound of 40.
  WCHAR text[40];
  // For example 3 and "DEVMODE" give "User 3DEVMODE", and 12 gives "User12DEVMODE". Callers often
  // pass the text of a temporary, which lives just to the end of that full expression, so the
  // pointer must not be kept.
  ValueName(int n, const char16_t* part) { wnsprintfW(text, 40, u"User%2d%s", n, part); }
};

// The size counts the terminator, as REG_SZ data should: "ab" gives 6 bytes and an empty text
// gives 2. The text must not be null.
DWORD TextBytes(LPCWSTR text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return static_cast<DWORD>((n + 1) * sizeof(WCHAR));
}

bool WriteText(HANDLE printer, int n, const char16_t* part, LPCWSTR text) {
  return WriteUserValue(printer, text, TextBytes(text), REG_SZ, kFavoriteKey, ValueName(n, part).text) != 0;
}

bool WriteFlag(HANDLE printer, int n, DWORD flag) {
  return WriteUserValue(printer, &flag, sizeof flag, REG_DWORD, kFavoriteKey, ValueName(n, u"SelFlag").text) != 0;
}

// Takes kWorkingDevModeSize bytes whatever the DEVMODE says of its own size, so the caller's
// buffer must be at least that large.
bool WriteDevMode(HANDLE printer, int n, const void* devMode) {
  return WriteUserValue(printer, devMode, kWorkingDevModeSize, REG_BINARY, kFavoriteKey,
                        ValueName(n, u"DEVMODE").text) != 0;
}

// A value of exactly `size` bytes; any other size counts as none.
bool ReadExact(HANDLE printer, void* buffer, DWORD size, LPCWSTR valueName) {
  DWORD read = 0;
  // Both tests are needed: a shorter value can be read without error, and then just the byte count
  // shows it. A flag stored in 2 bytes instead of 4 is refused this way.
  return ReadUserValueSized(printer, buffer, size, kFavoriteKey, valueName, &read) == kUserValueRead && read == size;
}

bool ReadDevMode(HANDLE printer, int n, void* devMode) {
  return ReadExact(printer, devMode, kWorkingDevModeSize, ValueName(n, u"DEVMODE").text);
}

bool ReadFlag(HANDLE printer, int n, DWORD* flag) {
  return ReadExact(printer, flag, sizeof *flag, ValueName(n, u"SelFlag").text);
}

// The model name of a DEVMODE, cut to its field.
bool ReadModelName(const void* devMode, const void* settings, WCHAR name[kModelNameChars + 1]) {
  SettingValueType type = 0;
  UINT size = 0;
  const WCHAR* text = nullptr;
  if (devMode == nullptr ||
      GetSettingValue(setting_id::kModelName, devMode, settings, &type, &size, &text) != kSettingOk || text == nullptr)
    return false;
  size_t n = 0;
  // Stops at 32 characters even when no terminator was met, so two names that differ later than
  // that compare as equal.
  for (; n < kModelNameChars; ++n) {
    WCHAR c;
    // Copied as bytes, so the text need not be aligned for a WCHAR.
    std::memcpy(&c, text + n, sizeof c);
    if (c == 0) break;
    name[n] = c;
  }
  // n is at most 32 here, which is the last element of the 33-character buffer.
  name[n] = 0;
  return true;
}

// 1 same model, 0 another model, -1 when a name cannot be read.
int SameModel(const void* first, const void* second, const void* settings) {
  WCHAR a[kModelNameChars + 1];
  WCHAR b[kModelNameChars + 1];
  // An unreadable name is kept apart from a different one, because LoadFavorite answers a
  // different model by installing presets and an unreadable one by failing.
  if (!ReadModelName(first, settings, a) || !ReadModelName(second, settings, b)) return -1;
  return std::u16string_view(a) == std::u16string_view(b);
}

// The value list accessors: the graphics driver's build reads the same record
// fields with the same format-level gate.
ModelStatus ValueListCount(const ModelRecord* list, WORD* count) {
#if !PK_SETTINGS_GRAPHICS_DRIVER
  return GetType21Count(list, count);
#else
  // The null test comes first because the type and level are read through the pointer. The count
  // is left unchanged when this gate refuses the list.
  if (list == nullptr || list->type != kRecordValueList || list->level < kModelLevelValueLists) return 1;
  *count = static_cast<const ValueListRecord*>(list)->entryCount;
  return 0;
#endif
}

ModelStatus ValueListEntry(const ModelRecord* list, WORD n, WORD* id, WORD* size, WORD* type, const BYTE** value) {
#if !PK_SETTINGS_GRAPHICS_DRIVER
  return GetType21Entry(list, n, id, size, type, value);
#else
  // Entries are numbered from 1, so 0 is refused here and entry n is found at array position n -
  // 1.
  if (list == nullptr || list->type != kRecordValueList || n == 0 || list->level < kModelLevelValueLists) return 1;
  const auto* r = static_cast<const ValueListRecord*>(list);
  // With 5 entries, n = 5 reads position 4 and n = 6 ends here with status 2.
  if (n > r->entryCount) return 2;
  *id = r->ids[n - 1];
  *size = r->valueSizes[n - 1];
  *type = r->valueTypes[n - 1];
  *value = r->values[n - 1];
  return 0;
#endif
}

// Applies every entry of the value list, in list order: false at the first
// entry that cannot be read or written.
bool ApplyValueList(const ModelRecord* list, void* devMode) {
  // An empty list counts as applied and leaves the settings as they were. After a false the
  // entries before the failing one have already been set, so the buffer should be dropped.
  WORD count = 0;
  if (ValueListCount(list, &count) != 0) return false;
  for (WORD n = 1; n <= count; ++n) {
    WORD id = 0, size = 0, type = 0;
    const BYTE* value = nullptr;
    if (ValueListEntry(list, n, &id, &size, &type, &value) != 0) return false;
    if (SetSettingValue(id, devMode, nullptr, type, size, value) != kSettingOk) return false;
  }
  return true;
}

// Installs option i of the feature as favourite i over a copy of the
// defaults.
bool InstallPreset(HANDLE printer, DeviceModel* model, WORD i, const BYTE* defaults, BYTE* work) {
  ModelValue* option = nullptr;
  if (LoadModelValue(model->primary, model->secondary, kFavoritesFeatureId, i, &option) != 0 || option == nullptr)
    return false;
  // The value's first u16 is the key of the preset's value list.
  WORD key = 0;
  // The size is checked before the key is copied, so an option with no data or a single byte gives
  // no key and no preset.
  const bool keyed = option->data != nullptr && GlobalSize(option->data) >= sizeof key;
  if (keyed) std::memcpy(&key, option->data, sizeof key);
  // Name and comment are split at the last line feed.
  std::u16string name = option->name != nullptr ? std::u16string(option->name) : std::u16string();
  std::u16string comment;
  // "A\nB\nC" gives the name "A\nB" and the comment "C". Without a line feed the whole text is the
  // name and the comment is empty.
  const size_t feed = name.rfind(u'\n');
  if (feed != std::u16string::npos) {
    comment = name.substr(feed + 1);
    name.resize(feed);
  }
  // Key, name and comment are copies by now, so the option can be released before the first return
  // that depends on them.
  FreeModelValue(option);
  if (!keyed) return false;
  ModelRecord* list = nullptr;
  if (LoadModelRecordByKey(true, model->primary, model->secondary, kRecordValueList, key, 0, &list) != 0 ||
      list == nullptr)
    return false;
  // Starting from the defaults each time keeps the values of the preset installed before, or of
  // one that failed halfway, out of this one.
  std::memcpy(work, defaults, kWorkingDevModeSize);
  // The result is held so that the list is released on success and on failure alike.
  const bool applied = ApplyValueList(list, work);
  FreeModelRecord(&list, -1);
  if (!applied) return false;
  // The four values in one write: the favourites key is found once.
  const DWORD flag = kFavoritePresetFlag;
  // These names must outlive the table below, which keeps pointers into their text.
  const ValueName names[] = {{i, u"SelName"}, {i, u"SelComment"}, {i, u"DEVMODE"}, {i, u"SelFlag"}};
  const UserValueWrite values[] = {{name.c_str(), TextBytes(name.c_str()), REG_SZ, names[0].text},
                                   {comment.c_str(), TextBytes(comment.c_str()), REG_SZ, names[1].text},
                                   {work, kWorkingDevModeSize, REG_BINARY, names[2].text},
                                   {&flag, sizeof flag, REG_DWORD, names[3].text}};
  return WriteUserValues(printer, kFavoriteKey, values, std::size(values)) != 0;
}

}  // namespace

// Writes in the order settings, name, comment, flag and stops at the first failure. A null
// argument leaves the stored value alone, so a rename passes just the name.
int SaveFavorite(HANDLE printer, int n, const void* workingDevMode, LPCWSTR name, LPCWSTR comment, const DWORD* flag) {
  if (workingDevMode != nullptr && !WriteDevMode(printer, n, workingDevMode)) return 0;
  if (name != nullptr && !WriteText(printer, n, u"SelName", name)) return 0;
  if (comment != nullptr && !WriteText(printer, n, u"SelComment", comment)) return 0;
  if (flag != nullptr && !WriteFlag(printer, n, *flag)) return 0;
  return 1;
}

// The outputs are filled one after another, so on 0 some may already hold new data and none should
// be used.
int LoadFavorite(HANDLE printer, const void* currentDevMode, void* settingsBlock, int n, void* workingDevMode,
                 WCHAR* name, UINT nameChars, WCHAR* comment, UINT commentChars, DWORD* flag) {
  // The model is checked only when the settings are asked for; a call for just the texts or the
  // flag succeeds for a favourite of another model too.
  if (workingDevMode != nullptr) {
    if (!ReadDevMode(printer, n, workingDevMode)) return 0;
    int same = SameModel(currentDevMode, workingDevMode, settingsBlock);
    if (same < 0) return 0;
    if (same == 0) {
      // Only a preset of another model is replaced: a user's own favourite
      // of another printer is not loaded.
      DWORD stored = 0;
      if (!ReadFlag(printer, n, &stored) || stored != kFavoritePresetFlag) return 0;
      // The current DEVMODE's model name serves as the device name for the defaults the presets
      // are built on.
      WCHAR current[kModelNameChars + 1];
      if (!ReadModelName(currentDevMode, settingsBlock, current)) return 0;
      DeviceModel* model = OpenDeviceModel(printer);
      if (model == nullptr) return 0;
      // These two only satisfy the call. The installation also writes the stored index and
      // position, so an index the caller read earlier may no longer match the store.
      WORD index[kFavoriteIndexEntries];
      WORD position = 0;
      InstallModelFavorites(printer, model, current, index, &position);
      CloseDeviceModel(model);
      // The preset as installed now; when the model has no preset of this
      // number the old DEVMODE is still there and is not handed out.
      if (!ReadDevMode(printer, n, workingDevMode) || SameModel(currentDevMode, workingDevMode, settingsBlock) != 1)
        return 0;
    }
  }
  if (name == nullptr && comment == nullptr && flag == nullptr) return 1;
  // The texts and the flag are read through one opening of the key.
  UserKeyReader reader(printer, kFavoriteKey);
  if (name != nullptr && reader.ReadText(name, nameChars, ValueName(n, u"SelName").text) != kUserValueRead) return 0;
  if (comment != nullptr && reader.ReadText(comment, commentChars, ValueName(n, u"SelComment").text) != kUserValueRead)
    return 0;
  DWORD read = 0;
  if (flag != nullptr &&
      (reader.ReadSized(flag, sizeof *flag, ValueName(n, u"SelFlag").text, &read) != kUserValueRead ||
       read != sizeof *flag))
    return 0;
  return 1;
}

int ReadFavoriteIndex(HANDLE printer, WORD* index, WORD* position) {
  // The stored index must be exactly 56 bytes, 28 numbers of 2 bytes each.
  if (index != nullptr && !ReadExact(printer, index, kFavoriteIndexSize, kIndexValue)) return 0;
  if (position != nullptr) {
    // Stored as 32 bits and narrowed on the way out: 65537 would be read as 1.
    DWORD stored = 0;
    if (!ReadExact(printer, &stored, sizeof stored, kPositionValue)) return 0;
    *position = static_cast<WORD>(stored);
  }
  return 1;
}

int WriteFavoriteIndex(HANDLE printer, const WORD* index, const WORD* position) {
  if (index != nullptr && !WriteUserValue(printer, index, kFavoriteIndexSize, REG_BINARY, kFavoriteKey, kIndexValue))
    return 0;
  if (position != nullptr) {
    // Widened to 32 bits because ReadFavoriteIndex accepts the position in just that size.
    const DWORD stored = *position;
    if (!WriteUserValue(printer, &stored, sizeof stored, REG_DWORD, kFavoriteKey, kPositionValue)) return 0;
  }
  return 1;
}

// The index is not touched here, so a caller that drops the favourite must also write an index
// without its number. A failed deletion returns before the commit.
int DeleteFavorite(HANDLE printer, int n) {
  PkMachineDbTransaction tx(true, PkMachineDbRows::kRegistry);
  for (const char16_t* part : {u"DEVMODE", u"SelName", u"SelComment", u"SelFlag"})
    if (!DeleteUserValue(printer, kFavoriteKey, ValueName(n, part).text)) return 0;
  return tx.commit() ? 1 : 0;
}

int MendFavoriteIndex(HANDLE printer, const void* currentDevMode, void* settingsBlock, WORD* index, WORD skip) {
  if (index == nullptr) return -1;
  PkMachineDbTransaction tx(true, PkMachineDbRows::kRegistry);
  std::vector<WORD> entries;
  int dropped = 0;
  // Reads up to the terminating 0, or all 28 entries without one. The first occurrence of a number
  // keeps its place: 3, 1, 3 becomes 3, 1 with one dropped.
  for (int slot = 0; slot < kFavoriteIndexEntries && index[slot] != 0; ++slot) {
    if (std::find(entries.begin(), entries.end(), index[slot]) != entries.end()) {
      ++dropped;
      continue;
    }
    entries.push_back(index[slot]);
  }
  std::vector<BYTE> scratch(kWorkingDevModeSize);
  std::string restored;
  // Nothing is added once 27 entries are held, so the last slot stays 0 as the terminator.
  for (WORD n = 1; n <= kFavoriteIndexEntries && entries.size() + 1 < kFavoriteIndexEntries; ++n) {
    if (n == skip || std::find(entries.begin(), entries.end(), n) != entries.end()) continue;
    WCHAR name[kFavoriteTextChars] = {};
    WCHAR comment[kFavoriteTextChars] = {};
    DWORD flag = 0;
    // Name, comment and flag are all asked for, so a favourite lacking one of its four values is
    // not put back. Continuing the example, a whole favourite 2 makes the list 3, 1, 2.
    if (!LoadFavorite(printer, currentDevMode, settingsBlock, n, scratch.data(), name, kFavoriteTextChars, comment,
                      kFavoriteTextChars, &flag) ||
        flag == kFavoritePresetFlag)
      continue;
    entries.push_back(n);
    restored += (restored.empty() ? "" : ", ") + std::to_string(n);
  }
  if (restored.empty() && dropped == 0) return 0;
  std::vector<WORD> written(kFavoriteIndexEntries, 0);
  std::copy(entries.begin(), entries.end(), written.begin());
  // The null position leaves the stored selection as it is.
  if (!WriteFavoriteIndex(printer, written.data(), nullptr) || !tx.commit()) return -1;
  // The caller's index changes only after the commit, so on -1 it still holds what was passed in.
  std::copy(written.begin(), written.end(), index);
  std::string remedy;
  if (!restored.empty()) remedy = "the favourites numbered " + restored + " were whole and are listed again";
  if (dropped != 0) remedy += std::string(remedy.empty() ? "" : "; ") + "a favourite listed twice is listed once";
  WarnDamagedStoreOf(printer, "the favourites index (the user's value \"UserIndex\")", remedy.c_str());
  return static_cast<int>(restored.empty() ? 0 : 1) + dropped;
}

namespace {

// Installs the model's presets as favourites 1 to N - 1, except the numbers
// of `kept` (the user's favourites, which keep theirs), and writes the index:
// the presets, then `kept`, with position 0.
int InstallPresetsKeeping(HANDLE printer, DeviceModel* model, LPCWSTR deviceName, const std::vector<WORD>& kept,
                          WORD* index, WORD* position) {
  // The presets and their index are installed whole or not at all.
  PkMachineDbTransaction tx(true, PkMachineDbRows::kRegistry);
  std::vector<BYTE> defaults(kWorkingDevModeSize);
  std::vector<BYTE> work(kWorkingDevModeSize);
  // The defaults are built once and shared by all presets, before the first of them is written.
  if (!BuildDefaultSettings(model, defaults.data(), nullptr, deviceName)) return 0;
  WORD type = 0;
  ModelRecord* found = nullptr;
  const ModelStatus missing =
      FindSettingModelRecord(true, model->primary, model->secondary, kFavoritesFeatureId, nullptr, &type, &found);
  // Takes ownership before the status is looked at, so the record is released on every return
  // below.
  const pk::OwnedRecord<ModelRecord, ReleaseModelRecord> feature(found);
  if (missing != 0 || !feature) return 0;
  if (type != kRecordSettingFeature && type != kRecordFlagFeature) return 0;
  const WORD options = static_cast<const FeatureRecord*>(feature.get())->optionCount;
  // The index keeps its last entry for the terminating 0; presets beyond
  // that are left out.
  WORD presets = options > 0 ? static_cast<WORD>(options - 1) : 0;
  // Option 0 is not a preset: 5 options give presets 1 to 4, and 40 options give 27. The test for
  // 0 options above keeps the subtraction from wrapping to 65535.
  if (presets > kFavoriteIndexEntries - 1) presets = kFavoriteIndexEntries - 1;
  // Clearing the whole index first supplies the terminating 0 after the last number.
  std::memset(index, 0, kFavoriteIndexSize);
  int used = 0;
  for (WORD i = 1; i <= presets; ++i) {
    // A kept number takes the preset's place. With presets 1 to 4 and favourite 2 kept, the index
    // becomes 1, 3, 4, 2.
    if (std::find(kept.begin(), kept.end(), i) != kept.end()) continue;
    if (!InstallPreset(printer, model, i, defaults.data(), work.data())) return 0;
    index[used++] = i;
  }
  // A kept number that finds no room is left out of the index, but its values stay stored.
  for (WORD n : kept)
    if (used < kFavoriteIndexEntries - 1) index[used++] = n;
  *position = 0;
  // The caller's index and position are filled before this write, so they describe the store only
  // when the result is 1.
  return WriteFavoriteIndex(printer, index, position) && tx.commit() ? 1 : 0;
}

}  // namespace

// Nothing is kept here: a user's favourite stored under a preset's number is overwritten, and the
// new index lists presets alone.
int InstallModelFavorites(HANDLE printer, DeviceModel* model, LPCWSTR deviceName, WORD* index, WORD* position) {
  if (model == nullptr || index == nullptr || position == nullptr) return 0;
  return InstallPresetsKeeping(printer, model, deviceName, {}, index, position);
}

// Unlike ReadFavoriteIndex this accepts other sizes than 56 bytes, which lets a caller tell an
// index of the wrong size from one that was never stored.
int FavoriteIndexStored(HANDLE printer) {
  std::vector<BYTE> bytes(4096);
  DWORD read = 0;
  return ReadUserValueSized(printer, bytes.data(), static_cast<DWORD>(bytes.size()), kFavoriteKey, kIndexValue,
                            &read) == kUserValueRead
             ? 1
             : 0;
}

// A number listed twice is counted twice. Since LoadFavorite may install presets again, counting
// can write to the store.
int CountReadableFavorites(HANDLE printer, const void* currentDevMode, void* settingsBlock, const WORD* index) {
  std::vector<BYTE> scratch(kWorkingDevModeSize);
  int readable = 0;
  for (int slot = 0; slot < kFavoriteIndexEntries && index[slot]; ++slot) {
    WCHAR name[kFavoriteTextChars] = {};
    WCHAR comment[kFavoriteTextChars] = {};
    DWORD flag = 0;
    // Numbers above 28 are not tried, in line with the range that mending and rebuilding search.
    if (index[slot] <= kFavoriteIndexEntries &&
        LoadFavorite(printer, currentDevMode, settingsBlock, index[slot], scratch.data(), name, kFavoriteTextChars,
                     comment, kFavoriteTextChars, &flag))
      ++readable;
  }
  return readable;
}

int RebuildFavoriteIndex(HANDLE printer, DeviceModel* model, LPCWSTR deviceName, const void* currentDevMode,
                         void* settingsBlock, WORD* index, WORD* position) {
  if (model == nullptr || index == nullptr || position == nullptr) return 0;
  // The favourites kept are those the presets are installed around: the
  // reading and the installing are one change.
  PkMachineDbTransaction tx(true, PkMachineDbRows::kRegistry);
  // The user's own favourites still readable keep their numbers; presets are
  // installed anew.
  std::vector<WORD> kept;
  std::vector<BYTE> scratch(kWorkingDevModeSize);
  // Going upwards makes the kept numbers ascending, and they follow the presets in that order. The
  // old index is not consulted, so its damage does not matter.
  for (WORD n = 1; n <= kFavoriteIndexEntries; ++n) {
    WCHAR name[kFavoriteTextChars] = {};
    WCHAR comment[kFavoriteTextChars] = {};
    DWORD flag = 0;
    if (LoadFavorite(printer, currentDevMode, settingsBlock, n, scratch.data(), name, kFavoriteTextChars, comment,
                     kFavoriteTextChars, &flag) &&
        flag != kFavoritePresetFlag)
      kept.push_back(n);
  }
  // The inner call commits its own transaction first and this one follows; failure of either gives
  // 0.
  return InstallPresetsKeeping(printer, model, deviceName, kept, index, position) && tx.commit() ? 1 : 0;
}
