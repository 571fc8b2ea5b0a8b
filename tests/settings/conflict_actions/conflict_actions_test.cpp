// What a change of a setting does by the status of its ConstraintResult:
// written, written with the resolutions, refused, or first asked; the
// ranges the driver keeps itself; the settings that follow orientation; the
// scaled paper check after a paper change; and the property-page pass.
#include <cstring>

#include "conflicts_model.h"
#include "settings/access/dependent_values.h"
#include "settings/access/setting_names.h"
#include "settings/conflict_actions/conflict_messages.h"
#include "settings/store/stamp_store.h"

namespace pk::test {
namespace {

// Runs ApplySettingChange on the fixture's buffers and checks what a change leaves behind: the
// answer code, the values, the list of changed ids and the message boxes. A test sets the starting
// values, forges the outcome of the constraint check with Status, queues an answer if a box will
// ask, then calls Apply. Buffers, result_ and the recorded boxes carry over from one step of a
// test to the next, so later steps build on earlier ones and box counts are running totals. For
// settings that go through the page pass, the tests script its answers in g_passAnswers and read
// what it was given from g_passCalls.
class ConflictActionTest : public ConflictActionsTest {
 protected:
  void SetUp() override {
    ConflictActionsTest::SetUp();
    // gtest builds a new fixture for each test, but these two are not members of it. Calls or
    // unused answers left by one test would otherwise show up in the next.
    g_passCalls.clear();
    g_passAnswers.clear();
  }
  void TearDown() override {
    // The registration outlives the fixture too. PageSettingsGoThroughTheRegisteredPass starts by
    // checking what happens without a pass, which holds only if the tests before it took theirs
    // away.
    SetPageConstraintPass(nullptr);
    ConflictActionsTest::TearDown();
  }
  // ApplySettingChange with a 16-bit value (none for nullopt); the id list.
  template <typename T>
  WORD Apply(SettingId id, SettingValueType type, const T* value, std::vector<WORD>* ids = nullptr) {
    // A non-null start value that must never be dereferenced. It lets the check below prove that
    // the call itself cleared the pointer; starting from null would prove nothing.
    WORD* list = reinterpret_cast<WORD*>(1);
    const WORD answer = ApplySettingChange(TestOwner(), printer_, model_, buffers_.devMode.data(),
                                           buffers_.settings.data(), id, type, value, &list, result_);
    if (answer != 4) {
      EXPECT_EQ(list, nullptr) << "an id list without answer 4";
    }
    // With answer 4 the list belongs to the caller, and TakeIds reads it up to the zero and frees
    // it. For other answers an empty vector is stored, so ids left from an earlier step cannot
    // pass for the result of this one.
    std::vector<WORD> got = TakeIds(answer == 4 ? list : nullptr);
    if (ids) *ids = got;
    return answer;
  }
  // Stands in for the constraint check: it empties result_, sets the status and lists the keys of
  // the model's constraints that count as met. The reset comes first so that keys of an earlier
  // step do not pile up. A failed ASSERT leaves only this helper, and the calling test runs on.
  void Status(WORD status, std::vector<WORD> typeSevenKeys = {}) {
    ResetConstraintResult(result_);
    result_->status = status;
    for (WORD key : typeSevenKeys)
      ASSERT_EQ(AddSettingIdToList(key, kConstraintKeyRoom, &result_->typeSevenKeys, &result_->typeSevenCount),
                kIdListOk);
  }
  // Returns a copy of the devMode buffer alone. Comparing against it says nothing about the
  // settings buffer, so a test that cares about values there reads them with Get or GetText.
  std::vector<BYTE> Snapshot() { return buffers_.devMode; }
};

TEST_F(ConflictActionTest, StatusesDecideWhatIsWritten) {
  UseModel(ConflictsWriter());
  // Both starting values matter. Duplex 1 makes long edge (2) a real change, and colour 2 makes
  // the resolution of kLongEdgeAsks, which sets colour to 1, visible in the buffer.
  Set<SHORT>(setting_id::kDmDuplex, kSettingTypeInt16, 1);
  Set<SHORT>(setting_id::kDmColor, kSettingTypeInt16, 2);
  const SHORT longEdge = 2;
  const std::vector<BYTE> before = Snapshot();

  // Status 3, cancelled: nothing written.
  Status(3, {kLongEdgeAsks});
  seams::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(Apply(setting_id::kDmDuplex, kSettingTypeInt16, &longEdge), 3);
  EXPECT_EQ(buffers_.devMode, before);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].style, static_cast<UINT>(MB_ICONINFORMATION | MB_OKCANCEL));
  EXPECT_EQ(Boxes()[0].caption, kCaption);
  EXPECT_EQ(Boxes()[0].owner, TestOwner());

