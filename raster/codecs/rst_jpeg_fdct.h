// The JPEG encoder's forward DCT: integer-only, two passes of an 8-point
// transform (rows into columns of a work block, then again), so the block
// ends in natural order with the vertical frequency as row and coefficients
// scaled as T.81 defines them.
#pragma once

#include <cstdint>

// In place on 64 integers (samples level-shifted by -128): with SSE2 eight
// rows or columns at a time, else one by one as rst_jpeg_fdct_scalar, which
// gives the same integers.
void rst_jpeg_fdct(int32_t* block);
void rst_jpeg_fdct_scalar(int32_t* block);

// count blocks step integers apart, each as rst_jpeg_fdct does it; with
// pairs, two at a time with AVX2 where the processor has it, giving the
// same integers.
void rst_jpeg_fdct_blocks(int32_t* blocks, int32_t count, int32_t step, bool pairs = true);
