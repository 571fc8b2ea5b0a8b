// gdihost's command line: options, reading and checking the document, the
// printer and its libraries, the run, progress and summary, the job file and
// the exit code.
#include "host/host_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>

#include "host/bounded_read.h"
#include "host/devmode_edit.h"
#include "host/document_player.h"
#include "host/offered_settings.h"
#include "host/printer_link.h"
#include "host/run_outcome.h"
#include "host/setting_notes.h"
#include "host/text_utf.h"
#include "platform/spooler/spooler_admin.h"
#include "platform/win/machine/machine_root.h"
#include "platform/win/files/saved_files.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/files/win_path.h"
#include "platform/win/base/win_seams.h"
#include "settings/access/setting_names.h"

namespace pkhost {

namespace {

constexpr const char* kUsage =
    "Usage: gdihost [options] [DOCUMENT]\n"
    "Prints DOCUMENT (the built-in test page when none is given) through the\n"
    "printer's graphics driver and interface library.\n"
    "\n"
    "  -p, --printer NAME    printer (default: the default printer)\n"
    "  -o, --output FILE     write the document's job bytes to FILE (the jobs one\n"
    "                        after another when it makes several: a fax to\n"
    "                        several recipients)\n"
    "      --root DIR        machine root folder\n"
    "  -s, --set ID=VALUE    write a setting of the application's DEVMODE (a number,\n"
    "                        or the text of a text setting); ID is the setting's\n"
    "                        number or its name (20=600 or XResolution=600)\n"
    "      --margins L,R,T,B append a paper margin record as the interface library does\n"
    "      --printer-set ID=VALUE\n"
    "                        store a printer setting (a number, or the text of a\n"
    "                        text setting; ID a number or a name) before the run\n"
    "      --no-interface    run without the printer interface library\n"
    "      --driver PATH     graphics driver in place of the printer's\n"
    "      --interface PATH  interface library in place of the printer's\n"
    "      --test-page       print the built-in test page\n"
    "      --trace FILE      write a line per driver call and document event\n"
    "      --answer OK|CANCEL\n"
    "                        the answer to every message box of the run (each\n"
    "                        box shown goes to the trace)\n"
    "  -q                    no progress and no summary\n"
    "      --help            this text\n"
    "      --version         the program's version\n"
    "\n"
    "Exit codes: 0 printed; 1 printed, but drawing calls failed or were lost, or\n"
    "the driver warned in a message box (listed); 2 usage; 3 bad document or\n"
    "image; 4 printer or driver not set up; 5 job failed and aborted.\n";

// --answer: the answer of every message box, and the box in the trace.
struct BoxAnswer {
  RunLog* log = nullptr;
  bool cancel = false;
  bool given = false;
};

int AnswerBox(const pk::seams::MessageBoxCall& call, void* context) {
  auto* a = static_cast<BoxAnswer*>(context);
  a->log->Trace("MessageBox \"" + Utf16ToUtf8(call.caption) + "\" \"" + Utf16ToUtf8(call.text) + "\"");
  // A box with only OK and a warning or error sign tells that something
  // went wrong (the save file could not be written, say): it is one of the
  // run's problems, listed with the others, whatever the answers.
  const UINT sign = call.style & 0xF0;
  if ((call.style & 0xF) == MB_OK && (sign == MB_ICONWARNING || sign == MB_ICONERROR)) {
    a->log->Warning(Utf16ToUtf8(call.caption) + ": " + Utf16ToUtf8(call.text));
    return IDOK;
  }
  if (!a->given) return 0;
  switch (call.style & 0xF) {
    case MB_OKCANCEL: return a->cancel ? IDCANCEL : IDOK;
    case MB_RETRYCANCEL: return a->cancel ? IDCANCEL : IDRETRY;
    case MB_YESNO: return a->cancel ? IDNO : IDYES;
    case MB_YESNOCANCEL: return a->cancel ? IDCANCEL : IDYES;
    default: return IDOK;  // a box with one button
  }
}

// NAME=VALUE with a setting's name ("XResolution=600") as ID=VALUE; anything
// else as given, for the number parsers to judge.
std::string WithSettingNumber(const std::string& v) {
  const size_t eq = v.find('=');
  SettingId id = 0;
  if (eq == std::string::npos || !FindSettingIdByName(std::string_view(v).substr(0, eq), &id)) return v;
  return std::to_string(id) + v.substr(eq);
}

// ID=TEXT of a text setting: false when the id is no number in range.
bool ParseTextSetting(const std::string& v, std::pair<int, std::string>* out) {
  char* end = nullptr;
  const size_t eq = v.find('=');
  const long id = std::strtol(v.c_str(), &end, 10);
  if (eq == std::string::npos || end != v.c_str() + eq || id < 1 || id > 0xFFFF) return false;
  *out = {int(id), v.substr(eq + 1)};
  return true;
}

// The usage error of a refused -s or --printer-set value: a key that is
// neither a number nor a setting's name is named, since names are the
// likelier typo.
std::string SettingUsage(const std::string& option, const std::string& given) {
  const size_t eq = given.find('=');
  const std::string key = given.substr(0, eq);
  if (eq != std::string::npos && !key.empty() && key.find_first_not_of("0123456789") != std::string::npos)
    return option + ": no setting is named '" + key + "'";
  if (eq != std::string::npos && !key.empty()) return option + ": no setting has the id " + key;
  return option + " needs ID=VALUE";
}

struct Options {
  std::string printer, output, root, document, trace, driver, interface;
  std::vector<std::pair<int, std::string>> printerTextSettings;
  bool answerGiven = false;
  bool answerCancel = false;
  std::vector<std::pair<int, long long>> settings;
  std::vector<std::pair<int, std::string>> textSettings;  // as given, applied after the numbers
  std::vector<std::pair<int, long long>> printerSettings;
  bool margins = false;
  int marginValues[4] = {0, 0, 0, 0};
  bool noInterface = false;
  bool quiet = false;
  bool haveDocument = false;
};

// A library path as given: a Windows path, or a host path inside the root.
bool LibraryPath(const std::string& given, std::u16string* out) {
  if (!given.empty() && given[0] == '/') {
    std::string abs = std::filesystem::absolute(given).lexically_normal().string();
    return PkWindowsPathFromHost(abs, out);
  }
  *out = Utf8ToUtf16(given);
  return true;
}

// Pages a document opens: each `page`, and the first drawing with no page open.
int CountPages(const Document& doc) {
  int pages = 0;
  bool open = false;
  ForEachStatement(doc, [&](const Statement& st) {
    switch (st.kind) {
      case Statement::Page:
        ++pages;
        open = true;
        break;
      case Statement::ResetDc: open = false; break;
      case Statement::Text:
      case Statement::Rect:
      case Statement::Ellipse:
      case Statement::Polygon:
      case Statement::Line:
      case Statement::Path:
      case Statement::Image:
        if (!open) ++pages;
        open = true;
        break;
      default: break;
    }
    return true;
  });
  return pages;
}

// The jobs of the run after `afterId`.
std::vector<DWORD> RunJobs(DWORD afterId) {
  std::vector<DWORD> ids;
  for (const auto& job : pk::spooler::ListJobsAfter(afterId))
    if (IsRunJob(job, afterId)) ids.push_back(job.id);
  return ids;
}

// A stage's result when the run goes on; any other value is the exit code.
constexpr int kGoOn = -1;

int Usage(std::ostream& err, const std::string& why) {
  err << "gdihost: " << why << "\nTry 'gdihost --help'.\n";
  return kExitUsage;
}

// The command line into `o`: kGoOn, or the exit code of --help, --version or
// a usage error.
int ParseOptions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Options* o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty value (a script's unset variable, say) is no value: -o ""
    // would print without the job file asked for.
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return !v->empty();
    };
    std::string v;
    if (a == "--help") {
      out << kUsage;
      return kExitPrinted;
    }
    if (a == "--version") {
      out << "gdihost 1.0\n";
      return kExitPrinted;
    }
    if (a == "-p" || a == "--printer") {
      if (!value(&o->printer)) return Usage(err, a + " needs a printer name");
    } else if (a == "-o" || a == "--output") {
      if (!value(&o->output)) return Usage(err, a + " needs a file");
    } else if (a == "--root") {
      if (!value(&o->root)) return Usage(err, a + " needs a folder");
    } else if (a == "-s" || a == "--set") {
      std::pair<int, long long> s;
      if (!value(&v)) return Usage(err, a + " needs ID=VALUE");
      v = WithSettingNumber(v);
      // A text setting takes the value as it is given ("0042" stays 0042);
      // any other takes a number, or is refused with its reason later.
      std::pair<int, std::string> t;
      const bool text = ParseTextSetting(v, &t);
      if ((text && IsTextSetting(t.first)) || !ParseSetting(v, &s)) {
        if (!text) return Usage(err, SettingUsage(a, v));
        o->textSettings.push_back(t);
      } else {
        o->settings.push_back(s);
      }
    } else if (a == "--printer-set") {
      std::pair<int, long long> s;
      std::pair<int, std::string> t;
      if (!value(&v)) return Usage(err, a + " needs ID=VALUE");
      v = WithSettingNumber(v);
      const bool text = ParseTextSetting(v, &t);
      if ((text && IsTextSetting(t.first)) || !ParseSetting(v, &s)) {
        if (!text) return Usage(err, SettingUsage(a, v));
        o->printerTextSettings.push_back(t);
      } else {
        o->printerSettings.push_back(s);
      }
    } else if (a == "--answer") {
      if (!value(&v) || (v != "OK" && v != "CANCEL")) return Usage(err, "--answer needs OK or CANCEL");
      o->answerGiven = true;
      o->answerCancel = v == "CANCEL";
    } else if (a == "--margins") {
      int* m = o->marginValues;
      char tail = 0;
      if (!value(&v) || std::sscanf(v.c_str(), "%d,%d,%d,%d%c", &m[0], &m[1], &m[2], &m[3], &tail) != 4)
        return Usage(err, "--margins needs L,R,T,B");
      o->margins = true;
    } else if (a == "--no-interface") {
      o->noInterface = true;
    } else if (a == "--driver") {
      if (!value(&o->driver)) return Usage(err, a + " needs a path");
    } else if (a == "--interface") {
      if (!value(&o->interface)) return Usage(err, a + " needs a path");
    } else if (a == "--trace") {
      if (!value(&o->trace)) return Usage(err, a + " needs a file");
    } else if (a == "--test-page") {
      o->haveDocument = false;
      o->document.clear();
    } else if (a == "-q") {
      o->quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage(err, "unknown option " + a);
    } else {
      if (o->haveDocument) return Usage(err, "only one document can be printed");
      o->document = a;
      o->haveDocument = true;
    }
  }
  return kGoOn;
}