  // Status 8, cancelled: refused with a message.
  Status(8, {kLongEdgeAsks});
  seams::QueueMessageBoxAnswer(IDCANCEL);
  // Statuses 3 and 8 both end here with a cancelled box and untouched buffers. Only the answer
  // tells them apart: 3 for status 3, 10 for status 8.
  EXPECT_EQ(Apply(setting_id::kDmDuplex, kSettingTypeInt16, &longEdge), 10);
  EXPECT_EQ(buffers_.devMode, before);

  // Statuses without an action: 1, nothing written, no box.
  for (WORD status : {WORD{1}, WORD{6}, WORD{12}}) {
    Status(status, {kLongEdgeAsks});
    EXPECT_EQ(Apply(setting_id::kDmDuplex, kSettingTypeInt16, &longEdge), 1) << status;
  }
  EXPECT_EQ(buffers_.devMode, before);
  // Two boxes so far, one from status 3 and one from status 8. The three statuses of the loop
  // added none, which is why no answer was queued for them.
  EXPECT_EQ(Boxes().size(), 2u);

  // Status 3 and OK: the value and the constraint's resolution.
  Status(3, {kLongEdgeAsks});
  seams::QueueMessageBoxAnswer(IDOK);
  std::vector<WORD> ids;
  EXPECT_EQ(Apply(setting_id::kDmDuplex, kSettingTypeInt16, &longEdge, &ids), 4);
  EXPECT_EQ(Get(setting_id::kDmDuplex), 2);
  EXPECT_EQ(Get(setting_id::kDmColor), 1);
  // The order is part of the check: the setting that was changed (16, duplex) comes first, then
  // the one its resolution wrote (15, colour).
  EXPECT_EQ(ids, (std::vector<WORD>{16, 15}));

  // Status 4: written with the resolution without asking.
  Set<SHORT>(setting_id::kDmDuplex, kSettingTypeInt16, 1);
  // The step before left duplex at 2 and colour at 1. Without putting both back, the change would
  // ask for the value already there, which is answered 3 without writing, and the resolution would
  // have nothing to show.
  Set<SHORT>(setting_id::kDmColor, kSettingTypeInt16, 2);
  Status(4, {kLongEdgeAsks});
  EXPECT_EQ(Apply(setting_id::kDmDuplex, kSettingTypeInt16, &longEdge, &ids), 4);
  EXPECT_EQ(Get(setting_id::kDmDuplex), 2);
  EXPECT_EQ(Get(setting_id::kDmColor), 1);
  EXPECT_EQ(ids, (std::vector<WORD>{16, 15}));
  // Still the three boxes of the cancelled status 3, the cancelled status 8 and the confirmed
  // status 3. Status 4 wrote the same two settings without a box.
  EXPECT_EQ(Boxes().size(), 3u);
}

TEST_F(ConflictActionTest, FreeValueIsWrittenAndListed) {
  Status(0);
  Set<SHORT>(setting_id::kDmColor, kSettingTypeInt16, 2);
  const SHORT blackAndWhite = 1;
  std::vector<WORD> ids;
  // With status 0 and no keys the value is written as it is, and the list holds just the changed
  // setting. Status 0 stays in result_ for the repeated call below, so the 3 there comes from the
  // unchanged value and not from a constraint.
  EXPECT_EQ(Apply(setting_id::kDmColor, kSettingTypeInt16, &blackAndWhite, &ids), 4);
  EXPECT_EQ(Get(setting_id::kDmColor), 1);
  EXPECT_EQ(ids, std::vector<WORD>{15});
  EXPECT_TRUE(Boxes().empty());

  // The value the setting already has: nothing to do.
  EXPECT_EQ(Apply(setting_id::kDmColor, kSettingTypeInt16, &blackAndWhite), 3);
  // Missing buffers, result, owner or list.
  WORD* list = nullptr;
  // These calls go to the function directly because Apply passes a valid owner, both buffers and a
  // list pointer each time. One argument is missing per call, and the answer is 1 in all three.
  EXPECT_EQ(ApplySettingChange(nullptr, printer_, model_, buffers_.devMode.data(), buffers_.settings.data(),
                               setting_id::kDmColor, 2, &blackAndWhite, &list, result_),
            1);
  EXPECT_EQ(ApplySettingChange(TestOwner(), printer_, model_, buffers_.devMode.data(), nullptr, setting_id::kDmColor, 2,
                               &blackAndWhite, &list, result_),
            1);
  EXPECT_EQ(ApplySettingChange(TestOwner(), printer_, model_, buffers_.devMode.data(), buffers_.settings.data(),
                               setting_id::kDmColor, 2, &blackAndWhite, nullptr, result_),
            1);
  EXPECT_EQ(list, nullptr);
}

