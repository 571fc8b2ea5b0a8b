// The derived views of a TIFF page header: strips, row size, resolution,
// data form and coding option, colour type, colormap, image header and tile
// specs; and header equality.
#include "raster/formats/tiff/rst_tiff_header.h"

#include <algorithm>

#include "raster/codecs/jpeg/rst_jpeg_option.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/core/base/rst_where.h"
#include "raster/formats/tiff/rst_read_tiff_header.h"

namespace {

// The name the header's conversions report under.
constexpr RstName kTIFFHeaderReport{"RstTIFFHeader"};

}  // namespace

// Derives from the stored tag fields of a page what decoding needs: strip layout, row size,
// resolution, data form, coding option, colour type, colormap and tile table; some functions go
// the other way and set or choose tag values. rst_header() gathers the data form, colour type and
// colormap into one RstHeader. The colormap and the tile table are built once and cached, so the
// tags they rest on must be complete before the first call, while the coding option and the
// RstHeader are made anew on each call. The FX header adds strip row counts, layer roles, profiles
// and Decode ranges on top.
bool RstTIFFGlobalParameters::operator==(const RstTIFFGlobalParameters& other) const {
  return coding_methods == other.coding_methods && mode_number == other.mode_number &&
         fax_profile == other.fax_profile && profile_type == other.profile_type && version_year == other.version_year;
}

RstTIFF6Header::RstTIFF6Header(uint32_t byte_order) : byte_order(byte_order) {}

RstTIFF6Header::~RstTIFF6Header() = default;

uint32_t RstTIFF6Header::effective_rows_per_strip() {
  // 0 stands for the whole page as one strip. The field itself is filled in, so a later operator==
  // sees the image length here, not 0.
  if (rows_per_strip == 0) rows_per_strip = image_length;
  return rows_per_strip;
}

uint32_t RstTIFF6Header::strip_count(uint32_t, uint32_t length) {
  uint64_t r = effective_rows_per_strip();
  // Still 0 only when the image length is 0 too; this guards the division.
  if (r == 0) return 1;
  // Rounds up: 100 rows at 32 a strip give 131 / 32 = 4. The sum is 64-bit because 0xFFFFFFFF rows
  // per strip is possible: 100 rows then give 1, where a 32-bit sum would wrap to 98 and give 0.
  return uint32_t((uint64_t{length} + r - 1) / r);
}

uint32_t RstTIFF6Header::strip_count() {
  // An all-ones length is not divided; at 32 rows a strip it would give 134217728 strips.
  if (image_length == 0xFFFFFFFFu) return 1;
  return strip_count(image_width, image_length);
}

bool RstTIFF6Header::strip_rows(std::vector<uint32_t>& out) {
  uint32_t r = effective_rows_per_strip();
  // The number of strips comes from the offsets present, not from strip_count(), so the rows match
  // the offsets one to one.
  size_t n = strip_offsets.size();
  if (!rst_resize(out, n) || out.size() != n) {
    rst_report(-1, rst_where<RstReadTIFFHeader::kReport, "tile_specs()">);
    return false;
  }
  // Each strip has its rows per strip, or what is left of the page when that
  // is less; strips beyond the page's end have none.
  uint32_t left = image_length;
  // 100 rows at 32 a strip with five offsets give 32, 32, 32, 4 and 0. The minimum keeps left from
  // dropping below zero.
  for (size_t i = 0; i < n; ++i) {
    out[i] = std::min(r, left);
    left -= out[i];
  }
  return true;
}

uint64_t RstTIFF6Header::bytes_per_row() const {
  uint64_t bits = 0;
  // Samples without a bits entry add nothing, and entries beyond the sample count are ignored.
  size_t n = std::min<size_t>(samples_per_pixel, bits_per_sample.size());
  for (size_t i = 0; i < n; ++i) bits += bits_per_sample[i];
  // Rows end on a whole byte: 10 one-bit pixels take 17 / 8 = 2 bytes.
  return (bits * image_width + 7) / 8;
}

// The number of colour samples the interpretation itself uses, with 0 for those not handled here.
// Separated data counts as three inks only when the page has exactly three samples, otherwise as
// four.
uint32_t RstTIFF6Header::samples_needed() const {
  switch (photometric_interpretation) {
    case 0:
    case 1:
    case 3: return 1;
    case 2: return 3;
    case 5: return samples_per_pixel == 3 ? 3 : 4;
    default: return 0;
  }
}

