// Top-bottom mirroring of raw and run lines.
#include "raster/geometry/turn/rst_mirror_y.h"

#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_whole_source_node.h"
#include "raster/geometry/base/rst_image_size.h"
#include "raster/geometry/runs/rst_run_line_source.h"

namespace {

// Clamped advance shared by both nodes.
int advance(int32_t& next_line, int32_t height, int n) {
  // A count of zero or less returns before the arithmetic, so a negative n can't step the cursor
  // backwards.
  if (n <= 0) return 0;
  // A height at or below the cursor leaves 0 lines. With height 10, cursor 8 and n 5, left is 2,
  // so the cursor ends at 10 and 2 is returned.
  int32_t left = height > next_line ? height - next_line : 0;
  if (n > left) n = left;
  next_line += n;
  return n;
}

}  // namespace

// The raw form also serves as the front for run lines: it passes 1-bit, 1-sample ones to the other
// instantiation, whose branch does its own checks. Both branches refuse a negative height before a
// node exists.
template <int32_t F>
RstRead* RstMirrorYN<F>::create(RstRead* source) {
  if constexpr (F == RstDataForm::raw) {
    if (!source) {
      rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
      return nullptr;
    }
    RstHeader h(source);
    if (h.sample_kind == RstSampleKind::unsigned_int && h.height >= 0) {
      if (h.data_form == RstDataForm::raw) {
        return rst_create_whole_source_node<RstMirrorY>(source);
      }
      if (h.data_form == RstDataForm::rle && h.bits_per_sample == 1 && h.samples_per_pixel == 1)
        return RstMirrorYRLE::create(source);
    }
    rst_report(RstCode::unsupported_form, rst_where<kReport, "create()">);
    return nullptr;
  } else {
    const char* where = rst_where<kReport, "create()">;
    if (!rst_check_run_line_source(source, where)) return nullptr;
    if (RstHeader(source).height < 0) {
      rst_report(RstCode::unsupported_form, where);
      return nullptr;
    }
    return rst_create_whole_source_node<RstMirrorYRLE>(source);
  }
}

template <int32_t F>
RstMirrorYN<F>::RstMirrorYN(RstRead* source) : RstProcess(source), header_(source) {
  // Raw lines must match this size exactly, while for run lines it is the upper bound on each
  // line's byte count.
  line_bytes_ = source->line_size();
}

// initiate() returns on failure without freeing these members, so partly built state is released
// here.
template <int32_t F>
RstMirrorYN<F>::~RstMirrorYN() {
  rst_free(image_);
  rst_free(lengths_);
  rst_free(offsets_);
}

template <int32_t F>
int RstMirrorYN<F>::skip(int n) {
  return advance(next_line_, header_.height, n);
}

template <int32_t F>
bool RstMirrorYN<F>::initiate() {
  // The whole page is held: its sides within the context's limits, named
  // when they are not.
  if (!rst_node_sizes_allowed(header_.width, header_.height, header_.width, header_.height,
                              rst_where<kReport, "initiate()">))
    return false;
  if constexpr (F == RstDataForm::raw) {
    const char* where = rst_where<kReport, "initiate()">;
    const int32_t height = header_.height;
    size_t bytes = 0;
    if (line_bytes_ < 0 || !rst_image_bytes(height, line_bytes_, bytes)) {
      rst_report(RstCode::no_memory, where);
      return false;
    }
    if (!rst_block_allowed(bytes, where)) return false;
    if (!(image_ = static_cast<uint8_t*>(rst_malloc(bytes)))) {
      rst_report(RstCode::no_memory, where);
      return false;
    }
    // Line i goes to slot height - 1 - i: the buffer fills from its end.
    for (int32_t i = 0; i < height; ++i) {
      uint8_t* slot = image_ + size_t(height - 1 - i) * size_t(line_bytes_);
      if (source()->read(slot) != line_bytes_) {
        // The buffer is only partly filled at this point, and a zero here makes read() return 0
        // instead of handing it out.
        line_bytes_ = 0;
        rst_report(RstCode::unsupported_form, where);
        return false;
      }
    }
    return true;
  } else {
    const char* where = rst_where<kReport, "initiate()">;
    const int32_t height = header_.height;
    size_t count_bytes = 0, offset_bytes = 0;
    if (!rst_image_bytes(height, sizeof(int32_t), count_bytes) ||
        !rst_image_bytes(height, sizeof(uint64_t), offset_bytes)) {
      rst_report(RstCode::no_memory, where);
      return false;
    }
    lengths_ = static_cast<int32_t*>(rst_malloc(count_bytes));
    // Each allocation is tried only if the one before it succeeded, so the single test of line
    // below covers all three.
    offsets_ = lengths_ ? static_cast<uint64_t*>(rst_malloc(offset_bytes)) : nullptr;
    // Room for the ending pair even when the source claims less; such lines
    // are refused below.
    size_t line_room = size_t(line_bytes_ > 8 ? line_bytes_ : 8);
    RstOwner<uint8_t> line(offsets_ ? static_cast<uint8_t*>(rst_malloc(line_room)) : nullptr);
    if (!line) {
      rst_report(RstCode::no_memory, where);
      return false;
    }
    // The lines are kept at their own lengths in one block that grows by
    // doubling: a page of short lines takes little more than its runs.
    size_t capacity = 0, used = 0;
    for (int32_t i = 0; i < height; ++i) {
      // The length is known only after reading, so the line goes to a scratch buffer first and
      // image_ can grow before the copy.
      int n = source()->read(line.get());
      if (n <= 0 || n % 8 != 0 || n > line_bytes_) {
        rst_report(RstCode::unsupported_form, where);
        return false;
      }
      if (used + size_t(n) > capacity) {
        // With a capacity of 4096, 4000 bytes used and a line of 200, the block grows to 8192. A
        // first line of 10000 bytes takes it from 4096 through 8192 to 16384.
        size_t grown = capacity < 4096 ? 4096 : capacity * 2;
        while (grown < used + size_t(n)) grown *= 2;
        uint8_t* bigger = static_cast<uint8_t*>(rst_malloc(grown));
        if (!bigger) {
          rst_report(RstCode::no_memory, where);
          return false;
        }
        // On the first line image_ is still null, and memcpy must not be given a null pointer even
        // for 0 bytes.
        if (used) std::memcpy(bigger, image_, used);
        rst_free(image_);
        image_ = bigger;
        capacity = grown;
      }
      std::memcpy(image_ + used, line.get(), size_t(n));
      // An offset stays valid when the block moves to a larger one; a pointer into image_ would
      // not.
      offsets_[i] = used;
      lengths_[i] = n;
      used += size_t(n);
    }
    return true;
  }
}

template <int32_t F>
int RstMirrorYN<F>::read(uint8_t* line) {
  if constexpr (F == RstDataForm::raw) {
    if (next_line_ >= header_.height || line_bytes_ == 0) return 0;
    std::memcpy(line, image_ + size_t(next_line_) * size_t(line_bytes_), size_t(line_bytes_));
    ++next_line_;
    return line_bytes_;
  } else {
    if (next_line_ >= header_.height) return 0;
    int32_t i = header_.height - 1 - next_line_;
    std::memcpy(line, image_ + offsets_[i], size_t(lengths_[i]));
    ++next_line_;
    return lengths_[i];
  }
}

template class RstMirrorYN<RstDataForm::raw>;
template class RstMirrorYN<RstDataForm::rle>;
