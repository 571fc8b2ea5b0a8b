// Raw jobs: StartDocPrinterW makes a job row and its spool file, WritePrinter
// appends to the file as it goes and records the size of every call, and
// EndDocPrinter marks the job complete. A job left open by ClosePrinter, or by
// a process that ends, is incomplete and keeps the bytes it has.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/win/machine/machine_root.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/text/name_text.h"
#include "platform/win/files/win_path.h"

namespace pk::spooler {
namespace {

using pk::seams::SpoolCall;

std::u16string JobFileName(DWORD id) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05u", id);
  return std::u16string(PK_SPOOL_FOLDER) + pk::Utf8ToUtf16(digits) + u".prn";
}

// Jobs this process has open, so that they end incomplete when it exits.
std::mutex gOpenMutex;
std::set<DWORD>* gOpenJobs = new std::set<DWORD>;
pid_t gOpenJobsOwner = 0;  // a forked child leaves its parent's jobs alone
// The machine root the open jobs were spooled in: once another root is in
// use, they are not this process's to mark (and marking them would set up
// the new root while the program's statics are being destroyed).
unsigned gOpenJobsGeneration = 0;

void ForgetOpenJob(DWORD id) {
  std::lock_guard<std::mutex> lock(gOpenMutex);
  gOpenJobs->erase(id);
}

struct ExitMarker {
  ~ExitMarker() {
    std::set<DWORD> open;
    {
      std::lock_guard<std::mutex> lock(gOpenMutex);
      if (gOpenJobsOwner != getpid() || gOpenJobsGeneration != PkMachineRootGeneration()) return;
      open.swap(*gOpenJobs);
    }
    if (open.empty()) return;
    std::vector<std::string> files;
    {
      PkMachineDbTransaction tx(true);
      if (!tx.ok()) return;
      for (DWORD id : open) EndJobRecord(tx.db(), id, JobState::Incomplete, &files);
      if (!tx.commit()) return;
    }
    RemoveFiles(files);
  }
} gExitMarker;

// Jobs still spooling whose process is gone (it crashed or was killed) are
// incomplete, and their spool files go (`removeFiles`, once committed).
void MarkOrphanedJobs(sqlite3* db, std::vector<std::string>* removeFiles) {
  std::vector<DWORD> orphans;
  {
    Statement st(db, "SELECT id, pid FROM spl_jobs WHERE state = 0");
    while (st.step() == SQLITE_ROW) {
      pid_t pid = static_cast<pid_t>(st.integer(1));
      if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) orphans.push_back(static_cast<DWORD>(st.integer(0)));
    }
  }
  for (DWORD id : orphans) EndJobRecord(db, id, JobState::Incomplete, removeFiles);
}

// Marks the orphaned jobs in a transaction of its own and removes their files.
void EndOrphanedJobs() {
  std::vector<std::string> files;
  {
    PkMachineDbTransaction tx(true);
    if (!tx.ok()) return;
    MarkOrphanedJobs(tx.db(), &files);
    if (!tx.commit()) return;
  }
  RemoveFiles(files);
}

