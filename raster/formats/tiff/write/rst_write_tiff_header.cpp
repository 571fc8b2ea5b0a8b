// The TIFF writer's page header: building the IFD from the page's fields,
// planning its offsets, writing it and recording the strips behind it.
#include "raster/formats/tiff/write/rst_write_tiff_header.h"

#include <algorithm>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_status_context.h"

namespace {

// Positions the storages can reach are 32-bit signed.
constexpr uint64_t max_position = 0x7FFFFFFF;

// Gives the next even offset and leaves even ones alone: 207 becomes 208, 208 stays 208.
uint64_t round_even(uint64_t x) { return (x + 1) & ~uint64_t{1}; }

// Clamps instead of wrapping, so a size too large for 32 bits stays recognisably huge and cannot
// turn into a small, plausible one.
uint32_t saturated(uint64_t x) { return x > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(x); }

bool in(int32_t code, std::initializer_list<int32_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

// Copies field by field and leaves out the writer's own state: directory, slot positions, strip
// progress, children and status. create_ifd() also uses it to take the snapshot, so a field that
// ifd_changed() compares has to be listed here, or the snapshot would keep an old value and the
// entries would be rebuilt again and again.
void rst_copy_tiff_fields(RstTIFFFXHeader& to, const RstTIFFFXHeader& from) {
  to.image_width = from.image_width;
  to.image_length = from.image_length;
  to.samples_per_pixel = from.samples_per_pixel;
  to.jpeg_interchange_format = from.jpeg_interchange_format;
  to.compression = from.compression;
  to.photometric_interpretation = from.photometric_interpretation;
  to.sub_ifds = from.sub_ifds;
  to.strip_offsets = from.strip_offsets;
  to.tile_offsets = from.tile_offsets;
  to.image_description = from.image_description;
  to.model = from.model;
  to.ycbcr_subsampling = from.ycbcr_subsampling;
  to.bits_per_sample = from.bits_per_sample;
  to.min_sample_value = from.min_sample_value;
  to.document_name = from.document_name;
  to.make = from.make;
  to.max_sample_value = from.max_sample_value;
  to.strip_byte_counts = from.strip_byte_counts;
  to.tile_byte_counts = from.tile_byte_counts;
  to.new_subfile_type = from.new_subfile_type;
  to.subfile_type = from.subfile_type;
  to.cell_width = from.cell_width;
  to.cell_length = from.cell_length;
  to.rows_per_strip = from.rows_per_strip;
  to.free_byte_counts = from.free_byte_counts;
  to.free_offsets = from.free_offsets;
  to.t4_options = from.t4_options;
  to.t6_options = from.t6_options;
  to.predictor = from.predictor;
  to.tile_width = from.tile_width;
  to.tile_length = from.tile_length;
  to.ink_set = from.ink_set;
  to.number_of_inks = from.number_of_inks;
  to.jpeg_interchange_format_length = from.jpeg_interchange_format_length;
  to.jpeg_restart_interval = from.jpeg_restart_interval;
  to.jpeg_tables_offset = from.jpeg_tables_offset;
  to.byte_order = from.byte_order;
  to.gray_response_unit = from.gray_response_unit;
  to.jpeg_proc = from.jpeg_proc;
  to.planar_configuration = from.planar_configuration;
  to.orientation = from.orientation;
  to.fill_order = from.fill_order;
  to.threshholding = from.threshholding;
  to.ycbcr_positioning = from.ycbcr_positioning;
  to.resolution_unit = from.resolution_unit;
  to.jpeg_q_tables = from.jpeg_q_tables;
  to.jpeg_dc_tables = from.jpeg_dc_tables;
  to.jpeg_ac_tables = from.jpeg_ac_tables;
  to.x_resolution = from.x_resolution;
  to.y_resolution = from.y_resolution;
  to.x_position = from.x_position;
  to.y_position = from.y_position;
  to.reference_black_white = from.reference_black_white;
  to.software = from.software;
  to.artist = from.artist;
  to.target_printer = from.target_printer;
  to.copyright = from.copyright;
  to.ink_names = from.ink_names;
  to.host_computer = from.host_computer;
  to.date_time = from.date_time;
  to.jpeg_lossless_predictors = from.jpeg_lossless_predictors;
  to.sample_format = from.sample_format;
  to.dot_range = from.dot_range;
  to.color_map = from.color_map;
  to.transfer_function = from.transfer_function;
  to.gray_response_curve = from.gray_response_curve;
  to.page_name = from.page_name;
  to.jpeg_point_transforms = from.jpeg_point_transforms;
  to.transfer_range = from.transfer_range;
  to.extra_samples = from.extra_samples;
  to.halftone_hints = from.halftone_hints;
  to.page_number = from.page_number;
  to.icc_profile = from.icc_profile;
  to.s_min_sample_value = from.s_min_sample_value;
  to.reference_black_white_rounded = from.reference_black_white_rounded;
  to.s_max_sample_value = from.s_max_sample_value;
  to.primary_chromaticities = from.primary_chromaticities;
  to.white_point = from.white_point;
  to.ycbcr_coefficients = from.ycbcr_coefficients;
  to.jpeg_tables = from.jpeg_tables;
  to.global_parameters_ifd = from.global_parameters_ifd;
  to.image_layer = from.image_layer;
  to.strip_row_counts = from.strip_row_counts;
  to.global_parameters = from.global_parameters;
  to.bad_fax_lines = from.bad_fax_lines;
  to.consecutive_bad_fax_lines = from.consecutive_bad_fax_lines;
  to.clean_fax_data = from.clean_fax_data;
  to.indexed = from.indexed;
  to.default_image_color = from.default_image_color;
  to.decode = from.decode;
}

RstWriteTIFFHeader::RstWriteTIFFHeader()
    : RstTIFFFXHeader(RstTIFFTypes::little_endian), ifd_snapshot(RstTIFFTypes::little_endian) {
  // Unless the header itself carries this text, the first comparison finds a change.
  ifd_snapshot.artist = "initial values";
}

// Both bases start as little endian only to be constructed; the assignment then brings in the
// other header's byte order along with its fields.
RstWriteTIFFHeader::RstWriteTIFFHeader(const RstWriteTIFFHeader& other)
    : RstTIFFFXHeader(RstTIFFTypes::little_endian), ifd_snapshot(RstTIFFTypes::little_endian) {
  *this = other;
}

// Makes a page header from a pattern: the pattern's fields come first, then rst_header() replaces
// those that describe the image.
RstWriteTIFFHeader::RstWriteTIFFHeader(const RstWriteTIFFHeader& pattern, const RstHeader& image, uint32_t byte_order)
    : RstWriteTIFFHeader(pattern) {
  // Set after the delegated copy, which has just taken over the pattern's byte order.
  this->byte_order = byte_order;
  rst_header(image, true);
  // The copied slot positions and strip index belong to wherever the pattern was written; this
  // page starts recording from its first strip.
  strip_offsets_position = strip_byte_counts_position = jpeg_interchange_format_length_position = 0;
  next_strip = 0;
}

RstWriteTIFFHeader::RstWriteTIFFHeader(const RstTIFFFXHeader& source)
    : RstTIFFFXHeader(source.byte_order), ifd_snapshot(RstTIFFTypes::little_endian) {
  rst_copy_tiff_fields(*this, source);
  // The field copy took over the source's record, whose class need not be the writer's.
  // write_global_parameters() casts without checking, so the record is replaced by one of the
  // writer's class built from the same values.
  global_parameters.reset();
  if (RstTIFFGlobalParameters* gp = source.get_global_parameters()) {
    RstWriteTIFFGlobalParameters* own = rst_new<RstWriteTIFFGlobalParameters>(*gp);
    if (own) global_parameters.reset(own);
    if (!global_parameters) rst_report(RstCode::no_memory, rst_where_made<RstWriteTIFFHeader::kReport>);
  }
}

RstWriteTIFFHeader::~RstWriteTIFFHeader() = default;

RstWriteTIFFHeader& RstWriteTIFFHeader::operator=(const RstWriteTIFFHeader& other) {
  if (this == &other) return *this;
  rst_copy_tiff_fields(*this, other);
  // The derived views were made from the old fields.
  tile_specs_cache.reset();
  // All three caches are dropped together, so each is made again from the new fields when it is
  // next needed.
  coding_option_cache.reset();
  colormap_cache.reset();
  strip_offsets_position = other.strip_offsets_position;
  strip_byte_counts_position = other.strip_byte_counts_position;
  jpeg_interchange_format_length_position = other.jpeg_interchange_format_length_position;
  next_strip = other.next_strip;
  // The list holds counted pointers, so both headers refer to the same child headers; a change to
  // a child is seen through either.
  children = other.children;
  // The directory is not copied, and entries may point into this header's own fields, so the next
  // use has to build them again.
  ifd_built_ = false;
  if (!other.strip_specs) {
    strip_specs.reset();
  } else {
    RstTileSpecArray* copy = rst_new<RstTileSpecArray>(*other.strip_specs);
    // A copy that ran out of memory can exist and still hold fewer strips than the original, so
    // its size is compared as well as its pointer.
    if (copy && copy->size() != other.strip_specs->size()) {
      delete copy;
      copy = nullptr;
    }
    strip_specs.reset(copy);
    if (!strip_specs) {
      // The copy lacks its strips: its status word tells whoever uses it.
      status = RstCode::no_memory;
      rst_report(RstCode::no_memory, rst_where_made<RstWriteTIFFHeader::kReport>);
      return *this;
    }
  }
  return *this;
}

// Records made through this hook have the writer's class, which the cast in
// write_global_parameters() relies on.
RstTIFFGlobalParameters* RstWriteTIFFHeader::create_global_parameters() {
  return rst_new<RstWriteTIFFGlobalParameters>();
}

// The cast is unchecked: whatever is put into global_parameters must be a
// RstWriteTIFFGlobalParameters. The result is null when the page has no record.
RstWriteTIFFGlobalParameters* RstWriteTIFFHeader::write_global_parameters() const {
  return static_cast<RstWriteTIFFGlobalParameters*>(global_parameters.get());
}

// Decides whether an image can go out under the compression already set in this header. Each
// compression accepts raw data or data already in its own coding, the fax ones and their
// neighbours also limiting depth, samples and color type. A compression not listed gets no test of
// its own. With adjust set, acceptance may also change t4_options.
bool RstWriteTIFFHeader::can_write(const RstHeader& image, bool adjust) {
  // Negative sizes count as 0, so the cast to unsigned cannot turn them into huge ones.
  uint32_t width = uint32_t(std::max(image.width, 0));
  uint32_t height = uint32_t(std::max(image.height, 0));
  if (cell_width > width || tile_width > width || cell_length > height || tile_length > height) return false;
  int32_t code = image.data_form;
  int32_t bits = image.bits_per_sample;
  int32_t samples = image.samples_per_pixel;
  bool map = bool(image.colormap);
  const RstColorType* type = image.color_type;
  // The fax and JBIG cases need one bit, one sample and no colormap.
  bool bilevel = bits == 1 && samples == 1 && !map;
  bool jpeg_form = (bits == 8 || bits == 12) && (samples == 1 || samples == 3 || samples == 4) && !map;
  switch (compression.value()) {
    case 2:
      if (!in(code, {RstDataForm::raw, RstDataForm::rle, RstDataForm::mh}) || !bilevel) return false;
      break;
    case 3:
      if (!in(code, {RstDataForm::raw, RstDataForm::rle, RstDataForm::mh, RstDataForm::mr}) || !bilevel) return false;
      break;
    case 4:
      if (!in(code, {RstDataForm::raw, RstDataForm::rle, RstDataForm::mmr}) || !bilevel) return false;
      break;
    case 6:
      // The null test on the type stands first because the lines below call its methods.
      if (!in(code, {RstDataForm::raw, RstDataForm::jpeg}) || !jpeg_form || !type) return false;
      if (type != RstColorType::s_gray() && type != RstColorType::s_gray_reverse() && !type->is_rgb() &&
          !type->is_ycbcr() && !type->is_cmyk() && !type->is_cmy())
        return false;
      break;
    case 7:
      if (!in(code, {RstDataForm::raw, RstDataForm::jpeg}) || !jpeg_form) return false;
      break;
    case 9:
      if (!in(code, {RstDataForm::raw, RstDataForm::jbig}) || !bilevel) return false;
      break;
    case 10: {
      if (!in(code, {RstDataForm::raw, RstDataForm::jbig_color}) || !type) return false;
      bool ok =
          ((type->is_rgb() || type->is_cmy()) && bits == 1 && samples == 3) ||
          (type->is_cmyk() && bits == 1 && samples == 4) ||
          (type == RstColorType::itu_lab() && ((bits >= 2 && bits <= 12 && samples == 3) || (samples == 1 && map))) ||
          ((type->is_gray() || type->is_gray_reverse()) && bits >= 2 && bits <= 16 && !map);
      if (!ok) return false;
      break;
    }
    default: break;
  }
  // Coded data is copied strip by strip: with several strips, each one's size
  // must be known. One row per strip is several strips too.
  if (code != RstDataForm::raw && code != RstDataForm::rle) {
    // Without a RowsPerStrip value the page is one strip as long as the header says. With 50 rows
    // per strip and an image 100 high, there are several strips and each needs a nonzero byte
    // count; a single 0 in the list refuses the image.
    uint32_t rows = rows_per_strip != 0 ? rows_per_strip : image_length;
    bool several = (rows >= 1 && rows < height) || strip_row_counts.size() > 1 ||
                   (tile_width >= 1 && tile_width < width) || (tile_length >= 1 && tile_length < height);
    if (several && (strip_byte_counts.empty() ||
                    std::find(strip_byte_counts.begin(), strip_byte_counts.end(), 0u) != strip_byte_counts.end()))
      return false;
  }
  if (type && type->is_cmyk() && samples == 1) return false;
  // Only an image that is accepted changes the header.
  if (adjust && compression.value() == 3) {
    // Bit 0 of T4Options marks two-dimensional coding, so it has to agree with the coded data that
    // is passed through: set for MR, cleared for MH. Raw and run-length input leave the option as
    // the caller chose it.
    if (code == RstDataForm::mr) t4_options |= 1u;
    if (code == RstDataForm::mh) t4_options &= ~1u;
  }
  return true;
}

// Carries size, depth, colormap and color type over into the TIFF fields. With check set, an image
// that can_write() refuses leaves the header as it was; a failure further down returns false with
// the earlier fields already replaced.
bool RstWriteTIFFHeader::rst_header(const RstHeader& image, bool check) {
  static const char* const where = rst_where<kReport, "rst_header()">;
  if (check && !can_write(image, true)) {
    rst_report(RstCode::unsupported_form, where);
    return false;
  }
  image_width = uint32_t(std::max(image.width, 0));
  // A height of 0 is taken as not known yet and stored as the largest 32-bit value, which
  // validate_attributes() recognises when it works out byte counts.
  image_length = image.height == 0 ? 0xFFFFFFFFu : uint32_t(std::max(image.height, 0));
  samples_per_pixel = uint32_t(std::max(image.samples_per_pixel, 0));
  // Emptied before it is filled, so every element takes the new depth: three samples of 8 bits
  // give 8, 8, 8 whatever was there before.
  if (!rst_resize(bits_per_sample, 0) ||
      !rst_resize(bits_per_sample, samples_per_pixel, uint16_t(image.bits_per_sample))) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  // A page without colormap has no ColorMap, whatever the header held before.
  if (image.colormap) {
    rst_colormap(image.colormap);
  } else {
    color_map.clear();
    colormap_cache.reset();
  }
  RstColorType* type = image.color_type;
  auto subsample = [&] {
    // One to one means no subsampling, and a pattern already set by the caller is kept.
    if (ycbcr_subsampling.empty()) ycbcr_subsampling = {1, 1};
  };
  if (!type) {
    rst_report(RstCode::unsupported_option, rst_where<kReport, "rst_header() - not supported color type.">);
    return false;
  }
  if (type->is_rgb()) {
    // An RGB page with a colormap is a palette image (3), without one it is plain RGB (2).
    photometric_interpretation = image.colormap ? 3 : 2;
  } else if (type->is_ycbcr()) {
    photometric_interpretation = 6;
    subsample();
  } else if (type->is_lstar()) {
    photometric_interpretation = 10;
  } else if (type == RstColorType::itu_lab()) {
    photometric_interpretation = 10;
    subsample();
  } else if (type == RstColorType::icc_lab()) {
    photometric_interpretation = 9;
    subsample();
  } else if (type->is_cmyk() || type->is_cmy()) {
    photometric_interpretation = 5;
  } else if (type->is_gray()) {
    photometric_interpretation = 1;
  } else if (type->is_gray_reverse()) {
    photometric_interpretation = 0;
  } else {
    rst_report(RstCode::unsupported_option, rst_where<kReport, "rst_header() - not supported color type.">);
    return false;
  }
  return true;
}

// Repairs the strip layout rather than refusing it: row counts that do not add up are dropped, and
// a strip taller than the page is cut to the page. False tells that something was corrected, not
// that the header is unusable.
bool RstWriteTIFFHeader::validate_strip_attrs() {
  bool result = true;
  if (!strip_row_counts.empty()) {
    // Summed in 64 bits so that large row counts cannot wrap round to the page length. Counts of
    // 100, 100 and 50 fit a page of 250 rows; for 240 rows they are cleared.
    uint64_t total = 0;
    for (uint32_t r : strip_row_counts) total += r;
    if (total != image_length) {
      rst_report(202, rst_where<kReport, "validate_strip_attrs() - strip_row_counts' total != image_length.">);
      strip_row_counts.clear();
      result = false;
    }
  }
  // Explicit row counts that passed the test take the place of RowsPerStrip, so that value is not
  // looked at.
  if (!strip_row_counts.empty()) return result;
  if (effective_rows_per_strip() > image_length) {
    rst_report(202, rst_where<kReport, "validate_strip_attrs() -  rows_per_strip > image_length.">);
    rows_per_strip = image_length;
    result = false;
  }
  return result;
}

// Brings the fields into a state that entries can be built from. It also clears the planned
// offsets, so it has to run before set_offsets() and not between planning and writing.
bool RstWriteTIFFHeader::validate_attributes() {
  static const char* const where = rst_where<kReport, "validate_attributes()">;
  // The result is not needed here, since the attributes have been corrected by the time it
  // returns.
  validate_strip_attrs();
  if (image_length == 0 || image_width == 0) return false;
  uint32_t strips = strip_count();
  // An empty list or a single count may still be extended below; a longer list has to match the
  // strips exactly.
  if (strip_byte_counts.size() > 1 && strip_byte_counts.size() != strips) return false;
  // A page laid out in several strips cannot carry tile sizes as well.
  if (strips > 1 && (!strip_row_counts.empty() || effective_rows_per_strip() != 0) &&
      (tile_length != 0 || tile_width != 0))
    return false;
  if (compression.value() == 6 && !in(int32_t(photometric_interpretation), {0, 1, 2, 5, 6})) return false;
  // Subsampling is kept for YCbCr and the two Lab codes only; for others it would add a
  // meaningless entry 530.
  if (!in(int32_t(photometric_interpretation), {6, 9, 10})) ycbcr_subsampling.clear();
  if (strip_byte_counts.size() < strips) {
    if (!rst_resize(strip_byte_counts, strips, 0u)) {
      rst_report(RstCode::no_memory, where);
      return false;
    }
    // Sizes can be calculated only for uncompressed data of known length. In the other cases added
    // counts stay 0, meaning unknown, until record_strip_byte_count() fills them in.
    if (compression.value() == 1 && image_length != 0xFFFFFFFFu) {
      uint64_t row = bytes_per_row();
      if (!strip_row_counts.empty()) {
        for (size_t i = 0; i < strips; ++i) strip_byte_counts[i] = saturated(row * strip_row_counts[i]);
      } else {
        uint64_t rows = effective_rows_per_strip();
        for (size_t i = 0; i + 1 < strips; ++i) strip_byte_counts[i] = saturated(row * rows);
        // The last strip gets the rows that are left. With 100 bytes per row, 250 rows and 100
        // rows per strip, the counts are 10000, 10000 and 100 * (250 - 200) = 5000.
        strip_byte_counts[strips - 1] = saturated(row * (image_length - (strips - 1) * rows));
      }
    }
  }
  jpeg_interchange_format = 0;
  // Resizing to 0 first drops old offsets, so each slot starts at 0. The lists get their final
  // length here because the entries, and with them the directory's size, depend on it.
  if (!rst_resize(strip_offsets, 0) || !rst_resize(strip_offsets, strips, 0u) || !rst_resize(sub_ifds, 0) ||
      !rst_resize(sub_ifds, children.size(), 0u)) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  return true;
}

// Maps a tag to the memory its values are written from. The pointers go into this header's fields
// and last only until a field is reallocated, so write() asks for them again. A tag added through
// field() or text() in create_ifd() needs a case here, otherwise its entry would have no data.
const void* RstWriteTIFFHeader::field_values(uint32_t tag) const {
  switch (tag) {
    case 258: return bits_per_sample.data();
    case 269: return document_name.c_str();
    case 270: return image_description.c_str();
    case 271: return make.c_str();
    case 272: return model.c_str();
    case 273: return strip_offsets.data();
    case 279: return strip_byte_counts.data();
    case 282: return &x_resolution;
    case 283: return &y_resolution;
    case 286: return &x_position;
    case 287: return &y_position;
    case 297: return page_number.data();
    case 305: return software.c_str();
    case 306: return date_time.c_str();
    case 315: return artist.c_str();
    case 316: return host_computer.c_str();
    case 320: return color_map.data();
    case 330: return sub_ifds.data();
    case 337: return target_printer.c_str();
    case 400: return &global_parameters_ifd;
    case 433: return decode.data();
    case 434: return default_image_color.data();
    case 513: return &jpeg_interchange_format;
    case 529: return ycbcr_coefficients.data();
    case 530: return ycbcr_subsampling.data();
    case 559: return strip_row_counts.data();
    case 33432: return copyright.c_str();
    case 34675: return icc_profile.data();
    case 34732: return image_layer.data();
    default: return nullptr;
  }
}

// Builds the entries in ascending tag order, as TIFF requires, so a new tag has to be inserted at
// its numeric place. Offsets are not known yet; entries that carry them point to fields that
// set_offsets() fills later.
bool RstWriteTIFFHeader::create_ifd() {
  static const char* const where = rst_where<kReport, "create_ifd()">;
  // Comes first because it may change the fields and list lengths that the entries below are built
  // from.
  if (!validate_attributes()) {
    status = RstCode::bad_tile_strip;
    rst_report(RstCode::bad_tile_strip, where);
    return false;
  }
  using E = RstWriteTIFFIFDEntry;
  std::vector<E>& entries = directory.entries;
  entries.clear();
  size_t wanted = 0;
  // For single values stored in the entry itself. This is a copy, so a later change to the field
  // reaches the file only when ifd_changed() leads to a rebuild.
  auto value = [&](uint32_t tag, uint32_t type, uint32_t v) {
    ++wanted;
    if (rst_resize(entries, entries.size() + 1)) entries.back() = E(tag, type, 1, v);
  };
  // For values read from a field at write time, so their contents can change after the entry is
  // built; a different count needs a new entry.
  auto field = [&](uint32_t tag, uint32_t type, size_t count) {
    ++wanted;
    if (rst_resize(entries, entries.size() + 1)) entries.back() = E(tag, type, uint32_t(count), 0, field_values(tag));
  };
  auto text = [&](uint32_t tag, const std::string& s) {
    // The count includes the terminating zero, as ASCII values in TIFF do: "ABC" has a count of 4.
    // Empty strings get no entry.
    if (!s.empty()) field(tag, E::type_ascii, s.size() + 1);
  };
  // A position of 0/1 is the default and is left out, except for MRC background and foreground
  // layers, where it is written even then.
  auto not_origin = [](const RstRational& r) { return r.numerator != 0 || r.denominator != 1; };
  uint32_t c = compression.value();
  bool layer = is_mrc_background() || is_mrc_foreground();

  value(254, E::type_long, new_subfile_type);
  value(256, E::type_long, image_width);
  value(257, E::type_long, image_length);
  field(258, E::type_short, bits_per_sample.size());
  value(259, E::type_short, c);
  value(262, E::type_short, photometric_interpretation);
  if (threshholding != 1) value(263, E::type_short, threshholding);
  value(266, E::type_short, fill_order);
  text(269, document_name);
  text(270, image_description);
  text(271, make);
  text(272, model);
  field(273, E::type_long, strip_offsets.size());
  value(274, E::type_short, orientation);
  value(277, E::type_short, samples_per_pixel);
  // A page states its strip heights either here as one common value or in tag 559 as a list, not
  // both.
  if (strip_row_counts.empty() && effective_rows_per_strip() != 0) value(278, E::type_long, effective_rows_per_strip());
  if (!strip_byte_counts.empty()) field(279, E::type_long, strip_byte_counts.size());
  field(282, E::type_rational, 1);
  field(283, E::type_rational, 1);
  if (not_origin(x_position) || layer) field(286, E::type_rational, 1);
  if (not_origin(y_position) || layer) field(287, E::type_rational, 1);
  if (c == 3) value(292, E::type_long, t4_options);
  if (c == 4) value(293, E::type_long, t6_options);
  value(296, E::type_short, resolution_unit);
  if (!page_number.empty()) field(297, E::type_short, page_number.size());
  text(305, software);
  text(306, date_time);
  text(315, artist);
  text(316, host_computer);
  if (!color_map.empty()) field(320, E::type_short, color_map.size());
  if (bad_fax_lines != -1) value(326, E::type_long, uint32_t(bad_fax_lines));
  if (clean_fax_data != -1) value(327, E::type_short, uint32_t(clean_fax_data));
  if (consecutive_bad_fax_lines != -1) value(328, E::type_long, uint32_t(consecutive_bad_fax_lines));
  if (!sub_ifds.empty()) field(330, E::type_long, sub_ifds.size());
  text(337, target_printer);
  if (indexed != 0) value(346, E::type_short, uint32_t(indexed));
  if (global_parameters) field(400, E::type_long, 1);
  // Each element of decode supplies two rationals, hence twice the count.
  if (!decode.empty()) field(433, E::type_srational, 2 * decode.size());
  if (!default_image_color.empty()) field(434, E::type_short, default_image_color.size());
  // These four tags belong to the old JPEG scheme, compression 6. The length in 514 may still be 0
  // here; record_strip_byte_count() then patches it.
  if (c == 6) {
    value(512, E::type_short, jpeg_proc);
    field(513, E::type_long, 1);
    value(514, E::type_long, jpeg_interchange_format_length);
    value(515, E::type_short, jpeg_restart_interval);
  }
  if (!ycbcr_coefficients.empty()) field(529, E::type_rational, ycbcr_coefficients.size());
  if (!ycbcr_subsampling.empty()) field(530, E::type_short, ycbcr_subsampling.size());
  if (ycbcr_positioning != 1) value(531, E::type_short, ycbcr_positioning);
  if (!strip_row_counts.empty()) field(559, E::type_long, strip_row_counts.size());
  text(33432, copyright);
  if (!icc_profile.empty()) field(34675, E::type_undefined, icc_profile.size());
  if (!image_layer.empty()) field(34732, E::type_long, image_layer.size());

  if (entries.size() != wanted) {
    status = RstCode::no_memory;
    rst_report(RstCode::no_memory, where);
    return false;
  }
  // Taken after validate_attributes() has made its corrections, so those do not look like changes
  // at the next comparison.
  rst_copy_tiff_fields(ifd_snapshot, *this);
  // The number of children is no TIFF field, so it is remembered separately; it decides how many
  // SubIFD offsets the directory must hold.
  snapshot_children_ = children.size();
  ifd_built_ = true;
  return true;
}

// Tells whether the entries must be built again. For sub_ifds and strip_offsets this part compares
// lengths only, because planning and recording fill in new offsets without altering the entries.
bool RstWriteTIFFHeader::ifd_changed() const {
  if (!ifd_built_) return true;
  const RstTIFFFXHeader& s = ifd_snapshot;
  if (!RstTIFF6Header::operator==(s)) return true;
  // The TIFF-FX fields, and the fields the model's comparison leaves out
  // although entries are built from them or sized by them.
  return decode != s.decode || default_image_color != s.default_image_color || strip_row_counts != s.strip_row_counts ||
         image_layer != s.image_layer || bad_fax_lines != s.bad_fax_lines ||
         consecutive_bad_fax_lines != s.consecutive_bad_fax_lines || clean_fax_data != s.clean_fax_data ||
         indexed != s.indexed || y_position != s.y_position || target_printer != s.target_printer ||
         icc_profile != s.icc_profile || sub_ifds.size() != s.sub_ifds.size() ||
         strip_offsets.size() != s.strip_offsets.size() || children.size() != snapshot_children_ ||
         bool(global_parameters) != bool(s.global_parameters);
}

// Makes the strip specs on first use and keeps them. On failure the returned pointer is still
// empty, so callers have to test it.
RstCountedPtr<RstTileSpecArray>& RstWriteTIFFHeader::tile_specs() {
  static const char* const where = rst_where<kReport, "tile_specs()">;
  if (strip_specs) return strip_specs;
  if (!validate_attributes()) {
    rst_report(RstCode::bad_tile_strip, where);
    return strip_specs;
  }
  RstTileSpecArray* specs = nullptr;
  size_t expected = 1;
  if (compression.value() == 6) {
    // The JPEG interchange stream is one spec covering the page.
    std::vector<uint32_t> count;
    if (!rst_resize(count, 1, jpeg_interchange_format_length)) {
      rst_report(RstCode::no_memory, where);
      return strip_specs;
    }
    specs = rst_new<RstTileSpecArray>(count, image_width, image_length);
  } else if (tile_width != 0) {
    rst_report(RstCode::unsupported_option, rst_where<kReport, "tile_specs() - writing tiled image is not supported.">);
    return strip_specs;
  } else {
    std::vector<uint32_t> rows;
    if (!strip_row_counts.empty()) {
      // Getting the room first lets a lack of memory be reported; the assignment below then fits
      // into the storage already there.
      if (!rst_resize(rows, strip_row_counts.size())) {
        rst_report(RstCode::no_memory, where);
        return strip_specs;
      }
      rows = strip_row_counts;
    } else {
      uint32_t n = strip_count();
      uint32_t r = effective_rows_per_strip();
      if (!rst_resize(rows, n, r)) {
        rst_report(RstCode::no_memory, where);
        return strip_specs;
      }
      // The last strip is cut to the rows that remain: 250 rows at 100 per strip give 100, 100 and
      // 50.
      rows[n - 1] = image_length - (n - 1) * r;
    }
    expected = strip_byte_counts.size();
    specs = rst_new<RstTileSpecArray>(strip_byte_counts, image_width, rows);
  }
  // Too few specs means the array could not get all its memory. Deleting is fine here even when
  // the pointer is null.
  if (!specs || specs->size() != expected) {
    delete specs;
    rst_report(RstCode::no_memory, where);
    return strip_specs;
  }
  strip_specs.reset(specs);
  if (!strip_specs) rst_report(RstCode::no_memory, where);
  return strip_specs;
}

// Adds a child page built from the pattern and the image, in this page's byte order since both go
// into one file. On failure the list returns to its former length. The new child makes
// ifd_changed() true, so room for its offset is made at the next build.
void RstWriteTIFFHeader::add_child(const RstHeader& image, const RstWriteTIFFHeader& pattern) {
  static const char* const where = rst_where<kReport, "add_child()">;
  RstCountedPtr<RstWriteTIFFHeader> child(rst_new<RstWriteTIFFHeader>(pattern, image, byte_order));
  size_t before = children.size();
  if (child && rst_resize(children, before + 1)) children.back() = child;
  // A child copied without its strips is no child to plan the page with.
  if (child && child->status < 1) {
    child.reset();
    // Removes the last element only when the append above went through; otherwise it would take
    // away an earlier child.
    if (children.size() == before + 1) children.pop_back();
  }
  if (!child || children.size() != before + 1) rst_report(RstCode::no_memory, where);
}

void RstWriteTIFFHeader::set_global_parameters(const RstTIFFGlobalParameters& record) {
  // An existing record is updated in place and keeps its directory; its own ifd_changed() then
  // notices the new values.
  if (RstWriteTIFFGlobalParameters* own = write_global_parameters()) {
    own->coding_methods = record.coding_methods;
    own->fax_profile = record.fax_profile;
    own->mode_number = record.mode_number;
    own->profile_type = record.profile_type;
    own->version_year = record.version_year;
    return;
  }
  RstWriteTIFFGlobalParameters* made = rst_new<RstWriteTIFFGlobalParameters>(record);
  if (made) global_parameters.reset(made);
  if (!global_parameters) rst_report(RstCode::no_memory, rst_where<kReport, "set_global_parameters()">);
}

// The size covers this directory and its out-of-line values, not the global parameters or the
// children. A failed build is not returned here but shows in status, which write() tests after
// planning.
uint32_t RstWriteTIFFHeader::ifd_size() {
  if (ifd_changed()) create_ifd();
  return saturated(directory.size());
}

// Plans the file from the given position on: this directory, the global parameters, the children's
// directories, then the strips. It returns the farthest end that can be foreseen. A directory of
// 198 bytes at 8 ends at 206; with a 30-byte parameters IFD at 206, the strips start at 236.
uint64_t RstWriteTIFFHeader::set_offsets(uint32_t position) {
  uint64_t end = uint64_t{position} + ifd_size();
  if (RstWriteTIFFGlobalParameters* gp = write_global_parameters()) {
    uint64_t at = round_even(end);
    global_parameters_ifd = saturated(at);
    end = at + gp->ifd_size();
  }
  for (size_t i = 0; i < children.size() && i < sub_ifds.size(); ++i) {
    uint64_t at = round_even(end);
    sub_ifds[i] = saturated(at);
    // An empty child pointer takes no room, so the one after it gets the same offset.
    end = at + (children[i] ? children[i]->ifd_size() : 0);
  }
  // The strips of MRC pages are not planned here; their offsets stay as they are until
  // record_strip_offset() sets them.
  if (is_mrc_mask() || is_mrc_background() || is_mrc_foreground()) return end;
  jpeg_interchange_format = saturated(end);
  uint64_t farthest = end;
  // A strip is placed behind the one before only when that one's place and
  // size are both known; the others are recorded when they are written.
  uint64_t at = end;
  for (size_t i = 0; i < strip_offsets.size(); ++i) {
    if (i > 0) {
      uint64_t before = i - 1 < strip_byte_counts.size() ? strip_byte_counts[i - 1] : 0;
      // From 236, counts of 1000 and 500 give offsets 236 and 1236 and a farthest end of 1736. If
      // the first count is 0, the second offset becomes 0, and so do all after it, since an
      // unknown place cannot be built on.
      at = (at != 0 && before != 0) ? at + before : 0;
    }
    // An offset beyond 32 bits is stored as 0, while the 64-bit end still grows and lets write()
    // refuse the file.
    strip_offsets[i] = at > 0xFFFFFFFFu ? 0 : uint32_t(at);
    uint64_t count = i < strip_byte_counts.size() ? strip_byte_counts[i] : 0;
    if (at != 0) farthest = std::max(farthest, at + count);
  }
  return farthest;
}

// Writes the directory and the global parameters and returns their bytes, or 0 on failure. Child
// directories are planned for but not written here. Afterwards the slot positions point at the
// first strip's entries, ready for the two record methods.
uint32_t RstWriteTIFFHeader::write(OutputStorage* storage) {
  static const char* const where = rst_where<kReport, "write()">;
  if (!storage || storage->is_closed()) {
    rst_report(RstCode::io_failure, where);
    return 0;
  }
  int32_t start = storage->tell();
  // Must come before the planning, because building the entries resets the strip offsets to 0.
  if (ifd_changed() && !create_ifd()) return 0;
  // This also catches a storage whose position is negative: as an unsigned number it is already
  // above the limit.
  if (set_offsets(uint32_t(start)) > max_position) {
    rst_report(RstCode::io_failure, rst_where<kReport, "write() - file too large.">);
    return 0;
  }
  // A header whose entries, or a child's, could not be built while the
  // offsets were planned has been reported and cannot be written right.
  if (status < 1) return 0;
  for (const RstCountedPtr<RstWriteTIFFHeader>& child : children)
    if (child && child->status < 1) return 0;
  // Entries by field read the fields as they stand now.
  for (RstWriteTIFFIFDEntry& e : directory.entries)
    if (e.data) e.data = field_values(e.tag);
  RstTIFFDataOutput out(storage, is_little_endian() ? 1 : 0);
  uint32_t n =
      directory.write(out, strip_offsets_position, strip_byte_counts_position, jpeg_interchange_format_length_position);
  // A failing directory returns an index below the number of entries, so anything but the full
  // number is a failure.
  if (n != directory.entries.size()) return 0;
  if (RstWriteTIFFGlobalParameters* gp = write_global_parameters()) {
    // The expected size is taken before writing, because write() of the record gives only the
    // bytes that went out, 0 when its entries could not be built.
    uint32_t size = gp->ifd_size();
    if (gp->write(out) != size) return 0;
  }
  return uint32_t(out.tell() - start);
}

// Overwrites one 4-byte value in the file's byte order and puts the position back, so the caller
// can go on appending. The slot must belong to a LONG entry, as those for strip offsets, byte
// counts and the JPEG length do.
bool RstWriteTIFFHeader::patch(OutputStorage* storage, uint32_t position, uint32_t value) {
  RstTIFFDataOutput out(storage, is_little_endian() ? 1 : 0);
  int32_t back = out.tell();
  // The limit is tested before the cast, which would otherwise turn a large position negative.
  if (position > max_position || out.seek(int32_t(position)) != int32_t(position)) return false;
  if (!out.write_value(&value, 4)) return false;
  return out.seek(back) == back;
}

// Call it just before a strip's bytes are written, and record_strip_byte_count() just after them.
// This one leaves next_strip alone, since the count still belongs to the same strip.
bool RstWriteTIFFHeader::record_strip_offset(OutputStorage* storage) {
  static const char* const where = rst_where<kReport, "record_strip_offset()">;
  std::vector<uint32_t>& list = strip_offsets.empty() ? tile_offsets : strip_offsets;
  if (!storage || next_strip >= list.size()) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  int32_t pos = storage->tell();
  if (pos < 0) {
    rst_report(RstCode::io_failure, where);
    return false;
  }
  // The planned offset is trusted only when the strip really starts there.
  if (list[next_strip] != uint32_t(pos)) {
    if (!patch(storage, strip_offsets_position, uint32_t(pos))) {
      rst_report(RstCode::io_failure, where);
      return false;
    }
    // Updated only once the file holds the new offset, so after a failed patch the list still
    // shows what was planned.
    list[next_strip] = uint32_t(pos);
  }
  // Moves on even when nothing was patched, so the slot keeps step with the strips; each LONG
  // takes 4 bytes.
  strip_offsets_position += 4;
  return true;
}

// Closes the current strip: its length is the distance from its recorded offset to the storage's
// position, so nothing else may be written in between. It relies on record_strip_offset() having
// set that offset, and only success moves on to the next strip.
bool RstWriteTIFFHeader::record_strip_byte_count(OutputStorage* storage) {
  static const char* const where = rst_where<kReport, "record_strip_byte_count()">;
  const std::vector<uint32_t>& offsets = strip_offsets.empty() ? tile_offsets : strip_offsets;
  if (!storage || next_strip >= strip_byte_counts.size() || next_strip >= offsets.size()) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  int32_t end = storage->tell();
  // An end before the strip's start would make the unsigned difference wrap to a huge count.
  if (end < 0 || uint32_t(end) < offsets[next_strip]) {
    rst_report(RstCode::io_failure, where);
    return false;
  }
  // The given count is trusted only when the strip came out that long.
  uint32_t count = uint32_t(end) - offsets[next_strip];
  // A strip that starts at 236 and ends at 1236 has 1000 bytes; when 1000 was already planned, the
  // file is not touched.
  if (strip_byte_counts[next_strip] != count) {
    if (!patch(storage, strip_byte_counts_position, count)) {
      rst_report(RstCode::io_failure, where);
      return false;
    }
    strip_byte_counts[next_strip] = count;
  }
  // The length is patched only while it is still 0, so a value given beforehand or set by an
  // earlier strip stays.
  if (compression.value() == 6 && jpeg_interchange_format_length == 0) {
    if (!patch(storage, jpeg_interchange_format_length_position, count)) {
      rst_report(RstCode::io_failure, where);
      return false;
    }
    jpeg_interchange_format_length = count;
  }
  // Slot and index advance together, after all patches have succeeded, so a failure leaves both on
  // the same strip.
  strip_byte_counts_position += 4;
  ++next_strip;
  return true;
}
