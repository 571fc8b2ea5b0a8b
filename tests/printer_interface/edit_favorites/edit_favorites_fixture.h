// The favourites management dialog made from its template over a sheet of
// the page list whose favourites the test stores, run as the modal
// sub-dialog it is (on a copy of the sheet's settings, with a script), and
// the exchange files in a folder of the machine root.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "models/model_fixture.h"
#include "page_harness.h"
#include "platform/ui/user.h"
#include "platform/ui/win_common_controls.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/module/win_resource.h"
#include "platform/win/base/win_seams.h"
#include "printer_interface/favourites/edit_favorites_dialog.h"
#include "settings/access/setting_names.h"
#include "settings/services/module_state.h"
#include "settings/store/user_store.h"

namespace pk::test {

// Base for tests that run the favourites dialog against stored favourites. A test adds favourites,
// which go to the printer's store and to the sheet's list together, then acts in the dialog
// through Run and compares what the store holds afterwards. Each favourite is saved with its own
// number as its copies, so a stored DEVMODE can be recognised after entries are moved or renamed.
class EditFavoritesTest : public PageHarness {
 protected:
  void SetUp() override {
    PageHarness::SetUp();
    SetWindowPos(frame_, nullptr, 0, 0, 1000, 800, SWP_NOZORDER | SWP_NOMOVE);
    CreateDirectoryW(kFolder, nullptr);
  }
  // The favourites state hangs on the sheet, so it is freed while sheet_ is still there, before
  // the base class cleans up. sheet_ is null in a test that made no sheet.
  void TearDown() override {
    if (sheet_ && sheet_->state) FreeFavoritesState(sheet_->state);
    PageHarness::TearDown();
  }

  static constexpr const char16_t* kFolder = u"C:\\Favourites";

  // Makes the sheet on first use and returns the same one afterwards. MakeSheet has to set sheet_
  // before Favorites is called below, because Favorites calls Sheet again and would otherwise
  // recurse without end.
  SheetContext* Sheet() {
    if (sheet_) return sheet_;
    INT count = 0;
    const PageEntry* list = GetPageList(&count);
    MakeSheet(list, count);
    EXPECT_EQ(AllocFavoritesState(sheet_->state), 1);
    // GPTR gives a zero-filled block, as large as one working DEVMODE.
    Favorites()->details = GlobalAlloc(GPTR, kWorkingDevModeSize);
    EXPECT_EQ(EnsureFavoriteList(Favorites()), 1);
    return sheet_;
  }
  FavoritesState* Favorites() { return GetSheetFavoritesState(Sheet()->state); }

  // The sheet's working DEVMODE with its copies set: each stored favourite is
  // told apart by them.
  std::vector<BYTE> DevModeWithCopies(int16_t copies) {
    // Works on its own bytes, so setting the copies leaves the sheet's DEVMODE as it was.
    std::vector<BYTE> dm(static_cast<const BYTE*>(Sheet()->working.devMode),
                         static_cast<const BYTE*>(Sheet()->working.devMode) + kWorkingDevModeSize);
    EXPECT_EQ(SetSettingValue(setting_id::kDmCopies, dm.data(), nullptr, kSettingTypeInt16, 2, &copies), 0);
    return dm;
  }

