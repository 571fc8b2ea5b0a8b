// Fax cover page blocks (see fax_cover_blocks.h).
#include "graphics_driver/job_output/pipeline/fax_cover_blocks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics_driver/core/pdev/driver_helpers.h"
#include "graphics_driver/core/pdev/page_geometry.h"
#include "graphics_driver/core/pdev/paper_selection.h"
#include "graphics_driver/core/fonts/device_font_metrics.h"
#include "graphics_driver/job_output/pipeline/job_output_stream.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/module/win_resource.h"
#include "platform/win/text/win_text.h"
#include "settings/model/model_records.h"
#include "settings/services/code_pages.h"
#include "settings/services/module_state.h"
#include "settings/store/settings_blob.h"
#include "settings/access/setting_names.h"

namespace {

// Builds the blocks of a fax cover page and writes them to the job: a text block, a name block and
// the raw bytes of the model's cover-sheet file. For the text block, settings and one recipient's
// entry are matched against a layout table, row by row, to give positioned lines, which are then
// encoded big-endian. Positions are in tenths of a millimetre and text sizes in tenths of a point
// until the encoder turns them into device units. Block sizes are computed in a separate pass
// before writing, and a block whose written length differs from its computed size is not sent, so
// the two passes must change together.
constexpr uint16_t kEndKind = 11;
constexpr WORD kFaxPaperKey = 9;
constexpr WORD kRecordDeviceFontType = 11;
constexpr uint32_t kFontBlockOffset = 6;
constexpr int kTextChars = 300;

// Layout tables, variant a then variant b: title, addressee, form, sender.
constexpr FaxLayoutRow kEnd{kEndKind, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// A table has to finish with the end row, since ComposeFaxTextLines walks it until it meets that
// kind. Label rows of the two variants differ in their string ids.
constexpr FaxLayoutRow kTitleA[] = {
    {1, 1774, 1, 1, 0, 100, 1750, 518, 0, 1, 0}, {0, 0, 1, 1, 0, 100, 1397, 518, 0, 1, 0}, kEnd};
constexpr FaxLayoutRow kTitleB[] = {
    {1, 1775, 1, 1, 0, 100, 1750, 518, 0, 1, 0}, {0, 0, 1, 1, 0, 100, 1715, 518, 0, 1, 0}, kEnd};
constexpr FaxLayoutRow kAddresseeA[] = {
    {1, 1776, 1, 0, 0, 110, 350, 680, 0, 1, 0}, {2, 0, 1, 0, 0, 145, 680, 669, 40, 1, 0},
    {3, 0, 1, 0, 0, 120, 1708, 676, 0, 1, 0},   {4, 0, 1, 0, 0, 90, 680, 762, 40, 2, 40},
    {5, 0, 1, 1, 0, 90, 1750, 762, 0, 1, 0},    {7, 1778, 1, 0, 0, 90, 350, 870, 0, 1, 0},
    {8, 0, 1, 0, 0, 120, 680, 864, 100, 1, 0},  kEnd};
// Leaves out the rows of kinds 3 and 5, so this variant shows neither of the labels picked by
// addresseeLabel and formLabel.
constexpr FaxLayoutRow kAddresseeB[] = {
    {1, 1777, 1, 0, 0, 110, 350, 680, 0, 1, 0}, {2, 0, 1, 0, 0, 145, 680, 669, 40, 1, 0},
    {4, 0, 1, 0, 0, 90, 680, 762, 40, 2, 40},   {7, 1779, 1, 0, 0, 90, 350, 870, 0, 1, 0},
    {8, 0, 1, 0, 0, 120, 680, 864, 100, 1, 0},  kEnd};
// The row of kind 4 takes up to five lines of 40 OEM bytes, 40 units apart: from 1101 the last one
// lies at 1261, above the next row at 1323.
constexpr FaxLayoutRow kFormA[] = {
    {1, 1780, 1, 0, 0, 110, 350, 1021, 0, 1, 0}, {2, 0, 1, 0, 0, 145, 680, 1010, 40, 1, 0},
    {4, 0, 1, 0, 0, 90, 680, 1101, 40, 5, 40},   {1, 1782, 1, 0, 0, 90, 350, 1335, 0, 1, 0},
    {6, 0, 1, 0, 0, 140, 680, 1323, 30, 1, 0},   {1, 1784, 1, 0, 0, 90, 350, 1418, 0, 1, 0},
    {8, 0, 1, 0, 0, 140, 680, 1406, 30, 1, 0},   kEnd};
constexpr FaxLayoutRow kFormB[] = {
    {1, 1781, 1, 0, 0, 110, 350, 1021, 0, 1, 0}, {2, 0, 1, 0, 0, 145, 680, 1010, 40, 1, 0},
    {4, 0, 1, 0, 0, 90, 680, 1101, 40, 5, 40},   {1, 1783, 1, 0, 0, 90, 350, 1335, 0, 1, 0},
    {6, 0, 1, 0, 0, 140, 680, 1323, 30, 1, 0},   {1, 1785, 1, 0, 0, 90, 350, 1418, 0, 1, 0},
    {8, 0, 1, 0, 0, 140, 680, 1406, 30, 1, 0},   kEnd};
constexpr FaxLayoutRow kSenderA[] = {{1, 1786, 1, 0, 0, 100, 350, 1650, 0, 1, 0},
                                     {9, 0, 1, 0, 0, 130, 680, 1640, 40, 1, 0},
                                     {1, 1788, 1, 0, 0, 90, 350, 1744, 0, 1, 0},
                                     {10, 0, 1, 0, 0, 110, 680, 1744, 40, 16, 49},
                                     kEnd};
constexpr FaxLayoutRow kSenderB[] = {{1, 1787, 1, 0, 0, 100, 350, 1650, 0, 1, 0},
                                     {9, 0, 1, 0, 0, 130, 680, 1640, 40, 1, 0},
                                     {1, 1789, 1, 0, 0, 90, 350, 1744, 0, 1, 0},
                                     {10, 0, 1, 0, 0, 110, 680, 1744, 40, 16, 49},
                                     kEnd};
// Indexed by variant, then by table. The table number also matters to GetFaxRowText, because kinds
// 2, 4 and 8 name different texts in the addressee and form tables.
constexpr const FaxLayoutRow* kTables[2][4] = {{kTitleA, kAddresseeA, kFormA, kSenderA},
                                               {kTitleB, kAddresseeB, kFormB, kSenderB}};

// Reads byte by byte, so p needs no alignment.
uint16_t LoadLe16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }

// A wide text of a fixed field: at most the field's characters, always
// terminated in `out` (outChars > 0).
void CopyFieldText(WCHAR* out, size_t outChars, const BYTE* field, size_t fieldBytes) {
  size_t n = 0;
  // Both bytes of a character must lie inside the field, so an odd last byte is ignored. The
  // addressee field of 344 - 262 = 82 bytes yields at most 41 characters.
  for (; n + 1 < outChars && 2 * n + 1 < fieldBytes; ++n) {
    const WCHAR c = WCHAR(LoadLe16(field + 2 * n));
    if (!c) break;
    out[n] = c;
  }
  out[n] = 0;
}

void CopySettingText(const PdevState* pdev, SettingId id, WCHAR* out, size_t outChars) {
  const auto* text = static_cast<const WCHAR*>(GetPdevSettingPointer(pdev, id));
  // An absent setting reads as an empty text.
  CopyWideBounded(out, text ? text : u"", outChars);
}

size_t Length(const WCHAR* t) {
  size_t n = 0;
  while (t[n]) ++n;
  return n;
}

// Appends src to the text in out, cut to outChars - 1 characters.
void Append(WCHAR* out, size_t outChars, const WCHAR* src) {
  size_t n = Length(out);
  for (; *src && n + 1 < outChars; ++src) out[n++] = *src;
  out[n] = 0;
}

// Fields of the entry.
constexpr uint32_t kEntryNumberAt = 2, kEntryPrefixAt = 260, kEntryAddresseeAt = 262, kEntrySecondAt = 344;

// Length in OEM bytes, so a double-byte character counts as two; -1 when the text cannot be
// converted.
int OemLength(const WCHAR* text) {
  char* oem = nullptr;
  int length = 0;
  if (!WideToOemAlloc(text, &oem, &length)) return -1;
  GlobalFree(oem);
  return length;
}

// Big-endian writer bounded by the block's size; a write past it spoils it.
struct BlockWriter {
  BYTE* out;
  uint32_t size;
  uint32_t at = 0;
  bool over = false;
  void Bytes(const void* p, uint32_t n) {
    // The sum is taken in 64 bits so that it cannot wrap. A write that does not fit stores
    // nothing, and over then stays set, so callers need to check it only once at the end.
    if (over || uint64_t(at) + n > size) {
      over = true;
      return;
    }
    if (out) std::memcpy(out + at, p, n);
    at += n;
  }
  void Text(const char* t) { Bytes(t, uint32_t(std::strlen(t))); }
  void U8(uint8_t v) { Bytes(&v, 1); }
  void U16(uint16_t v) {
    const BYTE b[2] = {BYTE(v >> 8), BYTE(v)};
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    const BYTE b[4] = {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
    Bytes(b, 4);
  }
  void F32(float f) {
    uint32_t v;
    // Copies the bit pattern, so 1.0 goes out as 3F 80 00 00.
    std::memcpy(&v, &f, 4);
    U32(v);
  }
};

// A device font of the model, with its parsed metrics.
struct FaxFont {
  ModelRecord* record = nullptr;
  DeviceFontRecord metrics{};
  WORD key = 0;
  ~FaxFont() {
    if (record) ReleaseModelRecord(record);
  }
};

// Selector 2 is the model's second font, any other the first.
bool LoadFaxFont(PdevState* pdev, uint16_t selector, FaxFont* font) {
  font->key = selector == 2 ? 2 : 1;
  if (LoadModelRecordByKey(true, pdev->primaryModelFile, pdev->secondaryModelFile, kRecordDeviceFontType, font->key, 0,
                           &font->record) != 0)
    return false;
  const auto* r = static_cast<const DeviceFontModelRecord*>(font->record);
  // The metrics start after the first six bytes; requiring more than that keeps the length passed
  // to the parser above zero.
  if (!r->fontData || r->fontDataSize <= kFontBlockOffset) return false;
  return ParseDeviceFontBlock(r->fontData + kFontBlockOffset, &font->metrics, r->fontDataSize - kFontBlockOffset) == 0;
}

// The page's resolution across and down for the cover's text: down the
// page the one across when unset, 600 when neither is set.
int XDpi(const PdevState* pdev) {
  const LONG dpi = static_cast<WORD>(ReadPageGeometry(pdev).xDpi);
  return dpi > 0 ? int(dpi) : 600;
}
int YDpi(const PdevState* pdev) {
  const PageGeometry geometry = ReadPageGeometry(pdev);
  LONG dpi = static_cast<WORD>(geometry.yDpi);
  if (dpi <= 0) dpi = static_cast<WORD>(geometry.xDpi);
  return dpi > 0 ? int(dpi) : 600;
}

// The text in the ANSI code page as a new string; false when it cannot be
// converted.
bool ToAnsi(const WCHAR* text, std::string* out) {
  // The first call only asks for the size; the string is then cut to what the second call really
  // wrote.
  const int need = ConvertWideToMultiByte(CP_ACP, text, nullptr, 0);
  if (need <= 0) return false;
  out->assign(size_t(need), '\0');
  const int written = ConvertWideToMultiByte(CP_ACP, text, out->data(), need);
  if (written < 0) return false;
  out->resize(size_t(written));
  return true;
}

}  // namespace

// Any variant other than 0 selects the second set. A table outside 0 to 3 gives null, which
// ComposeFaxTextLines does not test because it stays within that range.
const FaxLayoutRow* GetFaxLayoutTable(int variantB, int table) {
  if (table < 0 || table > 3) return nullptr;
  return kTables[variantB ? 1 : 0][table];
}

// The count is the word at offset 16 of the block's head; no block counts as no entries.
uint32_t GetFaxBlockEntryCount(const void* faxBlock) {
  return faxBlock ? LoadLe16(static_cast<const BYTE*>(faxBlock) + 16) : 0;
}

// Flattens the block for one recipient: its own entry first, then the two sender texts from the
// shared head, so later steps need only this buffer. The caller provides kFaxEntryBytes bytes.
// Answers 1 on success and 0 for a missing block or an index past the count.
int CopyFaxEntry(const void* faxBlock, uint32_t n, BYTE* entry) {
  if (!faxBlock || !entry || n >= GetFaxBlockEntryCount(faxBlock)) return 0;
  const auto* block = static_cast<const BYTE*>(faxBlock);
  std::memset(entry, 0, kFaxEntryBytes);
  std::memcpy(entry, block + kFaxBlockHeadSize + kFaxBlockEntrySize * n, kFaxBlockEntrySize);
  // The two head texts, each kept inside its own field of the head.
  CopyFieldText(reinterpret_cast<WCHAR*>(entry + kFaxEntrySenderAt), (kFaxEntrySenderInfoAt - kFaxEntrySenderAt) / 2,
                block + 18, 100 - 18);
  CopyFieldText(reinterpret_cast<WCHAR*>(entry + kFaxEntrySenderInfoAt), (kFaxEntryBytes - kFaxEntrySenderInfoAt) / 2,
                block + 100, kFaxBlockHeadSize - 100);
  return 1;
}

// Turns the 1 or 0 of CopyFaxEntry into the 0 or -1 of the pipeline steps.
int CopyPdevFaxEntry(PdevState* pdev, uint32_t n, BYTE* entry) {
  if (!pdev) return -1;
  return CopyFaxEntry(pdev->faxState.faxDataLink, n, entry) == 1 ? 0 : -1;
}

// Only forgets the block and does not free it; a later FreePdevFaxBlock then has nothing to do.
void ClearPdevFaxBlock(PdevState* pdev) {
  if (pdev) pdev->faxState.faxDataLink = nullptr;
}

// Resets the link after freeing, so a second call does nothing.
void FreePdevFaxBlock(PdevState* pdev) {
  if (!pdev || !pdev->faxState.faxDataLink) return;
  GlobalFree(pdev->faxState.faxDataLink);
  pdev->faxState.faxDataLink = nullptr;
}

void ReadFaxCoverOptions(const PdevState* pdev, FaxCoverOptions* o) {
  *o = FaxCoverOptions{};
  o->variantB = uint16_t(GetPdevSettingLong(pdev, setting_id::kFaxLayoutVariant));
  CopySettingText(pdev, setting_id::kFaxLayoutText, o->title, 6);
  // Replacing the addressee is considered only with two or more entries; otherwise the option
  // keeps its default.
  if (GetFaxBlockEntryCount(pdev->faxState.faxDataLink) >= 2)
    o->oneAddressee = uint16_t(GetPdevSettingLong(pdev, setting_id::kFaxAsOneJob));
  CopySettingText(pdev, setting_id::kFaxReplacementAddressee, o->addressee, 30);
  o->addresseeLabel = uint16_t(GetPdevSettingLong(pdev, setting_id::kFaxAddresseeLabel));
  o->formLabel = uint16_t(GetPdevSettingLong(pdev, setting_id::kFaxAddresseeSecondLabel));
  o->numberPrefix = uint16_t(GetPdevSettingLong(pdev, setting_id::kFaxNumberPrefixOn));
  CopySettingText(pdev, setting_id::kFaxFormText1, o->formText1, 42);
  CopySettingText(pdev, setting_id::kFaxFormText2, o->formText2, 210);
  CopySettingText(pdev, setting_id::kFaxFormText3, o->formText3, 32);
  CopySettingText(pdev, setting_id::kFaxFormText4, o->formText4, 32);
}

// Both prefixes are read here because the choice between them is made for each entry, by its
// selector word.
void ReadFaxPrefixes(const PdevState* pdev, FaxPrefixes* p) {
  *p = FaxPrefixes{};
  p->passedOn783 = uint8_t(GetPdevSettingLong(pdev, setting_id::kPassedOn783));
  CopySettingText(pdev, setting_id::kFaxNumberPrefix2, p->prefix2, 7);
  p->passedOn1046 = uint16_t(GetPdevSettingLong(pdev, setting_id::kPassedOn1046));
  CopySettingText(pdev, setting_id::kFaxNumberPrefix1, p->prefix1, 7);
  p->passedOn1048 = uint16_t(GetPdevSettingLong(pdev, setting_id::kPassedOn1048));
  p->passedOn1049 = uint16_t(GetPdevSettingLong(pdev, setting_id::kPassedOn1049));
}

// Gives the text of one row, or an empty text, for which PlaceFaxTextLines adds no line. Choices
// that hide a row therefore just return. The entry may be null; texts taken from it are then
// empty.
void GetFaxRowText(int table, const FaxLayoutRow& row, const BYTE* entry, const FaxCoverOptions& o,
                   const FaxPrefixes& p, WCHAR* out, size_t outChars) {
  out[0] = 0;
  const bool one = o.oneAddressee == 1;
  const bool entryKind1 = entry && LoadLe16(entry) == 1;
  auto field = [&](uint32_t at, uint32_t bytes) {
    if (entry) CopyFieldText(out, outChars, entry + at, bytes);
  };
  auto string = [&](UINT id) {
    // Holds 50 characters and the terminator. A missing module or string leaves the text empty.
    WCHAR text[51] = {};
    HMODULE module = GetResourceModule();
    if (module) LoadStringW(module, id, text, 51);
    CopyWideBounded(out, text, outChars);
  };
  // Taken before the table is looked at, so a row of kind 1 is a plain label in every table. Kind
  // 7 also has a string id but is shown only under conditions.
  if (row.kind == 1) return string(row.stringId);
  switch (table) {
    case 0:
      if (row.kind == 0) CopyWideBounded(out, o.title, outChars);
      return;
    case 1:
      switch (row.kind) {
        case 2:
          // With one job for several recipients, the replacement text stands in for the addressee,
          // and the rows naming a single recipient stay empty.
          if (one) CopyWideBounded(out, o.addressee, outChars);
          else field(kEntryAddresseeAt, kEntrySecondAt - kEntryAddresseeAt);
          return;
        case 3:
          if (!one && (o.addresseeLabel == 1 || o.addresseeLabel == 2)) string(o.addresseeLabel == 1 ? 1770 : 1771);
          return;
        case 4:
          if (!one) field(kEntrySecondAt, kFaxBlockEntrySize - kEntrySecondAt);
          return;
        case 5:
          if (!one && (o.formLabel == 1 || o.formLabel == 2)) string(o.formLabel == 1 ? 1772 : 1773);
          return;
        case 7:
          // Hidden under the same conditions as the number in kind 8, so the label does not appear
          // without it.
          if (!one && !entryKind1) string(row.stringId);
          return;
        case 8: {
          if (one || entryKind1 || !entry) return;
          // The prefix has to be in out before the number is appended: prefix "9" and number
          // "1234" give "91234". A selector other than 1 or 2 adds no prefix.
          if (o.numberPrefix == 1) {
            const int16_t selector = int16_t(LoadLe16(entry + kEntryPrefixAt));
            if (selector == 2) CopyWideBounded(out, p.prefix2, outChars);
            else if (selector == 1) CopyWideBounded(out, p.prefix1, outChars);
          }
          // The number field has 258 bytes, so 129 characters and the terminator fit exactly.
          WCHAR number[130];
          CopyFieldText(number, 130, entry + kEntryNumberAt, kEntryPrefixAt - kEntryNumberAt);
          Append(out, outChars, number);
          return;
        }
        default: return;
      }
    case 2:
      if (row.kind == 2) CopyWideBounded(out, o.formText1, outChars);
      else if (row.kind == 4) CopyWideBounded(out, o.formText2, outChars);
      else if (row.kind == 6) CopyWideBounded(out, o.formText3, outChars);
      else if (row.kind == 8) CopyWideBounded(out, o.formText4, outChars);
      return;
    case 3:
      if (row.kind == 9) field(kFaxEntrySenderAt, kFaxEntrySenderInfoAt - kFaxEntrySenderAt);
      else if (row.kind == 10) field(kFaxEntrySenderInfoAt, kFaxEntryBytes - kFaxEntrySenderInfoAt);
      return;
    default: return;
  }
}

// Breaks the text at CR LF and wherever a line would pass maxBytes, counted in OEM bytes. Text
// beyond maxLines is dropped without an error. The caller frees the lines, including those already
// made when 0 is returned.
int SplitFaxText(const WCHAR* text, int maxBytes, int maxLines, WCHAR** lines, int* count) {
  if (!text || !lines || !count) return 0;
  char* oem = nullptr;
  int length = 0;
  if (!WideToOemAlloc(text, &oem, &length)) return 0;
  const UINT codePage = GetOEMCP();
  int made = 0, start = 0, i = 0;
  bool ok = true;
  auto cut = [&](int end) {
    if (!AddOemLine(oem + start, end - start, lines, count)) ok = false;
    // Counts empty lines too, so a blank line uses up one of maxLines.
    ++made;
  };
  while (i < length && made < maxLines && ok) {
    if (oem[i] == '\r' && i + 1 < length && oem[i + 1] == '\n') {
      cut(i);
      i += 2;
      start = i;
      continue;
    }
    // Keeps both bytes of a double-byte character on one line: with a limit of 40 and 39 bytes
    // already on the line, 39 + 2 exceeds it and the cut falls before the character.
    const int width = IsDBCSLeadByteEx(codePage, BYTE(oem[i])) && i + 1 < length ? 2 : 1;
    // A character wider than the limit still goes out, alone on its line.
    if (i - start + width > maxBytes && i > start) {
      cut(i);
      start = i;
      continue;
    }
    i += width;
  }
  // Adds the unfinished last line; a text that ends in CR LF gets no empty line after it.
  if (ok && made < maxLines && start < length) cut(length);
  GlobalFree(oem);
  return ok ? 1 : 0;
}

// Turns a row's text into entries added at *count. Lines beyond kFaxTextEntryMax are left out
// while the answer stays 1; 0 means a failed conversion or allocation.
int PlaceFaxTextLines(const FaxLayoutRow& row, const WCHAR* text, FaxTextEntry* entries, int* count) {
  if (!text || !entries || !count) return 0;
  if (!text[0]) return 1;
  // Measured on the whole text before any cutting, because the size of long texts of kind 8 is
  // derived from it below.
  const int wholeLength = OemLength(text);
  if (wholeLength < 0) return 0;
  WCHAR* lines[64] = {};
  int lineCount = 0;
  int ok = 1;
  if (row.maxLines < 2) {
    // One line: the whole text, cut to what an entry holds.
    auto* line = static_cast<WCHAR*>(GlobalAlloc(GPTR, (kFaxLineChars + 1) * sizeof(WCHAR)));
    if (!line) return 0;
    CopyWideBounded(line, text, kFaxLineChars + 1);
    lines[lineCount++] = line;
  } else {
    ok = SplitFaxText(text, row.maxBytes, std::min<int>(row.maxLines, 64), lines, &lineCount);
  }
  for (int n = 0; n < lineCount && ok; ++n) {
    // An empty line adds no entry, but n still advances, so the lines after it keep their
    // distance: the third line stays at y + 2 * pitch.
    if (*count >= kFaxTextEntryMax || !lines[n][0]) continue;
    const int oemLength = OemLength(lines[n]);
    if (oemLength < 0) {
      ok = 0;
      break;
    }
    const double size = row.size;
    int32_t x = row.x;
    // Moves the start left by half an em for each OEM byte. Ten bytes at size 100 (10 points, 3.53
    // mm) give 3.53 * 5 * 10, cut to 176 units, so x 1750 becomes 1574.
    if (row.centre == 1) x -= int32_t(size / 10 * 25.4 / 72 * (oemLength * 0.5) * 10);
    int32_t y = int32_t(row.y) + int32_t(row.pitch) * n;
    // Raises the line by 0.86 em, which is 30 units at size 100.
    if (row.baseline == 2) y -= int32_t(size / 10 * 25.4 / 72 * 860 / 1000 * 10);
    uint16_t entrySize = row.size;
    // Shrinks a long text so that it fits in 107 mm at half an em per byte: 52 bytes give 107 / 52
    // * 2 = 4.12 mm, or size 116. The test is on the kind alone, so it covers the form table's row
    // as well as the fax number.
    if (row.kind == 8 && wholeLength >= 52) entrySize = uint16_t(107.0 / wholeLength * 2 / 0.35277777777777775 * 10);
    FaxTextEntry& e = entries[(*count)++];
    e = FaxTextEntry{};
    e.x = int16_t(x);
    e.y = int16_t(y);
    e.size = entrySize;
    e.font = row.font;
    CopyWideBounded(e.text, lines[n], kFaxLineChars + 1);
  }
  // Runs on failure too, since lines may exist by then.
  for (int n = 0; n < lineCount; ++n) GlobalFree(lines[n]);
  return ok;
}

// Runs the four tables of the chosen variant into one list. On success the caller frees it with
// GlobalFree; on failure the outputs are null and 0.
int ComposeFaxTextLines(const BYTE* entry, const FaxCoverOptions& options, const FaxPrefixes& prefixes,
                        FaxTextEntry** linesOut, int* countOut) {
  if (!linesOut || !countOut) return 0;
  *linesOut = nullptr;
  *countOut = 0;
  auto* list = static_cast<FaxTextEntry*>(GlobalAlloc(GPTR, kFaxTextEntryMax * sizeof(FaxTextEntry)));
  if (!list) return 0;
  int count = 0;
  WCHAR text[kTextChars];
  for (int table = 0; table < 4; ++table) {
    for (const FaxLayoutRow* row = GetFaxLayoutTable(options.variantB, table); row->kind != kEndKind; ++row) {
      GetFaxRowText(table, *row, entry, options, prefixes, text, kTextChars);
      if (!PlaceFaxTextLines(*row, text, list, &count)) {
        GlobalFree(list);
        return 0;
      }
    }
  }
  *linesOut = list;
  *countOut = count;
  return 1;
}

// Must mirror WriteFaxTextEntries byte for byte: 19 for the opening, 4 for a change of font, 26
// for a change of size, and for each entry 15 plus five for each ANSI byte (a four-byte advance
// and the byte itself). One entry of ten bytes takes 19 + 4 + 26 + 15 + 50 = 114.
int ComputeFaxTextEntriesSize(const FaxTextEntry* entries, int count) {
  if (count && !entries) return -1;
  int64_t size = 19;
  // Start values that force the first entry to count its font and size; the writer starts from the
  // same ones.
  int font = -1, textSize = 0;
  for (int i = 0; i < count; ++i) {
    std::string ansi;
    if (!ToAnsi(entries[i].text, &ansi)) return -1;
    if (entries[i].font != font) size += 4;
    if (entries[i].size != textSize) size += 26;
    font = entries[i].font;
    textSize = entries[i].size;
    size += 15 + 5 * int64_t(ansi.size());
  }
  return size <= INT32_MAX ? int(size) : -1;
}

// Composes the lines only to measure them. WriteFaxTextBlock composes them again, so both need the
// same entry, options and prefixes.
int ComputeFaxTextBlockSize(const BYTE* entry, const FaxCoverOptions& options, const FaxPrefixes& prefixes) {
  FaxTextEntry* list = nullptr;
  int count = 0;
  if (!ComposeFaxTextLines(entry, options, prefixes, &list, &count)) return -1;
  const int size = ComputeFaxTextEntriesSize(list, count);
  GlobalFree(list);
  return size;
}

// Scales one em to device units: size 120 at 600 dpi gives 120 * 600 / 720 = 100. The vertical
// scale is negative, and there is no offset because each entry writes its own position.
void MakeEmTransform(PdevState* pdev, int size, float m[6]) {
  m[0] = float(double(size) * XDpi(pdev) / 720);
  m[1] = m[2] = 0;
  m[3] = float(double(size) * YDpi(pdev) / -720);
  m[4] = m[5] = 0;
}

int MeasureFaxText(PdevState* pdev, const void* font, int size, const char* ansi, int length, float* advances) {
  if (!pdev || !font || (length && (!ansi || !advances))) return -1;
  auto* metrics = const_cast<DeviceFontRecord*>(static_cast<const DeviceFontRecord*>(font));
  const int dpi = XDpi(pdev);
  for (int i = 0; i < length; ++i) {
    // The cast keeps bytes above 127 from becoming negative character codes.
    const int32_t width = GetDeviceFontCharWidth(metrics, BYTE(ansi[i]));
    if (width < 0) return -1;
    // Widths are in thousandths of an em and sizes in tenths of a point: width 500 at size 120 and
    // 600 dpi gives 50 device units.
    advances[i] = float(double(width) * size / 1000 * dpi / 72 / 10);
  }
  return length;
}

int WriteFaxTextEntries(PdevState* pdev, const FaxTextEntry* entries, int count, BYTE* out, uint32_t outSize) {
  if (!pdev || !out || (count && !entries)) return -1;
  BlockWriter w{out, outSize};
  w.Text("ARAK");
  w.U8(0x02);
  w.Text("AL");
  w.U8(0x01);
  w.U32(13);
  w.Text("AM");
  const BYTE am[5] = {0x02, 0x04, 0x00, 0x00, 0x00};
  w.Bytes(am, 5);
  const int xDpi = XDpi(pdev), yDpi = YDpi(pdev);
  int previousFont = -1, previousSize = 0;
  for (int i = 0; i < count && !w.over; ++i) {
    const FaxTextEntry& e = entries[i];
    FaxFont font;
    std::string ansi;
    // The length is written as a 16-bit count, so a longer text is refused. The font is loaded for
    // each entry because its widths are needed even when no font change is written.
    if (!LoadFaxFont(pdev, e.font, &font) || !ToAnsi(e.text, &ansi) || ansi.size() > 0xFFFF) return -1;
    std::vector<float> advances(ansi.size());
    if (MeasureFaxText(pdev, &font.metrics, e.size, ansi.data(), int(ansi.size()), advances.data()) < 0) return -1;
    if (e.font != previousFont) {
      w.Text("DA");
      // Key 1 is written as 3 and key 2 as 2.
      w.U16(uint16_t(font.key | 0x2));
    }
    if (e.size != previousSize) {
      float m[6];
      MakeEmTransform(pdev, e.size, m);
      w.Text("Db");
      for (float v : m) w.F32(v);
    }
    previousFont = e.font;
    previousSize = e.size;
    w.Text("Dd");
    // From tenths of a millimetre to device units: x 1750 at 600 dpi becomes about 4133.9.
    w.F32(float(double(e.x) * xDpi / 254));
    w.F32(float(double(e.y) * yDpi / 254));
    w.U8(0x02);
    // The same count is written twice, once ahead of the advances and once ahead of the text
    // bytes.
    w.U16(uint16_t(ansi.size()));
    for (float a : advances) w.F32(a);
    w.U16(uint16_t(ansi.size()));
    w.Bytes(ansi.data(), uint32_t(ansi.size()));
  }
  return w.over ? -1 : int(w.at);
}

// Returns the number of bytes written, or -1 when composing or encoding fails or the block does
// not fit in outSize.
int WriteFaxTextBlock(const BYTE* entry, const FaxCoverOptions& options, const FaxPrefixes& prefixes, PdevState* pdev,
                      const FaxCoverFrame&, BYTE* out, uint32_t outSize) {
  if (!pdev || !out) return -1;
  FaxTextEntry* list = nullptr;
  int count = 0;
  if (!ComposeFaxTextLines(entry, options, prefixes, &list, &count)) return -1;
  const int written = WriteFaxTextEntries(pdev, list, count, out, outSize);
  GlobalFree(list);
  return written;
}

int ComputeNameBlockSize(PdevState* pdev) {
  if (!pdev) return -1;
  const auto* path = static_cast<const WCHAR*>(GetPdevSettingPointer(pdev, setting_id::kFaxNameFile));
  WCHAR whole[261], name[261];
  CopyWideBounded(whole, path ? path : u"", 261);
  _wsplitpath(whole, nullptr, nullptr, name, nullptr);
  std::string ansi;
  if (!ToAnsi(name, &ansi)) return -1;
  // The fixed 29 bytes are the tag (2), the length (2), six floats (24) and the closing byte (1).
  // Only the name without folder and extension counts: "letter.doc" gives 6 + 29 = 35.
  return int(ansi.size()) + 29;
}

int BuildNameBlock(PdevState* pdev, BYTE* out, uint32_t outSize) {
  if (!pdev || !out) return -1;
  const auto* path = static_cast<const WCHAR*>(GetPdevSettingPointer(pdev, setting_id::kFaxNameFile));
  WCHAR whole[261], name[261];
  // Takes the name exactly as ComputeNameBlockSize does; a difference here would make
  // WriteFaxNameBlock reject the block.
  CopyWideBounded(whole, path ? path : u"", 261);
  _wsplitpath(whole, nullptr, nullptr, name, nullptr);
  std::string ansi;
  if (!ToAnsi(name, &ansi) || ansi.size() > 0xFFFF) return -1;
  BlockWriter w{out, outSize};
  w.Text("Eg");
  w.U16(uint16_t(ansi.size()));
  w.Bytes(ansi.data(), uint32_t(ansi.size()));
  // The identity matrix.
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) w.F32(v);
  w.U8(0);
  return w.over ? -1 : int(w.at);
}

