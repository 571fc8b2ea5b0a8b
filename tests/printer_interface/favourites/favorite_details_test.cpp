// The favourite details tree: the headings and groups shown for a
// favourite, the "*" of values that differ from the model's defaults, the
// lines of each display kind, the file choices, the colour components, the
// stored margins of every paper, the lines cut to their buffer, and the
// loading of a stored favourite into the details buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "favorite_details_fixture.h"

namespace pk::test {
namespace {

// Fills the details tree from prepared settings and compares the resulting lines, their nesting
// and their stars with expected text. A test picks the default printer or writes a model, changes
// values in buffers_, opens the sheet and dialog, and calls Show, either with a DEVMODE or with
// null and a favourite's number. The tree is then read back as flat lines with depths, from which
// Find and Children recover the structure. Values can change between showings without reopening
// the sheet, because Show takes the DEVMODE as an argument. The constants are string ids of the
// pages' resource module, so headings are compared through String.
constexpr UINT kPaperHeading = 5102;
constexpr UINT kStampHeading = 5105;
// The group lies under the stamp heading above and comes and goes with the stamp text, while the
// heading stays.
constexpr UINT kStampGroup = 5121;
constexpr UINT kStampColour = 5132;
constexpr UINT kColourManagement = 5119;
constexpr UINT kMarginsHeading = 5133;

// Only a star in first place counts as the flag, so one inside a name or a value is ignored. The
// empty test keeps t[0] from being read as a character of an empty line.
bool AnyStar(const std::vector<std::u16string>& texts) {
  for (const auto& t : texts)
    if (!t.empty() && t[0] == u'*') return true;
  return false;
}

// Widens the ASCII registry path character by character. The array includes its terminating zero,
// which the - 1 leaves out; otherwise the string would carry an embedded zero at its end.
const std::u16string kMarginBase(std::begin(kMachineBase), std::end(kMachineBase) - 1);

// Runs on the model of DetailsWriter, whose names and defaults are known, so exact lines can be
// expected. Use comes before Open, since the sheet and the context are made on the current model.
class WrittenDetails : public DetailsTest {
 protected:
  void Use(const DetailsModel& m = {}) { UseModel(DetailsWriter(m)); }
  // Stores one paper's portrait margins under the same registry base that the written model names,
  // which is where the tree looks for them. The values are tenths of a millimetre: 100 is shown as
  // 10.0.
  void StoreMargins(WORD paper, int32_t m0, int32_t m1, int32_t m2, int32_t m3) {
    const int32_t caller[4] = {m0, m1, m2, m3};
    ASSERT_EQ(SetStoredPaperMargins(printer_, paper, caller, kMarginBase.c_str(), kOrientationPortrait), kMarginOk);
  }
};

// With a null DEVMODE the favourite is loaded by its number, so the presets have to be installed
// first.
TEST_F(DetailsTest, DefaultPrinterPresetEqualToTheDefaultsShowsTheHeadingsWithoutStars) {
  WORD index[kFavoriteIndexEntries] = {};
  WORD position = 0;
  ASSERT_EQ(InstallModelFavorites(printer_, model_, PK_DEFAULT_PRINTER_NAME, index, &position), 1);
  Open();
  // Favourite 2 starts as the defaults.
  ASSERT_EQ(Show(nullptr, 2), 1);
  std::vector<std::u16string> top;
  for (const auto& line : Lines())
    if (line.depth == 0) top.push_back(line.text);
  EXPECT_EQ(top, (std::vector<std::u16string>{String(5102), String(5103), String(5104), String(5105), String(5106)}));
  // Asks for lines beyond the headings, so that the check for stars can't pass on a nearly empty
  // tree.
  EXPECT_GT(Lines().size(), top.size() + 5);
  EXPECT_FALSE(AnyStar(Texts())) << "a value equal to its default is flagged";
  // The whole tree is made again at each showing.
  const size_t count = Lines().size();
  // If the second showing added to the old lines instead of replacing them, the count would
  // double.
  ASSERT_EQ(Show(nullptr, 2), 1);
  EXPECT_EQ(Lines().size(), count);
}

// The default printer's tree names each setting where it acts and in the
// unit its box shows: the labels group holds what the labels print, the
// margins and offsets lie under the margins, lengths show millimetres, and
// the binding edge its choice's text.
TEST_F(DetailsTest, DefaultPrinterLinesSitInTheirGroupsWithTheirUnits) {
  WORD index[kFavoriteIndexEntries] = {};
  WORD position = 0;
  ASSERT_EQ(InstallModelFavorites(printer_, model_, PK_DEFAULT_PRINTER_NAME, index, &position), 1);
  Open();
  ASSERT_EQ(Show(nullptr, 2), 1);
  const auto labels = Children(Find(String(5122)));
  const auto margins = Children(Find(String(5110)));
  // Compares whole lines, so a star, another unit or another value makes the line count as absent.
  const auto has = [](const std::vector<std::u16string>& lines, const std::u16string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const char16_t* line : {u"Print the stamp text : Off", u"Print the date : Off", u"Print the time : Off"})
    EXPECT_TRUE(has(labels, line)) << std::string(line, line + std::char_traits<char16_t>::length(line));
  // Here parts of lines are searched, so a misplaced setting is caught whatever its value or star.
  for (const auto& line : labels)
    for (const char16_t* other : {u"margin", u"offset", u"Sharpness", u"Line width", u"Continuous"})
      EXPECT_EQ(line.find(other), std::u16string::npos) << std::string(line.begin(), line.end());
  for (const char16_t* line :
       {u"Top margin : 0.0 mm", u"Bottom margin : 0.0 mm", u"Image offset 1 : 0.0 mm", u"Image offset 2 : 0.0 mm"})
    EXPECT_TRUE(has(margins, line)) << std::string(line, line + std::char_traits<char16_t>::length(line));
  // These are looked for in the whole tree, since only their text matters here and not the group
  // that holds them.
  for (const char16_t* line :
       {u"Inner gap : 1.0 mm", u"Outer gap : 0.0 mm", u"Continuous form length : 15000 mm", u"Binding edge : None"})
    EXPECT_NE(Find(line), -1) << std::string(line, line + std::char_traits<char16_t>::length(line));
}

// The colour modes and the staple and punch positions of the default
// printer show their names and each value's text, where the tree showed
// "Document option 270 : 0" and "Page order 2 : 0".
TEST_F(DetailsTest, ColourModesAndEdgePositionsShowTheirNamesAndValueTexts) {
  // A value set by one case stays set during the following ones. That does no harm, because each
  // case judges only the lines that begin with its own name.
  const struct {
    WORD id;
    uint32_t value;
    const char16_t* line;
  } cases[] = {
      {setting_id::kApplicabilitySwitch, 0, u"Colour page mode : Automatic (by page)"},
      {setting_id::kApplicabilitySwitch, 1, u"Colour page mode : Black and white"},
      {setting_id::kApplicabilitySwitch, 2, u"Colour page mode : Colour"},
      {setting_id::kPreviewApplicability, 1, u"Halftone screen : 150 lines per inch"},
      {setting_id::kPreviewApplicability, 8, u"Halftone screen : 200 lines per inch"},
      {setting_id::kColourIcmMode, 1, u"Colour mode : Standard"},
      {setting_id::kColourIcmMode, 2, u"Colour mode : Adjusted colours"},
      {setting_id::kColourIcmMode, 3, u"Colour mode : Colour matching by the system (ICM)"},
      {setting_id::kColourIcmMode, 4, u"Colour mode : Adjusted colours with ICC profiles"},
      {setting_id::kPositionSource1, 0, u"Staple position : None"},
      {setting_id::kPositionSource1, 1, u"Staple position : Two at the left"},
      {setting_id::kPositionSource1, 2, u"Staple position : Top left"},
      {setting_id::kPositionSource1, 3, u"Staple position : Two at the top"},
      {setting_id::kPositionSource1, 4, u"Staple position : Top right"},
      {setting_id::kPositionSource1, 5, u"Staple position : Two at the right"},
      {setting_id::kPositionSource1, 6, u"Staple position : Bottom right"},
      {setting_id::kPositionSource1, 7, u"Staple position : Two at the bottom"},
      {setting_id::kPositionSource1, 8, u"Staple position : Bottom left"},
      {setting_id::kPositionSource1, 9, u"Staple position : By the paper's feed"},
      {setting_id::kPositionSource2, 0, u"Punch position : None"},
      {setting_id::kPositionSource2, 1, u"Punch position : Left"},
      {setting_id::kPositionSource2, 2, u"Punch position : Top"},
      {setting_id::kPositionSource2, 3, u"Punch position : Right"},
      {setting_id::kPositionSource2, 4, u"Punch position : Bottom"},
      {setting_id::kPositionSource2, 5, u"Punch position : By the paper's feed"},
  };
  Open();
  // True when the text after the last " : " consists of digits alone: "Page order 2 : 0" is bare,
  // "Halftone screen : 150 lines per inch" is not. An empty value is ruled out first, because
  // all_of is true for an empty range.
  const auto bare = [](const std::u16string& line) {
    const size_t colon = line.rfind(u" : ");
    if (colon == std::u16string::npos || colon + 3 == line.size()) return false;
    return std::all_of(line.begin() + static_cast<std::ptrdiff_t>(colon) + 3, line.end(),
                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
  };
  for (const auto& c : cases) {
    const std::u16string want(c.line);
    SCOPED_TRACE(std::string(want.begin(), want.end()));
    SetNumber(c.id, c.value);
    ASSERT_EQ(Show(buffers_.devMode.data()), 1);
    // The name keeps its " : ", three characters, so that a longer name starting with the same
    // words can't match.
    const std::u16string name = want.substr(0, want.find(u" : ") + 3);
    int shown = 0;
    for (const auto& text : Texts()) {
      EXPECT_EQ(text.find(u"Document option"), std::u16string::npos) << std::string(text.begin(), text.end());
      EXPECT_EQ(text.find(u"Page order 2"), std::u16string::npos) << std::string(text.begin(), text.end());
      // The star is taken off because these cases are about names and value texts, whether or not
      // the value is the default.
      const std::u16string plain = !text.empty() && text[0] == u'*' ? text.substr(1) : text;
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (plain.rfind(name, 0) != 0) continue;
      ++shown;
      EXPECT_EQ(plain, want);
      EXPECT_FALSE(bare(plain)) << "a bare number where the model gives a text";
    }
    // Without this count a setting that has no line at all would pass, as the loop would compare
    // nothing.
    EXPECT_GE(shown, 1);
  }
}

// Covers both ways into the tree: a DEVMODE given directly, first changed and then reset to the
// defaults, and a favourite saved and loaded back by number.
TEST_F(WrittenDetails, DefaultsShowNoStarAndChangedValuesShowOne) {
  Use();
  SetNumber(setting_id::kDmOrientation, 2);
  SetNumber(setting_id::kApplicabilitySwitch, 1);
  Open();
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  const auto paper = Children(Find(String(kPaperHeading)));
  EXPECT_NE(std::find(paper.begin(), paper.end(), u"*Orientation : Landscape"), paper.end());
  EXPECT_NE(std::find(paper.begin(), paper.end(), u"*Binding edge : Top"), paper.end());
  EXPECT_NE(std::find(paper.begin(), paper.end(), u"Copies : 1"), paper.end());

  // Undoes the two changes in buffers_, so the same open sheet must now show a tree without stars.
  BuildDefaultSettings(model_, buffers_.devMode.data(), buffers_.settings.data(), u"Written A");
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  EXPECT_FALSE(AnyStar(Texts()));
  // A stored favourite of the defaults, shown by its number.
  const DWORD preset = 0;
  ASSERT_EQ(SaveFavorite(printer_, 1, buffers_.devMode.data(), u"Standard", u"", &preset), 1);
  ASSERT_EQ(Show(nullptr, 1), 1);
  EXPECT_FALSE(AnyStar(Texts()));
  // Loading by number must bring the whole saved DEVMODE into the details buffer, not just the
  // values that have lines.
  EXPECT_EQ(std::memcmp(GetSheetFavoritesState(sheet_->state)->details, buffers_.devMode.data(), kWorkingDevModeSize),
            0);
}

// An option's text is shown up to its line break: "Fixed\nSet by the printer" gives "Fixed". The
// duplex line still gets a star, because its value 2 differs from the default 1 even though the
// text can't show it.
TEST_F(WrittenDetails, LinesByDisplayKind) {
  Use();
  SetNumber(setting_id::kDmDuplex, 2);       // kind 3: option 1's text whatever the value
  SetNumber(setting_id::kDocumentPaper, 1);  // shown under its own label
  SetText(setting_id::kLabelFontFaceName, u"DejaVu Sans", 64);
  Open();
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  const auto paper = Children(Find(String(kPaperHeading)));
  EXPECT_NE(std::find(paper.begin(), paper.end(), u"*Two-sided printing : Fixed"), paper.end());
  EXPECT_EQ(Find(u"Collate"), -1);
  for (const auto& text : Texts()) EXPECT_EQ(text.find(u"Collate"), std::u16string::npos) << "kind 5 has no line";
  // The model calls this feature "Booklet", but the tree takes the label from string 5134.
  EXPECT_NE(Find(u"*" + String(5134) + u" : On"), -1);
  const auto stamp = Children(Find(String(kStampGroup)));
  EXPECT_NE(std::find(stamp.begin(), stamp.end(), u"Stamp text : COPY"), stamp.end());
  EXPECT_NE(std::find(stamp.begin(), stamp.end(), String(5131) + u" : DejaVu Sans"), stamp.end());

  // A value no option carries shows the label alone.
  SetNumber(setting_id::kDmOrientation, 3);
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  EXPECT_NE(Find(u"*Orientation : "), -1);
}

// A Shift-JIS font record's face name kept as the code page 1252 characters
// of its code page 932 bytes (the default stamp font's is) is shown as the
// name it is; any other name, and any other record's, as stored.
TEST_F(WrittenDetails, ShiftJisFaceNamesKeptAsCodePage1252CharactersReadBack) {
  // The characters stand for the bytes 82 6C 82 72 20 83 53 83 56 83 62 83 4E, since code page
  // 1252 maps 82 to U+201A and 83 to U+0192. Read as code page 932, 82 6C is U+FF2D and 83 53 is
  // U+30B4, so 13 stored characters become the 7 of the name below.
  const std::u16string kept{0x201A, u'l', 0x201A, u'r', u' ', 0x0192, u'S', 0x0192, u'V', 0x0192, u'b', 0x0192, u'N'};
  const std::u16string gothic{0xFF2D, 0xFF33, u' ', 0x30B4, 0x30B7, 0x30C3, 0x30AF};
  struct Case {
    WORD face, charsetId;
    uint32_t charset;
    std::u16string stored, shown;
  };
  // Charset 128 is SHIFTJIS_CHARSET. In the last case the accented letter is byte E9, which opens
  // a two-byte character in code page 932, but the space after it can't complete one, so the name
  // has to stay as stored.
  const Case cases[] = {
      {setting_id::kSecondFontFaceName, setting_id::kSecondFontCharSet, 128, kept, gothic},
      {setting_id::kLabelFontFaceName, setting_id::kLabelFontCharSet, 128, kept, gothic},
      // not a Shift-JIS record
      {setting_id::kSecondFontFaceName, setting_id::kSecondFontCharSet, 0, kept, kept},
      // nothing to read back
      {setting_id::kSecondFontFaceName, setting_id::kSecondFontCharSet, 128, u"DejaVu Sans", u"DejaVu Sans"},
      // stored as the name it is
      {setting_id::kSecondFontFaceName, setting_id::kSecondFontCharSet, 128, gothic, gothic},
      // no code page 932 text
      {setting_id::kSecondFontFaceName, setting_id::kSecondFontCharSet, 128, u"Caf\u00e9 Sans", u"Caf\u00e9 Sans"},
  };
  Use();
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.face) + " " + std::to_string(c.charset) + " " + std::to_string(c.stored.size()));
    SetText(c.face, c.stored, 64);
    SetNumber(c.charsetId, c.charset);
    ASSERT_EQ(Show(buffers_.devMode.data()), 1);
    EXPECT_NE(Find(String(5131) + u" : " + c.shown), -1);
  }
}

