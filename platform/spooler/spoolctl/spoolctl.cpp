// spoolctl: a person's view of the spooler of a machine root. Lists printers,
// forms, printer data and jobs, adds and deletes a printer, upgrades a driver,
// and names a job's spool file.
//   spoolctl [--root DIR] printers | add-printer NAME --data-file PATH | forms
//            | data PRINTER | jobs [PRINTER] | job-file ID | keep-printed PRINTER on|off
//            | delete-printer NAME | upgrade-driver [DRIVER] | delete-job ID
//            | retention [count N|unlimited] [days N|unlimited]
#include <cctype>
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/error_text.h"
#include "platform/win/machine/event_log.h"
#include "platform/win/machine/machine_root.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/base/win_error.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/machine/win_registry.h"

namespace {

// Texts go through the layer's UTF-8 code page.
std::string Narrow(const WCHAR* text) {
  // Null and empty text both give an empty string, so callers can hand over a record's text
  // pointer without testing it first.
  if (!text || !*text) return std::string();
  // The length -1 makes the count include the closing zero: "A4" gives n = 3.
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  // Drops the closing zero, so "A4" ends with size 2. A conversion that fails (n = 0) gives an
  // empty string.
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}
// Goes through c_str(), so the text ends at its first zero character.
std::string Narrow(const std::u16string& text) { return Narrow(text.c_str()); }

// The reverse of Narrow, counted in UTF-16 units with the closing zero included. It doesn't test
// for null, so a caller with an optional argument must do that itself, as ListJobs does.
std::u16string Widen(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::u16string out(n > 0 ? n : 1, u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

// The commands: on standard output when asked for (--help), else on
// standard error with exit code 2.
int Usage(bool asked = false) {
  std::fprintf(asked ? stdout : stderr,
               "usage: spoolctl [--root DIR] COMMAND\n"
               "  printers                          the printers with their driver and data file\n"
               "  add-printer NAME --data-file PATH add a local printer using the default driver\n"
               "  forms                             the forms, by position\n"
               "  data PRINTER                      the printer's data values\n"
               "  jobs [PRINTER]                    the jobs, oldest first\n"
               "  job-file ID                       the host path of a job's bytes\n"
               "  keep-printed PRINTER on|off       keep printed jobs' spool files, or remove them\n"
               "  delete-job ID                     delete a job with its spool file\n"
               "  retention [count N|unlimited] [days N|unlimited]\n"
               "                                    show, or set, how many printed jobs are kept and for how\n"
               "                                    many days (those of a program still running stay)\n"
               "  delete-printer NAME               delete a printer and its data\n"
               "  upgrade-driver [DRIVER]           upgrade the printers of a driver (default: the default one,\n"
               "                                    installing the build's driver files that changed first)\n");
  return asked ? 0 : 2;
}

// A Get or Enum call's block, asked for its size first.
template <class Call>
std::vector<BYTE> FetchBlock(Call call) {
  // The first call has no buffer and serves to learn the size; its result is ignored. The second
  // fills the block, and a count captured by the caller's lambda is the one that call leaves.
  DWORD needed = 0;
  call(nullptr, 0, &needed);
  // At least one byte, so that a call that succeeds with nothing to return still gives a block
  // that is not empty. An empty block therefore means failure.
  std::vector<BYTE> block(needed ? needed : 1);
  // There is no second try: if the data grew between the two calls so that it no longer fits, the
  // caller gets an empty block.
  if (!call(block.data(), needed, &needed)) block.clear();
  return block;
}

// Prints one tab-separated line per printer. The data file is not part of the printer's record, so
// each printer is opened to ask for its driver's record.
int ListPrinters() {
  DWORD count = 0;
  std::vector<BYTE> block = FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) {
    return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, p, n, need, &count);
  });
  if (block.empty()) {
    std::fprintf(stderr, "spoolctl: cannot list the printers: %s\n", PkErrorText(GetLastError()).c_str());
    return 1;
  }
  // The records' text pointers lead into the same block, so the block must live until the last
  // line is printed.
  auto printers = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2W& p = printers[i];
    std::string attributes = (p.Attributes & PRINTER_ATTRIBUTE_LOCAL) ? "local" : "remote";
    if (p.Attributes & PRINTER_ATTRIBUTE_DEFAULT) attributes += ",default";
    std::string dataFile;
    HANDLE h = nullptr;
    // A printer that cannot be opened, or whose driver record cannot be read, is still listed,
    // with an empty data-file.
    if (OpenPrinterW(p.pPrinterName, &h, nullptr)) {
      std::vector<BYTE> driver =
          FetchBlock([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 2, b, n, need); });
      if (!driver.empty()) dataFile = Narrow(reinterpret_cast<DRIVER_INFO_2W*>(driver.data())->pDataFile);
      ClosePrinter(h);
    }
    std::printf("%s\t%s\tport=%s\tdriver=%s\tdata-file=%s\tjobs=%u\n", Narrow(p.pPrinterName).c_str(),
                attributes.c_str(), Narrow(p.pPortName).c_str(), Narrow(p.pDriverName).c_str(), dataFile.c_str(),
                p.cJobs);
  }
  return 0;
}

