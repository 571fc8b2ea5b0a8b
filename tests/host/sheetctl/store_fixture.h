// A test's own machine root with a folder for its runs, and the current
// user's registry stores walked and read as bytes: the keys below a path,
// the first key that holds what a test looks for, and a value's bytes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/base/win_error.h"
#include "platform/win/machine/win_registry.h"
#include "platform/win/base/win_seams.h"
#include "tests/host/root_files.h"
#include "tests/host/sheetctl/sheetctl_run.h"

namespace pk::test {

// A fresh root after one sheetctl run (the sheet and its commands), made once
// for the build and copied by each case that starts from it.
inline std::string RootAfterSheetctl(const std::string& sheet, const std::string& commands, std::string* error) {
  return BuildRoot(
      sheet + "-" + TextHash(commands),
      [&](const std::string& root, std::string* why) {
        const std::filesystem::path dir = std::filesystem::path(root) / "run";
        std::filesystem::create_directories(dir);
        const Outcome run = RunSheetctl(root, dir, sheet, commands, false);
        if (run.exit != 0) *why = "sheetctl " + sheet + " failed on " + root + ": " + run.err;
        return run.exit == 0;
      },
      error);
}

// The path of a per-user key's child ("" is the top).
inline std::u16string ChildKey(const std::u16string& path, const std::u16string& child) {
  return path.empty() ? child : path + u"\\" + child;
}

// The last name of a per-user key's path.
inline std::u16string KeyLeaf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The names of the keys right below the per-user key (none when it cannot be
// opened).
inline std::vector<std::u16string> UserSubkeys(const std::u16string& path) {
  std::vector<std::u16string> children;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return children;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    DWORD chars = 256;
    if (RegEnumKeyExW(h, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.push_back(name);
  }
  RegCloseKey(h);
  return children;
}

// The first per-user key at or below `path`, depth first, for which `holds`
// is true; empty when none is.
inline std::u16string FindUserKey(const std::u16string& path, const std::function<bool(const std::u16string&)>& holds) {
  if (!path.empty() && holds(path)) return path;
  for (const auto& child : UserSubkeys(path)) {
    const std::u16string found = FindUserKey(ChildKey(path, child), holds);
    if (!found.empty()) return found;
  }
  return {};
}

// The bytes of a per-user value; false when it is not stored.
inline bool ReadUserValue(const std::u16string& key, const char16_t* name, std::vector<BYTE>* bytes) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueExW(h, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  bytes->assign(size, 0);
  ok = ok && RegQueryValueExW(h, name, nullptr, &type, bytes->data(), &size) == ERROR_SUCCESS;
  RegCloseKey(h);
  return ok;
}

// Whether the per-user key holds a value of the name.
inline bool UserKeyHolds(const std::u16string& key, const char16_t* name) {
  std::vector<BYTE> bytes;
  return ReadUserValue(key, name, &bytes);
}

// Stores the bytes as a REG_BINARY value of the per-user key.
inline void WriteUserValue(const std::u16string& key, const char16_t* name, const std::vector<BYTE>& bytes) {
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(h, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())), 0);
  RegCloseKey(h);
}

// Each test on a fresh machine root of its own, its runs' files in "run";
// `Base` is the gtest class (a parameterised one, say).
template <class Base = ::testing::Test>
class OnMachineRoot : public Base {
 protected:
  void SetUp() override {
    root_ = pk::seams::UseTemporaryMachineRoot();
    dir_ = std::filesystem::path(root_) / "run";
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { pk::seams::ResetAll(); }
  Outcome Sheetctl(const std::string& sheet, const std::string& commands) {
    return RunSheetctl(root_, dir_, sheet, commands, false);
  }
  // The root as the first run of sheetctl, `sheet` with `commands`, leaves a
  // fresh one; the run made once for the build and its root copied.
  void StartAfter(const std::string& sheet, const std::string& commands) {
    std::string error;
    const std::string made = RootAfterSheetctl(sheet, commands, &error);
    ASSERT_FALSE(made.empty()) << error;
    ASSERT_TRUE(CopyRootKeepingTimes(made, root_, &error)) << error;
  }
  std::string root_;
  std::filesystem::path dir_;
};

}  // namespace pk::test
