// Warnings of damaged stores (see store_warnings.h).
#include "settings/services/store_warnings.h"

#include <string>
#include <string_view>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/machine/event_log.h"
#include "platform/win/text/name_text.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/base/win_memory.h"
#include "settings/model/device_model.h"
#include "settings/model/model_check.h"
#include "settings/services/spooler_records.h"

namespace {

// The remedy of a store stored again ("repaired: ...").
constexpr std::string_view kRepairedRemedyStart = "repaired";

}  // namespace

void WarnDamagedStore(LPCWSTR printerName, const char* store, const char* remedy) {
  std::string name;
  // The length -1 makes the count include the terminating zero, so 1 means an empty name and 0 a
  // failed conversion. Both, like a null name, leave the name empty, and the warning is still
  // given.
  const int n = printerName ? WideCharToMultiByte(CP_UTF8, 0, printerName, -1, nullptr, 0, nullptr, nullptr) : 0;
  if (n > 1) {
    name.assign(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, printerName, -1, name.data(), n, nullptr, nullptr);
    name.resize(static_cast<size_t>(n) - 1);
  }
  const std::string damaged = "printer \"" + name + "\": " + store + " is missing or damaged";
  // A repair names the store once: what stood in for it before is dropped.
  if (std::string_view(remedy).starts_with(kRepairedRemedyStart)) {
    PkDropStandInWarning(damaged);
    PkLogWarning(damaged + "; " + remedy);
    return;
  }
  PkLogStandInWarning(damaged, damaged + "; " + remedy);
}

void WarnDamagedStoreOf(HANDLE printer, const char* store, const char* remedy) {
  // The printer name lies inside the fetched block, so the block is freed only after the warning
  // is made. A failed fetch gives a warning with an empty name.
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer, 2));
  WarnDamagedStore(info ? info->pPrinterName : nullptr, store, remedy);
  if (info) GlobalFree(info);
}

std::string ModelFileFault(HANDLE printer) {
  WCHAR* path = GetModelDataFileName(printer);
  if (!path) return std::string();
  std::string fault;
  if (*path) {
    const std::string named = "the printer's model file \"" + pk::Utf16ToUtf8(path) + "\"";
    // Tested before opening, since a failed open alone would not tell an absent file from an
    // unreadable one.
    if (!pk::spooler::ModelFileExists(path)) {
      fault = named + " does not exist";
    } else if (DeviceModel* model = OpenDeviceModel(printer)) {
      // A model that opens can still hold damaged records, so both its parts are checked.
      const std::string damage = FindModelDamage(model->primary, model->secondary);
      if (!damage.empty()) fault = named + " is damaged: " + damage;
      CloseDeviceModel(model);
    } else {
      fault = named + " is damaged or no printer model";
    }
  }
  GlobalFree(path);
  return fault;
}
