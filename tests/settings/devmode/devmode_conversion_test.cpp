// Keeping, rebuilding and converting incoming DEVMODEs and printer settings
// blocks, the conversion worker's answers, and the spooler's default
// DEVMODE in the driver's form.
#include "settings/access/setting_names.h"
#include "settings/devmode/devmode_conversion.h"

#include <algorithm>
#include <utility>

#include "settings/devmode/printer_default_devmode.h"
#include "platform/win/machine/event_log.h"
#include "sync_fixture.h"

namespace {

using pk::test::GetId;
using pk::test::GetText;
using pk::test::SetId;
using pk::test::SetText;

class Conversion : public pk::test::DefaultPrinterTest {
 protected:
  // The worker in mode 1 on the default printer; the destination is checked
  // against `expected` when given.
  int Convert(const void* source, std::vector<BYTE>* out = nullptr) {
    // The filler makes bytes the worker did not write show up when a test compares the whole
    // buffer.
    std::vector<BYTE> destination(kDriverDevModeSize, 0xCD);
    LONG size = kDriverDevModeSize;
    int result = ConvertDevModeWorker(kPrinter, source, destination.data(), &size, kConvertDevModeMode);
    // The destination has exactly the driver's size here, so the reported size must stay the same
    // whether the source was copied, converted or replaced.
    EXPECT_EQ(size, static_cast<LONG>(kDriverDevModeSize));
    if (out) *out = destination;
    return result;
  }
  // The worker's defaults: built with the printer's name.
  std::vector<BYTE> Defaults() { return DefaultDriverDevMode(); }
};

TEST_F(Conversion, OwnDevModeIsCopiedByteForByte) {
  std::vector<BYTE> source = DefaultDriverDevMode();
  SetText(setting_id::kModelName, source.data(), nullptr, u"ORVALIS pk100 COLOUR");  // letter case does not count
  SetId(setting_id::kDmCopies, source.data(), nullptr, 17);
  // A dmSize of 220 and 2408 private bytes make 2628, so this offset is among the last three
  // bytes. A copy made setting by setting, or one that stops early, would lose it.
  source[2625] = 0x5A;  // bytes without an id come along too
  std::vector<BYTE> out;
  EXPECT_EQ(Convert(source.data(), &out), kWorkerCopied);
  // The whole buffer is compared, so the model name also keeps the letter case of the source and
  // is not rewritten in the model's spelling.
  EXPECT_EQ(out, source);
}

TEST_F(Conversion, UnknownOrNewerDevModesGetTheDefaults) {
  struct Row {
    const char* what;
    SettingId id;  // 0: change nothing by id
    int value;
  } rows[] = {
      {"newer driver version", 3, kDriverVersion + 1},
      {"same driver, other private format", 257, 0x6931},
      {"other dmSize", 4, 2628},
      {"other dmSpecVersion", 2, 0x400},
  };
  // Each row changes one identity field of an otherwise matching DEVMODE. A dmSize of 2628 passes
  // CheckDevModeIdentity, but the conversion does not take such a DEVMODE over.
  for (const Row& row : rows) {
    std::vector<BYTE> source = DefaultDriverDevMode();
    // A marker that differs from the default of 1: if any part of the source were carried over,
    // the comparison with the defaults would fail.
    SetId(setting_id::kDmCopies, source.data(), nullptr, 17);
    SetId(row.id, source.data(), nullptr, row.value);
    std::vector<BYTE> out;
    EXPECT_EQ(Convert(source.data(), &out), kWorkerDefaults) << row.what;
    EXPECT_EQ(out, Defaults()) << row.what;
  }

  std::vector<BYTE> other = DefaultDriverDevMode();
  // Here the name differs in more than letter case, and that alone is enough to lose the source's
  // settings.
  SetText(setting_id::kModelName, other.data(), nullptr, u"Orvalis PK100 Mono");
  EXPECT_EQ(Convert(other.data()), kWorkerDefaults);
}

// Private parts whose size does not fit the model's: each block holds exactly
// its bytes, and the conversion gives the defaults rather than reading past it.
TEST_F(Conversion, PrivatePartsOfAnotherSizeGiveTheDefaults) {
  struct Row {
    const char* what;
    WORD extra;
    std::vector<std::pair<SettingId, int64_t>> ids;
  };
  // The third row has an older driver version and format, which would otherwise make it a
  // candidate for conversion, so its size is what rules it out.
  const Row rows[] = {
      // Too short to hold the identity.
      {"68 bytes: not classified", 68, {}},
      // The model's identity, but never copied as if it had 2408 bytes.
      {"100 bytes with the identity: not copied", 100, {}},
      {"2500 bytes of an older version: does not fit", 2500, {{3, 0x3200}, {257, 0x4005}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The block ends where its sizes say, for example at 220 + 68 = 288 bytes, so a read of the
    // full private part would leave the allocation.
    std::vector<BYTE> source(kPublicDevModeSize + row.extra);
    const std::vector<BYTE> model = DefaultDriverDevMode();
    // The shorter of the two lengths limits the copy. For 2500 private bytes the source has 2720
    // bytes and the model's DEVMODE 2628, so the last 92 stay zero.
    std::memcpy(source.data(), model.data(), std::min(source.size(), model.size()));
    for (auto [id, value] : row.ids) SetId(id, source.data(), nullptr, value);
    // Set last, because the copied head still claims the model's 2408 bytes. The sizes now
    // describe the block truthfully, and only the misfit with the model is tested.
    SetId(setting_id::kDmDriverExtra, source.data(), nullptr, row.extra);
    std::vector<BYTE> out;
    EXPECT_EQ(Convert(source.data(), &out), kWorkerDefaults);
    EXPECT_EQ(out, Defaults());
  }
}

// An older DEVMODE of the model: a lower driver version and an older private format.
std::vector<BYTE> OlderDevMode(std::vector<BYTE> source, WORD format) {
  // The driver version is held in the public part and again in the private part, and both are
  // lowered so that they agree. The vector was taken by value, so the caller's DEVMODE keeps its
  // own version.
  SetId(setting_id::kDmDriverVersion, source.data(), nullptr, 0x3100);
  SetId(setting_id::kPrivateFormatVersion, source.data(), nullptr, format);
  SetId(setting_id::kPrivateDriverVersion, source.data(), nullptr, 0x3100);
  return source;
}

TEST_F(Conversion, Format0x3001RoundsSizesAndSetsTheBinValue) {
  std::vector<BYTE> source = OlderDevMode(DefaultDriverDevMode(), 0x3001);
  SetId(setting_id::kPreviewApplicability, source.data(), nullptr, 1);
  SetId(setting_id::kBindingMarginFront, source.data(), nullptr, 1235);
  SetId(setting_id::kBindingMarginBack, source.data(), nullptr, 65533);  // rounds to the last multiple of 10 in range
  // Rounding up would give 65540, which does not fit 16 bits, so the result is 65530. The other
  // sizes round halves up: 1235 becomes 1240 and 15 becomes 20.
  SetId(setting_id::kGutter, source.data(), nullptr, 15);
  SetId(setting_id::kLibraryConversionMode, source.data(), nullptr, 3);
  SetId(setting_id::kPassedOn390, source.data(), nullptr, 5);
  SetId(setting_id::kDmCopies, source.data(), nullptr, 17);
  SetId(setting_id::kOldCollate, source.data(), nullptr, 1);
  SetId(setting_id::kOutputModeAuto, source.data(), nullptr, 1);
  std::vector<BYTE> out;
  ASSERT_EQ(Convert(source.data(), &out), kWorkerConverted);
  EXPECT_EQ(GetId(setting_id::kBindingMarginFront, out.data()), 1240);
  EXPECT_EQ(GetId(setting_id::kBindingMarginBack, out.data()), 65530);
  EXPECT_EQ(GetId(setting_id::kGutter, out.data()), 20);
  // This value is derived from the preview applicability of the source: 1 gives 150 here, and 8
  // gives 200 at the end of the test.
  EXPECT_EQ(GetId(setting_id::kPassedOn348, out.data()), 150);
  EXPECT_EQ(GetId(setting_id::kLibraryConversionMode, out.data()), 0);
  EXPECT_EQ(GetId(setting_id::kPassedOn390, out.data()), 0);
  EXPECT_EQ(GetId(setting_id::kDmCollate, out.data()), 1);  // dmCollate follows flag 450
  EXPECT_EQ(GetId(setting_id::kOutputModeAuto, out.data()), 0);
  // Settings the conversion has no rule for are carried over as they are.
  EXPECT_EQ(GetId(setting_id::kDmCopies, out.data()), 17);
  // The destination carries the current identity.
  EXPECT_EQ(GetId(setting_id::kDmDriverVersion, out.data()), kDriverVersion);
  EXPECT_EQ(GetId(setting_id::kPrivateFormatVersion, out.data()), kSettingsFormatVersion);
  EXPECT_EQ(GetId(setting_id::kPrivateDriverVersion, out.data()), kDriverVersion);

  // The same source is used again with one field changed, so the different result below comes from
  // that field alone.
  SetId(setting_id::kPreviewApplicability, source.data(), nullptr, 8);
  ASSERT_EQ(Convert(source.data(), &out), kWorkerConverted);
  EXPECT_EQ(GetId(setting_id::kPassedOn348, out.data()), 200);
}

TEST_F(Conversion, FailedStepLeavesTheDefaults) {
  // With this format a preview applicability of 2 makes a conversion step fail. The worker still
  // answers with usable defaults, and the marker of 17 copies must be gone, so fields converted
  // before the failure do not remain in the output.
  std::vector<BYTE> source = OlderDevMode(DefaultDriverDevMode(), 0x3002);
  SetId(setting_id::kPreviewApplicability, source.data(), nullptr, 2);
  SetId(setting_id::kDmCopies, source.data(), nullptr, 17);
  std::vector<BYTE> out;
  EXPECT_EQ(Convert(source.data(), &out), kWorkerDefaults);
  EXPECT_EQ(out, Defaults());
}

TEST_F(Conversion, Format0x4001ConvertsTheFormSourceAndCollate) {
  std::vector<BYTE> source = OlderDevMode(DefaultDriverDevMode(), 0x4001);
  SetId(setting_id::kDmDefaultSource, source.data(), nullptr, 263);
  // The old flag and dmCollate are set to opposite values to show which one wins: the result is 0,
  // so the old flag replaces dmCollate.
  SetId(setting_id::kOldCollate, source.data(), nullptr, 0);
  SetId(setting_id::kDmCollate, source.data(), nullptr, 1);
  SetId(setting_id::kApplicabilitySwitch, source.data(), nullptr, 3);
  SetId(setting_id::kPageModeVariant, source.data(), nullptr, 1);
  std::vector<BYTE> out;
  ASSERT_EQ(Convert(source.data(), &out), kWorkerConverted);
  // The driver's own source number 263 is replaced by the standard Windows value for choosing the
  // source by form.
  EXPECT_EQ(GetId(setting_id::kDmDefaultSource, out.data()), DMBIN_FORMSOURCE);
  EXPECT_EQ(GetId(setting_id::kDmCollate, out.data()), 0);
  EXPECT_EQ(GetId(setting_id::kApplicabilitySwitch, out.data()), 0);
  EXPECT_EQ(GetId(setting_id::kPageModeVariant, out.data()), 0);
}

TEST_F(Conversion, EarliestFormatsMapTheirLayoutCodes) {
  struct Row {
    int pagesPerSheetCode;
    int pages;
  } rows[] = {{0, 1}, {1, 2}, {2, 2}, {3, 4}, {6, 4}, {7, 1}, {200, 1}};
  // Codes 1 and 2 both give two pages, and 3 and 6 both give four. The codes 7 and 200 fall back
  // to one page per sheet, and the conversion does not fail over them.
  for (const Row& row : rows) {
    std::vector<BYTE> source = OlderDevMode(DefaultDriverDevMode(), 0x100);
    SetId(setting_id::kPagesPerSheetCode, source.data(), nullptr, row.pagesPerSheetCode);
    SetId(setting_id::kApplicabilitySwitch, source.data(), nullptr, 2);
    SetId(setting_id::kPreviewApplicability, source.data(), nullptr, 1);
    std::vector<BYTE> out;
    ASSERT_EQ(Convert(source.data(), &out), kWorkerConverted) << row.pagesPerSheetCode;
    EXPECT_EQ(GetId(setting_id::kPagesPerSheet, out.data()), row.pages) << row.pagesPerSheetCode;
    EXPECT_EQ(GetId(setting_id::kApplicabilitySwitch, out.data()), 0);
  }

  // Another early format with its own rule: a tile setting of 0 becomes 514.
  std::vector<BYTE> source = OlderDevMode(DefaultDriverDevMode(), 0x2000);
  SetId(setting_id::kPosterTiles, source.data(), nullptr, 0);
  SetId(setting_id::kPreviewApplicability, source.data(), nullptr, 8);
  // The source does not set the follower itself; it is worked out from this paper value during the
  // conversion.
  SetId(setting_id::kDocumentPaper, source.data(), nullptr, 5);
  std::vector<BYTE> out;
  ASSERT_EQ(Convert(source.data(), &out), kWorkerConverted);
  EXPECT_EQ(GetId(setting_id::kPosterTiles, out.data()), 514);
  EXPECT_EQ(GetId(setting_id::kLayoutMode, out.data()), 0);
  EXPECT_EQ(GetId(setting_id::kDocumentPaperFollower, out.data()), 1);  // the dependent setting of 267 follows
}

TEST_F(Conversion, WorkerArgumentsAndModes) {
  std::vector<BYTE> source = DefaultDriverDevMode();
  std::vector<BYTE> destination(kDriverDevModeSize);
  LONG size = 100;
  // Cleared first, so that the error code read below is known to come from the worker.
  SetLastError(0);
  EXPECT_EQ(ConvertDevModeWorker(kPrinter, source.data(), destination.data(), &size, kConvertDevModeMode),
            kWorkerTooSmall);
  // A destination that is too small is answered with the size needed, so a caller can allocate
  // that much and call again.
  EXPECT_EQ(size, static_cast<LONG>(kDriverDevModeSize));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  size = kDriverDevModeSize;
  // The 3.51 mode is refused even though the arguments are the ones that succeed in the normal
  // mode.
  EXPECT_EQ(ConvertDevModeWorker(kPrinter, source.data(), destination.data(), &size, kConvertDevMode351Mode),
            kWorkerFailed);
  SetLastError(0);
  EXPECT_EQ(ConvertDevModeWorker(kPrinter, source.data(), destination.data(), nullptr, kConvertDevModeMode),
            kWorkerFailed);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Conversion mode needs a source, while the defaults mode below is called without one.
  EXPECT_EQ(ConvertDevModeWorker(kPrinter, nullptr, destination.data(), &size, kConvertDevModeMode), kWorkerFailed);
  EXPECT_EQ(ConvertDevModeWorker(u"No such printer", source.data(), destination.data(), &size, kConvertDevModeMode),
            kWorkerFailed);

  // The driver's defaults, whatever the destination held.
  SIZE_T before = pk::seams::GlobalLiveBlocks();
  std::fill(destination.begin(), destination.end(), 0xEE);
  // The claimed size is larger than the vector, which holds only the driver's size. The worker may
  // write no more than that, and it must lower the size to what it wrote.
  size = 5000;
  EXPECT_EQ(ConvertDevModeWorker(kPrinter, nullptr, destination.data(), &size, kDriverDefaultDevModeMode),
            kWorkerDefaults);
  EXPECT_EQ(size, static_cast<LONG>(kDriverDevModeSize));
  EXPECT_EQ(destination, Defaults());
  EXPECT_EQ(GetText(setting_id::kDmDeviceName, destination.data()), kPrinter);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
  // The size is checked in the defaults mode too, although nothing is converted there.
  size = 2000;
  EXPECT_EQ(ConvertDevModeWorker(kPrinter, nullptr, destination.data(), &size, kDriverDefaultDevModeMode),
            kWorkerTooSmall);
}

TEST_F(Conversion, WithoutMemoryForTheDefaultsNothingIsHalfDone) {
  std::vector<BYTE> source = OlderDevMode(DefaultDriverDevMode(), 0x3001);
  SetId(setting_id::kPreviewApplicability, source.data(), nullptr, 1);
  std::vector<BYTE> destination(kDriverDevModeSize, 0xCD);
  SIZE_T before = pk::seams::GlobalLiveBlocks();
  pk::seams::FailAllocationsFrom(kWorkingDevModeSize);
  // Called directly and not through the worker, so the result is one of the conversion's own
  // codes. Without its working memory it fails instead of falling back to the defaults.
  EXPECT_EQ(ConvertIncomingDevMode(source.data(), destination.data(), kPrinter, model_), kConversionFailed);
  pk::seams::FailAllocationsFrom(0);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
  // The filler is intact, so a failed conversion leaves the caller's buffer as it was.
  EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](BYTE b) { return b == 0xCD; }));
  // The same source converts once memory is available, which shows that the failure above did not
  // come from the DEVMODE itself.
  EXPECT_EQ(ConvertIncomingDevMode(source.data(), destination.data(), kPrinter, model_), kConvertedFields);
}

