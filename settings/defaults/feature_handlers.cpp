// The feature handler of every setting with rules of its own: defaults that
// are fixed or computed from the printer name and the device model, checks
// of stored and proposed values, and the choices of the copies, stamp and
// font-name lists.
#include <algorithm>
#include <cstring>

#include "platform/win/base/win_memory.h"
#include "platform/win/text/win_text.h"
#include "settings/access/choice_list.h"
#include "settings/access/setting_names.h"
#include "settings/access/devmode_layout.h"
#include "settings/defaults/feature_groups.h"
#include "settings/defaults/icm_method_sync.h"
#include "settings/model/model_interface.h"
#include "settings/services/os_version.h"
#include "settings/access/setting_access.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/setting_values.h"
#include "settings/services/user_paper.h"

namespace {

// Computes defaults, checks values and supplies list choices for the settings that have a handler.
// HandleFeature is the single entry: the operation selects Default, Check, DescribeList or
// GiveChoice, and each of these then switches on the setting id. Results go back through the
// caller's argument record, with 1 for success or valid and 0 otherwise. For a list, DescribeList
// gives the number of entries and GiveChoice then answers for one index at a time. Text and font
// record defaults are new memory blocks that pass to the caller.
size_t TextLength(const WCHAR* text) { return static_cast<size_t>(lstrlenW(text)); }

// The item text of the stamp list's first choice ("none").
constexpr UINT kNoStampString = 426;
// The device name default keeps this many characters of the printer name.
constexpr size_t kDeviceNameChars = 31;
constexpr uint16_t kUserPaperDefaultCode = 9;

// A new zeroed text block of `bytes` holding at most `chars` characters of
// `text` (none: empty).
WCHAR* NewText(const WCHAR* text, size_t chars, size_t bytes) {
  // GPTR zeroes the block, and that supplies the ending 0, because the copy below leaves it out.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, bytes));
  if (copy && text) {
    // The last limit keeps one character free for the ending 0: a 40-character name with chars 31
    // and bytes 64 copies min(40, 31, 31) = 31. The block must have at least 2 bytes, or the
    // subtraction wraps round.
    size_t n = std::min({TextLength(text), chars, bytes / sizeof(WCHAR) - 1});
    std::memcpy(copy, text, n * sizeof(WCHAR));
  }
  return copy;
}

int Scalar(FeatureDefaultArgs* args, SettingValueType type, uint64_t value) {
  args->valueType = type;
  args->value = value;
  // The value has to be stored first, since the size is taken from args->value; -1 asks for the
  // size of the type.
  args->size = GetValueByteSize(&args->value, type, -1);
  return 1;
}

int Text(FeatureDefaultArgs* args, WCHAR* text) {
  // A null text makes the default fail, so callers can pass on the result of an allocation or a
  // model lookup without testing it first.
  if (text == nullptr) return 0;
  args->valueType = kSettingTypeText;
  args->value = reinterpret_cast<uintptr_t>(text);
  args->size = GetValueByteSize(text, kSettingTypeText, -1);
  return 1;
}

// ---- Defaults (operation 1) ----------------------------------------------------

int Default(DeviceModel* model, SettingId id, FeatureDefaultArgs* args) {
  ModelInterfaceStatus status = 0;
  if (id >= setting_id::kUserPaperWidth0 && id <= setting_id::kUserPaperLength9) {
    // The user paper slots start at the size of paper code 9 of the paper setting.
    uint16_t code = kUserPaperDefaultCode;
    SHORT width = 0, length = 0;
    if (!GetValuePaperDimensions(model, setting_id::kDmPaperSize, &code, &width, &length, nullptr, nullptr, &status))
      return 0;
    // This relies on the ten width ids coming directly before the ten length ids. The cast to 16
    // unsigned bits keeps a negative SHORT from filling the upper bits of the 64-bit value.
    return Scalar(args, kSettingTypeUInt16, static_cast<uint16_t>(id <= setting_id::kUserPaperWidth9 ? width : length));
  }
  if (id >= setting_id::kUserPaperName0 && id <= setting_id::kUserPaperName9) {
    WCHAR* name = NewText(nullptr, 0, kUserPaperNameBytes);
    // The number passed is the id less 1331, so id 1333 passes 2; the constant must stay equal to
    // the first name id.
    if (name) FormatUserPaperName(id - 1331, name);
    return Text(args, name);
  }
  switch (id) {
    case 1:
      if (args->printerName == nullptr) return 0;
      // 64 bytes are 32 characters, which is the 31 kept and the ending 0.
      return Text(args, NewText(args->printerName, kDeviceNameChars, 64));
    case 2: return Scalar(args, kSettingTypeUInt16, kDevModeSpecVersion);
    case 3:
    case 258:
    case 1298: return Scalar(args, kSettingTypeUInt16, kDriverVersion);
    case 4: return Scalar(args, kSettingTypeUInt16, kPublicDevModeSize);
    case 5: return Scalar(args, kSettingTypeUInt16, kDevModePrivateSize);
    case 6: {
      DWORD mask = 0;
      if (GetSupportedFieldsMask(model, &mask, 1) != 1) return 0;
      return Scalar(args, kSettingTypeUInt32, mask);
    }
    case 9:
    case 10: {
      SHORT width = 0, length = 0;
      if (!GetDefaultPaperSize(model, setting_id::kDmPaperSize, &width, &length, &status)) return 0;
      return Scalar(args, kSettingTypeInt16, static_cast<uint16_t>(id == setting_id::kDmPaperLength ? length : width));
    }
    case 12: return Scalar(args, kSettingTypeInt16, 1);
    case 15: {
      // dmColor follows the model's default of the private colour mode.
      SettingValueType type = 0;
      INT size = 0;
      uint64_t mode = 0;
      bool colour = false;
      if (GetSettingDefault(model, setting_id::kColourMode, &type, &size, &mode) == 1) {
        colour = ReadValueAsInt32(type, &mode) == 1;
        // The default may own memory, so it is released here, after its number has been read into
        // colour.
        FreeSettingDefault(setting_id::kColourMode, mode, type);
      }
      return Scalar(args, kSettingTypeInt16, colour ? 1 : 2);
    }
    case 19: return Text(args, GetDefaultOptionTargetName(model, setting_id::kDmPaperSize, &status));
    case 22: return Scalar(args, kSettingTypeUInt32, 1);
    case 259: return Text(args, GetModelNameText(model, &status));
    // An empty default still needs a block of its own: Text takes null for a failure, and the
    // caller receives a text it owns.
    case 298: return Text(args, NewText(nullptr, 0, 66));
    case 305: return Text(args, NewText(nullptr, 0, 64));
    case 357: {
      // GMEM_FIXED makes the result a plain pointer but does not clear the block; the assignment
      // below fills the whole record.
      auto* record = static_cast<LOGFONTW*>(GlobalAlloc(GMEM_FIXED, sizeof(LOGFONTW)));
      if (record == nullptr) return 0;
      *record = GetDefaultSecondFontRecord();
      args->valueType = kSettingTypeFontRecord;
      args->value = reinterpret_cast<uintptr_t>(record);
      args->size = kFontRecordSize;
      return 1;
    }
    // The limit of 32 gives way to the block size: 64 bytes leave room for 31 characters and the
    // ending 0.
    case 358: return Text(args, NewText(GetDefaultSecondFontRecord().lfFaceName, 32, 64));
    default: return 0;
  }
}

// ---- Checks (operations 2 and 16) -----------------------------------------------

int16_t I16(const FeatureCheckArgs* args) {
  return static_cast<int16_t>(ReadValueAsInt32(kSettingTypeInt16, args->value));
}
uint16_t U16(const FeatureCheckArgs* args) {
  return static_cast<uint16_t>(ReadValueAsUInt32(kSettingTypeUInt16, args->value));
}
uint32_t U32(const FeatureCheckArgs* args) { return ReadValueAsUInt32(kSettingTypeUInt32, args->value); }

template <class T>
bool OneOf(T value, std::initializer_list<T> list) {
  // Calls name T outright because the literals in the list are int, which would clash with a
  // 16-bit value when T is deduced.
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Intents and methods: any value on the platforms that define none of their
// own, else 1 to 4; not valid when the platform cannot be told.
int IcmRule(const FeatureCheckArgs* args) {
  DWORD platform = 0;
  if (GetOsPlatformCode(&platform) != 1) return 0;
  if (platform == kPlatform9x40 || platform == kPlatformNt4) return 1;
  return OneOf<uint32_t>(U32(args), {1, 2, 3, 4});
}

int Check(DeviceModel* model, int operation, SettingId id, FeatureCheckArgs* args) {
  if (args->value == nullptr) return 0;
  // False here means operation 16, a proposed value. The version and size fields pass only as
  // stored values, while 13, 16, 24 and 25 pass only as proposed ones.
  const bool stored = operation == kFeatureOpCheckStored;
  switch (id) {
    case 2: return stored && U16(args) == kDevModeSpecVersion;
    case 3:
    case 258:
    case 1298: return stored && U16(args) == kDriverVersion;
    // Two sizes are valid in a stored block, though Default gives only the first of them.
    case 4: return stored && OneOf<uint16_t>(U16(args), {kPublicDevModeSize, kDriverDevModeSize});
    case 5: return stored && U16(args) == kDevModePrivateSize;
    case 7:
    case 15: return OneOf<int16_t>(I16(args), {2, 1});
    case 11: return I16(args) > 0;
    case 12:
      // A proposed count need only be positive, while a stored one must also keep to the model's
      // maximum. With a maximum of 99, 150 passes as proposed and fails as stored.
      if (!stored) return I16(args) > 0;
      return ReadValueAsUInt32(kSettingTypeInt16, args->value) >= 1 &&
             ReadValueAsUInt32(kSettingTypeInt16, args->value) <= GetModelMaxCopies(model);
    case 13: return !stored && I16(args) > 0;
    case 16: return !stored && OneOf<int16_t>(I16(args), {1, 2, 3});
    case 17: return OneOf<int16_t>(I16(args), {1, 2, 3, 4});
    case 18: return OneOf<int16_t>(I16(args), {0, 1});
    // For a stored value this is more than a check: it rewrites the method in devMode from the
    // blocks and returns the result of that write. The value itself is not looked at, though it
    // must not be null.
    case 22: return stored ? SyncIcmMethod(args->devMode, args->settings) : IcmRule(args);
    case 23: return IcmRule(args);
    case 24:
    case 25: return !stored;
    case 259: {
      if (!stored) return 0;
      ModelInterfaceStatus status = 0;
      WCHAR* name = GetModelNameText(model, &status);
      if (name == nullptr) return 0;
      // For a text, args->value points to a place holding the text's address, so the address of
      // name is passed to match. The result is kept before name is freed.
      int equal = CompareSettingValues(kSettingTypeText, &name, args->value) == 0;
      GlobalFree(name);
      return equal;
    }
    default: return 0;
  }
}

// ---- Choices (operations 4 and 8) -----------------------------------------------

int DescribeList(DeviceModel*, SettingId id, FeatureListArgs* args) {
  if (args->list == nullptr) return 0;
  switch (id) {
    case 12:
      args->list->kind = 4;  // minimum, maximum, step
      args->list->count = 3;
      return 1;
    case 298:
      if (args->secondCount == nullptr) return 0;
      args->list->kind = 2;
      // The extra entry is the "none" choice that GiveChoice answers at index 0, so 5 names make a
      // list of 6.
      args->list->count = *args->secondCount + 1;
      return 1;
    case 305:
    case 358:
      if (args->count == 0) return 0;
      args->list->kind = 2;
      args->list->count = args->count;
      return 1;
    default: return 0;
  }
}

int GiveChoice(DeviceModel* model, SettingId id, ChoiceAnswer* answer) {
  // Index is used below as a table subscript, so a negative one is turned away before the switch.
  if (answer->index < 0) return 0;
  switch (id) {
    case 12: {
      if (answer->index > 2) return 0;
      // The three entries described for copies: index 0 is the minimum 1, index 1 the model's
      // maximum, index 2 the step 1.
      ULONG_PTR value = answer->index == 1 ? GetModelMaxCopies(model) : 1;
      return SetChoiceAnswer(0, nullptr, &value, kSettingTypeInt16, answer);
    }
    case 298: {
      static const WCHAR kEmpty[] = {0};
      if (answer->index == 0) {
        const WCHAR* none = kEmpty;
        return SetChoiceAnswer(kNoStampString, nullptr, &none, kSettingTypeText, answer);
      }
      // The n-th name of the caller's list; an empty text once it runs out.
      const WCHAR* text = kEmpty;
      auto* list = static_cast<const FeatureTextList*>(answer->textList);
      if (list && list->texts) {
        const WCHAR* p = list->texts;
        // Each step skips a text and its ending 0. With the texts A and B, index 1 stays on A,
        // index 2 moves on two characters to B, and index 3 stops at the empty text that closes
        // the list.
        for (INT n = 1; *p && n < answer->index; ++n) p += TextLength(p) + 1;
        text = p;
      }
      return SetChoiceAnswer(0, const_cast<WCHAR*>(text), &text, kSettingTypeText, answer);
    }
    case 305:
    case 358: {
      // The table comes without a count here, so the caller must keep index below the count it
      // gave for the list; a null entry is a failure.
      if (answer->textTable == nullptr || answer->textTable[answer->index] == nullptr) return 0;
      const WCHAR* text = answer->textTable[answer->index];
      return SetChoiceAnswer(0, const_cast<WCHAR*>(text), &text, kSettingTypeText, answer);
    }
    default: return 0;
  }
}

}  // namespace

int HandleFeature(DeviceModel* model, int operation, SettingId id, void* arguments) {
  if (arguments == nullptr) return 0;
  // The operation decides which record arguments is cast to, so the two must match. Operations are
  // given one at a time: flags joined together, such as 1 | 2 = 3, match no case and return 0.
  switch (operation) {
    case kFeatureOpDefault: return Default(model, id, static_cast<FeatureDefaultArgs*>(arguments));
    case kFeatureOpCheckStored:
    case kFeatureOpCheckProposed: return Check(model, operation, id, static_cast<FeatureCheckArgs*>(arguments));
    case kFeatureOpDescribeList: return DescribeList(model, id, static_cast<FeatureListArgs*>(arguments));
    case kFeatureOpGiveChoice: return GiveChoice(model, id, static_cast<ChoiceAnswer*>(arguments));
    default: return 0;
  }
}
