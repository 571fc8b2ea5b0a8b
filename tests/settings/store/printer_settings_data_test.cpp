// The printer settings block and the font substitution text in printer data:
// the chunk layout, the text built from the model's device fonts, the checks
// on a stored text, and the loading of the settings block with the user's
// fields, its migration and its defaults.
#include <cstring>

#include "settings/access/setting_names.h"
#include "settings/devmode/devmode_buffer.h"
#include "settings/access/devmode_layout.h"
#include "settings/store/printer_data_chunks.h"
#include "settings/store/printer_settings_data.h"
#include "settings/access/setting_access.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/services/settings_build.h"
#include "settings/store/user_setting_info.h"
#include "settings/store/user_store.h"
#include "settings/store/whole_file.h"
#include "stored_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// The text of a pair list as UTF-16 units, final zero included.
std::u16string Pairs(std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) {
  // Zeros are appended one by one as units because a literal holding them would be cut at the
  // first. One pair "Alias", "Face" takes 5 + 1 + 4 + 1 units and the list end one more, 12 in
  // all.
  std::u16string t;
  for (const auto& [alias, face] : pairs) {
    t += alias;
    t += u'\0';
    t += face;
    t += u'\0';
  }
  // With no pairs this zero is the whole text, which is the expected result for a model without
  // device fonts.
  t += u'\0';
  return t;
}

// Copies a zero-separated pair list up to and including its end, so it compares directly with a
// result of Pairs. A null text gives an empty string, which differs from an empty list, whose copy
// still holds one zero.
std::u16string TextOf(const WCHAR* text, size_t maxUnits = 100000) {
  std::u16string t;
  if (!text) return t;
  size_t at = 0;
  while (at < maxUnits && text[at] != 0) {
    // Alias and face are taken in one pass, so the outer test for the end of the list looks only
    // at the start of an alias.
    for (int part = 0; part < 2; ++part) {
      while (text[at] != 0) t += text[at++];
      // Appends the zero that ended the part and steps over it.
      t += text[at++];
    }
  }
  t += u'\0';
  return t;
}

// The list has 12 + 13 + 17 + 13 units and a final zero, 56 in all. Its 112 bytes fit in one chunk
// of 768.
const std::u16string kDefaultModelText =
    Pairs({{u"DejaVu Sans", u"Orvalis Sans"}, {u"DejaVu Sans Mono", u"Orvalis Mono"}});

// Adds to the stored-settings fixture an open device model for the test printer, and helpers that
// build, change and load whole settings blocks. Tests compare complete blocks byte for byte, so
// the helpers fill their buffers with known values first.
class PrinterSettingsDataTest : public pk::test::StoredSettingsTest {
 protected:
  void SetUp() override {
    // The base goes first because opening the model needs its printer_.
    StoredSettingsTest::SetUp();
    model_ = OpenDeviceModel(printer_);
    // A failed assertion here makes the test framework skip the test body, but TearDown still
    // runs, then with model_ null.
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    // Closed before the base takes down what the model was opened from.
    CloseDeviceModel(model_);
    StoredSettingsTest::TearDown();
  }
  // A block of the model's defaults built for the given printer name.
  Bytes DefaultBlock(const char16_t* name = PK_DEFAULT_SETTINGS_PRINTER_NAME) {
    // The vector starts as zeros, so bytes the builder leaves alone are equal in two blocks built
    // with the same name.
    Bytes block(kPrinterSettingsBlockSize);
    // The build call wants a devmode buffer beside the block. Only the block is of interest here,
    // so the buffer is freed again at once.
    void* devMode = AllocDevModeBuffer(0);
    // The ASSERT macros return without a value and so cannot be used in a function that returns a
    // block; a failure is recorded and the block is returned anyway.
    EXPECT_EQ(BuildDefaultSettings(model_, devMode, block.data(), name), 1);
    FreeDevModeBuffer(devMode);
    return block;
  }
  // Sets a two-byte setting in the block alone, with no devmode given. A failed assertion leaves
  // only this helper, and the test goes on after it.
  static void SetWord(Bytes& block, SettingId id, WORD value) {
    ASSERT_EQ(SetSettingValue(id, nullptr, block.data(), kSettingTypeUInt16, 2, &value), kSettingOk) << id;
  }
  static void SetText(Bytes& block, SettingId id, const char16_t* text) {
    // The size counts bytes and includes the final zero: "Old user" is 8 + 1 units, so 18 bytes.
    // The value handed over is the address of the pointer, not of the text.
    const UINT bytes = static_cast<UINT>((std::char_traits<char16_t>::length(text) + 1) * 2);
    ASSERT_EQ(SetSettingValue(id, nullptr, block.data(), kSettingTypeText, bytes, &text), kSettingOk) << id;
  }
  static std::u16string Text(const Bytes& block, SettingId id) {
    SettingValueType type;
    UINT size;
    // The getter hands out a pointer for a text setting. The string returned below is a copy, so
    // it stays valid when a temporary block such as the result of Load() is gone.
    const char16_t* text = nullptr;
    EXPECT_EQ(GetSettingValue(id, nullptr, block.data(), &type, &size, &text), kSettingOk) << id;
    return text ? std::u16string(text) : std::u16string();
  }
  Bytes Load() {
    // The fill is neither zero nor a likely default, so bytes the loader fails to write show up
    // when whole blocks are compared.
    Bytes loaded(kPrinterSettingsBlockSize, 0xCD);
    EXPECT_EQ(LoadPrinterSettings(printer_, loaded.data(), model_), 1);
    return loaded;
  }

