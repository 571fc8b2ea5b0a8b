// The page record of the page pipeline: the logical page's paper, the sheet's
// paper and the job's layout fields, as one fixed layout (the logical block
// is stored with every spooled page, and booklet and poster code copy the
// record together with the paper-margin record that follows it in the PDEV).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics_driver/core/pdev/pdev_job_records.h"

// Zeroes the 152-byte unit that starts at the record (the PDEV's currentPage
// and paperMargins): 0, or -1 without a record.
int ClearPageRecordArea(PageLayoutRecord* record);