bool RstTIFF6Header::stores_extra_samples() const {
  uint32_t needed = samples_needed();
  // With 0 needed samples there is nothing to compare against, so the answer is no.
  if (needed == 0 || samples_per_pixel <= needed) return false;
  if (extra_samples.size() == samples_per_pixel - needed) return true;
  // Without a matching ExtraSamples count, the size of the first strip can still settle it, but
  // only for uncompressed data, where the size follows from the layout.
  if (compression.value() != 1 || strip_byte_counts.empty() || bits_per_sample.empty()) return false;
  // An RGB page with 4 samples of 8 bits, 100 pixels wide, has rows of 400 bytes, so a first strip
  // of 10 rows must hold exactly 4000 bytes; 3000 would mean that only the three colours are
  // stored. The first sample's bits stand for all samples.
  uint64_t row = (uint64_t{bits_per_sample[0]} * samples_per_pixel * image_width + 7) / 8;
  // The 0 case is resolved locally, since this const method cannot fill the field as
  // effective_rows_per_strip() does.
  uint64_t rows = std::min<uint64_t>(rows_per_strip == 0 ? image_length : rows_per_strip, image_length);
  // Without the test for rows, an empty page with a byte count of 0 would match.
  return rows > 0 && strip_byte_counts[0] == row * rows;
}

// Eight for each pair of pixels, an odd one counted as a pair, and eight more: width 5 gives 3 * 8
// + 8 = 32. The width is widened first so that adding 1 cannot wrap.
uint64_t RstTIFF6Header::run_line_bound() const { return (uint64_t{image_width} + 1) / 2 * 8 + 8; }

namespace {

// Unit 2 is the inch and 3 the centimetre; 118 per centimetre gives 299.72 and rounds to 300. A
// zero denominator or another unit gives 0, meaning no resolution in dpi.
int64_t dpi(const RstRational& r, uint32_t unit) {
  if (r.denominator == 0) return 0;
  double v = double(r.numerator) / double(r.denominator);
  // v is a ratio of unsigned integers, never negative: + 0.5 truncated rounds.
  if (unit == 2) return int64_t(v + 0.5);         // NOLINT(bugprone-incorrect-roundings)
  if (unit == 3) return int64_t(v * 2.54 + 0.5);  // NOLINT(bugprone-incorrect-roundings)
  return 0;
}

}  // namespace

int64_t RstTIFF6Header::x_resolution_dpi() const { return dpi(x_resolution, resolution_unit); }
int64_t RstTIFF6Header::y_resolution_dpi() const { return dpi(y_resolution, resolution_unit); }

// The text starts with a space so that it can follow the number in a message directly; a
// compression without a note gives an empty string, never null.
const char* rst_tiff_compression_note(uint32_t compression) {
  switch (compression) {
    case 8:
    case 32946: return " (Deflate)";
    case 32771: return " (CCITT RLE, word-aligned)";
    case 34661: return " (ISO JBIG)";
    case 34676: return " (SGI LogLuv)";
    case 34712: return " (JPEG 2000)";
    case 34887: return " (LERC)";
    case 34925: return " (LZMA)";
    case 50000: return " (ZSTD)";
    case 50001: return " (WebP)";
    case 50002: return " (JPEG XL)";
    default: return "";
  }
}

int32_t RstTIFF6Header::encode_type() const {
  switch (compression.value()) {
    case 1: return RstDataForm::raw;
    case 2: return RstDataForm::mh;
    // Bit 0 of T4Options selects two-dimensional coding.
    case 3: return (t4_options & 1) ? RstDataForm::mr : RstDataForm::mh;
    case 4: return RstDataForm::mmr;
    case 5: return RstDataForm::lzw_2;
    case 6:
    case 7: return RstDataForm::jpeg;
    case 9: return RstDataForm::jbig;
    case 10: return RstDataForm::jbig_color;
    case 32773: return RstDataForm::packbits;
    default:
      // The failure shows only in the report: the caller still gets a valid form, raw, and cannot
      // tell from the result alone.
      rst_report_cause(RstCode::tiff_compression, rst_where<kTIFFHeaderReport, "encode_type()">,
                       "compression %u%s is not read", unsigned(compression.value()),
                       rst_tiff_compression_note(compression.value()));
      return RstDataForm::raw;
  }
}