// Reads and checks the whole document file before any printer is touched.
int ReadDocumentFile(const Options& o, Document* doc, std::ostream& err) {
  std::ifstream f(o.document, std::ios::binary);
  // A folder opens as a file here, and reads as nothing.
  std::error_code ec;
  const int why = !f ? (errno ? errno : EIO) : std::filesystem::is_directory(o.document, ec) ? EISDIR : 0;
  if (why) {
    err << "gdihost: cannot read " << o.document << ": " << std::strerror(why) << "\n";
    return kExitBadDocument;
  }
  // Read no further than the largest document: a device or a pipe may never
  // end. Its statements are read again as they are played, not held.
  std::string error;
  std::string base = std::filesystem::path(o.document).parent_path().string();
  if (!ScanDocumentFile(o.document, size_t(16) << 20, o.document, base, doc, &error)) {
    err << error << "\n";
    return kExitBadDocument;
  }
  return kGoOn;
}

// The application's DEVMODE: the printer's default with the settings asked
// for; the printer's own settings stored. Every value is judged before the
// driver starts: a refused run leaves the printer as it was.
int PrepareSettings(const Options& o, const OpenedPrinter& printer, const Document& doc, std::vector<uint8_t>* devMode,
                    std::ostream& err) {
  std::string error;
  std::vector<std::pair<int, long long>> numbers;
  for (const auto& [id, value] : o.settings) {
    if (!ApplySetting(*devMode, id, value, &error)) return Usage(err, "--set " + std::to_string(id) + ": " + error);
    numbers.emplace_back(id, value);
  }
  // A value the setting's own list does not offer is refused now, not after
  // the driver has started the job.
  if (!CheckOfferedSettings(printer.handle, *devMode, numbers, &error)) {
    err << "gdihost: --set: " << error << "\n";
    return kExitUsage;
  }
  for (const auto& [id, text] : o.textSettings)
    if (!ApplyTextSetting(*devMode, id, text, &error)) return Usage(err, "--set " + std::to_string(id) + ": " + error);
  if (o.margins && !AppendPaperMargins(*devMode, o.marginValues, &error)) return Usage(err, "--margins: " + error);
  // The printer's own settings are judged the same way, before any of them
  // is stored.
  if (!CheckOfferedSettings(printer.handle, *devMode, o.printerSettings, &error)) {
    err << "gdihost: --printer-set: " << error << "\n";
    return kExitUsage;
  }
  for (const auto& [id, value] : o.printerSettings)
    if (!StorePrinterSetting(printer.handle, *devMode, id, value, &error))
      return Usage(err, "--printer-set " + std::to_string(id) + ": " + error);
  for (const auto& [id, text] : o.printerTextSettings)
    if (!StorePrinterTextSetting(printer.handle, *devMode, id, text, &error))
      return Usage(err, "--printer-set " + std::to_string(id) + ": " + error);
  // Settings of resetdc statements are checked now, on a copy.
  bool refused = false;
  ForEachStatement(doc, [&](const Statement& st) {
    for (const auto& [id, value] : st.settings) {
      std::vector<uint8_t> copy = *devMode;
      if (!ApplySetting(copy, id, value, &error) ||
          !CheckOfferedSettings(printer.handle, copy, {{id, value}}, &error)) {
        err << o.document << ":" << st.line << ":1: " << error << "\n";
        refused = true;
        return false;
      }
    }
    return true;
  });
  return refused ? kExitBadDocument : kGoOn;
}

