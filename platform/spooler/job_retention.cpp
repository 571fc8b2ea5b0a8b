// How long printed jobs' records stay: the newest so many, none older than so
// many days. Applied whenever a job completes, so the job tables stay as
// large as the retention says however many jobs a machine prints.
#include <errno.h>
#include <signal.h>

#include "platform/spooler/spooler_internal.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/win_time.h"

namespace pk::spooler {
namespace {

constexpr int64_t kSecondsADay = 24 * 60 * 60;

DWORD ReadSetting(sqlite3* db, const char* name, DWORD fallback) {
  Statement st(db, "SELECT value FROM spl_settings WHERE name = ?1");
  st.bind(1, std::string(name));
  if (st.step() != SQLITE_ROW) return fallback;
  const int64_t v = st.integer(0);
  return v < 0 || v > kNoRetentionLimit ? kNoRetentionLimit : static_cast<DWORD>(v);
}

bool WriteSetting(sqlite3* db, const char* name, DWORD value) {
  Statement st(db, "INSERT OR REPLACE INTO spl_settings(name, value) VALUES(?1, ?2)");
  st.bind(1, std::string(name)).bind(2, static_cast<int64_t>(value));
  return st.step() == SQLITE_DONE;
}

JobRetention ReadRetention(sqlite3* db) {
  JobRetention r;
  r.count = ReadSetting(db, "retention.count", r.count);
  r.days = ReadSetting(db, "retention.days", r.days);
  return r;
}

// At most this many jobs are looked at past the kept ones each time: a
// long-running program's jobs, kept while it runs, never make it read more.
constexpr int64_t kDropBatch = 64;

// Drops the picked jobs (id, file and process in columns 0 to 2) but those of
// a program still running: it may not have read its own jobs back yet.
bool DropJobs(sqlite3* db, Statement& picked, std::vector<std::string>* removeFiles) {
  std::vector<int64_t> ids;
  while (picked.step() == SQLITE_ROW) {
    const auto pid = static_cast<pid_t>(picked.integer(2));
    if (pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH)) continue;
    ids.push_back(picked.integer(0));
    removeFiles->push_back(SpoolFileHostPath(picked.text(1)));
  }
  for (int64_t id : ids) {
    Statement rows(db, "DELETE FROM spl_jobs WHERE id = ?1");
    rows.bind(1, id);
    Statement writes(db, "DELETE FROM spl_job_writes WHERE job = ?1");
    writes.bind(1, id);
    if (rows.step() != SQLITE_DONE || writes.step() != SQLITE_DONE) return false;
  }
  return true;
}

}  // namespace

bool PruneJobs(sqlite3* db, std::vector<std::string>* removeFiles) {
  const JobRetention r = ReadRetention(db);
  // Both walk the printed jobs by their end (the state index): only the kept
  // ones and a batch of those that go are read.
  if (r.count != kNoRetentionLimit) {
    Statement st(db,
                 "SELECT id, file, pid FROM spl_jobs WHERE state = 1 ORDER BY ended DESC, id DESC LIMIT ?2 OFFSET ?1");
    st.bind(1, static_cast<int64_t>(r.count)).bind(2, kDropBatch);
    if (!DropJobs(db, st, removeFiles)) return false;
  }
  if (r.days != kNoRetentionLimit) {
    Statement st(db, "SELECT id, file, pid FROM spl_jobs WHERE state = 1 AND ended < ?1 LIMIT ?2");
    st.bind(1, _time64(nullptr) - static_cast<int64_t>(r.days) * kSecondsADay).bind(2, kDropBatch);
    if (!DropJobs(db, st, removeFiles)) return false;
  }
  return true;
}

JobRetention GetJobRetention() {
  PkMachineDbTransaction tx(false);
  return tx.ok() ? ReadRetention(tx.db()) : JobRetention();
}

bool SetJobRetention(const JobRetention& retention) {
  std::vector<std::string> files;
  {
    PkMachineDbTransaction tx(true);
    if (!tx.ok() || !WriteSetting(tx.db(), "retention.count", retention.count) ||
        !WriteSetting(tx.db(), "retention.days", retention.days) || !PruneJobs(tx.db(), &files) || !tx.commit())
      return false;
  }
  RemoveFiles(files);
  return true;
}

}  // namespace pk::spooler
