// The JBIG reader nodes and their private headers.
#include "raster/codecs/jbig/rst_read_jbig.h"

#include <cstdint>
#include <limits>

#include "raster/codecs/jbig/rst_jbig_context.h"
#include "raster/codecs/jbig/rst_jbig_decoder_stages.h"
#include "raster/codecs/jbig/rst_jbig_stage.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"

namespace {

// Both stages are opened with the largest signed 32-bit value as their limit, so it is create_node
// that holds the image size against the configured limit, through rst_size_allowed.
constexpr uint32_t kNoLimit = 0x7FFFFFFF;

bool usable(InputStorage* storage) { return storage && !storage->is_closed(); }

// Width, height and the raw sample layout common to both kinds.
void fill(RstJBIGHeader& h, const TolvaneImageInfo& info) {
  // The sizes go in twice: create_node checks the outer pair, while the inner record is what a
  // node copies and works out its line size from. Bits, samples and colour type are left to the
  // constructors.
  h.width = info.width;
  h.height = info.height;
  h.header.width = info.width;
  h.header.height = info.height;
  h.header.sample_kind = RstSampleKind::unsigned_int;
  h.header.data_form = RstDataForm::raw;
}

// The status and cause of a head or image header the stage refused. Without a
// fault it found, no stage could be made: no memory.
void refuse(RstJBIGHeader& h, int32_t fault) {
  // Fault 0 keeps this status and sets no cause, so read_header passes such a header on to
  // rst_probe_result instead of reporting a cause.
  h.status = RstCode::no_memory;
  switch (fault) {
    case 0: return;
    case kJbigBadDl:
    case kJbigBadD:
      h.status = RstCode::unsupported_variant;
      h.cause = "differential resolution layers are not read";
      return;
    case kJbigBadP: h.cause = "bit-plane count out of range"; break;
    case kJbigBadXd: h.cause = "line width 0 or past the limit"; break;
    case kJbigBadYd: h.cause = "height 0"; break;
    case kJbigBadL0: h.cause = "stripe height 0"; break;
    case kJbigBadMx:
    case kJbigBadMy: h.cause = "adaptive template offset out of range"; break;
    case -1: h.cause = "T.43 colour head missing, damaged or not fitting the image"; break;
    default: h.cause = "damaged image header"; break;
  }
  // Reached by the cases that break; the resolution layer cases return earlier to keep
  // unsupported_variant.
  h.status = RstCode::invalid_code;
}

// The header at the storage's position; one refused is reported with its
// cause when it has one.
template <class Header>
Header* read_header(InputStorage* storage, const char* where) {
  Header* header = rst_new<Header>(storage);
  if (!header) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  if (header->status < 1 && header->cause) {
    // Both values are taken out before the release, because the record holding them goes away with
    // it. The cause points at a string literal set by refuse, so it outlives the header.
    const int32_t status = header->status;
    const char* cause = header->cause;
    rst_release(header);
    rst_report_cause(status, where, "%s", cause);
    return nullptr;
  }
  return rst_probe_result(header, header->status, where);
}

// Bytes of one line, rounded up to whole bytes: 10 pixels of 3 samples at 1 bit are 30 bits, and
// (30 + 7) / 8 gives 4. The product is formed in 64 bits; a result that is not positive or does
// not fit int32_t becomes 0.
int32_t packed_bytes(const RstHeader& h) {
  int64_t bytes = (int64_t{h.width} * h.bits_per_sample * h.samples_per_pixel + 7) / 8;
  return bytes > 0 && bytes <= std::numeric_limits<int32_t>::max() ? int32_t(bytes) : 0;
}

// Takes the pointer by reference and clears it, so that a later call, such as the one in a
// destructor, finds nothing left to close.
void close_stage(RstInstanceTolvane*& stage) {
  if (stage) stage->close();
  stage = nullptr;
}

// A node over the storage with the header's stage.
template <class Node, class Header>
Node* create_node(InputStorage* storage, Header* header, const char* where) {
  // A header whose stage was taken (or never made) cannot start a node.
  if (!header->stage() || header->status < 1) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // The image header's sizes are 32 bits unsigned; a few coded bytes can
  // describe lines past any limit. A height left open (ended by a NEWLEN
  // marker, read as 2^31 - 1) is not held against the limit.
  const int64_t height = header->height == INT32_MAX ? 1 : int64_t(uint32_t(header->height));
  // Checked before the node is made, so a refused size leaves the stage with the header. The casts
  // through uint32_t make a width stored as -1 count as 4294967295 instead of passing as a small
  // number.
  if (!rst_size_allowed(uint32_t(header->width), height, where)) return nullptr;
  // The node's constructor takes the stage out of the header; from here on the node closes it.
  RstOwner<Node> owner(rst_new<Node>(storage, header));
  return rst_create_end(owner);
}

}  // namespace

