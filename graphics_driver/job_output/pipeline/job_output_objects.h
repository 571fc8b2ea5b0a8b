// The job's output objects: the image store, the colour converter and its
// counter, the spool-file state, the rotation buffer and the compression
// library binding, made when the job output opens and freed at the job end
// or abort; and the job head written when the output starts.
#pragma once

#include "graphics_driver/core/marks/label_info.h"
#include "graphics_driver/core/pdev/pdev_state.h"
#include "graphics_driver/job_output/band_sink.h"

// Frees every object present: -1 when the job user record, the image flag
// or the image store reported failure (on a fax printer: the fax data
// link's discard), else 0.
int FreePageOutputObjects(PdevState* pdev);
// For a PJL job the PJL header (without a job name): 0.
int WriteJobHeader(PdevState* pdev);
// Releases the job user record's name handle: 0, or -1 when the release did
// not report success.
int ReleaseJobUser(PdevState* pdev);
