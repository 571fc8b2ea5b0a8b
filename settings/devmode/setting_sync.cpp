// Synchronisation rules between twin settings, the option group mask, the
// user paper slots and the paper resolution.
#include "settings/devmode/setting_sync.h"

#include <cstring>

#include "platform/win/base/win_memory.h"
#include "settings/access/setting_names.h"
#include "settings/access/devmode_layout.h"
#include "settings/services/form_matching.h"
#include "settings/model/model_interface.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/setting_value_io.h"
#include "settings/services/spooler_records.h"
#include "settings/services/user_paper.h"

namespace {

// Writes a text given by its address; 1 on success.
int WriteText(SettingId id, void* devMode, void* settings, SettingValueType type, const WCHAR* text) {
  // The text's address is itself the value, held in a 64-bit variable whose own address goes to
  // the write, the same shape in which ReadSettingInto hands texts back.
  uint64_t address = reinterpret_cast<uintptr_t>(text);
  return WriteDefaultValue(id, devMode, settings, -1, type, &address);
}

// Reads dmFields, ORs `set` and clears `clear`, writes it back.
int UpdateDevModeFields(void* devMode, void* settings, DWORD set, DWORD clear) {
  uint64_t fields = 0;
  if (!ReadSettingInto(setting_id::kDmFields, devMode, settings, &fields)) return 0;
  // Clearing comes after setting, so a bit in both masks ends up clear.
  fields = (fields | set) & ~static_cast<uint64_t>(clear);
  return WriteSettingNumber(setting_id::kDmFields, devMode, settings, kSettingTypeUInt32, 4, fields);
}

}  // namespace

// Tries the slots in order and takes the first whose code equals the given one. The width, length
// and name ids are runs numbered by slot, so the slot number added to the id of slot 0 gives the
// slot's own id; renumbering one run breaks this sum. Null outputs are skipped.
int GetUserPaperSettingIds(const void* paperCode, SettingValueType valueType, SettingId* widthId, SettingId* lengthId,
                           SettingId* nameId, WCHAR* nameBuffer) {
  // No user paper code fits in a byte; a byte compared with the low byte of
  // a code would match the wrong slot.
  if (paperCode == nullptr || valueType == kSettingTypeUInt8) return 0;
  for (WORD slot = 0; slot < kUserPaperSlotCount; ++slot) {
    // Little-endian: the code's low bytes serve every integer width.
    uint64_t code = GetUserPaperCode(slot);
    if (CompareSettingValues(valueType, paperCode, &code) != 0) continue;
    if (widthId) *widthId = static_cast<SettingId>(setting_id::kUserPaperWidth0 + slot);
    if (lengthId) *lengthId = static_cast<SettingId>(setting_id::kUserPaperLength0 + slot);
    if (nameId) *nameId = static_cast<SettingId>(setting_id::kUserPaperName0 + slot);
    if (nameBuffer) FormatUserPaperName(slot, nameBuffer);
    return 1;
  }
  return 0;
}

// Finds the slot by its code, then reads its three settings. `nameBuffer` is filled as soon as the
// code matches, so it may hold a name even when a read fails and the answer is 0. Width, length
// and name are stored only after all three reads succeed, while the types may already be set by
// then.
int GetUserPaperValues(const void* devMode, const void* settings, const void* paperCode, SettingValueType valueType,
                       UserPaperValues* values, WCHAR* nameBuffer) {
  SettingId widthId = 0, lengthId = 0, nameId = 0;
  if (values == nullptr) return 0;
  if (!GetUserPaperSettingIds(paperCode, valueType, &widthId, &lengthId, &nameId, nameBuffer)) return 0;
  uint64_t width = 0, length = 0, name = 0;
  if (!ReadSettingInto(widthId, devMode, settings, &width, &values->widthType) ||
      !ReadSettingInto(lengthId, devMode, settings, &length, &values->lengthType) ||
      !ReadSettingInto(nameId, devMode, settings, &name, &values->nameType)) {
    return 0;
  }
  values->width = static_cast<WORD>(width);
  values->length = static_cast<WORD>(length);
  values->name = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(name));
  return 1;
}

