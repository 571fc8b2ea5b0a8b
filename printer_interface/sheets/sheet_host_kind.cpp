// Which kind of window hosts a document sheet: an application, the shell, or
// the shell's printing preferences. The answer decides where OK stores the
// settings blob.
#include <string_view>

#include "platform/ui/win_window.h"
#include "platform/win/module/win_module.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/sheets/property_sheets.h"
#include "settings/services/module_state.h"

namespace {

constexpr int kTextChars = 260;
constexpr std::u16string_view kShellModuleName = u"SHELL32";

// The file name of the path without folder and extension.
std::u16string_view BaseName(const WCHAR* path) {
  std::u16string_view name(path);
  const size_t slash = name.find_last_of(u"\\/");
  if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string_view::npos) name = name.substr(0, dot);
  return name;
}

}  // namespace

INT GetSheetHostKind(HWND window) {
  if (!window) return kHostApplication;
  // The buffer ends with the text of the window just below the top-level
  // one (empty when the window is top-level itself).
  WCHAR below[kTextChars + 1] = {};
  HWND top = window;
  for (HWND parent = GetParent(top); parent; parent = GetParent(top)) {
    GetWindowTextW(top, below, kTextChars + 1);
    top = parent;
  }
  auto* module = reinterpret_cast<HMODULE>(GetWindowLongPtrW(top, GWLP_HINSTANCE));
  WCHAR path[MAX_PATH + 1] = {};
  if (!GetModuleFileNameW(module, path, MAX_PATH)) return kHostApplication;
  path[MAX_PATH] = 0;
  // The shell's module name is compared exactly, case included.
  if (BaseName(path) != kShellModuleName) return kHostApplication;
  WCHAR title[kTextChars + 1] = {};
  const int n = LoadStringW(GetResourceModule(), kShellPreferencesTitleString, title, kTextChars + 1);
  if (n <= 0) return kHostShell;
  return std::u16string_view(below).find(std::u16string_view(title, static_cast<size_t>(n))) !=
                 std::u16string_view::npos
             ? kHostShellPreferences
             : kHostShell;
}
