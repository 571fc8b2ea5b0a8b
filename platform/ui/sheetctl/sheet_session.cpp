// The command interpreter of sheetctl (see sheet_session.h).
#include "platform/ui/sheetctl/sheet_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/sheetctl/control_dump.h"
#include "platform/ui/user.h"
#include "platform/ui/win_dialog.h"
#include "platform/ui/win_paint.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/files/win_path.h"

namespace sheetctl {
namespace {

constexpr int kFileNameEdit = 1152;  // the file name box of the file dialogs
constexpr int kLabelId = 0xFFFF;     // labels of the boxes, as in templates
constexpr UINT kDefPushButton = 0x0001;

std::string Trim(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  // Blank text leaves here, so the search from the end below does find a character. The set
  // includes \r because std::getline may leave one at the end of a CRLF line: "ok\r" becomes "ok".
  if (a == std::string::npos) return std::string();
  size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

// A text argument: the rest of the line, its surrounding quotes removed.
std::string TextArgument(const std::string& text) {
  std::string t = Trim(text);
  // The size check keeps a lone quote as text. Quotes let an argument keep outer blanks: `" a "`
  // gives a, with a blank on either side. Backslash escapes inside are not undone, so this is not
  // the reverse of Quoted.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

bool ParseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "12x" leaves *end at the x and fails. On failure *value is
  // not written.
  if (!end || *end || v < -0x7FFFFFFFL || v > 0x7FFFFFFFL) return false;
  *value = static_cast<int>(v);
  return true;
}

// "ID REST" with a number first.
bool SplitId(const std::string& rest, int* id, std::string* tail) {
  std::string t = Trim(rest);
  // With "12 on" the id is 12 and the tail "on"; with "12" alone the position is npos, substr
  // takes the whole text and the tail is empty. The tail is filled in before the id is parsed, so
  // it is set on failure too.
  size_t space = t.find_first_of(" \t");
  *tail = space == std::string::npos ? std::string() : Trim(t.substr(space));
  return ParseInt(t.substr(0, space), id);
}

// Ties a button's id to the word the answer command takes for it and to the label drawn on it.
struct ButtonName {
  int id;
  const char* name;
  const char16_t* label;
};
// The names must be in capitals, because ButtonByName raises its input to capitals before
// comparing.
constexpr ButtonName kButtonNames[] = {
    {IDOK, "OK", u"OK"},          {IDCANCEL, "CANCEL", u"Cancel"},   {IDABORT, "ABORT", u"Abort"},
    {IDRETRY, "RETRY", u"Retry"}, {IDIGNORE, "IGNORE", u"Ignore"},   {IDYES, "YES", u"Yes"},
    {IDNO, "NO", u"No"},          {IDTRYAGAIN, "TRY", u"Try Again"}, {IDCONTINUE, "CONTINUE", u"Continue"},
};

int ButtonByName(std::string name) {
  // toupper is undefined for negative values other than EOF, and bytes above 0x7F may be negative
  // as char, hence the cast through unsigned char.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& b : kButtonNames)
    if (name == b.name) return b.id;
  // 0 stands for no such button; the ids in the table are all non-zero, so AnswerBox can test the
  // result directly.
  return 0;
}
const char16_t* ButtonLabel(int id) {
  for (const auto& b : kButtonNames)
    if (b.id == id) return b.label;
  return u"";
}

// The buttons a message box of this type offers, in their order.
std::vector<int> BoxButtons(UINT type) {
  // The low four bits select the set of buttons; icon and other flags lie above them. The order
  // matters to AddButtons, which gives the first button the default style, and the list also
  // decides which answers a box accepts.
  switch (type & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
  }
}

HWND AddChild(HWND parent, const char16_t* className, std::u16string_view text, DWORD style, int x, int y, int cx,
              int cy, int id) {
  // A string_view need not end in a null, which CreateWindowExW requires, so the text is copied
  // first. For a child window the menu argument carries the control id.
  const std::u16string t(text);
  return CreateWindowExW(0, className, t.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// The buttons of a box or file dialog, right-aligned at its bottom.
void AddButtons(HWND window, const std::vector<int>& buttons, int width, int height,
                const std::vector<std::u16string>& labels = {}) {
  // Each button takes 88 pixels: 80 of width and 8 of gap. In a window 240 wide, two buttons start
  // at 240 - 12 - 176 = 52 and at 140, so the last one ends at 220.
  int x = width - 12 - static_cast<int>(buttons.size()) * 88;
  // Labels replace the standard texts by position; a button beyond the end of the list falls back
  // to ButtonLabel.
  for (size_t i = 0; i < buttons.size(); ++i, x += 88)
    AddChild(window, u"Button", i < labels.size() ? labels[i] : std::u16string(ButtonLabel(buttons[i])),
             WS_TABSTOP | (i == 0 ? kDefPushButton : 0), x, height - 38, 80, 26, buttons[i]);
}

constexpr int kBoxIconSize = 32;

// The system's icon a message box of this type shows, or none.
HICON BoxIcon(UINT type) {
  // The icon is a value within the mask, not a set of separate bits, so the masked style is
  // compared as a whole. A null result makes OnMessageBox lay the text out from the left margin.
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return LoadIconW(nullptr, IDI_ERROR);
    case MB_ICONQUESTION: return LoadIconW(nullptr, IDI_QUESTION);
    case MB_ICONWARNING: return LoadIconW(nullptr, IDI_WARNING);
    case MB_ICONINFORMATION: return LoadIconW(nullptr, IDI_INFORMATION);
    default: return nullptr;
  }
}

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A file dialog's caption: the caller's title, else the system's for its kind.
std::u16string FileDialogCaption(const pk::ui::FileDialogRequest& call) {
  if (!call.title.empty()) return call.title;
  if (call.kind == "folder") return u"Browse For Folder";
  // A kind that is neither "folder" nor "save" counts as an open dialog, here and in the button
  // label OnFileDialog chooses.
  return call.kind == "save" ? u"Save As" : u"Open";
}

}  // namespace

Session::Session(std::istream* commands, Options options, SettingsReader settings)
    : commands_(commands), options_(std::move(options)), settings_(std::move(settings)) {
  // The three handlers hold this object's address, so the session must stay at one place in memory
  // while they are set. They are what turns a window opened by the program into a nested Run.
  pk::ui::SetModalDialogHandler([this](HWND dialog, int templateId) { OnDialog(dialog, templateId); });
  pk::seams::SetMessageBoxHandler(&Session::MessageBoxThunk, this);
  pk::ui::SetFileDialogHandler([this](const pk::ui::FileDialogRequest& call) { return OnFileDialog(call); });
}

Session::~Session() {
  // Clearing the handlers keeps a later dialog or box from calling into a destroyed session.
  pk::ui::SetModalDialogHandler(nullptr);
  pk::seams::SetMessageBoxHandler(nullptr, nullptr);
  pk::ui::SetFileDialogHandler(nullptr);
}

void Session::QueueSheet() {
  // The script holds `this` as well, and the destructor does not withdraw it, so the session must
  // still exist when the sheet is shown.
  pk::ui::QueueSheetScript([this](pk::ui::PropertySheet& sheet) {
    sheetOpened_ = true;
    // The level lives on this stack frame and levels_ keeps only its address. That is sound
    // because Run removes it before returning.
    Level level(Kind::kSheet, sheet.Frame(), &sheet);
    Run(&level);
  });
}

void Session::RunRest() {
  // For the commands left once the sheet has closed. With no level on the stack, commands that
  // need a window answer with an error, while settings, answer and file still work. If the input
  // ran out earlier, ended_ stops this at once.
  std::string line;
  while (NextLine(&line)) Execute(line);
}

// ---- The window stack ------------------------------------------------------------

void Session::Run(Level* level) {
  // Runs nest on the call stack. A click may open a dialog, whose handler calls Run again inside
  // the unfinished Execute of the outer one; the inner loop then takes the commands until its
  // window closes, and the click returns to the outer loop.
  levels_.push_back(level);
  Answer(std::string());  // the command that opened the window is done
  // A window is painted when it opens, as on a screen: a page may speak up
  // at its first paint.
  UpdateWindow(level->window);
  // Closing is tested before a line is read, so the line after the one that closed the window is
  // left for the outer loop.
  while (!Closed(*level)) {
    std::string line;
    if (ended_ || !NextLine(&line)) {
      // ended_ is shared by the nested loops. Once the innermost one runs out of input, each outer
      // loop sees the flag on its next pass and cancels its own window, so the whole stack
      // unwinds.
      ended_ = true;
      CloseAtEnd(level);
      break;
    }
    Execute(line);
  }
  // The last entry is this level again, because the nested runs have taken theirs off by now.
  levels_.pop_back();
}

bool Session::Closed(const Level& level) const {
  switch (level.kind) {
    case Kind::kSheet: return level.sheet->Ended();
    // EndDialog hides the dialog; it is destroyed once its caller goes on.
    case Kind::kDialog: return !IsWindow(level.window) || !(pk::ui::Style(level.window) & WS_VISIBLE);
    // Boxes and file dialogs are plain windows made by this session, so they count as closed when
    // a command sets the flag, not when the window goes away.
    default: return level.closed;
  }
}

Session::Level* Session::Top() {
  // Closed levels stay on the stack until their Run returns, so they are skipped. After "answer
  // YES" on a box over the sheet, the box is still the last entry, but the sheet is already the
  // top and is what Answer pictures.
  for (auto it = levels_.rbegin(); it != levels_.rend(); ++it)
    if (!Closed(**it)) return *it;
  return nullptr;
}

// Commands ran out with the window open: it is cancelled as a person closing
// it would.
void Session::CloseAtEnd(Level* level) {
  // Indexed by the value of Kind, so the names must keep the order of that enumeration.
  static const char* const kNames[] = {"sheet", "dialog", "message box", "file dialog"};
  std::fprintf(stderr, "sheetctl: the commands ended with the %s open: cancelled\n",
               kNames[static_cast<int>(level->kind)]);
  switch (level->kind) {
    case Kind::kSheet:
      // A page may refuse PressCancel. Close does not ask the current page, so the sheet ends
      // either way.
      if (!level->sheet->PressCancel()) level->sheet->Close();
      break;
    case Kind::kDialog:
      // The message is sent directly, so a dialog without a Cancel button, or with a disabled one,
      // hears it too. If its procedure ignores IDCANCEL, EndDialog below closes it.
      SendMessageW(level->window, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(level->window, IDCANCEL)));
      PumpMessages();
      if (!Closed(*level)) EndDialog(level->window, IDCANCEL);
      break;
    // 0 is not a button; OnMessageBox hands it back to leave the answer to the layer. The clearing
    // of choice that follows has no bearing on a box.
    case Kind::kBox: level->answer = 0; [[fallthrough]];
    case Kind::kFile:
      level->choice.clear();
      level->closed = true;
      break;
  }
}

// ---- Commands --------------------------------------------------------------------

bool Session::NextLine(std::string* line) {
  if (ended_ || !commands_) return false;
  if (!options_.prompt.empty()) {
    // The prompt goes to stderr, so stdout carries nothing but answers and printed lines. It has
    // no newline, hence the flush.
    std::fputs(options_.prompt.c_str(), stderr);
    std::fflush(stderr);
  }
  if (!std::getline(*commands_, *line)) return false;
  // A script saved by a Windows editor begins with a UTF-8 byte order mark.
  if (firstLine_ && line->rfind("\xEF\xBB\xBF", 0) == 0) line->erase(0, 3);
  // Cleared after the first line whether or not it had the mark, so the same bytes at the start of
  // a later line are kept as text.
  firstLine_ = false;
  return true;
}

void Session::Print(const std::string& line) {
  // A print callback takes the place of stdout entirely.
  if (options_.print) {
    options_.print(line);
    return;
  }
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Flushing line by line lets a program that reads through a pipe see an answer before it sends
  // the next command.
  std::fflush(stdout);
}

void Session::Execute(const std::string& raw) {
  const std::string line = Trim(raw);
  // Blank lines and comments leave before the counter, so they get no answer and do not shift the
  // numbers in the picture names.
  if (line.empty() || line[0] == '#') return;
  size_t space = line.find_first_of(" \t");
  const std::string command = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space));
  ++commandNumber_;
  // Set before Dispatch, because the command may open a window, and that window's Run answers for
  // it before Dispatch returns.
  pending_ = true;
  const std::string error = Dispatch(command, rest);
  // If a window opened meanwhile, the command has had its "ok" and pending_ is false, so this call
  // does nothing and the returned text is not printed.
  Answer(error);
}

