// The matrix value: storage, products, determinant and inverse for doubles
// and for 20.12 fixed point.
#include "raster/color/transform/rst_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "raster/core/base/rst_alloc.h"

namespace {

// An empty matrix still asks for one byte, so a null block can only mean that memory ran out.
template <class T>
T* allocate(size_t n) {
  void* block = rst_calloc(n > 0 ? n * sizeof(T) : 1);
  if (!block) throw std::bad_alloc();
  return static_cast<T*>(block);  // all-zero bytes are 0.0 and raw 0
}

// Null stays null, so copying a matrix without a cached inverse gives one without it too.
template <class T>
T* copy_of(const T* from, size_t n) {
  if (!from) return nullptr;
  T* to = allocate<T>(n);
  if (n > 0) std::memcpy(static_cast<void*>(to), from, n * sizeof(T));
  return to;
}

// The sum of the terms, smallest magnitude first; the terms are reordered.
double sorted_sum(double* terms, size_t n) {
  // Small terms added first are not lost against a large one: 1, 1, 1e16 sums to 1e16 + 2, while
  // starting from 1e16 would round each 1 away.
  std::sort(terms, terms + n, [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += terms[i];
  return s;
}

// An integer sum does not depend on the order; it wraps like the type.
CtFixed sorted_sum(CtFixed* terms, size_t n) {
  CtFixed s;
  for (size_t i = 0; i < n; ++i) s += terms[i];
  return s;
}

double to_double(double v) { return v; }
double to_double(CtFixed v) { return v.to_double(); }

template <class T>
T from_double(double v) {
  return T(v);
}

// The element (i, j) of a matrix of the given column count.
template <class T>
T at(const T* e, uint32_t cols, uint32_t i, uint32_t j) {
  return e[size_t(i) * cols + j];
}

// Inverts a in place (double elements, n x n with n from 1 to 4, cols = n);
// d is its determinant, not 0.
void invert_doubles(double* a, uint32_t n, bool affine, double d) {
  if (n == 1) {
    a[0] = 1.0 / a[0];
    return;
  }
  if (n == 2) {
    double a00 = a[0], a01 = a[1], a10 = a[2], a11 = a[3];
    // Example: x' = 2x + 3 becomes x = 0.5x' - 1.5. determinant() returns a00 for this layout, so
    // a caller that rejected 0 has ruled out the division by zero.
    if (affine) {
      // One input with an offset: x' = (x - t) / a; the last row is kept.
      a[0] = 1.0 / a00;
      a[1] = -a01 / a00;
    } else {
      a[0] = a11 / d;
      a[1] = -a01 / d;
      a[2] = -a10 / d;
      a[3] = a00 / d;
    }
    return;
  }
  // 3 x 3, or the linear part of a 4 x 4 read in its 4-column layout.
  double c[3][3];
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 3; ++j) c[i][j] = at(a, n, i, j);
  double inv[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The cyclic indices give the transposed cofactors with their signs built in, so no separate
      // (-1)^(i+j) is needed.
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3, i1 = (i + 1) % 3, i2 = (i + 2) % 3;
      inv[i][j] = (c[j1][i1] * c[j2][i2] - c[j1][i2] * c[j2][i1]) / d;
    }
  // From x' = Cx + t follows x = inv x' - inv t, so the new offset is -(inv t). The old offsets
  // are read first because the loop overwrites them.
  if (n == 4) {
    double t0 = a[3], t1 = a[7], t2 = a[11];
    for (int i = 0; i < 3; ++i) a[size_t(i) * 4 + 3] = -((inv[i][0] * t0 + inv[i][2] * t2) + inv[i][1] * t1);
  }
  // Stepping by n leaves the offset column and the last row of a 4 x 4 as they are.
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 3; ++j) a[size_t(i) * n + j] = inv[i][j];
}

template <class T>
T product(T a, T b) {
  return a * b;
}

// A new matrix for inverse(); the allocation hook of the tests reaches it.
template <class T>
RstMatrix<T>* new_matrix(uint32_t rows, uint32_t cols, const T* elements, bool affine) {
  if (RstAllocFault::next_fails()) throw std::bad_alloc();
  return new RstMatrix<T>(rows, cols, elements, affine);
}

// The work array holds 16 elements, so m may be at most 4 x 4; inverse() checks the size before it
// calls this.
template <class T>
double double_determinant(const RstMatrix<T>& m) {
  double work[16];
  for (size_t i = 0; i < m.size(); ++i) work[i] = to_double(m.elements()[i]);
  return RstMatrix<double>(m.rows(), m.cols(), work, m.affine()).determinant();
}

}  // namespace

// The elements are copied, and null gives a zero matrix. The affine flag does not fill in the last
// row; the caller sets its 1.
template <class T>
RstMatrix<T>::RstMatrix(uint32_t rows, uint32_t cols, const T* elements, bool affine)
    : rows_(rows), cols_(cols), affine_(affine) {
  elements_ = elements ? copy_of(elements, size()) : allocate<T>(size());
}

