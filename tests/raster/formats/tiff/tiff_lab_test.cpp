// CIE L*a*b* pages: the signed a* and b* bytes re-centred at 128, the page
// kinds that skip or refuse the step, ImageMagick's Lab pages, and the Decode
// values re-encoded to the default range by format detection.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "../page_support.h"
#include "raster/color/transform/rst_transform_color_lut.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/tiff/rst_read_tiff.h"
#include "raster/formats/tiff/rst_tiff_header.h"
#include "support/alloc_failure.h"
#include "tests/support/simple_command.h"

namespace {

// The tests build a TIFF in memory, read it through format detection and compare both the pixel
// rows and the reports left in the shared status. An empty result stands for a refused page, so
// tests of refusals also check the reports. Where one test reads several pages, the status is
// cleared in between so that each set of reports belongs to one page.
class TiffLab : public PageTest {
 protected:
  // The pixels of the page through format detection, or none.
  Rows read_raster(const std::vector<uint8_t>& file, RstHeader* header = nullptr) {
    // Declared before the node, so it is destroyed after the reader that was created on it.
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> node(RstReadRaster::create(&in, 1));
    if (!node) return {};
    // Taken before the lines are read, and left untouched when no reader was made, so a caller
    // must not rely on the header after an empty result.
    if (header) *header = RstHeader(node.get());
    return read_lines(node.get());
  }
};

// One strip of uncompressed rows.
std::vector<uint8_t> page(uint32_t width, uint32_t bits, uint32_t samples, uint32_t photometric, const Rows& rows,
                          std::vector<TiffEntry> extra = {}) {
  // The rows hold bytes, while the width counts pixels: each row must have width * samples * bits
  // / 8 bytes. Nothing here checks that.
  std::vector<uint8_t> strip;
  for (const auto& r : rows) strip.insert(strip.end(), r.begin(), r.end());
  std::vector<TiffEntry> entries = page_entries(width, uint32_t(rows.size()), bits, samples, photometric, 1, 1000);
  entries.insert(entries.end(), extra.begin(), extra.end());
  return strip_file(entries, {strip});
}

// Decode (tag 433) of signed rationals, given as numerator, denominator pairs.
TiffEntry decode(std::vector<int32_t> values) {
  // Converting to unsigned keeps the two's complement bits, so -85 is passed on as 0xFFFFFFAB.
  // Field type 10 is TIFF's signed rational, which makes a reader take those bits as -85 again.
  std::vector<uint32_t> words(values.begin(), values.end());
  return TiffEntry::typed(433, 10, words);
}

// Adding 128 modulo 256 turns the signed byte into an offset one: 0xF0 is -16 and becomes 112
// (0x70), 0x80 is -128 and becomes 0, 0x7F is 127 and becomes 255. L* and an extra sample must
// pass unchanged, and so must 0xF0 on a page of L* alone, which has no a* or b*.
TEST_F(TiffLab, SignedABytesAreRecentred) {
  struct Case {
    const char* name;
    uint32_t samples;
    Rows in, out;
  } cases[] = {
      {"L*a*b*", 3, {{200, 0xF0, 0x10, 0, 0x80, 0x7F}}, {{200, 0x70, 0x90, 0, 0x00, 0xFF}}},
      {"with an extra sample", 4, {{200, 0xF0, 0x10, 77}}, {{200, 0x70, 0x90, 77}}},
      {"L* only", 1, {{200, 0xF0}}, {{200, 0xF0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Samples are one byte each here, so six bytes of three samples make two pixels.
    uint32_t width = uint32_t(c.in[0].size()) / c.samples;
    RstHeader h;
    EXPECT_EQ(read_raster(page(width, 8, c.samples, 8, c.in), &h), c.out);
    // The extra sample does not alter the colour type; a single sample selects the L* type.
    EXPECT_EQ(h.color_type, c.samples == 1 ? RstColorType::icc_lstar() : RstColorType::icc_lab());
    EXPECT_TRUE(status.errors().empty());
    status.clear();
  }
}

TEST_F(TiffLab, OtherDepthsAndMissingCreatorsAreRefused) {
  // Six bytes are one pixel of three 16-bit samples.
  Rows words{{1, 2, 3, 4, 5, 6}};
  std::vector<uint8_t> sixteen = page(1, 16, 3, 8, words);
  EXPECT_TRUE(read_raster(sixteen).empty());
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-50, "RstReadTIFF::create() - CIE L*a*b* samples of 16 bits are not read"}}));
  status.clear();
  // Without the table creator the page is not delivered with signed a, b.
  rst_format_creators().transform_color_lut = nullptr;
  EXPECT_TRUE(read_raster(page(1, 8, 3, 8, {{1, 2, 3}})).empty());
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-50, "RstReadTIFF::create()"}}));
  // The creator table is shared by the whole process, so the cleared entry must be put back before
  // another test reads a Lab page.
  rst_register_color_creators();
}