// Forms belong to the machine; any printer's handle lists them.
int ListForms() {
  // Tries the default printer first. Should that be gone, the first printer of the level 4
  // listing, which carries little more than names, lends its handle.
  HANDLE h = nullptr;
  if (!OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, nullptr)) {
    DWORD count = 0, needed = 0;
    std::vector<BYTE> block(1);
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    block.resize(needed ? needed : 1);
    // The order of the tests matters: the block is read as a record only after the listing
    // succeeded and count showed that there is a first printer.
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, block.data(), needed, &needed, &count) || count == 0 ||
        !OpenPrinterW(reinterpret_cast<PRINTER_INFO_4W*>(block.data())->pPrinterName, &h, nullptr)) {
      std::fprintf(stderr, "spoolctl: no printer to list the forms through\n");
      return 1;
    }
  }
  DWORD count = 0;
  std::vector<BYTE> block =
      FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) { return EnumFormsW(h, 1, p, n, need, &count); });
  ClosePrinter(h);
  auto forms = reinterpret_cast<FORM_INFO_1W*>(block.data());
  // The number printed is the position from 1, which for a built-in form is its paper-size code.
  // Sizes are in thousandths of a millimetre: A4 is listed as 9 with 210000 x 297000.
  for (DWORD i = 0; !block.empty() && i < count; ++i) {
    const FORM_INFO_1W& f = forms[i];
    std::printf("%u\t%s\t%s\t%d x %d\tarea %d,%d,%d,%d\n", i + 1, f.Flags == FORM_BUILTIN ? "builtin" : "user",
                Narrow(f.pName).c_str(), f.Size.cx, f.Size.cy, f.ImageableArea.left, f.ImageableArea.top,
                f.ImageableArea.right, f.ImageableArea.bottom);
  }
  return 0;
}

// Types without a case of their own are shown as REG_NONE too, so that name does not prove the
// stored type is 0.
const char* TypeName(DWORD type) {
  switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return "REG_NONE";
  }
}

// Prints name, type, full size and content. The size is that of the stored data even where the
// content shown is cut short.
int ListData(const char* printer) {
  std::vector<pk::spooler::PrinterDataRecord> values;
  if (!pk::spooler::ListPrinterData(Widen(printer), &values)) {
    std::fprintf(stderr, "spoolctl: no printer \"%s\"\n", printer);
    return 1;
  }
  for (const auto& v : values) {
    // A value under a key is shown as key\name, a plain one by its name alone.
    std::string name = v.key.empty() ? Narrow(v.name) : Narrow(v.key) + "\\" + Narrow(v.name);
    std::printf("%s\t%s\t%zu bytes\t", name.c_str(), TypeName(v.type), v.data.size());
    // A REG_DWORD whose data is not exactly four bytes falls to the hex branch, so the bytes read
    // below are there.
    if (v.type == REG_DWORD && v.data.size() == 4) {
      // Puts the bytes together lowest first: 2C 01 00 00 prints 300. The cast of the top byte
      // makes the whole expression unsigned, as %u expects.
      std::printf("%u", v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<DWORD>(v.data[3]) << 24);
    } else {
      // At most 16 bytes are shown: a value of 20 bytes prints 32 hex digits and then the dots.
      for (size_t i = 0; i < v.data.size() && i < 16; ++i) std::printf("%02X", v.data[i]);
      if (v.data.size() > 16) std::printf("...");
    }
    std::printf("\n");
  }
  return 0;
}

