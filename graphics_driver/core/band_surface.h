// The band surface: the band the driver draws into and the drawing state
// every dot goes through (pen and brush greys, pattern, raster operation,
// monochrome switches, the band's place on the page, its buffer). It is the
// band block of the job's TIFF record, where the outside raster libraries
// read a finished band at its fixed offsets, so handing a band on copies
// nothing.
#pragma once

#include "outside/tiff_job_record.h"

using BandSurface = TiffBandFields;
