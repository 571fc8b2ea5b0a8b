// The page colour set: the few distinct colours a page draws, kept while
// there are no more of them than the job allows, so that a page of one or two
// colours can be told apart from a full-colour page. The set is part of the
// PDEV's pipeline block and of every spooled page record.
#pragma once

#include <cstdint>

#include "graphics_driver/core/pdev/pdev_job_records.h"
#include "platform/win/base/win_types.h"
#include "graphics_driver/job_output/band_sink.h"

// Empties the set (every entry white) and sets its parameters: 0, or -1 for
// a limit above 15.
int InitPageColorSet(PageColorSet* set, uint32_t on, uint16_t limit, uint32_t countsWhite);
// Adds one 0xRRGGBB colour: 0, or -1 without a set or for a countsWhite other
// than 0 and 1. A colour past the limit turns the set off.
int AddPageColor(PageColorSet* set, uint32_t colour);
// Adds the first count colours of `from` to `into` one by one while `into`
// is on: 0, or -1 for a missing set or a failing add.
int MergePageColorSet(PageColorSet* into, const PageColorSet* from);
