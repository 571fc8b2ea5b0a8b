// Loading the device description files and the reader over their copies.
#include "settings/model/device_model.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/win/files/shared_file_bytes.h"
#include "settings/model/model_check.h"
#include "settings/model/model_queries.h"
#include "settings/model/model_records.h"

namespace {

// Format level of the primary in the last load that succeeded, one value for the whole process. A
// failed load leaves the earlier level standing.
DWORD g_lastModelLevel = 0;

constexpr DWORD kPathChars = 264;        // the secondary's path buffer, terminator included
constexpr DWORD kModulePathChars = 520;  // driver folder + module name, terminator included
constexpr DWORD kDriverFolderChars = 519;
constexpr WORD kLocalTextBytes = 512;  // stored texts shorter than this are decoded without a block

// Allocates one character more than asked for, and the block is zeroed, so the text is terminated
// already and callers copy only the characters. Zero characters give a valid empty text. The
// caller releases it with GlobalFree.
WCHAR* NewWide(size_t characters) { return static_cast<WCHAR*>(GlobalAlloc(GPTR, (characters + 1) * sizeof(WCHAR))); }

size_t WideLength(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// A narrow text in the ANSI code page (at most `size` bytes, NUL-terminated
// within them or not) as a new wide text; its byte count in *byteCount.
ModelStatus NarrowToWide(const BYTE* bytes, size_t size, WCHAR** text, WORD* byteCount) {
  size_t n = 0;
  while (n < size && bytes[n]) ++n;
  // An empty text skips both conversion calls, because MultiByteToWideChar treats a source length
  // of 0 as an error; it still yields an allocated empty text.
  int chars = 0;
  if (n > 0) {
    chars = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(n), nullptr, 0);
    if (chars <= 0) return 4;
  }
  WCHAR* w = NewWide(static_cast<size_t>(chars));
  if (!w) return 4;
  if (n > 0 &&
      MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(n), w, chars) != chars) {
    GlobalFree(w);
    return 4;
  }
  *text = w;
  // The count is in bytes and includes the terminator: 5 characters give 12.
  if (byteCount) *byteCount = static_cast<WORD>(chars * 2 + 2);
  return 0;
}

// Tells whether `n` more bytes can be read at the position. The position is checked against the
// size first, so the subtraction cannot go below zero, and no sum is formed that could wrap. With
// n = 0 a position at the very end still passes.
bool Has(const ModelFile* file, DWORD n) {
  return file && file->data && file->position <= file->size && n <= file->size - file->position;
}

// The host path of the binary that holds this code, found once: every model
// text of a string module asks for the driver folder.
const std::string& OwnBinaryHostPath() {
  // The address of a function in this binary lets dladdr name the file that contains it. A failure
  // is kept as an empty path and not tried again. The text from realpath belongs to this code and
  // is freed after it is copied.
  static const std::string path = [] {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&GetModelDriverFolder), &info) || !info.dli_fname) return std::string();
    char* real = realpath(info.dli_fname, nullptr);
    if (!real) return std::string();
    std::string found(real);
    free(real);
    return found;
  }();
  return path;
}

// Loads a module of the model from the driver folder with the loader flags
// the model's modules are loaded with.
HMODULE LoadDriverFolderModule(const WCHAR* name) {
  WCHAR path[kModulePathChars];
  if (!GetModelDriverFolder(path, kDriverFolderChars + 1)) return nullptr;
  size_t folder = WideLength(path);
  size_t n = WideLength(name);
  // The folder already ends with its separator, so the name is appended directly. The extra 1 is
  // the terminator, which the loop below copies along with the name.
  if (n == 0 || folder + n + 1 > kModulePathChars) return nullptr;
  for (size_t k = 0; k <= n; ++k) path[folder + k] = name[k];
  // DONT_RESOLVE_DLL_REFERENCES maps the module without running its entry point or loading its
  // imports. That is enough for reading string resources, the one use made of these modules here.
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH | DONT_RESOLVE_DLL_REFERENCES);
}

// LoadStringW into a buffer of 1024 characters, as a new text.
ModelStatus LoadModelString(HMODULE module, UINT id, WCHAR** text, WORD* byteCount) {
  WCHAR buffer[kModelStringChars];
  int n = LoadStringW(module, id, buffer, kModelStringChars);
  // A missing string id gives length 0 and thus an empty text with status 0 and a byte count of 2,
  // not an error. A string longer than the buffer arrives cut to fit.
  if (n < 0) n = 0;
  WCHAR* w = NewWide(static_cast<size_t>(n));
  if (!w) return 4;
  for (int k = 0; k < n; ++k) w[k] = buffer[k];
  *text = w;
  *byteCount = static_cast<WORD>(n * 2 + 2);
  return 0;
}

}  // namespace

DWORD GetLastModelLevel() { return g_lastModelLevel; }

namespace {
std::u16string& ServedDriverFolder() {
  static std::u16string folder;
  return folder;
}
}  // namespace

