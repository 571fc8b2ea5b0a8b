// A root whose job tables an older build made (no end time, a write row per
// write kept for ever, no indexes) is brought up to date when it is opened:
// every job kept with its write sizes, the write rows of ended jobs gone, and
// the job queries using indexes.
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win/machine/machine_root.h"
#include "tests/platform/spooler/spooler_test_support.h"

namespace {

namespace fs = std::filesystem;
using pk::spooler::JobRecord;
using pk::spooler::JobState;

class JobTablesUpgrade : public pk::test::SpoolerTest {
 protected:
  sqlite3* Other() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((root_ + "/machine.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    return db;
  }
  static void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << sql;
    sqlite3_free(err);
  }
  static std::string Plan(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string plan;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (st && sqlite3_step(st) == SQLITE_ROW)
      plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3)) + std::string("\n");
    sqlite3_finalize(st);
    return plan;
  }
};

TEST_F(JobTablesUpgrade, AnOlderRootKeepsEveryJobAndGetsItsIndexes) {
  Open();  // a fresh root, set up
  // Its job tables as the older build made them, with a job in every state:
  // complete, incomplete, spooling by a program that died, and spooling by
  // this one.
  sqlite3* db = Other();
  Exec(db,
       "DROP INDEX spl_jobs_state; DROP INDEX spl_job_writes_job;"
       "ALTER TABLE spl_jobs DROP COLUMN ended; ALTER TABLE spl_jobs DROP COLUMN writes;");
  const std::string spool = root_ + "/c/Windows/System32/spool/PRINTERS/";
  fs::create_directories(spool);
  struct OldJob {
    int state;
    int pid;
    std::vector<DWORD> writes;
  };
  const OldJob old[] = {{1, 1, {10, 20}}, {2, 1, {7}}, {0, 0x3FFFFFF0, {3, 3, 3}}, {0, getpid(), {5}}};
  for (size_t i = 0; i < std::size(old); ++i) {
    const int id = static_cast<int>(i + 1);
    char name[16];
    std::snprintf(name, sizeof name, "%05d.prn", id);
    std::ofstream(spool + name) << "job bytes";
    Exec(db, "INSERT INTO spl_jobs(id, printer, fold, document, datatype, state, pages, bytes, pid, file) VALUES(" +
                 std::to_string(id) + ", 'KZ TRD Printer', 'kz trd printer', 'old', 'RAW', " +
                 std::to_string(old[i].state) + ", 1, 9, " + std::to_string(old[i].pid) +
                 ", 'C:\\Windows\\System32\\spool\\PRINTERS\\" + name + "')");
    for (DWORD w : old[i].writes)
      Exec(db, "INSERT INTO spl_job_writes(job, size) VALUES(" + std::to_string(id) + ", " + std::to_string(w) + ")");
  }
  // The new build opens the root.
  PkSetMachineRoot(root_.c_str());
  const auto jobs = pk::spooler::ListJobs();
  ASSERT_EQ(jobs.size(), std::size(old));
  const JobState want[] = {JobState::Complete, JobState::Incomplete, JobState::Incomplete, JobState::Spooling};
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(jobs[i].id, i + 1);
    EXPECT_EQ(jobs[i].state, want[i]);
    EXPECT_EQ(jobs[i].writeSizes, old[i].writes);
    EXPECT_EQ(jobs[i].bytes, 9u);
  }
  // The jobs the older build had ended keep their bytes; the one whose
  // program died has them removed now.
  EXPECT_FALSE(pk::spooler::JobHostPath(1).empty());
  EXPECT_FALSE(pk::spooler::JobHostPath(2).empty());
  EXPECT_TRUE(pk::spooler::JobHostPath(3).empty());
  EXPECT_FALSE(fs::exists(spool + "00003.prn"));
  // Only the job still spooling has write rows.
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT DISTINCT job FROM spl_job_writes", -1, &st, nullptr), SQLITE_OK);
  std::vector<int> withRows;
  while (sqlite3_step(st) == SQLITE_ROW) withRows.push_back(sqlite3_column_int(st, 0));
  sqlite3_finalize(st);
  EXPECT_EQ(withRows, std::vector<int>{4});

  // The job queries find their rows by index.
  const struct {
    const char* sql;
    const char* uses;
  } queries[] = {
      {"SELECT size FROM spl_job_writes WHERE job = 4 ORDER BY seq", "INDEX spl_job_writes_job (job=?)"},
      {"DELETE FROM spl_job_writes WHERE job = 4", "INDEX spl_job_writes_job (job=?)"},
      {"SELECT id, pid FROM spl_jobs WHERE state = 0", "INDEX spl_jobs_state (state=?)"},
      {"SELECT id FROM spl_jobs WHERE state = 1 ORDER BY ended DESC, id DESC LIMIT 64 OFFSET 100",
       "INDEX spl_jobs_state (state=?)"},
      {"SELECT id FROM spl_jobs WHERE state = 1 AND ended < 5 LIMIT 64", "INDEX spl_jobs_state (state=? AND ended<?)"},
      {"SELECT id FROM spl_jobs WHERE id > 3 ORDER BY id", "USING INTEGER PRIMARY KEY (rowid>?)"},
  };
  for (const auto& q : queries) {
    const std::string plan = Plan(db, q.sql);
    EXPECT_NE(plan.find(q.uses), std::string::npos) << q.sql << "\n" << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << q.sql << "\n" << plan;
  }
  sqlite3_close(db);
}

}  // namespace
