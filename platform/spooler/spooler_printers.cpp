// Printer handles and the printer and driver records of the spooler.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/spooler/driver_events.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/text/name_text.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"

namespace pk::spooler {
namespace {

// Rights only an administrator gets: administering the printer, deleting it,
// changing its security or owner. Reading it and printing are for everyone.
constexpr DWORD kAdministerBits = PRINTER_ACCESS_ADMINISTER | 0x000D0000;

// Declared ahead of its definition because ReadHandlePrinter calls it.
void AddUserDevMode(sqlite3* db, PrinterRow* row);

// Rows read without their DEVMODEs, by printer name, kept while the database
// stamp they were read at holds: the driver's settings code asks for the
// printer's driver on every value it reads or writes.
struct KeptRow {
  // An entry is served just while this equals a freshly taken stamp. A stale entry is passed over
  // and then overwritten by the next read of that printer.
  PkMachineDbStamp stamp;
  PrinterRow row;
};
// Guards KeptRows(). It is held for the lookup or the store, not across the database read between
// them, so two threads may both miss and store the same printer; the later store wins.
std::mutex g_keptMutex;
// The map is allocated once and not deleted, so it stays usable for calls that arrive while static
// objects are being destroyed at exit. Keys are compared exactly, which works because handles
// carry the name as stored.
std::unordered_map<std::u16string, KeptRow>& KeptRows() {
  static auto* rows = new std::unordered_map<std::u16string, KeptRow>;
  return *rows;
}
constexpr size_t kKeptRowsMost = 64;

// Reads the handle's printer; false with an error set when it is gone. The
// DEVMODEs are read only for the calls that hand them out.
bool ReadHandlePrinter(HANDLE h, PrinterRow* row, bool devModes = true) {
  auto handle = LookupPrinter(h);
  if (!handle) return false;
  PkMachineDbTransaction tx(false);
  if (!tx.ok()) return Fail(ERROR_GEN_FAILURE);
  PkMachineDbStamp stamp;
  // Only a read without DEVMODEs may use the kept rows, since those rows lack them. The stamp is
  // taken before the row is loaded, so a row cannot be filed under a stamp newer than its data.
  const bool stamped = !devModes && PkMachineDbStampBeyondRegistry(&stamp);
  if (stamped) {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    auto it = KeptRows().find(handle->printer);
    if (it != KeptRows().end() && it->second.stamp == stamp) {
      *row = it->second.row;
      return true;
    }
  }
  // The handle holds only a name, so the printer can have gone since it was opened; that shows up
  // here and not in LookupPrinter.
  if (!LoadPrinter(tx.db(), handle->printer, row, devModes)) return Fail(ERROR_INVALID_PRINTER_NAME);
  if (devModes) AddUserDevMode(tx.db(), row);
  if (stamped) {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    auto& kept = KeptRows();
    // The map is emptied rather than trimmed: with 64 names kept, a 65th clears them and is then
    // the only entry. Refreshing a name already kept does not grow the map, so it clears nothing.
    if (kept.size() >= kKeptRowsMost && !kept.count(handle->printer)) kept.clear();
    kept[handle->printer] = KeptRow{stamp, *row};
  }
  return true;
}

// Callers test the level here first, because PrinterRecordSize and AddPrinterRecord treat whatever
// they do not list as level 5. A new level has to be added in all three places.
bool KnownPrinterLevel(DWORD level) {
  return level == 1 || level == 2 || level == 4 || level == 5 || level == 8 || level == 9;
}

// The DEVMODE a level hands out: 8 the printer's, 9 the user's own, 2 the
// user's own when it is whole, else the printer's.
const std::vector<BYTE>& DevModeOfLevel(DWORD level, const PrinterRow& r) {
  // The result refers into `r` and lives no longer than the row. Level 9 can yield damaged or
  // empty bytes, so callers still test them with StoredDevModeIsWhole.
  if (level == 9 || (level == 2 && StoredDevModeIsWhole(r.userDevmode))) return r.userDevmode;
  return r.devmode;
}

// Reads the current user's own DEVMODE into the row.
void AddUserDevMode(sqlite3* db, PrinterRow* row) {
  row->userDevmode.clear();
  row->hasUserDevmode = LoadUserDevMode(db, row->id, &row->userDevmode);
}

// A DEVMODE handed to a Set call: its public head up to the field flags, at
// most 64 KiB with its private bytes.
bool TakeDevMode(const DEVMODEW* dm, std::vector<BYTE>* out) {
  constexpr size_t kHead = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  // The two sizes are copied out bytewise, so the caller's pointer need not be aligned.
  WORD size = 0, extra = 0;
  std::memcpy(&size, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  // With dmSize 220, a dmDriverExtra of 65315 makes 65535 bytes and is taken, while 65316 is
  // refused. The length comes from the head alone, so the caller must supply that many readable
  // bytes.
  if (size < kHead || size_t(size) + extra > 0xFFFF) return false;
  const BYTE* p = reinterpret_cast<const BYTE*>(dm);
  out->assign(p, p + size + extra);
  return true;
}

// The user's own DEVMODE as level 9 hands it out: the stored bytes even when
// they are damaged, so that the driver can tell a damaged record from none;
// zero-filled past their end up to what the head claims, so that a reader
// that trusts the head stays inside the block.
std::vector<BYTE> UserDevModeAsStored(const std::vector<BYTE>& stored) {
  constexpr size_t kHead = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  std::vector<BYTE> out = stored;
  // The head must be there before dmSize and dmDriverExtra are read from it; an empty record
  // becomes zeros here and so claims 0 and 0.
  if (out.size() < kHead) out.resize(kHead, 0);
  WORD size = 0, extra = 0;
  std::memcpy(&size, out.data() + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, out.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  // A dmSize below the public structure counts as the full 220 bytes. So 80 stored bytes claiming
  // 220 + 100 grow to 320, and an empty record grows to 220 zeros. A record longer than its claim
  // keeps its length.
  const size_t claimed = std::max<size_t>(size, sizeof(DEVMODEW)) + extra;
  if (out.size() < claimed) out.resize(claimed, 0);
  return out;
}

// The size must be that of the structure AddPrinterRecord fills for the same level, as the block
// is laid out in records of this size.
size_t PrinterRecordSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 8: return sizeof(PRINTER_INFO_8W);
    case 9: return sizeof(PRINTER_INFO_9W);
    default: return sizeof(PRINTER_INFO_5W);
  }
}

// Puts one printer's record of the level at `index` of the block.
void AddPrinterRecord(BlockBuilder& b, size_t i, DWORD level, const PrinterRow& r, DWORD openJobs) {
  switch (level) {
    case 1: {
      PRINTER_INFO_1W rec{};
      rec.Flags = PRINTER_ENUM_ICON8;
      b.setRecord(i, &rec);
      // The description reads "name,driver,location"; an empty location leaves a trailing comma.
      // AddPrinter refuses commas in names, so for its printers the first comma ends the name.
      b.setText(i, offsetof(PRINTER_INFO_1W, pDescription), r.name + u"," + r.driverName + u"," + r.location);
      b.setText(i, offsetof(PRINTER_INFO_1W, pName), r.name);
      b.setText(i, offsetof(PRINTER_INFO_1W, pComment), r.comment);
      break;
    }
    case 2: {
      // Fields not set below stay zero, the security descriptor pointer among them.
      PRINTER_INFO_2W rec{};
      rec.Attributes = r.attributes;
      rec.Priority = 1;
      rec.cJobs = openJobs;
      b.setRecord(i, &rec);
      b.setText(i, offsetof(PRINTER_INFO_2W, pPrinterName), r.name);
      b.setText(i, offsetof(PRINTER_INFO_2W, pShareName), u"");
      b.setText(i, offsetof(PRINTER_INFO_2W, pPortName), r.port);
      b.setText(i, offsetof(PRINTER_INFO_2W, pDriverName), r.driverName);
      b.setText(i, offsetof(PRINTER_INFO_2W, pComment), r.comment);
      b.setText(i, offsetof(PRINTER_INFO_2W, pLocation), r.location);
      b.setText(i, offsetof(PRINTER_INFO_2W, pSepFile), u"");
      b.setText(i, offsetof(PRINTER_INFO_2W, pPrintProcessor), u"winprint");
      b.setText(i, offsetof(PRINTER_INFO_2W, pDatatype), r.datatype);
      b.setText(i, offsetof(PRINTER_INFO_2W, pParameters), u"");
      // The DEVMODE comes last: a reader that goes past its declared size
      // leaves the block.
      if (StoredDevModeIsWhole(DevModeOfLevel(2, r)))
        b.setBytes(i, offsetof(PRINTER_INFO_2W, pDevMode), DevModeOfLevel(2, r));
      break;
    }
    case 8:
    case 9: {
      // Level 9 shares this structure, since both records consist of a single DEVMODE pointer.
      PRINTER_INFO_8W rec{};
      b.setRecord(i, &rec);
      // Level 9 has three answers: a whole record as it is, a damaged one padded, and a null
      // pointer when the user has none. A damaged printer DEVMODE at level 8 gives a null pointer.
      if (level == 9 && r.hasUserDevmode && !StoredDevModeIsWhole(r.userDevmode))
        b.setBytes(i, offsetof(PRINTER_INFO_8W, pDevMode), UserDevModeAsStored(r.userDevmode));
      else if (StoredDevModeIsWhole(DevModeOfLevel(level, r)))
        b.setBytes(i, offsetof(PRINTER_INFO_8W, pDevMode), DevModeOfLevel(level, r));
      break;
    }
    case 4: {
      PRINTER_INFO_4W rec{};
      rec.Attributes = r.attributes;
      b.setRecord(i, &rec);
      b.setText(i, offsetof(PRINTER_INFO_4W, pPrinterName), r.name);
      break;
    }
    default: {
      PRINTER_INFO_5W rec{};
      rec.Attributes = r.attributes;
      // Both timeouts are fixed answers, not stored per printer.
      rec.DeviceNotSelectedTimeout = 15000;
      rec.TransmissionRetryTimeout = 45000;
      b.setRecord(i, &rec);
      b.setText(i, offsetof(PRINTER_INFO_5W, pPrinterName), r.name);
      b.setText(i, offsetof(PRINTER_INFO_5W, pPortName), r.port);
      break;
    }
  }
}

}  // namespace

bool StoredDevModeIsWhole(const std::vector<BYTE>& stored) {
  constexpr size_t kHead = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  if (stored.size() < kHead) return false;
  WORD size = 0, extra = 0;
  std::memcpy(&size, stored.data() + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, stored.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  // The length must match exactly: a head claiming 220 + 0 is whole with 220 stored bytes, but not
  // with 219 or 221.
  return size >= kHead && stored.size() == size_t(size) + extra;
}

std::shared_ptr<PrinterHandle> LookupPrinter(HANDLE handle) { return pk::win::LookupHandle<PrinterHandle>(handle); }

// Gives the name kept at opening without asking the database, so it answers even when the printer
// has since gone.
bool PrinterNameOfHandle(HANDLE printer, std::u16string* name) {
  auto handle = LookupPrinter(printer);
  if (!handle || !name) return false;
  *name = handle->printer;
  return true;
}

namespace {

DWORD InsertNewPrinter(const std::u16string& name, const std::u16string& dataFile) {
  if (!SeamUserIsAdministrator()) return ERROR_ACCESS_DENIED;
  PkMachineDbTransaction tx(true);
  if (!tx.ok()) return ERROR_GEN_FAILURE;
  PrinterRow row;
  // A new printer uses the driver and port of the default printer.
  std::vector<PrinterRow> all = LoadPrinters(tx.db());
  // The whole row is copied, so driver version, help file, dependent files and monitor come along
  // too. If several rows carry the default flag, the last one wins.
  for (const auto& p : all)
    if (p.attributes & PRINTER_ATTRIBUTE_DEFAULT) row = p;
  // Reached when there is no default printer or it names no driver.
  if (row.driverName.empty()) {
    row.port = PK_DEFAULT_PORT_NAME;
    row.driverName = PK_DEFAULT_DRIVER_NAME;
    row.environment = PK_SPOOLER_ENVIRONMENT;
    row.driverPath = std::u16string(PK_DRIVER_FOLDER) + u"Pelkran.dll";
    row.configFile = std::u16string(PK_DRIVER_FOLDER) + u"Sumbrel.dll";
    row.datatype = u"RAW";
  }
  // From here on, what belongs to the printer itself replaces what was copied; the driver, port
  // and datatype stay.
  row.id = 0;
  row.name = name;
  row.dataFile = dataFile;
  row.comment.clear();
  row.location.clear();
  // Assigning the whole value drops the default flag copied from the other printer, which would
  // otherwise leave two defaults. Only the very first printer becomes the default.
  row.attributes = PRINTER_ATTRIBUTE_LOCAL | (all.empty() ? PRINTER_ATTRIBUTE_DEFAULT : 0);
  row.devmode = DefaultDevMode(name);
  DWORD e = InsertPrinter(tx.db(), row);
  if (e) return e;
  return tx.commit() ? ERROR_SUCCESS : PkMachineDbFailure();
}

}  // namespace

DWORD AddPrinter(const std::u16string& name, const std::u16string& dataFile) {
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  // As the platform's spooler: a printer name holds no "\\" (it separates a
  // server from its printers) nor "," (it separates a name from its driver and
  // port) and is at most 220 characters.
  if (name.size() > kMaxPrinterNameChars || name.find_first_of(u"\\,") != std::u16string::npos)
    return ERROR_INVALID_PRINTER_NAME;
  // The write transaction ends when InsertNewPrinter returns, so the driver's event code runs
  // outside it. The event reports no result, and the printer stays whatever the driver does.
  if (DWORD e = InsertNewPrinter(name, dataFile)) return e;
  // The driver sets up its printer once the printer can be opened.
  CallPrinterEvent(name, PRINTER_EVENT_INITIALIZE);
  return ERROR_SUCCESS;
}

bool ModelFileExists(const std::u16string& dataFile) {
  if (dataFile.empty()) return false;
  // The test is an actual open for reading, so a file that is there but cannot be opened answers
  // false.
  HANDLE file = CreateFileW(dataFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// The bytes are stored as given, without the head test of SetPrinterW, so the readers must cope
// with damaged records. Null drops the user's record or leaves the printer without one.
DWORD StoreRawDevMode(const std::u16string& printer, const std::vector<BYTE>* bytes, bool perUser) {
  PkMachineDbTransaction tx(true);
  if (!tx.ok()) return ERROR_GEN_FAILURE;
  PrinterRow row;
  if (!LoadPrinter(tx.db(), printer, &row)) return ERROR_INVALID_PRINTER_NAME;
  DWORD e = perUser ? StoreUserDevMode(tx.db(), row.id, bytes) : StorePrinterDevMode(tx.db(), row.id, bytes);
  if (e) return e;
  return tx.commit() ? ERROR_SUCCESS : PkMachineDbFailure();
}

bool ReadRawDevMode(const std::u16string& printer, bool perUser, std::vector<BYTE>* bytes) {
  PkMachineDbTransaction tx(false);
  PrinterRow row;
  if (!tx.ok() || !LoadPrinter(tx.db(), printer, &row)) return false;
  if (perUser) return LoadUserDevMode(tx.db(), row.id, bytes);
  // The vector in the row cannot tell a NULL column from an empty blob, so the column itself is
  // asked: NULL answers false, an empty blob answers true with no bytes.
  Statement st(tx.db(), "SELECT devmode IS NULL FROM spl_printers WHERE id = ?1");
  st.bind(1, row.id);
  if (st.step() != SQLITE_ROW || st.integer(0)) return false;
  *bytes = row.devmode;
  return true;
}

}  // namespace pk::spooler

using namespace pk::spooler;

extern "C" {

BOOL OpenPrinterW(LPCWSTR pPrinterName, LPHANDLE phPrinter, const PRINTER_DEFAULTSW* pDefault) {
  if (!phPrinter) return Fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  std::u16string_view name = pk::WideView(pPrinterName);
  if (name.empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
  if (DWORD e = SeamOpenPrinterError(name)) return Fail(e);
  PrinterRow row;
  {
    // The braces end the read transaction before the access check and the registration of the
    // handle.
    PkMachineDbTransaction tx(false);
    if (!tx.ok()) return Fail(ERROR_GEN_FAILURE);
    if (!LoadPrinter(tx.db(), name, &row)) return Fail(ERROR_INVALID_PRINTER_NAME);
  }
  // A null pDefault, or access that only uses the printer, needs no administrator. The granted
  // access is not kept in the handle, so SetPrinterW asks again.
  if (pDefault && (pDefault->DesiredAccess & kAdministerBits) && !SeamUserIsAdministrator())
    return Fail(ERROR_ACCESS_DENIED);
  auto handle = std::make_shared<PrinterHandle>();
  // Keeps the stored spelling: opening "office" for a printer stored as "Office" gives "Office",
  // the same key in the kept rows for every handle.
  handle->printer = row.name;
  if (pDefault && pDefault->pDatatype) handle->datatype = std::u16string(pk::WideView(pDefault->pDatatype));
  *phPrinter = pk::win::RegisterHandle(handle);
  return TRUE;
}

BOOL ClosePrinter(HANDLE hPrinter) {
  // Taking the handle out of the table first makes later lookups fail; a call already holding the
  // object keeps it alive.
  auto handle = pk::win::UnregisterHandleOf<PrinterHandle>(hPrinter);
  if (!handle) return FALSE;
  // The error is fetched now but returned last: even when the call answers FALSE, the handle is
  // closed and its job ended.
  DWORD e = SeamCallError(pk::seams::SpoolCall::Close);
  {
    std::lock_guard<std::mutex> lock(handle->mutex);
    AbandonJob(*handle);
  }
  return e ? Fail(e) : TRUE;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  PrinterRow row;
  if (!ReadHandlePrinter(hPrinter, &row)) return FALSE;
  if (!KnownPrinterLevel(Level)) return Fail(ERROR_INVALID_LEVEL);
  DWORD jobs = 0;
  if (Level == 2) {
    PkMachineDbTransaction tx(false);
    // The count runs in its own transaction, after the one that read the row. If it cannot start,
    // the call still succeeds and reports 0 jobs.
    if (tx.ok()) jobs = CountOpenJobs(tx.db(), row.name);
  }
  BlockBuilder b(1, PrinterRecordSize(Level));
  AddPrinterRecord(b, 0, Level, row, jobs);
  return b.deliver(pPrinter, cbBuf, pcbNeeded);
}

BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  auto handle = LookupPrinter(hPrinter);
  if (!handle) return FALSE;
  if (Level != 2 && Level != 8 && Level != 9) return Fail(ERROR_INVALID_LEVEL);
  if (!pPrinter || Command != 0) return Fail(ERROR_INVALID_PARAMETER);
  // Level 9 touches just the caller's own record, so it is open to everyone.
  if (Level != 9 && !SeamUserIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
  // Every level keeps its DEVMODE pointer first but level 2.
  const DEVMODEW* dm = Level == 2 ? reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter)->pDevMode
                                  : reinterpret_cast<const PRINTER_INFO_8W*>(pPrinter)->pDevMode;
  std::vector<BYTE> bytes;
  if (dm && !TakeDevMode(dm, &bytes)) return Fail(ERROR_INVALID_PARAMETER);
  PkMachineDbTransaction tx(true);
  if (!tx.ok()) return Fail(ERROR_GEN_FAILURE);
  PrinterRow row;
  if (!LoadPrinter(tx.db(), handle->printer, &row)) return Fail(ERROR_INVALID_PRINTER_NAME);
  DWORD e = ERROR_SUCCESS;
  if (Level == 9) {
    // A null DEVMODE drops the user's record here, whereas at levels 2 and 8 it leaves the
    // printer's unchanged.
    e = StoreUserDevMode(tx.db(), row.id, dm ? &bytes : nullptr);
  } else {
    if (dm) e = StorePrinterDevMode(tx.db(), row.id, &bytes);
    if (!e && Level == 2) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
      // Of the level 2 record, only the DEVMODE, comment and location are taken; the other fields
      // are ignored. Both writes share one transaction and are committed together.
      Statement st(tx.db(), "UPDATE spl_printers SET comment = ?2, location = ?3 WHERE id = ?1");
      st.bind(1, row.id);
      // A null pointer keeps the stored text, while an empty string clears it.
      st.bind(2, info->pComment ? std::u16string(pk::WideView(info->pComment)) : row.comment);
      st.bind(3, info->pLocation ? std::u16string(pk::WideView(info->pLocation)) : row.location);
      if (st.step() != SQLITE_DONE) e = ERROR_GEN_FAILURE;
    }
  }
  if (e) return Fail(e);
  return tx.commit() ? TRUE : Fail(PkMachineDbFailure());
}

BOOL EnumPrintersW(DWORD Flags, LPCWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (!KnownPrinterLevel(Level)) return Fail(ERROR_INVALID_LEVEL);
  if (!pk::WideView(Name).empty()) return Fail(ERROR_INVALID_NAME);
  std::vector<PrinterRow> rows;
  std::vector<DWORD> jobs;
  // Flags with neither bit succeed with no records.
  if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT)) {
    PkMachineDbTransaction tx(false);
    if (!tx.ok()) return Fail(ERROR_GEN_FAILURE);
    for (auto& r : LoadPrinters(tx.db())) {
      // PRINTER_ENUM_LOCAL lists all printers; PRINTER_ENUM_DEFAULT alone keeps just the default
      // one.
      if (!(Flags & PRINTER_ENUM_LOCAL) && !(r.attributes & PRINTER_ATTRIBUTE_DEFAULT)) continue;
      // `jobs` grows in step with `rows`, so index i means the same printer in both. The row is
      // moved away last, after its name and id have been used.
      jobs.push_back(Level == 2 ? CountOpenJobs(tx.db(), r.name) : 0);
      AddUserDevMode(tx.db(), &r);
      rows.push_back(std::move(r));
    }
  }
  BlockBuilder b(rows.size(), PrinterRecordSize(Level));
  for (size_t i = 0; i < rows.size(); ++i) AddPrinterRecord(b, i, Level, rows[i], jobs[i]);
  // When the buffer is too small, *pcReturned stays 0 and *pcbNeeded tells the size to ask again
  // with.
  if (!b.deliver(pPrinterEnum, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(rows.size());
  return TRUE;
}

BOOL GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
  PrinterRow r;
  // A driver record holds no DEVMODE, so this read can be answered from the kept rows.
  if (!ReadHandlePrinter(hPrinter, &r, false)) return FALSE;
  if (Level != 2 && Level != 3) return Fail(ERROR_INVALID_LEVEL);
  // A null environment accepts the printer's own.
  if (pEnvironment && !pk::NamesEqual(pk::WideView(pEnvironment), r.environment))
    return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  // The two levels share their first six fields.
  BlockBuilder b(1, Level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));
  DRIVER_INFO_3W rec{};
  rec.cVersion = r.driverVersion;
  b.setRecord(0, &rec);
  b.setText(0, offsetof(DRIVER_INFO_3W, pName), r.driverName);
  b.setText(0, offsetof(DRIVER_INFO_3W, pEnvironment), r.environment);
  b.setText(0, offsetof(DRIVER_INFO_3W, pDriverPath), r.driverPath);
  b.setText(0, offsetof(DRIVER_INFO_3W, pDataFile), r.dataFile);
  b.setText(0, offsetof(DRIVER_INFO_3W, pConfigFile), r.configFile);
  // These fields lie past the end of a DRIVER_INFO_2W, so setting them at level 2 would patch
  // bytes beyond the record.
  if (Level == 3) {
    b.setText(0, offsetof(DRIVER_INFO_3W, pHelpFile), r.helpFile);
    b.setTexts(0, offsetof(DRIVER_INFO_3W, pDependentFiles), r.dependentFiles);
    b.setText(0, offsetof(DRIVER_INFO_3W, pMonitorName), r.monitor);
    b.setText(0, offsetof(DRIVER_INFO_3W, pDefaultDataType), r.datatype);
  }
  return b.deliver(pDriverInfo, cbBuf, pcbNeeded);
}

}  // extern "C"
