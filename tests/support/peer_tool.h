// The peer tools (ImageMagick, libtiff tools, netpbm, qpdf, Xvfb, ...) that
// cross-checks run. Where one is missing a test is skipped on a developer's
// machine, but fails under CI (CI=true), naming the tool: a CI machine
// without scripts/deps.sh must not pass those checks as skips.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace pk::test {

// True under CI (the environment variable CI is "true").
inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

// Whether the tool runs: a name is looked for on PATH, a path taken as it is.
inline bool HavePeerTool(std::string_view tool) {
  if (tool.find('/') != std::string_view::npos) return access(std::string(tool).c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    const size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    if (access((dir + "/" + std::string(tool)).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The first of the tools that is missing, or "" when every one is there.
inline std::string MissingPeerTool(std::initializer_list<std::string_view> tools) {
  for (std::string_view tool : tools)
    if (!HavePeerTool(tool)) return std::string(tool);
  return "";
}

// The message of a missing peer tool or peer data ("tool convert"), the
// same skipped or failed.
inline std::string MissingPeerMessage(const std::string& what) {
  return "peer " + what + " is missing (scripts/deps.sh installs it)";
}
inline std::string MissingPeerToolMessage(const std::string& tool) { return MissingPeerMessage("tool " + tool); }

}  // namespace pk::test

// In a test body or SetUp: the peer `what` ("tool jbgtopbm", "data
// colord-data") is missing; skips the test, fails it naming `what` under CI.
#define PK_PEER_MISSING(what)                                                                   \
  do {                                                                                          \
    const std::string pk_missing_what = (what);                                                 \
    if (::pk::test::UnderCi()) GTEST_FAIL() << ::pk::test::MissingPeerMessage(pk_missing_what); \
    GTEST_SKIP() << ::pk::test::MissingPeerMessage(pk_missing_what);                            \
  } while (0)

// In a test body or SetUp: skips the test when one of the tools is missing,
// fails it naming the tool under CI.
#define PK_NEED_PEER_TOOLS(...)                                                     \
  do {                                                                              \
    const std::string pk_missing_tool = ::pk::test::MissingPeerTool({__VA_ARGS__}); \
    if (!pk_missing_tool.empty()) PK_PEER_MISSING("tool " + pk_missing_tool);       \
  } while (0)