// Not an exact inverse of encode_type(): forms that several compressions share come back as one of
// them. A page with compression 2 reads as mh and is set to 3, and one with compression 6 reads as
// jpeg and is set to 7.
void RstTIFF6Header::set_encode_type(int32_t code) {
  switch (code) {
    case RstDataForm::raw: compression.set(1); break;
    case RstDataForm::mh:
      compression.set(3);
      // Only the bit for two-dimensional coding changes; the other T4 options are kept.
      t4_options &= ~1u;
      break;
    case RstDataForm::mr:
      compression.set(3);
      t4_options |= 1u;
      break;
    case RstDataForm::mmr: compression.set(4); break;
    case RstDataForm::jpeg: compression.set(7); break;
    case RstDataForm::jbig: compression.set(9); break;
    case RstDataForm::jbig_color: compression.set(10); break;
    case RstDataForm::packbits: compression.set(32773); break;
    case RstDataForm::lzw:
    case RstDataForm::lzw_2: compression.set(5); break;
    // An unknown code leaves the compression as it was.
    default: rst_report(RstCode::bad_argument, kRstWriteRasterOptionTIFFReport.text); break;
  }
}

RstCountedPtr<RstCodingOption> RstTIFF6Header::coding_option() {
  static const char* const where = rst_where<kTIFFHeaderReport, "coding_option()">;
  RstCodingOption* option = nullptr;
  // Bit 1 of T4Options allows uncompressed mode and bit 2 asks for fill bits. A value of 5 thus
  // means two-dimensional coding with fill bits and no uncompressed mode.
  uint8_t uncompressed = (t4_options >> 1) & 1;
  uint8_t fill = (t4_options >> 2) & 1;
  switch (compression.value()) {
    case 1:
    case 5:
    case 9:
    case 10:
    // These compressions take no option here, so an empty holder is the normal answer, not a
    // failure. The reset drops an option left from an earlier compression value.
    case 32773: coding_option_cache.reset(); return coding_option_cache;
    case 2: option = rst_new<RstMHOption>(0, 0, 0, 0, 1); break;
    case 3:
      if (t4_options & 1) {
        // A zero denominator is no resolution: the lower resolution's k.
        int32_t k = y_resolution.to_double() > 98.0 ? 4 : 2;
        option = rst_new<RstMROption>(1, uncompressed, 0, fill, k);
      } else {
        option = rst_new<RstMHOption>(1, uncompressed, 1, 0, fill);
      }
      break;
    case 4: option = rst_new<RstMMROption>(1, (t6_options >> 1) & 1); break;
    // Compression 6 gets no separate tables, while 7 passes on those of the JPEGTables tag.
    case 6: option = rst_new<RstJPEGOption>(nullptr, rst_color_type()); break;
    case 7: option = rst_new<RstJPEGOption>(jpeg_tables.get(), rst_color_type()); break;
    default: rst_report(RstCode::no_memory, where); return coding_option_cache;
  }
  // The cache is replaced only once the new option exists, so after a failed allocation it still
  // holds what an earlier call left there.
  if (!option) {
    rst_report(RstCode::no_memory, where);
    return coding_option_cache;
  }
  coding_option_cache.reset(option);
  // A holder whose count could not be made has deleted the option.
  if (!coding_option_cache.has_count()) {
    rst_report(RstCode::no_memory, where);
  }
  return coding_option_cache;
}

RstColorType* RstTIFF6Header::rst_color_type() const {
  // A single sample without a ColorMap can only carry lightness, so the Lab interpretations below
  // give an L* type for it.
  bool lstar = samples_per_pixel == 1 && color_map.empty();
  switch (photometric_interpretation) {
    case 0: return RstColorType::default_gray_reverse();
    case 1:
    case 4: return RstColorType::default_gray();
    case 2:
    // A palette page counts as RGB because that is the colour of its map's entries.
    case 3: return RstColorType::default_rgb();
    // Five samples and more are CMYK with extra samples (an alpha channel,
    // say), which the reader drops.
    case 5: return samples_per_pixel >= 4 ? RstColorType::default_cmyk() : RstColorType::default_cmy();
    case 6: return RstColorType::default_ycbcr();
    case 8:
    case 9: return lstar ? RstColorType::icc_lstar() : RstColorType::icc_lab();
    case 10: return lstar ? RstColorType::icc_lstar() : RstColorType::itu_lab();
    default:
      rst_report(RstCode::tiff_color_type, rst_where<RstReadTIFFHeader::kReport, "rst_header()">);
      // A caller must expect null for an unknown interpretation; rst_header() tests for it.
      return nullptr;
  }
}

