// The sheets as compstui runs them: the pages each shows, the frame's
// header, the settings a document sheet starts from, the reasons' answers
// and what a sheet leaves behind when it closes.
#include <cstring>

#include "platform/gdi/printer_dc.h"
#include "platform/gdi/screen_bitmaps.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/ui/win_controls.h"
#include "platform/ui/win_paint.h"
#include "platform/win/base/win_seams.h"
#include "printer_interface/favourites/favorites_state.h"
#include "printer_interface/text/paper_margins.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/devmode/printer_default_devmode.h"
#include "settings/store/printer_settings_data.h"
#include "settings/services/module_state.h"
#include "settings/services/user_paper.h"
#include "settings/store/favorites_store.h"
#include "settings/access/setting_names.h"
#include "sheets_fixture.h"

namespace pk::test {
namespace {

// compstui's side of a sheet without its frame: pages are recorded, and the
// n-th add may be refused.
struct PageRecorder {
  std::vector<HPROPSHEETPAGE> pages;
  int refuseAt = 0;  // 1-based; 0 never
};

// The handle is the recorder that Init puts into the info block. An answer of 0 refuses the page;
// otherwise the answer is its 1-based position. With refuseAt at 2 the first page is kept and
// answered with 1, and the second gets 0. The list does not grow on a refusal, so a further add
// would be refused as well.
LONG_PTR RecordPage(HANDLE handle, UINT function, LPARAM lParam1, LPARAM) {
  auto* recorder = static_cast<PageRecorder*>(handle);
  if (function != CPSFUNC_ADD_HPROPSHEETPAGE) return 0;
  if (recorder->refuseAt == static_cast<int>(recorder->pages.size()) + 1) return 0;
  recorder->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(lParam1));
  return static_cast<LONG_PTR>(recorder->pages.size());
}

// Sheets run here in two ways. Init and Destroy call the callbacks directly, without a frame, so a
// test can look into the sheet's context between the calls. RunDocumentSheet and RunDeviceSheet
// show a frame and hand it to a script, which has to close it. All direct sheets of a test share
// one recorder, which Init does not clear, so a sheet must be destroyed before the next is opened
// or the page positions run on.
class SheetRunTest : public SheetsTest {
 protected:
  // INIT as compstui calls it, with the recorder taking the pages.
  LONG Init(PROPSHEETUI_INFO* info, void* header, PFNPROPSHEETUI callback) {
    *info = PROPSHEETUI_INFO{sizeof(PROPSHEETUI_INFO),
                             PROPSHEETUI_INFO_VERSION,
                             0,
                             PROPSHEETUI_REASON_INIT,
                             &recorder_,
                             &RecordPage,
                             reinterpret_cast<LPARAM>(header),
                             0,
                             0};
    // The callback leaves its context in UserData, so the caller has to keep this block and pass
    // the same one to Destroy.
    return callback(info, reinterpret_cast<LPARAM>(header));
  }
  // Ends a sheet that was given no SET_RESULT. Pages the recorder took are its own to destroy,
  // which happens after the callback has answered; the list is then emptied for the next Init.
  LONG Destroy(PROPSHEETUI_INFO* info, PFNPROPSHEETUI callback) {
    info->Reason = PROPSHEETUI_REASON_DESTROY;
    const LONG answer = callback(info, 0);
    for (HPROPSHEETPAGE page : recorder_.pages) EXPECT_TRUE(DestroyPropertySheetPage(page));
    recorder_.pages.clear();
    return answer;
  }
  static SheetContext* Context(const PROPSHEETUI_INFO& info) { return reinterpret_cast<SheetContext*>(info.UserData); }
  // Returns a copy of the driver-sized part, because OpenedWith hands the bytes on after DESTROY,
  // when the context may no longer be read.
  std::vector<uint8_t> WorkingOf(const PROPSHEETUI_INFO& info) {
    const auto* dm = static_cast<const uint8_t*>(Context(info)->working.devMode);
    return std::vector<uint8_t>(dm, dm + kDriverDevModeSize);
  }
  // The working DEVMODE a document sheet opens with for that input.
  std::vector<uint8_t> OpenedWith(DEVMODEW* input, DWORD fMode = DM_COPY | DM_PROMPT) {
    DOCUMENTPROPERTYHEADER header = DocumentHeader(input, fMode);
    PROPSHEETUI_INFO info{};
    EXPECT_EQ(Init(&info, &header, &DrvDocumentPropertySheets), 1);
    // A failed INIT leaves no context, and WorkingOf would read through null. The empty answer
    // makes the callers' size checks fail instead.
    if (!Context(info)) return {};
    std::vector<uint8_t> working = WorkingOf(info);
    EXPECT_EQ(Destroy(&info, &DrvDocumentPropertySheets), 1);
    return working;
  }
  // The page ids of a sheet's pages, each shown once.
  static std::vector<INT> PageIds(pk::ui::PropertySheet& sheet) {
    std::vector<INT> ids;
    for (int i = 0; i < sheet.PageCount(); ++i) {
      // The preset value stays when the page cannot be shown or leaves the query unanswered, so
      // such a page appears as 65535 in the list and fails the comparison rather than going
      // missing.
      UINT id = 0xFFFF;
      if (sheet.ShowPage(i)) SendMessageW(sheet.Page(i), kMsgPageIdQuery, 0, reinterpret_cast<LPARAM>(&id));
      ids.push_back(static_cast<INT>(id));
    }
    return ids;
  }

