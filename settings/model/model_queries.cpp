// Finding the records, options and defaults of settings by id.
#include "settings/model/model_queries.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"

namespace {

bool IsFeature(WORD type) { return type == kRecordFlagFeature || type == kRecordSettingFeature; }

WORD OptionTypeOf(WORD featureType) {
  return featureType == kRecordFlagFeature ? kRecordFlagOption : kRecordSettingOption;
}

WORD FirstU16(const void* value) {
  WORD v = 0;
  memcpy(&v, value, 2);
  return v;
}

// Releases what FindSettingModelRecord handed out: the model name of type 1
// is a plain text.
void ReleaseFound(WORD type, ModelRecord** record) {
  if (!*record) return;
  if (type == kRecordFileInfo) {
    GlobalFree(*record);
    *record = nullptr;
  } else {
    FreeModelRecord(record, -1);
  }
}

// The kind of value a type holds: its byte width for the numbers, apart from
// texts and model values (floats), which only compare with their own kind.
int ValueKind(SettingValueType type) {
  switch (type) {
    case kSettingTypeText: return -1;
    case kSettingTypeModelValue: return -2;
    default: {
      UINT size = 0;
      return GetValueTypeSize(0, type, &size) ? static_cast<int>(size) : 0;
    }
  }
}

// An option's value against the given one, by the option's value type. With a
// setting type, the given value has that type's width: an option stored in a
// type of another kind does not match, so neither value is read past its end.
bool ValueMatches(const OptionRecord* option, const void* value, SettingValueType settingType) {
  const BYTE* stored = option->value;
  if (!stored) return false;
  if (settingType != 0 && ValueKind(option->valueType) != ValueKind(settingType)) return false;
  switch (option->valueType) {
    case kSettingTypeInt32:
    case kSettingTypeSInt32:
    case kSettingTypeUInt32:
    case kSettingTypeFontField: return option->valueSize >= 4 && memcmp(stored, value, 4) == 0;
    case kSettingTypeInt16:
    case kSettingTypeUInt16: return option->valueSize >= 2 && memcmp(stored, value, 2) == 0;
    case kSettingTypeUInt8: return option->valueSize >= 1 && stored[0] == *static_cast<const BYTE*>(value);
    case kSettingTypeText: {
      const auto* a = reinterpret_cast<const WCHAR*>(stored);
      const auto* b = static_cast<const WCHAR*>(value);
      size_t chars = option->valueSize / sizeof(WCHAR);
      for (size_t k = 0; k < chars; ++k) {
        WCHAR c = 0;
        memcpy(&c, a + k, sizeof c);
        if (c != b[k]) return false;
        if (c == 0) return true;
      }
      return false;
    }
    case kSettingTypeModelValue: {
      if (option->valueSize < 4) return false;
      float x = 0, y = 0;
      memcpy(&x, stored, 4);
      memcpy(&y, value, 4);
      return x == y;  // false for NaN: unordered values never match
    }
    default: return false;
  }
}

ModelStatus Skip(ModelFile* file, DWORD n) { return SetModelReadPosition(file, 1, static_cast<LONG>(n)); }

// Finds the record of the type with the key and sets its file's read position
// just past the record's name, where the type's own fields begin. Null when
// the record is not there or its name runs past the file. `holder`, when
// given, tells which file holds it.
ModelFile* SeekPastRecordName(ModelFile* primary, ModelFile* secondary, WORD indexOwner, WORD type, WORD key,
                              WORD* holder) {
  WORD found = 0;
  if (SeekModelRecord(kSeekByKey, primary, secondary, indexOwner, type, key, &found)) return nullptr;
  ModelFile* file = ModelFileOf(primary, secondary, found);
  if (!file || !file->data) return nullptr;
  WORD nameBytes = 0;
  if (Skip(file, kModelRecordBodyOffset) || ReadModelU16(file, &nameBytes) || Skip(file, nameBytes)) return nullptr;
  if (holder) *holder = found;
  return file;
}

// Whether the option with the key surely does not hold the value, told from
// its value where it lies in the file: a search by value then parses (and
// decodes the name of) only the option that matches. False whenever only a
// whole parse can tell: a text value, or bytes this look cannot read.
bool OptionSurelyDiffers(ModelFile* primary, ModelFile* secondary, WORD indexOwner, WORD optionType, WORD key,
                         const void* value, SettingValueType settingType) {
  ModelFile* file = SeekPastRecordName(primary, secondary, indexOwner, optionType, key, nullptr);
  if (!file) return false;
  // Then target type and key, auxiliary key, two key lists, then the typed
  // value: type, length, bytes.
  WORD length = 0;
  DWORD listBytes = 0;
  BYTE type = 0;
  if (Skip(file, 6)) return false;
  for (int list = 0; list < 2; ++list)
    if (ReadModelU32(file, &listBytes) || Skip(file, listBytes)) return false;
  if (ReadModelU8(file, &type) || ReadModelU16(file, &length) || type == kModelValueText) return false;
  if (length == 0) return true;  // no value matches none
  OptionRecord option{};
  option.valueType = type;
  BYTE number[4] = {0, 0, 0, 0};
  if (type == kModelValueFlag || type == kModelValueInt32) {
    const DWORD width = type == kModelValueFlag ? 1 : 4;
    if (file->size - file->position < width) return false;
    const BYTE* stored = file->data + file->position;
    const uint32_t v = type == kModelValueFlag
                           ? (stored[0] ? 1u : 0u)
                           : static_cast<uint32_t>(stored[0]) | (static_cast<uint32_t>(stored[1]) << 8) |
                                 (static_cast<uint32_t>(stored[2]) << 16) | (static_cast<uint32_t>(stored[3]) << 24);
    const auto signedValue = static_cast<int32_t>(v);
    memcpy(number, &signedValue, 4);
    option.value = number;
    option.valueSize = 4;
  } else {
    if (file->size - file->position < length) return false;
    option.value = const_cast<BYTE*>(file->data + file->position);
    option.valueSize = length;
  }
  return !ValueMatches(&option, value, settingType);
}

// Finds the option of the feature with the key that holds the value, reading
// the feature's option keys where they lie instead of parsing the feature:
// `status` 0 with the option, 2 when none holds it. False when the keys
// cannot be read here; the caller then parses the feature, which names the
// fault.
bool FindFeatureOptionByValue(bool full, ModelFile* primary, ModelFile* secondary, WORD type, WORD key,
                              const void* value, SettingValueType settingType, WORD* recordType, ModelRecord** option,
                              ModelStatus* status) {
  WORD holder = 0;
  ModelFile* file = SeekPastRecordName(primary, secondary, kModelFilePrimary, type, key, &holder);
  if (!file) return false;
  // Then display kind, default option, auxiliary key, then the option list:
  // its byte length, count and keys.
  WORD word = 0, count = 0;
  DWORD listBytes = 0;
  BYTE kind = 0;
  if (ReadModelU8(file, &kind) || ReadModelU16(file, &word) || ReadModelU16(file, &word) ||
      ReadModelU32(file, &listBytes) || listBytes > file->size - file->position || ReadModelU16(file, &count) ||
      static_cast<DWORD>(count) * 2 > file->size - file->position)
    return false;
  const BYTE* keys = file->data + file->position;
  const WORD optionType = OptionTypeOf(type);
  const WORD indexOwner = holder == kModelFileSecondary ? kModelFileSecondary : kModelFilePrimary;
  for (WORD k = 0; k < count; ++k) {
    const auto optionKey = static_cast<WORD>(keys[2 * k] | (keys[2 * k + 1] << 8));
    if (OptionSurelyDiffers(primary, secondary, indexOwner, optionType, optionKey, value, settingType)) continue;
    ModelRecord* candidate = nullptr;
    *status = LoadFeatureOption(full, primary, secondary, indexOwner, optionType, optionKey, &candidate);
    if (*status) return true;
    if (ValueMatches(static_cast<OptionRecord*>(candidate), value, settingType)) {
      *option = candidate;
      *recordType = optionType;
      return true;
    }
    ReleaseModelRecord(candidate);
  }
  *status = 2;
  return true;
}

}  // namespace

