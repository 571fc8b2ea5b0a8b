// Whether a block of global memory could be had now, without taking one.
#pragma once

#include "platform/win/base/win_types.h"

extern "C" {
// Whether GlobalAlloc could give a block of `dwBytes` now: the allocation
// seams decide as for GlobalAlloc (the question counts as an allocation),
// then the system lends the address space and takes it back untouched. (A
// block taken and freed costs the sanitizers the poisoning of its shadow
// twice and a place in their quarantine.) FALSE sets ERROR_NOT_ENOUGH_MEMORY.
PKAPI BOOL PkGlobalBlockAvailable(SIZE_T dwBytes);
}
