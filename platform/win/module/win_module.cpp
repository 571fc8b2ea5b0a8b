// Module loading (see win_module.h). A module record is the HMODULE; records
// are found again through a list under the loader lock, which is held while
// an entry runs (an entry may load further modules).
#include "platform/win/module/win_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/machine/machine_root.h"
#include "platform/win/text/name_text.h"
#include "platform/win/base/win_error.h"
#include "platform/win/files/win_file.h"
#include "platform/win/module/win_module_internal.h"
#include "platform/win/files/win_path.h"

namespace {

// The bytes of a resource-only module's file and the resources they list.
struct ResourceFile {
  std::unique_ptr<unsigned char[]> bytes;
  size_t size = 0;
  std::vector<pk::LoadedResource> resources;
};

struct Module {
  std::u16string windowsPath;
  std::string hostPath;  // empty for a provider
  void* dl = nullptr;
  std::shared_ptr<const ResourceFile> file;  // a resource-only module's
  std::vector<pk::LoadedResource> resources;
  const PkModuleExport* exports = nullptr;
  size_t exportCount = 0;
  int refs = 0;
  bool attached = false;  // the entry saw process attach
};

struct Provider {
  std::u16string name;
  const PkModuleExport* exports;
  size_t count;
};

std::recursive_mutex& LoaderLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}
std::vector<Module*>& Modules() {
  static auto* v = new std::vector<Module*>;
  return *v;
}
std::map<std::u16string, Provider>& Providers() {  // by folded name
  static auto* m = new std::map<std::u16string, Provider>;
  return *m;
}

Module* Find(HMODULE h) {
  for (Module* m : Modules())
    if (reinterpret_cast<HMODULE>(m) == h) return m;
  return nullptr;
}

HMODULE Fail(DWORD e) {
  SetLastError(e);
  return nullptr;
}

// Adds ".dll" to a last component without extension (a final "." means none).
std::u16string WithExtension(std::u16string name) {
  size_t sep = name.find_last_of(u"\\/");
  size_t base = sep == std::u16string::npos ? 0 : sep + 1;
  size_t dot = name.find(u'.', base);
  if (dot == std::u16string::npos) name += u".dll";
  else if (dot == name.size() - 1) name.pop_back();
  return name;
}

bool ReadHead(const std::string& host, unsigned char* head, size_t n) {
  std::ifstream in(host, std::ios::binary);
  return in.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(n)) &&
         in.gcount() == static_cast<std::streamsize>(n);
}

bool IsFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsResourceFile(const std::string& host) {
  unsigned char head[sizeof pk::resources::kMagic];
  return ReadHead(host, head, sizeof head) && pk::resources::HasMagic(head, sizeof head);
}

// Lists the resources of a table; false for a damaged one.
bool ListResources(std::vector<pk::LoadedResource>* to, const unsigned char* table, size_t size) {
  std::vector<pk::resources::Entry> entries;
  if (!pk::resources::ParseTable(table, size, &entries)) return false;
  for (const auto& e : entries) to->push_back({e.type, e.id, table + e.offset, e.size});
  return true;
}

// Where a module name led: its Windows path, the host file loaded and whether
// that is a resource table, or that there is no such module. Finding it walks
// folders whose entries are not spelled as named, so the answer is kept while
// the host file, the file named and every folder on the way (down to the
// first one missing) stay as they were (device, inode, size, modification and
// change times, the last change two seconds or more before the walk): a file
// or folder added, removed, renamed or rewritten since makes the walk run
// again.
struct Resolution {
  struct Seen {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    timespec ctime;
  };
  std::u16string windowsPath;
  std::string file;
  bool resource = false;
  bool found = false;
  std::vector<Seen> seen;
};

constexpr size_t kResolutionsKept = 64;

