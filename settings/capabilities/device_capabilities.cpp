// The capability table and its handlers: fixed answers, answers from the
// DEVMODE or the model's header, and the paper, bin and resolution lists
// written in the layouts DeviceCapabilities gives them.
#include "settings/capabilities/device_capabilities.h"

#include <algorithm>
#include <cstring>

#include "platform/win/base/win_owned.h"
#include "platform/win/windows.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/access/setting_values.h"
#include "settings/devmode/devmode_buffer.h"
#include "settings/model/model_queries.h"
#include "settings/services/os_version.h"

namespace {

// Answers one capability question per call: CallCapabilityHandler finds the row for the index and
// passes its arguments unchanged to that row's handler. Most handlers first test the flags to
// learn which of model, DEVMODE and settings they may use, then either refuse with kUnsupported or
// fall back to a constant. The paper, bin and resolution answers are built as temporary lists,
// then copied into the packed layout the caller expects. No buffer size is passed, so the caller
// must have sized the output from an earlier call with a null output. Nothing is kept between
// calls.
constexpr LONG kUnsupported = -1;
constexpr LONG kFieldsWithoutAnything = 0x1FF03;
constexpr LONG kCopiesWithoutModel = 999;
constexpr LONG kSpecVersion = 0x500;
constexpr LONG kDriverVersion = 0x3204;
// Both the DC_SIZE answer without a DEVMODE and the amount AnswerDriverExtra subtracts, so the two
// answers add up to the whole buffer.
constexpr LONG kPublicDevModeBytes = 220;
constexpr WORD kRequestedFields = 2;
constexpr DWORD kDevModeBufferMode = 1;
constexpr WORD kHeaderColorKind = 5;
constexpr WORD kHeaderPagesPerMinute = 16;
constexpr DWORD kFieldsColorBit = 0x10;
// A paper of this code keeps a length of exactly kUnlimitedLength.
constexpr WORD kRollPaperCode = 317;
constexpr LONG kUnlimitedLength = 10000;
constexpr LONG kLongestLength = 150000;

// All needed bits must be set, not just one: flags 3 against kCapabilityAll (7) gives 3, which is
// not 7, so the answer is false.
bool Has(WORD flags, WORD needed) { return (flags & needed) == needed; }

// A setting as a number; false when it cannot be read.
bool ReadNumber(const void* devMode, const void* settings, SettingId id, uint32_t* number) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  if (GetSettingValue(id, devMode, settings, &type, &size, &value) != kSettingOk) return false;
  *number = ReadValueAsUInt32(type, &value);
  return true;
}

// Copies at most `chars` characters of a text into a field of `chars`
// characters, zero-filled behind the text.
void PutNameField(WCHAR* field, const WCHAR* text, int chars) {
  int n = 0;
  // A text of `chars` characters or more fills the field with no terminating zero, so readers must
  // stop at the field width. A null text leaves the whole field zero.
  for (; text && n < chars && text[n]; ++n) field[n] = text[n];
  for (; n < chars; ++n) field[n] = 0;
}

// The paper list of the current settings: its entries and count, or -1.
struct PaperList {
  // Owned, and freed by the destructor, so handlers can return from anywhere. Pass the struct by
  // pointer; a copy would free the same block twice.
  PaperListEntry* entries = nullptr;
  int count = -1;
  ~PaperList() {
    if (entries) GlobalFree(entries);
  }
};

// Allocates room for every paper option, because BuildPaperList may drop some but the number it
// keeps is not known beforehand. On any failure the count is 0 or below, which is the only thing
// callers need to test.
void LoadPaperList(HANDLE printer, void* devMode, void* settings, DeviceModel* model, PaperList* list) {
  WORD options = GetPaperOptionCount(model);
  if (options == 0) return;
  // GPTR zeroes the block, which BuildPaperList requires of the entries it is given.
  list->entries = static_cast<PaperListEntry*>(GlobalAlloc(GPTR, sizeof(PaperListEntry) * options));
  if (!list->entries) return;
  list->count = BuildPaperList(printer, devMode, settings, model, list->entries);
  // A count above the allocated room is turned into a failure, so the loops over the entries stay
  // within the block.
  if (list->count > options) list->count = -1;
}

}  // namespace