// The position is noted before the stage reads anything, since the node later seeks back to it to
// restart.
RstReadJBIGT85Header::RstReadJBIGT85Header(InputStorage* storage) : start_(storage ? storage->tell() : 0) {
  int32_t fault = 0;
  stage_ = rst_jbig_t85_decoder_open(storage, kNoLimit, &fault);
  // A header without a stage keeps the refusal's status, and create_node turns it down.
  if (!stage_) {
    refuse(*this, fault);
    return;
  }
  TolvaneImageInfo info;
  stage_->info(&info);
  fill(*this, info);
  header.bits_per_sample = 1;
  header.samples_per_pixel = 1;
  header.color_type = RstColorType::default_gray_reverse();
}

RstReadJBIGT85Header::~RstReadJBIGT85Header() { close_stage(stage_); }

// Leaves null behind, so the destructor does not close a stage the node now owns, and a second
// create over the same header is refused.
RstInstanceTolvane* RstReadJBIGT85Header::take_stage() { return std::exchange(stage_, nullptr); }

RstReadJBIGT43Header::RstReadJBIGT43Header(InputStorage* storage) : start_(storage ? storage->tell() : 0) {
  int32_t fault = 0;
  stage_ = rst_jbig_t43_decoder_open(storage, kNoLimit, &fault);
  if (!stage_) {
    refuse(*this, fault);
    return;
  }
  TolvaneImageInfo info;
  stage_->info(&info);
  fill(*this, info);
  struct Layout {
    uint32_t format;
    int32_t bits, samples;
    RstColorType* type;
  };
  // The upper 16 bits of each format word equal bits times samples: 0x180027 has 0x18 = 24 = 8 x
  // 3, and 0x40060 has 4 = 1 x 4.
  const Layout layouts[] = {
      {0x30008, 1, 3, RstColorType::default_rgb()},   {0x30060, 1, 3, RstColorType::default_cmy()},
      {0x40060, 1, 4, RstColorType::default_cmyk()},  {0x80027, 8, 1, RstColorType::itu_lab()},
      {0x80047, 8, 1, RstColorType::default_lstar()}, {0x180027, 8, 3, RstColorType::itu_lab()},
  };
  for (const Layout& l : layouts) {
    if (l.format != info.format) continue;
    header.bits_per_sample = l.bits;
    header.samples_per_pixel = l.samples;
    header.color_type = l.type;
  }
  // Without a palette the layout found above is all the header needs.
  if (!info.colormap) return;
  auto* map = rst_new<RstColormap>(8, 3, 256);
  RstCountedPtr<RstColormap> held(map);
  if (!held.has_count() || map->size() != 3 * 256) {
    // Without its colormap the image would be delivered as bare indices.
    rst_report(RstCode::no_memory, "");
    // With the stage gone no node can be made from this header. No cause is set, so read_header
    // hands the status to rst_probe_result.
    close_stage(stage_);
    status = RstCode::no_memory;
    return;
  }
  uint8_t* d = map->data();
  for (int i = 0; i < 256; ++i) {
    // The stage's palette holds three planes of 256 values, the colormap interleaved triples:
    // entry 5 is read from 5, 261 and 517 and written to 15, 16 and 17.
    d[3 * i] = info.colormap[i];
    d[3 * i + 1] = info.colormap[256 + i];
    d[3 * i + 2] = info.colormap[512 + i];
  }
  header.colormap = held;
}

RstReadJBIGT43Header::~RstReadJBIGT43Header() { close_stage(stage_); }

RstInstanceTolvane* RstReadJBIGT43Header::take_stage() { return std::exchange(stage_, nullptr); }

