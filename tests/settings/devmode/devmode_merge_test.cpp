// Merging an application's DEVMODE into a working DEVMODE: which fields come
// over, validation, dmScale, the resolution, the paper, the private part,
// and sources shorter than the driver's own layout read only within their
// own bytes.
#include "settings/access/setting_names.h"
#include "settings/devmode/devmode_merge.h"

#include <algorithm>

#include "settings/model/model_queries.h"

#include "sync_fixture.h"

namespace {

using pk::test::GetId;
using pk::test::GetText;
using pk::test::SetId;
using pk::test::SetText;

class Merge : public pk::test::DefaultPrinterTest {
 protected:
  void SetUp() override {
    DefaultPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    target_ = buffers_.devMode;
    source_ = buffers_.devMode;
  }
  int MergeWith(int operation) {
    return MergeDevModeFields(model_, target_.data(), source_.data(), st(), printer_, operation);
  }
  BYTE* src() { return source_.data(); }
  BYTE* tgt() { return target_.data(); }

  std::vector<BYTE> target_;
  std::vector<BYTE> source_;
};

TEST_F(Merge, FieldsComeOverOnlyWhenFlaggedAndValid) {
  SetId(setting_id::kDmCopies, tgt(), st(), 4);
  SetId(setting_id::kDmOrientation, tgt(), st(), DMORIENT_PORTRAIT);
  SetId(setting_id::kDmCopies, src(), st(), 7);
  SetId(setting_id::kDmOrientation, src(), st(), DMORIENT_LANDSCAPE);
  SetId(setting_id::kDmFields, src(), st(), DM_ORIENTATION);  // dmCopies not flagged
  ASSERT_EQ(MergeWith(2), 1);
  EXPECT_EQ(GetId(setting_id::kDmCopies, tgt()), 4);
  EXPECT_EQ(GetId(setting_id::kDmOrientation, tgt()), DMORIENT_LANDSCAPE);
  EXPECT_TRUE(GetId(setting_id::kDmFields, tgt()) & DM_ORIENTATION);

  // dmCopies 0 does not pass validation: left out, and the merge succeeds.
  SetId(setting_id::kDmCopies, src(), st(), 0);
  SetId(setting_id::kDmFields, src(), st(), DM_COPIES);
  for (int operation : {2, 16}) {
    EXPECT_EQ(MergeWith(operation), 1);
    EXPECT_EQ(GetId(setting_id::kDmCopies, tgt()), 4) << operation;
  }
  SetId(setting_id::kDmCopies, src(), st(), 9);
  EXPECT_EQ(MergeWith(16), 1);
  EXPECT_EQ(GetId(setting_id::kDmCopies, tgt()), 9);

  // An orientation that is not valid is skipped too.
  SetId(setting_id::kDmOrientation, src(), st(), 5);
  SetId(setting_id::kDmFields, src(), st(), DM_ORIENTATION);
  EXPECT_EQ(MergeWith(2), 1);
  EXPECT_EQ(GetId(setting_id::kDmOrientation, tgt()), DMORIENT_LANDSCAPE);
}

// Copies above the printer's most become its most, not the default; an
// application's "collate off" comes over whatever the model lists.
TEST_F(Merge, CopiesAboveTheMostAreTheMostAndCollateComesOver) {
  const int most = GetModelMaxCopies(model_);
  ASSERT_GT(most, 1);
  struct Row {
    int asked, used;
  };
  for (const Row& r : {Row{most + 1, most}, Row{most, most}, Row{1000, std::min(1000, most)}, Row{0, 4}, Row{-3, 4}}) {
    SetId(setting_id::kDmCopies, tgt(), st(), 4);
    SetId(setting_id::kDmCopies, src(), st(), r.asked);
    SetId(setting_id::kDmFields, src(), st(), DM_COPIES);
    ASSERT_EQ(MergeWith(2), 1);
    EXPECT_EQ(GetId(setting_id::kDmCopies, tgt()), r.used) << r.asked;
  }
  for (int collate : {0, 1, 0}) {
    SetId(setting_id::kDmCollate, tgt(), st(), 1 - collate);
    SetId(setting_id::kDmCollate, src(), st(), collate);
    SetId(setting_id::kDmFields, src(), st(), DM_COLLATE);
    ASSERT_EQ(MergeWith(2), 1);
    EXPECT_EQ(GetId(setting_id::kDmCollate, tgt()), collate);
    EXPECT_TRUE(GetId(setting_id::kDmFields, tgt()) & DM_COLLATE);
  }
}

TEST_F(Merge, ScaleIsTakenAsValueUnlessThePrinterAllowsIt) {
  SetId(setting_id::kDmScale, tgt(), st(), 100);
  SetId(setting_id::kDmScale, src(), st(), 50);
  SetId(setting_id::kDmFields, src(), st(), DM_SCALE);
  SetId(setting_id::kDmFields, tgt(), st(), DM_SCALE | DM_COPIES);
  SetId(setting_id::kTakeOverDmScale, dm(), st(), 0);
  ASSERT_EQ(MergeWith(2), 1);
  EXPECT_EQ(GetId(setting_id::kDmScale, tgt()), 50);
  EXPECT_FALSE(GetId(setting_id::kDmFields, tgt()) & DM_SCALE);
  EXPECT_TRUE(GetId(setting_id::kDmFields, tgt()) & DM_COPIES);

  SetId(setting_id::kDmScale, src(), st(), 100);
  SetId(setting_id::kTakeOverDmScale, dm(), st(), 1);
  ASSERT_EQ(MergeWith(16), 1);
  EXPECT_EQ(GetId(setting_id::kDmScale, tgt()), 100);
  EXPECT_TRUE(GetId(setting_id::kDmFields, tgt()) & DM_SCALE);
}

TEST_F(Merge, ResolutionByOperation) {
  SetId(setting_id::kDmFields, src(), st(), DM_PRINTQUALITY | DM_YRESOLUTION);
  SetId(setting_id::kDmFields, tgt(), st(), 0);
  SetId(setting_id::kXResolution, src(), st(), 300);
  SetId(setting_id::kYResolution, src(), st(), 200);
  SetId(setting_id::kXResolution, tgt(), st(), 600);
  SetId(setting_id::kYResolution, tgt(), st(), 600);
  ASSERT_EQ(MergeWith(16), 1);
  EXPECT_EQ(GetId(setting_id::kXResolution, tgt()), 300);
  EXPECT_EQ(GetId(setting_id::kYResolution, tgt()), 300);
  EXPECT_EQ(GetId(setting_id::kDmFields, tgt()) & (DM_PRINTQUALITY | DM_YRESOLUTION), DM_PRINTQUALITY | DM_YRESOLUTION);

  // As a stored value only a resolution the model lists comes over.
  SetId(setting_id::kXResolution, tgt(), st(), 600);
  SetId(setting_id::kYResolution, tgt(), st(), 600);
  ASSERT_EQ(MergeWith(2), 1);
  EXPECT_EQ(GetId(setting_id::kXResolution, tgt()), 600);
  EXPECT_EQ(GetId(setting_id::kYResolution, tgt()), 600);
  SetId(setting_id::kXResolution, src(), st(), 400);
  SetId(setting_id::kYResolution, src(), st(), 400);
  ASSERT_EQ(MergeWith(2), 1);
  EXPECT_EQ(GetId(setting_id::kXResolution, tgt()), 400);
  EXPECT_EQ(GetId(setting_id::kYResolution, tgt()), 400);

  EXPECT_EQ(MergeResolution(model_, tgt(), src(), st(), 4), 0);
  SetId(setting_id::kXResolution, src(), st(), 0);
  EXPECT_EQ(MergeResolution(model_, tgt(), src(), st(), 16), 1);
  EXPECT_EQ(GetId(setting_id::kXResolution, tgt()), 400);
}

TEST_F(Merge, PrivatePartOnlyFromThisDriversOwnDevMode) {
  SetId(setting_id::kPagesPerSheet, src(), st(), 4);
  SetId(setting_id::kPagesPerSheet, tgt(), st(), 1);
  SetId(setting_id::kDmFields, src(), st(), 0);
  SetId(setting_id::kDmDriverVersion, src(), st(), 0x3203);
  ASSERT_EQ(MergeWith(2), 1);
  EXPECT_EQ(GetId(setting_id::kPagesPerSheet, tgt()), 1);

  SetId(setting_id::kDmDriverVersion, src(), st(), kDriverVersion);
  SetText(setting_id::kModelName, src(), st(), u"Another model");
  ASSERT_EQ(MergeWith(2), 1);
  EXPECT_EQ(GetId(setting_id::kPagesPerSheet, tgt()), 1);

  source_ = buffers_.devMode;
  SetId(setting_id::kPagesPerSheet, src(), st(), 4);
  ASSERT_EQ(MergeWith(2), 1);
  EXPECT_EQ(GetId(setting_id::kPagesPerSheet, tgt()), 4);
}

// A private part of this driver's own that holds values the driver refuses
// (a damaged stored DEVMODE handed on) comes over with the target's values in
// their place, named; the values it holds that the driver accepts come over.
// Proposed values are the caller's to judge and come over as they are.
TEST_F(Merge, RefusedPrivateValuesKeepTheTargetsAndAreNamed) {
  SetId(setting_id::kDmFields, src(), st(), 0);
  SetId(setting_id::kPagesPerSheet, src(), st(), 4);
  SetId(setting_id::kDefaultDeviceFont, src(), st(), 0);
  const uint64_t font = GetId(setting_id::kDefaultDeviceFont, tgt());
  ASSERT_NE(font, 0u);
  std::vector<SettingId> refused;
  ASSERT_EQ(MergeDevModeFieldsNoting(model_, tgt(), src(), st(), printer_, 2, &refused), 1);
  EXPECT_EQ(refused, std::vector<SettingId>{setting_id::kDefaultDeviceFont});
  EXPECT_EQ(GetId(setting_id::kDefaultDeviceFont, tgt()), font);
  EXPECT_EQ(GetId(setting_id::kPagesPerSheet, tgt()), 4);

  refused.clear();
  ASSERT_EQ(MergeDevModeFieldsNoting(model_, tgt(), src(), st(), printer_, 16, &refused), 1);
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(GetId(setting_id::kDefaultDeviceFont, tgt()), 0u);
}

TEST_F(Merge, PaperComesFromTheMatchingSpoolerForm) {
  SetId(setting_id::kDmPaperSize, src(), st(), DMPAPER_LETTER);
  SetId(setting_id::kDmFields, src(), st(), DM_PAPERSIZE);
  SetId(setting_id::kDmFields, tgt(), st(), DM_ORIENTATION);
  ASSERT_EQ(MergeWith(2), 1);
  EXPECT_EQ(GetId(setting_id::kDmPaperSize, tgt()), DMPAPER_LETTER);
  EXPECT_EQ(GetText(setting_id::kDmFormName, tgt()), u"Letter");
  EXPECT_EQ(GetId(setting_id::kDmPaperWidth, tgt()), 2159);
  EXPECT_EQ(GetId(setting_id::kDmPaperLength, tgt()), 2794);
  EXPECT_EQ(static_cast<DWORD>(GetId(setting_id::kDmFields, tgt())) & 0x1000F,
            static_cast<DWORD>(DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH));

  // A custom size of the source is not merged.
  target_ = buffers_.devMode;
  SetId(setting_id::kDmPaperSize, src(), st(), DMPAPER_USER);
  SetId(setting_id::kDmPaperLength, src(), st(), 1000);
  SetId(setting_id::kDmPaperWidth, src(), st(), 800);
  SetId(setting_id::kDmFields, src(), st(), DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
  ASSERT_EQ(MergeWith(2), 1);
  EXPECT_EQ(GetId(setting_id::kDmPaperSize, tgt()), 9);
  EXPECT_EQ(GetText(setting_id::kDmFormName, tgt()), u"A4");
}

TEST_F(Merge, NothingToMergeAndMissingArguments) {
  EXPECT_EQ(MergeDevModeFields(model_, tgt(), nullptr, st(), printer_, 2), 1);
  EXPECT_EQ(MergeDevModeFields(model_, nullptr, src(), st(), printer_, 2), 0);
  EXPECT_EQ(MergeDevModeFields(model_, tgt(), src(), nullptr, printer_, 2), 0);
}

// A legal application DEVMODE of 124 bytes without a private part, in a
// block of exactly that size: fields up to dmCollate, no dmFormName.
TEST_F(Merge, ShortApplicationDevModeIsReadOnlyWithinItsSize) {
  std::vector<BYTE> small(124);
  DEVMODEW head{};
  head.dmSpecVersion = DM_SPECVERSION;
  head.dmDriverVersion = 0x100;
  head.dmSize = 124;
  head.dmDriverExtra = 0;
  head.dmFields = DM_ORIENTATION | DM_COPIES;
  head.dmOrientation = DMORIENT_LANDSCAPE;
  head.dmCopies = 3;
  std::memcpy(small.data(), &head, small.size());
  SetId(setting_id::kDmCopies, tgt(), st(), 1);
  SetId(setting_id::kDmOrientation, tgt(), st(), DMORIENT_PORTRAIT);
  auto target = target_;
  ASSERT_EQ(MergeDevModeFields(model_, tgt(), small.data(), st(), printer_, 2), 1);
  EXPECT_EQ(GetId(setting_id::kDmOrientation, tgt()), DMORIENT_LANDSCAPE);
  EXPECT_EQ(GetId(setting_id::kDmCopies, tgt()), 3);
  // The private part of the target is untouched.
  EXPECT_TRUE(std::equal(target.begin() + 220, target.end(), target_.begin() + 220));

  // A form name bit of a source too short for the form name is ignored.
  head.dmFields = DM_FORMNAME | DM_PAPERSIZE;
  head.dmPaperSize = DMPAPER_LETTER;
  std::memcpy(small.data(), &head, small.size());
  ASSERT_EQ(MergeDevModeFields(model_, tgt(), small.data(), st(), printer_, 2), 1);
  EXPECT_EQ(GetId(setting_id::kDmPaperSize, tgt()), DMPAPER_LETTER);
}

TEST_F(Merge, UnterminatedFormNameStillMerges) {
  std::vector<BYTE> app(kPublicDevModeSize);
  DEVMODEW head{};
  head.dmSpecVersion = DM_SPECVERSION;
  head.dmSize = kPublicDevModeSize;
  head.dmFields = DM_FORMNAME | DM_COPIES;
  head.dmCopies = 2;
  for (int i = 0; i < CCHFORMNAME; ++i) head.dmFormName[i] = u'X';
  for (int i = 0; i < CCHDEVICENAME; ++i) head.dmDeviceName[i] = u'Y';
  std::memcpy(app.data(), &head, app.size());
  ASSERT_EQ(MergeDevModeFields(model_, tgt(), app.data(), st(), printer_, 2), 1);
  EXPECT_EQ(GetId(setting_id::kDmCopies, tgt()), 2);
  // No spooler form has the cut name: the paper stays.
  EXPECT_EQ(GetText(setting_id::kDmFormName, tgt()), u"A4");
}

}  // namespace
