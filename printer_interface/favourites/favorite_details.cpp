// The details tree of the favourites management dialog: the static table of
// headings and settings, the walk that turns it into tree items for one
// favourite's DEVMODE, and the formats of its lines. Every line is built in a
// buffer of kFavoriteDetailLineChars characters and cut to fit, whatever the
// lengths of the feature names, option texts and DEVMODE texts it takes.
#include "printer_interface/favourites/favorite_details.h"

#include <cstring>

#include "platform/ui/win_dialog.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/base/win_memory.h"
#include "printer_interface/favourites/favorites_state.h"
#include "printer_interface/text/measurement_text.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_value_io.h"
#include "settings/access/setting_values.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/model/model_interface.h"
#include "settings/store/favorites_store.h"
#include "settings/store/paper_margin_store.h"
#include "settings/access/setting_names.h"

namespace {

// ---- The table ------------------------------------------------------------------------------

constexpr FavoriteDetailRow S(WORD id) { return {0, id, nullptr}; }
// Pairs a setting with a heading of its own: a label above 0 is loaded as a string and takes the
// place of the model's feature name. The setting must still have a shown feature, unless the walk
// sends it to a formatter of its own.
constexpr FavoriteDetailRow L(INT label, WORD id) { return {label, id, nullptr}; }
// A row without a setting. Its setting id of 0 is what makes the walk treat it as a heading, so a
// row that reads a setting must carry a nonzero id.
constexpr FavoriteDetailRow H(INT label, const FavoriteDetailRow* children) { return {label, 0, children}; }
// Stops the walk. The tables carry no count and the walk tests only for this label, so each table
// has to end with this row; without it the walk would run past the array.
constexpr FavoriteDetailRow kEnd{kNoControl, 0, nullptr};

// A string id that also serves as a key: the walk compares heading labels with it to leave out the
// stamp branch when the stamp has no text. Renumbering the string means changing it here, not in
// the row.
constexpr INT kStampGroup = 5121;
// Also both string and key. A heading with this label has no child rows; the walk hands it to
// InsertPaperMarginItems, which makes the heading and what lies under it from the model's options.
constexpr INT kMarginsRow = 5133;
// The walk passes this constant to FormatFaceNameLine itself, so for the two face name rows the
// label stored in the row is not what reaches the line.
constexpr INT kFontLabel = 5131;
constexpr UINT kFileNotUsedString = 79;
constexpr UINT kFileChosenString = 80;

const FavoriteDetailRow kRotation[] = {S(setting_id::kOutputOrientation), S(setting_id::kImageRotate), kEnd};
const FavoriteDetailRow kAlignment[] = {S(setting_id::kAlignClass), kEnd};
// The top and bottom margins and the image offsets shift the printed image:
// they are listed with the paper margins, never with the labels.
const FavoriteDetailRow kMargins[] = {S(setting_id::kPassedOn383),  S(setting_id::kHasPaperMarginRecord),
                                      H(kMarginsRow, nullptr),      S(setting_id::kTopMargin),
                                      S(setting_id::kUnderMargin),  S(setting_id::kImageOffset1),
                                      S(setting_id::kImageOffset2), kEnd};
const FavoriteDetailRow kLayout[] = {S(setting_id::kLayoutMode),      S(setting_id::kPosterTiles),
                                     S(setting_id::kPosterOnly),      S(setting_id::kBookletVariant),
                                     S(setting_id::kBookletOnly),     S(setting_id::kBookletSheetsPerSubset),
                                     S(setting_id::kBookletGutterOn), S(setting_id::kGutterKeepsSize),
                                     S(setting_id::kGutter),          kEnd};
// Settings may stand in more than one table: kImageRotate is listed here and again under heading
// 5108, and gives a line in both places. The order of the rows is the order of the items in the
// tree.
const FavoriteDetailRow kPaperGroup[] = {S(setting_id::kApplicabilitySwitch),
                                         S(setting_id::kDmCopies),
                                         S(setting_id::kDmPaperSize),
                                         S(setting_id::kOutputPaperSize),
                                         S(setting_id::kScalePercent),
                                         S(setting_id::kLongPaperLength),
                                         S(setting_id::kDmDuplex),
                                         S(setting_id::kPagesPerSheet),
                                         S(setting_id::kPagesPerSheetCode),
                                         S(setting_id::kDmOrientation),
                                         S(setting_id::kImageRotate),
                                         S(setting_id::kPassedOn490),
                                         H(5108, kRotation),
                                         H(5109, kAlignment),
                                         H(5110, kMargins),
                                         H(5111, kLayout),
                                         kEnd};

const FavoriteDetailRow kMedia[] = {S(setting_id::kPjlPaperSizeMode), S(setting_id::kPassedOn333),
                                    S(setting_id::kPjlMediaType), kEnd};
const FavoriteDetailRow kFinishing[] = {S(setting_id::kAddedSheets), S(setting_id::kSheetStyle),
                                        S(setting_id::kPassedOn389), kEnd};
const FavoriteDetailRow kJob[] = {S(setting_id::kPrintMode),      S(setting_id::kPassedOn335),
                                  S(setting_id::kModeText),       S(setting_id::kModeNumberText),
                                  S(setting_id::kModeDigitsText), kEnd};
// kDocumentPaper is shown under string 5134 instead of its feature name; the other rows keep the
// names the model gives.
const FavoriteDetailRow kBooklet[] = {L(5134, setting_id::kDocumentPaper), S(setting_id::kReverseOrder),
                                      S(setting_id::kBindingMarginFront), S(setting_id::kBindingMarginBack), kEnd};
const FavoriteDetailRow kOutputGroup[] = {S(setting_id::kPaperSource),
                                          S(setting_id::kPjlMediaType),
                                          S(setting_id::kPassedOn438),
                                          H(5112, kMedia),
                                          H(5113, kFinishing),
                                          S(setting_id::kDuplexGateOption),
                                          S(setting_id::kPassedOn331),
                                          S(setting_id::kDmCollate),
                                          S(setting_id::kPositionSource1),
                                          S(setting_id::kPositionSource2),
                                          H(5114, kJob),
                                          H(5115, kBooklet),
                                          kEnd};

// The twelve option groups form three runs of four, and each range table takes the same place of
// every run: groups 0, 4 and 8 here, then 1, 5 and 9, then 2, 6 and 10, then 3, 7 and 11.
const FavoriteDetailRow kRangeAll[] = {S(setting_id::kOptionGroup0), S(setting_id::kOptionGroup4),
                                       S(setting_id::kOptionGroup8), kEnd};
const FavoriteDetailRow kRange2[] = {S(setting_id::kOptionGroup1), S(setting_id::kOptionGroup5),
                                     S(setting_id::kOptionGroup9), kEnd};
const FavoriteDetailRow kRange3[] = {S(setting_id::kOptionGroup2), S(setting_id::kOptionGroup6),
                                     S(setting_id::kOptionGroup10), kEnd};
const FavoriteDetailRow kRange4[] = {S(setting_id::kOptionGroup3), S(setting_id::kOptionGroup7),
                                     S(setting_id::kOptionGroup11), kEnd};
const FavoriteDetailRow kAdjustment[] = {
    S(setting_id::kOptionGroupMode), H(5130, kRangeAll), H(5127, kRange2), H(5128, kRange3), H(5129, kRange4), kEnd};
// The numbering is shifted: the first balance table reads packed colour 4, and the second, third
// and fourth read packed colours 1, 2 and 3. The bytes are listed from 0 to 2 in each.
const FavoriteDetailRow kBalance1[] = {S(setting_id::kPackedColour4Byte0), S(setting_id::kPackedColour4Byte1),
                                       S(setting_id::kPackedColour4Byte2), kEnd};
const FavoriteDetailRow kBalance2[] = {S(setting_id::kPackedColour1Byte0), S(setting_id::kPackedColour1Byte1),
                                       S(setting_id::kPackedColour1Byte2), kEnd};
const FavoriteDetailRow kBalance3[] = {S(setting_id::kPackedColour2Byte0), S(setting_id::kPackedColour2Byte1),
                                       S(setting_id::kPackedColour2Byte2), kEnd};
const FavoriteDetailRow kBalance4[] = {S(setting_id::kPackedColour3Byte0), S(setting_id::kPackedColour3Byte1),
                                       S(setting_id::kPackedColour3Byte2), kEnd};
const FavoriteDetailRow kBalance[] = {S(setting_id::kPassedOn483), H(5123, kBalance1), H(5124, kBalance2),
                                      H(5125, kBalance3),          H(5126, kBalance4), kEnd};
// The two profile rows do not go through the general formatter. The walk gives them to the file
// choice lines, which look at further settings to decide between a file name and a fixed text.
const FavoriteDetailRow kColourManagement[] = {S(setting_id::kColourCorrection), S(setting_id::kWhitePointIndex),
                                               S(setting_id::kGammaIndex),       S(setting_id::kSourceProfile),
                                               S(setting_id::kSecondProfile),    kEnd};
const FavoriteDetailRow kFurtherImage[] = {
    S(setting_id::kKind0GreyOn),        S(setting_id::kKind0GreyOutput),
    S(setting_id::kPreviewMode),        S(setting_id::kTopUnderMarginOn),
    S(setting_id::kPassedOn461),        S(setting_id::kMonochromeMode),
    S(setting_id::kPassedOn462),        S(setting_id::kPassedOn452),
    S(setting_id::kImageBitsCode),      S(setting_id::kImageOffsetOn),
    S(setting_id::kPassedOn484),        S(setting_id::kOutputModeAuto),
    S(setting_id::kPassedOn487),        S(setting_id::kPassedOn488),
    S(setting_id::kPassedOn486),        S(setting_id::kPassedOn440),
    S(setting_id::kPassedOn485),        S(setting_id::kPrintQualityAndYResolution),
    S(setting_id::kPassedOn386),        S(setting_id::kDmScale),
    S(setting_id::kColourMode),         S(setting_id::kSharpness),
    S(setting_id::kForegroundGreyMode), kEnd};
const FavoriteDetailRow kQualityGroup[] = {S(setting_id::kApplicabilitySwitch),
                                           S(setting_id::kPageModeVariant),
                                           S(setting_id::kPreviewApplicability),
                                           S(setting_id::kColourIcmMode),
                                           S(setting_id::kPassedOn390),
                                           S(setting_id::kDmICMIntent),
                                           S(setting_id::kLibraryConversionMode),
                                           H(5117, kAdjustment),
                                           H(5118, kBalance),
                                           H(5119, kColourManagement),
                                           H(5120, kFurtherImage),
                                           kEnd};

// This single row yields three items, one for each colour component, through
// InsertColorComponentItems.
const FavoriteDetailRow kStampColour[] = {S(setting_id::kLabelColour), kEnd};
// The whole table hangs below the kStampGroup heading and is left out with it when kLabelText is
// empty. The kLabelCorner row depends on kStampPerSheet as well: it gives a line only while that
// setting is 0.
const FavoriteDetailRow kStamp[] = {S(setting_id::kStampNameField),
                                    S(setting_id::kLabelText),
                                    L(kFontLabel, setting_id::kLabelFontFaceName),
                                    S(setting_id::kLabelFontHeight),
                                    S(setting_id::kLabelFontWeight),
                                    S(setting_id::kLabelFontItalic),
                                    S(setting_id::kLabelColourKey),
                                    H(5132, kStampColour),
                                    S(setting_id::kPassedOn455),
                                    S(setting_id::kLabelFrame),
                                    S(setting_id::kLabelCorner),
                                    S(setting_id::kStampPerSheet),
                                    S(setting_id::kLabelTextAngle),
                                    kEnd};
// What the printed labels take: the items turned on and the font they are
// drawn in (their corner and colour are the stamp's).
const FavoriteDetailRow kLabels[] = {S(setting_id::kLabelUserName),
                                     S(setting_id::kLabelComputerName),
                                     S(setting_id::kLabelPageNumberOn),
                                     S(setting_id::kLabelTextOn),
                                     S(setting_id::kLabelDateOn),
                                     S(setting_id::kLabelTimeOn),
                                     L(kFontLabel, setting_id::kSecondFontFaceName),
                                     S(setting_id::kSecondFontHeight),
                                     S(setting_id::kSecondFontWeight),
                                     S(setting_id::kSecondFontItalic),
                                     kEnd};
// Only the first row is dropped for an empty stamp text; the rows after it are siblings of that
// heading and are still walked.
const FavoriteDetailRow kStampGroupRows[] = {H(kStampGroup, kStamp),
                                             S(setting_id::kWithStampOnly),
                                             S(setting_id::kStoredJob),
                                             S(setting_id::kJobCopyFolder),
                                             S(setting_id::kJobCopyName),
                                             S(setting_id::kResetStatePerSheet),
                                             S(setting_id::kPassedOn340),
                                             H(5122, kLabels),
                                             kEnd};

const FavoriteDetailRow kFontGroup[] = {S(setting_id::kTrueTypeOption), S(setting_id::kDefaultDeviceFont),
                                        S(setting_id::kPassedOn385), kEnd};

// The top level of the tree. A heading is inserted before its rows are looked at, so it stays in
// the tree even when none of them gives a line.
const FavoriteDetailRow kRoot[] = {H(5102, kPaperGroup),     H(5103, kOutputGroup), H(5104, kQualityGroup),
                                   H(5105, kStampGroupRows), H(5106, kFontGroup),   kEnd};

// ---- Lines ----------------------------------------------------------------------------------

// Appends to a line of kFavoriteDetailLineChars characters, cutting what does
// not fit; the line stays terminated and a cut never splits a surrogate pair.
class DetailLine {
 public:
  // The caller keeps the buffer, which must hold kFavoriteDetailLineChars characters. Its old
  // content is dropped here, so one buffer can serve several lines in turn, as the paper margin
  // loop does.
  explicit DetailLine(WCHAR* out) : out_(out) { out_[0] = 0; }