// An empty stamp text removes the whole group but leaves the labels group, string 5122, under the
// same heading. Once there is a text, the stamp group comes first.
TEST_F(WrittenDetails, StampGroupNeedsAStampText) {
  Use();
  SetText(setting_id::kLabelText, u"", 2);
  Open();
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  const int heading = Find(String(kStampHeading));
  ASSERT_NE(heading, -1);
  EXPECT_EQ(Children(heading), std::vector<std::u16string>{String(5122)});
  EXPECT_EQ(Find(String(kStampGroup)), -1);

  // The size is in bytes and includes the terminator: five characters and a zero make 12. The line
  // gets a star because the model's default text is "COPY".
  SetText(setting_id::kLabelText, u"Draft", 12);
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  EXPECT_EQ(Children(Find(String(kStampHeading))), (std::vector<std::u16string>{String(kStampGroup), String(5122)}));
  const auto stamp = Children(Find(String(kStampGroup)));
  EXPECT_NE(std::find(stamp.begin(), stamp.end(), u"*Stamp text : Draft"), stamp.end());
}

// A "!" before a feature's name hides its line. The search is for part of a line, so it would also
// find the name behind a star or with the mark still on it.
TEST_F(WrittenDetails, HiddenFeatureHasNoLine) {
  DetailsModel m;
  m.hiddenCopies = true;
  Use(m);
  Open();
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  for (const auto& text : Texts())
    EXPECT_EQ(text.find(u"Copies"), std::u16string::npos) << std::string(text.begin(), text.end());
  // Shows that the tree was filled, so the missing line isn't due to an empty tree.
  EXPECT_NE(Find(u"Orientation : Portrait"), -1);
}

