// The page lists of the two sheets: the pages of a group with their
// sub-dialog entries, the variants that replace a page, the fax page, and
// the page records handed to CreatePropertySheetPageW.
#include <cstring>

#include "platform/win/base/win_memory.h"
#include "printer_interface/sheets/property_sheets.h"

namespace {

// Turns a page group and the sheet state into the entry list of a sheet, and that list into
// property page records. AllocPageList sizes a zeroed table and BuildPageList fills it with pages,
// each followed by its sub-dialogs. Both must get the same group and state, since these decide the
// variants and the fax page. BuildPropSheetPages then makes records for the entries that carry
// page info. The entries belong to the page tables; only the pointer table and the records are
// allocated here.
constexpr INT kDeviceGroupPages[] = {4};
constexpr INT kDocumentGroupPages[] = {0, 1, 2, 16};
constexpr INT kFaxVariantSourceId = 7;
constexpr INT kFaxVariantPageId = 8;
constexpr INT kStampPageId = 16;

// The page framework's list, with the pages' rows installed first.
const PageEntry* SheetPageList(INT* count) {
  // Set before each lookup, so that no search here reads the tables ahead of the installer.
  SetPageRowsInstaller(&InstallPageRows);
  return GetPageList(count);
}

bool GroupPages(INT group, const INT** ids, INT* count) {
  if (group == kDevicePageGroup) {
    *ids = kDeviceGroupPages;
    *count = static_cast<INT>(std::size(kDeviceGroupPages));
    return true;
  }
  if (group == kDocumentPageGroup) {
    *ids = kDocumentGroupPages;
    *count = static_cast<INT>(std::size(kDocumentGroupPages));
    return true;
  }
  return false;
}

// The top page of that id in the page tables (the titled form of page 16).
const PageEntry* FindTopPage(INT pageId) {
  INT count = 0;
  const PageEntry* entries = SheetPageList(&count);
  // A sub-dialog entry has no info and is passed over even if its id matches; among pages of the
  // same id the first wins.
  for (INT i = 0; i < count; ++i)
    if (entries[i].pageId == pageId && entries[i].info) return &entries[i];
  return nullptr;
}

// Both forms of page 16 share the id, so the missing title tells them apart.
const PageEntry* FindUntitledStampPage() {
  INT count = 0;
  const PageEntry* entries = SheetPageList(&count);
  for (INT i = 0; i < count; ++i)
    if (entries[i].pageId == kStampPageId && entries[i].info && entries[i].info->titleId == kNoControl)
      return &entries[i];
  return nullptr;
}

INT SubDialogCount(const PageEntry* entry) {
  return entry && entry->info && entry->info->subDialogs ? entry->info->subDialogCount : 0;
}

}  // namespace

// A variant that the tables lack leaves the original entry in place, so the page is still shown.
const PageEntry* SelectPageVariant(const PageEntry* entry, const SheetState* state) {
  if (!entry || !state) return entry;
  if (entry->info && static_cast<INT>(entry->info->pageId) == kFaxVariantSourceId && state->faxMode) {
    if (const PageEntry* variant = FindTopPage(kFaxVariantPageId)) return variant;
  }
  if (entry->pageId == kStampPageId && TestModelOption(state, kUntitledStampPageOption)) {
    if (const PageEntry* variant = FindUntitledStampPage()) return variant;
  }
  return entry;
}

// The count covers the page and its sub-dialogs, so 3 for a fax page with two. It is 0 whenever
// null is returned.
const PageEntry* GetFaxPageEntries(INT entryId, const SheetState* state, INT* count, INT group) {
  if (count) *count = 0;
  if (entryId != kFaxPageAnchorId || group != kDocumentPageGroup || !state || !state->faxMode) return nullptr;
  const PageEntry* fax = FindTopPage(kFaxPageId);
  if (!fax || static_cast<INT>(fax->info->pageId) != kFaxPageId) return nullptr;
  if (count) *count = 1 + SubDialogCount(fax);
  return fax;
}