  // A null text adds nothing. The default count is the largest size_t, so the terminator alone
  // ends the text; a given count ends it earlier but never reads beyond the terminator.
  void Add(const WCHAR* text, size_t count = static_cast<size_t>(-1)) {
    for (size_t i = 0; text && i < count && text[i]; ++i)
      if (!Put(text[i])) break;
  }
  // A text of a DEVMODE, which may sit at an odd address.
  void AddStored(const void* text) {
    const auto* at = static_cast<const BYTE*>(text);
    // Each character is copied out bytewise, because reading a WCHAR straight from an odd address
    // is not allowed everywhere. A null text skips the loop.
    for (WCHAR c; at; at += sizeof c) {
      std::memcpy(&c, at, sizeof c);
      if (c == 0 || !Put(c)) break;
    }
  }
  // An option text without what follows its last line feed (its comment).
  void AddOptionText(const WCHAR* text) {
    if (!text) return;
    // The largest size_t stands for "no line feed seen". For "A4\nnote" the length is 7 and the
    // cut is 2, so "A4" is added; without a line feed the whole text goes in.
    size_t length = 0, cut = static_cast<size_t>(-1);
    for (; text[length]; ++length)
      if (text[length] == u'\n') cut = length;
    Add(text, cut == static_cast<size_t>(-1) ? length : cut);
  }
  void AddString(UINT id) {
    // Cleared beforehand, so that a string that cannot be loaded adds nothing to the line.
    WCHAR text[kFavoriteDetailLineChars] = {};
    LoadStringW(GetPagesResourceModule(), id, text, kFavoriteDetailLineChars);
    Add(text);
  }