// The scaling percentage has a line only while scaling is on, and the stamp position only while
// the stamp is not limited to once per sheet. The two cases switch both conditions in opposite
// directions.
TEST_F(WrittenDetails, ConditionalLines) {
  Use();
  struct Case {
    uint32_t scaling, once;
    bool scaled, position;
  };
  for (const Case c : {Case{0, 0, false, true}, Case{1, 1, true, false}}) {
    SetNumber(setting_id::kScalingOn, c.scaling);
    SetNumber(setting_id::kStampPerSheet, c.once);
    // Opens on the first pass only; the second shows its changed values on the same sheet.
    if (!sheet_) Open();
    ASSERT_EQ(Show(buffers_.devMode.data()), 1);
    EXPECT_EQ(Find(u"Output scaling : 100 %") != -1, c.scaled) << c.scaling;
    EXPECT_EQ(Find(u"Stamp position : Over the page") != -1, c.position) << c.once;
  }
}

// A file line shows the path while its switch is on and string 79 while it is off. For the second
// file the ask setting wins over the path and shows string 80.
TEST_F(WrittenDetails, FileChoiceLines) {
  Use();
  struct Case {
    uint32_t first, second, ask;
    const char16_t* lineA;
    const char16_t* lineB;
  };
  const std::u16string notUsed = String(79), chosen = String(80);
  SetText(setting_id::kSourceProfile, u"C:\\forms\\letterhead.ovl", 258);
  SetText(setting_id::kSecondProfile, u"D:\\b.ovl", 258);
  Open();
  // In the second case the second line has no star although its switch differs from the default;
  // in these cases its star goes with the ask setting. A null lineB stands for a fixed string,
  // chosen below by ask.
  const Case cases[] = {
      {0, 0, 0, nullptr, nullptr},
      {1, 1, 0, u"*Overlay from a file : C:\\forms\\letterhead.ovl", u"Second overlay : D:\\b.ovl"},
      {1, 1, 1, u"*Overlay from a file : C:\\forms\\letterhead.ovl", nullptr},
  };
  for (const Case& c : cases) {
    SetNumber(setting_id::kSaveToFileMode, c.first);
    SetNumber(setting_id::kSecondProfileOn, c.second);
    SetNumber(setting_id::kSameSecondProfile, c.ask);
    ASSERT_EQ(Show(buffers_.devMode.data()), 1);
    const auto lines = Children(Find(String(kColourManagement)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.lineA ? std::u16string(c.lineA) : u"Overlay from a file : " + notUsed);
    EXPECT_EQ(lines[1], c.lineB ? std::u16string(c.lineB)
                        : c.ask ? u"*Second overlay : " + chosen
                                : u"Second overlay : " + notUsed);
  }
}

// The colour is stored as 0xBBGGRR, red in the lowest byte. In the last case 0x127856 gives R 0x56
// = 86, G 0x78 = 120 and B 0x12 = 18; against the default 0x123456 only green differs, so only
// green gets a star.
TEST_F(WrittenDetails, ColourComponentsAreFlaggedOneByOne) {
  struct Case {
    uint32_t standard, value;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {0x000000, 0xFF0000, {u"R : 0", u"G : 0", u"*B : 255"}},
      {0x000000, 0x000000, {u"R : 0", u"G : 0", u"B : 0"}},
      {0x0000FF, 0xFF0000, {u"*R : 0", u"G : 0", u"*B : 255"}},
      {0x123456, 0x127856, {u"R : 86", u"*G : 120", u"B : 18"}},
  };
  for (const Case& c : cases) {
    DetailsModel m;
    m.colourDefault = c.standard;
    Use(m);
    SetNumber(setting_id::kLabelColour, c.value);
    // The default colour is part of the model, so each case has a new model and needs the sheet
    // and the dialog made again on it.
    Close();
    Open();
    ASSERT_EQ(Show(buffers_.devMode.data()), 1);
    EXPECT_EQ(Children(Find(String(kStampColour))), c.lines) << std::hex << c.value;
  }
}

// Stored margins alone don't bring up the heading; the switch for own margins must differ from its
// default. Each paper of the model then gets its four margins, with stars judged against the
// default of 46 tenths.
TEST_F(WrittenDetails, MarginsHeadingOnlyWhenOwnMarginsDifferFromTheDefault) {
  Use();
  StoreMargins(9, 100, 100, 100, 100);
  Open();
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  EXPECT_EQ(Find(String(kMarginsHeading)), -1);

  SetNumber(setting_id::kHasPaperMarginRecord, 1);
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  const int heading = Find(String(kMarginsHeading));
  ASSERT_NE(heading, -1);
  EXPECT_EQ(Children(Find(String(5110))),
            (std::vector<std::u16string>{u"*Own paper margins : On", String(kMarginsHeading)}));
  EXPECT_EQ(Children(heading), (std::vector<std::u16string>{u"A4", u"Letter"}));
  EXPECT_EQ(Children(Find(u"A4")), (std::vector<std::u16string>{u"*Left margin : 10.0", u"*Top margin : 10.0",
                                                                u"*Right margin : 10.0", u"*Bottom margin : 10.0"}));
  // A paper without stored margins shows the standard 4.6 mm, its default here.
  EXPECT_EQ(Children(Find(u"Letter")), (std::vector<std::u16string>{u"Left margin : 4.6", u"Top margin : 4.6",
                                                                    u"Right margin : 4.6", u"Bottom margin : 4.6"}));

  // The four margin settings take the fourth, third, first and second margins.
  StoreMargins(9, 11, 22, 33, 44);
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  EXPECT_EQ(Children(Find(u"A4")), (std::vector<std::u16string>{u"*Left margin : 4.4", u"*Top margin : 3.3",
                                                                u"*Right margin : 1.1", u"*Bottom margin : 2.2"}));
}

// The counterpart of the test above: the switch is off and its default on, so the heading depends
// on the difference and not on the margins being on.
TEST_F(WrittenDetails, OwnMarginsOffAgainstAnOnDefaultShowTheHeading) {
  DetailsModel m;
  m.marginDefault = 1;
  Use(m);
  SetNumber(setting_id::kHasPaperMarginRecord, 0);
  Open();
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  EXPECT_NE(Find(String(kMarginsHeading)), -1);
}

// The 300-letter name alone overfills a line. Copies has its default value and so no star, which
// means the cut line is simply the start of the name, one character short of the buffer size to
// leave room for the terminator.
TEST_F(WrittenDetails, LinesAreCutToTheirBuffer) {
  DetailsModel m;
  m.copiesName.clear();
  for (int i = 0; i < 300; ++i) m.copiesName += static_cast<char>('a' + i % 26);
  Use(m);
  Open();
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  const std::u16string name(m.copiesName.begin(), m.copiesName.end());
  const auto paper = Children(Find(String(kPaperHeading)));
  ASSERT_NE(std::find(paper.begin(), paper.end(), name.substr(0, kFavoriteDetailLineChars - 1)), paper.end());
  for (const auto& text : Texts()) EXPECT_LT(text.size(), static_cast<size_t>(kFavoriteDetailLineChars));
}

TEST_F(WrittenDetails, ACutNeverSplitsASurrogatePair) {
  DetailsModel m;
  m.overlayName = std::string(200, 'o');
  Use(m);
  // "*", the name and " : " take 204 characters: the pair would take the
  // last place of the line and the one after it.
  const std::u16string path = std::u16string(50, u'x') + u"\U0001F600yy";
  SetNumber(setting_id::kSaveToFileMode, 1);
  SetText(setting_id::kSourceProfile, path, static_cast<UINT>(path.size() * 2 + 2));
  Open();
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  const auto lines = Children(Find(String(kColourManagement)));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], u"*" + std::u16string(200, u'o') + u" : " + std::u16string(50, u'x'));
}

