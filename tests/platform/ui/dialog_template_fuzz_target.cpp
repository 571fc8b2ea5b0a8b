// The dialog template fuzz entry, and the fixed-budget run of it in the test
// program: random bytes and mutations of templates holding every control
// class with assorted styles, alone or inside a whole module file.
#include "dialog_template_fuzz_target.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/user.h"
#include "platform/ui/win_common_controls.h"
#include "platform/ui/win_controls.h"
#include "platform/ui/win_dialog.h"
#include "platform/win/module/resource_format.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "support/fuzz_mutate.h"

namespace {

// ModuleWith writes this id, and the parser's search, the queued script and the dialog calls all
// look for it; they must agree or no dialog is opened.
constexpr int kTemplateId = 100;
// The dialog procedure gets no context from its caller, so the mode bits reach it through these
// globals. Each run sets both again before a dialog is made.
bool gDestroyOnCommand = false;
bool gRefuseFocus = false;

INT_PTR FuzzDialogProc(HWND h, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) return gRefuseFocus ? FALSE : TRUE;
  if (msg == WM_COMMAND && gDestroyOnCommand) {
    // The flag is cleared before the window goes, so a command sent during destruction does not
    // destroy it a second time.
    gDestroyOnCommand = false;
    DestroyWindow(h);
    return TRUE;
  }
  return FALSE;
}

// A resource table holding one dialog template.
std::vector<char> ModuleWith(const uint8_t* data, size_t size) {
  // The header and the single entry are zeroed first and then filled in by offset; the template's
  // bytes follow them directly.
  std::vector<char> out(pk::resources::kHeaderSize + pk::resources::kEntrySize, 0);
  auto put = [&](size_t at, uint32_t v, int bytes) {
    // Writes the low byte first: the id 100 in two bytes becomes 100, 0.
    for (int k = 0; k < bytes; ++k) out[at + k] = static_cast<char>(v >> (8 * k));
  };
  std::copy(pk::resources::kMagic, pk::resources::kMagic + sizeof pk::resources::kMagic, out.begin());
  put(8, pk::resources::kVersion, 2);
  // Offset 12 holds the number of entries. The entry itself starts at 16 with type, id, data
  // offset and data size.
  put(12, 1, 4);
  put(16, pk::resources::kTypeDialog, 2);
  put(18, kTemplateId, 2);
  // The size of out is still just header plus entry, which is where the template will begin, so
  // this must come before the insert.
  put(20, static_cast<uint32_t>(out.size()), 4);
  put(24, static_cast<uint32_t>(size), 4);
  out.reserve(out.size() + size);
  out.insert(out.end(), data, data + size);
  return out;
}

// What a person does with each control, and what a reader reads of it.
void UseControls(HWND dlg, const pk::resources::DialogTemplate& t) {
  // Each control gets the same actions whatever its class, so messages meant for lists also reach
  // buttons and statics.
  for (const auto& c : t.controls) {
    // A template stores ids in 16 bits, so 0xFFFF has to become -1 for the lookup. When two
    // controls share an id, the lookup gives one window for both.
    HWND h = GetDlgItem(dlg, c.id == 0xFFFF ? -1 : c.id);
    if (!IsWindow(h)) continue;
    pk::ui::Focus(h);
    pk::ui::Click(h);
    pk::ui::Type(h, u"7a");
    SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"line"));
    SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"line"));
    pk::ui::Select(h, 0);
    pk::ui::PressKey(h, VK_NEXT);
    pk::ui::DoubleClick(h);
    pk::ui::DropDown(h);
    pk::ui::CloseUp(h);
    pk::ui::Spin(h, 2);
    pk::ui::Slide(h, TB_LINEDOWN);
    SendMessageW(h, WM_PAINT, 0, 0);
    UpdateWindow(h);  // paints the control's look from the template's size and style
    pk::ui::Text(h);
    pk::ui::Lines(h);
    pk::ui::TreeItems(h);
    pk::ui::Selection(h);
    // Four characters with the final null leave room for three, so longer text takes the
    // truncating path.
    WCHAR small[4];
    GetWindowTextW(h, small, 4);
    // Any action above may send a command that makes the procedure destroy the dialog. The loop
    // ends here before it looks up another control in a dead window.
    if (!IsWindow(dlg)) return;
  }
  PumpMessages();
}

}  // namespace