 private:
  // Once a character did not fit, the line is complete: nothing after the
  // cut is added.
  bool Put(WCHAR c) {
    // The flag keeps later pieces out. Without it, a character given back at the cut would leave
    // room for the first character of the next piece, which would then follow a truncated text.
    if (cut_) return false;
    // The last place is kept for the terminator. A line that is exactly full is not yet cut; only
    // a further character marks it so.
    if (used_ >= kFavoriteDetailLineChars - 1) {
      cut_ = true;
      // When the last character kept is the first half of a surrogate pair, its second half is the
      // one that did not fit, so the first half is taken back too.
      if (out_[used_ - 1] >= 0xD800 && out_[used_ - 1] <= 0xDBFF) out_[--used_] = 0;
      return false;
    }
    // The terminator is written again after every character, so the buffer is a valid string at
    // any moment and no closing step is needed.
    out_[used_++] = c;
    out_[used_] = 0;
    return true;
  }

  WCHAR* out_;
  int used_ = 0;
  bool cut_ = false;
};

// Type and value are cleared before the call, so a failed read leaves zeros behind. For a text
// setting the value carries the address of the text; the code here reads it and does not free it.
bool ReadValue(WORD id, const void* devMode, SettingValueType* type, uint64_t* value) {
  UINT size = 0;
  *value = 0;
  *type = 0;
  return GetSettingValue(id, devMode, nullptr, type, &size, value) == kSettingOk;
}

// Turns the value of a text setting back into its address. The step through uintptr_t narrows the
// 64 bits to the pointer size of the platform.
const void* TextOf(uint64_t value) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(value)); }