// Chooses the tag value for a header's colour type, the reverse of rst_color_type(). Several
// interpretations share a type, so a value may not come back the same: 8 with three samples gives
// the ICC Lab type, which is written as 9.
uint32_t RstTIFF6Header::photometric(const RstHeader& header) {
  RstColorType* t = header.color_type;
  if (t) {
    if (t->is_rgb()) return header.colormap ? 3 : 2;
    if (t->is_cmyk() || t->is_cmy()) return 5;
    if (t->is_ycbcr()) return 6;
    if (t->is_lstar()) return 10;
    if (t->is_gray()) return 1;
    if (t->is_gray_reverse()) return 0;
    // Compared by address, so this relies on the Lab types being shared objects that the getters
    // return each time.
    if (t == RstColorType::itu_lab()) return 10;
    if (t == RstColorType::icc_lab()) return 9;
  }
  rst_report(RstCode::tiff_color_type, rst_where<kTIFFHeaderReport, "encode_type()">);
  // A missing or unknown type is reported, and RGB is returned as the fallback.
  return 2;
}

RstCountedPtr<RstColormap> RstTIFF6Header::rst_colormap() {
  static const char* const where = rst_where<kTIFFHeaderReport, "rst_colormap()">;
  if (colormap_cache) return colormap_cache;
  // ColorMap stores all reds, then all greens, then all blues, so a third of it is one channel.
  size_t per_channel = color_map.size() / 3;
  if (per_channel == 0) {
    colormap_cache.reset();
    return colormap_cache;
  }
  // Every index the samples can hold gets an entry: 2^bits of them. Entries
  // the ColorMap does not cover stay black; a ColorMap of another size than
  // 3 x 2^bits is reported.
  size_t entries = per_channel;
  uint32_t bits = bits_per_sample.empty() ? 0 : bits_per_sample[0];
  // Outside 1 to 16 bits the number of entries is taken from the ColorMap itself, which also keeps
  // the shift in range. For 4 bits there are 16 entries and 48 values are expected.
  if (bits >= 1 && bits <= 16) {
    entries = size_t{1} << bits;
    // A size mismatch is only a warning; the map is still built.
    if (color_map.size() != 3 * entries) rst_report(13, where);
  }
  RstColormap* map = rst_new<RstColormap>(8, 3, int(entries));
  // A map can exist without its full storage, so its size is checked as well before anything is
  // written.
  if (!map || map->size() != int32_t(3 * entries)) {
    delete map;
    rst_report(RstCode::no_memory, where);
    return colormap_cache;
  }
  uint8_t* data = map->data();
  // The smaller count keeps both arrays within bounds, whichever of the two is shorter.
  size_t filled = std::min(entries, per_channel);
  // Turns the planar 16-bit table into interleaved bytes by keeping the high byte. With 16 entries
  // per channel, green of entry 2 is color_map[18] and goes to data[7].
  for (size_t i = 0; i < filled; ++i)
    for (size_t c = 0; c < 3; ++c) data[3 * i + c] = uint8_t(color_map[c * per_channel + i] >> 8);
  colormap_cache.reset(map);
  return colormap_cache;
}

