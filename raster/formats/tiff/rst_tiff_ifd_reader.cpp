// The directory walk, the type check, the TIFF 6.0 tag switch, the consistency
// step with its repairs, and the header of a nested old-style JPEG stream.
#include "raster/formats/tiff/rst_tiff_ifd_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "raster/core/storage/nested_input_storage.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/core/base/rst_where.h"
#include "raster/formats/tiff/rst_tiff_jpeg_stream.h"

namespace {

// The name the consistency check reports under.
constexpr RstName kToTIFF6Report{"RstTIFFIFDToTIFF6Header"};

}  // namespace

bool RstTIFFIFDReader::check_tag_type(uint32_t expected, uint32_t tolerated, const RstReadTIFFIFDEntry& entry) {
  uint32_t bit = type_bit(entry.type);
  if (bit & expected) return true;
  // The where-text names the tag and the type it came with.
  bool tolerable = (bit & tolerated) != 0;
  rst_report_cause(tolerable ? 13 : -13, rst_where<kReport, "check_tag_type()">, "tag %u has field type %u",
                   unsigned(entry.tag), unsigned(entry.type));
  return tolerable;
}

bool RstTIFFIFDReader::read(RstTIFFDataInput& input, int32_t level) {
  if (!ifd_ || ifd_->read(input, reports_read_errors()) == 0) return false;
  bool known = true;
  for (const RstReadTIFFIFDEntry& entry : ifd_->entries)
    if (!read_tag(entry, input) && unknown_tag_fails()) known = false;
  bool consistent = validate_consistency(level, input);
  return consistent && known;
}

uint32_t RstReadTIFFTagsBase::read(InputStorage* input, uint32_t byte_order, uint32_t offset, int32_t level) {
  if (!input) return 0;
  // An offset beyond the data leaves the input at its end, so that the
  // directory read fails there rather than reading some other place.
  if (!rst_tiff_seek(*input, offset)) input->seek_end();
  int32_t start = input->tell();
  RstTIFFDataInput data(input, rst_tiff_data_order(byte_order));
  RstTIFFIFDReader* r = reader();
  if (!r || !r->read(data, level)) return 0;
  // Value reads move the input about, so the distance can be anything; a
  // directory that was read always counts as consumed.
  int64_t moved = int64_t{input->tell()} - start;
  return moved > 0 ? uint32_t(moved) : 1;
}

namespace {

using T = RstTIFFTypes;
constexpr uint32_t B = T::bit_byte, A = T::bit_ascii, S = T::bit_short, L = T::bit_long, R = T::bit_rational,
                   SB = T::bit_sbyte, U = T::bit_undefined, SR = T::bit_srational, IFD = T::bit_ifd;
constexpr uint32_t text_tolerated = B | SB | U;

}  // namespace

void RstTIFF6IFDReader::read_reference_black_white(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in) {
  RstTIFF6Header& h = *header_;
  if (e.type == type_rational) {
    if (!e.read_values(in, h.reference_black_white)) {
      h.reference_black_white_rounded.clear();
      if (h.reference_black_white.empty()) return;
    }
    if (!rst_resize(h.reference_black_white_rounded, h.reference_black_white.size())) {
      rst_report(RstCode::no_memory, rst_where<kReport, "read_tag()">);
      return;
    }
    for (size_t i = 0; i < h.reference_black_white.size(); ++i) {
      const RstRational& r = h.reference_black_white[i];
      // A zero denominator has no value to round.
      h.reference_black_white_rounded[i] =
          r.denominator ? uint32_t(std::floor(double(r.numerator) / double(r.denominator) + 0.5)) : 0;
    }
    return;
  }
  if (!e.read_u32s(in, h.reference_black_white_rounded)) {
    h.reference_black_white.clear();
    return;
  }
  if (!rst_resize(h.reference_black_white, h.reference_black_white_rounded.size(), RstRational{0, 1})) {
    rst_report(RstCode::no_memory, rst_where<kReport, "read_tag()">);
    return;
  }
  for (size_t i = 0; i < h.reference_black_white_rounded.size(); ++i)
    h.reference_black_white[i] = RstRational::from_double(h.reference_black_white_rounded[i]);
}

