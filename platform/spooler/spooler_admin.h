// What the spooler offers besides the printing calls: adding printers, reading
// back jobs and printer data (for spoolctl, the host and the tests), and the
// set-up of a fresh machine root with its default printer and driver folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win/base/win_types.h"

// The default printer of a fresh root and its driver.
#define PK_DEFAULT_PRINTER_NAME u"KZ TRD Printer"
#define PK_DEFAULT_PORT_NAME u"KZJOB:"
#define PK_DEFAULT_DRIVER_NAME u"KZ TRD Printer Driver"
// The driver folder of the local environment (Windows path, with its backslash).
#define PK_DRIVER_FOLDER u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\"
// Where jobs are spooled.
#define PK_SPOOL_FOLDER u"C:\\Windows\\System32\\spool\\PRINTERS\\"
// Host folder whose deliverables a fresh root's driver folder is filled from,
// when set; else the folder of the platform library (the build's output).
#define PK_DRIVER_SOURCE_ENV "PK_DRIVER_SOURCE"

namespace pk::spooler {

enum class JobState { Spooling = 0, Complete = 1, Incomplete = 2 };
PKAPI const char* JobStateName(JobState state);

struct JobRecord {
  DWORD id = 0;
  std::u16string printer;
  std::u16string document;
  JobState state = JobState::Spooling;
  DWORD pages = 0;
  ULONGLONG bytes = 0;
  std::vector<DWORD> writeSizes;  // the size of every WritePrinter call, in order
  LONGLONG ended = 0;             // when the job ended (seconds since 1970; 0 while spooling)
  std::u16string file;            // the spool file's Windows path
  DWORD process = 0;              // the id of the process that started the job
};

struct PrinterDataRecord {
  std::u16string key;  // empty for plain values
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Adds a local printer that uses the default driver with `dataFile` (a Windows
// path, stored as given) as its data file and the default port and DEVMODE.
// Answers 0, 183 when the name is in use, 87 for an empty name, or another
// error code. The driver's configuration module then gets
// PRINTER_EVENT_INITIALIZE.
// ERROR_INVALID_PRINTER_NAME for a name with "\\" or "," or longer than
// kMaxPrinterNameChars.
inline constexpr size_t kMaxPrinterNameChars = 220;
PKAPI DWORD AddPrinter(const std::u16string& name, const std::u16string& dataFile);
// Whether the model file a printer's driver record names (its data file, a
// Windows path) opens as the driver opens it, by the path as given: without
// it the printer's sheets and jobs fail.
PKAPI bool ModelFileExists(const std::u16string& dataFile);
// The name of the printer an open printer handle stands for (as stored when
// it was opened); false for a handle that is no open printer handle.
PKAPI bool PrinterNameOfHandle(HANDLE printer, std::u16string* name);
// Deletes a printer with its printer data, after its driver's configuration
// module got PRINTER_EVENT_DELETE. The default printer's place goes to the
// first printer left. 0, 1801 for an unknown printer, 5 for a user who is no
// administrator, or another error code.
PKAPI DWORD DeletePrinter(const std::u16string& name);
// Calls DrvUpgradePrinter (level 1) of the driver's configuration module for
// every printer of the driver; `upgraded` gets the printers it answered TRUE
// for, `failed` the others with the error it left. 0, or 1797 when no
// printer uses the driver.
PKAPI DWORD UpgradeDriver(const std::u16string& driver, std::vector<std::u16string>* upgraded = nullptr,
                          std::vector<std::pair<std::u16string, DWORD>>* failed = nullptr);

// Jobs of one printer (empty: of every printer), oldest first. A job whose
// process ended while it was spooling is reported (and kept) incomplete.
PKAPI std::vector<JobRecord> ListJobs(const std::u16string& printer = std::u16string());
PKAPI bool GetJob(DWORD id, JobRecord* job);
// The highest job id given so far (0 when there is none): a program notes it
// before printing and asks for the jobs after it to find its own.
PKAPI DWORD LastJobId();
// The jobs of every printer whose id is above `afterId`, oldest first; read
// by index, so the cost is that of the jobs asked for, not of the history.
PKAPI std::vector<JobRecord> ListJobsAfter(DWORD afterId);
// Deletes a job's record and its spool file: 0, ERROR_INVALID_PARAMETER for
// no such job, ERROR_INVALID_PRINTER_STATE for a job a live process is still
// spooling.
PKAPI DWORD DeleteJob(DWORD id);

// How many printed (complete) jobs' records the spooler keeps: the newest
// `count` of them, and none that ended more than `days` days ago. A record
// that goes takes its spool file (kept by "keep printed documents") along.
// Jobs that did not complete are kept until they are deleted.
inline constexpr DWORD kNoRetentionLimit = 0xFFFFFFFF;
struct JobRetention {
  DWORD count = 100;
  DWORD days = kNoRetentionLimit;
  bool operator==(const JobRetention&) const = default;
};
PKAPI JobRetention GetJobRetention();
// Stores the retention and applies it at once; false when it cannot be stored.
PKAPI bool SetJobRetention(const JobRetention& retention);
// Host path of a job's spool file (empty for an unknown job, or one whose
// spool file was removed once it was printed).
PKAPI std::string JobHostPath(DWORD id);
// A complete job has been printed: its spool file is removed, unless its
// printer keeps printed documents (PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS). True
// when the file was removed.
PKAPI bool RemovePrintedJobFile(DWORD id);
// Sets or clears the printer's "keep printed documents" attribute; false
// for an unknown printer.
PKAPI bool SetKeepPrintedJobs(const std::u16string& printer, bool keep);

// Every value of a printer, plain values first, each group in creation order.
// False for an unknown printer.
PKAPI bool ListPrinterData(const std::u16string& printer, std::vector<PrinterDataRecord>* values);

// Writes the stored DEVMODE of a printer as the bytes stand, unchecked, for
// every user (perUser false) or the current user; null stores SQL NULL (for
// the printer) or drops the user's own. For tests and repair tools. 0, 1801
// or another error code.
PKAPI DWORD StoreRawDevMode(const std::u16string& printer, const std::vector<BYTE>* bytes, bool perUser);
// The stored DEVMODE bytes as they stand; false when there are none (or no
// such printer).
PKAPI bool ReadRawDevMode(const std::u16string& printer, bool perUser, std::vector<BYTE>* bytes);

// The file names (patterns with '*' allowed) a fresh root's driver folder gets
// from the driver source folder; those missing there are skipped.
PKAPI const std::vector<std::string>& DriverFileList();
// The driver source folder now in use (host path).
PKAPI std::string DriverSourceFolder();
// Sets the driver source folder for roots set up from now on (empty: default);
// pk::seams::ResetAll() forgets it.
PKAPI void SetDriverSourceFolder(const std::string& hostFolder);
// How an installed driver file is found to be the build's: by its content,
// which finds a copy damaged in place; or by size and time first, reading
// the content only when the time differs, as every run of a tool does.
enum class DriverFileCheck { kContent, kSizeAndTime };
// The driver source folder's driver files that the root's driver folder does
// not hold as they are (a build newer than the root's set-up): their names,
// in list order.
PKAPI std::vector<std::string> StaleDriverFiles(DriverFileCheck check);
// A warning naming those files (checked by size and time) and the command
// that installs them; empty when there are none.
PKAPI std::string StaleDriverFilesWarning();
// Places the driver source folder's driver files and colour profiles into the
// root again, replacing the files there, as installing a new version of the
// driver does: the names placed.
PKAPI std::vector<std::string> InstallDriverFiles();

}  // namespace pk::spooler
