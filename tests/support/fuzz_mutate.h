// The edit the fuzz entries' fixed-budget runs make to a seed: at one place a
// flipped bit, a random byte, 0xFF, or the input cut after that byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pk::fuzz {

template <class Rng>
void MutateByte(std::vector<uint8_t>& input, size_t at, Rng& rng) {
  switch (rng() % 4) {
    case 0: input[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
    case 1: input[at] = static_cast<uint8_t>(rng()); break;
    case 2: input[at] = 0xFF; break;
    default: input.resize(at + 1); break;
  }
}

}  // namespace pk::fuzz
