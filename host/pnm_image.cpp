// Netpbm reading: the header (magic, width, height, maxval, with comments),
// then rows of plain decimal samples or raw bytes (two bytes per sample, most
// significant first, when maxval exceeds 255). Samples are scaled to 8 bits.
#include "host/pnm_image.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "host/bounded_read.h"

namespace pkhost {

namespace {

class Reader {
 public:
  explicit Reader(const std::string& b) : b_(b) {}

  void SkipSpace() {
    while (pos_ < b_.size()) {
      if (b_[pos_] == '#') {
        while (pos_ < b_.size() && b_[pos_] != '\n') ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(b_[pos_]))) {
        ++pos_;
      } else {
        break;
      }
    }
  }
  // A decimal number of at most `limit`; false when absent or too large.
  bool Number(uint64_t limit, uint64_t* v) {
    SkipSpace();
    if (pos_ >= b_.size() || !std::isdigit(static_cast<unsigned char>(b_[pos_]))) return false;
    uint64_t n = 0;
    while (pos_ < b_.size() && std::isdigit(static_cast<unsigned char>(b_[pos_]))) {
      n = n * 10 + uint64_t(b_[pos_++] - '0');
      if (n > limit) return false;
    }
    *v = n;
    return true;
  }
  // A plain bitmap sample: one digit 0 or 1, spaces optional.
  bool Bit(int* v) {
    SkipSpace();
    if (pos_ >= b_.size() || (b_[pos_] != '0' && b_[pos_] != '1')) return false;
    *v = b_[pos_++] - '0';
    return true;
  }
  bool Byte(uint8_t* v) {
    if (pos_ >= b_.size()) return false;
    *v = static_cast<uint8_t>(b_[pos_++]);
    return true;
  }
  size_t Remaining() const { return b_.size() - pos_; }
  size_t Position() const { return pos_; }
  // The single whitespace byte between a raw header and its data.
  bool RawStart() {
    if (pos_ >= b_.size() || !std::isspace(static_cast<unsigned char>(b_[pos_]))) return false;
    ++pos_;
    return true;
  }

 private:
  const std::string& b_;
  size_t pos_ = 0;
};

// The fields of an image's header.
struct Header {
  bool raw = false;
  int family = 0;  // 0 bitmap, 1 grey, 2 colour
  uint64_t w = 0, h = 0, maxval = 1;
  int channels = 1;
  bool wide = false;
  // The bytes of one row of raw pixels.
  uint64_t RawRowBytes() const { return family == 0 ? (w + 7) / 8 : w * uint64_t(channels) * (wide ? 2 : 1); }
};

// Reads the header at the start of r's bytes, leaving r at its pixels; false
// with `error` saying why.
bool ReadHeader(const std::string& bytes, Reader& r, Header* hd, std::string* error) {
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6') {
    // A PAM file (ImageMagick writes one for images with transparency) is
    // Netpbm too, but not one of the six forms read here.
    *error = bytes.compare(0, 3, "P7\n") == 0 ? "a PAM image (P7): only P1 to P6 are read" : "not a PNM image";
    return false;
  }
  int kind = bytes[1] - '0';
  hd->raw = kind >= 4;
  hd->family = (kind - 1) % 3;
  uint8_t skip;
  r.Byte(&skip);
  r.Byte(&skip);
  if (!r.Number(kMaxImageSide, &hd->w) || !r.Number(kMaxImageSide, &hd->h) || hd->w == 0 || hd->h == 0) {
    *error = "bad or too large image size (at most " + std::to_string(kMaxImageSide) + " per side)";
    return false;
  }
  if (hd->w * hd->h > kMaxImagePixels) {
    *error = "image too large";
    return false;
  }
  if (hd->family != 0 && (!r.Number(65535, &hd->maxval) || hd->maxval == 0)) {
    *error = "bad maxval (1 to 65535)";
    return false;
  }
  if (hd->raw && !r.RawStart()) {
    *error = "no data after the header";
    return false;
  }
  hd->channels = hd->family == 2 ? 3 : 1;
  hd->wide = hd->maxval > 255;
  return true;
}

}  // namespace

