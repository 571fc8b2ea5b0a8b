// The printer events and the driver upgrade: the printer's id, its stored
// settings, its font table and the model's forms when it is installed or
// upgraded, the per-user settings removed when it is deleted, and what the
// spooler's own calls leave behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

#include "platform/spooler/driver_events.h"
#include "platform/win/machine/machine_root.h"
#include "printer_interface/interface_fixture.h"
#include "printer_interface/spooler/printer_events.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/devmode/devmode_buffer.h"
#include "settings/services/user_paper.h"
#include "settings/store/printer_data_chunks.h"
#include "settings/store/printer_settings_data.h"
#include "tests/support/program_run.h"

namespace pk::test {
namespace {

using Bytes = std::vector<uint8_t>;

const std::u16string kModelFile = std::u16string(PK_DRIVER_FOLDER) + u"ORVPK100.DDD";

// Plain values copied out of the spooler's answer, so they stay valid after its buffer is gone.
// Sizes and areas are in thousandths of a millimetre: 210000 is 210 mm.
struct Form {
  bool found = false;
  DWORD flags = 0;
  SIZEL size{};
  RECTL area{};
};

// Asks twice: the first call has no buffer and only reports the bytes needed, the second fills a
// block of that size. A size of 0 means there is no such form, and the result then keeps found
// false.
Form FormNamed(HANDLE printer, const std::u16string& name) {
  Form f;
  DWORD needed = 0;
  GetFormW(printer, name.c_str(), 1, nullptr, 0, &needed);
  if (needed == 0) return f;
  Bytes block(needed);
  if (!GetFormW(printer, name.c_str(), 1, block.data(), needed, &needed)) return f;
  // The structure lies at the start of the block and its name pointer refers into the same block,
  // so only numbers are taken from it.
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(block.data());
  f.found = true;
  f.flags = info->Flags;
  f.size = info->Size;
  f.area = info->ImageableArea;
  return f;
}

// Slots count from 0. The buffer constant is in bytes, hence the halving to get WCHARs.
std::u16string UserPaperName(WORD slot) {
  WCHAR name[kUserPaperNameBytes / 2] = {};
  EXPECT_EQ(FormatUserPaperName(slot, name), 1);
  return name;
}

// The printable area is the whole form, without margins, so such a form can be told from one the
// driver adds.
bool AddUserForm(HANDLE printer, const std::u16string& name, LONG cx, LONG cy) {
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = const_cast<LPWSTR>(name.c_str());
  form.Size = {cx, cy};
  form.ImageableArea = {0, 0, cx, cy};
  return AddFormW(printer, 1, reinterpret_cast<const BYTE*>(&form));
}

// Returns an empty vector when the stored size is missing or differs from the current block size,
// or when a chunk cannot be read. Callers check the size before they look into the block.
Bytes StoredSettings(HANDLE printer) {
  Bytes block(kPrinterSettingsBlockSize, 0);
  DWORD size = 0;
  if (!ReadPrinterDataChunkSize(printer, u"PrinterData", &size) || size != kPrinterSettingsBlockSize ||
      !ReadPrinterDataChunks(printer, u"PrinterData", block.data(), size))
    block.clear();
  return block;
}

// Drives the driver's entry points by printer name, as the spooler does, and then inspects what
// they left through the fixture's open handles.
class PrinterEventsTest : public InterfaceTest {
 protected:
  // DrvPrinterEvent takes a writable name, so it gets a local copy instead of the literal.
  BOOL Event(int event, const char16_t* name = PK_DEFAULT_PRINTER_NAME) {
    std::u16string n = name;
    return DrvPrinterEvent(n.data(), event, 0, 0);
  }
  // Adds a printer of the default model, through the spooler with its calls
  // to the driver on or off.
  HANDLE AddDefaultModelPrinter(const char16_t* name, bool events) {
    // The calls are on only while the printer is added, so the switch does not leak into later
    // steps. With events false the printer stays as the spooler alone makes it.
    pk::seams::SetPrinterEventCalls(events);
    EXPECT_EQ(pk::spooler::AddPrinter(name, kModelFile), 0u);
    pk::seams::SetPrinterEventCalls(false);
    return Open(name);
  }
};

// What a fresh installation leaves: the id, the settings block with its
// chunks, the font table and one A4 form per user paper slot whose area lies
// within the form.
TEST_F(PrinterEventsTest, InitializeGivesIdSettingsFontTableAndUserPaperForms) {
  // The fixture's printer must start without an id and forms, otherwise the checks after the event
  // would prove nothing.
  ASSERT_FALSE(HasPrinterValue(printer_, u"PRNID"));
  ASSERT_FALSE(FormNamed(printer_, UserPaperName(0)).found);
  EXPECT_TRUE(Event(PRINTER_EVENT_INITIALIZE));

  EXPECT_EQ(PrinterValue(printer_, u"PRNID").size(), 16u);
  const Bytes size = PrinterValue(printer_, u"PrinterDataSize");
  ASSERT_EQ(size.size(), 4u);
  // The size is stored little-endian and the two low bytes are enough: 0x18 and 0x0B give 0x0B18,
  // which is 2840.
  EXPECT_EQ(size[0] | size[1] << 8, 2840);
  for (const char16_t* chunk : {u"PrinterData1", u"PrinterData2", u"PrinterData3", u"PrinterData4"})
    EXPECT_TRUE(HasPrinterValue(printer_, chunk)) << std::string(chunk, chunk + 12);
  // The 2840 bytes fill four chunks, so a fifth must not exist.
  EXPECT_FALSE(HasPrinterValue(printer_, u"PrinterData5"));
  EXPECT_TRUE(HasPrinterValue(printer_, u"FontSubTableSize"));

  for (WORD slot = 0; slot < kUserPaperSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    const Form f = FormNamed(printer_, UserPaperName(slot));
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.flags, DWORD(FORM_USER));
    EXPECT_EQ(f.size.cx, 210000);
    EXPECT_EQ(f.size.cy, 297000);
    // The model's margins are 4.2 mm on every side.
    EXPECT_EQ(f.area.left, 4200);
    EXPECT_EQ(f.area.top, 4200);
    // Right and bottom are edges measured from the top left corner, not margin widths: 210000 -
    // 4200 = 205800.
    EXPECT_EQ(f.area.right, 210000 - 4200);
    EXPECT_EQ(f.area.bottom, 297000 - 4200);
  }

