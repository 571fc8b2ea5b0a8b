/*
 * Runs whole images through the JBIG encoder and decoder in memory and supplies the pictures,
 * files and shell calls the tests need. Encoding and decoding each make a fresh context, attach a
 * byte callback with its user pointer, and then let the context say which plane and line comes
 * next. Errors stay in the context, so the loops stop on them and the caller gets an empty stream
 * or an error code. The image helpers all share one layout of packed rows, which lets PBM data
 * move in and out without conversion.
 */
#include "jbig_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "raster/codecs/jbig/rst_jbig_decoder.h"
#include "raster/codecs/jbig/rst_jbig_encoder.h"
#include "tests/support/simple_command.h"

void JbigSink::put(JbigCodecContext*, uint8_t byte, void* user) { static_cast<JbigSink*>(user)->bytes.push_back(byte); }

uint8_t JbigSource::get(JbigCodecContext* ctx, void* user) {
  auto* s = static_cast<JbigSource*>(user);
  ++s->calls;
  // The position stays at the end while the call count goes on, so a test can see how often a
  // decoder asks for more: with 3 bytes, a fifth call leaves pos at 3 and calls at 5.
  if (s->pos >= s->size) {
    rst_jbig_set_error(ctx, kJbigIoFailed);
    return 0;
  }
  return s->data[s->pos++];
}

std::unique_ptr<JbigCodecContext> jbig_new_context() { return std::make_unique<JbigCodecContext>(); }

JbigBytes jbig_encode(const JbigImage& image, const JbigEncodeParams& params) {
  auto ctx = jbig_new_context();
  JbigSink sink;
  rst_jbig_enc_init(ctx.get(), params.mode, 1, 4, sizeof(JbigCodecContext));
  rst_jbig_set_size(ctx.get(), image.xd, image.yd);
  rst_jbig_enc_set_output(ctx.get(), JbigSink::put, &sink);
  rst_jbig_set_planes(ctx.get(), static_cast<uint32_t>(image.planes.size()));
  rst_jbig_set_l0(ctx.get(), params.l0);
  rst_jbig_set_order(ctx.get(), params.order);
  rst_jbig_set_options(ctx.get(), params.options);
  // The header goes out only after size, planes, stripe height, order and options are set, as it
  // has to describe them.
  rst_jbig_enc_write_header(ctx.get());
  rst_jbig_enc_start(ctx.get());
  // The result of each line call is ignored, so the error test here is what ends the loop after a
  // failure.
  while (!rst_jbig_error(ctx.get()) && rst_jbig_line(ctx.get()) < image.yd)
    rst_jbig_enc_line(ctx.get(), image.line(rst_jbig_plane(ctx.get()), rst_jbig_line(ctx.get())));
  // A failed finish drops the partial output; an empty result therefore means failure, not a short
  // stream.
  if (rst_jbig_enc_finish(ctx.get())) sink.bytes.clear();
  return sink.bytes;
}

JbigDecoded jbig_decode(const JbigBytes& data, int32_t mode) {
  JbigDecoded out;
  auto ctx = jbig_new_context();
  JbigSource source{data.data(), data.size()};
  rst_jbig_dec_init(ctx.get(), mode, 1, 4, sizeof(JbigCodecContext));
  rst_jbig_dec_set_input(ctx.get(), JbigSource::get, &source);
  // Start is skipped when the header fails, and the image then stays empty.
  if (rst_jbig_dec_read_header(ctx.get()) || rst_jbig_dec_start(ctx.get())) {
    out.error = rst_jbig_error(ctx.get());
    return out;
  }
  // Kept apart from the context's height, which may shrink while decoding; the planes are
  // allocated for this first value.
  uint32_t yd = rst_jbig_height(ctx.get());
  out.image.xd = rst_jbig_width(ctx.get());
  out.image.yd = yd;
  out.image.planes.assign(rst_jbig_planes(ctx.get()), JbigBytes(size_t(yd) * out.image.line_bytes()));
  JbigBytes line(out.image.line_bytes());
  while (rst_jbig_line(ctx.get()) < rst_jbig_height(ctx.get())) {
    // Plane and line are read before the call, because decoding a line moves the context on to the
    // next one.
    uint32_t plane = rst_jbig_plane(ctx.get());
    uint32_t y = rst_jbig_line(ctx.get());
    if (rst_jbig_dec_line(ctx.get(), line.data())) break;
    std::copy(line.begin(), line.end(), out.image.line(plane, y));
    ++out.lines;
  }
  rst_jbig_dec_finish(ctx.get());
  out.error = ctx->error;
  // Rows lie top to bottom, so cutting the tail drops just the missing lines: at width 45 a row
  // has 6 bytes, and a height falling from 100 to 60 shrinks each plane from 600 to 360 bytes.
  // After an error the first height stays and undecoded rows are zero.
  if (!out.error && rst_jbig_height(ctx.get()) < yd) {
    out.image.yd = rst_jbig_height(ctx.get());
    for (auto& p : out.image.planes) p.resize(size_t(out.image.yd) * out.image.line_bytes());
  }
  return out;
}

