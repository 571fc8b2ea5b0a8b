// A bilevel page of a job: bit set is ink, rows of whole bytes, as a P4
// file holds it. Read from a PBM file, or from a page TIFF through libtiff
// (a peer's decoder) without writing the PBM first.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/windows.h"

namespace hosttest {

struct PbmPage {
  LONG width = 0, height = 0;
  std::vector<uint8_t> bits;
  bool Ink(LONG x, LONG y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (bits[size_t(y) * size_t((width + 7) / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1;
  }
};

inline bool ReadPbmPage(const std::string& path, PbmPage* page) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic >> page->width >> page->height;
  in.get();
  if (magic != "P4" || page->width <= 0 || page->height <= 0) return false;
  page->bits.resize(size_t((page->width + 7) / 8) * size_t(page->height));
  in.read(reinterpret_cast<char*>(page->bits.data()), std::streamsize(page->bits.size()));
  return bool(in);
}

// A one-bit page TIFF read by libtiff; false when it is not one or does not
// decode whole. The bytes are those tifftopnm would write to its PBM.
inline bool ReadTiffPage(const std::string& path, PbmPage* page) {
  // Warnings (a tag libtiff does not know) are not failures.
  struct Quiet {
    TIFFErrorHandler kept = TIFFSetWarningHandler(nullptr);
    ~Quiet() { TIFFSetWarningHandler(kept); }
  } quiet;
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
  if (!tif) return false;
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  if (bits != 1 || samples != 1 || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  const size_t stride = (size_t(width) + 7) / 8;
  if (size_t(TIFFScanlineSize(tif.get())) < stride) return false;
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif.get())));
  page->width = LONG(width);
  page->height = LONG(height);
  page->bits.assign(stride * height, 0);
  // The pad bits past the width stay clear, as in a PBM file.
  const uint8_t lastMask = uint8_t(0xFF << ((8 - width % 8) % 8));
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif.get(), line.data(), y) < 0) return false;
    uint8_t* row = page->bits.data() + size_t(y) * stride;
    std::memcpy(row, line.data(), stride);
    if (photometric == PHOTOMETRIC_MINISBLACK)
      for (size_t i = 0; i < stride; ++i) row[i] = uint8_t(~row[i]);
    row[stride - 1] &= lastMask;
  }
  return true;
}

}  // namespace hosttest
