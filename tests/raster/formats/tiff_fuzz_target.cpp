// The TIFF header fuzz entry, and the fixed-budget run of it in the test
// program: random bytes and mutations of valid files with chains, SubIFDs
// and global parameters.
#include "tiff_fuzz_target.h"

#include <random>
#include <vector>

#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/storage/memory_storage.h"
#include "raster/core/rst_fuzz_observer.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/tiff/rst_read_tiff_header.h"
#include "tiff_builder.h"
#include "support/fuzz_mutate.h"

namespace {

// Feeds arbitrary bytes to the TIFF header reader and asks the headers for their derived values.
// tiff_fuzz_one takes three control bytes off the front, stores the rest as the file and hands it
// to read_all, which reads it in three ways and passes the headers to use_page. A header whose
// status is not positive is left alone, and its children with it; otherwise use_page descends into
// them. The build flag picks the caller: libFuzzer's entry, or a test that makes its inputs from
// random bytes and mutated seeds.
void use_page(RstReadTIFFHeaderBase* base) {
  RstTIFF6Header* h = base->tiff6_header();
  if (h->status <= 0) return;
  h->strip_count();
  h->tile_specs();
  h->coding_option();
  h->rst_header_ptr();
  h->x_resolution_dpi();
  for (RstReadTIFFHeaderBase* child : base->children) use_page(child);
}

int read_all(InputStorage* in, uint32_t page, uint32_t offset) {
  int pages = 0;
  {
    // No try block in this function covers this read: a throw here skips the other two reads and
    // makes tiff_fuzz_one return 0.
    RstReadTIFFHeader first(in, 3);
    for (RstReadTIFFHeaderBase* p = &first; p; p = p->next_page) {
      // Counted before use, so a header with a failed status or a throwing view still adds one.
      ++pages;
      try {
        use_page(p);
      } catch (const RstStatus&) {
      }
    }
  }
  try {
    // The chain read has moved the position, so it is set back to the file's start.
    in->seek(0);
    RstReadTIFFHeader one(in, page, true, 3);
    use_page(&one);
  } catch (const RstStatus&) {
  }
  try {
    // The byte order is given as 0x4D4D, the big-endian mark MM, whatever mark the file itself
    // carries.
    RstReadTIFFHeader at(in, 0x4D4D, offset, true, 2);
    use_page(&at);
  } catch (const RstStatus&) {
  }
  return pages;
}

}  // namespace

int tiff_fuzz_one(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  RstFuzzObserver observer(data[0] & 1);
  uint32_t page = data[1] % 5;
  // One byte reaches offsets 0 to 1020 in steps of 4, which may lie past the end of a short file.
  uint32_t offset = data[2] * 4u;
  // The file lies in a memory storage, as the preview holds a spooled page.
  MemoryOutputStorage out(256);
  out.write(data + 3, int32_t(size - 3));
  InputStorage* in = out.to_input_storage();
  if (!in) return 0;
  int pages = 0;
  try {
    pages = read_all(in, page, offset);
  } catch (const RstStatus&) {
  }
  // Reached after a throw as well, so the input is freed on both paths.
  delete in;
  return pages;
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tiff_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

namespace {

// The entries of a seed's first page: several strips, RGB or YCbCr, a zero
// resolution denominator, reference values and a description.
std::vector<TiffEntry> with_fields(bool big) {
  // Nine rows at four a strip make three strips (4, 4 and 1), matching the three offsets and byte
  // counts.
  return {TiffEntry::longs(256, {17}),
          TiffEntry::longs(257, {9}),
          TiffEntry::shorts(258, {8, 8, 8}),
          TiffEntry::shorts(262, {uint32_t(big ? 6 : 2)}),
          TiffEntry::shorts(277, {3}),
          TiffEntry::longs(273, {8, 40, 80}),
          TiffEntry::longs(278, {4}),
          TiffEntry::longs(279, {10, 10, 10}),
          TiffEntry::rational(282, 300, 1),
          TiffEntry::rational(283, 300, 0),
          TiffEntry::typed(532, 5, {0, 1, 255, 1}),
          TiffEntry::ascii(270, "fuzz seed")};
}

std::vector<std::vector<uint8_t> > seeds() {
  std::vector<std::vector<uint8_t> > out;
  for (bool big : {false, true}) {
    TiffBuilder b(big);
    uint32_t p1 = b.add_ifd(with_fields(big));
    (void)p1;
    // Taken before the next add_ifd changes it; patching this field below chains page 2 to page 1.
    uint32_t next = b.last_next_field;
    // The row counts 2 and 3 add up to the five rows. Tag 330 holds offset 8, where the first
    // directory lies, so page 2 names page 1 as its child.
    uint32_t p2 = b.add_ifd({TiffEntry::longs(256, {9}), TiffEntry::longs(257, {5}), TiffEntry::longs(273, {8, 9}),
                             TiffEntry::longs(279, {3, 3}), TiffEntry::shorts(259, {4}), TiffEntry::longs(559, {2, 3}),
                             TiffEntry::typed(433, 10, {0, 1, 100, 1}), TiffEntry::longs(330, {8})});
    b.patch32(next, p2);
    // Built before the page below, whose tag 400 needs its offset.
    uint32_t g =
        b.add_ifd({TiffEntry::longs(401, {0}), TiffEntry::typed(402, 1, {1}), TiffEntry::ascii(404, "1998", 1)});
    b.add_ifd({TiffEntry::longs(256, {4}), TiffEntry::longs(257, {4}), TiffEntry::longs(273, {8}),
               TiffEntry::longs(400, {g}), TiffEntry::shorts(262, {3}), TiffEntry::shorts(258, {2}),
               TiffEntry::shorts(320, std::vector<uint32_t>(12, 0x1234))});
    out.push_back(b.bytes);
  }
  return out;
}

}  // namespace

TEST(TiffFuzzTest, FixedBudgetOfRandomAndMutatedFiles) {
  std::mt19937 rng(20261210);
  std::vector<std::vector<uint8_t> > base = seeds();
  int pages = 0;
  for (int round = 0; round < 10000; ++round) {
    std::vector<uint8_t> input;
    if (round % 10 == 0) {
      // At least five bytes, so that the byte order mark at indexes 3 and 4 fits.
      input.resize(5 + rng() % 200);
      for (uint8_t& b : input) b = uint8_t(rng());
      input[3] = 'I';
      input[4] = 'I';
    } else {
      const std::vector<uint8_t>& seed = base[rng() % base.size()];
      input = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
      input.insert(input.end(), seed.begin(), seed.end());
      int mutations = 1 + int(rng() % 8);
      for (int m = 0; m < mutations; ++m) {
        // Starts at 3 to leave the control bytes as drawn.
        size_t at = 3 + rng() % (input.size() - 3);
        pk::fuzz::MutateByte(input, at, rng);
      }
    }
    pages += tiff_fuzz_one(input.data(), input.size());
  }
  EXPECT_GT(pages, 0);
}
#endif
