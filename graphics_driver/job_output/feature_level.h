// The printer's feature level (printer setting 1308): later levels of the
// printer take more of the driver's features.
#pragma once

#include "graphics_driver/core/pdev/pdev_state.h"
#include "graphics_driver/job_output/band_sink.h"

// The feature level the job runs at: setting 1308 brought into
// 0x01010501..0x01020001 (0x01010501 when it cannot be read).
uint32_t GetFeatureLevel(const PdevState* pdev);
