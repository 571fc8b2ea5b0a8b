// The per-user settings store of a printer: its key path, the value reader and
// writer every per-user store uses, the clean-up of keys of printers that are
// gone, and registry tree deletion and copy.
#include "settings/store/user_store.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/files/shared_file_bytes.h"
#include "platform/win/base/win_error.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/text/win_text.h"
#include "platform/win/win_time.h"
#include "settings/model/device_model.h"
#include "settings/model/model_format.h"
#include "settings/store/le_bytes.h"
#include "settings/store/printer_id.h"
#include "settings/services/spooler_records.h"
#include "settings/services/store_warnings.h"

namespace {

// Longest key or value name a tree copy handles, terminator excluded.
constexpr DWORD kTreeNameChars = 260;
// Longest key name the clean-up collects, terminator excluded; an id has 32.
constexpr DWORD kCleanNameChars = 65;
// Longest printer name a per-user key records, terminator excluded.
constexpr DWORD kRecordedNameChars = 260;

constexpr char kPrinterIdStore[] = "the printer id (printer data \"PRNID\")";

bool CollectLocalPrinterIds(std::vector<std::u16string>* ids, std::vector<std::u16string>* names = nullptr,
                            bool* idDamaged = nullptr);

// The model's per-user base (header field 34) as a new text, or null.
WCHAR* PerUserBase(DeviceModel* model) {
  WCHAR* base = nullptr;
  if (model == nullptr || GetModelRegistryBase(model->primary, kRegistryBasePerUser, &base) != 0) return nullptr;
  return base;
}

// What names a printer's per-user key: its model's per-user base and its id.
struct KeyNames {
  bool hasBase = false;
  bool hasId = false;
  bool adopted = false;  // the id is that of the printer's own key, not the stored one
  std::u16string base;
  PrinterId id{};
};

// Key names kept per printer: every per-user value read or written asks for
// them, and finding them opens the model and reads the driver record and the
// printer data. An entry holds while the machine database's stamp is the one
// it was made at and the model's files and their folder are the versions seen
// then (a file replaced, rewritten, added or renamed in the folder drops it).
// A version changed too recently to tell a later change within the same clock
// tick is backed by a digest of the contents the names were read from, looked
// at again until the version has settled.
struct KeptFile {
  std::string host;
  PkFileVersion version;
  bool settled = false;
  unsigned long long digest = 0;
};
struct KeptKeyNames {
  PkMachineDbStamp stamp;
  unsigned long long confirmedIn = 0;  // the transaction that last looked at the files
  std::vector<KeptFile> files;
  KeyNames names;
};

// Whether the file or folder is still the one kept; settles it when it is.
bool StillKept(KeptFile* file) {
  PkFileVersion now;
  if (!PkHostFileVersion(file->host, &now) || !(now == file->version)) return false;
  if (file->settled) return true;
  const long long looked = _time64(nullptr);
  unsigned long long digest = 0;
  if (!PkHostContentDigest(file->host, &digest) || digest != file->digest) return false;
  file->settled = PkFileVersionSettled(now, looked);
  return true;
}
std::mutex g_keptNamesMutex;
// An object, not a leaked pointer: this code is also built into the driver's
// module, which is unloaded before the process ends.
std::unordered_map<std::u16string, KeptKeyNames>& KeptNames() {
  static std::unordered_map<std::u16string, KeptKeyNames> kept;
  return kept;
}
constexpr size_t kKeptNamesMost = 16;

// The Windows paths of the model's folder and files, from its data file: the
// second file lies beside the first, named in the first one's header. False
// when they cannot be told for sure; then nothing is kept.
bool ModelFilePaths(HANDLE printer, const DeviceModel* model, std::vector<std::u16string>* paths) {
  const pk::GlobalPtr<WCHAR> dataFile(GetModelDataFileName(printer));
  if (dataFile == nullptr) return false;
  const std::u16string primary(dataFile.get());
  const size_t cut = primary.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return false;
  paths->push_back(primary.substr(0, cut + 1));
  paths->push_back(primary);
  if (model->secondary->data != nullptr) {
    const ModelFile* file = model->primary;
    if (file->data == nullptr || file->size < kModelSecondaryOffset + kModelSecondarySize) return false;
    std::u16string name;
    for (uint32_t k = 0; k < kModelSecondarySize && file->data[kModelSecondaryOffset + k] != 0; ++k) {
      const BYTE c = file->data[kModelSecondaryOffset + k];
      if (c >= 0x80) return false;  // a name outside ASCII is not told again here
      name.push_back(static_cast<char16_t>(c));
    }
    if (name.empty()) return false;
    paths->push_back(primary.substr(0, cut + 1) + name);
  }
  return true;
}

// The printer name a per-user key records, or empty.
std::u16string RecordedPrinterName(HKEY key) {
  WCHAR name[kRecordedNameChars + 1] = {};
  DWORD type = 0;
  DWORD size = kRecordedNameChars * sizeof(WCHAR);
  if (RegQueryValueExW(key, PK_USER_KEY_PRINTER_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(name), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  name[std::min<DWORD>(size / sizeof(WCHAR), kRecordedNameChars)] = 0;
  return name;
}

// The id a key name of 32 hexadecimal digits stands for.
bool ParsePrinterIdHex(const WCHAR* text, PrinterId* id) {
  auto digit = [](WCHAR c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
  };
  for (DWORD i = 0; i < kPrinterIdSize; ++i) {
    const int high = digit(text[2 * i]);
    const int low = high < 0 ? -1 : digit(text[2 * i + 1]);
    if (low < 0) return false;
    id->bytes[i] = static_cast<BYTE>(high * 16 + low);
  }
  return text[2 * kPrinterIdSize] == 0;
}

bool UserKeyOfIdExists(const std::u16string& base, const PrinterId& id) {
  WCHAR path[kUserKeyPathChars];
  HKEY key = nullptr;
  if (!BuildUserKeyPath(base.c_str(), &id, nullptr, path, kUserKeyPathChars) ||
      RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The key the printer had before its id was damaged: one under the base that
// records the printer's name and is no local printer's id.
bool FindOwnedOrphanKey(const std::u16string& base, const std::u16string& printerName, PrinterId* id) {
  HKEY parent = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, base.c_str(), 0, KEY_READ, &parent) != ERROR_SUCCESS) return false;
  std::vector<std::u16string> candidates;
  for (DWORD index = 0;; ++index) {
    WCHAR name[kCleanNameChars + 1];
    DWORD chars = kCleanNameChars + 1;
    const LSTATUS rc = RegEnumKeyExW(parent, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) break;
    PrinterId parsed;
    HKEY key = nullptr;
    if (!ParsePrinterIdHex(name, &parsed) || RegOpenKeyExW(parent, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    const std::u16string recorded = RecordedPrinterName(key);
    RegCloseKey(key);
    if (!recorded.empty() && lstrcmpiW(recorded.c_str(), printerName.c_str()) == 0) candidates.emplace_back(name);
  }
  RegCloseKey(parent);
  if (candidates.empty()) return false;
  std::vector<std::u16string> ids;
  CollectLocalPrinterIds(&ids);
  for (const std::u16string& candidate : candidates) {
    bool taken = false;
    for (const std::u16string& known : ids) taken = taken || lstrcmpiW(known.c_str(), candidate.c_str()) == 0;
    if (!taken) return ParsePrinterIdHex(candidate.c_str(), id);
  }
  return false;
}

// When the stored id names no key of the printer's but a key left by its
// earlier id does, that key stands in: a damaged id never parts a user from
// the settings saved under it.
void AdoptOwnedOrphanKey(HANDLE printer, KeyNames* names) {
  if (!names->hasBase || (names->hasId && UserKeyOfIdExists(names->base, names->id))) return;
  std::u16string printerName;
  PrinterId orphan;
  if (!pk::spooler::PrinterNameOfHandle(printer, &printerName) ||
      !FindOwnedOrphanKey(names->base, printerName, &orphan))
    return;
  names->id = orphan;
  names->hasId = true;
  names->adopted = true;
  WarnDamagedStoreOf(printer, kPrinterIdStore,
                     "the printer's own per-user settings key stands in, and its id is stored again");
}

// The printer's key names, kept or found now. False when the model cannot be
// opened.
bool FindKeyNames(HANDLE printer, KeyNames* names) {
  // The driver, the id and the stamp read in one transaction.
  const PkMachineDbTransaction snapshot(false);
  std::u16string printerName;
  PkMachineDbStamp stamp;
  const bool stamped =
      pk::spooler::PrinterNameOfHandle(printer, &printerName) && PkMachineDbStampBeyondRegistry(&stamp);
  if (stamped) {
    std::lock_guard<std::mutex> lock(g_keptNamesMutex);
    auto it = KeptNames().find(printerName);
    if (it != KeptNames().end() && it->second.stamp == stamp) {
      // The files are looked at once a transaction: its calls are one change.
      const unsigned long long serial = PkMachineDbTransactionSerial();
      bool same = true;
      if (serial != 0 && it->second.confirmedIn == serial) {
        *names = it->second.names;
        return true;
      }
      for (KeptFile& file : it->second.files) same = same && StillKept(&file);
      if (same) {
        it->second.confirmedIn = serial;
        *names = it->second.names;
        return true;
      }
      KeptNames().erase(it);
    }
  }
  const long long started = _time64(nullptr);
  DeviceModel* model = OpenDeviceModel(printer);
  if (model == nullptr) return false;
  *names = KeyNames{};
  names->hasId = ReadPrinterId(printer, &names->id) != 0;
  if (const pk::GlobalPtr<WCHAR> base(PerUserBase(model)); base != nullptr) {
    names->hasBase = true;
    names->base = base.get();
  }
  AdoptOwnedOrphanKey(printer, names);
  std::vector<std::u16string> paths;
  KeptKeyNames kept{stamp, PkMachineDbTransactionSerial(), {}, *names};
  bool keep = stamped && ModelFilePaths(printer, model, &paths);
  // The folder, then the files in the order of ModelFilePaths: the model's
  // own bytes are the contents the names were read from.
  const ModelFile* read[] = {nullptr, model->primary, model->secondary};
  for (size_t k = 0; keep && k < paths.size(); ++k) {
    KeptFile file;
    keep = PkFileVersionAt(paths[k].c_str(), &file.host, &file.version);
    file.settled = keep && PkFileVersionSettled(file.version, started);
    if (keep && !file.settled) {
      if (k == 0) keep = PkHostContentDigest(file.host, &file.digest);
      else file.digest = PkBytesDigest(read[k]->data, read[k]->size);
    }
    if (keep) kept.files.push_back(std::move(file));
  }
  CloseDeviceModel(model);
  if (keep) {
    std::lock_guard<std::mutex> lock(g_keptNamesMutex);
    if (KeptNames().size() >= kKeptNamesMost) KeptNames().clear();
    KeptNames()[printerName] = std::move(kept);
  }
  return true;
}

// The printer's per-user key path (with the subkey when given) without
// making an id: kUserValueRead with the path, kUserValueAbsent when the
// printer has no id, kUserValueNoModel when the model or its base cannot be
// read or the path does not fit.
int FindUserKeyPath(HANDLE printer, LPCWSTR subkey, WCHAR* path, UINT length) {
  KeyNames names;
  if (!FindKeyNames(printer, &names)) return kUserValueNoModel;
  if (!names.hasId) return kUserValueAbsent;
  if (names.hasBase && BuildUserKeyPath(names.base.c_str(), &names.id, subkey, path, length)) return kUserValueRead;
  return kUserValueNoModel;
}

// The printer id the key is named by: the stored one, or a new one made and
// stored now. The id in use is always read back from printer data, so a value
// that exists but is no valid id never names a key.
bool EnsurePrinterId(HANDLE printer, PrinterId* id) {
  if (ReadPrinterId(printer, id)) return true;
  PrinterId made;
  if (!MakePrinterId(printer, &made) || !WritePrinterIdIfMissing(printer, &made)) return false;
  return ReadPrinterId(printer, id) != 0;
}

// The printer's Attributes from PRINTER_INFO_4, else PRINTER_INFO_5.
bool ReadPrinterAttributes(HANDLE printer, DWORD* attributes) {
  if (auto* info4 = static_cast<PRINTER_INFO_4W*>(GetPrinterInfo(printer, 4))) {
    *attributes = info4->Attributes;
    GlobalFree(info4);
    return true;
  }
  if (auto* info5 = static_cast<PRINTER_INFO_5W*>(GetPrinterInfo(printer, 5))) {
    *attributes = info5->Attributes;
    GlobalFree(info5);
    return true;
  }
  return false;
}

// Records the printer's name in its key, when it is not the one recorded.
bool EnsurePrinterNameRecorded(HANDLE printer, HKEY key) {
  std::u16string name;
  if (!pk::spooler::PrinterNameOfHandle(printer, &name) || name.size() > kRecordedNameChars) return true;
  if (RecordedPrinterName(key) == name) return true;
  return RegSetValueExW(key, PK_USER_KEY_PRINTER_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                        static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// Stores the printer's Attributes as the key's default value unless it has
// one already, and the printer's name: 1 / 0.
int EnsureAttributesDefault(HANDLE printer, HKEY key) {
  DWORD type = 0;
  DWORD size = 0;
  if (!EnsurePrinterNameRecorded(printer, key)) return 0;
  if (RegQueryValueExW(key, u"", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) return 1;
  DWORD attributes = 0;
  if (!ReadPrinterAttributes(printer, &attributes)) return 0;
  BYTE bytes[4];
  StoreLe32(bytes, attributes);
  return RegSetValueExW(key, u"", 0, REG_BINARY, bytes, sizeof bytes) == ERROR_SUCCESS;
}

// Collects the hexadecimal ids of every local printer. False when the
// printers cannot be listed, or when one of them cannot be opened or its id
// cannot be read for a reason other than its absence: a printer that is
// merely unreachable now must not lose its settings.
bool CollectLocalPrinterIds(std::vector<std::u16string>* ids, std::vector<std::u16string>* names, bool* idDamaged) {
  DWORD needed = 0;
  DWORD count = 0;
  if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count) || needed == 0) return false;
  auto* printers = static_cast<PRINTER_INFO_4W*>(GlobalAlloc(GPTR, needed));
  if (printers == nullptr) return false;
  bool ok =
      EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, reinterpret_cast<LPBYTE>(printers), needed, &needed, &count) != 0;
  for (DWORD i = 0; ok && i < count; ++i) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(printers[i].pPrinterName, &printer, nullptr)) {
      ok = false;
      break;
    }
    if (names != nullptr) names->emplace_back(printers[i].pPrinterName);
    PrinterId id{};
    DWORD type = 0;
    DWORD size = 0;
    const DWORD rc = GetPrinterDataW(printer, PK_PRINTER_ID_VALUE, &type, id.bytes, kPrinterIdSize, &size);
    if (rc == ERROR_SUCCESS && size == kPrinterIdSize) {
      WCHAR hex[kPrinterIdHexChars];
      FormatPrinterIdHex(&id, hex, kPrinterIdHexChars);
      ids->emplace_back(hex);
    } else if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_MORE_DATA) {
      ok = false;
    } else if (rc != ERROR_FILE_NOT_FOUND && idDamaged != nullptr) {
      // A value of another size is no id and can never name a key, but the
      // key it named may be any of those left.
      *idDamaged = true;
    }
    ClosePrinter(printer);
  }
  GlobalFree(printers);
  return ok;
}

// The subkeys of HKEY_CURRENT_USER\base whose names are none of the ids and
// that belong to no printer that exists: a key recording the name of a local
// printer is that printer's (its id is damaged), and a key recording no name
// might be the key of a printer whose id is damaged.
bool CollectStaleKeys(LPCWSTR base, const std::vector<std::u16string>& ids, const std::vector<std::u16string>& names,
                      bool idDamaged, std::vector<std::u16string>* stale) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, base, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  for (DWORD index = 0;; ++index) {
    WCHAR name[kCleanNameChars + 1];
    DWORD chars = kCleanNameChars + 1;
    const LSTATUS rc = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;  // too long to be an id of ours
    if (rc != ERROR_SUCCESS) break;
    bool known = false;
    for (const std::u16string& id : ids) known = known || id == name;
    if (known) continue;
    HKEY child = nullptr;
    std::u16string recorded;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
      recorded = RecordedPrinterName(child);
      RegCloseKey(child);
    }
    bool owned = recorded.empty() && idDamaged;
    for (const std::u16string& printer : names)
      owned = owned || (!recorded.empty() && lstrcmpiW(printer.c_str(), recorded.c_str()) == 0);
    if (!owned) stale->emplace_back(name);
  }
  RegCloseKey(key);
  return true;
}

}  // namespace