// Each command answers once: when it is done, or as soon as the window it
// opened takes the following commands.
void Session::Answer(const std::string& error) {
  if (!pending_) return;
  pending_ = false;
  if (!error.empty()) ++failures_;
  Print(error.empty() ? "ok" : "error: " + error);
  if (options_.pngDir.empty()) return;
  // With no window left open there is nothing to picture, and the number is skipped in the
  // directory.
  if (Level* top = Top()) {
    char name[32];
    // Command 7 gives "/007.png". Numbers above 999 simply grow longer; the buffer has room for
    // the longest int.
    std::snprintf(name, sizeof name, "/%03d.png", commandNumber_);
    // A picture asked for and not made fails the run as a failed command does.
    if (!pk::ui::RenderToPng(top->window, options_.pngDir + name)) {
      std::fprintf(stderr, "sheetctl: cannot write %s%s\n", options_.pngDir.c_str(), name);
      ++failures_;
    }
  }
}

std::string Session::Dispatch(const std::string& command, const std::string& rest) {
  if (command == "settings") {
    if (!rest.empty()) return "settings takes no argument";
    // The whole stack is searched, not just the top, since the sheet may lie under a dialog or a
    // box.
    for (Level* l : levels_)
      if (l->kind == Kind::kSheet) return "the sheet is still open: its settings are known once it closes";
    std::vector<std::string> lines;
    std::string error = settings_ ? settings_(&lines) : "no sheet was shown";
    // Lines are printed only when the reader succeeded, so a failure does not leave partial
    // settings in the output.
    if (error.empty())
      for (const auto& l : lines) Print(l);
    return error;
  }
  // answer and file come before the check for an open window, because without a matching one they
  // are kept for the next box or file dialog.
  if (command == "answer") return AnswerBox(Top(), rest);
  if (command == "file") return ChooseFile(Top(), rest);
  const bool known = command == "pages" || command == "page" || command == "dump" || command == "png" ||
                     command == "layout" || command == "ok" || command == "cancel" || command == "click" ||
                     command == "check" || command == "select" || command == "type" || command == "focus" ||
                     command == "spin" || command == "wheel" || command == "scroll" || command == "key";
  // Testing the name before the window means a mistyped command is reported as unknown even when
  // nothing is open.
  if (!known) return "unknown command \"" + command + "\" (sheetctl --help lists them)";
  Level* top = Top();
  if (!top) return "no window is open";
  if (command == "pages") return rest.empty() ? Pages(top) : "pages takes no argument";
  if (command == "page") return ShowPage(top, rest);
  if (command == "dump") return rest.empty() ? Dump(top) : "dump takes no argument";
  if (command == "png") return Png(top, TextArgument(rest));
  if (command == "layout") {
    if (!rest.empty()) return "layout takes no argument";
    RECT r{};
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    GetClientRect(top->window, &r);
    Print("window\t" + Quoted(pk::ui::Text(top->window)) + "\t" + std::to_string(r.right) + " " +
          std::to_string(r.bottom));
    for (const auto& line : LayoutLines(top->window)) Print(line);
    return std::string();
  }
  if (command == "ok") return rest.empty() ? PressOk(top) : "ok takes no argument";
  if (command == "cancel") return rest.empty() ? PressCancel(top) : "cancel takes no argument";
  // OnControl treats a command it does not match as spin. A name added to the list above therefore
  // needs its own branch there or here.
  return OnControl(top, command, rest);
}

