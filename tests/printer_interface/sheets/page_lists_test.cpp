// The page lists of the two sheets: the group's pages in order with their
// sub-dialogs, the untitled stamp page of model option 0x200, the fax page
// and the page-8 variant in fax mode only, and the page records made of a
// list.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/sheets/property_sheets.h"

namespace pk::test {
namespace {

struct ListedPages {
  std::vector<INT> ids;     // every entry's page id, in order
  std::vector<INT> topIds;  // the entries with a PageInfo
  std::vector<const PageEntry*> entries;
};

ListedPages List(INT group, const SheetState& state) {
  ListedPages listed;
  INT count = 0;
  const PageEntry** list = AllocPageList(group, &state, &count);
  EXPECT_NE(list, nullptr);
  if (!list) return listed;
  EXPECT_EQ(BuildPageList(group, &state, list), 1);
  for (INT i = 0; i < count; ++i) {
    EXPECT_NE(list[i], nullptr) << "entry " << i << " of " << count << " left empty";
    if (!list[i]) continue;
    listed.entries.push_back(list[i]);
    listed.ids.push_back(list[i]->pageId);
    if (list[i]->info) listed.topIds.push_back(list[i]->pageId);
  }
  GlobalFree(list);
  return listed;
}

struct PageRecord {
  UINT templateId;
  DWORD flags;
  UINT titleId;
};

std::vector<PageRecord> Records(const ListedPages& listed) {
  std::vector<PageRecord> out;
  INT pages = 0;
  PROPSHEETPAGEW* records = BuildPropSheetPages(listed.entries.data(), static_cast<INT>(listed.entries.size()), &pages);
  EXPECT_NE(records, nullptr);
  if (!records) return out;
  for (INT i = 0; i < pages; ++i) {
    EXPECT_EQ(records[i].dwSize, 88u);
    out.push_back({static_cast<UINT>(reinterpret_cast<uintptr_t>(records[i].pszTemplate)), records[i].dwFlags,
                   static_cast<UINT>(reinterpret_cast<uintptr_t>(records[i].pszTitle))});
  }
  GlobalFree(records);
  return out;
}

TEST(PageListsTest, DocumentGroupHasPagesZeroOneTwoAndSixteenWithTheirSubDialogs) {
  SheetState state{};
  const ListedPages listed = List(kDocumentPageGroup, state);
  EXPECT_EQ(listed.topIds, (std::vector<INT>{0, 1, 2, 16}));
  EXPECT_EQ(listed.ids,
            (std::vector<INT>{0, 14, 7, 15, 27, 28, 29, 30, 1, 9, 13, 19, 20, 21, 2, 10, 12, 25, 26, 16, 17, 18, 24}));
  // Page 0 and its seven sub-dialogs; a sub-dialog entry brings nothing more.
  EXPECT_EQ(FlattenPageEntries(listed.entries.data(), 1, nullptr), 8);
  EXPECT_EQ(FlattenPageEntries(listed.entries.data() + 1, 1, nullptr), 1);

  const std::vector<PageRecord> records = Records(listed);
  ASSERT_EQ(records.size(), 4u);
  const UINT templates[] = {520, 521, 505, 524};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].templateId, templates[i]);
    EXPECT_TRUE(records[i].flags & PSP_HASHELP);
  }
  // Only the stamp page has a title of its own.
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(records[i].flags & PSP_USETITLE) << i;
  EXPECT_TRUE(records[3].flags & PSP_USETITLE);
  EXPECT_EQ(records[3].titleId, 481u);
}

TEST(PageListsTest, ModelOptionBit0x200GivesTheStampPageWithoutATitle) {
  for (DWORD options : {0x200u, 0x2FFu, 0x1FFu}) {
    SCOPED_TRACE(options);
    SheetState state{};
    state.modelOptions = options;
    const ListedPages listed = List(kDocumentPageGroup, state);
    EXPECT_EQ(listed.topIds, (std::vector<INT>{0, 1, 2, 16}));
    const PageEntry* stamp = listed.entries[19];
    ASSERT_EQ(stamp->pageId, 16);
    const bool untitled = (options & 0x200) != 0;
    EXPECT_EQ(stamp->info->titleId == kNoControl, untitled);
    // The variant keeps the page's sub-dialogs.
    EXPECT_EQ(std::vector<INT>(listed.ids.end() - 3, listed.ids.end()), (std::vector<INT>{17, 18, 24}));
    const std::vector<PageRecord> records = Records(listed);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].templateId, 524u);
    EXPECT_EQ((records[3].flags & PSP_USETITLE) != 0, !untitled);
  }
}

TEST(PageListsTest, DeviceGroupHasPageFourAndItsTwoDialogs) {
  SheetState state{};
  const ListedPages listed = List(kDevicePageGroup, state);
  EXPECT_EQ(listed.ids, (std::vector<INT>{4, 22, 23}));
  const std::vector<PageRecord> records = Records(listed);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].templateId, 501u);
  // Fax mode belongs to the document sheet only.
  state.faxMode = 1;
  EXPECT_EQ(List(kDevicePageGroup, state).ids, (std::vector<INT>{4, 22, 23}));
  INT count = 5;
  EXPECT_EQ(GetFaxPageEntries(kFaxPageAnchorId, &state, &count, kDevicePageGroup), nullptr);
  EXPECT_EQ(count, 0);
}

TEST(PageListsTest, FaxPageAndItsVariantOnlyInFaxMode) {
  SheetState state{};
  INT count = 5;
  EXPECT_EQ(GetFaxPageEntries(kFaxPageAnchorId, &state, &count, kDocumentPageGroup), nullptr);
  EXPECT_EQ(count, 0);

  state.faxMode = 1;
  const ListedPages listed = List(kDocumentPageGroup, state);
  EXPECT_EQ(listed.topIds, (std::vector<INT>{0, 1, 2, 16, 6}));
  const PageEntry* fax = GetFaxPageEntries(kFaxPageAnchorId, &state, &count, kDocumentPageGroup);
  ASSERT_NE(fax, nullptr);
  EXPECT_EQ(fax->pageId, 6);
  EXPECT_EQ(count, 1);
  // No other entry id brings the fax page in.
  EXPECT_EQ(GetFaxPageEntries(16, &state, &count, kDocumentPageGroup), nullptr);
  const std::vector<PageRecord> records = Records(listed);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[4].templateId, 515u);

  // A page 7 would become page 8 in fax mode; no page of the groups is one.
  const PageInfo info7{600, nullptr, 7, kNoControl, nullptr, 0, 7};
  const PageEntry page7{7, nullptr, &info7};
  const PageEntry* variant = SelectPageVariant(&page7, &state);
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->pageId, 8);
  state.faxMode = 0;
  EXPECT_EQ(SelectPageVariant(&page7, &state), &page7);
}

TEST(PageListsTest, UnknownGroupsAndMissingArgumentsGiveNoList) {
  SheetState state{};
  INT count = 7;
  EXPECT_EQ(AllocPageList(3, &state, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(AllocPageList(kDocumentPageGroup, nullptr, &count), nullptr);
  const PageEntry* one = nullptr;
  EXPECT_EQ(BuildPageList(kDocumentPageGroup, &state, nullptr), 0);
  EXPECT_EQ(BuildPageList(0, &state, &one), 0);
  INT pages = 3;
  EXPECT_EQ(BuildPropSheetPages(nullptr, 2, &pages), nullptr);
  EXPECT_EQ(pages, 0);
}

}  // namespace
}  // namespace pk::test
