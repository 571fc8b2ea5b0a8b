// The document event fuzz entry, and the fixed-budget run of it in the test
// program: random records and mutations of a job's usual inputs.
#include "document_event_fuzz_target.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/gdi/printer_dc.h"
#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "printer_interface/entry/interface_exports.h"
#include "printer_interface/events/document_events.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/access/devmode_layout.h"
#include "settings/services/escape_records.h"
#include "settings/store/paper_margin_store.h"
#include "settings/store/printer_id.h"
#include "settings/store/user_store.h"
#include "support/fuzz_mutate.h"
#include "printer_interface/fuzz_interface_setup.h"
#include "support/fuzz_model_strings.h"

// The event buffers that hold a DEVMODE's address are one pointer wide.
constexpr ULONG kPointerBytes = sizeof(void*);

namespace {

// Paper margin values under this key are named by the decimal paper code; the runs here use paper
// 9, as the read in the setup does.
constexpr const char16_t* kMachineMargins = u"Software\\Caldrix\\KZ TRD Printer Driver\\Machine\\Paper Margin";
constexpr const char16_t* kWinlogon = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
// The target byte is taken modulo this, so every byte value selects a case: 13 becomes 5. It has
// to match the switch, whose default branch is target 7.
constexpr size_t kTargets = 8;

HANDLE g_printer = nullptr;
std::vector<uint8_t> g_devMode;  // the printer's DEVMODE with margins on
WCHAR g_userPath[kUserKeyPathChars];

// A trap ends the process, so the same check works in the libFuzzer program and in the test
// program, where gtest would otherwise carry on after a failure.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Answers escapes from a table; the drawing calls only count.
class Device : public pkgdi::PrinterDcBackEnd {
 public:
  // A code missing from the map counts as unanswered (Escape returns 0), while an empty vector is
  // an answer that carries no bytes (returns 1).
  std::map<int, std::vector<uint8_t>> answers;
  // Copies the smaller of the caller's buffer and the stored answer. A one-byte answer to a
  // four-byte buffer writes one byte, leaves the other three as they were and still reports
  // success, so short answers reach the event code.
  int Escape(int code, int, const void*, int cjOut, void* out) override {
    auto it = answers.find(code);
    if (it == answers.end()) return 0;
    const size_t n = std::min<size_t>(cjOut > 0 ? cjOut : 0, it->second.size());
    if (out && n > 0) std::memcpy(out, it->second.data(), n);
    return 1;
  }
  int StartPage() override { return 1; }
  int EndPage() override { return 1; }
  bool TextOut(const pkgdi::DcState&, POINT, const std::u16string&) override { return true; }
  bool MeasureText(const pkgdi::DcState&, const std::u16string&, SIZE* size) override {
    size->cx = size->cy = 10;
    return true;
  }
  bool Polygon(const pkgdi::DcState&, const std::vector<POINT>&) override { return true; }
  bool Ellipse(const pkgdi::DcState&, const RECT&) override { return true; }
  bool Rectangle(const pkgdi::DcState&, const RECT&) override { return true; }
  int DeviceCaps(int) override { return 0; }
};

// Creates the key when it is absent. Failures are ignored: the run then simply goes on without the
// value.
void SetValue(HKEY root, const char16_t* path, const char16_t* name, DWORD type, const uint8_t* bytes, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyW(root, path, &key) != ERROR_SUCCESS) return;
  static const BYTE kNone = 0;
  // An empty record at the end of the input has a pointer one past the data, so a real byte's
  // address is passed instead.
  RegSetValueExW(key, name, 0, type, size ? bytes : &kNone, size);
  RegCloseKey(key);
}

