// The fuzz entry of the favourites list a sheet reads from the per-user
// store: the index, the stored position and the values of each favourite as
// anyone may have left them. The test program runs it for a fixed budget; in
// a clang build configured with -DPK_LIBFUZZER=ON the same file is the
// libFuzzer program `favourites_fuzz`:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSANITIZE=ON -DPK_LIBFUZZER=ON
//   ninja -C build-fuzz favourites_fuzz && build-fuzz/out/favourites_fuzz -max_total_time=600
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the default printer of the current machine root with the library's
// module state, its model and default settings; false when that fails.
bool favourites_fuzz_setup();
// Input: records laid end to end, each a target byte (the value: 0 "UserIndex",
// 1 "UserSelPosition", 2-4 the name, comment and flag of a favourite, 5 its
// DEVMODE as the defaults patched at a 16-bit offset), a favourite number
// byte (1-30), a registry type byte, a length byte and the bytes. The list
// read from them must hold at most 28 entries with numbers 1-28, names of at
// most 32 characters and terminated comments, a selected position inside
// it; nothing may be left allocated once it is freed.
void favourites_fuzz_one(const uint8_t* data, size_t size);
void favourites_fuzz_teardown();