// A missing text counts as empty. The first character is copied out because a DEVMODE text may be
// unaligned.
bool StoredTextEmpty(const void* text) {
  WCHAR first = 0;
  if (text) std::memcpy(&first, text, sizeof first);
  return first == 0;
}

// Whether the value differs from the model's default of the setting. A
// default the model does not give counts as zero (an empty text).
bool DiffersFromDefault(DeviceModel* model, WORD id, SettingValueType type, uint64_t value) {
  ULONG_PTR fallback = 0;
  WORD defaultType = 0;
  ModelInterfaceStatus status = kModelOk;
  const bool known = GetModelDefaultValue(model, id, &fallback, &defaultType, &status) == 1;
  // Text and number defaults must not be mixed: a text default of a number setting counts as 0,
  // and a number default of a text setting as an empty text. This flag also decides whether there
  // is something to free.
  const bool textDefault = known && defaultType == kSettingTypeText;
  bool differs;
  if (type == kSettingTypeText) {
    static const WCHAR kEmpty[1] = {0};
    const void* current = TextOf(value);
    // For texts the comparison is given the addresses of the two pointers, not the texts
    // themselves, just as it is given the addresses of the two numbers in the other branch.
    const void* standard = textDefault && fallback ? reinterpret_cast<const void*>(fallback) : kEmpty;
    differs = CompareSettingValues(type, &current, &standard) != 0;
  } else {
    const uint64_t standard = known && !textDefault ? fallback : 0;
    differs = CompareSettingValues(type, &value, &standard) != 0;
  }
  // Freed only now, since the comparison above reads the default text in place.
  if (textDefault) FreeModelValue(fallback, defaultType);
  return differs;
}

// The model feature of a setting, held while a line is built. A feature
// whose name starts with "!" is hidden: its settings show no line.
struct Feature {
  // The members have their initial values before this body runs, so after a failed lookup the
  // record is null, the count is 0 and found is false.
  Feature(DeviceModel* model, WORD id) {
    ModelInterfaceStatus status = kModelOk;
    found = GetModelFeature(model, id, &kind, &count, &name, &record, &status) == 1;
  }
  // Gives back the reference taken by the lookup. The name is used only while the object lives, so
  // a line must be finished with it before the object goes out of scope.
  ~Feature() { ReleaseModelRecordRef(&record); }
  // A copy would release the same record reference a second time.
  Feature(const Feature&) = delete;
  Feature& operator=(const Feature&) = delete;
  // Stricter than found: it also rejects hidden features. A feature without a name passes, and its
  // line then begins straight with the separator.
  bool Shown() const { return found && !(name && name[0] == u'!'); }

  ModelRecord* record = nullptr;
  const WCHAR* name = nullptr;
  WORD kind = 0;
  WORD count = 0;
  bool found = false;
};

// A number or a text of a setting as the line shows it: false when the
// value has no text form.
bool AddValueText(SettingValueType type, uint64_t value, DetailLine* line) {
  // A text always succeeds, even when it is null or empty; only a number that cannot be formatted
  // gives false.
  if (type == kSettingTypeText) {
    line->AddStored(TextOf(value));
    return true;
  }
  WCHAR* number = nullptr;
  // On failure nothing has been added to the line yet, which lets a caller drop the line or try
  // another form. On success the number is a global memory block that is freed here.
  if (!FormatNumberText(&number, 0, FALSE, type, &value)) return false;
  line->Add(number);
  GlobalFree(number);
  return true;
}

// Lengths and percents show as their boxes on the pages show them: the
// lengths are stored in tenths of a millimetre (the continuous form in
// millimetres), and the line names the unit.
struct ValueUnit {
  // The decimals say how many of the stored digits lie behind the point: with 1, a stored 125
  // stands for 12.5 mm; with 0, the number is shown as it is stored.
  WORD id;
  int decimals;
  const WCHAR* unit;
};
constexpr ValueUnit kValueUnits[] = {
    {setting_id::kBindingMarginFront, 1, u" mm"},
    {setting_id::kBindingMarginBack, 1, u" mm"},
    {setting_id::kTopMargin, 1, u" mm"},
    {setting_id::kUnderMargin, 1, u" mm"},
    {setting_id::kImageOffset1, 1, u" mm"},
    {setting_id::kImageOffset2, 1, u" mm"},
    {setting_id::kLongPaperLength, 0, u" mm"},
    {setting_id::kScalePercent, 0, u" %"},
    {setting_id::kDmScale, 0, u" %"},
};

// A number with the unit its setting is shown in: false when the setting
// has none (or the value cannot be written), so the plain number stands.
bool AddValueWithUnit(WORD id, SettingValueType type, uint64_t value, DetailLine* line) {
  // The units apply to numbers only; a text is left to AddValueText.
  if (type == kSettingTypeText) return false;
  for (const ValueUnit& u : kValueUnits) {
    if (u.id != id) continue;
    if (u.decimals == 0) {
      if (!AddValueText(type, value, line)) return false;
    } else {
      WCHAR* text = nullptr;
      // Fails before the line is touched, so FormatFavoriteSettingLine can still append the plain
      // number after a false.
      if (!FormatFixedPoint(&text, u.decimals, TRUE, kFixedPointText, static_cast<LONG>(SettingNumber(value, type))))
        return false;
      line->Add(text);
      GlobalFree(text);
    }
    line->Add(u.unit);
    return true;
  }
  return false;
}

