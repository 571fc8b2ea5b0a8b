/*
 * Turns a pair of encodings, or one ready conversion matrix, into a single matrix node over the
 * source. The two-encoding create checks both matrices, multiplies output by the inverse of input
 * and hands the product to the one-matrix create. That one trims the matrix to the source's
 * channels and lets RstTransformColorMatrix build the node.
 */
#include "raster/color/rst_convert_color_range.h"

#include <cmath>
#include <memory>
#include <new>

#include "raster/color/transform/rst_transform_color_matrix.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

namespace {

const char* const kNotSame =
    rst_where<RstConvertColorRange::kReport, "create()\nInput and output channels must be same.">;
const char* const kSingular = rst_where<RstConvertColorRange::kReport, "create()\nInput matrix must be inversible.">;
const char* const kWhere = rst_where<RstConvertColorRange::kReport, "create()">;

bool all_finite(const RstMatrix<double>& m) {
  for (size_t i = 0; i < m.size(); ++i)
    if (!std::isfinite(m.elements()[i])) return false;
  return true;
}

}  // namespace

RstRead* RstConvertColorRange::create(RstRead* source, const RstMatrix<double>& input, const RstMatrix<double>& output,
                                      RstColorType* color_type) {
  RstCreateGuard guard(source);
  if (input.cols() != output.cols() || input.rows() != input.cols() || output.rows() != output.cols()) {
    rst_report(RstCode::bad_argument, kNotSame);
    return nullptr;
  }
  // A range of 0 makes an infinite element: its inverse would hold zeros
  // where the scale belongs, a singular encoding in disguise.
  if (!all_finite(input) || !all_finite(output)) {
    rst_report(RstCode::bad_argument, kSingular);
    return nullptr;
  }
  std::unique_ptr<RstMatrix<double>> decode;
  RstMatrix<double> m(1, 1);
  try {
    // inverse() gives a new matrix that decode owns. The result is tested as well as the input,
    // since finite elements can still have an inverse that overflows.
    decode.reset(input.inverse());
    if (!decode || !all_finite(*decode)) {
      rst_report(RstCode::bad_argument, kSingular);
      return nullptr;
    }
    // The right factor acts first: a sample is decoded, then encoded. For input s = 2v + 10 and
    // output s = v + 5 the product is s' = s / 2.
    m = output * *decode;
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kWhere);
    return nullptr;
  }
  decode.reset();
  RstRead* made = create(source, m, color_type);
  return made ? rst_create_end(made, guard) : nullptr;
}

RstRead* RstConvertColorRange::create(RstRead* source, const RstMatrix<double>& matrix, RstColorType* color_type) {
  RstCreateGuard guard(source);
  if (matrix.rows() != matrix.cols()) {
    rst_report(RstCode::bad_argument, kNotSame);
    return nullptr;
  }
  RstHeader h;
  if (source) source->header(h);
  uint32_t n = source ? uint32_t(h.samples_per_pixel) : 0;
  // An affine matrix has one row and column more than it has channels, for the offset: three
  // channels need 4 x 4.
  uint32_t k = matrix.affine() ? n + 1 : n;
  RstRead* made = nullptr;
  if (k >= matrix.rows()) {
    made = RstTransformColorMatrix::create(source, matrix, color_type);
  } else {
    try {
      RstMatrix<double> cut(k, k, matrix.affine());
      // Keeps the top left n x n block and moves the offset from the old last column to column n.
      // For one channel of a 4 x 4 affine matrix, element (0, 3) becomes (0, 1); what the dropped
      // channels added to the kept ones is lost.
      for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) cut.set(i, j, matrix(i, j));
        if (matrix.affine()) cut.set(i, n, matrix(i, matrix.cols() - 1));
      }
      made = RstTransformColorMatrix::create(source, cut, color_type);
    } catch (const std::bad_alloc&) {
      rst_report(RstCode::no_memory, kWhere);
      return nullptr;
    }
  }
  return made ? rst_create_end(made, guard) : nullptr;
}
