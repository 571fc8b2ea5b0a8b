// The driver-wide glyph-set cache (see glyph_set_cache.h).
#include "graphics_driver/core/fonts/glyph_set_cache.h"

#include "platform/gdi/eng_services.h"
#include "platform/win/base/win_memory.h"

namespace {

CRITICAL_SECTION gGlyphSetLock;
FD_GLYPHSET* gDefaultGlyphSet = nullptr;
// The device fonts' glyph set of character set 0x80 (code 17 of resource 6).
GlyphSetCacheRow gResourceRow = {6, 17, nullptr};

}  // namespace

int InitGlyphSetCache() {
  // The lock is made first and stays when the glyph set cannot be computed, so
  // ReleaseGlyphSetCache is valid after a 0 answer too. It must not run before this function, nor
  // twice, since it enters the lock it later deletes.
  InitializeCriticalSection(&gGlyphSetLock);
  gDefaultGlyphSet = EngComputeGlyphSet(0, 0, 256);
  return gDefaultGlyphSet ? 1 : 0;
}

void ReleaseGlyphSetCache() {
  EnterCriticalSection(&gGlyphSetLock);
  if (gResourceRow.glyphSet) GlobalFree(gResourceRow.glyphSet);
  gResourceRow.glyphSet = nullptr;
  if (gDefaultGlyphSet) GlobalFree(gDefaultGlyphSet);
  gDefaultGlyphSet = nullptr;
  LeaveCriticalSection(&gGlyphSetLock);
  DeleteCriticalSection(&gGlyphSetLock);
}

FD_GLYPHSET* GetDefaultGlyphSet() { return gDefaultGlyphSet; }

CRITICAL_SECTION* GetGlyphSetLock() { return &gGlyphSetLock; }

// Hands out the row without taking the lock: a caller that tests or fills glyphSet holds
// GetGlyphSetLock() meanwhile.
GlyphSetCacheRow* GetResourceGlyphSetRow() { return &gResourceRow; }
