// The command stream fuzz entry of sheetctl, and the fixed-budget run of it in
// the test program: random lines and mutations of scripts that open the test
// sheet's dialog, box and file dialog.
#include "session_fuzz_target.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "platform/ui/sheetctl/sheet_session.h"
#include "platform/ui/user.h"
#include "platform/win/base/win_seams.h"
#include "session_fixture.h"

namespace {

// The test dialogs beside the program, copied under the machine root.
HMODULE TestDialogs() {
  static HMODULE module = [] {
    pk::seams::UseTemporaryMachineRoot();
    std::string host;
    if (PkResolveWindowsPath(u"C:\\Driver\\TestDialogs.vbn", nullptr, &host) != 0) return HMODULE(nullptr);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    const auto self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::error_code e;
    std::filesystem::copy_file(self / "TestDialogs.vbn", host, std::filesystem::copy_options::overwrite_existing, e);
    return LoadLibraryExW(u"C:\\Driver\\TestDialogs.vbn", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  }();
  return module;
}

// Pictures go to one file: a fuzzed path names no place of its own.
std::string Tame(const std::string& commands, const std::string& picture) {
  std::istringstream in(commands);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line.compare(first, 3, "png") == 0) line = "png " + picture;
    out += line + "\n";
  }
  return out;
}

}  // namespace

int sheetctl_session_fuzz_one(const uint8_t* data, size_t size) {
  HMODULE module = TestDialogs();
  if (!module) return 0;
  static const std::string picture =
      (std::filesystem::temp_directory_path() / ("sheetctl-fuzz-" + std::to_string(getpid()) + ".png")).string();
  std::istringstream in(Tame(std::string(reinterpret_cast<const char*>(data), size), picture));
  sheettest::PageRecord record;
  record.module = module;
  sheettest::gRecord = &record;
  int answers = 0, commands = 0;
  {
    sheetctl::Session::Options options{"",
                                       [&](const std::string& line) {
                                         if (line == "ok" || line.rfind("error: ", 0) == 0) ++answers;
                                       },
                                       {{310, 16}},
                                       ""};
    sheetctl::Session session(&in, options, [](std::vector<std::string>*) { return std::string(); });
    session.QueueSheet();
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &sheettest::SheetCallback, 0, &result);
    session.RunRest();
  }
  sheettest::gRecord = nullptr;
  // Every command line answered once, and nothing is left open.
  std::istringstream again(Tame(std::string(reinterpret_cast<const char*>(data), size), picture));
  for (std::string line; std::getline(again, line);) {
    size_t first = line.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && line[first] != '#') ++commands;
  }
  if (answers != commands || GetActiveWindow() != nullptr) std::abort();
  // The calls a script's dialogs recorded go with it: the next script starts
  // from the same state.
  pk::ui::ForgetRecordedCalls();
  return answers;
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The machine root and the test dialogs, once for the process.
  if (!TestDialogs()) std::abort();
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sheetctl_session_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

TEST(SheetctlSessionFuzzTest, FixedBudgetOfRandomAndMutatedScripts) {
  static const char* const kLines[] = {
      "pages",
      "page 0",
      "page 16",
      "page 2",
      "page -1",
      "dump",
      "png x",
      "ok",
      "cancel",
      "click 311",
      "check 311 on",
      "check 311 off",
      "select 301 Letter",
      "select 301 #1",
      "select 301 #99",
      "type 1152 C:\\a.txt",
      "type 301 x",
      "focus 301",
      "spin 301 3",
      "answer YES",
      "answer no",
      "file C:\\b.txt",
      "file cancel",
      "settings",
      "click 1",
      "click 2",
      "click 6",
      "click 7",
      "# note",
      "",
  };
  std::mt19937 rng(20261211);
  int answered = 0;
  for (int round = 0; round < 120; ++round) {
    std::string script;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) {
      std::string line = kLines[rng() % std::size(kLines)];
      if (rng() % 8 == 0 && !line.empty()) line[rng() % line.size()] = static_cast<char>(rng());
      script += line + (rng() % 16 ? "\n" : "\r\n");
    }
    if (round % 10 == 0)
      for (char& c : script) c = rng() % 20 ? c : static_cast<char>(rng());
    answered += sheetctl_session_fuzz_one(reinterpret_cast<const uint8_t*>(script.data()), script.size());
  }
  EXPECT_GT(answered, 0);

  // A script that saves through the file dialog leaves no record behind, and
  // gives the same answers when it is played again.
  const std::string script = "select 301 Letter\nok\ntype 1152 C:\\Out\\papers.txt\nok\npages\ncancel\n";
  const auto* bytes = reinterpret_cast<const uint8_t*>(script.data());
  const int first = sheetctl_session_fuzz_one(bytes, script.size());
  EXPECT_TRUE(pk::ui::FileDialogCalls().empty());
  EXPECT_EQ(sheetctl_session_fuzz_one(bytes, script.size()), first);
  EXPECT_TRUE(pk::ui::FileDialogCalls().empty());
  std::filesystem::remove(std::filesystem::temp_directory_path() /
                          ("sheetctl-fuzz-" + std::to_string(getpid()) + ".png"));
}
#endif
