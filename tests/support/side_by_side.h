// Shell commands that make peer files run side by side: each a job of its own
// in the folder `dir`, with its output dropped, through a script there, and
// waited for. Answers the index of the first that failed (0 when the script
// could not be run), or -1 when none did.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace pk::test {

inline int RunSideBySide(const std::string& dir, const std::vector<std::string>& commands) {
  const std::string script = dir + "/side_by_side.sh", failed = dir + "/side_by_side.failed";
  std::remove(failed.c_str());
  {
    std::ofstream out(script);
    out << "cd '" << dir << "' || exit 1\n";
    for (size_t i = 0; i < commands.size(); ++i)
      out << "{ " << commands[i] << "\n} >/dev/null 2>&1 || echo " << i << " >>'" << failed << "' &\n";
    out << "wait\n";
    if (!out) return 0;
  }
  if (std::system(("bash '" + script + "'").c_str()) != 0) return 0;
  std::ifstream in(failed);
  int first = -1;
  for (int i; in >> i;)
    if (first < 0 || i < first) first = i;
  return first;
}

}  // namespace pk::test
