// The save file of a job saved to a file: its name, built at the start of the
// job output from the save folder, the base name and a free number where
// asked, with the questions when the file exists; and the process-wide output
// abort state that makes the write routes drop a job.
#pragma once

#include "graphics_driver/core/pdev/pdev_state.h"
#include "graphics_driver/job_output/band_sink.h"

// 1 when the name was built or the job dropped (the abort state -1); 0 when
// the name does not fit its 260 bytes or cannot be converted back.
int BuildSaveFileName(PdevState* pdev);
// Appends "-%03d" with the number after the highest one in use, and the
// extension, to the ANSI `name` of `size` bytes: 1, or 0 when 999 is taken or
// the result does not fit.
int FindFreeNumberedName(char* name, size_t size, const char* extension);
// Copies the current job's save file name (260 characters with terminator).
void CopyLastSaveFileName(WCHAR* buffer);
// Where each file gets a number of its own ("Add a number"), makes the job's
// save file, empty, before the job's bytes take its place; another job that took the name
// meanwhile (printing at the same time) moves this one to the next free
// number, and the save file name with it. 1 when the job may write its file
// (at once where no number is asked), 0 when no name can be had.
int ClaimSaveFile();
