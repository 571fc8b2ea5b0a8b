// The CCITT decoder nodes: per-line control flow, resynchronisation, end codes
// and reporting.
#include "raster/codecs/ccitt/rst_decode_ccitt.h"

#include <cstdio>
#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/codecs/rst_decoder_node.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

// Decodes CCITT code (MH, MR and T.6) into run lines, one per read, and keeps delivering lines up
// to the height after a fault. Each read counts its line, lets a line decoder consume code from
// the shared bits_ and stores the outcome in status_, which steers the next read: 1 is a good
// line, 4 or 201 in MH and MR a fault whose following EOL is already consumed, and kEnded gives
// white lines. The two-dimensional decoders copy lines of positive status into reference_, which
// the next line reads through cp_. initiate must succeed before the first read, since it allocates
// that reference.
RstDecodeCCITTBWToRLE::RstDecodeCCITTBWToRLE(RstRead* source, int32_t width, int32_t height)
    : RstProcess(source), height_(height), bits_(source), line_size_(rst_rle_line_bound(width)), width_(width) {}

void RstDecodeCCITTBWToRLE::header(RstHeader& h) {
  RstProcess::header(h);
  h.sample_kind = RstSampleKind::unsigned_int;
  h.data_form = RstDataForm::rle;
}

bool RstDecodeCCITTBWToRLE::initiate() {
  // Without its code buffer or its tables the decoder cannot read a bit;
  // both failures have been reported.
  return bits_.buffer.ok();
}

// Status 1 makes the first line look like the successor of a good one, so MH and MR ask for its
// EOL again and MH ignores an old line_start_.
void RstDecodeCCITTBWToRLE::reset() {
  bits_.clear();
  line_counter_ = 0;
  status_ = 1;
  position_ = 0;
  source()->reset();
}

// Ending a line without adding any run leaves it white; the buffer must have room for the 8 bytes.
int RstDecodeCCITTBWToRLE::white_line(uint8_t* line) {
  RstRLELine out(line, 0);
  out.end_line();
  return 8;
}

// The local status picks the reported code while status_ steers later reads. For -11 they part:
// the warning goes out as code 4 and status_ becomes kEnded. Other values leave status_ unchanged.
void RstDecodeCCITTBWToRLE::report(const char* prefix) {
  const char* kind;
  int32_t status = status_;
  switch (status) {
    case 201: kind = "unexpected EOL "; break;
    case 202: kind = "unexpected RTC or EOB "; break;
    case 4: kind = "bad code recoverable by EOL "; break;
    case -11: kind = "unexpected EOF "; break;
    default: kind = "bad code "; break;
  }
  if (status == -11) {
    // Nothing more can be decoded: the remaining lines are white and
    // not reported again.
    status = -4;
    position_ = 0;
    status_ = kEnded;
  }
  char format[160];
  // Formats in two passes: prefix and kind go in now, and each %%d survives as %d for the second
  // pass. The prefix must therefore contain no percent sign.
  std::snprintf(format, sizeof format, "%s%saround %%dth pixel in %%dth line.", prefix, kind);
  char text[256];
  // Pixels are named from 1, so position 0 or a negative one prints as 1; line_counter_ was
  // already raised for this line.
  std::snprintf(text, sizeof text, format, (position_ < 0 ? 0 : position_) + 1, line_counter_);
  int32_t code = status > 0 ? status : -status;
  if (code != 1) rst_report(code, text);
}

RstDecodeCCITT2D::RstDecodeCCITT2D(RstRead* source, int32_t width, int32_t height)
    : RstDecodeCCITTBWToRLE(source, width, height), cp_(nullptr, width) {}

RstDecodeCCITT2D::~RstDecodeCCITT2D() { rst_free(reference_); }

