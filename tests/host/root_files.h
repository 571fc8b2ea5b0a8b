// The files of machine roots for host tests: a file read whole at once (a
// root holds the build's driver libraries, a hundred megabytes and more),
// and roots prepared once for the build and copied per case. A copy links
// the root's programs and libraries and keeps each other file's modification
// time, so that the programs run on the copy tell its driver files for the
// build's at a glance (by size and time) instead of reading every one of
// them byte for byte at each start. Every prepared root (the set-up one that
// a first use leaves, one after a sheetctl run) is made by the build's
// programs into one folder of the build, under a lock, by the first process
// that asks for it.
#pragma once

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "tests/support/made_once.h"

namespace pk::test {

// The bytes of a file (none when it cannot be read), read in one go.
template <class Bytes = std::vector<unsigned char>>
Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes;
  if (!in) return bytes;
  const std::streamoff size = in.tellg();
  if (size <= 0) return bytes;
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// A 64-bit hash of bytes fed in pieces, four words at a time in lanes of
// their own (a hundred megabytes take some tens of milliseconds). Every
// piece but the last holds a whole number of 32-byte blocks.
class BytesHash {
 public:
  void Feed(const unsigned char* p, size_t n) {
    constexpr uint64_t kPrime = 0x100000001b3ull;
    size_t at = 0;
    for (; at + 32 <= n; at += 32) {
      uint64_t word[4];
      std::memcpy(word, p + at, sizeof word);
      // The turn carries each word's high bits down into the next product,
      // so that changes to two words do not cancel in the top bit.
      for (int i = 0; i < 4; ++i) {
        const uint64_t mixed = (lane_[i] ^ word[i]) * kPrime;
        lane_[i] = (mixed << 31) | (mixed >> 33);
      }
    }
    for (; at < n; ++at) tail_ = (tail_ ^ p[at]) * kPrime;
    size_ += n;
  }
  uint64_t Value() const {
    uint64_t h = size_;
    for (const uint64_t l : lane_) h = (h ^ l ^ (l >> 29)) * 0x100000001b3ull;
    h ^= tail_;
    return h ^ (h >> 31);
  }