// Option n of the setting: its text and its value in a variable.
bool ReadOption(DeviceModel* model, WORD id, WORD n, ModelValue** option, WCHAR** text, ULONG_PTR* value) {
  // Options are counted from 1. After true the caller owns the option and frees it with
  // FreeModelValue; the text is not freed by itself and has to be used before the option goes.
  // After false there is nothing to free and the text must not be used.
  ModelInterfaceStatus status = kModelOk;
  *option = nullptr;
  if (!GetModelFeatureOption(model, id, n, option, &status) || !*option) return false;
  BYTE* data = nullptr;
  WORD type = 0;
  *value = 0;
  // Both steps must succeed: the option is unpacked into text, type and raw data, then the data is
  // copied into the variable by its type. Otherwise the option is released here, so that the
  // caller can just go on to the next one.
  if (UnpackModelValue(*option, &data, text, &type, nullptr) && CopyValueByType(type, value, data) == 1) return true;
  FreeModelValue(*option);
  *option = nullptr;
  return false;
}

// The line of a file choice: "*" when setting `flagId` differs from its
// default, the feature name of `nameId`, and string 80 when the file is
// chosen when printing, string 79 when none is used, else the file's name.
int FormatFileChoiceLine(DeviceModel* model, const void* devMode, WORD flagId, WORD nameId, bool chosen, bool used,
                         WORD fileId, WCHAR* text) {
  if (!text) return 0;
  // Emptied before the first check that can fail, so that a return of 0 leaves an empty text and
  // not the previous line.
  text[0] = 0;
  SettingValueType type = 0;
  uint64_t flag = 0;
  if (!model || !ReadValue(flagId, devMode, &type, &flag)) return 0;
  const Feature feature(model, nameId);
  if (!feature.Shown()) return 0;
  DetailLine line(text);
  // The mark follows flagId while the name follows nameId; the two may be different settings, as
  // they are for the second profile.
  if (DiffersFromDefault(model, flagId, type, flag)) line.Add(u"*");
  line.Add(feature.name);
  line.Add(u" : ");
  // Being chosen at print time wins over everything else: with chosen set, string 80 appears
  // whether or not a file is in use. The file setting is read only when neither fixed text
  // applies.
  if (chosen || !used) {
    line.AddString(chosen ? kFileChosenString : kFileNotUsedString);
    return 1;
  }
  uint64_t file = 0;
  if (!ReadValue(fileId, devMode, &type, &file) || !AddValueText(type, file, &line)) {
    // The mark and the name are already in the buffer at this point, so it is emptied again to
    // match the result of 0.
    text[0] = 0;
    return 0;
  }
  return 1;
}

// Items are appended after their siblings, which keeps the order of the tables. The tree view
// takes its own copy of the text during the message, so callers may reuse or drop their buffer at
// once. Without a tree the result is null.
HTREEITEM InsertItem(HWND tree, HTREEITEM parent, WCHAR* text) {
  if (!tree) return nullptr;
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.itemex.mask = TVIF_TEXT;
  insert.itemex.pszText = text;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

HWND TreeOf(HWND dialog, INT treeId) { return dialog ? GetDlgItem(dialog, treeId) : nullptr; }

constexpr BYTE kShiftJisCharset = 128;

// The face name of a Shift-JIS font record whose code page 932 bytes were
// kept one a code unit as their code page 1252 characters (the default
// stamp font's name is stored so): its bytes read back in code page 932.
// False for a name that is not such bytes; it is then shown as stored.
bool ReadBackShiftJisFace(const void* stored, WCHAR* out, int room) {
  // One place more than the 32 that are read, and all cleared, so the name is terminated even when
  // the stored one fills all 32.
  WCHAR units[33] = {};
  const auto* at = static_cast<const BYTE*>(stored);
  for (int i = 0; at && i < 32; ++i, at += sizeof(WCHAR)) {
    std::memcpy(&units[i], at, sizeof(WCHAR));
    if (!units[i]) break;
  }
  char bytes[2 * 33] = {};
  BOOL lost = FALSE;
  // A character with no counterpart in code page 1252, such as a kanji, sets lost: the name is
  // then real Unicode text and needs no reading back.
  if (WideCharToMultiByte(1252, 0, units, -1, bytes, sizeof bytes, nullptr, &lost) <= 0 || lost) return false;
  // At least one byte must be 0x80 or above. A plain name such as "Arial" has the same bytes in
  // both code pages, so false is returned and it is shown as stored.
  bool wide = false;
  for (const char* b = bytes; *b && !wide; ++b) wide = static_cast<BYTE>(*b) >= 0x80;
  // Invalid byte sequences make the conversion fail instead of giving substitute characters. For
  // example the units U+201A and U+006C become the bytes 82 6C, which code page 932 reads as the
  // one full-width letter M, U+FF2D.
  return wide && MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, -1, out, room) > 0;
}

// The line of settings LabelFontFaceName and SecondFontFaceName: a fixed label and the face name, read
// back where its record is a Shift-JIS font's (`charsetId`).
int FormatFaceNameLine(UINT label, const void* devMode, WORD charsetId, SettingValueType type, uint64_t value,
                       WCHAR* text) {
  // This line does not ask the model: it carries no "*" for a changed value, and a hidden feature
  // does not suppress it.
  DetailLine line(text);
  line.AddString(label);
  line.Add(u" : ");
  SettingValueType charsetType = 0;
  uint64_t charset = 0;
  // Room enough for any result: at most 32 bytes are read back, each gives at most one character,
  // and the terminator follows.
  WCHAR face[40] = {};
  if (type == kSettingTypeText && ReadValue(charsetId, devMode, &charsetType, &charset) &&
      charset == kShiftJisCharset && ReadBackShiftJisFace(TextOf(value), face, 40)) {
    line.Add(face);
    return 1;
  }
  // Taken for every other character set, and also when the name could not be read back. A result
  // of 0 may leave the label in the buffer; the walk then skips the row and does not show it.
  return AddValueText(type, value, &line) ? 1 : 0;
}