void RstTIFF6IFDReader::read_jpeg_tables(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in) {
  RstTIFF6Header& h = *header_;
  h.jpeg_tables_offset = e.value_word;
  if (!rst_tiff_seek(in, e.value_word)) return;
  NestedInputStorage window(&in, int32_t(std::min<uint32_t>(e.count, std::numeric_limits<int32_t>::max())));
  RstTIFFJPEGStream* stream = rst_tiff_parse_jpeg_stream(&window);
  if (!stream) return;
  // The tables go into a set of the page's own, which every coding option
  // made from this page shares.
  if (stream->tables) {
    const RstJPEGTables& t = *stream->tables;
    RstJPEGTables* copy = rst_new<RstJPEGTables>(t.quantization, t.dc, t.ac);
    if (copy) h.jpeg_tables.reset(copy);
    else h.status = -1;
  }
  delete stream;
}

namespace {

// One entry's value read into a header field after its type is checked (a
// type of the tolerated set is a warning).
class TagField {
 public:
  TagField(const RstReadTIFFIFDEntry& entry, RstTIFFDataInput& input) : e(entry), in(input) {}

  bool value(uint32_t expected, uint32_t tolerated, uint32_t& field) const {
    RstTIFFIFDReader::check_tag_type(expected, tolerated, e);
    field = e.value();
    return true;
  }
  bool value16(uint32_t expected, uint32_t tolerated, uint16_t& field) const {
    RstTIFFIFDReader::check_tag_type(expected, tolerated, e);
    field = uint16_t(e.value());
    return true;
  }
  bool first(uint32_t expected, uint32_t tolerated, uint32_t& field) const {
    RstTIFFIFDReader::check_tag_type(expected, tolerated, e);
    std::vector<uint32_t> values;
    if (e.read_u32s(in, values) && !values.empty()) field = values[0];
    return true;
  }
  bool text(std::string& field) const {
    RstTIFFIFDReader::check_tag_type(A, text_tolerated, e);
    e.read_string(in, field);
    return true;
  }
  bool shorts(uint32_t expected, uint32_t tolerated, std::vector<uint16_t>& field) const {
    RstTIFFIFDReader::check_tag_type(expected, tolerated, e);
    e.read_u16s(in, field);
    return true;
  }
  bool longs(uint32_t expected, uint32_t tolerated, std::vector<uint32_t>& field) const {
    RstTIFFIFDReader::check_tag_type(expected, tolerated, e);
    e.read_u32s(in, field);
    return true;
  }
  bool rational(RstRational& field) const {
    RstTIFFIFDReader::check_tag_type(R, SR, e);
    e.read_rational(in, field);
    return true;
  }
  bool rationals(std::vector<RstRational>& field) const {
    RstTIFFIFDReader::check_tag_type(R, SR, e);
    e.read_values(in, field);
    return true;
  }

