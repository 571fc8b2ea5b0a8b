// The bilevel code tables: contents, lookup arrays against a brute-force
// prefix search, once-only building under threads and after a failure, and
// the T.4 codes proven against libtiff's decoder.
#include "raster/codecs/ccitt/rst_ccitt_bw_tables.h"

#include <tiffio.h>

#include <array>
#include <random>
#include <thread>

#include "../ccitt_support.h"
#include "raster/codecs/ccitt/rst_ccitt_codes.h"
#include "raster/core/base/rst_alloc.h"
#include "../tiff_peer.h"
#include "support/alloc_failure.h"

namespace {

TEST(CCITTTables, ContentsOfTheThreeTables) {
  const RstHuffmanTable& white = *RstCCITTBWTables::mh_white_table();
  const RstHuffmanTable& black = *RstCCITTBWTables::mh_black_table();
  const RstHuffmanTable& mode = *RstCCITTBWTables::mr_mode_table();
  // 105 entries per colour are the 64 terminating codes 0 to 63, 27 make-up codes 64 to 1728, 13
  // extended make-up codes 1792 to 2560, and the EOL stored under value -1000.
  EXPECT_EQ(white.entry_count(), 105);
  EXPECT_EQ(black.entry_count(), 105);
  EXPECT_EQ(mode.entry_count(), 9);
  // The index size is the largest value plus one, 2560 + 1 here and 5 + 1 for the modes, so
  // negative values such as -1000 or -3 do not count towards it.
  EXPECT_EQ(white.value_index_size(), 2561);
  EXPECT_EQ(mode.value_index_size(), 6);
  for (const RstHuffmanTable* t : {&white, &black}) {
    const RstHuffmanCode& e2560 = t->entries()[static_cast<size_t>(t->position_of(2560))];
    EXPECT_EQ(e2560.code, 0b000000011111u);
    EXPECT_EQ(e2560.length, 12u);
    const RstHuffmanCode& eol = t->entries()[static_cast<size_t>(t->position_of(-1000))];
    // Code 1 with length 12 is eleven zeros and a one; the length has to be checked too, since the
    // number alone drops the leading zeros.
    EXPECT_EQ(eol.code, 1u);
    EXPECT_EQ(eol.length, 12u);
  }
  // Entry i holds value i - 3. The mode coverage check in the last test names its counters by the
  // same rule.
  const int32_t values[9] = {-3, -2, -1, 0, 1, 2, 3, 4, 5};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(mode.entries()[static_cast<size_t>(i)].value, values[i]);
}

// Every slot of every lookup array against a search for the entry whose
// code is a prefix of the slot's window.
TEST(CCITTTables, LookupSlotsEqualPrefixSearch) {
  struct Case {
    RstCountedPtr<RstDecodeHuffmanTable>& (*getter)(int32_t);
    int32_t bits;
  };
  // The window is as wide as the longest code to be resolved in one lookup: 7 bits for the modes,
  // 13 for black and 12 for white.
  const Case cases[] = {{&RstDecodeCCITTBWTables::mode_huffman_table, 7},
                        {&RstDecodeCCITTBWTables::black_huffman_table, 13},
                        {&RstDecodeCCITTBWTables::white_huffman_table, 12}};
  for (const Case& c : cases) {
    const RstDecodeHuffmanTable& t = *c.getter(-9999);
    ASSERT_NE(t.lut(), nullptr);
    ASSERT_EQ(t.lut()->bits, c.bits);
    EXPECT_TRUE(t.min_max.ranges.empty());
    for (uint32_t w = 0; w < (1u << c.bits); ++w) {
      // These starting values are also the expected slot when no code matches: length 0 and the
      // sentinel passed to the getter.
      int32_t len = 0, value = -9999;
      for (const RstHuffmanCode& e : t.entries())
        if (static_cast<int32_t>(e.length) <= c.bits && (w >> (c.bits - static_cast<int32_t>(e.length))) == e.code) {
          // A length already set means an earlier entry matched the same window, so the codes
          // would not be prefix-free and the slot would be ambiguous.
          EXPECT_EQ(len, 0) << "two codes prefix window " << w;
          len = static_cast<int32_t>(e.length);
          value = e.value;
        }
      ASSERT_EQ(t.lut()->slots[w].length, len) << "bits " << c.bits << " slot " << w;
      ASSERT_EQ(t.lut()->slots[w].value, value) << "bits " << c.bits << " slot " << w;
    }
  }
  // The slots from here on are fixed by hand, independent of the search above. Windows 64 to 127
  // all start with a 1 bit, which is the whole code of mode 0.
  const auto* mode = RstDecodeCCITTBWTables::mode_huffman_table(-9999)->lut();
  for (int s = 64; s < 128; ++s) EXPECT_EQ(mode->slots[s].value, 0);
  const auto* white = RstDecodeCCITTBWTables::white_huffman_table(-9999)->lut();
  EXPECT_EQ(white->slots[1].length, 12);
  EXPECT_EQ(white->slots[1].value, -1000);
  // The 12-bit EOL leaves one free bit in a 13-bit window, so it fills both slots 2 and 3, while
  // the all-zero window matches no code and keeps the sentinel.
  const auto* black = RstDecodeCCITTBWTables::black_huffman_table(-9999)->lut();
  EXPECT_EQ(black->slots[2].value, -1000);
  EXPECT_EQ(black->slots[3].value, -1000);
  EXPECT_EQ(black->slots[0].value, -9999);
}

TEST(CCITTTables, SecondGetterCallKeepsTheFirstTableAndCreateLutChecksBits) {
  RstDecodeHuffmanTable* first = RstDecodeCCITTBWTables::white_huffman_table(-9999).get();
  // The sentinel counts in the call that builds the shared table; a later call with -1 gets the
  // same object, with -9999 still in its empty slots.
  EXPECT_EQ(RstDecodeCCITTBWTables::white_huffman_table(-1).get(), first);
  EXPECT_EQ(first->lut()->slots[0].value, -9999);

  // A private table is used because the calls below replace its lookup array, which would disturb
  // the shared one.
  RstDecodeHuffmanTable own(*RstCCITTBWTables::mr_mode_table(), 7, -7);
  const RstDecodeHuffmanLUT* before = own.lut();
  ReportLog log;
  for (int32_t bits : {0, 17}) {
    log.reports.clear();
    EXPECT_FALSE(own.create_lut(bits, -7));
    EXPECT_TRUE(log.has(-2, "RstDecodeHuffmanTable::create_lut()"));
    // A refused bit count must leave the earlier array in place, so the pointer is compared and
    // not just the contents.
    EXPECT_EQ(own.lut(), before);
  }
  // Nine bits is wider than the 7 used before; the rebuilt array takes the new width and the
  // sentinel is written again.
  EXPECT_TRUE(own.create_lut(9, -7));
  EXPECT_EQ(own.lut()->bits, 9);
  EXPECT_EQ(own.lut()->slots[0].value, -7);
  // Slots hold 16-bit values: a sentinel beyond them is refused, not cut.
  for (int32_t sentinel : {40000, -40000}) {
    log.reports.clear();
    EXPECT_FALSE(own.create_lut(7, sentinel));
    EXPECT_TRUE(log.has(-2, "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()"));
    // Here the table itself is no longer ok, so a caller has to test ok() or the result before
    // using it.
    EXPECT_FALSE(own.ok());
  }
}

// Run alone (ctest runs each case of this suite in its own process), the first calls
// happen here, from eight threads at once.
TEST(CCITTTables, EightThreadsBuildEachTableOnce) {
  // The build counter covers the whole process, so a table built by an earlier test would leave no
  // first call to race for.
  if (RstCCITTBWTables::builds() != 0) GTEST_SKIP() << "tables already built in this process";
  std::vector<std::thread> threads;
  // The vector has its full size before any thread starts and each thread writes just its own
  // element, so no lock is needed; the joins come before the first read.
  std::vector<std::array<void*, 6>> seen(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([i, &seen] {
      seen[static_cast<size_t>(i)] = {RstCCITTBWTables::mh_white_table().get(),
                                      RstCCITTBWTables::mh_black_table().get(),
                                      RstCCITTBWTables::mr_mode_table().get(),
                                      RstDecodeCCITTBWTables::mode_huffman_table(-9999).get(),
                                      RstDecodeCCITTBWTables::black_huffman_table(-9999).get(),
                                      RstDecodeCCITTBWTables::white_huffman_table(-9999).get()};
    });
  for (auto& t : threads) t.join();
  // Eight threads make 48 getter calls, but three code tables and three decoding tables give six
  // builds.
  EXPECT_EQ(RstCCITTBWTables::builds(), 6);
  for (const auto& s : seen) {
    EXPECT_EQ(s, seen[0]);
    for (void* p : s) EXPECT_NE(p, nullptr);
  }
}

TEST(CCITTTables, FailedBuildReportsAndTheNextCallBuilds) {
  // A table that already exists needs no allocation, so the injected failure would have nothing to
  // hit.
  if (RstCCITTBWTables::builds() != 0) GTEST_SKIP() << "tables already built in this process";
  ReportLog log;
  EXPECT_TRUE(pk::test::fail_allocation(1, [] { EXPECT_FALSE(RstCCITTBWTables::mh_black_table()); }));
  EXPECT_TRUE(log.has(-1, "RstCCITTBWTables::mh_black_table()"));
  // The failure must not be remembered: the same getter, called again with memory available,
  // builds the full table.
  EXPECT_TRUE(RstCCITTBWTables::mh_black_table());
  EXPECT_EQ(RstCCITTBWTables::mh_black_table()->entry_count(), 105);

  log.reports.clear();
  // The black code table was built just above, so the first allocation to fail now belongs to the
  // decoding table, and the report carries that getter's name.
  EXPECT_TRUE(pk::test::fail_allocation(1, [] { EXPECT_FALSE(RstDecodeCCITTBWTables::black_huffman_table(-9999)); }));
  EXPECT_TRUE(log.has(-1, "RstDecodeCCITTBWTables::black_huffman_table()"));
  ASSERT_TRUE(RstDecodeCCITTBWTables::black_huffman_table(-9999));
  EXPECT_EQ(RstDecodeCCITTBWTables::black_huffman_table(-9999)->lut()->bits, 13);
}

// For each colour, every run length 0 to 2560 and longer runs up to 7000, one
// line of Compression 2 code written from our entries: libtiff decodes each
// line to exactly the row, and so do we.
TEST(CCITTTables, EveryRunLengthDecodesInLibtiff) {
  TiffPeer* peer = TiffPeer::get();
  ASSERT_NE(peer, nullptr) << "libtiff not loadable";
  TempDir dir;
  // The width leaves room for the longest run in both layouts: 7000 white then 10 black, or 3
  // white, 7000 black and 7 white.
  const int32_t width = 7010;
  std::vector<int32_t> lengths;
  for (int32_t l = 0; l <= 2560; ++l) lengths.push_back(l);
  // These lengths sit around the points where 2560 must be repeated or another make-up code joins
  // in: 2623 is 2560 + 63, 2624 is 2560 + 64 + 0, and 5184 is 2560 twice, then 64 and 0.
  for (int32_t l : {2561, 2623, 2624, 2625, 3000, 4000, 5120, 5184, 5185, 6999, 7000}) lengths.push_back(l);
  for (bool black : {false, true}) {
    std::vector<Runs> lines;
    BitWriter w;
    for (int32_t l : lengths) {
      Runs r;
      if (!black) {
        // Runs are inclusive first and last black pixels. For l = 0 the line still begins with a
        // white run of length 0, because coded lines start with white.
        r = {{l, width - 1}};
        put_run(w, false, l);
        put_run(w, true, width - l);
      } else {
        // A black run of 0 paints nothing, so the expected list stays empty although the code
        // holds white 3, black 0 and white 7007.
        if (l > 0) r = {{3, 3 + l - 1}};
        put_run(w, false, 3);
        put_run(w, true, l);
        put_run(w, false, width - 3 - l);
      }
      // Compression 2 has no EOL to resynchronise on; each row starts on a byte boundary.
      w.align();
      lines.push_back(r);
    }
    std::string path = dir.file(black ? "black.tif" : "white.tif");
    ASSERT_TRUE(peer->write_raw(path, width, static_cast<uint32_t>(lines.size()), COMPRESSION_CCITTRLE, 0, w.bytes));
    std::vector<uint8_t> rows;
    ASSERT_TRUE(peer->read_decoded(path, rows));
    std::vector<uint8_t> expected = paint_rows(lines, width);
    ASSERT_EQ(rows.size(), expected.size());
    size_t row_bytes = (width + 7) / 8;
    for (size_t i = 0; i < lengths.size(); ++i)
      ASSERT_TRUE(std::equal(expected.begin() + static_cast<long>(i * row_bytes),
                             expected.begin() + static_cast<long>((i + 1) * row_bytes),
                             rows.begin() + static_cast<long>(i * row_bytes)))
          << (black ? "black" : "white") << " run " << lengths[i];

    RstMHOption compression2(0, 0, 0, 0, 1);
    Decoded d = decode_ccitt(w.bytes, 1, width, static_cast<int32_t>(lines.size()), &compression2);
    EXPECT_TRUE(d.invariants) << d.violation;
    ASSERT_EQ(d.lines.size(), lines.size());
    // Comparing run lists is stricter than comparing pixels: the zero-length black run must vanish
    // and the white runs around it must merge.
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(d.lines[i], lines[i]) << "run " << lengths[i];
  }
}

// Random pages coded in T.6 by the test coder with our mode entries: every
// one of the nine mode codes is used, libtiff decodes the rows, and so do we.
TEST(CCITTTables, NineModeCodesDecodeInLibtiff) {
  TiffPeer* peer = TiffPeer::get();
  ASSERT_NE(peer, nullptr);
  TempDir dir;
  std::mt19937 rng(5);
  // 97 pixels take 13 bytes and use one bit of the last, so the rows end in seven padding bits.
  const int32_t width = 97;
  std::vector<Runs> lines;
  for (int i = 0; i < 60; ++i) {
    std::vector<uint8_t> row((width + 7) / 8);
    if (i % 2 == 0 || lines.empty()) {
      for (auto& b : row) {
        // Two draws ANDed: about a quarter of the bits set.
        const uint32_t a = rng();
        b = static_cast<uint8_t>(a & rng());
      }
    } else {
      // A shifted, lightly edited copy of the line above: vertical and
      // pass modes.
      row = paint_row(lines.back(), width);
      // Shifts run from -3 to 3, the range the vertical modes can express, so edges land within
      // reach of those in the line above.
      int shift = static_cast<int>(rng() % 7) - 3;
      std::vector<uint8_t> moved((width + 7) / 8);
      for (int32_t x = 0; x < width; ++x) {
        // Pixel x comes from x - shift: with shift 2, pixel 5 copies pixel 3. Sources outside the
        // line leave the pixel white.
        int32_t s = x - shift;
        if (s >= 0 && s < width && (row[s / 8] & (0x80 >> (s % 8))))
          moved[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      row = moved;
      // Flipping bits in one random byte adds or removes runs, so the line is not a pure shift of
      // the one above.
      row[rng() % row.size()] ^= static_cast<uint8_t>(rng());
    }
    lines.push_back(naive_runs(row.data(), width));
  }
  int32_t counts[9] = {};
  std::vector<uint8_t> code = encode_mmr(lines, width, true, counts);
  // Without this check a mode that the pages never produce would go untested while the decoding
  // comparisons still passed.
  for (int i = 0; i < 9; ++i) EXPECT_GT(counts[i], 0) << "mode value " << i - 3 << " never used";
  std::string path = dir.file("modes.tif");
  ASSERT_TRUE(peer->write_raw(path, width, static_cast<uint32_t>(lines.size()), COMPRESSION_CCITTFAX4, 0, code));
  std::vector<uint8_t> rows;
  ASSERT_TRUE(peer->read_decoded(path, rows));
  EXPECT_EQ(rows, paint_rows(lines, width));
  Decoded d = decode_ccitt(code, 3, width, static_cast<int32_t>(lines.size()), nullptr);
  EXPECT_TRUE(d.invariants) << d.violation;
  EXPECT_EQ(d.lines, lines);
}

}  // namespace