int Session::PageNumber(const Level* top, int index) const {
  // The number a script uses comes from the page's template id; a page missing from the table goes
  // by its index, counted from 0. The sheet pointer is used unchecked, so callers test for
  // Kind::kSheet first.
  auto known = options_.pageNumbers.find(top->sheet->PageTemplateId(index));
  return known != options_.pageNumbers.end() ? known->second : index;
}

std::string Session::Pages(Level* top) {
  if (top->kind != Kind::kSheet) return "the top window is not the sheet";
  const auto tabs = pk::ui::Lines(top->sheet->TabControl());
  // The loop follows the page count, not the tabs; a page beyond the last tab is listed with an
  // empty title.
  for (int i = 0; i < top->sheet->PageCount(); ++i) {
    std::string line =
        std::to_string(PageNumber(top, i)) + "\t" + Quoted(i < static_cast<int>(tabs.size()) ? tabs[i].text : u"");
    if (i == top->sheet->Current()) line += "\tshown";
    Print(line);
  }
  return std::string();
}

std::string Session::ShowPage(Level* top, const std::string& rest) {
  int number = 0;
  if (!ParseInt(rest, &number)) return "page takes a page number";
  if (top->kind != Kind::kSheet) return "the top window is not the sheet";
  std::string numbers;
  for (int i = 0; i < top->sheet->PageCount(); ++i) {
    // The first page with the number wins if two share it.
    if (PageNumber(top, i) == number) {
      // False covers both refusals: the current page will not be left, or the wanted one will not
      // be shown.
      if (!top->sheet->ShowPage(i)) return "page " + rest + " cannot be shown now";
      UpdateWindow(top->window);  // the page's first paint, as when a person clicks its tab
      return std::string();
    }
    // The numbers passed over are gathered for the error text. On a sheet with pages 1 and 2,
    // "page 5" answers "no page 5 (the sheet has 1, 2)".
    numbers += (numbers.empty() ? "" : ", ") + std::to_string(PageNumber(top, i));
  }
  return "no page " + rest + " (the sheet has " + (numbers.empty() ? std::string("none") : numbers) + ")";
}

