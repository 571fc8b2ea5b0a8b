// Paper selection on the default printer: by form name, by size, by paper
// code and by default; the centred printable area of a user size; continuous
// forms and their scaled length; landscape; the output paper.
#include "graphics_driver/core/pdev/device_units.h"
#include "graphics_driver/core/pdev/paper_selection.h"
#include "settings/model/model_queries.h"
#include "models/writer/ddd_writer.h"
#include "../pdev_fixture.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/win_devmode.h"
#include "settings/access/setting_names.h"

namespace {

using pk::test::PdevTest;

// Checks which paper the selection settles on and the printable area it gives, with sizes written
// in tenths of a millimetre and turned into device units here. A test writes the DEVMODE fields
// and settings, calls Select to fill the PDEV's document and output papers, and compares them with
// the expected numbers. Later tests swap a writer-made model into the PDEV, so that margins,
// alignment and size limits are known exactly. Both papers live in the PDEV and have to be
// released before they are selected again and before their model closes.
uint32_t Dev(int32_t tenths) { return uint32_t(MicronsToDeviceUnits(tenths * 100)); }

class PaperTest : public PdevTest {
 protected:
  // Both papers are released while the PDEV that holds them is still there, so the base teardown
  // has to come last.
  void TearDown() override {
    ReleasePaperInfo(&pdev()->documentPaper);
    ReleasePaperInfo(&pdev()->outputPaper);
    PdevTest::TearDown();
  }
  // Replaces the whole field word, so a form name or size left from an earlier step stays stored
  // but no longer counts.
  void Fields(DWORD fields) { Set(setting_id::kDmFields, fields); }
  // Selects the document paper afresh.
  int Select() {
    // SetupPaperInfo fills both papers anew, so whatever the last selection left in them is
    // released first. This lets a test select many times, also after a selection that failed.
    ReleasePaperInfo(&pdev()->documentPaper);
    ReleasePaperInfo(&pdev()->outputPaper);
    return SetupPaperInfo(pdev());
  }
  const PaperInfo& doc() { return pdev()->documentPaper; }
  // 0 stands for a paper that was not taken from a model record.
  WORD RecordKey() { return doc().paperRecord ? static_cast<const ModelRecord*>(doc().paperRecord)->key : WORD(0); }
};

TEST_F(PaperTest, ByFormNameSizeCodeAndDefault) {
  Fields(DM_FORMNAME);
  SetText(setting_id::kDmFormName, u"A4");
  ASSERT_EQ(Select(), 1);
  EXPECT_EQ(std::u16string(doc().formName), u"A4");
  EXPECT_EQ(RecordKey(), 9);
  EXPECT_EQ(doc().width, Dev(2100));
  EXPECT_EQ(doc().height, Dev(2970));
  // The margins are 4.2 mm on each side, so the right edge lies at 2100 - 42 = 2058 tenths from
  // the left of the sheet.
  EXPECT_EQ(doc().left, Dev(42));
  EXPECT_EQ(doc().right, Dev(2100 - 42));

  Fields(DM_PAPERSIZE);
  Set(setting_id::kDmPaperSize, 1);
  ASSERT_EQ(Select(), 1);
  EXPECT_EQ(std::u16string(doc().formName), u"Letter");
  EXPECT_EQ(RecordKey(), 1);

  // A size within 1 mm of a record takes the record.
  Fields(DM_PAPERWIDTH | DM_PAPERLENGTH);
  // Both sides are 0.5 mm off A4. The paper then has the record's 2100 tenths, not the 2105 asked
  // for.
  Set(setting_id::kDmPaperWidth, 2105);
  Set(setting_id::kDmPaperLength, 2965);
  ASSERT_EQ(Select(), 1);
  EXPECT_EQ(RecordKey(), 9);
  EXPECT_EQ(doc().width, Dev(2100));

  // A size no record matches is centred from the custom paper record, its
  // right and bottom margins grown to the model's alignment of 8.
  Set(setting_id::kDmPaperWidth, 2500);
  Set(setting_id::kDmPaperLength, 3000);
  ASSERT_EQ(Select(), 1);
  EXPECT_EQ(doc().paperRecord, nullptr);
  EXPECT_EQ(std::u16string(doc().formName), u"");
  EXPECT_EQ(doc().width, Dev(2500));
  EXPECT_EQ(doc().left, Dev(42));
  EXPECT_EQ(doc().right, Dev(2500 - 46));
  EXPECT_EQ(doc().top, Dev(42));
  EXPECT_EQ(doc().bottom, Dev(3000 - 42));

  // With no field bit set the default paper is taken. It has a size and a printable area, but no
  // record is attached.
  Fields(0);
  ASSERT_EQ(Select(), 1);
  EXPECT_EQ(doc().paperRecord, nullptr);
  EXPECT_GT(doc().width, 0u);
  EXPECT_GT(doc().right, doc().left);
}

// A continuous form (exactly 1000 mm long) is as long as setting 373 asks,
// scaled; a length that cannot be computed fails the selection.
TEST_F(PaperTest, ContinuousForms) {
  FORM_INFO_1W form = {FORM_USER, const_cast<LPWSTR>(u"Endless"), {210000, 1000000}, {0, 0, 210000, 1000000}};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<const BYTE*>(&form)));
  Fields(DM_FORMNAME);
  SetText(setting_id::kDmFormName, u"Endless");
  // Lengths are in millimetres, heights in tenths. 2000 mm at 80 % needs 2000 / 0.8 = 2500 mm, so
  // 25000. Length 0 gives 150000, and so does 2000 with kPosterOnly on, which makes the length
  // count as 0. A scale of 0 has no quotient, and 5000000 mm at 1 % would be 5000000000 tenths,
  // more than 32 bits hold; both fail.
  struct Case {
    int64_t length, scale, posterOnly;
    int answer;
    int32_t height;  // 0.1 mm
  } cases[] = {
      {0, 100, 0, 1, 150000}, {2000, 80, 0, 1, 25000}, {2000, 80, 1, 1, 150000},
      {2000, 0, 0, 0, 0},     {5000000, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Set(setting_id::kLongPaperLength, c.length);
    Set(setting_id::kScalePercent, c.scale);
    Set(setting_id::kPosterOnly, c.posterOnly);
    ASSERT_EQ(Select(), c.answer);
    if (c.answer) {
      EXPECT_EQ(doc().height, Dev(c.height));
    }
  }
}

