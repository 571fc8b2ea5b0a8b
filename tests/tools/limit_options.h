// The tools' --limit NAME=VALUE options, given before the others: each sets
// one reading limit of the tool's own context (width, height, pixels,
// allocation, held, mirrored, line_bytes, canvas_side, canvas_pixels), so
// that a page that really is that large can be read.
#pragma once

#include <cstdio>
#include <cstring>

#include "raster/core/base/rst_context.h"

// Takes the leading --limit pairs off argv (argv[0] stays the program) into
// `context`, which starts at the defaults; false after saying which one is
// not known.
inline bool take_limit_options(int& argc, char**& argv, RstContext& context) {
  while (argc > 2 && std::strcmp(argv[1], "--limit") == 0) {
    if (!context.set(argv[2])) {
      std::fprintf(stderr, "--limit %s: not NAME=VALUE of a known limit\n", argv[2]);
      return false;
    }
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  return true;
}
