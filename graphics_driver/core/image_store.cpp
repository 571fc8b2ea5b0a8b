// The image store (see image_store.h).
#include "graphics_driver/core/image_store.h"

#include <cstring>

#include "graphics_driver/core/draw/band_engine.h"
#include "graphics_driver/core/bit_block_transfer.h"
#include "graphics_driver/core/draw/raster_ops.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "settings/access/setting_access.h"
#include "graphics_driver/job_output/band_sink.h"
#include "settings/access/setting_names.h"

namespace {

// The attribute fields of a fresh state: none of them is set.
void ResetCache(GraphicsStateCache* cache) {
  // All-zero bytes stand for "no transform yet": SetPageTransform compares bits, so the next
  // transform with any nonzero byte counts as a change. The cache mode, the output values and the
  // pending block are left as they are.
  std::memset(&cache->transform, 0, sizeof cache->transform);
  if (cache->attributeBuffer) {
    GlobalFree(cache->attributeBuffer);
    cache->attributeBuffer = nullptr;
  }
  std::memset(cache->attributes, 0, sizeof cache->attributes);
}

// Red, green and blue of a colour of the kind.
void ColourBytes(uint32_t kind, const BYTE* colour, BYTE* red, BYTE* green, BYTE* blue) {
  // A kind other than kColourGrey is read as three bytes, so the caller's buffer must hold that
  // many: bytes 10, 20, 30 give red 30, green 20, blue 10.
  if (kind == kColourGrey) {
    *red = *green = *blue = colour[0];
    return;
  }
  *blue = colour[0];
  *green = colour[1];
  *red = colour[2];
}

// One observer for the whole driver, not one per store: it sees the transforms of every
// ImageStore.
PageTransformObserver g_transformObserver = nullptr;

// A store without a hook falls back to NoOperation, and any nonzero answer of a hook becomes -1.
int Emit(const ImageStore* store) { return (store->emit ? store->emit : NoOperation)() == 0 ? 0 : -1; }

}  // namespace

int NoOperation() { return 0; }

ImageStore* CreateImageStore(const PdevState* pdev, uint32_t poolSize) {
  if (!pdev) return nullptr;
  // Whatever part was made goes with the holder when a later part fails.
  pk::OwnedRecord<ImageStore, FreeImageStore> store(pk::GlobalNew<ImageStore>().release());
  if (!store) return nullptr;
  store->modeA = store->modeB = 1;
  // Borrowed from the PDEV: FreeImageStore leaves the stream alone, so it must outlive the store's
  // drawing calls.
  store->stream = pdev->jobOutput;
  store->extendedLevel = HasFeatureLevel(pdev, kExtendedFeatureLevel);
  store->poolSize = poolSize;
  store->emit = NoOperation;
  store->stateCache = pk::GlobalNew<GraphicsStateCache>().release();
  if (!store->stateCache) return nullptr;
  store->stateCache->cacheMode = 1;
  if (poolSize != 0) {
    // The pool counts as active once it exists; a failure here returns null and the holder frees
    // the store and its state cache.
    if (CreateMemoryPool(&store->pool, poolSize) != kPoolOk) return nullptr;
    store->poolActive = 1;
  }
  store->featureLevel =
      static_cast<uint32_t>(GetSettingInt(&pdev->devmode, pdev->printerSettings, setting_id::kFeatureLevel));
  return store.release();
}

int FreeImageStore(ImageStore* store) {
  if (!store) return 0;
  if (store->pool) DestroyMemoryPool(store->pool);
  if (store->stateCache) {
    // The attribute buffer is reached through the state cache, so it has to be freed before it.
    if (store->stateCache->attributeBuffer) GlobalFree(store->stateCache->attributeBuffer);
    GlobalFree(store->stateCache);
  }
  GlobalFree(store);
  return 0;
}

int ResetImageStore(ImageStore* store) {
  if (!store) return -1;
  int result = 0;
  if (store->modeB == 1) {
    if (store->poolActive) {
      DestroyMemoryPool(store->pool);
      // Cleared before the new pool is tried: if that fails, AllocFromStorePool answers -1 and
      // FreeImageStore has no stale pool to destroy. Later resets then skip this block, as
      // poolActive stays 0.
      store->pool = nullptr;
      store->poolActive = 0;
      if (CreateMemoryPool(&store->pool, store->poolSize) == kPoolOk) store->poolActive = 1;
      else result = -1;
    }
    ClearPendingState(store);
  }
  // Runs for every mode B and also after a failed pool, so the next page starts without the old
  // transform in either case.
  if (store->stateCache) ResetCache(store->stateCache);
  return result;
}

void SetStoreModes(ImageStore* store, uint32_t a, uint32_t b) {
  if (!store) return;
  store->modeA = a;
  store->modeB = b;
}