// A null printer becomes an empty name, which asks for the jobs of every printer.
int ListJobs(const char* printer) {
  const std::vector<pk::spooler::JobRecord> jobs = pk::spooler::ListJobs(printer ? Widen(printer) : std::u16string());
  // The jobs of a deleted printer stay listed; a name without jobs or a
  // printer is most likely mistyped.
  if (printer && jobs.empty()) {
    // The handle serves just to learn whether the name exists. A known printer without jobs prints
    // nothing and ends with 0.
    HANDLE h = nullptr;
    if (!OpenPrinterW(Widen(printer).c_str(), &h, nullptr)) {
      std::fprintf(stderr, "spoolctl: no printer \"%s\"\n", printer);
      return 1;
    }
    ClosePrinter(h);
  }
  for (const auto& j : jobs) {
    std::string writes;
    // Joins the sizes in the order of the writes: 4096 and then 512 become "4096,512".
    for (DWORD w : j.writeSizes) writes += (writes.empty() ? "" : ",") + std::to_string(w);
    std::printf("%u\t%s\t%s\t%s\tpages=%u\tbytes=%llu\twrites=%s\n", j.id, Narrow(j.printer).c_str(),
                Narrow(j.document).c_str(), pk::spooler::JobStateName(j.state), j.pages,
                static_cast<unsigned long long>(j.bytes), writes.c_str());
  }
  return 0;
}

// A job id as typed: digits only, not 0.
bool ParseJobId(const char* text, DWORD* id) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  // strtoul itself accepts leading blanks and a sign, so the first character must be a digit: " 5"
  // and "-1" are refused. errno catches what overflows unsigned long, and the comparison with
  // 0xFFFFFFFF what a 64-bit long holds but a DWORD does not. "007" is job 7. On refusal id is
  // left untouched.
  if (!*text || *end || errno || v == 0 || v > 0xFFFFFFFFul || !std::isdigit(static_cast<unsigned char>(*text)))
    return false;
  *id = static_cast<DWORD>(v);
  return true;
}

// Exit code 2 stands for text that is no id, as for wrong usage; 1 for an id the spooler did not
// delete.
int DeleteJob(const char* text) {
  DWORD id = 0;
  if (!ParseJobId(text, &id)) {
    std::fprintf(stderr, "spoolctl: \"%s\" is no job id\n", text);
    return 2;
  }
  const DWORD e = pk::spooler::DeleteJob(id);
  // The two codes told apart here have a fixed meaning in the spooler's DeleteJob; other errors
  // are printed with their system text.
  if (e == ERROR_INVALID_PARAMETER) {
    std::fprintf(stderr, "spoolctl: no job %u\n", id);
    return 1;
  }
  if (e == ERROR_INVALID_PRINTER_STATE) {
    std::fprintf(stderr, "spoolctl: job %u is still being spooled by a running program\n", id);
    return 1;
  }
  if (e) {
    std::fprintf(stderr, "spoolctl: cannot delete job %u: %s\n", id, PkErrorText(e).c_str());
    return 1;
  }
  return 0;
}

// Uses the same word that Retention accepts, so a value it prints can be typed back.
std::string LimitText(DWORD v) { return v == pk::spooler::kNoRetentionLimit ? "unlimited" : std::to_string(v); }

// "retention" alone shows it; "count N" and "days N" ("unlimited" for no
// limit) set one or both.
int Retention(int argc, char** argv, int i) {
  // Starts from the stored retention, so that "days 30" alone leaves the count as it was.
  pk::spooler::JobRetention r = pk::spooler::GetJobRetention();
  if (i == argc) {
    std::printf("count=%s\tdays=%s\n", LimitText(r.count).c_str(), LimitText(r.days).c_str());
    return 0;
  }
  // Takes the arguments in pairs and changes only the local copy. Nothing is stored until all of
  // them are read, so "count 50 days x" changes nothing. When a name is repeated, the last value
  // counts.
  for (; i + 1 < argc; i += 2) {
    const std::string what = argv[i], value = argv[i + 1];
    DWORD v = pk::spooler::kNoRetentionLimit;
    char* end = nullptr;
    errno = 0;
    const unsigned long n = std::strtoul(value.c_str(), &end, 10);
    if (value != "unlimited") {
      // 0xFFFFFFFF is refused as a number because it is the value for no limit, which must be
      // asked for by its word. The largest number taken is 4294967294; 0 is taken too.
      if (value.empty() || *end || errno || !std::isdigit(static_cast<unsigned char>(value[0])) || n >= 0xFFFFFFFFul)
        return Usage();
      v = static_cast<DWORD>(n);
    }
    if (what == "count") r.count = v;
    else if (what == "days") r.days = v;
    else return Usage();
  }
  // A name without its value ends the loop one short of argc: "retention count" gets here with i
  // at "count" and is refused.
  if (i != argc) return Usage();
  if (!pk::spooler::SetJobRetention(r)) {
    std::fprintf(stderr, "spoolctl: cannot store the retention\n");
    return 1;
  }
  return 0;
}