TEST_F(ConflictActionTest, ResolutionThenInformationForStatus9) {
  UseModel(ConflictsWriter());
  // Portrait and 5 copies are the state in which the change to landscape has something to resolve:
  // the resolution of kLandscapeInforms brings copies down to 1.
  Set<SHORT>(setting_id::kDmOrientation, kSettingTypeInt16, 1);
  Set<SHORT>(setting_id::kDmCopies, kSettingTypeInt16, 5);
  Status(9, {kLandscapeInforms});
  const SHORT landscape = 2;
  std::vector<WORD> ids;
  EXPECT_EQ(Apply(setting_id::kDmOrientation, kSettingTypeInt16, &landscape, &ids), 4);
  EXPECT_EQ(Get(setting_id::kDmOrientation), 2);
  EXPECT_EQ(Get(setting_id::kDmCopies), 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Copies is now 1.");
  // MB_OK is 0, so this is a box with a single OK button. It reports what was already written and
  // cannot undo it, hence no queued answer.
  EXPECT_EQ(Boxes()[0].style, static_cast<UINT>(MB_ICONINFORMATION));
  // The resolution's setting and then the settings that follow orientation.
  ASSERT_GE(ids.size(), 2u);
  // Only the first two ids are fixed. How many settings follow orientation after them is left open
  // here; OrientationRecomputesTheLayoutSettings checks a full list.
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(ids[1], 12);
}

TEST_F(ConflictActionTest, RefusalShowsOneWarningWithTheConflictingSettings) {
  UseModel(ConflictsWriter());
  Set<SHORT>(setting_id::kDmColor, kSettingTypeInt16, 2);
  Set<SHORT>(setting_id::kDmDuplex, kSettingTypeInt16, 1);
  const std::vector<BYTE> before = Snapshot();
  // Status 2 refuses without asking, so no answer is queued. The key supplies the condition for
  // the message, and the line "Colour: Colour" is a setting's name followed by the name of its
  // current value, 2.
  Status(2, {kLongEdgeAsks});
  const SHORT longEdge = 2;
  EXPECT_EQ(Apply(setting_id::kDmDuplex, kSettingTypeInt16, &longEdge), 3);
  EXPECT_EQ(buffers_.devMode, before);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Two-sided printing cannot be Long edge: it conflicts with:\n\tColour: Colour");
  EXPECT_EQ(Boxes()[0].style, static_cast<UINT>(MB_ICONWARNING | MB_OK));
}

TEST_F(ConflictActionTest, LayoutAskAndForbiddenChange) {
  UseModel(ConflictsWriter());
  Set<WORD>(setting_id::kPagesPerSheet, kSettingTypeUInt16, 1);
  Set<WORD>(setting_id::kDocumentPaper, kSettingTypeUInt16, 1);
  const WORD two = 2;
  Status(5, {kLayoutAsks});
  // Status 5 offers a choice, and cancelling it is answered 3 with the value kept at 1.
  seams::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(Apply(setting_id::kPagesPerSheet, kSettingTypeUInt16, &two), 3);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            u"Pages per sheet = 2 conflicts through Left binding with:\n\tBooklet: Left binding\n\nContinue?");
  EXPECT_EQ(Get(setting_id::kPagesPerSheet), 1);

  // Without a layout setting among the conditions there is nothing to ask.
  Status(5, {kLongEdgeAsks});
  EXPECT_EQ(Apply(setting_id::kPagesPerSheet, kSettingTypeUInt16, &two), 3);
  // The one box is still that of the first step. The answer is 3 again, so a caller cannot tell
  // from it whether the user was asked.
  EXPECT_EQ(Boxes().size(), 1u);

  // Unlike status 5, status 7 leaves no choice: the same key gives a warning with only an OK
  // button, and the answer is 10 instead of 3.
  Status(7, {kLayoutAsks});
  EXPECT_EQ(Apply(setting_id::kPagesPerSheet, kSettingTypeUInt16, &two), 10);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].text, u"Pages per sheet cannot change because of:\n\tBooklet: Left binding");
  EXPECT_EQ(Boxes()[1].style, static_cast<UINT>(MB_ICONWARNING | MB_OK));
  EXPECT_EQ(Get(setting_id::kPagesPerSheet), 1);
}

