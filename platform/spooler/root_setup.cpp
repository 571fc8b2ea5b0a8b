// Set-up of a fresh machine root: the driver folder filled with the
// deliverables of the build and the default printer that uses them.
#include <dlfcn.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/spooler/driver_events.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/machine/machine_root.h"
#include "platform/win/text/name_text.h"
#include "platform/win/files/win_path.h"

namespace pk::spooler {
namespace {

namespace fs = std::filesystem;

// What the driver folder gets, in this order. Later parts of the system add
// their deliverables here.
const std::vector<std::string> kDriverFiles = {
    "Pelkran.so",  "Sumbrel.so", "Tarquen.vbn", "*.vbn", "Movrane.so", "Velmora.so",
    "Orvcolor.so", "*.CLX",      "Lindvar",     "*.DDD", "*.ddd",      "Orvcomp.so",
};

// The default printer's data file when the driver folder holds it; else the
// first device description file (extension DDD) there by name.
const char kDefaultModelFile[] = "ORVPK100.DDD";

// Colour profiles of the build go to the machine's colour folder.
const char16_t kColorFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\color\\";
const char kProfilePattern[] = "*.icm";

std::mutex gSourceMutex;
std::string gSourceOverride;

// Tests set the source folder; the seam reset forgets it.
void ForgetSourceOverride() {
  std::lock_guard<std::mutex> lock(gSourceMutex);
  gSourceOverride.clear();
}
const pk::seams::ResetHook gHook(&ForgetSourceOverride);

std::string LibraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&DriverSourceFolder), &info) || !info.dli_fname) return std::string();
  std::error_code ec;
  fs::path p = fs::canonical(info.dli_fname, ec);
  return ec ? std::string() : p.parent_path().string();
}

bool HasDddExtension(const std::string& name) {
  return name.size() > 4 && pk::NamesEqual(pk::Utf8ToUtf16(name.substr(name.size() - 4)), u".DDD");
}

// The files of `source` that the driver folder takes, in list order.
std::vector<std::string> SourceDriverFiles(const std::string& source) {
  std::error_code ec;
  std::vector<std::string> present, listed;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) present.push_back(it->path().filename().string());
  std::sort(present.begin(), present.end());
  for (const std::string& pattern : kDriverFiles)
    for (const std::string& name : present)
      if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0 &&
          std::find(listed.begin(), listed.end(), name) == listed.end())
        listed.push_back(name);
  return listed;
}

// The programs and libraries among them: what the driver folder links.
const char* const kLinkedFiles[] = {"*.so", "Lindvar"};

bool IsLinkedFile(const std::string& name) {
  for (const char* pattern : kLinkedFiles)
    if (fnmatch(pattern, name.c_str(), 0) == 0) return true;
  return false;
}

// Places `from` at `to` (replacing what is there): a link when `link` and the
// file system allows one, else a copy that keeps the source's time, so that
// a later run tells it unchanged without reading it (a time that could not
// be kept only costs that run a reading). A copy that failed (a full disk)
// leaves no part of the file.
bool PlaceDriverFile(const fs::path& from, const fs::path& to, bool link) {
  std::error_code ec;
  fs::remove(to, ec);
  if (link) {
    fs::create_hard_link(from, to, ec);
    if (!ec) return true;
  }
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::error_code gone;
    fs::remove(to, gone);
    return false;
  }
  std::error_code timeError;
  fs::last_write_time(to, fs::last_write_time(from, timeError), timeError);
  return true;
}

// Places the listed files of `source` into `target`; answers the names
// placed, in list order. The programs and libraries (a hundred megabytes and
// more for each root) are links to the source's files where the two folders
// share a file system, else copies: nothing writes into one in place (a
// process that has it loaded would fault), the linker writes a rebuilt one
// as a new file, and a root's file that is replaced (an upgrade, a stand-in)
// is removed first, so the source's file stays as it was. Their owner and
// mode are the source's too: a change to them reaches the build's file.
// Every other file is a copy of the root's own: a tool that rewrites a
// root's file in place (dddwrite into its model) must not reach the build's
// file or another root's. `whole` tells whether every file was placed.
std::vector<std::string> FillDriverFolder(const std::string& source, const std::string& target, bool* whole) {
  std::vector<std::string> placed;
  *whole = true;
  for (const std::string& name : SourceDriverFiles(source)) {
    if (PlaceDriverFile(fs::path(source) / name, fs::path(target) / name, IsLinkedFile(name))) placed.push_back(name);
    else *whole = false;
  }
  return placed;
}

// Whether the installed file holds the source's bytes: one file linked
// twice, or a copy of the same size whose time is the source's (each copy
// keeps it) when `check` allows that, else a copy compared byte for byte (a
// copy damaged in place keeps its size and may keep its time).
bool SameBytes(const fs::path& a, const fs::path& b, DriverFileCheck check) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  const uintmax_t size = fs::file_size(a, ec);
  if (ec || fs::file_size(b, ec) != size || ec) return false;
  if (check == DriverFileCheck::kSizeAndTime) {
    std::error_code ta, tb;
    const fs::file_time_type timeA = fs::last_write_time(a, ta), timeB = fs::last_write_time(b, tb);
    if (!ta && !tb && timeA == timeB) return true;
  }
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (fa && fb) {
    fa.read(ba.data(), std::streamsize(ba.size()));
    fb.read(bb.data(), std::streamsize(bb.size()));
    if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), size_t(fa.gcount())) != 0) return false;
  }
  return !fa.bad() && !fb.bad();
}