  PageRecorder recorder_;
};

TEST_F(SheetRunTest, DocumentSheetShowsPagesZeroOneTwoAndSixteen) {
  if (!FindResourceW(GetResourceModule(), MAKEINTRESOURCEW(521), RT_DIALOG))
    GTEST_SKIP() << "document page 1 is not in the resource module yet";
  std::vector<INT> ids;
  int pages = 0;
  EXPECT_EQ(RunDocumentSheet(nullptr, nullptr, DM_COPY | DM_PROMPT,
                             [&](pk::ui::PropertySheet& sheet) {
                               pages = sheet.PageCount();
                               ids = PageIds(sheet);
                               // The cancel comes last because it closes the frame, and the page
                               // windows that PageIds asks go with it.
                               sheet.PressCancel();
                             }),
            CPSUI_CANCEL);
  EXPECT_EQ(pages, 4);
  EXPECT_EQ(ids, (std::vector<INT>{0, 1, 2, 16}));
}

TEST_F(SheetRunTest, DeviceSheetShowsPageFour) {
  std::vector<INT> ids;
  EXPECT_EQ(RunDeviceSheet(0,
                           [&](pk::ui::PropertySheet& sheet) {
                             ids = PageIds(sheet);
                             sheet.PressCancel();
                           }),
            CPSUI_CANCEL);
  // The control index of a document sheet is expected to have no entry for this id, which
  // InitAddsEachPageAndGetInfoNamesTheFrame checks.
  EXPECT_EQ(ids, (std::vector<INT>{4}));
}

TEST_F(SheetRunTest, InitAddsEachPageAndGetInfoNamesTheFrame) {
  DOCUMENTPROPERTYHEADER header = DocumentHeader(nullptr, DM_COPY | DM_PROMPT);
  PROPSHEETUI_INFO info{};
  ASSERT_EQ(Init(&info, &header, &DrvDocumentPropertySheets), 1);
  ASSERT_NE(Context(info), nullptr);
  EXPECT_EQ(info.Result, 0u);
  EXPECT_EQ(recorder_.pages.size(), 4u);
  SheetState* state = Context(info)->state;
  EXPECT_EQ(state->sheetMode, kSheetModeDocument);
  EXPECT_EQ(state->permission, 1);
  EXPECT_NE(state->model, nullptr);
  EXPECT_EQ(std::u16string(state->printerName), PK_DEFAULT_PRINTER_NAME);
  // The sheet keeps what the add callback answered as the page's handle. RecordPage answers with
  // positions, so the four handles are 1 to 4.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(state->pageHandles[i], i + 1);
  // The page control index names the pages of the list and their dialogs.
  for (INT id : {0, 1, 2, 16, 14, 9, 10, 17}) EXPECT_NE(GetPageControlSet(state, id), nullptr) << id;
  EXPECT_EQ(GetPageControlSet(state, 4), nullptr);

  // A title is already in place, so that the test can tell replacing it from filling an empty
  // field. The later check compares pointers: the frame must get the header's own printer name
  // string.
  WCHAR given[8] = u"given";
  PROPSHEETUI_INFO_HEADER frame{sizeof(PROPSHEETUI_INFO_HEADER), 0, given, nullptr, nullptr, 0};
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  EXPECT_EQ(DrvDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&frame)), 1);
  EXPECT_EQ(frame.Flags, 6);
  EXPECT_EQ(frame.hInst, GetResourceModule());
  EXPECT_EQ(frame.IconID, 0xFA52u);
  EXPECT_EQ(frame.pTitle, header.pszPrinterName);
  // The icon is in the resource module.
  HICON icon = LoadIconW(GetResourceModule(), MAKEINTRESOURCEW(0xFA52));
  EXPECT_NE(icon, nullptr);
  if (icon) DestroyIcon(icon);

  EXPECT_EQ(Destroy(&info, &DrvDocumentPropertySheets), 1);
}