// The printer and the libraries the run loads, the options' paths in place
// of the printer's.
int PrepareSetup(const Options& o, const OpenedPrinter& printer, const std::vector<uint8_t>& devMode,
                 PrinterSetup* setup, std::ostream& err) {
  setup->printerName = printer.name;
  setup->hPrinter = printer.handle;
  setup->devMode = devMode;
  setup->driverPath = printer.driverPath;
  setup->interfacePath = o.noInterface ? std::u16string() : printer.interfacePath;
  if (!o.driver.empty() && !LibraryPath(o.driver, &setup->driverPath)) {
    err << "gdihost: the driver " << o.driver << " is outside the machine root\n";
    return kExitNotSetUp;
  }
  if (!o.noInterface && !o.interface.empty() && !LibraryPath(o.interface, &setup->interfacePath)) {
    err << "gdihost: the interface library " << o.interface << " is outside the machine root\n";
    return kExitNotSetUp;
  }
  return kGoOn;
}

// What the driver made of the document.
struct Played {
  PlayResult result = PlayResult::Failed;
  int pagesSent = 0;
  bool diskFull = false;
  std::string cause;  // what the driver said of its failure
};

// Plays the document through the printer's driver into `job`, with a
// progress line per page when `progress`.
int PlayOnPrinter(const Document& doc, const PrinterSetup& setup, const std::vector<uint8_t>& devMode, RunLog& log,
                  SpoolerJob* job, bool progress, Played* played, std::ostream& err) {
  PrintSession session(log, job);
  const int total = CountPages(doc);
  session.SetPageListener([&](int page, int bands) {
    if (!progress) return;
    err << "page " << page;
    if (page <= total) err << " of " << total;
    err << ": " << bands << (bands == 1 ? " band" : " bands") << "\n";
  });
  std::string error;
  if (!session.CreateDc(setup, &error)) {
    err << "gdihost: " << error << "\n";
    return kExitNotSetUp;
  }
  played->result = PlayDocument(doc, session, devMode, log);
  played->pagesSent = session.pagesSent();
  played->diskFull = session.diskFull();
  played->cause = session.failureCause();
  session.DeleteDc();
  return kGoOn;
}

