// Document page 0 with its favourites record on the page harness: the
// per-user favourites store read and written directly, lines of the selector
// drawn into memory bitmaps, and printers of models dddwrite writes from the
// default model's description.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../pages/document_pages_fixture.h"
#include "platform/gdi/gdi_palette_icon.h"
#include "platform/gdi/screen_draw.h"
#include "platform/spooler/spooler_admin.h"
#include "printer_interface/favourites/favorites_state.h"
#include "settings/access/setting_names.h"
#include "settings/choices/setting_choice_list.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/model_interface.h"
#include "settings/store/favorites_store.h"
#include "tests/support/simple_command.h"

namespace pk::test {

using Bytes = std::vector<uint8_t>;

// What the layer has alive: blocks, icons, palettes, bitmaps, memory DCs.
struct Live {
  // Each counter is read as the object is constructed, so declaring a Live takes the snapshot.
  // Declare one before and one after the work and subtract the two.
  SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  SIZE_T icons = pk::seams::LiveIcons();
  SIZE_T palettes = pk::seams::LivePalettes();
  SIZE_T bitmaps = pk::seams::LiveBitmaps();
  SIZE_T dcs = pk::seams::LiveMemoryDcs();
  bool operator==(const Live&) const = default;
};

// A test that prepares the store calls FavouritesSheet, then the store helpers, then OpenPage0, so
// the page opens on what was written. OpenFavouritesPage does sheet and page in one go and leaves
// no room between them.
class FavouritesTest : public DocumentPagesTest {
 protected:
  // Room for 32 characters of the memory DC's default font.
  static constexpr int kLineWidth = 900, kLineHeight = 52;

  // Pages go first, while the record they draw from still exists; then the record, while its sheet
  // does. A test that has freed its sheet itself must set sheet_ to nullptr, or this would use it
  // again.
  void TearDown() override {
    ClosePages();
    if (sheet_ && sheet_->state) FreeFavoritesState(sheet_->state);
    seams::FailRegistryWrites(0);
    // Puts back the code pages for the next test, as one that switches to 932 would otherwise
    // change how long names are cut there.
    seams::SetCodePages(1252, 437);
    DocumentPagesTest::TearDown();
  }

  void ClosePages() {
    // A page may already have been destroyed, so each handle is checked. Clearing the list lets a
    // test close its pages early and TearDown call this again.
    for (HWND page : pages_)
      if (IsWindow(page)) DestroyWindow(page);
    pages_.clear();
  }

  // The sheet with its favourites record.
  SheetContext* FavouritesSheet() {
    Sheet();
    // Only a missing record is allocated, so a test may call this before OpenFavouritesPage, which
    // calls it again.
    if (sheet_ && !GetSheetFavoritesState(sheet_->state)) {
      EXPECT_EQ(AllocFavoritesState(sheet_->state), 1);
    }
    return sheet_;
  }
  HWND OpenFavouritesPage() {
    FavouritesSheet();
    return OpenPage0();
  }
  FavoritesState* Favorites() { return sheet_ ? GetSheetFavoritesState(sheet_->state) : nullptr; }
  // Without a sheet the fixture's own buffers stand in, so favourites can be stored and read
  // before one is opened. Fetch the pointer again after opening a sheet, as it then changes.
  void* Working() { return sheet_ ? sheet_->working.devMode : buffers_.devMode.data(); }
  void* WorkingSettings() { return sheet_ ? sheet_->working.settings : buffers_.settings.data(); }

  static std::vector<std::u16string> Names(HWND page) {
    std::vector<std::u16string> names;
    for (const pk::ui::Line& line : pk::ui::Lines(GetDlgItem(page, kFavoriteSelectorControl)))
      names.push_back(line.text);
    return names;
  }