class SettingsBlockConversion : public pk::test::DefaultPrinterTest {
 protected:
  int Convert(const std::vector<BYTE>& source, std::vector<BYTE>* out) {
    // Filling the output again on each call lets a test reuse one vector without bytes of an
    // earlier result passing for new ones.
    out->assign(kPrinterSettingsBlockSize, 0xCD);
    return ConvertIncomingSettingsBlock(source.data(), out->data(), model_);
  }
  std::vector<BYTE> DefaultBlock() {
    std::vector<BYTE> block(kPrinterSettingsBlockSize);
    // Only the settings block is built. The printer name supplies the default of dmDeviceName, and
    // no DEVMODE is asked for here.
    EXPECT_EQ(BuildDefaultSettings(model_, nullptr, block.data(), u"DummyName"), 1);
    return block;
  }
};

TEST_F(SettingsBlockConversion, KeptRebuiltOrConverted) {
  std::vector<BYTE> source = buffers_.settings;
  // A marker for settings that are carried over: it has to survive the plain copy here and the
  // field conversion further down.
  SetId(setting_id::kPassedOn1053, nullptr, source.data(), 7);
  std::vector<BYTE> out;
  EXPECT_EQ(Convert(source, &out), kCopiedUnchanged);
  EXPECT_EQ(out, source);

  // Another feature class is rebuilt even with matching versions.
  SetId(setting_id::kSettingsBlockKey, nullptr, source.data(), 0x20);
  EXPECT_EQ(Convert(source, &out), kReplacedByDefaults);
  EXPECT_EQ(out, DefaultBlock());

  struct Row {
    const char* what;
    SettingId id;
    int value;
  } rows[] = {
      {"newer driver", 1298, kDriverVersion + 1},
      {"other format", 1307, 0x6931},
  };
  for (const Row& row : rows) {
    // Starts again from the fixture's block, since the feature class was changed above and would
    // cause a rebuild by itself.
    source = buffers_.settings;
    SetId(row.id, nullptr, source.data(), row.value);
    EXPECT_EQ(Convert(source, &out), kReplacedByDefaults) << row.what;
    EXPECT_EQ(out, DefaultBlock()) << row.what;
  }

  // An older block: its bytes with the current identity, and the feature level of its class.
  source = buffers_.settings;
  SetId(setting_id::kPrinterDriverVersion, nullptr, source.data(), 0x3100);
  SetId(setting_id::kPrinterFormatVersion, nullptr, source.data(), 0x3000);
  SetId(setting_id::kPassedOn1053, nullptr, source.data(), 7);
  // The feature level and 1309 get values that must not survive. The first is set again from the
  // block's class, and the second takes the default, while 1053 keeps its 7.
  SetId(setting_id::kFeatureLevel, nullptr, source.data(), 0);
  SetId(setting_id::kPassedOn1309, nullptr, source.data(), 99);
  EXPECT_EQ(Convert(source, &out), kConvertedFields);
  EXPECT_EQ(GetId(setting_id::kPrinterDriverVersion, nullptr, out.data()), kDriverVersion);
  EXPECT_EQ(GetId(setting_id::kPrinterFormatVersion, nullptr, out.data()), kSettingsFormatVersion);
  EXPECT_EQ(GetId(setting_id::kPrinterBlockSize, nullptr, out.data()), static_cast<int64_t>(kPrinterSettingsBlockSize));
  EXPECT_EQ(GetId(setting_id::kPassedOn1053, nullptr, out.data()), 7);
  EXPECT_EQ(GetId(setting_id::kFeatureLevel, nullptr, out.data()), 0x01010501);
  EXPECT_EQ(GetId(setting_id::kPassedOn1309, nullptr, out.data()),
            GetId(setting_id::kPassedOn1309, nullptr, DefaultBlock().data()));

  // An older, shorter block keeps only its own bytes; the rest are the defaults.
  SetId(setting_id::kPrinterBlockSize, nullptr, source.data(), 1600);
  EXPECT_EQ(Convert(source, &out), kConvertedFields);
  EXPECT_EQ(GetId(setting_id::kPassedOn1053, nullptr, out.data()), 7);
  std::vector<BYTE> defaults = DefaultBlock();
  EXPECT_TRUE(std::equal(out.begin() + 1600, out.begin() + 2588, defaults.begin() + 1600));

  // One that says it is longer than the current layout does not fit.
  SetId(setting_id::kPrinterBlockSize, nullptr, source.data(), 3000);
  EXPECT_EQ(Convert(source, &out), kReplacedByDefaults);
  EXPECT_EQ(out, DefaultBlock());

  // Without memory for the conversion's defaults block the fallback builds
  // the defaults straight into the destination.
  SetId(setting_id::kPrinterBlockSize, nullptr, source.data(), kPrinterSettingsBlockSize);
  pk::seams::FailAllocationsFrom(kPrinterSettingsBlockSize);
  EXPECT_EQ(Convert(source, &out), kReplacedByDefaults);
  // Lifted before the comparison, because DefaultBlock builds its own defaults and must not run
  // into the same failure.
  pk::seams::FailAllocationsFrom(0);
  EXPECT_EQ(out, DefaultBlock());

  // Without a source or without a model there is nothing to fall back on, so the answer is a
  // failure and not the defaults.
  EXPECT_EQ(ConvertIncomingSettingsBlock(nullptr, out.data(), model_), kConversionFailed);
  EXPECT_EQ(ConvertIncomingSettingsBlock(source.data(), out.data(), nullptr), kConversionFailed);
}

