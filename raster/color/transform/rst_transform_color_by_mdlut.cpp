// The grid-sampled conversion of Lab images to sRGB.
#include "raster/color/transform/rst_transform_color_by_mdlut.h"

#include <memory>
#include <new>

#include "raster/color/transform/rst_transform_color_lab.h"
#include "raster/color/transform/rst_transform_color_mdlut.h"
#include "raster/core/rst_colormap.h"
#include "raster/core/base/rst_counted_ptr.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/read/rst_read_raw_from_byte_array.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/core/write/rst_write_memory.h"

namespace {

const char* const kWhere = "RstTransformColorByMDLUT<T,MDLUT>::create()";

// The first argument is never read: a null T* picks the overload at compile time, so a further T
// needs a convert of its own here.
RstRead* convert(RstTransformColorITULABToSRGB*, RstRead* source, const RstLabConversionParam& p) {
  return RstTransformColorITULABToSRGB::create(source, &p.range, p.white, p.color_type);
}

}  // namespace

template <class T, class MDLUT>
RstRead* RstTransformColorByMDLUT<T, MDLUT>::create(RstRead* source, const RstLabConversionParam& param,
                                                    int grid_points) {
  RstCreateGuard guard(source);
  const int n = grid_points;
  // One point would make the divisor n - 1 zero; 255 points give 16,581,375 entries, which still
  // fit an int.
  if (!source || n < 2 || n > 255) {
    rst_report(RstCode::bad_argument, kWhere);
    return nullptr;
  }
  RstHeader h(source);
  if (h.sample_kind != RstSampleKind::unsigned_int || h.data_form != RstDataForm::raw) {
    rst_report(RstCode::unsupported_form, kWhere);
    return nullptr;
  }
  if (h.bits_per_sample != 8 || h.samples_per_pixel != 3) {
    rst_report(RstCode::unsupported_option, kWhere);
    return nullptr;
  }
  if (h.colormap) {
    RstRead* direct = convert(static_cast<T*>(nullptr), source, param);
    if (!direct) return nullptr;
    return rst_create_end(direct, guard);
  }
  // The grid colours, channel 0 fastest: g(i) = 255 i / (N - 1) rounded up.
  const int entries = n * n * n;
  auto* grid = rst_new<RstColormap>(8, 3, entries);
  if (!grid || !grid->data()) {
    delete grid;
    rst_report(RstCode::no_memory, kWhere);
    return nullptr;
  }
  // From here the count frees the grid, so the later returns do not delete it and grid_header can
  // share it.
  RstCountedPtr<RstColormap> held(grid);
  if (!held.has_count()) {
    rst_report(RstCode::no_memory, kWhere);
    return nullptr;
  }
  uint8_t* e = grid->data();
  // Both ends come out exact: for n = 5 the steps are 0, 64, 128, 192 and 255. Colour (i0, i1, i2)
  // is entry i0 + n * i1 + n * n * i2.
  for (int i2 = 0; i2 < n; ++i2)
    for (int i1 = 0; i1 < n; ++i1)
      for (int i0 = 0; i0 < n; ++i0) {
        *e++ = uint8_t((255 * i0 + n - 2) / (n - 1));
        *e++ = uint8_t((255 * i1 + n - 2) / (n - 1));
        *e++ = uint8_t((255 * i2 + n - 2) / (n - 1));
      }
  RstHeader grid_header = h;
  grid_header.colormap = held;
  RstOwner<RstRead> sampled(RstReadColormap::create(grid_header));
  if (!sampled) return nullptr;
  RstHeader reader_header(sampled.get());
  // sampled holds the reader until T's node exists, so a failure here still frees it. Afterwards
  // the reader is t's source, and ownership moves to t, the head of the two.
  RstRead* t = convert(static_cast<T*>(nullptr), sampled.get(), param);
  if (!t) return nullptr;
  sampled.release();
  sampled.attach(t);
  RstHeader out(t);
  // The table is addressed by grid position, so a T that changes the line's width, or that gives
  // colormap indices, would put its entries out of step.
  if (out.width != reader_header.width || out.height != reader_header.height ||
      out.data_form != reader_header.data_form || out.colormap) {
    rst_report(RstCode::bad_argument, kWhere);
    return nullptr;
  }
  const int64_t line = (int64_t(out.samples_per_pixel) * out.bits_per_sample * out.width + 7) / 8;
  RstOwner<uint8_t> table(static_cast<uint8_t*>(rst_malloc(size_t(line > 0 ? line : 1))));
  if (!table || line > INT32_MAX) {
    rst_report(RstCode::no_memory, kWhere);
    return nullptr;
  }
  // Nothing owns t_node while the writer is being made, hence the explicit end() when that fails.
  RstRead* t_node = sampled.release();
  RstOwner<RstWriteMemory> writer(RstWriteMemory::create(t_node, table.get(), int32_t(line), int32_t(line)));
  if (!writer) {
    t_node->end();
    return nullptr;
  }
  while (writer->write() > 0) {
  }
  writer.reset();
  RstColorType* announced = out.color_type;
  // Sample count and colour type are those of T's result, so the image comes out labelled as T
  // would have labelled it.
  RstRead* converted = MDLUT::create(source, unsigned(out.samples_per_pixel), unsigned(n), table.get(), announced, 0);
  if (!converted) return nullptr;
  return rst_create_end(converted, guard);
}

// The header declares this pair extern and create() is defined here, so another pair needs a line
// in both places.
template class RstTransformColorByMDLUT<RstTransformColorITULABToSRGB, RstTransformColorMDLUTLinear>;
