// Writing the TIFF file structure: image file header, entries, directories.
#include "raster/formats/tiff/write/rst_write_tiff_file_structure.h"

#include <algorithm>
#include <cstring>

#include "raster/core/base/rst_status_context.h"

namespace {

// Positions the storages can reach are 32-bit signed.
constexpr uint64_t max_position = 0x7FFFFFFF;

// Lays out the parts of a TIFF file in the order its offsets require. A directory is written in
// two passes: each entry first reserves an even offset for values that do not fit its field and
// keeps it in value, then write_values goes to that offset and stores them. Between the passes
// comes the slot for the next directory's offset. The reserved offsets hold only while the entries
// and their sizes stay the same, so nothing may change them between the passes.
uint64_t round_even(uint64_t x) { return (x + 1) & ~uint64_t{1}; }

}  // namespace

// Returns the bytes written, 2 + 2 + 4 = 8 on success, or 0 after a reported failure.
uint32_t RstWriteTIFFImageFileHeader::write(OutputStorage* output) const {
  static const char* const where = rst_where<kReport, "write()">;
  if (!output || output->is_closed()) {
    rst_report(RstCode::io_failure, where);
    return 0;
  }
  RstTIFFDataOutput out(output, byte_order == RstTIFFTypes::big_endian ? 0 : 1);
  int32_t start = out.tell();
  // The byte order word reads the same both ways; version and offset follow
  // the order it names.
  uint16_t order = uint16_t(byte_order);
  uint32_t first = first_ifd_offset;
  if (!out.write_value(&order, 2) || !out.write_value(&version, 2) || !out.write_value(&first, 4)) {
    rst_report(RstCode::io_failure, where);
    return 0;
  }
  return uint32_t(out.tell() - start);
}

// Writes the 12 bytes of one entry: tag, type, count and a 4-byte field holding either the values
// or their offset. Values out of line are not written here; next_block moves past their place so
// that the next entry reserves behind it.
bool RstWriteTIFFIFDEntry::write(RstTIFFDataOutput& output, uint64_t& next_block) {
  static const char* const where = rst_where<kReport, "write()">;
  uint16_t tag16 = uint16_t(tag);
  uint16_t type16 = uint16_t(type);
  uint32_t count32 = count;
  if (!output.write_value(&tag16, 2) || !output.write_value(&type16, 2) || !output.write_value(&count32, 4)) {
    rst_report(RstCode::io_failure, where);
    return false;
  }
  if (values_out_of_line()) {
    // With next_block at 101 and 10 bytes of values, the block goes to 102 and next_block becomes
    // 112.
    uint64_t offset = round_even(next_block);
    // Checked in 64 bits before the offset is narrowed, so a block that would end beyond the
    // reachable positions is refused and does not wrap.
    if (offset + byte_size() > max_position) {
      rst_report(RstCode::io_failure, where);
      return false;
    }
    // Kept in the entry because write_values seeks to it and the directory's write returns it as
    // the position of the values.
    value = uint32_t(offset);
    next_block = offset + byte_size();
    if (!output.write_value(&value, 4)) {
      rst_report(RstCode::io_failure, where);
      return false;
    }
    return true;
  }
  bool ok = true;
  switch (type) {
    case type_byte:
    case type_ascii:
    case type_sbyte:
    case type_undefined: {
      // Bytes stand as they are, left-justified, whatever the byte order.
      uint8_t field[4] = {0, 0, 0, 0};
      // Without a data pointer the bytes are taken from value as it lies in memory. A count of 2
      // fills the first two bytes and leaves the others 0.
      std::memcpy(field, data ? data : &value, count);
      ok = output.write(field, 4) == 4;
      break;
    }
    case type_short:
    case type_sshort: {
      // Each half is written as a 2-byte value of its own, so a single short stands first in the
      // field in either byte order. A value of 0x00020001 with count 2 gives 1, then 2.
      uint16_t first = 0, second = 0;
      if (data) {
        const uint16_t* v = static_cast<const uint16_t*>(data);
        if (count >= 1) first = v[0];
        if (count == 2) second = v[1];
      } else {
        first = uint16_t(value);
        if (count == 2) second = uint16_t(value >> 16);
      }
      ok = output.write_value(&first, 2) && output.write_value(&second, 2);
      break;
    }
    case type_long:
    case type_slong:
    case type_float: {
      uint32_t v = value;
      // Copies the bits unchanged, which lets a float share this path with the integers.
      if (data && count >= 1) std::memcpy(&v, data, 4);
      ok = output.write_value(&v, 4);
      break;
    }
    default: return false;  // an 8-byte type without values, or one IFD offset
  }
  if (!ok) rst_report(RstCode::io_failure, where);
  return ok;
}