  // ---- The store ----
  std::vector<WORD> StoredIndex(WORD* position = nullptr) {
    WORD index[kFavoriteIndexEntries] = {};
    WORD stored = 0;
    EXPECT_EQ(ReadFavoriteIndex(printer_, index, &stored), 1);
    if (position) *position = stored;
    std::vector<WORD> out;
    for (WORD n : index) {
      // The first zero ends the list: 9, 1, 2, 0, ... gives {9, 1, 2}. An index with no zero is
      // returned whole.
      if (!n) break;
      out.push_back(n);
    }
    return out;
  }
  void WriteIndex(const std::vector<WORD>& numbers, WORD position) {
    WORD index[kFavoriteIndexEntries] = {};
    // Unused entries stay zero, which ends the list for StoredIndex; numbers beyond the array's
    // room are dropped.
    for (size_t i = 0; i < numbers.size() && i < kFavoriteIndexEntries; ++i) index[i] = numbers[i];
    ASSERT_EQ(WriteFavoriteIndex(printer_, index, &position), 1);
  }
  // The model's presets stored as a first opening stores them.
  std::vector<WORD> InstallPresets() {
    WORD index[kFavoriteIndexEntries] = {};
    WORD position = 0;
    EXPECT_EQ(InstallModelFavorites(printer_, model_, PK_DEFAULT_PRINTER_NAME, index, &position), 1);
    // Read back from the store rather than taken from the local array, so callers get what was
    // really written.
    return StoredIndex();
  }
  // A user favourite of the working settings (changed by `edit`) under n.
  template <typename Edit>
  void StoreUserFavorite(int n, const std::u16string& name, const std::u16string& comment, Edit edit) {
    // The edit works on a copy, so the sheet's working settings stay as they were.
    Bytes dm(static_cast<const uint8_t*>(Working()), static_cast<const uint8_t*>(Working()) + kWorkingDevModeSize);
    edit(dm.data());
    const DWORD flag = kFavoriteUserFlag;
    ASSERT_EQ(SaveFavorite(printer_, n, dm.data(), name.c_str(), comment.c_str(), &flag), 1);
  }
  void StoreUserFavorite(int n, const std::u16string& name, const std::u16string& comment) {
    StoreUserFavorite(n, name, comment, [](void*) {});
  }
  Bytes StoredDevMode(int n) {
    Bytes dm(kWorkingDevModeSize);
    EXPECT_EQ(LoadFavorite(printer_, Working(), WorkingSettings(), n, dm.data(), nullptr, 0, nullptr, 0, nullptr), 1)
        << n;
    return dm;
  }
  std::u16string StoredName(int n) {
    WCHAR name[kFavoriteNameChars] = {};
    // A failed load is an answer here, not a test failure, so a test can check that a favourite is
    // absent.
    if (!LoadFavorite(printer_, Working(), WorkingSettings(), n, nullptr, name, kFavoriteNameChars, nullptr, 0,
                      nullptr))
      return u"(none)";
    return name;
  }
  static void Write(void* dm, WORD id, uint64_t value) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t current = 0;
    // This read supplies the type and size the write below needs, so callers pass only an id and a
    // number.
    ASSERT_EQ(GetSettingValue(id, dm, nullptr, &type, &size, &current), 0) << id;
    ASSERT_EQ(SetSettingValue(id, dm, nullptr, type, size, &value), 0) << id;
  }
  static uint64_t Read(const void* dm, WORD id) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t value = 0;
    EXPECT_EQ(GetSettingValue(id, dm, nullptr, &type, &size, &value), 0) << id;
    // Keeps only the bytes the setting has: with size 2, 0x50002 gives 2. Sizes above 2 are cut to
    // 32 bits, so a pointer to text can't be read this way.
    return size == 2 ? value & 0xFFFF : size == 1 ? value & 0xFF : value & 0xFFFFFFFF;
  }

  // ---- Drawing ----
  // Draws into a fresh memory bitmap with `draw(dc, rect)` and reads it back.
  template <typename Draw>
  static pk::gdi::Pixels Render(Draw draw) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kLineWidth, kLineHeight);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT area{0, 0, kLineWidth, kLineHeight};
    // A new bitmap's contents are undefined; a known background keeps two renderings comparable
    // where draw leaves pixels untouched.
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    draw(dc, area);
    // The bitmap must be out of the DC before its pixels are read and before it is deleted.
    SelectObject(dc, old);
    pk::gdi::Pixels pixels;
    EXPECT_TRUE(pk::gdi::ReadBitmapPixels(bitmap, &pixels));
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
  }
  // Line `index` of the selector as the page draws it.
  static pk::gdi::Pixels DrawnLine(HWND page, int index, UINT state) {
    HWND box = GetDlgItem(page, kFavoriteSelectorControl);
    const auto data = static_cast<ULONG_PTR>(SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    return Render([&](HDC dc, const RECT& area) {
      // The draw request is built by hand with the line's real item data, so any line can be drawn
      // in any state without opening the list or selecting it.
      DRAWITEMSTRUCT item{
          ODT_COMBOBOX, kFavoriteSelectorControl, static_cast<UINT>(index), ODA_DRAWENTIRE, state, box, dc, area, data};
      DrawFavoriteItem(page, &item);
    });
  }
  // What a line with this text and the icon of this option looks like.
  pk::gdi::Pixels ExpectedLine(const std::u16string& text, WORD option, UINT state) {
    return Render([&](HDC dc, const RECT& area) {
      const bool selected = state & ODS_SELECTED;
      SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc, &metrics);
      // The text is centred and moved down by one: with a height of 16 in the 52 high area, y is
      // 19. ETO_OPAQUE fills the whole area, so the icon has to be drawn after this.
      ExtTextOutW(dc, 20, (area.top + area.bottom - metrics.tmHeight) / 2 + 1, ETO_OPAQUE | ETO_CLIPPED, &area,
                  text.c_str(), static_cast<UINT>(text.size()), nullptr);
      ModelValue* value = nullptr;
      ModelInterfaceStatus status{};
      // A failed ASSERT leaves only this lambda; Render still cleans up and returns the pixels
      // drawn so far.
      ASSERT_TRUE(GetModelFeatureOption(model_, kFavoritesFeatureId, option, &value, &status));
      ValueBlob* picture = nullptr;
      UnpackModelValue(value, nullptr, nullptr, nullptr, &picture);
      ASSERT_NE(picture, nullptr) << option;
      HICON icon = nullptr;
      HPALETTE palette = nullptr;
      ASSERT_TRUE(CreateIconFromDib(GetPagesResourceModule(), picture->data, picture->size, &icon, &palette));
      DrawIcon(dc, area.left, area.top, icon);
      DestroyIcon(icon);
      if (palette) DeleteObject(palette);
      FreeModelValue(value);
    });
  }

  // ---- Models ----
  // Switches to a printer whose model dddwrite writes from the description.
  void UseDescribedModel(const char16_t* name, const std::string& description) {
    const std::string txt = HostPath(u"C:\\models\\described.txt");
    const std::string ddd = HostPath(u"C:\\models\\described.ddd");
    WriteHostFile(txt, Bytes(description.begin(), description.end()));
    // Single quotes keep paths with spaces whole in the shell command.
    const std::string command = std::string("'") + PK_DDDWRITE + "' '" + txt + "' '" + ddd + "'";
    ASSERT_EQ(pk::test::System(command.c_str()), 0) << command;
    const std::u16string path = std::u16string(u"C:\\models\\") + name + u".ddd";
    // Each printer gets its own copy under its name, so a later call can overwrite described.ddd.
    WriteWindowsFile(path, ReadHostFile(ddd));
    ASSERT_EQ(pk::spooler::AddPrinter(name, path), 0u);
    HANDLE printer = Open(name);
    ASSERT_NE(printer, nullptr);
    CloseDeviceModel(model_);
    // model_, printer_ and buffers_ change together, since the other helpers combine them; the
    // buffers are emptied and filled with the new model's defaults.
    model_ = OpenDeviceModel(printer);
    ASSERT_NE(model_, nullptr);
    printer_ = printer;
    buffers_ = SettingsBuffers{};
    ASSERT_EQ(BuildDefaultSettings(model_, buffers_.devMode.data(), buffers_.settings.data(), name), 1);
  }
  // The default model's description with only the first `presets` presets.
  static std::string DefaultModelWithPresets(int presets) {
    const Bytes text = ReadHostFile(PK_DEFAULT_MODEL_TEXT);
    std::string d(text.begin(), text.end());
    const size_t feature = d.find("feature 4 0x9018");
    EXPECT_NE(feature, std::string::npos);
    size_t at = d.find('\n', feature) + 1;
    for (int option = 1; d.compare(at, 8, "  option") == 0; ++option) {
      const size_t end = d.find('\n', at) + 1;
      // The option for user favourites is kept whatever its position, because ExpectedLine looks
      // up its icon. A match on a later line lies at or beyond end and does not count.
      const bool userOption = d.find("User favourite", at) < end;
      if (option > presets && !userOption) d.erase(at, end - at);
      else at = end;
    }
    return d;
  }
};

}  // namespace pk::test
