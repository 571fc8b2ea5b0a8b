// The owner name the device page shows when the printer takes the logon
// name: the user (the Winlogon default user for the system account) joined
// with the computer, each fitted to the characters the owner name allows.
#include <cstring>

#include "platform/win/text/win_codepage.h"
#include "platform/win/text/win_format.h"
#include "platform/win/text/win_names.h"
#include "platform/win/machine/win_registry.h"
#include "printer_interface/pages/device_page.h"

namespace {

constexpr int kUserNameChars = 80;
// Bytes the user and the host may take together, the backslash not counted: a user of 10 bytes
// leaves 25 for the host.
constexpr int kJoinedChars = 35;
constexpr char kUnknownUser[] = "UnknownUser";
constexpr char kUnknownHost[] = "UnknownHost";
constexpr WCHAR kWinlogonKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\";

// The table holds pairs of low and high bytes ended by a zero, so {0x30, 0x39, 0} admits 0x35. A
// null or empty table admits every byte.
bool InSingleRanges(BYTE b, const BYTE* ranges) {
  if (!ranges || !ranges[0]) return true;
  for (const BYTE* r = ranges; r[0] && r[1]; r += 2)
    if (b >= r[0] && b <= r[1]) return true;
  return false;
}

// The lead and the trail byte are tested apart against the high and the low
// bytes of each range.
bool InDoubleRanges(BYTE lead, BYTE trail, const BYTE* ranges) {
  // Null admits every pair, but an empty table refuses them all, unlike InSingleRanges.
  if (!ranges) return true;
  // A group is lead low, trail low, lead high, trail high: {0x81, 0x40, 0xFC, 0xFC, 0} admits 0x83
  // 0x41.
  for (const BYTE* r = ranges; r[0]; r += 4)
    if (lead >= r[0] && lead <= r[2] && trail >= r[1] && trail <= r[3]) return true;
  return false;
}

bool SameText(const WCHAR* a, const WCHAR* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// The Winlogon default user, or false.
bool ReadDefaultUserName(WCHAR* out, DWORD chars) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  // One character is held back and the buffer cleared first, because a registry string may be
  // stored without its terminator. A longer value fails the query instead of being cut.
  DWORD bytes = (chars - 1) * sizeof(WCHAR);
  std::memset(out, 0, chars * sizeof(WCHAR));
  const bool read = RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) ==
                        ERROR_SUCCESS &&
                    type == REG_SZ;
  RegCloseKey(key);
  out[chars - 1] = 0;
  return read && out[0] != 0;
}

// Cuts an ANSI text after `limit` bytes without splitting a double-byte character.
int CutAnsi(char* text, int limit) {
  int n = 0;
  while (text[n]) {
    // A lead byte right before the terminator counts as one byte, so the scan cannot step over the
    // end. With limit 3, two double-byte characters are cut to the first and 2 is returned.
    const int width = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && text[n + 1] ? 2 : 1;
    if (n + width > limit) break;
    n += width;
  }
  text[n] = 0;
  return n;
}

// The fallback replaces a name that is empty, blank or refused; it is cut to the limit but not
// tested against the ranges.
int FitOrFallback(LPCWSTR name, char* out, int limit, const BYTE* single, const BYTE* doubles, const char* fallback) {
  int n = FitNameToCharset(name, out, limit, single, doubles);
  if (n > 0) return n;
  std::strcpy(out, fallback);
  return CutAnsi(out, limit);
}

}  // namespace

// Answers the bytes written, or 0 with an empty text. One refused character discards the whole
// name, while a name that is merely too long is cut; `out` needs limit + 1 bytes.
int FitNameToCharset(LPCWSTR name, LPSTR out, int limit, const BYTE* singleRanges, const BYTE* doubleRanges) {
  if (!out || limit <= 0) return 0;
  out[0] = 0;
  if (!name || !name[0]) return 0;
  const int size = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return 0;
  char* ansi = new char[static_cast<size_t>(size) + 1]();
  BOOL lost = FALSE;
  // A character the code page lacks would come back as '?' and pass.
  const bool converted = WideCharToMultiByte(CP_ACP, 0, name, -1, ansi, size, nullptr, &lost) > 0 && !lost;
  int n = 0;
  bool allowed = converted;
  bool blank = true;
  for (int i = 0; allowed && ansi[i];) {
    const BYTE b = static_cast<BYTE>(ansi[i]);
    if (IsDBCSLeadByte(b) && ansi[i + 1]) {
      const BYTE trail = static_cast<BYTE>(ansi[i + 1]);
      if (b < 0x81 || b > 0xFC || trail < 0x40 || trail > 0xFC || !InDoubleRanges(b, trail, doubleRanges)) {
        allowed = false;
        break;
      }
      // A character that does not fit whole ends the copy, and what follows is no longer tested:
      // four single bytes and a double-byte character at limit 5 give 4.
      if (n + 2 > limit) break;
      if (!(b == 0x81 && trail == 0x40)) blank = false;
      out[n++] = static_cast<char>(b);
      out[n++] = static_cast<char>(trail);
      i += 2;
    } else {
      if (!InSingleRanges(b, singleRanges)) {
        allowed = false;
        break;
      }
      if (n + 1 > limit) break;
      if (b != ' ') blank = false;
      out[n++] = static_cast<char>(b);
      ++i;
    }
  }
  delete[] ansi;
  out[n] = 0;
  if (!allowed || blank) {
    out[0] = 0;
    return 0;
  }
  return n;
}

int FormatLogonOwnerName(LPWSTR out, int limit, const BYTE* singleRanges, const BYTE* doubleRanges) {
  if (!out || limit <= 0) return 0;
  out[0] = 0;
  WCHAR user[kUserNameChars + 1] = {};
  DWORD chars = kUserNameChars + 1;
  // The comparison is case-sensitive, hence the two spellings.
  const bool named = GetUserNameW(user, &chars) && !SameText(user, u"System") && !SameText(user, u"SYSTEM");
  if (!named && !ReadDefaultUserName(user, kUserNameChars + 1)) {
    for (int i = 0; kUnknownUser[i]; ++i) user[i] = static_cast<WCHAR>(kUnknownUser[i]);
    user[sizeof kUnknownUser - 1] = 0;
  }
  char* joined = new char[static_cast<size_t>(limit) + kJoinedChars * 2 + 4]();
  const int userBytes = FitOrFallback(user, joined, limit, singleRanges, doubleRanges, kUnknownUser);
  // A user name that fills the limit leaves no room for the separator, so the host is left out.
  if (userBytes < limit) {
    WCHAR host[kUserNameChars + 1] = {};
    DWORD hostChars = kUserNameChars + 1;
    if (!GetComputerNameW(host, &hostChars)) host[0] = 0;
    char* fitted = new char[static_cast<size_t>(limit) + 1]();
    if (!host[0]) std::strcpy(fitted, kUnknownHost);
    else FitOrFallback(host, fitted, limit, singleRanges, doubleRanges, kUnknownHost);
    // A user of 35 bytes or more leaves the host empty.
    CutAnsi(fitted, kJoinedChars - userBytes);
    joined[userBytes] = '\\';
    std::strcpy(joined + userBytes + 1, fitted);
    delete[] fitted;
    CutAnsi(joined, limit);
  }
  const int written = MultiByteToWideChar(CP_ACP, 0, joined, -1, out, limit + 1);
  delete[] joined;
  if (written <= 0) {
    out[0] = 0;
    return 0;
  }
  // The count returned by the conversion includes the terminator.
  return written - 1;
}
