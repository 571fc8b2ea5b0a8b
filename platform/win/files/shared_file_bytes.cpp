// Whole-file contents kept per process and shared by their readers (see
// shared_file_bytes.h).
#include "platform/win/files/shared_file_bytes.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/win/base/win_error.h"
#include "platform/win/files/win_file.h"
#include "platform/win/files/win_file_object.h"
#include "platform/win/files/win_path.h"

namespace {

// Files read and unchanged since, kept while no reader holds them: enough
// for a printer's description files and a few more.
constexpr size_t kIdleKept = 8;

struct Bytes {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  std::unique_ptr<BYTE[]> data;
  unsigned users = 0;
  // May be handed to the next reader of the same unchanged file; false for a
  // read that is not kept (a file changed too recently, or replaced since).
  bool reusable = false;
  unsigned long long lastUse = 0;
  // Blocks derived from the bytes by their readers, by tag.
  std::vector<std::pair<unsigned, std::unique_ptr<BYTE[]>>> derived;
};

struct Cache {
  std::mutex mutex;
  std::vector<std::unique_ptr<Bytes>> all;
  unsigned long long clock = 0;
};

Cache& TheCache() {
  static Cache* cache = new Cache;
  return *cache;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool SameFile(const Bytes& b, const struct stat& st) {
  return b.dev == st.st_dev && b.ino == st.st_ino && b.size == st.st_size && SameTime(b.mtime, st.st_mtim) &&
         SameTime(b.ctime, st.st_ctim);
}

// Drops the entries no reader holds that cannot be handed out again, and the
// least recently used reusable ones past the limit. Under the cache's lock.
void Trim(Cache& c) {
  size_t idle = 0;
  for (const auto& b : c.all)
    if (b->users == 0 && b->reusable) ++idle;
  while (idle > kIdleKept) {
    size_t oldest = c.all.size();
    for (size_t k = 0; k < c.all.size(); ++k)
      if (c.all[k]->users == 0 && c.all[k]->reusable &&
          (oldest == c.all.size() || c.all[k]->lastUse < c.all[oldest]->lastUse))
        oldest = k;
    c.all.erase(c.all.begin() + static_cast<std::ptrdiff_t>(oldest));
    --idle;
  }
  for (size_t k = c.all.size(); k-- > 0;)
    if (c.all[k]->users == 0 && !c.all[k]->reusable) c.all.erase(c.all.begin() + static_cast<std::ptrdiff_t>(k));
}

// Reads `size` bytes from offset 0; false with the error on a read error or a
// file shorter than that.
bool ReadWhole(int fd, BYTE* data, off_t size, DWORD* error) {
  off_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, data + done, static_cast<size_t>(size - done), done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = pk::ErrnoToError(errno);
      return false;
    }
    if (n == 0) {
      *error = ERROR_HANDLE_EOF;
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

const BYTE* PkShareFileBytes(HANDLE file, DWORD* size, DWORD* error) {
  DWORD ignored = 0;
  if (!error) error = &ignored;
  if (size) *size = 0;
  auto f = pk::LookupFile(file);
  if (!f) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (!(f->access() & GENERIC_READ)) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  struct stat st;
  if (fstat(f->fd(), &st) != 0) {
    *error = pk::ErrnoToError(errno);
    return nullptr;
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFEull) {
    *error = ERROR_FILE_TOO_LARGE;
    return nullptr;
  }
  Cache& c = TheCache();
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto& b : c.all)
      if (b->reusable && SameFile(*b, st)) {
        ++b->users;
        b->lastUse = ++c.clock;
        if (size) *size = static_cast<DWORD>(b->size);
        return b->data.get();
      }
  }

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  auto fresh = std::make_unique<Bytes>();
  fresh->data.reset(new (std::nothrow) BYTE[st.st_size > 0 ? static_cast<size_t>(st.st_size) : 1]);
  if (!fresh->data) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  if (!ReadWhole(f->fd(), fresh->data.get(), st.st_size, error)) return nullptr;
  fresh->dev = st.st_dev;
  fresh->ino = st.st_ino;
  fresh->size = st.st_size;
  fresh->mtime = st.st_mtim;
  fresh->ctime = st.st_ctim;
  fresh->users = 1;
  // Kept for the next reader only when the file did not change while it was
  // read and its last change lies clearly before the read.
  struct stat after;
  fresh->reusable = S_ISREG(st.st_mode) && fstat(f->fd(), &after) == 0 && SameFile(*fresh, after) &&
                    now.tv_sec - st.st_ctim.tv_sec >= 2 && now.tv_sec - st.st_mtim.tv_sec >= 2;
  const BYTE* data = fresh->data.get();
  if (size) *size = static_cast<DWORD>(st.st_size);
  std::lock_guard<std::mutex> lock(c.mutex);
  fresh->lastUse = ++c.clock;
  if (fresh->reusable)
    // Another reader of the same file may have kept its read meanwhile.
    for (auto& b : c.all)
      if (b->reusable && SameFile(*b, st)) fresh->reusable = false;
  c.all.push_back(std::move(fresh));
  return data;
}

void PkReleaseFileBytes(const BYTE* bytes) {
  if (!bytes) return;
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (auto& b : c.all)
    if (b->data.get() == bytes && b->users > 0) {
      --b->users;
      break;
    }
  Trim(c);
}

const void* PkFileBytesDerived(const BYTE* bytes, unsigned tag, size_t blockSize,
                               bool (*fill)(void* block, void* context), void* context) {
  if (!bytes || !fill) return nullptr;
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (auto& b : c.all) {
    if (b->data.get() != bytes || b->users == 0) continue;
    for (const auto& [kept, block] : b->derived)
      if (kept == tag) return block.get();
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[blockSize ? blockSize : 1]);
    if (!block || !fill(block.get(), context)) return nullptr;
    b->derived.emplace_back(tag, std::move(block));
    return b->derived.back().second.get();
  }
  return nullptr;
}

bool PkHostFileVersion(const std::string& hostPath, PkFileVersion* version) {
  struct stat st;
  if (!version || ::stat(hostPath.c_str(), &st) != 0) return false;
  version->device = st.st_dev;
  version->inode = st.st_ino;
  version->size = st.st_size;
  version->modified = st.st_mtim.tv_sec;
  version->modifiedNs = st.st_mtim.tv_nsec;
  version->changed = st.st_ctim.tv_sec;
  version->changedNs = st.st_ctim.tv_nsec;
  return true;
}

bool PkFileVersionAt(LPCWSTR path, std::string* hostPath, PkFileVersion* version) {
  std::string host;
  if (!path || PkResolveWindowsPath(path, nullptr, &host) != 0 || !PkHostFileVersion(host, version)) return false;
  if (hostPath) *hostPath = std::move(host);
  return true;
}

bool PkHostContentDigest(const std::string& hostPath, unsigned long long* digest) {
  if (!digest) return false;
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = opendir(hostPath.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) names.emplace_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& n : names) all.append(n).push_back('/');
    *digest = PkBytesDigest(reinterpret_cast<const BYTE*>(all.data()), all.size());
    return true;
  }
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  PkDigest contents;
  BYTE buffer[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    contents.Add(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  *digest = contents.Value();
  return ok;
}
