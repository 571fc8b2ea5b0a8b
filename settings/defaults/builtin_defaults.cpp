// Built-in values of the settings a job needs (see builtin_defaults.h).
#include "settings/defaults/builtin_defaults.h"

#include <string>

#include "platform/win/base/win_memory.h"
#include "settings/access/setting_names.h"
#include "settings/access/setting_value_io.h"
#include "settings/access/setting_values.h"
#include "settings/model/model_format.h"
#include "settings/model/model_queries.h"
#include "settings/model/model_records.h"

namespace {

constexpr int64_t kMost16 = 0x7FFF;
constexpr int64_t kMostU16 = 0xFFFF;
constexpr uint64_t kA4 = 9;                            // DMPAPER_A4
constexpr uint64_t kA4Width = 2100, kA4Length = 2970;  // 0.1 mm
constexpr uint64_t kAutoSource = 7;                    // DMBIN_AUTO
constexpr uint64_t kDpi = 600;
constexpr uint64_t kFollowsDocumentPaper = 267;
constexpr uint64_t kMonochrome = 2;

// The paper's length, width and form name follow the paper size the blocks
// hold when they are written (the model's first paper when they hold none).
const BuiltinDefault kBuiltinDefaults[] = {
    {setting_id::kDmOrientation, kSettingTypeInt16, 1, 1, 2, kFirstOption, false},
    {setting_id::kDmPaperSize, kSettingTypeInt16, kA4, 1, kMost16, kModelPaper, false},
    {setting_id::kDmPaperLength, kSettingTypeInt16, kA4Length, 1, kMost16, kModelPaper, false},
    {setting_id::kDmPaperWidth, kSettingTypeInt16, kA4Width, 1, kMost16, kModelPaper, false},
    {setting_id::kDmScale, kSettingTypeInt16, 100, 1, kMost16, kBuiltinOnly, false},
    {setting_id::kDmCopies, kSettingTypeInt16, 1, 1, kMost16, kBuiltinOnly, false},
    {setting_id::kDmDefaultSource, kSettingTypeInt16, kAutoSource, 1, kMost16, kFirstOption, false},
    {setting_id::kPrintQualityAndYResolution, kSettingTypeUInt32, kDpi | kDpi << 16, 1, kMost16, kFirstOption, true},
    {setting_id::kDmDuplex, kSettingTypeInt16, 1, 1, 3, kFirstOption, false},
    {setting_id::kDmFormName, kSettingTypeText, 0, 0, 0, kModelPaper, false},
    {setting_id::kOutputPaperSize, kSettingTypeUInt16, kFollowsDocumentPaper, 1, kMostU16, kBuiltinOnly, false},
    {setting_id::kScalePercent, kSettingTypeUInt16, 100, 1, kMostU16, kBuiltinOnly, false},
    {setting_id::kPaperSource, kSettingTypeUInt16, kAutoSource, 1, kMostU16, kFirstOption, false},
    {setting_id::kPagesPerSheet, kSettingTypeUInt16, 1, 1, kMostU16, kBuiltinOnly, false},
    {setting_id::kColourMode, kSettingTypeUInt16, kMonochrome, 1, 2, kBuiltinOnly, false},
    // The font the driver's default fonts are taken from must be one of the
    // model's device fonts.
    {setting_id::kDefaultDeviceFont, kSettingTypeUInt16, 1, 1, kMostU16, kFirstDeviceFont, false},
};

bool InRange(const BuiltinDefault& row, int64_t n) { return n >= row.least && n <= row.most; }

const PaperRecord* AsPaper(const ModelRecord* record) {
  return record && record->type == kRecordPaper ? static_cast<const PaperRecord*>(record) : nullptr;
}

// A paper of one size whose size and name read whole.
bool IsWholeFixedPaper(const PaperRecord* p) {
  return p && p->pair1[0].kind != 0 && p->pair1[0].x == p->pair1[1].x && p->pair1[0].y == p->pair1[1].y &&
         p->pair1[0].x > 0 && p->pair1[0].x <= kMost16 && p->pair1[0].y > 0 && p->pair1[0].y <= kMost16 && p->key > 0 &&
         p->key <= kMost16 && p->name != nullptr && p->name[0] != 0;
}

// The model's paper record of the code, or (code 0 or none of it reads) its
// first paper of a fixed size; null when no paper reads.
ModelRecord* StandInPaper(DeviceModel* model, WORD code) {
  if (model == nullptr) return nullptr;
  ModelRecord* first = nullptr;
  for (DWORD n = 1;; ++n) {
    ModelRecord* record = nullptr;
    if (LoadModelRecordByIndex(true, model->primary, model->secondary, kRecordPaper, n, &record) != 0) break;
    if (!IsWholeFixedPaper(AsPaper(record))) {
      ReleaseModelRecord(record);
      continue;
    }
    if (record->key == code) {
      if (first) ReleaseModelRecord(first);
      return record;
    }
    if (first == nullptr && code == 0) return record;
    if (first == nullptr) first = record;
    else ReleaseModelRecord(record);
  }
  return first;
}

// The paper size the blocks hold so far (0 when none).
WORD PaperSizeSoFar(const void* devMode, const void* settings) {
  WORD code = 0;
  if (!ReadSettingWord(setting_id::kDmPaperSize, devMode, settings, &code)) return 0;
  return static_cast<int16_t>(code) > 0 ? code : 0;
}

int WritePaperStandIn(DeviceModel* model, const BuiltinDefault& row, void* devMode, void* settings) {
  const WORD code = row.id == setting_id::kDmPaperSize ? 0 : PaperSizeSoFar(devMode, settings);
  ModelRecord* record = StandInPaper(model, code);
  const PaperRecord* paper = AsPaper(record);
  // The built-in paper only where the model's cannot be had, or where the
  // paper size written is the built-in one the model does not hold.
  const bool own = paper != nullptr && (code == 0 || paper->key == code);
  uint64_t value = row.value;
  int written = 0;
  if (row.id == setting_id::kDmFormName) {
    const std::u16string name = own ? std::u16string(paper->name) : std::u16string(u"A4");
    value = reinterpret_cast<uintptr_t>(name.c_str());
    written = WriteDefaultValue(row.id, devMode, settings, -1, row.type, &value);
  } else {
    if (own && row.id == setting_id::kDmPaperSize) value = paper->key;
    if (own && row.id == setting_id::kDmPaperWidth) value = uint64_t(paper->pair1[0].x);
    if (own && row.id == setting_id::kDmPaperLength) value = uint64_t(paper->pair1[0].y);
    written = WriteSettingNumber(row.id, devMode, settings, row.type, -1, value);
  }
  if (record) ReleaseModelRecord(record);
  return written;
}

// The value of the setting's first option when it reads as a number the
// driver accepts.
bool FirstOption(DeviceModel* model, const BuiltinDefault& row, uint64_t* value) {
  if (model == nullptr) return false;
  BYTE* bytes = nullptr;
  WORD type = 0;
  if (LoadSettingOptionValue(model->primary, model->secondary, row.id, 1, nullptr, &bytes, &type) != 0) return false;
  bool taken = false;
  if (bytes != nullptr && IsNumberValueType(type) && ModelValueFitsSetting(row.id, type)) {
    const uint64_t option = ReadValueAsUInt32(type, bytes);
    taken = IsAcceptedDefault(row, type, option);
    if (taken) *value = option;
  }
  if (bytes != nullptr) GlobalFree(bytes);
  return taken;
}

// The key of the model's first device font when it reads.
bool FirstDeviceFont(DeviceModel* model, const BuiltinDefault& row, uint64_t* value) {
  if (model == nullptr) return false;
  ModelRecord* record = nullptr;
  if (LoadModelRecordByIndex(false, model->primary, model->secondary, kRecordDeviceFont, 1, &record) != 0 || !record)
    return false;
  const uint64_t key = record->key;
  ReleaseModelRecord(record);
  if (!InRange(row, int64_t(key))) return false;
  *value = key;
  return true;
}

}  // namespace

const BuiltinDefault* FindBuiltinDefault(SettingId id) {
  for (const BuiltinDefault& row : kBuiltinDefaults)
    if (row.id == id) return &row;
  return nullptr;
}

bool IsAcceptedDefault(const BuiltinDefault& row, SettingValueType type, uint64_t value) {
  if (row.type == kSettingTypeText) {
    const auto* text = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value));
    return type == kSettingTypeText && text != nullptr && text[0] != 0;
  }
  if (!IsNumberValueType(type)) return false;
  if (row.pair) return InRange(row, int64_t(value & 0xFFFF)) && InRange(row, int64_t((value >> 16) & 0xFFFF));
  return InRange(row, SettingNumber(value, type));
}

int WriteBuiltinDefault(DeviceModel* model, const BuiltinDefault& row, void* devMode, void* settings) {
  if (row.source == kModelPaper) return WritePaperStandIn(model, row, devMode, settings);
  uint64_t value = row.value;
  if (row.source == kFirstOption) FirstOption(model, row, &value);
  if (row.source == kFirstDeviceFont) FirstDeviceFont(model, row, &value);
  return WriteSettingNumber(row.id, devMode, settings, row.type, -1, value);
}