TEST_F(ConflictActionTest, GroupWarningsFollowTheModelFlags) {
  struct Case {
    uint32_t flags;
    WORD status;
    const char16_t* text;
  } cases[] = {
      {0x40, 11, u"This combination is not supported.\nInstall the option that supports it."},
      {0x20, 11, u"This combination is not supported.\nChoose another setting."},
      {0x20, 10, u"Long edge is not available with these settings.\nInstall the option that provides it."},
      {0x40, 10, u"Long edge is not available with these settings.\nChoose another setting."},
  };
  // The flags are written into the model, so each case needs a printer of its own. What a flag
  // selects depends on the status: 0x40 gives the advice to install an option with status 11, but
  // the advice to choose another setting with status 10, and 0x20 does the reverse.
  for (const Case& c : cases) {
    UseModel(ConflictsWriter(c.flags));
    Set<SHORT>(setting_id::kDmDuplex, kSettingTypeInt16, 1);
    Status(c.status);
    const SHORT longEdge = 2;
    // Boxes pile up over the cases, so the check is for one more than before. Asserting the count
    // first also keeps back() below from reading an empty vector.
    const size_t shown = Boxes().size();
    EXPECT_EQ(Apply(setting_id::kDmDuplex, kSettingTypeInt16, &longEdge), 3);
    ASSERT_EQ(Boxes().size(), shown + 1);
    EXPECT_EQ(Boxes().back().text, c.text) << c.flags << " " << c.status;
    EXPECT_EQ(Boxes().back().style, static_cast<UINT>(MB_ICONWARNING | MB_OK));
    EXPECT_EQ(Get(setting_id::kDmDuplex), 1);
  }
}

TEST_F(ConflictActionTest, DriverRangesRefuseWithTheirBounds) {
  struct Case {
    SettingId id;
    SettingValueType type;
    LONG value;
    WORD answer;
    const char16_t* text;  // the warning, or none when accepted
  } cases[] = {
      {359, kSettingTypeFontField, 25, 3, u"Font size must be between 5 and 24."},
      {359, kSettingTypeFontField, 23, 4, nullptr},
      {385, kSettingTypeUInt16, 45, 3, u"Font size must be between 5 and 24."},
      {385, kSettingTypeUInt16, 50, 4, nullptr},
      {306, kSettingTypeFontField, 601, 3, u"Font size must be between 7 and 600."},
      {309, kSettingTypeFontField, -901, 3, u"Text angle must be between -90 and 90."},
      {309, kSettingTypeFontField, -900, 4, nullptr},
      {310, kSettingTypeFontField, 901, 3, u"Text angle must be between -90 and 90."},
  };
  for (const Case& c : cases) {
    // Taken anew for each case because an accepted value stays in the buffer: after 359 has been
    // set to 23, a snapshot from before the loop would no longer match.
    const std::vector<BYTE> before = Snapshot();
    const size_t shown = Boxes().size();
    std::vector<WORD> ids;
    const WORD value16 = static_cast<WORD>(c.value);
    // The pointer has to match the width the type announces. A 16-bit setting gets a narrowed
    // copy, the others the LONG itself. As a void pointer it carries no size, so only the type
    // argument says how much to read.
    const void* value = c.type == kSettingTypeUInt16 ? static_cast<const void*>(&value16) : &c.value;
    // The value and the printed bounds can differ in scale. Setting 385 is in tenths: 45 means 4.5
    // and falls below 5, while 50 is exactly 5 and passes. Settings 309 and 310 also count tenths,
    // so -900 is the bound -90 and -901 is just outside it. Setting 359 uses whole numbers, so 25
    // is over 24.
    EXPECT_EQ(Apply(c.id, c.type, value, &ids), c.answer) << c.id << " " << c.value;
    if (c.text) {
      ASSERT_EQ(Boxes().size(), shown + 1);
      EXPECT_EQ(Boxes().back().text, c.text);
      EXPECT_EQ(Boxes().back().style, static_cast<UINT>(MB_ICONWARNING | MB_OK));
      EXPECT_EQ(buffers_.devMode, before);
    } else {
      EXPECT_EQ(Boxes().size(), shown);
      // Get sign-extends font fields from 32 bits, which is what lets the accepted -900 compare
      // equal here.
      EXPECT_EQ(Get(c.id), c.value);
      EXPECT_EQ(ids, std::vector<WORD>{c.id});
    }
  }
}

