// The application layout escapes (see layout_escapes.h).
#include "graphics_driver/core/layout_escapes.h"

#include <cstring>

#include "graphics_driver/core/colour_detection.h"
#include "graphics_driver/core/escape_items.h"
#include "platform/win/win_devmode.h"
#include "graphics_driver/core/escape_features.h"
#include "graphics_driver/core/packet_image.h"
#include "graphics_driver/job_output/band_sink.h"
#include "settings/access/setting_names.h"

namespace {

// Answers four application escapes that change the layout of the job or put images on its page.
// HandleLayoutEscape picks one handler by escape code, and the handlers share the LayoutOverride
// record in the PDEV's pipeline. LayoutMode sets the record's enabled flag, which has to be on
// before the other three do their work; each of those also needs its feature to be found by
// FindEscapeFeature. Image packets arrive in chunks, so the record carries the running packet's
// id, total and byte count from one call to the next.
constexpr uint16_t kPacketCounterLast = 0x3FFF;

void PutU16(void* out, uint32_t at, uint16_t v) { std::memcpy(static_cast<BYTE*>(out) + at, &v, sizeof v); }
void PutU32(void* out, uint32_t at, uint32_t v) { std::memcpy(static_cast<BYTE*>(out) + at, &v, sizeof v); }

bool Offers(const PdevState* pdev, uint16_t feature) { return FindEscapeFeature(pdev, feature, nullptr) == 0; }

// The 8-byte command block of 0x1071 and 0x1074: -4 when it is short or its
// size field is not 8.
int ReadCommandBlock(ULONG cjIn, const void* pvIn, uint16_t* command, uint16_t* argument) {
  const auto* in = static_cast<const BYTE*>(pvIn);
  // The length is tested first, so the size field is not read from a block shorter than 8 bytes.
  if (cjIn < kLayoutBlockBytes || ItemU32(in, 0) != kLayoutBlockBytes) return -4;
  *command = ItemU16(in, 4);
  *argument = ItemU16(in, 6);
  return 0;
}

// Does not look at the enabled flag, so features can be queried and the driver identified before
// the mode is switched on.
int LayoutMode(PdevState* pdev, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut) {
  if (!pvIn) return -1;
  uint16_t command = 0, argument = 0;
  if (ReadCommandBlock(cjIn, pvIn, &command, &argument) != 0) return -4;
  LayoutOverride& record = pdev->pipeline.layoutOverride;
  switch (command) {
    case kLayoutCommandOn: record.enabled = 1; return 1;
    case kLayoutCommandOff: record.enabled = 0; return 1;
    case kLayoutFeatureQuery: {
      if (!pvOut) return -1;
      // The reply is written only into a buffer that holds it.
      if (cjOut < kLayoutFeatureReplyBytes) return -4;
      // The reply size is stated either by the buffer's first u32 or by cjOut itself: a 64-byte
      // buffer passes only when it starts with 20, a 20-byte one whatever it holds.
      if (ItemU32(static_cast<const BYTE*>(pvOut), 0) != kLayoutFeatureReplyBytes && cjOut != kLayoutFeatureReplyBytes)
        return -4;
      EscapeFeatureRow row;
      if (FindEscapeFeature(pdev, argument, &row) != 0) return -3;
      PutU16(pvOut, 4, row.escape);
      PutU32(pvOut, 8, row.flags);
      PutU32(pvOut, 12, row.limitA);
      PutU32(pvOut, 16, row.limitB);
      return 1;
    }
    case kLayoutIdentify:
      if (!pvOut || cjOut < sizeof(uint32_t)) return -1;
      PutU32(pvOut, 0, kLayoutIdentification);
      return 1;
    default: return -2;
  }
}

// The packet sequencing of a chunk: the id it answers, or -4 when refused.
int SequenceChunk(LayoutOverride& record, const BYTE* header) {
  const uint32_t total = ItemU32(header, kHeaderTotal), offset = ItemU32(header, kHeaderChunkOffset);
  const uint32_t length = ItemU32(header, kHeaderChunkLength);
  const uint16_t id = ItemU16(header, kHeaderPacketId);
  // A packetId of 0 means that no packet is running, and the first chunk must carry offset 0 and
  // id 0. Later chunks carry the id it was answered with: for a total of 100, a chunk of 60 at
  // offset 0 may get id 7, and 40 more at offset 60 with id 7 complete the packet.
  if (record.packetId == 0) {
    if (offset != 0 || id != 0) return -4;
    // The counter goes from 0x3FFF back to 1 and skips 0, because an id of 0 would read as no
    // packet running.
    record.packetCounter = record.packetCounter >= kPacketCounterLast ? 1 : uint16_t(record.packetCounter + 1);
    record.packetId = record.packetCounter;
    record.packetTotal = total;
    record.packetReceived = 0;
  } else if (id != record.packetId) {
    // Another id, 0 included, drops the running packet. The refused chunk does not start a new
    // one, so the sender has to begin again with a further call.
    record.packetId = 0;
    record.packetTotal = record.packetReceived = 0;
    return -4;
  }
  // Chunks follow one another without gap or overlap; a new packet passes because both sides are
  // 0.
  if (offset != record.packetReceived) return -4;
  // A chunk past the announced total is refused; the packet waits for the
  // chunk at the same offset.
  const uint64_t received = uint64_t(record.packetReceived) + length;
  // The 64-bit sum keeps a length near 4 GB from wrapping round to a value below the total.
  if (received > record.packetTotal) return -4;
  const int result = record.packetId;
  if (received == record.packetTotal) {
    record.packetId = 0;
    record.packetTotal = record.packetReceived = 0;
  } else {
    record.packetReceived = uint32_t(received);
  }
  return result;
}

int ImagePacket(PdevState* pdev, ULONG cjIn, const void* pvIn) {
  LayoutOverride& record = pdev->pipeline.layoutOverride;
  if (!record.enabled || !Offers(pdev, kFeatureImagePackets)) return 0;
  // Every item of the packet lies within the block before anything is read.
  const auto* packet = static_cast<const BYTE*>(pvIn);
  uint32_t bound = 0;
  if (CheckImagePacket(packet, cjIn, &bound) != 0) return -4;
  const BYTE* header = packet + kPacketHeaderAt;
  const BYTE* item = packet + ItemU32(header, kHeaderItemOffset);
  // Tested before SequenceChunk, so a packet with another raster operation is answered with 0 and
  // leaves the running packet as it was.
  if (ItemU32(item, kItemRasterOp) != kPacketSrcCopy) return 0;

  if (EnsureLogicalPageStarted(pdev) != 0) return -1;
  const int id = SequenceChunk(record, header);
  if (id < 0) return id;
  FlushPageImages(pdev);
  const int drawn = DrawPacketImage(pdev, packet, header, bound);
  if (drawn != 0) return drawn;
  if (!IsPageCollectIdle(pdev)) SetPageCollectMode2(pdev);
  if (pdev->colorCounter) static_cast<ColorCounter*>(pdev->colorCounter)->result = 0;
  return id;
}

int PageCollect(PdevState* pdev, ULONG cjIn, const void* pvIn) {
  if (!pvIn) return -1;
  LayoutOverride& record = pdev->pipeline.layoutOverride;
  if (!record.enabled || !Offers(pdev, kFeaturePageCollect)) return 0;
  if (cjIn < sizeof(uint16_t)) return -1;
  // Control can be taken or released only before the document starts; the mode can still change
  // later while control is held.
  const bool started = (pdev->ddiFlags & kDdiDocumentStarted) != 0;
  switch (ItemU16(static_cast<const BYTE*>(pvIn), 0)) {
    case kCollectTakeControl:
      if (started) return -6;
      record.collectControl = 1;
      record.collectMode = 0;
      return 1;
    case kCollectReleaseControl:
      if (started) return -6;
      record.collectControl = 0;
      return 1;
    case kCollectModeOne:
    case kCollectModeTwo:
    case kCollectModeNone: {
      if (!record.collectControl) return -6;
      const uint16_t command = ItemU16(static_cast<const BYTE*>(pvIn), 0);
      record.collectMode = command == kCollectModeOne ? 1 : command == kCollectModeTwo ? 2 : 0;
      return 1;
    }
    default: return -3;
  }
}

// The queries read the PDEV settings, while the set commands only fill override fields of the
// record; kDuplexNone and a page count of 0 store -1 there.
int DuplexNup(PdevState* pdev, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut) {
  if (!pvIn) return -1;
  LayoutOverride& record = pdev->pipeline.layoutOverride;
  if (!record.enabled || !Offers(pdev, kFeatureDuplexNup)) return 0;
  uint16_t command = 0, argument = 0;
  if (ReadCommandBlock(cjIn, pvIn, &command, &argument) != 0) return -4;
  switch (command) {
    case kDuplexQuery: {
      if (!pvOut || cjOut < sizeof(uint16_t)) return -4;
      const SHORT duplex = GetPdevSettingShort(pdev, setting_id::kDmDuplex);
      if (duplex < 1 || duplex > 3) return -1;
      // Settings 1 to 3 become consecutive codes: 2 gives 0x1311 + 2 - 1 = 0x1312, the long edge.
      PutU16(pvOut, 0, uint16_t(kDuplexSimplex + duplex - 1));
      return 1;
    }
    case kDuplexSet:
      switch (argument) {
        case kDuplexSimplex: record.duplexOverride = 1; return 1;
        case kDuplexLongEdge:
        case kDuplexShortEdge:
          // A two-sided override is taken only when the dmFields setting includes DM_DUPLEX;
          // simplex and none need no such test.
          if (!(uint32_t(GetPdevSettingLong(pdev, setting_id::kDmFields)) & DM_DUPLEX)) return -6;
          record.duplexOverride = argument == kDuplexLongEdge ? 2 : 3;
          return 1;
        case kDuplexNone: record.duplexOverride = -1; return 1;
        default: return -5;
      }
    case kNupQuery: {
      if (!pvOut || cjOut < sizeof(uint16_t)) return -4;
      // Stays 0, and is answered as a success, when the layout mode setting is not 0.
      uint16_t pages = 0;
      if (GetPdevSettingShort(pdev, setting_id::kLayoutMode) == 0) {
        pages = uint16_t(GetPdevSettingShort(pdev, setting_id::kPagesPerSheet));
        if (pages != 1 && pages != 2 && pages != 4 && pages != 8) return -1;
      }
      PutU16(pvOut, 0, pages);
      return 1;
    }
    case kNupSet: {
      // Counts 4 and 8 share code 3, so nupOverride is what tells them apart.
      int16_t pagesPerSheetCode = 0;
      switch (argument) {
        case 0:
          record.nupOverride = record.pagesPerSheetCodeOverride = record.orientationOverride =
              record.layoutModeOverride = record.posterTilesOverride = -1;
          return 1;
        case 1: pagesPerSheetCode = 0; break;
        case 2: pagesPerSheetCode = 1; break;
        case 4:
        case 8: pagesPerSheetCode = 3; break;
        default: return -5;
      }
      record.nupOverride = int16_t(argument);
      record.pagesPerSheetCodeOverride = pagesPerSheetCode;
      record.orientationOverride = 1;
      record.layoutModeOverride = -1;
      record.posterTilesOverride = 0;
      return 1;
    }
    default: return -3;
  }
}

}  // namespace

int HandleLayoutEscape(PdevState* pdev, ULONG code, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut) {
  if (!pdev) return -1;
  switch (code) {
    case kEscLayoutMode: return LayoutMode(pdev, cjIn, pvIn, cjOut, pvOut);
    case kEscImagePacket: return ImagePacket(pdev, cjIn, pvIn);
    case kEscPageCollect: return PageCollect(pdev, cjIn, pvIn);
    case kEscDuplexNup: return DuplexNup(pdev, cjIn, pvIn, cjOut, pvOut);
    default: return 0;
  }
}