// The sheet's mode and permission follow the caller's flags.
TEST_F(SheetRunTest, ModeAndPermissionFollowTheHeader) {
  struct Case {
    DWORD fMode;
    WORD sheetMode;
    INT permission;
  };
  // The second and third rows each add one flag to the first: DM_USER_DEFAULT changes the mode and
  // leaves the permission at 1, and DM_NOPERMISSION clears the permission and leaves the mode.
  for (const Case& c : {Case{DM_COPY | DM_PROMPT, kSheetModeDocument, 1},
                        Case{DM_COPY | DM_PROMPT | DM_USER_DEFAULT, kSheetModePreferences, 1},
                        Case{DM_COPY | DM_PROMPT | DM_NOPERMISSION, kSheetModeDocument, 0}}) {
    SCOPED_TRACE(c.fMode);
    DOCUMENTPROPERTYHEADER header = DocumentHeader(nullptr, c.fMode);
    PROPSHEETUI_INFO info{};
    ASSERT_EQ(Init(&info, &header, &DrvDocumentPropertySheets), 1);
    EXPECT_EQ(Context(info)->state->sheetMode, c.sheetMode);
    EXPECT_EQ(Context(info)->state->permission, c.permission);
    EXPECT_EQ(Destroy(&info, &DrvDocumentPropertySheets), 1);
  }
  for (WORD flags : {0, DPS_NOPERMISSION}) {
    DEVICEPROPERTYHEADER header{sizeof(DEVICEPROPERTYHEADER), flags, printer_, nullptr};
    PROPSHEETUI_INFO info{};
    ASSERT_EQ(Init(&info, &header, &DrvDevicePropertySheets), 1);
    // The count of one also relies on the Destroy of the sheet before, since pages left in the
    // recorder would be counted again.
    EXPECT_EQ(recorder_.pages.size(), 1u);
    EXPECT_EQ(Context(info)->state->sheetMode, kSheetModeDevice);
    EXPECT_EQ(Context(info)->state->permission, flags ? 0 : 1);
    EXPECT_EQ(Destroy(&info, &DrvDevicePropertySheets), 1);
  }
}

TEST_F(SheetRunTest, ARefusedPageFailsInitAndLeavesNothing) {
  // Counted before INIT, so that everything the failed opening allocates has to be gone again at
  // the comparison.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  recorder_.refuseAt = 2;
  DOCUMENTPROPERTYHEADER header = DocumentHeader(nullptr, DM_COPY | DM_PROMPT);
  PROPSHEETUI_INFO info{};
  EXPECT_EQ(Init(&info, &header, &DrvDocumentPropertySheets), -1);
  EXPECT_EQ(info.UserData, 0u);
  // The page taken before the refusal stays with the recorder and has to be destroyed by hand; the
  // Destroy helper is no use here, because there is no context left to close. The refused page was
  // never recorded, so giving it back is up to the sheet.
  EXPECT_EQ(recorder_.pages.size(), 1u);
  for (HPROPSHEETPAGE page : recorder_.pages) EXPECT_TRUE(DestroyPropertySheetPage(page));
  recorder_.pages.clear();
  // Compared only after the recorded page is destroyed, so that whatever that page still holds
  // does not count against the sheet.
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
  // Reasons without a sheet context and callbacks without a header fail.
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), -1);
  info.lParamInit = 0;
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), -1);
  EXPECT_EQ(DrvDevicePropertySheets(&info, 0), -1);
  EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1);
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), -1);
}