// Whether two paths name one file that is there (a device or a pipe is
// written through, never replaced).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {};
  struct stat y {};
  return stat(a.c_str(), &x) == 0 && S_ISREG(x.st_mode) && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

// A job file of -o or a trace file that is the document or one of its
// images would take its place: refused before the printer is touched.
int CheckOutputIsNoInput(const Options& o, const Document& doc, std::ostream& err) {
  for (const auto& [what, path] : {std::pair<const char*, const std::string&>{"job file", o.output},
                                   std::pair<const char*, const std::string&>{"trace file", o.trace}}) {
    if (path.empty()) continue;
    std::string input;
    if (o.haveDocument && SameFile(path, o.document)) input = "the document";
    for (const std::string& image : doc.imageFiles)
      if (input.empty() && SameFile(path, image)) input = "the image " + image;
    if (input.empty()) continue;
    err << "gdihost: the " << what << " " << path << " is " << input << ", which it would overwrite\n";
    return kExitUsage;
  }
  return kGoOn;
}

// The job copy of -o: streamed from the spool files, never held whole, and
// written under a temporary name, then renamed, so that a reader never sees
// half a job; a file it replaces keeps its permissions (a private job stays
// private). The temporary file is made new, never written through whatever
// has its name (the part of another run printing to the same file, one left
// by a run that was killed, or a link someone left in a shared folder): then
// the run takes a name of its own. A device or a pipe (/dev/null,
// /dev/stdout, a FIFO) is written as it is: a renamed file would take its
// place, and whoever reads it would get nothing. kGoOn, with what went wrong
// writing the copy in `problem`, or the exit code when the job could not be
// read.
int CopyJob(const std::string& output, DWORD lastJob, std::string* problem, std::ostream& err) {
  struct stat st {};
  const bool exists = stat(output.c_str(), &st) == 0;
  const bool inPlace = exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  std::string target = inPlace ? output : output + ".part";
  std::string error;
  int why = 0;
  if (!inPlace) {
    constexpr int kMakeNew = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int made = open(target.c_str(), kMakeNew, 0666);
    if (made < 0 && errno == EEXIST) {
      // This run's own name: what has it can only be left over.
      target = output + ".part" + std::to_string(getpid());
      unlink(target.c_str());
      made = open(target.c_str(), kMakeNew, 0666);
    }
    if (made < 0) why = errno;
    else close(made);
  }
  bool read = true;
  {
    std::ofstream f;
    if (!why) {
      f.open(target, std::ios::binary | std::ios::trunc);
      why = f ? 0 : errno;
    }
    int writeWhy = 0;
    read = WriteJobBytes(lastJob, f, &error, &writeWhy);
    if (read) f.flush();
    if (!f && !why) why = writeWhy ? writeWhy : errno ? errno : EIO;
  }
  if (!read) {
    if (!inPlace) std::remove(target.c_str());
    err << "gdihost: " << error << "\n";
    return kExitJobFailed;
  }
  if (!why && exists && S_ISREG(st.st_mode)) chmod(target.c_str(), st.st_mode & 07777);
  if (!why && !inPlace && std::rename(target.c_str(), output.c_str()) != 0) why = errno ? errno : EIO;
  if (why) {
    if (!inPlace) std::remove(target.c_str());
    *problem = "cannot write " + output + ": " + (why == ENOSPC ? "the disk is full" : std::strerror(why));
    err << "gdihost: " << *problem << "\n";
  }
  return kGoOn;
}