// A null or empty folder removes the setting, and GetModelDriverFolder goes back to finding the
// folder by itself.
void SetModelDriverFolder(const WCHAR* folder) { ServedDriverFolder() = folder ? folder : u""; }

// Tries three sources in turn: the folder that was set, the Windows path of the binary holding
// this code, and the path of the running program. Everything after the last separator is then cut
// off, so the result ends with a separator. On failure the buffer is not written.
bool GetModelDriverFolder(WCHAR* buffer, DWORD characters) {
  if (!buffer || characters == 0) return false;
  // A driver library loaded from the machine root has a Windows path; a
  // program that links the model itself uses the folder it was given, or
  // its own.
  std::u16string path;
  const std::string& host = OwnBinaryHostPath();
  if (!ServedDriverFolder().empty()) {
    path = ServedDriverFolder() + u"\\";
  } else if (host.empty() || !PkWindowsPathFromHost(host, &path)) {
    WCHAR own[kModulePathChars];
    DWORD n = GetModuleFileNameW(nullptr, own, kModulePathChars);
    // A length that reaches the buffer size means the path was cut short, so it is refused.
    if (n == 0 || n >= kModulePathChars) return false;
    path.assign(own, n);
  }
  size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return false;
  path.resize(cut + 1);
  // The terminator needs a place of its own: a folder of 519 characters just fits a buffer of 520.
  if (path.size() + 1 > characters) return false;
  for (size_t k = 0; k < path.size(); ++k) buffer[k] = path[k];
  buffer[path.size()] = 0;
  return true;
}

// ---- Handles -------------------------------------------------------------------

DeviceModel* AllocDeviceModelHandle() {
  auto* model = static_cast<DeviceModel*>(GlobalAlloc(GPTR, sizeof(DeviceModel)));
  if (!model) return nullptr;
  model->primary = static_cast<ModelFile*>(GlobalAlloc(GPTR, sizeof(ModelFile)));
  model->secondary = static_cast<ModelFile*>(GlobalAlloc(GPTR, sizeof(ModelFile)));
  // The handle block is zeroed, so whichever part was not allocated is null and the free function
  // skips it.
  if (!model->primary || !model->secondary) {
    FreeDeviceModelHandle(model);
    return nullptr;
  }
  return model;
}

// Releases the handle's memory only. File bytes and modules of a loaded model must be given up
// first, as CloseDeviceModel does.
void FreeDeviceModelHandle(DeviceModel* model) {
  if (!model) return;
  if (model->primary) GlobalFree(model->primary);
  if (model->secondary) GlobalFree(model->secondary);
  GlobalFree(model);
}

WCHAR* GetModelDataFileName(HANDLE printer) {
  if (!printer) return nullptr;
  DWORD needed = 0;
  // The first call passes no buffer and is expected to fail with the size needed. Success, another
  // error or a size below the fixed structure gives no path.
  if (GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed < sizeof(DRIVER_INFO_2W))
    return nullptr;
  BYTE* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (!buffer) return nullptr;
  WCHAR* path = nullptr;
  if (GetPrinterDriverW(printer, nullptr, 2, buffer, needed, &needed)) {
    const WCHAR* dataFile = reinterpret_cast<DRIVER_INFO_2W*>(buffer)->pDataFile;
    if (dataFile) {
      // pDataFile points into `buffer`, so the path has to be copied before the buffer is freed.
      size_t n = WideLength(dataFile);
      path = NewWide(n);
      if (path) memcpy(path, dataFile, n * sizeof(WCHAR));
    }
  }
  GlobalFree(buffer);
  return path;
}

DeviceModel* OpenDeviceModel(HANDLE printer) {
  if (!printer) return nullptr;
  DeviceModel* model = AllocDeviceModelHandle();
  if (!model) return nullptr;
  WCHAR* path = GetModelDataFileName(printer);
  // Without a path the status is 1, as for a file that cannot be opened. When LoadModelFiles fails
  // it has already unloaded what it opened, so only the handle is left to free.
  ModelStatus s = path ? LoadModelFiles(path, model->primary, model->secondary) : 1;
  if (path) GlobalFree(path);
  if (s) {
    FreeDeviceModelHandle(model);
    return nullptr;
  }
  NoteModelDamage(printer, model);
  return model;
}

int CloseDeviceModel(DeviceModel* model) {
  if (!model) return 0;
  bool complete = model->primary && model->secondary;
  // The secondary first: it only borrows the primary's module.
  if (model->secondary) UnloadModelFile(model->secondary);
  if (model->primary) UnloadModelFile(model->primary);
  FreeDeviceModelHandle(model);
  // The handle is gone in either case; the result only tells whether it had both of its parts.
  return complete ? 1 : 0;
}

// ---- Loading -------------------------------------------------------------------

