// Sheets that run at the same time on one machine root, and a root spelled in
// other ways: two Add to Favourites and an Edit Favourites pressing OK at
// once lose no favourite, and sheetctl shows the same texts however the root
// is spelled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/win/base/win_error.h"
#include "platform/win/text/win_format.h"
#include "platform/win/machine/win_registry.h"
#include "platform/win/base/win_seams.h"
#include "tests/host/sheetctl/sheetctl_run.h"
#include "tests/host/sheetctl/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using pk::test::FindUserKey;
using pk::test::KeyLeaf;
using pk::test::OnMachineRoot;
using pk::test::ReadUserValue;
using pk::test::Shell;
using pk::test::Slurp;

struct FavoriteStore {
  std::u16string key;
  std::vector<BYTE> index;  // "UserIndex" as stored
};

std::u16string ValueName(int n, const char16_t* part) {
  WCHAR text[40];
  wnsprintfW(text, 40, u"User%2d%s", n, part);
  return text;
}

// The listed favourites: number to name.
std::map<int, std::u16string> Listed(const FavoriteStore& store) {
  std::map<int, std::u16string> listed;
  for (size_t at = 0; at + 1 < store.index.size(); at += 2) {
    const int n = store.index[at] | store.index[at + 1] << 8;
    if (n == 0) break;
    std::vector<BYTE> name;
    if (!ReadUserValue(store.key, ValueName(n, u"SelName").c_str(), &name)) continue;
    EXPECT_EQ(listed.count(n), 0u) << "number listed twice: " << n;
    listed[n] = std::u16string(reinterpret_cast<const char16_t*>(name.data()));
  }
  return listed;
}

FavoriteStore ReadStore() {
  FavoriteStore store;
  store.key = FindUserKey(u"", [](const std::u16string& key) { return KeyLeaf(key) == u"Favorite"; });
  EXPECT_FALSE(store.key.empty());
  EXPECT_TRUE(ReadUserValue(store.key, u"UserIndex", &store.index));
  return store;
}

// Puts the index back and deletes the values of the numbers it no longer
// lists, as deleting them in Edit Favourites would.
void Restore(const FavoriteStore& before, const std::map<int, std::u16string>& added) {
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, before.key.c_str(), 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
  for (const auto& [n, name] : added)
    for (const char16_t* part : {u"DEVMODE", u"SelName", u"SelComment", u"SelFlag"})
      RegDeleteValueW(h, ValueName(n, part).c_str());
  EXPECT_EQ(RegSetValueExW(h, u"UserIndex", 0, REG_BINARY, before.index.data(), DWORD(before.index.size())), 0);
  RegCloseKey(h);
}

