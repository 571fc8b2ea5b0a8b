// The JPEG writers.
#include "raster/codecs/jpeg/rst_write_jpeg.h"

#include "raster/codecs/jpeg/rst_jpeg_core_tables.h"
#include "raster/codecs/jpeg/rst_jpeg_encoder.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_code_source.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_owner.h"
#include "raster/core/write/rst_push_pull_write_bridge.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/core/base/rst_where.h"

namespace {

// The convolution filter's name (the class sits beside codecs), which the
// chroma filter step reports its checks under.
constexpr RstName kConvolutionReport{"RstConvolutionFilter"};

// Built on first use and kept until the program ends, so both create() functions can bind a
// reference to it when the caller passes no option.
const RstWriteJPEGOption& default_option() {
  static const RstWriteJPEGOption option(200, 200, 75, RstJPEGSampling::s444);
  return option;
}

}  // namespace

// option_ is a copy, so the caller may drop its option after construction. Building record_ also
// loads the base quantisation tables. The sampling code has to be checked beforehand, as create()
// does: for an unknown one the record stays empty.
RstPushWriteJPEG::RstPushWriteJPEG(OutputStorage* storage, const RstHeader& header, const RstWriteJPEGOption& option,
                                   bool bit_reverse)
    : RstPushWriteTolvane(storage, header, bit_reverse), option_(option), record_(header, option) {}