ModelStatus LoadModelFile(LPCWSTR path, ModelFile* file, ModelFile* link) {
  if (!path || !*path || !file) return 1;
  ForgetSettingOptionTexts(file);
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD high = 0;
  DWORD size = GetFileSize(h, &high);
  // Positions and sizes are 32-bit throughout this reader, so a file that needs the high half of
  // the size is refused, as is an empty one.
  if (size == INVALID_FILE_SIZE || high != 0 || size == 0) {
    CloseHandle(h);
    return 1;
  }
  // A model is opened many times a process: its bytes are read once and
  // shared while the file is unchanged.
  DWORD got = 0, error = 0;
  const BYTE* bytes = PkShareFileBytes(h, &got, &error);
  CloseHandle(h);
  if (!bytes) return error == ERROR_NOT_ENOUGH_MEMORY ? 4 : 1;
  // The bytes must match the size just asked for; if not, the share taken above has to be given
  // back before leaving.
  if (got != size) {
    PkReleaseFileBytes(bytes);
    return 1;
  }
  file->data = bytes;
  // This flag decides how UnloadModelFile gives the bytes back, so it must always agree with where
  // `data` came from.
  file->shared = true;
  file->size = size;
  file->position = 0;
  file->link = link;
  // The string module is loaded only when a text first needs it, in LoadModelResourceModule.
  file->module = nullptr;
  return 0;
}

ModelStatus UnloadModelFile(ModelFile* file) {
  if (!file) return 1;
  ForgetSettingOptionTexts(file);
  if (file->data && file->shared) PkReleaseFileBytes(file->data);
  else if (file->data) GlobalFree(const_cast<BYTE*>(file->data));
  // A file with a link holds its primary's module handle without owning it; freeing it here as
  // well would release the module twice.
  if (file->module && !file->link) FreeLibrary(file->module);
  // With the pointers cleared, a second unload finds nothing to release.
  file->data = nullptr;
  file->shared = false;
  file->size = 0;
  file->position = 0;
  file->module = nullptr;
  return 0;
}

ModelStatus UnloadModelFiles(ModelFile* primary, ModelFile* secondary) {
  ModelStatus s = UnloadModelFile(secondary);
  // Both files are unloaded even when the first call reports an error. Each status is 0 or 1, so
  // the combined value is 1 if either failed.
  return static_cast<ModelStatus>(s | UnloadModelFile(primary));
}

ModelStatus CheckModelFileVersion(ModelFile* file) {
  if (!file) return 1;
  ModelRecord* info = nullptr;
  ModelStatus s = ReadFileInfoRecord(file, &info);
  if (s) return s;
  auto* head = static_cast<FileInfoRecord*>(info);
  // Version and level are stored before the range check, so they are set even on a file refused
  // with 8. Both ends of the range are accepted.
  file->version = MakeVersionNumber(head->major, head->minor, head->build);
  file->level = head->formatLevel;
  ReleaseModelRecord(info);
  if (file->version < kModelVersionLowest || file->version > kModelVersionHighest) return 8;
  return 0;
}

// Loads the primary, checks its version, reads the secondary's name from a fixed place in it, and
// loads that file from the same folder with the primary as its link. Each failure unloads what was
// loaded so far, so the caller never has to clean up after a nonzero status.
ModelStatus LoadModelFiles(LPCWSTR primaryPath, ModelFile* primary, ModelFile* secondary) {
  if (!primaryPath || !primary || !secondary) return 1;
  size_t length = WideLength(primaryPath);
  size_t dot = length;
  for (size_t k = 0; k < length; ++k)
    if (primaryPath[k] == u'.') dot = k;
  // The last dot counts, wherever it stands. For C:\a.b\model the extension would be b\model,
  // which fails the length test below.
  if (dot == length) return 1;
  const WCHAR* ext = primaryPath + dot + 1;
  auto upper = [](WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c; };
  if (WideLength(ext) != 3 || upper(ext[0]) != u'D' || upper(ext[1]) != u'D' || upper(ext[2]) != u'D') return 1;
  // The primary's path must fit the path buffer the secondary's path is built in.
  if (length + 1 > kPathChars) return 1;

  if (LoadModelFile(primaryPath, primary, nullptr) != 0) return 1;
  primary->role = kModelFilePrimary;
  ModelStatus s = CheckModelFileVersion(primary);
  if (s) {
    UnloadModelFile(primary);
    return s;
  }
  WCHAR* name = nullptr;
  if (primary->size < kModelSecondaryOffset + kModelSecondarySize ||
      NarrowToWide(primary->data + kModelSecondaryOffset, kModelSecondarySize, &name, nullptr) != 0) {
    UnloadModelFile(primary);
    return primary->size < kModelSecondaryOffset + kModelSecondarySize ? 1 : 4;
  }
  // The name was read straight from the bytes, so the position is moved past it by hand.
  primary->position = kModelSecondaryOffset + kModelSecondarySize;

  secondary->role = kModelFileSecondary;
  // An empty name is valid: the load succeeds with a secondary that has a role but no data, which
  // is why the seek functions test `data` before they use a file.
  if (name[0]) {
    // Counts the characters up to and including the last separator, 7 for C:\drv\a.ddd and 0 for a
    // bare name.
    size_t folder = 0;
    for (size_t k = 0; k < length; ++k)
      if (primaryPath[k] == u'\\' || primaryPath[k] == u'/') folder = k + 1;
    size_t n = WideLength(name);
    if (folder + n + 1 > kPathChars) {
      GlobalFree(name);
      UnloadModelFile(primary);
      return 1;
    }
    WCHAR path[kPathChars];
    for (size_t k = 0; k < folder; ++k) path[k] = primaryPath[k];
    // The loop runs up to and including n, so the terminator is copied too.
    for (size_t k = 0; k <= n; ++k) path[folder + k] = name[k];
    s = LoadModelFile(path, secondary, primary);
    if (s) {
      GlobalFree(name);
      UnloadModelFile(primary);
      return s;
    }
    s = CheckModelFileVersion(secondary);
    if (s) {
      GlobalFree(name);
      UnloadModelFiles(primary, secondary);
      return s;
    }
  }
  GlobalFree(name);
  g_lastModelLevel = primary->level;
  return 0;
}

