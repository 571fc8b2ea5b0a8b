// Every setting name against the id table: the number it stands for, the
// block that number lives in, the flag mask of flag ids, and the name text
// the tools read and show.
#include "settings/access/setting_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/access/setting_access.h"
#include "settings/access/setting_table.h"
#include "settings/settings_buffers.h"

namespace {

using pk::test::SettingsBuffers;

// Short names for the block column of the table below. The rows are sorted by id and each block
// forms one unbroken run there: ids 1 to 512 belong to this block, 513 to 544 to the next and 769
// to 1456 to the last. A new row has to go in at its place by number, because the table is later
// compared with kSettingNames position by position.
constexpr SettingBlock kDevMode = kSettingBlockDevMode;
// Settings of this block are reached through the DEVMODE buffer as well: the comparison test
// changes them there and sees the difference without passing a settings buffer.
constexpr SettingBlock kExtension = kSettingBlockExtension;
// Rows of this block are the reason why the lookup in the first test is also given the settings
// buffer and not the DEVMODE alone.
constexpr SettingBlock kPrinter = kSettingBlockPrinter;

// One row for each name, not for each id: 373 and 467 stand twice because two names share each of
// them. The first member takes the value the header gives the constant, the second the same number
// typed by hand, and the tests need that independence, so the second must never be filled from the
// constant. Both have the same type, so the compiler does not notice if they change places. The
// text is the constant's name without its leading k, as in kXResolution, 20, "XResolution".
struct NamedId {
  SettingId constant;
  SettingId id;
  SettingBlock block;
  const char* text;
};

// The expected number and block of every name, written out apart from the
// name list so that a name moved to another number fails here.
const NamedId kExpected[] = {
    {setting_id::kDmDeviceName, 1, kDevMode, "DmDeviceName"},
    {setting_id::kDmSpecVersion, 2, kDevMode, "DmSpecVersion"},
    {setting_id::kDmDriverVersion, 3, kDevMode, "DmDriverVersion"},
    {setting_id::kDmSize, 4, kDevMode, "DmSize"},
    {setting_id::kDmDriverExtra, 5, kDevMode, "DmDriverExtra"},
    {setting_id::kDmFields, 6, kDevMode, "DmFields"},
    {setting_id::kDmOrientation, 7, kDevMode, "DmOrientation"},
    {setting_id::kDmPaperSize, 8, kDevMode, "DmPaperSize"},
    {setting_id::kDmPaperLength, 9, kDevMode, "DmPaperLength"},
    {setting_id::kDmPaperWidth, 10, kDevMode, "DmPaperWidth"},
    {setting_id::kDmScale, 11, kDevMode, "DmScale"},
    {setting_id::kDmCopies, 12, kDevMode, "DmCopies"},
    {setting_id::kDmDefaultSource, 13, kDevMode, "DmDefaultSource"},
    {setting_id::kPrintQualityAndYResolution, 14, kDevMode, "PrintQualityAndYResolution"},
    {setting_id::kDmColor, 15, kDevMode, "DmColor"},
    {setting_id::kDmDuplex, 16, kDevMode, "DmDuplex"},
    {setting_id::kDmTTOption, 17, kDevMode, "DmTTOption"},
    {setting_id::kDmCollate, 18, kDevMode, "DmCollate"},
    {setting_id::kDmFormName, 19, kDevMode, "DmFormName"},
    {setting_id::kXResolution, 20, kDevMode, "XResolution"},
    {setting_id::kYResolution, 21, kDevMode, "YResolution"},
    {setting_id::kDmICMMethod, 22, kDevMode, "DmICMMethod"},
    {setting_id::kDmICMIntent, 23, kDevMode, "DmICMIntent"},
    {setting_id::kDmMediaType, 24, kDevMode, "DmMediaType"},
    {setting_id::kDmDitherType, 25, kDevMode, "DmDitherType"},
    {setting_id::kPrivateFormatVersion, 257, kDevMode, "PrivateFormatVersion"},
    {setting_id::kPrivateDriverVersion, 258, kDevMode, "PrivateDriverVersion"},
    {setting_id::kModelName, 259, kDevMode, "ModelName"},
    {setting_id::kFlagWord1, 260, kDevMode, "FlagWord1"},
    {setting_id::kFlagWord2, 261, kDevMode, "FlagWord2"},
    {setting_id::kOutputPaperSize, 262, kDevMode, "OutputPaperSize"},
    {setting_id::kScalePercent, 263, kDevMode, "ScalePercent"},
    {setting_id::kPagesPerSheetCode, 264, kDevMode, "PagesPerSheetCode"},
    {setting_id::kPaperSource, 265, kDevMode, "PaperSource"},
    {setting_id::kPassedOn266, 266, kDevMode, "PassedOn266"},
    {setting_id::kDocumentPaper, 267, kDevMode, "DocumentPaper"},
    {setting_id::kPassedOn268, 268, kDevMode, "PassedOn268"},
    {setting_id::kPassedOn269, 269, kDevMode, "PassedOn269"},
    {setting_id::kApplicabilitySwitch, 270, kDevMode, "ApplicabilitySwitch"},
    {setting_id::kPreviewApplicability, 271, kDevMode, "PreviewApplicability"},
    {setting_id::kPassedOn272, 272, kDevMode, "PassedOn272"},
    {setting_id::kOptionGroupMask, 273, kDevMode, "OptionGroupMask"},
    {setting_id::kOptionGroup0, 274, kDevMode, "OptionGroup0"},
    {setting_id::kOptionGroup1, 275, kDevMode, "OptionGroup1"},
    {setting_id::kOptionGroup2, 276, kDevMode, "OptionGroup2"},
    {setting_id::kOptionGroup3, 277, kDevMode, "OptionGroup3"},
    {setting_id::kOptionGroup4, 278, kDevMode, "OptionGroup4"},
    {setting_id::kOptionGroup5, 279, kDevMode, "OptionGroup5"},
    {setting_id::kOptionGroup6, 280, kDevMode, "OptionGroup6"},
    {setting_id::kOptionGroup7, 281, kDevMode, "OptionGroup7"},
    {setting_id::kOptionGroup8, 282, kDevMode, "OptionGroup8"},
    {setting_id::kOptionGroup9, 283, kDevMode, "OptionGroup9"},
    {setting_id::kOptionGroup10, 284, kDevMode, "OptionGroup10"},
    {setting_id::kOptionGroup11, 285, kDevMode, "OptionGroup11"},
    {setting_id::kColourCorrection, 286, kDevMode, "ColourCorrection"},
    {setting_id::kWhitePointIndex, 287, kDevMode, "WhitePointIndex"},
    {setting_id::kGammaIndex, 288, kDevMode, "GammaIndex"},
    {setting_id::kSourceProfile, 289, kDevMode, "SourceProfile"},
    {setting_id::kSecondProfile, 290, kDevMode, "SecondProfile"},
    {setting_id::kLibraryConversionMode, 291, kDevMode, "LibraryConversionMode"},
    {setting_id::kTrueTypeOption, 292, kDevMode, "TrueTypeOption"},
    {setting_id::kColourIcmMode, 293, kDevMode, "ColourIcmMode"},
    {setting_id::kOutputOrientation, 294, kDevMode, "OutputOrientation"},
    {setting_id::kPagesPerSheet, 295, kDevMode, "PagesPerSheet"},
    {setting_id::kPosterTiles, 296, kDevMode, "PosterTiles"},
    {setting_id::kStampNameField, 297, kDevMode, "StampNameField"},
    {setting_id::kStampName, 298, kDevMode, "StampName"},
    {setting_id::kLabelText, 299, kDevMode, "LabelText"},
    {setting_id::kPassedOn300, 300, kDevMode, "PassedOn300"},
    {setting_id::kLabelColour, 301, kDevMode, "LabelColour"},
    {setting_id::kLabelFrame, 302, kDevMode, "LabelFrame"},
    {setting_id::kLabelCorner, 303, kDevMode, "LabelCorner"},
    {setting_id::kLabelFont, 304, kDevMode, "LabelFont"},
    {setting_id::kLabelFontFaceName, 305, kDevMode, "LabelFontFaceName"},
    {setting_id::kLabelFontHeight, 306, kDevMode, "LabelFontHeight"},
    {setting_id::kLabelFontWeight, 307, kDevMode, "LabelFontWeight"},
    {setting_id::kLabelFontItalic, 308, kDevMode, "LabelFontItalic"},
    {setting_id::kLabelFontEscapement, 309, kDevMode, "LabelFontEscapement"},
    {setting_id::kLabelFontOrientation, 310, kDevMode, "LabelFontOrientation"},
    {setting_id::kLabelTextAngle, 311, kDevMode, "LabelTextAngle"},
    {setting_id::kLabelFontUnderline, 312, kDevMode, "LabelFontUnderline"},
    {setting_id::kLabelFontStrikeOut, 313, kDevMode, "LabelFontStrikeOut"},
    {setting_id::kLabelFontCharSet, 314, kDevMode, "LabelFontCharSet"},
    {setting_id::kLabelFontOutPrecision, 315, kDevMode, "LabelFontOutPrecision"},
    {setting_id::kLabelFontClipPrecision, 316, kDevMode, "LabelFontClipPrecision"},
    {setting_id::kLabelFontQuality, 317, kDevMode, "LabelFontQuality"},
    {setting_id::kLabelFontPitchAndFamily, 318, kDevMode, "LabelFontPitchAndFamily"},
    {setting_id::kLabelFontWidth, 319, kDevMode, "LabelFontWidth"},
    {setting_id::kPositionSource1, 320, kDevMode, "PositionSource1"},
    {setting_id::kLayoutMode, 321, kDevMode, "LayoutMode"},
    {setting_id::kBookletVariant, 322, kDevMode, "BookletVariant"},
    {setting_id::kPassedOn323, 323, kDevMode, "PassedOn323"},
    {setting_id::kGutter, 324, kDevMode, "Gutter"},
    {setting_id::kDocumentPaperFollower, 325, kDevMode, "DocumentPaperFollower"},
    {setting_id::kPositionCode1, 326, kDevMode, "PositionCode1"},
    {setting_id::kPassedOn327, 327, kDevMode, "PassedOn327"},
    {setting_id::kPassedOn328, 328, kDevMode, "PassedOn328"},
    {setting_id::kPassedOn329, 329, kDevMode, "PassedOn329"},
    {setting_id::kImageBitsCode, 330, kDevMode, "ImageBitsCode"},
    {setting_id::kPassedOn332, 332, kDevMode, "PassedOn332"},
    {setting_id::kPassedOn333, 333, kDevMode, "PassedOn333"},
    {setting_id::kPrintMode, 334, kDevMode, "PrintMode"},
    {setting_id::kPassedOn336, 336, kDevMode, "PassedOn336"},
    {setting_id::kPassedOn337, 337, kDevMode, "PassedOn337"},
    {setting_id::kPassedOn338, 338, kDevMode, "PassedOn338"},
    {setting_id::kPositionSource2, 341, kDevMode, "PositionSource2"},
    {setting_id::kPositionCode2, 344, kDevMode, "PositionCode2"},
    {setting_id::kColourMode, 345, kDevMode, "ColourMode"},
    {setting_id::kPassedOn346, 346, kDevMode, "PassedOn346"},
    {setting_id::kPassedOn348, 348, kDevMode, "PassedOn348"},
    {setting_id::kPassedOn350, 350, kDevMode, "PassedOn350"},
    {setting_id::kTopMargin, 351, kDevMode, "TopMargin"},
    {setting_id::kUnderMargin, 352, kDevMode, "UnderMargin"},
    {setting_id::kImageOffset1, 353, kDevMode, "ImageOffset1"},
    {setting_id::kImageOffset2, 354, kDevMode, "ImageOffset2"},
    {setting_id::kSharpness, 355, kDevMode, "Sharpness"},
    {setting_id::kForegroundGreyMode, 356, kDevMode, "ForegroundGreyMode"},
    {setting_id::kSecondFont, 357, kDevMode, "SecondFont"},
    {setting_id::kSecondFontFaceName, 358, kDevMode, "SecondFontFaceName"},
    {setting_id::kSecondFontHeight, 359, kDevMode, "SecondFontHeight"},
    {setting_id::kSecondFontWeight, 360, kDevMode, "SecondFontWeight"},
    {setting_id::kSecondFontItalic, 361, kDevMode, "SecondFontItalic"},
    {setting_id::kSecondFontEscapement, 362, kDevMode, "SecondFontEscapement"},
    {setting_id::kSecondFontOrientation, 363, kDevMode, "SecondFontOrientation"},
    {setting_id::kSecondFontTextAngle, 364, kDevMode, "SecondFontTextAngle"},
    {setting_id::kSecondFontUnderline, 365, kDevMode, "SecondFontUnderline"},
    {setting_id::kSecondFontStrikeOut, 366, kDevMode, "SecondFontStrikeOut"},
    {setting_id::kSecondFontCharSet, 367, kDevMode, "SecondFontCharSet"},
    {setting_id::kSecondFontOutPrecision, 368, kDevMode, "SecondFontOutPrecision"},
    {setting_id::kSecondFontClipPrecision, 369, kDevMode, "SecondFontClipPrecision"},
    {setting_id::kSecondFontQuality, 370, kDevMode, "SecondFontQuality"},
    {setting_id::kSecondFontPitchAndFamily, 371, kDevMode, "SecondFontPitchAndFamily"},
    {setting_id::kSecondFontWidth, 372, kDevMode, "SecondFontWidth"},
    {setting_id::kLongPaperLength, 373, kDevMode, "LongPaperLength"},
    {setting_id::kStampTextColour, 373, kDevMode, "StampTextColour"},
    {setting_id::kFaxSheetFile, 374, kDevMode, "FaxSheetFile"},
    {setting_id::kFaxFileName, 375, kDevMode, "FaxFileName"},
    {setting_id::kFinishProgram, 376, kDevMode, "FinishProgram"},
    {setting_id::kPassedOn377, 377, kDevMode, "PassedOn377"},
    {setting_id::kPassedOn378, 378, kDevMode, "PassedOn378"},
    {setting_id::kFaxAsOneJob, 379, kDevMode, "FaxAsOneJob"},
    {setting_id::kPassedOn380, 380, kDevMode, "PassedOn380"},
    {setting_id::kCoverSheetOnly, 381, kDevMode, "CoverSheetOnly"},
    {setting_id::kPassedOn382, 382, kDevMode, "PassedOn382"},
    {setting_id::kDefaultDeviceFont, 384, kDevMode, "DefaultDeviceFont"},
    {setting_id::kPassedOn385, 385, kDevMode, "PassedOn385"},
    {setting_id::kHasPaperMarginRecord, 387, kDevMode, "HasPaperMarginRecord"},
    {setting_id::kPjlMediaType, 388, kDevMode, "PjlMediaType"},
    {setting_id::kPassedOn389, 389, kDevMode, "PassedOn389"},
    {setting_id::kPassedOn390, 390, kDevMode, "PassedOn390"},
    {setting_id::kPassedOn391, 391, kDevMode, "PassedOn391"},
    {setting_id::kPackedColour1Byte0, 392, kDevMode, "PackedColour1Byte0"},
    {setting_id::kPackedColour1Byte1, 393, kDevMode, "PackedColour1Byte1"},
    {setting_id::kPackedColour1Byte2, 394, kDevMode, "PackedColour1Byte2"},
    {setting_id::kPackedColour2Byte0, 395, kDevMode, "PackedColour2Byte0"},
    {setting_id::kPackedColour2Byte1, 396, kDevMode, "PackedColour2Byte1"},
    {setting_id::kPackedColour2Byte2, 397, kDevMode, "PackedColour2Byte2"},
    {setting_id::kPackedColour3Byte0, 398, kDevMode, "PackedColour3Byte0"},
    {setting_id::kPackedColour3Byte1, 399, kDevMode, "PackedColour3Byte1"},
    {setting_id::kPackedColour3Byte2, 400, kDevMode, "PackedColour3Byte2"},
    {setting_id::kPackedColour4Byte0, 401, kDevMode, "PackedColour4Byte0"},
    {setting_id::kPackedColour4Byte1, 402, kDevMode, "PackedColour4Byte1"},
    {setting_id::kPackedColour4Byte2, 403, kDevMode, "PackedColour4Byte2"},
    {setting_id::kPassedOn407, 407, kDevMode, "PassedOn407"},
    {setting_id::kPassedOn408, 408, kDevMode, "PassedOn408"},
    {setting_id::kPassedOn409, 409, kDevMode, "PassedOn409"},
    {setting_id::kPassedOn410, 410, kDevMode, "PassedOn410"},
    {setting_id::kFinishMargins, 411, kDevMode, "FinishMargins"},
    {setting_id::kFinishBin, 412, kDevMode, "FinishBin"},
    {setting_id::kImageOffsetSelect, 413, kDevMode, "ImageOffsetSelect"},
    {setting_id::kPassedOn436, 436, kDevMode, "PassedOn436"},
    {setting_id::kImageRotate, 437, kDevMode, "ImageRotate"},
    {setting_id::kBlobStoreKind, 439, kDevMode, "BlobStoreKind"},
    {setting_id::kScalingOn, 449, kDevMode, "ScalingOn"},
    {setting_id::kPassedOn450, 450, kDevMode, "PassedOn450"},
    {setting_id::kReverseOrder, 451, kDevMode, "ReverseOrder"},
    {setting_id::kPassedOn452, 452, kDevMode, "PassedOn452"},
    {setting_id::kPosterOnly, 453, kDevMode, "PosterOnly"},
    {setting_id::kWithStampOnly, 454, kDevMode, "WithStampOnly"},
    {setting_id::kStampPerSheet, 456, kDevMode, "StampPerSheet"},
    {setting_id::kPassedOn457, 457, kDevMode, "PassedOn457"},
    {setting_id::kBookletOnly, 458, kDevMode, "BookletOnly"},
    {setting_id::kLabelUserName, 464, kDevMode, "LabelUserName"},
    {setting_id::kLabelUserNameCopy, 465, kDevMode, "LabelUserNameCopy"},
    {setting_id::kPassedOn466, 466, kDevMode, "PassedOn466"},
    {setting_id::kLabelTextOn, 467, kDevMode, "LabelTextOn"},
    {setting_id::kStampTextOn, 467, kDevMode, "StampTextOn"},
    {setting_id::kLabelDateOn, 468, kDevMode, "LabelDateOn"},
    {setting_id::kLabelTimeOn, 469, kDevMode, "LabelTimeOn"},
    {setting_id::kPassedOn470, 470, kDevMode, "PassedOn470"},
    {setting_id::kSaveToFileMode, 471, kDevMode, "SaveToFileMode"},
    {setting_id::kSecondProfileOn, 472, kDevMode, "SecondProfileOn"},
    {setting_id::kSameSecondProfile, 473, kDevMode, "SameSecondProfile"},
    {setting_id::kPassedOn474, 474, kDevMode, "PassedOn474"},
    {setting_id::kPreviewMode, 475, kDevMode, "PreviewMode"},
    {setting_id::kPassedOn476, 476, kDevMode, "PassedOn476"},
    {setting_id::kTopUnderMarginOn, 477, kDevMode, "TopUnderMarginOn"},
    {setting_id::kImageOffsetOn, 478, kDevMode, "ImageOffsetOn"},
    {setting_id::kMonochromeMode, 479, kDevMode, "MonochromeMode"},
    {setting_id::kLastPageFirst, 480, kDevMode, "LastPageFirst"},
    {setting_id::kPassedOn481, 481, kDevMode, "PassedOn481"},
    {setting_id::kOptionGroupMode, 482, kDevMode, "OptionGroupMode"},
    {setting_id::kPassedOn485, 485, kDevMode, "PassedOn485"},
    {setting_id::kPassedOn486, 486, kDevMode, "PassedOn486"},
    {setting_id::kPassedOn489, 489, kDevMode, "PassedOn489"},
    {setting_id::kPassedOn500, 500, kDevMode, "PassedOn500"},
    {setting_id::kPassedOn512, 512, kDevMode, "PassedOn512"},
    {setting_id::kExtensionFormatVersion, 513, kExtension, "ExtensionFormatVersion"},
    {setting_id::kPassedOn514, 514, kExtension, "PassedOn514"},
    {setting_id::kPassedOn515, 515, kExtension, "PassedOn515"},
    {setting_id::kPassedOn516, 516, kExtension, "PassedOn516"},
    {setting_id::kPassedOn517, 517, kExtension, "PassedOn517"},
    {setting_id::kPassedOn518, 518, kExtension, "PassedOn518"},
    {setting_id::kPassedOn519, 519, kExtension, "PassedOn519"},
    {setting_id::kPassedOn520, 520, kExtension, "PassedOn520"},
    {setting_id::kPassedOn521, 521, kExtension, "PassedOn521"},
    {setting_id::kPassedOn522, 522, kExtension, "PassedOn522"},
    {setting_id::kPassedOn523, 523, kExtension, "PassedOn523"},
    {setting_id::kFaxLayoutVariant, 524, kExtension, "FaxLayoutVariant"},
    {setting_id::kFaxLayoutText, 525, kExtension, "FaxLayoutText"},
    {setting_id::kFaxReplacementAddressee, 526, kExtension, "FaxReplacementAddressee"},
    {setting_id::kFaxPrefixStrings, 527, kExtension, "FaxPrefixStrings"},
    {setting_id::kPassedOn528, 528, kExtension, "PassedOn528"},
    {setting_id::kPassedOn529, 529, kExtension, "PassedOn529"},
    {setting_id::kPassedOn530, 530, kExtension, "PassedOn530"},
    {setting_id::kPassedOn531, 531, kExtension, "PassedOn531"},
    {setting_id::kPassedOn532, 532, kExtension, "PassedOn532"},
    {setting_id::kPassedOn533, 533, kExtension, "PassedOn533"},
    {setting_id::kPassedOn534, 534, kExtension, "PassedOn534"},
    {setting_id::kPassedOn535, 535, kExtension, "PassedOn535"},
    {setting_id::kPassedOn536, 536, kExtension, "PassedOn536"},
    {setting_id::kPassedOn537, 537, kExtension, "PassedOn537"},
    {setting_id::kPassedOn538, 538, kExtension, "PassedOn538"},
    {setting_id::kPassedOn539, 539, kExtension, "PassedOn539"},
    {setting_id::kPassedOn540, 540, kExtension, "PassedOn540"},
    {setting_id::kPassedOn541, 541, kExtension, "PassedOn541"},
    {setting_id::kPassedOn542, 542, kExtension, "PassedOn542"},
    {setting_id::kPassedOn543, 543, kExtension, "PassedOn543"},
    {setting_id::kPassedOn544, 544, kExtension, "PassedOn544"},
    {setting_id::kPassedOn769, 769, kPrinter, "PassedOn769"},
    {setting_id::kPassedOn771, 771, kPrinter, "PassedOn771"},
    {setting_id::kPassedOn773, 773, kPrinter, "PassedOn773"},
    {setting_id::kModelHeaderFlag, 775, kPrinter, "ModelHeaderFlag"},
    {setting_id::kPassedOn783, 783, kPrinter, "PassedOn783"},
    {setting_id::kPassedOn788, 788, kPrinter, "PassedOn788"},
    {setting_id::kPassedOn800, 800, kPrinter, "PassedOn800"},
    {setting_id::kOwnerName1, 1025, kPrinter, "OwnerName1"},
    {setting_id::kPassedOn1026, 1026, kPrinter, "PassedOn1026"},
    {setting_id::kPassedOn1028, 1028, kPrinter, "PassedOn1028"},
    {setting_id::kPassedOn1029, 1029, kPrinter, "PassedOn1029"},
    {setting_id::kPassedOn1030, 1030, kPrinter, "PassedOn1030"},
    {setting_id::kOwnerNameSource, 1031, kPrinter, "OwnerNameSource"},
    {setting_id::kPjlOutput, 1032, kPrinter, "PjlOutput"},
    {setting_id::kOutputFolderText, 1033, kPrinter, "OutputFolderText"},
    {setting_id::kPassedOn1034, 1034, kPrinter, "PassedOn1034"},
    {setting_id::kPassedOn1035, 1035, kPrinter, "PassedOn1035"},
    {setting_id::kPassedOn1036, 1036, kPrinter, "PassedOn1036"},
    {setting_id::kKeepDocumentExtension, 1037, kPrinter, "KeepDocumentExtension"},
    {setting_id::kPassedOn1038, 1038, kPrinter, "PassedOn1038"},
    {setting_id::kExistingFileAction, 1039, kPrinter, "ExistingFileAction"},
    {setting_id::kSaveAsPjl, 1040, kPrinter, "SaveAsPjl"},
    {setting_id::kPassedOn1041, 1041, kPrinter, "PassedOn1041"},
    {setting_id::kMonochromeBlackOption, 1042, kPrinter, "MonochromeBlackOption"},
    {setting_id::kOutputDpiCode, 1043, kPrinter, "OutputDpiCode"},
    {setting_id::kSheetUnit, 1044, kPrinter, "SheetUnit"},
    {setting_id::kPassedOn1046, 1046, kPrinter, "PassedOn1046"},
    {setting_id::kPassedOn1048, 1048, kPrinter, "PassedOn1048"},
    {setting_id::kPassedOn1049, 1049, kPrinter, "PassedOn1049"},
    {setting_id::kPassedOn1050, 1050, kPrinter, "PassedOn1050"},
    {setting_id::kOutputFolder, 1051, kPrinter, "OutputFolder"},
    {setting_id::kPassedOn1052, 1052, kPrinter, "PassedOn1052"},
    {setting_id::kPassedOn1053, 1053, kPrinter, "PassedOn1053"},
    {setting_id::kOwnerName2, 1054, kPrinter, "OwnerName2"},
    {setting_id::kPaperSourceSyncOff, 1055, kPrinter, "PaperSourceSyncOff"},
    {setting_id::kTakeOverDmScale, 1056, kPrinter, "TakeOverDmScale"},
    {setting_id::kPassedOn1057, 1057, kPrinter, "PassedOn1057"},
    {setting_id::kPassedOn1281, 1281, kPrinter, "PassedOn1281"},
    {setting_id::kPassedOn1282, 1282, kPrinter, "PassedOn1282"},
    {setting_id::kPassedOn1296, 1296, kPrinter, "PassedOn1296"},
    {setting_id::kPrinterBlockSize, 1297, kPrinter, "PrinterBlockSize"},
    {setting_id::kPrinterDriverVersion, 1298, kPrinter, "PrinterDriverVersion"},
    {setting_id::kOutputFileName, 1300, kPrinter, "OutputFileName"},
    {setting_id::kPrinterFormatVersion, 1307, kPrinter, "PrinterFormatVersion"},
    {setting_id::kFeatureLevel, 1308, kPrinter, "FeatureLevel"},
    {setting_id::kPassedOn1309, 1309, kPrinter, "PassedOn1309"},
    {setting_id::kPassedOn1310, 1310, kPrinter, "PassedOn1310"},
    {setting_id::kUserPaperWidth0, 1311, kPrinter, "UserPaperWidth0"},
    {setting_id::kUserPaperWidth1, 1312, kPrinter, "UserPaperWidth1"},
    {setting_id::kUserPaperWidth2, 1313, kPrinter, "UserPaperWidth2"},
    {setting_id::kUserPaperWidth3, 1314, kPrinter, "UserPaperWidth3"},
    {setting_id::kUserPaperWidth4, 1315, kPrinter, "UserPaperWidth4"},
    {setting_id::kUserPaperWidth5, 1316, kPrinter, "UserPaperWidth5"},
    {setting_id::kUserPaperWidth6, 1317, kPrinter, "UserPaperWidth6"},
    {setting_id::kUserPaperWidth7, 1318, kPrinter, "UserPaperWidth7"},
    {setting_id::kUserPaperWidth8, 1319, kPrinter, "UserPaperWidth8"},
    {setting_id::kUserPaperWidth9, 1320, kPrinter, "UserPaperWidth9"},
    {setting_id::kUserPaperLength0, 1321, kPrinter, "UserPaperLength0"},
    {setting_id::kUserPaperLength1, 1322, kPrinter, "UserPaperLength1"},
    {setting_id::kUserPaperLength2, 1323, kPrinter, "UserPaperLength2"},
    {setting_id::kUserPaperLength3, 1324, kPrinter, "UserPaperLength3"},
    {setting_id::kUserPaperLength4, 1325, kPrinter, "UserPaperLength4"},
    {setting_id::kUserPaperLength5, 1326, kPrinter, "UserPaperLength5"},
    {setting_id::kUserPaperLength6, 1327, kPrinter, "UserPaperLength6"},
    {setting_id::kUserPaperLength7, 1328, kPrinter, "UserPaperLength7"},
    {setting_id::kUserPaperLength8, 1329, kPrinter, "UserPaperLength8"},
    {setting_id::kUserPaperLength9, 1330, kPrinter, "UserPaperLength9"},
    {setting_id::kUserPaperName0, 1331, kPrinter, "UserPaperName0"},
    {setting_id::kUserPaperName1, 1332, kPrinter, "UserPaperName1"},
    {setting_id::kUserPaperName2, 1333, kPrinter, "UserPaperName2"},
    {setting_id::kUserPaperName3, 1334, kPrinter, "UserPaperName3"},
    {setting_id::kUserPaperName4, 1335, kPrinter, "UserPaperName4"},
    {setting_id::kUserPaperName5, 1336, kPrinter, "UserPaperName5"},
    {setting_id::kUserPaperName6, 1337, kPrinter, "UserPaperName6"},
    {setting_id::kUserPaperName7, 1338, kPrinter, "UserPaperName7"},
    {setting_id::kUserPaperName8, 1339, kPrinter, "UserPaperName8"},
    {setting_id::kUserPaperName9, 1340, kPrinter, "UserPaperName9"},
    {setting_id::kPassedOn1341, 1341, kPrinter, "PassedOn1341"},
    {setting_id::kPassedOn1350, 1350, kPrinter, "PassedOn1350"},
    {setting_id::kPassedOn1398, 1398, kPrinter, "PassedOn1398"},
    {setting_id::kPassedOn1399, 1399, kPrinter, "PassedOn1399"},
    {setting_id::kPassedOn1456, 1456, kPrinter, "PassedOn1456"},
};

// Ties three sources together for each row: the constant in the header, the id table behind
// LookupSettingField, and the two flag functions. The lookups use the handwritten number rather
// than the constant, so a constant that has moved is reported on its own and the block and flag
// checks still examine the intended id.
TEST(SettingNames, EveryNameStandsForItsIdInItsBlock) {
  // One untouched pair of buffers serves all the rows. Whether an id can be read may depend on
  // what the buffers hold: the comparison test makes 311 unreadable by writing 900 at 1116 alone.
  // Writing values here before the loop could therefore make the lookup fail for a reason that has
  // nothing to do with names.
  SettingsBuffers b;
  for (const NamedId& e : kExpected) {
    // Adds the row's text to any failure reported inside this pass of the loop. Without it a
    // failed check would show two bare numbers and not tell which of the many rows they came from.
    SCOPED_TRACE(e.text);
    // This failure does not end the pass, so several moved constants show up in one run. If
    // kXResolution became 21, this line would report 21 against 20 while the checks below went on
    // with id 20.
    EXPECT_EQ(e.constant, e.id);
    // 99 is not the block of any row, and the variable is set anew in each pass. A lookup that
    // reported success without storing a block would thus fail the comparison below, and could not
    // pass with the block left over from the row before, which is usually the same one.
    SettingBlock block = 99;
    // The block is the only result asked for, and the lookup has to succeed with null in the
    // places of the others. A failure here ends the whole test, since the block would then mean
    // nothing, so the rows after the first id that cannot be found are not examined until that one
    // is put right.
    ASSERT_EQ(LookupSettingField(e.id, nullptr, nullptr, nullptr, nullptr, b.devMode.data(), b.settings.data(), nullptr,
                                 nullptr, &block),
              kSettingOk);
    // Checks the block the id table gives. The next test checks the block column of kSettingNames
    // against the same expected value, so the two tables cannot drift apart without one of the
    // tests failing.
    EXPECT_EQ(block, e.block);
    // Starting from zero makes a call that returns 1 but stores no mask count as "no flag" in the
    // check below.
    uint32_t mask = 0;
    // The comparison with 1 binds tighter than the "and", so the left side is one truth value: the
    // call returned 1 and left a mask with at least one bit set. The call must stand first,
    // because the mask is read only after it has run. The check works in both directions: a flag
    // id without a usable mask fails, and so does an id that yields a mask although
    // IsSettingFlagId denies it. A return of 1 with a zero mask is accepted for an id that is no
    // flag.
    EXPECT_EQ(GetSettingFlagMask(e.id, &mask) == 1 && mask != 0, IsSettingFlagId(e.id));
  }
}

// Compares kSettingNames with the expected list row by row, then sends each name through the two
// search functions. Position counts: a name added to one table only, or at another place, fails
// here even if its id, block and text are right. Together with the test above this links constant,
// number, block and text for each name.
TEST(SettingNames, NameTableMatchesTheListAndReadsBothWays) {
  // Has to end the test on failure, because the loop runs to kSettingNameCount and uses the same
  // index in kExpected. With more names than expected rows it would read past the end of the
  // array; with fewer, the last expected rows would go unchecked without notice.
  ASSERT_EQ(kSettingNameCount, std::size(kExpected));
  // Holds strings and not char pointers, so that two rows with the same letters at different
  // addresses count as the same name. It lives outside the loop because each row is compared with
  // all the rows before it.
  std::set<std::string> texts;
  for (size_t i = 0; i < kSettingNameCount; ++i) {
    const SettingName& row = kSettingNames[i];
    // Shows the name found in kSettingNames, not the expected one. When a row is missing or out of
    // place, the trace thus tells which name stands at that position, and the text check below
    // adds the one that should.
    SCOPED_TRACE(row.name);
    // Compares with the handwritten number. The constant needs no check here, since the test above
    // has already held it against the same number.
    EXPECT_EQ(row.id, kExpected[i].id);
    EXPECT_EQ(row.block, kExpected[i].block);
    // Compares the characters. A plain equality check on two char pointers would compare
    // addresses, which may differ for equal literals.
    EXPECT_STREQ(row.name, kExpected[i].text);
    // The second part of the insert result is false when the text is already in the set. A name
    // must be unique because a search by name can return only one id. Ids are deliberately left
    // out of this rule: 373 belongs to both LongPaperLength and StampTextColour.
    EXPECT_TRUE(texts.insert(row.name).second) << "name written twice";
    // No row has id 0, the smallest being 1, so a search that reports success without storing an
    // id is caught by the comparison that follows.
    SettingId id = 0;
    // Each name must be found by its own text, including the second name of a shared id:
    // "LabelTextOn" and "StampTextOn" both have to give 467. A failed search ends the test, as
    // there would be no id to compare.
    ASSERT_TRUE(FindSettingIdByName(row.name, &id));
    EXPECT_EQ(id, row.id);
    // Must come before the next line, which hands this result on as the text to search for. Ending
    // the test here keeps a null pointer out of that search.
    ASSERT_NE(SettingNameOf(row.id), nullptr);
    // Goes from id to name and back to the id, and does not require the name to be the row's own.
    // That matters for shared ids: in the row of StampTextOn, SettingNameOf(467) gives
    // "LabelTextOn", which differs from the row's name but still leads back to 467. A direct
    // comparison of the two texts would fail for the second name of 467.
    ASSERT_TRUE(FindSettingIdByName(SettingNameOf(row.id), &id));
    EXPECT_EQ(id, row.id);
  }
}

// Covers the ways a search can miss, and the rule that a miss leaves the caller's variable alone.
// The two directions report it differently: the search by name returns false, the search by id
// returns null, so a caller has to test for null before using the text.
TEST(SettingNames, UnknownNamesAndUnnamedIdsFindNothing) {
  // Any value the searches would not store will do as a marker. 7 is itself a listed id,
  // DmOrientation, but none of the texts below is its name.
  SettingId id = 7;
  // The match is exact. In turn these are an empty text, a constant written with its leading k, a
  // name in the wrong case, a name with a blank after it, an id written as digits, and a text
  // built like a real name but not in the list. Four of them are close to XResolution or its id
  // 20, so trimming, ignoring case or accepting numbers in the search would show up here.
  for (const char* text : {"", "kXResolution", "xresolution", "XResolution ", "20", "PassedOn9999"}) {
    // The text is added to the message because this loop sets no trace, and a failure lets the
    // remaining texts run.
    EXPECT_FALSE(FindSettingIdByName(text, &id)) << text;
  }
  // One check after the loop is enough for all the searches, because they share the variable: an
  // id stored by one of them would still be there unless a later one overwrote it.
  EXPECT_EQ(id, 7);
  // 0 lies just below the first listed id, 1.
  EXPECT_EQ(SettingNameOf(0), nullptr);
  // 1306 lies inside the range of the printer ids, in the gap between 1300 and 1307. Being between
  // the smallest and the largest id is therefore no proof that an id has a name.
  EXPECT_EQ(SettingNameOf(1306), nullptr);  // listed in a feature group, but no row in the id table
  // The counterpart to the two null results above: it shows that the function does find a listed
  // id, and that the text comes back without the k of the constant.
  EXPECT_STREQ(SettingNameOf(20), "XResolution");
  // Two uses of one field: the first name is the one shown.
  EXPECT_EQ(setting_id::kLabelTextOn, setting_id::kStampTextOn);
  // LabelTextOn stands before StampTextOn in kExpected, and the table test holds kSettingNames to
  // the same order, so exchanging these two rows is not a harmless tidying: it decides which name
  // is shown. The other name stays valid for searching and still gives 467.
  EXPECT_STREQ(SettingNameOf(467), "LabelTextOn");
}

}  // namespace