TEST_F(SheetRunTest, AForeignInputIsIgnoredAndAValidOneMerged) {
  // The result of a sheet without any input is the yardstick for the foreign one: ignoring an
  // input means the same bytes come out.
  const std::vector<uint8_t> printers = OpenedWith(nullptr);
  ASSERT_EQ(printers.size(), kDriverDevModeSize);
  // A DEVMODE of another driver: an earlier layout without private bytes.
  std::vector<uint8_t> foreign(kPublicDevModeSize, 0);
  std::memcpy(foreign.data(), devMode_.data(), kPublicDevModeSize);
  auto* f = reinterpret_cast<DEVMODEW*>(foreign.data());
  f->dmSize = 156;
  f->dmDriverExtra = 0;
  // A marker: if the foreign DEVMODE were merged after all, its 7 copies would show up in the
  // comparison with the printer's own settings.
  f->dmCopies = 7;
  EXPECT_EQ(OpenedWith(f), printers);

  std::vector<uint8_t> input = devMode_;
  const short copies = 3;
  std::memcpy(input.data() + offsetof(DEVMODEW, dmCopies), &copies, 2);
  const std::vector<uint8_t> merged = OpenedWith(reinterpret_cast<DEVMODEW*>(input.data()));
  ASSERT_EQ(merged.size(), kDriverDevModeSize);
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(merged.data())->dmCopies, 3);
}

// AForeignInputIsIgnoredAndAValidOneMerged looks at the merged bytes; here the same input has to
// reach control 1011 of page 0 as text. The string is compared after the sheet has returned, so a
// script that never ran leaves it empty and fails the test.
TEST_F(SheetRunTest, AValidInputsCopiesShowOnPageZero) {
  std::vector<uint8_t> input = devMode_;
  const short copies = 3;
  std::memcpy(input.data() + offsetof(DEVMODEW, dmCopies), &copies, 2);
  std::u16string shown;
  RunDocumentSheet(nullptr, reinterpret_cast<DEVMODEW*>(input.data()), DM_COPY | DM_PROMPT | DM_IN_BUFFER,
                   [&](pk::ui::PropertySheet& sheet) {
                     ASSERT_TRUE(sheet.ShowPage(0));
                     WCHAR text[32] = {};
                     GetWindowTextW(GetDlgItem(sheet.Page(0), 1011), text, 32);
                     shown = text;
                     sheet.PressCancel();
                   });
  EXPECT_EQ(shown, u"3");
}

