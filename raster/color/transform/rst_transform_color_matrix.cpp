// The matrix node: when a node is made, and which matrix transformer it runs.
#include "raster/color/transform/rst_transform_color_matrix.h"

#include <cmath>
#include <new>

#include "raster/color/transform/rst_color_attributes.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

namespace {

// Multiplies pixels by a matrix, taking the arithmetic from the depth and the transformer class
// from the matrix's shape and coefficients. create asks check whether a node is needed; the
// constructor then calls create_color_transformer, which goes through create_transformer, make and
// make_sized, settling in turn the sample types, the matrix class and the fixed size. The
// factories can be called without check, so create_transformer tests the matrix for itself.
const char* const kWhere = rst_where<RstTransformColorMatrix::kReport, "create()">;

enum class Kind { linear, reduce, affine };

// The fixed-size form of the matrix class for 3 -> 3, 3 -> 1 and 1 -> 3, the
// general class otherwise.
template <class General, class Real>
ColorTransformer* make_sized(const RstMatrix<Real>& a, int n, int m) {
  if (n == 3 && m == 3) return rst_new<CtMatrixMToN<General, 3, 3>>(a);
  if (n == 3 && m == 1) return rst_new<CtMatrixMToN<General, 3, 1>>(a);
  if (n == 1 && m == 3) return rst_new<CtMatrixMToN<General, 1, 3>>(a);
  return rst_new<General>(a);
}

// The class for the kind and the channel counts.
template <class In, class Out, class Real>
ColorTransformer* make(Kind kind, const RstMatrix<Real>& a, int n, int m) {
  using Conv = CtMatrixConv<Real, Out>;
  switch (kind) {
    case Kind::affine: return make_sized<CtMatrixAffine<In, Out, Real, Conv>>(a, n, m);
    case Kind::reduce: return make_sized<CtReduceMatrixLinear<In, Out, Real, Conv>>(a, n, m);
    case Kind::linear: break;
  }
  return make_sized<CtMatrixLinear<In, Out, Real, Conv>>(a, n, m);
}

template <bool EightBitOutput>
ColorTransformer* create_transformer(const ColorOutputAttributes& input, const RstMatrix<double>& a) {
  int bits = input.bits();
  if (input.sample_kind() != RstSampleKind::unsigned_int || (bits != 8 && bits != 16)) {
    rst_report(RstCode::unsupported_option, kWhere);
    return nullptr;
  }
  int a1 = a.affine() ? 1 : 0;
  // An affine matrix carries one extra row and one extra column, so 4 x 4 gives n = 3 inputs and m
  // = 3 outputs; without the subtraction it would miss the fixed 3 -> 3 form.
  int n = int(a.cols()) - a1, m = int(a.rows()) - a1;
  bool fits = bits == 8 ? ct_matrix_fits_fixed(a) : ct_matrix_is_finite(a);
  if (n < 1 || m < 1 || !fits) {
    rst_report(RstCode::bad_argument, kWhere);
    return nullptr;
  }
  Kind kind = a.affine() ? Kind::affine : RstTransformColorMatrix::is_reducible(a) ? Kind::reduce : Kind::linear;
  // rst_new catches an allocation failure in the constructor it runs, but rst_fixed_matrix(a) is
  // evaluated earlier, as an argument, and its exception would otherwise leave the factory.
  try {
    if (bits == 8) return make<UIntNBit<8>, UIntNBit<8>, CtFixed>(kind, rst_fixed_matrix(a), n, m);
    if (EightBitOutput) return make<UIntNBit<16>, UIntNBit<8>, double>(kind, a, n, m);
    return make<UIntNBit<16>, UIntNBit<16>, double>(kind, a, n, m);
  } catch (const std::bad_alloc&) {
    return nullptr;  // the fixed-point copy of the matrix
  }
}

}  // namespace

bool RstTransformColorMatrix::is_reducible(const RstMatrix<double>& matrix) {
  if (matrix.affine()) return false;
  for (uint32_t i = 0; i < matrix.rows(); ++i) {
    double sum = 0.0;
    for (uint32_t j = 0; j < matrix.cols(); ++j) {
      double x = matrix(i, j);
      // Negated so that NaN, for which both comparisons are false, is rejected; x < 0.0 || x > 1.0
      // would let it pass.
      if (!(x >= 0.0 && x <= 1.0)) return false;
      sum += x;
    }
    // A row of 0.25, 0.5, 0.25 sums to 1 and passes; 0.75, 0.5, 0 fails at 1.25 although each
    // element is in range. There is no tolerance, so a sum that rounds to just above 1 selects the
    // linear class instead.
    if (!(sum >= 0.0 && sum <= 1.0)) return false;
  }
  return true;
}

int RstTransformColorMatrix::check(RstRead* source, const RstMatrix<double>& matrix) {
  if (!source) return RstCode::bad_argument;
  RstColorAttributes attributes(source);
  int inputs = int(matrix.cols()) - (matrix.affine() ? 1 : 0);
  if (attributes.channels() != inputs) return RstCode::bad_argument;
  if (attributes.bits() <= 1) return RstCode::unsupported_form;
  // A NaN or infinite coefficient has no defined result at any depth, and
  // fixed point would clamp a large one or wrap its sums.
  if (!ct_matrix_is_finite(matrix)) return RstCode::bad_argument;
  if (attributes.bits() == 8 && attributes.sample_kind() == RstSampleKind::unsigned_int &&
      !ct_matrix_fits_fixed(matrix))
    return RstCode::bad_argument;
  // Tested last, so an identity matrix whose size does not suit the source is refused and not
  // taken as "nothing to do".
  if (matrix.is_identity()) return 0;
  return 1;
}

RstRead* RstTransformColorMatrix::create(RstRead* source, const RstMatrix<double>& matrix, RstColorType* color_type) {
  RstCreateGuard guard(source);
  int status = check(source, matrix);
  // The result can be the source itself, so callers must not assume that the returned object is a
  // matrix node.
  if (status == 0) return rst_create_end(source, guard);
  if (status < 0) {
    rst_report(status, kWhere);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstTransformColorMatrix>(source, matrix, color_type), guard);
}

ColorTransformer* RstTransformColorMatrix::create_color_transformer(const ColorOutputAttributes& input,
                                                                    const RstMatrix<double>& matrix) {
  return create_transformer<false>(input, matrix);
}

template <>
ColorTransformer* RstTransformColorMatrix::create_color_transformer<UIntNBit<8>>(const ColorOutputAttributes& input,
                                                                                 const RstMatrix<double>& matrix) {
  return create_transformer<true>(input, matrix);
}

// The call names no Out, which cannot be deduced, so the plain form is chosen and the node keeps
// its source's depth: 16-bit input stays 16-bit.
RstTransformColorMatrix::RstTransformColorMatrix(RstRead* source, const RstMatrix<double>& matrix,
                                                 RstColorType* color_type)
    : RstTransformColor(source, create_color_transformer(RstColorAttributes(source), matrix), color_type) {}
