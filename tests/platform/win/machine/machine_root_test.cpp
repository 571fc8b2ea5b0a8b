// The machine root: chosen by a call or the environment, and its set-up steps,
// which run once per root (also when registered late, also across processes).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win/machine/machine_root.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"

namespace {

int gRuns = 0;
std::string gLastRoot;
bool CountingStep(const std::string& root) {
  ++gRuns;
  gLastRoot = root;
  return true;
}

TEST(MachineRootTest, SetUpStepsRunOncePerRoot) {
  gRuns = 0;
  std::string first = pk::seams::UseTemporaryMachineRoot();
  EXPECT_EQ(PkMachineRoot(), first);
  PkAddRootSetupStep("test-counting-step", CountingStep);  // registered late: runs at the next use
  EXPECT_EQ(PkMachineRoot(), first);
  PkMachineRoot();
  EXPECT_EQ(gRuns, 1);
  EXPECT_EQ(gLastRoot, first);
  EXPECT_EQ(getenv(PK_MACHINE_ROOT_ENV), first);  // children inherit it

  // Another process on the same root finds the steps done.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    PkSetMachineRoot(nullptr);  // look again: the environment names the root
    int before = gRuns;
    _exit(PkMachineRoot() == first && gRuns == before ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A fresh root runs them again; the reset removes the temporary root.
  std::string second = pk::seams::UseTemporaryMachineRoot();
  EXPECT_NE(second, first);
  EXPECT_FALSE(std::filesystem::exists(first));
  PkMachineRoot();
  EXPECT_EQ(gRuns, 2);
  EXPECT_EQ(gLastRoot, second);
  pk::seams::ResetAll();
  EXPECT_FALSE(std::filesystem::exists(second));

  // After that, a use without a root of its own gets a temporary one, never
  // the user's: the next reset removes it as well.
  std::string automatic = PkMachineRoot();
  EXPECT_NE(automatic.find("/pk-root-"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(automatic));
  pk::seams::ResetAll();
  EXPECT_FALSE(std::filesystem::exists(automatic));
}

// A step that fails (a full disk while the driver files are copied, say) is
// named, is not tried again by this process, and is not recorded: the next
// process on the root runs it again, and then it is done.
int gFailuresLeft = 0;
int gFailingRuns = 0;
bool FailingStep(const std::string&) {
  ++gFailingRuns;
  return gFailuresLeft-- <= 0;
}

TEST(MachineRootTest, AFailedStepIsNamedAndRunAgainByTheNextProcess) {
  const std::string root = pk::seams::UseTemporaryMachineRoot();
  PkMachineRoot();
  gFailuresLeft = 1;
  gFailingRuns = 0;
  PkAddRootSetupStep("test-failing-step", FailingStep);
  const std::string problem = PkMachineRootProblem();
  EXPECT_EQ(problem, "the machine root " + root +
                         " could not be set up (its step test-failing-step failed; is the disk full?): the next run "
                         "tries again");
  EXPECT_EQ(PkMachineRootProblem(), problem);
  PkMachineRoot();
  EXPECT_EQ(gFailingRuns, 1);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    PkSetMachineRoot(nullptr);  // a later process on the root
    const bool ran = PkMachineRootProblem().empty() && gFailingRuns == 2;
    PkSetMachineRoot(nullptr);  // and one after it finds the step done
    _exit(ran && PkMachineRootProblem().empty() && gFailingRuns == 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  pk::seams::ResetAll();
}

TEST(MachineRootTest, HandlesOfOtherKindsRefuseCloseHandle) {
  pk::seams::UseTemporaryMachineRoot();
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Kinds", &key), ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(key));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  WIN32_FIND_DATAW d;
  HANDLE find = FindFirstFileW(u"C:\\*", &d);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CloseHandle(find));
  EXPECT_TRUE(FindClose(find));
  EXPECT_FALSE(FindClose(find));
}

}  // namespace
