// Building the bilevel code tables and their decode tables once per process.
#include "raster/codecs/ccitt/rst_ccitt_bw_tables.h"

#include <atomic>
#include <mutex>

#include "raster/codecs/ccitt/rst_ccitt_codes.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_status_context.h"

namespace {

// Builds the bilevel code tables on first request and derives from them decode tables whose flat
// array resolves a code with one index. Each getter owns a function-local static pointer and hands
// it to code_table or decode_table, which fill it under the shared mutex if it is still empty. A
// decode table request first obtains its code table, copies it, then expands it into lookup slots.
// Constructors cannot return an error, so they leave a state that ok() rejects, and build_counted
// turns that into an empty pointer. This counter is atomic because builds() reads it without the
// mutex.
std::atomic<int32_t> g_builds{0};

// A terminating code's value is its index, the run length 0 to 63; longer runs are coded as
// make-up codes followed by a terminating one, so 200 is 192 + 8. The extended make-up codes and
// EOL are the same for both colours.
void add_run_codes(RstHuffmanTable& t, const RstCCITTCodeWord* terminating, const RstCCITTCodeWord* makeup) {
  for (int32_t i = 0; i < 64; ++i) t.add(i, terminating[i].code, terminating[i].length);
  for (int32_t i = 0; i < 27; ++i) t.add(rst_ccitt_makeup_lengths[i], makeup[i].code, makeup[i].length);
  for (int32_t i = 0; i < 13; ++i)
    t.add(rst_ccitt_extended_makeup_lengths[i], rst_ccitt_extended_makeup[i].code, rst_ccitt_extended_makeup[i].length);
  t.add(RST_CCITT_EOL_VALUE, rst_ccitt_eol.code, rst_ccitt_eol.length);
}

// A new table wrapped in a counted pointer, or an empty pointer when any of
// its allocations failed (each already reported).
template <class T, class Base, class... Args>
RstCountedPtr<Base> build_counted(Args&&... args) {
  T* made = rst_new<T>(std::forward<Args>(args)...);
  // A constructed object may still have failed inside, so it is dropped here before anyone can
  // share it.
  if (made && !made->ok()) {
    delete made;
    made = nullptr;
  }
  if (!made) return RstCountedPtr<Base>();
  RstCountedPtr<Base> counted(made);
  // The counted pointer needs a count of its own; without one the result is given up and not
  // counted as a build.
  if (!counted.has_count()) return RstCountedPtr<Base>();
  ++g_builds;
  return counted;
}

template <class T>
RstCountedPtr<RstHuffmanTable>& code_table(RstCountedPtr<RstHuffmanTable>& table, const char* where) {
  std::lock_guard<RstMutex> lock(RstCCITTBWTables::mutex());
  if (!table) {
    RstCountedPtr<RstHuffmanTable> made = build_counted<T, RstHuffmanTable>();
    // The static pointer changes only once the build has finished; after a failure it stays empty,
    // which is what makes the next call try again.
    table.swap(made);
    if (!table) rst_report(-1, where);
  }
  return table;
}

// The decode tables are built under the same (re-entrant) mutex as the code
// tables, so that callers on several threads cannot build one twice.
RstCountedPtr<RstDecodeHuffmanTable>& decode_table(RstCountedPtr<RstDecodeHuffmanTable>& table,
                                                   RstCountedPtr<RstHuffmanTable>& (*source)(), int32_t bits,
                                                   int32_t sentinel, const char* where) {
  std::lock_guard<RstMutex> lock(RstCCITTBWTables::mutex());
  if (!table) {
    RstCountedPtr<RstDecodeHuffmanTable> made;
    // source() locks the same mutex again through code_table, so this call would deadlock if the
    // mutex were not re-entrant.
    RstCountedPtr<RstHuffmanTable>& code = source();
    if (code) made = build_counted<RstDecodeHuffmanTable, RstDecodeHuffmanTable>(*code, bits, sentinel);
    table.swap(made);
    if (!table) rst_report(-1, where);
  }
  return table;
}

}  // namespace

RstMHWhiteTable::RstMHWhiteTable() { add_run_codes(*this, rst_ccitt_white_terminating, rst_ccitt_white_makeup); }

