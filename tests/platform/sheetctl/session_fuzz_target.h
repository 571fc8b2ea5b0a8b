// The fuzz entry over sheetctl's command stream: the bytes are the lines a
// person or a script gives, run on a sheet of the window layer's test pages
// (see session_fixture.h). The test program runs it for a fixed budget; built
// with -fsanitize=fuzzer and PK_LIBFUZZER defined, the same file is a
// libFuzzer target (see pk_add_fuzzer):
//   ./sheetctl_session_fuzz -max_total_time=60 corpus/
#pragma once

#include <cstddef>
#include <cstdint>

// Runs the commands; `png` lines draw into one file of a temporary folder.
// Returns the number of answer lines; aborts when a window stays open or a
// command answered other than once.
int sheetctl_session_fuzz_one(const uint8_t* data, size_t size);
