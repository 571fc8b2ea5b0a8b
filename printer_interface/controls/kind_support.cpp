// The steps the generic kinds share: the row's control and state, a change
// of the current item, numbers in a slot's type, and the list images.
#include <climits>

#include "platform/gdi/gdi_palette_icon.h"
#include "platform/ui/win_paint.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/controls/kind_support.h"
#include "settings/access/setting_access.h"
#include "settings/conflicts/conflict_engine.h"

namespace controls {

namespace {

// The images are kept under their resource id and the page window, so each page has its own
// entries.
constexpr INT kImageStore = 1;
constexpr UINT kListImageIds[] = {kBitmapStateNote, kBitmapStateWarning, kIconValueZero, kIconValueSet};

// Separates the two ways of loading and of releasing: icons come from LoadIconW and are not
// deleted, bitmaps are.
bool IsIconId(UINT id) { return id == kIconValueZero || id == kIconValueSet; }

}  // namespace

HWND RowControl(const HandlerContext* context, const ControlRow* row) {
  if (!context || !row || row->controlId == kNoControl) return nullptr;
  return GetDlgItem(context->window, row->controlId);
}

// The status is returned even when the row has no control. A negative status leaves the control as
// it is.
INT ApplyRowControlState(HandlerContext* context, const ControlRow* row) {
  const INT status = GetCurrentItemStatus(context, row);
  if (HWND control = RowControl(context, row); control && status >= 0) SetControlState(control, status);
  return status;
}

INT PermittedStatus(const HandlerContext* context, INT status) {
  // Hidden is kept without permission too, because turning it into disabled would bring a hidden
  // control back into view.
  if (GetContextPermission(context) == 1 || status == 0 || status == kConflictStatusHidden) return status;
  return kConflictStatusDisabled;
}

void ReloadSlot(HandlerContext* context, ItemSlot* slot) {
  if (!context || !slot) return;
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  // A failed read leaves the slot with its former type, size and value.
  if (GetSettingValue(slot->settingId, context->devMode, context->settings, &type, &size, &value) != kSettingOk) return;
  slot->valueType = type;
  slot->size = static_cast<INT>(size);
  slot->value = value;
  const SettingChoiceList* list = slot->listHeld ? FindPageChoiceList(context->sheet, slot->settingId) : nullptr;
  // For other list kinds, or when the slot holds no list, choiceIndex keeps its former value.
  if (list && (list->kind == 1 || list->kind == 2)) slot->choiceIndex = FindChoiceIndex(list, &slot->value);
}

// TryChangeSetting may hand back a list of ids. With result 1 it is passed on to the context; with
// any other result it is freed here.
INT ChangeSlot(HandlerContext* context, const ControlRow* row, ItemSlot* slot, const void* value) {
  WORD* ids = nullptr;
  const INT result = TryChangeSetting(context, row, slot, value, &ids);
  if (result == 1) {
    SetContextChange(context, 1, ids, row);
  } else {
    if (ids) GlobalFree(ids);
    if (result == 2) {
      // The slot is read again before the change is reported, so that the re-evaluation meets the
      // new value.
      ReloadSlot(context, slot);
      // A change without a conflict is still a change: the page is
      // re-evaluated, so that the other controls of the setting and the
      // favourites' "(Changed)" mark follow it.
      SetContextChange(context, 1, nullptr, row);
    }
  }
  return result;
}

bool IsSignedType(WORD valueType) {
  return valueType == kSettingTypeInt16 || valueType == kSettingTypeSInt32 || valueType == kSettingTypeFontField;
}

// The cast drops the bits above the type's width and extends the sign: a stored 0xFFFF is -1 as
// Int16 and 65535 as UInt16. An unsigned 32-bit value above INT32_MAX comes back negative, as LONG
// has no room for it.
LONG SlotNumber(const ItemSlot* slot) {
  if (!slot) return 0;
  switch (slot->valueType) {
    case kSettingTypeInt16: return static_cast<int16_t>(slot->value);
    case kSettingTypeUInt16: return static_cast<uint16_t>(slot->value);
    case kSettingTypeUInt8: return static_cast<uint8_t>(slot->value);
    default: return static_cast<LONG>(static_cast<uint32_t>(slot->value));
  }
}

LONG ChoiceNumber(const SettingChoiceList* list, INT index) {
  // An index outside the list, such as -1, gives 0, which a caller cannot tell from a choice whose
  // value is 0.
  if (!list || !list->items || index < 0 || index >= list->count) return 0;
  // A temporary slot lets the list's value go through the same conversion by type as a slot's own.
  ItemSlot slot{};
  slot.valueType = list->valueType;
  slot.value = list->items[index].value;
  return SlotNumber(&slot);
}

// The reverse of SlotNumber. The unsigned casts keep the upper bits zero: -1 as Int16 becomes
// 0xFFFF and not a 64-bit number full of ones, which would not compare equal to the stored value.
uint64_t NumberForType(WORD valueType, LONG value) {
  switch (valueType) {
    case kSettingTypeInt16:
    case kSettingTypeUInt16: return static_cast<uint16_t>(value);
    case kSettingTypeUInt8: return static_cast<uint8_t>(value);
    default: return static_cast<uint32_t>(value);
  }
}

// The result is 64 bits wide because UINT32_MAX does not fit in a LONG.
uint64_t TypeMaximum(WORD valueType) {
  switch (valueType) {
    case kSettingTypeInt16: return INT16_MAX;
    case kSettingTypeUInt16: return UINT16_MAX;
    case kSettingTypeUInt8: return UINT8_MAX;
    case kSettingTypeSInt32:
    case kSettingTypeFontField: return INT32_MAX;
    default: return UINT32_MAX;
  }
}

void LoadListImages(HandlerContext* context) {
  if (!context || !context->sheet) return;
  HMODULE module = GetPagesResourceModule();
  for (UINT id : kListImageIds) {
    // An image that is already in the store is kept, so repeated calls neither load it twice nor
    // lose a handle.
    if (FindSheetStoreEntry(context->sheet, kImageStore, id, context->window)) continue;
    HGDIOBJ image = IsIconId(id) ? static_cast<HGDIOBJ>(LoadIconW(module, MAKEINTRESOURCEW(id)))
                                 : static_cast<HGDIOBJ>(LoadBitmapW(module, MAKEINTRESOURCEW(id)));
    if (!image) continue;
    // A bitmap that could not be stored has no other holder and is deleted at once.
    if (AddSheetStoreEntry(context->sheet, kImageStore, id, context->window, image) != 1 && !IsIconId(id))
      DeleteObject(image);
  }
}

void ReleaseListImages(HandlerContext* context) {
  if (!context || !context->sheet) return;
  for (UINT id : kListImageIds) {
    HGDIOBJ image = FindSheetStoreEntry(context->sheet, kImageStore, id, context->window);
    if (!image) continue;
    // The entry goes before the bitmap is deleted, so that ListImage cannot hand out a dead
    // handle.
    RemoveSheetStoreEntry(context->sheet, kImageStore, id, context->window);
    // Icons of the module are shared; bitmaps are the page's own.
    if (!IsIconId(id)) DeleteObject(image);
  }
}

// The handle still belongs to the store: callers must not delete it or use it after
// ReleaseListImages. An image that failed to load gives null.
HGDIOBJ ListImage(const HandlerContext* context, UINT id) {
  return context ? FindSheetStoreEntry(context->sheet, kImageStore, id, context->window) : nullptr;
}

}  // namespace controls