TEST_F(ConflictActionTest, StampStoreOfThirtyTwoRefusesANewStamp) {
  // The store starts with the six built-in stamps.
  StampRecord stamp{};
  // Eight bytes are the four characters without their terminator. The zero that ends the text
  // comes from the value-initialized record.
  std::memcpy(stamp.text, u"Text", 8);
  auto add = [&](int n) {
    // Builds the names "Stamp A" to "Stamp Z". The numbers 0 to 25 used below just fill the
    // alphabet, so no two records share a name.
    const std::u16string name = u"Stamp " + std::u16string(1, static_cast<char16_t>(u'A' + n));
    std::memcpy(stamp.name, name.c_str(), (name.size() + 1) * 2);
    ASSERT_EQ(SaveStampRecord(printer_, &stamp, model_), kStampOk) << n;
  };
  for (int n = 0; n < 25; ++n) add(n);
  // Six built-in stamps and 25 added ones make 31, so there is room for one more: answer 3 and no
  // box. The next add brings the store to 32, and the same call is answered 10 with the warning.
  EXPECT_EQ(Apply<void>(kStampAddId, 0, nullptr), 3);
  EXPECT_TRUE(Boxes().empty());
  add(25);
  EXPECT_EQ(Apply<void>(kStampAddId, 0, nullptr), 10);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"The stamp list is full (32).");
  EXPECT_EQ(Boxes()[0].style, static_cast<UINT>(MB_ICONWARNING | MB_OK));
  // Without a printer the store cannot be counted.
  const SettingsContext context = Context();
  const SettingValueRef addStamp{kStampAddId, 0, nullptr};
  EXPECT_EQ(CheckValueRangeAndPrompt(TRUE, TestOwner(), nullptr, &context, &addStamp, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr),
            1);
}