int dialog_template_fuzz_one(const uint8_t* data, size_t size) {
  // The mode byte is required; a single byte is enough and gives an empty template or file.
  if (size < 1) return 0;
  // The static's initializer runs once per process, so all later runs share the same temporary
  // machine root.
  static const bool rooted = (pk::seams::UseTemporaryMachineRoot(), true);
  (void)rooted;
  bool modal = data[0] & 1;
  gDestroyOnCommand = data[0] & 2;
  gRefuseFocus = data[0] & 4;
  bool wholeFile = data[0] & 8;
  // The bits combine: a first byte of 9 runs a modal dialog from a whole module file, while 0
  // wraps the remaining bytes as a template for a modeless one.
  std::vector<char> module = wholeFile ? std::vector<char>(data + 1, data + size) : ModuleWith(data + 1, size - 1);
  pk::resources::DialogTemplate t;
  bool readable = false;
  std::vector<pk::resources::Entry> entries;
  // The bytes are also parsed directly, apart from the loader, because UseControls needs the list
  // of controls and the loop below needs the entries.
  if (pk::resources::ParseTable(reinterpret_cast<const unsigned char*>(module.data()), module.size(), &entries))
    for (const auto& e : entries)
      if (e.type == pk::resources::kTypeDialog && e.id == kTemplateId)
        readable = pk::resources::ReadDialogTemplate(reinterpret_cast<const unsigned char*>(module.data()) + e.offset,
                                                     e.size, &t);

  std::string host;
  if (PkResolveWindowsPath(u"C:\\Driver\\Fuzz.vbn", nullptr, &host) != 0) return 0;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded; trunc removes what a longer earlier input left.
  std::ofstream(host, std::ios::binary | std::ios::trunc)
      .write(module.data(), static_cast<std::streamsize>(module.size()));
  HMODULE m = LoadLibraryExW(u"C:\\Driver\\Fuzz.vbn", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!m) return 0;
  for (const auto& e : entries) {
    // The string is asked for by the id of every entry, whatever its type, and into a short
    // buffer.
    WCHAR text[8];
    LoadStringW(m, e.id, text, 8);
    if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(e.id), MAKEINTRESOURCEW(e.type))) {
      LockResource(LoadResource(m, r));
      SizeofResource(m, r);
    }
  }
  int made = 0;
  if (modal) {
    // The script must be queued first, since DialogBoxParamW does not return until the dialog
    // ends. Its captures by reference stay valid during that call.
    pk::ui::QueueDialogScript(kTemplateId, [&](HWND dlg) {
      made = static_cast<int>(t.controls.size());
      UseControls(dlg, t);
      // EndDialog lets the modal call return; it is skipped when a command has already destroyed
      // the dialog.
      if (IsWindow(dlg)) EndDialog(dlg, IDOK);
    });
    INT_PTR answer = DialogBoxParamW(m, MAKEINTRESOURCEW(kTemplateId), nullptr, &FuzzDialogProc, 0);
    if (answer == -1) made = 0;
  } else if (HWND dlg = CreateDialogParamW(m, MAKEINTRESOURCEW(kTemplateId), nullptr, &FuzzDialogProc, 0)) {
    made = static_cast<int>(t.controls.size());
    UseControls(dlg, t);
    DestroyWindow(dlg);
  }
  // Messages still waiting are handled while the module is loaded, before its resources go.
  PumpMessages();
  FreeLibrary(m);
  // The count comes from the parsed template, so it means something only if that parse succeeded.
  return readable ? made : 0;
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dialog_template_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Seed(uint16_t cx, uint16_t cy, std::vector<pk::resources::DialogControl> controls) {
  pk::resources::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.cx = cx;
  t.cy = cy;
  t.caption = u"Fuzz";
  t.controls = std::move(controls);
  auto bytes = pk::resources::WriteDialogTemplate(t);
  // The braces pick the vector's iterator range constructor, which copies the written template as
  // uint8_t.
  return {bytes.begin(), bytes.end()};
}