int WriteUserValue(HANDLE printer, const void* data, DWORD size, DWORD type, LPCWSTR subkey, LPCWSTR valueName) {
  const UserValueWrite value{data, size, type, valueName};
  return WriteUserValues(printer, subkey, &value, 1);
}

int WriteUserValues(HANDLE printer, LPCWSTR subkey, const UserValueWrite* values, size_t count) {
  // The key, the values and the key's default value are one change; an id
  // made on the way widens the transaction itself.
  PkMachineDbTransaction tx(true, PkMachineDbRows::kRegistry);
  KeyNames names;
  if (!FindKeyNames(printer, &names)) return 0;
  // The id of the printer's own key, found for a damaged one, is stored
  // again in the same transaction as the value.
  if (names.adopted &&
      SetPrinterDataW(printer, PK_PRINTER_ID_VALUE, REG_BINARY, names.id.bytes, kPrinterIdSize) != ERROR_SUCCESS)
    return 0;
  int result = 0;
  PrinterId id = names.id;
  const WCHAR* base = names.hasBase ? names.base.c_str() : nullptr;
  WCHAR path[kUserKeyPathChars];
  HKEY key = nullptr;
  // The path must fit before an id is made for it.
  const PrinterId anyId{};
  if (base != nullptr && BuildUserKeyPath(base, &anyId, subkey, path, kUserKeyPathChars) &&
      (names.hasId || EnsurePrinterId(printer, &id)) && BuildUserKeyPath(base, &id, subkey, path, kUserKeyPathChars)) {
    bool ready = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
    if (!ready) {
      // The first key made for an id also clears the keys of deleted printers.
      ready = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr) == ERROR_SUCCESS;
      if (ready) {
        DeviceModel* model = OpenDeviceModel(printer);
        if (model != nullptr) CleanUserSettingKeys(nullptr, model);
        CloseDeviceModel(model);
      }
    }
    for (size_t k = 0; ready && k < count; ++k)
      ready = RegSetValueExW(key, values[k].name, 0, values[k].type, static_cast<const BYTE*>(values[k].data),
                             values[k].size) == ERROR_SUCCESS;
    if (ready && subkey != nullptr) {
      RegCloseKey(key);
      key = nullptr;
      ready = BuildUserKeyPath(base, &id, nullptr, path, kUserKeyPathChars) &&
              RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
    }
    if (ready) result = EnsureAttributesDefault(printer, key);
  }
  if (key != nullptr) RegCloseKey(key);
  return result != 0 && tx.commit() ? result : 0;
}

