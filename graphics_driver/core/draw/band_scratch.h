// The scratch state the band drawing keeps between calls: the brush cell and
// bitmap, the captured source image, the clip and fill point lists, and the
// sheet marks image an N-up sheet's labels are drawn into. The job's output
// stream carries one of each (see band_sink.h for how the drawing reaches
// them).
#pragma once

#include <cstdint>

#include "graphics_driver/core/draw/captured_image.h"
#include "platform/win/base/win_types.h"

// The drawing's scratch space.
struct StreamWorkArea {
  // The brush cell is the first 72 bytes; a realised brush may copy up to
  // 192 bytes into the area, which holds them all.
  BYTE brushCell[192];
  BYTE* brushBitmap;
  uint32_t brushBitmapWidthBits;
  uint32_t brushBitmapRows;
  uint32_t spanMode;  // 0 idle, 1 capturing, 2 replaying, 3 XOR against the saved area
  BYTE* capturedImage;
  int32_t capturedOriginX, capturedOriginY;
  uint32_t capturedBitOffset, capturedWidthBits, capturedRows, capturedBytesPerRow;
  BYTE reserved[32];
  POINTL* clipPoints;
  uint32_t clipPointCapacity, clipPointCount;
  POINTL* fillOutline;
  uint32_t fillOutlineCapacity, fillOutlineCount;
  // The captured source image's header and byte count (the rows are
  // capturedImage).
  CapturedImageHeader capturedHeader;
  uint32_t capturedImageBytes;
};

// The marks of an N-up sheet (its labels and tiled stamp copies), which go
// on the whole sheet rather than into the cell of the page they are drawn
// with: while one is drawn the band engine draws into this sheet-sized image
// in place of the band (whose place is kept here meanwhile), and the sheet is
// ORed with it when it is made.
struct SheetMarks {
  BYTE* bits;  // rows + 1 rows (a spare row, as a band has), null until needed
  uint32_t width, rows, rowBytes;
  uint32_t inked;    // a mark was drawn since the last sheet was made
  uint32_t drawing;  // the band's place below is held
  BYTE* bandBuffer;
  uint32_t bandBufferSize, bytesPerRow;
  int32_t bandTop;
  uint32_t bandBottom, bandLeft, bandRight, bandWidth, bandRows;
  uint16_t bandDirty;
};