 private:
  const RstReadTIFFIFDEntry& e;
  RstTIFFDataInput& in;
};

// The tags of the baseline and extension fields up to 342; false for any
// other tag.
bool read_field_tag(RstTIFF6Header& h, const RstReadTIFFIFDEntry& e, const TagField& f) {
  switch (e.tag) {
    case 254: return f.value(L, S, h.new_subfile_type);
    case 255: return f.value(S, L, h.subfile_type);
    case 256: return f.value(S | L, 0, h.image_width);
    case 257: return f.value(S | L, 0, h.image_length);
    case 258: return f.shorts(S, L, h.bits_per_sample);
    case 259: {
      uint32_t v = 0;
      f.value(S, L, v);
      h.set_compression(v);
      return true;
    }
    case 262: return f.value(S, L, h.photometric_interpretation);
    case 263: return f.value(S, L, h.threshholding);
    case 264: return f.value(S, L, h.cell_width);
    case 265: return f.value(S, L, h.cell_length);
    case 266: return f.value(S, L, h.fill_order);
    case 269: return f.text(h.document_name);
    case 270: return f.text(h.image_description);
    case 271: return f.text(h.make);
    case 272: return f.text(h.model);
    case 273: return f.longs(S | L, 0, h.strip_offsets);
    case 274: return f.value(S, L, h.orientation);
    case 277: return f.value(S, L, h.samples_per_pixel);
    case 278: return f.value(S | L, 0, h.rows_per_strip);
    case 279: return f.longs(S | L, 0, h.strip_byte_counts);
    case 280: return f.shorts(S, L, h.min_sample_value);
    case 281: return f.shorts(S, L, h.max_sample_value);
    case 282: return f.rational(h.x_resolution);
    case 283: return f.rational(h.y_resolution);
    case 284: return f.value(S, L, h.planar_configuration);
    case 285: return f.text(h.page_name);
    case 286: return f.rational(h.x_position);
    case 287: return f.rational(h.y_position);
    case 288: return f.first(L, S, h.free_offsets);
    case 289: return f.first(L, S, h.free_byte_counts);
    case 290: return f.value(S, L, h.gray_response_unit);
    case 291: return f.shorts(S, L, h.gray_response_curve);
    case 292: return f.value(L, S, h.t4_options);
    case 293: return f.value(L, S, h.t6_options);
    case 296: return f.value(S, L, h.resolution_unit);
    case 297: return f.shorts(S, L, h.page_number);
    case 301: return f.shorts(S, L, h.transfer_function);
    case 305: return f.text(h.software);
    case 306: return f.text(h.date_time);
    case 315: return f.text(h.artist);
    case 316: return f.text(h.host_computer);
    case 317: return f.value16(S, L, h.predictor);
    case 318: return f.rationals(h.white_point);
    case 319: return f.rationals(h.primary_chromaticities);
    case 320: return f.shorts(S, L, h.color_map);
    case 321: return f.shorts(S, L, h.halftone_hints);
    case 322: return f.value(S | L, 0, h.tile_width);
    case 323: return f.value(S | L, 0, h.tile_length);
    case 324: return f.longs(L, S, h.tile_offsets);
    case 325: return f.longs(S | L, 0, h.tile_byte_counts);
    case 330: return f.longs(L | IFD, S, h.sub_ifds);
    case 332: return f.value16(S, L, h.ink_set);
    case 333: return f.text(h.ink_names);
    case 334: return f.value(S, L, h.number_of_inks);
    case 336: return f.shorts(B | S, U | L, h.dot_range);
    case 337: return f.text(h.target_printer);
    case 338: return f.shorts(B | S, U | L, h.extra_samples);
    case 339: return f.shorts(S, L, h.sample_format);
    case 340: return f.longs(B | S | L, U, h.s_min_sample_value);
    case 341: return f.longs(B | S | L, U, h.s_max_sample_value);
    case 342: return f.shorts(S, L, h.transfer_range);
    default: return false;
  }
}

}  // namespace