HANDLE OpenCoverSheetFile(PdevState* pdev) {
  if (!pdev) return INVALID_HANDLE_VALUE;
  WCHAR* name = nullptr;
  const bool read = ReadModelHeaderText(pdev->primaryModelFile, 28, 0, &name) == 0;
  // Takes ownership before the result is checked, so the name is freed on every return.
  const pk::GlobalPtr<WCHAR> heldName(name);
  if (!read || !name) return INVALID_HANDLE_VALUE;
  const pk::GlobalPtr<WCHAR> folder(GetDriverFolder(pdev->printer));
  if (!folder || !name[0]) return INVALID_HANDLE_VALUE;
  // Joined without a separator, so the path relies on the folder text ending in one.
  const std::u16string path = std::u16string(folder.get()) + name;
  // Share mode 0 means that nobody else can open the file while this handle is held. The caller
  // closes it.
  return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Fills up to count bytes, at most 512 at a time. A short last piece leaves the file open; the
// next call reads nothing, closes it and returns 0. The handle is also closed on a read error, and
// in both cases *file becomes invalid, which tells the caller not to close it again.
int ReadCoverSheetPiece(HANDLE* file, uint32_t count, BYTE* out) {
  if (!file || *file == INVALID_HANDLE_VALUE || (count && !out)) return -1;
  uint32_t total = 0;
  while (total < count) {
    DWORD read = 0;
    const DWORD want = std::min<uint32_t>(512, count - total);
    if (!ReadFile(*file, out + total, want, &read, nullptr)) {
      CloseHandle(*file);
      *file = INVALID_HANDLE_VALUE;
      return -1;
    }
    if (read == 0) break;
    total += read;
  }
  if (total == 0) {
    CloseHandle(*file);
    *file = INVALID_HANDLE_VALUE;
  }
  return int(total);
}

int MakeCoverPageFrame(PdevState* pdev, FaxCoverFrame* frame) {
  if (!pdev || !frame) return -1;
  ModelRecord* record = nullptr;
  if (FindPaperRecordById(pdev->primaryModelFile, pdev->secondaryModelFile, kFaxPaperKey, &record) != 0 || !record)
    return -1;
  const auto* p = static_cast<const PaperRecord*>(record);
  frame->paperWidth = p->pair1[0].x;
  frame->paperHeight = p->pair1[0].y;
  frame->printableWidth = p->pair1[0].x - p->pair2[0].x - p->pair2[1].x;
  frame->printableHeight = p->pair1[0].y - p->pair2[0].y - p->pair2[1].y;
  // Half of what is not printable, rounded up, so unequal margins are evened out: 50 and 61 give
  // (111 + 1) / 2 = 56.
  frame->marginX = (frame->paperWidth - frame->printableWidth + 1) / 2;
  frame->marginY = (frame->paperHeight - frame->printableHeight + 1) / 2;
  // The record is released only after its values have been copied into the frame.
  ReleaseModelRecord(record);
  return 0;
}

int WriteFaxNameBlock(PdevState* pdev) {
  const int size = ComputeNameBlockSize(pdev);
  if (size < 0) return -1;
  const auto block = pk::GlobalNew<BYTE>(uint32_t(size));
  if (!block) return -1;
  const int built = BuildNameBlock(pdev, block.get(), uint32_t(size));
  // A length other than the computed one sends nothing to the job.
  return built == size ? WriteBlockToJob(pdev, uint32_t(built), block.get()) : -1;
}

int WriteCoverSheetFile(PdevState* pdev) {
  // A model without a cover-sheet file gives a cover without it.
  HANDLE file = OpenCoverSheetFile(pdev);
  if (file == INVALID_HANDLE_VALUE) return 0;
  auto* piece = static_cast<BYTE*>(GlobalAlloc(GPTR, kCoverSheetPieceBytes));
  int r = piece ? 0 : -1;
  // Ends when the reader invalidates the handle at the file's end, or on an error. Pieces already
  // written stay in the job.
  while (r == 0 && file != INVALID_HANDLE_VALUE) {
    const int n = ReadCoverSheetPiece(&file, kCoverSheetPieceBytes, piece);
    if (n < 0 || (n > 0 && WriteBlockToJob(pdev, uint32_t(n), piece) != 0)) r = -1;
  }
  // Still open only when the piece could not be allocated or a write failed.
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (piece) GlobalFree(piece);
  return r;
}

int WriteFaxInformationBlock(PdevState* pdev, const BYTE* entry) {
  FaxCoverOptions options;
  FaxPrefixes prefixes;
  FaxCoverFrame frame{};
  // The settings are read once, so the measuring and the writing pass see the same values. pdev
  // must not be null here.
  ReadFaxCoverOptions(pdev, &options);
  ReadFaxPrefixes(pdev, &prefixes);
  // Fails before anything is composed or written when the paper record cannot be found.
  if (MakeCoverPageFrame(pdev, &frame) != 0) return -1;
  const int size = ComputeFaxTextBlockSize(entry, options, prefixes);
  if (size < 0) return -1;
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, uint32_t(size)));
  if (!block) return -1;
  const int written = WriteFaxTextBlock(entry, options, prefixes, pdev, frame, block, uint32_t(size));
  const int r = written == size ? WriteBlockToJob(pdev, uint32_t(written), block) : -1;
  GlobalFree(block);
  return r;
}
