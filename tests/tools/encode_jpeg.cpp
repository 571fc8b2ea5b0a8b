// encode_jpeg IN OUT [QUALITY [SAMPLING]]: writes a binary PPM (P6) or PGM
// (P5) of 8-bit samples as a baseline JPEG file through RstWriteJPEG, RGB
// converted to YCbCr first, as our writers do. QUALITY 1-100 (default 75),
// SAMPLING 444, 422, 420 (default) or 411. The whole-process bench sets it
// beside cjpeg. Errors are printed with their code and end the program with
// exit code 2; a bad argument or input file with 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "raster/codecs/jpeg/rst_jpeg_option.h"
#include "raster/codecs/jpeg/rst_write_jpeg.h"
#include "raster/color/rst_transform_color_to.h"
#include "raster/core/storage/file_output_storage.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_read.h"
#include "raster/core/base/rst_status.h"
#include "raster/core/write/rst_write.h"

namespace {

// The rows of a PNM file, read as they are asked for.
class PnmSource : public RstRead {
 public:
  PnmSource(std::FILE* file, int32_t width, int32_t height, int32_t channels)
      : file_(file), width_(width), height_(height), channels_(channels) {}
  void header(RstHeader& h) override {
    h = RstHeader();
    h.width = width_;
    h.height = height_;
    h.bits_per_sample = 8;
    h.samples_per_pixel = channels_;
    h.color_type = channels_ == 3 ? RstColorType::s_rgb() : RstColorType::s_gray();
  }
  int read(uint8_t* line) override {
    if (next_ >= height_) return 0;
    size_t size = size_t(width_) * size_t(channels_);
    if (std::fread(line, 1, size, file_) != size) return 0;
    ++next_;
    return int(size);
  }
  void reset() override {}

 private:
  std::FILE* file_;
  int32_t width_, height_, channels_;
  int32_t next_ = 0;
};

// The next header number, skipping white space and comments; -1 if none.
long pnm_number(std::FILE* f) {
  int ch = std::fgetc(f);
  while (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '#') {
    if (ch == '#')
      while (ch != '\n' && ch != EOF) ch = std::fgetc(f);
    ch = std::fgetc(f);
  }
  long v = -1;
  while (ch >= '0' && ch <= '9' && v < 1000000) {
    v = (v < 0 ? 0 : v * 10) + (ch - '0');
    ch = std::fgetc(f);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: encode_jpeg IN.ppm|IN.pgm OUT.jpg [QUALITY [444|422|420|411]]\n");
    return 1;
  }
  int quality = argc > 3 ? std::atoi(argv[3]) : 75;
  std::string sampling_name = argc > 4 ? argv[4] : "420";
  uint32_t sampling = sampling_name == "444"   ? RstJPEGSampling::s444
                      : sampling_name == "422" ? RstJPEGSampling::s422
                      : sampling_name == "420" ? RstJPEGSampling::s420
                      : sampling_name == "411" ? RstJPEGSampling::s411
                                               : 0;
  if (quality < 1 || quality > 100 || !sampling) {
    std::fprintf(stderr, "encode_jpeg: bad quality or sampling\n");
    return 1;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "encode_jpeg: cannot open %s\n", argv[1]);
    return 1;
  }
  static char buffer[1 << 16];
  std::setvbuf(in, buffer, _IOFBF, sizeof buffer);
  char magic[2] = {};
  int channels = 0;
  if (std::fread(magic, 1, 2, in) == 2 && magic[0] == 'P') channels = magic[1] == '6' ? 3 : magic[1] == '5' ? 1 : 0;
  long width = pnm_number(in), height = pnm_number(in), maxval = pnm_number(in);
  if (!channels || width < 1 || height < 1 || width > 65535 || height > 65535 || maxval != 255) {
    std::fprintf(stderr, "encode_jpeg: %s is not an 8-bit binary PPM or PGM\n", argv[1]);
    std::fclose(in);
    return 1;
  }
  FileOutputStorage out;
  if (!out.open(argv[2])) {
    std::fprintf(stderr, "encode_jpeg: cannot create %s\n", argv[2]);
    std::fclose(in);
    return 1;
  }
  int status = 0;
  try {
    RstRead* source = new PnmSource(in, int32_t(width), int32_t(height), channels);
    if (channels == 3) source = RstTransformColorTo::create(source, RstColorType::s_ycbcr());
    RstWriteJPEGOption option(300, 300, quality, channels == 3 ? sampling : RstJPEGSampling::s444);
    RstWrite* writer = source ? RstWriteJPEG::create(source, &out, &option, false) : nullptr;
    if (!writer) throw RstStatus(RstCode::bad_argument);
    while (writer->write() > 0) {
    }
    int32_t result = writer->status();
    writer->end();
    if (result < 1) throw RstStatus(result);
  } catch (const RstStatus& e) {
    std::fprintf(stderr, "error %d\n", int(e.code()));
    status = 2;
  }
  out.close();
  std::fclose(in);
  return status;
}