  // A second installation keeps the id.
  const Bytes id = PrinterValue(printer_, u"PRNID");
  EXPECT_TRUE(Event(PRINTER_EVENT_INITIALIZE));
  // Per-user settings are kept under a key made from this id, so a new id would cut a printer off
  // from them.
  EXPECT_EQ(PrinterValue(printer_, u"PRNID"), id);
}

TEST_F(PrinterEventsTest, UserPaperFormTheUserSizedKeepsItsSize) {
  // Slot 3 already has a form of 100 by 150 mm when the event runs.
  ASSERT_TRUE(AddUserForm(printer_, UserPaperName(3), 100000, 150000));
  EXPECT_TRUE(Event(PRINTER_EVENT_INITIALIZE));
  const Form sized = FormNamed(printer_, UserPaperName(3));
  EXPECT_EQ(sized.size.cx, 100000);
  EXPECT_EQ(sized.size.cy, 150000);
  // The next slot still gets A4, so an existing form is skipped without ending the walk.
  EXPECT_EQ(FormNamed(printer_, UserPaperName(4)).size.cx, 210000);
}

// Model papers from code 256 on get forms of their own name and size; one
// whose name is taken already is skipped and the rest still come.
TEST_F(PrinterEventsTest, ModelPapersWhoseFormExistsAreSkipped) {
  ddd::ModelWriter w = SmallWriter();
  const ddd::Pair margins{{10, 20}, {30, 40}};
  // Model sizes are in tenths of a millimetre, so this paper would give a form 100000 wide. The
  // form added below under the same name is 5000 wide, which shows which of the two survived.
  w.AddPaper(300, ddd::Text::Plain("Banner"), 0, ddd::Pair{{1000, 3000}, {1000, 3000}}, margins, {}, 300, 0, 0);
  w.AddPaper(301, ddd::Text::Plain("Card"), 0, ddd::Pair{{900, 500}, {900, 500}}, margins, {}, 301, 0, 0);
  w.AddPaper(9, ddd::Text::Plain("A4 copy"), 0, ddd::Pair{{2100, 2970}, {2100, 2970}}, margins, {}, 9, 0, 0);
  HANDLE printer = AddModelPrinter(u"Writer", w);
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(AddUserForm(printer, u"Banner", 5000, 5000));

  EXPECT_TRUE(Event(PRINTER_EVENT_INITIALIZE, u"Writer"));
  EXPECT_EQ(FormNamed(printer, u"Banner").size.cx, 5000);
  const Form card = FormNamed(printer, u"Card");
  ASSERT_TRUE(card.found);
  // Model units times 100 give form units: 900 becomes 90000.
  EXPECT_EQ(card.size.cx, 90000);
  EXPECT_EQ(card.size.cy, 50000);
  // The first margin pair is left and top, the second right and bottom. {10, 20} gives 1000 and
  // 2000, while {30, 40} is taken off the far edges as 3000 and 4000.
  EXPECT_EQ(card.area.left, 1000);
  EXPECT_EQ(card.area.top, 2000);
  EXPECT_EQ(card.area.right, 90000 - 3000);
  EXPECT_EQ(card.area.bottom, 50000 - 4000);
  // Codes below 256 are the spooler's own papers.
  EXPECT_FALSE(FormNamed(printer, u"A4 copy").found);

  DeviceModel* model = OpenDeviceModel(printer);
  ASSERT_NE(model, nullptr);
  // By now the event has added the forms, so this walk meets names that are taken and still
  // returns 1. Running it again is therefore harmless.
  EXPECT_EQ(AddModelForms(printer, model), 1);
  EXPECT_EQ(AddModelForms(nullptr, model), 0);
  EXPECT_EQ(AddModelForms(printer, nullptr), 0);
  CloseDeviceModel(model);
}

// A failure other than an existing name stops the walk with 0.
TEST_F(PrinterEventsTest, FormThatCannotBeAddedFailsTheWalk) {
  DeviceModel* model = OpenDeviceModel(printer_);
  ASSERT_NE(model, nullptr);
  // Without administrator rights the spooler refuses new forms, an error other than a taken name.
  // Slot 0 has no form afterwards.
  pk::seams::SetUserIsAdministrator(false);
  EXPECT_EQ(AddModelForms(printer_, model), 0);
  pk::seams::SetUserIsAdministrator(true);
  EXPECT_FALSE(FormNamed(printer_, UserPaperName(0)).found);
  // With the rights back the same call succeeds, so a failed walk can simply be repeated.
  EXPECT_EQ(AddModelForms(printer_, model), 1);
  EXPECT_TRUE(FormNamed(printer_, UserPaperName(0)).found);
  // A missing printer or model is refused with 0, whatever the last argument.
  EXPECT_EQ(MigratePrinterSettings(nullptr, model, 1), 0);
  EXPECT_EQ(MigratePrinterSettings(printer_, nullptr, 0), 0);
  CloseDeviceModel(model);
}

TEST_F(PrinterEventsTest, UnopenablePrinterIsLeftAlone) {
  // Opening by name now fails with error 5, access denied. The event still answers TRUE and
  // changes nothing; printer_ was opened earlier and still serves the checks.
  pk::seams::FailOpenPrinter(PK_DEFAULT_PRINTER_NAME, 5);
  EXPECT_TRUE(Event(PRINTER_EVENT_INITIALIZE));
  EXPECT_TRUE(Event(PRINTER_EVENT_DELETE));
  // Cleared so that the events below are ignored for their own reasons and not because the printer
  // cannot be opened.
  pk::seams::FailOpenPrinter(nullptr);
  EXPECT_FALSE(HasPrinterValue(printer_, u"PRNID"));
  EXPECT_FALSE(HasPrinterValue(printer_, u"PrinterDataSize"));
  EXPECT_FALSE(FormNamed(printer_, UserPaperName(0)).found);
  // Other events do nothing, whatever the name.
  EXPECT_TRUE(Event(PRINTER_EVENT_ADD_CONNECTION));
  EXPECT_TRUE(Event(PRINTER_EVENT_INITIALIZE, u"No such printer"));
  EXPECT_TRUE(DrvPrinterEvent(nullptr, PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_FALSE(HasPrinterValue(printer_, u"PRNID"));
}

TEST_F(PrinterEventsTest, UpgradeRefusesOtherLevelsAndUnknownPrinters) {
  std::u16string name = PK_DEFAULT_PRINTER_NAME;
  DRIVER_UPGRADE_INFO_1 info{name.data(), nullptr};
  struct Case {
    DWORD level;
    // Each case breaks one thing: the first two pass a valid structure at a wrong level, the third
    // passes the right level with no structure.
    BYTE* info;
  } cases[] = {{2, reinterpret_cast<BYTE*>(&info)}, {0, reinterpret_cast<BYTE*>(&info)}, {1, nullptr}};
  for (const Case& c : cases) {
    // Cleared first so that an error code left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(DrvUpgradePrinter(c.level, c.info)) << c.level;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.level;
  }
  std::u16string unknown = u"No such printer";
  DRIVER_UPGRADE_INFO_1 missing{unknown.data(), nullptr};
  SetLastError(0);
  EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<BYTE*>(&missing)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(HasPrinterValue(printer_, u"PRNID"));
}

// A block stored by an older version is stored again as the current version
// reads it.
TEST_F(PrinterEventsTest, UpgradeStoresAnOlderBlockInTheCurrentVersion) {
  DeviceModel* model = OpenDeviceModel(printer_);
  ASSERT_NE(model, nullptr);
  Bytes block(kPrinterSettingsBlockSize);
  void* devMode = AllocDevModeBuffer(0);
  // The builder fills a DEVMODE and a settings block together. Only the block matters here, so the
  // DEVMODE is freed at once.
  ASSERT_EQ(BuildDefaultSettings(model, devMode, block.data(), PK_DEFAULT_PRINTER_NAME), 1);
  FreeDevModeBuffer(devMode);
  // Stored by an earlier driver version.
  const WORD older[][2] = {{setting_id::kPrinterDriverVersion, 0x3100}, {setting_id::kPrinterFormatVersion, 0x4003}};
  for (const auto& v : older) {
    uint64_t value = v[1];
    ASSERT_EQ(SetSettingValue(v[0], nullptr, block.data(), kSettingTypeUInt16, 2, &value), kSettingOk);
  }
  ASSERT_EQ(SavePrinterSettings(printer_, block.data(), TRUE), 1);
  Bytes converted(kPrinterSettingsBlockSize);
  // Loading converts the older block, and the result is the expected value for the upgrade. It has
  // to be read before the upgrade runs, while the older block is still the stored one.
  ASSERT_EQ(LoadPrinterSettings(printer_, converted.data(), model), 1);
  CloseDeviceModel(model);
  // If loading changed nothing, the comparison after the upgrade could not tell a converted block
  // from an untouched one.
  ASSERT_NE(converted, block);

  std::u16string name = PK_DEFAULT_PRINTER_NAME;
  DRIVER_UPGRADE_INFO_1 info{name.data(), nullptr};
  EXPECT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<BYTE*>(&info)));
  const Bytes stored = StoredSettings(printer_);
  ASSERT_EQ(stored.size(), kPrinterSettingsBlockSize);
  // These fields are compared one by one first, so that a mismatch names the setting; the whole
  // blocks are compared after that.
  for (SettingId id :
       {setting_id::kPrinterBlockSize, setting_id::kPrinterDriverVersion, setting_id::kPrinterFormatVersion}) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t got = 0, want = 0;
    ASSERT_EQ(GetSettingValue(id, nullptr, stored.data(), &type, &size, &got), kSettingOk) << id;
    ASSERT_EQ(GetSettingValue(id, nullptr, converted.data(), &type, &size, &want), kSettingOk) << id;
    EXPECT_EQ(got, want) << id;
  }
  EXPECT_EQ(stored, converted);
  // An upgrade also brings what an installation does: this printer never had the initialize event,
  // yet it now has an id, a font table and forms.
  EXPECT_EQ(PrinterValue(printer_, u"PRNID").size(), 16u);
  EXPECT_TRUE(HasPrinterValue(printer_, u"FontSubTableSize"));
  EXPECT_TRUE(FormNamed(printer_, UserPaperName(9)).found);
}

