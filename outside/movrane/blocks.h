// Blocks of Movrane's page steps, asked of the raster context in force.
#pragma once

#include <cstdint>

namespace movrane {

// Room for a block of `bytes` as the context in force allows one: counted by
// its allocation hook, refused past its max_allocation by name, and a refusal
// of the hook reported under `step`, so that no block of a step escapes the
// context's accounting and none is lost without a word.
bool Room(uint64_t bytes, const char* step);

}  // namespace movrane
