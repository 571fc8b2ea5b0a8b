// The spooler's tables in the machine database and the printer rows.
#include <atomic>
#include <cstring>

#include "platform/spooler/spooler_internal.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/text/name_text.h"

namespace pk::spooler {
namespace {

// IF NOT EXISTS lets this text run again on a database that has the tables, but it also means that
// a column added here does not reach a table already created. The fold columns hold NameKey() of
// the name beside them and carry the uniqueness. Printer data and user DEVMODEs refer to a printer
// by id, whereas jobs keep its name and fold.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS spl_printers(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
    " fold TEXT NOT NULL UNIQUE, port TEXT, driver TEXT, environment TEXT, version INTEGER,"
    " driver_path TEXT, data_file TEXT, config_file TEXT, help_file TEXT, dependent_files TEXT,"
    " monitor TEXT, datatype TEXT, comment TEXT, location TEXT, attributes INTEGER, devmode BLOB);"
    "CREATE TABLE IF NOT EXISTS spl_data(id INTEGER PRIMARY KEY AUTOINCREMENT, printer INTEGER NOT NULL,"
    " key TEXT NOT NULL, keyfold TEXT NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER,"
    " data BLOB, UNIQUE(printer, keyfold, fold));"
    "CREATE TABLE IF NOT EXISTS spl_forms(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
    " fold TEXT NOT NULL UNIQUE, flags INTEGER, cx INTEGER, cy INTEGER, left INTEGER, top INTEGER,"
    " right INTEGER, bottom INTEGER);"
    "CREATE TABLE IF NOT EXISTS spl_jobs(id INTEGER PRIMARY KEY AUTOINCREMENT, printer TEXT NOT NULL,"
    " fold TEXT NOT NULL, document TEXT, datatype TEXT, state INTEGER, pages INTEGER, bytes INTEGER,"
    " pid INTEGER, file TEXT);"
    "CREATE TABLE IF NOT EXISTS spl_job_writes(seq INTEGER PRIMARY KEY AUTOINCREMENT, job INTEGER NOT NULL,"
    " size INTEGER);"
    "CREATE TABLE IF NOT EXISTS spl_settings(name TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS spl_user_devmodes(printer INTEGER NOT NULL, user TEXT NOT NULL,"
    " devmode BLOB, UNIQUE(printer, user))";

// Constructed during static initialisation, so the schema is handed over before main runs.
struct Registration {
  Registration() { PkAddMachineDbSchema(kSchema); }
} gRegistration;

// Dependent files are kept one per line.
std::u16string JoinLines(const std::vector<std::u16string>& lines) {
  std::u16string all;
  for (const auto& l : lines) {
    if (!all.empty()) all += u'\n';
    all += l;
  }
  return all;
}

// Undoes JoinLines but drops empty entries: "a\n\nb" gives a and b. For the last line j becomes
// the size, so i ends one past it and the loop stops.
std::vector<std::u16string> SplitLines(const std::u16string& all) {
  std::vector<std::u16string> lines;
  size_t i = 0;
  while (i < all.size()) {
    size_t j = all.find(u'\n', i);
    if (j == std::u16string::npos) j = all.size();
    if (j > i) lines.push_back(all.substr(i, j - i));
    i = j + 1;
  }
  return lines;
}

// ReadRow reads these columns by position, so both must change together. The text ends at the
// table name so that callers can append their WHERE or ORDER BY.
const char kPrinterColumns[] =
    "SELECT id, name, port, driver, environment, version, driver_path, data_file, config_file, help_file,"
    " dependent_files, monitor, datatype, comment, location, attributes, devmode FROM spl_printers";

// The statement must be standing on a row, that is, its last step() answered SQLITE_ROW.
PrinterRow ReadRow(Statement& st) {
  PrinterRow r;
  r.id = st.integer(0);
  r.name = st.text(1);
  r.port = st.text(2);
  r.driverName = st.text(3);
  r.environment = st.text(4);
  r.driverVersion = static_cast<DWORD>(st.integer(5));
  r.driverPath = st.text(6);
  r.dataFile = st.text(7);
  r.configFile = st.text(8);
  r.helpFile = st.text(9);
  r.dependentFiles = SplitLines(st.text(10));
  r.monitor = st.text(11);
  r.datatype = st.text(12);
  r.comment = st.text(13);
  r.location = st.text(14);
  r.attributes = static_cast<DWORD>(st.integer(15));
  r.devmode = st.blob(16);
  return r;
}

}  // namespace

namespace {
// What the spooler's statements have done in this process, for the tests
// that hold its queries to the rows they need.
struct StepCounts {
  // Independent tallies that order no other memory, hence the relaxed additions in ~Statement.
  std::atomic<unsigned long long> vm{0}, fullScan{0}, sorts{0}, autoIndex{0};
} gSteps;
}  // namespace

// A null statement is tolerated from here on: the binds do nothing and step() answers
// SQLITE_ERROR, so callers need only check the result of step().
Statement::Statement(sqlite3* db, const char* sql) : st_(PkMachineDbStatement(db, sql)) {}
Statement& Statement::bind(int i, int64_t v) {
  if (st_) sqlite3_bind_int64(st_, i, v);
  return *this;
}
Statement& Statement::bind(int i, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which lets callers bind temporaries such
  // as the result of NameKey().
  if (st_) sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bind(int i, const std::u16string& v) { return bind(i, pk::Utf16ToUtf8(v)); }
Statement& Statement::bindBlob(int i, const void* p, size_t n) {
  // SQLite binds NULL for a null pointer whatever the length, and an empty vector may have one.
  // Passing a non-null pointer stores a blob of length zero instead.
  if (st_) sqlite3_bind_blob(st_, i, n ? p : "", static_cast<int>(n), SQLITE_TRANSIENT);
  return *this;
}
int Statement::step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }
Statement::~Statement() {
  if (st_) {
    // The last argument resets each counter as it is read, so a statement that is used again does
    // not add the same work twice. This has to come before the release, after which the statement
    // is no longer ours to ask.
    gSteps.vm.fetch_add(sqlite3_stmt_status(st_, SQLITE_STMTSTATUS_VM_STEP, 1), std::memory_order_relaxed);
    gSteps.fullScan.fetch_add(sqlite3_stmt_status(st_, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1), std::memory_order_relaxed);
    gSteps.sorts.fetch_add(sqlite3_stmt_status(st_, SQLITE_STMTSTATUS_SORT, 1), std::memory_order_relaxed);
    gSteps.autoIndex.fetch_add(sqlite3_stmt_status(st_, SQLITE_STMTSTATUS_AUTOINDEX, 1), std::memory_order_relaxed);
  }
  PkMachineDbRelease(st_);
}
int64_t Statement::integer(int c) { return sqlite3_column_int64(st_, c); }
std::u16string Statement::text(int c) {
  // Fetch the text before its length: sqlite3_column_text may convert the value, and
  // sqlite3_column_bytes then gives the length of the UTF-8 form. NULL comes back as an empty
  // string; isNull() tells the two apart.
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
  return p ? pk::Utf8ToUtf16(std::string_view(p, sqlite3_column_bytes(st_, c))) : std::u16string();
}
bool Statement::isNull(int c) { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
std::vector<BYTE> Statement::blob(int c) {
  // SQLite answers a null pointer for a blob of length zero as well as for NULL, so both become an
  // empty vector.
  auto p = static_cast<const BYTE*>(sqlite3_column_blob(st_, c));
  int n = sqlite3_column_bytes(st_, c);
  return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
}

// The key that the fold columns and the user column are compared by. Stored keys and lookups must
// both come from here, or rows would not be found.
std::string NameKey(std::u16string_view name) { return pk::Utf16ToUtf8(pk::FoldName(name)); }

// Answers false and leaves *row untouched when no row matches. Without `devmode` the row's devmode
// is empty, which does not mean that the printer has none.
bool LoadPrinter(sqlite3* db, std::u16string_view name, PrinterRow* row, bool devmode) {
  static const std::string sql = std::string(kPrinterColumns) + " WHERE fold = ?1";
  // The DEVMODE spans overflow pages of the row: read only when asked for.
  static const std::string withoutDevMode = [] {
    std::string columns = kPrinterColumns;
    const std::string_view last = ", devmode FROM";
    // Puts NULL in place of the column rather than removing it, so ReadRow still finds 17 columns
    // and reads an empty blob at index 16. The search relies on kPrinterColumns ending its list
    // with exactly this text; if it were not found, replace() would throw.
    columns.replace(columns.rfind(last), last.size(), ", NULL FROM");
    return columns + " WHERE fold = ?1";
  }();
  Statement st(db, devmode ? sql.c_str() : withoutDevMode.c_str());
  st.bind(1, NameKey(name));
  if (st.step() != SQLITE_ROW) return false;
  *row = ReadRow(st);
  return true;
}

// Answers 0 for an unknown printer; AUTOINCREMENT hands out ids from 1, so 0 is free for that.
int64_t LoadPrinterId(sqlite3* db, std::u16string_view name) {
  Statement st(db, "SELECT id FROM spl_printers WHERE fold = ?1");
  st.bind(1, NameKey(name));
  return st.step() == SQLITE_ROW ? st.integer(0) : 0;
}

std::vector<PrinterRow> LoadPrinters(sqlite3* db) {
  // Ids grow with each insert, so this is creation order.
  static const std::string sql = std::string(kPrinterColumns) + " ORDER BY id";
  Statement st(db, sql.c_str());
  std::vector<PrinterRow> rows;
  while (st.step() == SQLITE_ROW) rows.push_back(ReadRow(st));
  return rows;
}

DWORD InsertPrinter(sqlite3* db, const PrinterRow& r) {
  {
    // Looking first gives a taken name its own error instead of the general failure that the
    // UNIQUE constraint on fold would cause. The inner scope releases the probe before the insert
    // starts.
    Statement probe(db, "SELECT 1 FROM spl_printers WHERE fold = ?1");
    probe.bind(1, NameKey(r.name));
    if (probe.step() == SQLITE_ROW) return ERROR_ALREADY_EXISTS;
  }
  Statement st(db,
               "INSERT INTO spl_printers(name, fold, port, driver, environment, version, driver_path, data_file,"
               " config_file, help_file, dependent_files, monitor, datatype, comment, location, attributes,"
               " devmode) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17)");
  // The numbers follow the column list above. The name goes in twice, as given and as its lookup
  // key; r.id is not used, since SQLite assigns the id.
  st.bind(1, r.name).bind(2, NameKey(r.name)).bind(3, r.port).bind(4, r.driverName).bind(5, r.environment);
  st.bind(6, r.driverVersion).bind(7, r.driverPath).bind(8, r.dataFile).bind(9, r.configFile);
  st.bind(10, r.helpFile).bind(11, JoinLines(r.dependentFiles)).bind(12, r.monitor).bind(13, r.datatype);
  st.bind(14, r.comment).bind(15, r.location).bind(16, r.attributes);
  st.bindBlob(17, r.devmode.data(), r.devmode.size());
  return st.step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

std::vector<BYTE> DefaultDevMode(std::u16string_view printerName) {
  DEVMODEW dm;
  // The structure is returned as raw bytes, so members not set below must be zero. This also
  // terminates the device name.
  std::memset(&dm, 0, sizeof dm);
  // One unit stays free for the terminator: with CCHDEVICENAME at 32, a name of 40 units keeps its
  // first 31.
  size_t n = std::min<size_t>(printerName.size(), CCHDEVICENAME - 1);
  std::copy(printerName.begin(), printerName.begin() + n, dm.dmDeviceName);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = 0;
  // Names the members that carry a value; keep it in step with the three assignments below.
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 1;
  const BYTE* p = reinterpret_cast<const BYTE*>(&dm);
  return std::vector<BYTE>(p, p + sizeof dm);
}

bool LoadUserDevMode(sqlite3* db, int64_t printer, std::vector<BYTE>* devmode) {
  Statement st(db, "SELECT devmode FROM spl_user_devmodes WHERE printer = ?1 AND user = ?2");
  st.bind(1, printer).bind(2, NameKey(pk::CurrentUserName()));
  if (st.step() != SQLITE_ROW) return false;
  *devmode = st.blob(0);
  return true;
}

DWORD StoreUserDevMode(sqlite3* db, int64_t printer, const std::vector<BYTE>* devmode) {
  // A null pointer means removal, while an empty vector is stored as an empty blob. Deleting where
  // there is no row still steps to SQLITE_DONE and so succeeds.
  if (!devmode) {
    Statement st(db, "DELETE FROM spl_user_devmodes WHERE printer = ?1 AND user = ?2");
    st.bind(1, printer).bind(2, NameKey(pk::CurrentUserName()));
    return st.step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
  }
  // The replacement rests on UNIQUE(printer, user): a second store for the same pair takes the
  // place of the first.
  Statement st(db, "INSERT OR REPLACE INTO spl_user_devmodes(printer, user, devmode) VALUES(?1, ?2, ?3)");
  st.bind(1, printer).bind(2, NameKey(pk::CurrentUserName())).bindBlob(3, devmode->data(), devmode->size());
  return st.step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

DWORD StorePrinterDevMode(sqlite3* db, int64_t printer, const std::vector<BYTE>* devmode) {
  // The NULL form has no ?2, so the blob is bound only for the other one. An id that matches no
  // row changes nothing and still answers success.
  Statement st(db, devmode ? "UPDATE spl_printers SET devmode = ?2 WHERE id = ?1"
                           : "UPDATE spl_printers SET devmode = NULL WHERE id = ?1");
  st.bind(1, printer);
  if (devmode) st.bindBlob(2, devmode->data(), devmode->size());
  return st.step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

// Jobs are matched by folded name, not printer id, and those with state 0 count as open. A failed
// query also answers 0.
DWORD CountOpenJobs(sqlite3* db, std::u16string_view printer) {
  Statement st(db, "SELECT COUNT(*) FROM spl_jobs WHERE fold = ?1 AND state = 0");
  st.bind(1, NameKey(printer));
  return st.step() == SQLITE_ROW ? static_cast<DWORD>(st.integer(0)) : 0;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace pk::spooler

pk::seams::SpoolerQueryWork pk::seams::SpoolerQueryWorkSoFar() {
  using pk::spooler::gSteps;
  // Work is added when a Statement is destroyed, so one still alive is not yet included. The four
  // loads are separate and may straddle another thread's additions.
  return {gSteps.vm.load(), gSteps.fullScan.load(), gSteps.sorts.load(), gSteps.autoIndex.load()};
}
