// Pages that cannot be read whole, through the decode_page harness: TIFF
// files cut inside their strip data, and a strip whose byte count is 0. The
// rows decoded before the cut are delivered, equal to tifftopnm's reading of
// the same bytes; the page is full size; and the harness says the page is
// incomplete in one line and ends with exit code 3. The preview's renderer
// (render_page) ends such a page as the harness does.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "page_support.h"
#include "pnm_support.h"
#include "tests/support/simple_command.h"

namespace {

uint32_t le(const std::vector<uint8_t>& f, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | f[at + size_t(i)];
  return v;
}
void put_le(std::vector<uint8_t>& f, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The little-endian one-page TIFF file `f` (libtiff writes the IFD after the
// data) with its IFD and the values it points at moved to the front, so that
// cutting the file cuts strip data only.
std::vector<uint8_t> ifd_first(const std::vector<uint8_t>& f) {
  static const int type_size[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  uint32_t ifd = le(f, 4, 4);
  uint32_t n = le(f, ifd, 2);
  size_t ext_start = 8 + 2 + 12 * size_t(n) + 4;
  std::vector<uint8_t> entries(f.begin() + ifd, f.begin() + ifd + 2 + 12 * n), ext;
  entries.insert(entries.end(), 4, 0);  // no next IFD
  struct Moved {
    size_t entry, at;
  };
  std::vector<Moved> offsets;  // where each StripOffsets value now lies (in entries or ext)
  size_t strip_offsets_entry = SIZE_MAX, strip_offsets_size = 0, strip_offsets_count = 0;
  bool strip_offsets_ext = false;
  for (uint32_t i = 0; i < n; ++i) {
    size_t e = 2 + 12 * size_t(i);
    uint32_t tag = le(entries, e, 2), type = le(entries, e + 2, 2), count = le(entries, e + 4, 4);
    size_t bytes = size_t(count) * size_t(type < 13 ? type_size[type] : 1);
    if (bytes > 4) {
      uint32_t old = le(entries, e + 8, 4);
      put_le(entries, e + 8, uint32_t(ext_start + ext.size()), 4);
      if (tag == 273) strip_offsets_entry = ext.size(), strip_offsets_ext = true;
      ext.insert(ext.end(), f.begin() + old, f.begin() + old + long(bytes));
      if (ext.size() % 2) ext.push_back(0);
    } else if (tag == 273) {
      strip_offsets_entry = e + 8;
    }
    if (tag == 273) strip_offsets_size = size_t(type_size[type]), strip_offsets_count = count;
  }
  uint32_t shift = uint32_t(ext_start + ext.size() - 8);
  std::vector<uint8_t>& holder = strip_offsets_ext ? ext : entries;
  for (size_t k = 0; k < strip_offsets_count; ++k) {
    size_t at = strip_offsets_entry + k * strip_offsets_size;
    int size = int(strip_offsets_size);
    put_le(holder, at, le(holder, at, size) + shift, size);
  }
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  out.insert(out.end(), entries.begin(), entries.end());
  out.insert(out.end(), ext.begin(), ext.end());
  out.insert(out.end(), f.begin() + 8, f.end());
  return out;
}

// The values of a LONG or SHORT tag of the first IFD of little-endian `f`.
std::vector<uint32_t> tag_values(const std::vector<uint8_t>& f, uint32_t tag) {
  uint32_t ifd = le(f, 4, 4), n = le(f, ifd, 2);
  for (uint32_t i = 0; i < n; ++i) {
    size_t e = ifd + 2 + 12 * size_t(i);
    if (le(f, e, 2) != tag) continue;
    int size = le(f, e + 2, 2) == 3 ? 2 : 4;
    uint32_t count = le(f, e + 4, 4);
    size_t at = size_t(count) * size_t(size) <= 4 ? e + 8 : le(f, e + 8, 4);
    std::vector<uint32_t> values;
    for (uint32_t k = 0; k < count; ++k) values.push_back(le(f, at + size_t(k) * size_t(size), size));
    return values;
  }
  return {};
}

// Sets value k of the LONG or SHORT tag `tag` of the first IFD of
// little-endian `f`.
void put_tag_value(std::vector<uint8_t>& f, uint32_t tag, uint32_t k, uint32_t v) {
  uint32_t ifd = le(f, 4, 4), n = le(f, ifd, 2);
  for (uint32_t i = 0; i < n; ++i) {
    size_t e = ifd + 2 + 12 * size_t(i);
    if (le(f, e, 2) != tag) continue;
    const int size = le(f, e + 2, 2) == 3 ? 2 : 4;
    const size_t at = le(f, e + 4, 4) * uint32_t(size) <= 4 ? e + 8 : le(f, e + 8, 4);
    put_le(f, at + size_t(k) * size_t(size), v, size);
  }
}

class IncompletePages : public PageTest {
 protected:
  void SetUp() override { dir = temp_dir(); }
  void TearDown() override { run("rm -rf " + dir); }
  std::string at(const std::string& name) const { return dir + "/" + name; }
  bool sh(const std::string& command) { return run("cd " + dir + " && (" + command + ") >/dev/null 2>&1"); }
  // The harness's exit code on page 1 of `name`, its stderr in `said`.
  int harness(const std::string& name, std::string& said) {
    std::remove(at("got.pnm").c_str());
    int rc =
        pk::test::System((harness_path() + " " + at(name) + " 1 " + at("got.pnm") + " 2>" + at("err.txt")).c_str());
    std::vector<uint8_t> err = file_bytes(at("err.txt"));
    said.assign(err.begin(), err.end());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string dir;
};

// ImageMagick thresholds a page to black and white in a PGM and pgmtopbm
// packs its bits: ImageMagick's own PBM writer would quantize the two grays
// again, a second or more, for the same bytes.
#define PACK_BITS "pgmtopbm -threshold -value 0.5"

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(IncompletePages, CutFilesDeliverTheRowsBeforeTheCut) {
  ASSERT_TRUE(
      sh("convert rose: -resize 160x120! -depth 8 rgb.ppm && convert rgb.ppm -colorspace Gray -depth 8 "
         "gray.pgm && convert gray.pgm -threshold 50% t.pgm && " PACK_BITS " t.pgm > bilevel.pbm"));
  // Bilevel pages min-is-white, as fax codings are read.
  const int made = run_side_by_side(
      dir, {"convert rgb.ppm rgb.tif", "convert gray.pgm gray.tif", "pnmtotiff -miniswhite bilevel.pbm > bilevel.tif"});
  ASSERT_EQ(made, -1);
  struct Case {
    const char* name;
    const char* command;  // writes peer<its index>.tif
  } cases[] = {
      {"raw RGB", "tiffcp -c none -r 16 rgb.tif peer0.tif"},
      {"LZW gray", "tiffcp -c lzw -r 16 gray.tif peer1.tif"},
      {"PackBits gray", "tiffcp -c packbits -r 8 gray.tif peer2.tif"},
      {"G4 bilevel", "tiffcp -c g4 -r 40 bilevel.tif peer3.tif"},
      {"G3 bilevel", "tiffcp -c g3:2d -r 40 bilevel.tif peer4.tif"},
  };
  std::string copies;
  for (const Case& c : cases) copies += std::string(copies.empty() ? "" : " && ") + c.command;
  ASSERT_TRUE(sh(copies)) << copies;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::vector<uint8_t> whole = ifd_first(file_bytes(at("peer" + std::to_string(i) + ".tif")));
    write_bytes(at("whole.tif"), whole);
    std::string said;
    ASSERT_EQ(harness("whole.tif", said), 0) << c.name << ": " << said;
    Pnm full;
    ASSERT_TRUE(read_pnm(at("got.pnm"), full));
    // tifftopnm reads the whole file as we do.
    ASSERT_TRUE(sh("tifftopnm whole.tif > peer_whole.pnm")) << c.name;
    Pnm peer_whole;
    ASSERT_TRUE(read_pnm(at("peer_whole.pnm"), peer_whole));
    ASSERT_EQ(peer_whole.data, full.data) << c.name << ": the whole file reads as tifftopnm reads it";
    size_t row_bytes = full.data.size() / full.height;
    // The strips' bytes, first to last.
    std::vector<uint32_t> offsets = tag_values(whole, 273), counts = tag_values(whole, 279);
    ASSERT_EQ(offsets.size(), counts.size());
    ASSERT_GT(offsets.size(), 2u);
    size_t data_start = offsets.front(), data_end = size_t(offsets.back()) + counts.back();
    for (int percent : {35, 70}) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(percent) + "%");
      size_t cut = data_start + (data_end - data_start) * size_t(percent) / 100;
      write_bytes(at("cut.tif"), std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
      EXPECT_EQ(harness("cut.tif", said), 3) << said;
      EXPECT_EQ(count_of(said, "page incomplete"), 1u) << said;
      // Each warning once, not once a row.
      EXPECT_LE(count_of(said, "warning"), 4u) << said;
      Pnm got, peer;
      ASSERT_TRUE(read_pnm(at("got.pnm"), got));
      EXPECT_EQ(got.height, full.height);
      EXPECT_EQ(got.data.size(), full.data.size());
      // tifftopnm writes the whole page, the strips it could not read
      // blank: the rows it read are those up to its first difference from
      // its reading of the whole file. Those are ours too, and ours go on
      // to the cut.
      sh("tifftopnm cut.tif > peer.pnm");
      ASSERT_TRUE(read_pnm(at("peer.pnm"), peer));
      auto same_rows = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t y = 0;
        while ((y + 1) * row_bytes <= std::min(a.size(), b.size()) &&
               std::equal(a.begin() + long(y * row_bytes), a.begin() + long((y + 1) * row_bytes),
                          b.begin() + long(y * row_bytes)))
          ++y;
        return y;
      };
      size_t peer_rows = same_rows(peer.data, full.data), our_rows = same_rows(got.data, full.data);
      EXPECT_GT(peer_rows, 0u);
      EXPECT_LT(our_rows, size_t(full.height));
      EXPECT_GE(our_rows, peer_rows);
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

// One strip of a three-strip page damaged: zeroed whole, overwritten from a
// known row (zeros in G4, which T.6 has no code for; 0xFF in LZW), or cut
// short by its byte count. The rows before the damage are tifftopnm's reading
// of the undamaged file, the rows of the strip from the damaged row on are
// paper (not what a decoder made of the bad code), the strips after it are
// read again, and the page is named incomplete. A G4 strip may lose rows
// before the damaged one too, never a row after it as written.
TEST_F(IncompletePages, DamagedStripLosesItsRowsFromTheBadRowOn) {
  ASSERT_TRUE(sh("convert rose: -resize 160x96! -colorspace Gray -threshold 50% -depth 8 t.pgm && " PACK_BITS
                 " t.pgm > page.pbm && "
                 "convert rose: -resize 160x96! -colorspace Gray -depth 8 gray.pgm"));
  const int rows_per_strip = 32, damaged_strip = 1, row_in_strip = 9;
  struct Coding {
    const char* name;
    const char* make;    // page.tif from the page
    const char* prefix;  // part.tif of the rows in part.pnm, one strip; none: no known row
    uint8_t fill;        // what the code is overwritten with from the known row
  } codings[] = {
      {"G4", "pnmtotiff -g4 -rowsperstrip 32 page.pbm > page.tif",
       "pnmtotiff -g4 -rowsperstrip 999 part.pnm > part.tif", 0x00},
      {"G3", "pnmtotiff -g3 -2d -rowsperstrip 32 page.pbm > page.tif", nullptr, 0},
      {"LZW", "pnmtotiff -lzw -rowsperstrip 32 gray.pgm > page.tif",
       "pnmtotiff -lzw -rowsperstrip 999 part.pnm > part.tif", 0xFF},
  };
  enum Damage { zeroed, from_row, cut };
  for (const Coding& c : codings) {
    ASSERT_TRUE(sh(c.make)) << c.name;
    std::vector<uint8_t> file = file_bytes(at("page.tif"));
    ASSERT_EQ(le(file, 0, 2), 0x4949u) << "pnmtotiff writes the host's byte order";
    std::vector<uint32_t> offsets = tag_values(file, 273), counts = tag_values(file, 279);
    ASSERT_EQ(offsets.size(), 3u) << c.name;
    ASSERT_TRUE(sh("tifftopnm page.tif > whole.pnm"));
    Pnm whole;
    ASSERT_TRUE(read_pnm(at("whole.pnm"), whole));
    const size_t row_bytes = whole.data.size() / size_t(whole.height);
    const uint32_t start = offsets[damaged_strip], count = counts[damaged_strip];
    for (Damage damage : {zeroed, from_row, cut}) {
      // Zeros are LZW code (literal zero bytes) and read as such.
      if ((damage == from_row && !c.prefix) || (damage == zeroed && c.fill == 0xFF)) continue;
      SCOPED_TRACE(std::string(c.name) + (damage == zeroed ? " zeroed" : damage == cut ? " cut" : " from a row"));
      std::vector<uint8_t> bad = file;
      int first_lost = damaged_strip * rows_per_strip;
      if (damage == zeroed) {
        std::fill(bad.begin() + start, bad.begin() + start + count, 0);
      } else if (damage == cut) {
        // The strip's byte count says half its code: the rows it held on.
        put_tag_value(bad, 279, damaged_strip, count / 2);
        first_lost = -1;
      } else {
        // The code of the strip's first rows is a prefix of the strip's
        // code: the first byte where they part lies in the known row.
        const int top = damaged_strip * rows_per_strip;
        ASSERT_TRUE(sh("pamcut -top " + std::to_string(top) + " -height " + std::to_string(row_in_strip) +
                       (c.fill ? " gray.pgm" : " page.pbm") + " > part.pnm && " + c.prefix));
        std::vector<uint8_t> part = file_bytes(at("part.tif"));
        const uint32_t part_start = tag_values(part, 273).at(0);
        size_t same = 0;
        while (same < count && part_start + same < part.size() && part[part_start + same] == file[start + same]) ++same;
        ASSERT_LT(same + 8, count);
        std::fill(bad.begin() + long(start + same + 1), bad.begin() + long(start) + long(count), c.fill);
        first_lost = top + row_in_strip;
      }
      write_bytes(at("bad.tif"), bad);
      std::string said;
      ASSERT_EQ(harness("bad.tif", said), 3) << said;
      EXPECT_EQ(count_of(said, "page incomplete"), 1u) << said;
      EXPECT_NE(said.find("warning 5:"), std::string::npos) << "the strip after is read again: " << said;
      Pnm got;
      ASSERT_TRUE(read_pnm(at("got.pnm"), got));
      ASSERT_EQ(got.data.size(), whole.data.size());
      const std::vector<uint8_t> paper = got.data.size() && got.kind == "P4" ? std::vector<uint8_t>(row_bytes, 0)
                                                                             : std::vector<uint8_t>(row_bytes, 0xFF);
      auto row = [&](const Pnm& p, int y) {
        return std::vector<uint8_t>(p.data.begin() + long(size_t(y) * row_bytes),
                                    p.data.begin() + long(size_t(y + 1) * row_bytes));
      };
      const int strip_start = damaged_strip * rows_per_strip, strip_end = strip_start + rows_per_strip;
      // A G4 strip is decoded up to 32 lines ahead of the row delivered,
      // as its damage is often found lines after the row it spoils: the
      // rows lost may begin that far before the damaged row.
      const bool ahead = std::string(c.name) == "G4";
      if (first_lost < 0 || ahead) {
        // The rows before the first paper row are as written.
        const int damaged_row = first_lost;
        first_lost = strip_start;
        while (first_lost < strip_end && row(got, first_lost) == row(whole, first_lost)) ++first_lost;
        if (damaged_row >= 0) {
          EXPECT_LE(first_lost, damaged_row);
          EXPECT_GE(first_lost, damaged_row - 32);
        }
        if (!ahead) {
          EXPECT_GT(first_lost, strip_start);
        }
        EXPECT_LT(first_lost, strip_end);
      }
      for (int y = 0; y < whole.height; ++y) {
        if (y >= first_lost && y < strip_end) EXPECT_EQ(row(got, y), paper) << "row " << y << " is lost";
        else EXPECT_EQ(row(got, y), row(whole, y)) << "row " << y << " as written";
      }
    }
  }
}

// Every byte of a three-strip G4 page flipped in turn (each bit inverted).
// T.6 code decodes on for some lines past damage before a code fails, so a
// line is delivered only once the lines after it decoded soundly, and code
// after a strip's last line must be EOFB: no row the page keeps differs
// from tifftopnm's reading of the undamaged file, and every flip that
// changes a row is reported. A flip can also turn code into other valid
// code that decodes to other rows and ends in step; no T.6 rule can see
// that, and the count of such flips is stated.
TEST_F(IncompletePages, FlippedG4BytesLoseEveryRowTheySpoil) {
  ASSERT_TRUE(sh("convert rose: -resize 160x96! -colorspace Gray -threshold 50% -depth 8 t.pgm && " PACK_BITS
                 " t.pgm > page.pbm && "
                 "pnmtotiff -g4 -rowsperstrip 32 page.pbm > page.tif && tifftopnm page.tif > whole.pnm"));
  const std::vector<uint8_t> file = file_bytes(at("page.tif"));
  const std::vector<uint32_t> offsets = tag_values(file, 273), counts = tag_values(file, 279);
  ASSERT_EQ(offsets.size(), 3u);
  Pnm whole;
  ASSERT_TRUE(read_pnm(at("whole.pnm"), whole));
  ASSERT_EQ(whole.kind, "P4");
  const size_t row_bytes = whole.data.size() / size_t(whole.height);
  const std::vector<uint8_t> paper(row_bytes, 0);
  // Every flipped file is written first and the harness reads them all in
  // one run; each is then checked as its own call would be.
  struct Flip {
    size_t strip;
    uint32_t k;
  };
  std::vector<Flip> at_flip;
  std::vector<HarnessCall> calls;
  for (size_t strip = 0; strip < offsets.size(); ++strip) {
    for (uint32_t k = 0; k < counts[strip]; ++k) {
      const std::string n = std::to_string(at_flip.size());
      std::vector<uint8_t> bad = file;
      bad[size_t(offsets[strip]) + k] ^= 0xFF;
      write_bytes(at("bad" + n + ".tif"), bad);
      calls.push_back({at("bad" + n + ".tif") + " 1 " + at("got" + n + ".pnm"), at("err" + n + ".txt")});
      at_flip.push_back({strip, k});
    }
  }
  const std::vector<int> codes = harness_each(dir, calls);
  ASSERT_EQ(codes.size(), calls.size());
  int flips = 0, reported = 0, valid_other_code = 0;
  for (size_t i = 0; i < at_flip.size(); ++i) {
    const std::string n = std::to_string(i);
    SCOPED_TRACE("strip " + std::to_string(at_flip[i].strip) + " byte " + std::to_string(at_flip[i].k));
    const std::vector<uint8_t> err = file_bytes(at("err" + n + ".txt"));
    const std::string said(err.begin(), err.end());
    const int rc = codes[i];
    Pnm got;
    ASSERT_TRUE(read_pnm(at("got" + n + ".pnm"), got)) << said;
    ASSERT_EQ(got.data.size(), whole.data.size());
    ++flips;
    int kept_wrong = 0;
    bool changed = false;
    for (size_t y = 0; y < size_t(whole.height); ++y) {
      const auto from = long(y * row_bytes), to = long((y + 1) * row_bytes);
      const std::vector<uint8_t> row(got.data.begin() + from, got.data.begin() + to);
      if (std::equal(row.begin(), row.end(), whole.data.begin() + from)) continue;
      changed = true;
      if (row != paper) ++kept_wrong;
    }
    const bool incomplete = rc == 3 && count_of(said, "page incomplete") == 1;
    if (incomplete) ++reported;
    if (changed && !incomplete) {
      // Valid code for other rows, ending in step: libtiff reads the
      // same bytes without a word either.
      ++valid_other_code;
      EXPECT_TRUE(sh("tifftopnm bad" + n + ".tif 2>&1 >/dev/null | grep -qv 'writing PBM' && exit 1 || exit 0"));
      continue;
    }
    EXPECT_EQ(kept_wrong, 0) << "rows kept that differ from the undamaged page";
    EXPECT_TRUE(incomplete || !changed) << "a flip that changes rows is reported: " << said;
  }
  // Of 245 flips, 2 give such valid code (where 14 changed rows unreported
  // and 121 were found rows after the first row they spoilt, before the
  // lines were checked and held); flips of a strip's fill bits are damage
  // too, as no coder leaves bits after EOFB.
  EXPECT_LE(valid_other_code, 2);
  EXPECT_EQ(reported + valid_other_code, flips);
}

// The middle one of three JPEG strips is no JPEG stream, so its decoder
// cannot be made: its rows are paper, the strips around it are as the
// undamaged file reads, and the page is named incomplete, where the page used
// to end at that strip.
TEST_F(IncompletePages, StripWhoseDecoderCannotBeMadeLosesOnlyItsRows) {
  ASSERT_TRUE(
      sh("convert rose: -resize 64x48! -colorspace Gray -depth 8 gray.tif && tiffcp -c jpeg -r 16 gray.tif page.tif"));
  std::string said;
  ASSERT_EQ(harness("page.tif", said), 0) << said;
  ASSERT_TRUE(sh("mv got.pnm whole.pnm"));
  std::vector<uint8_t> file = file_bytes(at("page.tif"));
  std::vector<uint32_t> offsets = tag_values(file, 273), counts = tag_values(file, 279);
  ASSERT_EQ(offsets.size(), 3u);
  std::fill(file.begin() + offsets[1], file.begin() + offsets[1] + counts[1], 0);
  write_bytes(at("bad.tif"), file);
  ASSERT_EQ(harness("bad.tif", said), 3) << said;
  EXPECT_EQ(count_of(said, "page incomplete"), 1u) << said;
  EXPECT_NE(said.find("warning 5:"), std::string::npos) << said;
  Pnm got, whole;
  ASSERT_TRUE(read_pnm(at("got.pnm"), got));
  ASSERT_TRUE(read_pnm(at("whole.pnm"), whole));
  ASSERT_EQ(got.data.size(), whole.data.size());
  const size_t row_bytes = whole.data.size() / size_t(whole.height);
  for (int y = 0; y < whole.height; ++y) {
    const auto from = long(size_t(y) * row_bytes), to = long(size_t(y + 1) * row_bytes);
    const std::vector<uint8_t> row(got.data.begin() + from, got.data.begin() + to);
    if (y >= 16 && y < 32) EXPECT_EQ(row, std::vector<uint8_t>(row_bytes, 0xFF)) << "row " << y << " is paper";
    else EXPECT_EQ(row, std::vector<uint8_t>(whole.data.begin() + from, whole.data.begin() + to)) << "row " << y;
  }
}

// A JBIG page whose code stops early: render_page shows the rows decoded and
// paper below them, exactly as the harness delivers the page, turned or not,
// and ends with exit code 3 as the harness does, where it failed the page.
TEST_F(IncompletePages, CutJbigPageRendersAsTheHarnessDecodesIt) {
  ASSERT_TRUE(
      sh("convert -size 200x150 xc:white -fill black -draw 'circle 100,75 160,75' page.pbm && "
         "pbmtojbg page.pbm page.jbg"));
  std::vector<uint8_t> code = file_bytes(at("page.jbg"));
  ASSERT_GT(code.size(), 40u);
  const std::string harness_dir = harness_path().substr(0, harness_path().rfind('/') + 1);
  struct Case {
    size_t percent;
    int angle;  // clockwise
  };
  for (const Case& c : {Case{40, 0}, Case{75, 0}, Case{40, 90}, Case{75, 90}, Case{40, 180}, Case{75, 270}}) {
    SCOPED_TRACE(std::to_string(c.percent) + "% of the code, turned " + std::to_string(c.angle));
    std::vector<uint8_t> cut(code.begin(), code.begin() + long(20 + (code.size() - 20) * c.percent / 100));
    write_bytes(at("cut.tif"), strip_file(page_entries(200, 150, 1, 1, 0, 9, 150), {cut}));
    std::string said;
    ASSERT_EQ(harness("cut.tif", said), 3) << said;
    const int rc = pk::test::System((harness_dir + "render_page " + at("cut.tif") + " 1 100 0 " +
                                     std::to_string(c.angle) + " " + at("shown.ppm") + " 2>" + at("err.txt"))
                                        .c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    const std::vector<uint8_t> err = file_bytes(at("err.txt"));
    EXPECT_EQ(WEXITSTATUS(rc), 3) << std::string(err.begin(), err.end());
    Pnm got, shown;
    ASSERT_TRUE(read_pnm(at("got.pnm"), got));
    ASSERT_TRUE(read_pnm(at("shown.ppm"), shown));
    const bool quarter = c.angle % 180 != 0;
    ASSERT_EQ(shown.width, quarter ? got.height : got.width);
    ASSERT_EQ(shown.height, quarter ? got.width : got.height);
    // Black rows were read; the page is not all paper.
    size_t black = 0, differ = 0;
    ASSERT_EQ(got.kind, "P4");
    const size_t row_bytes = (size_t(got.width) + 7) / 8;
    const int w = got.width, h = got.height;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool ink = (got.data[size_t(y) * row_bytes + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
        black += ink;
        // Where the page's pixel (x, y) lands once turned clockwise.
        int sx = x, sy = y;
        if (c.angle == 90) sx = h - 1 - y, sy = x;
        if (c.angle == 180) sx = w - 1 - x, sy = h - 1 - y;
        if (c.angle == 270) sx = y, sy = w - 1 - x;
        differ += shown.data[(size_t(sy) * size_t(shown.width) + size_t(sx)) * 3] != (ink ? 0 : 255);
      }
    EXPECT_GT(black, 0u);
    EXPECT_EQ(differ, 0u);
  }
}

// A strip whose byte count is 0: libtiff refuses it; it is read up to the end
// of the file, with the rows of the strips before it as libtiff reads them,
// and the page marked incomplete.
TEST_F(IncompletePages, StripWithByteCountZeroIsMarked) {
  ASSERT_TRUE(sh("convert rose: -depth 8 rgb.ppm && convert rgb.ppm -colorspace Gray -depth 8 gray.tif"));
  for (const char* compression : {"none", "lzw"}) {
    SCOPED_TRACE(compression);
    ASSERT_TRUE(sh(std::string("tiffcp -c ") + compression + " -r 8 gray.tif peer.tif"));
    std::vector<uint8_t> f = file_bytes(at("peer.tif"));
    uint32_t ifd = le(f, 4, 4), n = le(f, ifd, 2);
    bool zeroed = false;
    for (uint32_t i = 0; i < n && !zeroed; ++i) {
      size_t e = ifd + 2 + 12 * size_t(i);
      if (le(f, e, 2) != 279) continue;
      int size = le(f, e + 2, 2) == 3 ? 2 : 4;
      put_le(f, le(f, e + 8, 4) + size_t(2 * size), 0, size);  // strip 2 of many
      zeroed = true;
    }
    ASSERT_TRUE(zeroed);
    write_bytes(at("zero.tif"), f);
    std::string said;
    EXPECT_EQ(harness("zero.tif", said), 3) << said;
    EXPECT_NE(said.find("warning 3: RstTIFF6Header::tile_specs() - strip 2 has byte count 0"), std::string::npos)
        << said;
    EXPECT_EQ(count_of(said, "page incomplete"), 1u) << said;
    Pnm got, peer;
    ASSERT_TRUE(read_pnm(at("got.pnm"), got));
    sh("tifftopnm zero.tif > peer.pnm");
    ASSERT_TRUE(read_pnm(at("peer.pnm"), peer));
    size_t row_bytes = got.data.size() / got.height;
    ASSERT_GE(peer.data.size(), 16 * row_bytes);
    EXPECT_TRUE(std::equal(got.data.begin(), got.data.begin() + long(16 * row_bytes), peer.data.begin()));
  }
}

}  // namespace