  DeviceModel* model_ = nullptr;
};

TEST_F(PrinterSettingsDataTest, BlockIsStoredInFourChunks) {
  Bytes block = DefaultBlock();
  ASSERT_EQ(SavePrinterSettings(printer_, block.data(), TRUE), 1);
  // The size is stored as a little-endian DWORD: 0x0B18 is 2840, which is 3 x 768 + 536.
  EXPECT_EQ(pk::test::PrinterValue(printer_, u"PrinterDataSize"), (Bytes{0x18, 0x0B, 0, 0}));
  const size_t sizes[] = {768, 768, 768, 536};
  size_t offset = 0;
  for (int n = 1; n <= 4; ++n) {
    const std::u16string name = u"PrinterData" + std::u16string(1, static_cast<char16_t>(u'0' + n));
    Bytes chunk = pk::test::PrinterValue(printer_, name.c_str());
    // Has to stop the test on a wrong size, since the comparison below reads as many bytes of the
    // block as the chunk holds.
    ASSERT_EQ(chunk.size(), sizes[n - 1]) << n;
    // The running offset shows that the chunks are consecutive pieces of the block, without any
    // head of their own.
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), block.begin() + offset));
    offset += chunk.size();
  }
  EXPECT_FALSE(pk::test::HasPrinterValue(printer_, u"PrinterData5"));
  EXPECT_EQ(SavePrinterSettings(printer_, block.data(), FALSE), 0);
  EXPECT_EQ(SavePrinterSettings(printer_, nullptr, TRUE), 0);
  EXPECT_EQ(SavePrinterSettings(nullptr, block.data(), TRUE), 0);
}

