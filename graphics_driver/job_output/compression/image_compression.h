// The compression of a page image before it goes out: the driver's line
// coder for 8- and 24-bit images, JPEG (the system's IJG library) for
// source-copy photos, or the outside compression library for bilevel
// images. The image is compressed in place and the result kept only when it
// is smaller.
#pragma once

#include <cstdint>

#include "graphics_driver/job_output/compression/compression_binding.h"
#include "graphics_driver/job_output/temp_file.h"
#include "platform/win/base/win_types.h"
#include "graphics_driver/job_output/band_sink.h"

// Coders a compressed image names.
constexpr BYTE kCoderJpeg = 4;
constexpr BYTE kCoderLibraryMh = 6;
constexpr BYTE kCoderLibraryMmr = 7;
constexpr BYTE kCoderLine = 8;

// Answers of the coder paths.
constexpr int kCompressDone = 0;
constexpr int kCompressLibraryFailed = 2;
constexpr int kCompressNotSmaller = 3;
constexpr int kCompressTempWrite = 4;
constexpr int kCompressTempFile = 5;
constexpr int kCompressBadArguments = 16;
constexpr int kCompressReadBack = 0x1005;

int CompressWithLineCoder(TempFile* tempFile, BYTE colourKind, BYTE bitsPerPixel, uint16_t width, uint16_t height,
                          BYTE* coderOut, uint32_t* length, BYTE* image);
int CompressWithJpeg(TempFile* tempFile, BYTE* colourKind, BYTE bitsPerPixel, uint16_t width, uint16_t height,
                     BYTE* coderOut, uint32_t* length, BYTE* image);
int CompressWithDll(BYTE coder, CompressionDllBinding* binding, BYTE colourKind, BYTE bitsPerPixel, uint16_t width,
                    uint16_t height, BYTE* coderOut, uint32_t* length, BYTE* image);

// The library's entry points with the binding's handle first; 1 without a
// binding.
int CallInitBitmap(const CompressionDllBinding* binding, int kind, int width, int height, int rowBytes);
int CallCompressBitmap(const CompressionDllBinding* binding, const BYTE* image, int height, DWORD* sizeOut);
int CallGetBitmap(const CompressionDllBinding* binding, BYTE* destination);
int CallFinishBitmap(const CompressionDllBinding* binding);
