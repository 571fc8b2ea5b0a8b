// The opening checks fuzz entry (see sheet_warnings_fuzz_target.h), and its
// fixed-budget run in the test program.
#include "sheet_warnings_fuzz_target.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "printer_interface/fuzz_interface_setup.h"
#include "printer_interface/checks/sheet_warnings.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/services/module_state.h"
#include "support/fuzz_mutate.h"

namespace {

// Drives BuildSheetWarnings with patched settings and traps when a result breaks its contract. The
// setup opens the printer and model and fills g_devMode and g_settings once. Each input then
// patches fresh copies of these, so one run's edits never reach the next. Setup must succeed
// before the first input, and teardown comes last. libFuzzer or the seeded test at the end drives
// the same entry.
HANDLE g_printer = nullptr;
HMODULE g_own = nullptr;
DeviceModel* g_model = nullptr;
std::vector<uint8_t> g_devMode, g_settings;

// A trap ends the process at the failing input under either driver, so no later input runs on a
// broken state.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool AddForm(const char16_t* name) {
  // pName is not const, so the name is copied into a buffer that outlives the call.
  std::u16string copy = name;
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = copy.data();
  // Form sizes count thousandths of a millimetre: 210000 by 297000 is A4, and the imageable area
  // covers the whole sheet.
  form.Size = {210000, 297000};
  form.ImageableArea = {0, 0, 210000, 297000};
  return AddFormW(g_printer, 1, reinterpret_cast<const BYTE*>(&form));
}

// The text ends within its block.
bool TerminatedInBlock(const WCHAR* text) {
  // GlobalSize answers bytes, so it is divided into characters before the terminator is looked
  // for.
  return pk::fuzz::TerminatedWithin(text, GlobalSize(const_cast<WCHAR*>(text)) / sizeof(WCHAR));
}

}  // namespace

// Stops at the first step that fails. What was opened by then stays in the globals, where the
// teardown finds it.
bool sheet_warnings_fuzz_setup() {
  if (!pk::fuzz::CopyBuiltFile(PK_DEFAULT_MODEL_STRINGS, std::u16string(PK_DRIVER_FOLDER) + u"ORVPK100.vbn"))
    return false;
  if (!pk::fuzz::OpenInterfaceWithOwnStrings(u"SheetWarningsOwn.vbn", &g_own, &g_printer)) return false;
  g_model = OpenDeviceModel(g_printer);
  if (!g_model) return false;
  // Both buffers get their full size first, because BuildDefaultSettings receives only raw
  // pointers to them.
  g_devMode.assign(kWorkingDevModeSize, 0);
  g_settings.assign(kPrinterSettingsBlockSize, 0);
  if (BuildDefaultSettings(g_model, g_devMode.data(), g_settings.data(), PK_DEFAULT_PRINTER_NAME) != 1) return false;
  // Forms 119 and 120.
  return AddForm(u"User defined size 3") && AddForm(u"Poster 60");
}

// Closes the model before the printer it was opened from. Each handle is tested and then cleared,
// so a partial setup or a second call skips what is not open.
void sheet_warnings_fuzz_teardown() {
  if (g_model) CloseDeviceModel(g_model);
  g_model = nullptr;
  if (g_printer) ClosePrinter(g_printer);
  g_printer = nullptr;
  ReleaseModule();
  if (g_own) FreeLibrary(g_own);
  g_own = nullptr;
}

