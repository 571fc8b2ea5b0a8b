// The band steps behind DrvStartBanding and DrvNextBand: each finished band
// goes through the page TIFF step, each finished page and the job's end
// through the page TIFF, multi-page and stream steps.
#pragma once

#include "graphics_driver/core/pdev/pdev_state.h"
#include "platform/gdi/ddi_types.h"
#include "graphics_driver/job_output/band_sink.h"

// Releases what a job leaves of its TIFF output; called at every job end and
// abort.
void CleanUpTiffOutput(PdevState* pdev);
