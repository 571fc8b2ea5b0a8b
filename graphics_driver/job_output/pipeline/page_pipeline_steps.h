// The page pipeline's steps that the band code runs: opening the logical page
// at a page's first band, and putting the job in error when a page step fails.
#pragma once

#include "graphics_driver/core/pdev/pdev_state.h"
#include "graphics_driver/job_output/band_sink.h"

// Marks the job in error and closes its output.
int AbortJobPipeline(PdevState* pdev);
