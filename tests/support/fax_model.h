// The default printer's model of a set-up machine root, written again by the
// model writer as a fax device's (header field 23 = 1).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/program_run.h"

namespace pk::test {

// modelText is the default model's description, bin the folder of dddwrite.
// The new model replaces the root's ORVPK100.DDD. Returns what failed, or an
// empty text.
inline std::string WriteFaxModel(const std::string& root, const std::string& modelText, const std::string& bin) {
  std::ifstream in(modelText);
  if (!in) return "no model description " + modelText;
  std::stringstream text;
  for (std::string line; std::getline(in, line);)
    text << (line.rfind("field 23 ", 0) == 0 ? "field 23 1" : line) << "\n";
  std::ofstream(root + "/fax.txt") << text.str();
  std::string modelFile;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root + "/c"))
    if (e.path().filename() == "ORVPK100.DDD") modelFile = e.path().string();
  if (modelFile.empty()) return "no model file under " + root + "/c";
  std::filesystem::remove(modelFile);
  const ProgramRun w = RunCommand("'" + bin + "/dddwrite' fax.txt '" + modelFile + "'", root, true);
  return w.exit == 0 ? std::string() : "dddwrite failed: " + w.out;
}

}  // namespace pk::test
