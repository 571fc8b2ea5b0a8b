// Image packets of the layout escapes (see packet_image.h).
#include "graphics_driver/core/packet_image.h"

#include <algorithm>
#include <cstring>

#include "graphics_driver/core/draw/clip_cache.h"
#include "graphics_driver/core/escape_items.h"
#include "graphics_driver/core/image_store.h"
#include "graphics_driver/core/page_image_output.h"
#include "graphics_driver/core/draw/raster_ops.h"
#include "graphics_driver/core/marks/placement_matrix.h"
#include "platform/gdi/gdi_palette_icon.h"
#include "platform/win/base/win_memory.h"

namespace {

// Null until SetPacketImageCapture installs one; OutputPacketImage then accepts images without
// passing them on.
PacketImageCapture g_capture = nullptr;

constexpr uint32_t kPaletteMaxEntries = 256;

// The entries of an 8-bit image's palette: colours used when 1 to 255, else 256.
uint32_t PaletteEntries(const BYTE* bitmapHeader) {
  // A count of 16 gives 16 entries, while 0, 256 and 5000 all give 256, so a table sized from the
  // result is at most 1024 bytes of RGBQUADs.
  const uint32_t used = ItemU32(bitmapHeader, offsetof(BITMAPINFOHEADER, biClrUsed));
  return used >= 1 && used <= 255 ? used : kPaletteMaxEntries;
}

// Tells CheckImagePacket whether a colour table has to fit as well; JPEG and 24-bit PNG images
// skip that check.
bool IsPaletted(const BYTE* bitmapHeader) {
  return ItemU32(bitmapHeader, offsetof(BITMAPINFOHEADER, biCompression)) == kBiPng &&
         ItemU16(bitmapHeader, offsetof(BITMAPINFOHEADER, biBitCount)) == 8;
}

// The bytes from `offset` to the bound (0 when the offset is past it).
uint32_t RoomFrom(uint32_t offset, uint32_t bound) { return offset < bound ? bound - offset : 0; }

}  // namespace

// Offsets are followed in order, header to item to bitmap header, and each is read only from a
// block that has already been bounded. The bound is written on success alone, so a caller must not
// use it after -4.
int CheckImagePacket(const BYTE* packet, uint32_t cjIn, uint32_t* bound) {
  // The header is checked against the block before its size field is read.
  if (!packet || !bound || cjIn < kPacketHeaderAt + kPacketHeaderBytes) return kPacketOutOfBounds;
  const uint32_t size = ItemU32(packet, 0);
  // The size counts from the packet's start and so includes its own four bytes; 1 to 3 could not
  // even hold the field.
  if (size >= 1 && size <= 3) return kPacketOutOfBounds;
  // The smaller limit wins: a size of 5000 with cjIn 200 gives 200, and a size of 120 gives 120.
  const uint32_t b = size == 0 ? cjIn : std::min(size, cjIn);
  // Needed although cjIn was tested above, because the size field can shrink the bound: a size of
  // 20 leaves less than the 40 bytes the header ends at.
  const BYTE* header = GetBoundedEscapeItem(packet, kPacketHeaderAt, kPacketHeaderBytes, b);
  if (!header) return kPacketOutOfBounds;
  const BYTE* item = GetBoundedEscapeItem(packet, ItemU32(header, kHeaderItemOffset), kItemBytes, b);
  if (!item) return kPacketOutOfBounds;
  const uint32_t bitmapAt = ItemU32(item, kItemBitmapOffset);
  const BYTE* bitmapHeader = GetBoundedEscapeItem(packet, bitmapAt, kBitmapHeaderBytes, b);
  if (!bitmapHeader) return kPacketOutOfBounds;
  // Only a packet's first chunk reads the rest.
  if (ItemU32(header, kHeaderChunkOffset) == 0) {
    const uint32_t clipAt = ItemU32(header, kHeaderClipOffset);
    if (clipAt != 0 && !GetBoundedEscapeItem(packet, clipAt, kClipItemBytes, b)) return kPacketOutOfBounds;
    // One byte is enough here; DrawPacketImage later hands on the room from this offset to the
    // bound as the pixel length.
    if (!GetBoundedEscapeItem(packet, ItemU32(item, kItemPixelOffset), 1, b)) return kPacketOutOfBounds;
    // Summed in 64 bits so that a large offset cannot wrap. With the bitmap header at 72 and 256
    // entries the table ends at 72 + 40 + 1024 = 1136, which must not exceed the bound.
    if (IsPaletted(bitmapHeader) &&
        uint64_t(bitmapAt) + kBitmapHeaderBytes + uint64_t(PaletteEntries(bitmapHeader)) * sizeof(RGBQUAD) > b)
      return kPacketOutOfBounds;
  }
  *bound = b;
  return 0;
}

