// The spool-file state (see spool_file_state.h).
#include "graphics_driver/core/spool/spool_file_state.h"
#include "graphics_driver/job_output/band_sink.h"

#include "platform/win/base/win_memory.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"

// Both results are stored only after every step has succeeded, so on failure the caller's pointers
// keep their old values.
int CreateSpoolFileState(SpoolFileState** state, PageImageList** list, const WorkingDevMode* settings,
                         HMODULE resourceModule) {
  if (!state || !list || !settings) return -1;
  auto* made = static_cast<SpoolFileState*>(GlobalAlloc(GPTR, sizeof(SpoolFileState)));
  if (!made) return -2;
  if (ResetTempFile(&made->tempFile, 0, resourceModule) != 0) {
    GlobalFree(made);
    return -1;
  }
  switch (GetSettingInt(settings, nullptr, setting_id::kImageBitsCode)) {
    case 1: made->pixelPacking = 8; break;
    case 2: made->pixelPacking = 4; break;
    default: made->pixelPacking = 1; break;
  }
  // Zeroed memory is already an empty list: count 0, first and last null.
  auto* head = static_cast<PageImageList*>(GlobalAlloc(GPTR, sizeof(PageImageList)));
  if (!head) {
    GlobalFree(made);
    return -2;
  }
  *state = made;
  *list = head;
  return 0;
}

// Either pointer may hold null, and both are null afterwards, so a second call does nothing.
int FreeSpoolFileState(SpoolFileState** state, PageImageList** list) {
  if (!state || !list) return -1;
  if (*state) {
    // The temp file object lies inside the state, so the file must be deleted before the state is
    // freed.
    if ((*state)->tempFile.open) DeleteTempFile(&(*state)->tempFile);
    GlobalFree(*state);
    *state = nullptr;
  }
  if (*list) {
    // This also frees the list head.
    FreePageImageList(*list);
    *list = nullptr;
  }
  return 0;
}
