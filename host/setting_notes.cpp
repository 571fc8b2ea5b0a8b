// Notes on features without effect (see setting_notes.h).
#include "host/setting_notes.h"

#include <algorithm>
#include <utility>

#include "host/devmode_edit.h"
#include "platform/win/text/name_text.h"
#include "platform/win/base/win_memory.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_table.h"
#include "settings/choices/offered_numbers.h"
#include "settings/model/model_interface.h"
#include "settings/access/devmode_layout.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/devmode/devmode_merge.h"
#include "settings/devmode/printer_default_devmode.h"
#include "settings/model/device_model.h"
#include "settings/services/label_settings.h"
#include "settings/store/printer_settings_data.h"
#include "settings/access/setting_names.h"

namespace pkhost {

namespace {

struct Feature {
  int id;
  long long from, to;  // the values in force: from <= value <= to, 0 never
  const char* name;
  const char* effect;
};

// Duplex, imposition, page order and the colour stages: the sheet hooks are
// empty and solid colours are copied unchanged. Then the paper handling the
// job's lines do not name.
constexpr Feature kFeatures[] = {
    {setting_id::kDmDuplex, 2, 3, "duplex", "is not carried by this job"},
    {setting_id::kLayoutMode, 1, 1, "poster", "is not tiled: the pages print as they are"},
    {setting_id::kLayoutMode, 2, 2, "booklet", "is not imposed: the pages print as they are"},
    {setting_id::kLastPageFirst, 1, INT32_MAX, "reverse order", "is not applied: the pages print in document order"},
    {setting_id::kColourIcmMode, 2, 2, "colour mode", "leaves solid colours unchanged"},
    {setting_id::kColourIcmMode, 4, 4, "colour mode", "leaves solid colours unchanged"},
    {setting_id::kOptionGroupMask, 1, INT32_MAX, "colour adjustments", "leave solid colours unchanged"},
    {setting_id::kColourCorrection, 1, INT32_MAX, "ICC profiles", "leave solid colours unchanged"},
    {setting_id::kSecondProfileOn, 1, INT32_MAX, "second ICC profile", "leaves solid colours unchanged"},
    {setting_id::kSameSecondProfile, 1, INT32_MAX, "source profile as the second profile",
     "leaves solid colours unchanged"},
    // Choices the driver hands on to nothing: no line of the job carries them.
    {setting_id::kPassedOn333, 1, 2, "print density", "is not carried by this job"},
    {setting_id::kPassedOn333, 4, INT32_MAX, "print density", "is not carried by this job"},
    {setting_id::kPassedOn438, 1, INT32_MAX, "paper feed", "is not carried by this job"},
    {setting_id::kPassedOn487, 1, INT32_MAX, "separator sheets", "are not carried by this job"},
    {setting_id::kPassedOn488, 1, INT32_MAX, "offset stacking", "is not carried by this job"},
    {setting_id::kPassedOn342, 1, 1, "feed from the top", "is not carried by this job"},
    {setting_id::kPassedOn343, 1, 1, "straight paper path", "is not carried by this job"},
    {setting_id::kPassedOn491, 1, 1, "confirm before feeding", "is not carried by this job"},
    {setting_id::kPassedOn327, 1, INT32_MAX, "feed edge", "is not carried by this job"},
    // The positions only turn queued page images across the feed, and no
    // route here queues one; no line of the job staples or punches.
    {setting_id::kPositionSource1, 1, INT32_MAX, "staple position", "is not carried by this job"},
    {setting_id::kPositionSource2, 1, INT32_MAX, "punch position", "is not carried by this job"},
    {setting_id::kFeedHintMode, 2, INT32_MAX, "feed direction", "is not carried by this job"},
    {setting_id::kAddedSheets, 1, 1, "inserted sheets", "are not carried by this job"},
    {setting_id::kPassedOn389, 1, INT32_MAX, "output range", "is not carried by this job"},
    // The mode entry's modes (user code, job code, document box) ask the
    // printer to hold the job; no line of the job asks it to.
    {setting_id::kPrintMode, 1, INT32_MAX, "print mode", "is not carried by this job: the printer prints it at once"},
    // The binding edge and its gaps reach only the placement of page images.
    {setting_id::kDocumentPaper, 1, INT32_MAX, "binding", "is not applied: the pages print without its gaps"},
    {setting_id::kImageRotate, 1, 3, "image rotation", "is not carried as an angle: the pages print unturned"},
    {setting_id::kPjlPaperSizeMode, 1, 1, "heavy paper weight", "is not carried by this job"},
};

// Text settings in force when they are not empty.
struct TextFeature {
  int id;
  const char* name;
  const char* effect;
};
constexpr TextFeature kTextFeatures[] = {
    {setting_id::kSourceProfile, "source ICC profile", "leaves solid colours unchanged"},
    {setting_id::kSecondProfile, "second ICC profile file", "leaves solid colours unchanged"},
};

// The large-format papers (paper codes): the only papers whose pages get
// the top and bottom margins.
bool LargeFormatPaper(long long code) {
  return (code >= 274 && code <= 286) || code == 292 || (code >= 300 && code <= 304) || (code >= 311 && code <= 314) ||
         code == 316 || (code >= 320 && code <= 323);
}

// A number setting as its own type holds it.
bool ReadNumber(const void* devMode, const void* settings, int id, long long* out) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t v = 0;
  if (GetSettingValue(static_cast<SettingId>(id), devMode, settings, &type, &size, &v) != kSettingOk) return false;
  switch (type) {
    case kSettingTypeInt16: *out = int16_t(v); return true;
    case kSettingTypeUInt16: *out = uint16_t(v); return true;
    case kSettingTypeUInt8: *out = uint8_t(v); return true;
    case kSettingTypeUInt32: *out = uint32_t(v); return true;
    case kSettingTypeInt32:
    case kSettingTypeSInt32: *out = int32_t(v); return true;
    default: return false;
  }
}

// A note's line: "NAME (ID = VALUE) EFFECT".
std::string NoteLine(const std::string& name, int id, const std::string& value, const char* effect) {
  return name + " (" + std::to_string(id) + " = " + value + ") " + effect;
}

// Settings of the extension are read from the working form.
std::vector<uint8_t> WorkingForm(const std::vector<uint8_t>& devMode) {
  std::vector<uint8_t> work = devMode;
  if (work.size() < 4700) work.resize(4700, 0);
  return work;
}

// A setting as the driver reads it, whatever else is chosen; 0 when it
// cannot be read.
long long DriverValue(const std::vector<uint8_t>& work, SettingId id) {
  long long v = 0;
  return ReadNumber(work.data(), nullptr, id, &v) ? v : 0;
}

// The fax settings: on a fax printer the cover sheet's records reach no page
// of the job, and the driver sends a job per recipient only on the printer's
// own route; elsewhere the fax choices do nothing.
void FaxNotes(const std::vector<uint8_t>& work, bool faxPrinter, std::vector<std::string>* notes) {
  auto value = [&](SettingId id) { return DriverValue(work, id); };
  const long long recipients = value(setting_id::kFaxRecipientCount);
  const std::string several =
      "fax recipients (" + std::to_string(setting_id::kFaxRecipientCount) + " = " + std::to_string(recipients) + ")";
  if (!faxPrinter) {
    // The model also names 377 and 379 staple and punch, and offers 381 as
    // the fold; the driver reads them as the fax's choices alone.
    constexpr std::pair<SettingId, const char*> kFinisherChoices[] = {{setting_id::kFaxCoverKind, "fax cover kind"},
                                                                      {setting_id::kFaxAsOneJob, "fax as one job"},
                                                                      {setting_id::kCoverSheetOnly, "fold"}};
    for (const auto& [id, name] : kFinisherChoices)
      if (const long long v = value(id); v != 0)
        notes->push_back(NoteLine(name, id, std::to_string(v), "is not carried by this job"));
    if (recipients >= 2) notes->push_back(several + " apply to fax printers only: the job is printed once");
    return;
  }
  const bool cover = value(setting_id::kFinishProgram) == 1, coverOnly = value(setting_id::kCoverSheetOnly) == 1;
  if (cover)
    notes->push_back("fax cover sheet (" + std::to_string(setting_id::kFinishProgram) +
                     " = 1) is not printed: no page of the job carries it");
  if (coverOnly)
    notes->push_back("cover sheet only (" + std::to_string(setting_id::kCoverSheetOnly) +
                     " = 1) leaves the document's pages out of the job");
  const bool savedOrPreviewed = value(setting_id::kSaveToFileMode) != 0 || value(setting_id::kPreviewMode) != 0;
  if (recipients >= 2 && cover && !coverOnly && value(setting_id::kFaxAsOneJob) == 0 && savedOrPreviewed)
    notes->push_back(several + " are not sent one by one: a fax saved to a file or shown in the preview goes out once");
}

// What the job carries of the model's settings: a value in [from, to] of
// the setting changes the raster or a line of the job, or does when the
// `gate` setting is within [gateFrom, gateTo] (a choice that waits on
// another). Every other value but the model's default changes nothing.
struct Carried {
  int id;
  long long from, to;
  int gate = 0;
  long long gateFrom = 0, gateTo = 0;
};
constexpr long long kAny = INT32_MAX, kLeast = INT32_MIN;
constexpr Carried kCarried[] = {
    {setting_id::kDmOrientation, kLeast, kAny},
    {setting_id::kDmPaperSize, kLeast, kAny},
    {setting_id::kDmCopies, kLeast, kAny},
    {setting_id::kDmDefaultSource, kLeast, kAny},
    {setting_id::kPrintQualityAndYResolution, kLeast, kAny},
    {setting_id::kDmCollate, kLeast, kAny},
    {setting_id::kScalePercent, kLeast, kAny, setting_id::kScalingOn, 1, 1},
    // The job language names tracing paper and film alone.
    {setting_id::kPjlMediaType, 5, 6},
    {setting_id::kOptionGroup11, kLeast, kAny},
    {setting_id::kPagesPerSheet, kLeast, kAny},
    {setting_id::kFinishProgram, kLeast, kAny},
    {setting_id::kImageRotate, kLeast, kAny},
    {setting_id::kScalingOn, kLeast, kAny},
    {setting_id::kReverseOrder, kLeast, kAny},
    {setting_id::kLabelTextOn, kLeast, kAny},
    {setting_id::kLabelDateOn, kLeast, kAny},
    {setting_id::kLabelTimeOn, kLeast, kAny},
    {setting_id::kOutputModeAuto, kLeast, kAny},
    {setting_id::kSaveToFileMode, kLeast, kAny},
    {setting_id::kMonochromeMode, kLeast, kAny},
    {setting_id::kOwnerNameSource, kLeast, kAny},
    {setting_id::kPjlOutput, kLeast, kAny},
    {setting_id::kOutputDpiCode, 1, 1},
    // Choices that wait on another setting.
    {setting_id::kPagesPerSheetCode, kLeast, kAny, setting_id::kPagesPerSheet, 2, kAny},
    {setting_id::kTopMargin, kLeast, kAny, setting_id::kTopUnderMarginOn, 1, 1},
    {setting_id::kUnderMargin, kLeast, kAny, setting_id::kTopUnderMarginOn, 1, 1},
    {setting_id::kImageOffset1, kLeast, kAny, setting_id::kImageOffsetSelect, 1, kAny},
    {setting_id::kImageOffset2, kLeast, kAny, setting_id::kImageOffsetSelect, 1, kAny},
    {setting_id::kImageOffsetSelect, kLeast, kAny, setting_id::kImageOffset1, kLeast, -1},
    {setting_id::kImageOffsetSelect, kLeast, kAny, setting_id::kImageOffset1, 1, kAny},
    {setting_id::kImageOffsetSelect, kLeast, kAny, setting_id::kImageOffset2, kLeast, -1},
    {setting_id::kImageOffsetSelect, kLeast, kAny, setting_id::kImageOffset2, 1, kAny},
    {setting_id::kFinishMargins, kLeast, kAny, setting_id::kFinishProgram, 1, kAny},
    {setting_id::kFinishBin, kLeast, kAny, setting_id::kFinishProgram, 1, kAny},
    {setting_id::kKeepDocumentExtension, kLeast, kAny, setting_id::kSaveToFileMode, 1, kAny},
    {setting_id::kExistingFileAction, kLeast, kAny, setting_id::kSaveToFileMode, 1, kAny},
    {setting_id::kSaveAsPjl, kLeast, kAny, setting_id::kSaveToFileMode, 1, kAny},
};

// The colour ranges' adjustments apply when a range is chosen in the mask.
bool ColourRangeSetting(int id) { return id >= setting_id::kOptionGroup0 && id <= setting_id::kOptionGroup10; }
// The stamp's colour, frame and corner apply to a stamp or label in force.
bool StampSetting(int id) {
  return id == setting_id::kLabelColourKey || id == setting_id::kLabelFrame || id == setting_id::kLabelCorner;
}

// The ISO and JIS papers by code (A3, A4, A5, B4, B5), in 0.1 mm.
struct SeriesPaper {
  long long code;
  int width, height;
};
constexpr SeriesPaper kSeriesPapers[] = {
    {8, 2970, 4200}, {9, 2100, 2970}, {11, 1480, 2100}, {12, 2570, 3640}, {13, 1820, 2570}};
const SeriesPaper* FindSeriesPaper(long long code) {
  for (const SeriesPaper& p : kSeriesPapers)
    if (p.code == code) return &p;
  return nullptr;
}

// An output paper of its own is carried, but the document's own paper or a
// larger one of the same series: the page prints on it unscaled, and the
// job names the same series.
bool OutputPaperCarried(const std::vector<uint8_t>& work, long long output) {
  const long long document = GetSettingInt(work.data(), nullptr, setting_id::kDmPaperSize);
  if (output == document) return false;
  const SeriesPaper *out = FindSeriesPaper(output), *doc = FindSeriesPaper(document);
  return !(out && doc && out->width >= doc->width && out->height >= doc->height);
}

bool IsCarried(const std::vector<uint8_t>& work, const void* block, int id, long long value) {
  const auto read = [&](int gate) {
    long long v = 0;
    return ReadNumber(gate >= 1024 ? nullptr : work.data(), gate >= 1024 ? block : nullptr, gate, &v) ? v : 0;
  };
  if (id == setting_id::kOutputPaperSize) return OutputPaperCarried(work, value);
  if (ColourRangeSetting(id)) return read(setting_id::kOptionGroupMask) != 0;
  if (StampSetting(id))
    return std::any_of(std::begin(kLabelItemSettings), std::end(kLabelItemSettings),
                       [&](const LabelItemSettings& item) { return item.on != 0 && (read(item.on) & 0xFF) == 1; });
  return std::any_of(std::begin(kCarried), std::end(kCarried), [&](const Carried& c) {
    if (c.id != id || value < c.from || value > c.to) return false;
    if (c.gate == 0) return true;
    const long long g = read(c.gate);
    return g >= c.gateFrom && g <= c.gateTo;
  });
}

// The model's default of a number setting as the setting's type holds it.
bool ModelDefault(DeviceModel* model, int id, long long* out) {
  ULONG_PTR value = 0;
  WORD type = 0;
  if (!GetModelDefaultValue(model, SettingId(id), &value, &type, nullptr)) return false;
  if (type == kSettingTypeText) {
    FreeModelValue(value, type);
    return false;
  }
  switch (type) {
    case kSettingTypeInt16: *out = int16_t(value); return true;
    case kSettingTypeUInt16: *out = uint16_t(value); return true;
    case kSettingTypeUInt8: *out = uint8_t(value); return true;
    case kSettingTypeInt32:
    case kSettingTypeSInt32: *out = int32_t(value); return true;
    default: *out = uint32_t(value); return true;
  }
}

// The printer's stored settings block, read through its model.
bool StoredPrinterSettings(void* printer, std::vector<uint8_t>* settings) {
  DeviceModel* model = OpenDeviceModel(printer);
  if (!model) return false;
  settings->assign(kPrinterSettingsBlockSize, 0);
  const bool loaded = LoadPrinterSettings(printer, settings->data(), model) == 1;
  CloseDeviceModel(model);
  return loaded;
}

}  // namespace