TEST_F(PrinterSettingsDataTest, ChunkedValuesByIndex) {
  // One byte more than the 99 x 768 = 76032 bytes a value can hold, so the same buffer serves the
  // largest write and the first one refused.
  Bytes data(76033);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 13);
  for (int index : {0, 1, 2}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(WriteChunkedValue(printer_, data.data(), 76032, index), 1);
    // The byte too many would need a 100th chunk. The read that follows still finds 76032 bytes,
    // so a refused write leaves the earlier value whole.
    EXPECT_EQ(WriteChunkedValue(printer_, data.data(), 76033, index), 0);
    DWORD size = 0;
    void* read = nullptr;
    // With false as last argument the reader allocates the block, size is purely a result, and the
    // caller frees the block with GlobalFree.
    ASSERT_EQ(ReadChunkedValue(printer_, &size, index, &read, false), 1);
    EXPECT_EQ(size, 76032u);
    EXPECT_EQ(std::memcmp(read, data.data(), size), 0);
    GlobalFree(read);
    // Into the caller's buffer: a stored size beyond it fails.
    Bytes buffer(1000);
    void* holder = buffer.data();
    // With true as last argument size is also an input, the room in the buffer. Here 1000 bytes
    // face a stored value of 76032.
    size = 1000;
    EXPECT_EQ(ReadChunkedValue(printer_, &size, index, &holder, true), 0);
  }
  EXPECT_EQ(pk::test::PrinterValue(printer_, u"SysTTFontList99").size(), 768u);
  // Index 3 and -1 lie just outside the three known values; an empty value and a null printer are
  // refused as well.
  EXPECT_EQ(WriteChunkedValue(printer_, data.data(), 10, 3), 0);
  EXPECT_EQ(WriteChunkedValue(printer_, data.data(), 10, -1), 0);
  EXPECT_EQ(WriteChunkedValue(printer_, data.data(), 0, 0), 0);
  EXPECT_EQ(WriteChunkedValue(nullptr, data.data(), 10, 0), 0);

  const BYTE small[5] = {1, 2, 3, 4, 5};
  // Index 1 still has the chunks of the long value from the loop. The read must go by the new size
  // and give 5 bytes, not what older chunks hold.
  ASSERT_EQ(WriteChunkedValue(printer_, small, 5, 1), 1);
  Bytes buffer(8, 0xEE);
  void* holder = buffer.data();
  DWORD size = 8;
  ASSERT_EQ(ReadChunkedValue(printer_, &size, 1, &holder, true), 1);
  EXPECT_EQ(size, 5u);
  // The bytes behind the value keep their fill, so the reader writes no more than the stored size
  // even where the buffer has room.
  EXPECT_EQ(buffer, (Bytes{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE}));
}