std::string Session::Dump(Level* top) {
  HWND controls = top->window;
  std::string header;
  switch (top->kind) {
    case Kind::kSheet: {
      const int current = top->sheet->Current();
      const auto tabs = pk::ui::Lines(top->sheet->TabControl());
      // For a sheet the controls listed are those of the current page, so the frame's tab control
      // and buttons do not appear.
      controls = top->sheet->Page(current);
      header = "sheet\t" + Quoted(pk::ui::Text(top->window)) + "\tpage " +
               std::to_string(current >= 0 ? PageNumber(top, current) : current) + "\t" +
               Quoted(current >= 0 && current < static_cast<int>(tabs.size()) ? tabs[current].text : u"");
      break;
    }
    case Kind::kDialog: header = "dialog\t" + Quoted(pk::ui::Text(top->window)); break;
    case Kind::kBox: header = "message box\t" + Quoted(pk::ui::Text(top->window)); break;
    case Kind::kFile: header = "file dialog\t" + Quoted(pk::ui::Text(top->window)); break;
  }
  Print(header);
  for (const auto& line : DumpControls(controls)) Print(line);
  return std::string();
}

std::string Session::Png(Level* top, const std::string& path) {
  if (path.empty()) return "png takes a file name";
  // The path is used as given; the directory for automatic pictures plays no part here.
  if (!pk::ui::RenderToPng(top->window, path)) return "cannot write " + path;
  return std::string();
}

HWND Session::Control(Level* top, int id) {
  if (top->kind == Kind::kSheet) {
    // The page is searched before the frame, so a page control wins over a frame control with the
    // same id. The fallback below is what makes the frame's own OK, Cancel and Help reachable by
    // id.
    if (HWND c = GetDlgItem(top->sheet->Page(top->sheet->Current()), id)) return c;
  }
  return GetDlgItem(top->window, id);
}