// The state from the context comes first; the lookup by window serves callers that have no
// context, or one without a sheet state.
SheetState* StateOf(const HandlerContext* context, HWND dialog) {
  if (context && context->sheet && context->sheet->state) return context->sheet->state;
  return GetWindowSheetState(dialog);
}

}  // namespace

// The rows are static constants, so the caller neither frees nor changes them and finds the end by
// the label of kEnd.
const FavoriteDetailRow* GetFavoriteDetailRows() { return kRoot; }

// Gives 1 with a finished line, or 0 with an empty text when there is nothing to show: no model
// feature, a hidden one, or a value that has no text. The kind of the feature decides how the
// value is written.
int FormatFavoriteSettingLine(HWND, DeviceModel* model, const FavoriteDetailRow* row, SettingValueType valueType,
                              uint64_t value, WCHAR* text) {
  if (!text) return 0;
  text[0] = 0;
  if (!row || !model) return 0;
  const WORD id = row->settingId;
  const bool differs = DiffersFromDefault(model, id, valueType, value);
  const Feature feature(model, id);
  if (!feature.Shown()) return 0;
  DetailLine line(text);
  if (differs) line.Add(u"*");
  // Rows made without a label have 0 here and take the model's name for the feature.
  if (row->label > 0) line.AddString(static_cast<UINT>(row->label));
  else line.Add(feature.name);
  line.Add(u" : ");
  switch (feature.kind) {
    case 1:
    case 2:
      // The stored value is looked up among the options and the text of the first equal one is
      // shown. If none is equal, the line still counts and ends after the separator.
      for (WORD n = 1; n <= feature.count; ++n) {
        ModelValue* option = nullptr;
        WCHAR* optionText = nullptr;
        ULONG_PTR optionValue = 0;
        // An option that cannot be read is passed over, so it does not hide a match further on.
        if (!ReadOption(model, id, n, &option, &optionText, &optionValue)) continue;
        const bool match = CompareSettingValues(valueType, &optionValue, &value) == 0;
        if (match) line.AddOptionText(optionText);
        // The option is freed in both cases, and only after its text has been copied into the
        // line; the break has to come after this.
        FreeModelValue(option);
        if (match) break;
      }
      return 1;
    case 3: {
      ModelValue* option = nullptr;
      WCHAR* optionText = nullptr;
      ULONG_PTR optionValue = 0;
      // This kind shows the text of its first option whatever the value is; the value only affects
      // the "*". If the option cannot be read, the name stands alone.
      if (ReadOption(model, id, 1, &option, &optionText, &optionValue)) {
        line.AddOptionText(optionText);
        FreeModelValue(option);
      }
      return 1;
    }
    case 4:
    case 6:
      // The form with a unit is tried first. When it gives false it has added nothing, so the
      // plain form continues the same line cleanly.
      if (AddValueWithUnit(id, valueType, value, &line) || AddValueText(valueType, value, &line)) return 1;
      text[0] = 0;
      return 0;
    default: text[0] = 0; return 0;
  }
}

// One setting supplies the mark, the name and the decision here. With kSaveToFileMode at 0 the
// line ends in string 79, otherwise in the text of kSourceProfile; string 80 cannot occur, because
// chosen is passed as false.
int FormatFileChoiceLineA(HWND, DeviceModel* model, const void* devMode, WCHAR* text) {
  uint64_t use = 0;
  SettingValueType type = 0;
  if (text) text[0] = 0;
  if (!ReadValue(setting_id::kSaveToFileMode, devMode, &type, &use)) return 0;
  return FormatFileChoiceLine(model, devMode, setting_id::kSaveToFileMode, setting_id::kSaveToFileMode, false, use != 0,
                              setting_id::kSourceProfile, text);
}

// Two settings decide. If kSameSecondProfile is not 0, the line ends in string 80; if both are 0,
// in string 79; if only kSecondProfileOn is set, in the text of kSecondProfile. The mark comes
// from the first setting and the name from the second.
int FormatFileChoiceLineB(HWND, DeviceModel* model, const void* devMode, WCHAR* text) {
  uint64_t ask = 0, use = 0;
  SettingValueType type = 0;
  if (text) text[0] = 0;
  if (!ReadValue(setting_id::kSameSecondProfile, devMode, &type, &ask) ||
      !ReadValue(setting_id::kSecondProfileOn, devMode, &type, &use))
    return 0;
  return FormatFileChoiceLine(model, devMode, setting_id::kSameSecondProfile, setting_id::kSecondProfileOn, ask != 0,
                              use != 0, setting_id::kSecondProfile, text);
}