TEST_F(SheetRunTest, UserPapersTakeTheirFormsSizesAndMissingFormsA4) {
  // The stored settings give every user paper 150 x 250 mm; the first user
  // paper's form is the user's own size, the others' forms do not exist (a
  // user who may not add forms cannot bring them back).
  DeviceModel* model = OpenDeviceModel(printer_);
  ASSERT_NE(model, nullptr);
  std::vector<uint8_t> working(kWorkingDevModeSize, 0), stored(kPrinterSettingsBlockSize, 0);
  ASSERT_EQ(BuildDefaultSettings(model, working.data(), stored.data(), PK_DEFAULT_PRINTER_NAME), 1);
  for (SettingId n = 0; n < 10; ++n) {
    // The settings count in tenths of a millimetre, so 150 mm is 1500 and 250 mm is 2500. The ids
    // of the ten widths follow one another from kUserPaperWidth0, and those of the lengths from
    // kUserPaperLength0.
    const uint16_t width = 1500, length = 2500;
    SetSettingValue(static_cast<SettingId>(setting_id::kUserPaperWidth0 + n), nullptr, stored.data(),
                    kSettingTypeUInt16, 2, &width);
    SetSettingValue(static_cast<SettingId>(setting_id::kUserPaperLength0 + n), nullptr, stored.data(),
                    kSettingTypeUInt16, 2, &length);
  }
  ASSERT_EQ(SavePrinterSettings(printer_, stored.data(), TRUE), 1);
  std::vector<uint8_t> loaded(kPrinterSettingsBlockSize, 0);
  ASSERT_EQ(LoadPrinterSettings(printer_, loaded.data(), model), 1);
  // Reading the value back shows that the 1500 really reached the printer's store. Without this,
  // the A4 sizes expected below would not prove that the sheet replaced anything.
  ASSERT_EQ(GetSettingInt(nullptr, loaded.data(), setting_id::kUserPaperWidth1), 1500);
  // The paper margins' machine key, as the printer's first sheet leaves it.
  WORD codes[kMarginSlots] = {};
  // Called for the key it leaves behind; the codes are not looked at. It has to run while the user
  // is still an administrator, as the later user may not write the machine keys.
  FindPapersWithBadMargins(printer_, working.data(), stored.data(), model, codes);
  CloseDeviceModel(model);
  WCHAR name[kUserPaperNameBytes / 2] = {};
  ASSERT_EQ(FormatUserPaperName(0, name), 1);
  FORM_INFO_1W form{};
  form.pName = name;
  // Form sizes are in thousandths of a millimetre, a hundred times finer than the settings: 123400
  // is 123.4 mm and is expected back as 1234, and 234500 as 2345.
  form.Size = {123400, 234500};
  form.ImageableArea = {0, 0, 123400, 234500};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<const BYTE*>(&form)));
  // The order matters: the store, the margins' key and the form above need an administrator, while
  // INIT has to run without one, or it could add the missing forms again.
  pk::seams::SetUserIsAdministrator(false);

  DOCUMENTPROPERTYHEADER header = DocumentHeader(nullptr, DM_COPY | DM_PROMPT);
  PROPSHEETUI_INFO info{};
  ASSERT_EQ(Init(&info, &header, &DrvDocumentPropertySheets), 1);
  const void* settings = Context(info)->working.settings;
  EXPECT_EQ(GetSettingInt(nullptr, settings, setting_id::kUserPaperWidth0), 1234);
  EXPECT_EQ(GetSettingInt(nullptr, settings, setting_id::kUserPaperLength0), 2345);
  // These nine papers have no form, so their stored 1500 x 2500 gives way to 2100 x 2970, which is
  // A4's 210 x 297 mm.
  for (SettingId n = 1; n < 10; ++n) {
    EXPECT_EQ(GetSettingInt(nullptr, settings, static_cast<SettingId>(setting_id::kUserPaperWidth0 + n)), 2100) << n;
    EXPECT_EQ(GetSettingInt(nullptr, settings, static_cast<SettingId>(setting_id::kUserPaperLength0 + n)), 2970) << n;
  }
  EXPECT_EQ(Destroy(&info, &DrvDocumentPropertySheets), 1);
}

TEST_F(SheetRunTest, AppliedSheetStoresTheLastUsedSettingsAsFavouriteTwo) {
  // The cancelled sheet comes first, while no last used settings are stored. LoadFavorite must
  // still answer 0 after it, so the 1 further down can only come from the sheet closed with OK.
  EXPECT_EQ(RunDocumentSheet(nullptr, nullptr, DM_COPY | DM_PROMPT,
                             [](pk::ui::PropertySheet& sheet) { sheet.PressCancel(); }),
            CPSUI_CANCEL);
  std::vector<uint8_t> favourite(kWorkingDevModeSize, 0);
  EXPECT_EQ(LoadFavorite(printer_, nullptr, nullptr, kLastUsedFavoriteNumber, favourite.data(), nullptr, 0, nullptr, 0,
                         nullptr),
            0);
  EXPECT_EQ(RunDocumentSheet(nullptr, nullptr, DM_COPY | DM_PROMPT,
                             [](pk::ui::PropertySheet& sheet) { EXPECT_TRUE(sheet.PressOk()); }),
            CPSUI_OK);
  // Stops the test before the settings are passed on: an empty vector would give LoadFavorite no
  // block to read.
  ASSERT_EQ(record_.settings.size(), kPrinterSettingsBlockSize);
  ASSERT_EQ(LoadFavorite(printer_, record_.working.data(), record_.settings.data(), kLastUsedFavoriteNumber,
                         favourite.data(), nullptr, 0, nullptr, 0, nullptr),
            1);
  // Only the driver-sized part is compared. The favourite's buffer has the longer working size,
  // and the bytes behind that part are not checked.
  EXPECT_EQ(std::memcmp(favourite.data(), record_.working.data(), kDriverDevModeSize), 0);
}