// ---- Reader primitives -----------------------------------------------------------

ModelStatus SetModelReadPosition(ModelFile* file, int mode, LONG n) {
  // Mode 1 moves relative to the position; any other mode sets it from the start and takes `n` as
  // unsigned, so large offsets pass through LONG unharmed. The sum is formed in 64 bits: position
  // 10 with n = -12 gives -2 and is refused instead of wrapping. The end of the file is a valid
  // position, and a refused move changes nothing.
  if (!file) return 1;
  int64_t target = mode == 1 ? static_cast<int64_t>(file->position) + n : static_cast<int64_t>(static_cast<DWORD>(n));
  if (target < 0 || target > static_cast<int64_t>(file->size)) return 1;
  file->position = static_cast<DWORD>(target);
  return 0;
}

// Copies and advances only when all `n` bytes are there; otherwise neither the destination nor the
// position changes. Asking for 0 bytes is an error.
ModelStatus ReadModelBytes(ModelFile* file, void* destination, DWORD n) {
  if (!file || !destination || n == 0) return 1;
  if (!Has(file, n)) return 1;
  memcpy(destination, file->data + file->position, n);
  file->position += n;
  return 0;
}

ModelStatus ReadModelU8(ModelFile* file, BYTE* value) { return ReadModelBytes(file, value, 1); }

// Puts the value together from single bytes, so the position needs no alignment: the bytes 34 12
// give 0x1234. The target is not written on failure.
ModelStatus ReadModelU16(ModelFile* file, WORD* value) {
  BYTE b[2];
  if (ReadModelBytes(file, b, 2)) return 1;
  *value = static_cast<WORD>(b[0] | (b[1] << 8));
  return 0;
}

ModelStatus ReadModelU32(ModelFile* file, DWORD* value) {
  BYTE b[4];
  if (ReadModelBytes(file, b, 4)) return 1;
  *value = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
           (static_cast<DWORD>(b[3]) << 24);
  return 0;
}

ModelStatus SeekHeaderArea(ModelFile* file, DWORD n) {
  // Keeps the sum below within LONG, the type in which the position is handed over.
  if (!file || n > DWORD(LONG_MAX) - kModelHeaderAreaOffset) return 1;
  return SetModelReadPosition(file, 0, static_cast<LONG>(kModelHeaderAreaOffset + n));
}

// The header area starts with a 32-bit length that does not count itself; the record directory
// begins right after that many bytes.
ModelStatus SeekRecordDirectory(ModelFile* file) {
  DWORD length = 0;
  if (SeekHeaderArea(file, 0) || ReadModelU32(file, &length)) return 1;
  if (length > file->size - file->position) return 1;
  file->position += length;
  return 0;
}

// Goes from the directory to a type's index and on by `extra` bytes. Status 2 means the type has
// no place in the directory, 1 that the file is too short or an offset lies outside it.
ModelStatus SeekTypeIndex(ModelFile* file, WORD type, DWORD extra) {
  int ordinal = ModelDirectoryOrdinal(type);
  if (ordinal < 0) return 2;
  if (SeekRecordDirectory(file)) return 1;
  // Past the directory's lead the entries have a fixed size, and the 32-bit offset read next
  // begins 3 bytes into the entry.
  if (SetModelReadPosition(file, 1,
                           static_cast<LONG>(kModelDirectoryLeadSize + 3 + kModelDirectoryEntrySize * ordinal)))
    return 1;
  DWORD offset = 0;
  if (ReadModelU32(file, &offset)) return 1;
  // The offset is tested first, so the subtraction cannot wrap; adding `extra` afterwards stays
  // within the file.
  if (offset > file->size || extra > file->size - offset) return 1;
  file->position = offset + extra;
  return 0;
}

