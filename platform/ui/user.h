// The user of the headless windows: what a test or a tool does in place of a
// person (click, type, select, move the focus, spin, press a key), what it
// reads of what a person would see, and a recorder of the messages a window
// receives. Every action sends the messages and notifications the control
// would send and then pumps the posted ones.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/win_window.h"

namespace pk::ui {

// ---- Actions -------------------------------------------------------------------
// A click on a button (check boxes and radio buttons change state as they would).
PKAPI void Click(HWND control);
PKAPI void ClickItem(HWND dialog, int id);
// Moves the focus as a click or a tab would.
PKAPI void Focus(HWND control);
// Types text at the end of an edit or of a combo's edit part, one character
// at a time: the limit, read-only and number-only are honoured.
PKAPI void Type(HWND control, std::u16string_view text);
// Replaces the whole text as a person selecting all and typing would.
PKAPI void Replace(HWND control, std::u16string_view text);
// Selects a line of a list or combo, or a tab of a tab control, by index or
// by its text, as a person would (notifications sent); false when there is
// no such line.
PKAPI bool Select(HWND control, int index);
PKAPI bool SelectText(HWND control, std::u16string_view text);
PKAPI void DoubleClick(HWND control);
PKAPI void DropDown(HWND combo);
PKAPI void CloseUp(HWND combo);
// Presses an up-down's arrow `steps` times (negative: down).
PKAPI void Spin(HWND updown, int steps);
// Moves a trackbar as a person would (a TB_ code; `position` for the thumb).
PKAPI void Slide(HWND trackbar, UINT code, int position = 0);
// Presses a key in a focused list (WM_VKEYTOITEM to the owner first when the
// list asks for keyboard input).
PKAPI void PressKey(HWND list, UINT virtualKey);
// Turns the mouse wheel over a list or tree by `notches` (positive: towards
// the person, showing later lines).
PKAPI void Wheel(HWND control, int notches);
// Clicks the scroll bar of a list or tree: an arrow, the track (an SB_ code)
// or drops the thumb at `position`.
PKAPI void ScrollBarClick(HWND control, UINT code, int position = 0);
// The first line a list or tree shows, and a tree's selected line (-1: none).
PKAPI int TopLine(HWND control);
PKAPI int TreeSelection(HWND tree);

// ---- Readers -------------------------------------------------------------------
PKAPI std::u16string Text(HWND window);
PKAPI int CheckState(HWND button);
PKAPI int Selection(HWND control);
struct Line {
  std::u16string text;
  LONG_PTR data;
};
PKAPI std::vector<Line> Lines(HWND control);
PKAPI bool Enabled(HWND window);
PKAPI bool Visible(HWND window);
// Whether a person sees the window: it and its parents show (a dialog
// template's control shows until it is hidden, WS_VISIBLE or not).
PKAPI bool Shown(HWND window);
PKAPI std::u16string ClassName(HWND window);
// The part of a window's client area a person sees on its parent: a closed
// combo box's field without its list.
PKAPI RECT ShownPart(HWND window);
// Whether a text static shows its whole text (true for other windows).
PKAPI bool TextShowsWhole(HWND window);
// The text a tooltip shows for a tool: by the tool's window (TTF_IDISHWND)
// or by its owner and id.
PKAPI std::u16string TooltipText(HWND tooltip, HWND tool, UINT_PTR id = 0);
// A tree view's items in walk order with their depth (0 under the root).
struct TreeLine {
  int depth;
  std::u16string text;
  LPARAM data;
};
PKAPI std::vector<TreeLine> TreeItems(HWND tree);
PKAPI DWORD Style(HWND window);
// The child windows in z-order, top first.
PKAPI std::vector<HWND> Children(HWND window);

// ---- Recorder ------------------------------------------------------------------
struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // What lParam pointed at when the message was sent, for the messages that
  // carry data (the text of WM_SETTEXT and of a string list's adds and
  // inserts, with its end; LB_SETTABSTOPS' stops): the
  // sender's buffer is often gone by the time a test reads the record.
  std::vector<unsigned char> data;
  // The copied data as `count` values of T (at most what was copied).
  template <class T>
  std::vector<T> DataAs() const {
    std::vector<T> out(data.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), data.data(), out.size() * sizeof(T));
    return out;
  }
};
// Starts recording every message sent or delivered to a window.
PKAPI void Record(HWND window);
PKAPI std::vector<Message> Recorded(HWND window);

