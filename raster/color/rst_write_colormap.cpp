// The colormap writer.
#include "raster/color/rst_write_colormap.h"

#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

// Prepares a memory writer whose destination is the entry storage of a colormap, reusing the
// target's storage or allocating a new one first. Nothing is stored here: the entries are filled
// as the caller drives the writer, so target must keep its colormap until then.
RstWriteMemory* RstWriteColormap::create(RstRead* source, RstCountedPtr<RstColormap>& target) {
  const char* where = rst_where<kReport, "create()">;
  RstCreateGuard guard(source);
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  if (h.colormap || h.height != 1) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  const RstColormap* held = target.get();
  bool same_shape = held && held->bits() == h.bits_per_sample && held->channels() == h.samples_per_pixel &&
                    held->entries() == h.width && held->data();
  // Headers that share the colormap keep their entries: only a colormap this
  // target alone holds is overwritten.
  if (!same_shape || target.use_count() != 1) {
    auto* made = rst_new<RstColormap>(h.bits_per_sample, h.samples_per_pixel, h.width);
    // The object can exist without its entry storage; that counts as out of memory too.
    if (made && !made->data()) {
      delete made;
      made = nullptr;
    }
    RstCountedPtr<RstColormap> fresh(made);
    if (!fresh.has_count()) made = nullptr;  // deleted with its count
    if (!made) {
      rst_report(RstCode::no_memory, where);
      return nullptr;
    }
    // Assigned only once the new colormap is complete, so a failed allocation leaves target as it
    // was.
    target = fresh;
  }
  // Bits rounded up to whole bytes, multiplied in 64 bits: 256 entries of 3 samples at 8 bits give
  // (6144 + 7) >> 3 = 768.
  const int64_t bytes = (int64_t(h.width) * h.samples_per_pixel * h.bits_per_sample + 7) >> 3;
  RstWriteMemory* writer = RstWriteMemory::create(source, target->data(), int32_t(bytes), int32_t(bytes));
  if (!writer) return nullptr;
  return rst_create_end(writer, guard);
}