TEST_F(ConflictActionTest, FreeTextEmptiedTurnsItsUseOff) {
  SetText(setting_id::kUserCode, u"Confidential");
  SetText(setting_id::kUserCodePassword, u"Part");
  // A mode other than 0 is needed to see the change: emptying the text has to bring it back to 0
  // and empty the second text as well.
  Set<WORD>(setting_id::kPrintMode, kSettingTypeUInt16, 2);
  std::vector<WORD> ids;
  // Apply is given the characters themselves, while SetText passes SetSettingValue the address of
  // a pointer to them. Mixing up the two forms would still compile, as both end up as untyped
  // pointers.
  EXPECT_EQ(Apply(setting_id::kUserCode, kSettingTypeText, u"", &ids), 4);
  EXPECT_EQ(GetText(setting_id::kUserCode), u"");
  EXPECT_EQ(GetText(setting_id::kUserCodePassword), u"");
  EXPECT_EQ(Get(setting_id::kPrintMode), 0);
  EXPECT_EQ(ids, (std::vector<WORD>{1034, 334, 1033}));
  // Settings without a driver range answer 6.
  const SettingsContext context = Context();
  const SHORT v = 1;
  const SettingValueRef other{15, kSettingTypeInt16, &v};
  EXPECT_EQ(CheckValueRangeAndPrompt(TRUE, TestOwner(), printer_, &context, &other, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
            6);
}

TEST_F(ConflictActionTest, ClearingTheStampIsAskedAndWrittenWithTheChange) {
  UseModel(ConflictsWriter());
  SetText(setting_id::kStampNameField, u"Draft");
  SetText(setting_id::kLabelText, u"Draft text");
  // Starting from 0 makes the value 1 below a real change. Status 3 is then set without keys, so
  // the conflict and the change named in the message come from the stamp and not from a
  // constraint.
  Set<WORD>(setting_id::kLayoutMode, kSettingTypeUInt16, 0);
  // Setting 321 becoming 1 while a stamp is named: the ask message holds the
  // two prompt lines, and OK writes it with the stamp cleared.
  Status(3);
  seams::QueueMessageBoxAnswer(IDOK);
  const WORD on = 1;
  std::vector<WORD> ids;
  EXPECT_EQ(Apply(setting_id::kLayoutMode, kSettingTypeUInt16, &on, &ids), 4);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            u"Fit to sheets = On conflicts with:\n\tStamp : Draft\n\nThese settings will change:\n\tStamp : (None)"
            u"\n\nContinue?");
  EXPECT_EQ(Get(setting_id::kLayoutMode), 1);
  EXPECT_EQ(GetText(setting_id::kStampNameField), u"");
  EXPECT_EQ(GetText(setting_id::kLabelText), u"");
  // The changed setting is listed first, followed by the two stamp texts that were cleared with
  // it.
  EXPECT_EQ(ids, (std::vector<WORD>{321, 297, 299}));

  // Setting 296 without a value takes the same prompt; cancel keeps the stamp.
  SetText(setting_id::kStampNameField, u"Draft");
  // The confirmed change above emptied both texts. Without a named stamp there would be nothing to
  // ask about.
  SetText(setting_id::kLabelText, u"Draft text");
  Status(3);
  seams::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(Apply<void>(setting_id::kPosterTiles, 0, nullptr), 3);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].text,
            u"Poster sheets conflicts with:\n\tStamp : Draft\n\nThese settings will change:\n\tStamp : (None)"
            u"\n\nContinue?");
  EXPECT_EQ(GetText(setting_id::kStampNameField), u"Draft");
  Status(3);
  seams::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(Apply<void>(setting_id::kPosterTiles, 0, nullptr, &ids), 4);
  EXPECT_EQ(GetText(setting_id::kStampNameField), u"");
  EXPECT_EQ(GetText(setting_id::kLabelText), u"");
  // Setting 296 is missing from the list because no value was given for it; the two cleared stamp
  // texts are all that was written. For the same reason the message has no "= value" after the
  // setting's name.
  EXPECT_EQ(ids, (std::vector<WORD>{297, 299}));
}

TEST_F(ConflictActionTest, OrientationRecomputesTheLayoutSettings) {
  Set<SHORT>(setting_id::kDmOrientation, kSettingTypeInt16, 1);
  Set<WORD>(setting_id::kPagesPerSheet, kSettingTypeUInt16, 1);
  Set<WORD>(setting_id::kDocumentPaper, kSettingTypeUInt16, 1);
  Set<WORD>(setting_id::kPositionSource1, kSettingTypeUInt16, 3);
  Set<WORD>(setting_id::kPositionSource2, kSettingTypeUInt16, 1);
  // The expected values come from the same lookups the settings depend on, so the test checks that
  // the right inputs are used and not the contents of the tables. The record has to be filled
  // before the change, while the buffers still hold the old values.
  DependentValueRecord record{2, 1, 0, static_cast<WORD>(Get(setting_id::kDocumentPaperFollower))};
  WORD expectedDocumentPaper = 0, expectedPositionSource1 = 0, expectedPositionSource2 = 0;
  ASSERT_EQ(LookupDependentValue(&record, &expectedDocumentPaper), 0);
  // Only this member changes between the three lookups; the rest of the record describes the same
  // change of orientation for all of them.
  record.dependentValue = static_cast<WORD>(Get(setting_id::kPositionCode1));
  ASSERT_EQ(LookupDependentValueById(setting_id::kPositionSource1, &record, &expectedPositionSource1), 0);
  record.dependentValue = static_cast<WORD>(Get(setting_id::kPositionCode2));
  ASSERT_EQ(LookupDependentValueById(setting_id::kPositionSource2, &record, &expectedPositionSource2), 0);

  Status(0);
  const SHORT landscape = 2;
  std::vector<WORD> ids;
  EXPECT_EQ(Apply(setting_id::kDmOrientation, kSettingTypeInt16, &landscape, &ids), 4);
  EXPECT_EQ(Get(setting_id::kDmOrientation), 2);
  EXPECT_EQ(Get(setting_id::kDocumentPaper), expectedDocumentPaper);
  EXPECT_EQ(Get(setting_id::kPositionSource1), expectedPositionSource1);
  EXPECT_EQ(Get(setting_id::kPositionSource2), expectedPositionSource2);
  // The changed orientation comes first, then the three settings recomputed from it. With status 0
  // there are no resolutions in between.
  EXPECT_EQ(ids, (std::vector<WORD>{7, 267, 320, 341}));
  // Without a value there is nothing to recompute from.
  EXPECT_EQ(Apply<void>(setting_id::kDmOrientation, 0, nullptr), 3);
}