// The jobs `where` picks (its one parameter bound to `key`), oldest first. A
// job that ended has its write sizes in its row; one spooling has them in its
// write rows, found by their job index.
template <class Key>
std::vector<JobRecord> ReadJobs(sqlite3* db, const char* where, const Key& key) {
  std::string sql =
      std::string("SELECT id, printer, document, state, pages, bytes, file, pid, ended, writes FROM spl_jobs ") +
      where + " ORDER BY id";
  Statement st(db, sql.c_str());
  st.bind(1, key);
  std::vector<JobRecord> jobs;
  std::vector<bool> folded;
  while (st.step() == SQLITE_ROW) {
    JobRecord j;
    j.id = static_cast<DWORD>(st.integer(0));
    j.printer = st.text(1);
    j.document = st.text(2);
    j.state = static_cast<JobState>(st.integer(3));
    j.pages = static_cast<DWORD>(st.integer(4));
    j.bytes = static_cast<ULONGLONG>(st.integer(5));
    j.file = st.text(6);
    j.process = static_cast<DWORD>(st.integer(7));
    j.ended = st.integer(8);
    const std::vector<BYTE> sizes = st.blob(9);
    for (size_t i = 0; i + 4 <= sizes.size(); i += 4)
      j.writeSizes.push_back(sizes[i] | sizes[i + 1] << 8 | sizes[i + 2] << 16 |
                             static_cast<DWORD>(sizes[i + 3]) << 24);
    folded.push_back(st.isNull(9) == false);
    jobs.push_back(std::move(j));
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (folded[i]) continue;
    Statement w(db, "SELECT size FROM spl_job_writes WHERE job = ?1 ORDER BY seq");
    w.bind(1, jobs[i].id);
    while (w.step() == SQLITE_ROW) jobs[i].writeSizes.push_back(static_cast<DWORD>(w.integer(0)));
  }
  return jobs;
}

// The handle with its open job; null (error set) for a bad handle or no job.
std::shared_ptr<PrinterHandle> HandleWithJob(HANDLE h, std::unique_lock<std::mutex>* lock) {
  auto handle = LookupPrinter(h);
  if (!handle) return nullptr;
  *lock = std::unique_lock<std::mutex>(handle->mutex);
  if (!handle->jobId) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return nullptr;
  }
  return handle;
}

// Ends the handle's job in `state` and closes its file: an incomplete job's
// file goes, and a complete one may make the oldest printed jobs go.
void FinishJob(PrinterHandle& handle, JobState state) {
  if (!handle.jobId) return;
  if (handle.fd >= 0) close(handle.fd);
  // An incomplete job's file goes first: on a full disk that makes the room
  // the record's update needs.
  if (state == JobState::Incomplete) RemoveFiles({SpoolFileHostPath(JobFileName(handle.jobId))});
  std::vector<std::string> files;
  {
    PkMachineDbTransaction tx(true);
    if (tx.ok() && EndJobRecord(tx.db(), handle.jobId, state, &files) &&
        (state != JobState::Complete || PruneJobs(tx.db(), &files)) && tx.commit())
      RemoveFiles(files);
  }
  ForgetOpenJob(handle.jobId);
  handle.fd = -1;
  handle.jobId = 0;
  handle.pageOpen = false;
}

}  // namespace

void AbandonJob(PrinterHandle& handle) { FinishJob(handle, JobState::Incomplete); }

const char* JobStateName(JobState state) {
  switch (state) {
    case JobState::Spooling: return "spooling";
    case JobState::Complete: return "complete";
    case JobState::Incomplete: return "incomplete";
  }
  return "unknown";
}

std::vector<JobRecord> ListJobs(const std::u16string& printer) {
  EndOrphanedJobs();
  PkMachineDbTransaction tx(false);
  if (!tx.ok()) return {};
  return printer.empty() ? ReadJobs(tx.db(), "WHERE id > ?1", int64_t{0})
                         : ReadJobs(tx.db(), "WHERE fold = ?1", NameKey(printer));
}

std::vector<JobRecord> ListJobsAfter(DWORD afterId) {
  EndOrphanedJobs();
  PkMachineDbTransaction tx(false);
  if (!tx.ok()) return {};
  return ReadJobs(tx.db(), "WHERE id > ?1", int64_t{afterId});
}

bool GetJob(DWORD id, JobRecord* job) {
  if (!id) return false;
  EndOrphanedJobs();
  PkMachineDbTransaction tx(false);
  if (!tx.ok()) return false;
  std::vector<JobRecord> jobs = ReadJobs(tx.db(), "WHERE id = ?1", int64_t{id});
  if (jobs.empty()) return false;
  *job = std::move(jobs.front());
  return true;
}