// Gathers all twelve values before it writes, so a failed read leaves the old mask in place. With
// the mode nonzero, the values 1 to 3 of a record give the bits 1, 2 and 4: records (0, 5, 0, 0),
// (0, 0, 0, 0) and (0, 0, 0, 1) give 1 | 4 = 5. With the mode zero, only value 0 of each record
// counts, and a single nonzero one gives 7.
int UpdateOptionGroupMask(void* devMode, void* settings) {
  uint64_t byGroup = 0;
  if (!ReadSettingInto(setting_id::kOptionGroupMode, devMode, settings, &byGroup)) return 0;
  // The option groups as three records of four values: 274-277, 278-281, 282-285.
  bool nonzero[3][4] = {};
  for (int record = 0; record < 3; ++record) {
    for (int k = 0; k < 4; ++k) {
      uint64_t v = 0;
      if (!ReadSettingInto(static_cast<SettingId>(setting_id::kOptionGroup0 + 4 * record + k), devMode, settings, &v))
        return 0;
      // Only the low 16 bits decide: 0x10000 would count as zero.
      nonzero[record][k] = static_cast<int16_t>(v) != 0;
    }
  }
  DWORD mask = 0;
  for (int record = 0; record < 3; ++record) {
    if (byGroup) {
      if (nonzero[record][1]) mask |= 1;
      if (nonzero[record][2]) mask |= 2;
      if (nonzero[record][3]) mask |= 4;
    } else if (nonzero[record][0]) {
      mask |= 7;
    }
  }
  return WriteSettingNumber(setting_id::kOptionGroupMask, devMode, settings, kSettingTypeUInt32, 4, mask);
}

int CopySettingWhenAllowed(void* devMode, void* settings, LONG excluded, SettingId sourceId, SettingId targetId) {
  uint64_t allowed = 0;
  if (!ReadSettingInto(setting_id::kPaperSourceSyncOff, devMode, settings, &allowed)) return 0;
  // Zero means there is nothing to do, which counts as success. A 1 therefore does not tell the
  // caller that the target was written; the excluded value below answers the same way.
  if (allowed == 0) return 1;
  uint64_t value = 0;
  SettingValueType type = 0;
  if (!ReadSettingInto(sourceId, devMode, settings, &value, &type)) return 0;
  if (SettingNumber(value, type) == excluded) return 1;
  // The target is read for its type and size alone. Source and target may differ in both, and the
  // value has to be written in the target's form; the old target value is not used.
  uint64_t target = 0;
  SettingValueType targetType = 0;
  UINT targetSize = 0;
  if (!ReadSettingInto(targetId, devMode, settings, &target, &targetType, &targetSize)) return 0;
  return WriteSettingNumber(targetId, devMode, settings, targetType, static_cast<int>(targetSize), value);
}

int SyncPaperSourceToPublic(void* devMode, void* settings) {
  // Each direction holds back one value: with 0x102 in the private setting dmDefaultSource keeps
  // what it has, and with 15 in dmDefaultSource the private setting does.
  return CopySettingWhenAllowed(devMode, settings, 0x102, setting_id::kPaperSource, setting_id::kDmDefaultSource);
}

int SyncPaperSourceToPrivate(void* devMode, void* settings) {
  return CopySettingWhenAllowed(devMode, settings, 15, setting_id::kDmDefaultSource, setting_id::kPaperSource);
}

int SyncTrueTypeOption(void* devMode, void* settings, SettingId changedId) {
  uint64_t option = 0;
  if (!ReadSettingInto(setting_id::kTrueTypeOption, devMode, settings, &option)) return 0;
  if (changedId == setting_id::kDmTTOption) {
    uint64_t ttOption = 0;
    if (!ReadSettingInto(setting_id::kDmTTOption, devMode, settings, &ttOption)) return 0;
    // A dmTTOption of 1 gives 1. Anything else must move the option off 1 without losing a 0:
    // option 1 or 2 becomes 2, option 0 stays 0. The other direction turns both 0 and 2 into 3, so
    // either one survives a round trip.
    WORD next = static_cast<int16_t>(ttOption) == 1 ? 1 : (static_cast<WORD>(option) != 0 ? 2 : 0);
    return WriteSettingNumber(setting_id::kTrueTypeOption, devMode, settings, kSettingTypeUInt16, 2, next);
  }
  WORD next = static_cast<WORD>(option) == 1 ? 1 : 3;
  return WriteSettingNumber(setting_id::kDmTTOption, devMode, settings, kSettingTypeInt16, 2, next);
}

