// Logical palettes and icons: each kept in a process-wide table under a
// handle number that is never reused.
#include "platform/gdi/gdi_palette_icon.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win/base/win_error.h"

namespace {

// Copies palette entries and icon bits out of the caller's memory into two tables, and hands back
// numbers cast to handles. Every lookup goes through the one table set and its lock, so a handle
// is never dereferenced and an unknown one is simply not found. Palettes and icons draw their
// numbers from the same counter, so no number names both. An icon marked shared outlives
// DestroyIcon and is left out of the live count.
struct Icon {
  int width = 0;
  int height = 0;
  BYTE planes = 0;
  BYTE bitsPerPixel = 0;
  std::vector<BYTE> mask;
  std::vector<BYTE> colour;
  bool shared = false;
};

// The one lock guards both maps. It is not recursive, so a function holding it must not call
// another here that takes it.
struct Objects {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::vector<PALETTEENTRY>> palettes;
  std::unordered_map<uintptr_t, Icon> icons;
};

Objects& objects() {
  // Built on first use, so it is ready even for calls made while other globals are being
  // initialised.
  static Objects o;
  return o;
}

constexpr WORD kPaletteVersion = 0x300;

}  // namespace

extern "C" {

HPALETTE CreatePalette(const LOGPALETTE* plpal) {
  if (!plpal || plpal->palVersion != kPaletteVersion || plpal->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    // Copied before the lock is taken; the array must really hold palNumEntries entries.
    std::vector<PALETTEENTRY> entries(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    std::lock_guard<std::mutex> g(objects().lock);
    uintptr_t h = pk::gdi::NewObjectHandle();
    objects().palettes[h] = std::move(entries);
    return reinterpret_cast<HPALETTE>(h);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

UINT GetPaletteEntries(HPALETTE hpal, UINT iStartIndex, UINT nEntries, PALETTEENTRY* pPalEntries) {
  std::lock_guard<std::mutex> g(objects().lock);
  auto it = objects().palettes.find(reinterpret_cast<uintptr_t>(hpal));
  if (it == objects().palettes.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const std::vector<PALETTEENTRY>& entries = it->second;
  // Without a buffer the answer is the palette's full size, whatever the start index and count.
  if (!pPalEntries) return static_cast<UINT>(entries.size());
  if (iStartIndex >= entries.size()) return 0;
  // Cut to what is left: 20 entries asked from index 10 of a 16-entry palette give 6.
  UINT n = static_cast<UINT>(std::min<size_t>(nEntries, entries.size() - iStartIndex));
  for (UINT k = 0; k < n; ++k) pPalEntries[k] = entries[iStartIndex + k];
  return n;
}

HICON CreateIcon(HINSTANCE, int nWidth, int nHeight, BYTE cPlanes, BYTE cBitsPixel, const BYTE* lpbANDbits,
                 const BYTE* lpbXORbits) {
  if (nWidth <= 0 || nHeight <= 0 || nWidth > 256 || nHeight > 256 || cPlanes == 0 || cBitsPixel == 0 ||
      cBitsPixel > 32 || !lpbANDbits || !lpbXORbits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    Icon icon;
    icon.width = nWidth;
    icon.height = nHeight;
    icon.planes = cPlanes;
    icon.bitsPerPixel = cBitsPixel;
    // Rows of both bit arrays are padded to 16 bits.
    size_t maskRow = ((static_cast<size_t>(nWidth) + 15) / 16) * 2;
    // A row 17 pixels wide at 4 bits and one plane has 68 bits, which round up to five 16-bit
    // words, 10 bytes; its mask row takes 4. The caller's arrays must hold these row sizes times
    // the height.
    size_t colourRow = ((static_cast<size_t>(nWidth) * cBitsPixel * cPlanes + 15) / 16) * 2;
    icon.mask.assign(lpbANDbits, lpbANDbits + maskRow * nHeight);
    icon.colour.assign(lpbXORbits, lpbXORbits + colourRow * nHeight);
    std::lock_guard<std::mutex> g(objects().lock);
    uintptr_t h = pk::gdi::NewObjectHandle();
    objects().icons[h] = std::move(icon);
    return reinterpret_cast<HICON>(h);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL DestroyIcon(HICON hIcon) {
  std::lock_guard<std::mutex> g(objects().lock);
  auto it = objects().icons.find(reinterpret_cast<uintptr_t>(hIcon));
  // Destroying a shared icon reports success but keeps it, so other holders of the handle can go
  // on using it.
  if (it != objects().icons.end() && it->second.shared) return TRUE;
  if (objects().icons.erase(reinterpret_cast<uintptr_t>(hIcon))) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

}  // extern "C"

namespace pk::seams {

SIZE_T LivePalettes() {
  std::lock_guard<std::mutex> g(objects().lock);
  return objects().palettes.size();
}

SIZE_T LiveIcons() {
  std::lock_guard<std::mutex> g(objects().lock);
  SIZE_T n = 0;
  // Shared icons stay in the table for good, so counting them would look like a leak.
  for (const auto& [h, icon] : objects().icons) n += icon.shared ? 0 : 1;
  return n;
}

bool ReadIconBits(HICON icon, IconBits* bits) {
  std::lock_guard<std::mutex> g(objects().lock);
  auto it = objects().icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == objects().icons.end() || !bits) return false;
  const Icon& i = it->second;
  bits->width = i.width;
  bits->height = i.height;
  bits->planes = i.planes;
  bits->bitsPerPixel = i.bitsPerPixel;
  bits->mask = i.mask;
  bits->colour = i.colour;
  return true;
}

}  // namespace pk::seams

namespace pk::gdi {

uintptr_t NewObjectHandle() {
  // Atomic, so a number can be drawn with or without the table lock held.
  static std::atomic<uintptr_t> next{0x7000};
  return next++;
}

// There is no way back: nothing clears the mark, and an unknown handle is ignored.
void MarkIconShared(HICON icon) {
  std::lock_guard<std::mutex> g(objects().lock);
  auto it = objects().icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it != objects().icons.end()) it->second.shared = true;
}

// Gives the total colour depth, bits times planes: 4 planes of 1 bit report 4, whereas
// ReadIconBits reports the two apart. The output pointers are written unchecked and must not be
// null.
bool IconData(HICON icon, int* width, int* height, int* bitsPerPixel, std::vector<BYTE>* mask,
              std::vector<BYTE>* colour) {
  std::lock_guard<std::mutex> g(objects().lock);
  auto it = objects().icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == objects().icons.end()) return false;
  *width = it->second.width;
  *height = it->second.height;
  *bitsPerPixel = it->second.bitsPerPixel * it->second.planes;
  *mask = it->second.mask;
  *colour = it->second.colour;
  return true;
}

// Returns false for a handle that is no palette and leaves the last error untouched, so a caller
// can go on to try other kinds of object.
bool DeletePalette(HGDIOBJ ho) {
  std::lock_guard<std::mutex> g(objects().lock);
  return objects().palettes.erase(reinterpret_cast<uintptr_t>(ho)) != 0;
}

}  // namespace pk::gdi