JbigImage jbig_random_image(uint32_t xd, uint32_t yd, uint32_t planes, uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard, so a seed names one image; adding or
  // reordering draws changes the image of every seed.
  std::mt19937 rng(seed);
  JbigImage image;
  image.xd = xd;
  image.yd = yd;
  image.planes.assign(planes, JbigBytes(size_t(yd) * image.line_bytes()));
  for (uint32_t p = 0; p < planes; ++p) {
    for (uint32_t y = 0; y < yd; ++y) {
      uint8_t* row = image.line(p, y);
      uint32_t kind = rng() % 6;
      if (kind == 0) continue;  // blank
      // The first line has none above it to copy, so kind 1 falls through to the runs there.
      if (kind == 1 && y > 0) {
        std::copy(image.line(p, y - 1), image.line(p, y - 1) + image.line_bytes(), row);
        continue;
      }
      bool black = rng() & 1;
      for (uint32_t x = 0; x < xd;) {
        // Kind 2 gives runs of 1 to 3 pixels, the other kinds 1 to 40.
        uint32_t run = 1 + rng() % (kind == 2 ? 3 : 40);
        // Stopping at xd keeps the padding bits of the last byte clear. Pixel 10 sets mask 0x20 in
        // byte 1.
        for (uint32_t i = 0; i < run && x < xd; ++i, ++x)
          if (black) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
        black = !black;
      }
    }
  }
  return image;
}

bool jbig_read_pbm(const std::string& path, JbigImage* image) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  uint32_t w = 0, h = 0;
  if (!(f >> magic >> w >> h) || magic != "P4") return false;
  // Exactly one whitespace byte separates the height from the pixels; skipping more could swallow
  // data that looks like a space.
  f.get();
  image->xd = w;
  image->yd = h;
  image->planes.assign(1, JbigBytes(size_t(h) * image->line_bytes()));
  f.read(reinterpret_cast<char*>(image->planes[0].data()), static_cast<std::streamsize>(image->planes[0].size()));
  return bool(f);
}

bool jbig_write_pbm(const std::string& path, const JbigImage& image) {
  std::ofstream f(path, std::ios::binary);
  f << "P4\n" << image.xd << " " << image.yd << "\n";
  f.write(reinterpret_cast<const char*>(image.planes[0].data()), static_cast<std::streamsize>(image.planes[0].size()));
  return bool(f);
}

JbigBytes jbig_marker(uint8_t code, uint32_t value) {
  return {0xFF, code, uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

JbigBytes jbig_insert_after_stripe(JbigBytes data, int n, const JbigBytes& bytes, size_t from) {
  // The count n falls only on a match, so n = 1 passes the first SDNORM and inserts after the
  // second.
  for (size_t i = from; i + 1 < data.size(); ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0x02 && n-- == 0) {
      data.insert(data.begin() + static_cast<long>(i + 2), bytes.begin(), bytes.end());
      break;
    }
    // An 0xFF and the byte after it are stepped over as a pair, so in FF FF 02 the second 0xFF
    // does not start a marker.
    if (data[i] == 0xFF) ++i;
  }
  return data;
}

JbigBytes jbig_read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return JbigBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool jbig_write_file(const std::string& path, const JbigBytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bool(f);
}

bool jbig_run(const std::string& command) { return pk::test::System((command + " 2>/dev/null").c_str()) == 0; }

std::string jbig_temp_dir() {
  // Runs once per process, so all callers share one folder.
  static std::string dir = [] {
    // In the test program's own temp folder, removed when it ends.
    const char* base = std::getenv("TEST_TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/jbig_peer_XXXXXX";
    // mkdtemp fills in the X's within the string itself. If it fails the result is /tmp, so
    // callers must not delete the returned folder.
    return mkdtemp(templ.data()) ? templ : std::string("/tmp");
  }();
  return dir;
}
