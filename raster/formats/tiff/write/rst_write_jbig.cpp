// The T.85 and T.43 code writers.
#include "raster/formats/tiff/write/rst_write_jbig.h"

#include "raster/codecs/jbig/rst_push_write_jbig.h"
#include "raster/codecs/rst_read_code.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/write/rst_push_pull_write_bridge.h"
#include "raster/core/base/rst_status_context.h"

namespace {

// Builds the sink that codes a source's lines as T.85 or T.43. A push writer is made from the
// output and the source's header, then a bridge joins it to the source, and the bridge is what the
// caller gets. The two public create functions differ only in the push writer type and the name
// they report under.
template <class PushWriter, class Option>
RstWrite* create_writer(RstRead* source, OutputStorage* output, const Option* option, bool bit_reverse,
                        const char* where) {
  // The writer codes lines; code is refused before anything else is looked at.
  if (dynamic_cast<RstReadCode*>(source)) {
    rst_report(RstCode::unsupported_operation, where);
    return nullptr;
  }
  // A null source gets this far, because dynamic_cast of a null pointer gives null and passes the
  // test above.
  if (!source || !output || output->is_closed()) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  RstHeader header(source);
  PushWriter* writer = PushWriter::create(output, header, option, bit_reverse);
  if (!writer) return nullptr;
  RstPushPullWriteBridge* bridge = RstPushPullWriteBridge::create(source, writer, output);
  if (!bridge) {
    // No bridge holds the push writer yet, so it has to be ended here or it would be left behind.
    writer->end();
    return nullptr;
  }
  guard.disarm();
  return bridge;
}

}  // namespace

RstWrite* RstWriteJBIGT85::create(RstRead* source, OutputStorage* output, const RstEncodeJBIGT85Option* option,
                                  bool bit_reverse) {
  return create_writer<RstPushWriteT85>(source, output, option, bit_reverse, rst_where<kReport, "create()">);
}

RstWrite* RstWriteJBIGT43::create(RstRead* source, OutputStorage* output, const RstEncodeJBIGT43Option* option,
                                  bool bit_reverse) {
  return create_writer<RstPushWriteT43>(source, output, option, bit_reverse, rst_where<kReport, "create()">);
}