// Several indexes share a handler, which tells them apart by the index it receives again. Keep
// kCapabilityRowCount equal to the number of rows: a larger value would add zeroed rows with a
// null handler that index 0 would match.
const CapabilityRow kCapabilityTable[kCapabilityRowCount] = {
    {DC_PAPERNAMES, &AnswerPapers},       {DC_PAPERSIZE, &AnswerPapers},
    {DC_PAPERS, &AnswerPapers},           {DC_BINS, &AnswerBins},
    {DC_BINNAMES, &AnswerBins},           {DC_ENUMRESOLUTIONS, &AnswerResolutions},
    {DC_TRUETYPE, &AnswerTrueType},       {DC_VERSION, &AnswerSpecVersion},
    {DC_DRIVER, &AnswerDriverVersion},    {DC_SIZE, &AnswerDevModeSize},
    {DC_EXTRA, &AnswerDriverExtra},       {DC_FIELDS, &AnswerFields},
    {DC_COPIES, &AnswerCopies},           {DC_DUPLEX, &AnswerDuplex},
    {DC_ORIENTATION, &AnswerOrientation}, {DC_FILEDEPENDENCIES, &AnswerFileDependencies},
    {DC_MINEXTENT, &AnswerExtent},        {DC_MAXEXTENT, &AnswerExtent},
    {DC_COLORDEVICE, &AnswerColorDevice}, {DC_MEDIAREADY, &AnswerMediaReady},
    {DC_PRINTRATE, &AnswerPrintRate},     {DC_PRINTRATEPPM, &AnswerPrintRate},
    {DC_PRINTRATEUNIT, &AnswerPrintRate}, {DC_STAPLE, &AnswerStaple},
    {DC_COLLATE, &AnswerCollate},
};

LONG CallCapabilityHandler(HANDLE printer, WORD index, void* output, WORD flags, void* devMode, void* settings,
                           DeviceModel* model) {
  for (const CapabilityRow& row : kCapabilityTable)
    if (row.index == index) return row.handler(printer, index, output, flags, devMode, settings, model);
  return kUnsupported;
}

// The settings block is passed as null, so use this only for settings that live in the DEVMODE. A
// failed read and a stored 0 look the same to the caller.
WORD GetDevModeWord(const void* devMode, SettingId id) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  if (GetSettingValue(id, devMode, nullptr, &type, &size, &value) != kSettingOk) return 0;
  return static_cast<WORD>(ReadValueAsUInt32(type, &value));
}

LONG AnswerPapers(HANDLE printer, WORD index, void* output, WORD flags, void* devMode, void* settings,
                  DeviceModel* model) {
  if (!Has(flags, kCapabilityAll)) return kUnsupported;
  if (!output) {
    // The count alone needs no allocation. Both 0 and kPaperListNoForms end up as kUnsupported.
    int count = BuildPaperList(printer, devMode, settings, model, nullptr);
    return count > 0 ? count : kUnsupported;
  }
  PaperList list;
  LoadPaperList(printer, devMode, settings, model, &list);
  if (list.count <= 0) return kUnsupported;
  for (int n = 0; n < list.count; ++n) {
    const PaperListEntry& paper = list.entries[n];
    switch (index) {
      case DC_PAPERS: {
        WORD code = paper.code;
        // Codes are packed as 16-bit values, so entry 2 starts at byte 4. Copying bytes makes no
        // demand on the alignment of the output.
        memcpy(static_cast<BYTE*>(output) + n * sizeof(WORD), &code, sizeof code);
        break;
      }
      case DC_PAPERSIZE: {
        // An unlimited length becomes the longest the settings allow.
        LONG length = paper.length;
        if (length == kUnlimitedLength && paper.code != kRollPaperCode) {
          // If either setting cannot be read, the whole request fails even though earlier entries
          // may already be written, so the output counts only when the result is positive.
          uint32_t longest = 0;
          uint32_t customLength = 0;
          if (!ReadNumber(devMode, settings, setting_id::kPosterOnly, &longest) ||
              !ReadNumber(devMode, settings, setting_id::kLongPaperLength, &customLength))
            return kUnsupported;
          // Lengths are in 0.1 mm, hence the factor: a customLength of 1200 becomes 12000. A
          // nonzero first setting overrides it with kLongestLength.
          length = longest ? kLongestLength : static_cast<LONG>(customLength * 10);
        }
        // Two LONGs, width first, match the POINT array that DC_PAPERSIZE callers read.
        LONG pair[2] = {paper.width, length};
        memcpy(static_cast<BYTE*>(output) + n * sizeof pair, pair, sizeof pair);
        break;
      }
      // By the table, only DC_PAPERNAMES gets here.
      default: PutNameField(static_cast<WCHAR*>(output) + n * kPaperNameChars, paper.name, kPaperNameChars); break;
    }
  }
  return list.count;
}