std::string JobHostPath(DWORD id) {
  JobRecord job;
  std::string host;
  if (!GetJob(id, &job) || PkResolveWindowsPath(job.file.c_str(), nullptr, &host) != 0) return std::string();
  return host;
}

bool RemovePrintedJobFile(DWORD id) {
  PkMachineDbTransaction tx(true);
  if (!tx.ok() || !id) return false;
  std::u16string file;
  {
    Statement st(tx.db(),
                 "SELECT j.file, p.attributes FROM spl_jobs j JOIN spl_printers p ON p.fold = j.fold"
                 " WHERE j.id = ?1 AND j.state = ?2");
    st.bind(1, id).bind(2, static_cast<int>(JobState::Complete));
    if (st.step() != SQLITE_ROW || (static_cast<DWORD>(st.integer(1)) & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS))
      return false;
    file = st.text(0);
  }
  std::string host;
  if (file.empty() || PkResolveWindowsPath(file.c_str(), nullptr, &host) != 0) return false;
  Statement clear(tx.db(), "UPDATE spl_jobs SET file = '' WHERE id = ?1");
  clear.bind(1, id);
  if (clear.step() != SQLITE_DONE || !tx.commit()) return false;
  return unlink(host.c_str()) == 0;
}

bool SetKeepPrintedJobs(const std::u16string& printer, bool keep) {
  PkMachineDbTransaction tx(true);
  if (!tx.ok()) return false;
  Statement st(tx.db(), "UPDATE spl_printers SET attributes = (attributes & ~?2) | ?3 WHERE fold = ?1");
  st.bind(1, NameKey(printer))
      .bind(2, static_cast<int64_t>(PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS))
      .bind(3, static_cast<int64_t>(keep ? PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS : 0));
  return st.step() == SQLITE_DONE && sqlite3_changes(tx.db()) == 1 && tx.commit();
}

}  // namespace pk::spooler

using namespace pk::spooler;

extern "C" {

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, const BYTE* pDocInfo) {
  auto handle = LookupPrinter(hPrinter);
  if (!handle) return 0;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!pDocInfo) return Fail(ERROR_INVALID_PARAMETER);
  DOC_INFO_1W info;
  std::memcpy(&info, pDocInfo, sizeof info);
  // Jobs are spooled for the printer only; no output file is written.
  if (!pk::WideView(info.pOutputFile).empty()) return Fail(ERROR_NOT_SUPPORTED);
  std::u16string datatype(pk::WideView(info.pDatatype));
  if (datatype.empty()) datatype = handle->datatype.empty() ? u"RAW" : handle->datatype;
  if (!pk::NamesEqual(datatype, u"RAW")) return Fail(ERROR_INVALID_DATATYPE);
  std::lock_guard<std::mutex> lock(handle->mutex);
  if (handle->jobId) return Fail(ERROR_INVALID_PRINTER_STATE);
  if (DWORD e = SeamCallError(SpoolCall::StartDoc)) return Fail(e);

  // A writer that died leaves its job's file behind: it goes before a new
  // job takes room.
  EndOrphanedJobs();
  PkMachineDbTransaction tx(true);
  if (!tx.ok()) return Fail(ERROR_GEN_FAILURE);
  Statement insert(tx.db(),
                   "INSERT INTO spl_jobs(printer, fold, document, datatype, state, pages, bytes, pid, file)"
                   " VALUES(?1, ?2, ?3, ?4, 0, 0, 0, ?5, '')");
  insert.bind(1, handle->printer).bind(2, NameKey(handle->printer));
  insert.bind(3, std::u16string(pk::WideView(info.pDocName))).bind(4, datatype).bind(5, getpid());
  if (insert.step() != SQLITE_DONE) return Fail(PkMachineDbFailure());
  DWORD id = static_cast<DWORD>(sqlite3_last_insert_rowid(tx.db()));
  std::u16string file = JobFileName(id);
  Statement named(tx.db(), "UPDATE spl_jobs SET file = ?2 WHERE id = ?1");
  named.bind(1, id).bind(2, file);
  std::string host;
  if (named.step() != SQLITE_DONE || PkResolveWindowsPath(file.c_str(), nullptr, &host) != 0)
    return Fail(ERROR_GEN_FAILURE);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(ERROR_PATH_NOT_FOUND);
  if (!tx.commit()) {
    close(fd);
    unlink(host.c_str());
    return Fail(PkMachineDbFailure());
  }
  {
    std::lock_guard<std::mutex> open(gOpenMutex);
    const unsigned generation = PkMachineRootGeneration();
    if (gOpenJobsOwner != getpid() || gOpenJobsGeneration != generation) gOpenJobs->clear();
    gOpenJobsOwner = getpid();
    gOpenJobsGeneration = generation;
    gOpenJobs->insert(id);
  }
  handle->jobId = id;
  handle->fd = fd;
  handle->pageOpen = false;
  return id;
}

