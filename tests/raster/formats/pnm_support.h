// Reading the PNM and PAM images the netpbm tools write, for comparing the
// pixels of TIFF files with what libtiff's tifftopnm makes of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "page_support.h"

// A PNM or PAM image: its kind, sizes and samples.
struct Pnm {
  std::string kind;
  int width = 0, height = 0, depth = 1, maxval = 1;
  std::vector<uint8_t> data;
  bool operator==(const Pnm&) const = default;
};

inline bool read_pnm(const std::string& path, Pnm& out) {
  std::vector<uint8_t> bytes = file_bytes(path);
  std::string text(bytes.begin(), bytes.end());
  std::istringstream in(text);
  in >> out.kind;
  if (out.kind == "P7") {
    std::string key;
    while (in >> key && key != "ENDHDR") {
      if (key == "WIDTH") in >> out.width;
      else if (key == "HEIGHT") in >> out.height;
      else if (key == "DEPTH") in >> out.depth;
      else if (key == "MAXVAL") in >> out.maxval;
      else if (key == "TUPLTYPE") in >> key;
    }
  } else {
    in >> out.width >> out.height;
    if (out.kind != "P4") in >> out.maxval;
    out.depth = out.kind == "P6" ? 3 : 1;
  }
  if (!in) return false;
  size_t start = size_t(in.tellg()) + 1;
  if (start > bytes.size()) return false;
  out.data.assign(bytes.begin() + long(start), bytes.end());
  return true;
}

// The images of a file of PNM images one after another (P4, P5 and P6, as
// tifftopnm writes the pages of a file of several), at most `most`; fewer
// when one is cut short or of another kind.
inline std::vector<Pnm> read_pnms(const std::string& path, size_t most) {
  const std::vector<uint8_t> bytes = file_bytes(path);
  std::vector<Pnm> images;
  for (size_t at = 0; at < bytes.size() && images.size() < most;) {
    Pnm p;
    std::istringstream in(std::string(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + 64))));
    in >> p.kind >> p.width >> p.height;
    if (p.kind != "P4") in >> p.maxval;
    if (!in || (p.kind != "P4" && p.kind != "P5" && p.kind != "P6")) break;
    p.depth = p.kind == "P6" ? 3 : 1;
    const size_t start = at + size_t(in.tellg()) + 1;
    const size_t row =
        p.kind == "P4" ? size_t((p.width + 7) / 8) : size_t(p.width) * size_t(p.depth) * (p.maxval > 255 ? 2 : 1);
    const size_t size = row * size_t(p.height);
    if (start + size > bytes.size()) break;
    p.data.assign(bytes.begin() + long(start), bytes.begin() + long(start + size));
    images.push_back(p);
    at = start + size;
  }
  return images;
}
