// Hostile headers of every format read: pages whose few bytes claim widths,
// heights or pixel counts past the context's limits are refused, naming the
// limit, before any large block is asked for; the same bytes are read under
// a context with raised limits, and two contexts in one process answer
// differently. decode_page ends at once on a G4 page claiming 285,000,000
// pixels a line and leaves no file.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bmp_sunras_support.h"
#include "cals_edmics_support.h"
#include "gif_support.h"
#include "page_support.h"
#include "png_support.h"
#include "raster/codecs/jbig/rst_read_jbig.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/mrc/rst_mrc_creators.h"
#include "tests/support/simple_command.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A side just past the default limit of 2^20 pixels.
constexpr uint32_t kPast = (1u << 20) + 8;
// An end of facsimile block: a G4 page without a line.
const Bytes kEofb = {0x00, 0x10, 0x01, 0x00, 0x10, 0x01};

void put_be16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

void put_be32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
}

Bytes g4_tiff(uint32_t width, uint32_t height, std::vector<TiffEntry> more = {}) {
  std::vector<TiffEntry> e = page_entries(width, height, 1, 1, 0, 4, height);
  e.insert(e.end(), more.begin(), more.end());
  return strip_file(e, {kEofb});
}

// A TIFF-FX mixed raster content page: its mask alone.
Bytes mrc_tiff(uint32_t width, uint32_t height = 8) {
  return g4_tiff(width, height, {TiffEntry::longs(254, {0x10}), TiffEntry::longs(34732, {2, 1})});
}

// An EDMICS MMR page's blocks claiming the sides, then an end of page.
Bytes mmr_claiming(uint32_t pels, uint32_t lines) {
  MmrBlocks blocks;
  blocks.pels = int32_t(pels);
  blocks.lines = int32_t(lines);
  blocks.dpi = 300;
  Bytes out = blocks.bytes();
  append(out, bit_reversed(kEofb));
  return out;
}

// A T.85 bi-level image header (20 bytes) without any stripe.
Bytes jbig_header(uint32_t width, uint32_t height) {
  Bytes b(20, 0);
  b[2] = 1;  // one plane
  put_be32(b, 4, width);
  put_be32(b, 8, height);
  put_be32(b, 12, 128);  // lines a stripe
  return b;
}

// A baseline gray JPEG of 16 x 16 whose frame header then claims the sides.
Bytes jpeg_claiming(uint32_t width, uint32_t height) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(16, 0x80);
  for (int y = 0; y < 16; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes b(out, out + size);
  free(out);
  for (size_t i = 0; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      put_be16(b, i + 5, height);
      put_be16(b, i + 7, width);
      break;
    }
  }
  return b;
}

Bytes png_claiming(uint32_t width, uint32_t height) {
  Bytes b = png_bytes(4, 1, 8, PNG_COLOR_TYPE_GRAY, false, byte_rows(4, 1, 1));
  put_be32(b, 16, width);
  put_be32(b, 20, height);
  uLong crc = crc32(0, b.data() + 12, 17);
  put_be32(b, 29, uint32_t(crc));
  return b;
}

Bytes gif_claiming(uint32_t width, uint32_t height) {
  GifSpec s;
  s.width = 16, s.height = 16;
  s.colors = gif_colors(2);
  s.frames = {index_rows(16, 16, 2)};
  Bytes b = gif_bytes(s);
  auto le16 = [&](size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  le16(6, width);
  le16(8, height);
  for (size_t i = 13 + 3 * 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0x2C) {
      le16(i + 5, width);
      le16(i + 7, height);
      break;
    }
  }
  return b;
}

Bytes bmp_claiming(int32_t width, int32_t height) {
  BmpSpec s;
  s.width = width, s.height = height;
  s.bits = 24;
  s.data.assign(64, 0);
  return bmp_bytes(s);
}

Bytes sun_claiming(uint32_t width, uint32_t height) {
  SunSpec s;
  s.width = width, s.height = height;
  s.data.assign(64, 0);
  return sun_bytes(s);
}