bool RstTIFF6IFDReader::read_tag(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in) {
  RstTIFF6Header& h = *header_;
  TagField f(e, in);
  if (e.tag < 347) return read_field_tag(h, e, f);
  switch (e.tag) {
    case 347:
      check_tag_type(U, B | A | S | L, e);
      read_jpeg_tables(e, in);
      return true;
    case 512: return f.value(S, L, h.jpeg_proc);
    case 513: return f.value(L, S, h.jpeg_interchange_format);
    case 514: return f.value(L, S, h.jpeg_interchange_format_length);
    case 515: return f.value(S, L, h.jpeg_restart_interval);
    case 517: return f.shorts(S, L, h.jpeg_lossless_predictors);
    case 518: return f.shorts(S, L, h.jpeg_point_transforms);
    case 519: return f.longs(L, S, h.jpeg_q_tables);
    case 520: return f.longs(L, S, h.jpeg_dc_tables);
    case 521: return f.longs(L, S, h.jpeg_ac_tables);
    case 529: return f.rationals(h.ycbcr_coefficients);
    case 530: return f.shorts(S, L, h.ycbcr_subsampling);
    case 531: return f.value(S, L, h.ycbcr_positioning);
    case 532:
      check_tag_type(L | R, S | SR, e);
      read_reference_black_white(e, in);
      return true;
    case 33432: return f.text(h.copyright);
    case 34675: {
      check_tag_type(U, B | A | S | L, e);
      e.read_bytes(in, h.icc_profile);
      return true;
    }
    default: return false;
  }
}

bool RstTIFF6IFDReader::create_nested_info(int32_t level, RstTIFFDataInput& input) {
  RstTIFF6Header& h = *header_;
  if (h.compression.value() != 6) return true;
  if (h.jpeg_interchange_format == 0 || (!h.strip_offsets.empty() && h.jpeg_interchange_format > h.strip_offsets[0])) {
    rst_report(level == 1 ? -13 : 13,
               rst_where<kReport,
                         "create_nested_info()- jpeg_interchange_format doesn't exist or conflicts with "
                         "strip_offsets.">);
    h.jpeg_interchange_format = h.strip_offsets.empty() ? 0 : h.strip_offsets[0];
  }
  // Without any strip the page has no stream to look at.
  if (h.jpeg_interchange_format == 0) return true;
  int32_t position = input.tell();
  RstTIFFJPEGStream* stream = nullptr;
  if (rst_tiff_seek(input, h.jpeg_interchange_format)) {
    NestedInputStorage window(&input, input.size() - input.tell());
    stream = rst_tiff_parse_jpeg_stream(&window);
  }
  input.seek(position);
  if (!stream) return true;
  if (stream->status > 0) {
    NestedInfo* info = rst_new<NestedInfo>();
    if (!info) {
      delete stream;
      rst_report(RstCode::no_memory, rst_where<kReport, "create_nested_info()">);
      return false;
    }
    static_cast<RstHeader&>(*info) = stream->header;
    info->x_resolution = stream->x_resolution;
    info->y_resolution = stream->y_resolution;
    nested_.reset(info);
  }
  delete stream;
  return true;
}

bool RstTIFF6IFDReader::validate_consistency(int32_t level, RstTIFFDataInput& input) {
  RstTIFF6Header& h = *header_;
  if (level < 0) return true;
  uint32_t r = h.effective_rows_per_strip();
  if ((r == 0 || r == 0xFFFFFFFFu) && h.strip_offsets.size() == 1) h.rows_per_strip = h.image_length;
  if (h.bits_per_sample.empty() && !rst_resize(h.bits_per_sample, 1, uint16_t{1})) {
    rst_report(RstCode::no_memory, rst_where<kToTIFF6Report, "validate_consistency()">);
    return false;
  }
  if (level == 0) return true;
  if (level >= 3 && !create_nested_info(level, input)) return false;
  return run_checks(level);
}

