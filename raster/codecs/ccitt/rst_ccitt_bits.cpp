// Cursors over the shared decode tables.
#include "raster/codecs/ccitt/rst_ccitt_bits.h"

#include <mutex>

// Pins a shared decode table for the cursor's lifetime and caches its lookup width and slots, so
// lookups take no lock; if the table could not be built, slots stays null and ok() is false.
RstHuffmanCursor::RstHuffmanCursor(RstCountedPtr<RstDecodeHuffmanTable>& (*getter)(int32_t), int32_t end,
                                   int32_t invalid)
    : end_value(end), invalid_value(invalid) {
  std::lock_guard<RstMutex> lock(RstCCITTBWTables::mutex());
  table_ = getter(-9999);
  if (table_ && table_->lut()) {
    width = table_->lut()->bits;
    slots = table_->lut()->slots;
  }
}

RstHuffmanCursor::~RstHuffmanCursor() {
  std::lock_guard<RstMutex> lock(RstCCITTBWTables::mutex());
  table_.reset();
}
