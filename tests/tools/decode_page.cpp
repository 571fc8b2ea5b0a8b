// decode_page FILE PAGE OUT: reads page PAGE (1-based) of an image file through
// format detection and writes it as PBM, PGM, PPM (colormaps expanded) or PAM,
// as the page looks: 1 is black in PBM, 0 is black in PGM, so pages stored the
// other way round are inverted. decode_page --count FILE prints the page
// count. --rgb first writes colour pages (YCbCr, say) as RGB PPM. Warnings go
// to stderr, each code and where-text once; an error is printed with its code
// and where-text and ends the program with exit code 2. Rows are converted and
// written as they are read. A page written with rows missing or not decoded
// (warnings 3 and 4, rows cut short, or an error after the first row; the
// rows after are zero) ends with one "page incomplete" line and exit code 3.
// Leading --limit NAME=VALUE options raise a reading limit.
// decode_page --each LIST does the same for every line of LIST, each of the
// form "ERR PRINTED [--rgb] FILE PAGE OUT" or "ERR PRINTED --count FILE", in
// one process: what the line's run says goes to the file ERR, what it prints
// (the count) to the file PRINTED, and its exit code is printed as one line
// to stdout. The tests that read hundreds of damaged files then start one
// program, not one for each file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "raster/color/rst_color_creators.h"
#include "raster/color/rst_transform_color_to.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_image_info.h"
#include "raster/core/rst_read.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/geometry/rst_geometry_creators.h"
#include "raster/mrc/rst_mrc_creators.h"
#include "tests/tools/limit_options.h"

namespace {

// Prints warnings and remembers the where-text of the last report, which the
// error printed at the end names.
class Messager : public RstMessager {
 public:
  void message(void*, const int32_t* code, const char* where) override {
    last_where = where ? where : "";
    if (*code <= 0) return;
    std::string said = std::to_string(*code) + ": " + last_where;
    if (said_.insert(said).second) std::fprintf(stderr, "warning %s\n", said.c_str());
    if (*code == RstCode::end_of_input || *code == RstCode::recoverable_decode) {
      if (first_row < 0) first_row = row < 0 ? 0 : row;
      ++incomplete_warnings;
    }
  }
  std::string last_where;
  int32_t row = -1;  // the row being read, -1 before the rows
  int32_t first_row = -1;
  int32_t incomplete_warnings = 0;

 private:
  std::set<std::string> said_;
};

Messager* messager = nullptr;

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 2;
}

