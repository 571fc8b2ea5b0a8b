// The band surface: the band the driver draws into and the drawing state
// every dot goes through (pen and brush greys, pattern, raster operation,
// monochrome switches, the band's place on the page, its buffer). It is the
// band block of the job's TIFF record, where the outside raster libraries
// read a finished band at its fixed offsets, so handing a band on copies
// nothing.
#pragma once

#include <cstdint>

#include "outside/tiff_job_record.h"

using BandSurface = TiffBandFields;

struct JobOutputStream;

// The raster operation of what is drawn next: polarity 'n' normal (else
// inverted), operation 'o' OR, 'a' AND, 'e' XOR, anything else COPY. 1.
int SetRasterOp(JobOutputStream* stream, char polarity, char operation);
// The pattern index of what is drawn next (see band_engine.h). 1.
int SetDrawImageKind(JobOutputStream* stream, uint32_t kind);