TEST_F(SheetRunTest, ClosedSheetsLeaveNoBlockWindowOrGdiObject) {
  // Settle what the first sheet of a process makes once (the resource
  // module, the page tables).
  RunDocumentSheet(nullptr, nullptr, DM_COPY | DM_PROMPT, [](pk::ui::PropertySheet& sheet) { sheet.PressCancel(); });
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    // The counts are taken anew on each pass, after the settling run, so something left behind by
    // the cancelled sheet is not blamed on the one closed with OK.
    const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
    const size_t gdi = pkgdi::LiveGdiObjects();
    const SIZE_T bitmaps = pk::seams::LiveBitmaps(), dcs = pk::seams::LiveMemoryDcs(),
                 windowDcs = pk::seams::LiveWindowDcs();
    std::vector<HWND> made;
    RunDocumentSheet(nullptr, nullptr, DM_COPY | DM_PROMPT, [&](pk::ui::PropertySheet& sheet) {
      made.push_back(sheet.Frame());
      // Going through the pages brings what each makes on being shown into the counts, and their
      // windows into the list.
      for (int i = 0; i < sheet.PageCount(); ++i)
        if (sheet.ShowPage(i)) made.push_back(sheet.Page(i));
      ok ? sheet.PressOk() : sheet.PressCancel();
    });
    // At least the frame and one page must have been seen. With an empty list the loop that
    // follows would pass without checking a window.
    EXPECT_GE(made.size(), 2u);
    for (HWND w : made) EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
    EXPECT_EQ(pkgdi::LiveGdiObjects(), gdi);
    EXPECT_EQ(pk::seams::LiveBitmaps(), bitmaps);
    EXPECT_EQ(pk::seams::LiveMemoryDcs(), dcs);
    EXPECT_EQ(pk::seams::LiveWindowDcs(), windowDcs);
  }
}

}  // namespace
}  // namespace pk::test

namespace pk::test {
namespace {

// What the sheet found wrong when it opened is told in warning boxes when
// its first page is first drawn; with nothing wrong none shows.
TEST_F(SheetRunTest, OpeningWarningsShowAsWarningBoxesAtTheFirstPagesErase) {
  for (bool misfit : {false, true}) {
    SCOPED_TRACE(misfit);
    std::vector<uint8_t> input = devMode_;
    // A4 scaled to 100 % onto a smaller output paper does not fit.
    if (misfit)
      for (auto [id, value] : {std::pair<SettingId, long long>{setting_id::kPosterTiles, 0x0202},
                               {setting_id::kLayoutMode, 1},
                               {setting_id::kScalingOn, 1},
                               {setting_id::kDmPaperSize, 9},
                               {setting_id::kOutputPaperSize, 267},
                               {setting_id::kScalePercent, 100}})
        Set(input, id, value);
    // The list of message boxes runs on over both passes, so only its growth from this point says
    // anything about this sheet.
    const size_t before = pk::seams::MessageBoxCalls().size();
    size_t atStart = 0, afterErase = 0;
    RunDocumentSheet(nullptr, reinterpret_cast<DEVMODEW*>(input.data()), DM_COPY | DM_PROMPT | DM_IN_BUFFER,
                     [&](pk::ui::PropertySheet& sheet) {
                       atStart = pk::seams::MessageBoxCalls().size();
                       // The erase is sent by hand, with a device context of the page's own, so
                       // the test does not depend on when the window would be painted.
                       HDC dc = GetDC(sheet.Page(0));
                       SendMessageW(sheet.Page(0), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
                       ReleaseDC(sheet.Page(0), dc);
                       // The queue is emptied before counting, so that a box asked for through a
                       // posted message is included.
                       PumpMessages();
                       afterErase = pk::seams::MessageBoxCalls().size();
                       // Later pages and paints show nothing more.
                       if (sheet.ShowPage(2) && sheet.ShowPage(0)) PumpMessages();
                       sheet.PressOk();
                     });
    // Taken after the sheet has closed, so boxes raised by the page changes or by OK would count
    // too: the misfit may give one box over the whole run, not one for each drawing. The assertion
    // on the count also keeps calls.back() from reading an empty list.
    const std::vector<pk::seams::MessageBoxCall> calls = pk::seams::MessageBoxCalls();
    ASSERT_EQ(calls.size() - before, misfit ? 1u : 0u);
    EXPECT_EQ(atStart, before);  // nothing before the page is drawn
    EXPECT_EQ(afterErase - before, misfit ? 1u : 0u);
    if (misfit) {
      // The mask leaves only the icon bits of the style, so the box's buttons and other flags do
      // not affect the comparison.
      EXPECT_EQ(calls.back().style & 0xF0u, static_cast<UINT>(MB_ICONWARNING));
    }
  }
}

}  // namespace
}  // namespace pk::test