// Sample i of a packed row of `bits`-bit samples, most significant bits first
// (16-bit samples are whole words in the host's byte order).
uint32_t sample(const uint8_t* row, uint64_t i, int32_t bits) {
  if (bits == 8) return row[i];
  if (bits == 16) {
    // The library's 16-bit samples are in the host's byte order.
    uint16_t v;
    std::memcpy(&v, row + 2 * i, 2);
    return v;
  }
  uint64_t bit = i * uint64_t(bits);
  uint32_t byte = row[bit / 8];
  return (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// How the page's rows become the output: the header text and the bytes of
// one output row.
class PageImage {
 public:
  explicit PageImage(const RstHeader& h)
      : h_(h),
        width_(uint32_t(h.width)),
        bits_(h.bits_per_sample),
        spp_(h.samples_per_pixel),
        maxval_((1u << h.bits_per_sample) - 1),
        reverse_(h.color_type && h.color_type->is_gray_reverse()),
        indexed_(spp_ == 1 && h.colormap),
        bilevel_(spp_ == 1 && bits_ == 1 && !indexed_) {}

  // The header of an image of `height` rows.
  std::string header(uint32_t height) const {
    const std::string size = std::to_string(width_) + " " + std::to_string(height) + "\n";
    if (indexed_) return "P6\n" + size + "255\n";  // expanded to RGB through the colormap
    if (bilevel_) return "P4\n" + size;            // 1 is black, as in reverse gray
    bool gray = spp_ == 1;
    bool rgb = spp_ == 3 && h_.color_type && h_.color_type->is_rgb();
    if (gray || rgb) return std::string(gray ? "P5" : "P6") + "\n" + size + std::to_string(maxval_) + "\n";
    std::string type = "GRAYSCALE";
    if (h_.color_type && h_.color_type->is_cmyk()) type = "CMYK";
    else if (h_.color_type && h_.color_type->is_ycbcr()) type = "YCbCr";
    else if (h_.color_type && h_.color_type->is_lab()) type = "CIELAB";  // no netpbm name: ours, named
    else if (h_.color_type && h_.color_type->is_cmy()) type = "CMY";
    else if (h_.color_type && h_.color_type->is_hsl()) type = "HSL";
    else if (h_.color_type && h_.color_type->is_rgb()) type = spp_ == 4 ? "RGB_ALPHA" : "RGB";
    else if (spp_ == 2) type = "GRAYSCALE_ALPHA";
    return "P7\nWIDTH " + std::to_string(width_) + "\nHEIGHT " + std::to_string(height) + "\nDEPTH " +
           std::to_string(spp_) + "\nMAXVAL " + std::to_string(maxval_) + "\nTUPLTYPE " + type + "\nENDHDR\n";
  }

  // Bytes of one output row.
  size_t row_size() const {
    if (indexed_) return size_t(width_) * 3;
    if (bilevel_) return (size_t(width_) + 7) / 8;
    return size_t(width_) * uint32_t(spp_) * (maxval_ > 255 ? 2 : 1);
  }

  // One output row from one row of the page.
  void convert(const uint8_t* row, uint8_t* out) const {
    if (indexed_) {
      const uint8_t* entries = h_.colormap->data();
      int32_t count = h_.colormap->size() / 3;
      for (uint32_t x = 0; x < width_; ++x) {
        int32_t index = int32_t(sample(row, x, bits_));
        for (int c = 0; c < 3; ++c) *out++ = index < count ? entries[3 * index + c] : 0;
      }
      return;
    }
    if (bilevel_) {
      // Plain gray is inverted; the padding bits of the last byte are cleared.
      // Two plain loops, so that the inversion runs a vector at a time.
      size_t n = row_size();
      if (reverse_) {
        std::memcpy(out, row, n);
      } else {
        for (size_t i = 0; i < n; ++i) out[i] = uint8_t(~row[i]);
      }
      if (n && width_ % 8) out[n - 1] &= uint8_t(0xFF << (8 - width_ % 8));
      return;
    }
    uint64_t n = uint64_t(width_) * uint32_t(spp_);
    if (bits_ == 8 && !reverse_) {
      std::memcpy(out, row, size_t(n));
      return;
    }
    for (uint64_t i = 0; i < n; ++i) {
      uint32_t v = sample(row, i, bits_);
      if (reverse_) v = maxval_ - v;
      if (maxval_ > 255) *out++ = uint8_t(v >> 8);
      *out++ = uint8_t(v & 0xFF);
    }
  }

 private:
  const RstHeader& h_;
  uint32_t width_;
  int32_t bits_, spp_;
  uint32_t maxval_;
  bool reverse_, indexed_, bilevel_;
};

int count_pages(const char* path) {
  FileInputStorage storage;
  if (!storage.open(path)) return fail(std::string("cannot open ") + path);
  RstImageInfo* info = RstImageInfo::create(&storage, 1);
  if (!info) return fail("not a recognised image file");
  std::printf("%u\n", info->page_count());
  delete info;
  return 0;
}

int decode(const char* path, uint32_t page, const char* out_path, bool rgb) {
  FileInputStorage storage;
  if (!storage.open(path)) return fail(std::string("cannot open ") + path);
  RstRead* reader = RstReadRaster::create(&storage, page);
  if (!reader) return fail("no page read");
  if (rgb) {
    RstHeader first(reader);
    if (first.samples_per_pixel >= 3 && first.color_type && !first.color_type->is_rgb() &&
        !first.color_type->is_cmyk()) {
      RstRead* converted = RstTransformColorTo::create(reader, RstColorType::s_rgb());
      if (!converted) return fail("the page cannot be turned into RGB");
      reader = converted;
    }
  }
  struct Ender {
    RstRead* node;
    ~Ender() {
      try {
        node->end();
      } catch (const RstStatus&) {
      }
    }
  } ender{reader};
  RstHeader h(reader);
  if (h.data_form != RstDataForm::raw) return fail("the page is not delivered as raw lines");
  int size = reader->line_size();
  uint64_t row_bytes =
      (uint64_t(uint32_t(h.width)) * uint32_t(h.samples_per_pixel) * uint32_t(h.bits_per_sample) + 7) / 8;
  if (size <= 0 || uint64_t(size) < row_bytes) return fail("line size below the row size");
  // Rows are written as they are read, through one line buffer and buffered
  // output. A page that cannot be written leaves no output file behind.
  PageImage image(h);
  const uint32_t expected = h.height > 0 ? uint32_t(h.height) : 0;
  const std::string header = image.header(expected);
  FILE* f = std::fopen(out_path, "wb");
  if (!f) return fail(std::string("cannot write ") + out_path);
  struct stat st {};
  const bool regular = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  struct Closer {
    FILE*& f;
    const char* path;
    bool regular;
    ~Closer() {
      if (!f) return;
      std::fclose(f);
      if (regular) std::remove(path);  // only a file made here, never a device
    }
  } closer{f, out_path, regular};
  std::vector<char> output_buffer(1 << 16);
  std::setvbuf(f, output_buffer.data(), _IOFBF, output_buffer.size());
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  std::vector<uint8_t> line(size_t(size), 0);
  std::vector<uint8_t> out(image.row_size());
  // A page that ends early, or whose reading fails after some rows, keeps
  // the rows read; the rows after them are zero.
  uint32_t read_rows = 0;
  try {
    for (; read_rows < expected; ++read_rows) {
      std::fill(line.begin(), line.end(), 0);
      messager->row = int32_t(read_rows);
      if (reader->read(line.data()) == 0) break;
      image.convert(line.data(), out.data());
      ok = ok && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    }
  } catch (const RstStatus& status) {
    if (read_rows == 0) throw;
    std::fprintf(stderr, "error %d: %s\n", int(status.code()), messager->last_where.c_str());
  }
  messager->row = -1;
  const bool cut = read_rows < expected;
  if (cut) {
    std::fprintf(stderr, "page ended after %d of %d rows\n", int(read_rows), int(h.height));
    std::fill(line.begin(), line.end(), 0);
    image.convert(line.data(), out.data());
    for (uint32_t y = read_rows; y < expected && ok; ++y) ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  }
  ok = std::fclose(f) == 0 && ok;
  f = nullptr;
  if (!ok) {
    if (regular) std::remove(out_path);
    return fail(std::string("cannot write ") + out_path);
  }
  if (!cut && messager->incomplete_warnings == 0) return 0;
  const int32_t first =
      messager->first_row < 0 || messager->first_row > int32_t(read_rows) ? int32_t(read_rows) : messager->first_row;
  std::fprintf(stderr, "page incomplete: %d of %d rows read, rows from %d on may be missing or not decoded\n",
               int(read_rows), int(h.height), int(first));
  return 3;
}

// One run of the program on the arguments after the --limit options, with
// a messager of its own.
int run_once(int argc, char** argv) {
  Messager own;
  messager = &own;
  RstStatusContext* context = RstStatusContext::instance();
  // The context's own messager is put back at the end.
  struct Restore {
    RstStatusContext* context;
    RstMessager* old;
    ~Restore() {
      context->set_messager(old);
      messager = nullptr;
    }
  } restore{context, context->set_messager(&own)};
  try {
    if (argc == 3 && std::string(argv[1]) == "--count") return count_pages(argv[2]);
    bool rgb = argc == 5 && std::string(argv[1]) == "--rgb";
    if (argc != 4 && !rgb) return fail("usage: decode_page [--rgb] FILE PAGE OUT | decode_page --count FILE");
    char** a = argv + (rgb ? 1 : 0);
    return decode(a[1], uint32_t(std::strtoul(a[2], nullptr, 10)), a[3], rgb);
  } catch (const RstStatus& status) {
    std::fprintf(stderr, "error %d: %s\n", int(status.code()), own.last_where.c_str());
    return 2;
  }
}

// Points the descriptor `fd` at the file `path`, made empty; false when it
// cannot be written.
bool redirect(int fd, const std::string& path) {
  const int to = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (to < 0) return false;
  ::dup2(to, fd);
  ::close(to);
  return true;
}

// Every line of the list file `list` run as its own call, its stderr and
// stdout in the line's first two words, its exit code printed; 2 when the
// list cannot be read or a line's files cannot be written.
int run_each(const char* program, const char* list) {
  std::ifstream in(list);
  if (!in) return fail(std::string("cannot open ") + list);
  std::fflush(stdout);
  const int saved_err = ::dup(2), saved_out = ::dup(1);
  int result = 0;
  std::string line;
  std::string codes;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    if (args.size() < 3) continue;
    std::fflush(stderr);
    if (!redirect(2, args[0]) || !redirect(1, args[1])) {
      result = 2;
      break;
    }
    std::vector<char*> argv{const_cast<char*>(program)};
    for (size_t i = 2; i < args.size(); ++i) argv.push_back(args[i].data());
    const int rc = run_once(int(argv.size()), argv.data());
    std::fflush(stderr);
    std::fflush(stdout);
    ::dup2(saved_err, 2);
    ::dup2(saved_out, 1);
    codes += std::to_string(rc) + "\n";
  }
  ::dup2(saved_err, 2);
  ::dup2(saved_out, 1);
  ::close(saved_err);
  ::close(saved_out);
  if (result) return fail("cannot write the files of line: " + line);
  std::fputs(codes.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The tool's reading limits, in force until every node has gone.
  RstContext limits;
  if (!take_limit_options(argc, argv, limits)) return 2;
  RstUseContext use_limits(limits);
  // As the preview's start does, so that PDF and profile M pages are read.
  rst_register_color_creators();
  rst_register_geometry_creators();
  rst_register_mrc_creators();
  if (argc == 3 && std::string(argv[1]) == "--each") return run_each(argv[0], argv[2]);
  return run_once(argc, argv);
}