  // Stores favourite n and appends its entry; the index follows the entries.
  void AddFavorite(int n, const std::u16string& name, const std::u16string& comment, DWORD flag) {
    const std::vector<BYTE> dm = DevModeWithCopies(static_cast<int16_t>(n));
    // The favourite is saved under its number first, then listed, and the index is written last
    // because it is built from the list. A failed assertion leaves this function but not its
    // caller.
    ASSERT_EQ(SaveFavorite(printer_, n, dm.data(), name.c_str(), comment.c_str(), &flag), 1);
    ASSERT_EQ(AppendFavoriteEntry(Favorites(), CreateFavoriteEntry(name.c_str(), comment.c_str(), flag, n)), 1);
    WriteIndex();
  }
  void WriteIndex() {
    // Places past the last entry stay 0, and StoredIndex takes the first 0 as the end. Four
    // favourites give 1, 2, 3, 4, 0 and so on.
    WORD index[kFavoriteIndexEntries] = {};
    for (int i = 0; i < FavoriteEntryCount(Favorites()); ++i)
      index[i] = static_cast<WORD>(FavoriteEntryAt(Favorites(), i)->number);
    WORD position = static_cast<WORD>(Favorites()->selectedPosition);
    ASSERT_EQ(WriteFavoriteIndex(printer_, index, &position), 1);
  }
  // Presets 1 and 2 and user favourites 3 ("Plan A") and 4 ("Draft").
  void AddFour() {
    // The last argument is the flag stored with the favourite: 0 for the two presets, 1 for the
    // user's own. The copies run from 1 to 4 like the numbers.
    AddFavorite(1, u"Standard", u"The printer's defaults", 0);
    AddFavorite(2, u"Last used", u"", 0);
    AddFavorite(3, u"Plan A", u"Two-sided", 1);
    AddFavorite(4, u"Draft", u"Toner save", 1);
  }

  // Runs the dialog as page 0's button does: modal, on a copy of the
  // sheet's settings, the script acting in it. The dialog's answer.
  INT_PTR Run(const std::function<void(HWND)>& script) {
    // Makes sure sheet_ is set, since it is used directly below.
    Sheet();
    bool ran = false;
    // The script must be queued before the dialog opens, because DialogBoxParamW does not return
    // until the dialog has ended. For the same reason the lambda may hold script and ran by
    // reference.
    pk::ui::QueueDialogScript(static_cast<int>(kEditFavoritesTemplate), [&](HWND dialog) {
      ran = true;
      script(dialog);
    });
    SheetContext* copy = CopyFor(sheet_);
    const INT_PTR answer = DialogBoxParamW(GetResourceModule(), MAKEINTRESOURCEW(kEditFavoritesTemplate), frame_,
                                           &EditFavoritesDialogProc, reinterpret_cast<LPARAM>(copy));
    EXPECT_TRUE(ran);
    // An answer of 1 brings the copy's settings back to the sheet. After any other answer the
    // sheet's settings keep their values, so a test can check that cancelling changes nothing.
    if (answer == 1) CopySettingsPair(&sheet_->working, &copy->working);
    return answer;
  }

  static HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
  static std::u16string Text(HWND dialog, int id) { return pk::ui::Text(GetDlgItem(dialog, id)); }
  static bool Enabled(HWND dialog, int id) { return pk::ui::Enabled(GetDlgItem(dialog, id)); }
  static std::vector<std::u16string> Names(HWND dialog) {
    std::vector<std::u16string> names;
    for (const pk::ui::Line& line : pk::ui::Lines(GetDlgItem(dialog, kFavoriteListControl))) names.push_back(line.text);
    return names;
  }
  static int Selected(HWND dialog) { return pk::ui::Selection(GetDlgItem(dialog, kFavoriteListControl)); }
  // Null when the list has no item at that index.
  static const FavoriteListItem* LineItem(HWND dialog, int index) {
    FavoriteListItem* item = nullptr;
    return GetFavoriteListItem(dialog, nullptr, &item, index) ? item : nullptr;
  }

  // Message boxes shown from now on.
  size_t MarkBoxes() { return boxesSeen_ = pk::seams::MessageBoxCalls().size(); }
  // Returns the boxes recorded since the last MarkBoxes, or all of them if it was not called. The
  // recorded list must not be emptied in between, as the mark is an offset into it.
  std::vector<pk::seams::MessageBoxCall> NewBoxes() const {
    std::vector<pk::seams::MessageBoxCall> calls = pk::seams::MessageBoxCalls();
    return std::vector<pk::seams::MessageBoxCall>(calls.begin() + static_cast<long>(boxesSeen_), calls.end());
  }
  static std::u16string String(UINT id) {
    // The buffer starts as zeros, so an id without a string gives an empty text.
    WCHAR text[512] = {};
    LoadStringW(GetResourceModule(), id, text, 512);
    return text;
  }

