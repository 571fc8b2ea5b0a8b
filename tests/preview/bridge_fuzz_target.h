// The fuzz entry over the preview's page bridge as it shows a damaged page:
// a file is described and rendered at a zoom, mode and turn the first bytes
// choose, with the rows a reader could not read shown as paper. The test
// program runs it for a fixed budget; built with -fsanitize=fuzzer and
// PK_LIBFUZZER defined, the same file is a libFuzzer target (bridge_fuzz).
#pragma once

#include <cstddef>
#include <cstdint>

// Writes data after its first two bytes to a scratch file and shows page 1
// of it through a fresh bridge; traps when a shown bitmap breaks its shape
// or a page named incomplete, read top to bottom, does not end in paper.
// Returns 1 when a page was shown, 0 otherwise.
int bridge_fuzz_one(const uint8_t* data, size_t size);