// ---- Modal scripts -------------------------------------------------------------
// A modal dialog cannot wait for a person: DialogBoxParamW of a template runs
// the next script queued for that template id after WM_INITDIALOG. The
// script acts through the calls above and ends the dialog with EndDialog. A
// dialog without a script, or left open by it, ends with IDCANCEL and is
// reported as a failure. Each call takes its turn: the script of a dialog
// that is not made, or that ends during WM_INITDIALOG, is dropped unrun.
using Script = std::function<void(HWND dialog)>;
PKAPI void QueueDialogScript(int templateId, Script script);
// Failures of modal scripts so far (texts), and a handler called at once
// with each (the test main turns them into test failures).
PKAPI std::vector<std::string> ScriptFailures();
PKAPI void SetScriptFailureHandler(void (*handler)(const std::string& text));
// A tool that asks its user in place of scripts: a modal dialog whose
// template has no queued script is handed to this handler after
// WM_INITDIALOG (it ends the dialog as a script would). Empty removes it.
using ModalDialogHandler = std::function<void(HWND dialog, int templateId)>;
PKAPI void SetModalDialogHandler(ModalDialogHandler handler);

// ---- Common dialogs and shell ------------------------------------------------
// The next file or folder dialog answers the queued choice, an empty one as
// a cancel; a dialog with nothing queued cancels and is reported as a failure.
PKAPI void QueueFileChoice(std::u16string_view windowsPath);
PKAPI void QueueFolderChoice(std::u16string_view windowsPath);
// A file or folder dialog with nothing queued asks this handler instead (a
// tool's user): its answer is the choice, an empty one a cancel. Empty
// removes it.
struct FileDialogRequest {
  std::string kind;  // "open", "save", "folder"
  HWND owner;
  std::u16string title, folder, file;  // as the caller gives them
  DWORD flags = 0;                     // the caller's OFN_ flags
  std::u16string defaultExtension;     // without its dot
};
using FileDialogHandler = std::function<std::u16string(const FileDialogRequest& request)>;
PKAPI void SetFileDialogHandler(FileDialogHandler handler);
// What the system's dialog makes of a name its user gives it: the full
// Windows path it answers (a name without drive or leading separator taken
// in the dialog's folder, else in the current directory; the default
// extension added to a file name without one), or the message it shows in
// place of closing (a folder that is not there where the flags or the
// folder dialog ask for one, a missing file where OFN_FILEMUSTEXIST asks for
// it, a folder given as a file, a name that is no path), or the question it
// asks before it closes (a save dialog with OFN_OVERWRITEPROMPT on an
// existing file): Yes takes the path, No keeps the dialog open.
struct FileChoice {
  std::u16string path;
  std::u16string refusal;
  std::u16string question;
};
PKAPI FileChoice ResolveFileChoice(const FileDialogRequest& request, std::u16string_view name);
// Help and launch calls, in order: what was asked; nothing runs.
struct ShellCall {
  std::string call;  // "WinHelpW", "ShellExecuteW"
  HWND owner;
  std::u16string file;
  UINT command;  // WinHelpW
  ULONG_PTR data;
  std::u16string operation, parameters;  // ShellExecuteW
};
PKAPI std::vector<ShellCall> ShellCalls();
// What each file dialog was opened with, in order.
struct FileDialogCall {
  std::u16string initialName, initialFolder, title, defaultExtension;
  DWORD flags;
};
PKAPI std::vector<FileDialogCall> FileDialogCalls();
// Forgets the help, launch and file dialog calls recorded so far: a program
// that plays many scripts in one process starts each with none.
PKAPI void ForgetRecordedCalls();

// ---- System tables -------------------------------------------------------------
PKAPI void SetSystemMetric(int index, int value);
PKAPI void SetSystemColor(int index, DWORD color);

}  // namespace pk::ui