// Inserts the items for R and G itself and leaves the line for B in text, which the walk then
// inserts like any other line. That keeps the three in order, and a caller that ignores text would
// lose the last one.
int InsertColorComponentItems(HWND dialog, DeviceModel* model, WORD settingId, uint64_t value, HTREEITEM parent,
                              INT treeId, WCHAR* text) {
  if (!text) return 0;
  text[0] = 0;
  ULONG_PTR fallback = 0;
  WORD defaultType = 0;
  ModelInterfaceStatus status = kModelOk;
  const bool known = GetModelDefaultValue(model, settingId, &fallback, &defaultType, &status) == 1;
  // A text default has no components, so it is freed and replaced by 0; otherwise its address
  // would be taken apart as a colour.
  if (known && defaultType == kSettingTypeText) {
    FreeModelValue(fallback, defaultType);
    fallback = 0;
  }
  static const WCHAR* const kLetters[3] = {u"R", u"G", u"B"};
  HWND tree = TreeOf(dialog, treeId);
  for (int c = 0; c < 3; ++c) {
    // The lowest byte is R, the next G, the third B: 0x00804020 gives R 32, G 64 and B 128. Each
    // is compared with the same byte of the default, so only the components that changed get the
    // "*".
    const DWORD component = static_cast<DWORD>(value >> (8 * c)) & 0xFF;
    const DWORD standard = static_cast<DWORD>(fallback >> (8 * c)) & 0xFF;
    WCHAR buffer[kFavoriteDetailLineChars];
    WCHAR* out = c == 2 ? text : buffer;
    DetailLine line(out);
    if (component != standard) line.Add(u"*");
    line.Add(kLetters[c]);
    line.Add(u" : ");
    AddValueText(kSettingTypeUInt32, component, &line);
    if (c < 2) InsertItem(tree, parent, out);
  }
  return 1;
}

HTREEITEM InsertMarginValueItem(HWND dialog, DeviceModel* model, WORD settingId, int32_t margin, HTREEITEM parent,
                                INT treeId) {
  const Feature feature(model, settingId);
  // Tests found and not Shown, so a margin whose feature is hidden still gets its item under the
  // paper.
  if (!feature.found) return nullptr;
  WCHAR text[kFavoriteDetailLineChars];
  DetailLine line(text);
  // Going through the unsigned 32-bit type keeps the upper half 0: a margin of -5 becomes
  // 0x00000000FFFFFFFB. The signed type is passed along with it so that the comparison knows how
  // to read the bits.
  const uint64_t value = static_cast<uint32_t>(margin);
  if (DiffersFromDefault(model, settingId, kSettingTypeSInt32, value)) line.Add(u"*");
  line.Add(feature.name);
  line.Add(u" : ");
  WCHAR* number = nullptr;
  // The margin is written with one decimal and, unlike the lines made from kValueUnits, without a
  // unit.
  if (!FormatFixedPoint(&number, 1, TRUE, kFixedPointText, margin)) return nullptr;
  line.Add(number);
  GlobalFree(number);
  return InsertItem(TreeOf(dialog, treeId), parent, text);
}

int InsertPaperMarginItems(HandlerContext* context, HWND dialog, DeviceModel* model, const void* devMode,
                           HTREEITEM parent, INT treeId) {
  SettingValueType type = 0;
  uint64_t margins = 0;
  if (!model || !ReadValue(setting_id::kHasPaperMarginRecord, devMode, &type, &margins)) return 0;
  // A setting at its default means that there are no paper margins to list: the result is 1 and
  // not even the heading is made.
  if (!DiffersFromDefault(model, setting_id::kHasPaperMarginRecord, type, margins)) return 1;
  HWND tree = TreeOf(dialog, treeId);
  WCHAR text[kFavoriteDetailLineChars];
  {
    DetailLine line(text);
    line.AddString(kMarginsRow);
  }
  // The heading is in the tree before the papers are read, so it remains there without children if
  // one of the next steps fails.
  HTREEITEM heading = InsertItem(tree, parent, text);
  if (!heading) return 0;

  WORD count = 0;
  {
    // The options of setting 8 are the papers. Only their count is needed, so the block ends here
    // to release the feature before the loop starts.
    const Feature papers(model, 8);
    if (!papers.found) return 0;
    count = papers.count;
  }
  uint64_t orientation = 0;
  if (!ReadPageSetting(context, 7, &orientation)) return 1;
  SheetState* state = StateOf(context, dialog);
  HANDLE printer = state ? state->printer : nullptr;
  WCHAR* base = nullptr;
  // The text in base is needed for every paper and belongs to this function: it is freed here
  // after a failure and below the loop otherwise. An exit added in between has to free it too.
  if (ReadModelHeaderText(model->primary, 31, 0, &base) != 0) {
    if (base) GlobalFree(base);
    return 0;
  }
  // Settings 545 to 548 show the stored fourth, third, first and second margins.
  static constexpr int kMarginOrder[4] = {3, 2, 0, 1};
  for (WORD n = 1; n <= count; ++n) {
    ModelValue* option = nullptr;
    WCHAR* optionText = nullptr;
    ULONG_PTR code = 0;
    // The list ends at the first option that cannot be read, unlike the option search in
    // FormatFavoriteSettingLine, which goes on.
    if (!ReadOption(model, 8, n, &option, &optionText, &code)) break;
    {
      DetailLine line(text);
      // The option text is added whole, including anything after a line feed.
      line.Add(optionText);
    }
    // The paper's name is in the buffer and its value in code by now, so the option is no longer
    // needed and each way out of the loop below finds it freed.
    FreeModelValue(option);
    HTREEITEM paper = InsertItem(tree, heading, text);
    int32_t caller[4] = {};
    // The paper's item is made before its margins are read. A paper whose margins cannot be read
    // therefore stays in the tree without children, and the loop ends with it.
    if (!paper || GetStoredPaperMargins(printer, static_cast<WORD>(code), caller, base,
                                        static_cast<int>(static_cast<int16_t>(orientation))) != kMarginOk)
      break;
    for (int i = 0; i < 4; ++i)
      InsertMarginValueItem(dialog, model, static_cast<WORD>(545 + i), caller[kMarginOrder[i]], paper, treeId);
  }
  // Reached after a break as well, which is why the loop leaves by break and not by return.
  GlobalFree(base);
  return 1;
}