// Setting 600 can't be read in this model, so the inner list stops there with 0 and never reaches
// the orientation. Within the outer list that failure stays with the heading's children: the next
// row is still inserted and the result is 1. A row starting with -3 ends a list.
TEST_F(WrittenDetails, AnUnreadableSettingEndsItsListOnly) {
  Use();
  Open();
  const FavoriteDetailRow inner[] = {{0, setting_id::kDmCopies, nullptr},
                                     {0, 600, nullptr},
                                     {0, setting_id::kDmOrientation, nullptr},
                                     {-3, 0, nullptr}};
  const FavoriteDetailRow outer[] = {
      {5102, 0, inner}, {0, setting_id::kApplicabilitySwitch, nullptr}, {-3, 0, nullptr}};
  EXPECT_EQ(InsertFavoriteDetailRows(&context_, dialog_, model_, buffers_.devMode.data(), inner, TVI_ROOT,
                                     kFavoriteDetailsTree),
            0);
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Copies : 1"});
  // InsertFavoriteDetailRows adds to what the tree already holds, so the lines of the first call
  // are removed by hand before the second.
  SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  EXPECT_EQ(InsertFavoriteDetailRows(&context_, dialog_, model_, buffers_.devMode.data(), outer, TVI_ROOT,
                                     kFavoriteDetailsTree),
            1);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{String(5102), u"Copies : 1", u"Binding edge : Left"}));
}

