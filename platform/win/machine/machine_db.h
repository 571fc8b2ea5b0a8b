// The machine database: one SQLite file ("machine.db") in the machine root that
// holds the registry and the spooler's state. WAL journal and a busy wait, so
// several processes share it; every call of a service runs in one transaction,
// so a crash loses nothing that a call reported as done.
#pragma once

#include "platform/win/base/win_types.h"

struct sqlite3;
struct sqlite3_stmt;

// Adds a schema text (CREATE TABLE IF NOT EXISTS ...) that every connection
// runs when it opens. Register before the first use.
PKAPI void PkAddMachineDbSchema(const char* sql);
// Adds an upgrade step that every connection runs when it opens, after the
// schema texts and in the same transaction: it brings the tables of an older
// root up to date in place (and must do nothing on a current one). False
// fails the opening, leaving the root as it was.
PKAPI void PkAddMachineDbUpgrade(bool (*upgrade)(sqlite3* db));

// What a write transaction may change: any row, or the registry's rows only
// (see PkMachineDbStampBeyondRegistry).
enum class PkMachineDbRows { kAny, kRegistry };

// One transaction on the machine database of the current root, held with the
// process-wide database lock. Transactions opened inside another one on the
// same thread join it: a write joining a read one makes the whole a write
// transaction, and other rows written inside a registry-only one make it a
// wider one. The destructor rolls back what was not committed.
class PKAPI PkMachineDbTransaction {
 public:
  explicit PkMachineDbTransaction(bool write, PkMachineDbRows rows = PkMachineDbRows::kAny);
  ~PkMachineDbTransaction();
  PkMachineDbTransaction(const PkMachineDbTransaction&) = delete;
  PkMachineDbTransaction& operator=(const PkMachineDbTransaction&) = delete;
  // False when the database could not be opened or the transaction not begun.
  bool ok() const { return ok_; }
  sqlite3* db() const;
  // Commits (the outermost transaction only); false when the commit failed.
  bool commit();

 private:
  bool ok_ = false;
  bool outer_ = false;
  bool done_ = false;
};

// What the rows of the machine database are as the current transaction of
// this thread sees them: two equal stamps taken in transactions of one process
// mean no row changed in between, by this process or another. Lets a caller
// keep what it read from the database while the stamp stays the same.
struct PkMachineDbStamp {
  unsigned long long connection = 0;  // which connection of the process
  unsigned long long data = 0;        // PRAGMA data_version: commits of other connections
  unsigned long long changes = 0;     // rows changed through this connection
  unsigned long long writes = 0;      // write transactions begun and ended by this process
  bool operator==(const PkMachineDbStamp& o) const {
    return connection == o.connection && data == o.data && changes == o.changes && writes == o.writes;
  }
};
// The stamp now; call it inside a transaction (it starts the transaction's
// read, so the stamp belongs to the rows the transaction reads). False when
// it cannot be taken; then nothing may be kept.
PKAPI bool PkMachineDbStampNow(PkMachineDbStamp* stamp);
// The same for the rows outside the registry: what this process writes in
// registry-only transactions (outermost ones, PkMachineDbRows::kRegistry)
// leaves it as it was, every other write and any commit of another
// connection changes it. For what is read from the spooler's rows only, kept
// across the registry writes that come between its reads.
PKAPI bool PkMachineDbStampBeyondRegistry(PkMachineDbStamp* stamp);

// The number of the outermost transaction this thread is in now: every one
// the process begins gets a new number. 0 outside a transaction.
PKAPI unsigned long long PkMachineDbTransactionSerial();

// The Windows error that the last failed step or commit of this thread's
// machine database work stands for: ERROR_DISK_FULL when the disk (or the
// database) was full, else ERROR_GEN_FAILURE.
PKAPI DWORD PkMachineDbFailure();

// A prepared statement of the current connection for `sql`. Statements are
// kept per connection and handed out again once released, so a call that
// runs the same queries many times parses each only once. Null when it
// cannot be prepared.
PKAPI sqlite3_stmt* PkMachineDbStatement(sqlite3* db, const char* sql);
// Hands a statement back: it is reset and its bindings cleared. Null is allowed.
PKAPI void PkMachineDbRelease(sqlite3_stmt* statement);
