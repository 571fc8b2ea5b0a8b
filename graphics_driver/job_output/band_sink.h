// What the job output offers the band drawing of the driver's core: the band
// surface of a job's output stream. The core reaches the job output's band
// state through this header alone.
#pragma once

#include <cstdint>

#include "graphics_driver/core/band_surface.h"

struct JobOutputStream;

// The surface of the stream's band: never null for a stream.
BandSurface* StreamBandSurface(JobOutputStream* stream);
const BandSurface* StreamBandSurface(const JobOutputStream* stream);

// The size of the page the stream's bands belong to, in dots (the width cut
// to whole bytes).
struct BandPageSize {
  uint32_t widthDots;
  uint32_t heightDots;
};
BandPageSize StreamPageSize(const JobOutputStream* stream);