std::map<std::string, Resolution>& Resolutions() {  // by root and name; under the loader lock
  static auto* m = new std::map<std::string, Resolution>;
  return *m;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool StillSame(const Resolution::Seen& s) {
  struct stat st;
  return stat(s.path.c_str(), &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino && st.st_size == s.size &&
         SameTime(st.st_mtim, s.mtime) && SameTime(st.st_ctim, s.ctime);
}

// Records the path as it is now; false when it changed too recently to be
// trusted unchanged later. A missing path is not recorded: the folder above
// it is.
bool Record(const std::string& path, const timespec& now, Resolution* r, bool* missing = nullptr) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (missing) *missing = true;
    return missing != nullptr;
  }
  if (now.tv_sec - st.st_mtim.tv_sec < 2 || now.tv_sec - st.st_ctim.tv_sec < 2) return false;
  r->seen.push_back({path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim});
  return true;
}

// Keeps a resolution of an absolute name whose files and folders all lie
// inside the machine root.
void Keep(const std::string& key, const std::string& root, const std::string& host, Resolution r) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (host.size() <= root.size() + 1 || host.compare(0, root.size() + 1, root + "/") != 0) return;
  bool missing = false;
  for (size_t sep = host.find('/', root.size() + 1); sep != std::string::npos && !missing;
       sep = host.find('/', sep + 1))
    if (!Record(host.substr(0, sep), now, &r, &missing)) return;
  if (!missing && !Record(host, now, &r, &missing)) return;
  if (r.found && r.file != host && !Record(r.file, now, &r)) return;
  auto& all = Resolutions();
  if (all.size() >= kResolutionsKept) all.clear();
  all[key] = std::move(r);
}

// A resource file is read once and its bytes shared by the loads that follow
// (a library loads its resource module again each time its last user freed
// it) while the file stays the one read: same device, inode, size,
// modification and change times. Only bytes of a file last changed two seconds
// or more before it was read are kept: a change within the clock's resolution
// of the read could leave the times as they were.
struct KeptFile {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime;
  timespec ctime;
  std::shared_ptr<const ResourceFile> file;
};

constexpr size_t kFilesKept = 8;

std::map<std::string, KeptFile>& KeptFiles() {  // by host path; under the loader lock
  static auto* m = new std::map<std::string, KeptFile>;
  return *m;
}

bool SameFile(const struct stat& st, const KeptFile& k) {
  return st.st_dev == k.dev && st.st_ino == k.ino && st.st_size == k.size && SameTime(st.st_mtim, k.mtime) &&
         SameTime(st.st_ctim, k.ctime);
}

