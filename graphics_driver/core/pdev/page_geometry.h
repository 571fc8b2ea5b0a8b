// The page's geometry: the output resolution, the dpi of the page files, the
// logical dpi GDI is told, and the document paper's printable rectangle in
// dots. It is the one place the resolution is read from the settings;
// everything that converts to or from dots asks it.
//
// The page is banded at the resolution across (dmPrintQuality) both ways:
// GDI is told that grid, the bands hold it, and text is measured on it. The
// vertical resolution (dmYResolution) counts only the settings given in
// length down the paper (the top and under margins) and the image scaler.
#pragma once

#include <cstdint>

struct PdevState;

struct PageGeometry {
  // As the DEVMODE holds them (dmPrintQuality, dmYResolution): a draft
  // quality is negative.
  int32_t xDpi;
  int32_t yDpi;
  int32_t outputDpi;   // of the page files (setting 1043): 0, 400 or 600
  int64_t logicalDpi;  // xDpi scaled by dmScale
  // The printable rectangle of the document paper at xDpi, as converted (not
  // cut to whole bytes, may be 0 or less).
  int32_t widthDots;
  int32_t heightDots;
  // Rows of one band of the page (0 until the page's first band).
  uint32_t bandRows;
};

// The geometry as the PDEV's settings and document paper stand now.
PageGeometry ReadPageGeometry(const PdevState* pdev);