TEST_F(PaperTest, LandscapeTurnsTheDocumentPaper) {
  Fields(DM_FORMNAME);
  SetText(setting_id::kDmFormName, u"A4");
  ASSERT_EQ(Select(), 1);
  // Only the numbers of this copy are used later: the next Select releases the paper it was taken
  // from, so its pointers must not be followed.
  PaperInfo portrait = doc();
  Fields(DM_FORMNAME | DM_ORIENTATION);
  Set(setting_id::kDmOrientation, 2);
  ASSERT_EQ(Select(), 1);
  EXPECT_EQ(doc().rotated, 1u);
  EXPECT_EQ(doc().width, portrait.height);
  EXPECT_EQ(doc().height, portrait.width);
  // The sheet is turned a quarter: the old top becomes the left, and the new top is measured from
  // the old right edge. For A4 across, top is 2100 - 2058 = 42 and bottom 2100 - 42 = 2058 tenths.
  EXPECT_EQ(doc().left, portrait.top);
  EXPECT_EQ(doc().top, portrait.width - portrait.right);
  EXPECT_EQ(doc().right, portrait.bottom);
  EXPECT_EQ(doc().bottom, portrait.width - portrait.left);
}

TEST_F(PaperTest, OutputPaperFollowsOrTakesItsOwn) {
  Fields(DM_FORMNAME);
  SetText(setting_id::kDmFormName, u"A4");
  // Under either of these two codes the output paper is the document's; another code, such as 8
  // below, picks a paper of its own.
  for (int code : {267, 305}) {
    Set(setting_id::kOutputPaperSize, code);
    ASSERT_EQ(Select(), 1);
    const PaperInfo& out = pdev()->outputPaper;
    EXPECT_EQ(std::u16string(out.formName), u"A4") << code;
    EXPECT_EQ(out.width, doc().width);
    EXPECT_EQ(out.right, doc().right);
  }
  Set(setting_id::kOutputPaperSize, 8);  // A3
  ASSERT_EQ(Select(), 1);
  EXPECT_EQ(std::u16string(pdev()->outputPaper.formName), u"A3");
  EXPECT_EQ(pdev()->outputPaper.width, Dev(2970));
}

TEST_F(PaperTest, RecordSearches) {
  ModelRecord* record = nullptr;
  ASSERT_EQ(FindPaperRecordByName(model_->primary, model_->secondary, u"Letter", &record), 0);
  EXPECT_EQ(record->key, 1);
  EXPECT_EQ(IsVariableSizePaper(record), 0);
  ReleaseModelRecord(record);
  // Names are compared with their case, so the small first letter finds nothing.
  EXPECT_EQ(FindPaperRecordByName(model_->primary, model_->secondary, u"letter", &record), 2);
  ASSERT_EQ(FindPaperRecordById(model_->primary, model_->secondary, 262, &record), 0);
  EXPECT_EQ(IsVariableSizePaper(record), 1);
  // The custom paper accepts a range of sizes: 200 x 300 mm lies inside it, while a width of 80 mm
  // is too small.
  EXPECT_EQ(IsSizeWithinPaperRange(record, Dev(2000), Dev(3000)), 1);
  EXPECT_EQ(IsSizeWithinPaperRange(record, Dev(800), Dev(3000)), 0);
  ReleaseModelRecord(record);
  ASSERT_EQ(FindPaperRecordBySize(model_->primary, model_->secondary, Dev(2159), Dev(3556), &record), 0);
  EXPECT_EQ(std::u16string(GetModelRecordText(record)), u"Legal");
  ReleaseModelRecord(record);
  // 3570 is 1.4 mm longer than Legal's 3556, beyond the 1 mm allowed.
  EXPECT_EQ(FindPaperRecordBySize(model_->primary, model_->secondary, Dev(2159), Dev(3570), &record), 2);
  ASSERT_EQ(FindDefaultPaperRecord(model_->primary, model_->secondary, &record), 0);
  EXPECT_EQ(record->type, 10);
  ReleaseModelRecord(record);
}

}  // namespace