// Runs the spooler tool as a separate process on this test's machine root and returns its output,
// errors included, followed by "exit=" and the exit code. If the process cannot be started the
// result is empty, which matches no expected text.
std::string Spoolctl(const std::string& arguments) {
  const std::string command =
      std::string("'") + PK_SPOOLCTL_PATH + "' --root '" + PkMachineRoot() + "' " + arguments + " 2>&1";
  std::string out;
  FILE* p = pk::test::Popen(command.c_str());
  if (!p) return out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  out += "exit=" + std::to_string(WEXITSTATUS(pk::test::Pclose(p)));
  return out;
}

// Deleting a printer removes the current user's settings of that printer
// and of no other.
TEST_F(PrinterEventsTest, DeletingAPrinterRemovesItsUserSettingsOnly) {
  HANDLE office = AddDefaultModelPrinter(u"Office2", true);
  ASSERT_NE(office, nullptr);
  PrinterId officeId{};
  ASSERT_TRUE(ReadPrinterId(office, &officeId));
  ClosePrinter(office);
  // The handle is closed already, so it must also leave the fixture's list. The erase relies on
  // Open having recorded it there, because erasing end() is undefined.
  opened_.erase(std::find(opened_.begin(), opened_.end(), office));
  // A user's settings live under a key named after the printer's id in hex. The id has to be read
  // while the printer still exists.
  const std::u16string officeKey = kUserBase + Hex(officeId);
  const std::u16string defaultKey = kUserBase + Hex(IdOf(printer_));
  MakeUserKey(officeKey, PRINTER_ATTRIBUTE_LOCAL);
  MakeUserKey(defaultKey, PRINTER_ATTRIBUTE_LOCAL);

  // Exactly "exit=0" also means that the tool printed nothing.
  EXPECT_EQ(Spoolctl("delete-printer Office2"), "exit=0");
  EXPECT_FALSE(UserKeyExists(officeKey));
  EXPECT_TRUE(UserKeyExists(defaultKey));
  HANDLE gone = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Office2", &gone, nullptr));
  // A second deletion finds no printer and reports error 1801, the Windows code for an invalid
  // printer name.
  EXPECT_EQ(Spoolctl("delete-printer Office2"),
            "spoolctl: cannot delete printer \"Office2\": no printer has that name (error 1801)\nexit=1");
}

