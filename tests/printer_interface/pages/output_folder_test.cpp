// The output folder dialog: the size ranges of a variable paper, the folder
// browser and the file name's refused characters.
#include <vector>

#include "device_page_fixture.h"

namespace pk::test {
namespace {

// These tests check the output folder dialog in three areas: the size ranges it shows for a
// variable paper, the folder browser, and the check of the file name at OK. For the ranges,
// PaperModel turns a list of Paper entries into a model, and RangesOfModel opens the dialog on a
// fresh sheet of the model in use and reads four texts. The other tests open the dialog from the
// device page with a queued script and then read the stored settings.
struct Paper {
  uint16_t key;
  // Lengths are in tenths of a millimetre: 905 is shown as 90.5.
  int16_t minWidth, minHeight, maxWidth, maxHeight;  // all 0: a fixed paper
};

ddd::ModelWriter PaperModel(const std::vector<Paper>& papers) {
  ddd::ModelWriter w;
  w.modelName = "Papers";
  for (const Paper& p : papers) {
    // Every paper gets the same nominal size, 210.0 by 297.0 mm, so papers differ only in key and
    // range.
    const ddd::Pair size{{2100, 2970}, {2100, 2970}};
    std::optional<ddd::Pair> range;
    // Only the widths decide whether there is a range, so a variable paper needs a width limit
    // other than 0.
    if (p.minWidth || p.maxWidth) range = ddd::Pair{{p.minWidth, p.minHeight}, {p.maxWidth, p.maxHeight}};
    w.AddPaper(p.key, ddd::Text::Plain("Paper " + std::to_string(p.key)), 0, size, {}, {}, p.key, 0, range ? 2 : 0,
               range);
  }
  return w;
}

class OutputFolderTest : public DevicePageTest {
 protected:
  std::vector<std::u16string> Ranges(HWND dialog) {
    // The order is width range, height range, width unit, height unit; the expected lists below
    // rely on it.
    return {pk::ui::Text(GetDlgItem(dialog, kWidthRange)), pk::ui::Text(GetDlgItem(dialog, kHeightRange)),
            pk::ui::Text(GetDlgItem(dialog, kWidthUnit)), pk::ui::Text(GetDlgItem(dialog, kHeightUnit))};
  }
  // The ranges the dialog shows on a sheet of the current model.
  std::vector<std::u16string> RangesOfModel() {
    // A new sheet is made and freed on each call, so a test can switch models with UseModel
    // between calls.
    MakeDeviceSheet();
    HWND dialog = OpenDialog(kOutputFolderTemplate, &OutputFolderDialogProc, sheet_);
    auto shown = Ranges(dialog);
    DestroyWindow(dialog);
    FreeSheetContext(sheet_);
    sheet_ = nullptr;
    return shown;
  }
};

TEST_F(OutputFolderTest, RangesOfTheLastVariablePaper) {
  // The default model's user papers.
  EXPECT_EQ(RangesOfModel(), (std::vector<std::u16string>{u"(90.0 to 297.0 mm)", u"(148.0 to 420.0 mm)", u"", u""}));
  UseModel(PaperModel({{9, 0, 0, 0, 0}, {11, 0, 0, 0, 0}}));
  EXPECT_EQ(RangesOfModel(), (std::vector<std::u16string>{u"(0.0 to 0.0 mm)", u"(0.0 to 0.0 mm)", u"", u""}));
  // The last variable paper wins: 263 replaces the 100.0 to 200.0 mm of 262, and the fixed paper
  // between them resets nothing.
  UseModel(PaperModel({{262, 1000, 1500, 2000, 3000}, {9, 0, 0, 0, 0}, {263, 905, 1482, 2100, 3556}}));
  EXPECT_EQ(RangesOfModel(), (std::vector<std::u16string>{u"(90.5 to 210.0 mm)", u"(148.2 to 355.6 mm)", u"", u""}));
  // Only the width varies: no variable paper.
  UseModel(PaperModel({{262, 1000, 1500, 2000, 1500}}));
  EXPECT_EQ(RangesOfModel()[0], u"(0.0 to 0.0 mm)");
  // A paper record that cannot be read: the ranges of no variable paper, not
  // those found before it.
  ddd::ModelWriter broken = PaperModel({{262, 1000, 1500, 2000, 3000}});
  // The bad record comes after a good variable paper, so limits have already been found when
  // reading fails.
  broken.AddRawRecord(10, 300, {0x05, 0x00});
  UseModel(broken);
  EXPECT_EQ(RangesOfModel(), (std::vector<std::u16string>{u"(0.0 to 0.0 mm)", u"(0.0 to 0.0 mm)", u"", u""}));
  VariablePaperLimits found{};
  EXPECT_EQ(FindVariablePaperLimits(model_, &found), 0);

  // Filled with values other than 0 so that the clearing shows: maxHeight goes from 4 to 0 even
  // without a model.
  VariablePaperLimits limits{1, 2, 3, 4};
  EXPECT_EQ(FindVariablePaperLimits(nullptr, &limits), 0);
  EXPECT_EQ(limits.maxHeight, 0);
  WCHAR text[16];
  for (auto [value, shown] :
       {std::pair<WORD, const char16_t*>{2100, u"210.0"}, {0, u"0.0"}, {9, u"0.9"}, {65535, u"6553.5"}}) {
    // The last digit becomes the decimal, and values below 10 get a leading zero: 9 gives "0.9".
    // The largest WORD gives "6553.5", which fits easily in the 16 characters.
    FormatSizeValue(value, text);
    EXPECT_EQ(std::u16string(text), shown);
  }
}

TEST_F(OutputFolderTest, TheFolderBrowserFillsTheFolderBox) {
  SetText(setting_id::kOutputFolder, u"C:\\Before");
  HWND page = OpenDevicePage();
  pk::ui::QueueDialogScript(kOutputFolderTemplate, [](HWND dialog) {
    HWND box = GetDlgItem(dialog, kFolderBox);
    EXPECT_EQ(pk::ui::Text(box), u"C:\\Before");
    // The name has no letter P, so the access key stands in brackets after it.
    EXPECT_EQ(pk::ui::Text(GetDlgItem(dialog, 1768)), u"Save folder(&P):");
    // Cancelled: the box keeps its text.
    pk::ui::QueueFolderChoice(u"");
    pk::ui::ClickItem(dialog, kBrowseButton);
    EXPECT_EQ(pk::ui::Text(box), u"C:\\Before");
    pk::ui::QueueFolderChoice(u"C:\\Scans");
    pk::ui::ClickItem(dialog, kBrowseButton);
    EXPECT_EQ(pk::ui::Text(box), u"C:\\Scans");
    // 1092 is the OK button; only now does the chosen folder go into the settings.
    pk::ui::ClickItem(dialog, 1092);
  });
  pk::ui::ClickItem(page, kOutputFolderButton);
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
  EXPECT_EQ(Text(setting_id::kOutputFolder), u"C:\\Scans");
  const auto calls = pk::ui::ShellCalls();
  EXPECT_TRUE(pk::seams::MessageBoxCalls().empty());
}

TEST_F(OutputFolderTest, AFileNameWithAReservedCharacterIsRefused) {
  SetText(setting_id::kOutputFileName, u"report");
  HWND page = OpenDevicePage();
  pk::ui::QueueDialogScript(kOutputFolderTemplate, [](HWND dialog) {
    HWND name = GetDlgItem(dialog, kFileNameBox);
    pk::ui::Replace(name, u"a:b");
    pk::ui::ClickItem(dialog, 1092);  // OK refused: the dialog stays
    // A failed ASSERT inside the script leaves only the lambda, and the test body goes on after
    // the click.
    ASSERT_EQ(pk::seams::MessageBoxCalls().size(), 1u);
    EXPECT_EQ(pk::seams::MessageBoxCalls()[0].text, ResourceText(kFileNameCharsString));
    pk::ui::Replace(name, u"scan");
    pk::ui::ClickItem(dialog, 1092);
    // The list of calls keeps growing, so a count still at 1 means that "scan" was accepted
    // without another message.
    EXPECT_EQ(pk::seams::MessageBoxCalls().size(), 1u);
  });
  pk::ui::ClickItem(page, kOutputFolderButton);
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
  EXPECT_EQ(Text(setting_id::kOutputFileName), u"scan");

  // Cancel leaves the page's settings as they were.
  pk::ui::QueueDialogScript(kOutputFolderTemplate, [](HWND dialog) {
    // Both a text and a list choice are changed, so Cancel has to discard two kinds of edit.
    pk::ui::Replace(GetDlgItem(dialog, kFileNameBox), u"other");
    pk::ui::SelectText(GetDlgItem(dialog, 1556), u"Print job");
    pk::ui::ClickItem(dialog, 1091);
  });
  pk::ui::ClickItem(page, kOutputFolderButton);
  EXPECT_EQ(Text(setting_id::kOutputFileName), u"scan");
  // Only the low 16 bits are compared.
  EXPECT_EQ(Number(setting_id::kSaveAsPjl) & 0xFFFF, 0);
}

}  // namespace
}  // namespace pk::test