int ClearPendingState(ImageStore* store) {
  if (!store || !store->stateCache) return -1;
  std::memset(&store->stateCache->pending, 0, sizeof store->stateCache->pending);
  return 0;
}

int SetStateCacheMode(ImageStore* store, uint32_t mode) {
  if (!store || !store->stateCache) return -1;
  const uint32_t previous = store->stateCache->cacheMode;
  // The cached transform survives the switch. SetPageTransform stores it in mode 0 too, so after
  // returning to a nonzero mode the comparison is with the latest one stored.
  store->stateCache->cacheMode = mode;
  return static_cast<int>(previous);
}

int SetPageTransform(ImageStore* store, const PageTransform* matrix) {
  if (!store || !store->stateCache || !matrix) return -1;
  GraphicsStateCache* cache = store->stateCache;
  // By the bits sent, not by value: -0 and +0 are sent as different bytes.
  if (cache->cacheMode != 0 &&
      std::memcmp(&cache->transform, matrix, sizeof *matrix) == 0)  // NOLINT(bugprone-suspicious-memory-comparison)
    return 0;
  // A transform that could not be sent is not cached, so the next one is sent.
  if (Emit(store) != 0) return -1;
  std::memcpy(&cache->transform, matrix, sizeof *matrix);
  // Reached for transforms that were emitted: a repeat has returned above, and UpdatePageTransform
  // does not call the observer.
  if (g_transformObserver) g_transformObserver(matrix);
  return 0;
}

void SetPageTransformObserver(PageTransformObserver observer) { g_transformObserver = observer; }

int UpdatePageTransform(ImageStore* store, const PageTransform* matrix) {
  if (!store || !store->stateCache || !matrix) return -1;
  // While the cache mode is nonzero, a following SetPageTransform with the same bits returns 0
  // without emitting, so the output must already be in this state.
  std::memcpy(&store->stateCache->transform, matrix, sizeof *matrix);
  return 0;
}

int FlushPageState(ImageStore* store) {
  if (!store) return -1;
  return Emit(store);
}

int PoolActive(const ImageStore* store) { return store ? static_cast<int>(store->poolActive) : 0; }

int64_t AllocFromStorePool(ImageStore* store, int16_t tagB, int16_t tagA, uint8_t tagC, uint32_t* record, uint32_t n,
                           bool take) {
  if (!store || !store->poolActive || !store->pool) return -1;
  uint64_t offset = 0;
  uint32_t unused = 0;
  // A caller that needs no record may pass null, and the pool writes to a local instead.
  // DrawGlyphsPoolLimited does so with take false, to learn whether a glyph of n bytes would fit.
  if (AllocFromPool(store->pool, tagB, tagA, tagC, &offset, record ? record : &unused, n, take) != kPoolOk) return -1;
  return static_cast<int64_t>(offset);
}

int GetPageTransform(const ImageStore* store, PageTransform* out) {
  if (!store || !store->stateCache || !out) return -1;
  std::memcpy(out, &store->stateCache->transform, sizeof *out);
  return 0;
}

int GetImageOutputValues(const ImageStore* store, BYTE* value1, DWORD* value2) {
  if (!store || !store->stateCache || !value1 || !value2) return -1;
  *value1 = static_cast<BYTE>(store->stateCache->outputValue1);
  *value2 = store->stateCache->outputValue2;
  return 0;
}

int SelectRasterOp(ImageStore* store, uint32_t type, uint32_t code) {
  if (!store) return -1;
  return MapRasterOp(store->stream, type, code) == 0 ? 0 : -1;
}

int SetSolidColor(ImageStore* store, uint32_t, uint32_t kind, const BYTE* colour) {
  if (!store || !store->stream || !colour) return -1;
  BYTE red, green, blue;
  ColourBytes(kind, colour, &red, &green, &blue);
  // The colour goes straight to the stream, past the state cache and the emit hook, so
  // ResetImageStore does not undo it.
  SetForegroundGrey(store->stream, red, green, blue);
  return 0;
}

int SetHatchBackground(ImageStore* store, uint32_t, uint32_t kind, uint32_t, const BYTE* colour) {
  if (!store || !store->stream || !colour) return -1;
  BYTE red, green, blue;
  ColourBytes(kind, colour, &red, &green, &blue);
  SetBackgroundGrey(store->stream, red, green, blue);
  return 0;
}

int FillStoreRect(ImageStore* store, const RECTL* rect) {
  if (!store || !store->stream || !rect) return -1;
  // The corners are passed on unordered and unclipped. A rectangle 10, 5, 30, 8 (left, top, right,
  // bottom) fills rows 5, 6 and 7, each 20 dots wide from column 10.
  FillRectSpans(store->stream, POINTL{rect->left, rect->top}, POINTL{rect->right, rect->bottom});
  return 0;
}
