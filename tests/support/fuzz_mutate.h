// The edit the fuzz entries' fixed-budget runs make to a seed: at one place a
// flipped bit, a random byte, 0xFF, or the input cut after that byte. An
// entry whose first `keep` bytes must stay whole (a fixed-size part its
// further edits write into) is never cut inside them. An entry whose format
// has bytes of its own (the digits of a text header, a marker byte) names
// them in `extra`, and a fifth edit writes one of them. Every entry edits
// bytes through this one function (scripts/check_fuzz_edits.sh).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pk::fuzz {

template <class Bytes, class Rng>
void MutateByte(Bytes& input, size_t at, Rng& rng, size_t keep = 0, std::string_view extra = {}) {
  using Byte = typename Bytes::value_type;
  switch (rng() % (extra.empty() ? 4 : 5)) {
    case 0: input[at] = static_cast<Byte>(static_cast<uint8_t>(input[at]) ^ (1u << (rng() % 8))); break;
    case 1: input[at] = static_cast<Byte>(static_cast<uint8_t>(rng())); break;
    case 2: input[at] = static_cast<Byte>(0xFF); break;
    case 3:
      if (at >= keep) input.resize(at + 1);
      break;
    default: input[at] = static_cast<Byte>(extra[rng() % extra.size()]); break;
  }
}

}  // namespace pk::fuzz