RstMHBlackTable::RstMHBlackTable() { add_run_codes(*this, rst_ccitt_black_terminating, rst_ccitt_black_makeup); }

RstMRModeTable::RstMRModeTable() {
  for (int32_t i = 0; i < 9; ++i)
    add(rst_ccitt_mode_values[i], rst_ccitt_mode_codes[i].code, rst_ccitt_mode_codes[i].length);
}

RstMutex& RstCCITTBWTables::mutex() {
  // Made on first use and never destroyed, so that tables released by exit
  // handlers in any order still find it.
  static RstMutex* m = new RstMutex();
  return *m;
}

int32_t RstCCITTBWTables::builds() { return g_builds.load(); }

RstCountedPtr<RstHuffmanTable>& RstCCITTBWTables::mh_white_table() {
  static RstCountedPtr<RstHuffmanTable> table;
  return code_table<RstMHWhiteTable>(table, rst_where<kReport, "mh_white_table()">);
}

RstCountedPtr<RstHuffmanTable>& RstCCITTBWTables::mh_black_table() {
  static RstCountedPtr<RstHuffmanTable> table;
  return code_table<RstMHBlackTable>(table, rst_where<kReport, "mh_black_table()">);
}

RstCountedPtr<RstHuffmanTable>& RstCCITTBWTables::mr_mode_table() {
  static RstCountedPtr<RstHuffmanTable> table;
  return code_table<RstMRModeTable>(table, rst_where<kReport, "mr_mode_table()">);
}

// Fills the array in two passes: each code is written at the first window it begins, then the gaps
// behind it are filled. The sentinel marks empty slots, so it must differ from every code value.
// On failure slots stays null and ok() is false.
RstDecodeHuffmanLUT::RstDecodeHuffmanLUT(int32_t n, const RstHuffmanTable& table, int32_t sentinel)
    : bits(n), slots(nullptr) {
  // Checked in 64 bits before the casts to int16_t below, which would otherwise silently change a
  // value.
  auto fits = [](int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
  bool representable = fits(sentinel);
  for (const RstHuffmanCode& e : table.entries()) representable = representable && fits(e.value) && fits(e.length);
  if (!representable) {
    rst_report(-2, rst_where_made<RstDecodeHuffmanLUT::kReport>);
    return;
  }
  size_t count = size_t{1} << n;
  slots = static_cast<Slot*>(rst_malloc(count * sizeof(Slot)));
  if (!slots) {
    rst_report(-1, rst_where_made<RstDecodeHuffmanLUT::kReport>);
    return;
  }
  for (size_t i = 0; i < count; ++i) slots[i] = {0, static_cast<int16_t>(sentinel)};
  // Each code marks the first slot of its window range.
  for (const RstHuffmanCode& e : table.entries()) {
    int32_t d = static_cast<int32_t>(e.length);
    if (d <= 0) continue;
    // Aligns the code with the top of the window: with n = 7, code 011 of length 3 goes to slot 3
    // << 4 = 48. A code longer than the window is filed under its first n bits but keeps its full
    // length.
    uint32_t slot = d > n ? e.code >> (d - n) : e.code << (n - d);
    if (slot < count) slots[slot] = {static_cast<int16_t>(d), static_cast<int16_t>(e.value)};
  }
  // Then every empty slot whose window begins with a shorter code takes it.
  int32_t rem_len = 0, rem_value = sentinel;
  uint32_t rem_index = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Slot& s = slots[i];
    if (s.value != sentinel) {
      // Only a code shorter than the window covers further slots; one of full length owns just
      // this one.
      if (s.length < n) {
        rem_len = s.length;
        rem_value = s.value;
        rem_index = i;
      }
      continue;
    }
    uint32_t low = static_cast<uint32_t>(n - rem_len);
    uint32_t masked = low >= 32 ? 0 : (i >> low) << low;
    // Clearing the bits below the remembered code must give its first slot. For the code at 48
    // with length 3, slots 49 to 63 mask to 48 and take it, while 64 masks to 64 and stays empty.
    // Before any code is met, the length is 0 and the slot is rewritten as {0, sentinel}.
    if (masked == rem_index) s = {static_cast<int16_t>(rem_len), static_cast<int16_t>(rem_value)};
  }
}