// The summary line: where the pages went (the printer's job, a saved file,
// or nowhere) and how many problems were listed.
// `pagesLeftOut`: the job carries none of the pages sent (a fax of its
// cover sheet only).
std::string SummaryLine(const RunOutcome& outcome, int pagesSent, bool pagesLeftOut, const std::string& name,
                        const std::string& printerName, size_t problems) {
  std::string pages = std::to_string(pagesSent) + (pagesSent == 1 ? " page" : " pages");
  std::string saved;
  for (const std::string& f : outcome.savedFiles) saved += (saved.empty() ? "" : ", ") + f;
  std::string line;
  if (outcome.bytes > 0) {
    const std::string what =
        pagesLeftOut ? "no page of \"" + name + "\" (" + pages + ")" : pages + " of \"" + name + "\"";
    line = "printed " + what + " on " + printerName + ": " + std::to_string(outcome.bytes) + " bytes in " +
           (outcome.jobs == 1 ? "1 job" : std::to_string(outcome.jobs) + " jobs");
    if (outcome.previewRan && outcome.previewShown) line += ", from the preview";
    if (!saved.empty()) line += "; saved " + saved;
  } else if (!saved.empty()) {
    line = "saved " + pages + " of \"" + name + "\" to " + saved + "; nothing was sent to " + printerName;
  } else if (outcome.previewRan && outcome.previewShown) {
    line = "the preview of \"" + name + "\" was closed without printing; nothing was sent to " + printerName;
  } else {
    line = "nothing of \"" + name + "\" (" + pages + ") reached " + printerName + " or a file";
  }
  if (problems)
    line += ", with " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") + " listed above";
  return line;
}

