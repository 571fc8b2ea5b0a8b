// The folder of peer-made files a recipe script makes (tests/support/
// peer_fixture.sh): CTest makes it once a run before the cases that read it;
// a program run alone makes it here, and a current folder costs nothing.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "tests/support/simple_command.h"

namespace pk::test {

// The folder `dir` as `recipe` makes it; "" when it could not be made (a
// peer tool is missing, or the recipe failed).
inline std::string PeerFiles(const std::string& recipe, const std::string& dir) {
  if (pk::test::System(("bash '" + recipe + "' '" + dir + "' >/dev/null 2>&1").c_str()) != 0) return "";
  if (!std::ifstream(dir + "/recipe")) return "";
  return dir;
}

// PeerFiles once a process: the cases of a suite that read the folder ask
// the recipe whether it is current once, not once each.
inline std::string PeerFilesOnce(const std::string& recipe, const std::string& dir) {
  static std::map<std::string, std::string> made;
  auto found = made.find(dir);
  if (found != made.end() && !found->second.empty()) return found->second;
  return made[dir] = PeerFiles(recipe, dir);
}

// The lines of a text file, split at spaces; empty lines are left out.
inline std::vector<std::vector<std::string>> PeerListing(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
      size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      if (end > at) words.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    if (!words.empty()) lines.push_back(words);
  }
  return lines;
}

}  // namespace pk::test