// Opens the key without creating it, so a key that does not exist stays absent.
void DeleteValue(HKEY root, const char16_t* path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

// The first two bytes are a little-endian offset and the rest overwrite the block from there: {4,
// 1, 0xAA} puts 0xAA at 260. Writing stops at the block's end, so the block never grows and an
// offset beyond it changes nothing.
void Patch(std::vector<uint8_t>* block, const uint8_t* bytes, size_t size) {
  if (size < 2) return;
  size_t offset = bytes[0] | (size_t(bytes[1]) << 8);
  for (size_t i = 2; i < size && offset < block->size(); ++i) (*block)[offset++] = bytes[i];
}

// Walks one job through the driver: create and reset with their POST events, then the document and
// page events. Event results are ignored, since hostile input may rightly fail; only sizes and
// leaks are checked.
void RunEvents(DEVMODEW* devMode, Device* device) {
  HDC hdc = pkgdi::CreatePrinterDc(device);
  DOCEVENT_CREATEDCPRE pre{nullptr, const_cast<LPWSTR>(PK_DEFAULT_PRINTER_NAME), devMode, FALSE};
  DEVMODEW* created = nullptr;
  DrvDocumentEvent(g_printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, kPointerBytes, &created);
  // Null is a valid outcome, as a DEVMODE that is not the driver's own passes through. A copy
  // handed out declares the private part plus the ten bytes of the margin record.
  if (created) Check(created->dmDriverExtra == kDevModePrivateSize + 10);
  DEVMODEW* reset = nullptr;
  // Resetting from the handed-out copy covers input that already carries a margin record; without
  // one, the application's DEVMODE is used again.
  DEVMODEW* resetFrom = created ? created : devMode;
  DrvDocumentEvent(g_printer, hdc, DOCUMENTEVENT_RESETDCPRE, kPointerBytes, &resetFrom, kPointerBytes, &reset);
  // The POST events are sent even when PRE gave nothing, so a null address is covered too.
  DrvDocumentEvent(g_printer, hdc, DOCUMENTEVENT_RESETDCPOST, kPointerBytes, &reset, 0, nullptr);
  DrvDocumentEvent(g_printer, hdc, DOCUMENTEVENT_CREATEDCPOST, kPointerBytes, &created, 0, nullptr);
  // The application's own DEVMODE is never freed.
  DrvDocumentEvent(g_printer, hdc, DOCUMENTEVENT_CREATEDCPOST, kPointerBytes, &devMode, 0, nullptr);
  Check(LiveEventDevModes() == 0);
  // Relies on the event codes from document start to document end being consecutive and in job
  // order.
  for (int event = DOCUMENTEVENT_STARTDOC; event <= DOCUMENTEVENT_ENDDOC; ++event)
    DrvDocumentEvent(g_printer, hdc, event, 0, nullptr, 0, nullptr);
  pkgdi::DeletePrinterDc(hdc);
}

}  // namespace

bool document_event_fuzz_setup() {
  if (!pk::fuzz::InstallModelStrings()) return false;
  if (!OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &g_printer, nullptr)) return false;
  if (!pk::fuzz::DefaultDriverDevMode(&g_devMode)) return false;
  uint64_t on = 1;
  // With this setting off, create-DC hands nothing out and the allocating path would never run.
  if (SetSettingValue(setting_id::kHasPaperMarginRecord, g_devMode.data(), nullptr, kSettingTypeUInt8, 1, &on) !=
      kSettingOk)
    return false;
  // The store makes the printer's id and its key on first use.
  int32_t stored[4];
  // The margins read are discarded. The call is made for its side effect, which has to come before
  // the key path is asked for.
  if (ReadPaperMarginValue(g_printer, u"Software\\Caldrix\\KZ TRD Printer Driver\\Machine\\", 9, stored) != 1)
    return false;
  return GetPaperMarginKeyPath(g_printer, g_userPath, kUserKeyPathChars) != 0;
}

void document_event_fuzz_teardown() {
  if (g_printer) ClosePrinter(g_printer);
  g_printer = nullptr;
  pk::fuzz::FreeModelStrings();
}

void document_event_fuzz_one(const uint8_t* data, size_t size) {
  std::vector<uint8_t> devMode = g_devMode;
  size_t devModeSize = devMode.size();
  std::vector<uint8_t> working(kWorkingDevModeSize, 0);
  std::memcpy(working.data(), g_devMode.data(), kDriverDevModeSize);
  Device device;
  device.answers[ESC_SET_LABEL_INFO] = {};
  device.answers[ESC_SET_PAPER_MARGINS] = {};
  device.answers[ESC_SET_PRINTER_SETTINGS] = {};
  device.answers[ESC_GET_PAGE_COUNT] = std::vector<uint8_t>(4, 0);
  // Registry values outlive a run, so they are removed first; otherwise a result would depend on
  // the input before it and could not be reproduced alone.
  DeleteValue(HKEY_CURRENT_USER, g_userPath, u"9");
  DeleteValue(HKEY_LOCAL_MACHINE, kMachineMargins, u"9");
  DeleteValue(HKEY_LOCAL_MACHINE, kWinlogon, u"DefaultUserName");
  // Each record needs its whole four-byte header; one to three trailing bytes are ignored.
  for (size_t at = 0; at + 4 <= size;) {
    const size_t target = data[at] % kTargets;
    const DWORD type = data[at + 1] % 5;  // REG_NONE to REG_DWORD
    size_t length = data[at + 2] | (size_t(data[at + 3]) << 8);
    at += 4;
    // A header that claims 500 bytes with 20 left gets 20, so the record never reaches past the
    // input.
    if (length > size - at) length = size - at;
    const uint8_t* bytes = data + at;
    const DWORD n = static_cast<DWORD>(length);
    switch (target) {
      case 0: SetValue(HKEY_CURRENT_USER, g_userPath, u"9", type, bytes, n); break;
      case 1:
        // Only a new per-user key is seeded from the machine's values, so an existing one would
        // hide them. This also discards what an earlier target 0 record stored.
        DeleteRegistryTree(HKEY_CURRENT_USER, g_userPath);
        SetValue(HKEY_LOCAL_MACHINE, kMachineMargins, u"9", type, bytes, n);
        break;
      case 2: SetValue(HKEY_LOCAL_MACHINE, kWinlogon, u"DefaultUserName", type, bytes, n); break;
      case 3: Patch(&devMode, bytes, length); break;
      case 4:
        if (length >= 2) devModeSize = std::min<size_t>(bytes[0] | (size_t(bytes[1]) << 8), 4096);
        break;
      case 5:
        Patch(&working, bytes, length);
        // The table holds a copy, so it is refreshed after each patch; patches add up. Until such
        // a record arrives, ESC_GET_DEVMODE stays unanswered.
        device.answers[ESC_GET_DEVMODE] = working;
        break;
      case 6: device.answers[ESC_QUERY_PAGE_MARKS].assign(bytes, bytes + length); break;
      default: device.answers[ESC_GET_PAGE_COUNT].assign(bytes, bytes + length); break;
    }
    at += length;
  }
  // The DEVMODE ends where its buffer ends, but never before the sizes it
  // declares (an application vouches for those) nor before its public head.
  DEVMODEW head;
  std::memcpy(&head, devMode.data(), sizeof head);
  // The sizes are read after all patches. With the header unpatched, a requested 220 is raised to
  // 220 + 2408 = 2628.
  devModeSize = std::max<size_t>({devModeSize, size_t(head.dmSize) + head.dmDriverExtra, sizeof(DEVMODEW)});
  devMode.resize(devModeSize, 0);
  // Spare capacity would hide a read past the DEVMODE's end from a memory checker.
  devMode.shrink_to_fit();

  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  const SIZE_T handles = pk::seams::LiveHandles();
  RunEvents(reinterpret_cast<DEVMODEW*>(devMode.data()), &device);
  // Compared with the counts before the events, not with zero, because the setup keeps the printer
  // open between runs.
  Check(pk::seams::GlobalLiveBlocks() == blocks);
  Check(pk::seams::LiveHandles() == handles);
}