// The step's create with its n-th allocation failing.
int64_t step_fault = 0;
// Stands in for the table creator. It is called through a plain function pointer and cannot
// capture anything, so the number of the allocation to fail reaches it through step_fault.
RstRead* failing_lut(RstRead* source, const void* table) {
  RstRead* made = nullptr;
  pk::test::fail_allocation(step_fault, [&] { made = RstTransformColorLUT::create(source, table, nullptr); });
  return made;
}

// Each round fails a later allocation of the step, until the number passes the last one and the
// page is read normally. Every earlier round must give no rows and report -1 first. The bound of
// 64 keeps the loop finite if the step never succeeds.
TEST_F(TiffLab, FailedStepEndsThePageWithoutLeak) {
  std::vector<uint8_t> file = page(2, 8, 3, 8, {{200, 0xF0, 0x10, 0, 0x80, 0x7F}});
  rst_format_creators().transform_color_lut = &failing_lut;
  bool made = false;
  for (step_fault = 1; step_fault < 64 && !made; ++step_fault) {
    SCOPED_TRACE(step_fault);
    status.clear();
    Rows rows = read_raster(file);
    made = !rows.empty();
    if (made) {
      EXPECT_EQ(rows, (Rows{{200, 0x70, 0x90, 0, 0x00, 0xFF}}));
    } else {
      ASSERT_FALSE(status.errors().empty());
      EXPECT_EQ(status.errors().front().code, -1);
    }
  }
  EXPECT_TRUE(made);
  // The counter is raised once more after the successful round. Success at the first attempt would
  // leave 2, so a value above 2 proves that at least one failure was exercised.
  EXPECT_GT(step_fault, 2);
  rst_register_color_creators();
}