void sheet_warnings_fuzz_one(const uint8_t* data, size_t size) {
  // Without a control byte there is nothing to choose the passes by.
  if (size == 0) return;
  const uint8_t control = data[0];
  ++data, --size;
  std::vector<uint8_t> devMode = g_devMode, settings = g_settings;
  // A patch needs its three header bytes; a shorter tail is ignored.
  while (size >= 3) {
    size_t offset = data[0] | (size_t(data[1]) << 8);
    // The length is cut to the bytes left, so a truncated patch still applies and the subtraction
    // below cannot wrap.
    const size_t n = std::min<size_t>(data[2], size - 3);
    for (size_t i = 0; i < n; ++i, ++offset) {
      // A patch may run over the end of the DEVMODE into the settings block; bytes beyond both are
      // dropped.
      if (offset < devMode.size()) devMode[offset] = data[3 + i];
      else if (offset - devMode.size() < settings.size()) settings[offset - devMode.size()] = data[3 + i];
    }
    data += 3 + n, size -= 3 + n;
  }

  // Counted before the build, so blocks that were already live do not look like a leak.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  SheetWarnings* warnings = nullptr;
  // For example, control 0x1B gives pass argument 1, passes 1, the paper check on and
  // kStringOpeningChanges.
  const int built = BuildSheetWarnings(GetResourceModule(), g_printer, g_model, devMode.data(), settings.data(),
                                       control & 1, (control >> 1) & 3, (control & 8) ? TRUE : FALSE,
                                       (control & 16) ? kStringOpeningChanges : kGivenText, &warnings);
  Check(built == 0 || built == 1);
  if (built == 0) Check(warnings == nullptr);
  // A result of 1 with no object is valid too: there was nothing to warn about.
  if (warnings != nullptr) {
    int status = -1;
    const WCHAR* first = GetSheetWarning(warnings, 0, &status);
    Check(status == 0 && first != nullptr && TerminatedInBlock(first));
    // Text 1 may be absent and still answer status 0; index 2 is out of range and answers status
    // 1.
    const WCHAR* second = GetSheetWarning(warnings, 1, &status);
    Check(status == 0 && (second == nullptr || TerminatedInBlock(second)));
    Check(GetSheetWarning(warnings, 2, &status) == nullptr && status == 1);
  }
  // Also runs when no object was built, so freeing must accept a null one.
  FreeSheetWarnings(&warnings);
  Check(warnings == nullptr);
  Check(pk::seams::GlobalLiveBlocks() == blocks);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The temporary root must be in place before the setup copies files and adds forms.
  pk::seams::UseTemporaryMachineRoot();
  Check(sheet_warnings_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sheet_warnings_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

// Patches one setting of the defaults with a number.
void Patch(std::vector<uint8_t>* input, SettingId id, uint32_t value) {
  // The lookup runs on the default buffers; where the field pointer falls in them gives the patch
  // offset.
  const BYTE* field = nullptr;
  SettingBlock block{};
  UINT typeSize = 0;
  if (LookupSettingField(id, nullptr, nullptr, &typeSize, nullptr, g_devMode.data(), g_settings.data(), &field, nullptr,
                         &block) != kSettingOk)
    return;
  size_t offset = 0;
  // A field outside the DEVMODE counts from its end, matching how the fuzz entry lays the two
  // blocks end to end.
  if (field >= g_devMode.data() && field < g_devMode.data() + g_devMode.size())
    offset = size_t(field - g_devMode.data());
  else offset = g_devMode.size() + size_t(field - g_settings.data());
  // An unknown size counts as two bytes, and four is the limit because the value has 32 bits.
  const uint8_t n = static_cast<uint8_t>(std::min<UINT>(typeSize ? typeSize : 2, 4));
  input->insert(input->end(), {uint8_t(offset), uint8_t(offset >> 8), n});
  // Low byte first: 300 in two bytes becomes 2C 01.
  for (uint8_t i = 0; i < n; ++i) input->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TEST(SheetWarningsFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(sheet_warnings_fuzz_setup());
  // Seeds: the forms, a foreign paper, a scaled misfit, duplex without its
  // unit, a narrow user paper and an output folder switch without a folder.
  std::vector<std::vector<uint8_t> > seeds;
  const struct {
    uint8_t control;
    std::vector<std::pair<SettingId, uint32_t> > patches;
  } plans[] = {
      {0x1F, {{setting_id::kDmPaperSize, 119}}},
      {0x0F, {{setting_id::kDmPaperSize, 120}, {setting_id::kDmDuplex, 2}, {setting_id::kPrinterCollates, 0}}},
      {0x07,
       {{setting_id::kDmPaperSize, 300},
        {setting_id::kPosterTiles, 0x0202},
        {setting_id::kLayoutMode, 1},
        {setting_id::kScalingOn, 1},
        {setting_id::kOutputPaperSize, 267},
        {setting_id::kScalePercent, 100}}},
      {0x1B,
       {{setting_id::kDmPaperSize, 262},
        {setting_id::kUserPaperWidth0, 80},
        {setting_id::kUserPaperLength0, 2970},
        {setting_id::kPrintMode, 1}}},
      {0x03,
       {{setting_id::kDmOrientation, 2},
        {setting_id::kPagesPerSheet, 2},
        {setting_id::kDocumentPaperFollower, 3},
        {setting_id::kPositionSource1, 4},
        {setting_id::kPositionCode1, 0x404},
        {setting_id::kPositionSource2, 2},
        {setting_id::kPositionCode2, 0x101}}},
  };
  for (const auto& plan : plans) {
    std::vector<uint8_t> s{plan.control};
    for (const auto& [id, value] : plan.patches) Patch(&s, id, value);
    seeds.push_back(s);
  }
  // The seeds run unchanged first, so each planned case is covered whatever the mutations do.
  for (const auto& seed : seeds) sheet_warnings_fuzz_one(seed.data(), seed.size());
  // The fixed seed makes each run draw the same numbers.
  std::mt19937 rng(1109);
  for (int iter = 0; iter < 200; ++iter) {
    // Five seeds over 200 rounds give each seed 40 rounds, with one to eight edits apiece.
    std::vector<uint8_t> input = seeds[static_cast<size_t>(iter) % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position may hit the control byte or a patch header as well as a value, so edits also
      // move and resize patches.
      const size_t at = rng() % input.size();
      pk::fuzz::MutateByte(input, at, rng);
    }
    sheet_warnings_fuzz_one(input.data(), input.size());
  }
  sheet_warnings_fuzz_teardown();
}

}  // namespace
#endif
