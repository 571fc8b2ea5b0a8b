// The edit the fuzz entries' fixed-budget runs make to a seed: at one place a
// flipped bit, a random byte, 0xFF, or the input cut after that byte. An
// entry whose first `keep` bytes must stay whole (a fixed-size part its
// further edits write into) is never cut inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pk::fuzz {

template <class Rng>
void MutateByte(std::vector<uint8_t>& input, size_t at, Rng& rng, size_t keep = 0) {
  switch (rng() % 4) {
    case 0: input[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
    case 1: input[at] = static_cast<uint8_t>(rng()); break;
    case 2: input[at] = 0xFF; break;
    default:
      if (at >= keep) input.resize(at + 1);
      break;
  }
}

}  // namespace pk::fuzz
