// Private profile files (see win_profile.h). The whole file is read, changed
// in memory and written back through a temporary file beside it, so a failed
// write leaves the old file as it was.
#include "platform/win/files/win_profile.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/text/name_text.h"
#include "platform/win/base/win_error.h"
#include "platform/win/files/win_path.h"

namespace {

// Blank text brings both ends together and gives an empty string. The casts keep bytes above 127
// from reaching isspace as negative numbers, which it does not accept.
std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// Compares byte by byte with tolower, so a character stored as several bytes matches only in the
// same spelling.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The section name of a "[name]" line; false for any other line.
bool SectionOf(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  // Text after the first closing bracket is ignored: "[ Port ] x" names the section "Port".
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

// Key and value of a "key=value" line; false for any other line.
bool EntryOf(const std::string& line, std::string* key, std::string* value) {
  // The first "=" splits the line, so "a=b=c" has key "a" and value "b=c". A line such as "=x" is
  // no entry, though *key has been overwritten by then.
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(line.substr(0, eq));
  if (value) *value = Trim(line.substr(eq + 1));
  return !key->empty();
}

bool HostPath(LPCSTR file, std::string* host) {
  if (!file || !*file) return false;
  return PkResolveWindowsPath(pk::AnsiToWide(file).c_str(), nullptr, host) == 0;
}

// The file's lines without their line ends; false when it cannot be read
// (missing is reported through *missing).
bool ReadLines(const std::string& host, std::vector<std::string>* lines, bool* missing) {
  *missing = false;
  std::ifstream in(host, std::ios::binary);
  // errno still holds the reason the open failed. Only ENOENT counts as missing; the writer may
  // then start from no lines, while any other failure must stop it.
  if (!in) {
    *missing = errno == ENOENT;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // Files with CRLF and with plain LF line ends both read the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  // Reaching the end of the file also stops getline, so only the bad bit tells a read error from a
  // normal end.
  return !in.bad();
}

bool WriteLines(const std::string& host, const std::vector<std::string>& lines) {
  // The temporary file stands in the target's own folder, so the rename stays on one file system
  // and can replace the old file in one step.
  std::string temp = host + ".pk-new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Each line gets CRLF, the last one too, so a file that had plain LF ends is converted by its
    // first change.
    for (const auto& line : lines) out << line << "\r\n";
    // Flushing here brings out a write error, such as a full disk, while the old file is still in
    // place; an error met in the destructor would go unseen.
    out.flush();
    if (!out) {
      out.close();
      unlink(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), host.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  std::string host;
  std::vector<std::string> lines;
  bool missing = false;
  if (!lpAppName || !lpKeyName || !HostPath(lpFileName, &host) || !ReadLines(host, &lines, &missing))
    return static_cast<UINT>(nDefault);
  bool inSection = false;
  for (const auto& line : lines) {
    std::string name, key, value;
    if (SectionOf(line, &name)) {
      // Set again at each header, so a section that appears twice is searched in both places. The
      // first matching key decides.
      inSection = SameName(name, lpAppName);
      continue;
    }
    if (!inSection || !EntryOf(line, &key, &value) || !SameName(key, lpKeyName)) continue;
    if (value.empty()) return static_cast<UINT>(nDefault);
    // An optional sign and the leading digits; the sum wraps as 32 bits do.
    size_t i = 0;
    bool negative = false;
    if (value[0] == '-' || value[0] == '+') {
      negative = value[0] == '-';
      ++i;
    }
    // Unsigned arithmetic wraps without undefined behaviour. "-12abc" stops at "a" with n = 12 and
    // returns 4294967284, which is -12 when read as an INT.
    uint32_t n = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
      n = n * 10u + static_cast<uint32_t>(value[i] - '0');
    return negative ? 0u - n : n;
  }
  return static_cast<UINT>(nDefault);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  std::string host;
  if (!lpAppName || !HostPath(lpFileName, &host)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> lines;
  bool missing = false;
  // An unreadable file must not pass for an empty one: writing back would replace its contents
  // with the new entry alone.
  if (!ReadLines(host, &lines, &missing) && !missing) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The section's header line and the end of its lines (the next section).
  size_t header = lines.size(), end = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (!SectionOf(lines[i], &name)) continue;
    // A header value of lines.size() means not found. Once it is found, the next header of any
    // name ends the section: in "[A]", "x=1", "[B]", section A has header 0 and end 2.
    if (header != lines.size()) {
      end = i;
      break;
    }
    if (SameName(name, lpAppName)) header = i;
  }
  if (!lpKeyName) {
    if (header == lines.size()) return TRUE;
    // Takes the header and everything up to the next section, comments and blank lines included.
    lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(end));
  } else if (header == lines.size()) {
    if (!lpString) return TRUE;
    lines.push_back(std::string("[") + lpAppName + "]");
    lines.push_back(std::string(lpKeyName) + "=" + lpString);
  } else {
    // found == end means no such key. last starts at the header, so a section without entries gets
    // its new key directly below it.
    size_t found = end, last = header;
    for (size_t i = header + 1; i < end; ++i) {
      std::string key;
      if (!EntryOf(lines[i], &key, nullptr)) continue;
      last = i;
      if (found == end && SameName(key, lpKeyName)) found = i;
    }
    if (found != end) {
      if (lpString) lines[found] = std::string(lpKeyName) + "=" + lpString;
      else lines.erase(lines.begin() + static_cast<long>(found));
    } else if (lpString) {
      // Inserting after the last entry keeps the blank lines before the next section where they
      // are: with "[A]", "x=1", "", "[B]" the new key goes in at index 2.
      lines.insert(lines.begin() + static_cast<long>(last + 1), std::string(lpKeyName) + "=" + lpString);
    } else {
      return TRUE;
    }
  }
  if (!WriteLines(host, lines)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