// Translates FlushPageImage's 0 into 1; a page without images also counts as flushed.
int FlushPageImages(PdevState* pdev) { return FlushPageImage(pdev, 1) == 0 ? 1 : -1; }

// Works with a bound such as CheckImagePacket returns and locates the items again from their
// offsets. Size, angle and format are tested before the chunk offset, so a later chunk with a bad
// item is still refused rather than ignored.
int DrawPacketImage(PdevState* pdev, const BYTE* packet, const BYTE* header, uint32_t bound) {
  if (!pdev || !packet || !header) return -1;
  const BYTE* item = GetBoundedEscapeItem(packet, ItemU32(header, kHeaderItemOffset), kItemBytes, bound);
  if (!item) return kPacketOutOfBounds;
  const uint32_t bitmapAt = ItemU32(item, kItemBitmapOffset);
  const BYTE* bitmapHeader = GetBoundedEscapeItem(packet, bitmapAt, kBitmapHeaderBytes, bound);
  if (!bitmapHeader) return kPacketOutOfBounds;

  // 1. The item's reserved words, the bitmap's size and the turn.
  const uint16_t width = ItemU16(item, kItemWidth), height = ItemU16(item, kItemHeight);
  const int32_t bitmapWidth = int32_t(ItemU32(bitmapHeader, offsetof(BITMAPINFOHEADER, biWidth)));
  // Read as signed, so a negative (top-down) height never equals the item's unsigned 16-bit height
  // and is refused.
  const int32_t bitmapHeight = int32_t(ItemU32(bitmapHeader, offsetof(BITMAPINFOHEADER, biHeight)));
  const uint16_t angle = ItemU16(header, kHeaderAngle);
  if (ItemU16(item, kItemReservedA) != 0 || ItemU16(item, kItemReservedB) != 0 || bitmapWidth != width ||
      bitmapHeight != height || (angle != 0 && angle != 90 && angle != 180 && angle != 270))
    return kPacketRefused;

  // 2. Only JPEG and PNG images are taken.
  const uint32_t compression = ItemU32(bitmapHeader, offsetof(BITMAPINFOHEADER, biCompression));
  if (compression != kBiJpeg && compression != kBiPng) return -1;

  // 3. A later chunk of the packet draws nothing.
  if (ItemU32(header, kHeaderChunkOffset) != 0) return 0;

  // 4. The clip: the packet's rectangle, or the whole logical page after a
  // reset of the clip state.
  RECTL rect{};
  const uint32_t clipAt = ItemU32(header, kHeaderClipOffset);
  if (clipAt != 0) {
    const BYTE* clipItem = GetBoundedEscapeItem(packet, clipAt, kClipItemBytes, bound);
    if (!clipItem) return kPacketOutOfBounds;
    // The clip fields are signed 16-bit values: x = -10 with width 100 gives a rectangle from -10
    // to 90.
    const int32_t x = int16_t(ItemU16(clipItem, 0)), y = int16_t(ItemU16(clipItem, 2));
    rect = RECTL{x, y, x + int16_t(ItemU16(clipItem, 4)), y + int16_t(ItemU16(clipItem, 6))};
  } else {
    if (UpdateClipForRectangle(pdev, nullptr, nullptr) != 1) return -1;
    LayoutInput in;
    if (BuildLayoutInput(&pdev->currentPage, &in) != 0) return -1;
    // Clamped first because casting a float beyond the int32 range is undefined.
    const auto truncated = [](float v) { return int32_t(std::clamp(v, -1.0e9f, 1.0e9f)); };
    // The rectangle starts at 0, 0 and counts both edge dots: a page from 100 to 4900 gives a
    // right edge of 4801.
    rect.right = truncated(in.pageRight) - truncated(in.pageLeft) + 1;
    rect.bottom = truncated(in.pageBottom) - truncated(in.pageTop) + 1;
  }
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = rect;
  if (UpdateClipForRectangle(pdev, &clip, nullptr) != 1) return -1;

  // 5. The item's raster operation.
  if (SelectRasterOp(pdev->imageStore, kRopThreeOperand, ItemU16(item, kItemRopCode)) != 0) return -1;

  // 6. The image's description.
  const uint32_t pixelAt = ItemU32(item, kItemPixelOffset);
  const BYTE* pixels = GetBoundedEscapeItem(packet, pixelAt, 1, bound);
  if (!pixels) return kPacketOutOfBounds;
  // Cannot wrap, since the bitmap header in front of the table was found within the bound.
  const uint32_t tableAt = bitmapAt + kBitmapHeaderBytes;
  return DescribePacketImage(pdev, item, bitmapHeader, RoomFrom(tableAt, bound), pixels, RoomFrom(pixelAt, bound),
                             ItemU32(header, kHeaderTotal), angle) == 0
             ? 0
             : -1;
}

