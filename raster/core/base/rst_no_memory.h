// The report of a block a node could not have.
#pragma once

// Reports a block that could not be had at `where`: past the context's
// max_allocation, named by that limit and the bytes asked (the largest such
// refusal by rst_malloc, rst_calloc or rst_may_allocate on this thread since
// the last report or hook arming), otherwise as memory run out. For a node
// that allocates as it is built and reports once it is whole.
void rst_report_no_memory(const char* where);
