// One page through the plain TIFF writer into memory, and a page of such a
// file read back through format detection: how the TIFF writing tests make
// and read their files; and the ITU charts they write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "page_support.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/storage/memory_storage.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/tiff/write/rst_write_tiff.h"

// Everything written to a memory output.
inline std::vector<uint8_t> bytes_of(MemoryOutputStorage& out) {
  std::vector<uint8_t> b(static_cast<size_t>(out.size()));
  MemoryInputStorage in(out.blocks());
  in.read(b.data(), static_cast<int32_t>(b.size()));
  return b;
}

// Writes the page to the end and ends the writer; its status.
inline int32_t drive(RstWrite* writer) {
  while (writer->write() != 0) {
  }
  int32_t s = writer->status();
  writer->end();
  return s;
}

// One page through RstWriteTIFF::create into memory: the file, empty on
// refusal, and the writer's status in result (0 on refusal). The source is
// ended either way.
inline std::vector<uint8_t> one_page(RstRead* source, const RstWriteTIFFOption* option, uint32_t order = 0x4949,
                                     int32_t* result = nullptr, uint32_t expected_pages = 1) {
  MemoryOutputStorage out;
  RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&out, expected_pages, order);
  RstWrite* writer = RstWriteTIFF::create(source, manager, option);
  int32_t s = writer ? drive(writer) : 0;
  if (!writer) source->end();
  if (result) *result = s;
  manager->close();
  return bytes_of(out);
}

// Page `page` of the file through format detection; empty when refused.
inline Rows read_page(const std::vector<uint8_t>& file, uint32_t page = 1) {
  ByteArrayInputStorage in(file.data(), static_cast<int32_t>(file.size()));
  RstOwner<RstRead> node(RstReadRaster::create(&in, page));
  if (!node) return {};
  return read_lines(node.get());
}

// The n-th ITU chart as packed rows (1 black), none when jbgtopbm fails.
inline Rows chart_rows(int n, uint32_t& width) {
  std::string dir = temp_dir();
  bool made = run("jbgtopbm /usr/share/jbigkit-testdata/ccitt" + std::to_string(n) + ".jbg " + dir + "/c.pbm");
  std::vector<uint8_t> pbm = made ? file_bytes(dir + "/c.pbm") : std::vector<uint8_t>();
  run("rm -rf " + dir);
  std::istringstream head(std::string(pbm.begin(), pbm.begin() + static_cast<long>(std::min<size_t>(pbm.size(), 32))));
  std::string magic;
  uint32_t height = 0;
  head >> magic >> width >> height;
  size_t stride = (width + 7) / 8;
  if (magic != "P4" || pbm.size() < stride * height) return {};
  Rows rows;
  for (size_t at = pbm.size() - stride * height; at < pbm.size(); at += stride)
    rows.emplace_back(pbm.begin() + static_cast<long>(at), pbm.begin() + static_cast<long>(at + stride));
  return rows;
}
