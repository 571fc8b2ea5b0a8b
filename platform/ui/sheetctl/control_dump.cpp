// The text form of a window's controls (see control_dump.h).
#include "platform/ui/sheetctl/control_dump.h"

#include "platform/ui/user.h"
#include "platform/ui/win_common_controls.h"
#include "platform/win/text/name_text.h"

namespace sheetctl {
namespace {

// Class names compare without regard to ASCII case, as the window manager does.
bool IsClass(HWND control, std::u16string_view name) {
  const std::u16string own = pk::ui::ClassName(control);
  if (own.size() != name.size()) return false;
  // Only a to z are folded, by subtracting 32: u'b' (98) becomes u'B' (66). Other characters must
  // match exactly.
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  for (size_t i = 0; i < own.size(); ++i)
    if (fold(own[i]) != fold(name[i])) return false;
  return true;
}

}  // namespace

bool HoldsCheck(HWND control) {
  if (!IsClass(control, u"Button")) return false;
  // The low four bits of a button's style are its type. 0 and 1 are push buttons, so the types
  // that pass are 2 to 6 and 9.
  const DWORD type = pk::ui::Style(control) & 0x0F;
  return type >= 2 && type <= 9 && type != 7 && type != 8;  // not group boxes or user buttons
}

std::string Utf8(std::u16string_view text) { return pk::Utf16ToUtf8(std::u16string(text)); }
std::u16string Utf16(std::string_view text) { return pk::Utf8ToUtf16(std::string(text)); }

std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  // Escaping works on the UTF-8 bytes. Bytes of multi-byte characters are 0x80 or above, so they
  // do not collide with the ASCII cases below.
  for (char c : Utf8(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::vector<std::string> DumpControls(HWND window) {
  std::vector<std::string> out;
  for (HWND c : pk::ui::Children(window)) {
    std::string line =
        std::to_string(GetDlgCtrlID(c)) + "\t" + Utf8(pk::ui::ClassName(c)) + "\t" + Quoted(pk::ui::Text(c));
    // The items wait here while the control's own line is still growing; they are appended after
    // it, so each stays below its control.
    std::vector<std::string> lines;
    if (HoldsCheck(c)) line += "\tcheck=" + std::to_string(pk::ui::CheckState(c));
    if (IsClass(c, u"ComboBox") || IsClass(c, u"ListBox") || IsClass(c, WC_TABCONTROLW)) {
      const auto items = pk::ui::Lines(c);
      line += "\tsel=" + std::to_string(pk::ui::Selection(c)) + "\tlines=" + std::to_string(items.size());
      for (size_t i = 0; i < items.size(); ++i)
        lines.push_back("\t" + std::to_string(i) + "\t" + Quoted(items[i].text));
    } else if (IsClass(c, WC_TREEVIEWW)) {
      const auto items = pk::ui::TreeItems(c);
      line += "\tsel=" + std::to_string(pk::ui::TreeSelection(c)) + "\tlines=" + std::to_string(items.size()) +
              "\ttop=" + std::to_string(pk::ui::TopLine(c));
      // Depth shows as two spaces a level inside the leading tab: an item of depth 2 gets four
      // spaces before its quote.
      for (const auto& item : items) lines.push_back("\t" + std::string(2 * item.depth, ' ') + Quoted(item.text));
    } else if (IsClass(c, UPDOWN_CLASSW)) {
      // The position is the low 16 bits of the answer. The cast to short keeps its sign, so 0xFFFF
      // prints as -1 and not 65535.
      line += "\tpos=" + std::to_string(static_cast<short>(LOWORD(SendMessageW(c, UDM_GETPOS, 0, 0))));
    } else if (IsClass(c, TRACKBAR_CLASSW)) {
      line += "\tpos=" + std::to_string(static_cast<int>(SendMessageW(c, TBM_GETPOS, 0, 0)));
    }
    line += pk::ui::Enabled(c) ? "\tenabled" : "\tdisabled";
    line += pk::ui::Shown(c) ? "\tvisible" : "\thidden";
    out.push_back(std::move(line));
    out.insert(out.end(), lines.begin(), lines.end());
  }
  return out;
}

namespace {

// Walks the tree depth first, so a window's descendants follow its line directly. `top` stays the
// same through the recursion, which keeps positions relative to the outermost window rather than
// to the parent.
void AddLayout(HWND top, HWND parent, int depth, std::vector<std::string>* out) {
  RECT origin{};
  GetWindowRect(top, &origin);
  for (HWND c : pk::ui::Children(parent)) {
    // Skipping a hidden window skips its children too, since the recursion below is not reached.
    if (!pk::ui::Shown(c)) continue;
    RECT r{};
    GetWindowRect(c, &r);
    const RECT part = pk::ui::ShownPart(c);  // a closed combo box without its list
    // ShownPart counts from the control's own corner, so its right and bottom are added to the
    // screen position. A control at left 52 whose shown part is 80 wide ends at 132; with the top
    // window at 40 the line says 12 and 92.
    r.right = r.left + part.right;
    r.bottom = r.top + part.bottom;
    std::string line = std::to_string(depth) + "\t" + std::to_string(GetDlgCtrlID(c)) + "\t" +
                       Utf8(pk::ui::ClassName(c)) + "\t" + std::to_string(r.left - origin.left) + " " +
                       std::to_string(r.top - origin.top) + " " + std::to_string(r.right - origin.left) + " " +
                       std::to_string(r.bottom - origin.top);
    if (IsClass(c, u"Button") && (pk::ui::Style(c) & 0x0F) == 7) line += "\tgroup";
    if (!pk::ui::TextShowsWhole(c)) line += "\tcut";  // its text does not fit
    out->push_back(std::move(line));
    AddLayout(top, c, depth + 1, out);
  }
}

}  // namespace

std::vector<std::string> LayoutLines(HWND window) {
  std::vector<std::string> out;
  AddLayout(window, window, 1, &out);
  return out;
}

}  // namespace sheetctl
