// Connection and transactions of the machine database (see machine_db.h).
#include "platform/win/machine/machine_db.h"

#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win/machine/machine_root.h"
#include "platform/win/base/win_error.h"

namespace {

struct SqlHash {
  using is_transparent = void;
  size_t operator()(std::string_view sql) const { return std::hash<std::string_view>{}(sql); }
};

struct DbState {
  std::recursive_mutex mutex;
  sqlite3* conn = nullptr;
  unsigned generation = 0;
  pid_t pid = 0;
  int depth = 0;
  // Numbers the connections the process opens, and counts the starts and ends
  // of its write transactions: see PkMachineDbStamp.
  unsigned long long opened = 0;
  unsigned long long connection = 0;
  unsigned long long writes = 0;
  bool writing = false;
  // Rows changed and write starts and ends of the registry-only outermost
  // transactions ended so far, and where the one under way began.
  unsigned long long registryChanges = 0;
  unsigned long long registryWrites = 0;
  bool registryOnly = false;
  unsigned long long registryBegin = 0;
  // Numbers the outermost transactions; the one under way, or 0.
  unsigned long long serial = 0;
  unsigned long long current = 0;
  std::vector<std::string> schemas;
  std::vector<bool (*)(sqlite3*)> upgrades;
  // Prepared statements of `conn` not in use now, by their SQL text; looked up
  // without making a string of the text, as every registry call does a few times.
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>, SqlHash, std::equal_to<>> idle;
};

// Finalizes the kept statements; before their connection closes.
void DropIdle(DbState& s) {
  for (auto& [sql, list] : s.idle)
    for (sqlite3_stmt* st : list) sqlite3_finalize(st);
  s.idle.clear();
}

// The process id, kept: a transaction asks for it twice, and every getpid is
// a system call. A forked child learns its own at the fork.
pid_t g_pid = 0;
void ForgetPid() { g_pid = 0; }
pid_t CurrentPid() {
  static const bool registered = pthread_atfork(nullptr, nullptr, ForgetPid) == 0;
  (void)registered;
  if (g_pid == 0) g_pid = getpid();
  return g_pid;
}

DbState& State() {
  static DbState* s = new DbState;
  return *s;
}

bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "machine database: %s\n", err ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    return false;
  }
  return true;
}

// Whether the last failure of this thread's database work was a full disk.
thread_local bool t_lastFull = false;
void NoteResult(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    t_lastFull = (rc & 0xFF) == SQLITE_FULL || (db && sqlite3_errcode(db) == SQLITE_FULL);
}

// Runs a statement of the transactions through the kept statements: every
// call of a service begins and ends one, and parsing them each time costs more
// than the call.
bool Step(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = PkMachineDbStatement(db, sql);
  if (!st) return Exec(db, sql);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) std::fprintf(stderr, "machine database: %s\n", sqlite3_errmsg(db));
  NoteResult(db, rc);
  PkMachineDbRelease(st);
  return rc == SQLITE_DONE;
}

// Opens (or reopens after a root change or a fork) the connection.
sqlite3* Connection(DbState& s) {
  // A root is chosen before the counter is read: the counter of a root not
  // chosen yet changes when it is. A root changed between the two reads
  // leaves an old counter, and the next call opens the connection again.
  PkMachineRootNoSetup();
  unsigned gen = PkMachineRootGeneration();
  pid_t pid = CurrentPid();
  if (s.conn && s.pid != pid) {
    // A forked child never touches the parent's connection or its statements.
    s.conn = nullptr;
    s.idle.clear();
  }
  if (s.conn && s.generation != gen) {
    DropIdle(s);
    sqlite3_close_v2(s.conn);
    s.conn = nullptr;
  }
  if (s.conn) return s.conn;
  std::string path = PkMachineRootNoSetup() + "/machine.db";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    if (db) sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 30000);
  // Room for the rows of a call (key names, texts, a DEVMODE) in the
  // connection's own slots: a call then allocates little from the heap.
  sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 2048, 256);
  bool ok = Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  if (ok) {
    std::string all = "BEGIN IMMEDIATE;";
    for (const auto& sql : s.schemas) all += sql + ";";
    ok = Exec(db, all.c_str());
    for (auto upgrade : s.upgrades) ok = ok && upgrade(db);
    ok = ok && Exec(db, "COMMIT;");
  }
  if (!ok) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  s.conn = db;
  s.connection = ++s.opened;
  s.registryChanges = 0;  // counted by the connection's own total
  s.generation = gen;
  s.pid = pid;
  return db;
}

}  // namespace

void PkAddMachineDbSchema(const char* sql) {
  DbState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  for (const auto& t : s.schemas)
    if (t == sql) return;
  s.schemas.push_back(sql);
  if (s.conn) Exec(s.conn, sql);
}

void PkAddMachineDbUpgrade(bool (*upgrade)(sqlite3* db)) {
  DbState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  for (auto u : s.upgrades)
    if (u == upgrade) return;
  s.upgrades.push_back(upgrade);
}

