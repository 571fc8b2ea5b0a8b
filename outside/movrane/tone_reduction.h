// Reduction of a bilevel page that keeps its tones: each output dot takes the
// share of ink of its block of source dots and the blocks are halftoned
// again, so that a grey or a photograph keeps its grey where an OR of the
// blocks would turn it black. Thin drawn lines (one dot wide, with white on
// both sides) are kept whole as the OR keeps them: a block holding a dot of
// such a line gives ink.
#pragma once

#include <cstdint>
#include <vector>

#include "outside/outside_tiff_files.h"

enum class Rehalftone {
  kDiffused,  // error diffusion over the whole image: the finest tones
  kOrdered,   // a threshold fixed for each output position: pieces of a
              // page made apart agree where they are ORed together
};

// The blocks: output column x takes source columns [columnStart[x],
// columnStart[x + 1]) and output row r the image's rows [rowStart[r],
// rowStart[r + 1]) (an empty block is white). firstRow is the output row of
// row 0 on its page, where the ordered thresholds are taken.
struct ToneBlocks {
  std::vector<uint32_t> columnStart;
  std::vector<uint32_t> rowStart;
  uint64_t firstRow = 0;
};

// Blocks of even size bringing `in` to width x rows, each no larger than
// the image's side.
ToneBlocks EvenBlocks(const PackedRowsView& in, uint32_t width, uint32_t rows);

// The image reduced over the blocks; false when the blocks do not fit it.
// The rows are read where they lie (a page or the driver's band).
bool ReduceByTone(const PackedRowsView& in, const ToneBlocks& blocks, Rehalftone how, PackedRows& out);