// Reads `fd` whole into `file` (of `size` bytes); false when it ends early.
bool ReadWhole(int fd, ResourceFile* file, size_t size) {
  file->bytes = std::make_unique_for_overwrite<unsigned char[]>(size ? size : 1);
  file->size = size;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, file->bytes.get() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The bytes and resources of a resource-only module's file; 0, else the
// error of a file that cannot be read or holds no sound table.
DWORD ReadResourceFile(const std::string& path, std::shared_ptr<const ResourceFile>* out) {
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  } f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat before {};
  if (f.fd < 0 || fstat(f.fd, &before) != 0 || !S_ISREG(before.st_mode) || before.st_size < 0) return ERROR_BAD_FORMAT;
  auto& kept = KeptFiles();
  if (auto it = kept.find(path); it != kept.end()) {
    if (SameFile(before, it->second)) {
      *out = it->second.file;
      return 0;
    }
    kept.erase(it);
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  auto file = std::make_shared<ResourceFile>();
  struct stat after {};
  if (!ReadWhole(f.fd, file.get(), size_t(before.st_size)) ||
      !ListResources(&file->resources, file->bytes.get(), file->size))
    return ERROR_BAD_FORMAT;
  const KeptFile read{before.st_dev, before.st_ino, before.st_size, before.st_mtim, before.st_ctim, file};
  if (fstat(f.fd, &after) == 0 && SameFile(after, read) && now.tv_sec - before.st_mtim.tv_sec >= 2 &&
      now.tv_sec - before.st_ctim.tv_sec >= 2) {
    if (kept.size() >= kFilesKept) kept.clear();
    kept.emplace(path, read);
  }
  *out = std::move(file);
  return 0;
}

PkDllEntry EntryOf(Module* m) {
  if (!m->dl) return nullptr;
  void* p = dlsym(m->dl, "DllMain");
  if (!p) p = dlsym(m->dl, "DllInitialize");
  return reinterpret_cast<PkDllEntry>(p);
}

HMODULE Load(const std::u16string& requested, DWORD flags) {
  std::u16string name = WithExtension(requested);
  bool bare = name.find_first_of(u"\\/:") == std::u16string::npos;
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  if (bare) {
    std::u16string key = pk::FoldName(name);
    auto p = Providers().find(key);
    if (p != Providers().end()) {
      for (Module* m : Modules())
        if (m->hostPath.empty() && pk::FoldName(m->windowsPath).ends_with(u"\\" + key)) {
          ++m->refs;
          return reinterpret_cast<HMODULE>(m);
        }
      auto* m = new Module;
      m->windowsPath = u"C:\\Windows\\System32\\" + p->second.name;
      m->exports = p->second.exports;
      m->exportCount = p->second.count;
      m->refs = 1;
      Modules().push_back(m);
      return reinterpret_cast<HMODULE>(m);
    }
    name = u"C:\\Windows\\System32\\" + name;
  }
  std::u16string windowsPath;
  std::string file;
  bool resource = false;
  // Only names from a drive's root: a relative one depends on the current folder.
  const bool absolute = name.size() >= 3 && name[1] == u':' && (name[2] == u'\\' || name[2] == u'/');
  const std::string root = absolute ? PkMachineRoot() : std::string();
  const std::string key = root + '\0' + pk::Utf16ToUtf8(name);
  auto kept = absolute ? Resolutions().find(key) : Resolutions().end();
  if (kept != Resolutions().end()) {
    for (const Resolution::Seen& s : kept->second.seen)
      if (!StillSame(s)) {
        Resolutions().erase(kept);
        kept = Resolutions().end();
        break;
      }
  }
  if (kept != Resolutions().end()) {
    windowsPath = kept->second.windowsPath;
    file = kept->second.file;
    resource = kept->second.resource;
    if (!kept->second.found) return Fail(ERROR_MOD_NOT_FOUND);
  } else {
    std::string host;
    DWORD e = PkResolveWindowsPath(name.c_str(), &windowsPath, &host);
    if (e) return Fail(e == ERROR_INVALID_NAME ? e : ERROR_MOD_NOT_FOUND);

    // Which host file: the named file when it is a resource table, else "X.so"
    // beside "X.dll", else the named file itself.
    if (IsFile(host) && IsResourceFile(host)) {
      file = host;
      resource = true;
    } else {
      size_t dot = windowsPath.rfind(u'.');
      size_t sep = windowsPath.rfind(u'\\');
      std::u16string soName =
          (dot != std::u16string::npos && dot > sep ? windowsPath.substr(0, dot) : windowsPath) + u".so";
      std::string so;
      if (PkResolveWindowsPath(soName.c_str(), nullptr, &so) == 0 && IsFile(so)) file = so;
      else if (IsFile(host)) file = host;
    }
    if (absolute) {
      Resolution r;
      r.windowsPath = windowsPath;
      r.file = file;
      r.resource = resource;
      r.found = !file.empty();
      Keep(key, root, host, std::move(r));
    }
    if (file.empty()) return Fail(ERROR_MOD_NOT_FOUND);
  }

  for (Module* m : Modules())
    if (m->hostPath == file) {
      ++m->refs;
      return reinterpret_cast<HMODULE>(m);
    }

  auto m = std::make_unique<Module>();
  m->windowsPath = windowsPath;
  m->hostPath = file;
  if (resource) {
    if (DWORD e = ReadResourceFile(file, &m->file)) return Fail(e);
    m->resources = m->file->resources;
  } else {
    m->dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->dl) return Fail(ERROR_BAD_EXE_FORMAT);
    using TableFn = const unsigned char* (*)(size_t*);
    if (auto fn = reinterpret_cast<TableFn>(dlsym(m->dl, pk::resources::kTableSymbol))) {
      size_t size = 0;
      const unsigned char* table = fn(&size);
      ListResources(&m->resources, table, size);
    }
  }
  m->refs = 1;
  Module* raw = m.release();
  Modules().push_back(raw);
  HMODULE h = reinterpret_cast<HMODULE>(raw);
  PkDllEntry entry = (flags & (DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE)) ? nullptr : EntryOf(raw);
  if (entry) {
    raw->attached = true;
    if (!entry(h, DLL_PROCESS_ATTACH, nullptr)) {
      std::erase(Modules(), raw);
      dlclose(raw->dl);
      delete raw;
      return Fail(ERROR_DLL_INIT_FAILED);
    }
  }
  return h;
}

}  // namespace