// The line size is worked out from the parameter, not from header_: line_bytes_ is declared before
// header_ and therefore initialised while header_ is not yet constructed.
RstReadJBIG::RstReadJBIG(InputStorage* storage, const RstHeader& header, int32_t start)
    : storage_(storage), line_bytes_(packed_bytes(header)), header_(header), start_(start) {}

void RstReadJBIG::reset() { storage_->seek(start_); }

int RstReadJBIG::read_stage(RstInstanceTolvane* stage, uint8_t* line, const char* where) {
  // After a fault the stage is not asked again until restart clears failed_.
  if (!stage || failed_ || !line) return 0;
  int32_t status = stage->line(line);
  if (status > 0) return line_bytes_;
  // A status of 0 is the regular end of the image and is not reported.
  if (status < 0) {
    // The lines before the fault stay delivered; the fault ends the image,
    // said once.
    failed_ = true;
    rst_report(RstCode::recoverable_decode, where);
  }
  return 0;
}

// The order matters: the old stage is closed first, and the storage is back at the start of the
// code before make builds a decoder that reads from there.
void RstReadJBIG::restart(RstInstanceTolvane*& stage, RstInstanceTolvane* (*make)(InputStorage*, uint32_t),
                          const char* where) {
  close_stage(stage);
  failed_ = false;
  storage_->seek(start_);
  stage = make(storage_, kNoLimit);
  // A stage that was made but came up with a status below 1 is closed as well. The pointer is then
  // null, and read_stage answers 0 for every line until a later restart succeeds.
  if (!stage || stage->status < 1) {
    close_stage(stage);
    rst_report(0, where);
  }
}

RstReadJBIGT85* RstReadJBIGT85::create(InputStorage* storage, RstReadJBIGT85Header* header) {
  const char* where = rst_where<kReport, "create()">;
  if (!usable(storage)) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // The lambda builds the node from whichever header with_header passes it, the caller's or one
  // read from the storage.
  return with_header(storage, header, where,
                     [&](RstReadJBIGT85Header* given) { return create_node<RstReadJBIGT85>(storage, given, where); });
}

RstReadJBIGT85Header* RstReadJBIGT85::front_read(InputStorage* storage) {
  return read_header<RstReadJBIGT85Header>(storage, kFrontWhere);
}

RstReadJBIGT43Header* RstReadJBIGT43::front_read(InputStorage* storage) {
  return read_header<RstReadJBIGT43Header>(storage, kFrontWhere);
}

RstReadJBIGT85Creator RstReadJBIGT85::bridge_args() { return RstReadJBIGT85Creator(); }

// The sample record and the start are copied into the base before the stage is taken, so the node
// does not refer to the header afterwards.
RstReadJBIGT85::RstReadJBIGT85(InputStorage* storage, RstReadJBIGT85Header* header)
    : RstReadJBIG(storage, header->header, header->start()), stage_(header->take_stage()) {}

RstReadJBIGT85::~RstReadJBIGT85() { close_stage(stage_); }

int RstReadJBIGT85::read(uint8_t* line) { return read_stage(stage_, line, rst_where<kReport, "read()">); }

void RstReadJBIGT85::reset() { restart(stage_, &rst_jbig_t85_decoder_create, rst_where<kReport, "reset()">); }

RstReadJBIGT43* RstReadJBIGT43::create(InputStorage* storage, RstReadJBIGT43Header* header) {
  const char* where = rst_where<kReport, "create()">;
  if (!usable(storage)) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  return with_header(storage, header, where,
                     [&](RstReadJBIGT43Header* given) { return create_node<RstReadJBIGT43>(storage, given, where); });
}

RstReadJBIGT43::RstReadJBIGT43(InputStorage* storage, RstReadJBIGT43Header* header)
    : RstReadJBIG(storage, header->header, header->start()), stage_(header->take_stage()) {}

RstReadJBIGT43::~RstReadJBIGT43() { close_stage(stage_); }

int RstReadJBIGT43::read(uint8_t* line) { return read_stage(stage_, line, rst_where<kReport, "read()">); }

// Differs from the T.85 reader only in the function that makes the new stage.
void RstReadJBIGT43::reset() { restart(stage_, &rst_jbig_t43_decoder_create, rst_where<kReport, "reset()">); }