int SyncColorMode(void* devMode, void* settings) {
  uint64_t mode = 0;
  if (!ReadSettingInto(setting_id::kColourMode, devMode, settings, &mode)) return 0;
  return WriteSettingNumber(setting_id::kDmColor, devMode, settings, kSettingTypeInt16, 2,
                            static_cast<WORD>(mode) == 1 ? 1 : 2);
}

// Works in two steps: put a name into dmFormName, then let ResolvePaper look the form up by that
// name alone and fill in the rest. A built-in form skips the first step and is resolved by its
// paper code. When neither a user slot nor the model knows the code, no name is written and the
// answer is 0.
int UpdateFormNameFromPaper(DeviceModel* model, HANDLE printer, void* devMode, void* settings,
                            SettingValueType valueType) {
  if (model == nullptr) return 0;
  uint64_t paper = 0;
  if (!ReadSettingInto(setting_id::kDmPaperSize, devMode, settings, &paper)) return 0;
  // A built-in spooler form carries its own name: resolve by paper code.
  int16_t code = static_cast<int16_t>(paper);
  // The sign test comes first because a negative code would turn into a huge form number: 0x8001
  // is -32767 here and would be passed as 0xFFFF8001.
  if (code > 0 && GetFormFlags(printer, static_cast<DWORD>(code)) == FORM_BUILTIN) {
    return ResolvePaper(model, devMode, settings, printer, DM_PAPERSIZE);
  }

  // Only the type of dmFormName is wanted here, for writing the new name; the old name is not
  // used.
  uint64_t formName = 0;
  SettingValueType nameType = 0;
  if (!ReadSettingInto(setting_id::kDmFormName, devMode, settings, &formName, &nameType)) return 0;
  WCHAR* buffer = static_cast<WCHAR*>(GlobalAlloc(GPTR, kUserPaperNameBytes));
  if (buffer == nullptr) return 0;

  int written = 0;
  UserPaperValues slot{};
  // The name written is the slot's default name from `buffer`, not the stored one in `slot.name`.
  // If the code is a user code but one of the slot's settings cannot be read, the search goes on
  // among the model's papers.
  if (GetUserPaperValues(devMode, settings, &paper, valueType, &slot, buffer)) {
    written = WriteText(setting_id::kDmFormName, devMode, settings, nameType, buffer);
  } else {
    PaperMatch query{};
    query.key = static_cast<WORD>(code);
    PaperMatch found{};
    ModelInterfaceStatus status = kModelOk;
    if (FindPaperByKeySizeOrName(model, setting_id::kDmPaperSize, kPaperByKey, &query, &found, &status)) {
      written = WriteText(setting_id::kDmFormName, devMode, settings, nameType, found.name);
      FreePaperMatch(&found);
    }
  }
  GlobalFree(buffer);
  if (!written) return 0;
  return ResolvePaper(model, devMode, settings, printer, DM_FORMNAME);
}

// All four reads come before the first assignment, so `paper` is untouched on failure. The form
// name is not copied: it is valid only as long as the DEVMODE it points into.
int ReadDevModePaper(const void* devMode, const void* settings, DevModePaper* paper) {
  uint64_t length = 0, width = 0, size = 0, name = 0;
  if (!ReadSettingInto(setting_id::kDmPaperLength, devMode, settings, &length) ||
      !ReadSettingInto(setting_id::kDmPaperWidth, devMode, settings, &width) ||
      !ReadSettingInto(setting_id::kDmPaperSize, devMode, settings, &size) ||
      !ReadSettingInto(setting_id::kDmFormName, devMode, settings, &name)) {
    return 0;
  }
  paper->length = static_cast<SHORT>(length);
  paper->width = static_cast<SHORT>(width);
  paper->size = static_cast<SHORT>(size);
  paper->formName = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(name));
  return 1;
}

// One query carries all the paper's values and the mode picks the lookup. The first match wins, so
// a known paper code outranks a form name that says otherwise, and the name counts only when the
// code's bit is clear or finds nothing.
int FindFormForPaper(DeviceModel* model, HANDLE printer, const DevModePaper& paper, DWORD fields, PaperMatch* found) {
  PaperMatch query{};
  query.key = static_cast<WORD>(paper.size);
  query.width = paper.width;
  query.height = paper.length;
  query.name = const_cast<WCHAR*>(paper.formName);
  bool bothSizes = paper.length != 0 && paper.width != 0;
  if ((fields & DM_PAPERSIZE) && MatchPrinterForm(model, nullptr, nullptr, printer, kFormByNumber, &query, found)) {
    return kFormByNumber;
  }
  if ((fields & DM_FORMNAME) && MatchPrinterForm(model, nullptr, nullptr, printer, kFormByName, &query, found)) {
    return kFormByName;
  }
  // One dimension bit is enough to try the size, but both values must be nonzero: DM_PAPERWIDTH
  // with width 2100 and length 0 is not tried.
  if ((fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) && bothSizes &&
      MatchPrinterForm(model, nullptr, nullptr, printer, kFormBySize, &query, found)) {
    return kFormBySize;
  }
  return 0;
}