namespace {

// A refused page: "RstTIFF6IFDReader::validate_consistency() - " and what is wrong.
template <RstName What>
constexpr const char* consistency_text =
    rst_where<RstTIFF6IFDReader::kReport, RstJoined<"validate_consistency() - ", What>::value>;

constexpr const char* text_strips = consistency_text<"strip_offsets doesn't exist.">;
constexpr const char* text_photometric =
    consistency_text<"photometric_interpretation conflicts with the nested image's one.">;
constexpr const char* text_x = consistency_text<"x_resolution conflicts with the nested image's one.">;
constexpr const char* text_no_x = consistency_text<"no x_resolution.">;
constexpr const char* text_y = consistency_text<"y_resolution doesn't exist or conflicts with the nested image's one.">;
constexpr const char* text_no_y = consistency_text<"no y_resolution.">;
constexpr const char* text_width = consistency_text<"width doesn't exist or conflicts with the nested image's one.">;
constexpr const char* text_height = consistency_text<"height doesn't exist or conflicts with the nested image's one.">;
constexpr const char* text_plain = rst_where<RstTIFF6IFDReader::kReport, "validate_consistency()">;
constexpr const char* text_samples_nested =
    consistency_text<"samples_per_pixel doesn't exist or conflicts with the nested image's one.">;
constexpr const char* text_samples_photometric =
    consistency_text<"samples_per_pixel doesn't exist or conflicts with photometric_interpretation.">;
constexpr const char* text_samples_large = consistency_text<"samples_per_pixel is too large.">;
constexpr const char* text_bits_samples =
    consistency_text<"bits_per_sample doesn't exist or conflicts with samples_per_pixel.">;
constexpr const char* text_bits_nested = consistency_text<"bits_per_sample conflicts with the nested image's one.">;
constexpr const char* text_bits_compression = consistency_text<"bits_per_sample conflicts with compression.">;
constexpr const char* text_rows = consistency_text<"rows_per_strip conflicts with image_length.">;
constexpr const char* text_planar = consistency_text<"planar_configuration conflicts with other attributes.">;
constexpr const char* text_interchange_wrong =
    consistency_text<"jpeg_interchange_format_length is too small or something wrong.">;
constexpr const char* text_interchange_small = consistency_text<"jpeg_interchange_format_length is too small.">;
constexpr const char* text_byte_counts = consistency_text<"invalid strip_byte_counts.">;
constexpr const char* text_too_wide = consistency_text<"image_width is too large.">;

bool no_resolution(const RstRational& r) { return r.numerator == 0 || r.denominator == 0; }

}  // namespace

namespace {

// The checks of a page's consistency step, in order. Each repairs what it
// can and records the code of its finding; a check that refuses the page
// gives false.
class PageChecks {
 public:
  PageChecks(RstTIFF6Header& header, const RstTIFFIFDReader::NestedInfo* nested, int32_t level)
      : h(header), nested(nested), level(level) {}

  // The result: the sign of the code recorded last.
  int32_t recorded = 1;

