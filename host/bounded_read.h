// Reading an input's bytes up to a limit, so that a device or a pipe that
// never ends (/dev/zero) takes no more memory than the largest input it may
// give.
#pragma once

#include <algorithm>
#include <istream>
#include <string>

namespace pkhost {

// Appends what `in` holds to `bytes` until `bytes` has `limit` bytes or the
// input ends.
inline void ReadUpTo(std::istream& in, size_t limit, std::string* bytes) {
  char piece[1 << 16];
  while (bytes->size() < limit && in) {
    in.read(piece, std::streamsize(std::min(sizeof piece, limit - bytes->size())));
    bytes->append(piece, size_t(in.gcount()));
  }
}

// Whether `in` holds more than was read (on a pipe, waits to know).
inline bool HasMore(std::istream& in) { return in && in.peek() != std::istream::traits_type::eof(); }

}  // namespace pkhost