// The lines of several lists, in order.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> lists) {
  std::vector<std::string> all;
  for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
  return all;
}

}  // namespace

int RunHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool stderrIsTerminal) {
  Options o;
  if (int code = ParseOptions(args, out, err, &o); code != kGoOn) return code;
  if (!o.root.empty()) PkSetMachineRoot(o.root.c_str());

  Document doc;
  if (o.haveDocument)
    if (int code = ReadDocumentFile(o, &doc, err); code != kGoOn) return code;
  if (int code = CheckOutputIsNoInput(o, doc, err); code != kGoOn) return code;

  if (const std::string problem = PkMachineRootProblem(); !problem.empty()) {
    err << "gdihost: " << problem << "\n";
    return kExitNotSetUp;
  }
  OpenedPrinter printer;
  std::string error;
  if (!OpenPrinterForHost(Utf8ToUtf16(o.printer), &printer, &error)) {
    err << "gdihost: " << error << "\n";
    return kExitNotSetUp;
  }
  struct Closer {
    OpenedPrinter* p;
    ~Closer() { ClosePrinterForHost(p); }
  } closer{&printer};
  // A root set up by an older build still holds that build's driver.
  if (const std::string stale = pk::spooler::StaleDriverFilesWarning(); !stale.empty())
    err << "gdihost: warning: " << stale << "\n";
  if (!o.haveDocument) doc = TestPageDocument(printer.name);
  // The model's texts (setting titles) come from its string module beside
  // the printer's data file, not from this program's folder.
  UseModelFolderOf(printer.handle);

  std::vector<uint8_t> devMode = printer.devMode;
  if (int code = PrepareSettings(o, printer, doc, &devMode, err); code != kGoOn) return code;

  // Values the driver's merge replaces are told before the run.
  std::vector<int> askedIds;
  for (const auto& [id, value] : o.settings) askedIds.push_back(id);
  std::vector<std::string> replaced = ReplacedSettings(printer.handle, devMode, askedIds);
  for (const std::string& line : ReplacedPrinterSettings(printer.handle, o.printerSettings)) replaced.push_back(line);
  const bool faxPrinter = IsFaxPrinter(printer.handle);
  const std::vector<std::string> printerNotes = PrinterSettingNotes(printer.handle);
  // The model's other settings the job does not carry, but those told already.
  const std::vector<std::string> modelNotes =
      ModelSettingNotes(printer.handle, devMode, Joined({SettingNotes(devMode, faxPrinter), printerNotes, replaced}));

  PrinterSetup setup;
  if (int code = PrepareSetup(o, printer, devMode, &setup, err); code != kGoOn) return code;

  RunLog log;
  if (!o.trace.empty() && !log.OpenTraceFile(o.trace)) {
    err << "gdihost: cannot write the trace file " << o.trace << "\n";
    return kExitUsage;
  }
  BoxAnswer boxes{&log, o.answerCancel, o.answerGiven};
  pk::seams::SetMessageBoxHandler(&AnswerBox, &boxes);
  struct HandlerReset {
    ~HandlerReset() { pk::seams::SetMessageBoxHandler(nullptr, nullptr); }
  } handlerReset;
  DWORD lastJob = LastJobId();
  PkClearSavedFiles();
  pk::seams::ClearSpawnedPrograms();
  SpoolerJob job(printer.handle);
  Played played;
  if (int code = PlayOnPrinter(doc, setup, devMode, log, &job, stderrIsTerminal && !o.quiet, &played, err);
      code != kGoOn)
    return code;
  // The driver tells why it refused the job (a setting's value) in the
  // event log, during the step that failed.
  std::string refused;
  if (played.result == PlayResult::Failed && !played.diskFull && !played.cause.empty()) refused = ": " + played.cause;
  ClosePrinterForHost(&printer);
  // The trace asked for is the run's record: one that could not be written
  // whole is a problem of the run.
  if (const int why = log.CloseTraceFile())
    log.Failure("cannot write the trace file " + o.trace + ": " +
                (why == ENOSPC ? std::string("the disk is full") : std::strerror(why)));

  RunOutcome outcome = ReadRunOutcome(lastJob);
  // A preview that showed nothing left the user no choice: the driver
  // prints the job, and the user is told.
  // The job went out as the driver intends: the exit code stays.
  for (const auto& f : log.failures()) err << "gdihost: " << f << "\n";
  for (const auto& w : log.warnings()) err << "gdihost: warning: " << w << "\n";
  for (const auto& r : replaced) err << "gdihost: warning: " << r << "\n";
  if (outcome.previewRan && !outcome.previewShown)
    err << "gdihost: warning: the preview could not show the job (exit " << outcome.previewExit
        << "); it was sent to the printer\n";
  std::string name = Utf16ToUtf8(doc.name), printerName = Utf16ToUtf8(printer.name);
  if (played.result == PlayResult::Failed) {
    if (!o.quiet || !refused.empty())
      err << "gdihost: \"" << name << "\" on " << printerName << " failed"
          << (played.diskFull ? " because the disk is full" : refused) << "; the job was aborted\n";
    return kExitJobFailed;
  }
  if (played.result == PlayResult::AbortedByDocument) {
    if (!o.quiet) err << "gdihost: \"" << name << "\" on " << printerName << " was aborted by the document\n";
    return kExitPrinted;
  }
  if (!o.quiet)
    for (const auto& notes : {SettingNotes(devMode, faxPrinter), printerNotes, modelNotes, log.notes()})
      for (const auto& n : notes) err << "gdihost: note: " << n << "\n";
  // The job copy: the job is on the printer whatever becomes of it.
  std::string copyProblem;
  if (!o.output.empty())
    if (int code = CopyJob(o.output, lastJob, &copyProblem, err); code != kGoOn) return code;
  // The jobs are printed: their spool files go, unless the printer keeps
  // printed documents.
  for (DWORD id : RunJobs(lastJob)) pk::spooler::RemovePrintedJobFile(id);
  size_t problems = log.failures().size() + log.warnings().size() + (copyProblem.empty() ? 0 : 1);
  if (!o.quiet)
    err << "gdihost: "
        << SummaryLine(outcome, played.pagesSent, FaxLeavesPagesOut(devMode, faxPrinter), name, printerName, problems)
        << "\n";
  return problems ? kExitPrintedWithProblems : kExitPrinted;
}

int RunHostMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return RunHost(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
  } catch (const std::exception& e) {
    std::cerr << "gdihost: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "gdihost: unexpected failure\n";
  }
  return kExitJobFailed;
}

}  // namespace pkhost