// Failures after the allocation are collected in r instead of returning, so the descriptor and
// palette are freed at one exit.
int DescribePacketImage(PdevState* pdev, const BYTE* item, const BYTE* bitmapHeader, uint32_t colourTableBytes,
                        const BYTE* pixels, uint32_t pixelBytes, uint32_t totalSize, uint32_t angle) {
  if (!item || !bitmapHeader) return -1;
  // Zeroed memory leaves the palette pointer null for formats without one, which the release at
  // the end relies on.
  auto* d = static_cast<PacketImageDescriptor*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(PacketImageDescriptor)));
  if (!d) return -1;
  d->x = ItemU16(item, kItemDestX);
  d->y = ItemU16(item, kItemDestY);
  d->width = ItemU16(item, kItemWidth);
  d->height = ItemU16(item, kItemHeight);

  // 1. The scale from the destination to the image.
  const uint16_t destWidth = ItemU16(item, kItemDestWidth), destHeight = ItemU16(item, kItemDestHeight);
  float sx = 1, sy = 1;
  // A zero in either destination side leaves both axes at scale 1 and avoids the division.
  // Otherwise an image 200 wide on a destination 100 wide gives sx = 2.
  if (destWidth != 0 && destHeight != 0) {
    sx = float(d->width) / float(destWidth);
    sy = float(d->height) / float(destHeight);
  }
  // 2. The placement of the turn.
  const float w = d->width, h = d->height;
  // The offsets bring negated axes back into the image. At 180 degrees with w = 200 and sx = 2, x
  // = 0 maps to 200 and x = 100 to 0.
  const float byAngle[4][6] = {
      {sx, 0, 0, sy, 0, 0}, {0, -sy, sx, 0, 0, h}, {-sx, 0, 0, -sy, w, h}, {0, sy, -sx, 0, w, 0}};
  int r = 0;
  // The angle indexes a table of four, so 45 and 360 must both fail here.
  if (angle % 90 != 0 || angle > 270) r = -1;
  else std::memcpy(d->placement, byAngle[angle / 90], sizeof d->placement);

  // 3. The format, and the palette of an 8-bit PNG.
  const uint32_t compression = ItemU32(bitmapHeader, offsetof(BITMAPINFOHEADER, biCompression));
  const uint16_t bitCount = ItemU16(bitmapHeader, offsetof(BITMAPINFOHEADER, biBitCount));
  const uint16_t fixedFormat[4] = {1, 2, 1, 8};
  std::memcpy(d->fixedFormat, fixedFormat, sizeof fixedFormat);
  if (compression == kBiJpeg) {
    d->bits = 4;
    d->format = 5;
  } else if (compression == kBiPng && bitCount == 24) {
    d->bits = 8;
    d->format = 4;
  } else if (compression == kBiPng && bitCount == 8) {
    d->bits = 8;
    d->format = 11;
    const uint32_t entries = PaletteEntries(bitmapHeader);
    // Tested before the palette is allocated; a short table then leaves the pointer null and
    // nothing is copied.
    if (uint64_t(entries) * sizeof(RGBQUAD) > colourTableBytes) r = -1;
    BYTE* palette = r == 0 ? static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, entries * 3)) : nullptr;
    if (!palette) r = -1;
    else {
      const BYTE* quads = bitmapHeader + kBitmapHeaderBytes;
      // Drops the fourth byte of each RGBQUAD and keeps the order blue, green, red.
      for (uint32_t i = 0; i < entries; ++i) std::memcpy(palette + 3 * i, quads + 4 * i, 3);
      d->palette = palette;
      d->paletteEntries = uint16_t(entries);
      d->paletteBytes = entries * 3;
    }
  } else {
    r = -1;
  }
  d->totalSize = totalSize;

  // 4. The hook takes the descriptor; it and the palette go afterwards.
  if (r == 0) r = OutputPacketImage(pdev, d, pixels, pixelBytes) == 0 ? 0 : -1;
  if (d->palette) GlobalFree(d->palette);
  GlobalFree(d);
  return r;
}

// The descriptor and its palette are freed as soon as this returns to DescribePacketImage, so a
// capture must copy what it wants to keep.
int OutputPacketImage(PdevState*, const PacketImageDescriptor* descriptor, const BYTE* pixels, uint32_t pixelBytes) {
  if (g_capture && descriptor) g_capture(*descriptor, pixels, pixelBytes);
  return 0;
}

// Passing null removes the capture.
void SetPacketImageCapture(PacketImageCapture capture) { g_capture = capture; }
