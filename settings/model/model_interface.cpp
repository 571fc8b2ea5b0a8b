// The model interface of the settings and interface layers over the model
// queries by setting id.
#include "settings/access/setting_names.h"
#include "settings/model/model_interface.h"

#include <cstring>

namespace {

// Answers questions about a setting's feature, options and papers by driving the record readers
// and translating their status. Most functions look a record up by setting id, copy out what the
// caller wants, release the record and finish through Answer. LoadDefaultTarget follows the
// default option to the record it points to, LoadValueTarget does so for a given value, and the
// paper functions build on these two. How a found record is freed depends on its type:
// kRecordFileInfo goes to GlobalFree, the others to ReleaseModelRecord.
void Report(ModelInterfaceStatus* status, ModelInterfaceStatus value) {
  if (status) *status = value;
}

// Reports a reader status; 1 for success, 0 otherwise.
int Answer(ModelInterfaceStatus* status, ModelStatus s) {
  Report(status, MapModelStatus(s));
  return s == 0 ? 1 : 0;
}

bool SameText(const WCHAR* a, const WCHAR* b) {
  // A null text equals nothing, not even another null.
  if (!a || !b) return false;
  size_t k = 0;
  for (; a[k] && a[k] == b[k]; ++k) {
  }
  // The loop stops at the first difference or at the end of `a`, so this last comparison tells
  // equal texts from a mere prefix: "A4" against "A4x" compares 0 with x.
  return a[k] == b[k];
}

}  // namespace

// Walks from feature to default option to target, holding each record only until the next has been
// loaded from it.
ModelStatus LoadDefaultTarget(DeviceModel* model, SettingId id, ModelRecord** target) {
  if (!target) return 1;
  *target = nullptr;
  if (!model) return 1;
  WORD type = 0;
  ModelRecord* feature = nullptr;
  // The null value asks for the setting's feature; passing a value, as LoadValueTarget does, finds
  // the option that carries it.
  ModelStatus s = FindSettingModelRecord(true, model->primary, model->secondary, id, nullptr, &type, &feature);
  if (s) return s;
  if (type != kRecordFlagFeature && type != kRecordSettingFeature) {
    // A file-info result is a plain memory block, not a parsed record, so the type must be checked
    // before freeing.
    if (type == kRecordFileInfo) GlobalFree(feature);
    else ReleaseModelRecord(feature);
    return 1;
  }
  ModelRecord* option = nullptr;
  WORD optionType = 0;
  s = LoadFeatureOptionRecord(false, true, model->primary, model->secondary, feature, 0, &optionType, &option);
  // Released before the status is tested, so that success and failure both free it.
  ReleaseModelRecord(feature);
  if (s) return s;
  WORD targetType = 0;
  s = LoadOptionTarget(true, model->primary, model->secondary, option, &targetType, target);
  ReleaseModelRecord(option);
  return s;
}

ModelInterfaceStatus MapModelStatus(ModelStatus status) {
  switch (status) {
    case 0: return kModelOk;
    case 2: return kModelNotFound;
    case 4: return kModelOutOfMemory;
    default: return kModelFailed;
  }
}

int GetModelDefaultValue(DeviceModel* model, SettingId id, ULONG_PTR* value, WORD* valueType,
                         ModelInterfaceStatus* status) {
  // Cleared first, so every later failure leaves 0 in `value`. The type is written only on
  // success.
  if (value) *value = 0;
  if (!model || !value || !valueType) return Answer(status, 1);
  BYTE* data = nullptr;
  WORD type = 0, size = 0;
  ModelStatus s = ReadFeatureDefaultValue(model->primary, model->secondary, id, &data, &type, &size);
  if (s) return Answer(status, s);
  *valueType = type;
  // The text buffer itself becomes the value, so it must not be freed here as the data of other
  // types is below.
  if (type == kSettingTypeText) {
    *value = reinterpret_cast<ULONG_PTR>(data);
    return Answer(status, 0);
  }
  DWORD v = 0;
  // Since v starts at 0, short data is zero-extended: the two bytes 34 12 (hex) give 0x1234.
  // Longer data is cut to 4 bytes, and null data gives 0 with success.
  if (data) memcpy(&v, data, size < 4 ? size : 4);
  *value = v;
  if (data) GlobalFree(data);
  return Answer(status, 0);
}

BOOL FreeModelValue(ULONG_PTR value, WORD valueType) {
  if (!value) return FALSE;
  // GlobalFree returns null on success, hence the comparison.
  if (valueType == kSettingTypeText) return GlobalFree(reinterpret_cast<HGLOBAL>(value)) == nullptr;
  // Other types hold a plain number with nothing to free. A number that is 0 has already returned
  // FALSE above.
  return TRUE;
}