class PrinterDefault : public pk::test::DefaultPrinterTest {};

TEST_F(PrinterDefault, OwnDevModeIsCopiedWithTheCallersLength) {
  std::vector<BYTE> spooled = DefaultDriverDevMode();
  SetId(setting_id::kDmCopies, spooled.data(), nullptr, 5);
  pk::test::SetSpoolerDevMode(kPrinter, spooled);
  std::vector<BYTE> destination(kWorkingDevModeSize, 0xCD);
  LONG length = kWorkingDevModeSize;
  int converted = 0;
  PRINTER_INFO_2W* info = GetPrinterDefaultDevMode(printer_, model_, destination.data(), &length, &converted);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(converted, 1);
  // The DEVMODE pointer of the returned info leads to the caller's buffer. Freeing the info
  // therefore leaves the DEVMODE in place, and the buffer has to outlive any use of that pointer.
  EXPECT_EQ(reinterpret_cast<BYTE*>(info->pDevMode), destination.data());
  EXPECT_EQ(std::u16string(info->pPrinterName), kPrinter);
  EXPECT_TRUE(std::equal(spooled.begin(), spooled.end(), destination.begin()));
  // Beyond the spooler's DEVMODE the caller's length is zeroed.
  EXPECT_TRUE(std::all_of(destination.begin() + kDriverDevModeSize, destination.end(), [](BYTE b) { return b == 0; }));
  GlobalFree(info);

  // A shorter length: only that many bytes are written.
  std::vector<BYTE> small(1000, 0xCD);
  // A DEVMODE that needs no conversion may be cut to the caller's length. The vector has exactly
  // 1000 bytes, so there is no room for more.
  length = static_cast<LONG>(small.size());
  converted = 0;
  info = GetPrinterDefaultDevMode(printer_, model_, small.data(), &length, &converted);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(converted, 1);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), spooled.begin()));
  GlobalFree(info);
}

