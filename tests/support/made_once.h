// Folders of files made once and kept between test runs: a machine root
// prepared for the build, or the files peer tools make from a test's inputs.
// The first process that asks makes the folder under a lock while the others
// wait for it; a later run, or another program of the build, finds it made.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace pk::test {

// A prepared root `name` below `cache`, in the folder of `build` (what the
// build it is made with is known by: its programs' and files' stamps, or a
// recipe's digest), made by `make` into an empty folder when no process made
// it before. Processes that start together make it once: the first makes it
// under a lock while the others wait for it. Empty with `error` set when it
// could not be made.
inline std::string PreparedRoot(const std::filesystem::path& cache, const std::string& build, const std::string& name,
                                const std::function<bool(const std::string& root, std::string* error)>& make,
                                std::string* error) {
  namespace fs = std::filesystem;
  const fs::path done = cache / build / (name + ".root");
  std::error_code ec;
  if (fs::is_directory(done, ec)) return done.string();
  fs::create_directories(cache / build, ec);
  const std::string lockPath = (cache / ".lock").string();
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) {
    if (fd >= 0) close(fd);
    *error = "cannot lock " + lockPath;
    return std::string();
  }
  std::string made;
  if (fs::is_directory(done, ec)) {
    made = done.string();
  } else {
    // The folders of earlier builds or recipes are of no further use.
    for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory() && it->path().filename() != build) fs::remove_all(it->path(), ec);
    const fs::path part = cache / build / (name + ".part");
    fs::remove_all(part, ec);
    fs::create_directories(part, ec);
    if (make(part.string(), error)) {
      fs::rename(part, done, ec);
      if (ec) *error = "cannot place " + done.string() + ": " + ec.message();
      else made = done.string();
    }
    if (made.empty()) fs::remove_all(part, ec);
  }
  flock(fd, LOCK_UN);
  close(fd);
  return made;
}

// A short name of the text (FNV-1a), for cache keys.
inline std::string TextHash(const std::string& text) {
  unsigned long long h = 1469598103934665603ull;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", h);
  return out;
}

// The folder of the files `make` writes from `recipe` (every input and
// command that decides what they are: a change makes them again), kept
// below `cache` under `name` between test runs. The files are read, never
// changed: a case writes its own beside them. The folders of the recipes
// before are removed when a new one is made. Empty with `error` set when
// `make` failed.
inline std::string MadeOnce(const std::filesystem::path& cache, const std::string& name, const std::string& recipe,
                            const std::function<bool(const std::string& folder, std::string* error)>& make,
                            std::string* error) {
  return PreparedRoot(cache / name, TextHash(recipe), "files", make, error);
}

}  // namespace pk::test