// Takes the map into the cache and writes it out as the ColorMap tag. bits_per_sample must be set
// first, because it decides the length of the tag, not the number of entries in the map.
void RstTIFF6Header::rst_colormap(const RstCountedPtr<RstColormap>& colormap) {
  static const char* const where = rst_where<kTIFFHeaderReport, "rst_colormap()">;
  // Cached before the checks, so the getter returns this very map even when the tag cannot be
  // built from it.
  colormap_cache = colormap;
  if (!colormap) return;
  if (bits_per_sample.empty()) {
    rst_report(RstCode::unsupported_operation,
               rst_where<kTIFFHeaderReport, "rst_colormap() - bits_per_sample must be set before.">);
    return;
  }
  uint32_t bits = bits_per_sample[0];
  if (colormap->bits() != 8 || colormap->channels() != 3 || bits > 16) {
    rst_report(RstCode::unsupported_option, where);
    return;
  }
  // The tag always covers every index the samples can hold: 8 bits give 256 entries and 768
  // values.
  size_t m = size_t{1} << bits;
  // Emptied first so that no value of an earlier map survives in the entries the loop below does
  // not reach.
  if (!rst_resize(color_map, 0) || !rst_resize(color_map, 3 * m)) {
    rst_report(RstCode::no_memory, where);
    return;
  }
  // Entries beyond what the samples can index have no place in ColorMap.
  size_t n = std::min<size_t>(m, size_t(std::max(colormap->entries(), 0)));
  const uint8_t* data = colormap->data();
  // A map without data leaves nothing to copy, and n = 0 keeps the loop from reading through null.
  if (!data) n = 0;
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
  // 0x8080, and the getter's shift by 8 restores the exact byte.
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) color_map[c * m + i] = uint16_t(data[3 * i + c] * 257);
}

void RstTIFF6Header::rst_header(RstHeader& out) {
  uint32_t first = bits_per_sample.empty() ? 0 : bits_per_sample[0];
  // RstHeader has one depth for all samples. Each sample that differs from the first is reported,
  // yet the conversion goes on with the first one's depth.
  for (size_t i = 1; i < bits_per_sample.size(); ++i)
    if (bits_per_sample[i] != first)
      rst_report(RstCode::tiff_header_convert,
                 rst_where<kTIFFHeaderReport, "rst_header() - can't convert TIFFHeader to RstHeader">);
  out.width = int32_t(image_width);
  out.height = int32_t(image_length);
  out.bits_per_sample = int32_t(first);
  out.samples_per_pixel = int32_t(samples_per_pixel);
  out.sample_kind = RstSampleKind::unsigned_int;
  out.data_form = encode_type();
  out.color_type = rst_color_type();
  // Gray pages carry no colormap, even if a ColorMap tag is present. An unknown colour type is
  // null and takes the other branch.
  if (out.color_type && (out.color_type->is_gray() || out.color_type->is_gray_reverse())) out.colormap.reset();
  else out.colormap = rst_colormap();
}

RstHeader* RstTIFF6Header::rst_header_ptr() {
  // The header is refilled on each call, so it follows changes of the tags. The pointer belongs to
  // this object, must not be deleted, and shows new contents after the next call.
  rst_header(header_cache);
  return &header_cache;
}

RstCountedPtr<RstTileSpecArray> RstTIFF6Header::tile_specs() {
  // Once built, the table is returned as it is; later changes to the strip tags do not reach it.
  if (tile_specs_cache) return tile_specs_cache;
  RstTileSpecArray* specs = nullptr;
  const char* where = rst_where<RstReadTIFFHeader::kReport, "tile_specs()">;
  // The size the finished table must have; it is compared below to catch a table that was created
  // but could not be filled.
  size_t expected = 0;
  if (compression.value() == 6) {
    // The old-style JPEG stream is one tile of the whole page.
    where = rst_where<kReport, "tile_specs()">;
    // One-element arrays let the single JPEG stream take the same table type as strips do, with
    // the whole image length as its rows.
    std::vector<uint32_t> offsets, byte_counts, rows;
    if (!rst_resize(offsets, 1, jpeg_interchange_format) ||
        !rst_resize(byte_counts, 1, jpeg_interchange_format_length) || !rst_resize(rows, 1, image_length)) {
      rst_report(RstCode::no_memory, "");
      return tile_specs_cache;
    }
    expected = 1;
    specs = rst_new<RstTileSpecArray>(offsets, byte_counts, image_width, rows);
  } else if (is_tiled()) {
    // Tiled pages get an empty holder. Compression 6 is tested earlier, so such a page is
    // described as one tile whatever its layout.
    rst_report(RstCode::unsupported_option, kTilingRefused);
    return tile_specs_cache;
  } else {
    std::vector<uint32_t> rows;
    if (!strip_rows(rows)) return tile_specs_cache;
    expected = strip_offsets.size();
    // A strip whose byte count is given as 0 is read up to the end of the
    // file, as a page without byte counts is; the warning tells the caller
    // that the strip's rows may not be the file's.
    for (size_t i = 0; i < strip_byte_counts.size() && i < rows.size(); ++i) {
      // A strip without rows may well have no bytes, so it gives no warning.
      if (strip_byte_counts[i] != 0 || rows[i] == 0) continue;
      rst_report_cause(RstCode::end_of_input, rst_where<kReport, "tile_specs()">, "strip %zu has byte count 0", i);
      // One warning is enough for a page, however many strips lack a count.
      break;
    }
    specs = rst_new<RstTileSpecArray>(strip_offsets, strip_byte_counts, image_width, rows);
  }
  if (!specs || specs->size() != expected) {
    delete specs;
    rst_report(RstCode::no_memory, where);
    return tile_specs_cache;
  }
  // The holder owns the table from here on.
  tile_specs_cache.reset(specs);
  // A holder whose count could not be made has deleted the table.
  if (!tile_specs_cache.has_count()) {
    rst_report(RstCode::no_memory, where);
  }
  return tile_specs_cache;
}

