// The job set-up of the page pipeline: the job's settings, read once at the
// start of the document and again when the job output starts.
#pragma once

#include <cstdint>

#include "graphics_driver/core/pdev/pdev_job_records.h"
#include "graphics_driver/job_output/band_sink.h"

struct PdevState;

// Reads the job's settings into the PDEV's job set-up: 0, or -1 for a
// setting value the job cannot run with (feature level, page mode, colour
// word, duplex, pages per sheet, poster tiles, layout kind).
int ReadJobSetup(PdevState* pdev);