 private:
  uint64_t lane_[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full};
  uint64_t tail_ = 0;
  uint64_t size_ = 0;
};

// What tells the file's bytes from any other's: a hash of its size and
// bytes, read through one buffer (the driver libraries are not copied to the
// heap whole); empty when the file cannot be read. A file whose inode, size,
// modification and change times are those of one hashed before in the
// process is not read again: no write reaches a file without changing its
// change time, and the roots of one suite share their libraries' inodes.
inline std::vector<unsigned char> FileDigest(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::string known;
  if (fstat(fd, &st) == 0) {
    char key[128];
    std::snprintf(key, sizeof key, "%llu:%llu:%lld:%lld.%ld:%lld.%ld", (unsigned long long)st.st_dev,
                  (unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec,
                  st.st_mtim.tv_nsec, (long long)st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    known = key;
  }
  static std::mutex mutex;
  static std::map<std::string, std::vector<unsigned char>> digests;
  if (!known.empty()) {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = digests.find(known);
    if (found != digests.end()) {
      close(fd);
      return found->second;
    }
  }
  static thread_local std::vector<unsigned char> buffer(size_t(1) << 20);
  BytesHash hash;
  ssize_t got = 0;
  while ((got = read(fd, buffer.data(), buffer.size())) > 0) hash.Feed(buffer.data(), static_cast<size_t>(got));
  // A write while it was read leaves a change time other than the key's.
  struct stat after {};
  const bool still = fstat(fd, &after) == 0 && after.st_ctim.tv_sec == st.st_ctim.tv_sec &&
                     after.st_ctim.tv_nsec == st.st_ctim.tv_nsec;
  close(fd);
  if (got < 0) return {};
  const uint64_t digest = hash.Value();
  std::vector<unsigned char> bytes(sizeof digest);
  std::memcpy(bytes.data(), &digest, sizeof digest);
  if (!known.empty() && still) {
    const std::lock_guard<std::mutex> lock(mutex);
    digests[known] = bytes;
  }
  return bytes;
}

// Copies the folder `from` into `to` (made if missing), each file with its
// modification time; false with `error` set when a file could not be copied.
// The programs and libraries of the root (files that may be run: a hundred
// megabytes of driver libraries) are linked instead of copied when the two
// folders share a file system: nothing writes into a library in place (a
// program that has it loaded would fault), and one that is replaced (an
// upgrade, a test's older build) is removed first, which leaves the other
// root's file as it was; a case that changes the owner or the mode of its
// root's files takes a root that is not linked. Every other file (models,
// stores, jobs) is a copy of its own, to be changed in place.
inline bool CopyRootKeepingTimes(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(to, ec);
  bool linkable = true;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = to / fs::relative(it->path(), from);
    if (it->is_directory()) {
      fs::create_directories(target, ec);
    } else if (it->is_regular_file()) {
      const bool program = (it->status().permissions() & fs::perms::owner_exec) != fs::perms::none;
      if (program && linkable) {
        fs::remove(target, ec);
        fs::create_hard_link(it->path(), target, ec);
        if (!ec) continue;
        // Another file system, or one without links: copies from here on.
        linkable = false;
        ec.clear();
      }
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
      if (!ec) fs::last_write_time(target, fs::last_write_time(it->path(), ec), ec);
    }
    if (ec) break;
  }
  if (ec) *error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
  return !ec;
}

// Gives each file below `root` that is linked elsewhere (a fresh root's
// programs and libraries are the build's files) a copy of its own with its
// modification time, for a case that changes the owner or the mode of its
// root's files. False with `error` set when a file could not be copied.
inline bool OwnRootFiles(const std::filesystem::path& root, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) continue;
    const fs::path own = it->path().string() + ".own";
    fs::copy_file(it->path(), own, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::last_write_time(own, fs::last_write_time(it->path(), ec), ec);
    if (!ec) fs::rename(own, it->path(), ec);
    if (ec) break;
  }
  if (ec) *error = "cannot give " + root.string() + " files of its own: " + ec.message();
  return !ec;
}

// What a file is known by in a cache key: its name, size and time.
inline std::string FileStamp(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  const auto time = std::filesystem::last_write_time(file, ec).time_since_epoch().count();
  return file.string() + " " + std::to_string(size) + " " + std::to_string(time) + "\n";
}

// What the roots of the build are made of: the programs that make them, the
// platform library whose steps set a root up, and the driver files and
// colour profiles it installs.
inline std::string RootBuildStamp() {
  std::vector<std::string> patterns = pk::spooler::DriverFileList();
  patterns.push_back("*.icm");
  patterns.push_back("libplatform.so*");
  std::vector<std::filesystem::path> files = {PK_SHEETCTL_PATH, PK_SPOOLCTL_PATH};
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pk::spooler::DriverSourceFolder(), ec), end; !ec && it != end;
       it.increment(ec))
    for (const std::string& pattern : patterns)
      if (it->is_regular_file() && fnmatch(pattern.c_str(), it->path().filename().c_str(), 0) == 0) {
        files.push_back(it->path());
        break;
      }
  std::sort(files.begin() + 2, files.end());
  std::string stamp;
  for (const auto& file : files) stamp += FileStamp(file);
  return TextHash(stamp);
}

// A root of the build, `name`, made by `make` the first time a process asks
// for it (see PreparedRoot).
inline std::string BuildRoot(const std::string& name,
                             const std::function<bool(const std::string& root, std::string* error)>& make,
                             std::string* error) {
  static const std::string build = RootBuildStamp();
  return PreparedRoot(PK_HOST_ROOTS_DIR, build, name, make, error);
}

// A root as the first start of a program sets it up (sheetctl's, which stops
// at its script, as that cannot be read): made once for the build.
inline std::string SetUpRoot(std::string* error) {
  return BuildRoot(
      "set-up",
      [](const std::string& root, std::string* why) {
        const std::string command = std::string(PK_SHEETCTL_PATH) + " --root '" + root + "' document --script '" +
                                    root + "/no-script' > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const bool made = std::filesystem::exists(std::filesystem::path(root) / ".setup.done");
        if (exit != 2 || !made) *why = "sheetctl did not set up " + root + " (exit " + std::to_string(exit) + ")";
        return exit == 2 && made;
      },
      error);
}

// Fills `root` with a copy of the set-up root, without running a set-up
// again. False with `error` set when it could not be made or copied.
inline bool CopySetUpRoot(const std::string& root, std::string* error) {
  const std::string setUp = SetUpRoot(error);
  return !setUp.empty() && CopyRootKeepingTimes(setUp, root, error);
}

}  // namespace pk::test