std::vector<std::string> PrinterSettingNotes(void* printer) {
  // Kept with the printer's properties for the printer's panel alone.
  constexpr std::pair<SettingId, const char*> kKeptOnly[] = {{setting_id::kPassedOn1026, "large job mode"},
                                                             {setting_id::kPassedOn1027, "toner save"},
                                                             {setting_id::kPassedOn1035, "job log"},
                                                             {setting_id::kPassedOn1053, "user code"}};
  std::vector<std::string> notes;
  std::vector<uint8_t> settings;
  if (!StoredPrinterSettings(printer, &settings)) return notes;
  for (const auto& [id, name] : kKeptOnly) {
    long long v = 0;
    if (ReadNumber(nullptr, settings.data(), id, &v) && v != 0)
      notes.push_back(NoteLine(name, id, std::to_string(v), "is not carried by this job"));
  }
  return notes;
}

bool IsFaxPrinter(void* printer) {
  DeviceModel* model = OpenDeviceModel(printer);
  if (!model) return false;
  const bool fax = ReadModelHeaderValue(model->primary, 23, 1, 0) == 1;
  CloseDeviceModel(model);
  return fax;
}

bool FaxLeavesPagesOut(const std::vector<uint8_t>& devMode, bool faxPrinter) {
  if (!faxPrinter || devMode.size() < kDriverDevModeSize) return false;
  return DriverValue(WorkingForm(devMode), setting_id::kCoverSheetOnly) == 1;
}