  // 1: a page without strips has nothing to read (false). A layer image of a
  // mixed raster content page may have none: it is then its
  // DefaultImageColor, and no other check applies (true). A page stored in
  // tiles has its data, which is not read: it is refused as tiled, as its
  // tile specs would be, not as a page without data.
  bool has_strips(bool& layer_only) {
    if (!h.strip_offsets.empty()) return true;
    auto* fx = dynamic_cast<RstTIFFFXHeader*>(&h);
    layer_only = fx && (fx->is_mrc_background() || fx->is_mrc_foreground());
    if (layer_only) return false;
    if (h.is_tiled() || !h.tile_offsets.empty())
      rst_report(RstCode::unsupported_option, RstTIFF6Header::kTilingRefused);
    else rst_report(-13, text_strips);
    return false;
  }
  // 2: the photometric interpretation follows a nested image, and bilevel
  // CCITT pages are WhiteIsZero.
  void photometric() {
    if (nested && nested->color_type) {
      uint32_t p = RstTIFF6Header::photometric(*nested);
      if (h.photometric_interpretation != p) {
        fire(signed_code(204), text_photometric);
        h.photometric_interpretation = p;
      }
    } else if (h.photometric_interpretation != 0 && h.compression.is_ccitt()) {
      fire(signed_code(204), text_photometric);
      h.photometric_interpretation = 0;
    }
  }
  // 3, 4: resolutions follow a nested image; a page without one is reported.
  void resolutions() {
    auto resolution = [&](uint32_t nested_dpi, RstRational& field, int64_t header_dpi, const char* conflict,
                          const char* none) {
      if (nested && nested_dpi > 0) {
        int32_t code = header_dpi != 0 ? 200 : 100;
        recorded = code;
        if (header_dpi != int64_t{nested_dpi}) {
          rst_report(code, conflict);
          field = {nested_dpi, 1};
          h.resolution_unit = 2;
        }
      } else if (no_resolution(field)) {
        fire(signed_code(100), none);
      }
    };
    resolution(nested ? nested->x_resolution : 0, h.x_resolution, h.x_resolution_dpi(), text_x, text_no_x);
    resolution(nested ? nested->y_resolution : 0, h.y_resolution, h.y_resolution_dpi(), text_y, text_no_y);
  }
  // 5, 6: the size follows a nested image; a page without one is an error.
  void size() {
    if (nested && h.tile_offsets.size() <= 1) {
      if (h.image_width != uint32_t(nested->width)) {
        fire(h.image_width != 0 ? 201 : 101, text_width);
        h.image_width = uint32_t(nested->width);
      }
      if (h.strip_offsets.size() == 1 && h.image_length != uint32_t(nested->height)) {
        fire(h.image_length != 0 ? 202 : 102, text_height);
        h.image_length = uint32_t(nested->height);
        h.rows_per_strip = h.image_length;
      }
    } else {
      if (h.image_width == 0) rst_report(-201, text_plain);
      if (h.image_length == 0) rst_report(-202, text_plain);
    }
  }
  // 7: samples per pixel follow the nested image or the photometric
  // interpretation.
  bool samples() {
    if (nested) {
      if (h.samples_per_pixel != uint32_t(nested->samples_per_pixel)) {
        fire(h.samples_per_pixel != 0 ? 203 : 103, text_samples_nested);
        h.samples_per_pixel = uint32_t(nested->samples_per_pixel);
      }
    } else {
      recorded = 1;
      uint32_t needed = h.samples_needed();
      // Data that holds more samples than the interpretation needs (an alpha
      // channel) keeps its count: its rows are read whole and the page reader
      // drops the extras. Only a count the data does not show is repaired.
      if (needed && h.samples_per_pixel != needed && !h.stores_extra_samples()) {
        fire(signed_code(203), text_samples_photometric);
        h.samples_per_pixel = needed;
      }
    }
    // A sample count no TIFF field can describe is refused before anything is
    // sized from it.
    if (h.samples_per_pixel > 0xFFFF) {
      rst_report(-13, text_samples_large);
      h.status = -13;
      return false;
    }
    return true;
  }
  // 8: one bits-per-sample value per sample; added ones copy the last.
  bool bits() {
    if (h.bits_per_sample.size() != h.samples_per_pixel) {
      fire(signed_code(203), text_bits_samples);
      uint16_t last = h.bits_per_sample.empty() ? uint16_t{1} : h.bits_per_sample.back();
      if (!rst_resize(h.bits_per_sample, h.samples_per_pixel, last) ||
          h.bits_per_sample.size() != h.samples_per_pixel) {
        rst_report(RstCode::no_memory, text_plain);
        return false;
      }
    }
    // 9: bits per sample follow the nested image; bilevel codings have 1.
    if (nested) {
      if (!h.bits_per_sample.empty() && h.bits_per_sample[0] != uint32_t(nested->bits_per_sample)) {
        fire(203, text_bits_nested);
        std::fill(h.bits_per_sample.begin(), h.bits_per_sample.end(), uint16_t(nested->bits_per_sample));
      }
    } else if (!h.bits_per_sample.empty() && h.bits_per_sample[0] != 1 &&
               (h.compression.is_ccitt() || h.compression.is_jbig())) {
      fire(signed_code(203), text_bits_compression);
      h.bits_per_sample[0] = 1;
    }
    return true;
  }
  // 10: rows per strip within the page; one strip covers it.
  bool rows_and_planes() {
    if (h.effective_rows_per_strip() > h.image_length ||
        (h.strip_offsets.size() == 1 && h.rows_per_strip != h.image_length)) {
      fire(signed_code(13), text_rows);
      h.rows_per_strip = h.image_length;
    }
    // 11: only interleaved samples are read. Samples stored plane by plane
    // would read as scrambled pixels: such a page is refused.
    // (A nested stream's samples come from the stream itself: its page's
    // configuration is only repaired.)
    if (h.planar_configuration != 1 && nested) {
      fire(signed_code(13), text_planar);
      h.planar_configuration = 1;
    } else if (h.planar_configuration != 1 && h.samples_per_pixel > 1) {
      rst_report(-13, text_planar);
      h.status = -13;
      return false;
    }
    return true;
  }
  // 12: the interchange stream of an old-style JPEG page ends where the
  // first strip begins or later.
  bool jpeg_and_byte_counts() {
    if (h.compression.value() == 6 && !h.strip_byte_counts.empty() && h.jpeg_interchange_format != 0) {
      uint32_t j = h.jpeg_interchange_format, s = h.strip_offsets[0];
      uint32_t end = j + h.jpeg_interchange_format_length;
      if (j > s || s > end) {
        fire(-13, text_interchange_wrong);
      } else if (end == s) {
        fire(signed_code(13), text_interchange_small);
        h.jpeg_interchange_format_length += h.strip_byte_counts[0];
      }
    }
    // 13: one byte count per strip.
    if (h.strip_byte_counts.size() != h.strip_offsets.size()) {
      fire(13, text_byte_counts);
      if (!rst_resize(h.strip_byte_counts, h.strip_offsets.size(), 0u) ||
          h.strip_byte_counts.size() != h.strip_offsets.size()) {
        rst_report(RstCode::no_memory, text_plain);
        return false;
      }
    }
    return true;
  }
  // 14: YCbCr subsampling: none for full-size uncompressed strips, else 2 x 2.
  bool subsampling_and_width() {
    if (h.photometric_interpretation == 6 && h.ycbcr_subsampling.empty()) {
      uint64_t full = h.bytes_per_row() * h.effective_rows_per_strip();
      if (h.compression.value() == 1 && !h.strip_byte_counts.empty() && h.strip_byte_counts[0] == full)
        h.ycbcr_subsampling = {1, 1};
      if (h.ycbcr_subsampling.empty()) h.ycbcr_subsampling = {2, 2};
    }
    // Rows and run lines are sized from the width: a page whose row or run
    // line does not fit the library's 32-bit sizes cannot be read.
    if (h.bytes_per_row() > uint64_t(std::numeric_limits<int32_t>::max()) ||
        h.run_line_bound() > uint64_t(std::numeric_limits<int32_t>::max())) {
      rst_report(-13, text_too_wide);
      h.status = -13;
      return false;
    }
    return true;
  }

 private:
  void fire(int32_t code, const char* text) {
    rst_report(code, text);
    recorded = code;
  }
  int32_t signed_code(int32_t code) const { return level == 1 ? -code : code; }

  RstTIFF6Header& h;
  const RstTIFFIFDReader::NestedInfo* nested;
  int32_t level;
};

}  // namespace

bool RstTIFF6IFDReader::run_checks(int32_t level) {
  PageChecks checks(*header_, nested_.get(), level);
  bool layer_only = false;
  if (!checks.has_strips(layer_only)) return layer_only;
  checks.photometric();
  checks.resolutions();
  checks.size();
  if (!checks.samples() || !checks.bits() || !checks.rows_and_planes() || !checks.jpeg_and_byte_counts() ||
      !checks.subsampling_and_width())
    return false;
  return checks.recorded > 0;
}
