// Merging one sheet's changes to the printer settings block (see
// settings_block_merge.h).
#include "settings/store/settings_block_merge.h"

#include <algorithm>
#include <cstring>

#include "settings/access/devmode_layout.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_table.h"

namespace {

// The bytes of one field in the three blocks.
struct Field {
  size_t offset;
  size_t size;
};

bool Differs(const BYTE* a, const BYTE* b, const Field& f) {
  return std::memcmp(a + f.offset, b + f.offset, f.size) != 0;
}

// The bytes a descriptor names, or a size of 0 when it names none inside the block.
Field FieldOf(const SettingDescriptor& d) {
  UINT size = d.maxSize;
  if (size == 0 && !GetValueTypeSize(d.id, d.valueType, &size)) size = 0;
  if (d.offset >= kPrinterSettingsBlockSize || size > kPrinterSettingsBlockSize - d.offset) return {0, 0};
  return {static_cast<size_t>(d.offset), size};
}

uint32_t Word(const BYTE* block, size_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, block + offset, 4);
  return v;
}

// One flag: the bit under `mask` of the flag word.
void MergeFlag(const BYTE* base, const BYTE* ours, BYTE* stored, size_t offset, uint32_t mask, SettingId id,
               std::vector<SettingId>* overridden) {
  const uint32_t was = Word(base, offset) & mask, mine = Word(ours, offset) & mask;
  uint32_t now = Word(stored, offset);
  if (mine == was) return;
  if ((now & mask) != was && (now & mask) != mine && overridden) overridden->push_back(id);
  now = (now & ~mask) | mine;
  std::memcpy(stored + offset, &now, 4);
}

}  // namespace

void MergeSettingsBlockChanges(const BYTE* base, const BYTE* ours, BYTE* stored, std::vector<SettingId>* overridden) {
  std::vector<bool> named(kPrinterSettingsBlockSize, false);
  for (const SettingIdRange* range = kSettingIdRanges; range->descriptors != nullptr; ++range) {
    if (range->block != kSettingBlockPrinter) continue;
    for (const SettingDescriptor* d = range->descriptors; d->id != 0; ++d) {
      const Field f = FieldOf(*d);
      if (f.size == 0) continue;
      std::fill_n(named.begin() + static_cast<std::ptrdiff_t>(f.offset), f.size, true);
      uint32_t mask = 0;
      if (IsSettingFlagId(d->id)) {
        if (f.size == 4 && GetSettingFlagMask(d->id, &mask))
          MergeFlag(base, ours, stored, f.offset, mask, d->id, overridden);
        continue;
      }
      if (!Differs(base, ours, f)) continue;
      if (Differs(base, stored, f) && Differs(ours, stored, f) && overridden) overridden->push_back(d->id);
      std::memcpy(stored + f.offset, ours + f.offset, f.size);
    }
  }
  // Bytes no setting names (the block's head, its reserved space) go over
  // one by one.
  for (size_t k = 0; k < kPrinterSettingsBlockSize; ++k)
    if (!named[k] && ours[k] != base[k]) stored[k] = ours[k];
}