std::shared_ptr<Bitmap> ReadPnm(const std::string& bytes, std::string* error) {
  Reader r(bytes);
  Header hd;
  if (!ReadHeader(bytes, r, &hd, error)) return nullptr;
  const bool raw = hd.raw, wide = hd.wide;
  const int family = hd.family, channels = hd.channels;
  const uint64_t w = hd.w, h = hd.h, maxval = hd.maxval;
  // The pixels must be in the file before their bitmap is allocated. Raw rows
  // have a fixed size, so a short file is known at once; plain rows vary, so
  // the bitmap grows row by row as they are read.
  if (raw) {
    const uint64_t rowBytes = hd.RawRowBytes();
    if (r.Remaining() / rowBytes < h) {
      *error = "image data ends or is bad in row " + std::to_string(r.Remaining() / rowBytes + 1) + " of " +
               std::to_string(h);
      return nullptr;
    }
  }
  auto bmp = std::make_shared<Bitmap>();
  bmp->width = static_cast<LONG>(w);
  bmp->height = static_cast<LONG>(h);
  bmp->bpp = family == 0 ? 1 : family == 1 ? 8 : 24;
  size_t stride = bmp->stride();
  if (raw) bmp->bits.assign(stride * h, 0);
  auto sample = [&](uint8_t* out) -> bool {
    uint64_t v = 0;
    if (raw) {
      uint8_t hi = 0, lo = 0;
      if (!r.Byte(&hi)) return false;
      if (wide) {
        if (!r.Byte(&lo)) return false;
        v = (uint64_t(hi) << 8) | lo;
      } else {
        v = hi;
      }
      if (v > maxval) v = maxval;
    } else if (!r.Number(maxval, &v)) {
      return false;
    }
    *out = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
    return true;
  };
  for (uint64_t y = 0; y < h; ++y) {
    if (!raw) bmp->bits.resize((y + 1) * stride, 0);
    uint8_t* row = bmp->bits.data() + y * stride;
    bool ok = true;
    if (family == 0) {
      if (raw) {
        for (uint64_t i = 0; i < (w + 7) / 8 && ok; ++i) {
          ok = r.Byte(&row[i]);
          if (ok && i == (w - 1) / 8 && (w % 8)) row[i] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
        }
      } else {
        for (uint64_t x = 0; x < w && ok; ++x) {
          int bit = 0;
          ok = r.Bit(&bit);
          if (ok && bit) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
      }
    } else {
      for (uint64_t x = 0; x < w && ok; ++x) {
        uint8_t c[3] = {0, 0, 0};
        for (int k = 0; k < channels && ok; ++k) ok = sample(&c[k]);
        if (!ok) break;
        if (channels == 1) {
          row[x] = c[0];
        } else {
          row[3 * x] = c[2];  // blue, green, red
          row[3 * x + 1] = c[1];
          row[3 * x + 2] = c[0];
        }
      }
    }
    if (!ok) {
      *error = "image data ends or is bad in row " + std::to_string(y + 1) + " of " + std::to_string(h);
      return nullptr;
    }
  }
  return bmp;
}

std::shared_ptr<Bitmap> ReadPnmFile(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = "cannot open the image";
    return nullptr;
  }
  // The header is read first, and the rest only as far as an image can
  // reach: a file that is no image needs nothing more to say so, and raw
  // pixels end at their rows (a device such as /dev/zero, or a pipe, never
  // ends). Plain rows vary in length, so a plain image, or a header longer
  // than the first piece, may take up to the largest plain image: three
  // samples a pixel of up to six characters each, and a generous header.
  constexpr size_t kLimit = size_t(kMaxImagePixels) * 3 * 6 + 4096;
  constexpr size_t kFirstPiece = size_t(1) << 16;
  std::string bytes;
  ReadUpTo(f, kFirstPiece, &bytes);
  Reader r(bytes);
  Header hd;
  std::string why;
  if (ReadHeader(bytes, r, &hd, &why) && hd.raw) {
    // A raw header ends with its one whitespace byte, so it is whole here;
    // what follows the pixels is not read.
    ReadUpTo(f, r.Position() + hd.h * hd.RawRowBytes(), &bytes);
  } else if (why.empty() || r.Position() >= bytes.size()) {
    // A plain image, or a header longer than the first piece.
    ReadUpTo(f, kLimit, &bytes);
    if (HasMore(f)) {
      *error = "image file too large";
      return nullptr;
    }
  }
  // Otherwise the header read says already that this is no image.
  return ReadPnm(bytes, error);
}

}  // namespace pkhost