TEST_F(WrittenDetails, AFavouriteThatCannotBeLoadedLeavesBufferAndTree) {
  Use();
  Open();
  // A value other than the default gives the tree and the buffer a recognisable content, so a
  // reset to the defaults would be noticed as well.
  SetNumber(setting_id::kDmOrientation, 2);
  ASSERT_EQ(Show(buffers_.devMode.data()), 1);
  const auto before = Texts();
  // A copy is needed, because a failed load could change the buffer in place and a kept pointer
  // would then compare it with itself.
  std::vector<BYTE> details(kWorkingDevModeSize);
  std::memcpy(details.data(), GetSheetFavoritesState(sheet_->state)->details, kWorkingDevModeSize);
  EXPECT_EQ(Show(nullptr, 17), 0);
  EXPECT_EQ(Texts(), before);
  EXPECT_EQ(std::memcmp(details.data(), GetSheetFavoritesState(sheet_->state)->details, kWorkingDevModeSize), 0);
}

// The details buffer is needed even when the DEVMODE is passed directly: without it the call
// returns 0 before any line is inserted.
TEST_F(WrittenDetails, NoDetailsBufferShowsNothing) {
  Use();
  Open(false);
  EXPECT_EQ(Show(buffers_.devMode.data()), 0);
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace pk::test
