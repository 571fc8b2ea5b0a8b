// DrvPrinterEvent and DrvUpgradePrinter: a printer gets its id, its stored
// settings in the current version, its font substitution table and the
// model's forms when it is installed or upgraded; deleting it removes the
// current user's settings of printers that no longer exist.
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/driver_events.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/windows.h"
#include "printer_interface/entry/interface_exports.h"
#include "printer_interface/spooler/printer_events.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/devmode/devmode_conversion.h"
#include "settings/access/devmode_layout.h"
#include "settings/devmode/stored_devmode_values.h"
#include "settings/model/model_check.h"
#include "settings/model/model_records.h"
#include "settings/services/spooler_records.h"
#include "settings/services/store_warnings.h"
#include "settings/services/user_paper.h"
#include "settings/store/printer_id.h"
#include "settings/store/printer_settings_data.h"
#include "settings/store/stamp_store.h"
#include "settings/store/user_setting_info.h"
#include "settings/store/user_store.h"

namespace {

constexpr char kDevModeStore[] = "the printer's stored DEVMODE (spooler)";
constexpr char kUserDevModeStore[] = "the user's own stored DEVMODE (spooler)";
constexpr char kSettingsBlockStore[] = "the printer settings block (printer data \"PrinterData\")";
constexpr char kPrinterIdStore[] = "the printer id (printer data \"PRNID\")";
constexpr char kRepairedRemedy[] = "repaired: stored again as the model's defaults";

// A user paper's form starts as A4 (thousandths of a millimetre).
constexpr LONG kUserFormWidth = 210000;
constexpr LONG kUserFormHeight = 297000;
constexpr WORD kFirstModelPaperCode = 256;

// The id is written only when the printer has none: reinstalling keeps it.
// A damaged one is mended to the id of the printer's own per-user key when
// that key is found, else replaced (and named).
bool GivePrinterId(HANDLE printer) {
  const int mended = MendPrinterId(printer);
  if (mended == 0) return false;
  PrinterId id{};
  if (mended == 2 || ReadPrinterId(printer, &id)) return true;
  DWORD type = 0;
  DWORD needed = 0;
  const bool damaged =
      GetPrinterDataW(printer, PK_PRINTER_ID_VALUE, &type, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND;
  if (!MakePrinterId(printer, &id) || !WritePrinterIdIfMissing(printer, &id)) return false;
  if (damaged) WarnDamagedStoreOf(printer, kPrinterIdStore, "repaired: a new id is stored");
  return true;
}

// The form of one paper record, or false when the record is to be skipped.
bool FormOfPaper(HANDLE printer, const PaperRecord* paper, WCHAR* name, FORM_INFO_1W* form) {
  const WORD code = paper->paperCode;
  if (code < kFirstModelPaperCode) return false;
  const PointItem& size = paper->pair1[0];
  const PointItem& near = paper->pair2[0];
  const PointItem& far = paper->pair2[1];
  LONG width = 0, height = 0;
  if (IsUserPaperCode(code)) {
    if (!FormatUserPaperName(GetUserPaperIndex(code), name)) return false;
    // A form the user sized keeps its size.
    DWORD needed = 0;
    if (GetFormW(printer, name, 1, nullptr, 0, &needed) || GetLastError() == ERROR_INSUFFICIENT_BUFFER) return false;
    width = kUserFormWidth;
    height = kUserFormHeight;
  } else {
    if (paper->name == nullptr || paper->name[0] == 0) return false;
    const size_t n = std::char_traits<WCHAR>::length(paper->name);
    if (n >= 64) return false;
    std::memcpy(name, paper->name, (n + 1) * sizeof(WCHAR));
    width = LONG(size.x) * 100;
    height = LONG(size.y) * 100;
  }
  form->Flags = FORM_USER;
  form->pName = name;
  form->Size = {width, height};
  // The area is measured against the form's own size, so that a user paper
  // (A4 whatever the record's size) keeps its area inside the form.
  form->ImageableArea.left = LONG(near.x) * 100;
  form->ImageableArea.top = LONG(near.y) * 100;
  form->ImageableArea.right = width - LONG(far.x) * 100;
  form->ImageableArea.bottom = height - LONG(far.y) * 100;
  return true;
}

}  // namespace

HANDLE OpenPrinterForEvents(LPCWSTR printerName) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (printerName == nullptr || !OpenPrinterW(printerName, &printer, &defaults)) return nullptr;
  return printer;
}

