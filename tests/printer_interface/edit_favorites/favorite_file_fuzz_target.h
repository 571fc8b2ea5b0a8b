// The fuzz entry over what an import of a favourite file reads from outside:
// the bytes of the file, read from a file of the machine root and checked
// against a DEVMODE of the default model. The test program runs it for a
// fixed budget; in a clang build configured with -DPK_LIBFUZZER=ON the same
// file is the libFuzzer program `favorite_file_fuzz`:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSANITIZE=ON -DPK_LIBFUZZER=ON
//   ninja -C build-fuzz favorite_file_fuzz && build-fuzz/out/favorite_file_fuzz -max_total_time=600 corpus/
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The file's path in the temp folder of the current machine root and the
// current DEVMODE the files are checked against.
bool favorite_file_fuzz_setup();
// A file image that passes every check: the current DEVMODE, a name and a comment.
std::vector<uint8_t> favorite_file_fuzz_seed();
// Byte 0 bit 0 clear: the rest is the whole file. Bit 0 set: the rest is
// laid over the valid image at the offset in bytes 1-2, so the checks past
// the size are reached. The file is read and checked as an import reads it;
// an accepted image's texts must be terminated within their fields. A
// block left behind traps.
void favorite_file_fuzz_one(const uint8_t* data, size_t size);
