// A job that fails because a folder it is written through cannot be written
// names the folder and why, for the spool folder, the temporary folder and
// the driver's folder in it. The print host runs as a user the folder is
// read-only to: this user, or, for the superuser (whom no mode stops), an
// unprivileged user the root is handed to.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host_fixture.h"
#include "support/program_run.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUnprivileged = 65534;

class FolderAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A root whose files are its own, none linked to the build's or another
    // root's: the case hands every file of it to another user.
    pk::seams::UseTemporaryMachineRoot();
    root_ = PkMachineRoot();
    std::string error;
    ASSERT_TRUE(pk::test::OwnRootFiles(root_, &error)) << error;
    std::ofstream(root_ + "/page.txt") << "unit dot\nrect 100 100 400 400\n";
    if (geteuid() == 0) {
      if (pk::test::RunCommand("command -v setpriv").exit != 0) GTEST_SKIP() << "setpriv is needed to drop privileges";
      prefix_ = "setpriv --reuid=" + std::to_string(kUnprivileged) + " --regid=" + std::to_string(kUnprivileged) +
                " --clear-groups ";
      user_ = getpwuid(kUnprivileged) ? getpwuid(kUnprivileged)->pw_name : "nobody";
      // The unprivileged user reaches the root and owns it.
      std::error_code ec;
      for (fs::path p = root_; p.has_parent_path() && p != p.parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
    } else {
      user_ = getpwuid(geteuid()) ? getpwuid(geteuid())->pw_name : "";
    }
    // The first run sets the root up and makes the user's folders.
    ASSERT_EQ(Print().exit, 0);
  }
  void TearDown() override {
    // Whatever a case left read-only is writable again for the clean-up.
    if (!root_.empty()) pk::test::RunCommand("chmod -R u+w '" + root_ + "' 2>/dev/null");
  }

  pk::test::ProgramRun Print() {
    if (geteuid() == 0) pk::test::RunCommand("chown -R " + std::to_string(kUnprivileged) + " '" + root_ + "'");
    return pk::test::RunCommand(prefix_ + "'" + BuildOut() + "/gdihost' --root '" + root_ + "' -o job.prn page.txt",
                                root_, true);
  }

  std::string root_, prefix_, user_;
};

TEST_F(FolderAccessTest, AFolderTheJobCannotWriteIsNamed) {
  const std::string temp = root_ + "/c/Users/" + user_ + "/AppData/Local/Temp";
  ASSERT_TRUE(fs::is_directory(temp + "/BRISCA")) << temp;
  const struct {
    const char* name;
    std::string folder;
    bool removeDriverFolder;  // the driver must make its folder anew
    const char* line;
  } cases[] = {
      {"spool folder", root_ + "/c/Windows/System32/spool/PRINTERS", false,
       "the spooler refused the job: the spool folder C:\\Windows\\System32\\spool\\PRINTERS\\ cannot be written "
       "(read-only)"},
      {"driver's folder", temp + "/BRISCA", false, "\\BRISCA cannot be written (read-only)"},
      {"temporary folder", temp, true, "the temporary folder C:\\Users\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.removeDriverFolder) fs::remove_all(temp + "/BRISCA");
    ASSERT_EQ(chmod(c.folder.c_str(), 0555), 0);
    const pk::test::ProgramRun r = Print();
    chmod(c.folder.c_str(), 0755);
    EXPECT_EQ(r.exit, 5) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cannot be written (read-only)"), std::string::npos) << r.out;
  }
  // Writable again, the folders take the job.
  EXPECT_EQ(Print().exit, 0);
  // The build's library, which the root's was linked to, is still its own.
  struct stat built {};
  ASSERT_EQ(stat((BuildOut() + "/Pelkran.so").c_str(), &built), 0);
  EXPECT_EQ(built.st_uid, geteuid());
}

}  // namespace
}  // namespace hosttest