// Copies the source folder's colour profiles into the colour folder: false
// when one could not be copied (it leaves no part of itself).
bool PlaceColorProfiles(const std::string& source) {
  std::string colorHost;
  if (PkResolveWindowsPath(kColorFolder, nullptr, &colorHost) != 0) return false;
  std::error_code ec;
  fs::create_directories(colorHost, ec);
  bool whole = true;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!it->is_regular_file(ec) || fnmatch(kProfilePattern, name.c_str(), FNM_CASEFOLD) != 0) continue;
    std::error_code copyError;
    fs::copy_file(it->path(), fs::path(colorHost) / name, fs::copy_options::overwrite_existing, copyError);
    if (copyError) {
      fs::remove(fs::path(colorHost) / name, copyError);
      whole = false;
    }
  }
  return whole;
}

// The default printer gets its driver's set-up as an added printer does, once
// every other step has made the machine usable.
// (What the driver says of its set-up is its own: the step is done.)
bool InitializeDefaultPrinter(const std::string&) {
  CallPrinterEvent(PK_DEFAULT_PRINTER_NAME, PRINTER_EVENT_INITIALIZE);
  return true;
}

// Done when every driver file and profile is in place and the machine has a
// printer.
bool SetUpSpooler(const std::string&) {
  std::string driverHost, spoolHost;
  if (PkResolveWindowsPath(PK_DRIVER_FOLDER, nullptr, &driverHost) != 0 ||
      PkResolveWindowsPath(PK_SPOOL_FOLDER, nullptr, &spoolHost) != 0)
    return false;
  std::error_code ec;
  fs::create_directories(driverHost, ec);
  fs::create_directories(spoolHost, ec);
  bool whole = false;
  std::vector<std::string> placed = FillDriverFolder(DriverSourceFolder(), driverHost, &whole);
  whole = PlaceColorProfiles(DriverSourceFolder()) && whole;

  std::string model = kDefaultModelFile;
  if (model.empty() || std::find(placed.begin(), placed.end(), model) == placed.end()) {
    std::vector<std::string> models;
    for (const auto& name : placed)
      if (HasDddExtension(name)) models.push_back(name);
    std::sort(models.begin(), models.end());
    model = models.empty() ? kDefaultModelFile : models.front();
  }

  const std::u16string folder = PK_DRIVER_FOLDER;
  PrinterRow row;
  row.name = PK_DEFAULT_PRINTER_NAME;
  row.port = PK_DEFAULT_PORT_NAME;
  row.driverName = PK_DEFAULT_DRIVER_NAME;
  row.environment = PK_SPOOLER_ENVIRONMENT;
  row.driverVersion = 3;
  row.driverPath = folder + u"Pelkran.dll";
  row.configFile = folder + u"Sumbrel.dll";
  row.dataFile = model.empty() ? std::u16string() : folder + pk::Utf8ToUtf16(model);
  for (const auto& name : placed) row.dependentFiles.push_back(folder + pk::Utf8ToUtf16(name));
  row.datatype = u"RAW";
  row.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT;
  row.devmode = DefaultDevMode(row.name);
  PkMachineDbTransaction tx(true);
  if (!tx.ok()) return false;
  bool printer = !LoadPrinters(tx.db()).empty();
  if (!printer) printer = InsertPrinter(tx.db(), row) == ERROR_SUCCESS && tx.commit();
  if (!printer || !whole) return false;
  // Registered now, it runs after every step registered at start-up.
  PkAddRootSetupStep("printer-events", InitializeDefaultPrinter);
  return true;
}

struct Registration {
  Registration() { PkAddRootSetupStep("spooler", SetUpSpooler); }
} gRegistration;

}  // namespace

const std::vector<std::string>& DriverFileList() { return kDriverFiles; }

std::string DriverSourceFolder() {
  {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    if (!gSourceOverride.empty()) return gSourceOverride;
  }
  const char* env = getenv(PK_DRIVER_SOURCE_ENV);
  if (env && *env) return env;
  return LibraryFolder();
}

void SetDriverSourceFolder(const std::string& hostFolder) {
  std::lock_guard<std::mutex> lock(gSourceMutex);
  gSourceOverride = hostFolder;
}

std::vector<std::string> StaleDriverFiles(DriverFileCheck check) {
  std::string driverHost;
  if (PkResolveWindowsPath(PK_DRIVER_FOLDER, nullptr, &driverHost) != 0) return {};
  const std::string source = DriverSourceFolder();
  std::vector<std::string> stale;
  for (const std::string& name : SourceDriverFiles(source))
    if (!SameBytes(fs::path(source) / name, fs::path(driverHost) / name, check)) stale.push_back(name);
  return stale;
}

std::string StaleDriverFilesWarning() {
  const std::vector<std::string> stale = StaleDriverFiles(DriverFileCheck::kSizeAndTime);
  if (stale.empty()) return std::string();
  std::string names;
  for (const std::string& name : stale) names += (names.empty() ? "" : ", ") + name;
  const std::string root = PkMachineRootNoSetup();
  const bool one = stale.size() == 1;
  return std::string(one ? "the driver file " : "the driver files ") + names + " of the machine root " + root +
         (one ? " is" : " are") + " not this build's: spoolctl --root '" + root + "' upgrade-driver installs " +
         (one ? "it" : "them");
}

std::vector<std::string> InstallDriverFiles() {
  std::string driverHost;
  if (PkResolveWindowsPath(PK_DRIVER_FOLDER, nullptr, &driverHost) != 0) return {};
  std::error_code ec;
  fs::create_directories(driverHost, ec);
  const std::string source = DriverSourceFolder();
  bool whole = false;
  std::vector<std::string> placed = FillDriverFolder(source, driverHost, &whole);
  PlaceColorProfiles(source);
  return placed;
}

}  // namespace pk::spooler