int DeleteUserValue(HANDLE printer, LPCWSTR subkey, LPCWSTR valueName) {
  PkMachineDbTransaction tx(true, PkMachineDbRows::kRegistry);
  WCHAR path[kUserKeyPathChars];
  const int found = FindUserKeyPath(printer, subkey, path, kUserKeyPathChars);
  if (found == kUserValueAbsent) return 1;
  if (found != kUserValueRead) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 1;
  const LSTATUS rc = RegDeleteValueW(key, valueName);
  RegCloseKey(key);
  return (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) && tx.commit();
}

int ReadUserValue(HANDLE printer, void* buffer, DWORD size, LPCWSTR subkey, LPCWSTR valueName) {
  return ReadUserValueSized(printer, buffer, size, subkey, valueName, nullptr);
}

int ReadUserValueSized(HANDLE printer, void* buffer, DWORD size, LPCWSTR subkey, LPCWSTR valueName, DWORD* read) {
  UserKeyReader reader(printer, subkey);
  return reader.ReadSized(buffer, size, valueName, read);
}

UserKeyReader::UserKeyReader(HANDLE printer, LPCWSTR subkey) {
  WCHAR path[kUserKeyPathChars];
  found_ = FindUserKeyPath(printer, subkey, path, kUserKeyPathChars);
  if (found_ == kUserValueRead && RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key_) != ERROR_SUCCESS) {
    key_ = nullptr;
    found_ = kUserValueAbsent;
  }
}