int AddModelForms(HANDLE printer, DeviceModel* model) {
  if (printer == nullptr || model == nullptr) return 0;
  for (DWORD n = 1;; ++n) {
    ModelRecord* record = nullptr;
    if (LoadModelRecordByIndex(true, model->primary, model->secondary, kRecordPaper, n, &record) != 0) break;
    WCHAR name[64] = {};
    FORM_INFO_1W form{};
    bool failed = false;
    if (record->type == kRecordPaper && FormOfPaper(printer, static_cast<PaperRecord*>(record), name, &form))
      failed = !AddFormW(printer, 1, reinterpret_cast<const BYTE*>(&form)) && GetLastError() != ERROR_FILE_EXISTS;
    ReleaseModelRecord(record);
    if (failed) return 0;
  }
  return 1;
}

// A damaged user record is made again from the user fields of the stored
// block, which stood in for it.
void RepairUserSettingInfo(HANDLE printer, DeviceModel* model) {
  UserSettingInfo record{};
  bool damaged = false;
  if (!ReadUserSettingInfoNoting(printer, &record, &damaged) || !damaged) return;
  pk::GlobalPtr<void> settings = pk::GlobalNew<void>(kPrinterSettingsBlockSize);
  if (!settings) return;
  if (LoadPrinterSettings(printer, settings.get(), model) && BuildUserSettingInfo(printer, settings.get(), &record) &&
      SaveUserSettingInfo(printer, &record))
    WarnDamagedStoreOf(printer, kUserSettingInfoStore, "repaired: stored again from the printer settings block");
}

int MigratePrinterSettings(HANDLE printer, DeviceModel* model, int full) {
  if (printer == nullptr || model == nullptr) return 0;
  if (!full) {
    EnsureFontSubTable(printer, nullptr, model);
    return 1;
  }
  void* settings = GlobalAlloc(GPTR, kPrinterSettingsBlockSize);
  if (settings == nullptr) return 0;
  // Loading converts a block stored by an older version (or puts the
  // defaults in place of a damaged one); storing it again keeps the current
  // form. A whole block of this version stays as it is.
  bool damaged = false;
  const bool current = StoredSettingsAreCurrent(printer, model) != 0;
  const bool ok = current || (LoadPrinterSettingsNoting(printer, settings, model, &damaged) &&
                              SavePrinterSettings(printer, settings, TRUE));
  GlobalFree(settings);
  if (!ok) return 0;
  if (damaged) WarnDamagedStoreOf(printer, kSettingsBlockStore, kRepairedRemedy);
  RepairUserSettingInfo(printer, model);
  EnsureFontSubTable(printer, nullptr, model);
  return 1;
}

BOOL DrvPrinterEvent(LPWSTR printerName, int event, DWORD, LPARAM) {
  if (event != PRINTER_EVENT_DELETE_CONNECTION && event != PRINTER_EVENT_DELETE && event != PRINTER_EVENT_INITIALIZE)
    return TRUE;
  try {
    HANDLE printer = OpenPrinterForEvents(printerName);
    if (printer == nullptr) return TRUE;
    DeviceModel* model = OpenDeviceModel(printer);
    if (model != nullptr) {
      if (event == PRINTER_EVENT_INITIALIZE) {
        GivePrinterId(printer);
        MigratePrinterSettings(printer, model, 1);
        AddModelForms(printer, model);
      } else {
        CleanUserSettingKeys(printer, model);
      }
      CloseDeviceModel(model);
    }
    ClosePrinter(printer);
  } catch (...) {
  }
  return TRUE;
}

