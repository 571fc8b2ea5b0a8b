// The favourites store: the values a favourite is stored in, the presets a
// model brings and their reinstall for a favourite of another model, the
// index, texts without terminators, and failed writes.
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "platform/win/machine/event_log.h"
#include "settings/store/favorites_store.h"
#include "settings/store/user_store.h"
#include "stored_fixture.h"
#include "tests/support/simple_command.h"

namespace pk::test {
namespace {

using Bytes = std::vector<BYTE>;

// The default printer's description under another model name and format
// level, with a favourites feature of `options` options in place of its own:
// option i is named "Preset i\nComment i" (option 2 has no line feed) and
// its value list sets the orientation (7) to 2 for odd i.
std::string FavoritesDescription(int options, const char* level = "0x300") {
  // Works on the real default description, so a test model keeps the other features and
  // constraints that stand before the cut.
  const Bytes text = ReadHostFile(PK_DEFAULT_MODEL_TEXT);
  std::string d(text.begin(), text.end());
  // Keeps the line feed in front of the "# Favourites" heading and drops the heading with
  // everything after it. Without that heading find gives npos, npos + 1 wraps to 0 and the text
  // becomes empty, which the checked replacements below then report.
  d.resize(d.find("\n# Favourites") + 1);
  // The scaling switch the constraints resolve is defined after the cut.
  d += "feature 4 449 \"Scaling\" 1 2\n  option \"On\" 0 0 flag 1 c8 scaling\n  option \"Off\" 0 0 flag 0\n";
  // Replaces the first match. Text that is not found fails the test instead of passing unnoticed,
  // because a model that kept its old name would no longer count as another model than the default
  // printer's.
  const auto replace = [&d](const std::string& from, const std::string& to) {
    const size_t at = d.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) d.replace(at, from.size(), to);
  };
  replace("model \"Orvalis PK100 Colour\"", "model \"Favourites test\"");
  replace("level 0x300", std::string("level ") + level);
  // A negative count leaves the feature out altogether, whereas 0 would still write its heading
  // line, without options.
  if (options < 0) return d;  // no favourites feature
  d += "feature 4 0x9018 \"Favourites\" 1 1\n";
  for (int i = 1; i <= options; ++i) {
    const std::string n = std::to_string(i);
    // The escape goes into the description as the four characters \x0a, not as a line feed, which
    // would break the option line. Option 1 becomes "Preset 1\x0aComment 1" with the u16 value 1,
    // the number its value list below carries too.
    d += "  option \"Preset " + n + (i == 2 ? "" : "\\x0aComment " + n) + "\" 0 0 u16 " + n + "\n";
  }
  // Lists with an even number are written without entries. With three options, lists 1 and 3
  // change the orientation while list 2 leaves the defaults as they are, so the tests have both
  // kinds of preset.
  for (int i = 1; i <= options; ++i)
    d += "valuelist " + std::to_string(i) + " \"List\"\n" + (i % 2 == 1 ? "  entry 7 2 2\n" : "");
  return d;
}

// Fixture for printers whose models are built from a description at run time. Its helpers open a
// device model, use it and close it again before they return, so the tests can compare live blocks
// and handles around a call without counting a model of their own.
class FavoritesStoreTest : public StoredSettingsTest {
 protected:
  // A failed ASSERT leaves a test before its own resets. Undoing the write failure and the
  // read-only state here keeps them out of the next test, and doing it first lets the base class
  // tear down with an ordinary registry.
  void TearDown() override {
    seams::FailRegistryWrites(0);
    seams::SetMachineRegistryReadOnly(false);
    StoredSettingsTest::TearDown();
  }
  std::u16string FavoritePath(HANDLE printer) { return kUserBase + Hex(IdOf(printer)) + u"\\Favorite"; }
  // A printer whose model dddwrite writes from the description.
  HANDLE AddDescribedPrinter(const char16_t* name, const std::string& description) {
    // The two intermediate files are overwritten by each call. The result is therefore copied to a
    // file named after the printer, so that several printers in one test keep different models.
    const std::string txt = HostPath(u"C:\\models\\described.txt");
    const std::string ddd = HostPath(u"C:\\models\\described.ddd");
    WriteHostFile(txt, Bytes(description.begin(), description.end()));
    // The single quotes keep the shell from splitting the paths at spaces or interpreting
    // characters in them.
    const std::string command = std::string("'") + PK_DDDWRITE + "' '" + txt + "' '" + ddd + "'";
    EXPECT_EQ(pk::test::System(command.c_str()), 0) << command;
    const std::u16string path = std::u16string(u"C:\\models\\") + name + u".ddd";
    WriteWindowsFile(path, ReadHostFile(ddd));
    EXPECT_EQ(pk::spooler::AddPrinter(name, path), 0u);
    return Open(name);
  }
  // The defaults of the printer's model, as InstallModelFavorites builds them.
  static Bytes Defaults(HANDLE printer, const WCHAR* name) {
    // Uses EXPECT, as ASSERT cannot be used in a function that returns a value. If the model does
    // not open, the test is marked failed and the caller gets a zeroed buffer of the full size.
    Bytes dm(kWorkingDevModeSize);
    DeviceModel* model = OpenDeviceModel(printer);
    EXPECT_NE(model, nullptr);
    if (model) {
      EXPECT_EQ(BuildDefaultSettings(model, dm.data(), nullptr, name), 1);
      CloseDeviceModel(model);
    }
    return dm;
  }
  static std::u16string ModelName(const Bytes& dm) {
    SettingValueType type = 0;
    UINT size = 0;
    const WCHAR* text = nullptr;
    // A text setting is handed back as a pointer, unlike the numeric settings, so text itself
    // receives the address. The characters are then copied into a string, and a null pointer gives
    // an empty one.
    EXPECT_EQ(GetSettingValue(setting_id::kModelName, dm.data(), nullptr, &type, &size, &text), kSettingOk);
    return text ? std::u16string(text) : std::u16string();
  }
  static int Install(HANDLE printer, WORD index[kFavoriteIndexEntries], WORD* position, const WCHAR* name) {
    DeviceModel* model = OpenDeviceModel(printer);
    // -1 keeps a model that does not open apart from 0, the result several tests expect from an
    // installation that is refused or fails.
    if (model == nullptr) return -1;
    const int result = InstallModelFavorites(printer, model, name, index, position);
    CloseDeviceModel(model);
    return result;
  }
};

// Checks the raw registry values first and reads them back through LoadFavorite afterwards, so an
// error that saving and loading share would still show.
TEST_F(FavoritesStoreTest, SaveWritesTheValuesOfItsNumber) {
  const Bytes dm = Defaults(printer_, PK_DEFAULT_PRINTER_NAME);
  const DWORD flag = 3;
  ASSERT_EQ(SaveFavorite(printer_, 5, dm.data(), u"Letters", u"Black and white", &flag), 1);
  const std::u16string path = FavoritePath(printer_);
  Bytes value;
  DWORD type = 0;
  // The number is padded with a space to two places: favourite 5 is stored under "User 5DEVMODE",
  // favourite 28 under "User28DEVMODE".
  ASSERT_TRUE(ReadUserKeyValue(path, u"User 5DEVMODE", &value, &type));
  EXPECT_EQ(value, dm);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  ASSERT_TRUE(ReadUserKeyValue(path, u"User 5SelName", &value, &type));
  // The stored size includes the terminator: "Letters" has 7 characters of 2 bytes, so 14 + 2 = 16
  // bytes. The 15 characters of the comment below give 32.
  EXPECT_EQ(value.size(), 7u * 2 + 2);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  ASSERT_TRUE(ReadUserKeyValue(path, u"User 5SelComment", &value, &type));
  EXPECT_EQ(value.size(), 15u * 2 + 2);
  ASSERT_TRUE(ReadUserKeyValue(path, u"User 5SelFlag", &value, &type));
  EXPECT_EQ(value, Bytes({3, 0, 0, 0}));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

  // Only what is given is written.
  ASSERT_EQ(SaveFavorite(printer_, 28, dm.data(), nullptr, nullptr, nullptr), 1);
  EXPECT_TRUE(ReadUserKeyValue(path, u"User28DEVMODE", &value));
  EXPECT_FALSE(ReadUserKeyValue(path, u"User28SelName", &value));

  // Read back.
  Bytes read(kWorkingDevModeSize);
  // Room for 32 characters and the terminator.
  WCHAR name[33], comment[33];
  DWORD readFlag = 0;
  ASSERT_EQ(LoadFavorite(printer_, dm.data(), nullptr, 5, read.data(), name, 33, comment, 33, &readFlag), 1);
  EXPECT_EQ(read, dm);
  EXPECT_EQ(std::u16string(name), u"Letters");
  EXPECT_EQ(std::u16string(comment), u"Black and white");
  EXPECT_EQ(readFlag, 3u);
  // Favourite 28 has no name.
  EXPECT_EQ(LoadFavorite(printer_, dm.data(), nullptr, 28, read.data(), name, 33, nullptr, 0, nullptr), 0);
  // The same favourite loads once the name is not asked for: a missing value fails the call when
  // the caller passes a buffer for it, and a null buffer leaves that value out.
  EXPECT_EQ(LoadFavorite(printer_, dm.data(), nullptr, 28, read.data(), nullptr, 0, nullptr, 0, nullptr), 1);
}

// Fails the first, second, third and fourth write in turn. SaveFavorite writes DEVMODE, name,
// comment and flag in this order and does not take back what it has written, so the values before
// the failed one must remain and the later ones must be missing.
TEST_F(FavoritesStoreTest, SaveStopsAtTheFirstFailedWrite) {
  const Bytes dm = Defaults(printer_, PK_DEFAULT_PRINTER_NAME);
  const DWORD flag = 1;
  const char16_t* names[] = {u"User 7DEVMODE", u"User 7SelName", u"User 7SelComment", u"User 7SelFlag"};
  // The printer's key gets its default value with the first write; make it
  // now, so that every write counted below is one of the favourite's.
  ASSERT_EQ(SaveFavorite(printer_, 1, nullptr, nullptr, nullptr, &flag), 1);
  for (unsigned nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    IdOf(printer_);
    // Removes what the previous round or the save above left, since an old value would look like
    // one written in this round.
    DeleteRegistryTree(HKEY_CURRENT_USER, FavoritePath(printer_).c_str());
    const SIZE_T blocks = seams::GlobalLiveBlocks(), handles = seams::LiveHandles();
    seams::FailRegistryWrites(nth);
    EXPECT_EQ(SaveFavorite(printer_, 7, dm.data(), u"Name", u"Comment", &flag), 0);
    seams::FailRegistryWrites(0);
    for (unsigned k = 0; k < 4; ++k) {
      Bytes value;
      // Value k is write number k + 1. With nth 3, the DEVMODE (1 < 3) and the name (2 < 3) are
      // there, while the comment (3 < 3 is false) and the flag are not.
      EXPECT_EQ(ReadUserKeyValue(FavoritePath(printer_), names[k], &value), k + 1 < nth) << k;
    }
    EXPECT_EQ(seams::GlobalLiveBlocks(), blocks);
    EXPECT_EQ(seams::LiveHandles(), handles);
  }
}

TEST_F(FavoritesStoreTest, ModelPresetsAreInstalledWithTheirIndex) {
  HANDLE printer = AddDescribedPrinter(u"Three", FavoritesDescription(3));
  const Bytes defaults = Defaults(printer, u"Three");
  WORD index[kFavoriteIndexEntries];
  // Entries of 0xFFFF show that the 0 ending the list is written by the installation and was not
  // there before.
  std::memset(index, 0xFF, sizeof index);
  WORD position = 9;
  // The second round installs over the presets of the first with a read-only machine key, which
  // must not matter, as the favourites are kept under the user's key.
  for (bool readOnly : {false, true}) {
    seams::SetMachineRegistryReadOnly(readOnly);
    ASSERT_EQ(Install(printer, index, &position, u"Three"), 1);
  }
  // Three options give two presets, as the last option is left out. The index therefore starts 1,
  // 2, 0.
  EXPECT_EQ(index[0], 1);
  EXPECT_EQ(index[1], 2);
  EXPECT_EQ(index[2], 0);
  EXPECT_EQ(position, 0);
  WORD stored[kFavoriteIndexEntries];
  WORD storedPosition = 9;
  ASSERT_EQ(ReadFavoriteIndex(printer, stored, &storedPosition), 1);
  // Compares the whole array, so the entries after the ending 0 must agree between the caller's
  // index and the stored one as well.
  EXPECT_EQ(std::memcmp(stored, index, sizeof index), 0);
  EXPECT_EQ(storedPosition, 0);

  const std::u16string path = FavoritePath(printer);
  Bytes value;
  EXPECT_FALSE(ReadUserKeyValue(path, u"User 3DEVMODE", &value));  // the last option is no preset
  Bytes dm(kWorkingDevModeSize);
  WCHAR name[33], comment[33];
  DWORD flag = 9;
  ASSERT_EQ(LoadFavorite(printer, defaults.data(), nullptr, 1, dm.data(), name, 33, comment, 33, &flag), 1);
  EXPECT_EQ(std::u16string(name), u"Preset 1");
  EXPECT_EQ(std::u16string(comment), u"Comment 1");
  EXPECT_EQ(flag, 0u);
  // Repeats by hand what value list 1 should do to the defaults. The preset must equal this copy
  // and differ from the plain defaults, so a value list that is ignored cannot pass.
  Bytes expected = defaults;
  const SHORT landscape = 2;
  ASSERT_EQ(SetSettingValue(setting_id::kDmOrientation, expected.data(), nullptr, 2, 2, &landscape), kSettingOk);
  EXPECT_EQ(CompareDevModeSettings(dm.data(), expected.data(), nullptr), 1);
  EXPECT_EQ(CompareDevModeSettings(dm.data(), defaults.data(), nullptr), 0);
  // A name without line feed: all name, the comment empty.
  ASSERT_EQ(LoadFavorite(printer, defaults.data(), nullptr, 2, dm.data(), name, 33, comment, 33, &flag), 1);
  EXPECT_EQ(std::u16string(name), u"Preset 2");
  EXPECT_EQ(std::u16string(comment), u"");
  // Value list 2 has no entries, so this preset is the model's defaults unchanged.
  EXPECT_EQ(CompareDevModeSettings(dm.data(), defaults.data(), nullptr), 1);
}

TEST_F(FavoritesStoreTest, PresetCountsAndFormatLevels) {
  struct Case {
    const char16_t* printer;
    int options;
    const char* level;
    int result;
    // Number of presets expected in the store: the options less the last one, at most 27. One
    // option gives 0, which still counts as success. Thirty would give 29 but stop at 27, which
    // leaves the last of the 28 index entries for the ending 0.
    WORD installed;
  } cases[] = {
      {u"One", 1, "0x300", 1, 0},
      {u"Thirty", 30, "0x300", 1, 27},
      {u"Old level", 3, "0x2FF", 0, 0},
  };
  for (const Case& c : cases) {
    // The first three characters, narrowed for the trace, are enough to tell the cases apart, and
    // "One" has no more than three.
    SCOPED_TRACE(std::string(c.printer, c.printer + 3));
    HANDLE printer = AddDescribedPrinter(c.printer, FavoritesDescription(c.options, c.level));
    const SIZE_T blocks = seams::GlobalLiveBlocks(), handles = seams::LiveHandles();
    WORD index[kFavoriteIndexEntries];
    std::memset(index, 0xFF, sizeof index);
    WORD position = 9;
    EXPECT_EQ(Install(printer, index, &position, c.printer), c.result);
    EXPECT_EQ(seams::GlobalLiveBlocks(), blocks);
    EXPECT_EQ(seams::LiveHandles(), handles);
    const std::u16string path = FavoritePath(printer);
    Bytes value;
    // A format level one below 0x300 is refused before anything is written, so neither a preset
    // nor an index may exist.
    if (c.result == 0) {
      EXPECT_FALSE(ReadUserKeyValue(path, u"User 1DEVMODE", &value));
      EXPECT_FALSE(ReadUserKeyValue(path, u"UserIndex", &value));
      continue;
    }
    for (WORD i = 0; i < c.installed; ++i) EXPECT_EQ(index[i], i + 1);
    EXPECT_EQ(index[c.installed], 0);
    EXPECT_TRUE(ReadUserKeyValue(path, u"UserIndex", &value));
    // The index is stored at its full length whatever the number of presets: 28 entries of 2
    // bytes.
    EXPECT_EQ(value.size(), 56u);
    // Runs to 29 to include the two presets that the thirty options offer beyond the limit.
    // Numbers 28 and 29 must be missing.
    for (int n = 1; n <= 29; ++n) {
      WCHAR valueName[20];
      wnsprintfW(valueName, 20, u"User%2dDEVMODE", n);
      EXPECT_EQ(ReadUserKeyValue(path, valueName, &value), n <= c.installed) << n;
    }
  }
  // A model without the feature installs nothing.
  HANDLE plain = AddDescribedPrinter(u"Plain", FavoritesDescription(-1));
  WORD index[kFavoriteIndexEntries];
  WORD position = 0;
  EXPECT_EQ(Install(plain, index, &position, u"Plain"), 0);
  // A null model gives the same result as a model without the feature.
  EXPECT_EQ(InstallModelFavorites(plain, nullptr, u"Plain", index, &position), 0);
}

// A stored DEVMODE belongs to another model when its model name differs from that of the current
// DEVMODE. Such a favourite is refused if it is the user's own. If its flag marks it as a preset,
// the current model's presets are installed and the favourite is read once more.
TEST_F(FavoritesStoreTest, FavoriteOfAnotherModelIsReplacedOnlyWhenItIsAPreset) {
  HANDLE printer = AddDescribedPrinter(u"Three", FavoritesDescription(3));
  const Bytes current = Defaults(printer, u"Three");
  const Bytes foreign = Defaults(printer_, PK_DEFAULT_PRINTER_NAME);
  // The cases below mean nothing unless the two model names differ.
  ASSERT_NE(ModelName(current), ModelName(foreign));
  const std::u16string path = FavoritePath(printer);

  struct Case {
    int n;
    DWORD flag;
    int result;
  } cases[] = {
      {1, 1, 0},  // the user's own favourite of another printer
      {1, 0, 1},  // a preset: installed again and read again
      {5, 0, 0},  // no preset of that number: the old DEVMODE stays unread
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n * 10 + static_cast<int>(c.flag));
    // Puts the foreign values back in each round, so the second case does not depend on what the
    // first left under number 1.
    ASSERT_EQ(SaveFavorite(printer, c.n, foreign.data(), u"Old", u"Old comment", &c.flag), 1);
    const SIZE_T blocks = seams::GlobalLiveBlocks(), handles = seams::LiveHandles();
    Bytes dm(kWorkingDevModeSize);
    WCHAR name[33];
    DWORD flag = 9;
    EXPECT_EQ(LoadFavorite(printer, current.data(), nullptr, c.n, dm.data(), name, 33, nullptr, 0, &flag), c.result);
    EXPECT_EQ(seams::GlobalLiveBlocks(), blocks);
    EXPECT_EQ(seams::LiveHandles(), handles);
    if (c.result == 1) {
      EXPECT_EQ(ModelName(dm), ModelName(current));
      // "Preset 1" instead of "Old" shows that the name was read after the reinstall and not kept
      // from the first read.
      EXPECT_EQ(std::u16string(name), u"Preset 1");
      EXPECT_EQ(flag, 0u);
      WORD index[kFavoriteIndexEntries];
      ASSERT_EQ(ReadFavoriteIndex(printer, index, nullptr), 1);
      // The reinstall writes the index too: 1, 2 and the ending 0.
      EXPECT_EQ(index[0], 1);
      EXPECT_EQ(index[2], 0);
    }
  }
  // The current DEVMODE's model name must be readable.
  Bytes dm(kWorkingDevModeSize);
  EXPECT_EQ(LoadFavorite(printer, nullptr, nullptr, 1, dm.data(), nullptr, 0, nullptr, 0, nullptr), 0);
}