RstDecodeHuffmanLUT::~RstDecodeHuffmanLUT() { rst_free(slots); }

RstHuffmanMinMaxCodeTable::RstHuffmanMinMaxCodeTable(const RstHuffmanTable& table) {
  const std::vector<uint8_t>& counts = table.bits();
  // No counts is not an error: ok stays true, so a table built entry by entry can still become a
  // decode table.
  if (counts.empty()) return;
  try {
    // A simulated failure throws what resize() would, so both take the same path.
    if (RstAllocFault::next_fails()) throw std::bad_alloc();
    ranges.resize(counts.size());
  } catch (const std::bad_alloc&) {
    ok = false;
    rst_report(-1, rst_where_made<RstHuffmanMinMaxCodeTable::kReport>);
    return;
  }
  // Canonical codes: the first code of each length follows the last code
  // of the length before, doubled.
  int32_t code = 0;
  for (size_t l = 0; l < counts.size(); ++l) {
    if (counts[l] == 0) {
      // A minimum above the maximum makes the range empty, so no code can match it.
      ranges[l] = {0, -1};
    } else {
      ranges[l] = {code, code + counts[l] - 1};
    }
    // Runs for unused lengths too, since each step adds one bit. Counts 0, 1, 2 give the ranges
    // {0, -1}, {0, 0} and {2, 3}.
    code = (code + counts[l]) << 1;
  }
}

// The base copy must be complete before create_lut, which reads the entries through *this. Its
// result can be ignored here because ok() tests lut_.
RstDecodeHuffmanTable::RstDecodeHuffmanTable(const RstHuffmanTable& table, int32_t bits, int32_t sentinel)
    : RstHuffmanTable(table), min_max(table) {
  create_lut(bits, sentinel);
}

RstDecodeHuffmanTable::~RstDecodeHuffmanTable() {
  if (!lut_borrowed_) delete lut_;
}

bool RstDecodeHuffmanTable::create_lut(int32_t bits, int32_t sentinel) {
  // Keeps the shifts in the array's constructor in range and limits it to 65536 slots.
  if (bits <= 0 || bits > 16) {
    rst_report(-2, rst_where<kReport, "create_lut()">);
    return false;
  }
  if (!lut_borrowed_) delete lut_;
  lut_ = nullptr;
  lut_borrowed_ = false;
  RstDecodeHuffmanLUT* made = rst_new<RstDecodeHuffmanLUT>(bits, *this, sentinel);
  // Covers both a failed allocation of the object and an object left without slots; deleting null
  // is harmless.
  if (!made || !made->ok()) {
    delete made;
    rst_report(-1, rst_where<kReport, "create_lut()">);
    return false;
  }
  lut_ = made;
  return true;
}

// The lookup window is 7 bits, so the array has 128 slots. The sentinel counts only in the call
// that builds the table, so all users of this getter must agree on it.
RstCountedPtr<RstDecodeHuffmanTable>& RstDecodeCCITTBWTables::mode_huffman_table(int32_t sentinel) {
  static RstCountedPtr<RstDecodeHuffmanTable> table;
  return decode_table(table, &RstCCITTBWTables::mr_mode_table, RST_CCITT_MODE_LOOKUP_BITS, sentinel,
                      rst_where<kReport, "mode_huffman_table()">);
}

RstCountedPtr<RstDecodeHuffmanTable>& RstDecodeCCITTBWTables::black_huffman_table(int32_t sentinel) {
  static RstCountedPtr<RstDecodeHuffmanTable> table;
  return decode_table(table, &RstCCITTBWTables::mh_black_table, RST_CCITT_BLACK_LOOKUP_BITS, sentinel,
                      rst_where<kReport, "black_huffman_table()">);
}

// A 12-bit window gives 4096 slots of four bytes, 16 KB.
RstCountedPtr<RstDecodeHuffmanTable>& RstDecodeCCITTBWTables::white_huffman_table(int32_t sentinel) {
  static RstCountedPtr<RstDecodeHuffmanTable> table;
  return decode_table(table, &RstCCITTBWTables::mh_white_table, RST_CCITT_WHITE_LOOKUP_BITS, sentinel,
                      rst_where<kReport, "white_huffman_table()">);
}