TEST_F(ConflictActionTest, PaperChangeReportsTheScaledPaperFit) {
  Set<SHORT>(setting_id::kDmPaperSize, kSettingTypeInt16, 1);
  Set<WORD>(setting_id::kOutputPaperSize, kSettingTypeUInt16, 267);
  Set<WORD>(setting_id::kLayoutMode, kSettingTypeUInt16, 1);
  Set<DWORD>(setting_id::kScalingOn, kSettingTypeInt32, 1);
  Set<WORD>(setting_id::kPosterTiles, kSettingTypeUInt16, 0x0202);
  Set<WORD>(setting_id::kScalePercent, kSettingTypeUInt16, 250);
  Status(0);
  const SHORT a4 = 9;
  std::vector<WORD> ids;
  // The change is written and answered 4 even though the page does not fit: on this path the box
  // only informs, so no answer is queued for it.
  EXPECT_EQ(Apply(setting_id::kDmPaperSize, kSettingTypeInt16, &a4, &ids), 4);
  EXPECT_EQ(Get(setting_id::kDmPaperSize), 9);
  EXPECT_EQ(ids, std::vector<WORD>{8});
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].style, static_cast<UINT>(MB_ICONINFORMATION | MB_OK));
  // A search from the end that may only match at position 0 is a test for a prefix. The lines
  // after the heading are left open, apart from the scaling checked below.
  EXPECT_EQ(Boxes()[0].text.rfind(u"With Paper size = A4 the scaled page does not fit the paper:", 0), 0u)
      << std::string(Boxes()[0].text.begin(), Boxes()[0].text.end());
  EXPECT_NE(Boxes()[0].text.find(u"\n\tScaling: 250"), std::u16string::npos);

  // Scaled to 100 % the document would fit on fewer sheets: asked when not
  // only informing.
  Set<WORD>(setting_id::kScalePercent, kSettingTypeUInt16, 100);
  // The context holds pointers into the buffers, not copies. The layout mode set further down is
  // therefore seen through this same context.
  const SettingsContext context = Context();
  const SettingValueRef paper{8, kSettingTypeInt16, &a4};
  seams::QueueMessageBoxAnswer(IDCANCEL);
  // With 0 as the first argument the function may ask, and the user's choice becomes the answer: 3
  // for cancel, 4 for OK. A page that fits is answered 4 as well, without a box.
  EXPECT_EQ(ReportScaledPaperFit(0, TestOwner(), &context, &paper), 3);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].style, static_cast<UINT>(MB_ICONINFORMATION | MB_OKCANCEL));
  EXPECT_EQ(Boxes()[1].text.rfind(u"With Paper size = A4 the scaled page leaves paper unused:", 0), 0u);
  seams::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(ReportScaledPaperFit(0, TestOwner(), &context, &paper), 4);
  // Fitting needs no box.
  Set<WORD>(setting_id::kLayoutMode, kSettingTypeUInt16, 0);
  EXPECT_EQ(ReportScaledPaperFit(0, TestOwner(), &context, &paper), 4);
  EXPECT_EQ(Boxes().size(), 3u);
}