// The spooler's admin call gives an added printer its id and forms; with
// its calls off it has neither.
TEST_F(PrinterEventsTest, AddedPrinterIsSetUpByTheSpoolersCall) {
  // Added with the calls off, this printer is the counterpart to Office2 and later shows what the
  // upgrade adds.
  HANDLE bare = AddDefaultModelPrinter(u"Bare", false);
  ASSERT_NE(bare, nullptr);
  EXPECT_FALSE(HasPrinterValue(bare, u"PRNID"));
  EXPECT_FALSE(FormNamed(bare, UserPaperName(0)).found);

  HANDLE office = AddDefaultModelPrinter(u"Office2", true);
  ASSERT_NE(office, nullptr);
  EXPECT_EQ(PrinterValue(office, u"PRNID").size(), 16u);
  EXPECT_TRUE(HasPrinterValue(office, u"FontSubTableSize"));
  EXPECT_TRUE(FormNamed(office, UserPaperName(0)).found);

  // Upgrading the driver runs every printer's upgrade.
  std::vector<std::u16string> upgraded;
  pk::seams::SetPrinterEventCalls(true);
  EXPECT_EQ(pk::spooler::UpgradeDriver(PK_DEFAULT_DRIVER_NAME, &upgraded), 0u);
  // Printers are reported in the order they were added, the default one first.
  EXPECT_EQ(upgraded, (std::vector<std::u16string>{PK_DEFAULT_PRINTER_NAME, u"Bare", u"Office2"}));
  // Bare had no id until now, so it can only have come from the upgrade call.
  EXPECT_EQ(PrinterValue(bare, u"PRNID").size(), 16u);
  EXPECT_EQ(pk::spooler::UpgradeDriver(u"Other driver", &upgraded), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
}

}  // namespace
}  // namespace pk::test