// A stored size beyond the 99 chunks a value may have is refused before any
// block is allocated, also where counting its chunks would wrap in 32 bits.
TEST_F(PrinterSettingsDataTest, StoredSizeBeyondTheChunksIsRefused) {
  // Rounding up by adding 767 shows the wrap: 76033 gives 100 chunks, 0xFFFFFD01 gives exactly
  // 2^32 and so 0, and 0xFFFFFFFF gives 766, which also divides to 0 chunks.
  for (DWORD stored : {76033u, 0xFFFFFD01u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(stored);
    BYTE bytes[4] = {BYTE(stored), BYTE(stored >> 8), BYTE(stored >> 16), BYTE(stored >> 24)};
    // Stored directly under the name the reader derives from "Probe", because the chunk writer
    // refuses such sizes itself.
    ASSERT_EQ(SetPrinterDataW(printer_, u"ProbeSize", REG_DWORD, bytes, 4), DWORD(ERROR_SUCCESS));
    DWORD size = 0;
    EXPECT_EQ(ReadPrinterDataChunkSize(printer_, u"Probe", &size), 0);
    SIZE_T before = pk::seams::GlobalLiveBlocks();
    void* data = nullptr;
    EXPECT_EQ(ReadPrinterDataChunksToNewBlock(printer_, u"Probe", &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
  }
}

TEST_F(PrinterSettingsDataTest, NothingStoredGivesTheDefaults) {
  // The name is written out here, where other tests take the macro through DefaultBlock(), so the
  // text itself is pinned and not just the agreement with the macro.
  EXPECT_EQ(Load(), DefaultBlock(u"DummyName"));
  EXPECT_EQ(LoadPrinterSettings(printer_, nullptr, model_), 0);
  Bytes block(kPrinterSettingsBlockSize);
  EXPECT_EQ(LoadPrinterSettings(printer_, block.data(), nullptr), 0);
  EXPECT_EQ(LoadPrinterSettings(nullptr, block.data(), model_), 0);
}

TEST_F(PrinterSettingsDataTest, CurrentBlockIsTakenWithTheUsersFields) {
  // A name other than the default one makes this block differ from the defaults, so a load that
  // fell back to them would be noticed.
  Bytes block = DefaultBlock(u"Stored");
  SetWord(block, setting_id::kPrinterDriverVersion, 0x3204);
  // Together with the driver version this marks the block as current. The next test changes just
  // this number to 0x4003 and gets the handling of an older block.
  SetWord(block, setting_id::kPrinterFormatVersion, 0x6930);
  SetWord(block, setting_id::kSaveToFileOn, 9);
  SetText(block, setting_id::kOwnerName2, u"Block user");
  ASSERT_EQ(SavePrinterSettings(printer_, block.data(), TRUE), 1);

  // No record stored: the user's fields are the defaults.
  Bytes expected = block;
  UserSettingInfo record{};
  ASSERT_EQ(InitUserSettingInfo(&record), 1);
  ASSERT_EQ(ApplyUserSettingInfo(expected.data(), &record), 1);
  Bytes loaded = Load();
  EXPECT_EQ(loaded, expected);
  // The expected block is made with the store's own record functions, so the literal checks
  // independently that the block's "Block user" gives way to the default name.
  EXPECT_EQ(Text(loaded, setting_id::kOwnerName2), u"User");

  // A stored record is applied; nothing else changes.
  ASSERT_EQ(BuildUserSettingInfo(printer_, block.data(), &record), 1);
  ASSERT_EQ(SaveUserSettingInfo(printer_, &record), 1);
  EXPECT_EQ(Load(), block);
}

TEST_F(PrinterSettingsDataTest, OlderGenerationBlockSavesItsUserFields) {
  Bytes block = DefaultBlock(u"Stored");
  SetWord(block, setting_id::kPrinterDriverVersion, 0x3204);
  SetWord(block, setting_id::kPrinterFormatVersion, 0x4003);
  SetText(block, setting_id::kOwnerName2, u"Old user");
  SetText(block, setting_id::kUserCode, u"Department");
  ASSERT_EQ(SavePrinterSettings(printer_, block.data(), TRUE), 1);
  // Checked before the load, because it is the load that must create the record.
  ASSERT_EQ(HasUserSettingInfo(printer_), 0);

  // For an older block the load has a side effect: it keeps the block's own user fields and also
  // saves them as the user's record.
  EXPECT_EQ(Load(), block);
  ASSERT_EQ(HasUserSettingInfo(printer_), 1);
  UserSettingInfo record{};
  ASSERT_EQ(ReadUserSettingInfo(printer_, &record), 1);
  EXPECT_EQ(std::u16string(record.ownerName2), u"Old user");
  // The text set as kUserCode arrives in this field of the record; the two belong together despite
  // their names.
  EXPECT_EQ(std::u16string(record.outputFolderText), u"Department");
  // The record keeps the version of the block it came from, not the current one.
  EXPECT_EQ(record.formatVersion, 0x4003);

  // From then on the stored record wins over the block's own fields.
  UserSettingInfo changed = record;
  std::u16string name = u"Changed";
  std::copy(name.begin(), name.end() + 1, changed.ownerName2);
  ASSERT_EQ(SaveUserSettingInfo(printer_, &changed), 1);
  // The stored block is still the old one with "Old user", so this also shows that a second load
  // does not save the block's fields over an existing record.
  EXPECT_EQ(Text(Load(), setting_id::kOwnerName2), u"Changed");
}

TEST_F(PrinterSettingsDataTest, DamagedOrPartlyWrittenBlocksGiveTheDefaults) {
  const Bytes defaults = DefaultBlock();
  Bytes block = DefaultBlock(u"Stored");
  // The third write (the second chunk) fails: size and first chunk stay.
  pk::seams::FailSetPrinterData(3);
  EXPECT_EQ(SavePrinterSettings(printer_, block.data(), TRUE), 0);
  EXPECT_TRUE(pk::test::HasPrinterValue(printer_, u"PrinterData1"));
  EXPECT_FALSE(pk::test::HasPrinterValue(printer_, u"PrinterData2"));
  // The stored size promises 2840 bytes but only the first 768 are there, so the load gives up the
  // block as a whole instead of mixing it with defaults.
  EXPECT_EQ(Load(), defaults);

  // A stored block shorter than a whole block.
  ASSERT_EQ(WriteChunkedValue(printer_, block.data(), 2000, kPrinterDataValue), 1);
  EXPECT_EQ(Load(), defaults);
}

TEST_F(PrinterSettingsDataTest, FontTextOfTheModelsDeviceFonts) {
  using ddd::Text;
  const std::string longAlias(700, 'L');
  const std::u16string wideLong(longAlias.begin(), longAlias.end());
  struct {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::string>>> fonts;
    std::u16string expected;
  } cases[] = {
      {"two records of two and one alias",
       {{"Face One", {"Alias A", "Alias B"}}, {"Face Two", {"Alias C"}}},
       Pairs({{u"Alias A", u"Face One"}, {u"Alias B", u"Face One"}, {u"Alias C", u"Face Two"}})},
      // One pair longer than a growth step of the text.
      {"alias of 700 characters", {{"Face", {"A", longAlias}}}, Pairs({{u"A", u"Face"}, {wideLong, u"Face"}})},
      {"no device fonts", {}, std::u16string(1, u'\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ddd::ModelWriter writer = pk::test::SmallWriter();
    // Counts up before each use, so the fonts of a case get the keys 1, 2 and so on.
    uint16_t key = 0;
    for (const auto& [face, aliases] : c.fonts) {
      std::vector<Text> texts;
      for (const std::string& a : aliases) texts.push_back(Text::Plain(a));
      writer.AddDeviceFont(++key, Text::Plain(face), Text::Plain(""), texts, {}, {}, 0);
    }
    std::vector<uint8_t> primary, secondary;
    writer.Build(&primary, &secondary);
    pk::test::WriteWindowsFile(u"C:\\models\\fonts.ddd", primary);
    DeviceModel* model = AllocDeviceModelHandle();
    // Success is 0 here, unlike the 1 of the store functions.
    ASSERT_EQ(LoadModelFiles(u"C:\\models\\fonts.ddd", model->primary, model->secondary), 0);

    // Taken after the model is loaded, so the later comparison covers only the text and whatever
    // blocks were used while it grew.
    SIZE_T before = pk::seams::GlobalLiveBlocks();
    WCHAR* text = BuildFontSubstitutionText(model);
    ASSERT_NE(text, nullptr);
    const size_t units = GlobalSize(GlobalHandle(text)) / 2;
    // The block may be larger than the text because it grows in steps, so only a lower bound
    // holds. It must be checked before that many units are read.
    ASSERT_GE(units, c.expected.size());
    // Built with an explicit count, since the text has zeros inside and would otherwise end after
    // the first alias.
    EXPECT_EQ(std::u16string(text, c.expected.size()), c.expected);
    GlobalFree(text);
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
    CloseDeviceModel(model);
  }
  EXPECT_EQ(BuildFontSubstitutionText(nullptr), nullptr);
}

TEST_F(PrinterSettingsDataTest, FontTableReadByBuild) {
  WCHAR* text = ReadFontSubTable(printer_);
  // With nothing stored, a graphics driver build makes the text from the model's fonts, while
  // other builds report that there is none.
  if (SettingsBuiltForGraphicsDriver()) {
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(TextOf(text), kDefaultModelText);
  } else {
    EXPECT_EQ(text, nullptr);
  }
  GlobalFree(text);
  // The read above may have built a text but must not have stored it; storing is left to the calls
  // below.
  EXPECT_FALSE(pk::test::HasPrinterValue(printer_, u"FontSubTableSize"));

  // Written once; later calls leave printer data as it is.
  ASSERT_EQ(EnsureFontSubTable(printer_, nullptr, model_), 1);
  Bytes stored = pk::test::PrinterValue(printer_, u"FontSubTable1");
  EXPECT_EQ(stored.size(), kDefaultModelText.size() * 2);
  EXPECT_EQ(std::memcmp(stored.data(), kDefaultModelText.data(), stored.size()), 0);
  const std::u16string mine = Pairs({{u"Mine", u"Face"}});
  ASSERT_EQ(WriteFontSubTable(printer_, nullptr, mine.c_str()), 1);
  EXPECT_EQ(pk::test::PrinterValue(printer_, u"FontSubTableSize"), (Bytes{22, 0, 0, 0}));  // 11 code units
  // If this call wrote again, the model's own text would replace the custom pair, and the read
  // below would show it.
  ASSERT_EQ(EnsureFontSubTable(printer_, nullptr, model_), 1);
  text = ReadFontSubTable(printer_);
  EXPECT_EQ(TextOf(text), mine);
  GlobalFree(text);
  EXPECT_EQ(EnsureFontSubTable(nullptr, nullptr, model_), 0);
  EXPECT_EQ(EnsureFontSubTable(printer_, nullptr, nullptr), 0);
}

TEST_F(PrinterSettingsDataTest, StoredFontTableThatIsNoPairListCountsAsAbsent) {
  const std::u16string good = Pairs({{u"Alias", u"Face"}});
  // Each row breaks one rule of the list: an odd byte count, the end, at least one pair, a face
  // for each alias. A single zero is refused when stored, although the builder gives just that for
  // a model without device fonts.
  struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"7 bytes", Bytes(reinterpret_cast<const BYTE*>(good.data()), reinterpret_cast<const BYTE*>(good.data()) + 7)},
      {"no final zero",
       [&] {
         // The length stays the same and only the last unit changes, so the final zero is the one
         // thing missing.
         std::u16string t = good.substr(0, good.size() - 1) + u"X";
         return Bytes(reinterpret_cast<const BYTE*>(t.data()), reinterpret_cast<const BYTE*>(t.data() + t.size()));
       }()},
      {"one zero only", Bytes{0, 0}},
      {"alias without its face",
       [&] {
         // The second zero can be read as an empty face, but then no zero is left to end the list.
         std::u16string t = u"Alias";
         t += u'\0';
         t += u'\0';
         return Bytes(reinterpret_cast<const BYTE*>(t.data()), reinterpret_cast<const BYTE*>(t.data() + t.size()));
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes& data = c.data;
    // The general writer takes bytes and a length, so it can store an odd size that a
    // zero-terminated text could not express.
    ASSERT_EQ(WriteChunkedValue(printer_, data.data(), static_cast<DWORD>(data.size()), kFontSubTableValue), 1);
    WCHAR* text = ReadFontSubTable(printer_);
    if (SettingsBuiltForGraphicsDriver()) {
      EXPECT_EQ(TextOf(text), kDefaultModelText);
    } else {
      EXPECT_EQ(text, nullptr);
    }
    GlobalFree(text);
  }
}

TEST_F(PrinterSettingsDataTest, MapFileReadOnlyGivesTheWholeFile) {
  pk::test::WriteWindowsFile(u"C:\\data\\mapped.bin", {5, 6, 7, 8, 9});
  void* holder = nullptr;
  const void* view = nullptr;
  DWORD size = 0;
  SIZE_T handles = pk::seams::LiveHandles();
  ASSERT_EQ(MapFileReadOnly(u"C:\\data\\mapped.bin", &holder, &view, &size), 1);
  EXPECT_EQ(pk::seams::LiveHandles(), handles);  // file and mapping closed at once
  EXPECT_EQ(size, 5u);
  // Both results are the same address, so the caller unmaps it once.
  EXPECT_EQ(holder, view);
  // The escapes are octal: \10 and \11 are the bytes 8 and 9.
  EXPECT_EQ(std::memcmp(view, "\5\6\7\10\11", 5), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_EQ(MapFileReadOnly(u"C:\\data\\absent.bin", &holder, &view, &size), 0);

  void* data = nullptr;
  DWORD read = 0;
  ASSERT_NE(ReadWholeFile(u"C:\\data\\mapped.bin", &data, &read), 0);
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(std::memcmp(data, "\5\6\7\10\11", 5), 0);
  GlobalFree(data);
  EXPECT_EQ(ReadWholeFile(u"C:\\data\\absent.bin", &data, &read), 0);
  // The variable still held the address freed above, so a failed read must have set it to null
  // itself.
  EXPECT_EQ(data, nullptr);
}

}  // namespace