namespace pk {

bool ModuleResources(HMODULE module, const std::vector<LoadedResource>** entries) {
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  if (!module) {
    // The null module is the program: its own table, when it exports one.
    static Module* program = [] {
      auto* p = new Module;
      using TableFn = const unsigned char* (*)(size_t*);
      void* self = dlopen(nullptr, RTLD_NOW);
      if (auto fn = self ? reinterpret_cast<TableFn>(dlsym(self, pk::resources::kTableSymbol)) : nullptr) {
        size_t size = 0;
        const unsigned char* table = fn(&size);
        ListResources(&p->resources, table, size);
      }
      return p;
    }();
    *entries = &program->resources;
    return true;
  }
  Module* m = Find(module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *entries = &m->resources;
  return true;
}

}  // namespace pk

void PkRegisterModuleProvider(LPCWSTR name, const PkModuleExport* exports, size_t count) {
  if (!name) return;
  std::u16string n = WithExtension(std::u16string(pk::WideView(name)));
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  Providers()[pk::FoldName(n)] = Provider{n, exports, count};
}

extern "C" {

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE, DWORD dwFlags) {
  if (!lpLibFileName || !*lpLibFileName) return Fail(ERROR_INVALID_PARAMETER);
  return Load(std::u16string(pk::WideView(lpLibFileName)), dwFlags);
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName) return Fail(ERROR_INVALID_PARAMETER);
  return LoadLibraryExW(pk::AnsiToWide(lpLibFileName).c_str(), nullptr, 0);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  Module* m = Find(hModule);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Names only: ordinals (values below 0x10000) are not kept.
  if (!lpProcName || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC proc = nullptr;
  if (m->dl) {
    proc = reinterpret_cast<FARPROC>(dlsym(m->dl, lpProcName));
  } else {
    for (size_t i = 0; i < m->exportCount; ++i)
      if (std::strcmp(m->exports[i].name, lpProcName) == 0) proc = m->exports[i].proc;
  }
  if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

BOOL FreeLibrary(HMODULE hLibModule) {
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  Module* m = Find(hLibModule);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--m->refs > 0) return TRUE;
  if (m->attached)
    if (PkDllEntry entry = EntryOf(m)) entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
  std::erase(Modules(), m);
  if (m->dl) dlclose(m->dl);
  delete m;
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path;
  if (!hModule) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string host(exe, n > 0 ? static_cast<size_t>(n) : 0);
    if (!PkWindowsPathFromHost(host, &path))
      path = u"C:\\Windows\\System32\\" + pk::Utf8ToUtf16(host.substr(host.rfind('/') + 1));
  } else {
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    Module* m = Find(hModule);
    if (!m) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = m->windowsPath;
  }
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= nSize) {
    std::copy(path.begin(), path.begin() + (nSize - 1), lpFilename);
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::copy(path.begin(), path.end(), lpFilename);
  lpFilename[path.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

}  // extern "C"