namespace {

// A stored DEVMODE is sound when a sheet or a job takes it as it is or
// converted, and holds no value the driver refuses. The user's own is only ever this driver's, so one of this
// version with other sizes, or one that converts to the defaults alone, is not.
bool StoredDevModeIsSound(const DEVMODEW* stored, LPCWSTR printerName, DeviceModel* model, bool usersOwn) {
  if (stored == nullptr) return false;
  const bool sizes = stored->dmSize == kPublicDevModeSize && stored->dmDriverExtra == kDevModePrivateSize;
  if (stored->dmDriverVersion == kDriverVersion && sizes) {
    // Its identity, and no value the driver refuses.
    if (!CheckDevModeIdentity(model, const_cast<DEVMODEW*>(stored), nullptr)) return false;
    std::vector<BYTE> work(kDriverDevModeSize, 0);
    std::memcpy(work.data(), stored, kPublicDevModeSize + kDevModePrivateSize);
    return MendStoredDevModeValues(model, work.data(), printerName, nullptr) == 0;
  }
  if (usersOwn && stored->dmDriverVersion == kDriverVersion) return false;
  std::vector<BYTE> work(kDriverDevModeSize, 0);
  LONG length = kDriverDevModeSize;
  const int result = ConvertDevModeWorker(printerName, stored, work.data(), &length, kConvertDevModeMode);
  return result > 0 && !(usersOwn && result == kWorkerDefaults);
}

// Fetches a DEVMODE level (8 or 9) into `block`; false when the call fails.
// `*stored` is null when there is none.
bool FetchDevModeLevel(HANDLE printer, DWORD level, std::vector<uint64_t>* block, const DEVMODEW** stored) {
  DWORD needed = 0;
  GetPrinterW(printer, level, nullptr, 0, &needed);
  block->assign((needed + 7) / 8 + 1, 0);
  *stored = nullptr;
  if (!GetPrinterW(printer, level, reinterpret_cast<LPBYTE>(block->data()), needed, &needed)) return false;
  *stored = reinterpret_cast<const PRINTER_INFO_8W*>(block->data())->pDevMode;
  return true;
}

}  // namespace

int RepairStoredDevMode(HANDLE printer, DeviceModel* model) {
  if (printer == nullptr || model == nullptr) return 0;
  std::vector<uint64_t> block;
  const DEVMODEW* stored = nullptr;
  if (!FetchDevModeLevel(printer, 8, &block, &stored)) return 0;
  const pk::GlobalPtr<PRINTER_INFO_2W> name(static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer, 2)));
  if (name == nullptr) return 0;
  int result = 1;
  if (!StoredDevModeIsSound(stored, name->pPrinterName, model, false)) {
    result = 0;
    std::vector<BYTE> work(kDriverDevModeSize, 0);
    if (BuildModelDefaultDevMode(model, work.data(), name->pPrinterName)) {
      PRINTER_INFO_8W defaults{reinterpret_cast<DEVMODEW*>(work.data())};
      if (SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&defaults), 0)) {
        WarnDamagedStore(name->pPrinterName, kDevModeStore, kRepairedRemedy);
        result = 2;
      }
    }
  }
  // The user's own DEVMODE, when damaged, is dropped: the printer's stands
  // in until the user's next OK on the printing preferences.
  std::vector<uint64_t> users;
  const DEVMODEW* own = nullptr;
  if (result != 0 && FetchDevModeLevel(printer, 9, &users, &own) && own != nullptr &&
      !StoredDevModeIsSound(own, name->pPrinterName, model, true)) {
    PRINTER_INFO_9W none{nullptr};
    if (SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&none), 0)) {
      WarnDamagedStore(name->pPrinterName, kUserDevModeStore, "repaired: removed, the printer's settings stand in");
      result = 2;
    } else {
      result = 0;
    }
  }
  return result;
}

BOOL DrvUpgradePrinter(DWORD level, BYTE* info) {
  auto* upgrade = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(info);
  HANDLE printer = level == 1 && upgrade != nullptr ? OpenPrinterForEvents(upgrade->pPrinterName) : nullptr;
  if (printer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BOOL result = FALSE;
  try {
    DeviceModel* model = OpenDeviceModel(printer);
    if (model != nullptr) {
      const bool id = GivePrinterId(printer);
      AddModelForms(printer, model);
      // An upgrade is when a block of the earlier version meets the new
      // driver: it is stored again in the current version, as at
      // installation, and the font table made sure of.
      result = MigratePrinterSettings(printer, model, 1) && RepairStoredDevMode(printer, model) && id ? TRUE : FALSE;
      // The user's damaged stored stamps are stored again as what stood in.
      if (!RepairStoredStamps(printer)) result = FALSE;
      // A model that reads only in part (damaged where the new driver files
      // did not replace it) leaves the printer unusable: no upgrade.
      const bool whole = FindModelDamage(model->primary, model->secondary).empty();
      CloseDeviceModel(model);
      if (!whole) {
        result = FALSE;
        SetLastError(ERROR_FILE_CORRUPT);
      }
    }
  } catch (...) {
    result = FALSE;
  }
  ClosePrinter(printer);
  return result;
}