bool RstDecodeCCITT2D::initiate() {
  if (!RstDecodeCCITTBWToRLE::initiate()) return false;
  // line_size_ is the bound for a run line of this width, the same size the output lines have, so
  // a decoded line fits when copied here.
  reference_ = static_cast<uint8_t*>(rst_malloc(static_cast<size_t>(line_size_)));
  if (!reference_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  // cp_ was built on a null pointer and must point at the buffer before clear_reference writes
  // through it.
  cp_.runs = reinterpret_cast<int32_t*>(reference_);
  clear_reference();
  return true;
}

// Writes an empty line, then rewinds so that the next decode reads it from its start. The null
// test covers a reset before initiate.
void RstDecodeCCITT2D::clear_reference() {
  if (!reference_) return;
  cp_.restart(0);
  cp_.end_line();
  cp_.restart(0);
}

// Without the clearing, the first line of the new pass would be coded against the last line of the
// previous one.
void RstDecodeCCITT2D::reset() {
  clear_reference();
  RstDecodeCCITTBWToRLE::reset();
}

// ---- modified Huffman ----

RstDecodeMH* RstDecodeMH::create(RstRead* source, const RstMHOption* option) {
  return rst_decoder_node(source, RstDataForm::mh, RstDecoderFit::lines, rst_where<kReport, "create()">,
                          [&](const RstHeader& h) {
                            RstMHOption opt(1, 0, 1, 0, 0);
                            // A given option replaces the defaults as a whole, and the node keeps
                            // its own copy.
                            if (option) opt = *option;
                            return rst_new<RstDecodeMH>(source, h, opt);
                          });
}

RstDecodeMH::RstDecodeMH(RstRead* source, const RstHeader& h, const RstMHOption& option)
    : RstDecodeCCITTBWToRLE(source, h.width, h.height), option_(option), line_(h.width) {}

bool RstDecodeMH::initiate() { return RstDecodeCCITTBWToRLE::initiate() && line_.ok(); }

int RstDecodeMH::read(uint8_t* line) {
  static const char* prefix = rst_where<kReport, "read() - ">;
  if (line_counter_ >= height_) return 0;
  ++line_counter_;
  if (status_ == kEnded) return white_line(line);
  if (option_.eol) {
    // Only here is the EOL still ahead. After a recovered fault find_eol has consumed it, and
    // asking for another would misplace the next line.
    if (status_ <= 1) {
      RstCCITTLineResult r = line_.get_eol(bits_);
      status_ = r.status;
      position_ = r.position;
      if (status_ <= 0) {
        // The data ended before this line.
        status_ = -11;
        position_ = 0;
        report(prefix);
        return white_line(line);
      }
    }
  } else if (option_.byte_align) {
    // align() alone would not move from a byte boundary. The skipped byte comes from the bits held
    // or, if fewer than 8 are held, straight from the buffer, where bytes_in is raised by hand to
    // keep the count of bytes right.
    if (status_ <= 0 && bits_.consumed() == line_start_ && bits_.count % 8 == 0) {
      // The last line failed on its first code at a byte boundary:
      // without a byte skipped it would fail there again and again.
      if (bits_.count >= 8) bits_.drop(8);
      else if (bits_.buffer.take_byte() >= 0) ++bits_.bytes_in;
    }
    bits_.align();
  }
  line_start_ = bits_.consumed();
  RstRLELine out(line, 0);
  RstCCITTLineResult r = line_.decode_line(bits_, out);
  status_ = r.status;
  position_ = r.position;
  if (status_ <= 0 && status_ != -11 && option_.eol) {
    int32_t found = line_.find_eol(bits_);
    // Turning -4 into 4 or -201 into 201 marks the fault as recovered. If no EOL was found, the
    // line gives two warnings: this fault, then the end of the data through the report at the end.
    status_ = -status_;
    if (found != 1) {
      report(prefix);
      status_ = -11;
      position_ = 0;
    } else if (option_.end_code && rst_ccitt_check_eols(bits_, 2)) {
      // The report below still announces the end code once as 202; later reads return white lines
      // before reaching it.
      status_ = kEnded;
      position_ = 0;
    }
  }
  if (status_ == 1) return out.byte_count;
  report(prefix);
  return out.byte_count;
}

// ---- modified READ ----

RstDecodeMR* RstDecodeMR::create(RstRead* source, const RstMROption* option) {
  return rst_decoder_node(source, RstDataForm::mr, RstDecoderFit::lines, rst_where<kReport, "create()">,
                          [&](const RstHeader& h) {
                            RstMROption opt(1, 0, 0, 0, 4);
                            if (option) opt = *option;
                            return rst_new<RstDecodeMR>(source, h, opt);
                          });
}

RstDecodeMR::RstDecodeMR(RstRead* source, const RstHeader& h, const RstMROption& option)
    : RstDecodeCCITT2D(source, h.width, h.height), option_(option), line1d_(h.width), line2d_(h.width) {}

bool RstDecodeMR::initiate() { return line1d_.ok() && line2d_.ok() && RstDecodeCCITT2D::initiate(); }

void RstDecodeMR::reset() {
  tag_taken_ = false;
  RstDecodeCCITT2D::reset();
}

int RstDecodeMR::read(uint8_t* line) {
  static const char* prefix = rst_where<kReport, "read() - ">;
  if (line_counter_ >= height_) return 0;
  ++line_counter_;
  if (status_ == kEnded) return white_line(line);
  bool one_d;
  if (tag_taken_) {
    one_d = true;
    tag_taken_ = false;
  } else {
    if (status_ <= 1) {
      RstCCITTLineResult r = line1d_.get_eol(bits_);
      status_ = r.status;
      position_ = r.position;
      if (status_ <= 0) {
        status_ = -11;
        position_ = 0;
        report(prefix);
        return white_line(line);
      }
    }
    one_d = bits_.take_bit() == 1;
  }
  RstRLELine out(line, 0);
  RstCCITTLineResult r = one_d ? line1d_.decode_line(bits_, out) : line2d_.decode_line(bits_, out, cp_);
  status_ = r.status;
  position_ = r.position;
  if (status_ <= 0 && status_ != -11 && option_.eol) {
    if (!one_d) {
      // find_eol runs on line1d_, so it needs the code bits and EOL state at which the
      // two-dimensional decoder stopped.
      line1d_.saved_code = line2d_.saved_code;
      line1d_.saved_code_length = line2d_.saved_code_length;
      line1d_.eol_taken = line2d_.eol_taken;
    }
    int32_t found = line1d_.find_eol(bits_);
    status_ = -status_;
    if (found != 1) {
      report(prefix);
      status_ = -11;
      position_ = 0;
    } else if (option_.end_code) {
      // The found EOL's tag bit (1) is taken first; when no RTC
      // follows, the next line knows it is one-dimensional.
      bits_.take_bit();
      if (rst_ccitt_check_eols_tagged(bits_, 2)) {
        status_ = kEnded;
        position_ = 0;
      } else {
        tag_taken_ = true;
      }
    }
  }
  // A recovered line also becomes the reference, as far as it was decoded; with a status of 0 or
  // below the older reference stays.
  if (status_ > 0) {
    RstRLELine ref(reference_, 0);
    ref.assign(out);
  }
  if (status_ == 1) return out.byte_count;
  report(prefix);
  return out.byte_count;
}

// ---- T.6 ----

RstDecodeMMR* RstDecodeMMR::create(RstRead* source, const RstMMROption* option) {
  return rst_decoder_node(source, RstDataForm::mmr, RstDecoderFit::lines, rst_where<kReport, "create()">,
                          [&](const RstHeader& h) {
                            RstMMROption opt(1, 0);
                            if (option) opt = *option;
                            return rst_new<RstDecodeMMR>(source, h, opt);
                          });
}

RstDecodeMMR::RstDecodeMMR(RstRead* source, const RstHeader& h, const RstMMROption& option)
    : RstDecodeCCITT2D(source, h.width, h.height), option_(option), line_(h.width) {}

bool RstDecodeMMR::initiate() { return line_.ok() && RstDecodeCCITT2D::initiate(); }

RstDecodeMMR::~RstDecodeMMR() {
  rst_free(held_);
  rst_free(held_bytes_);
}

// delivered_ and line_counter_ must return to 0 together, because their difference tells how many
// lines are held.
void RstDecodeMMR::reset() {
  delivered_ = 0;
  RstDecodeCCITT2D::reset();
}

int RstDecodeMMR::read(uint8_t* line) {
  if (hold_ == 0) return decode(line);
  if (delivered_ >= height_) return 0;
  // Comparing before adding 1 keeps a huge hold_ from overflowing, and no more slots than lines
  // are needed.
  const int32_t slots = hold_ < height_ ? hold_ + 1 : height_;
  if (!held_) {
    held_ = static_cast<uint8_t*>(rst_malloc(size_t(slots) * size_t(line_size_)));
    held_bytes_ = static_cast<int32_t*>(rst_malloc(size_t(slots) * sizeof(int32_t)));
    if (!held_ || !held_bytes_) {
      rst_report(RstCode::no_memory, rst_where<kReport, "read()">);
      return 0;
    }
  }
  // With hold_ 2 and height 10 there are 3 slots: the first read decodes rows 0 to 2 and delivers
  // row 0, the second puts row 3 into slot 0, which is free by then. Near the end decoding stops
  // at the height and the held rows drain.
  while (line_counter_ < height_ && line_counter_ < delivered_ + slots) {
    const int32_t slot = line_counter_ % slots;
    held_bytes_[slot] = decode(held_ + size_t(slot) * size_t(line_size_));
  }
  const int32_t slot = delivered_++ % slots;
  std::memcpy(line, held_ + size_t(slot) * size_t(line_size_), size_t(held_bytes_[slot]));
  return held_bytes_[slot];
}

bool RstDecodeMMR::ends_soundly() {
  // Fill bits, then EOFB (two EOLs), or fill bits to the end of the code.
  int32_t zeros = 0;
  // Counts fill and the zeros of the first EOL together: 4 fill bits before EOFB give 15 zeros,
  // then a 1, after which exactly 11 zeros and a 1 must follow. A 65th zero leaves the loop with
  // bit 0 and the answer is false. The bits are consumed, so call this only after the last line.
  int32_t bit;
  while ((bit = bits_.take_bit()) == 0 && zeros < 64) ++zeros;
  if (bit < 0) return true;
  if (bit != 1 || zeros < 11) return false;
  for (int32_t i = 0; i < 11; ++i)
    if (bits_.take_bit() != 0) return false;
  return bits_.take_bit() == 1;
}

int RstDecodeMMR::decode(uint8_t* line) {
  static const char* prefix = rst_where<kReport, "read() - ">;
  if (line_counter_ >= height_) return 0;
  ++line_counter_;
  if (status_ == kEnded) return white_line(line);
  RstRLELine out(line, 0);
  RstCCITTLineResult r = line_.decode_line(bits_, out, cp_);
  status_ = r.status;
  position_ = r.position;
  // Must precede the change of -201 below and the copy to the reference, since finding EOFB turns
  // the failure into kEnded.
  if (status_ <= 0 && status_ != -11 && option_.end_code && rst_ccitt_check_eols(bits_, 2)) {
    status_ = kEnded;
    position_ = 0;
  }
  // T.6 has no EOL: zeros where a mode was due, short of EOFB, are bad code.
  if (status_ == -201) status_ = -4;
  // After a bad code the next line goes on from the current bit against the older reference, as
  // there is no EOL to search for.
  if (status_ > 0) {
    RstRLELine ref(reference_, 0);
    ref.assign(out);
  }
  // Code that goes on past the last line was not decoded in step with its
  // coder: some line before lost its place.
  if (status_ == 1 && hold_ > 0 && line_counter_ == height_ && !ends_soundly()) {
    status_ = -4;
    position_ = 0;
  }
  if (status_ == 1) return out.byte_count;
  if (status_ == kEnded && hold_ > 0) {
    // A strip's code ends after its last line: EOFB before it means the
    // lines up to it are not those coded.
    status_ = -4;
    report(prefix);
    // The status was lowered to -4 only so that the warning reads as a bad code; kEnded must come
    // back or the next read would try to decode past EOFB.
    status_ = kEnded;
    return out.byte_count;
  }
  report(prefix);
  return out.byte_count;
}
