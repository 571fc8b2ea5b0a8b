// One page through the plain TIFF writer into memory, and a page of such a
// file read back through format detection: how the TIFF writing tests make
// and read their files.
#pragma once

#include <cstdint>
#include <vector>

#include "page_support.h"
#include "raster/core/byte_array_storage.h"
#include "raster/core/memory_storage.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/rst_write_tiff.h"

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