int ResolvePaper(DeviceModel* model, void* devMode, void* settings, HANDLE printer, DWORD fields) {
  if ((fields & kPaperFieldBits) == 0) return 1;
  DevModePaper paper{};
  if (!ReadDevModePaper(devMode, settings, &paper)) return 0;
  // A custom size stands as it is; only the form name stops counting.
  if (paper.IsCustomSize()) return UpdateDevModeFields(devMode, settings, 0, DM_FORMNAME);

  PaperMatch found{};
  bool matched = FindFormForPaper(model, printer, paper, fields, &found) != 0;
  if (!matched) return CopyPaperFromPrinterDefault(model, devMode, settings, printer);

  // The writes stop at the first failure, and the fields written before it keep their new values.
  int ok = WriteText(setting_id::kDmFormName, devMode, settings, kSettingTypeText, found.name) &&
           WriteSettingNumber(setting_id::kDmPaperLength, devMode, settings, kSettingTypeInt16, 2,
                              static_cast<WORD>(found.height)) &&
           WriteSettingNumber(setting_id::kDmPaperWidth, devMode, settings, kSettingTypeInt16, 2,
                              static_cast<WORD>(found.width)) &&
           WriteSettingNumber(setting_id::kDmPaperSize, devMode, settings, kSettingTypeInt16, 2, found.key);
  // Freed before `ok` is looked at, so that the failure path releases the name too.
  FreePaperMatch(&found);
  if (!ok) return 0;
  // Both dimensions now hold the form's size, so their bits are set; the bits of paper code and
  // form name stay as the caller had them.
  return UpdateDevModeFields(devMode, settings, DM_PAPERLENGTH | DM_PAPERWIDTH, 0);
}

int CopyPaperFromPrinterDefault(DeviceModel* model, void* devMode, void* settings, HANDLE printer) {
  (void)model;
  static const SettingId kPaperIds[] = {setting_id::kDmPaperSize, setting_id::kDmPaperLength, setting_id::kDmPaperWidth,
                                        setting_id::kDmFormName};
  // Each setting fetches the printer's record and builds its working copy anew, and frees both
  // before the next. A failure part way returns 0 with the earlier settings already replaced.
  for (SettingId id : kPaperIds) {
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer, 2));
    if (info == nullptr) return 0;
    const BYTE* source = reinterpret_cast<const BYTE*>(info->pDevMode);
    BYTE* copy = source ? static_cast<BYTE*>(GlobalAlloc(GPTR, kWorkingDevModeSize)) : nullptr;
    int ok = 0;
    if (copy != nullptr) {
      // The spooler's DEVMODE goes into a zeroed working buffer, at most its
      // own size, so that every field can be read at its place.
      DEVMODEW head;
      // Copies only the part before dmFields, which includes dmSize and dmDriverExtra; the rest of
      // `head` stays unset and must not be read.
      std::memcpy(&head, source, offsetof(DEVMODEW, dmFields));
      // The sum is taken in 32 bits, so two large 16-bit sizes cannot wrap to a small one: 65535 +
      // 65535 stays 131070 and is then cut to the working size.
      UINT own = static_cast<UINT>(head.dmSize) + head.dmDriverExtra;
      std::memcpy(copy, source, own < kWorkingDevModeSize ? own : kWorkingDevModeSize);
      uint64_t value = 0;
      SettingValueType type = 0;
      // For dmFormName `value` is an address inside `copy`, so the write has to come before the
      // copy is freed.
      if (ReadSettingInto(id, copy, nullptr, &value, &type)) {
        ok = WriteDefaultValue(id, devMode, settings, -1, type, &value);
      }
      GlobalFree(copy);
    }
    GlobalFree(info);
    if (!ok) return 0;
  }
  return 1;
}
