// The mode entry dialog opened from its template in the resource module over
// a sheet of the page list, with the framework's page harness underneath:
// modeless for looking at it, modal with a script for what OK does.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "page_harness.h"
#include "platform/ui/user.h"
#include "platform/ui/win_paint.h"
#include "platform/win/module/win_resource.h"
#include "platform/win/base/win_seams.h"
#include "printer_interface/pages/mode_entry_dialog.h"
#include "printer_interface/text/resource_text.h"
#include "settings/services/module_state.h"
#include "tests/support/program_run.h"

namespace pk::test {

class ModeEntryTest : public PageHarness {
 protected:
  void TearDown() override {
    pk::seams::SetMessageBoxHandler(nullptr, nullptr);
    pk::seams::SetCodePages(1252, 437);
    PageHarness::TearDown();
  }

  // Keeps the option word the sheet read from the model.
  static constexpr DWORD kModelWord = 0xFFFFFFFF;

  // The sheet over the page list, its model option word given.
  SheetContext* Sheet(DWORD options) {
    if (!sheet_) {
      INT count = 0;
      const PageEntry* list = GetPageList(&count);
      MakeSheet(list, count);
    }
    if (sheet_ && options != kModelWord) sheet_->state->modelOptions = options;
    return sheet_;
  }

  // The dialog made modeless on the sheet (it activates itself).
  HWND Open(DWORD options = 0) {
    Sheet(options);
    HWND dialog = CreateDialogParamW(GetResourceModule(), MAKEINTRESOURCEW(kModeTemplate), frame_, &ModeDialogProc,
                                     reinterpret_cast<LPARAM>(sheet_));
    EXPECT_NE(dialog, nullptr);
    if (dialog) pages_.push_back(dialog);
    return dialog;
  }

  // The dialog run modally on a copy of the sheet, as a page's button opens
  // it, with the script acting in it: its answer.
  INT_PTR RunModal(DWORD options, pk::ui::Script script) {
    Sheet(options);
    pk::ui::QueueDialogScript(kModeTemplate, std::move(script));
    return DialogBoxParamW(GetPagesResourceModule(), MAKEINTRESOURCEW(kModeTemplate), frame_, &ModeDialogProc,
                           reinterpret_cast<LPARAM>(CopyFor(sheet_)));
  }

  void SetNumber(WORD id, uint32_t value) {
    void* dm = sheet_ ? sheet_->working.devMode : buffers_.devMode.data();
    void* ps = sheet_ ? sheet_->working.settings : buffers_.settings.data();
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t current = 0;
    ASSERT_EQ(GetSettingValue(id, dm, ps, &type, &size, &current), 0) << id;
    ASSERT_EQ(SetSettingValue(id, dm, ps, type, size, &value), 0) << id;
  }
  void SetText(WORD id, const std::u16string& text) {
    void* dm = sheet_ ? sheet_->working.devMode : buffers_.devMode.data();
    void* ps = sheet_ ? sheet_->working.settings : buffers_.settings.data();
    const char16_t* address = text.c_str();
    ASSERT_EQ(SetSettingValue(id, dm, ps, kSettingTypeText, static_cast<UINT>(text.size() * 2 + 2), &address),
              kSettingOk)
        << id;
  }
  std::u16string Stored(WORD id) {
    void* dm = sheet_ ? sheet_->working.devMode : buffers_.devMode.data();
    void* ps = sheet_ ? sheet_->working.settings : buffers_.settings.data();
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t v = 0;
    if (GetSettingValue(id, dm, ps, &type, &size, &v) != kSettingOk || type != kSettingTypeText) return u"?";
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(v));
    return text ? std::u16string(text) : u"";
  }

  static std::u16string Text(HWND dialog, int id) { return pk::ui::Text(GetDlgItem(dialog, id)); }
  // Shown and enabled, or hidden and disabled (the dialog itself stays hidden).
  static bool Shown(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return (pk::ui::Style(control) & WS_VISIBLE) && pk::ui::Enabled(control);
  }
  static bool Gone(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return !(pk::ui::Style(control) & WS_VISIBLE) && !pk::ui::Enabled(control);
  }

  static std::u16string Resource(UINT id) {
    WCHAR text[512] = {};
    LoadStringW(GetResourceModule(), id, text, 512);
    return text;
  }
  // The message boxes shown since `before` were counted.
  static std::vector<pk::seams::MessageBoxCall> NewCalls(size_t before) {
    auto calls = pk::seams::MessageBoxCalls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(std::min(before, calls.size())));
    return calls;
  }
  // A message as the dialog formats it.
  template <typename... Args>
  static std::u16string Formatted(UINT id, Args... args) {
    WCHAR text[512] = {};
    EXPECT_GT(FormatResourceString(text, 512, id, args...), 0) << id;
    return text;
  }

  // Writes the window as a PNG snapshot kept with the build and checks it.
  void Snapshot(HWND window, const std::string& name) {
    const std::string path = std::string(PK_SNAPSHOT_DIR) + name + ".png";
    ASSERT_TRUE(pk::ui::RenderToPng(window, path));
    std::string out;
    FILE* f = pk::test::Popen(("pngcheck -q '" + path + "' 2>&1").c_str());
    ASSERT_NE(f, nullptr);
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    EXPECT_EQ(pk::test::Pclose(f), 0) << out;
  }
};

}  // namespace pk::test
