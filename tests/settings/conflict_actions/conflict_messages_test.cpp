// The messages themselves: the range warning's bounds, the groups of
// chained conditions a refusal names, paper check bits, the scaled paper
// texts of the sheets, the confirmation of a list of settings, and names too
// long for their buffers.
#include "conflicts_model.h"
#include "settings/access/setting_names.h"
#include "settings/conflict_actions/conflict_messages.h"
#include "settings/conflict_actions/message_texts.h"
#include "settings/conflicts/conflict_engine.h"

namespace pk::test {
namespace {

// Checks the wording of the messages, which is put together from the model's names and the values
// in the buffers at the time of the call. Keys lists the constraints to report in result_, and
// Message turns them and the changed setting into a text. The tests therefore set the buffers
// first and build the message afterwards. Range warnings and confirmations are read from the
// recorded boxes instead, and one test lets the real constraint check fill result_.
class ConflictMessageTest : public ConflictActionsTest {
 protected:
  // Replaces the listed constraints rather than adding to them. An empty list is valid and gives a
  // message without conditions.
  void Keys(std::vector<WORD> keys) {
    ResetConstraintResult(result_);
    for (WORD key : keys) {
      ASSERT_EQ(AddSettingIdToList(key, kConstraintKeyRoom, &result_->typeSevenKeys, &result_->typeSevenCount), 0);
    }
  }
  std::u16string Message(BOOL ask, const SettingValueRef& ref) {
    const SettingsContext context = Context();
    WCHAR* text = nullptr;
    EXPECT_EQ(BuildConflictMessage(ask, GetResourceModule(), &context, &ref, nullptr, nullptr, result_, &text), 1);
    return Take(text);
  }
};

TEST_F(ConflictMessageTest, RangeWarningPrintsBoundsByDivisorAndSign) {
  const SettingsContext context = Context();
  struct Case {
    LONG divisor;
    SettingId id;
    SettingValueType type;
    LONG lowest, highest;
    const char16_t* text;
  } cases[] = {
      // The driver's own whole-number ranges.
      {10, 309, kSettingTypeSInt32, -900, 900, u"Scaling must be between -90 and 90."},
      {1, 359, kSettingTypeSInt32, 5, 24, u"Scaling must be between 5 and 24."},
      // The page's ranges, with the decimals of their divisor.
      {10, 268, kSettingTypeInt16, -35, 2970, u"Scaling must be between -3.5 and 297.0."},
      {100, 351, kSettingTypeUInt32, 7, 304, u"Scaling must be between 0.07 and 3.04."},
      {100, 352, kSettingTypeSInt32, -7, 304, u"Scaling must be between -0.07 and 3.04."},
      {100, 373, kSettingTypeSInt32, 304, 1000, u"Scaling must be between 3.04 and 10.00."},
      {1, 12, kSettingTypeInt16, 1, 999, u"Scaling must be between 1 and 999."},
  };
  // The raw bounds are divided by the divisor for printing. With 10, setting 268 shows -35 as -3.5
  // and 2970 as 297.0, while the driver's own range of 309 shows -900 as -90 without decimals. The
  // bound -7 with divisor 100 is the delicate one: its whole part is 0, so the sign has to be kept
  // separately to print -0.07.
  for (const Case& c : cases) {
    // The unit flag must make no difference to these texts, so both values are compared with the
    // same string.
    for (int unitFlag : {0, 1}) {
      if (c.id == setting_id::kLongPaperLength && unitFlag == 1) continue;  // names millimetres, below
      EXPECT_EQ(ShowConflictWarning(TestOwner(), &context, c.divisor, unitFlag, c.id, u"Scaling", c.type, c.lowest,
                                    c.highest),
                0);
      ASSERT_FALSE(Boxes().empty());
      // The name is passed in, so the texts say "Scaling" for each id; the id only affects how the
      // bounds are printed.
      EXPECT_EQ(Boxes().back().text, c.text) << c.id;
      EXPECT_EQ(Boxes().back().caption, kCaption);
      EXPECT_EQ(Boxes().back().style, static_cast<UINT>(MB_ICONWARNING | MB_OK));
    }
  }
  // The continuous form length shown in millimetres names them.
  EXPECT_EQ(ShowConflictWarning(TestOwner(), &context, 1, 1, 373, u"Length", kSettingTypeSInt32, 0, 15000), 0);
  EXPECT_EQ(Boxes().back().text, u"Length must be between 0 mm and 15000 mm.");
  // Without a name text the setting's name is used; none at all: no box.
  EXPECT_EQ(ShowConflictWarning(TestOwner(), &context, 1, 0, setting_id::kDmCopies, nullptr, kSettingTypeInt16, 1, 999),
            0);
  EXPECT_EQ(Boxes().back().text, u"Copies must be between 1 and 999.");
  const size_t shown = Boxes().size();
  EXPECT_EQ(
      ShowConflictWarning(TestOwner(), &context, 1, 0, setting_id::kPosterTiles, nullptr, kSettingTypeInt16, 1, 9), 1);
  // A divisor of 0 cannot scale the bounds. It is answered 1 without a box, like the setting
  // without a name before it.
  EXPECT_EQ(ShowConflictWarning(TestOwner(), &context, 0, 0, setting_id::kDmCopies, u"Copies", kSettingTypeInt16, 1, 9),
            1);
  EXPECT_EQ(Boxes().size(), shown);
}

TEST_F(ConflictMessageTest, LongFeatureNameIsCutAndTheMessageStillShown) {
  ddd::ModelWriter w = ConflictsWriter();
  // Option and feature names of 1000 characters are meant to exceed kSettingTextChars, so the
  // expected texts keep one character less than that, which leaves room for the terminator.
  const uint16_t one = w.AddOption(14, ddd::Text::Plain(std::string(1000, 'V')), 0, 0, ddd::Value::U16(1));
  w.AddFeature(4, 327, ddd::Text::Plain(std::string(1000, 'N')), 1, 1, {one});
  UseModel(w);
  const SettingsContext context = Context();
  EXPECT_EQ(
      ShowConflictWarning(TestOwner(), &context, 1, 0, setting_id::kPassedOn327, nullptr, kSettingTypeUInt16, 1, 5), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, std::u16string(kSettingTextChars - 1, u'N') + u" must be between 1 and 5.");

  // In a refusal, name and value are cut each; the message is still made.
  Keys({});
  result_->paperBits = 0;
  const WORD value = 1;
  const std::u16string text = Message(FALSE, SettingValueRef{327, kSettingTypeUInt16, &value});
  // The limit applies to name and value separately, so the whole message is longer than either
  // buffer. It ends at the colon because no constraints are listed.
  EXPECT_EQ(text, std::u16string(kSettingTextChars - 1, u'N') + u" cannot be " +
                      std::u16string(kSettingTextChars - 1, u'V') + u": it conflicts with:");
}

TEST_F(ConflictMessageTest, RefusalNamesTheSettingsOfTheGroupsThatHold) {
  UseModel(ConflictsWriter());
  const SHORT shortEdge = 3;
  const SettingValueRef ref{16, kSettingTypeInt16, &shortEdge};
  Keys({kGroups});
  // The change asks for short edge (3), but the buffer stays at 1. Conditions are judged by the
  // buffer, so the one on short edge does not hold and is not named.
  Set<SHORT>(setting_id::kDmDuplex, kSettingTypeInt16, 1);
  struct Case {
    SHORT colour, orientation, source;
    const char16_t* lines;
  } cases[] = {
      // Colour and portrait hold together: both named; neither short edge
      // (the current value counts) nor tray 1 holds.
      {2, 1, 4, u"\n\tColour: Colour\n\tOrientation: Portrait"},
      // Landscape drops the first group; tray 1 alone makes the second.
      {2, 2, 1, u"\n\tPaper source: Tray 1"},
      {1, 1, 4, u""},
  };
  // A group is named only when all its conditions hold. In the second case colour is still 2, but
  // without portrait it is not mentioned; in the third, portrait alone is not enough either, and
  // the message ends at its colon.
  for (const Case& c : cases) {
    Set<SHORT>(setting_id::kDmColor, kSettingTypeInt16, c.colour);
    Set<SHORT>(setting_id::kDmOrientation, kSettingTypeInt16, c.orientation);
    Set<SHORT>(setting_id::kDmDefaultSource, kSettingTypeInt16, c.source);
    EXPECT_EQ(Message(FALSE, ref),
              u"Two-sided printing cannot be Short edge: it conflicts with:" + std::u16string(c.lines))
        << c.colour << " " << c.orientation << " " << c.source;
  }
  // The paper check bits add their settings, not the changed one and none twice.
  Set<SHORT>(setting_id::kDmColor, kSettingTypeInt16, 2);
  Set<SHORT>(setting_id::kDmOrientation, kSettingTypeInt16, 1);
  Set<SHORT>(setting_id::kDmDefaultSource, kSettingTypeInt16, 4);
  result_->paperBits = 0x4 | 0x1;  // 13 and 8
  // Source 4 gave no line for this colour and orientation in the loop above, so the "Paper source"
  // line can only come from the paper bits.
  EXPECT_EQ(Message(FALSE, ref),
            u"Two-sided printing cannot be Short edge: it conflicts with:\n\tColour: Colour\n\tOrientation: "
            u"Portrait\n\tPaper source: Bypass");
  // Asked, with the changes of the resolutions; without a value, 725.
  Keys({kLongEdgeAsks});
  // Asking adds two parts to the refusal's list: what the resolution would write, and the
  // question. Colour thus appears twice, first with its current value and then with its new one.
  EXPECT_EQ(Message(TRUE, SettingValueRef{16, kSettingTypeInt16, nullptr}),
            u"Two-sided printing conflicts with:\n\tColour: Colour\n\nThese settings will change:\n\tColour: Black and "
            u"white\n\nContinue?");
  // A text the resolution writes, cut at its line feed.
  Keys({kTextResolution});
  EXPECT_EQ(Message(TRUE, SettingValueRef{16, kSettingTypeInt16, nullptr}),
            u"Two-sided printing conflicts with:\n\tColour: Colour\n\nThese settings will change:\n\tFree text: "
            u"Two-sided memo\n\nContinue?");
}

// Every conflict of the default printer's model, met as the sheets meet it:
// the message names exactly the settings whose current values are in the
// conflict. The output paper "Same as document" and a source that hands over
// to the application's bin only stand for the paper and source named.
TEST_F(ConflictMessageTest, DefaultPrinterMessagesNameOnlyTheSettingsInConflict) {
  struct Setting {
    SettingId id;
    SettingValueType type;
    int32_t value;
  };
  // The state is written to the buffers first, while the change is only handed to the check and
  // never written. The names list must match exactly, so a setting too many fails as well as one
  // missing.
  const struct Case {
    const char* name;
    std::vector<Setting> state;
    Setting change;
    std::vector<std::u16string> named;
  } cases[] = {
      {"duplex without the duplex unit", {}, {setting_id::kDmDuplex, kSettingTypeInt16, 2}, {u"Duplex unit installed"}},
      {"tray 1 with an envelope",
       {{setting_id::kDmPaperSize, kSettingTypeInt16, 20}},
       {setting_id::kPaperSource, kSettingTypeUInt16, 1},
       {u"Paper size"}},
      {"tray 2 with a user paper",
       {{setting_id::kDmPaperSize, kSettingTypeInt16, 263}},
       {setting_id::kPaperSource, kSettingTypeUInt16, 3},
       {u"Paper size"}},
      {"an envelope from tray 1",
       {{setting_id::kPaperSource, kSettingTypeUInt16, 1}},
       {setting_id::kDmPaperSize, kSettingTypeInt16, 27},
       {u"Paper source"}},
      {"an envelope from tray 2",
       {{setting_id::kPaperSource, kSettingTypeUInt16, 3}},
       {setting_id::kDmPaperSize, kSettingTypeInt16, 28},
       {u"Paper source"}},
      {"the bypass with a large user paper",
       {{setting_id::kDmPaperSize, kSettingTypeInt16, 262}},
       {setting_id::kPaperSource, kSettingTypeUInt16, 4},
       {u"Paper size"}},
      {"a large user paper from the bypass",
       {{setting_id::kPaperSource, kSettingTypeUInt16, 4}},
       {setting_id::kDmPaperSize, kSettingTypeInt16, 262},
       {u"Paper source"}},
      {"a large user paper from the application's bypass",
       {{setting_id::kPaperSource, kSettingTypeUInt16, 258}, {setting_id::kDmDefaultSource, kSettingTypeInt16, 4}},
       {setting_id::kDmPaperSize, kSettingTypeInt16, 262},
       {u"Paper source"}},
  };
  // Collects the setting names from the indented lines: what stands between a line feed with tab
  // and the next ": ". From "\n\tPaper size: A4" it takes "Paper size". The heading is skipped
  // because it does not begin that way.
  const auto named = [](const std::u16string& message) {
    std::vector<std::u16string> names;
    for (size_t at = message.find(u"\n\t"); at != std::u16string::npos; at = message.find(u"\n\t", at + 2)) {
      const size_t start = at + 2, colon = message.find(u": ", start);
      names.push_back(message.substr(start, colon - start));
    }
    return names;
  };
  const SettingsBuffers defaults = buffers_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from the same defaults. Values left by the case before could meet a
    // conflict of their own and add names to the message.
    buffers_ = defaults;
    // The first user paper is larger than the bypass tray takes.
    Set<uint16_t>(setting_id::kUserPaperWidth0, kSettingTypeUInt16, 2970);
    Set<uint16_t>(setting_id::kUserPaperLength0, kSettingTypeUInt16, 4200);
    for (const Setting& s : c.state) {
      if (s.type == kSettingTypeInt16) Set<int16_t>(s.id, s.type, static_cast<int16_t>(s.value));
      else Set<uint16_t>(s.id, s.type, static_cast<uint16_t>(s.value));
    }
    const int16_t i16 = static_cast<int16_t>(c.change.value);
    const uint16_t u16 = static_cast<uint16_t>(c.change.value);
    // Both variables live until the end of the loop body, so the pointer stays valid for the check
    // and for the message, which both read through it.
    const void* value = c.change.type == kSettingTypeInt16 ? static_cast<const void*>(&i16) : &u16;
    ResetConstraintResult(result_);
    // Here the constraint check itself fills result_, not Keys, so the message is tested on the
    // keys and paper bits that a real change produces.
    ASSERT_EQ(
        CheckSettingConflicts(kConflictModeChange, TestOwner(), model_, buffers_.devMode.data(),
                              buffers_.settings.data(), nullptr, c.change.id, c.change.type, value, result_, nullptr),
        0);
    // Stops the test if the check found nothing; the message would then be built from an empty
    // result and the comparison of names would hide the real cause.
    ASSERT_NE(result_->status, 0) << "no conflict met";
    const std::u16string message = Message(FALSE, SettingValueRef{c.change.id, c.change.type, value});
    EXPECT_EQ(named(message), c.named) << std::string(message.begin(), message.end());
  }
}

TEST_F(ConflictMessageTest, ScaledPaperTextsOfTheSheets) {
  Set<SHORT>(setting_id::kDmPaperSize, kSettingTypeInt16, 9);
  Set<WORD>(setting_id::kOutputPaperSize, kSettingTypeUInt16, 267);
  Set<WORD>(setting_id::kScalePercent, kSettingTypeUInt16, 250);
  const SettingsContext context = Context();
  // The list ends with a zero. Its first id goes into the heading and the rest become lines, so
  // passing ids + 1 drops the paper size and moves the output paper into the heading.
  const WORD ids[] = {8, 262, 263, 0};
  WCHAR* text = nullptr;
  ASSERT_EQ(FormatConflictText(&text, kConflictTextScaledTooLarge, GetResourceModule(), &context, nullptr, ids), 1);
  EXPECT_EQ(Take(text),
            u"With Paper size = A4 the scaled page does not fit the paper:\n\tOutput paper size: Same as "
            u"document\n\tScaling: 250");
  ASSERT_EQ(FormatConflictText(&text, kConflictTextScaledTooSmall, GetResourceModule(), &context, nullptr, ids + 1), 1);
  EXPECT_EQ(Take(text),
            u"With Output paper size = Same as document the scaled page leaves paper unused:\n\tScaling: 250");
  EXPECT_EQ(FormatConflictText(&text, 3, GetResourceModule(), &context, nullptr, ids), 0);
  // The variable still held the text freed a moment ago, so a null here shows that the call clears
  // it for an unknown kind and leaves nothing to free.
  EXPECT_EQ(text, nullptr);
}

TEST_F(ConflictMessageTest, ConfirmationOfAListOfSettings) {
  Set<SHORT>(setting_id::kDmOrientation, kSettingTypeInt16, 2);
  const WORD ids[] = {7, 8};
  seams::QueueMessageBoxAnswer(IDOK);
  // The length is given as a count, so this list has no closing zero. OK is answered 0 and cancel
  // 8, while 1 means that no box was shown: an empty list, no model or no names.
  EXPECT_EQ(EvaluateConstraintNode(TestOwner(), model_, buffers_.devMode.data(), buffers_.settings.data(), ids, 2), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  // Only the start is compared, up to the paper size's name, because its value is whatever the
  // model's defaults contain.
  EXPECT_EQ(Boxes()[0].text.rfind(u"These settings will change:\n\tOrientation: Landscape\n\tPaper size: ", 0), 0u);
  EXPECT_EQ(Boxes()[0].style, static_cast<UINT>(MB_ICONINFORMATION | MB_OKCANCEL));
  EXPECT_EQ(Boxes()[0].caption, kCaption);
  seams::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(EvaluateConstraintNode(TestOwner(), model_, buffers_.devMode.data(), buffers_.settings.data(), ids, 2), 8);
  EXPECT_EQ(EvaluateConstraintNode(TestOwner(), model_, buffers_.devMode.data(), buffers_.settings.data(), ids, 0), 1);
  EXPECT_EQ(EvaluateConstraintNode(TestOwner(), nullptr, buffers_.devMode.data(), buffers_.settings.data(), ids, 2), 1);
  // Settings without a name give no text: nothing to confirm.
  const WORD nameless[] = {296, 321};
  EXPECT_EQ(EvaluateConstraintNode(TestOwner(), model_, buffers_.devMode.data(), buffers_.settings.data(), nameless, 2),
            1);
  // The two boxes are the confirmed and the cancelled one; the three calls answered 1 added none.
  EXPECT_EQ(Boxes().size(), 2u);
}

}  // namespace
}  // namespace pk::test