int GetModelDefaultData(DeviceModel* model, SettingId id, BYTE** data, ModelInterfaceStatus* status) {
  if (!model || !data) return Answer(status, 1);
  return Answer(status, GetFeatureDefaultValue(model->primary, model->secondary, id, data, nullptr));
}

int GetModelFeature(DeviceModel* model, SettingId id, WORD* displayKind, WORD* optionCount, const WCHAR** name,
                    ModelRecord** record, ModelInterfaceStatus* status) {
  // Unlike in the other functions, the status pointer is required here. When either pointer is
  // missing, nothing is written, not even the status.
  if (!record || !status) return 0;
  *record = nullptr;
  if (!model) return Answer(status, 1);
  WORD type = 0;
  ModelRecord* found = nullptr;
  ModelStatus s = FindSettingModelRecord(true, model->primary, model->secondary, id, nullptr, &type, &found);
  if (s) return Answer(status, s);
  if (type != kRecordFlagFeature && type != kRecordSettingFeature) {
    // The model name of ids 1 and 259, or a record of a pseudo-id: no feature.
    if (type == kRecordFileInfo) GlobalFree(found);
    else ReleaseModelRecord(found);
    return Answer(status, 1);
  }
  // The cast relies on the type test above, which lets only the two feature types through.
  const auto* feature = static_cast<const FeatureRecord*>(found);
  if (displayKind) *displayKind = feature->displayKind;
  if (optionCount) *optionCount = feature->optionCount;
  if (name) *name = feature->name;
  *record = found;
  return Answer(status, 0);
}

int GetModelFeatureOption(DeviceModel* model, SettingId id, WORD option, ModelValue** value,
                          ModelInterfaceStatus* status) {
  if (!model || !value) return Answer(status, 1);
  return Answer(status, LoadModelValue(model->primary, model->secondary, id, option, value));
}

int UnpackModelValue(const ModelValue* value, BYTE** data, WCHAR** name, WORD* valueType, ValueBlob** blob) {
  if (!value) return 0;
  // The pointers are handed out without copying, so they must not be used after the ModelValue is
  // freed.
  if (data) *data = value->data;
  if (name) *name = value->name;
  if (valueType) *valueType = value->type;
  if (blob) *blob = value->blob;
  return 1;
}

BOOL IsModelValueKnown(DeviceModel* model, SettingId id, const void* value) {
  if (!model) return FALSE;
  WORD type = 0;
  ModelRecord* record = nullptr;
  // The status is dropped, so FALSE can also mean that the lookup failed for another reason, such
  // as lack of memory.
  if (FindSettingModelRecord(false, model->primary, model->secondary, id, value, &type, &record)) return FALSE;
  if (type == kRecordFileInfo) GlobalFree(record);
  else ReleaseModelRecord(record);
  return TRUE;
}

ModelRecord* LoadValueTarget(DeviceModel* model, SettingId id, const void* value, WORD* recordType,
                             ModelInterfaceStatus* status) {
  // The comma reports the failure and still returns a null record.
  if (!recordType) return Answer(status, 1), nullptr;
  *recordType = 0;
  if (!model || !value) return Answer(status, 1), nullptr;
  WORD type = 0;
  ModelRecord* option = nullptr;
  ModelStatus s = FindSettingModelRecord(false, model->primary, model->secondary, id, value, &type, &option);
  if (s) return Answer(status, s), nullptr;
  ModelRecord* target = nullptr;
  // Only the two option types point to a target. A feature or file-info result ends as
  // kModelFailed and is still freed below.
  if (type == kRecordFlagOption || type == kRecordSettingOption) {
    s = LoadOptionTarget(true, model->primary, model->secondary, option, recordType, &target);
  } else {
    s = 1;  // the setting has no options that point anywhere
  }
  if (type == kRecordFileInfo) GlobalFree(option);
  else ReleaseModelRecord(option);
  Answer(status, s);
  return target;
}

int GetValuePaperDimensions(DeviceModel* model, SettingId id, const void* value, SHORT* x1, SHORT* y1, SHORT* x2,
                            SHORT* y2, ModelInterfaceStatus* status) {
  WORD type = 0;
  ModelRecord* paper = LoadValueTarget(model, id, value, &type, status);
  // LoadValueTarget has already written the status, so it is not reported again.
  if (!paper) return 0;
  const PointItem* first = GetPaperRecordPoint1(paper);
  const PointItem* second = GetPaperRecordPoint2(paper);
  // Both points must be present before any output is written, so a failure leaves the caller's
  // coordinates untouched.
  if (!first || !second) {
    ReleaseModelRecord(paper);
    return Answer(status, 1);
  }
  if (x1) *x1 = first->x;
  if (y1) *y1 = first->y;
  if (x2) *x2 = second->x;
  if (y2) *y2 = second->y;
  ReleaseModelRecord(paper);
  return Answer(status, 0);
}