std::string Session::OnControl(Level* top, const std::string& command, const std::string& rest) {
  int id = 0;
  std::string tail;
  if (!SplitId(rest, &id, &tail)) return command + " takes a control id first";
  // The buttons of boxes and file dialogs answer them.
  if (command == "click" && tail.empty() && (top->kind == Kind::kBox || top->kind == Kind::kFile) &&
      Contains(top->buttons, id)) {
    // These windows have no dialog procedure from the session that would react to a press, so the
    // click is turned into the result directly. OK of a file dialog goes through PressOk, so the
    // name in the edit box is checked first.
    if (top->kind == Kind::kFile) return id == IDOK ? PressOk(top) : PressCancel(top);
    top->answer = id;
    top->closed = true;
    return std::string();
  }
  HWND control = Control(top, id);
  if (!control) return "no control " + std::to_string(id) + " in the top window";
  // Hidden and disabled controls are refused for all the commands below, as a person could not
  // work them either.
  if (!pk::ui::Shown(control)) return "control " + std::to_string(id) + " is hidden";
  if (!IsWindowEnabled(control)) return "control " + std::to_string(id) + " is disabled";
  if (command == "click") {
    if (!tail.empty()) return "click takes a control id only";
    pk::ui::Click(control);
    return std::string();
  }
  if (command == "focus") {
    if (!tail.empty()) return "focus takes a control id only";
    pk::ui::Focus(control);
    return std::string();
  }
  if (command == "check") {
    if (tail != "on" && tail != "off") return "check takes on or off after the id";
    // A push button is never clicked for a check: it would act.
    if (!HoldsCheck(control)) return "control " + std::to_string(id) + " is no check box (click presses it)";
    const int wanted = tail == "on" ? 1 : 0;
    // A control already in the wanted state is not clicked, since a click would toggle it and
    // notify the dialog.
    if (pk::ui::CheckState(control) != wanted) pk::ui::Click(control);
    // The click may have closed the window, so the control is tested before it is read again. A
    // checked radio button shows why the state is compared: "check 5 off" does not clear it by a
    // click, and the answer is "control 5 stays on".
    if (IsWindow(control) && pk::ui::CheckState(control) != wanted)
      return "control " + std::to_string(id) + " stays " + (wanted ? "off" : "on");
    return std::string();
  }
  if (command == "select") {
    const std::string text = TextArgument(tail);
    int index = 0;
    // "#3" selects by number; "#" alone or "#abc" is looked up as text. The quotes are already
    // gone, so quoting "#3" does not turn it into text.
    if (text.size() > 1 && text[0] == '#' && ParseInt(text.substr(1), &index)) {
      if (!pk::ui::Select(control, index)) return "no line " + text + " in control " + std::to_string(id);
      return std::string();
    }
    if (!pk::ui::SelectText(control, Utf16(text))) return "no line \"" + text + "\" in control " + std::to_string(id);
    return std::string();
  }
  if (command == "type") {
    // With nothing after the id the argument is empty, and the control's text is replaced by an
    // empty one.
    pk::ui::Replace(control, Utf16(TextArgument(tail)));
    return std::string();
  }
  if (command == "wheel") {
    int notches = 0;
    if (!ParseInt(tail, &notches)) return "wheel takes notches after the id (positive: towards you)";
    pk::ui::Wheel(control, notches);
    return std::string();
  }
  if (command == "scroll") {
    static const std::pair<const char*, UINT> kParts[] = {{"up", SB_LINEUP},     {"down", SB_LINEDOWN},
                                                          {"pageup", SB_PAGEUP}, {"pagedown", SB_PAGEDOWN},
                                                          {"top", SB_TOP},       {"bottom", SB_BOTTOM}};
    int line = 0;
    // A number is tried first; none of the part names parses as one, so the two forms cannot be
    // confused.
    if (ParseInt(tail, &line)) {
      pk::ui::ScrollBarClick(control, SB_THUMBPOSITION, line);
      return std::string();
    }
    for (const auto& [name, code] : kParts)
      if (tail == name) {
        pk::ui::ScrollBarClick(control, code);
        return std::string();
      }
    return "scroll takes up, down, pageup, pagedown, top, bottom or a line after the id";
  }
  if (command == "key") {
    static const std::pair<const char*, UINT> kKeys[] = {{"up", VK_UP},   {"down", VK_DOWN},    {"home", VK_HOME},
                                                         {"end", VK_END}, {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT}};
    for (const auto& [name, key] : kKeys)
      if (tail == name) {
        pk::ui::PressKey(control, key);
        return std::string();
      }
    return "key takes up, down, home, end, pageup or pagedown after the id";
  }
  // spin
  int position = 0;
  // Reached for spin alone, as the other commands let through by Dispatch have returned above.
  if (!ParseInt(tail, &position)) return "spin takes a position after the id";
  if (pk::ui::ClassName(control) != UPDOWN_CLASSW) return "control " + std::to_string(id) + " is not an up-down";
  // The low word holds the position; read as a short it keeps negative values.
  const int now = static_cast<short>(LOWORD(SendMessageW(control, UDM_GETPOS, 0, 0)));
  // A position outside the range is never reached: no presses for it.
  const LRESULT range = SendMessageW(control, UDM_GETRANGE, 0, 0);
  // The low word is the upper limit and the high word the lower one. An up-down may be set with
  // them reversed, for example upper 0 and lower 100, so min and max are used and 0 to 100 is
  // accepted both ways.
  const int a = static_cast<short>(LOWORD(range)), b = static_cast<short>(HIWORD(range));
  if (position < std::min(a, b) || position > std::max(a, b))
    return "position " + std::to_string(position) + " is outside " + std::to_string(std::min(a, b)) + " to " +
           std::to_string(std::max(a, b));
  // Spin takes a number of steps, not a target: from 3 to 7 it is 4, from 7 to 3 it is -4.
  pk::ui::Spin(control, position - now);
  // The position is read back because the control may stop short of the target. If the steps
  // closed the window, the old position stands in, as the control can no longer be asked.
  const int reached = IsWindow(control) ? static_cast<short>(LOWORD(SendMessageW(control, UDM_GETPOS, 0, 0))) : now;
  if (reached != position) return "control " + std::to_string(id) + " stops at " + std::to_string(reached);
  return std::string();
}

