// The JPEG segment records' table building and the segment readers.
#include "raster/codecs/jpeg/rst_read_jpeg_marker.h"

#include <new>
#include <stdexcept>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_status_context.h"

namespace {

// Runs an allocating step; out of memory (also from the test hook) is
// reported with where and gives false.
template <class F>
bool allocating(const char* where, F&& step) {
  // Both handlers are empty on purpose and fall through to the report. std::length_error is what a
  // vector throws for a size beyond its limit. A step may have run in part, so cleaning up is left
  // to the caller.
  try {
    if (RstAllocFault::next_fails()) throw std::bad_alloc();
    step();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  rst_report(RstCode::no_memory, where);
  return false;
}

// Holds a new object under a count; when the object or its count cannot be
// made, -1 with where, the object deleted (by the holder) and false.
template <class T>
bool hold(RstCountedPtr<T>& holder, T* object, const char* where) {
  holder.reset(object);
  // After false the raw pointer may already be deleted, so callers must not use it again.
  if (object && holder.has_count()) return true;
  rst_report(RstCode::no_memory, where);
  return false;
}

bool read8(RstJPEGDataInput& in, uint8_t& value) {
  int32_t b = in.get();
  if (b < 0) return false;
  value = uint8_t(b);
  return true;
}

// Goes through a local, so value keeps its old contents when the stream ends early.
bool read16(RstJPEGDataInput& in, uint16_t& value) {
  uint16_t v = 0;
  if (!in.read_value(&v, 2)) return false;
  value = v;
  return true;
}

// The length field of a segment with a payload: at least the two length bytes.
bool read_length(RstJPEGDataInput& in, uint16_t& length) { return read16(in, length) && length >= 2; }

}  // namespace

// The caller owns the result. Null without a report means that neither list holds 64 values; null
// after a report means out of memory.
RstJPEGQTable* RstJPEGMarkerQuantizationTable::QTableData::quantization_table() const {
  const char* where = rst_where<kReport, "quantization_table()">;
  RstJPEGQTable* table = nullptr;
  // Segment values come in zig-zag order, hence true: value 2 goes to natural position 8, which is
  // row 1, column 0.
  if (values8.size() == 64) table = rst_new<RstJPEGQTable>(values8.data(), true);
  else if (values16.size() == 64) table = rst_new<RstJPEGQTable>(values16.data(), true);
  else return nullptr;
  if (table && table->ok()) return table;
  delete table;
  rst_report(RstCode::no_memory, where);
  return nullptr;
}

// Does not pass on a memory failure but leaves the target with empty bits and symbols. Code that
// copies has to check that bits.size() is still 16.
RstJPEGMarkerHuffmanTable::HuffmanTableData& RstJPEGMarkerHuffmanTable::HuffmanTableData::operator=(
    const HuffmanTableData& other) {
  if (this == &other) return *this;
  class_and_id = other.class_and_id;
  // The text has always named the copy this way.
  bool copied = allocating(RstJoined<kReport, "()::operator=()">::value.text, [&] {
    bits = other.bits;
    for (int i = 0; i < 16; ++i) huffval[i] = other.huffval[i];
  });
  if (!copied) {
    // The step may have stopped between two lists; clearing everything avoids counts that do not
    // match their symbols.
    bits.clear();
    for (std::vector<uint8_t>& v : huffval) v.clear();
  }
  return *this;
}

RstHuffmanTable* RstJPEGMarkerHuffmanTable::HuffmanTableData::huffman_table() const {
  if (bits.size() != 16) return nullptr;
  RstHuffmanTable* table = rst_new<RstHuffmanTable>(bits.data(), huffval);
  if (table && table->ok()) return table;
  delete table;
  rst_report(RstCode::no_memory, rst_where<kReport, "huffman_table()">);
  return nullptr;
}

bool RstReadJPEGMarkerCode::read(RstJPEGDataInput& in) {
  int32_t first = in.get();
  // The second byte is read only after 0xFF; otherwise 0 stands in, and the test below refuses the
  // code.
  int32_t second = first == 0xFF ? in.get() : 0;
  if (first < 0 || second < 0) {
    // A stream that ends is told apart from one with wrong bytes, which gives -13 below.
    status = RstCode::io_failure;
    return false;
  }
  code = uint32_t(first) << 8 | uint32_t(second);
  if (first != 0xFF || code < 0xFFC0 || code > 0xFFFE) {
    status = -13;
    return false;
  }
  status = 1;
  return true;
}

bool RstReadJPEGMarkerFrameHeader::ReadFrameComponent::read(RstJPEGDataInput& in) {
  return read8(in, id) && read8(in, sampling_factors) && read8(in, quantization_table_id);
}

// was_read is set only after the last component, so it tells whether the other fields can be
// relied on.
bool RstReadJPEGMarkerFrameHeader::read(RstJPEGDataInput& in, uint32_t code) {
  marker_code = code;
  components.clear();
  if (!read16(in, length) || !read8(in, precision) || !read16(in, lines) || !read16(in, samples_per_line) ||
      !read8(in, component_count))
    return false;
  if ((precision != 8 && precision != 12) || component_count < 1 || component_count > 4) return false;
  // The components are all the segment holds.
  if (length != 8 + 3 * component_count) return false;
  // With the room reserved, push_back in the loop does not allocate and cannot throw outside
  // allocating().
  if (!allocating(rst_where<kReport, "read()">, [&] { components.reserve(component_count); })) return false;
  for (int i = 0; i < component_count; ++i) {
    ReadFrameComponent c;
    if (!c.read(in)) return false;
    components.push_back(c);
  }
  was_read = true;
  return true;
}

bool RstReadJPEGMarkerScanHeader::ReadScanComponent::read(RstJPEGDataInput& in) {
  // The byte holds two table numbers, one in each half, and both must name one of four slots.
  return read8(in, selector) && read8(in, table_selectors) && (table_selectors >> 4) < 4 && (table_selectors & 15) < 4;
}

bool RstReadJPEGMarkerScanHeader::read(RstJPEGDataInput& in) {
  components.clear();
  if (!read16(in, length) || !read8(in, component_count)) return false;
  // Six fixed bytes are the length (2), the count (1) and the three bytes after the components;
  // three components give 12.
  if (component_count < 1 || component_count > 4 || length != 6 + 2 * component_count) return false;
  if (!allocating(rst_where<kReport, "read()">, [&] { components.reserve(component_count); })) return false;
  for (int i = 0; i < component_count; ++i) {
    ReadScanComponent c;
    if (!c.read(in)) return false;
    components.push_back(c);
  }
  if (!read8(in, spectral_start) || !read8(in, spectral_end) || !read8(in, approximation)) return false;
  // The coefficient band must lie within 0 to 63 and not run backwards; 0 to 63 itself is the full
  // block.
  return spectral_start <= 63 && spectral_start <= spectral_end && spectral_end <= 63 && (approximation >> 4) <= 13;
}

// Returns the bytes used, or 0 after putting the stream back at the start of the table. A real
// table takes at least 65 bytes, so 0 is unambiguous.
int32_t RstReadJPEGMarkerQuantizationTable::ReadQTableData::read(RstJPEGDataInput& in, int32_t remaining) {
  const char* where = rst_where<kReport, "read()">;
  int32_t start = in.tell();
  auto fail = [&] {
    in.seek(start);
    return 0;
  };
  values8.clear();
  values16.clear();
  if (!read8(in, precision_and_id)) return fail();
  int32_t precision = precision_and_id >> 4;
  if (precision > 1) return fail();
  // One byte for precision and id plus 64 values: 65 bytes with 8-bit values, 129 with 16-bit
  // ones.
  int32_t size = 1 + 64 * (precision + 1);
  if (size > remaining) return fail();
  if (precision == 0) {
    if (!allocating(where, [&] { values8.resize(64); }) || in.read(values8.data(), 64) != 64) return fail();
  } else {
    if (!allocating(where, [&] { values16.resize(64); })) return fail();
    for (uint16_t& v : values16)
      if (!read16(in, v)) return fail();
  }
  return size;
}

bool RstReadJPEGMarkerQuantizationTable::read(RstJPEGDataInput& in) {
  tables.clear();
  if (!read_length(in, length)) return false;
  // A length of 132 leaves 130 bytes, two 8-bit tables. Leftover bytes too few for a table make
  // the segment fail, while a length of 2 is accepted with no tables.
  for (int32_t remaining = length - 2; remaining > 0;) {
    ReadQTableData table;
    int32_t consumed = table.read(in, remaining);
    if (consumed == 0) return false;
    if (!allocating(rst_where<kReport, "read()">, [&] { tables.push_back(table); })) return false;
    remaining -= consumed;
  }
  return true;
}

// Same contract as the quantisation table reader: bytes used, or 0 with the stream put back. The
// smallest table takes 17 bytes, one for class and id and 16 counts.
int32_t RstReadJPEGMarkerHuffmanTable::read(RstJPEGDataInput& in, int32_t remaining) {
  const char* where = rst_where<kReport, "read()">;
  int32_t start = in.tell();
  auto fail = [&] {
    in.seek(start);
    return 0;
  };
  HuffmanTableData data;
  if (remaining < 17 || !read8(in, data.class_and_id)) return fail();
  if (!allocating(where, [&] { data.bits.resize(16); }) || in.read(data.bits.data(), 16) != 16) return fail();
  int32_t count = 0;
  for (uint8_t n : data.bits) count += n;
  // A symbol is one byte, so more than 256 cannot be distinct; the second test keeps the symbols
  // inside the segment.
  if (count > 256 || 17 + count > remaining) return fail();
  // Canonical codes must fit their lengths, the all-ones code excluded
  // (ITU-T T.81 Annex C); over-subscribed counts would make longer codes.
  uint32_t code = 0;
  for (int length = 1; length <= 16; ++length) {
    // After each step code is the first unused code of that length. Counts 0, 1, 5 give 0, 1, 7,
    // and 7 is below 8, so they pass; counts 0, 1, 6 give 8 and are refused.
    code = (code << 1) + data.bits[size_t(length - 1)];
    if (code >= (1u << length)) return fail();
  }
  bool dc = !data.is_ac();
  for (int i = 0; i < 16; ++i) {
    std::vector<uint8_t>& symbols = data.huffval[i];
    if (!allocating(where, [&] { symbols.resize(data.bits[size_t(i)]); })) return fail();
    if (symbols.empty()) continue;
    if (in.read(symbols.data(), int32_t(symbols.size())) != int32_t(symbols.size())) return fail();
    // A DC symbol is a difference's bit count, 0 to 15.
    if (dc)
      for (uint8_t s : symbols)
        if (s >= 16) return fail();
  }
  bool kept = allocating(where, [&] {
    tables.emplace_back();
    // The assignment handles its own memory failure, so kept can be true for a copy that came out
    // empty; the size test below catches that.
    tables.back() = data;
  });
  if (!kept || tables.back().bits.size() != 16) {
    // Removes the empty copy; when kept is false nothing was added, and popping would drop an
    // earlier table.
    if (kept) tables.pop_back();
    return fail();
  }
  return 17 + count;
}

bool RstReadJPEGMarkerQuantizationTableArray::read(RstJPEGDataInput& in) {
  const char* where = rst_where<kReport, "read()">;
  std::unique_ptr<RstReadJPEGMarkerQuantizationTable> segment(rst_new<RstReadJPEGMarkerQuantizationTable>());
  if (!segment) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  // The segment is added only after it has been read in full, so a failed one leaves segments_
  // unchanged.
  if (!segment->read(in)) return false;
  return allocating(where, [&] { segments_.push_back(std::move(segment)); });
}

RstCountedPtr<RstJPEGQTableArray> RstReadJPEGMarkerQuantizationTableArray::tables() {
  const char* where = rst_where<kReport, "tables()">;
  // Once made_ is set the cached array is returned, and segments read later would not show up in
  // it.
  if (made_ || segments_.empty()) return tables_;
  // Built aside and cached only when complete: a report may throw half-way.
  RstCountedPtr<RstJPEGQTableArray> array;
  if (!hold(array, rst_new<RstJPEGQTableArray>(4), where)) return {};
  if (!array->ok()) return {};
  for (const auto& segment : segments_) {
    for (const RstJPEGMarkerQuantizationTable::QTableData& data : segment->tables) {
      // The array has slots 0 to 3. A higher id is reported and skipped, and the remaining tables
      // are still used. When an id occurs twice, the later table replaces the earlier one.
      if (data.id() >= 4) {
        rst_report(RstCode::invalid_code, where);
        continue;
      }
      RstCountedPtr<RstJPEGQTable> table;
      RstJPEGQTable* made = data.quantization_table();
      // made_ stays false on this path, so a later call tries again from the segments.
      if (!made) return {};
      if (!hold(table, made, where)) return {};
      (*array)[data.id()] = table;
    }
  }
  tables_ = array;
  made_ = true;
  return tables_;
}

bool RstReadJPEGMarkerHuffmanTableArray::read(RstJPEGDataInput& in) {
  const char* where = rst_where<kReport, "read()">;
  std::unique_ptr<RstReadJPEGMarkerHuffmanTable> segment(rst_new<RstReadJPEGMarkerHuffmanTable>());
  if (!segment) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  if (!read_length(in, segment->length)) return false;
  // A length of 31 leaves 29 bytes, which one table with 12 symbols fills exactly (17 + 12).
  for (int32_t remaining = segment->length - 2; remaining > 0;) {
    int32_t consumed = segment->read(in, remaining);
    if (consumed == 0) return false;
    remaining -= consumed;
  }
  return allocating(where, [&] { segments_.push_back(std::move(segment)); });
}

// Builds both arrays in one pass because a segment can mix DC and AC tables. True with no segments
// means there was nothing to build, and both arrays stay empty.
bool RstReadJPEGMarkerHuffmanTableArray::make_huffman_tables() {
  const char* where = rst_where<kReport, "make_huffman_tables()">;
  if (made_ || segments_.empty()) return true;
  RstCountedPtr<RstHuffmanTableArray> dc, ac;
  if (!hold(dc, rst_new<RstHuffmanTableArray>(4), where) || !hold(ac, rst_new<RstHuffmanTableArray>(4), where))
    return false;
  if (!dc->ok() || !ac->ok()) return false;
  for (const auto& segment : segments_) {
    for (const RstJPEGMarkerHuffmanTable::HuffmanTableData& data : segment->tables) {
      if (data.id() >= 4) continue;
      RstHuffmanTable* made = data.huffman_table();
      if (!made) return false;
      RstCountedPtr<RstHuffmanTable> table;
      if (!hold(table, made, where)) return false;
      (*(data.is_ac() ? ac : dc))[data.id()] = table;
    }
  }
  // Stored together at the end, so a failure half-way leaves neither array behind.
  dc_ = dc;
  ac_ = ac;
  made_ = true;
  return true;
}

RstCountedPtr<RstHuffmanTableArray> RstReadJPEGMarkerHuffmanTableArray::dc_tables() {
  // The result can be ignored: after a failure dc_ is still empty, and that is what the caller
  // gets.
  make_huffman_tables();
  return dc_;
}

RstCountedPtr<RstHuffmanTableArray> RstReadJPEGMarkerHuffmanTableArray::ac_tables() {
  make_huffman_tables();
  return ac_;
}

namespace {

// Length and payload of an APPn or COM segment.
bool read_payload(RstJPEGDataInput& in, RstJPEGMarkerApplication& record, const char* where) {
  if (!read_length(in, record.length)) return false;
  int32_t size = record.length - 2;
  if (!allocating(where, [&] { record.payload.resize(size_t(size)); })) return false;
  // An empty payload succeeds without a read, for which data() might be null.
  return size == 0 || in.read(record.payload.data(), size) == size;
}

}  // namespace

bool RstReadJPEGMarkerApplicationArray::read(RstJPEGDataInput& in, uint32_t code) {
  const char* where = rst_where<kReport, "read()">;
  std::unique_ptr<RstJPEGMarkerApplication> record(rst_new<RstJPEGMarkerApplication>(code));
  if (!record) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  if (!read_payload(in, *record, where)) return false;
  // Records keep stream order, which the JFIF and fax flavours rely on when they take the last
  // match or the first record.
  return allocating(where, [&] { records.push_back(std::move(record)); });
}

bool RstReadJPEGMarkerComment::read(RstJPEGDataInput& in) {
  // The comment is itself the record, so a second comment segment replaces the first.
  return read_payload(in, *this, rst_where<kReport, "read()">);
}

bool RstReadJPEGMarkerRestartInterval::read(RstJPEGDataInput& in) {
  // The length must be exactly 4, two bytes for itself and two for the interval, and is checked
  // before the interval is read.
  return read16(in, length) && length == 4 && read16(in, interval);
}