int GetDefaultPaperSize(DeviceModel* model, SettingId id, SHORT* width, SHORT* height, ModelInterfaceStatus* status) {
  ModelRecord* paper = nullptr;
  ModelStatus s = LoadDefaultTarget(model, id, &paper);
  if (s) return Answer(status, s);
  const PointItem* size = GetPaperRecordPoint1(paper);
  if (size) {
    if (width) *width = size->x;
    if (height) *height = size->y;
  }
  ReleaseModelRecord(paper);
  // After the release `size` is only compared with null, never read through.
  return Answer(status, size ? 0 : 1);
}

WCHAR* GetDefaultOptionTargetName(DeviceModel* model, SettingId id, ModelInterfaceStatus* status) {
  ModelRecord* target = nullptr;
  ModelStatus s = LoadDefaultTarget(model, id, &target);
  if (s) return Answer(status, s), nullptr;
  const WCHAR* name = GetModelRecordText(target);
  // The name belongs to the target record, so it is copied before the release.
  WCHAR* copy = name ? CopyModelText(name) : nullptr;
  ReleaseModelRecord(target);
  // A name without a copy means the allocation failed; no name at all means the target has no
  // text.
  Report(status, copy ? kModelOk : name ? kModelOutOfMemory : kModelFailed);
  return copy;
}

// Goes from each option to its value and from that value to its paper record, and stops at the
// first match. An option that cannot be loaded ends the search with 0 instead of being skipped.
int FindPaperByKeySizeOrName(DeviceModel* model, SettingId id, int mode, const PaperMatch* query, PaperMatch* found,
                             ModelInterfaceStatus* status) {
  if (!model || !query || !found || mode < kPaperByKey || mode > kPaperByName) return Answer(status, 1);
  if (mode == kPaperByName && !query->name) return Answer(status, 1);
  WORD count = 0;
  ModelRecord* feature = nullptr;
  if (!GetModelFeature(model, id, nullptr, &count, nullptr, &feature, status)) return 0;
  // The feature was needed only for its option count.
  ReleaseModelRecord(feature);

  // Options count from 1, as 0 would ask for the feature itself.
  for (WORD n = 1; n <= count; ++n) {
    ModelValue* option = nullptr;
    if (!GetModelFeatureOption(model, id, n, &option, status)) return 0;
    BYTE* value = nullptr;
    UnpackModelValue(option, &value, nullptr, nullptr, nullptr);
    WORD type = 0;
    ModelRecord* paper = value ? LoadValueTarget(model, id, value, &type, status) : nullptr;
    // `value` points into the option, so the option is freed only after the paper lookup has used
    // it. This is the overload for a ModelValue, not the one above that takes a value and its
    // type.
    FreeModelValue(option);
    if (!paper) {
      // When a value was present, LoadValueTarget has reported its own failure; only the missing
      // value still needs a status.
      if (!value) Report(status, kModelFailed);
      return 0;
    }
    const PointItem* size = GetPaperRecordPoint1(paper);
    bool match = false;
    switch (mode) {
      case kPaperByKey: match = paper->key == query->key; break;
      // Sizes must agree exactly: 2100 x 2970 does not match 2101 x 2970.
      case kPaperBySize: match = size && size->x == query->width && size->y == query->height; break;
      case kPaperByName: match = SameText(GetModelRecordText(paper), query->name); break;
    }
    if (match) {
      const WCHAR* name = GetModelRecordText(paper);
      WCHAR* copy = name ? CopyModelText(name) : nullptr;
      if (!copy) {
        ReleaseModelRecord(paper);
        // Status 4 becomes kModelOutOfMemory when the copy failed, 1 becomes kModelFailed when the
        // paper has no name. `found` stays unwritten in both cases.
        return Answer(status, name ? 4 : 1);
      }
      *found = PaperMatch{paper->key, static_cast<SHORT>(size ? size->x : 0), static_cast<SHORT>(size ? size->y : 0),
                          copy, nullptr};
      ReleaseModelRecord(paper);
      return Answer(status, 0);
    }
    ReleaseModelRecord(paper);
  }
  // Replaces the success left by the last lookup, and also covers a feature with no options.
  Report(status, kModelNotFound);
  return 0;
}

void FreePaperMatch(PaperMatch* paper) {
  if (!paper || !paper->name) return;
  GlobalFree(paper->name);
  // Clearing the pointer makes a second call harmless, as the test above then returns early.
  paper->name = nullptr;
}

WCHAR* GetModelNameText(DeviceModel* model, ModelInterfaceStatus* status) {
  if (!model) return Answer(status, 1), nullptr;
  WCHAR* name = nullptr;
  ModelStatus s = GetSettingOptionText(model->primary, model->secondary, setting_id::kModelName, nullptr, &name);
  // The 0 or 1 from Answer is not needed; the caller sees the outcome in the status and the
  // returned pointer.
  Answer(status, s);
  return name;
}