// A Lab page written by ImageMagick: a and b are libtiff's raw bytes + 128.
TEST_F(TiffLab, ImageMagickPagesReadAsIccLab) {
  std::string dir = temp_dir();
  std::string ppm = dir + "/in.ppm", tif8 = dir + "/lab8.tif", tif16 = dir + "/lab16.tif";
  std::string cmd = "/usr/bin/convert -size 16x4 gradient:red-blue " + ppm;
  ASSERT_TRUE(run(cmd));
  ASSERT_TRUE(run("/usr/bin/convert " + ppm + " -colorspace Lab -depth 8 -compress none " + tif8));
  ASSERT_TRUE(run("/usr/bin/convert " + ppm + " -colorspace Lab -depth 16 -compress none " + tif16));
  // libtiff's raw bytes.
  Rows raw;
  // The expected rows come from libtiff rather than from the reader under test, which makes the
  // comparison independent.
  TIFF* tif = TIFFOpen(tif8.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint32_t width = 0, length = 0;
  uint16_t photometric = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  EXPECT_EQ(photometric, PHOTOMETRIC_CIELAB);
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
  for (uint32_t y = 0; y < length; ++y) {
    ASSERT_EQ(TIFFReadScanline(tif, line.data(), y, 0), 1);
    raw.push_back(line);
  }
  TIFFClose(tif);
  // Every third byte from 0 is L* and stays. The cast wraps the sum: 0xF0 + 128 is 368, stored as
  // 112.
  for (auto& r : raw)
    for (size_t i = 0; i < r.size(); ++i)
      if (i % 3 != 0) r[i] = uint8_t(r[i] + 128);
  RstHeader h;
  EXPECT_EQ(read_raster(file_bytes(tif8), &h), raw);
  EXPECT_EQ(h.color_type, RstColorType::icc_lab());
  EXPECT_EQ(uint32_t(h.width), width);
  EXPECT_TRUE(status.errors().empty());
  // 16-bit Lab has no path: refused, nothing left behind.
  EXPECT_TRUE(read_raster(file_bytes(tif16)).empty());
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-50, "RstReadTIFF::create() - CIE L*a*b* samples of 16 bits are not read"}}));
  status.clear();
  // The harness names the failure and exits 2.
  std::string out = dir + "/out.txt";
  // Both output streams go to one file, so the message is found whichever stream carries it.
  // WEXITSTATUS extracts the exit code from the wait status.
  int rc = pk::test::System((harness_path() + " " + tif16 + " 1 " + dir + "/o.pnm > " + out + " 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  std::vector<uint8_t> said = file_bytes(out);
  std::string text(said.begin(), said.end());
  EXPECT_NE(text.find("error -50: RstReadTIFF::create() - CIE L*a*b* samples of 16 bits are not read"),
            std::string::npos)
      << text;
  // rmdir removes an empty directory only, so the files go first.
  for (const std::string& f : {ppm, tif8, tif16, out}) std::remove(f.c_str());
  rmdir(dir.c_str());
}

// The stored a* bytes are re-centred to 0, 60, 128, 200, 255 before the range is applied. From
// -100 to 100 spans 200 against the default 170, so distances from 128 grow by 200/170: 60 gives
// 128 - 80 = 48, 200 gives 212.7, rounded to 213, and the two ends are clamped to 0 and 255.
TEST_F(TiffLab, DecodeValuesAreReencodedToTheDefaultRange) {
  Rows lab{{100, 0, 10, 100, 60, 20, 100, 128, 30, 100, 200, 40, 100, 255, 50}};
  struct Case {
    const char* name;
    std::vector<int32_t> values;
    Rows out;
  } cases[] = {
      {"the default range: unchanged", {0, 1, 100, 1, -85, 1, 85, 1, -75, 1, 125, 1}, lab},
      {"a from -100 to 100",
       {0, 1, 100, 1, -100, 1, 100, 1, -75, 1, 125, 1},
       {{100, 0, 10, 100, 48, 20, 100, 128, 30, 100, 213, 40, 100, 255, 50}}},
      {"a zero denominator counts as absent", {0, 1, 100, 1, -100, 0, 100, 1, -75, 1, 125, 1}, lab},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_raster(page(5, 8, 3, 8, {{100, 128, 138, 100, 188, 148, 100, 0, 158, 100, 72, 168, 100, 127, 178}},
                               {decode(c.values)})),
              c.out);
    EXPECT_TRUE(status.errors().empty());
    status.clear();
  }
  // The default range gives the page reader itself.
  std::vector<uint8_t> file = page(1, 8, 3, 8, {{1, 2, 3}}, {decode({0, 1, 100, 1, -85, 1, 85, 1, -75, 1, 125, 1})});
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstOwner<RstRead> node(RstReadRaster::create(&in, 1));
  ASSERT_TRUE(node);
  // A second storage over the same bytes gives each reader its own input.
  ByteArrayInputStorage again(file.data(), int32_t(file.size()));
  RstOwner<RstRead> plain(RstReadTIFF::create(&again, nullptr, false));
  // Dereferencing makes typeid compare the dynamic types. Equal types show that detection put no
  // converting node of another type around the page reader.
  EXPECT_EQ(typeid(*node.get()), typeid(*plain.get()));
  // An L* page of (0 50): 255 is L* 50, encoded 128; 100 is L* 19.6.
  EXPECT_EQ(read_raster(page(2, 8, 1, 8, {{255, 100}}, {decode({0, 1, 50, 1})})), (Rows{{128, 50}}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(TiffLab, EmptyDecodeRangeIsRefusedAndTheReaderEnded) {
  // Here a* runs from 50 to 50. A span of zero scales all values to one point, which has no
  // inverse, so the conversion cannot be built and the page is refused.
  std::vector<uint8_t> file = page(1, 8, 3, 8, {{1, 2, 3}}, {decode({0, 1, 100, 1, 50, 1, 50, 1, -75, 1, 125, 1})});
  EXPECT_TRUE(read_raster(file).empty());
  ASSERT_FALSE(status.errors().empty());
  EXPECT_EQ(status.errors().front(),
            (RstReport{-2, "RstConvertColorRange::create()\nInput matrix must be inversible."}));
}

// A range is the span of a pair, and the offset is the code value at which zero lies: for -100 to
// 100 in 8 bits, half of the scale, 128. Absent pairs, pairs with a zero denominator and pairs
// beyond the sample count keep the defaults. Empty or reversed spans give 0 and 0, as does an
// offset too large for 32 bits. In 16 bits the default offsets are the 8-bit ones times 257: 128
// becomes 32896 and 96 becomes 24672.
TEST_F(TiffLab, DecodeRangeOfTheHeader) {
  using Pair = RstDecodePair;
  auto pair = [](int32_t lo_n, int32_t lo_d, int32_t hi_n, int32_t hi_d) {
    return Pair{RstSRational{lo_n, lo_d}, RstSRational{hi_n, hi_d}};
  };
  struct Case {
    const char* name;
    uint16_t bits;
    uint16_t samples;
    std::vector<Pair> decode;
    uint32_t range[3];
    int32_t offset[3];
    int32_t result_bits;
  } cases[] = {
      {"none", 8, 3, {}, {100, 170, 200}, {0, 128, 96}, 8},
      {"a from -100 to 100", 8, 3, {pair(0, 1, 100, 1), pair(-100, 1, 100, 1)}, {100, 200, 200}, {0, 128, 96}, 8},
      {"zero denominator", 8, 3, {pair(0, 1, 100, 1), pair(-100, 0, 100, 1)}, {100, 170, 200}, {0, 128, 96}, 8},
      {"pairs beyond the samples",
       8,
       1,
       {pair(0, 1, 50, 1), pair(-1, 1, 1, 1), pair(-1, 1, 1, 1)},
       {50, 170, 200},
       {0, 128, 96},
       8},
      {"empty and reversed spans",
       8,
       3,
       {pair(0, 1, 100, 1), pair(50, 1, 50, 1), pair(10, 1, -10, 1)},
       {100, 0, 0},
       {0, 0, 0},
       8},
      {"an offset outside 32 bits", 8, 3, {pair(-2147483647 - 1, 1, -2147483647, 1)}, {0, 170, 200}, {0, 128, 96}, 8},
      {"16 bits", 16, 3, {pair(0, 1, 100, 1)}, {100, 170, 200}, {0, 32896, 24672}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The header is filled by hand, without a file, so pairs can be tried that do not match the
    // sample count.
    RstTIFFFXHeader h(0x4949);
    h.bits_per_sample.assign(c.samples, c.bits);
    h.samples_per_pixel = c.samples;
    h.decode = c.decode;
    RstTIFFFXHeader::DecodeRange r = h.decode_range();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r.range[i], c.range[i]) << i;
      EXPECT_EQ(r.offset[i], c.offset[i]) << i;
    }
    EXPECT_EQ(r.bits, c.result_bits);
  }
}

}  // namespace

namespace {

// The decode_page harness names a Lab page's tuple type, CIELAB, which
// netpbm's pamfile reports as it stands (not GRAYSCALE of depth 3, which
// netpbm refuses and ImageMagick reads as grey).
TEST_F(TiffLab, HarnessNamesTheLabTupleType) {
  std::string dir = temp_dir();
  ASSERT_TRUE(run("/usr/bin/convert rose: -colorspace Lab -depth 8 -compress none " + dir + "/lab.tif"));
  // Each command must succeed before the next, which reads the file it wrote.
  ASSERT_TRUE(run(harness_path() + " " + dir + "/lab.tif 1 " + dir + "/lab.pam 2>/dev/null"));
  ASSERT_TRUE(run("pamfile " + dir + "/lab.pam > " + dir + "/said.txt 2>&1"));
  std::vector<uint8_t> said = file_bytes(dir + "/said.txt");
  EXPECT_NE(std::string(said.begin(), said.end()).find("Tuple type: CIELAB"), std::string::npos);
  run("rm -rf " + dir);
}

}  // namespace