TEST_F(FavoritesStoreTest, IndexReadAndWrite) {
  WORD index[kFavoriteIndexEntries] = {3, 1, 2};
  WORD position = 0;
  // Nothing is stored yet, so asking for either value fails. Asking for neither has nothing to
  // miss and succeeds.
  EXPECT_EQ(ReadFavoriteIndex(printer_, index, nullptr), 0);
  EXPECT_EQ(ReadFavoriteIndex(printer_, nullptr, &position), 0);
  EXPECT_EQ(ReadFavoriteIndex(printer_, nullptr, nullptr), 1);
  const WORD selected = 0xFFFF;
  ASSERT_EQ(WriteFavoriteIndex(printer_, index, &selected), 1);
  Bytes value;
  DWORD type = 0;
  ASSERT_TRUE(ReadUserKeyValue(FavoritePath(printer_), u"UserSelPosition", &value, &type));
  // The 16-bit position is widened without sign: 0xFFFF is stored as 0x0000FFFF and not as
  // 0xFFFFFFFF.
  EXPECT_EQ(value, Bytes({0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  WORD back[kFavoriteIndexEntries];
  ASSERT_EQ(ReadFavoriteIndex(printer_, back, &position), 1);
  EXPECT_EQ(std::memcmp(back, index, sizeof back), 0);
  EXPECT_EQ(position, 0xFFFF);
  // Only the low 16 bits of a stored position are used; an index of another
  // size is none.
  const DWORD wide = 0x12340005;
  ASSERT_EQ(WriteUserValue(printer_, &wide, 4, REG_DWORD, u"Favorite", u"UserSelPosition"), 1);
  ASSERT_EQ(ReadFavoriteIndex(printer_, nullptr, &position), 1);
  EXPECT_EQ(position, 5);
  // 10 bytes are five entries, less than a whole index.
  ASSERT_EQ(WriteUserValue(printer_, index, 10, REG_BINARY, u"Favorite", u"UserIndex"), 1);
  EXPECT_EQ(ReadFavoriteIndex(printer_, back, nullptr), 0);
}

TEST_F(FavoritesStoreTest, TextsWithoutTerminatorAreCutToTheCallersBuffer) {
  const Bytes dm = Defaults(printer_, PK_DEFAULT_PRINTER_NAME);
  ASSERT_EQ(SaveFavorite(printer_, 4, dm.data(), nullptr, nullptr, nullptr), 1);
  std::u16string forty;
  for (int i = 0; i < 40; ++i) forty.push_back(static_cast<char16_t>(u'A' + i % 26));
  // 80 bytes are exactly the 40 characters, so the stored text has no terminator. The 6 bytes of
  // "Cut" below leave its terminator out in the same way.
  ASSERT_EQ(WriteUserValue(printer_, forty.data(), 80, REG_SZ, u"Favorite", u"User 4SelName"), 1);
  ASSERT_EQ(WriteUserValue(printer_, u"Cut", 6, REG_SZ, u"Favorite", u"User 4SelComment"), 1);
  const DWORD flag = 2;
  ASSERT_EQ(WriteUserValue(printer_, &flag, 4, REG_DWORD, u"Favorite", u"User 4SelFlag"), 1);
  WCHAR name[33], comment[2];
  // Fills the buffer with a value other than 0, so the comparison below works only if LoadFavorite
  // writes the terminator itself.
  std::fill(std::begin(name), std::end(name), 0x7777);
  DWORD readFlag = 0;
  ASSERT_EQ(LoadFavorite(printer_, dm.data(), nullptr, 4, nullptr, name, 33, comment, 2, &readFlag), 1);
  // A buffer of 33 takes 32 characters and the terminator. The comment's buffer of 2 takes "C" and
  // the terminator.
  EXPECT_EQ(std::u16string(name), forty.substr(0, 32));
  EXPECT_EQ(std::u16string(comment), u"C");
  EXPECT_EQ(readFlag, 2u);
  // No room at all is no read.
  EXPECT_EQ(LoadFavorite(printer_, dm.data(), nullptr, 4, nullptr, name, 0, nullptr, 0, nullptr), 0);
  // A DEVMODE or flag of another size is none.
  ASSERT_EQ(WriteUserValue(printer_, dm.data(), 2628, REG_BINARY, u"Favorite", u"User 4DEVMODE"), 1);
  Bytes read(kWorkingDevModeSize);
  EXPECT_EQ(LoadFavorite(printer_, dm.data(), nullptr, 4, read.data(), nullptr, 0, nullptr, 0, nullptr), 0);
  ASSERT_EQ(WriteUserValue(printer_, &flag, 2, REG_BINARY, u"Favorite", u"User 4SelFlag"), 1);
  EXPECT_EQ(LoadFavorite(printer_, dm.data(), nullptr, 4, nullptr, nullptr, 0, nullptr, 0, &readFlag), 0);
}

TEST_F(FavoritesStoreTest, DefaultPrinterPresetsAreItsDefaultsWithTheirValueLists) {
  WORD index[kFavoriteIndexEntries];
  WORD position = 9;
  ASSERT_EQ(Install(printer_, index, &position, PK_DEFAULT_PRINTER_NAME), 1);
  // Eight presets are installed, and entry 8 ends the list.
  for (WORD i = 0; i < 8; ++i) EXPECT_EQ(index[i], i + 1);
  EXPECT_EQ(index[8], 0);
  const Bytes defaults = Defaults(printer_, PK_DEFAULT_PRINTER_NAME);
  // One setting that a preset changes. SetSettingValue gets the address of the 32-bit value
  // together with the size, so for size 2 the low half is used, which comes first in memory on a
  // little-endian machine.
  struct Entry {
    SettingId id;
    SettingValueType type;
    UINT size;
    uint32_t value;
  };
  const struct {
    const char16_t* name;
    std::vector<Entry> entries;
  } presets[] = {
      {u"Standard", {}},
      {u"Last used settings", {}},
      {u"Two pages per sheet", {{295, 3, 2, 2}}},
      {u"Draft", {{14, 5, 4, 0x01900190}, {15, 2, 2, 1}}},
      {u"Booklet", {{267, 3, 2, 1}}},
      {u"Black and white", {{15, 2, 2, 1}}},
      {u"Four pages per sheet", {{295, 3, 2, 4}}},
      {u"Landscape", {{7, 2, 2, 2}}},
  };
  for (int n = 1; n <= 8; ++n) {
    // Favourites are numbered from 1, the table from 0.
    const auto& preset = presets[n - 1];
    SCOPED_TRACE(n);
    Bytes dm(kWorkingDevModeSize);
    WCHAR name[64], comment[128];
    DWORD flag = 9;
    ASSERT_EQ(LoadFavorite(printer_, defaults.data(), nullptr, n, dm.data(), name, 64, comment, 128, &flag), 1);
    EXPECT_EQ(std::u16string(name), preset.name);
    EXPECT_NE(std::u16string(comment), u"");
    EXPECT_EQ(flag, 0u);
    Bytes expected = defaults;
    for (const Entry& e : preset.entries)
      ASSERT_EQ(SetSettingValue(e.id, expected.data(), nullptr, e.type, e.size, &e.value), kSettingOk);
    EXPECT_EQ(CompareDevModeSettings(dm.data(), expected.data(), nullptr), 1);
    // The presets without entries must equal the defaults and the others must differ from them,
    // which rules out an entry that merely repeats a default.
    EXPECT_EQ(CompareDevModeSettings(dm.data(), defaults.data(), nullptr), preset.entries.empty() ? 1 : 0);
  }
  Bytes dm(kWorkingDevModeSize);
  ASSERT_EQ(LoadFavorite(printer_, defaults.data(), nullptr, 3, dm.data(), nullptr, 0, nullptr, 0, nullptr), 1);
  // Starts at 0 and is wider than the 2-byte setting, so the bytes that are not written stay 0 and
  // the whole variable can be compared.
  uint64_t pages = 0;
  SettingValueType type = 0;
  UINT size = 0;
  ASSERT_EQ(GetSettingValue(setting_id::kPagesPerSheet, dm.data(), nullptr, &type, &size, &pages), kSettingOk);
  EXPECT_EQ(pages, 2u);
  // Option 9 stands for the user's own favourites and is not installed.
  EXPECT_EQ(LoadFavorite(printer_, defaults.data(), nullptr, 9, dm.data(), nullptr, 0, nullptr, 0, nullptr), 0);
}

// Unlike a single save, an installation is all or nothing. Each of its writes is made to fail
// once, and the favourites key must then hold exactly what it held before.
TEST_F(FavoritesStoreTest, FailedWritesOfAnInstallLeaveNothingOpenAndTheStoreAsItWas) {
  HANDLE printer = AddDescribedPrinter(u"Three", FavoritesDescription(3));
  IdOf(printer);
  // What the store holds: every value of the favourites key, in order.
  const auto stored = [&] {
    std::vector<std::pair<std::u16string, Bytes>> values;
    HKEY key = nullptr;
    // A key that does not exist gives an empty list.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, FavoritePath(printer).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return values;
    for (DWORD i = 0;; ++i) {
      WCHAR name[64];
      // Set again for every value, because RegEnumValueW replaces both lengths with the actual
      // ones. A value must fit into these 16384 bytes, as any error ends the listing, just like
      // the end of the values.
      DWORD chars = 64, type = 0, size = 16384;
      Bytes data(size);
      if (RegEnumValueW(key, i, name, &chars, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
      data.resize(size);
      values.emplace_back(name, data);
    }
    RegCloseKey(key);
    return values;
  };
  // An older favourite of the user's is there before every install.
  const DWORD flag = 0;
  // Stores two values, the name and the flag, as the DEVMODE and the comment are null. It also
  // uses up the first write to the printer's key, so the writes counted below belong to the
  // installation.
  ASSERT_EQ(SaveFavorite(printer, 9, nullptr, u"Mine", nullptr, &flag), 1);
  const auto before = stored();
  ASSERT_EQ(before.size(), 2u);
  // Two presets of four values each, then the index and the position.
  for (unsigned nth = 1; nth <= 10; ++nth) {
    SCOPED_TRACE(nth);
    const SIZE_T blocks = seams::GlobalLiveBlocks(), handles = seams::LiveHandles();
    WORD index[kFavoriteIndexEntries];
    WORD position = 0;
    seams::FailRegistryWrites(nth);
    EXPECT_EQ(Install(printer, index, &position, u"Three"), 0);
    seams::FailRegistryWrites(0);
    EXPECT_EQ(seams::GlobalLiveBlocks(), blocks);
    EXPECT_EQ(seams::LiveHandles(), handles);
    // With nth 6, for example, five writes succeed before the failure, and none of them may show
    // here. The user's two values must be unchanged.
    EXPECT_EQ(stored(), before);
  }
  WORD index[kFavoriteIndexEntries];
  WORD position = 0;
  EXPECT_EQ(Install(printer, index, &position, u"Three"), 1);
  // The earlier failures do not hinder a later installation. It adds its ten values to the user's
  // two, which makes twelve.
  EXPECT_EQ(stored().size(), before.size() + 10);
}

// An index that is whole but lost the user's entries, or lists one twice, is
// mended: readable favourites of the user's come back after the entries, a
// number listed again is dropped, presets and the skipped number stay out,
// and a favourite deleted with its values stays deleted.
TEST_F(FavoritesStoreTest, IndexThatLostEntriesOrListsOneTwiceIsMended) {
  const Bytes dm = Defaults(printer_, PK_DEFAULT_PRINTER_NAME);
  const DWORD user = 1, preset = kFavoritePresetFlag;
  ASSERT_EQ(SaveFavorite(printer_, 1, dm.data(), u"Preset", u"", &preset), 1);
  // Carries the user's flag but has the number passed to MendFavoriteIndex as the one to skip, so
  // it must not be added although it is readable and unlisted.
  ASSERT_EQ(SaveFavorite(printer_, 2, dm.data(), u"Last used", u"", &user), 1);
  for (int n : {3, 5, 7}) ASSERT_EQ(SaveFavorite(printer_, n, dm.data(), u"Mine", u"", &user), 1);
  ASSERT_EQ(DeleteFavorite(printer_, 7), 1);
  // Number 3 is listed twice, 5 is lost, and 7 is missing because it was deleted.
  WORD index[kFavoriteIndexEntries] = {1, 3, 3, 0};
  ASSERT_EQ(WriteFavoriteIndex(printer_, index, nullptr), 1);
  // Drops the warnings logged so far, so the single one counted below comes from the mending.
  PkClearLoggedWarnings();
  // The result 2 matches the two repairs: the second 3 is dropped and 5 is added behind the
  // remaining entries, which gives 1, 3, 5, 0 in the caller's array and in the store.
  EXPECT_EQ(MendFavoriteIndex(printer_, dm.data(), nullptr, index, 2), 2);
  const WORD mended[] = {1, 3, 5, 0};
  EXPECT_TRUE(std::equal(std::begin(mended), std::end(mended), index));
  WORD stored[kFavoriteIndexEntries] = {};
  ASSERT_EQ(ReadFavoriteIndex(printer_, stored, nullptr), 1);
  EXPECT_TRUE(std::equal(std::begin(mended), std::end(mended), stored));
  ASSERT_EQ(PkLoggedWarnings().size(), 1u);
  EXPECT_NE(PkLoggedWarnings()[0].find("numbered 5"), std::string::npos) << PkLoggedWarnings()[0];
  // Whole now: nothing to mend, nothing written.
  EXPECT_EQ(MendFavoriteIndex(printer_, dm.data(), nullptr, index, 2), 0);
  // A null index gives -1, which differs from the 0 for an index that needs no mending.
  EXPECT_EQ(MendFavoriteIndex(printer_, dm.data(), nullptr, nullptr, 2), -1);
}

}  // namespace
}  // namespace pk::test