UserKeyReader::~UserKeyReader() {
  if (key_ != nullptr) RegCloseKey(key_);
}

int UserKeyReader::ReadSized(void* buffer, DWORD size, LPCWSTR valueName, DWORD* read) {
  if (found_ != kUserValueRead) return found_;
  DWORD type = 0;
  // One query: a value larger than the buffer is refused by it (without a
  // buffer, any value but an empty one).
  DWORD got = size;
  if (RegQueryValueExW(key_, valueName, nullptr, &type, static_cast<LPBYTE>(buffer), &got) != ERROR_SUCCESS ||
      got > size || (buffer == nullptr && got != 0))
    return kUserValueAbsent;
  if (read != nullptr) *read = got;
  return kUserValueRead;
}

int HasUserSettingInfo(HANDLE printer) {
  const PkMachineDbTransaction snapshot(false);
  WCHAR path[kUserKeyPathChars];
  if (FindUserKeyPath(printer, nullptr, path, kUserKeyPathChars) != kUserValueRead) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD size = 0;
  const bool has = RegQueryValueExW(key, PK_USER_SETTING_INFO_VALUE, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return has;
}

int GetStampsKeyPath(HANDLE printer, WCHAR* path, UINT length, int which) {
  if (which != kStampsKey && which != kStampsOthersKey) return 0;
  return FindUserKeyPath(printer, which == kStampsKey ? u"Stamps" : u"Stamps\\Others", path, length) == kUserValueRead;
}

int GetPaperMarginKeyPath(HANDLE printer, WCHAR* path, UINT length) {
  return FindUserKeyPath(printer, u"Paper Margin", path, length) == kUserValueRead;
}

int RecordPrinterNameInUserKey(HANDLE printer) {
  KeyNames names;
  WCHAR path[kUserKeyPathChars];
  HKEY key = nullptr;
  std::u16string name;
  {
    // Looked at without writing: a sheet opens many times, the name changes
    // once.
    const PkMachineDbTransaction snapshot(false);
    if (!FindKeyNames(printer, &names) || names.adopted || !names.hasId || !names.hasBase ||
        !BuildUserKeyPath(names.base.c_str(), &names.id, nullptr, path, kUserKeyPathChars) ||
        RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return 1;
    const std::u16string recorded = RecordedPrinterName(key);
    RegCloseKey(key);
    key = nullptr;
    if (!pk::spooler::PrinterNameOfHandle(printer, &name) || name.size() > kRecordedNameChars || recorded == name)
      return 1;
  }
  PkMachineDbTransaction tx(true, PkMachineDbRows::kRegistry);
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 1;
  const bool recorded = EnsurePrinterNameRecorded(printer, key);
  RegCloseKey(key);
  return recorded && tx.commit() ? 1 : 0;
}

int MendPrinterId(HANDLE printer) {
  PkMachineDbTransaction tx(true);
  KeyNames names;
  if (!FindKeyNames(printer, &names)) return 1;
  if (!names.adopted) {
    // A key written before keys recorded their printer's name is taken over
    // when its id is the printer's: a later damaged id still finds it.
    if (RecordPrinterNameInUserKey(printer)) tx.commit();
    return 1;
  }
  if (SetPrinterDataW(printer, PK_PRINTER_ID_VALUE, REG_BINARY, names.id.bytes, kPrinterIdSize) != ERROR_SUCCESS ||
      !tx.commit())
    return 0;
  WarnDamagedStoreOf(printer, kPrinterIdStore, "repaired: the id of the printer's own per-user settings key is stored");
  return 2;
}

int CleanUserSettingKeys(HANDLE printer, DeviceModel* model) {
  WCHAR* base = PerUserBase(model);
  if (base == nullptr) return 0;
  int deleted = 0;
  if (printer != nullptr) {
    PrinterId id;
    WCHAR hex[kPrinterIdHexChars];
    if (ReadPrinterId(printer, &id) && FormatPrinterIdHex(&id, hex, kPrinterIdHexChars))
      deleted = DeleteUserKeyIfLocal(hex, base, PRINTER_ATTRIBUTE_LOCAL);
  } else {
    std::vector<std::u16string> ids;
    std::vector<std::u16string> names;
    std::vector<std::u16string> stale;
    bool idDamaged = false;
    if (CollectLocalPrinterIds(&ids, &names, &idDamaged) && CollectStaleKeys(base, ids, names, idDamaged, &stale)) {
      for (const std::u16string& name : stale)
        deleted += DeleteUserKeyIfLocal(name.c_str(), base, PRINTER_ATTRIBUTE_LOCAL);
    }
  }
  GlobalFree(base);
  return deleted;
}

int DeleteUserKeyIfLocal(LPCWSTR name, LPCWSTR base, DWORD mask) {
  if (name == nullptr || base == nullptr) return 0;
  HKEY parent = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, base, 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS) return 0;
  bool remove = mask == 0;
  if (!remove) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, name, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      BYTE bytes[4] = {};
      DWORD type = 0;
      DWORD size = sizeof bytes;
      if (RegQueryValueExW(key, u"", nullptr, &type, bytes, &size) == ERROR_SUCCESS && size == sizeof bytes) {
        remove = (LoadLe32(bytes) & mask) != 0;
      }
      RegCloseKey(key);
    }
  }
  const int deleted = remove ? DeleteRegistryTree(parent, name) : 0;
  RegCloseKey(parent);
  return deleted;
}

