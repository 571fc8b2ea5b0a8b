// The command interpreter of sheetctl: reads one command a line and acts as a
// person on the topmost window: the sheet, a dialog it opened, a message box
// or a file dialog. A window opened by a command takes the following
// commands until it closes; it is run from inside the call that opened it,
// as the layer runs modal windows.
#pragma once

#include <deque>
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"
#include "platform/ui/user.h"
#include "platform/win/base/win_seams.h"

namespace sheetctl {

class Session {
 public:
  struct Options {
    std::string pngDir;  // writes DIR/NNN.png after every command when set
    // Where answers and listings go, a line at a time (standard output when empty).
    std::function<void(const std::string& line)> print;
    // The numbers pages are known by, by their template id; other pages go
    // by their tab's index.
    std::map<int, int> pageNumbers;
    // A prompt written to standard error before each command is read (a
    // person at a terminal); empty for none.
    std::string prompt;
  };
  // What `settings` lists: the changes since the sheet opened, known once it
  // closed (an error text otherwise).
  using SettingsReader = std::function<std::string(std::vector<std::string>* lines)>;

  Session(std::istream* commands, Options options, SettingsReader settings);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The script of the next property sheet: runs commands on it until it closes.
  void QueueSheet();
  bool SheetOpened() const { return sheetOpened_; }
  // Runs the commands left once no window is open.
  void RunRest();
  // Commands that answered with an error.
  int Failures() const { return failures_; }

 private:
  enum class Kind { kSheet, kDialog, kBox, kFile };
  struct Level {
    explicit Level(Kind k, HWND w = nullptr, pk::ui::PropertySheet* s = nullptr) : kind(k), window(w), sheet(s) {}
    Kind kind;
    HWND window = nullptr;
    pk::ui::PropertySheet* sheet = nullptr;
    std::vector<int> buttons;  // a box's answers, a file dialog's OK and Cancel
    bool closed = false;
    int answer = 0;
    std::u16string choice;
    const pk::ui::FileDialogRequest* request = nullptr;  // what a file dialog was opened with
  };

  void Run(Level* level);
  bool Closed(const Level& level) const;
  Level* Top();
  void CloseAtEnd(Level* level);
  bool NextLine(std::string* line);
  void Execute(const std::string& line);
  std::string Dispatch(const std::string& command, const std::string& rest);
  void Answer(const std::string& error);
  void Print(const std::string& line);

  std::string Pages(Level* top);
  std::string ShowPage(Level* top, const std::string& rest);
  std::string Dump(Level* top);
  std::string Png(Level* top, const std::string& path);
  std::string OnControl(Level* top, const std::string& command, const std::string& rest);
  std::string PressOk(Level* top);
  std::string PressCancel(Level* top);
  std::string AnswerBox(Level* top, const std::string& rest);
  std::string ChooseFile(Level* top, const std::string& rest);
  std::string TakeFileName(Level* top, const std::u16string& name);
  bool CheckFileChoice(const pk::ui::FileDialogRequest& call, HWND owner, const std::u16string& name,
                       std::u16string* path);
  HWND Control(Level* top, int id);
  int PageNumber(const Level* top, int index) const;

  void OnDialog(HWND dialog, int templateId);
  int OnMessageBox(const pk::seams::MessageBoxCall& call);
  std::u16string OnFileDialog(const pk::ui::FileDialogRequest& call);
  static int MessageBoxThunk(const pk::seams::MessageBoxCall& call, void* context);

  std::istream* commands_;
  Options options_;
  SettingsReader settings_;
  std::vector<Level*> levels_;
  std::deque<int> boxAnswers_;
  std::deque<std::u16string> fileChoices_;
  bool ended_ = false;  // the commands ran out
  bool firstLine_ = true;
  bool pending_ = false;
  bool sheetOpened_ = false;
  int commandNumber_ = 0;
  int failures_ = 0;
};

}  // namespace sheetctl
