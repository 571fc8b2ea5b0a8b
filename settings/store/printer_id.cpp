// Making, reading, storing and formatting the printer id, and the per-user key
// path it names.
#include "settings/store/printer_id.h"

#include <cstring>

#include "platform/spooler/winspool.h"
#include "platform/win/win_md5.h"
#include "platform/win/machine/win_registry.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/text/win_text.h"
#include "platform/win/win_time.h"
#include "settings/services/spooler_records.h"

// The id is only computed here; WritePrinterIdIfMissing stores it. The same name within the same
// second gives the same digest, so a stored id must be read back, not made again.
int MakePrinterId(HANDLE printer, PrinterId* id) {
  if (id == nullptr) return 0;
  auto* info = static_cast<PRINTER_INFO_1W*>(GetPrinterInfo(printer, 1));
  if (info == nullptr) return 0;
  const int64_t now = _time64(nullptr);
  BYTE time[8];
  // Lowest byte first on any host: a time of 0x0102 is digested as 02 01 followed by six zero
  // bytes.
  for (int i = 0; i < 8; ++i) time[i] = static_cast<BYTE>(static_cast<uint64_t>(now) >> (8 * i));
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, time, sizeof time);
  // The name as UTF-16LE bytes, whatever the host's byte order.
  for (const WCHAR* c = info->pName; c != nullptr && *c != 0; ++c) {
    // Low byte first, so "A" (0x0041) enters the digest as 41 00. A null or empty name adds
    // nothing, and the id then rests on the time alone.
    const BYTE unit[2] = {static_cast<BYTE>(*c & 0xFF), static_cast<BYTE>(*c >> 8)};
    Md5Update(&context, unit, sizeof unit);
  }
  Md5Final(&context, id->bytes);
  // The name is read through this block, so it is freed only after the digest is finished.
  GlobalFree(info);
  return 1;
}

int ReadPrinterId(HANDLE printer, PrinterId* id) {
  if (id == nullptr) return 0;
  // Read into a local first, so that *id is unchanged when the value is missing or of another
  // size.
  PrinterId read{};
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, PK_PRINTER_ID_VALUE, &type, read.bytes, kPrinterIdSize, &needed) != ERROR_SUCCESS ||
      needed != kPrinterIdSize) {
    return 0;
  }
  *id = read;
  return 1;
}

// The probe passes no buffer: a value that exists answers ERROR_MORE_DATA along with its size.
// Because the probe comes before the null check, a null id still gives 1 when an id is stored.
int WritePrinterIdIfMissing(HANDLE printer, const PrinterId* id) {
  DWORD type = 0;
  DWORD needed = 0;
  // A value of another size is no id: it is written over, or every write
  // of the per-user store would fail for want of one.
  if (GetPrinterDataW(printer, PK_PRINTER_ID_VALUE, &type, nullptr, 0, &needed) == ERROR_MORE_DATA &&
      needed == kPrinterIdSize)
    return 1;
  if (id == nullptr) return 0;
  return SetPrinterDataW(printer, PK_PRINTER_ID_VALUE, REG_BINARY, id->bytes, kPrinterIdSize) == ERROR_SUCCESS;
}

int FormatPrinterIdHex(const PrinterId* id, WCHAR* text, UINT length) {
  if (id == nullptr || text == nullptr || length == 0) return 0;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The whole text is built here first, so a short output gets a clean cut: length 9 receives the
  // digits of the first four bytes and a terminator.
  WCHAR hex[kPrinterIdHexChars];
  for (DWORD i = 0; i < kPrinterIdSize; ++i) {
    hex[2 * i] = static_cast<WCHAR>(kDigits[id->bytes[i] >> 4]);
    hex[2 * i + 1] = static_cast<WCHAR>(kDigits[id->bytes[i] & 0xF]);
  }
  hex[kPrinterIdHexChars - 1] = 0;
  lstrcpynW(text, hex, static_cast<int>(length));
  return 1;
}

// No separator is put between base and id, so a base that names a parent key must end in its own
// backslash.
int BuildUserKeyPath(LPCWSTR base, const PrinterId* id, LPCWSTR subkey, WCHAR* path, UINT length) {
  if (base == nullptr || id == nullptr || path == nullptr || length == 0) return 0;
  const size_t baseChars = static_cast<size_t>(lstrlenW(base));
  const size_t idChars = kPrinterIdHexChars - 1;
  // The extra 1 is the backslash before the subkey. A base of 20 characters with a subkey of 5
  // needs 20 + 32 + 6 + 1 = 59 characters.
  const size_t subkeyChars = subkey != nullptr ? static_cast<size_t>(lstrlenW(subkey)) + 1 : 0;
  if (baseChars + idChars + subkeyChars + 1 > length) return 0;
  std::memcpy(path, base, baseChars * sizeof(WCHAR));
  // This also writes a terminator after the digits, which the backslash replaces when there is a
  // subkey. The length check above has already made room for it.
  FormatPrinterIdHex(id, path + baseChars, kPrinterIdHexChars);
  if (subkey != nullptr) {
    path[baseChars + idChars] = u'\\';
    std::memcpy(path + baseChars + idChars + 1, subkey, (subkeyChars - 1) * sizeof(WCHAR));
  }
  path[baseChars + idChars + subkeyChars] = 0;
  return 1;
}