  // Every stored value of the favourites of this printer, by name.
  std::map<std::u16string, std::vector<uint8_t>> StoredValues() {
    std::map<std::u16string, std::vector<uint8_t>> values;
    // A value that cannot be read gets no key, so comparing two of these maps shows added and
    // removed values as well as changed ones. The buffer is cut to the size read, which keeps
    // unused bytes out of the comparison.
    auto read = [&](const std::u16string& name) {
      std::vector<uint8_t> buffer(8192);
      DWORD size = 0;
      if (ReadUserValueSized(printer_, buffer.data(), static_cast<DWORD>(buffer.size()), u"Favorite", name.c_str(),
                             &size) == kUserValueRead) {
        buffer.resize(size);
        values[name] = buffer;
      }
    };
    read(u"UserIndex");
    read(u"UserSelPosition");
    for (int n = 1; n <= kMaxFavorites; ++n) {
      WCHAR prefix[8] = {};
      // %2d pads a single digit with a space: favourite 3 is stored under "User 3DEVMODE",
      // favourite 12 under "User12DEVMODE".
      wnsprintfW(prefix, 8, u"User%2d", n);
      for (const char16_t* part : {u"DEVMODE", u"SelName", u"SelComment", u"SelFlag"})
        read(std::u16string(prefix) + part);
    }
    return values;
  }
  std::vector<WORD> StoredIndex() {
    WORD index[kFavoriteIndexEntries] = {};
    EXPECT_EQ(ReadFavoriteIndex(printer_, index, nullptr), 1);
    std::vector<WORD> numbers;
    for (WORD n : index)
      if (n) numbers.push_back(n);
      else break;
    return numbers;
  }
  std::u16string StoredName(int n) {
    // Stays empty if nothing is loaded, and the call's answer is not checked, so an empty result
    // can stand for a favourite that is gone.
    WCHAR name[40] = {};
    LoadFavorite(printer_, nullptr, nullptr, n, nullptr, name, 40, nullptr, 0, nullptr);
    return name;
  }
  std::vector<BYTE> StoredDevMode(int n) {
    std::vector<BYTE> dm(kWorkingDevModeSize);
    // The name, comment and flag are not wanted here and are passed as null. A favourite that
    // fails to load fails the test with its number.
    EXPECT_EQ(LoadFavorite(printer_, Sheet()->working.devMode, Sheet()->working.settings, n, dm.data(), nullptr, 0,
                           nullptr, 0, nullptr),
              1)
        << n;
    return dm;
  }
  // Reads back the mark set by DevModeWithCopies: the DEVMODE of favourite 3 gives 3.
  int16_t Copies(const void* devMode) { return Read16(devMode, nullptr, setting_id::kDmCopies); }

  // Files of the machine root.
  static std::vector<uint8_t> ReadWhole(const std::u16string& path) {
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (file == INVALID_HANDLE_VALUE) return bytes;
    DWORD high = 0;
    bytes.resize(GetFileSize(file, &high));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
  }
  static bool WriteWhole(const std::u16string& path, const std::vector<uint8_t>& bytes) {
    // CREATE_ALWAYS replaces a file of the same name, so nothing of longer old contents remains.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // With no bytes the write is skipped and written stays 0, which equals the size, so making an
    // empty file counts as success.
    const bool ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
  }
  // A favourite file of the sheet's model made by hand.
  std::vector<uint8_t> FileOf(const std::vector<BYTE>& devMode, const char16_t* name, const char16_t* comment) {
    FavoriteFile image{};
    EXPECT_EQ(BuildFavoriteFileImage(&image, devMode.data(), name, comment), 1);
    // The result is the whole structure byte for byte, so its length is fixed, and a test can
    // change single bytes before writing it out.
    std::vector<uint8_t> bytes(sizeof image);
    std::memcpy(bytes.data(), &image, sizeof image);
    return bytes;
  }

  size_t boxesSeen_ = 0;
};

}  // namespace pk::test
