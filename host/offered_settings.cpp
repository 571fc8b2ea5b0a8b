// Command-line settings against their choice lists (see offered_settings.h).
#include "host/offered_settings.h"

#include <algorithm>

#include "host/devmode_edit.h"
#include "host/text_utf.h"
#include "platform/win/base/win_memory.h"
#include "settings/choices/offered_numbers.h"
#include "settings/access/devmode_layout.h"
#include "settings/devmode/devmode_merge.h"
#include "settings/model/device_model.h"
#include "settings/store/printer_settings_data.h"
#include "settings/access/setting_names.h"

namespace pkhost {

namespace {

// "1, 2, 4, 8", items whose text is not their number with it: "1 (Plain paper)".
std::string OfferedText(const OfferedNumbers& offered) {
  if (offered.range) return std::to_string(offered.values[0]) + " to " + std::to_string(offered.values[1]);
  std::string text;
  for (size_t n = 0; n < offered.values.size(); ++n) {
    const std::string number = std::to_string(offered.values[n]);
    const std::string label = n < offered.texts.size() ? pk::Utf16ToUtf8(offered.texts[n]) : std::string();
    text += (n ? ", " : "") + number + (label.empty() || label == number ? "" : " (" + label + ")");
  }
  return text;
}

// The DEVMODE fields the driver's merge replaces when the printer does not
// offer their value: they are told as replaced, not refused.
bool MergeReplacesSetting(int id) {
  // dmScale the merge takes as it is.
  if (id == setting_id::kDmScale) return false;
  if (id >= setting_id::kDmOrientation && id <= setting_id::kYResolution) return true;
  return std::any_of(std::begin(kMergeFieldTable), std::end(kMergeFieldTable),
                     [&](const MergeFieldRow& r) { return r.id == SettingId(id); });
}

}  // namespace

void UseModelFolderOf(void* printer) {
  WCHAR* file = GetModelDataFileName(printer);
  if (!file) return;
  std::u16string folder(file);
  GlobalFree(file);
  const size_t cut = folder.find_last_of(u"\\/");
  if (cut != std::u16string::npos) SetModelDriverFolder(folder.substr(0, cut).c_str());
}

bool CheckOfferedSettings(void* printer, const std::vector<uint8_t>& devMode,
                          const std::vector<std::pair<int, long long>>& settings, std::string* error) {
  if (settings.empty() || devMode.size() < kDriverDevModeSize) return true;
  DeviceModel* model = OpenDeviceModel(printer);
  // Without a model there is nothing to judge by: the driver says.
  if (!model) return true;
  std::vector<uint8_t> work = devMode, block(kPrinterSettingsBlockSize, 0);
  if (work.size() < kWorkingDevModeSize) work.resize(kWorkingDevModeSize, 0);
  LoadPrinterSettings(printer, block.data(), model);
  bool ok = true;
  for (const auto& [id, value] : settings) {
    OfferedNumbers offered;
    if (id < 1 || id > 0xFFFF || MergeReplacesSetting(id) ||
        !GetOfferedNumbers(printer, model, SettingId(id), work.data(), block.data(), &offered) ||
        IsNumberOffered(offered, value))
      continue;
    const std::string title = pk::Utf16ToUtf8(offered.title);
    *error = "the printer does not offer setting " + std::to_string(id) + (title.empty() ? "" : " (" + title + ")") +
             " = " + std::to_string(value) + "; it offers " + OfferedText(offered);
    ok = false;
    break;
  }
  CloseDeviceModel(model);
  return ok;
}

}  // namespace pkhost
