// Brings the job tables of a root made by an older build up to date in place,
// when a connection opens: the jobs' end time and folded write sizes, and the
// indexes that find a job's rows without scanning. No job row is dropped.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/spooler/spooler_internal.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/win_time.h"

namespace pk::spooler {
namespace {

bool Run(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "machine database: upgrading the job tables: %s\n", err ? err : sqlite3_errmsg(db));
  sqlite3_free(err);
  return false;
}

bool HasColumn(sqlite3* db, const char* table, const char* column) {
  sqlite3_stmt* st = nullptr;
  const std::string sql = std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(st, 1, column, -1, SQLITE_STATIC);
  const bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  return found;
}

// The write sizes of every job that has ended go into its row, and its write
// rows go: an older build kept them one row a write for ever.
bool FoldEndedJobsWrites(sqlite3* db) {
  sqlite3_stmt* jobs = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id FROM spl_jobs WHERE state <> 0 AND writes IS NULL", -1, &jobs, nullptr) !=
      SQLITE_OK)
    return false;
  std::vector<int64_t> ids;
  while (sqlite3_step(jobs) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(jobs, 0));
  sqlite3_finalize(jobs);
  for (int64_t id : ids)
    if (!FoldJobWrites(db, id)) return false;
  return true;
}

bool UpgradeJobTables(sqlite3* db) {
  // The index first: folding an older root's writes then reads each job's rows by it.
  if (!Run(db, "CREATE INDEX IF NOT EXISTS spl_job_writes_job ON spl_job_writes(job)")) return false;
  if (!HasColumn(db, "spl_jobs", "ended")) {
    // Jobs that ended before the upgrade count as ended at it, for the age
    // the retention keeps them by.
    const std::string now = std::to_string(_time64(nullptr));
    const std::string sql =
        "ALTER TABLE spl_jobs ADD COLUMN ended INTEGER; ALTER TABLE spl_jobs ADD COLUMN writes BLOB;"
        "UPDATE spl_jobs SET ended = " +
        now + " WHERE state <> 0;";
    if (!Run(db, sql.c_str()) || !FoldEndedJobsWrites(db)) return false;
  }
  return Run(db, "CREATE INDEX IF NOT EXISTS spl_jobs_state ON spl_jobs(state, ended)");
}

struct Registration {
  Registration() { PkAddMachineDbUpgrade(&UpgradeJobTables); }
} gRegistration;

}  // namespace
}  // namespace pk::spooler