TEST_F(PrinterDefault, OtherDevModesAreConverted) {
  // The spooler's own DEVMODE of a fresh printer: public fields only.
  std::vector<BYTE> destination(kDriverDevModeSize, 0xCD);
  LONG length = kDriverDevModeSize;
  int converted = 0;
  PRINTER_INFO_2W* info = GetPrinterDefaultDevMode(printer_, model_, destination.data(), &length, &converted);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(converted, 1);
  // The private part was missing from the spooler's DEVMODE, and the result is the complete
  // default DEVMODE of the driver.
  EXPECT_EQ(destination, DefaultDriverDevMode());
  GlobalFree(info);

  // The model's identity with a private part of 100 bytes, exactly its size.
  std::vector<BYTE> shortPrivate(kPublicDevModeSize + 100);
  // The temporary vector lives until the end of this statement, so its data can be read by the
  // copy. Only the first 320 bytes are taken.
  std::memcpy(shortPrivate.data(), DefaultDriverDevMode().data(), shortPrivate.size());
  // Makes the claimed length match the 100 private bytes, so the DEVMODE counts as whole. It is
  // still not taken over, and the 9 copies set next do not appear in the result.
  SetId(setting_id::kDmDriverExtra, shortPrivate.data(), nullptr, 100);
  SetId(setting_id::kDmCopies, shortPrivate.data(), nullptr, 9);
  pk::test::SetSpoolerDevMode(kPrinter, shortPrivate);
  std::fill(destination.begin(), destination.end(), 0xCD);
  converted = 0;
  info = GetPrinterDefaultDevMode(printer_, model_, destination.data(), &length, &converted);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(destination, DefaultDriverDevMode());
  GlobalFree(info);

  // A conversion needs a destination of the driver's size.
  length = 1000;
  converted = 0;
  EXPECT_EQ(GetPrinterDefaultDevMode(printer_, model_, destination.data(), &length, &converted), nullptr);
  EXPECT_EQ(converted, 0);
}

