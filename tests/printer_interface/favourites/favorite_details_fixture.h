// The favourite details tree on a tree view of the layer inside a dialog
// window, over a sheet of the default printer or of a writer-made model
// whose features give the tree its lines: a sheet with its favourites
// record and details buffer, as the management dialog has them open.
#pragma once

#include <string>
#include <vector>

#include "models/model_fixture.h"
#include "../framework/page_harness.h"
#include "platform/ui/user.h"
#include "platform/ui/win_common_controls.h"
#include "printer_interface/favourites/favorite_details.h"
#include "printer_interface/favourites/favorites_state.h"
#include "settings/access/setting_names.h"
#include "settings/model/model_interface.h"
#include "settings/services/module_state.h"
#include "settings/store/favorites_store.h"
#include "settings/store/paper_margin_store.h"

namespace pk::test {

inline const char kMachineBase[] = "Software\\Caldrix\\KZ TRD Printer Driver\\DetailsTest\\";

// A model of a few features for each kind of line. Optional features are
// left out when the test asks (`with` false), so their lines disappear.
struct DetailsModel {
  std::string copiesName = "Copies";                // the copies, kind 4
  bool hiddenCopies = false;                        // "!" before the name
  uint8_t marginDefault = 0;                        // the own paper margins switch
  int32_t sideDefault = 46;                         // the four paper margins
  uint32_t colourDefault = 0;                       // the stamp colour (black)
  std::string overlayName = "Overlay from a file";  // the first overlay switch
};

inline ddd::ModelWriter DetailsWriter(const DetailsModel& m = {}) {
  using ddd::Text;
  using ddd::Value;
  ddd::ModelWriter w = SmallWriter();
  w.modelName = "Details";
  w.SetTextField(31, {Text::Plain(kMachineBase)});
  w.SetTextField(34, {Text::Plain("Software\\Caldrix\\KZ TRD Printer Driver\\DetailsUsers\\")});
  w.AddPaper(9, Text::Plain("A4"), 0, {{2100, 2970}, {2100, 2970}}, {{42, 42}, {42, 42}}, {{2016, 2886}, {2016, 2886}},
             9, 0, 0);
  w.AddPaper(1, Text::Plain("Letter"), 0, {{2159, 2794}, {2159, 2794}}, {{42, 42}, {42, 42}},
             {{2075, 2710}, {2075, 2710}}, 1, 0, 0);
  struct Option {
    std::string text;
    Value value;
    uint16_t targetType = 0;
    uint16_t targetKey = 0;
  };
  auto feature = [&](uint16_t id, const std::string& name, uint8_t display, uint16_t defaultOption,
                     std::vector<Option> options) {
    std::vector<uint16_t> keys;
    for (auto& o : options) keys.push_back(w.AddOption(14, Text::Plain(o.text), o.targetType, o.targetKey, o.value));
    w.AddFeature(4, id, Text::Plain(name), display, defaultOption, keys);
  };
  feature(setting_id::kDmOrientation, "Orientation", 1, 1,
          {{"Portrait\nPages stand upright", Value::I16(1)}, {"Landscape\nPages lie sideways", Value::I16(2)}});
  feature(setting_id::kDmPaperSize, "Paper size", 1, 1,
          {{"A4", Value::I16(9), 10, 9}, {"Letter", Value::I16(1), 10, 1}});
  feature(setting_id::kDmCopies, (m.hiddenCopies ? "!" : "") + m.copiesName, 4, 1,
          {{"1", Value::I16(1)}, {"999", Value::I16(999)}});
  // Kind 3 shows its first option's text whatever the value.
  feature(setting_id::kDmDuplex, "Two-sided printing", 3, 1, {{"Fixed\nSet by the printer", Value::I16(1)}});
  // A kind the tree has no line for.
  feature(setting_id::kDmCollate, "Collate", 5, 1, {{"On", Value::I16(1)}, {"Off", Value::I16(0)}});
  feature(setting_id::kApplicabilitySwitch, "Binding edge", 1, 1, {{"Left", Value::U16(0)}, {"Top", Value::U16(1)}});
  feature(setting_id::kDocumentPaper, "Booklet", 1, 1, {{"Off", Value::U16(0)}, {"On", Value::U16(1)}});
  feature(setting_id::kScalePercent, "Output scaling", 4, 3,
          {{"25", Value::U16(25)}, {"400", Value::U16(400)}, {"100", Value::U16(100)}});
  feature(setting_id::kScalingOn, "Scaling", 1, 2, {{"On", Value::Flag(true)}, {"Off", Value::Flag(false)}});
  feature(setting_id::kLabelText, "Stamp text", 6, 3,
          {{"0", Value::U16(0)}, {"128", Value::U16(128)}, {"Stamp", Value::Str(Text::Plain("COPY"))}});
  feature(setting_id::kLabelCorner, "Stamp position", 1, 1,
          {{"Over the page", Value::U16(0)}, {"Top left", Value::U16(0x101)}});
  feature(setting_id::kStampPerSheet, "Stamp once per sheet", 1, 1,
          {{"Off", Value::Flag(false)}, {"On", Value::Flag(true)}});
  feature(setting_id::kLabelColour, "Stamp colour", 4, 1,
          {{"0", Value::U32(m.colourDefault)}, {"max", Value::U32(0xFFFFFF)}});
  feature(setting_id::kHasPaperMarginRecord, "Own paper margins", 1, m.marginDefault ? 2 : 1,
          {{"Off", Value::U8(0)}, {"On", Value::U8(1)}});
  const char* sides[4] = {"Left margin", "Top margin", "Right margin", "Bottom margin"};
  for (int i = 0; i < 4; ++i)
    feature(static_cast<uint16_t>(setting_id::kStoredMargin4 + i), sides[i], 4, 3,
            {{"0", Value::I32(0)}, {"1000", Value::I32(1000)}, {"default", Value::I32(m.sideDefault)}});
  feature(setting_id::kSaveToFileMode, m.overlayName, 1, 2, {{"On", Value::Flag(true)}, {"Off", Value::Flag(false)}});
  feature(setting_id::kSecondProfileOn, "Second overlay", 1, 2,
          {{"On", Value::Flag(true)}, {"Off", Value::Flag(false)}});
  feature(setting_id::kSameSecondProfile, "Ask for the second overlay", 1, 2,
          {{"On", Value::Flag(true)}, {"Off", Value::Flag(false)}});
  return w;
}

class DetailsTest : public PageHarness {
 protected:
  void TearDown() override {
    Close();
    PageHarness::TearDown();
  }

