// Conversions between image headers and stage descriptions.
#include "raster/codecs/rst_header_tolvane.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_root.h"
#include "raster/core/base/rst_status_context.h"

namespace {

// Sample `index` of a packed colormap: `bits` wide, most significant bit first.
uint32_t packed_sample(const uint8_t* data, int64_t index, int bits) {
  // Bits are gathered one at a time, so a sample may straddle bytes: index 1 at 6 bits takes bits
  // 6 to 11, two from byte 0 and four from byte 1. More than 32 bits would push the first ones out
  // of v.
  uint32_t v = 0;
  int64_t bit = index * bits;
  for (int i = 0; i < bits; ++i, ++bit) v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
  return v;
}

}  // namespace

RstHeaderTolvane::RstHeaderTolvane() { derive(); }

RstHeaderTolvane::RstHeaderTolvane(const TolvaneImageInfo& info) {
  RstColorType* type = TolvaneColorCode::to_color_type(info.format);
  int channels = type->channels();
  if (info.colormap) channels = 1;
  // Tested last, so a four-channel order overrides the single channel a colormap sets.
  if (TolvaneOrder::is_four_channel(info.component_order)) channels = 4;
  color_type = type;
  // Without a channel count the bits per pixel cannot be shared out.
  if (channels > 0) {
    samples_per_pixel = channels;
    // The high half of the format word is bits per pixel: 24 over 3 channels gives 8 per sample.
    bits_per_sample = static_cast<int32_t>(info.format >> 16) / channels;
  }
  width = info.width;
  height = info.height;
  sample_kind = RstSampleKind::unsigned_int;
  data_form = RstDataForm::raw;
  if (info.colormap) {
    auto* map = rst_new<RstColormap>(8, 3, 256);
    if (!map || map->size() != 3 * 256) {
      delete map;
      rst_report(RstCode::no_memory, rst_where_made<RstHeaderTolvane::kReport>);
    } else {
      uint8_t* d = map->data();
      // The description holds its colormap by channel, the header's by entry: entry 5 is gathered
      // from bytes 5, 261 and 517 into bytes 15, 16 and 17.
      for (int i = 0; i < 256; ++i) {
        d[3 * i] = info.colormap[i];
        d[3 * i + 1] = info.colormap[256 + i];
        d[3 * i + 2] = info.colormap[512 + i];
      }
      colormap.reset(map);
    }
  }
  derive();
}

RstHeaderTolvane::RstHeaderTolvane(const RstHeader& header) : RstHeader(header) { derive(); }

RstHeaderTolvane::RstHeaderTolvane(RstRoot* node) : RstHeader(node) { derive(); }

// The description is derived anew, not copied, because its colormap pointer would otherwise lead
// into the other object's planar buffer.
RstHeaderTolvane::RstHeaderTolvane(const RstHeaderTolvane& other) : RstHeader(other) { derive(); }

RstHeaderTolvane& RstHeaderTolvane::operator=(const RstHeaderTolvane& other) {
  if (this != &other) {
    RstHeader::operator=(other);
    derive();
  }
  return *this;
}

void RstHeaderTolvane::set_color_type(RstColorType* type) {
  color_type = type;
  // Only the low 16 bits hold the colour code; the bits per pixel above them stay as derive() left
  // them.
  info_.format = (info_.format & 0xFFFF0000u) | TolvaneColorCode::from_color_type(type);
}

int32_t RstHeaderTolvane::packed_line_bytes(const RstHeader& h) {
  // Widened before multiplying so that the product does not overflow 32 bits at the first step.
  // Width 10 with 3 one-bit samples is 30 bits, hence 4 bytes.
  int64_t bits = int64_t{h.width} * h.samples_per_pixel * h.bits_per_sample;
  int64_t bytes = (bits + 7) >> 3;
  return bytes >= 0 && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
}

bool RstHeaderTolvane::colormap_fits(const RstHeader& header) {
  const RstColormap* map = header.colormap.get();
  if (!map) return true;
  return map->entries() <= 256 && map->channels() <= 3 && map->bits() <= 8;
}

// Runs at the end of each constructor and after assignment; a later direct change to the header's
// fields does not reach the description by itself.
void RstHeaderTolvane::derive() {
  info_.component_order = TolvaneOrder::normal;
  uint32_t bits = static_cast<uint32_t>(bits_per_sample) * static_cast<uint32_t>(samples_per_pixel);
  info_.format = (bits << 16) | TolvaneColorCode::from_color_type(color_type);
  info_.width = width;
  info_.height = height;
  info_.colormap = nullptr;
  const RstColormap* map = colormap.get();
  if (!map) return;
  // At most 256 entries of the first three channels fit; a sample wider
  // than 8 bits gives its high 8 bits.
  std::memset(planar_, 0, sizeof planar_);
  int entries = std::min(map->entries(), 256);
  int channels = std::min(map->channels(), 3);
  int bits_each = map->bits();
  // A map outside these limits still gets a planar colormap, but one of zeros.
  if (map->size() > 0 && bits_each > 0 && bits_each <= 32) {
    for (int c = 0; c < channels; ++c) {
      for (int e = 0; e < entries; ++e) {
        // The stride is the map's full channel count, not the clamped one, so extra channels are
        // stepped over: with four channels, entry 2 channel 1 is sample 9.
        uint32_t v = packed_sample(map->data(), int64_t{e} * map->channels() + c, bits_each);
        planar_[256 * c + e] = static_cast<uint8_t>(bits_each > 8 ? v >> (bits_each - 8) : v);
      }
    }
  }
  info_.colormap = planar_;
}