// A PDF page showing one G4 image of the sides.
Bytes pdf_claiming(uint32_t width, uint32_t height) {
  std::string w = std::to_string(width), h = std::to_string(height);
  std::string data(kEofb.begin(), kEofb.end());
  std::string image = "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                      " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 "
                      "/Columns " +
                      w + " /Rows " + h + " >> /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                      "\nendstream";
  std::string content = "q 72 0 0 36 0 0 cm /I0 Do Q";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 36] /Resources << /XObject << /I0 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream", image};
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[24];
  for (size_t o : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return Bytes(out.begin(), out.end());
}

RstRead* detected(InputStorage* in) { return RstReadRaster::create(in, 1); }
RstRead* jbig(InputStorage* in) { return RstReadJBIGT85::create(in, nullptr); }

struct Hostile {
  const char* name;
  Bytes bytes;
  bool past_defaults;  // GIF and JPEG sides are 16 bits: never past them
  RstRead* (*make)(InputStorage*) = detected;
  bool by_name = false;  // read from a file (a PDF document is opened by its name)
};

std::vector<Hostile> hostile_files() {
  return {
      {"TIFF G4 width", g4_tiff(kPast, 8), true},
      {"TIFF G4 height", g4_tiff(8, kPast), true},
      {"TIFF-FX MRC mask width", mrc_tiff(kPast), true},
      {"TIFF-FX MRC mask height", mrc_tiff(8, kPast), true},
      {"JBIG image header width", jbig_header(kPast, 8), true, jbig},
      {"JBIG image header height", jbig_header(8, kPast), true, jbig},
      {"JPEG frame 65535 x 65535", jpeg_claiming(65535, 65535), false},
      {"PNG width", png_claiming(kPast, 1), true},
      {"PNG height", png_claiming(1, kPast), true},
      {"PNG pixel count", png_claiming(1u << 20, 1u << 20), true},
      {"GIF 65535 x 65535", gif_claiming(65535, 65535), false},
      {"BMP width", bmp_claiming(int32_t(kPast), 1), true},
      {"BMP top-down height", bmp_claiming(1, -int32_t(kPast)), true},
      {"BMP bottom-up height", bmp_claiming(1, int32_t(kPast)), true},
      {"Sun raster width", sun_claiming(kPast, 1), true},
      {"Sun raster height", sun_claiming(1, kPast), true},
      {"CALS width", cals_file(CalsRecords(kPast, 8), kEofb), true},
      {"CALS height", cals_file(CalsRecords(8, kPast), kEofb), true},
      {"EDMICS MMR width", mmr_claiming(kPast, 8), true},
      {"EDMICS MMR height", mmr_claiming(8, kPast), true},
      {"PDF image width", pdf_claiming(kPast, 8), true, detected, true},
      {"PDF image height", pdf_claiming(8, kPast), true, detected, true},
  };
}

class SizeLimits : public PageTest {
 protected:
  SizeLimits() { rst_register_mrc_creators(); }

  struct Outcome {
    bool made = false;
    int lines = 0;
    bool limit_named = false;  // an error says "past the limit"
    size_t largest = 0;        // the largest block asked of the library
  };

  // Every report, for a failure's message.
  std::string said() const {
    std::string all;
    for (const RstReport& r : status.messages()) all += std::to_string(r.code) + " " + r.where + "\n";
    return all;
  }

  // The reader made of the bytes, and its first line read.
  Outcome attempt(const Hostile& h) {
    status.clear();
    RstAllocFault::clear();
    Outcome o;
    ByteArrayInputStorage bytes(h.bytes.data(), int32_t(h.bytes.size()));
    FileInputStorage file;
    InputStorage* in = &bytes;
    const std::string path = h.by_name ? temp_dir() + "/page" : std::string();
    if (h.by_name) {
      write_bytes(path, h.bytes);
      if (!file.open(path)) return o;
      in = &file;
    }
    {
      RstOwner<RstRead> node(h.make(in));
      o.made = node.get() != nullptr;
      if (node) {
        int size = node->line_size();
        if (size > 0 && size <= (1 << 26)) {
          std::vector<uint8_t> line(static_cast<size_t>(size));
          o.lines = node->read(line.data()) > 0 ? 1 : 0;
        }
      }
    }
    for (const RstReport& r : status.messages())
      if (r.code <= 0 && r.where.find("past the limit") != std::string::npos) o.limit_named = true;
    o.largest = RstAllocFault::largest_size();
    if (h.by_name) {
      file.close();
      std::remove(path.c_str());
      rmdir(path.substr(0, path.rfind('/')).c_str());
    }
    return o;
  }
};

