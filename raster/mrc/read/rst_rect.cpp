// Intersection of page rectangles.
#include "raster/mrc/read/rst_rect.h"

#include <algorithm>

// Narrows the rectangle in place; with inclusive bounds, columns 0..5 and 5..9 leave column 5,
// while an empty outcome only sets the flag.
void RstRect::intersect(const RstRect& other) {
  if (this == &other || empty) {
    if (other.empty) empty = 1;
    return;
  }
  if (other.empty) {
    empty = 1;
    return;
  }
  uint32_t l = std::max(left, other.left), t = std::max(top, other.top);
  uint32_t r = std::min(right, other.right), b = std::min(bottom, other.bottom);
  if (!ordered(l, t, r, b)) {
    empty = 1;
    return;
  }
  set(l, t, r, b);
}