// Compares the tag fields one by one, so a new tag field has to be added by hand. The caches,
// byte_order and strip_offsets are left out, so the same strips at another place in a file do not
// make headers differ. Because rows_per_strip is compared as it stands, a header where
// effective_rows_per_strip() has filled it differs from one where it is still 0.
bool RstTIFF6Header::operator==(const RstTIFF6Header& o) const {
  return new_subfile_type == o.new_subfile_type && x_resolution == o.x_resolution && y_resolution == o.y_resolution &&
         x_position == o.x_position && image_description == o.image_description && model == o.model &&
         software == o.software && artist == o.artist && copyright == o.copyright && ink_names == o.ink_names &&
         host_computer == o.host_computer && date_time == o.date_time && document_name == o.document_name &&
         make == o.make && page_name == o.page_name && primary_chromaticities == o.primary_chromaticities &&
         white_point == o.white_point && ycbcr_coefficients == o.ycbcr_coefficients &&
         ycbcr_subsampling == o.ycbcr_subsampling && jpeg_lossless_predictors == o.jpeg_lossless_predictors &&
         sample_format == o.sample_format && dot_range == o.dot_range && color_map == o.color_map &&
         transfer_function == o.transfer_function && gray_response_curve == o.gray_response_curve &&
         strip_byte_counts == o.strip_byte_counts && s_min_sample_value == o.s_min_sample_value &&
         reference_black_white_rounded == o.reference_black_white_rounded &&
         jpeg_point_transforms == o.jpeg_point_transforms && transfer_range == o.transfer_range &&
         extra_samples == o.extra_samples && halftone_hints == o.halftone_hints && page_number == o.page_number &&
         max_sample_value == o.max_sample_value && min_sample_value == o.min_sample_value &&
         tile_byte_counts == o.tile_byte_counts && s_max_sample_value == o.s_max_sample_value &&
         bits_per_sample == o.bits_per_sample && image_width == o.image_width && image_length == o.image_length &&
         cell_width == o.cell_width && cell_length == o.cell_length && samples_per_pixel == o.samples_per_pixel &&
         rows_per_strip == o.rows_per_strip && free_byte_counts == o.free_byte_counts &&
         gray_response_unit == o.gray_response_unit && t4_options == o.t4_options && t6_options == o.t6_options &&
         predictor == o.predictor && tile_width == o.tile_width && tile_length == o.tile_length &&
         ink_set == o.ink_set && number_of_inks == o.number_of_inks && jpeg_proc == o.jpeg_proc &&
         jpeg_interchange_format_length == o.jpeg_interchange_format_length &&
         jpeg_restart_interval == o.jpeg_restart_interval && compression == o.compression &&
         photometric_interpretation == o.photometric_interpretation && planar_configuration == o.planar_configuration &&
         orientation == o.orientation && fill_order == o.fill_order && threshholding == o.threshholding &&
         ycbcr_positioning == o.ycbcr_positioning && resolution_unit == o.resolution_unit &&
         jpeg_interchange_format == o.jpeg_interchange_format && free_offsets == o.free_offsets &&
         jpeg_tables_offset == o.jpeg_tables_offset;
}

uint32_t RstTIFFFXHeader::strip_count(uint32_t width, uint32_t length) {
  // StripRowCounts has one entry per strip, so its length is the answer, and the arguments play no
  // part.
  if (!strip_row_counts.empty()) return uint32_t(strip_row_counts.size());
  return RstTIFF6Header::strip_count(width, length);
}

