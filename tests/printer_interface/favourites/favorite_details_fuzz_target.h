// The fuzz entry of the favourite details tree over what it reads from
// outside: the DEVMODE of a favourite, which may be an imported file's or an
// application's. The details test program runs it for a fixed budget; in a
// clang build configured with -DPK_LIBFUZZER=ON the same file is the
// libFuzzer program `favorite_details_fuzz`:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSANITIZE=ON -DPK_LIBFUZZER=ON
//   ninja -C build-fuzz favorite_details_fuzz && build-fuzz/out/favorite_details_fuzz -max_total_time=600
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the default printer of the current machine root with the library's
// module state, its model, default settings, a sheet with its favourites
// record and details buffer, and a dialog holding the tree; false when that
// fails.
bool favorite_details_fuzz_setup();
// Input: patches of the default working DEVMODE (a 16-bit little-endian
// offset, a length byte and the bytes). The tree is filled from the patched
// DEVMODE: it must be shown, every line must end within its buffer, the
// details buffer must hold the DEVMODE, and nothing may be left allocated.
void favorite_details_fuzz_one(const uint8_t* data, size_t size);
void favorite_details_fuzz_teardown();
