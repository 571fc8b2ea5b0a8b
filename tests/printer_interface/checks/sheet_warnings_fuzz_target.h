// The fuzz entry of the opening checks over what a sheet opens with: a
// working DEVMODE an application handed in and the printer settings block.
// The test program runs it for a fixed budget; in a clang build configured
// with -DPK_LIBFUZZER=ON the same file is the libFuzzer program
// `sheet_warnings_fuzz`:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSANITIZE=ON -DPK_LIBFUZZER=ON
//   ninja -C build-fuzz sheet_warnings_fuzz && build-fuzz/out/sheet_warnings_fuzz -max_total_time=600
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the default printer of the current machine root with the library's
// module state, its model and default settings, and adds two user forms (one
// named like a model paper, one like none); false when that fails.
bool sheet_warnings_fuzz_setup();
// Input: a control byte (bit 0 the pass argument; bits 1-2 the passes; bit 3
// the paper check; bit 4 message 711, else the plain lines), then patches of
// the DEVMODE and settings block laid end to end (a 16-bit little-endian
// offset, a length byte and the bytes). The warnings must come back as text
// 0 (then maybe text 1) terminated within their blocks, and nothing may be
// left allocated once they are freed.
void sheet_warnings_fuzz_one(const uint8_t* data, size_t size);
void sheet_warnings_fuzz_teardown();