// upgrade-driver: the default driver's changed files installed again, then
// every printer of the driver upgraded. 0, or 1 naming what failed.
int UpgradeDriverCommand(const std::u16string& driver) {
  // The default driver's new version is the build's: its files that
  // changed are installed before the printers are upgraded.
  if (driver == PK_DEFAULT_DRIVER_NAME) {
    // By content: a file damaged in place may keep its size and time.
    const std::vector<std::string> stale = pk::spooler::StaleDriverFiles(pk::spooler::DriverFileCheck::kContent);
    // With no stale file the installation is skipped and the upgrade starts at once.
    if (!stale.empty()) {
      pk::spooler::InstallDriverFiles();
      // A file still unlike the build's (a full disk, a folder that cannot
      // be written) is named: the printer keeps the damaged or old file.
      const std::vector<std::string> left = pk::spooler::StaleDriverFiles(pk::spooler::DriverFileCheck::kContent);
      std::string names, failed;
      for (const auto& name : stale) {
        // Picks the list to add to: a name that is no longer stale was installed, one that still
        // is has failed. With A and B stale before and B after, names is "A" and failed is "B".
        std::string& to = std::find(left.begin(), left.end(), name) == left.end() ? names : failed;
        to += (to.empty() ? "" : ", ") + name;
      }
      if (!names.empty())
        std::fprintf(stderr, "spoolctl: installed the build's driver files that changed: %s\n", names.c_str());
      if (!failed.empty()) {
        std::fprintf(stderr, "spoolctl: cannot upgrade driver \"%s\": could not install the build's driver files %s\n",
                     Narrow(driver).c_str(), failed.c_str());
        // Ends before any printer is upgraded, even if some of the files were installed.
        return 1;
      }
    }
  }
  std::vector<std::u16string> upgraded;
  std::vector<std::pair<std::u16string, DWORD>> failed;
  // The upgrade stores damaged stores again: what it read in their place
  // is said only for a store it leaves damaged.
  PkHoldStandInWarnings();
  // No return may come between the hold and the release; for that reason the error is looked at
  // after the release.
  DWORD e = pk::spooler::UpgradeDriver(driver, &upgraded, &failed);
  PkReleaseStandInWarnings();
  if (e) {
    std::fprintf(stderr, "spoolctl: cannot upgrade driver \"%s\": %s\n", Narrow(driver).c_str(),
                 PkErrorText(e).c_str());
    return 1;
  }
  // Printers that were upgraded go to standard output and the others to standard error. One
  // failure is enough for exit code 1, though the rest stay upgraded.
  for (const auto& name : upgraded) std::printf("%s\tupgraded\n", Narrow(name).c_str());
  // An error of 0 means that the driver answered no without leaving an error code, so there is no
  // system text to print.
  for (const auto& [name, error] : failed)
    std::fprintf(stderr, "spoolctl: cannot upgrade printer \"%s\": %s\n", Narrow(name).c_str(),
                 error == ERROR_FILE_CORRUPT ? "its model file is damaged, and no whole copy could be installed"
                 : error                     ? PkErrorText(error).c_str()
                                             : "its driver refused");
  return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  // The option is recognised only ahead of the command, and the root is set before anything below
  // touches the machine.
  if (i + 1 < argc && std::strcmp(argv[i], "--root") == 0) {
    // An empty root (a script's unset variable, say) is none: it would act
    // on the default machine.
    if (!*argv[i + 1]) return Usage();
    PkSetMachineRoot(argv[i + 1]);
    i += 2;
  }
  if (i >= argc) return Usage();
  std::string command = argv[i++];
  if (command == "--help" || command == "-h") return Usage(true);
  // Tested after --help, so that help is shown even when the root has a problem, and before the
  // commands, so that none of them runs on such a root.
  if (const std::string problem = PkMachineRootProblem(); !problem.empty()) {
    std::fprintf(stderr, "spoolctl: %s\n", problem.c_str());
    return 1;
  }
  // Each command below also tests its number of arguments. A known command with the wrong number
  // matches nothing and reaches the usage text at the end.
  int rest = argc - i;
  if (command == "printers" && rest == 0) return ListPrinters();
  if (command == "forms" && rest == 0) return ListForms();
  if (command == "data" && rest == 1) return ListData(argv[i]);
  if (command == "jobs" && rest <= 1) return ListJobs(rest ? argv[i] : nullptr);
  if (command == "job-file" && rest == 1) {
    char* end = nullptr;
    unsigned long id = std::strtoul(argv[i], &end, 10);
    std::string path = end && !*end && id ? pk::spooler::JobHostPath(static_cast<DWORD>(id)) : std::string();
    pk::spooler::JobRecord job;
    // An empty path has two causes. A job whose record exists but names no file was printed and
    // its file removed; otherwise the job is reported as unknown.
    if (path.empty() && id && pk::spooler::GetJob(static_cast<DWORD>(id), &job) && job.file.empty()) {
      std::fprintf(stderr, "spoolctl: job %s was printed; its spool file is removed (keep-printed keeps it)\n",
                   argv[i]);
      return 1;
    }
    if (path.empty()) {
      std::fprintf(stderr, "spoolctl: no job %s\n", argv[i]);
      return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
  }
  // The on or off test is part of the condition, so any other word ends in the usage text and
  // leaves the printer as it was.
  if (command == "keep-printed" && rest == 2 && (!std::strcmp(argv[i + 1], "on") || !std::strcmp(argv[i + 1], "off"))) {
    if (!pk::spooler::SetKeepPrintedJobs(Widen(argv[i]), !std::strcmp(argv[i + 1], "on"))) {
      std::fprintf(stderr, "spoolctl: no printer \"%s\"\n", argv[i]);
      return 1;
    }
    return 0;
  }
  if (command == "delete-job" && rest == 1) return DeleteJob(argv[i]);
  // The number of arguments is not tested here, since Retention reads its pairs itself.
  if (command == "retention") return Retention(argc, argv, i);
  if (command == "add-printer" && rest == 3 && std::strcmp(argv[i + 1], "--data-file") == 0) {
    const std::u16string name = Widen(argv[i]), dataFile = Widen(argv[i + 2]);
    DWORD e = pk::spooler::AddPrinter(name, dataFile);
    if (e == ERROR_INVALID_PRINTER_NAME) {
      // Finds the reason for the refused name by testing in turn: length in UTF-16 units, then
      // backslash, and what remains must be the comma. A name that is both too long and holds a
      // comma is reported as too long.
      const char* why = name.size() > pk::spooler::kMaxPrinterNameChars ? "it is longer than 220 characters"
                        : name.find(u'\\') != std::u16string::npos      ? "it holds \"\\\""
                                                                        : "it holds \",\"";
      std::fprintf(stderr, "spoolctl: cannot add printer \"%s\": %s (error %u)\n", argv[i], why, e);
      return 1;
    }
    if (e) {
      std::fprintf(stderr, "spoolctl: cannot add printer \"%s\": %s\n", argv[i], PkErrorText(e).c_str());
      return 1;
    }
    // The printer has been added by now, so a missing model file brings a warning and still exit
    // code 0.
    if (!pk::spooler::ModelFileExists(dataFile))
      std::fprintf(stderr,
                   "spoolctl: warning: the model file \"%s\" of printer \"%s\" does not exist: its sheets and "
                   "jobs fail until it is installed\n",
                   argv[i + 2], argv[i]);
    return 0;
  }
  if (command == "delete-printer" && rest == 1) {
    DWORD e = pk::spooler::DeletePrinter(Widen(argv[i]));
    if (e) {
      std::fprintf(stderr, "spoolctl: cannot delete printer \"%s\": %s\n", argv[i], PkErrorText(e).c_str());
      return 1;
    }
    return 0;
  }
  // Without a name the default driver is meant. Typing the default driver's name does the same,
  // including the installation of its changed files.
  if (command == "upgrade-driver" && rest <= 1)
    return UpgradeDriverCommand(rest ? Widen(argv[i]) : std::u16string(PK_DEFAULT_DRIVER_NAME));
  return Usage();
}