namespace {

// Reads the entry count of a type's index and checks that every entry lies
// within the file; the position is left at the first entry.
ModelStatus OpenIndex(ModelFile* file, WORD type, WORD* count) {
  ModelStatus s = SeekTypeIndex(file, type, kModelIndexCountOffset);
  if (s) return s;
  if (ReadModelU16(file, count)) return 1;
  // This one check covers the whole index, which lets the searches below read entries directly
  // without testing each.
  if (!Has(file, static_cast<DWORD>(*count) * kModelIndexEntrySize)) return 1;
  return 0;
}

// A type's index sorted by key, kept with a shared file copy: the position
// of its first entry and its count, then (key, entry number) pairs in key
// order, equal keys in entry order, so that the first entry of a key is the
// one a scan in file order finds.
struct KeyIndexHead {
  DWORD start;
  DWORD count;
};
struct KeyIndexEntry {
  WORD key;
  WORD number;
};
// The low 16 bits are zero, so adding a 16-bit record type gives every type a tag of its own.
constexpr unsigned kKeyIndexTag = 0x4B490000;  // + the record type
// Smaller indexes are scanned: sorting them gains nothing.
constexpr WORD kKeyIndexLeast = 8;

// What FillKeyIndex needs to build the block: the raw entries, their position in the file and
// their count.
struct KeyIndexSource {
  const BYTE* entries;
  DWORD start;
  WORD count;
};

bool FillKeyIndex(void* block, void* context) {
  const auto* source = static_cast<const KeyIndexSource*>(context);
  auto* head = static_cast<KeyIndexHead*>(block);
  head->start = source->start;
  head->count = source->count;
  auto* entries = reinterpret_cast<KeyIndexEntry*>(head + 1);
  for (WORD i = 0; i < source->count; ++i) {
    // An entry holds the file byte at 0 and the key, low byte first, at 1 and 2.
    const BYTE* e = source->entries + static_cast<DWORD>(i) * kModelIndexEntrySize;
    entries[i] = KeyIndexEntry{static_cast<WORD>(e[1] | (e[2] << 8)), i};
  }
  // The entry number breaks ties. Keys 7, 3, 7 sort to (3, 1), (7, 0), (7, 2), so a search for 7
  // lands on entry 0, as a scan would.
  std::sort(entries, entries + source->count, [](const KeyIndexEntry& a, const KeyIndexEntry& b) {
    return a.key != b.key ? a.key < b.key : a.number < b.number;
  });
  return true;
}

// The sorted index of the type whose entries start at the position, when
// the copy is shared; null otherwise.
const KeyIndexHead* SharedKeyIndex(const ModelFile* file, WORD type, WORD count) {
  // The sorted block is kept with the shared bytes, so a private copy has nowhere to keep it and
  // is scanned instead.
  if (!file->shared || count < kKeyIndexLeast) return nullptr;
  KeyIndexSource source{file->data + file->position, file->position, count};
  const auto* head = static_cast<const KeyIndexHead*>(PkFileBytesDerived(
      file->data, kKeyIndexTag + type, sizeof(KeyIndexHead) + sizeof(KeyIndexEntry) * count, &FillKeyIndex, &source));
  // The copy may be a caller's cut of the shared bytes: the index serves only
  // the very entries it was made from.
  if (!head || head->start != file->position || head->count != count) return nullptr;
  return head;
}

}  // namespace

// On success the position is at the start of the entry found, ready for its fields to be read;
// with status 2 it stays at the first entry. Large indexes of shared files are searched by
// halving, the others from the front, and both ways give the same entry for duplicate keys.
ModelStatus FindIndexEntryByKey(ModelFile* file, WORD type, WORD key) {
  WORD count = 0;
  ModelStatus s = OpenIndex(file, type, &count);
  if (s) return s;
  if (const KeyIndexHead* head = SharedKeyIndex(file, type, count)) {
    const auto* entries = reinterpret_cast<const KeyIndexEntry*>(head + 1);
    const KeyIndexEntry* found =
        std::lower_bound(entries, entries + count, key, [](const KeyIndexEntry& e, WORD k) { return e.key < k; });
    // lower_bound gives the first key not less than the one wanted, which may be a larger key or
    // the end, so equality has to be tested.
    if (found == entries + count || found->key != key) return 2;
    file->position += static_cast<DWORD>(found->number) * kModelIndexEntrySize;
    return 0;
  }
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* e = file->data + file->position + i * kModelIndexEntrySize;
    if (static_cast<WORD>(e[1] | (e[2] << 8)) == key) {
      file->position += i * kModelIndexEntrySize;
      return 0;
    }
  }
  return 2;
}

// Positions count from 1: 1 is the first entry, 0 is an error, and one beyond the count gives 2,
// which a caller stepping through the records can take as the end.
ModelStatus FindIndexEntryByPosition(ModelFile* file, WORD type, DWORD position) {
  if (position == 0) return 1;
  WORD count = 0;
  ModelStatus s = OpenIndex(file, type, &count);
  if (s) return s;
  if (count < position) return 2;
  file->position += (position - 1) * kModelIndexEntrySize;
  return 0;
}

ModelFile* ModelFileOf(ModelFile* primary, ModelFile* secondary, WORD fileByte) {
  return fileByte == kModelFilePrimary ? primary : secondary;
}

