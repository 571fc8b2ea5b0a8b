// The fuzz entry over what a document sheet reads from an application when
// it opens and closes: its DEVMODE (any bytes within the sizes it declares,
// the fax temp path of FaxSheetFile included), taken in at INIT and stored at
// OK. The test program runs it for a fixed budget; in a clang build
// configured with -DPK_LIBFUZZER=ON the same file is the libFuzzer program
// `sheet_open_fuzz`:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSANITIZE=ON -DPK_LIBFUZZER=ON
//   ninja -C build-fuzz sheet_open_fuzz && build-fuzz/out/sheet_open_fuzz -max_total_time=600 corpus/
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the default printer of the current machine root; false on failure.
bool sheet_open_fuzz_setup();
// Byte 0 picks the mode and whether the sheet closes with OK; the rest patch
// the printer's DEVMODE as (16-bit offset, length byte, bytes) records, and
// the DEVMODE's buffer ends where its sizes say. An answer other than 1 or
// -1, a temp file outside the sheets' own, or a block or handle left behind
// traps.
void sheet_open_fuzz_one(const uint8_t* data, size_t size);
void sheet_open_fuzz_teardown();
