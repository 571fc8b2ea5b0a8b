// The job output's headers behind the calls the driver's core makes (the
// core itself includes band_sink.h alone, which declares them): the band
// steps, the page pipeline and the job's output objects, the memory pool,
// the output abort state, the stream and the job user record.
#pragma once

#include "graphics_driver/job_output/pipeline/band_steps.h"
#include "graphics_driver/job_output/bands.h"
#include "graphics_driver/job_output/pipeline/job_output_objects.h"
#include "graphics_driver/job_output/pipeline/page_pipeline.h"
#include "graphics_driver/job_output/pipeline/job_output_stream.h"
#include "graphics_driver/job_output/memory_pool.h"
#include "graphics_driver/job_output/pipeline/pjl_job_stream.h"
#include "graphics_driver/job_output/save_file_name.h"