int DeleteRegistryTree(HKEY key, LPCWSTR subkey) {
  if (subkey == nullptr) return 0;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(key, subkey, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return 0;
  WCHAR child[kTreeNameChars + 1];
  DWORD chars = kTreeNameChars + 1;
  bool ok = true;
  while (ok && RegEnumKeyExW(opened, 0, child, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    ok = DeleteRegistryTree(opened, child) != 0;
    chars = kTreeNameChars + 1;
  }
  RegCloseKey(opened);
  return ok && RegDeleteKeyW(key, subkey) == ERROR_SUCCESS;
}

int CopyRegistryTree(HKEY destination, HKEY source) {
  WCHAR name[kTreeNameChars + 1];
  for (DWORD index = 0;; ++index) {
    DWORD chars = kTreeNameChars + 1;
    DWORD type = 0;
    DWORD size = 0;
    const LSTATUS rc = RegEnumValueW(source, index, name, &chars, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return 0;
    BYTE* data = static_cast<BYTE*>(GlobalAlloc(GPTR, size != 0 ? size : 1));
    if (data == nullptr) return 0;
    DWORD got = size;
    bool ok = RegQueryValueExW(source, name, nullptr, &type, data, &got) == ERROR_SUCCESS &&
              RegSetValueExW(destination, name, 0, type, data, got) == ERROR_SUCCESS;
    GlobalFree(data);
    if (!ok) return 0;
  }
  for (DWORD index = 0;; ++index) {
    DWORD chars = kTreeNameChars + 1;
    const LSTATUS rc = RegEnumKeyExW(source, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return 0;
    HKEY to = nullptr;
    HKEY from = nullptr;
    bool ok = RegCreateKeyExW(destination, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &to,
                              nullptr) == ERROR_SUCCESS &&
              RegOpenKeyExW(source, name, 0, KEY_READ, &from) == ERROR_SUCCESS;
    ok = ok && CopyRegistryTree(to, from);
    if (to != nullptr) RegCloseKey(to);
    if (from != nullptr) RegCloseKey(from);
    if (!ok) return 0;
  }
  return 1;
}

int ReadUserText(HANDLE printer, WCHAR* buffer, UINT chars, LPCWSTR subkey, LPCWSTR valueName) {
  if (buffer == nullptr || chars == 0) return kUserValueAbsent;
  UserKeyReader reader(printer, subkey);
  return reader.ReadText(buffer, chars, valueName);
}

int UserKeyReader::ReadText(WCHAR* buffer, UINT chars, LPCWSTR valueName) {
  if (buffer == nullptr || chars == 0) return kUserValueAbsent;
  buffer[0] = 0;
  if (found_ != kUserValueRead) return found_;
  int result = kUserValueAbsent;
  DWORD type = 0;
  DWORD stored = 0;
  if (RegQueryValueExW(key_, valueName, nullptr, &type, nullptr, &stored) == ERROR_SUCCESS) {
    // The whole value is read, so that a longer one is cut, not refused.
    BYTE* bytes = static_cast<BYTE*>(GlobalAlloc(GPTR, stored + sizeof(WCHAR)));
    DWORD got = stored;
    if (bytes != nullptr && RegQueryValueExW(key_, valueName, nullptr, &type, bytes, &got) == ERROR_SUCCESS) {
      const size_t storedChars = got / sizeof(WCHAR);
      size_t n = 0;
      while (n + 1 < chars && n < storedChars) {
        WCHAR c;
        std::memcpy(&c, bytes + n * sizeof(WCHAR), sizeof c);
        if (c == 0) break;
        buffer[n++] = c;
      }
      buffer[n] = 0;
      result = kUserValueRead;
    }
    GlobalFree(bytes);
  }
  return result;
}