std::vector<std::string> SettingNotes(const std::vector<uint8_t>& devMode, bool faxPrinter) {
  std::vector<std::string> notes;
  if (devMode.size() < kDriverDevModeSize) return notes;
  const std::vector<uint8_t> work = WorkingForm(devMode);
  for (const Feature& f : kFeatures) {
    const long long v = GetSettingInt(work.data(), nullptr, static_cast<SettingId>(f.id));
    if (v < f.from || v > f.to) continue;
    notes.push_back(NoteLine(f.name, f.id, std::to_string(v), f.effect));
  }
  // A fixed scale on a page of its own (two or more pages a sheet are fitted
  // to their cells instead) printed on the document's paper is drawn at the
  // printer's resolution: the page is not scaled and no line of the job asks
  // the printer to. (An output paper of its own is named to the printer.)
  const long long scale = GetSettingInt(work.data(), nullptr, setting_id::kScalePercent);
  const long long output = GetSettingInt(work.data(), nullptr, setting_id::kOutputPaperSize);
  const long long document = GetSettingInt(work.data(), nullptr, setting_id::kDmPaperSize);
  const bool followsDocument = output == 267 || output == 305;
  const bool documentPaper = followsDocument || output == document;
  const bool severalPerSheet = GetSettingInt(work.data(), nullptr, setting_id::kPagesPerSheet) >= 2;
  if (GetSettingInt(work.data(), nullptr, setting_id::kScalingOn) == 1 && scale != 100 && documentPaper &&
      !severalPerSheet)
    notes.push_back("scaling (" + std::to_string(setting_id::kScalePercent) + " = " + std::to_string(scale) +
                    ") is not applied: the pages print at their own size");
  // Two or more pages a sheet are put on the sheet by the page library in
  // one order: its cells are filled left to right, whatever order is asked.
  const long long order = GetSettingInt(work.data(), nullptr, setting_id::kPagesPerSheetCode);
  if (order != 0 && severalPerSheet)
    notes.push_back(NoteLine("page order", setting_id::kPagesPerSheetCode, std::to_string(order),
                             "is not applied: each sheet takes its pages left to right"));
  // The job head asks the printer for reverse page order on one page a
  // sheet only.
  const long long reverse = GetSettingInt(work.data(), nullptr, setting_id::kReverseOrder);
  if (reverse != 0 && severalPerSheet)
    notes.push_back(NoteLine("reverse page order", setting_id::kReverseOrder, std::to_string(reverse),
                             "is not applied with two or more pages a sheet: the sheets print in document order"));
  // The stamp text page's "Repeated over the page" repeats a stamp only: the
  // stamp text, date and time it turns on are labels, which take the
  // printer's label corner then.
  const bool labels =
      std::any_of(std::begin(kLabelItemSettings), std::end(kLabelItemSettings), [&](const LabelItemSettings& item) {
        return item.on != 0 && (GetSettingInt(work.data(), nullptr, item.on) & 0xFF) == 1;
      });
  if (labels && GetSettingInt(work.data(), nullptr, setting_id::kLabelCorner) == 0)
    notes.push_back(NoteLine("stamp position", setting_id::kLabelCorner, "0",
                             "is not repeated for the stamp text, date and time: they print once, at the bottom "
                             "right"));
  // The top and bottom margins are applied to pages printed on a
  // large-format paper: the output paper, or the document's paper when the
  // output follows it. (The document's paper is taken as the DEVMODE names
  // it.)
  if (GetSettingInt(work.data(), nullptr, setting_id::kTopUnderMarginOn) == 1 && !LargeFormatPaper(output) &&
      !(followsDocument && LargeFormatPaper(document)))
    notes.push_back("top and bottom margins (" + std::to_string(setting_id::kTopUnderMarginOn) +
                    " = 1) are applied to large-format paper only: the pages print without them");
  for (const TextFeature& f : kTextFeatures) {
    SettingValueType type = kSettingTypeText;
    UINT size = 0;
    const WCHAR* text = nullptr;
    if (GetSettingValue(static_cast<SettingId>(f.id), work.data(), nullptr, &type, &size, &text) != kSettingOk ||
        type != kSettingTypeText || text == nullptr || text[0] == 0)
      continue;
    // The text is read no further than its field.
    std::u16string value;
    for (UINT i = 0; i < size / sizeof(WCHAR) && text[i] != 0; ++i) value.push_back(text[i]);
    notes.push_back(NoteLine(f.name, f.id, pk::Utf16ToUtf8(value), f.effect));
  }
  FaxNotes(work, faxPrinter, &notes);
  return notes;
}

