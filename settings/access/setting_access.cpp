// Lookup, read and write of a setting by id, with the rules of the special
// fields: the combined print quality and resolution (14), the packed colour
// words (392-403), the flag bits (449-512, 769-800, 452 stored inverted), the
// text angles that write two fields (311, 364) and the settings that follow
// another one (325, 326, 344). Fields may sit at odd offsets, so every byte
// goes through memcpy.
#include "settings/access/setting_access.h"

#include <cstdarg>
#include <cstring>

#include "settings/access/dependent_values.h"
#include "settings/access/setting_names.h"
#include "settings/access/devmode_layout.h"
#include "settings/access/setting_table.h"

namespace {

// DEVMODE positions the special rules read directly.
constexpr size_t kPrintQualityOffset = 90;
// Colour (92) and duplex (94) lie between print quality (90) and this field, so the combined
// setting cannot be moved as one word. Its rules use these two positions and not the descriptor's
// offset.
constexpr size_t kYResolutionOffset = 96;
// In LOGFONTW the escapement lies 8 bytes in and the orientation 12, so 1108 + 8 = 1116, 1108 + 12
// = 1120 and 1652 + 12 = 1664. These must move together with the font record offsets.
constexpr size_t kFirstEscapementOffset = 1116;    // setting LabelFontEscapement
constexpr size_t kFirstOrientationOffset = 1120;   // setting LabelFontOrientation
constexpr size_t kSecondOrientationOffset = 1664;  // setting SecondFontOrientation

// Result of a lookup: a row of the setting table and a pointer into the caller's buffer. It owns
// neither.
struct FieldRef {
  const SettingDescriptor* descriptor = nullptr;
  SettingBlock block = 0;
  const BYTE* base = nullptr;  // start of the block's buffer, null when not given
};

// Steps 1-2 of the lookup: the range, then the id's row in the range's list.
SettingAccessResult FindField(SettingId id, const void* devMode, const void* settings, FieldRef* field) {
  const SettingIdRange* range = nullptr;
  // A row with null descriptors ends the table. The first range holding the id decides, so
  // overlapping ranges would hide rows.
  for (const SettingIdRange* r = kSettingIdRanges; r->descriptors != nullptr; ++r) {
    if (id >= r->firstId && id <= r->lastId) {
      range = r;
      break;
    }
  }
  if (range == nullptr) return kSettingNoRange;
  // The list must end with a row of id 0, which stops the scan when the id has no row.
  const SettingDescriptor* d = range->descriptors;
  while (d->id != 0 && d->id != id) ++d;
  if (d->id == 0) return kSettingNotAvailable;
  field->descriptor = d;
  field->block = range->block;
  switch (range->block) {
    case kSettingBlockDevMode: field->base = static_cast<const BYTE*>(devMode); break;
    case kSettingBlockExtension:
      // The null test must come before the addition: null plus 2628 would pass the later checks
      // for a missing buffer.
      field->base = devMode ? static_cast<const BYTE*>(devMode) + kDriverDevModeSize : nullptr;
      break;
    default: field->base = static_cast<const BYTE*>(settings); break;
  }
  // Success here means only that a row was found. The base may still be null, which the callers
  // test themselves.
  return kSettingOk;
}

// Gives 0 for a type without a size, because GetValueTypeSize leaves its output untouched when it
// fails.
UINT TypeSize(SettingValueType type) {
  UINT size = 0;
  GetValueTypeSize(0, type, &size);
  return size;
}

// The type a reader is told about. A returned type of 0 means the descriptor has none, so the
// stored type is shown.
SettingValueType SeenType(const SettingDescriptor& d) { return d.returnedType != 0 ? d.returnedType : d.valueType; }

uint32_t LoadU32(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void StoreU32(BYTE* p, uint32_t v) { std::memcpy(p, &v, 4); }

int16_t LoadI16(const BYTE* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

WCHAR LoadUnit(const BYTE* p) {
  WCHAR c;
  std::memcpy(&c, p, 2);
  return c;
}

// The field of `id` where its block is present and its type has a stored size.
SettingAccessResult FindStoredField(SettingId id, const void* devMode, const void* settings, FieldRef* field,
                                    UINT* storedSize) {
  const SettingAccessResult result = FindField(id, devMode, settings, field);
  if (result != kSettingOk) return result;
  // For texts and font records the size obtained here is 8, the width of the offset or address
  // that stands for them, not the length of the field.
  if (field->base == nullptr || !GetValueTypeSize(id, field->descriptor->valueType, storedSize)) {
    return kSettingNotAvailable;
  }
  return kSettingOk;
}

// Byte length with terminator of a text of at most `limit` bytes, or 0 when
// no zero code unit lies within the limit.
UINT BoundedTextBytes(const BYTE* text, UINT limit) {
  // Testing i + 2 keeps the two-byte load inside the limit, also when it is odd: a limit of 5
  // checks units 0 and 2 only. "AB" gives 6 and an empty text gives 2, so 0 can only mean that no
  // terminator was found.
  for (UINT i = 0; i + 2 <= limit; i += 2) {
    if (LoadUnit(text + i) == 0) return i + 2;
  }
  return 0;
}

}  // namespace

int GetValueTypeSize(SettingId, SettingValueType valueType, UINT* size) {
  UINT s = 0;
  switch (valueType) {
    case kSettingTypeInt32:
    case kSettingTypeSInt32:
    case kSettingTypeUInt32:
    case kSettingTypeFontField: s = 4; break;
    case kSettingTypeInt16:
    case kSettingTypeUInt16: s = 2; break;
    case kSettingTypeText:
    case kSettingTypeFontRecord: s = 8; break;
    case kSettingTypeUInt8: s = 1; break;
    default: return 0;
  }
  if (size != nullptr) *size = s;
  return 1;
}

int GetSettingFlagMask(SettingId id, uint32_t* mask) {
  // Both mask lists end with a row of id 0. The id alone picks the list, so a printer flag must be
  // numbered from kPassedOn769 upward.
  const SettingFlagMask* list = (id >= setting_id::kPassedOn769) ? kPrinterFlagMasks : kDevModeFlagMasks;
  for (; list->id != 0; ++list) {
    if (list->id == id) {
      if (mask != nullptr) *mask = list->mask;
      return 1;
    }
  }
  return 0;
}

SettingAccessResult LookupSettingField(SettingId id, SettingValueType* valueType, SettingValueType* returnedType,
                                       UINT* typeSize, UINT* maxSize, const void* devMode, const void* settings,
                                       const BYTE** address, uint64_t* offset, SettingBlock* block) {
  FieldRef field;
  const SettingAccessResult found = FindField(id, devMode, settings, &field);
  if (found != kSettingOk) return found;
  const SettingDescriptor& d = *field.descriptor;
  UINT size = 0;
  const bool sized = GetValueTypeSize(id, d.valueType, &size) != 0;
  if (valueType) *valueType = d.valueType;
  if (returnedType) *returnedType = d.returnedType;
  if (typeSize) *typeSize = size;
  if (maxSize) *maxSize = d.maxSize;
  if (address) *address = field.base ? field.base + d.offset : nullptr;
  if (offset) *offset = d.offset;
  if (block) *block = field.block;
  // The outputs are already filled here, so this 16 can still come with a valid type, offset and
  // block. A 16 from FindField leaves them all untouched.
  if (field.base == nullptr || !sized) return kSettingNotAvailable;
  return kSettingOk;
}

SettingAccessResult ReadSettingField(SettingId id, const void* devMode, const void* settings, SettingValueType* type,
                                     UINT* size, void* destination, SettingBlock* block) {
  FieldRef field;
  UINT storedSize = 0;
  SettingAccessResult result = FindStoredField(id, devMode, settings, &field, &storedSize);
  if (result != kSettingOk) return result;
  const SettingDescriptor& d = *field.descriptor;
  if (type == nullptr || size == nullptr || destination == nullptr) return kSettingNotAvailable;

  const BYTE* dm = static_cast<const BYTE*>(devMode);
  const BYTE* at = field.base + d.offset;
  // One angle stands for two stored fields, so it has a value only while they agree: escapement
  // 900 with orientation 0 gives 16.
  if (id == setting_id::kLabelTextAngle &&
      LoadU32(dm + kFirstEscapementOffset) != LoadU32(dm + kFirstOrientationOffset)) {
    return kSettingNotAvailable;
  }

  uint64_t value = 0;
  UINT sizeOut = TypeSize(SeenType(d));
  if (id == setting_id::kPrintQualityAndYResolution) {
    // Quality 600 and resolution 600 give 600 * 65536 + 600 = 39322200, or 0x02580258. The sum is
    // formed in 64 bits because -32768 * 65536 plus a negative resolution no longer fits in 32.
    const int64_t combined = int64_t{LoadI16(dm + kPrintQualityOffset)} * 65536 + LoadI16(dm + kYResolutionOffset);
    value = static_cast<uint32_t>(combined);
  } else if (id >= setting_id::kPackedColour1Byte0 && id <= setting_id::kPackedColour4Byte2) {
    static constexpr uint32_t kByteMasks[3] = {0xFF, 0xFF00, 0xFF0000};
    // The byte is masked but not shifted down: for id 393 a word of 0x00332211 gives 0x2200. The
    // write takes its byte from that same position, so a value read here can be written back as it
    // is.
    value = LoadU32(at) & kByteMasks[(id - 392) % 3];
  } else if (IsSettingFlagId(id)) {
    uint32_t mask = 0;
    // An id without a mask row leaves the mask at 0, so no bit is tested here and a write changes
    // none.
    GetSettingFlagMask(id, &mask);
    const bool set = (LoadU32(at) & mask) != 0;
    value = (id == setting_id::kPassedOn452) ? !set : set;  // 452 is stored inverted
  } else if (d.valueType == kSettingTypeText) {
    // A foreign or damaged block may hold a field without a terminator: the
    // text then counts as not available rather than running past the field.
    sizeOut = BoundedTextBytes(at, d.maxSize);
    if (sizeOut == 0) return kSettingNotAvailable;
    // The value is the position within the block. GetSettingValue later turns it into an address,
    // while the reported size is the real length including the terminator.
    value = d.offset;
  } else if (d.valueType == kSettingTypeFontRecord) {
    sizeOut = kFontRecordSize;
    value = d.offset;
  } else {
    // Only the stored bytes are filled and the rest of value stays 0, so a 16-bit -1 arrives as
    // 65535.
    std::memcpy(&value, at, storedSize);
  }

  // The destination must hold at least this many bytes. With a 2-byte field shown as a 4-byte
  // type, four bytes are cleared and two copied; in the opposite case only the low two bytes are
  // handed over.
  const UINT width = TypeSize(SeenType(d));
  std::memset(destination, 0, width);
  std::memcpy(destination, &value, width < storedSize ? width : storedSize);
  *type = SeenType(d);
  *size = sizeOut;
  if (block != nullptr) *block = field.block;
  return kSettingOk;
}

SettingAccessResult GetSettingValue(SettingId id, const void* devMode, const void* settings, SettingValueType* type,
                                    UINT* size, void* destination) {
  SettingBlock block = 0;
  const SettingAccessResult result = ReadSettingField(id, devMode, settings, type, size, destination, &block);
  if (result != kSettingOk) return result;
  if (*type == kSettingTypeText || *type == kSettingTypeFontRecord) {
    uint64_t offset;
    std::memcpy(&offset, destination, sizeof offset);
    // The base must be chosen by the same block rule as in FindField. No null test is needed,
    // since the read succeeds only when the block's buffer is present.
    const BYTE* base = block == kSettingBlockPrinter     ? static_cast<const BYTE*>(settings)
                       : block == kSettingBlockExtension ? static_cast<const BYTE*>(devMode) + kDriverDevModeSize
                                                         : static_cast<const BYTE*>(devMode);
    const BYTE* address = base + offset;
    std::memcpy(destination, &address, sizeof address);
  }
  return kSettingOk;
}

namespace {

// Writes the setting that follows `id` (325, 326 or 344) after `id` itself was
// stored; 0 when `id` has no follower.
SettingAccessResult WriteDependentSetting(SettingId id, void* devMode, void* settings) {
  if (id != setting_id::kDocumentPaper && id != setting_id::kPositionSource1 && id != setting_id::kPositionSource2)
    return kSettingOk;
  SettingValueType type;
  UINT size;
  uint64_t newValue = 0;
  // The value is read back from the buffer and not taken from the caller, so this must run after
  // the store.
  SettingAccessResult result = ReadSettingField(id, devMode, settings, &type, &size, &newValue, nullptr);
  if (result != kSettingOk) return result;

  WORD dependent = 0;
  SettingId target = setting_id::kDocumentPaperFollower;
  if (id == setting_id::kDocumentPaper) {
    if (MapSetting267To325(static_cast<WORD>(newValue), &dependent) != 0) return kSettingNotAvailable;
  } else {
    uint64_t pages = 0;
    uint64_t orientation = 0;
    if (ReadSettingField(setting_id::kPagesPerSheet, devMode, settings, &type, &size, &pages, nullptr) != kSettingOk) {
      return kSettingNotAvailable;
    }
    result = ReadSettingField(setting_id::kDmOrientation, devMode, settings, &type, &size, &orientation, nullptr);
    if (result != kSettingOk) return result;
    // The position depends on three settings, but only a write of the position source brings it up
    // to date here. Writing the orientation or the pages per sheet does not pass this point.
    const DependentValueRecord record = {static_cast<WORD>(orientation), static_cast<WORD>(pages),
                                         static_cast<WORD>(newValue), 0};
    if (LookupDependentPosition(id, &record, &dependent) != 0) return kSettingNotAvailable;
    target = (id == setting_id::kPositionSource1) ? setting_id::kPositionCode1 : setting_id::kPositionCode2;
  }
  // This calls back into the write that led here. It ends because a target is not itself one of
  // the three sources tested at the top; a new follower must keep to that.
  return WriteSettingField(target, devMode, settings, kSettingTypeUInt16, 2, &dependent);
}

}  // namespace

SettingAccessResult WriteSettingField(SettingId id, void* devMode, void* settings, SettingValueType valueType,
                                      UINT size, const void* value) {
  if (value == nullptr) return kSettingNotAvailable;
  FieldRef field;
  UINT storedSize = 0;
  SettingAccessResult result = FindStoredField(id, devMode, settings, &field, &storedSize);
  if (result != kSettingOk) return result;
  const SettingDescriptor& d = *field.descriptor;
  BYTE* dm = static_cast<BYTE*>(devMode);
  // The lookup is shared with the readers and so yields a const pointer. Removing const is valid
  // because both buffers came in as writable.
  BYTE* at = const_cast<BYTE*>(field.base) + d.offset;

  // A flag id without a narrower returned type takes any caller's size.
  if (IsSettingFlagId(id) && d.returnedType == 0) size = 4;

  // Used only by the number branch below. Texts and font records pass the type test here but have
  // size rules of their own.
  UINT expected = 0;
  if (valueType == d.valueType) {
    expected = storedSize;
  } else if (d.returnedType != 0 && valueType == d.returnedType) {
    expected = TypeSize(d.returnedType);
  } else {
    return kSettingTypeMismatch;
  }

  const BYTE* source = nullptr;
  if (valueType == kSettingTypeText) {
    // The value argument points at a variable holding the address, so one more load is needed to
    // reach the text.
    std::memcpy(&source, value, sizeof source);
    if (source == nullptr) return kSettingNotAvailable;
    // The size tests hold for every text field: no text may run past its field.
    if (size > d.maxSize) return kSettingTooLarge;
    // The caller's text is scanned no further than the field and its own size.
    storedSize = BoundedTextBytes(source, size < d.maxSize ? size : d.maxSize);
    // From here storedSize is the text's own length: "AB" offered with a size of 20 stores 6
    // bytes, and what lay behind them in the field stays.
    if (storedSize == 0) return kSettingTooLarge;
  } else if (valueType == kSettingTypeFontRecord) {
    std::memcpy(&source, value, sizeof source);
    if (source == nullptr) return kSettingNotAvailable;
    if (d.returnedType == 0 && size > d.maxSize) return kSettingTooLarge;
    // A smaller record than the field would be over-read.
    if (size < kFontRecordSize) return kSettingSizeMismatch;
    storedSize = kFontRecordSize;
  } else {
    if (size != expected) return kSettingSizeMismatch;
    source = static_cast<const BYTE*>(value);
  }

  if (id == setting_id::kPrintQualityAndYResolution) {
    // The upper half is the quality and the lower half the resolution: 0x02580258 stores 0x0258 =
    // 600 in both.
    const uint32_t combined = LoadU32(source);
    const uint16_t quality = static_cast<uint16_t>(combined >> 16);
    const uint16_t resolution = static_cast<uint16_t>(combined);
    std::memcpy(dm + kPrintQualityOffset, &quality, 2);
    std::memcpy(dm + kYResolutionOffset, &resolution, 2);
  } else if (id >= setting_id::kPackedColour1Byte0 && id <= setting_id::kPackedColour4Byte2) {
    const unsigned k = (id - 392) % 3;
    // The offset has to be that of the whole packed word, since k steps to the byte: id 394 gives
    // k = 2 and writes the third byte.
    at[k] = source[k];  // only the named byte of the packed word changes
  } else if (IsSettingFlagId(id)) {
    uint32_t mask = 0;
    GetSettingFlagMask(id, &mask);
    // Only the first byte of the value decides. For 452 its lowest bit counts and the sense is
    // turned: writing 1 clears the stored bit, writing 0 sets it.
    const bool set = (id == setting_id::kPassedOn452) ? (source[0] & 1) == 0 : source[0] != 0;
    const uint32_t word = LoadU32(at);
    // The other flags in the word must survive, so only the masked bit changes: clearing 0x04 in
    // 0x0F stores 0x0B.
    StoreU32(at, set ? (word | mask) : (word & ~mask));
  } else {
    // GetSettingValue hands out addresses inside the buffer, so the source may overlap the field.
    // That is why this is memmove and not memcpy.
    std::memmove(at, source, storedSize);
  }

  // The text angles write both escapement and orientation.
  if (id == setting_id::kLabelTextAngle) std::memmove(dm + kFirstOrientationOffset, source, storedSize);
  // The store above wrote the field at the descriptor's offset; this adds its twin. Unlike the
  // label angle, this one is read without checking that both agree.
  if (id == setting_id::kSecondFontTextAngle) std::memmove(dm + kSecondOrientationOffset, source, storedSize);

  // The setting itself is already stored, so an error from here concerns the follower only and
  // does not mean that the buffer is unchanged.
  return WriteDependentSetting(id, devMode, settings);
}

SettingAccessResult SetSettingValue(SettingId id, void* devMode, void* settings, SettingValueType valueType, UINT size,
                                    const void* value) {
  return WriteSettingField(id, devMode, settings, valueType, size, value);
}

int SetSettingValueArgs(void* devMode, void* settings, SettingId id, UINT valueType, ...) {
  // A DEVMODE is demanded even for ids that live in the printer settings block.
  if (devMode == nullptr) return -1;
  // The written value is the first bytes of the argument.
  uint64_t slot = 0;
  UINT size = 0;
  va_list args;
  // The last named parameter must be of a type that argument promotion leaves alone. It is
  // therefore a UINT and not the 16-bit SettingValueType.
  va_start(args, valueType);
  switch (valueType) {
    case kSettingTypeInt32:
    case kSettingTypeInt16:
    case kSettingTypeUInt16:
    case kSettingTypeUInt8: {
      // Narrow arguments arrive promoted to int. In little-endian order the low bytes come first,
      // so 0x1234 lies in the slot as 34 12 and a size of 2 picks up the whole value.
      const int v = va_arg(args, int);
      std::memcpy(&slot, &v, sizeof v);
      size = (valueType == kSettingTypeUInt8) ? 1 : 2;
      break;
    }
    case kSettingTypeSInt32:
    case kSettingTypeUInt32: {
      const int v = va_arg(args, int);
      std::memcpy(&slot, &v, sizeof v);
      size = 4;
      break;
    }
    case kSettingTypeText: {
      const WCHAR* text = va_arg(args, const WCHAR*);
      std::memcpy(&slot, &text, sizeof text);
      size = 4;
      break;
    }
    default: break;
  }
  va_end(args);
  if (size != 0) {
    WriteSettingField(id, devMode, settings, static_cast<SettingValueType>(valueType), size, &slot);
  }
  return 0;
}

uint64_t GetSettingValueChecked(const void* devMode, const void* settings, SettingId id,
                                SettingValueType expectedType) {
  if (devMode == nullptr) return 0;
  uint64_t value = 0;
  SettingValueType type = 0;
  UINT size = 0;
  if (GetSettingValue(id, devMode, settings, &type, &size, &value) != kSettingOk) return 0;
  // Only the width is compared, so an unsigned 16-bit setting passes as signed and 65535 is not
  // turned into -1. A result of 0 may also be the stored value.
  switch (expectedType) {
    case kSettingTypeInt32:
    case kSettingTypeSInt32:
    case kSettingTypeUInt32: return size == 4 ? value : 0;
    case kSettingTypeInt16:
    case kSettingTypeUInt16: return size == 2 ? value : 0;
    case kSettingTypeUInt8: return size == 1 ? value : 0;
    // The size of a text is its length in bytes, so there is no fixed width to test.
    case kSettingTypeText: return value;
    default: return 0;
  }
}