std::string Session::PressOk(Level* top) {
  switch (top->kind) {
    case Kind::kSheet:
      // A click on the frame's button: the focus leaves the page's control first.
      pk::ui::ClickItem(top->window, IDOK);
      return top->sheet->Ended() ? std::string() : "a page keeps the sheet open";
    case Kind::kDialog: {
      // Enter presses the default button.
      HWND press = nullptr;
      // The default button need not be IDOK. The first enabled and shown one in the children's
      // order is taken; failing that, the IDOK button is tried.
      for (HWND c : pk::ui::Children(top->window))
        if (pk::ui::ClassName(c) == u"Button" && (pk::ui::Style(c) & 0x0F) == kDefPushButton && IsWindowEnabled(c) &&
            pk::ui::Shown(c)) {
          press = c;
          break;
        }
      if (!press) press = GetDlgItem(top->window, IDOK);
      if (press && IsWindowEnabled(press)) {
        pk::ui::Click(press);
      } else {
        // Without a usable button the dialog is sent IDOK directly, the command Enter gives a
        // dialog that has no default button.
        SendMessageW(top->window, WM_COMMAND, IDOK, 0);
        PumpMessages();
      }
      // Success is judged by the dialog having closed, not by the press. A dialog that rejects its
      // input leaves the command with an error.
      return Closed(*top) ? std::string() : "the dialog stays open";
    }
    case Kind::kBox:
      if (!Contains(top->buttons, IDOK)) return "the box has no OK button (answer names one of its buttons)";
      top->answer = IDOK;
      top->closed = true;
      return std::string();
    case Kind::kFile: {
      // The name comes from the edit box, so "type 1152 PATH" followed by "ok" takes the same path
      // as "file PATH".
      const std::u16string name = pk::ui::Text(GetDlgItem(top->window, kFileNameEdit));
      if (name.empty()) return "no file name (type " + std::to_string(kFileNameEdit) + " PATH, or file PATH)";
      return TakeFileName(top, name);
    }
  }
  return std::string();
}

// The file dialog on screen closes on a name it takes; on one it refuses, or on No
// to its question, it stays open.
std::string Session::TakeFileName(Level* top, const std::u16string& name) {
  std::u16string path;
  // The check may show a message box, which runs its own commands inside this call. `top` stays
  // valid meanwhile, because its Run is still waiting further up the stack. request points at the
  // dialog caller's data, set by OnFileDialog.
  if (!CheckFileChoice(*top->request, top->window, name, &path)) return "the file dialog stays open";
  top->choice = path;
  top->closed = true;
  return std::string();
}