PkMachineDbTransaction::PkMachineDbTransaction(bool write, PkMachineDbRows rows) {
  // The root's set-up steps may use the database themselves: run them first.
  PkSetUpMachineRoot();
  DbState& s = State();
  s.mutex.lock();
  sqlite3* db = Connection(s);
  if (!db) return;
  if (s.depth == 0) {
    t_lastFull = false;
    if (!Step(db, write ? "BEGIN IMMEDIATE" : "BEGIN")) return;
    outer_ = true;
    s.current = ++s.serial;
    // Rows a write transaction changes are seen by its own reads at once and
    // are gone again when it rolls back: both change the stamp.
    s.writing = write;
    if (write) ++s.writes;
    s.registryOnly = write && rows == PkMachineDbRows::kRegistry;
    if (s.registryOnly) {
      ++s.registryWrites;
      s.registryBegin = static_cast<unsigned long long>(sqlite3_total_changes64(db));
    }
  } else if (write && !s.writing) {
    // A write joining a read: from here on the transaction counts as a write
    // one, so that its changes and their rollback both change the stamp.
    s.writing = true;
    ++s.writes;
  } else if (write && s.registryOnly && rows != PkMachineDbRows::kRegistry) {
    // Other rows written inside a registry-only transaction: the whole
    // transaction changes the stamp beyond the registry, as a wider one does.
    s.registryOnly = false;
    --s.registryWrites;
  }
  ++s.depth;
  ok_ = true;
}

PkMachineDbTransaction::~PkMachineDbTransaction() {
  DbState& s = State();
  if (ok_) {
    --s.depth;
    // A failed statement may have ended the transaction already.
    if (outer_ && !done_ && !sqlite3_get_autocommit(s.conn)) Step(s.conn, "ROLLBACK");
    if (outer_ && s.writing) {
      ++s.writes;
      s.writing = false;
    }
    if (outer_) s.current = 0;
    if (outer_ && s.registryOnly) {
      ++s.registryWrites;
      s.registryChanges += static_cast<unsigned long long>(sqlite3_total_changes64(s.conn)) - s.registryBegin;
      s.registryOnly = false;
    }
  }
  s.mutex.unlock();
}

sqlite3* PkMachineDbTransaction::db() const { return ok_ ? State().conn : nullptr; }

bool PkMachineDbTransaction::commit() {
  if (!ok_ || done_) return false;
  done_ = true;
  if (!outer_) return true;
  sqlite3* db = State().conn;
  if (Step(db, "COMMIT")) return true;
  // A full disk makes SQLite roll the transaction back itself.
  const bool full = t_lastFull;
  if (!sqlite3_get_autocommit(db)) Step(db, "ROLLBACK");
  t_lastFull = full;
  return false;
}

bool PkMachineDbStampNow(PkMachineDbStamp* stamp) {
  DbState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!stamp || !s.conn || s.depth == 0 || s.pid != CurrentPid()) return false;
  sqlite3_stmt* st = PkMachineDbStatement(s.conn, "PRAGMA data_version");
  if (!st) return false;
  const bool ok = sqlite3_step(st) == SQLITE_ROW;
  const auto data = static_cast<unsigned long long>(sqlite3_column_int64(st, 0));
  PkMachineDbRelease(st);
  if (!ok) return false;
  stamp->connection = s.connection;
  stamp->data = data;
  stamp->changes = static_cast<unsigned long long>(sqlite3_total_changes64(s.conn));
  stamp->writes = s.writes;
  return true;
}

bool PkMachineDbStampBeyondRegistry(PkMachineDbStamp* stamp) {
  DbState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!PkMachineDbStampNow(stamp)) return false;
  // Inside a registry-only transaction its own changes so far are left out too.
  stamp->changes -= s.registryChanges + (s.registryOnly ? stamp->changes - s.registryBegin : 0);
  stamp->writes -= s.registryWrites;
  return true;
}

unsigned long long PkMachineDbTransactionSerial() {
  DbState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.depth > 0 && s.pid == CurrentPid() ? s.current : 0;
}

DWORD PkMachineDbFailure() {
  const DbState& s = State();
  if (!t_lastFull && s.conn && sqlite3_errcode(s.conn) == SQLITE_FULL) return ERROR_DISK_FULL;
  return t_lastFull ? ERROR_DISK_FULL : ERROR_GEN_FAILURE;
}

sqlite3_stmt* PkMachineDbStatement(sqlite3* db, const char* sql) {
  if (!db || !sql) return nullptr;
  DbState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (db == s.conn) {
    auto it = s.idle.find(std::string_view(sql));
    if (it != s.idle.end() && !it->second.empty()) {
      sqlite3_stmt* st = it->second.back();
      it->second.pop_back();
      return st;
    }
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return nullptr;
  }
  return st;
}

void PkMachineDbRelease(sqlite3_stmt* statement) {
  if (!statement) return;
  DbState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  // A statement of a connection closed meanwhile (or of another one) is not kept.
  if (sqlite3_db_handle(statement) != s.conn || s.pid != CurrentPid()) {
    sqlite3_finalize(statement);
    return;
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  const std::string_view sql = sqlite3_sql(statement);
  auto it = s.idle.find(sql);
  if (it == s.idle.end()) it = s.idle.emplace(std::string(sql), std::vector<sqlite3_stmt*>()).first;
  it->second.push_back(statement);
}