// Walks one table and calls itself for the rows of a heading, so items are made depth first. It
// gives 0 when a setting cannot be read, which ends this table only: the caller one level up does
// not look at the result and goes on with its next row.
int InsertFavoriteDetailRows(HandlerContext* context, HWND dialog, DeviceModel* model, const void* devMode,
                             const FavoriteDetailRow* rows, HTREEITEM parent, INT treeId) {
  HWND tree = TreeOf(dialog, treeId);
  for (const FavoriteDetailRow* row = rows; row && row->label != kNoControl; ++row) {
    // Every call has its own buffer, so the walk of the children cannot disturb the line of their
    // heading.
    WCHAR text[kFavoriteDetailLineChars];
    text[0] = 0;
    if (row->settingId) {
      SettingValueType type = 0;
      uint64_t value = 0;
      // The row's own setting has to be readable even where a special formatter below reads other
      // settings instead.
      if (!ReadValue(row->settingId, devMode, &type, &value)) return 0;
      SettingValueType otherType = 0;
      uint64_t other = 0;
      int made = 0;
      switch (row->settingId) {
        case setting_id::kScalePercent:
          // The percentage is listed only while kScalingOn is not 0. In the other case made stays
          // 0 and the row is skipped.
          if (ReadValue(setting_id::kScalingOn, devMode, &otherType, &other) && other != 0)
            made = FormatFavoriteSettingLine(dialog, model, row, type, value, text);
          break;
        case setting_id::kSourceProfile: made = FormatFileChoiceLineA(dialog, model, devMode, text); break;
        case setting_id::kSecondProfile: made = FormatFileChoiceLineB(dialog, model, devMode, text); break;
        case setting_id::kLabelColour:
          // The parent is passed on because two of the three items are inserted inside this call;
          // the third comes back in text.
          made = InsertColorComponentItems(dialog, model, setting_id::kLabelColour, value, parent, treeId, text);
          break;
        case setting_id::kLabelCorner:
          if (ReadValue(setting_id::kStampPerSheet, devMode, &otherType, &other) && other == 0)
            made = FormatFavoriteSettingLine(dialog, model, row, type, value, text);
          break;
        case setting_id::kLabelFontFaceName:
          made = FormatFaceNameLine(kFontLabel, devMode, setting_id::kLabelFontCharSet, type, value, text);
          break;
        case setting_id::kSecondFontFaceName:
          made = FormatFaceNameLine(kFontLabel, devMode, setting_id::kSecondFontCharSet, type, value, text);
          break;
        default: made = FormatFavoriteSettingLine(dialog, model, row, type, value, text); break;
      }
      // Nothing to show for this row; the walk goes on with its next sibling.
      if (!made) continue;
    } else if (row->label == kMarginsRow) {
      // The call inserts its own heading and items, so the common insertion below is bypassed. Its
      // result is not used: a failure there does not stop the other rows.
      InsertPaperMarginItems(context, dialog, model, devMode, parent, treeId);
      continue;
    } else {
      // The stamp branch needs a stamp text. If the setting is unreadable, is not a text or is
      // empty, the heading is skipped together with all its rows.
      if (row->label == kStampGroup) {
        SettingValueType type = 0;
        uint64_t stampText = 0;
        if (!ReadValue(setting_id::kLabelText, devMode, &type, &stampText) || type != kSettingTypeText ||
            StoredTextEmpty(TextOf(stampText)))
          continue;
      }
      DetailLine line(text);
      line.AddString(static_cast<UINT>(row->label));
    }
    HTREEITEM item = InsertItem(tree, parent, text);
    // The children need a parent that exists: with a null parent the tree view would place them at
    // the top level. Without a tree the items are null too, so the walk does not go deeper.
    if (item && row->children) InsertFavoriteDetailRows(context, dialog, model, devMode, row->children, item, treeId);
  }
  return 1;
}

// Takes the details either from the given DEVMODE, in which case number is ignored, or from the
// stored favourite of that number. A result of 1 means that the details buffer was filled; it does
// not tell whether a tree was there or every row was read.
int ShowFavoriteDetails(HandlerContext* context, HWND dialog, DeviceModel* model, const void* devMode, INT number,
                        INT treeId) {
  SheetState* state = StateOf(context, dialog);
  FavoritesState* favorites = GetSheetFavoritesState(state);
  if (!favorites || !favorites->details) return 0;
  if (devMode) {
    // The regions may overlap, since a caller can pass the details buffer itself; memmove allows
    // that. kWorkingDevModeSize bytes are read, so the given DEVMODE must be at least that large.
    std::memmove(favorites->details, devMode, kWorkingDevModeSize);
  } else {
    // Loaded aside first, so that a favourite that cannot be read leaves the
    // buffer and the tree as they were.
    if (!context || !state) return 0;
    void* loaded = GlobalAlloc(GPTR, kWorkingDevModeSize);
    if (!loaded) return 0;
    const int read = LoadFavorite(state->printer, context->devMode, context->settings, number, loaded, nullptr, 0,
                                  nullptr, 0, nullptr);
    // The details buffer is overwritten only after a successful load, and the temporary block is
    // freed whatever the outcome.
    if (read) std::memcpy(favorites->details, loaded, kWorkingDevModeSize);
    GlobalFree(loaded);
    if (!read) return 0;
  }
  HWND tree = TreeOf(dialog, treeId);
  // The old items go only after the new data is in place; otherwise the walk below would append a
  // second set to the first.
  if (tree) SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  InsertFavoriteDetailRows(context, dialog, model, favorites->details, kRoot, TVI_ROOT, treeId);
  return 1;
}
