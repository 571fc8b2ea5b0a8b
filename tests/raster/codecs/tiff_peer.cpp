// libtiff loaded with dlopen, so that the test program links only the raster
// library.
#include "tiff_peer.h"

#include <dlfcn.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "support/side_by_side.h"
#include "tests/support/simple_command.h"

// Gives the tests a libtiff that is opened at run time and reached through a table of function
// pointers. get() opens the library once and fills the table, and every reader and writer then
// goes through api_ to open a file, do its work and close it again on success and failure alike.
// The pointer types come from tiffio.h through decltype, so the calls are checked like direct
// ones. The file-local helpers take the table as a template parameter because Api is a private
// type they could not name.
struct TiffPeer::Api {
  decltype(&TIFFOpen) open;
  decltype(&TIFFClose) close;
  decltype(&TIFFSetField) set_field;
  decltype(&TIFFGetField) get_field;
  decltype(&TIFFGetFieldDefaulted) get_field_defaulted;
  decltype(&TIFFWriteRawStrip) write_raw_strip;
  decltype(&TIFFWriteEncodedStrip) write_encoded_strip;
  decltype(&TIFFReadEncodedStrip) read_encoded_strip;
  decltype(&TIFFReadRawStrip) read_raw_strip;
  decltype(&TIFFNumberOfStrips) number_of_strips;
  decltype(&TIFFStripSize) strip_size;
  decltype(&TIFFSetErrorHandler) set_error_handler;
  decltype(&TIFFSetWarningHandler) set_warning_handler;
  decltype(&TIFFWriteDirectory) write_directory;
  decltype(&TIFFReadDirectory) read_directory;
};