// With a null `out` it only counts. Entries with 2 and 0 sub-dialogs give 4: page, sub, sub, page.
// Sub-dialogs are not searched for further ones.
INT FlattenPageEntries(const PageEntry* const* entries, INT count, const PageEntry** out) {
  if (!entries || count <= 0) return 0;
  INT n = 0;
  for (INT i = 0; i < count; ++i) {
    const PageEntry* entry = entries[i];
    if (!entry) continue;
    if (out) out[n] = entry;
    ++n;
    const INT subs = SubDialogCount(entry);
    for (INT s = 0; s < subs; ++s) {
      if (out) out[n] = &entry->info->subDialogs[s];
      ++n;
    }
  }
  return n;
}

const PageEntry** AllocPageList(INT group, const SheetState* state, INT* count) {
  if (count) *count = 0;
  const INT* ids = nullptr;
  INT idCount = 0;
  if (!state || !GroupPages(group, &ids, &idCount)) return nullptr;
  INT total = 0;
  for (INT i = 0; i < idCount; ++i) {
    const PageEntry* entry = SelectPageVariant(FindTopPage(ids[i]), state);
    if (entry) total += 1 + SubDialogCount(entry);
  }
  // The fax sub-dialogs are counted even without fax mode, so the total may exceed what is filled.
  // With two of them and four plain pages it is 6, and the last two slots stay null; readers of
  // the list must skip nulls.
  total += SubDialogCount(FindTopPage(kFaxPageId));
  if (group == kDocumentPageGroup && state->faxMode) total += 1;
  if (total <= 0) return nullptr;
  // A table of entry pointers.
  auto** list = static_cast<const PageEntry**>(GlobalAlloc(GPTR, sizeof(void*) * static_cast<SIZE_T>(total)));
  if (list && count) *count = total;
  return list;
}

// Writes without a bound: `list` must come from AllocPageList.
int BuildPageList(INT group, const SheetState* state, const PageEntry** list) {
  const INT* ids = nullptr;
  INT idCount = 0;
  if (!list || !state || !GroupPages(group, &ids, &idCount)) return 0;
  INT n = 0;
  auto appendFax = [&](INT entryId) {
    INT faxCount = 0;
    const PageEntry* fax = GetFaxPageEntries(entryId, state, &faxCount, group);
    if (fax) n += FlattenPageEntries(&fax, 1, list + n);
  };
  for (INT i = 0; i < idCount; ++i) {
    appendFax(ids[i]);
    const PageEntry* entry = SelectPageVariant(FindTopPage(ids[i]), state);
    if (entry) n += FlattenPageEntries(&entry, 1, list + n);
  }
  appendFax(kFaxPageAnchorId);
  return 1;
}

PROPSHEETPAGEW* BuildPropSheetPages(const PageEntry* const* list, INT count, INT* pageCount) {
  if (pageCount) *pageCount = 0;
  if (!list || count <= 0) return nullptr;
  INT pages = 0;
  for (INT i = 0; i < count; ++i)
    if (list[i] && list[i]->info) ++pages;
  if (pages == 0) return nullptr;
  auto* records = static_cast<PROPSHEETPAGEW*>(GlobalAlloc(GPTR, sizeof(PROPSHEETPAGEW) * static_cast<SIZE_T>(pages)));
  if (!records) return nullptr;
  INT n = 0;
  for (INT i = 0; i < count; ++i) {
    const PageInfo* info = list[i] ? list[i]->info : nullptr;
    // The first loop counted by the same test, so `n` stays within the records.
    if (!info) continue;  // a sub-dialog entry
    PROPSHEETPAGEW& page = records[n++];
    page.dwSize = kPageRecordSize;
    page.dwFlags = PSP_HASHELP;
    page.pszTemplate = MAKEINTRESOURCEW(info->templateId);
    page.pfnDlgProc = info->procedure;
    if (info->titleId != kNoControl) {
      page.dwFlags |= PSP_USETITLE;
      // Only the resource id is stored; it is resolved through hInstance, which the caller must
      // set before creating the page.
      page.pszTitle = MAKEINTRESOURCEW(info->titleId);
    }
  }
  if (pageCount) *pageCount = pages;
  return records;
}
