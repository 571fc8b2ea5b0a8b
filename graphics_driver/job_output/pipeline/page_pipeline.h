// The page pipeline: the driver's job and page state machine between the
// document entry points and the job output. It reads the job set-up, keeps
// the pipeline flags and page counters, separates logical pages (what the
// application draws between DrvStartPage and DrvSendPage) from physical
// pages (sheet faces), decides white back faces, and drives the page spool.
// Every step answers 0 or -1.
#pragma once

#include "graphics_driver/core/pdev/pdev_state.h"
#include "graphics_driver/job_output/pipeline/page_pipeline_steps.h"
#include "graphics_driver/job_output/band_sink.h"

// Steps inside the pipeline, offered for the tests.
int StartPhysicalPage(PdevState* pdev);
int EndLogicalPage(PdevState* pdev);
int EndPhysicalPage(PdevState* pdev);
int SkipBackFace(PdevState* pdev, int force);
int NeedsBlankBackFace(PdevState* pdev, int kind);
int ReplaySpooledJob(PdevState* pdev);
int ResetPageState(PdevState* pdev, int force);