template <class T>
RstMatrix<T>::RstMatrix(uint32_t rows, uint32_t cols, bool affine) : RstMatrix(rows, cols, nullptr, affine) {}

template <class T>
RstMatrix<T>::RstMatrix(const RstMatrix& other) : rows_(other.rows_), cols_(other.cols_), affine_(other.affine_) {
  elements_ = copy_of(other.elements_, size());
  // The destructor does not run for a constructor that throws, so the first block must be freed
  // here.
  try {
    cached_inverse_ = copy_of(other.cached_inverse_, size());
  } catch (...) {
    rst_free(elements_);
    throw;
  }
}

// Takes over both blocks and leaves the source 0 x 0 with null pointers, so nothing is freed
// twice.
template <class T>
RstMatrix<T>::RstMatrix(RstMatrix&& other) noexcept
    : elements_(std::exchange(other.elements_, nullptr)),
      rows_(std::exchange(other.rows_, 0)),
      cols_(std::exchange(other.cols_, 0)),
      cached_inverse_(std::exchange(other.cached_inverse_, nullptr)),
      affine_(other.affine_) {}

template <class T>
RstMatrix<T>& RstMatrix<T>::operator=(const RstMatrix& other) {
  if (this != &other) {
    // The copy is complete before this matrix is touched, so running out of memory leaves it
    // unchanged.
    RstMatrix copy(other);
    *this = std::move(copy);
  }
  return *this;
}

template <class T>
RstMatrix<T>& RstMatrix<T>::operator=(RstMatrix&& other) noexcept {
  // Without this test a self-move would free the elements and then take over the freed pointers.
  if (this != &other) {
    rst_free(elements_);
    rst_free(cached_inverse_);
    elements_ = std::exchange(other.elements_, nullptr);
    cached_inverse_ = std::exchange(other.cached_inverse_, nullptr);
    rows_ = std::exchange(other.rows_, 0);
    cols_ = std::exchange(other.cols_, 0);
    affine_ = other.affine_;
  }
  return *this;
}

template <class T>
RstMatrix<T>::~RstMatrix() {
  rst_free(cached_inverse_);
  rst_free(elements_);
}

// Needed after a change of the elements: inverse() trusts the cache without comparing, and would
// otherwise return the inverse of the old values.
template <class T>
void RstMatrix<T>::drop_cached_inverse() {
  rst_free(cached_inverse_);
  cached_inverse_ = nullptr;
}

template <class T>
void RstMatrix<T>::set(uint32_t i, uint32_t j, T value) {
  elements_[size_t(i) * cols_ + j] = value;
  drop_cached_inverse();
}

// Replaces this matrix by this x right; right must have as many rows as this has columns. The
// affine flag stays that of the left matrix.
template <class T>
RstMatrix<T>& RstMatrix<T>::operator*=(const RstMatrix& right) {
  uint32_t n = cols_, c = right.cols_;
  size_t count = size_t(rows_) * c;
  // The product goes into a block of its own because the old elements are read to the end. That
  // also allows m *= m, and a failed allocation leaves the matrix unchanged.
  T* result = allocate<T>(count);
  T small[8];
  T* terms = small;
  if (n > 8) {
    try {
      terms = allocate<T>(n);
    } catch (...) {
      rst_free(result);
      throw;
    }
  }
  for (uint32_t i = 0; i < rows_; ++i)
    for (uint32_t j = 0; j < c; ++j) {
      // All terms are written anew for each element, since sorted_sum() may have reordered them.
      for (uint32_t k = 0; k < n; ++k) terms[k] = product(at(elements_, n, i, k), at(right.elements_, c, k, j));
      result[size_t(i) * c + j] = sorted_sum(terms, n);
    }
  if (terms != small) rst_free(terms);
  rst_free(elements_);
  elements_ = result;
  cols_ = c;
  drop_cached_inverse();
  return *this;
}

// The scalar is passed by value, so scaling by one of the matrix's own elements uses its old value
// throughout.
template <class T>
RstMatrix<T>& RstMatrix<T>::operator*=(T scalar) {
  for (size_t i = 0, n = size(); i < n; ++i) elements_[i] = product(elements_[i], scalar);
  drop_cached_inverse();
  return *this;
}

// The comparison is exact, so a product that is the identity only up to rounding gives false. A 0
// x 0 matrix gives true.
template <class T>
bool RstMatrix<T>::is_identity() const {
  if (rows_ != cols_) return false;
  for (uint32_t i = 0; i < rows_; ++i)
    for (uint32_t j = 0; j < cols_; ++j)
      if (!(at(elements_, cols_, i, j) == T(i == j ? 1.0 : 0.0))) return false;
  return true;
}