LONG AnswerBins(HANDLE printer, WORD index, void* output, WORD flags, void* devMode, void* settings,
                DeviceModel* model) {
  if (!Has(flags, kCapabilityAll)) return kUnsupported;
  WORD count = 0;
  BinAnswerEntry* bins = nullptr;
  if (!BuildBinList(printer, model, devMode, settings, &count, &bins)) return kUnsupported;
  // Takes over the list, so it is freed on return. With no bins the pointer is null and the count
  // 0, and the answer is then 0, not kUnsupported.
  const pk::GlobalPtr<BinAnswerEntry> held(bins);
  for (WORD n = 0; output && n < count; ++n) {
    if (index == DC_BINS) memcpy(static_cast<BYTE*>(output) + n * sizeof(WORD), &bins[n].value, sizeof(WORD));
    else PutNameField(static_cast<WCHAR*>(output) + n * kBinNameChars, bins[n].name, kBinNameChars);
  }
  return count;
}

LONG AnswerResolutions(HANDLE, WORD, void* output, WORD flags, void*, void*, DeviceModel* model) {
  if (!Has(flags, kCapabilityModel)) return kUnsupported;
  // The first pass counts, the second fills a temporary list. The caller's buffer is written only
  // if both passes agree, so a failure leaves it untouched.
  int count = BuildResolutionList(model, nullptr);
  if (count <= 0) return kUnsupported;
  if (!output) return count;
  const auto items = pk::GlobalNew<ResolutionEntry>(sizeof(ResolutionEntry) * count);
  if (!items) return kUnsupported;
  int filled = BuildResolutionList(model, items.get());
  if (filled == count) memcpy(output, items.get(), sizeof(ResolutionEntry) * count);
  return filled == count ? count : kUnsupported;
}

LONG AnswerTrueType(HANDLE, WORD, void*, WORD, void*, void*, DeviceModel*) { return 6; }

// Without a DEVMODE a constant stands in, so this question is always answered. A DEVMODE value
// that cannot be read comes back as 0, not -1.
LONG AnswerSpecVersion(HANDLE, WORD, void*, WORD flags, void* devMode, void*, DeviceModel*) {
  return Has(flags, kCapabilityDevMode) ? GetDevModeWord(devMode, setting_id::kDmSpecVersion) : kSpecVersion;
}

LONG AnswerDriverVersion(HANDLE, WORD, void*, WORD flags, void* devMode, void*, DeviceModel*) {
  return Has(flags, kCapabilityDevMode) ? GetDevModeWord(devMode, setting_id::kDmDriverVersion) : kDriverVersion;
}

LONG AnswerDevModeSize(HANDLE, WORD, void*, WORD flags, void* devMode, void*, DeviceModel*) {
  return Has(flags, kCapabilityDevMode) ? GetDevModeWord(devMode, setting_id::kDmSize) : kPublicDevModeBytes;
}

LONG AnswerDriverExtra(HANDLE, WORD, void*, WORD flags, void* devMode, void*, DeviceModel*) {
  if (Has(flags, kCapabilityDevMode)) return GetDevModeWord(devMode, setting_id::kDmDriverExtra);
  // The private part is what remains of the full buffer after the public part: a buffer of 1220
  // bytes would give 1000.
  return static_cast<LONG>(GetDevModeBufferSize(kDevModeBufferMode)) - kPublicDevModeBytes;
}

// Tries the sources in a fixed order: the DEVMODE, then the model, then a constant. A failure in
// the chosen source gives kUnsupported and does not move on to the next.
LONG AnswerFields(HANDLE, WORD, void*, WORD flags, void* devMode, void* settings, DeviceModel* model) {
  if (Has(flags, kCapabilityDevMode)) {
    uint32_t fields = 0;
    uint32_t color = 0;
    if (!ReadNumber(devMode, settings, setting_id::kTakeOverDmScale, &color) ||
        !ReadNumber(devMode, settings, setting_id::kDmFields, &fields) || fields == 0xFFFFFFFFu)
      return kUnsupported;
    // Bit 0x10 follows the separate setting, whatever the stored fields say: 0x03 with a nonzero
    // setting becomes 0x13, and 0x13 with zero becomes 0x03.
    fields = color ? fields | kFieldsColorBit : fields & ~kFieldsColorBit;
    return static_cast<LONG>(fields);
  }
  if (Has(flags, kCapabilityModel)) {
    DWORD mask = 0;
    return GetSupportedFieldsMask(model, &mask, kRequestedFields) ? static_cast<LONG>(mask) : kUnsupported;
  }
  return kFieldsWithoutAnything;
}

LONG AnswerCopies(HANDLE, WORD, void*, WORD flags, void*, void*, DeviceModel* model) {
  return Has(flags, kCapabilityModel) ? GetModelMaxCopies(model) : kCopiesWithoutModel;
}

LONG AnswerDuplex(HANDLE, WORD, void*, WORD flags, void* devMode, void* settings, DeviceModel*) {
  if (!Has(flags, kCapabilityDevMode | kCapabilitySettings)) return kUnsupported;
  uint32_t unit = 0;
  if (!ReadNumber(devMode, settings, setting_id::kModelHeaderFlag, &unit)) return kUnsupported;
  return unit ? 1 : 0;
}