// Needs the offset that write put into value, so it may run only after write on the same entry.
// The output is left right behind the block.
bool RstWriteTIFFIFDEntry::write_values(RstTIFFDataOutput& output) const {
  static const char* const where = rst_where<kReport, "write_values()">;
  int32_t at = int32_t(value);
  if (output.seek(at) != at || output.tell() != at) {
    // The output ends before the block: grow it with zero bytes.
    int32_t here = output.tell();
    if (here < at) output.skip(at - here);
    if (output.tell() != at) {
      rst_report(RstCode::io_failure, rst_where<kReport, "write_values() - can't seek.">);
      return false;
    }
  }
  uint32_t size = type_size(type);
  if (size == 0 || type == type_ifd) {
    rst_report(RstCode::unsupported_option, rst_where<kReport, "write_values() - tag value's type is unknown.">);
    return false;
  }
  if (!data) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bool ok = true;
  if (size == 1) {
    uint64_t left = count;
    while (ok && left > 0) {
      // The output takes a signed 32-bit length, so bytes go out in pieces of at most 1,048,576:
      // 3,000,000 bytes are written as two full pieces and one of 902,848.
      int32_t n = int32_t(std::min<uint64_t>(left, 1 << 20));
      ok = output.write(p, n) == n;
      p += n;
      left -= uint64_t(n);
    }
  } else {
    // Rationals are two 4-byte words, each in file order.
    uint32_t unit = (type == type_rational || type == type_srational) ? 4 : size;
    // Three rationals are 24 bytes, so 6 units of 4. Ordering each word by itself keeps numerator
    // and denominator in their places.
    uint64_t units = byte_size() / unit;
    for (uint64_t i = 0; ok && i < units; ++i, p += unit) ok = output.write_value(p, int32_t(unit));
  }
  if (!ok) rst_report(RstCode::io_failure, where);
  return ok;
}

// Counts 12 bytes per entry plus 6 for the entry count and the next offset, then each block out of
// line rounded up to even. Two entries, one with 5 bytes out of line, give 24 + 6 + 6 = 36.
uint64_t RstWriteTIFFImageFileDirectory::size() const {
  uint64_t n = 12 * uint64_t(entries.size()) + 6;
  for (const RstWriteTIFFIFDEntry& e : entries)
    if (e.values_out_of_line()) n += round_even(e.byte_size());
  return n;
}

uint32_t RstWriteTIFFImageFileDirectory::write(RstTIFFDataOutput& output, uint32_t& strip_offsets_position,
                                               uint32_t& strip_byte_counts_position,
                                               uint32_t& jpeg_interchange_format_length_position) {
  static const char* const where = rst_where<kReport, "write()">;
  uint64_t start = uint64_t(output.tell());
  // Values start right behind the entries and the next offset slot: a directory of 3 entries at
  // position 8 puts its first block at 8 + 36 + 6 = 50.
  uint64_t next_block = start + 12 * uint64_t(entries.size()) + 6;
  uint16_t n = uint16_t(entries.size());
  // The size test comes first and short-circuits, so a count cut to 16 bits is never written.
  if (entries.size() > 0xFFFF || !output.write_value(&n, 2)) {
    rst_report(RstCode::io_failure, rst_where<kReport, "write() - can't write # of IFD">);
    return 0;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    RstWriteTIFFIFDEntry& e = entries[i];
    if (!e.write(output, next_block)) {
      rst_report(RstCode::io_failure, rst_where<kReport, "write() - can't write IFD Entry">);
      // Gives the number of entries written before the failing one.
      return uint32_t(i);
    }
    // Where the entry's values stand: the reserved block, or the last 4 bytes of the entry just
    // written.
    uint32_t at = e.values_out_of_line() ? e.value : uint32_t(output.tell() - 4);
    // Tags 273 and 324 are strip and tile offsets, 279 and 325 their byte counts. A position whose
    // tag is absent keeps the caller's value.
    if (e.tag == 273 || e.tag == 324) strip_offsets_position = at;
    if (e.tag == 279 || e.tag == 325) strip_byte_counts_position = at;
    if (e.tag == 514) jpeg_interchange_format_length_position = at;
  }
  next_ifd_slot_position = uint32_t(output.tell());
  uint32_t next = next_ifd_offset;
  if (!output.write_value(&next, 4)) {
    rst_report(RstCode::io_failure, rst_where<kReport, "write() - can't write Next IFD Offset.">);
    return 0;
  }
  // Runs in the order the offsets were reserved, so each block starts where the previous one ended
  // or one padding byte later.
  for (const RstWriteTIFFIFDEntry& e : entries)
    if (e.values_out_of_line() && !e.write_values(output)) return 0;
  // The directory ends at an even offset, so whatever follows can start there.
  if ((output.tell() & 1) && output.put(0) != 0) {
    rst_report(RstCode::io_failure, where);
    return 0;
  }
  return n;
}