// Looks the record up in the index of one file and moves the reader of the file that holds it,
// which may be the other one. `fileByte` receives that holder, and the caller must go on reading
// from it. The index file's own position moves as well.
ModelStatus SeekModelRecord(int mode, ModelFile* primary, ModelFile* secondary, WORD indexOwner, WORD type,
                            DWORD keyOrPosition, WORD* fileByte) {
  ModelFile* index = indexOwner == kModelFilePrimary ? primary : secondary;
  if (!index || !index->data) return 1;
  ModelStatus s = mode == kSeekByPosition ? FindIndexEntryByPosition(index, type, keyOrPosition)
                                          : FindIndexEntryByKey(index, type, static_cast<WORD>(keyOrPosition));
  if (s) return s;
  BYTE which = 0;
  WORD key = 0;
  DWORD offset = 0;
  // The three reads must keep this order, since each one advances the position: file byte, key,
  // then the record's offset.
  if (ReadModelU8(index, &which) || ReadModelU16(index, &key) || ReadModelU32(index, &offset)) return 1;
  WORD holder = which == kModelFilePrimary ? kModelFilePrimary : kModelFileSecondary;
  ModelFile* target = ModelFileOf(primary, secondary, holder);
  if (!target || !target->data || offset >= target->size) return 1;
  target->position = offset;
  if (fileByte) *fileByte = holder;
  return 0;
}

ModelStatus SeekFeatureOption(ModelFile* primary, ModelFile* secondary, WORD indexOwner, WORD type, WORD featureKey,
                              WORD option, WORD* fileByte) {
  WORD holder = 0;
  ModelStatus s = SeekModelRecord(kSeekByKey, primary, secondary, indexOwner, type, featureKey, &holder);
  if (s) return s;
  // Options count from 1; 0 asks for the feature's own record, where the seek above has already
  // stopped.
  if (option != 0) {
    if (type != kRecordFlagFeature && type != kRecordSettingFeature) return 1;
    ModelFile* file = ModelFileOf(primary, secondary, holder);
    // The start is kept because the reads below move the position, while the option count is found
    // relative to the record: with a 12-byte name it lies at record + 29.
    DWORD record = file->position;
    WORD nameBytes = 0, count = 0, key = 0;
    if (SetModelReadPosition(file, 1, static_cast<LONG>(kModelRecordBodyOffset)) || ReadModelU16(file, &nameBytes))
      return 1;
    // Name, display kind, default option, auxiliary key, list length: the
    // option count follows at record + 17 + name bytes.
    if (SetModelReadPosition(file, 0, static_cast<LONG>(record + 17 + nameBytes)) || ReadModelU16(file, &count))
      return 1;
    if (count < option) return 2;
    // The option keys are 16-bit values in a row, so option 3 skips 4 bytes.
    if (SetModelReadPosition(file, 1, static_cast<LONG>(2 * (option - 1))) || ReadModelU16(file, &key)) return 1;
    WORD optionType = type == kRecordFlagFeature ? kRecordFlagOption : kRecordSettingOption;
    // The option is looked up in the index of the file that holds the feature, which need not be
    // `indexOwner`.
    s = SeekModelRecord(kSeekByKey, primary, secondary, holder, optionType, key, &holder);
    if (s) return s;
  }
  if (fileByte) *fileByte = holder;
  return 0;
}

// Gives 0 for an absent type and for an unreadable index alike.
WORD CountModelRecords(ModelFile* file, WORD type) {
  WORD count = 0;
  if (!file || !file->data || OpenIndex(file, type, &count)) return 0;
  return count;
}

// ---- Header fields ---------------------------------------------------------------

const ModelHeaderField* FindHeaderField(ModelFile* file, WORD field) {
  // Header fields have no offsets of their own, so the walk starts at the front and steps over
  // each field before the wanted one. It stops at the start of the field, ahead of its stored
  // count if it has one; the callers have to read that count themselves.
  if (!file || !file->data || field >= kModelHeaderFieldCount) return nullptr;
  if (SeekHeaderArea(file, 0)) return nullptr;
  for (WORD id = 0; id < kModelHeaderFieldCount; ++id) {
    const ModelHeaderField& row = kModelHeaderFields[id];
    if (id == field) return Has(file, 0) ? &row : nullptr;
    WORD count = row.count;
    if (row.storedCount && ReadModelU16(file, &count)) return nullptr;
    for (WORD k = 0; k < count; ++k) {
      WORD size = row.itemSize;
      // A text item carries its own 16-bit length, which takes the place of the fixed item size.
      if (size == kModelTextItem && ReadModelU16(file, &size)) return nullptr;
      if (SetModelReadPosition(file, 1, size)) return nullptr;
    }
  }
  return nullptr;
}

