// The JPEG probes, and the JPEG stream parser of the TIFF tag readers.
#include "raster/formats/tiff/rst_read_jpeg.h"

#include <memory>

#include "raster/codecs/jpeg/rst_read_jpeg23.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/tiff/rst_read_exif.h"
#include "raster/formats/tiff/rst_tiff_jpeg_stream.h"

namespace {

struct Release {
  void operator()(RstPrivateHeader* h) const { rst_release(h); }
};
using HeaderHolder = std::unique_ptr<RstReadJPEGHeader, Release>;

// Reports a frame kind the decoder does not read (any but SOF0 and SOF2),
// naming its SOF marker.
void report_unread_frame(uint32_t code, const char* function) {
  static const char* const kinds[16] = {"baseline",
                                        "extended sequential",
                                        "progressive",
                                        "lossless",
                                        "",
                                        "differential sequential",
                                        "differential progressive",
                                        "differential lossless",
                                        "",
                                        "arithmetic extended sequential",
                                        "arithmetic progressive",
                                        "arithmetic lossless",
                                        "",
                                        "arithmetic differential sequential",
                                        "arithmetic differential progressive",
                                        "arithmetic differential lossless"};
  rst_report_cause(RstCode::unsupported_variant, function, "frame SOF%u (%s) is not read", code - 0xC0,
                   code >= 0xC0 && code <= 0xCF ? kinds[code - 0xC0] : "");
}

}  // namespace

RstReadJPEGHeader* RstReadJPEG::check_header(RstReadJPEGHeader* header) {
  const char* where = rst_where<kReport, "check_header()">;
  if (!header) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  HeaderHolder held(header);
  int32_t status = *header->status();
  if (status == 1) return held.release();
  if (status >= 2) {
    rst_report(status, where);
    return held.release();
  }
  // A stream that fails at a frame kind the decoder does not read (an
  // arithmetic-coded one, say) is refused by that kind's name.
  const uint32_t code = header->frame_header().was_read ? header->frame_header().marker_code & 0xFF : 0xC0;
  // Released before the report, which may throw.
  held.reset();
  if (status == RstCode::not_this_format) return nullptr;
  if (code != 0xC0 && code != 0xC2) report_unread_frame(code, where);
  else rst_report(status, where);
  return nullptr;
}

RstReadJPEGHeader* RstReadJPEG::front_read(InputStorage* storage) {
  int32_t position = storage->tell();
  RstReadJPEGHeader* header = RstReadJFIF::private_header(storage);
  if (!header) {
    storage->seek(position);
    header = RstReadJPEGFax::private_header(storage);
  }
  if (!header && storage->seek(position) == position && !storage->is_closed()) {
    // The Exif header's JPEG part; releasing it frees the whole header.
    header = RstReadExifJPEG::private_header(storage);
  }
  if (!header) {
    storage->seek(position);
    header = check_header(rst_new<RstReadJPEGHeader>(storage, true));
  }
  // A parse that ended at EOI leaves the storage after it; the caller gets it
  // back where it was.
  storage->seek(position);
  return header;
}

RstRead* RstReadJPEG::create(InputStorage* storage, RstReadJPEGHeader* header, const RstJPEGOption* option) {
  if (!storage) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  // The decoder reads baseline and progressive frames; another frame kind is
  // refused by name rather than as a broken stream.
  if (header && header->frame_header().was_read) {
    const uint32_t code = header->frame_header().marker_code & 0xFF;
    if (code != 0xC0 && code != 0xC2) {
      report_unread_frame(code, rst_where<kReport, "create()">);
      return nullptr;
    }
  }
  return RstReadJPEG23::create(storage, nullptr, option);
}

RstRead* RstReadJPEG::create(InputStorage* storage, RstReadExifJPEGHeader* header) {
  return create(storage, header ? static_cast<RstReadJPEGHeader*>(header) : nullptr, nullptr);
}

RstReadJPEGHeader* RstReadJFIF::front_read(InputStorage* storage) {
  return RstReadJPEG::check_header(rst_new<RstReadJFIFHeader>(storage));
}

RstReadJPEGHeader* RstReadJPEGFax::front_read(InputStorage* storage) {
  return RstReadJPEG::check_header(rst_new<RstReadJPEGFaxHeader>(storage));
}

RstTIFFJPEGStream* rst_tiff_read_jpeg_stream(InputStorage* window) {
  const char* where = "rst_tiff_read_jpeg_stream()";
  HeaderHolder header(RstReadJPEG::private_header(window));
  if (!header) return nullptr;
  std::unique_ptr<RstTIFFJPEGStream> stream(rst_new<RstTIFFJPEGStream>());
  if (!stream) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  stream->status = *header->status();
  stream->header = *header->rst_header();
  stream->x_resolution = header->x_resolution();
  stream->y_resolution = header->y_resolution();
  RstCountedPtr<RstJPEGQTableArray> q = header->quantization_tables();
  RstCountedPtr<RstHuffmanTableArray> dc = header->dc_tables();
  RstCountedPtr<RstHuffmanTableArray> ac = header->ac_tables();
  // A kind the stream lacks is an array of empty slots.
  RstJPEGTables* tables = nullptr;
  try {
    if (RstAllocFault::next_fails()) throw std::bad_alloc();
    RstJPEGQTableArray no_q(4);
    RstHuffmanTableArray no_huffman(4);
    tables = rst_new<RstJPEGTables>(q ? *q : no_q, dc ? *dc : no_huffman, ac ? *ac : no_huffman);
  } catch (const std::bad_alloc&) {
    tables = nullptr;
  }
  stream->tables.reset(tables);
  if (!tables || !stream->tables.has_count()) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  return stream.release();
}
