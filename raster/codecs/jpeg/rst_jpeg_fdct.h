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

// Two blocks of samples (8 rows of 8, each at its stride) level-shifted,
// transformed and quantised with their tables (q / 2 and the multipliers'
// high and low halves, as the context's quant_halves) into 64 coefficients
// each in natural order: with AVX2 in one pass, the integers of
// rst_jpeg_fdct_scalar followed by rst_jpeg_quantise_scalar. Only where
// rst_jpeg_fdct_quantise_vector() is true.
bool rst_jpeg_fdct_quantise_vector();
void rst_jpeg_fdct_quantise_pair(const uint8_t* x, int32_t x_stride, const uint16_t (*x_table)[64], const uint8_t* y,
                                 int32_t y_stride, const uint16_t (*y_table)[64], int16_t* x_out, int16_t* y_out);