ModelStatus ReadModelHeaderItem(ModelFile* file, WORD field, WORD itemSize, WORD index, void* destination) {
  // Without a file the status is 0 and the destination is left untouched, so a caller that may
  // pass null must set its value beforehand.
  if (!file) return 0;
  const ModelHeaderField* row = FindHeaderField(file, field);
  if (!row || !destination || itemSize == 0) return 1;
  WORD count = row->count;
  if (row->storedCount && ReadModelU16(file, &count)) return 1;
  if (index >= count) return 1;
  // The step uses the caller's `itemSize`, not the table's, so it has to match the size the field
  // is stored with.
  if (SetModelReadPosition(file, 1, static_cast<LONG>(static_cast<DWORD>(itemSize) * index))) return 1;
  return ReadModelBytes(file, destination, itemSize);
}

DWORD ReadModelHeaderValue(ModelFile* file, WORD field, WORD itemSize, WORD index) {
  if (!file || itemSize == 0 || itemSize > 4) return 0;
  // Items shorter than four bytes are filled up with zeros at the top. A failed read also gives 0,
  // so a stored 0 and an error look the same.
  BYTE b[4] = {0, 0, 0, 0};
  if (ReadModelHeaderItem(file, field, itemSize, index, b)) return 0;
  return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
         (static_cast<DWORD>(b[3]) << 24);
}

namespace {

// Reads a stored text that must be plain (inverted) text: a reference form is
// refused, never resolved. Module names are read so, since resolving a
// reference needs the very module list being read.
ModelStatus ReadModelPlainTextField(ModelFile* file, WCHAR** text, WORD* byteCount) {
  *text = nullptr;
  if (ReadModelU16(file, byteCount)) return 1;
  WORD n = *byteCount;
  if (n == 0) return 0;
  if (!Has(file, n)) return 1;
  const BYTE* stored = file->data + file->position;
  file->position += n;
  // A last byte of 0 marks a reference. Inverted text ends differently, since its terminator is
  // stored as 0xFF.
  return stored[n - 1] == 0 ? 1 : DecodeInvertedText(stored, text, byteCount);
}

ModelStatus ReadHeaderTextItem(ModelFile* file, WORD field, WORD index, bool resolve, WCHAR** text) {
  if (!text) return 1;
  *text = nullptr;
  const ModelHeaderField* row = FindHeaderField(file, field);
  if (!row || row->itemSize != kModelTextItem) return 1;
  WORD count = row->count;
  if (row->storedCount && ReadModelU16(file, &count)) return 1;
  if (index >= count) return 1;
  WORD size = 0;
  // Text items vary in length, so the ones before the wanted item are stepped over one by one.
  for (WORD k = 0; k < index; ++k)
    if (ReadModelU16(file, &size) || SetModelReadPosition(file, 1, size)) return 1;
  WORD bytes = 0;
  ModelStatus s = resolve ? ReadModelTextField(file, text, &bytes) : ReadModelPlainTextField(file, text, &bytes);
  if (s == 0 && !*text) {
    // An empty item reads as an empty text.
    *text = NewWide(0);
    if (!*text) return 4;
  }
  return s;
}

// Item `index` of header field 36, the names of the string modules.
WCHAR* GetModelModuleName(ModelFile* file, WORD index) {
  WCHAR* text = nullptr;
  if (ReadHeaderTextItem(file, 36, index, false, &text)) return nullptr;
  return text;
}

}  // namespace

ModelStatus ReadModelHeaderText(ModelFile* file, WORD field, WORD index, WCHAR** text) {
  return ReadHeaderTextItem(file, field, index, true, text);
}

WCHAR* GetModelHeaderText(ModelFile* file, WORD field, WORD index) {
  WCHAR* text = nullptr;
  if (ReadModelHeaderText(file, field, index, &text)) return nullptr;
  return text;
}

ModelStatus GetModelRegistryBase(ModelFile* file, int selector, WCHAR** text) {
  // Other selectors fail without touching `*text`.
  if (selector == kRegistryBaseMachineStamps) return ReadModelHeaderText(file, 31, 0, text);
  if (selector == kRegistryBasePerUser) return ReadModelHeaderText(file, 34, 0, text);
  return 1;
}

// ---- Texts -------------------------------------------------------------------

ModelStatus LoadModelResourceModule(ModelFile* file) {
  if (!file) return 1;
  // A secondary uses its primary's module, so one handle serves both files and the primary alone
  // frees it.
  if (file->link) {
    if (LoadModelResourceModule(file->link)) return 1;
    file->module = file->link->module;
    return file->module ? 0 : 1;
  }
  if (file->module) return 0;
  // Reading the module name moves the position, and this can run in the middle of a record, so the
  // caller's place is put back at once, also when no name was found.
  DWORD position = file->position;
  WCHAR* name = GetModelModuleName(file, 0);
  file->position = position;
  if (!name) return 1;
  // Only a successful load is remembered; after a failure the next text that needs the module
  // tries again.
  file->module = LoadDriverFolderModule(name);
  GlobalFree(name);
  return file->module ? 0 : 1;
}

namespace {
// Counts the times a text had to go outside the loaded files: each call that loads a module for a
// single text, and each failed attempt at the model's own module.
std::atomic<unsigned> g_textSourceReads{0};
}  // namespace

