// Reading a PDF page into an IMT object image, and the canvas made from it.
#include "raster/mrc/read/rst_read_pdf_to_mrc_canvas.h"

#include "raster/mrc/pdf/pdf_error.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "raster/core/storage/consecutive_input_storage.h"
#include "raster/core/storage/namable.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_owner.h"
#include "raster/mrc/pdf/pdf_error.h"
#include "raster/mrc/pdf/pdf_file.h"
#include "raster/mrc/pdf/pdf_page.h"
#include "raster/mrc/read/rst_pdf_document.h"
#include "raster/mrc/read/rst_read_imt_to_mrc_canvas.h"

// Turns one PDF page into an in-memory object image, then into a canvas. initiate() opens the
// document under the PDF mutex, checks the page number and hands the page list to build(), where
// mod_imt() rewrites the nodes in place and add_strg() lays pieces over them. The pieces are
// joined into imt_bytes_ before the session closes the document, so nothing kept afterwards points
// into the list. make() then needs only that copy and the source storage, and works once.
static_assert(std::endian::native == std::endian::little, "the page list's words are read as little-endian");

namespace {

const char* const kCreate = rst_where<RstReadPDFToMRCCanvasImpl::kReport, "create()">;
const char* const kInitiate = rst_where<RstReadPDFToMRCCanvasImpl::kReport, "initiate()">;
const char* const kMake = rst_where<RstReadPDFToMRCCanvasImpl::kReport, "make()">;
const char* const kModImt = rst_where<RstReadPDFToMRCCanvasImpl::kReport, "mod_imt()">;
const char* const kAddStrg = rst_where<RstReadPDFToMRCCanvasImpl::kReport, "add_strg()">;

// The list keeps floats in 32-bit words. Copying the bits avoids reading a word through a float
// pointer, which the aliasing rules forbid.
float as_float(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

uint32_t as_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// A list may stop at an end node or at null, so loops test this before touching a node's words.
bool is_end(const PdfPageNode* n) { return !n || n->words[0] == kPdfEndTag; }

// Tags of objects that are placed on the canvas.
bool is_placed(uint32_t tag) { return tag == 1 || tag == 2 || tag == 3 || tag == 7 || tag == 9; }

// The nearest integer, halves away from zero; false for a value that is no
// number or outside the 32-bit range.
bool nearest(double v, int64_t* out) {
  if (!std::isfinite(v)) return false;
  double r = std::round(v);
  // Tested while still a double, because converting an out-of-range double to an integer is
  // undefined.
  if (r < -2147483648.0 || r > 2147483647.0) return false;
  *out = int64_t(r);
  return true;
}

// trunc(v + 0.5) for a resolution or page size, within 32 bits.
bool rounded(double v, int64_t* out) {
  if (!std::isfinite(v)) return false;
  // 2.5 gives 3. Truncation goes towards zero, so -1.2 becomes -0.7 and then 0, which passes,
  // while -1.6 gives -1 and is refused below.
  double r = std::trunc(v + 0.5);
  if (r < 0.0 || r > 2147483647.0) return false;
  *out = int64_t(r);
  return true;
}

// The PDF mutex held and the document closed again on every way out.
class Session {
 public:
  explicit Session(bool* open) : open_(open) { rst_pdf_mutex().lock(); }
  ~Session() {
    // Closing comes before the unlock, so no other holder of the mutex meets this document open.
    // When closing fails the flag stays set, and the node's destructor tries again.
    if (*open_ && pdf_close_document() == 0) *open_ = false;
    rst_pdf_mutex().unlock();
  }
  // A copy would unlock the mutex a second time.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  bool* open_;
};

}  // namespace

RstReadPDFToMRCCanvasImpl* RstReadPDFToMRCCanvasImpl::create(InputStorage* source, uint32_t page_number) {
  if (!source || page_number == 0) {
    rst_report(RstCode::bad_argument, kCreate);
    return nullptr;
  }
  if (!dynamic_cast<Namable*>(source)) return nullptr;
  RstOwner<RstReadPDFToMRCCanvasImpl> owner(new (std::nothrow) RstReadPDFToMRCCanvasImpl(source, page_number));
  return rst_create_end(owner);
}

RstReadPDFToMRCCanvasImpl::~RstReadPDFToMRCCanvasImpl() {
  // The storage lies over imt_bytes_, so it goes before the bytes do.
  imt_storage_.reset();
  pieces_.clear();
  if (document_open_) {
    rst_pdf_mutex().lock();
    if (pdf_close_document() == 0) document_open_ = false;
    rst_pdf_mutex().unlock();
  }
}

bool RstReadPDFToMRCCanvasImpl::initiate() {
  const auto* named = dynamic_cast<const Namable*>(source_);
  if (!named) return false;
  const std::string name = named->name();
  if (name.empty()) return false;
  Session session(&document_open_);
  // Whatever the open managed to set up is closed again by the session.
  int32_t s = rst_pdf_status(pdf_open_document(name.c_str()));
  document_open_ = true;
  // Statuses above 1 are reported but let the reading go on; those below 1 end it.
  if (s != 1) {
    rst_report(s, kInitiate);
    if (s < 1) return false;
  }
  PdfDocInfo info{};
  s = rst_pdf_status(pdf_get_document_info(&info));
  if (s != 1) {
    rst_report(s, kInitiate);
    if (s < 1) return false;
  }
  // The sign is tested first: a count of -1 cast to unsigned would exceed every smaller page
  // number. Passing this also means the page number fits the int32_t cast below.
  if (info.page_count < 0 || uint32_t(info.page_count) < page_number_) {
    rst_report(RstCode::pdf_page_beyond, kInitiate);
    return false;
  }
  PdfPageNode* head = nullptr;
  const int32_t core = pdf_get_page(int32_t(page_number_), &head);
  s = rst_pdf_status(core);
  if (s != 1) {
    // The page's objects failed: the report says what the reader met.
    const char* named = core == PdfError::unsupported ? pdf_core_refusal() : nullptr;
    const char* reason = core == PdfError::unsupported ? " - unsupported image coding or page content"
                         : core == PdfError::memory    ? ""
                                                       : " - damaged page content";
    rst_report(s, (std::string(kInitiate) + (named ? std::string(" - ") + named + " not read" : reason)).c_str());
    if (s < 1) return false;
  }
  // The list belongs to the open document, and build() finishes before the session's destructor
  // closes it.
  return build(head);
}

bool RstReadPDFToMRCCanvasImpl::build(PdfPageNode* head) {
  if (mod_imt(head, pdf_file_size()) != 1) return false;
  pieces_.clear();
  if (!add_strg(head->words, RstIMS::header_bytes)) return false;
  int32_t rotation = int32_t(head->words[7]);
  page_rotation_ = rotation == -1 ? 0 : rotation;
  const PdfPageNode* n = head->next;
  for (; !is_end(n); n = n->next) {
    if (!add_strg(n->words, RstIMS::record_bytes)) return false;
  }
  // The loop stops in front of the end node, so it is added here with its own length. A list
  // ending in null adds nothing.
  if (n && !add_strg(n->words, RstIMS::end_record_bytes)) return false;
  std::vector<InputStorage*> parts;
  int64_t total = 0;
  try {
    for (const auto& p : pieces_) {
      parts.push_back(p.get());
      total += p->size();
    }
    imt_bytes_.assign(size_t(total), 0);
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kInitiate);
    return false;
  }
  ConsecutiveInputStorage all(parts);
  if (total > 0 && all.read(imt_bytes_.data(), int32_t(total)) != int32_t(total)) {
    rst_report(RstCode::io_failure, kInitiate);
    return false;
  }
  // The pieces lie over the core's page list, which goes with the document.
  pieces_.clear();
  // The storage reads straight from imt_bytes_, so the vector must not be resized or reassigned
  // while the storage is in use.
  imt_storage_.reset(new (std::nothrow) ByteArrayInputStorage(imt_bytes_.data(), int32_t(total)));
  if (!imt_storage_) {
    rst_report(RstCode::no_memory, kInitiate);
    return false;
  }
  return true;
}