bool ModelValueFitsSetting(SettingId id, WORD valueType) {
  SettingValueType type = 0, returned = 0;
  LookupSettingField(id, &type, &returned, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const SettingValueType settingType = returned != 0 ? returned : type;
  return settingType == 0 || ValueKind(valueType) == ValueKind(settingType);
}

WCHAR* CopyModelText(const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (n + 1) * sizeof(WCHAR)));
  if (copy) memcpy(copy, text, n * sizeof(WCHAR));
  return copy;
}

void MapSettingToModelKey(SettingId id, const void* value, WORD* recordType, WORD* key) {
  WORD type = kRecordSettingFeature;
  WORD k = id;
  if (id == setting_id::kDmDeviceName || id == setting_id::kModelName) {
    type = kRecordFileInfo;
  } else if (id >= setting_id::kOptionGroup0 && id <= setting_id::kOptionGroup11) {
    k = static_cast<WORD>(274 + (id - 274) / 4 * 4);
  } else if (id >= setting_id::kPassedOn769 && id <= setting_id::kPassedOn800) {
    type = kRecordFlagFeature;
  } else if (id == kModelPaperById || id == kModelRangeAById || id == kModelRangeBById) {
    type = id == kModelPaperById ? kRecordPaper : id == kModelRangeAById ? kRecordRangeA : kRecordRangeB;
    k = value ? FirstU16(value) : 0;
  }
  if (recordType) *recordType = type;
  if (key) *key = k;
}