bool RstTIFFFXHeader::is_mrc_mask() const {
  // The mask layer needs both bit 4 of NewSubfileType and a first ImageLayer value of 2. The
  // background and foreground tests below look at ImageLayer alone, with first values 1 and 3, so
  // a page matches at most one of the three.
  return (new_subfile_type & 0x10) && image_layer.size() >= 2 && image_layer[0] == 2;
}

bool RstTIFFFXHeader::is_mrc_background() const { return image_layer.size() == 2 && image_layer[0] == 1; }

bool RstTIFFFXHeader::is_mrc_foreground() const { return image_layer.size() == 2 && image_layer[0] == 3; }

// Takes one-dimensional T.4 data only. Bit 0 of T4Options separates this from is_profile_f(), so
// the two are never both true, and compression 2 matches neither.
bool RstTIFFFXHeader::is_profile_s() const { return !is_profile_m() && compression.value() == 3 && !(t4_options & 1); }

bool RstTIFFFXHeader::is_profile_f() const {
  return !is_profile_m() && ((compression.value() == 3 && (t4_options & 1)) || compression.value() == 4);
}

RstTIFFFXHeader::DecodeRange RstTIFFFXHeader::decode_range() const {
  const int32_t bits =
      bits_per_sample.empty() || bits_per_sample[0] < 1 || bits_per_sample[0] > 16 ? 8 : int32_t(bits_per_sample[0]);
  // The largest sample value, 255 for 8 bits. The depth has been limited to 16, so the shift is
  // well defined.
  const double top = double((uint32_t(1) << bits) - 1);
  const double default_range[3] = {100, 170, 200};
  const double default_offset[3] = {0, 128, 96};
  // Half away from zero; false for a value outside 32 bits.
  auto rounded = [](double v, int64_t& out) {
    // Tested before the cast, since converting a double that int64_t cannot hold is undefined; NaN
    // fails the comparison too.
    if (!(v > -2147483648.5 && v < 4294967295.5)) return false;
    out = int64_t(v < 0 ? v - 0.5 : v + 0.5);
    return true;
  };
  DecodeRange result{};
  result.bits = bits;
  for (size_t c = 0; c < 3; ++c) {
    double range = default_range[c];
    // The default offsets are given for 8 bits and scaled to the real depth: 128 at 12 bits is 128
    // * 4095 / 255 = 2055.5, rounded to 2056.
    double offset = default_offset[c] * top / 255.0;
    if (c < decode.size() && c < samples_per_pixel) {
      const RstDecodePair& p = decode[c];
      // A pair with a zero denominator is ignored, and the channel keeps its defaults.
      if (p.minimum.denominator != 0 && p.maximum.denominator != 0) {
        double lo = p.minimum.to_double(), hi = p.maximum.to_double();
        range = hi - lo;
        // Decode maps sample 0 to lo and the top sample to hi; the offset is the sample value that
        // stands for zero. For -85 to 85 at 8 bits the range is 170 and the offset 85 * 255 / 170
        // = 127.5, rounded to 128, which equals the default for the second channel.
        offset = range != 0 ? -(lo * top / range) : 0;
      }
    }
    int64_t r = 0, o = 0;
    // An empty or reversed pair, or a result that does not fit its field, gives range 0 and offset
    // 0 for that channel alone.
    if (!rounded(range, r) || !rounded(offset, o) || r <= 0 || o < INT32_MIN || o > INT32_MAX) {
      r = 0;
      o = 0;
    }
    result.range[c] = uint32_t(r);
    result.offset[c] = int32_t(o);
  }
  return result;
}

// The TIFF 6.0 fields are compared first, then the FX ones. Global parameters are compared by
// content, not by pointer, and the offset of their IFD is not compared.
bool RstTIFFFXHeader::operator==(const RstTIFFFXHeader& o) const {
  if (!RstTIFF6Header::operator==(o)) return false;
  if (decode != o.decode || default_image_color != o.default_image_color || strip_row_counts != o.strip_row_counts ||
      image_layer != o.image_layer || bad_fax_lines != o.bad_fax_lines ||
      consecutive_bad_fax_lines != o.consecutive_bad_fax_lines || clean_fax_data != o.clean_fax_data ||
      indexed != o.indexed)
    return false;
  return global_parameters && o.global_parameters && *global_parameters == *o.global_parameters;
}