unsigned ModelTextSourceReads() { return g_textSourceReads.load(); }

ModelStatus LoadStringFromModuleFile(LPCWSTR moduleFile, UINT stringId, WCHAR** text, WORD* byteCount) {
  if (!moduleFile || !text || !byteCount) return 1;
  ++g_textSourceReads;
  HMODULE module = LoadDriverFolderModule(moduleFile);
  if (!module) return 1;
  // LoadModelString makes a copy, so the module can be released right after it.
  ModelStatus s = LoadModelString(module, stringId, text, byteCount);
  FreeLibrary(module);
  return s;
}

// On entry `*byteCount` is the stored size, and after a resolved reference it is the size of the
// wide text. Status 0 with a null text means that the bytes are no reference, and the caller
// decodes them itself.
ModelStatus ResolveTextReference(ModelFile* file, const BYTE* stored, WCHAR** text, WORD* byteCount) {
  if (!stored || !text || !byteCount || *byteCount == 0) return 1;
  WORD n = *byteCount;
  *text = nullptr;
  if (stored[n - 1] != 0) return 0;
  if (n < kModelReferenceMinBytes) return 1;
  // The last five bytes are the module number, the string id and the closing 0, low bytes first:
  // 01 00 2A 00 00 means string 42 of module 1.
  WORD module = static_cast<WORD>(stored[n - 5] | (stored[n - 4] << 8));
  WORD id = static_cast<WORD>(stored[n - 3] | (stored[n - 2] << 8));
  if (module == 0 || id == 0) return 1;
  // Module 1 stays loaded with the model, while the others are loaded and released for each text.
  if (module == 1) {
    if (LoadModelResourceModule(file)) {
      ++g_textSourceReads;
      return 1;
    }
    return LoadModelString(file->module, id, text, byteCount);
  }
  // Module m is item m-1 of header field 36 of the primary, read through a
  // copy of the reader so the caller's position stays.
  ModelFile* owner = file && file->link ? file->link : file;
  if (!owner) return 1;
  // The copy borrows the bytes and is never unloaded; only its position moves. Module 3 is read as
  // item 2.
  ModelFile copy = *owner;
  WCHAR* name = GetModelModuleName(&copy, static_cast<WORD>(module - 1));
  if (!name) return 1;
  ModelStatus s = LoadStringFromModuleFile(name, id, text, byteCount);
  GlobalFree(name);
  return s;
}

ModelStatus DecodeInvertedText(const BYTE* stored, WCHAR** text, WORD* byteCount) {
  if (!stored || !text || !byteCount) return 1;
  WORD n = *byteCount;
  // Most texts are short: they are turned back on the stack.
  BYTE local[kLocalTextBytes];
  // The stack buffer is used up to 511 bytes, so that the terminator written at index n still
  // fits.
  BYTE* plain = n < kLocalTextBytes ? local : static_cast<BYTE*>(GlobalAlloc(GPTR, n + 1u));
  if (!plain) return 4;
  // Every byte is stored inverted: 0x9E becomes 0x61, and 0xFF becomes the terminating 0.
  for (WORD k = 0; k < n; ++k) plain[k] = static_cast<BYTE>(~stored[k]);
  plain[n] = 0;  // the stack copy ends with a NUL like the zeroed block
  // The text ends at its NUL or after the n stored bytes, whichever comes first.
  ModelStatus s = NarrowToWide(plain, n, text, byteCount);
  if (plain != local) GlobalFree(plain);
  return s;
}

// `*byteCount` is the stored size on entry and the wide text's size on success. A stored size of 0
// succeeds with a null text, which callers have to expect.
ModelStatus ReadModelText(ModelFile* file, WCHAR** text, WORD* byteCount) {
  if (!file || !text || !byteCount) return 1;
  *text = nullptr;
  WORD n = *byteCount;
  if (n == 0) return 0;
  if (!Has(file, n)) return 1;
  // The file's bytes stay in memory while it is loaded: the text is decoded
  // where it lies.
  const BYTE* stored = file->data + file->position;
  // The position moves past the text before it is decoded, so the next field can be read whatever
  // comes of this one.
  file->position += n;
  WORD count = n;
  ModelStatus s = ResolveTextReference(file, stored, text, &count);
  // Running out of memory is passed on at once; only the other outcomes go on to the decoding
  // below.
  if (s == 4) return 4;
  if (s != 0 || !*text) {
    // The count is set back to the stored size, since the reference lookup may have changed it.
    count = n;
    s = DecodeInvertedText(stored, text, &count);
  }
  if (s == 0) *byteCount = count;
  return s;
}

// Reads the 16-bit stored size that precedes the text, then the text itself.
ModelStatus ReadModelTextField(ModelFile* file, WCHAR** text, WORD* byteCount) {
  if (!file || !text || !byteCount) return 1;
  *text = nullptr;
  if (ReadModelU16(file, byteCount)) return 1;
  return ReadModelText(file, text, byteCount);
}