RstPushWriteJPEG* RstPushWriteJPEG::create(OutputStorage* storage, const RstHeader& header,
                                           const RstWriteJPEGOption* option, bool bit_reverse) {
  const char* where = rst_where<kReport, "create()">;
  if (!storage || storage->is_closed()) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // A colormap is refused because its samples are indices, which lossy coding would shift to
  // unrelated colours.
  if (header.colormap || header.data_form != RstDataForm::raw || header.bits_per_sample != 8 ||
      (header.samples_per_pixel != 1 && header.samples_per_pixel != 3)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  if (!rst_size_allowed(header.width, header.height, where)) return nullptr;
  const RstWriteJPEGOption& used = option ? *option : default_option();
  // A code outside the four would leave the encoder's divisors undefined.
  if (!RstJPEGSampling::find(used.sampling)) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // Acquired before the writer is built, so a failure here leaves no object to undo.
  if (rst_jpeg_range_table_acquire() < 1) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  RstOwner<RstPushWriteJPEG> owner(rst_new<RstPushWriteJPEG>(storage, header, used, bit_reverse));
  return rst_create_end(owner);
}

void RstPushWriteJPEG::header(RstHeader& out) {
  // The base call comes first because it fills the same record; the data form has to be set after
  // it.
  RstPushWriteTolvane::header(out);
  out.data_form = RstDataForm::jpeg;
}

// The tests run from the strongest reason for no header down to the colour type. Gray is
// recognised by identity with the shared s_gray object, the others by asking the type; an RGB
// image, for instance, matches none of them and gets no application header.
int32_t RstPushWriteJPEG::header_kind(const RstHeader& header, const RstWriteJPEGOption& option) {
  if (!option.header_flag) return JpegHeaderKind::none;
  const RstColorType* type = header.color_type;
  if (!type) return JpegHeaderKind::none;
  if (type->is_lab() || type->is_lstar()) return JpegHeaderKind::g3fax;
  if (type == RstColorType::s_gray() || type->is_ycbcr()) return JpegHeaderKind::jfif;
  return JpegHeaderKind::none;
}

RstInstanceTolvane* RstPushWriteJPEG::create_stage() {
  BrenvoldStream* s = stream();
  if (!s) return nullptr;
  return rst_jpeg_create_encoder(s, header_kind(stored_header(), option_), option_.down_sampling_mode);
}

// Needs the stage from create_stage(), which it uses directly. Since create() has already refused
// unknown sampling codes, an empty record is reported here as lack of memory.
int32_t RstPushWriteJPEG::send_header() {
  JpegEncoderParams* params = record_.record();
  if (!params) return RstCode::no_memory;
  return stage()->info(&params->image);
}

// The weight arrays are static because the returned kernel carries only a pointer to them. The
// horizontal weights add up to 4096, so 1024, 2048, 1024 stand for 1/4, 1/2, 1/4. The 4:2:0 kernel
// leaves out the corners and gives the centre about twice the weight of each direct neighbour.
// Null weights mean that no filter applies, and filter_channel() refuses such a kernel.
RstCodecKernel RstWriteJPEG::chroma_kernel(uint32_t sampling) {
  static const int32_t horizontal[3] = {1024, 2048, 1024};
  static const int32_t both[9] = {0, 682, 0, 682, 1365, 682, 0, 682, 0};
  RstCodecKernel k;
  if (sampling == RstJPEGSampling::s422 || sampling == RstJPEGSampling::s411) {
    k = {3, 1, 1, 0, horizontal};
  } else if (sampling == RstJPEGSampling::s420) {
    k = {3, 3, 1, 1, both};
  } else {
    k = {3, 1, 1, 0, nullptr};
  }
  return k;
}

namespace {

// The filter step of one chroma channel: the checks of the convolution
// filter's factory, then the filter. Null (reported) when it fails.
RstRead* filter_channel(RstRead* channel, const RstCodecKernel& kernel) {
  const char* where = rst_where<kConvolutionReport, "create()">;
  if (!channel || !kernel.weights) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(channel);
  if (h.colormap || h.bits_per_sample != 8) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  if (h.samples_per_pixel != 1 && h.samples_per_pixel != 3 && h.samples_per_pixel != 4) {
    rst_report(RstCode::unsupported_option, where);
    return nullptr;
  }
  return rst_codec_creators().convolution_filter(channel, kernel);
}

// The source with its chroma channels low-pass filtered: fan-out, three
// channel readers, two filters, merge. Null when a step fails; the nodes
// made so far are ended, the source stays the caller's.
RstRead* chroma_chain(RstRead* source, uint32_t sampling) {
  const RstCodecCreators& make = rst_codec_creators();
  RstHeader h(source);
  RstColorType* type = h.color_type;
  RstDivide* divide = RstDivide::create(source, 1, 0);
  if (!divide) return nullptr;
  // Each slot holds the outermost node of one channel's branch, so that the cleanup below has one
  // pointer per branch to end.
  RstRead* heads[3] = {nullptr, nullptr, nullptr};
  auto fail = [&]() -> RstRead* {
    bool any = false;
    for (RstRead*& head : heads)
      if (head) {
        any = true;
        head->end();
      }
    // The divide is ended directly only while it has no reader; after that, ending the branches is
    // relied on to release it.
    if (!any) divide->end();
    return nullptr;
  };
  for (int32_t i = 0; i < 3; ++i) {
    heads[i] = divide->create_reader();
    if (!heads[i]) return fail();
  }
  for (int32_t i = 0; i < 3; ++i) {
    RstRead* channel = make.select_channel(heads[i], i);
    if (!channel) return fail();
    // Replaced only after success: if the step fails, the slot still holds the previous node,
    // which fail() then ends.
    heads[i] = channel;
  }
  RstCodecKernel kernel = RstWriteJPEG::chroma_kernel(sampling);
  // Starts at 1 because channel 0, the luminance, keeps its full resolution and goes to the merge
  // unfiltered.
  for (int32_t i = 1; i < 3; ++i) {
    RstRead* filtered = filter_channel(heads[i], kernel);
    // A missing chroma channel would leave the merge nothing to interleave.
    if (!filtered) return fail();
    heads[i] = filtered;
  }
  // The source's colour type is handed over explicitly, as the three inputs are single channels by
  // now.
  RstRead* merged = make.merge_8bit_planes(heads[0], heads[1], heads[2], type);
  if (!merged) return fail();
  return merged;
}

}  // namespace

RstWrite* RstWriteJPEG::create(RstRead* source, OutputStorage* storage, const RstWriteJPEGOption* option,
                               bool bit_reverse) {
  const char* where = rst_where<kReport, "create()">;
  if (!source || !storage || storage->is_closed()) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  if (dynamic_cast<RstCodeSource*>(source)) {
    rst_report(RstCode::unsupported_operation, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  const RstWriteJPEGOption& used = option ? *option : default_option();
  if (!RstJPEGSampling::find(used.sampling)) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // From here on input is either the caller's source or the filter chain placed over it; the
  // cleanup below depends on telling the two apart.
  RstRead* input = source;
  // With 4:4:4 the chroma is not reduced, so there is nothing to filter, and chroma_kernel() would
  // give no weights for it.
  if (used.down_sampling_mode == 2 && used.sampling != RstJPEGSampling::s444) {
    const RstCodecCreators& make = rst_codec_creators();
    // Unfiltered chroma in place of filtered would be other output than asked.
    if (!make.select_channel || !make.convolution_filter || !make.merge_8bit_planes) {
      rst_report(RstCode::unsupported_option, where);
      return nullptr;
    }
    input = chroma_chain(source, used.sampling);
    if (!input) return nullptr;
  }
  auto drop_chain = [&] {
    // Only a chain made here is ended; the source itself still belongs to the caller after a
    // failure.
    if (input != source) input->end();
  };
  // Taken from input, not source, so that the push writer is set up for the image it will really
  // receive.
  RstHeader h(input);
  RstPushWriteJPEG* push = RstPushWriteJPEG::create(storage, h, &used, bit_reverse);
  if (!push) {
    drop_chain();
    return nullptr;
  }
  RstPushPullWriteBridge* bridge = RstPushPullWriteBridge::create(input, push, storage);
  if (!bridge) {
    // Without a bridge nothing else holds the push writer, so it is ended here before the chain.
    push->end();
    drop_chain();
    return nullptr;
  }
  return rst_create_end(bridge, guard);
}