namespace {

// A writer-made model beside the default printer's, loaded into the PDEV.
class WriterPaperTest : public PaperTest {
 protected:
  // The PDEV only borrows the two model files from writer_model_, so they have to be set again at
  // each change of model.
  void Use(const ddd::ModelWriter& w) {
    if (writer_model_) CloseDeviceModel(writer_model_);
    writer_model_ = pk::test::LoadWriterModel(w, u"C:\\paper.ddd");
    ASSERT_NE(writer_model_, nullptr);
    pdev()->primaryModelFile = writer_model_->primary;
    pdev()->secondaryModelFile = writer_model_->secondary;
  }
  // The papers may hold records of the writer's model, so the base teardown releases them before
  // that model is closed.
  void TearDown() override {
    PaperTest::TearDown();
    if (writer_model_) CloseDeviceModel(writer_model_);
  }
  DeviceModel* writer_model_ = nullptr;
};

ddd::ModelWriter CustomPaperWriter(uint32_t alignment) {
  ddd::ModelWriter w;
  w.modelName = "Papers";
  w.SetField(10, {alignment});
  w.AddPaper(262, ddd::Text::Plain("Custom"), 0, ddd::Pair{{900, 1480}, {3000, 4200}}, ddd::Pair{{50, 60}, {50, 60}},
             ddd::Pair{{0, 0}, {2000, 2800}}, 262, 0, 1);
  return w;
}

TEST_F(WriterPaperTest, CentredAreaAndItsAlignment) {
  // Centring the largest printable size of 2000 x 2800 leaves (2500 - 2000) / 2 = 250 and (3000 -
  // 2800) / 2 = 100. The right and bottom margins then grow by the remainder of the paper size:
  // 2500 mod 16 = 4 gives 254, 3000 mod 16 = 8 gives 108. Alignments 1 and 0 add nothing.
  struct Case {
    uint32_t alignment;
    int32_t left, right, top, bottom;  // margins, 0.1 mm
  } cases[] = {{16, 250, 254, 100, 108}, {1, 250, 250, 100, 100}, {0, 250, 250, 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    Use(CustomPaperWriter(c.alignment));
    PaperInfo paper{};
    ASSERT_EQ(CenterPrintableArea(pdev(), 2500, 3000, &paper), 1);
    EXPECT_EQ(paper.left, Dev(c.left));
    EXPECT_EQ(paper.right, Dev(2500 - c.right));
    EXPECT_EQ(paper.top, Dev(c.top));
    EXPECT_EQ(paper.bottom, Dev(3000 - c.bottom));
  }
  // A paper narrower than the largest printable size keeps the record's margins.
  PaperInfo paper{};
  // Centring would leave margins of 0 here, less than the record's 50 and 60.
  ASSERT_EQ(CenterPrintableArea(pdev(), 2000, 2800, &paper), 1);
  EXPECT_EQ(paper.left, Dev(50));
  EXPECT_EQ(paper.top, Dev(60));
  // Without the custom record there is nothing to centre from.
  ddd::ModelWriter none;
  none.modelName = "No custom paper";
  Use(none);
  EXPECT_EQ(CenterPrintableArea(pdev(), 2500, 3000, &paper), 0);
}

// A size comes back through device units one tenth short: 2100 x 2970 finds a
// record 0.5 mm off, but not one 1 mm off in width.
TEST_F(WriterPaperTest, SizesWithinOneMillimetre) {
  // 2100 comes back as 2099: 4 tenths from 2095, but 11 from 2110, one over the limit. The custom
  // record's range includes this size, yet the search by size does not return it.
  for (const auto& [recordWidth, found] : {std::pair{2095, true}, std::pair{2110, false}}) {
    ddd::ModelWriter w = CustomPaperWriter(1);
    w.AddPaper(9, ddd::Text::Plain("Near A4"), 0, ddd::Pair{{int16_t(recordWidth), 2975}, {int16_t(recordWidth), 2975}},
               ddd::Pair{{10, 10}, {10, 10}}, ddd::Pair{{0, 0}, {2000, 2900}}, 9, 0, 0);
    Use(w);
    ModelRecord* record = nullptr;
    ModelStatus s =
        FindPaperRecordBySize(pdev()->primaryModelFile, pdev()->secondaryModelFile, Dev(2100), Dev(2970), &record);
    EXPECT_EQ(s, found ? 0 : 2) << recordWidth;
    if (record) ReleaseModelRecord(record);
  }
}

}  // namespace