std::vector<std::string> ModelSettingNotes(void* printer, const std::vector<uint8_t>& devMode,
                                           const std::vector<std::string>& told) {
  std::vector<std::string> notes;
  if (devMode.size() < kDriverDevModeSize) return notes;
  DeviceModel* model = OpenDeviceModel(printer);
  if (!model) return notes;
  std::vector<uint8_t> work = devMode, block(kPrinterSettingsBlockSize, 0);
  if (work.size() < kWorkingDevModeSize) work.resize(kWorkingDevModeSize, 0);
  LoadPrinterSettings(printer, block.data(), model);
  const auto named = [&](int id) {
    const std::string mark = "(" + std::to_string(id) + " = ", asked = "setting " + std::to_string(id) + ":";
    return std::any_of(told.begin(), told.end(), [&](const std::string& line) {
      return line.find(mark) != std::string::npos || line.rfind(asked, 0) == 0;
    });
  };
  for (const SettingDescriptor& d : kSettingDescriptorTable) {
    if (d.id == 0 || d.valueType == kSettingTypeText) continue;
    const bool printerSetting = d.id >= 1024;
    long long value = 0, standard = 0;
    if (!ReadNumber(printerSetting ? nullptr : work.data(), printerSetting ? block.data() : nullptr, d.id, &value))
      continue;
    // A setting the model offers no choice of, or left at the model's
    // default, is not the user's choice.
    if (!ModelDefault(model, d.id, &standard) || value == standard) continue;
    if (IsCarried(work, block.data(), d.id, value) || named(d.id)) continue;
    OfferedNumbers offered;
    if (!GetOfferedNumbers(printer, model, d.id, work.data(), block.data(), &offered)) continue;
    std::string title = pk::Utf16ToUtf8(offered.title);
    if (title.empty()) title = "setting " + std::to_string(d.id);
    notes.push_back(NoteLine(title, d.id, std::to_string(value), "changes nothing in this job"));
  }
  CloseDeviceModel(model);
  return notes;
}