// A name given to a file dialog, as the system's dialog takes it: the path
// it answers, or false after the box that refuses the name, or after No to
// the box that asks whether to replace a file.
bool Session::CheckFileChoice(const pk::ui::FileDialogRequest& call, HWND owner, const std::u16string& name,
                              std::u16string* path) {
  const pk::ui::FileChoice choice = pk::ui::ResolveFileChoice(call, name);
  const std::u16string caption = FileDialogCaption(call);
  // A name queued in advance has no dialog window, so the box belongs to the caller's window if
  // that still exists, else to none.
  if (!IsWindow(owner)) owner = IsWindow(call.owner) ? call.owner : nullptr;
  // A refusal ends the matter before the question is asked. In both failing cases *path is left as
  // it was.
  if (!choice.refusal.empty()) {
    MessageBoxW(owner, choice.refusal.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return false;
  }
  if (!choice.question.empty() &&
      MessageBoxW(owner, choice.question.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES)
    return false;
  *path = choice.path;
  return true;
}

std::string Session::PressCancel(Level* top) {
  switch (top->kind) {
    case Kind::kSheet:
      pk::ui::ClickItem(top->window, IDCANCEL);
      // A page may answer PSN_QUERYCANCEL with a refusal, so the state is read after the click.
      return top->sheet->Ended() ? std::string() : "a page keeps the sheet open";
    case Kind::kDialog: {
      // Escape: the dialog hears IDCANCEL whether or not it shows the button.
      HWND button = GetDlgItem(top->window, IDCANCEL);
      if (button && IsWindowEnabled(button) && pk::ui::Shown(button)) {
        pk::ui::Click(button);
      } else {
        // The handle is null when the dialog has no such button; the command id is what counts.
        SendMessageW(top->window, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(button));
        PumpMessages();
      }
      return Closed(*top) ? std::string() : "the dialog stays open";
    }
    case Kind::kBox:
      // A box with OK only answers Escape with OK.
      if (Contains(top->buttons, IDCANCEL)) {
        top->answer = IDCANCEL;
      } else if (top->buttons == std::vector<int>{IDOK}) {
        top->answer = IDOK;
      } else {
        // Reached by boxes such as Yes/No and Abort/Retry/Ignore, which leave Escape without a
        // meaning.
        return "the box has no Cancel button (answer names one of its buttons)";
      }
      top->closed = true;
      return std::string();
    case Kind::kFile:
      // An empty choice is how a cancelled file dialog is told from one that took a path.
      top->choice.clear();
      top->closed = true;
      return std::string();
  }
  return std::string();
}

std::string Session::AnswerBox(Level* top, const std::string& rest) {
  const int answer = ButtonByName(Trim(rest));
  if (!answer) return "answer takes OK, CANCEL, YES, NO, ABORT, RETRY, IGNORE, TRY or CONTINUE";
  if (!top || top->kind != Kind::kBox) {
    // Queued answers are used in the order given. Which buttons the next box will have is not
    // known yet, so the answer is not checked against them.
    boxAnswers_.push_back(answer);  // for the next box
    return std::string();
  }
  // An open box takes only its own buttons; on a wrong one it stays open and waits for another
  // command.
  if (!Contains(top->buttons, answer)) return "the box has no " + Trim(rest) + " button";
  top->answer = answer;
  top->closed = true;
  return std::string();
}

std::string Session::ChooseFile(Level* top, const std::string& rest) {
  const std::string path = TextArgument(rest);
  if (path.empty()) return "file takes a path or cancel";
  // "cancel" becomes the empty string, the mark for cancelling. The quotes are stripped before the
  // comparison, so a file of exactly that name has to be given with a folder.
  const std::u16string choice = path == "cancel" ? std::u16string() : Utf16(path);
  if (!top || top->kind != Kind::kFile) {
    fileChoices_.push_back(choice);  // for the next file or folder dialog
    return std::string();
  }
  if (choice.empty()) {
    top->choice.clear();
    top->closed = true;
    return std::string();
  }
  // Typed into the name box, then the dialog's OK.
  SetWindowTextW(GetDlgItem(top->window, kFileNameEdit), choice.c_str());
  // The name stays in the edit box if it is refused, where a dump shows it and "ok" tries it
  // again.
  return TakeFileName(top, choice);
}

// ---- Windows opened by the sheet -------------------------------------------------

void Session::OnDialog(HWND dialog, int) {
  if (ended_) {
    // No commands are left, so the dialog is cancelled at once instead of waiting; the program can
    // then unwind.
    EndDialog(dialog, IDCANCEL);
    return;
  }
  Level level(Kind::kDialog, dialog);
  Run(&level);
}

int Session::MessageBoxThunk(const pk::seams::MessageBoxCall& call, void* context) {
  // The context is the session pointer passed to SetMessageBoxHandler in the constructor.
  return static_cast<Session*>(context)->OnMessageBox(call);
}

// A box shows as a window of its caption, text and buttons while it waits for
// its answer; 0 leaves the answer to the layer (the one that stops).
int Session::OnMessageBox(const pk::seams::MessageBoxCall& call) {
  // Queued answers come before the test of ended_, so they still serve boxes that open after the
  // input ran out. No window is made for such a box.
  if (!boxAnswers_.empty()) {
    const int answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    return answer;
  }
  if (ended_) return 0;
  // The level starts without a window, since the size has to be worked out from the text first; it
  // is filled in before Run.
  Level level(Kind::kBox);
  level.buttons = BoxButtons(call.style);
  // Lines start at 1 because the last one has no newline after it. "ab\nabcd" gives 2 lines and a
  // longest run of 4.
  size_t lines = 1, longest = 0, run = 0;
  for (char16_t c : call.text) {
    if (c == u'\n') {
      ++lines;
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  // The box's icon stands left of the text, as the system's box shows it.
  HICON icon = BoxIcon(call.style);
  // With an icon the text starts at 12 + 32 + 12 = 56, otherwise at 12.
  const int textLeft = icon ? 12 + kBoxIconSize + 12 : 12;
  // Seven pixels are reckoned for a character, and the row of buttons sets a minimum. For 40
  // characters with an icon that is 280 + 12 + 56 = 348, against 200 for two buttons, so the box
  // is 348 wide. The clamp keeps it from 240 to 640.
  const int width =
      std::clamp(static_cast<int>(std::max(longest * 7 + 12 + textLeft, level.buttons.size() * 88 + 24)), 240, 640);
  int rows = static_cast<int>(lines);
  HWND owner = IsWindow(call.owner) ? call.owner : nullptr;
  // This height is provisional: the label must exist before it can be asked whether its text fits,
  // and the window is resized once the rows are known.
  level.window = CreateWindowExW(0, u"#32770", call.caption.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, width,
                                 24 + 16 * rows + 60, owner, nullptr, nullptr, nullptr);
  if (icon) {
    HWND picture = AddChild(level.window, u"Static", u"", SS_ICON, 12, 12, kBoxIconSize, kBoxIconSize, kLabelId);
    SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  }
  HWND label =
      AddChild(level.window, u"Static", call.text, 0, textLeft, 12, width - 12 - textLeft, 16 * rows, kLabelId);
  // A line wider than the widest box wraps, as the system's box wraps it:
  // the box grows a row at a time until the whole text shows.
  for (int more = 0; more < 64 && label && !pk::ui::TextShowsWhole(label); ++more)
    MoveWindow(label, textLeft, 12, width - 12 - textLeft, 16 * ++rows, FALSE);
  // The text or the icon, whichever is taller, sets the height. One row gives max(40, 56) + 60 =
  // 116. The 60 leaves room for the buttons.
  const int height = std::max(24 + 16 * rows, 24 + kBoxIconSize) + 60;
  MoveWindow(level.window, 40, 40, width, height, FALSE);
  // Buttons are placed from the bottom edge, so they are added only after the height is final.
  AddButtons(level.window, level.buttons, width, height);
  Run(&level);
  DestroyWindow(level.window);
  // The answer is kept in the level, not in the window, so it outlives the window destroyed above.
  return level.closed ? level.answer : 0;
}

std::u16string Session::OnFileDialog(const pk::ui::FileDialogRequest& call) {
  // Names given before the dialog opened are taken in turn; one it refuses
  // leaves it open for the next.
  while (!fileChoices_.empty()) {
    const std::u16string choice = fileChoices_.front();
    // The name is taken off before it is checked, because the check may open a box, and a file
    // command given there adds to this same queue.
    fileChoices_.pop_front();
    std::u16string path;
    // An empty choice is a queued cancel and returns the still empty path. A refused name also
    // leaves path empty, and the loop goes on to the next one.
    if (choice.empty() || CheckFileChoice(call, nullptr, choice, &path)) return path;
  }
  // The queue is served first, even after the end of the input; only then does the dialog count as
  // cancelled.
  if (ended_) return std::u16string();
  Level level(Kind::kFile);
  // The list must match the buttons made below, since OnControl uses it to recognise a click on
  // them.
  level.buttons = {IDOK, IDCANCEL};
  // The level keeps a pointer to the caller's request. It stays valid because this call does not
  // return until Run is done.
  level.request = &call;
  const bool folder = call.kind == "folder";
  const std::u16string caption = FileDialogCaption(call);
  const int width = 440, height = 150;
  HWND owner = IsWindow(call.owner) ? call.owner : nullptr;
  level.window = CreateWindowExW(0, u"#32770", caption.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, width,
                                 height, owner, nullptr, nullptr, nullptr);
  // Names without a folder are taken in the caller's folder, else in the
  // current directory.
  std::u16string lookIn = call.folder;
  if (lookIn.empty()) {
    WCHAR current[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
    // 0 means failure, and a value of MAX_PATH or more means the buffer was too small; the label
    // then names no folder. lookIn is for display only and does not change how a name is resolved.
    if (n > 0 && n < MAX_PATH) lookIn = current;
  }
  AddChild(level.window, u"Static", u"Look in: " + lookIn, 0, 12, 12, width - 24, 16, kLabelId);
  AddChild(level.window, u"Static", folder ? u"Folder:" : u"File name:", 0, 12, 40, 80, 16, kLabelId);
  // The suggested name is filled in, so a plain "ok" accepts it.
  AddChild(level.window, u"Edit", call.file, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 96, 38, width - 108, 20,
           kFileNameEdit);
  // The first label follows the kind of dialog, but the id stays IDOK, so ok and click work alike
  // for all of them.
  AddButtons(level.window, level.buttons, width, height,
             {folder                ? u"OK"
              : call.kind == "save" ? u"Save"
                                    : u"Open",
              u"Cancel"});
  Run(&level);
  DestroyWindow(level.window);
  // An empty string tells the caller that the dialog was cancelled.
  return level.closed ? level.choice : std::u16string();
}

}  // namespace sheetctl