std::vector<std::vector<uint8_t> > Seeds() {
  const DWORD kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  // The first seed spreads over common classes and owner-drawn styles. The second adds a repeated
  // id 204, a dialog nested as a control and a class named "Unknown". The third has no controls at
  // all.
  return {
      Seed(200, 120,
           {{101, u"Edit", u"text", 4, 4, 60, 12, kTab | ES_NUMBER},
            {102, u"ComboBox", u"", 4, 20, 60, 40, kTab | CBS_DROPDOWN},
            {103, u"ComboBox", u"", 70, 20, 60, 40, kTab | CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE},
            {104, u"ListBox", u"", 4, 40, 60, 40, kTab | LBS_NOTIFY | LBS_WANTKEYBOARDINPUT | LBS_OWNERDRAWFIXED},
            {105, u"msctls_updown32", u"", 66, 4, 10, 12, WS_CHILD | UDS_SETBUDDYINT | UDS_AUTOBUDDY},
            {106, u"msctls_trackbar32", u"", 4, 90, 80, 12, kTab},
            {0xFFFF, u"Static", u"Label", 90, 4, 40, 8, WS_CHILD | SS_OWNERDRAW},
            {108, u"Button", u"Check", 90, 20, 40, 10, kTab | BS_AUTOCHECKBOX},
            {1, u"Button", u"OK", 140, 100, 50, 14, kTab | BS_DEFPUSHBUTTON}}),
      Seed(100, 60,
           {{201, u"SysTreeView32", u"", 0, 0, 50, 50, kTab},
            {202, u"tooltips_class32", u"", 0, 0, 0, 0, WS_POPUP},
            {203, u"ScrollBar", u"", 60, 0, 10, 50, WS_CHILD | 1 /* vertical */},
            {204, u"Button", u"Radio", 60, 52, 30, 8, kTab | BS_AUTORADIOBUTTON | WS_GROUP},
            {204, u"#32770", u"inner", 72, 0, 20, 20, WS_CHILD | DS_CONTROL},
            {205, u"Unknown", u"x", 72, 30, 20, 20, WS_CHILD}}),
      Seed(10, 10, {}),
  };
}

}  // namespace

TEST(DialogTemplateFuzzTest, FixedBudgetOfRandomAndMutatedTemplates) {
  // A fixed seed makes each run try the same inputs, so a failure can be repeated.
  std::mt19937 rng(20261211);
  std::vector<std::vector<uint8_t> > base = Seeds();
  int made = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> input{static_cast<uint8_t>(rng())};
    if (round % 10 == 0) {
      // One round in ten uses 1 to 120 random bytes, mode byte included, instead of a seed.
      input.resize(1 + rng() % 120);
      for (uint8_t& b : input) b = static_cast<uint8_t>(rng());
      if (input.size() > 2) input[1] = 1, input[2] = 0;  // the version
    } else {
      const std::vector<uint8_t>& seed = base[rng() % base.size()];
      if (input[0] & 8) {
        // The whole module file: the template among strings.
        std::vector<char> file = ModuleWith(seed.data(), seed.size());
        // The steps here turn a one-entry file into one with two, beginning with the count at
        // offset 12.
        file[12] = 2;
        file.insert(file.begin() + 28, 12, 0);
        // The second entry's 12 bytes go in at 28, after the first, and push the template from 28
        // to 40. The first entry's offset must follow; one byte holds it without a carry.
        file[20] += 12;
        // The new entry has type 6, id 7, an offset filled in below, and size 4.
        const uint8_t strings[] = {6, 0, 7, 0, 0, 0, 0, 0, 4, 0, 0, 0};
        std::copy(std::begin(strings), std::end(strings), file.begin() + 28);
        // The string will start at the present end of the file, so the offset is taken before the
        // text is appended. Its 4 bytes are "OK" in UTF-16.
        uint32_t at = static_cast<uint32_t>(file.size());
        for (int k = 0; k < 4; ++k) file[28 + 4 + k] = static_cast<char>(at >> (8 * k));
        file.insert(file.end(), {'O', 0, 'K', 0});
        input.insert(input.end(), file.begin(), file.end());
      } else {
        input.insert(input.end(), seed.begin(), seed.end());
      }
      int mutations = 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < mutations; ++k) {
        // Positions start at 1, which spares the mode byte and keeps the input in the form it was
        // built for.
        size_t at = 1 + rng() % (input.size() - 1);
        // One edit in five leaves the seed unchanged but for the mode byte.
        if (rng() % 5 != 4) pk::fuzz::MutateByte(input, at, rng, 1, std::string_view("\0", 1));
      }
    }
    made += dialog_template_fuzz_one(input.data(), input.size());
  }
  // If every template were refused, the rounds would pass without touching a control; the sum
  // shows that some dialogs were really made.
  EXPECT_GT(made, 0);
}
#endif