BOOL StartPagePrinter(HANDLE hPrinter) {
  std::unique_lock<std::mutex> lock;
  auto handle = HandleWithJob(hPrinter, &lock);
  if (!handle) return FALSE;
  if (DWORD e = SeamCallError(pk::seams::SpoolCall::StartPage)) return Fail(e);
  PkMachineDbTransaction tx(true);
  if (!tx.ok()) return Fail(ERROR_GEN_FAILURE);
  Statement st(tx.db(), "UPDATE spl_jobs SET pages = pages + 1 WHERE id = ?1");
  st.bind(1, handle->jobId);
  if (st.step() != SQLITE_DONE || !tx.commit()) return Fail(PkMachineDbFailure());
  handle->pageOpen = true;
  return TRUE;
}

BOOL WritePrinter(HANDLE hPrinter, LPCVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten) *pcWritten = 0;
  std::unique_lock<std::mutex> lock;
  auto handle = HandleWithJob(hPrinter, &lock);
  if (!handle) return FALSE;
  if (!pcWritten || (!pBuf && cbBuf)) return Fail(ERROR_INVALID_PARAMETER);
  if (DWORD e = SeamCallError(pk::seams::SpoolCall::Write)) return Fail(e);
  DWORD allowed = SeamWriteAllowance(cbBuf);
  // The bytes reach the file before the call reports them.
  const BYTE* p = static_cast<const BYTE*>(pBuf);
  DWORD done = 0;
  while (done < allowed) {
    ssize_t n = write(handle->fd, p + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<DWORD>(n);
  }
  {
    PkMachineDbTransaction tx(true);
    if (tx.ok()) {
      Statement st(tx.db(), "UPDATE spl_jobs SET bytes = bytes + ?2 WHERE id = ?1");
      st.bind(1, handle->jobId).bind(2, done);
      Statement w(tx.db(), "INSERT INTO spl_job_writes(job, size) VALUES(?1, ?2)");
      w.bind(1, handle->jobId).bind(2, done);
      if (st.step() == SQLITE_DONE && w.step() == SQLITE_DONE) tx.commit();
    }
  }
  *pcWritten = done;
  if (done < allowed) return Fail(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
  return TRUE;
}

BOOL EndPagePrinter(HANDLE hPrinter) {
  std::unique_lock<std::mutex> lock;
  auto handle = HandleWithJob(hPrinter, &lock);
  if (!handle) return FALSE;
  if (DWORD e = SeamCallError(pk::seams::SpoolCall::EndPage)) return Fail(e);
  handle->pageOpen = false;
  return TRUE;
}

BOOL EndDocPrinter(HANDLE hPrinter) {
  std::unique_lock<std::mutex> lock;
  auto handle = HandleWithJob(hPrinter, &lock);
  if (!handle) return FALSE;
  if (DWORD e = SeamCallError(pk::seams::SpoolCall::EndDoc)) return Fail(e);
  FinishJob(*handle, JobState::Complete);
  return TRUE;
}

}  // extern "C"
