// The bands a page is drawn in: as many rows of the page as fit in the largest
// block the process can allocate, up to the whole page.
#pragma once

#include <cstdint>
#include "graphics_driver/job_output/band_sink.h"
