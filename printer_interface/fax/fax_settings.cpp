// The fax settings block and the blob wrappers (see fax_settings.h).
#include "printer_interface/fax/fax_settings.h"

#include <cstring>

#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"

namespace {

// Turns a FaxObject into one flat block and back, so that its texts and list can travel with the
// settings blob. Saving counts the list, has MakeFaxBlock fill a zeroed buffer of that size and
// hands it to WriteSettingsBlob; loading takes a block from ReadSettingsBlob, lets FillFaxObject
// copy it into the object and then frees it. A round trip keeps the order, as one side reverses
// the list's walk and the other pushes the oldest entry first.
constexpr WCHAR kFaxTag[8] = u"ORVA001";

}  // namespace

int MakeFaxBlock(DWORD entryCount, const FaxObject* fax, BYTE* block) {
  if (fax == nullptr || block == nullptr || entryCount > kFaxMaxEntries) return 0;
  // The list walks newest first; the block keeps the order of adding.
  const void* entries[kFaxMaxEntries] = {};
  KeyedListNode* next = nullptr;
  void* data = KeyedListFirst(fax->entries, &next);
  // With three entries the newest goes to index 2 and the oldest to 0. The pointers are gathered
  // before the block is touched, so a list shorter than the count leaves it unwritten.
  for (DWORD k = 0; k < entryCount; ++k) {
    if (data == nullptr) return 0;
    entries[entryCount - 1 - k] = data;
    data = next ? KeyedListNext(next, &next) : nullptr;
  }
  FaxSettingsBlock head{};
  std::memcpy(head.tag, kFaxTag, sizeof head.tag);
  head.entryCount = static_cast<uint16_t>(entryCount);
  std::memcpy(head.firstText, fax->firstText, sizeof head.firstText);
  std::memcpy(head.secondText, fax->secondText, sizeof head.secondText);
  // A text that fills its array loses its last character to the terminator.
  head.firstText[kFaxFirstTextChars - 1] = 0;
  head.secondText[kFaxSecondTextChars - 1] = 0;
  std::memcpy(block, &head, sizeof head);
  for (DWORD i = 0; i < entryCount; ++i)
    std::memcpy(block + kFaxBlockHeadSize + kFaxBlockEntrySize * i, entries[i], kFaxBlockEntrySize);
  return 1;
}

int FillFaxObject(const BYTE* block, FaxObject* fax) {
  if (block == nullptr || fax == nullptr) return 0;
  FaxSettingsBlock head;
  std::memcpy(&head, block, sizeof head);
  std::memcpy(fax->firstText, head.firstText, sizeof fax->firstText);
  std::memcpy(fax->secondText, head.secondText, sizeof fax->secondText);
  fax->firstText[kFaxFirstTextChars - 1] = 0;
  fax->secondText[kFaxSecondTextChars - 1] = 0;
  // A list that is already there keeps its entries. After a failure in the loop the records pushed
  // so far stay in it, for FreeFaxObjectEntries to free.
  if (fax->entries == nullptr && (fax->entries = CreateKeyedList()) == nullptr) return 0;
  for (DWORD i = 0; i < head.entryCount; ++i) {
    auto record = pk::GlobalNew<BYTE>(kFaxBlockEntrySize);
    if (record == nullptr) return 0;
    std::memcpy(record.get(), block + kFaxBlockHeadSize + kFaxBlockEntrySize * i, kFaxBlockEntrySize);
    if (!KeyedListPush(fax->entries, i, 0, record.get())) return 0;
    static_cast<void>(record.release());  // the list holds it now
  }
  return 1;
}

void FreeFaxObjectEntries(FaxObject* fax) {
  if (fax == nullptr || fax->entries == nullptr) return;
  KeyedListNode* next = nullptr;
  // Only the entry data is freed here; the nodes must last until the walk has ended.
  for (void* data = KeyedListFirst(fax->entries, &next); data; data = next ? KeyedListNext(next, &next) : nullptr)
    GlobalFree(data);
  FreeKeyedList(&fax->entries);
}

int SaveSettingsWithFax(HANDLE printer, LPCWSTR path, WORD store, const FaxObject* fax, const void* extension) {
  if ((printer == nullptr && path == nullptr) || extension == nullptr) return 0;
  if (fax == nullptr) return WriteSettingsBlob(printer, path, store, nullptr, 0, extension);
  const DWORD entries = fax->entries ? DWORD(fax->entries->count) : 0;
  // 86 entries give 1442 + 742 * 86 = 65254 bytes, which still fits 16 bits; 87 would need 65996.
  if (entries > kFaxMaxEntries) return 0;
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, FaxBlockSize(entries)));
  if (block == nullptr) return 0;
  int result = 0;
  if (MakeFaxBlock(entries, fax, block))
    result = WriteSettingsBlob(printer, path, store, block, FaxBlockSize(entries), extension);
  GlobalFree(block);
  return result;
}

int LoadSettingsWithFax(HANDLE printer, LPCWSTR path, WORD store, FaxObject* fax, void* extension) {
  if ((printer == nullptr && path == nullptr) || extension == nullptr) return 0;
  if (fax == nullptr) return ReadSettingsBlob(printer, path, store, nullptr, extension);
  void* block = nullptr;
  if (!ReadSettingsBlob(printer, path, store, &block, extension) || block == nullptr) return 0;
  const int result = FillFaxObject(static_cast<const BYTE*>(block), fax);
  GlobalFree(block);
  return result;
}