#ifdef PK_LIBFUZZER
// The temporary root has to be in place before the setup, which opens the printer and writes to
// the registry there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  Check(document_event_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  document_event_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

// Writes the record format that document_event_fuzz_one parses. The size has to fit 16 bits: 300
// is stored as 44, 1.
void Append(std::vector<uint8_t>* input, size_t target, DWORD type, const void* bytes, size_t size) {
  input->push_back(static_cast<uint8_t>(target));
  input->push_back(static_cast<uint8_t>(type));
  input->push_back(static_cast<uint8_t>(size));
  input->push_back(static_cast<uint8_t>(size >> 8));
  const auto* b = static_cast<const uint8_t*>(bytes);
  input->insert(input->end(), b, b + size);
}

TEST(DocumentEventFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(document_event_fuzz_setup());
  // Seeds: a job with stored margins, labels on and a page mark asked for;
  // and one seeded from the machine key with a default logon user.
  std::vector<std::vector<uint8_t>> seeds(2);
  const PaperMarginValue value{9, 0, {11, 22, 33, 44}};
  Append(&seeds[0], 0, REG_BINARY, &value, sizeof value);
  const uint8_t labelsOn[] = {32, 1, 0x3F, 0, 0, 0};  // the label flag word at 288
  Append(&seeds[0], 5, REG_NONE, labelsOn, sizeof labelsOn);
  PageMarkQuery query{1, 1, 1, {0, 0, 100, 100}, {0, 0, 200, 200}};
  Append(&seeds[0], 6, REG_NONE, &query, sizeof query);
  Append(&seeds[1], 1, REG_BINARY, &value, sizeof value);
  const char16_t user[] = u"tanaka";
  // Twelve bytes are the six characters without their terminator, so the reader has to end the
  // string itself.
  Append(&seeds[1], 2, REG_SZ, user, 12);
  const uint8_t shortDevMode[] = {220, 0};
  Append(&seeds[1], 4, REG_NONE, shortDevMode, 2);
  for (const auto& seed : seeds) document_event_fuzz_one(seed.data(), seed.size());

  // The fixed seed gives the same inputs on every run, so a failure repeats. Of the 60 inputs, 12
  // are random bytes and 48 are edited seeds.
  std::mt19937 rng(7207);
  for (int iter = 0; iter < 60; ++iter) {
    std::vector<uint8_t> input;
    if (iter % 5 == 0) {
      input.resize(rng() % 200);
      for (auto& v : input) v = static_cast<uint8_t>(rng());
    } else {
      input = seeds[static_cast<size_t>(iter) % seeds.size()];
      int edits = 1 + static_cast<int>(rng() % 6);
      for (int e = 0; e < edits; ++e) {
        size_t at = rng() % input.size();
        pk::fuzz::MutateByte(input, at, rng);
      }
    }
    document_event_fuzz_one(input.data(), input.size());
  }
  document_event_fuzz_teardown();
}

}  // namespace
#endif