constexpr size_t k64MiB = size_t{1} << 26;

TEST_F(SizeLimits, HeadersPastTheDefaultsAreRefusedBeforeAnythingLargeIsAsked) {
  for (const Hostile& h : hostile_files()) {
    if (!h.past_defaults) continue;
    SCOPED_TRACE(h.name);
    ASSERT_FALSE(h.bytes.empty());
    Outcome o = attempt(h);
    EXPECT_FALSE(o.made);
    EXPECT_TRUE(o.limit_named) << said();
    EXPECT_LT(o.largest, k64MiB);
  }
}

TEST_F(SizeLimits, ATighterContextRefusesEveryFileAndARaisedOneReadsIt) {
  RstContext tight;
  tight.max_width = tight.max_height = 1000;
  RstContext raised;
  raised.max_width = raised.max_height = raised.max_canvas_side = int64_t{1} << 22;
  raised.max_pixels = int64_t{1} << 44;
  for (const Hostile& h : hostile_files()) {
    SCOPED_TRACE(h.name);
    {
      RstUseContext use(tight);
      Outcome o = attempt(h);
      EXPECT_EQ(o.lines, 0);
      EXPECT_TRUE(o.limit_named) << said();
      EXPECT_LT(o.largest, k64MiB);
    }
    {
      RstUseContext use(raised);
      Outcome o = attempt(h);
      EXPECT_TRUE(o.made) << said();
      EXPECT_FALSE(o.limit_named);
    }
    // Outside both, the process default again.
    EXPECT_EQ(attempt(h).limit_named, h.past_defaults);
  }
}

TEST_F(SizeLimits, TheLimitAndTheValueAreNamed) {
  Hostile h{"TIFF G4 width", g4_tiff(kPast, 8), true};
  attempt(h);
  ASSERT_FALSE(status.errors().empty());
  EXPECT_NE(status.errors().front().where.find("width 1048584 is past the limit width=1048576"), std::string::npos)
      << status.errors().front().where;
  RstContext few;
  few.max_pixels = 1000;
  RstUseContext use(few);
  Hostile small{"TIFF G4 40 x 40", g4_tiff(40, 40), false};
  attempt(small);
  ASSERT_FALSE(status.errors().empty());
  EXPECT_NE(status.errors().front().where.find("40 x 40 pixels is past the limit pixels=1000"), std::string::npos)
      << status.errors().front().where;
}

// decode_page on a G4 page claiming 285,000,000 pixels a line: exit code 2
// at once, the limit on stderr, no output file; the option names the limit
// to raise.
TEST_F(SizeLimits, DecodePageRefusesAPageClaimingGigabytesAndWritesNoFile) {
  const std::string dir = temp_dir();
  const std::string in = dir + "/wide.tif", out = dir + "/wide.pbm", err = dir + "/err.txt";
  write_bytes(in, g4_tiff(285000000, 8));
  std::remove(out.c_str());
  int rc = pk::test::System((harness_path() + " " + in + " 1 " + out + " 2>" + err).c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  Bytes said = file_bytes(err);
  std::string text(said.begin(), said.end());
  EXPECT_NE(text.find("width 285000000 is past the limit width=1048576"), std::string::npos) << text;
  FILE* f = std::fopen(out.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
  // An unknown limit is refused before anything is read.
  rc = pk::test::System((harness_path() + " --limit breadth=5 " + in + " 1 " + out + " 2>" + err).c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  // A raised limit lets a page past the default through: 2^20 + 8 pixels a
  // line, no line coded.
  write_bytes(in, g4_tiff(kPast, 8));
  rc = pk::test::System((harness_path() + " --limit width=2000000 " + in + " 1 " + out + " 2>" + err).c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  said = file_bytes(err);
  text.assign(said.begin(), said.end());
  EXPECT_EQ(text.find("past the limit"), std::string::npos) << text;
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  rmdir(dir.c_str());
}

}  // namespace