// Sizes without a formula here, and matrices that are not square, give 0, which inverse() treats
// as not invertible.
template <class T>
T RstMatrix<T>::determinant() const {
  const T* a = elements_;
  if (rows_ != cols_) return T(0.0);
  if (rows_ == 1) return a[0];
  if (rows_ == 2) {
    if (affine_) return a[0];
    T terms[2] = {product(a[0], a[3]), -product(a[1], a[2])};
    return sorted_sum(terms, 2);
  }
  // For a 4 x 4 only the upper left 3 x 3 is read; that is the full determinant when the last row
  // is 0 0 0 1.
  if (rows_ != 3 && rows_ != 4) return T(0.0);
  uint32_t n = cols_;
  auto e = [&](uint32_t i, uint32_t j) { return at(a, n, i, j); };
  T terms[6] = {
      product(product(e(0, 0), e(1, 1)), e(2, 2)),  product(product(e(0, 1), e(1, 2)), e(2, 0)),
      product(product(e(0, 2), e(1, 0)), e(2, 1)),  -product(product(e(0, 0), e(1, 2)), e(2, 1)),
      -product(product(e(0, 1), e(1, 0)), e(2, 2)), -product(product(e(0, 2), e(1, 1)), e(2, 0)),
  };
  return sorted_sum(terms, 6);
}

// Inverts in place and needs a square matrix of 1 to 4 rows with a determinant other than 0. It
// leaves the cached inverse alone, since inverse() has just put the original elements there.
template <class T>
void RstMatrix<T>::invert() {
  size_t n = size();
  double work[16];
  for (size_t i = 0; i < n; ++i) work[i] = to_double(elements_[i]);
  // The fixed-point matrix is inverted in doubles, with a double determinant.
  double d = std::is_same_v<T, double> ? to_double(determinant()) : double_determinant(*this);
  invert_doubles(work, rows_, affine_, d);
  for (size_t i = 0; i < n; ++i) elements_[i] = from_double<T>(work[i]);
}

// Returns a new matrix that the caller owns, or null when there is no inverse; running out of
// memory throws. The result carries the original elements as its cached inverse, but this matrix
// stores nothing, so a repeated call computes again.
template <class T>
RstMatrix<T>* RstMatrix<T>::inverse() const {
  if (cached_inverse_) {
    // The inverse of a computed inverse is the matrix it came from, exactly.
    std::unique_ptr<RstMatrix> m(new_matrix(cols_, rows_, cached_inverse_, affine_));
    // The roles swap: the elements here become the cached inverse there, so going back and forth
    // adds no rounding.
    m->cached_inverse_ = copy_of(elements_, size());
    return m.release();
  }
  if (rows_ != cols_ || rows_ < 1 || rows_ > 4) return nullptr;
  // Only an exact 0 is rejected; a nearly singular matrix is inverted and gives very large
  // elements.
  if (determinant() == T(0.0)) return nullptr;
  // A fixed-point determinant may be non-zero where the double one is not.
  if (!std::is_same_v<T, double> && double_determinant(*this) == 0.0) return nullptr;
  std::unique_ptr<RstMatrix> m(new_matrix(rows_, cols_, elements_, affine_));
  m->cached_inverse_ = copy_of(elements_, size());
  m->invert();
  return m.release();
}

// Adds a last row and column of zeros with a 1 in the corner, so a 3 x 3 becomes a 4 x 4 with no
// offset.
template <class T>
RstMatrix<T> RstMatrix<T>::augmented() const {
  RstMatrix m(rows_ + 1, cols_ + 1, false);
  for (uint32_t i = 0; i < rows_; ++i)
    for (uint32_t j = 0; j < cols_; ++j) m.elements_[size_t(i) * m.cols_ + j] = at(elements_, cols_, i, j);
  m.elements_[m.size() - 1] = T(1.0);
  return m;
}

// Drops the last row and column, offsets included, which undoes augmented(). An empty matrix stays
// empty instead of wrapping below 0.
template <class T>
RstMatrix<T> RstMatrix<T>::linear_part() const {
  uint32_t r = rows_ > 0 ? rows_ - 1 : 0, c = cols_ > 0 ? cols_ - 1 : 0;
  RstMatrix m(r, c, false);
  for (uint32_t i = 0; i < r; ++i)
    for (uint32_t j = 0; j < c; ++j) m.elements_[size_t(i) * c + j] = at(elements_, cols_, i, j);
  return m;
}

// A cached inverse of m is not carried over, so inverse() on the result starts from the
// fixed-point elements.
RstMatrix<CtFixed> rst_fixed_matrix(const RstMatrix<double>& m) {
  RstMatrix<CtFixed> f(m.rows(), m.cols(), m.affine());
  for (uint32_t i = 0; i < m.rows(); ++i)
    for (uint32_t j = 0; j < m.cols(); ++j) f.set(i, j, CtFixed(m(i, j)));
  return f;
}

// The member templates are defined in this file, so a further element type needs its own
// instantiation here.
template class RstMatrix<double>;
template class RstMatrix<CtFixed>;
