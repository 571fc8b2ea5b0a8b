// Names of the setting ids. The list below is the one place a name is
// written: it gives the `setting_id::k...` constants and the name table that
// the tools use to read and show settings by name. An id whose use the driver
// leaves open (it only stores and passes the value on) is named kPassedOn<id>.
// An id with two uses has two names on the same number.
#pragma once

#include <cstddef>
#include <string_view>

#include "settings/access/setting_ids.h"

// X(name, id, block)
// clang-format off
#define SETTING_NAME_LIST(X) \
  /* Public DEVMODE fields. */ \
  X(kDmDeviceName, 1, kSettingBlockDevMode) \
  X(kDmSpecVersion, 2, kSettingBlockDevMode) \
  X(kDmDriverVersion, 3, kSettingBlockDevMode) \
  X(kDmSize, 4, kSettingBlockDevMode) \
  X(kDmDriverExtra, 5, kSettingBlockDevMode) \
  X(kDmFields, 6, kSettingBlockDevMode) \
  X(kDmOrientation, 7, kSettingBlockDevMode) \
  X(kDmPaperSize, 8, kSettingBlockDevMode) \
  X(kDmPaperLength, 9, kSettingBlockDevMode) \
  X(kDmPaperWidth, 10, kSettingBlockDevMode) \
  X(kDmScale, 11, kSettingBlockDevMode) \
  X(kDmCopies, 12, kSettingBlockDevMode) \
  X(kDmDefaultSource, 13, kSettingBlockDevMode) \
  /* dmPrintQuality and dmYResolution read as one 32-bit value */ \
  X(kPrintQualityAndYResolution, 14, kSettingBlockDevMode) \
  X(kDmColor, 15, kSettingBlockDevMode) \
  X(kDmDuplex, 16, kSettingBlockDevMode) \
  X(kDmTTOption, 17, kSettingBlockDevMode) \
  X(kDmCollate, 18, kSettingBlockDevMode) \
  X(kDmFormName, 19, kSettingBlockDevMode) \
  /* dmPrintQuality, the X resolution in dpi */ \
  X(kXResolution, 20, kSettingBlockDevMode) \
  /* dmYResolution */ \
  X(kYResolution, 21, kSettingBlockDevMode) \
  X(kDmICMMethod, 22, kSettingBlockDevMode) \
  X(kDmICMIntent, 23, kSettingBlockDevMode) \
  X(kDmMediaType, 24, kSettingBlockDevMode) \
  X(kDmDitherType, 25, kSettingBlockDevMode) \
  /* Private DEVMODE part: versions, flag words, paper, layout, colour and label settings. */ \
  X(kPrivateFormatVersion, 257, kSettingBlockDevMode) \
  X(kPrivateDriverVersion, 258, kSettingBlockDevMode) \
  X(kModelName, 259, kSettingBlockDevMode) \
  X(kFlagWord1, 260, kSettingBlockDevMode) \
  X(kFlagWord2, 261, kSettingBlockDevMode) \
  X(kOutputPaperSize, 262, kSettingBlockDevMode) \
  X(kScalePercent, 263, kSettingBlockDevMode) \
  X(kPagesPerSheetCode, 264, kSettingBlockDevMode) \
  X(kPaperSource, 265, kSettingBlockDevMode) \
  X(kDuplexGateOption, 266, kSettingBlockDevMode) \
  X(kDocumentPaper, 267, kSettingBlockDevMode) \
  X(kBindingMarginFront, 268, kSettingBlockDevMode) \
  X(kBindingMarginBack, 269, kSettingBlockDevMode) \
  X(kApplicabilitySwitch, 270, kSettingBlockDevMode) \
  X(kPreviewApplicability, 271, kSettingBlockDevMode) \
  X(kAdjustmentSelect, 272, kSettingBlockDevMode) \
  X(kOptionGroupMask, 273, kSettingBlockDevMode) \
  X(kOptionGroup0, 274, kSettingBlockDevMode) \
  X(kOptionGroup1, 275, kSettingBlockDevMode) \
  X(kOptionGroup2, 276, kSettingBlockDevMode) \
  X(kOptionGroup3, 277, kSettingBlockDevMode) \
  X(kOptionGroup4, 278, kSettingBlockDevMode) \
  X(kOptionGroup5, 279, kSettingBlockDevMode) \
  X(kOptionGroup6, 280, kSettingBlockDevMode) \
  X(kOptionGroup7, 281, kSettingBlockDevMode) \
  X(kOptionGroup8, 282, kSettingBlockDevMode) \
  X(kOptionGroup9, 283, kSettingBlockDevMode) \
  X(kOptionGroup10, 284, kSettingBlockDevMode) \
  /* signed density adjustment of image rows */ \
  X(kOptionGroup11, 285, kSettingBlockDevMode) \
  X(kColourCorrection, 286, kSettingBlockDevMode) \
  X(kWhitePointIndex, 287, kSettingBlockDevMode) \
  X(kGammaIndex, 288, kSettingBlockDevMode) \
  X(kSourceProfile, 289, kSettingBlockDevMode) \
  X(kSecondProfile, 290, kSettingBlockDevMode) \
  X(kLibraryConversionMode, 291, kSettingBlockDevMode) \
  X(kTrueTypeOption, 292, kSettingBlockDevMode) \
  X(kColourIcmMode, 293, kSettingBlockDevMode) \
  X(kOutputOrientation, 294, kSettingBlockDevMode) \
  X(kPagesPerSheet, 295, kSettingBlockDevMode) \
  X(kPosterTiles, 296, kSettingBlockDevMode) \
  X(kStampNameField, 297, kSettingBlockDevMode) \
  X(kStampName, 298, kSettingBlockDevMode) \
  X(kLabelText, 299, kSettingBlockDevMode) \
  X(kLabelColourKey, 300, kSettingBlockDevMode) \
  X(kLabelColour, 301, kSettingBlockDevMode) \
  X(kLabelFrame, 302, kSettingBlockDevMode) \
  X(kLabelCorner, 303, kSettingBlockDevMode) \
  /* Label font record (LOGFONTW layout) and its fields. */ \
  X(kLabelFont, 304, kSettingBlockDevMode) \
  X(kLabelFontFaceName, 305, kSettingBlockDevMode) \
  X(kLabelFontHeight, 306, kSettingBlockDevMode) \
  X(kLabelFontWeight, 307, kSettingBlockDevMode) \
  X(kLabelFontItalic, 308, kSettingBlockDevMode) \
  X(kLabelFontEscapement, 309, kSettingBlockDevMode) \
  X(kLabelFontOrientation, 310, kSettingBlockDevMode) \
  X(kLabelTextAngle, 311, kSettingBlockDevMode) \
  X(kLabelFontUnderline, 312, kSettingBlockDevMode) \
  X(kLabelFontStrikeOut, 313, kSettingBlockDevMode) \
  X(kLabelFontCharSet, 314, kSettingBlockDevMode) \
  X(kLabelFontOutPrecision, 315, kSettingBlockDevMode) \
  X(kLabelFontClipPrecision, 316, kSettingBlockDevMode) \
  X(kLabelFontQuality, 317, kSettingBlockDevMode) \
  X(kLabelFontPitchAndFamily, 318, kSettingBlockDevMode) \
  X(kLabelFontWidth, 319, kSettingBlockDevMode) \
  /* Private DEVMODE part: positions, margins and image offsets. */ \
  X(kPositionSource1, 320, kSettingBlockDevMode) \
  X(kLayoutMode, 321, kSettingBlockDevMode) \
  X(kBookletVariant, 322, kSettingBlockDevMode) \
  X(kBookletSheetsPerSubset, 323, kSettingBlockDevMode) \
  X(kGutter, 324, kSettingBlockDevMode) \
  X(kDocumentPaperFollower, 325, kSettingBlockDevMode) \
  X(kPositionCode1, 326, kSettingBlockDevMode) \
  X(kPassedOn327, 327, kSettingBlockDevMode) \
  X(kFeedHintMode, 328, kSettingBlockDevMode) \
  X(kPassedOn329, 329, kSettingBlockDevMode) \
  X(kImageBitsCode, 330, kSettingBlockDevMode) \
  X(kPjlPaperSizeMode, 332, kSettingBlockDevMode) \
  X(kPassedOn333, 333, kSettingBlockDevMode) \
  X(kPrintMode, 334, kSettingBlockDevMode) \
  X(kStoredJob, 336, kSettingBlockDevMode) \
  X(kJobCopyFolder, 337, kSettingBlockDevMode) \
  X(kJobCopyName, 338, kSettingBlockDevMode) \
  X(kPositionSource2, 341, kSettingBlockDevMode) \
  X(kPositionCode2, 344, kSettingBlockDevMode) \
  X(kColourMode, 345, kSettingBlockDevMode) \
  X(kPassedOn346, 346, kSettingBlockDevMode) \
  X(kPassedOn348, 348, kSettingBlockDevMode) \
  X(kScalerTargetResolution, 350, kSettingBlockDevMode) \
  X(kTopMargin, 351, kSettingBlockDevMode) \
  X(kUnderMargin, 352, kSettingBlockDevMode) \
  X(kImageOffset1, 353, kSettingBlockDevMode) \
  X(kImageOffset2, 354, kSettingBlockDevMode) \
  X(kSharpness, 355, kSettingBlockDevMode) \
  X(kForegroundGreyMode, 356, kSettingBlockDevMode) \
  X(kResetStatePerSheet, 339, kSettingBlockDevMode) \
  X(kPassedOn342, 342, kSettingBlockDevMode) \
  X(kPassedOn343, 343, kSettingBlockDevMode) \
  X(kPassedOn331, 331, kSettingBlockDevMode) \
  X(kPassedOn335, 335, kSettingBlockDevMode) \
  X(kPassedOn340, 340, kSettingBlockDevMode) \
  X(kModeText, 347, kSettingBlockDevMode) \
  /* Second font record and its fields. */ \
  X(kSecondFont, 357, kSettingBlockDevMode) \
  X(kSecondFontFaceName, 358, kSettingBlockDevMode) \
  X(kSecondFontHeight, 359, kSettingBlockDevMode) \
  X(kSecondFontWeight, 360, kSettingBlockDevMode) \
  X(kSecondFontItalic, 361, kSettingBlockDevMode) \
  X(kSecondFontEscapement, 362, kSettingBlockDevMode) \
  X(kSecondFontOrientation, 363, kSettingBlockDevMode) \
  X(kSecondFontTextAngle, 364, kSettingBlockDevMode) \
  X(kSecondFontUnderline, 365, kSettingBlockDevMode) \
  X(kSecondFontStrikeOut, 366, kSettingBlockDevMode) \
  X(kSecondFontCharSet, 367, kSettingBlockDevMode) \
  X(kSecondFontOutPrecision, 368, kSettingBlockDevMode) \
  X(kSecondFontClipPrecision, 369, kSettingBlockDevMode) \
  X(kSecondFontQuality, 370, kSettingBlockDevMode) \
  X(kSecondFontPitchAndFamily, 371, kSettingBlockDevMode) \
  X(kSecondFontWidth, 372, kSettingBlockDevMode) \
  /* Private DEVMODE part: fax, finishing and packed colours. */ \
  /* length of the long paper in millimetres; 0 while the poster flag is set */ \
  X(kLongPaperLength, 373, kSettingBlockDevMode) \
  X(kFaxSheetFile, 374, kSettingBlockDevMode) \
  X(kFaxFileName, 375, kSettingBlockDevMode) \
  X(kFinishProgram, 376, kSettingBlockDevMode) \
  X(kFaxCoverKind, 377, kSettingBlockDevMode) \
  X(kFaxNameFile, 378, kSettingBlockDevMode) \
  X(kFaxAsOneJob, 379, kSettingBlockDevMode) \
  X(kFaxRecipientCount, 380, kSettingBlockDevMode) \
  X(kCoverSheetOnly, 381, kSettingBlockDevMode) \
  X(kAlignClass, 382, kSettingBlockDevMode) \
  X(kDefaultDeviceFont, 384, kSettingBlockDevMode) \
  X(kPassedOn385, 385, kSettingBlockDevMode) \
  X(kHasPaperMarginRecord, 387, kSettingBlockDevMode) \
  X(kPjlMediaType, 388, kSettingBlockDevMode) \
  X(kPassedOn389, 389, kSettingBlockDevMode) \
  X(kPassedOn390, 390, kSettingBlockDevMode) \
  X(kPassedOn391, 391, kSettingBlockDevMode) \
  X(kPackedColour1Byte0, 392, kSettingBlockDevMode) \
  X(kPackedColour1Byte1, 393, kSettingBlockDevMode) \
  X(kPackedColour1Byte2, 394, kSettingBlockDevMode) \
  X(kPackedColour2Byte0, 395, kSettingBlockDevMode) \
  X(kPackedColour2Byte1, 396, kSettingBlockDevMode) \
  X(kPackedColour2Byte2, 397, kSettingBlockDevMode) \
  X(kPackedColour3Byte0, 398, kSettingBlockDevMode) \
  X(kPackedColour3Byte1, 399, kSettingBlockDevMode) \
  X(kPackedColour3Byte2, 400, kSettingBlockDevMode) \
  X(kPackedColour4Byte0, 401, kSettingBlockDevMode) \
  X(kPackedColour4Byte1, 402, kSettingBlockDevMode) \
  X(kPackedColour4Byte2, 403, kSettingBlockDevMode) \
  X(kPassedOn407, 407, kSettingBlockDevMode) \
  X(kPassedOn408, 408, kSettingBlockDevMode) \
  X(kPassedOn409, 409, kSettingBlockDevMode) \
  X(kPassedOn410, 410, kSettingBlockDevMode) \
  X(kFinishMargins, 411, kSettingBlockDevMode) \
  X(kFinishBin, 412, kSettingBlockDevMode) \
  X(kImageOffsetSelect, 413, kSettingBlockDevMode) \
  X(kModeDigitsText, 436, kSettingBlockDevMode) \
  X(kImageRotate, 437, kSettingBlockDevMode) \
  X(kBlobStoreKind, 439, kSettingBlockDevMode) \
  X(kPassedOn438, 438, kSettingBlockDevMode) \
  X(kSheetStyle, 441, kSettingBlockDevMode) \
  X(kPassedOn383, 383, kSettingBlockDevMode) \
  X(kPassedOn386, 386, kSettingBlockDevMode) \
  X(kModeNumberText, 435, kSettingBlockDevMode) \
  X(kPassedOn440, 440, kSettingBlockDevMode) \
  /* Flags, bits of the first private flag word (260). */ \
  X(kScalingOn, 449, kSettingBlockDevMode) \
  X(kOldCollate, 450, kSettingBlockDevMode) \
  X(kReverseOrder, 451, kSettingBlockDevMode) \
  X(kPassedOn452, 452, kSettingBlockDevMode) \
  X(kPosterOnly, 453, kSettingBlockDevMode) \
  X(kWithStampOnly, 454, kSettingBlockDevMode) \
  X(kStampPerSheet, 456, kSettingBlockDevMode) \
  X(kPageModeVariant, 457, kSettingBlockDevMode) \
  X(kBookletOnly, 458, kSettingBlockDevMode) \
  X(kLabelUserName, 464, kSettingBlockDevMode) \
  X(kLabelComputerName, 465, kSettingBlockDevMode) \
  X(kLabelPageNumberOn, 466, kSettingBlockDevMode) \
  /* the job label carries the label text */ \
  X(kLabelTextOn, 467, kSettingBlockDevMode) \
  /* the same flag: the stamp prints its text */ \
  X(kStampTextOn, 467, kSettingBlockDevMode) \
  X(kLabelDateOn, 468, kSettingBlockDevMode) \
  X(kLabelTimeOn, 469, kSettingBlockDevMode) \
  X(kOutputModeAuto, 470, kSettingBlockDevMode) \
  X(kSaveToFileMode, 471, kSettingBlockDevMode) \
  X(kSecondProfileOn, 472, kSettingBlockDevMode) \
  X(kSameSecondProfile, 473, kSettingBlockDevMode) \
  /* kind-0 colours that are all grey print as grey */ \
  X(kKind0GreyOn, 474, kSettingBlockDevMode) \
  X(kPreviewMode, 475, kSettingBlockDevMode) \
  /* kind-0 colours print in grey output */ \
  X(kKind0GreyOutput, 476, kSettingBlockDevMode) \
  /* the outside library applies the top and under margins */ \
  X(kTopUnderMarginOn, 477, kSettingBlockDevMode) \
  /* the same flag read by the colour code: kind-1 colours that are all grey print as grey */ \
  X(kKind1GreyOn, 477, kSettingBlockDevMode) \
  X(kImageOffsetOn, 478, kSettingBlockDevMode) \
  /* the pages' monochrome mode */ \
  X(kMonochromeMode, 479, kSettingBlockDevMode) \
  /* the same flag read by the colour code: kind-1 colours print in grey output */ \
  X(kKind1GreyOutput, 479, kSettingBlockDevMode) \
  X(kLastPageFirst, 480, kSettingBlockDevMode) \
  X(kBookletGutterOn, 459, kSettingBlockDevMode) \
  X(kGutterKeepsSize, 460, kSettingBlockDevMode) \
  X(kPassedOn461, 461, kSettingBlockDevMode) \
  X(kPassedOn462, 462, kSettingBlockDevMode) \
  X(kColourTracking, 463, kSettingBlockDevMode) \
  X(kPassedOn455, 455, kSettingBlockDevMode) \
  /* Flags, bits of the second private flag word (261). */ \
  X(kAddedSheets, 481, kSettingBlockDevMode) \
  X(kOptionGroupMode, 482, kSettingBlockDevMode) \
  X(kPassedOn485, 485, kSettingBlockDevMode) \
  X(kPassedOn486, 486, kSettingBlockDevMode) \
  /* with the fax mode, lets the job header ask for a job name */ \
  X(kAskJobNameOn, 489, kSettingBlockDevMode) \
  X(kPassedOn500, 500, kSettingBlockDevMode) \
  X(kPassedOn512, 512, kSettingBlockDevMode) \
  X(kPassedOn487, 487, kSettingBlockDevMode) \
  X(kPassedOn488, 488, kSettingBlockDevMode) \
  X(kPassedOn491, 491, kSettingBlockDevMode) \
  X(kPassedOn483, 483, kSettingBlockDevMode) \
  X(kPassedOn484, 484, kSettingBlockDevMode) \
  X(kPassedOn490, 490, kSettingBlockDevMode) \
  /* DEVMODE extension. */ \
  X(kExtensionFormatVersion, 513, kSettingBlockExtension) \
  X(kPassedOn514, 514, kSettingBlockExtension) \
  X(kPassedOn515, 515, kSettingBlockExtension) \
  X(kPassedOn516, 516, kSettingBlockExtension) \
  X(kPassedOn517, 517, kSettingBlockExtension) \
  X(kPassedOn518, 518, kSettingBlockExtension) \
  X(kPassedOn519, 519, kSettingBlockExtension) \
  X(kPassedOn520, 520, kSettingBlockExtension) \
  X(kPassedOn521, 521, kSettingBlockExtension) \
  X(kPassedOn522, 522, kSettingBlockExtension) \
  X(kPassedOn523, 523, kSettingBlockExtension) \
  X(kFaxLayoutVariant, 524, kSettingBlockExtension) \
  X(kFaxLayoutText, 525, kSettingBlockExtension) \
  X(kFaxReplacementAddressee, 526, kSettingBlockExtension) \
  /* which of two label strings the fax cover's addressee row shows (1 or 2) */ \
  X(kFaxAddresseeLabel, 527, kSettingBlockExtension) \
  X(kFaxAddresseeSecondLabel, 528, kSettingBlockExtension) \
  X(kFaxNumberPrefixOn, 529, kSettingBlockExtension) \
  X(kPassedOn530, 530, kSettingBlockExtension) \
  X(kPassedOn531, 531, kSettingBlockExtension) \
  X(kPassedOn532, 532, kSettingBlockExtension) \
  X(kPassedOn533, 533, kSettingBlockExtension) \
  X(kPassedOn534, 534, kSettingBlockExtension) \
  X(kPassedOn535, 535, kSettingBlockExtension) \
  X(kPassedOn536, 536, kSettingBlockExtension) \
  X(kPassedOn537, 537, kSettingBlockExtension) \
  X(kPassedOn538, 538, kSettingBlockExtension) \
  X(kPassedOn539, 539, kSettingBlockExtension) \
  /* the four texts of the fax cover form */ \
  X(kFaxFormText1, 540, kSettingBlockExtension) \
  X(kFaxFormText2, 541, kSettingBlockExtension) \
  X(kFaxFormText3, 542, kSettingBlockExtension) \
  X(kFaxFormText4, 543, kSettingBlockExtension) \
  X(kFaxPaper, 544, kSettingBlockExtension) \
  X(kStoredMargin4, 545, kSettingBlockExtension) \
  X(kStoredMargin3, 546, kSettingBlockExtension) \
  X(kStoredMargin1, 547, kSettingBlockExtension) \
  X(kStoredMargin2, 548, kSettingBlockExtension) \
  /* Printer flags, bits of the printer flag word. */ \
  X(kPassedOn769, 769, kSettingBlockPrinter) \
  X(kPrinterCollates, 771, kSettingBlockPrinter) \
  X(kFinisherFitted, 773, kSettingBlockPrinter) \
  X(kModelHeaderFlag, 775, kSettingBlockPrinter) \
  X(kPassedOn783, 783, kSettingBlockPrinter) \
  X(kSecondFinisherFitted, 788, kSettingBlockPrinter) \
  X(kPassedOn800, 800, kSettingBlockPrinter) \
  /* Printer settings: owner, output file and output options. */ \
  X(kOwnerName1, 1025, kSettingBlockPrinter) \
  X(kPassedOn1026, 1026, kSettingBlockPrinter) \
  X(kLayoutUsesFeatureLevel, 1028, kSettingBlockPrinter) \
  X(kFeatureLevelKey, 1029, kSettingBlockPrinter) \
  X(kColourTrackingWord, 1030, kSettingBlockPrinter) \
  X(kOwnerNameSource, 1031, kSettingBlockPrinter) \
  X(kPjlOutput, 1032, kSettingBlockPrinter) \
  X(kUserCode, 1033, kSettingBlockPrinter) \
  X(kUserCodePassword, 1034, kSettingBlockPrinter) \
  X(kPassedOn1035, 1035, kSettingBlockPrinter) \
  /* 1: the bypass tray feeds papers of feed code 3 the second way */ \
  X(kBypassTrayFeed, 1036, kSettingBlockPrinter) \
  X(kKeepDocumentExtension, 1037, kSettingBlockPrinter) \
  X(kStaplingOn, 1038, kSettingBlockPrinter) \
  X(kExistingFileAction, 1039, kSettingBlockPrinter) \
  X(kSaveAsPjl, 1040, kSettingBlockPrinter) \
  X(kSettingsBlockKey, 1041, kSettingBlockPrinter) \
  X(kMonochromeBlackOption, 1042, kSettingBlockPrinter) \
  X(kOutputDpiCode, 1043, kSettingBlockPrinter) \
  X(kSheetUnit, 1044, kSettingBlockPrinter) \
  X(kPassedOn1046, 1046, kSettingBlockPrinter) \
  X(kPassedOn1048, 1048, kSettingBlockPrinter) \
  X(kPassedOn1049, 1049, kSettingBlockPrinter) \
  X(kSaveToFileOn, 1050, kSettingBlockPrinter) \
  X(kOutputFolder, 1051, kSettingBlockPrinter) \
  X(kOwnerCode, 1052, kSettingBlockPrinter) \
  X(kPassedOn1053, 1053, kSettingBlockPrinter) \
  X(kOwnerName2, 1054, kSettingBlockPrinter) \
  X(kPaperSourceSyncOff, 1055, kSettingBlockPrinter) \
  X(kTakeOverDmScale, 1056, kSettingBlockPrinter) \
  X(kStretchNoHalftone, 1057, kSettingBlockPrinter) \
  X(kFaxNumberPrefix2, 1045, kSettingBlockPrinter) \
  X(kFaxNumberPrefix1, 1047, kSettingBlockPrinter) \
  X(kPassedOn1027, 1027, kSettingBlockPrinter) \
  /* Printer settings: header, user papers and model values. */ \
  /* the printer is a fax device (the model's default turns the fax mode on) */ \
  X(kFaxMode, 1281, kSettingBlockPrinter) \
  X(kPassedOn1282, 1282, kSettingBlockPrinter) \
  X(kPassedOn1296, 1296, kSettingBlockPrinter) \
  X(kPrinterBlockSize, 1297, kSettingBlockPrinter) \
  X(kPrinterDriverVersion, 1298, kSettingBlockPrinter) \
  X(kOutputFileName, 1300, kSettingBlockPrinter) \
  X(kPrinterFormatVersion, 1307, kSettingBlockPrinter) \
  X(kFeatureLevel, 1308, kSettingBlockPrinter) \
  X(kPassedOn1309, 1309, kSettingBlockPrinter) \
  X(kPassedOn1310, 1310, kSettingBlockPrinter) \
  X(kUserPaperWidth0, 1311, kSettingBlockPrinter) \
  X(kUserPaperWidth1, 1312, kSettingBlockPrinter) \
  X(kUserPaperWidth2, 1313, kSettingBlockPrinter) \
  X(kUserPaperWidth3, 1314, kSettingBlockPrinter) \
  X(kUserPaperWidth4, 1315, kSettingBlockPrinter) \
  X(kUserPaperWidth5, 1316, kSettingBlockPrinter) \
  X(kUserPaperWidth6, 1317, kSettingBlockPrinter) \
  X(kUserPaperWidth7, 1318, kSettingBlockPrinter) \
  X(kUserPaperWidth8, 1319, kSettingBlockPrinter) \
  X(kUserPaperWidth9, 1320, kSettingBlockPrinter) \
  X(kUserPaperLength0, 1321, kSettingBlockPrinter) \
  X(kUserPaperLength1, 1322, kSettingBlockPrinter) \
  X(kUserPaperLength2, 1323, kSettingBlockPrinter) \
  X(kUserPaperLength3, 1324, kSettingBlockPrinter) \
  X(kUserPaperLength4, 1325, kSettingBlockPrinter) \
  X(kUserPaperLength5, 1326, kSettingBlockPrinter) \
  X(kUserPaperLength6, 1327, kSettingBlockPrinter) \
  X(kUserPaperLength7, 1328, kSettingBlockPrinter) \
  X(kUserPaperLength8, 1329, kSettingBlockPrinter) \
  X(kUserPaperLength9, 1330, kSettingBlockPrinter) \
  X(kUserPaperName0, 1331, kSettingBlockPrinter) \
  X(kUserPaperName1, 1332, kSettingBlockPrinter) \
  X(kUserPaperName2, 1333, kSettingBlockPrinter) \
  X(kUserPaperName3, 1334, kSettingBlockPrinter) \
  X(kUserPaperName4, 1335, kSettingBlockPrinter) \
  X(kUserPaperName5, 1336, kSettingBlockPrinter) \
  X(kUserPaperName6, 1337, kSettingBlockPrinter) \
  X(kUserPaperName7, 1338, kSettingBlockPrinter) \
  X(kUserPaperName8, 1339, kSettingBlockPrinter) \
  X(kUserPaperName9, 1340, kSettingBlockPrinter) \
  X(kPassedOn1341, 1341, kSettingBlockPrinter) \
  X(kPassedOn1350, 1350, kSettingBlockPrinter) \
  X(kPassedOn1398, 1398, kSettingBlockPrinter) \
  X(kPassedOn1399, 1399, kSettingBlockPrinter) \
  X(kPassedOn1418, 1418, kSettingBlockPrinter) \
  X(kPassedOn1456, 1456, kSettingBlockPrinter)

// clang-format on

namespace setting_id {
#define SETTING_NAME_CONSTANT(name, id, block) constexpr SettingId name = id;
SETTING_NAME_LIST(SETTING_NAME_CONSTANT)
#undef SETTING_NAME_CONSTANT
}  // namespace setting_id

struct SettingName {
  SettingId id;
  SettingBlock block;
  const char* name;  // without the constant's leading k, e.g. "XResolution"
};

// Every named id in id order; an id with two names has two rows.
extern const SettingName kSettingNames[];
extern const size_t kSettingNameCount;

// The id of a name as written without the leading k ("XResolution"); false
// for an unknown name.
bool FindSettingIdByName(std::string_view name, SettingId* id);
// The first name of an id, or null for an unnamed id.
const char* SettingNameOf(SettingId id);