namespace {

// The fields of a white-is-zero bilevel image in the given coding.
template <class Api>
void set_bilevel_fields(const Api& api, TIFF* t, uint32_t width, uint32_t height, uint16_t compression,
                        uint32_t t4_options, uint32_t rows_per_strip) {
  // TIFFSetField is variadic, so no argument is converted to the type of its tag. Width, height
  // and rows per strip must be passed as 32-bit values; the 16-bit tags arrive as int, which is
  // what the literals and a promoted uint16_t are.
  api.set_field(t, TIFFTAG_IMAGEWIDTH, width);
  api.set_field(t, TIFFTAG_IMAGELENGTH, height);
  api.set_field(t, TIFFTAG_BITSPERSAMPLE, 1);
  api.set_field(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  api.set_field(t, TIFFTAG_COMPRESSION, compression);
  api.set_field(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  api.set_field(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
  // The options tag belongs to the Group 3 codec and is known to libtiff only once that
  // compression is set, so this line must come after the compression.
  if (compression == COMPRESSION_CCITTFAX3) api.set_field(t, TIFFTAG_GROUP3OPTIONS, t4_options);
}

// F is deduced from the table entry, so the cast gives the type of that entry whatever the name
// says. The name and the entry must therefore belong to the same function. The result is false
// when the library lacks the symbol.
template <class F>
bool load(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

// Takes the place of libtiff's default handlers, which print to stderr, so that files broken on
// purpose do not fill the test output.
void quiet(const char*, const char*, va_list) {}

}  // namespace

TiffPeer* TiffPeer::get() {
  // The static is set up once, even with several threads calling. A null result is kept too, so a
  // library that could not be loaded is not looked for again.
  static TiffPeer* peer = []() -> TiffPeer* {
    // RTLD_NOW brings unresolved symbols to light here instead of at a later call, and RTLD_LOCAL
    // keeps libtiff's symbols from serving libraries loaded afterwards.
    void* lib = dlopen("libtiff.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libtiff.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto* api = new Api;
    // The chain stops at the first name that is not found, and then no peer is made, so the
    // methods can call every entry without a null check.
    bool ok =
        load(lib, "TIFFOpen", api->open) && load(lib, "TIFFClose", api->close) &&
        load(lib, "TIFFSetField", api->set_field) && load(lib, "TIFFGetField", api->get_field) &&
        load(lib, "TIFFGetFieldDefaulted", api->get_field_defaulted) &&
        load(lib, "TIFFWriteRawStrip", api->write_raw_strip) &&
        load(lib, "TIFFWriteEncodedStrip", api->write_encoded_strip) &&
        load(lib, "TIFFReadEncodedStrip", api->read_encoded_strip) &&
        load(lib, "TIFFReadRawStrip", api->read_raw_strip) && load(lib, "TIFFNumberOfStrips", api->number_of_strips) &&
        load(lib, "TIFFStripSize", api->strip_size) && load(lib, "TIFFSetErrorHandler", api->set_error_handler) &&
        load(lib, "TIFFSetWarningHandler", api->set_warning_handler) &&
        load(lib, "TIFFWriteDirectory", api->write_directory) && load(lib, "TIFFReadDirectory", api->read_directory);
    if (!ok) return nullptr;
    // These handlers hold for the whole loaded library and not for one file, so setting them once
    // here covers all later calls.
    api->set_error_handler(quiet);
    api->set_warning_handler(quiet);
    auto* p = new TiffPeer;
    p->api_ = api;
    return p;
  }();
  return peer;
}

bool TiffPeer::write_raw(const std::string& path, uint32_t width, uint32_t height, uint16_t compression,
                         uint32_t t4_options, const std::vector<uint8_t>& strip, uint16_t fill_order) {
  TIFF* t = api_->open(path.c_str(), "w");
  if (!t) return false;
  // Rows per strip equal to the height makes the whole image strip 0.
  set_bilevel_fields(*api_, t, width, height, compression, t4_options, height);
  // A raw strip is written without any reversal of bits. The tag only records the order, so the
  // caller's bytes must already be in it.
  api_->set_field(t, TIFFTAG_FILLORDER, fill_order);
  // TIFFWriteRawStrip takes a pointer to non-const data, hence a copy of the const strip.
  std::vector<uint8_t> copy = strip;
  bool ok = api_->write_raw_strip(t, 0, copy.data(), static_cast<tmsize_t>(copy.size())) ==
            static_cast<tmsize_t>(copy.size());
  api_->close(t);
  return ok;
}

bool TiffPeer::write_encoded(const std::string& path, uint32_t width, const std::vector<std::vector<uint8_t>>& rows,
                             uint16_t compression, uint32_t t4_options, uint32_t rows_per_strip) {
  TIFF* t = api_->open(path.c_str(), "w");
  if (!t) return false;
  uint32_t height = static_cast<uint32_t>(rows.size());
  set_bilevel_fields(*api_, t, width, height, compression, t4_options, rows_per_strip);
  // Bits are rounded up to whole bytes: 13 pixels take 2 bytes. Each row must hold at least that
  // many, since the copy below does not look at the row's size.
  size_t row_bytes = (width + 7) / 8;
  bool ok = true;
  // rows_per_strip is the step of the loop and must be above 0. Ten rows at 4 per strip give
  // strips of 4, 4 and 2 rows. A failed strip ends the loop and still reaches close().
  for (uint32_t first = 0, strip = 0; first < height && ok; first += rows_per_strip, ++strip) {
    uint32_t n = std::min(rows_per_strip, height - first);
    std::vector<uint8_t> data(row_bytes * n);
    for (uint32_t i = 0; i < n; ++i)
      if (row_bytes) std::memcpy(data.data() + i * row_bytes, rows[first + i].data(), row_bytes);
    ok = api_->write_encoded_strip(t, strip, data.data(), static_cast<tmsize_t>(data.size())) >= 0;
  }
  api_->close(t);
  return ok;
}

bool TiffPeer::read_raw(const std::string& path, TiffPeerFile& out) {
  TIFF* t = api_->open(path.c_str(), "r");
  if (!t) return false;
  // A plain get leaves its target alone when the tag is missing, so the initial value in
  // TiffPeerFile stays; the defaulted get fills in libtiff's default. Each target must have
  // exactly the width libtiff writes, as the call is variadic.
  api_->get_field(t, TIFFTAG_IMAGEWIDTH, &out.width);
  api_->get_field(t, TIFFTAG_IMAGELENGTH, &out.height);
  api_->get_field_defaulted(t, TIFFTAG_ROWSPERSTRIP, &out.rows_per_strip);
  api_->get_field(t, TIFFTAG_COMPRESSION, &out.compression);
  api_->get_field_defaulted(t, TIFFTAG_FILLORDER, &out.fill_order);
  api_->get_field_defaulted(t, TIFFTAG_BITSPERSAMPLE, &out.bits_per_sample);
  api_->get_field_defaulted(t, TIFFTAG_SAMPLESPERPIXEL, &out.samples_per_pixel);
  api_->get_field_defaulted(t, TIFFTAG_PREDICTOR, &out.predictor);
  // Each options tag is known only to its own codec, so it is asked for only under that
  // compression.
  if (out.compression == COMPRESSION_CCITTFAX3) api_->get_field_defaulted(t, TIFFTAG_GROUP3OPTIONS, &out.t4_options);
  if (out.compression == COMPRESSION_CCITTFAX4) api_->get_field_defaulted(t, TIFFTAG_GROUP4OPTIONS, &out.t6_options);
  uint64_t* counts = nullptr;
  // libtiff hands out a pointer to its own array, which is valid while the file is open and must
  // not be freed here. Without the tag counts stays null and every strip comes out empty.
  api_->get_field(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
  uint32_t n = api_->number_of_strips(t);
  for (uint32_t s = 0; s < n; ++s) {
    std::vector<uint8_t> raw(counts ? counts[s] : 0);
    // An empty strip is not read but is still added, so that the index in raw_strips stays the
    // strip number. Strips are appended to what out already holds, so callers should pass a fresh
    // one.
    if (!raw.empty() && api_->read_raw_strip(t, s, raw.data(), static_cast<tmsize_t>(raw.size())) < 0) {
      api_->close(t);
      return false;
    }
    out.raw_strips.push_back(std::move(raw));
  }
  api_->close(t);
  return true;
}

bool TiffPeer::write_raw_pages(const std::string& path, const std::vector<TiffRawPage>& pages) {
  TIFF* t = api_->open(path.c_str(), "w");
  if (!t) return false;
  bool ok = true;
  for (const TiffRawPage& page : pages) {
    // TIFFWriteDirectory starts an empty directory after each page, so all fields must be set
    // again, and the strip number starts at 0 each time.
    set_bilevel_fields(*api_, t, page.width, page.height, page.compression, page.t4_options, page.height);
    std::vector<uint8_t> copy = page.strip;
    // The strip must go first: the directory written after it records where the strip lies and how
    // long it is.
    ok = api_->write_raw_strip(t, 0, copy.data(), static_cast<tmsize_t>(copy.size())) ==
             static_cast<tmsize_t>(copy.size()) &&
         api_->write_directory(t) == 1;
    if (!ok) break;
  }
  api_->close(t);
  return ok;
}

namespace {

// The strips of the current directory decoded by libtiff, concatenated.
template <class Api>
bool decode_directory(const Api& api, TIFF* t, std::vector<uint8_t>& out) {
  uint32_t n = api.number_of_strips(t);
  tmsize_t size = api.strip_size(t);
  // Room for a full strip. The last one may hold fewer rows, so only the bytes reported as decoded
  // are added: 10 rows of 16 pixels at 4 rows per strip give 8 + 8 + 4 bytes.
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  out.clear();
  for (uint32_t s = 0; s < n; ++s) {
    tmsize_t got = api.read_encoded_strip(t, s, buf.data(), size);
    // On failure out keeps the strips decoded so far.
    if (got < 0) return false;
    out.insert(out.end(), buf.begin(), buf.begin() + got);
  }
  return true;
}

}  // namespace

bool TiffPeer::read_decoded(const std::string& path, std::vector<uint8_t>& out) {
  TIFF* t = api_->open(path.c_str(), "r");
  if (!t) return false;
  bool ok = decode_directory(*api_, t, out);
  api_->close(t);
  return ok;
}

bool TiffPeer::read_decoded_pages(const std::string& path, std::vector<std::vector<uint8_t>>& pages) {
  TIFF* t = api_->open(path.c_str(), "r");
  if (!t) return false;
  pages.clear();
  bool ok = true;
  // Opening the file already loads the first directory, so decoding comes before the first move.
  // TIFFReadDirectory returns 1 as long as it has loaded another page. When decoding fails, the
  // last entry of pages may be incomplete.
  do {
    pages.emplace_back();
    ok = decode_directory(*api_, t, pages.back());
  } while (ok && api_->read_directory(t) == 1);
  api_->close(t);
  return ok;
}

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/codecs-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer with its own
  // terminating zero. When it fails, the caller gets an empty string.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  return made ? std::string(made) : std::string();
}

bool run_command(const std::string& command) { return pk::test::System(command.c_str()) == 0; }

int run_side_by_side(const std::string& dir, const std::vector<std::string>& commands) {
  return pk::test::RunSideBySide(dir, commands);
}