bool RstReadPDFToMRCCanvasImpl::add_strg(const void* bytes, int32_t length) {
  std::unique_ptr<ByteArrayInputStorage> piece(new (std::nothrow) ByteArrayInputStorage(bytes, length));
  if (piece) {
    try {
      pieces_.push_back(std::move(piece));
      // If push_back throws, the piece is still owned here and freed on return, and control falls
      // through to the report.
      return true;
    } catch (const std::bad_alloc&) {
    }
  }
  rst_report(RstCode::no_memory, kAddStrg);
  return false;
}

RstMRCCanvas* RstReadPDFToMRCCanvasImpl::make() {
  // Counted before the attempt, so a first call that fails also uses up the only one.
  if (make_count_++ > 0) {
    rst_report(0, kMake);
    return nullptr;
  }
  // With a null header, create() reads one from the object image; source_ supplies the coded data.
  return RstReadIMTToMRCCanvas::create(imt_storage_.get(), source_, nullptr);
}

int32_t RstReadPDFToMRCCanvasImpl::mod_imt(PdfPageNode* head, int64_t file_size) {
  auto fail = [](int32_t code) {
    rst_report(code, kModImt);
    return code;
  };
  if (!head || is_end(head->next)) return fail(RstCode::pdf_convert_failed);
  uint32_t* hw = head->words;
  const double page_w = hw[2], page_h = hw[3], x_res = hw[4], y_res = hw[5];

  // The reference object: the first mask, else the first image.
  PdfPageNode* ref = nullptr;
  // A mask anywhere in the list wins over an image ahead of it; images are searched only when no
  // mask was found.
  for (PdfPageNode* n = head->next; !is_end(n) && !ref; n = n->next) {
    if (n->words[0] == 2 || n->words[0] == 3) ref = n;
  }
  for (PdfPageNode* n = head->next; !is_end(n) && !ref; n = n->next) {
    uint32_t t = n->words[0];
    if (t == 1 || t == 7 || t == 9) ref = n;
  }
  if (!ref) return fail(RstCode::unsupported_form);
  const double ra = as_float(ref->words[18]), rd = as_float(ref->words[21]);
  if (ra == 0.0 || rd == 0.0 || !std::isfinite(ra) || !std::isfinite(rd)) return fail(RstCode::unsupported_form);
  // Pixels per page unit: 1200 pixels across a width of 300 give 4. The absolute value keeps the
  // scale positive for a mirrored or downward axis.
  const double sx = double(ref->words[5]) / std::fabs(ra);
  const double sy = double(ref->words[6]) / std::fabs(rd);
  int64_t pw = 0, ph = 0;
  if (!rounded(page_w * sx, &pw) || !rounded(page_h * sy, &ph)) return fail(RstCode::unsupported_form);
  page_width_ = int32_t(pw);
  page_height_ = int32_t(ph);

  // First pass: the bounding box of everything placed, at the reference's
  // density.
  bool have = false;
  int64_t box_l = 0, box_r = 0, box_t = 0, box_b = 0;
  for (PdfPageNode* n = head->next; !is_end(n); n = n->next) {
    const uint32_t* w = n->words;
    if (!is_placed(w[0])) continue;
    // Its decoder sizes its lines and planes from these.
    if (!rst_size_allowed(w[5], w[6], kModImt)) return RstCode::no_memory;
    // A NaN compares unequal to zero, so it is refused here too.
    if (as_float(w[19]) != 0.0f || as_float(w[20]) != 0.0f) return fail(RstCode::unsupported_form);
    int64_t left, width, bottom, height;
    if (!nearest(double(int32_t(w[22])) * sx, &left) || !nearest(double(as_float(w[18])) * sx, &width) ||
        !nearest(double(int32_t(w[23])) * sy, &bottom) || !nearest(double(as_float(w[21])) * sy, &height)) {
      return fail(RstCode::unsupported_form);
    }
    // Rows count downwards, so w[21] is normally negative. With sy 4, w[23] 700 and w[21] -100,
    // bottom is 2800, height -400 and top 2400.
    const int64_t right = left + width, top = bottom + height;
    // The first placed object sets the box; starting from zeros would stretch it to the origin.
    // The reference is itself a placed object, so the box does get set.
    if (!have) {
      box_l = left, box_r = right, box_t = top, box_b = bottom;
      have = true;
    } else {
      box_l = std::min(box_l, left);
      box_t = std::min(box_t, top);
      box_r = std::max(box_r, right);
      box_b = std::max(box_b, bottom);
    }
  }

  // Header: the canvas spans the bounding box; a canvas of absurd size is
  // refused rather than allocated.
  // The context sets its largest size; a side stays within the header's
  // 32-bit words.
  const int64_t canvas_w = box_r - box_l, canvas_h = box_b - box_t;
  const RstContext& context = rst_context();
  const int64_t side = std::min<int64_t>(context.max_canvas_side, INT32_MAX);
  int64_t xr = 0, yr = 0;
  // The order matters: widths below 1 are refused before the division by canvas_w. Dividing the
  // pixel limit avoids a product that could overflow: a limit of 1000000 and a width of 3000 allow
  // 333 rows.
  if (canvas_w < 1 || canvas_h < 1 || canvas_w > side || canvas_h > side ||
      canvas_h > context.max_canvas_pixels / canvas_w || !rounded(x_res * sx, &xr) || !rounded(y_res * sy, &yr)) {
    return fail(RstCode::unsupported_form);
  }
  hw[2] = uint32_t(canvas_w);
  hw[3] = uint32_t(canvas_h);
  hw[4] = uint32_t(xr);
  hw[5] = uint32_t(yr);
  box_left_ = int32_t(box_l);
  box_top_ = int32_t(box_t);

  // Second pass: line lengths, colour spaces, tags and placement.
  for (PdfPageNode* n = head->next; !is_end(n); n = n->next) {
    uint32_t* w = n->words;
    // tag keeps the value from before w[0] is rewritten below, and the later tests rely on it: an
    // object of tag 9 is still told from one of tag 7 after both carry 7.
    const uint32_t tag = w[0], compression = w[8];
    // A reference into the node, so each change is seen by the tests after it and lands in the
    // object image.
    uint32_t& space = w[9];
    if ((tag == 1 || tag == 6) && compression == 1) {
      const uint64_t width = w[5];
      // One byte a pixel here, three on the next line: width 100 gives 100 or 300. Tag 6 skipped
      // the size check of the first pass, so a huge width is capped instead of wrapping to a small
      // line length.
      if (space == 16) w[7] = uint32_t(std::min<uint64_t>((width * 8 + 7) / 8, UINT32_MAX));
      if (space == 32 || space == 33) w[7] = uint32_t(std::min<uint64_t>((width * 24 + 7) / 8, UINT32_MAX));
    }
    if (compression == 1) {
      // Multiplied in 64 bits so that it cannot wrap. Lines of 300 bytes and 50 rows need w[16] to
      // be exactly 15000, and offset w[17] plus that length must stay within the file.
      const uint64_t need = uint64_t(w[7]) * uint64_t(w[6]);
      if (need != w[16] || int64_t(w[17]) + int64_t(w[16]) > file_size) return fail(RstCode::unsupported_option);
    }
    if ((tag == 1 || tag == 2 || tag == 6) && compression == 32 && (space == 32 || space == 33)) space = 38;
    if (tag == 8) w[0] = 6;
    if (tag == 9) w[0] = 7;
    if (space == 16) {
      const bool raw = compression == 1, ccitt = compression == 16 || compression == 17;
      // The raw and CCITT values for tag 7 are swapped for tag 9. As both leave with tag 7, this
      // word alone carries the difference.
      if (tag == 7 || tag == 8) {
        if (raw) space = 2;
        if (ccitt) space = 1;
      } else if (tag == 9) {
        if (raw) space = 1;
        if (ccitt) space = 2;
      }
    }
    if (is_placed(tag)) {
      int64_t x, y;
      // Positions become relative to the box corner: 700 at sy 4 with box_t 2400 gives 400, still
      // the bottom edge.
      if (!nearest(double(int32_t(w[22])) * sx - double(box_l), &x) ||
          !nearest(double(int32_t(w[23])) * sy - double(box_t), &y)) {
        return fail(RstCode::unsupported_form);
      }
      // Scaled but not rounded, so the extents keep their fractions while the positions are whole
      // pixels.
      w[18] = as_word(float(double(as_float(w[18])) * sx));
      w[21] = as_word(float(double(as_float(w[21])) * sy));
      w[22] = uint32_t(int32_t(x));
      w[23] = uint32_t(int32_t(y));
    }
  }
  return 1;
}
