// A job's record from its end on: the write sizes folded into the job's row,
// an incomplete job's spool file removed, the newest jobs read by index, and
// a job deleted on request.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/spooler/spooler_internal.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/files/win_path.h"
#include "platform/win/win_time.h"

namespace pk::spooler {

// An empty answer means no file or a path that did not resolve; RemoveFiles skips it.
std::string SpoolFileHostPath(const std::u16string& file) {
  std::string host;
  if (file.empty() || PkResolveWindowsPath(file.c_str(), nullptr, &host) != 0) return std::string();
  return host;
}

void RemoveFiles(const std::vector<std::string>& hostPaths) {
  for (const auto& path : hostPaths)
    if (!path.empty()) unlink(path.c_str());
}

// Packs the sizes, in `seq` order, into one blob of four bytes each, lowest byte first: 0x1234 is
// stored as 34 12 00 00. The single rows are then dropped.
bool FoldJobWrites(sqlite3* db, int64_t id) {
  std::vector<BYTE> sizes;
  {
    Statement w(db, "SELECT size FROM spl_job_writes WHERE job = ?1 ORDER BY seq");
    w.bind(1, id);
    while (w.step() == SQLITE_ROW) {
      const auto size = static_cast<DWORD>(w.integer(0));
      for (int shift = 0; shift < 32; shift += 8) sizes.push_back(static_cast<BYTE>(size >> shift));
    }
  }
  Statement put(db, "UPDATE spl_jobs SET writes = ?2 WHERE id = ?1");
  put.bind(1, id).bindBlob(2, sizes.data(), sizes.size());
  Statement drop(db, "DELETE FROM spl_job_writes WHERE job = ?1");
  drop.bind(1, id);
  return put.step() == SQLITE_DONE && drop.step() == SQLITE_DONE;
}

// Works inside the caller's transaction and only collects the spool file's path. The path has to
// be read before the update below blanks it.
bool EndJobRecord(sqlite3* db, DWORD id, JobState state, std::vector<std::string>* removeFiles) {
  if (state == JobState::Incomplete) {
    // A job that did not complete is never printed: its bytes only take room
    // (a full disk's room most of all).
    Statement st(db, "SELECT file FROM spl_jobs WHERE id = ?1");
    st.bind(1, id);
    if (st.step() == SQLITE_ROW) removeFiles->push_back(SpoolFileHostPath(st.text(0)));
  }
  Statement st(db, state == JobState::Incomplete ? "UPDATE spl_jobs SET state = ?2, ended = ?3, file = '' WHERE id = ?1"
                                                 : "UPDATE spl_jobs SET state = ?2, ended = ?3 WHERE id = ?1");
  st.bind(1, id).bind(2, static_cast<int>(state)).bind(3, _time64(nullptr));
  return st.step() == SQLITE_DONE && FoldJobWrites(db, id);
}

// An answer of 0 means no job or a failed transaction; DeleteJob refuses that id.
DWORD LastJobId() {
  PkMachineDbTransaction tx(false);
  if (!tx.ok()) return 0;
  Statement st(tx.db(), "SELECT max(id) FROM spl_jobs");
  return st.step() == SQLITE_ROW ? static_cast<DWORD>(st.integer(0)) : 0;
}

DWORD DeleteJob(DWORD id) {
  std::vector<std::string> files;
  {
    PkMachineDbTransaction tx(true);
    if (!tx.ok()) return ERROR_GEN_FAILURE;
    Statement st(tx.db(), "SELECT state, pid, file FROM spl_jobs WHERE id = ?1");
    st.bind(1, id);
    if (!id || st.step() != SQLITE_ROW) return ERROR_INVALID_PARAMETER;
    const auto pid = static_cast<pid_t>(st.integer(1));
    // Signal 0 sends nothing and only tests whether the process exists. An error other than ESRCH,
    // such as EPERM, still means that it does. The check for a positive pid matters because kill
    // treats 0 and negative values as process groups.
    const bool writerAlive = pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH);
    // A job still marked as spooling can be deleted once its writer is gone.
    if (static_cast<JobState>(st.integer(0)) == JobState::Spooling && writerAlive) return ERROR_INVALID_PRINTER_STATE;
    files.push_back(SpoolFileHostPath(st.text(2)));
    Statement rows(tx.db(), "DELETE FROM spl_jobs WHERE id = ?1");
    rows.bind(1, id);
    Statement writes(tx.db(), "DELETE FROM spl_job_writes WHERE job = ?1");
    writes.bind(1, id);
    if (rows.step() != SQLITE_DONE || writes.step() != SQLITE_DONE || !tx.commit()) return PkMachineDbFailure();
  }
  // The file goes only after the commit, so a failed delete leaves both the job's row and its
  // spool file in place.
  RemoveFiles(files);
  return ERROR_SUCCESS;
}

}  // namespace pk::spooler
