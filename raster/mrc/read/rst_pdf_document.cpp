// The glue to the PDF reader core and the PDF mutex.
#include "raster/mrc/read/rst_pdf_document.h"

#include "raster/core/base/rst_status.h"
#include "raster/mrc/pdf/pdf_error.h"
#include "raster/mrc/pdf/pdf_file.h"
#include "raster/mrc/pdf/pdf_page.h"
#include "raster/mrc/pdf/pdf_pool.h"

namespace {
// Made during static initialisation; its handle is closed once at exit.
RstMutex pdf_mutex;
}  // namespace

RstMutex& rst_pdf_mutex() { return pdf_mutex; }

int32_t pdf_open_document(const char* path) {
  // Without its pool the core cannot run at all.
  if (pdf_pool_create() != 0) return -1;
  if (pdf_file_open(path) != 0) return -1;
  return pdf_core_begin();
}

int32_t pdf_close_document() {
  int32_t code = pdf_core_end();
  if (code != 0) return code;
  pdf_file_close();
  pdf_pool_free();
  return 0;
}

int32_t pdf_get_document_info(PdfDocInfo* info) { return pdf_core_read_document(info); }

int32_t pdf_get_page(int32_t page_number, PdfPageNode** head) { return pdf_core_read_page(page_number, head); }

int32_t rst_pdf_document_refusal(int32_t core_result, const char** reason) {
  *reason = "";
  if (core_result == -1) {
    *reason = "cannot open the file";
    return RstCode::io_failure;
  }
  if (core_result == PdfError::memory) {
    *reason = "out of memory";
    return RstCode::no_memory;
  }
  if (core_result == PdfError::io) {
    *reason = "cannot read the file";
    return RstCode::io_failure;
  }
  switch (pdf_core_document_stage()) {
    case PdfDocumentStage::header: return 0;  // not a PDF file
    case PdfDocumentStage::cross_reference:
      *reason = "no readable cross-reference table or trailer";
      return RstCode::pdf_no_xref;
    case PdfDocumentStage::catalogue: *reason = "no document catalogue"; return RstCode::pdf_damaged;
    case PdfDocumentStage::encryption: *reason = "encrypted document"; return RstCode::pdf_encrypted;
    default: *reason = "damaged object"; return RstCode::pdf_damaged;
  }
}

int32_t rst_pdf_status(int32_t core_result) {
  switch (core_result) {
    case 0: return 1;
    case 1: return -13;
    case 20: return -50;
    // Every other fault names its cause, never the bare 0 of no status.
    case -1:  // the file could not be opened
    case PdfError::io: return RstCode::io_failure;
    case PdfError::memory: return RstCode::no_memory;
    default: return RstCode::pdf_damaged;
  }
}