ModelStatus FindSettingModelRecord(bool full, ModelFile* primary, ModelFile* secondary, SettingId id, const void* value,
                                   WORD* recordType, ModelRecord** record) {
  if (!recordType || !record) return 1;
  *recordType = 0;
  *record = nullptr;
  WORD type = 0, key = 0;
  MapSettingToModelKey(id, value, &type, &key);
  if (key == 0) return value ? 2 : 1;

  if (type == kRecordFileInfo) {
    ModelRecord* head = nullptr;
    ModelStatus s = ReadFileInfoRecord(primary, &head);
    if (s) return s;
    const WCHAR* name = static_cast<FileInfoRecord*>(head)->modelName;
    WCHAR* copy = name ? CopyModelText(name) : nullptr;
    ReleaseModelRecord(head);
    if (!copy) return 4;
    *record = reinterpret_cast<ModelRecord*>(copy);
    *recordType = kRecordFileInfo;
    return 0;
  }
  if (IsFeature(type) && value) {
    // The caller's value has the setting's own type; the table says which.
    SettingValueType valueType = 0, returnedType = 0;
    LookupSettingField(id, &valueType, &returnedType, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    SettingValueType settingType = returnedType != 0 ? returnedType : valueType;
    ModelStatus s = 0;
    if (FindFeatureOptionByValue(full, primary, secondary, type, key, value, settingType, recordType, record, &s))
      return s;
    ModelRecord* feature = nullptr;
    s = LoadModelRecordByKey(true, primary, secondary, type, key, 0, &feature);
    if (s) return s;
    s = FindOptionByValue(full, primary, secondary, feature, value, recordType, record, settingType);
    ReleaseModelRecord(feature);
    return s;
  }
  ModelStatus s = LoadModelRecordByKey(full, primary, secondary, type, key, 0, record);
  if (s) return s;
  *recordType = type;
  return 0;
}

ModelStatus FindOptionByValue(bool full, ModelFile* primary, ModelFile* secondary, const ModelRecord* feature,
                              const void* value, WORD* recordType, ModelRecord** option, SettingValueType settingType) {
  if (!option || !recordType) return 1;
  *option = nullptr;
  *recordType = 0;
  if (!feature || !value || !IsFeature(feature->type)) return 1;
  const auto* f = static_cast<const FeatureRecord*>(feature);
  if (f->optionCount == 0 || !f->optionKeys) return 2;
  WORD optionType = OptionTypeOf(feature->type);
  // Options are looked up where their feature was found: the secondary
  // file's keys are its own.
  WORD indexOwner = feature->file == kModelFileSecondary ? kModelFileSecondary : kModelFilePrimary;
  for (WORD k = 0; k < f->optionCount; ++k) {
    if (OptionSurelyDiffers(primary, secondary, indexOwner, optionType, f->optionKeys[k].key, value, settingType))
      continue;
    ModelRecord* candidate = nullptr;
    ModelStatus s =
        LoadFeatureOption(full, primary, secondary, indexOwner, optionType, f->optionKeys[k].key, &candidate);
    if (s) return s;
    if (ValueMatches(static_cast<OptionRecord*>(candidate), value, settingType)) {
      *option = candidate;
      *recordType = optionType;
      return 0;
    }
    ReleaseModelRecord(candidate);
  }
  return 2;
}

ModelStatus LoadSettingOptionRecord(bool full, ModelFile* primary, ModelFile* secondary, SettingId id, WORD n,
                                    WORD* recordType, ModelRecord** record) {
  if (!recordType || !record) return 1;
  *recordType = 0;
  *record = nullptr;
  if (n == 0) return 1;
  WORD type = 0, key = 0;
  MapSettingToModelKey(id, nullptr, &type, &key);
  if (IsFeature(type)) {
    ModelRecord* feature = nullptr;
    ModelStatus s = LoadModelRecordByKey(true, primary, secondary, type, key, 0, &feature);
    if (s) return s;
    WORD optionType = 0;
    s = LoadFeatureOptionRecord(full, false, primary, secondary, feature, n, &optionType, record);
    ReleaseModelRecord(feature);
    if (!s) *recordType = optionType;
    return s;
  }
  if (type == kRecordRangeA || type == kRecordRangeB || type == kRecordPaper) {
    ModelStatus s = LoadModelRecordByIndex(full, primary, secondary, type, n, record);
    if (!s) *recordType = type;
    return s;
  }
  return 2;
}

ModelStatus LoadSettingOptionValue(ModelFile* primary, ModelFile* secondary, SettingId id, WORD n, WCHAR** name,
                                   BYTE** value, WORD* valueType) {
  WORD type = 0;
  ModelRecord* record = nullptr;
  ModelStatus s = LoadSettingOptionRecord(false, primary, secondary, id, n, &type, &record);
  if (s) return s;
  s = CopyRecordValue(primary, secondary, record, name, value, valueType);
  ReleaseModelRecord(record);
  return s;
}

ModelStatus LoadModelValue(ModelFile* primary, ModelFile* secondary, SettingId id, WORD n, ModelValue** value) {
  if (!value) return 1;
  *value = nullptr;
  WORD type = 0;
  ModelRecord* record = nullptr;
  ModelStatus s = n == 0 ? FindSettingModelRecord(true, primary, secondary, id, nullptr, &type, &record)
                         : LoadSettingOptionRecord(true, primary, secondary, id, n, &type, &record);
  if (s) return s;
  if (type == kRecordFileInfo) {
    // The model name has no value.
    ReleaseFound(type, &record);
    return 1;
  }
  ModelValue* v = AllocModelValue();
  if (!v) {
    ReleaseModelRecord(record);
    return 4;
  }
  s = CopyRecordValue(primary, secondary, record, &v->name, &v->data, &v->type);
  if (!s && (IsFeature(record->type) || record->type == kRecordFlagOption || record->type == kRecordSettingOption)) {
    v->blob = AllocValueBlob();
    if (!v->blob) {
      s = 4;
    } else {
      ModelStatus b = LoadRecordValueBlob(primary, secondary, record, v->blob);
      if (b == 2) {
        GlobalFree(v->blob);
        v->blob = nullptr;
      } else {
        s = b;
      }
    }
  }
  ReleaseModelRecord(record);
  if (s) {
    FreeModelValue(v);
    return s;
  }
  *value = v;
  return 0;
}

namespace {

// Option texts found, by model files, resource module, setting id and the
// bytes of the value the search reads. A text depends on the files' bytes,
// which stay while they are loaded, and on the module of their strings: an
// entry is dropped when either file is unloaded (which frees the module), and
// a search that read a string whose source may change is not kept.
struct OptionTextCache {
  struct Entry {
    const ModelFile* primary;
    const ModelFile* secondary;
    ModelStatus status;  // 0 with the text, or 2: no record has the value
    std::u16string text;
  };
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
};
// Made as the library loads and freed as it is unloaded (this code is part of
// libraries a process loads and frees again): a model unloaded later, at
// exit, finds no cache and keeps nothing.
OptionTextCache* gTextCache = new OptionTextCache;
struct TextCacheOwner {
  TextCacheOwner() = default;
  TextCacheOwner(const TextCacheOwner&) = delete;
  TextCacheOwner& operator=(const TextCacheOwner&) = delete;
  ~TextCacheOwner() {
    delete gTextCache;
    gTextCache = nullptr;
  }
} gTextCacheOwner;
constexpr size_t kKeptTextsMost = 4096;

void AppendKeyBytes(std::string* key, const void* bytes, size_t size) {
  key->append(static_cast<const char*>(bytes), size);
}

// The bytes of the value the search compares, as FindSettingModelRecord reads
// them; false when their extent is not known here (the value is then
// searched for each time).
bool AppendValueKey(SettingId id, const void* value, std::string* key) {
  WORD type = 0, recordKey = 0;
  MapSettingToModelKey(id, value, &type, &recordKey);
  key->push_back(value ? '\1' : '\0');
  if (!value || type == kRecordFileInfo) return true;
  if (!IsFeature(type)) {
    AppendKeyBytes(key, &recordKey, sizeof recordKey);
    return true;
  }
  SettingValueType valueType = 0, returnedType = 0;
  LookupSettingField(id, &valueType, &returnedType, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const int kind = ValueKind(returnedType != 0 ? returnedType : valueType);
  if (kind > 0) {
    AppendKeyBytes(key, value, static_cast<size_t>(kind));
  } else if (kind == -2) {
    AppendKeyBytes(key, value, 4);
  } else {
    // A text is read only as far as an option's text goes, which may be short
    // of its end: how much of it counts is not known before the search.
    return false;
  }
  return true;
}

// An address as key bytes.
void AppendAddressKey(std::string* key, const void* address) {
  const auto bits = reinterpret_cast<uintptr_t>(address);
  AppendKeyBytes(key, &bits, sizeof bits);
}

void AppendFileKey(std::string* key, const ModelFile* file) {
  const DWORD size = file ? file->size : 0;
  AppendAddressKey(key, file);
  AppendAddressKey(key, file ? file->data : nullptr);
  AppendKeyBytes(key, &size, sizeof size);
}

// The key of a search, with the module the primary's strings come from now.
std::string TextKey(ModelFile* primary, ModelFile* secondary, const std::string& valueKey, SettingId id) {
  std::string key;
  key.reserve(64 + valueKey.size());
  AppendFileKey(&key, primary);
  AppendFileKey(&key, secondary);
  AppendAddressKey(&key, primary ? primary->module : nullptr);
  AppendKeyBytes(&key, &id, sizeof id);
  key += valueKey;
  return key;
}

ModelStatus SearchSettingOptionText(ModelFile* primary, ModelFile* secondary, SettingId id, const void* value,
                                    WCHAR** text) {
  WORD type = 0;
  ModelRecord* record = nullptr;
  ModelStatus s = FindSettingModelRecord(false, primary, secondary, id, value, &type, &record);
  if (s) return s;
  if (type == kRecordFileInfo) {
    *text = reinterpret_cast<WCHAR*>(record);
    return 0;
  }
  const WCHAR* name = GetModelRecordText(record);
  if (name) {
    *text = CopyModelText(name);
    s = *text ? 0 : 4;
  } else {
    s = 2;
  }
  ReleaseModelRecord(record);
  return s;
}

// Keeps what a search found unless a text it read may read otherwise later.
void KeepSettingOptionText(ModelFile* primary, ModelFile* secondary, SettingId id, const std::string& valueKey,
                           ModelStatus status, const WCHAR* text) {
  if ((status != 0 && status != 2) || !gTextCache) return;
  OptionTextCache& cache = *gTextCache;
  std::string key = TextKey(primary, secondary, valueKey, id);
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (cache.entries.size() >= kKeptTextsMost) cache.entries.clear();
  cache.entries.insert_or_assign(
      std::move(key), OptionTextCache::Entry{primary, secondary, status, status == 0 ? std::u16string(text) : u""});
}

}  // namespace

void ForgetSettingOptionTexts(const ModelFile* file) {
  if (!file || !gTextCache) return;
  OptionTextCache& cache = *gTextCache;
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    if (it->second.primary == file || it->second.secondary == file) {
      it = cache.entries.erase(it);
    } else {
      ++it;
    }
  }
}

ModelStatus GetSettingOptionText(ModelFile* primary, ModelFile* secondary, SettingId id, const void* value,
                                 WCHAR** text) {
  if (!text) return 1;
  *text = nullptr;
  std::string valueKey;
  // Only bytes read from a model file are kept unchanged while loaded; a
  // caller's own block may be written between searches.
  const bool fixedBytes =
      primary && primary->data && primary->shared && (!secondary || !secondary->data || secondary->shared);
  if (!fixedBytes || !gTextCache || !AppendValueKey(id, value, &valueKey))
    return SearchSettingOptionText(primary, secondary, id, value, text);
  OptionTextCache& cache = *gTextCache;
  {
    const std::string key = TextKey(primary, secondary, valueKey, id);
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.entries.find(key);
    if (it != cache.entries.end()) {
      if (it->second.status != 0) return it->second.status;
      *text = CopyModelText(it->second.text.c_str());
      return *text ? 0 : 4;
    }
  }
  const unsigned reads = ModelTextSourceReads();
  const ModelStatus s = SearchSettingOptionText(primary, secondary, id, value, text);
  if (ModelTextSourceReads() == reads) KeepSettingOptionText(primary, secondary, id, valueKey, s, *text);
  return s;
}

ModelStatus ReadFeatureDefaultValue(ModelFile* primary, ModelFile* secondary, SettingId id, BYTE** value,
                                    WORD* valueType, WORD* valueSize) {
  if (!value) return 1;
  *value = nullptr;
  WORD type = 0, key = 0;
  MapSettingToModelKey(id, nullptr, &type, &key);
  if (!IsFeature(type)) return 1;
  if (key == 0) return 2;

  // The feature: name, display kind, default option number, auxiliary key,
  // the option list's length, its count and keys.
  WORD holder = 0;
  ModelStatus s = SeekModelRecord(kSeekByKey, primary, secondary, kModelFilePrimary, type, key, &holder);
  if (s) return s;
  ModelFile* file = ModelFileOf(primary, secondary, holder);
  WORD nameBytes = 0, defaultOption = 0, count = 0, optionKey = 0;
  if (Skip(file, kModelRecordBodyOffset) || ReadModelU16(file, &nameBytes) || Skip(file, nameBytes + 1u) ||
      ReadModelU16(file, &defaultOption) || Skip(file, 6) || ReadModelU16(file, &count))
    return 1;
  if (defaultOption == 0 || defaultOption > count) return 1;
  if (Skip(file, 2u * (defaultOption - 1)) || ReadModelU16(file, &optionKey)) return 1;

  // The option, found in the index of the file that held the feature: name,
  // target type and key, auxiliary key, two constraint lists, the value.
  WORD optionHolder = 0;
  s = SeekModelRecord(kSeekByKey, primary, secondary, holder, OptionTypeOf(type), optionKey, &optionHolder);
  if (s) return s;
  file = ModelFileOf(primary, secondary, optionHolder);
  DWORD length = 0;
  if (Skip(file, kModelRecordBodyOffset) || ReadModelU16(file, &nameBytes) || Skip(file, nameBytes + 6u) ||
      ReadModelU32(file, &length) || Skip(file, length) || ReadModelU32(file, &length) || Skip(file, length))
    return 1;
  WORD t = 0, size = 0;
  BYTE* data = nullptr;
  s = ReadTypedValue(file, &t, &size, &data);
  if (s) {
    if (data) GlobalFree(data);
    return s;
  }
  *value = data;
  if (valueType) *valueType = t;
  if (valueSize) *valueSize = size;
  return 0;
}

ModelStatus GetFeatureDefaultValue(ModelFile* primary, ModelFile* secondary, SettingId id, BYTE** value,
                                   WORD* valueType) {
  return ReadFeatureDefaultValue(primary, secondary, id, value, valueType, nullptr);
}