  // Closes the dialog and frees the sheet with its favourites record.
  void Close() {
    if (dialog_) DestroyWindow(dialog_);
    dialog_ = tree_ = nullptr;
    if (sheet_ && sheet_->state) {
      if (FavoritesState* f = GetSheetFavoritesState(sheet_->state)) {
        if (f->details) GlobalFree(f->details);
        f->details = nullptr;
      }
      FreeFavoritesState(sheet_->state);
    }
    FreeSheetContext(sheet_);
    sheet_ = nullptr;
  }

  // The sheet on the current settings with its favourites record and details
  // buffer, and a dialog holding the tree (control 1712).
  void Open(bool withDetails = true) {
    INT count = 0;
    const PageEntry* list = GetPageList(&count);
    ASSERT_NE(MakeSheet(list, count), nullptr);
    ASSERT_EQ(AllocFavoritesState(sheet_->state), 1);
    if (withDetails) GetSheetFavoritesState(sheet_->state)->details = GlobalAlloc(GPTR, kWorkingDevModeSize);
    dialog_ =
        CreateWindowExW(0, WC_DIALOGW, u"favourites", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    tree_ = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 10, 10, 200, 200,
                            dialog_, reinterpret_cast<HMENU>(static_cast<intptr_t>(kFavoriteDetailsTree)), nullptr,
                            nullptr);
    ASSERT_NE(tree_, nullptr);
    context_ = HandlerContext{};
    context_.window = dialog_;
    context_.sheet = sheet_;
    context_.model = model_;
    context_.devMode = sheet_->working.devMode;
    context_.settings = sheet_->working.settings;
  }

  int Show(const void* devMode, INT number = 0) {
    return ShowFavoriteDetails(&context_, dialog_, model_, devMode, number, kFavoriteDetailsTree);
  }
  // The default settings with changes made by the test.
  std::vector<BYTE>& Favourite() { return buffers_.devMode; }

  void SetNumber(WORD id, uint32_t value, void* devMode = nullptr) {
    if (!devMode) devMode = buffers_.devMode.data();
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t current = 0;
    ASSERT_EQ(GetSettingValue(id, devMode, buffers_.settings.data(), &type, &size, &current), kSettingOk) << id;
    ASSERT_EQ(SetSettingValue(id, devMode, buffers_.settings.data(), type, size, &value), kSettingOk) << id;
  }
  void SetText(WORD id, const std::u16string& text, UINT size) {
    const WCHAR* p = text.c_str();
    ASSERT_EQ(SetSettingValue(id, buffers_.devMode.data(), buffers_.settings.data(), kSettingTypeText, size, &p),
              kSettingOk)
        << id;
  }

  std::vector<pk::ui::TreeLine> Lines() { return pk::ui::TreeItems(tree_); }
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    for (const auto& line : Lines()) texts.push_back(line.text);
    return texts;
  }
  // The index of the first line of that text, -1 when none.
  int Find(const std::u16string& text) {
    const auto lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].text == text) return static_cast<int>(i);
    return -1;
  }
  // The lines directly under line `at`.
  std::vector<std::u16string> Children(int at) {
    std::vector<std::u16string> out;
    const auto lines = Lines();
    if (at < 0) return out;
    for (size_t i = static_cast<size_t>(at) + 1; i < lines.size() && lines[i].depth > lines[at].depth; ++i)
      if (lines[i].depth == lines[at].depth + 1) out.push_back(lines[i].text);
    return out;
  }

  static std::u16string String(UINT id) {
    WCHAR text[512] = {};
    LoadStringW(GetPagesResourceModule(), id, text, 512);
    return text;
  }

  HWND dialog_ = nullptr;
  HWND tree_ = nullptr;
  HandlerContext context_{};
};

}  // namespace pk::test