class ConcurrentSheets : public OnMachineRoot<> {
 protected:
  // Starts a preferences sheet running the commands as a script file, its
  // output and errors into one file, without waiting for it: the sheets of
  // a round run at once, each started straight (no shell in between).
  pid_t StartSheet(const std::string& name, const std::string& commands) const {
    const fs::path script = dir_ / (name + ".txt"), out = dir_ / (name + ".out");
    std::ofstream(script) << commands;
    const std::string argv[] = {PK_SHEETCTL_PATH, "--root", root_, "preferences", "--script", script.string()};
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // The exit status of a started sheet; -1 when it was not started or did
  // not exit.
  static int WaitFor(pid_t pid) {
    int status = 0;
    if (pid < 0) return -1;
    while (waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int ExitOf(const std::string& name) const { return std::stoi(Slurp(dir_ / (name + ".rc"))); }
};

TEST_F(ConcurrentSheets, TwoAddsAndAnEditAtOnceLoseNoFavourite) {
  // The presets installed, and one favourite of the user's that every Edit
  // Favourites OK must keep.
  StartAfter("preferences", "page 0\nclick 1355\ntype 1698 Kept\nok\nok\n");
  ASSERT_FALSE(HasFatalFailure());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const FavoriteStore before = ReadStore();
    const std::map<int, std::u16string> had = Listed(before);
    const std::string a = "A" + std::to_string(round), b = "B" + std::to_string(round);
    const std::string add = "page 0\nclick 1355\ntype 1698 ";
    const pid_t started[] = {StartSheet("a", add + a + "\nok\nok\n"), StartSheet("b", add + b + "\nok\nok\n"),
                             StartSheet("edit", "page 0\nclick 1356\nok\nok\n")};
    const char* runs[] = {"a", "b", "edit"};
    for (size_t i = 0; i < std::size(runs); ++i)
      EXPECT_EQ(WaitFor(started[i]), 0) << Slurp(dir_ / (std::string(runs[i]) + ".out"));
    const std::map<int, std::u16string> now = Listed(ReadStore());
    // Every favourite listed before is listed still, and both new ones.
    for (const auto& [n, name] : had) EXPECT_EQ(now.count(n) ? now.at(n) : u"(lost)", name);
    std::map<int, std::u16string> added;
    for (const auto& [n, name] : now)
      if (!had.count(n)) added[n] = name;
    ASSERT_EQ(added.size(), 2u);
    std::vector<std::u16string> names;
    for (const auto& [n, name] : added) names.push_back(name);
    const std::u16string wideA(a.begin(), a.end()), wideB(b.begin(), b.end());
    EXPECT_TRUE((names == std::vector<std::u16string>{wideA, wideB}) ||
                (names == std::vector<std::u16string>{wideB, wideA}));
    Restore(before, added);
  }
}

// Two device sheets open at once on one root: the first presses OK, then the
// second. Changes of different settings are both kept; where both changed
// one setting the later OK wins and says which setting it overrode, where the
// second sheet's whole block went over the first one's without a word.
struct TwoDeviceSheets {
  const char* name;
  const char* first;  // commands before OK
  const char* second;
  std::vector<std::string> shown;  // lines of the settings list afterwards
  bool overrides;
};

void PrintTo(const TwoDeviceSheets& c, std::ostream* os) { *os << c.name; }

class DeviceSheetsAtOnce : public ConcurrentSheets, public ::testing::WithParamInterface<TwoDeviceSheets> {};

TEST_P(DeviceSheetsAtOnce, TheSecondOkKeepsTheFirstsChanges) {
  const TwoDeviceSheets& c = GetParam();
  const std::string sheet = std::string(PK_SHEETCTL_PATH) + " --root '" + root_ + "' device";
  // Each sheet reads its commands from a pipe: both are open (they answered
  // "pages") before the first OK, and the first has ended before the second OK.
  const std::string wait = "n=0; until %s; do sleep 0.05; n=$((n+1)); [ $n -lt 600 ] || exit 9; done\n";
  auto until = [&](const std::string& condition) {
    char text[256];
    std::snprintf(text, sizeof text, wait.c_str(), condition.c_str());
    return std::string(text);
  };
  const std::string script =
      "cd '" + dir_.string() + "' && rm -f a.in b.in a.rc b.rc && mkfifo a.in b.in\n" + "(" + sheet +
      " < a.in > a.out 2>&1; echo $? > a.rc) &\n" + "(" + sheet + " < b.in > b.out 2>&1; echo $? > b.rc) &\n" +
      "exec 3> a.in 4> b.in\necho pages >&3; echo pages >&4\n" +
      until("grep -q 'Device Settings' a.out && grep -q 'Device Settings' b.out") + "printf '" + c.first +
      "ok\\n' >&3; exec 3>&-\n" + until("[ -s a.rc ]") + "printf '" + c.second + "ok\\n' >&4; exec 4>&-\nwait\n";
  std::ofstream(dir_ / "both.sh") << script;
  ASSERT_EQ(Shell("bash '" + (dir_ / "both.sh").string() + "'"), 0);
  EXPECT_EQ(ExitOf("a"), 0) << Slurp(dir_ / "a.out");
  EXPECT_EQ(ExitOf("b"), 0) << Slurp(dir_ / "b.out");
  const std::string said = Slurp(dir_ / "b.out");
  EXPECT_EQ(said.find("overrides what another sheet stored") != std::string::npos, c.overrides) << said;
  EXPECT_EQ(Slurp(dir_ / "a.out").find("overrides"), std::string::npos);

  std::ofstream(dir_ / "look.txt") << "dump\ncancel\n";
  const std::string looked = dir_ / "look.out";
  ASSERT_EQ(Shell(sheet + " --script '" + (dir_ / "look.txt").string() + "' > '" + looked + "' 2>&1"), 0);
  const std::string list = Slurp(looked);
  for (const std::string& line : c.shown) EXPECT_NE(list.find(line), std::string::npos) << line << "\n" << list;
}

const TwoDeviceSheets kTwoDeviceSheets[] = {
    {"DifferentSettings",
     "select 1032 #9\nselect 1061 On\n",
     "select 1032 #5\nselect 1061 On\n",
     {"\"Toner save\\tOn\"", "\"Job log\\tOn\""},
     false},
    {"OneSetting",
     "select 1032 #4\nselect 1061 400 dpi\n",
     "select 1032 #4\nselect 1061 600 dpi\n",
     {"\"Image resolution\\t600 dpi\""},
     true},
    {"OneSettingAndAnother",
     "select 1032 #4\nselect 1061 400 dpi\nselect 1032 #9\nselect 1061 On\n",
     "select 1032 #4\nselect 1061 600 dpi\n",
     {"\"Image resolution\\t600 dpi\"", "\"Toner save\\tOn\""},
     true},
};
INSTANTIATE_TEST_SUITE_P(Device, DeviceSheetsAtOnce, ::testing::ValuesIn(kTwoDeviceSheets),
                         [](const ::testing::TestParamInfo<TwoDeviceSheets>& info) { return info.param.name; });

// The texts of page 0 with the root spelled as given, run from `from`.
std::vector<std::string> PageTexts(const std::string& root, const fs::path& from, const fs::path& out) {
  const fs::path script = out.parent_path() / "dump.txt";
  std::ofstream(script) << "page 0\ndump\npage 1\ndump\ncancel\n";
  EXPECT_EQ(Shell("cd '" + from.string() + "' && " + PK_SHEETCTL_PATH + " --root '" + root +
                  "' preferences --script '" + script.string() + "' > '" + out.string() + "' 2>&1"),
            0)
      << Slurp(out);
  return pk::test::SplitLines(Slurp(out));
}

TEST(RootSpelling, EverySpellingShowsTheSameTexts) {
  const std::string base = pk::seams::UseTemporaryMachineRoot();
  pk::seams::ResetAll();
  const fs::path parent = fs::path(base) / "spellings";
  fs::create_directories(parent / "x");
  const fs::path absolute = parent / "r";
  const std::vector<std::string> expected = PageTexts(absolute.string(), parent, parent / "absolute.out");
  ASSERT_FALSE(expected.empty());
  bool paperLabel = false;
  for (const std::string& line : expected) paperLabel = paperLabel || line.find("Paper size(&P):") != std::string::npos;
  EXPECT_TRUE(paperLabel);
  for (const char* spelled : {"./r", "r//", "x/../r", "./x/.././r/"}) {
    SCOPED_TRACE(spelled);
    EXPECT_EQ(PageTexts(spelled, parent, parent / "spelled.out"), expected);
  }
  fs::remove_all(base);
}

}  // namespace