// A stored DEVMODE whose sizes do not describe its bytes is not handed out:
// the model's defaults stand in rather than one read past its end, and a
// warning names the store.
TEST_F(PrinterDefault, StoredDevModeThatIsNotWholeGivesTheModelsDefaults) {
  std::vector<BYTE> whole = DefaultDriverDevMode();
  // Takes the DEVMODE by value, so a case can claim other sizes while the whole one stays
  // unchanged. The sizes are written as bytes at their offsets in the structure.
  auto claim = [](std::vector<BYTE> dm, WORD size, WORD extra) {
    std::memcpy(dm.data() + offsetof(DEVMODEW, dmSize), &size, 2);
    std::memcpy(dm.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
    return dm;
  };
  std::vector<BYTE> cut(whole.begin(), whole.begin() + kPublicDevModeSize + 100);
  std::vector<BYTE> longer = whole;
  longer.resize(whole.size() + 16);
  // In the fourth case 40 + 2588 is exactly the 2628 bytes held, so the total is right and only
  // the public size gives it away. In the last, dmSize occupies bytes 68 and 69, so the data ends
  // just before dmDriverExtra.
  const std::vector<BYTE> cases[] = {
      cut,                                                     // claims 2408 private bytes, holds 100
      longer,                                                  // more bytes than it claims
      claim(whole, 0xFFFF, 0xFFFF),                            // sizes past every block
      claim(whole, 40, static_cast<WORD>(whole.size() - 40)),  // public part shorter than its head
      std::vector<BYTE>(whole.begin(), whole.begin() + 70),    // not even its sizes
  };
  for (const std::vector<BYTE>& stored : cases) {
    pk::test::SetSpoolerDevMode(kPrinter, stored);
    std::vector<BYTE> destination(kDriverDevModeSize, 0xCD);
    LONG length = kDriverDevModeSize;
    // Neither 0 nor 1, so the expected 1 must have been written by the call.
    int converted = 7;
    // Cleared for each case, because exactly one warning per stored DEVMODE is expected.
    PkClearLoggedWarnings();
    PRINTER_INFO_2W* info = GetPrinterDefaultDevMode(printer_, model_, destination.data(), &length, &converted);
    ASSERT_NE(info, nullptr) << stored.size();
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(destination, DefaultDriverDevMode()) << stored.size();
    GlobalFree(info);
    const std::vector<std::string> warnings = PkLoggedWarnings();
    // Ends the test if the list is empty, before its first entry is read.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("stored DEVMODE"), std::string::npos) << warnings[0];
  }
  // The same bytes with sizes that describe them are the printer's again.
  pk::test::SetSpoolerDevMode(kPrinter, claim(cut, kPublicDevModeSize, 100));
  std::vector<BYTE> destination(kDriverDevModeSize, 0xCD);
  LONG length = kDriverDevModeSize;
  int converted = 0;
  PRINTER_INFO_2W* info = GetPrinterDefaultDevMode(printer_, model_, destination.data(), &length, &converted);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(converted, 1);
  GlobalFree(info);
}

TEST_F(PrinterDefault, NoStoredDevModeGivesTheModelsDefaultsAndLeavesNothing) {
  // An empty vector stands for a printer without a stored DEVMODE.
  pk::test::SetSpoolerDevMode(kPrinter, {});
  std::vector<BYTE> destination(kDriverDevModeSize);
  LONG length = kDriverDevModeSize;
  int converted = 7;
  SIZE_T before = pk::seams::GlobalLiveBlocks();
  PRINTER_INFO_2W* info = GetPrinterDefaultDevMode(printer_, model_, destination.data(), &length, &converted);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(destination, DefaultDriverDevMode());
  GlobalFree(info);
  // Counted after the info has been freed, so working memory of the conversion that was still held
  // would show here.
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
  // A missing destination or a missing model gives null, unlike a missing stored DEVMODE, which
  // gives the defaults.
  EXPECT_EQ(GetPrinterDefaultDevMode(printer_, model_, nullptr, &length, &converted), nullptr);
  EXPECT_EQ(GetPrinterDefaultDevMode(printer_, nullptr, destination.data(), &length, &converted), nullptr);
}

}  // namespace
