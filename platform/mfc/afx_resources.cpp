// The program's resource tables and the string conversion (see afx_resources.h).
#include "platform/mfc/afx_resources.h"

#include "platform/win/text/name_text.h"
#include "platform/win/module/win_module.h"
#include "platform/win/module/win_resource.h"

namespace {
// Finds a program's strings and resources by id. Strings come from the module and are turned into
// UTF-8; menus, accelerators, bitmaps and dialogs come from the table given to AfxSetResources,
// and before that call their lookups answer null. The table is kept by pointer and results point
// into it, so it must outlive their use. The first entry with a matching id wins.
const AfxResourceTable* g_resources = nullptr;
}

std::string AfxUtf8(const std::u16string& text) { return pk::Utf16ToUtf8(text); }
std::u16string AfxUtf16(const std::string& text) { return pk::Utf8ToUtf16(text); }

std::string AfxLoadString(UINT id) {
  // With a zero count the table hands out its own text, so any length fits.
  const WCHAR* text = nullptr;
  int n = LoadStringW(nullptr, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (n <= 0 || !text) return std::string();
  // The length must come from n, as text in a string table need not end in a null.
  return AfxUtf8(std::u16string(text, static_cast<size_t>(n)));
}

void AfxPromptParts(UINT id, std::string* flyBy, std::string* tooltip) {
  std::string s = AfxLoadString(id);
  size_t nl = s.find('\n');
  // Without a newline nl is npos, so the whole string becomes the fly-by text and the tooltip is
  // empty; "Open a file\nOpen" splits into "Open a file" and "Open".
  if (flyBy) *flyBy = s.substr(0, nl);
  if (tooltip) *tooltip = nl == std::string::npos ? std::string() : s.substr(nl + 1);
}

void AfxSetResources(const AfxResourceTable* table) { g_resources = table; }

const AfxMenu* AfxFindMenu(UINT id) {
  if (!g_resources) return nullptr;
  for (int i = 0; i < g_resources->menuCount; ++i)
    if (g_resources->menus[i].id == id) return &g_resources->menus[i].menu;
  return nullptr;
}

const AfxAccelTable* AfxFindAccelerators(UINT id) {
  if (!g_resources) return nullptr;
  for (int i = 0; i < g_resources->accelCount; ++i)
    if (g_resources->accels[i].id == id) return &g_resources->accels[i].table;
  return nullptr;
}

const AfxImage* AfxFindBitmap(UINT id) {
  if (!g_resources) return nullptr;
  for (int i = 0; i < g_resources->bitmapCount; ++i)
    if (g_resources->bitmaps[i].id == id) return &g_resources->bitmaps[i].image;
  return nullptr;
}

const AfxDialogTemplate* AfxFindDialog(UINT id) {
  if (!g_resources) return nullptr;
  for (int i = 0; i < g_resources->dialogCount; ++i)
    if (g_resources->dialogs[i]->id == id) return g_resources->dialogs[i];
  return nullptr;
}