std::vector<std::string> ReplacedPrinterSettings(void* printer, const std::vector<std::pair<int, long long>>& asked) {
  std::vector<std::string> lines;
  if (asked.empty()) return lines;
  std::vector<uint8_t> settings;
  if (!StoredPrinterSettings(printer, &settings)) return lines;
  std::vector<int> seen;
  // The last value asked for a setting is the one stored.
  for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
    const auto& [id, value] = *it;
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    long long used = 0;
    if (ReadNumber(nullptr, settings.data(), id, &used) && used != value)
      lines.push_back("setting " + std::to_string(id) + ": asked " + std::to_string(value) + ", used " +
                      std::to_string(used));
  }
  return lines;
}

std::vector<std::string> ReplacedSettings(void* printer, const std::vector<uint8_t>& devMode,
                                          const std::vector<int>& askedIds) {
  std::vector<std::string> lines;
  if (askedIds.empty() || devMode.size() < kDriverDevModeSize) return lines;
  DeviceModel* model = OpenDeviceModel(printer);
  if (!model) return lines;
  std::vector<uint8_t> merged(kWorkingDevModeSize, 0), settings(kPrinterSettingsBlockSize, 0);
  LONG length = LONG(kDriverDevModeSize);
  int converted = 0;
  PRINTER_INFO_2W* info = GetPrinterDefaultDevMode(printer, model, merged.data(), &length, &converted);
  bool ok = info != nullptr;
  if (info) GlobalFree(info);
  ok = ok && LoadPrinterSettings(printer, settings.data(), model) == 1 &&
       MergeDevModeFields(model, merged.data(), devMode.data(), settings.data(), printer, 2) == 1;
  CloseDeviceModel(model);
  if (!ok) return lines;
  std::vector<uint8_t> asked = devMode;
  if (asked.size() < kWorkingDevModeSize) asked.resize(kWorkingDevModeSize, 0);
  std::vector<int> seen;
  for (int id : askedIds) {
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    // Texts and records are not numbers to compare.
    long long a = 0, u = 0;
    if (!ReadNumber(asked.data(), nullptr, id, &a) || !ReadNumber(merged.data(), settings.data(), id, &u)) continue;
    // Setting 14 reads dmPrintQuality with dmYResolution behind it: the
    // quality is its low half.
    if (id == setting_id::kPrintQualityAndYResolution) a = int16_t(a), u = int16_t(u);
    if (a != u)
      lines.push_back("setting " + std::to_string(id) + ": asked " + std::to_string(a) + ", used " + std::to_string(u));
  }
  return lines;
}

}  // namespace pkhost