TEST_F(ConflictActionTest, PageSettingsGoThroughTheRegisteredPass) {
  UseModel(ConflictsWriter());
  Set<SHORT>(setting_id::kDmCopies, kSettingTypeInt16, 1);
  Set<SHORT>(setting_id::kDmDuplex, kSettingTypeInt16, 2);
  const SHORT five = 5;

  // Without a pass nothing is written unchecked.
  const std::vector<BYTE> before = Snapshot();
  // A missing pass is answered 1 and the buffers stay as they are, even though these values have
  // not been found to conflict. Writing them here would skip the page's check.
  EXPECT_EQ(Apply(setting_id::kDmCopies, kSettingTypeInt16, &five), 1);
  const WORD scaling = 120;
  EXPECT_EQ(Apply(setting_id::kScalePercent, kSettingTypeUInt16, &scaling), 1);
  EXPECT_EQ(buffers_.devMode, before);

  // The pass writes 5 copies; the model refuses several copies with long
  // edge, so the warning is shown and the kept value written back.
  SetPageConstraintPass(&ScriptedPass);
  g_passAnswers = {4};
  // Two checks run in turn. The pass answers 4 and has written 5 copies; then the model's
  // constraint refuses them because of long edge. The final answer is 3, and copies are back at 1,
  // which the comparison with the snapshot confirms.
  EXPECT_EQ(Apply(setting_id::kDmCopies, kSettingTypeInt16, &five), 3);
  EXPECT_EQ(buffers_.devMode, before);
  ASSERT_EQ(g_passCalls.size(), 1u);
  EXPECT_EQ(g_passCalls[0].flags, 0u);
  EXPECT_EQ(g_passCalls[0].owner, TestOwner());
  EXPECT_EQ(g_passCalls[0].id, 12);
  EXPECT_EQ(g_passCalls[0].value, 5);
  EXPECT_TRUE(g_passCalls[0].withLists);
  EXPECT_TRUE(g_passCalls[0].withResult);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Copies cannot change: it conflicts with:\n\tTwo-sided printing: Long edge");

  // Without long edge the check passes: 4 with the pass's list.
  Set<SHORT>(setting_id::kDmDuplex, kSettingTypeInt16, 1);
  g_passAnswers = {4};
  std::vector<WORD> ids;
  EXPECT_EQ(Apply(setting_id::kDmCopies, kSettingTypeInt16, &five, &ids), 4);
  EXPECT_EQ(Get(setting_id::kDmCopies), 5);
  EXPECT_EQ(ids, std::vector<WORD>{12});

  // The pass refuses: its answer, nothing more.
  g_passAnswers = {3};
  const SHORT seven = 7;
  EXPECT_EQ(Apply(setting_id::kDmCopies, kSettingTypeInt16, &seven), 3);
  // After a refusal by the pass the value from the step before is still there: 5, not 7.
  EXPECT_EQ(Get(setting_id::kDmCopies), 5);

  // Scaling: the pass, then the scaled paper check (321 is off: it fits).
  // The current value is passed on too.
  g_passAnswers = {4, 4};
  // Two answers are scripted because two calls reach the pass. The second one asks for 120 again,
  // and it is not cut short with 3 as an unchanged colour is in FreeValueIsWrittenAndListed.
  EXPECT_EQ(Apply(setting_id::kScalePercent, kSettingTypeUInt16, &scaling, &ids), 4);
  EXPECT_EQ(Get(setting_id::kScalePercent), 120);
  EXPECT_EQ(Apply(setting_id::kScalePercent, kSettingTypeUInt16, &scaling, &ids), 4);
  EXPECT_EQ(g_passCalls.back().id, 263);
  // The pass-only settings.
  g_passAnswers = {3};
  const SHORT margin = 10;
  EXPECT_EQ(Apply(setting_id::kOptionGroup0, kSettingTypeInt16, &margin), 3);
  EXPECT_EQ(g_passCalls.back().id, 274);
}

TEST_F(ConflictActionTest, ValueRefusedWithAMessageAfterThePassIsNotKept) {
  // The model forbids several copies with long edge (status 7): the pass
  // wrote the value, the refusal writes the kept one back.
  UseModel(ConflictsWriter(0, 7));
  SetPageConstraintPass(&ScriptedPass);
  Set<SHORT>(setting_id::kDmCopies, kSettingTypeInt16, 1);
  Set<SHORT>(setting_id::kDmDuplex, kSettingTypeInt16, 2);
  const std::vector<BYTE> before = Snapshot();
  g_passAnswers = {4};
  const SHORT five = 5;
  // The course is the same as with the default model, where the pass writes and the refusal
  // restores, but status 7 in the model turns the answer from 3 into 10 and the wording from "it
  // conflicts with" into "because of".
  EXPECT_EQ(Apply(setting_id::kDmCopies, kSettingTypeInt16, &five), 10);
  EXPECT_EQ(buffers_.devMode, before);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Copies cannot change because of:\n\tTwo-sided printing: Long edge");
}

}  // namespace
}  // namespace pk::test
