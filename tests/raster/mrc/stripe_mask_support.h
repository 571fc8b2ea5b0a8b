// Masks as the stripe tests read them back and check them: packed rows
// unpacked, a raw bilevel node read whole with its header checked, the
// one-pixel growth over 2 x 2 as a reference, and a mask shown as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mask_support.h"

// Packed rows (first pixel in the high bit, 1 set) as a w x h mask; pixels
// of missing or short rows stay clear.
inline Mask unpacked(const std::vector<Bytes>& rows, int32_t w, int32_t h) {
  Mask out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h), 0)};
  for (int32_t y = 0; y < h && y < static_cast<int32_t>(rows.size()); ++y) {
    const Bytes& row = rows[static_cast<size_t>(y)];
    for (int32_t x = 0; x < w && static_cast<size_t>(x / 8) < row.size(); ++x)
      out.set[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          (row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
  }
  return out;
}

// Every line of a node as a mask, checked to be raw reversed-gray bits of
// w x h.
inline Mask read_mask(RstRead* node, int32_t w, int32_t h) {
  RstHeader hd(node);
  EXPECT_EQ(hd.bits_per_sample, 1);
  EXPECT_EQ(hd.samples_per_pixel, 1);
  EXPECT_EQ(hd.data_form, RstDataForm::raw);
  EXPECT_EQ(hd.color_type, RstColorType::default_gray_reverse());
  EXPECT_EQ(hd.width, w);
  EXPECT_EQ(hd.height, h);
  std::vector<Bytes> lines = pull(node);
  EXPECT_EQ(lines.size(), static_cast<size_t>(h));
  return unpacked(lines, w, h);
}

// Set where the pixel or its right, lower or lower-right neighbour is.
inline Mask grown(const Mask& m) {
  Mask g{m.width, m.height, std::vector<uint8_t>(m.set.size(), 0)};
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x) {
      bool on = false;
      for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx) on = on || (x + dx < m.width && y + dy < m.height && m.at(x + dx, y + dy));
      g.set[static_cast<size_t>(y) * static_cast<size_t>(m.width) + static_cast<size_t>(x)] = on;
    }
  return g;
}

// The mask as rows of text, '#' set, for failure messages.
inline std::string show(const Mask& m) {
  std::string s;
  for (int32_t y = 0; y < m.height; ++y) {
    for (int32_t x = 0; x < m.width; ++x) s += m.at(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}
