// The PDF reader front: a PDF page read like any raster file. The PDF module
// (mrc) opens the file by the storage's name, reports the document
// information and turns a page into an object image; the front keeps what the
// detection needs in RstReadPDFHeader and reads a page as one composed raster.
// The module's calls are the creators the mrc folder registers.
#pragma once

#include <cstdint>
#include <string>

#include "raster/core/storage/input_storage.h"
#include "raster/core/base/rst_counted_ptr.h"
#include "raster/core/rst_header.h"
#include "raster/codecs/rst_reader_front.h"
#include "raster/core/rst_private_header.h"
#include "raster/core/base/rst_where.h"
#include "raster/formats/rst_pdf_document_info.h"

class RstRead;

class RstReadPDFHeader : public RstPrivateHeader {
 public:
  static constexpr RstName kReport{"RstReadPDFHeader"};

  RstReadPDFHeader(InputStorage* storage, uint32_t page) : page(page), storage(storage) {}
  // Closes the document first when this header still holds it open.
  void release() override;
  // The following pages' headers go one after the other, not by recursion.
  ~RstReadPDFHeader() override;

  // Reads the document information (first header of a file only) and the
  // page's objects; false when the storage is not a named PDF with that page.
  bool initialize();
  // The header of the following page, made on first use; null after the
  // last page.
  RstReadPDFHeader* next();

  // Information string as stored: UTF-16 text (0xFE 0xFF or 0xFF 0xFE) in
  // code page 932, other bytes as they are; at most 1023 bytes, cut at a
  // whole character. Null gives "".
  static std::string info_string(const char* value);

  uint32_t page;  // 1-based; 0 asks for the whole chain
  int32_t x_resolution = 0;
  int32_t y_resolution = 0;
  int32_t object_count = 0;
  bool document_open = false;
  InputStorage* storage;
  RstReadPDFHeader* next_page = nullptr;  // owned
  int32_t status = 1;                     // -3: no object that counts
  // The file is a PDF that cannot be read as one; the reason was reported.
  bool refused = false;
  // The document read and holds fewer pages than `page`; nothing reported.
  bool past_end = false;
  RstHeader header;
  RstCountedPtr<RstPDFDocumentInfo> info;

 private:
  bool read_document();
  bool read_page();
  // Reports what a failed open or information read met when the file is a
  // PDF (refused), else nothing; false.
  bool refuse(int32_t result);
};

class RstReadPDF : public RstReaderFront<RstReadPDF, RstReadPDFHeader> {
 public:
  static constexpr RstName kReport{"RstReadPDF"};

  // private_header(storage, page): the initialized header of the page, or
  // null (not a named PDF, too few pages: silently). Enable byte 12 clear:
  // null. No storage or a closed one: -2 "RstReadPDF::private_header()".
  // private_header(storage, page, refused): the same; refused tells whether
  // the file is a PDF the reader refused with a PDF status and its reason (no
  // cross-reference, damaged object, encrypted) or the page's conversion
  // failure, so that no other format is tried on it.
  // private_header(storage, page, refused, past_end): past_end tells whether
  // the file is a PDF with fewer pages than `page`, left to the caller to
  // refuse as any file's page past its end.
  using RstReaderFront::private_header;
  // The page composed at its canvas size; no header reads page 1, a header
  // passed in stays the caller's.
  static RstRead* create(InputStorage* storage, RstReadPDFHeader* header);
  // No storage, a closed one or page 0: -2 "RstReadPDF::create()".
  static RstRead* create(InputStorage* storage, uint32_t page);

 private:
  friend RstReaderFront;
  // Enable byte 12 clear: no header, silently; refused starts false.
  static bool front_enabled(uint32_t page, bool* refused = nullptr, bool* past_end = nullptr);
  static RstReadPDFHeader* front_read(InputStorage* storage, uint32_t page, bool* refused = nullptr,
                                      bool* past_end = nullptr);
};