LONG AnswerOrientation(HANDLE, WORD, void*, WORD, void*, void*, DeviceModel*) { return 90; }

LONG AnswerFileDependencies(HANDLE, WORD, void* output, WORD, void*, void*, DeviceModel*) {
  // An empty string together with the count 0 reports no dependent files.
  if (output) *static_cast<WCHAR*>(output) = 0;
  return 0;
}

// Takes the smallest or largest width and length separately, so the result may match no single
// paper: 2100 x 2970 and 2500 x 2000 give a minimum of 2100 x 2000.
LONG AnswerExtent(HANDLE printer, WORD index, void*, WORD flags, void* devMode, void* settings, DeviceModel* model) {
  if (!Has(flags, kCapabilityAll)) return kUnsupported;
  PaperList list;
  LoadPaperList(printer, devMode, settings, model, &list);
  if (list.count <= 0) return kUnsupported;
  WORD width = static_cast<WORD>(list.entries[0].width);
  WORD length = static_cast<WORD>(list.entries[0].length);
  for (int n = 1; n < list.count; ++n) {
    WORD w = static_cast<WORD>(list.entries[n].width);
    WORD l = static_cast<WORD>(list.entries[n].length);
    width = index == DC_MINEXTENT ? std::min(width, w) : std::max(width, w);
    length = index == DC_MINEXTENT ? std::min(length, l) : std::max(length, l);
  }
  // Length goes in the high word and width in the low one: 2100 x 2970 becomes 0x0B9A0834.
  return static_cast<LONG>((static_cast<DWORD>(length) << 16) | width);
}

LONG AnswerColorDevice(HANDLE, WORD, void*, WORD flags, void*, void*, DeviceModel* model) {
  if (!Has(flags, kCapabilityModel) || !model) return kUnsupported;
  // Kinds other than these three give kUnsupported instead of being reported as without colour.
  switch (ReadModelHeaderValue(model->primary, kHeaderColorKind, 1, 0)) {
    case 1: return 0;
    case 2:
    case 18: return 1;
    default: return kUnsupported;
  }
}

LONG AnswerMediaReady(HANDLE, WORD, void* output, WORD flags, void*, void*, DeviceModel* model) {
  if (!Has(flags, kCapabilityModel) || !model) return kUnsupported;
  WORD count = GetPaperOptionCount(model);
  // Options are numbered from 1 while output fields start at 0, hence n - 1 below. The loop also
  // runs for a null output, so an option that fails to load makes the count request fail too.
  for (WORD n = 1; n <= count; ++n) {
    WCHAR* name = nullptr;
    BYTE* value = nullptr;
    WORD type = 0;
    if (LoadSettingOptionValue(model->primary, model->secondary, setting_id::kDmPaperSize, n, &name, &value, &type))
      return kUnsupported;
    if (output) PutNameField(static_cast<WCHAR*>(output) + (n - 1) * kPaperNameChars, name, kPaperNameChars);
    // Name and value are allocated anew for each option and must be released here, after the name
    // has been copied.
    if (name) GlobalFree(name);
    if (value) GlobalFree(value);
  }
  return count;
}

LONG AnswerPrintRate(HANDLE, WORD index, void*, WORD flags, void*, void*, DeviceModel* model) {
  // Answered before the flags are tested, because the unit does not depend on the model. It also
  // explains why DC_PRINTRATE and DC_PRINTRATEPPM can share one value.
  if (index == DC_PRINTRATEUNIT) return 1;  // pages per minute
  if (!Has(flags, kCapabilityModel) || !model) return kUnsupported;
  return static_cast<LONG>(ReadModelHeaderValue(model->primary, kHeaderPagesPerMinute, 2, 0));
}

LONG AnswerStaple(HANDLE, WORD, void*, WORD flags, void* devMode, void* settings, DeviceModel*) {
  if (!Has(flags, kCapabilityModel | kCapabilitySettings)) return kUnsupported;
  uint32_t stapler = 0;
  uint32_t staple = 0;
  if (!ReadNumber(devMode, settings, setting_id::kFinisherFitted, &stapler) ||
      !ReadNumber(devMode, settings, setting_id::kStaplingOn, &staple))
    return kUnsupported;
  // Both settings must be exactly 1; a stapler value of 2 gives 0 even with staple at 1.
  return stapler == 1 && staple == 1 ? 1 : 0;
}

LONG AnswerCollate(HANDLE, WORD, void*, WORD, void*, void*, DeviceModel*) {
  // Version 5.1 is Windows XP; older systems get kUnsupported, not 0.
  return IsOsVersionAtLeast(5, 1) ? 1 : kUnsupported;
}
