// pkrc, the resource compiler: reads UTF-8 resource sources and writes a
// resource table, either as a resource module file (Tarquen.vbn) or as C++
// source that gives a library its own table.
//
//   pkrc --module <out.vbn> <source>...
//   pkrc --source <out.cpp> <source>...
//
// A string source line is `<id> "<text>"` (a string, type 6) with C escapes (\n \t
// \r \\ \" \' \0 \xHH \uXXXX); blank lines and lines starting with '#' are
// skipped. Ids run from 0 to 65535; a repeated or out-of-range id, or a line
// that does not parse, is reported as "<file>:<line>: <message>" and no output
// is written. A source named *.dlg holds dialog templates (type 5), see
// ReadDialogSource; one named *.res holds raw resources, see ReadRawSource.
// In a string source, `bitmap <id> "<file.bmp>"` and `icon <id> "<file.ico>"`
// take a picture file named relative to the source, see ReadPicture.
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/win/module/resource_format.h"

namespace {

// The file and line that claimed a resource, kept so that a later duplicate string or dialog can
// name the place of the first one.
struct Source {
  std::string file;
  int line;
};

using Key = std::pair<uint16_t, uint16_t>;  // type, id

// The resources gathered from all sources of one run. `where` decides whether a key is taken,
// since a dialog claims its key there as soon as its first line is accepted, while its bytes reach
// `data` only when the dialog is finished. BuildTable reads `data` alone.
struct Table {
  std::map<Key, std::vector<unsigned char>> data;
  std::map<Key, Source> where;
};

// Writes one character as UTF-16, low byte first. U+20AC becomes AC 20. Above U+FFFF it takes a
// surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and whose low
// ten bits 0x200 give DE00.
void AppendUtf16(std::vector<unsigned char>* out, char32_t c) {
  auto unit = [&](uint16_t u) {
    out->push_back(static_cast<unsigned char>(u & 0xFF));
    out->push_back(static_cast<unsigned char>(u >> 8));
  };
  if (c >= 0x10000) {
    c -= 0x10000;
    unit(static_cast<uint16_t>(0xD800 + (c >> 10)));
    unit(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    unit(static_cast<uint16_t>(c));
  }
}

// Decodes one UTF-8 character at text[i]; false on malformed input.
bool DecodeUtf8(const std::string& text, size_t* i, char32_t* c) {
  unsigned char b = static_cast<unsigned char>(text[*i]);
  // The lead byte alone gives the length of the sequence. A continuation byte (10xxxxxx) in lead
  // position matches none of the patterns, gets 0 and is refused.
  size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || *i + n > text.size()) return false;
  // Each continuation byte adds six bits below the bits of the lead byte. For E2 82 AC: the lead
  // leaves 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
  char32_t v = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(text[*i + k]);
    if ((t & 0xC0) != 0x80) return false;
    v = (v << 6) | (t & 0x3F);
  }
  // Surrogate code points are not characters in UTF-8, and AppendUtf16 could not represent a value
  // above 0x10FFFF. The position and the character are handed back only after this check, so a
  // failed call leaves both as they were.
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *i += n;
  *c = v;
  return true;
}

// Gives -1 for anything but a hexadecimal digit; callers must test for that before they shift or
// add the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses `"text"` from text[i]; the UTF-16LE bytes or an error message.
// With `end`, the position after the closing quote is handed back and text may
// follow; without it, only blanks may.
bool ParseQuoted(const std::string& text, size_t i, std::vector<unsigned char>* out, std::string* error,
                 size_t* end = nullptr) {
  if (i >= text.size() || text[i] != '"') {
    *error = "expected a quoted text";
    return false;
  }
  ++i;
  // Sources are read line by line, so a text cannot run over a line end; a line break inside it
  // has to be written as \n. Units are appended while parsing, so after a failure the output may
  // hold part of the text.
  while (i < text.size() && text[i] != '"') {
    char32_t c;
    if (text[i] == '\\') {
      // A backslash as the last character of the line leaves the loop at the end of the text, and
      // the check below reports it as unterminated.
      if (++i >= text.size()) break;
      char e = text[i++];
      switch (e) {
        case 'n': c = '\n'; break;
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        // Takes the one digit only, with no octal reading: \012 is a NUL followed by the
        // characters 1 and 2.
        case '0': c = 0; break;
        case '\\': c = '\\'; break;
        case '"': c = '"'; break;
        case '\'': c = '\''; break;
        case 'x':
        case 'u': {
          // The digit count is fixed, so the escape ends by itself: \x41B is the letter A followed
          // by a plain B. Too few digits, or the closing quote among them, is an error and not a
          // shorter escape.
          size_t digits = e == 'x' ? 2 : 4;
          c = 0;
          for (size_t k = 0; k < digits; ++k) {
            int h = i < text.size() ? HexValue(text[i]) : -1;
            if (h < 0) {
              *error = std::string("bad \\") + e + " escape";
              return false;
            }
            c = c * 16 + static_cast<char32_t>(h);
            ++i;
          }
          break;
        }
        default: *error = std::string("unknown escape \\") + e; return false;
      }
    } else if (!DecodeUtf8(text, &i, &c)) {
      *error = "malformed UTF-8";
      return false;
    }
    AppendUtf16(out, c);
  }
  if (i >= text.size()) {
    *error = "unterminated text";
    return false;
  }
  if (end) {
    *end = i + 1;
    return true;
  }
  // The sources are opened in binary mode, so a file with CRLF line ends leaves a \r at the end of
  // each line; it has to count as blank here.
  for (++i; i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
      *error = "text after the closing quote";
      return false;
    }
  return true;
}

// ---- Pictures -------------------------------------------------------------------
// A bitmap becomes its packed DIB (the file without its 14-byte file header) as
// type 2; an icon file's images become icon images (type 3) under the first free
// ids, and its directory an icon group (type 14) under the given id.
constexpr uint16_t kTypeBitmap = 2, kTypeIcon = 3, kTypeGroupIcon = 14;

// Reads a little-endian number of up to four bytes. There is no bounds check here: the caller must
// have made sure that at + bytes lies inside the buffer.
uint32_t Le(const std::vector<unsigned char>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(b[at + k]) << (8 * k);
  return v;
}

// Checks the whole frame of the file before it copies from it, and reports through `error` without
// printing. An icon that fails at a later image leaves its earlier images in the table, which has
// no effect because a failed run writes no output.
bool ReadPicture(const std::string& kind, uint16_t id, const std::string& path, Table* table, const Source& where,
                 std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // All entries of a picture go through here, so `where` and `data` are filled together and a key
  // already claimed by another source is refused, not overwritten.
  auto add = [&](Key key, std::vector<unsigned char> bytes) {
    if (table->where.count(key)) {
      *error = "duplicate " + kind + " " + std::to_string(key.second);
      return false;
    }
    table->where[key] = where;
    table->data[key] = std::move(bytes);
    return true;
  };
  if (kind == "bitmap") {
    // The size test comes first because the reads after it rely on it. Offset 14 holds the size of
    // the DIB header, and 12 is the smallest one the format knows.
    if (b.size() < 14 + 40 || b[0] != 'B' || b[1] != 'M' || Le(b, 14, 4) < 12) {
      *error = path + ": not a BMP file";
      return false;
    }
    return add({kTypeBitmap, id}, std::vector<unsigned char>(b.begin() + 14, b.end()));
  }
  // The tests run from left to right, each needing the one before: six bytes for the header, then
  // reserved 0, type 1, at least one image, and room for 16 bytes per directory entry. A file with
  // two images needs 6 + 32 = 38 bytes before any image data.
  if (b.size() < 6 || Le(b, 0, 2) != 0 || Le(b, 2, 2) != 1 || Le(b, 4, 2) == 0 || 6 + 16 * Le(b, 4, 2) > b.size()) {
    *error = path + ": not an ICO file";
    return false;
  }
  const uint32_t count = Le(b, 4, 2);
  // The group starts with the same six bytes as the icon file: reserved 0, type 1 and the image
  // count, all little-endian.
  std::vector<unsigned char> group = {
      0, 0, 1, 0, static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8)};
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * i;
    const uint32_t bytes = Le(b, e + 8, 4), offset = Le(b, e + 12, 4);
    // Written as a subtraction after the offset test, because offset + bytes could wrap around in
    // 32 bits and let an image past the end of the file through.
    if (offset > b.size() || bytes > b.size() - offset) {
      *error = path + ": an image lies outside the file";
      return false;
    }
    // Image ids are shared by all icons of the table, so the search skips what earlier icons and
    // raw resources took. A raw icon image in a later source can therefore clash with an id given
    // out here. If no id is free the search stops at 65535 and add() reports the duplicate.
    uint16_t image = 1;
    while (table->data.count({kTypeIcon, image}) && image < 65535) ++image;
    if (!add({kTypeIcon, image}, std::vector<unsigned char>(b.begin() + offset, b.begin() + offset + bytes)))
      return false;
    // A file entry has 16 bytes, a group entry 14: the first twelve are the same, but the 4-byte
    // file offset gives way to the 2-byte id of the image resource.
    group.insert(group.end(), b.begin() + e, b.begin() + e + 12);  // size, colours, planes, bits, bytes
    group.push_back(static_cast<unsigned char>(image));
    group.push_back(static_cast<unsigned char>(image >> 8));
  }
  return add({kTypeGroupIcon, id}, std::move(group));
}

// Reports a bad line and goes on with the next, so one run shows the errors of the whole file. The
// result is false if at least one line failed.
bool ReadSource(const std::string& file, Table* table) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", file.c_str());
    return false;
  }
  bool ok = true;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    size_t i = line.find_first_not_of(" \t\r");
    if (i == std::string::npos || line[i] == '#') continue;
    auto fail = [&](const std::string& message) {
      std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), number, message.c_str());
      ok = false;
    };
    bool picture = false;
    // The blank after the word is part of the match. A line with a tab there is not taken as a
    // picture and ends up as "expected an id".
    for (const std::string kind : {"bitmap", "icon"}) {
      if (line.compare(i, kind.size() + 1, kind + " ") != 0) continue;
      picture = true;
      unsigned long id = 0;
      int used = 0;
      const std::string rest = line.substr(i + kind.size() + 1);
      std::vector<unsigned char> name;
      std::string error;
      // %n stores how many characters were read, including the blanks after the id, so `used` is
      // the index in `rest` where the quoted name must start. It does not count as a conversion,
      // hence the comparison with 1.
      if (std::sscanf(rest.c_str(), "%lu %n", &id, &used) != 1 || id > 65535 ||
          !ParseQuoted(rest, used, &name, &error)) {
        fail(error.empty() ? "expected " + kind + " <id> \"<file>\"" : error);
        break;
      }
      // The file name was read as UTF-16; it names a file beside the source.
      std::string path;
      for (size_t k = 0; k + 1 < name.size(); k += 2) path += static_cast<char>(name[k]);
      const size_t slash = file.find_last_of('/');
      // A relative name is joined to the folder of the source, not to the working directory: x.bmp
      // named in res/strings.txt is read from res/x.bmp. A name that starts with a slash is taken
      // as it is.
      if (path.empty() || path[0] != '/') path = (slash == std::string::npos ? "" : file.substr(0, slash + 1)) + path;
      if (!ReadPicture(kind, static_cast<uint16_t>(id), path, table, Source{file, number}, &error)) fail(error);
      break;
    }
    // A picture line is done here even when it failed; otherwise it would be parsed as a string
    // line and reported a second time.
    if (picture) continue;
    size_t j = i;
    while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
    // At most nine digits go on to strtol: 999999999 still fits a 32-bit long, so the range test
    // below sees the true value. Leading zeros count towards the nine.
    if (j == i || j - i > 9) {
      fail(j == i ? "expected an id" : "id out of range (0-65535)");
      continue;
    }
    long id = std::strtol(line.substr(i, j - i).c_str(), nullptr, 10);
    if (id > 65535) {
      fail("id " + std::to_string(id) + " out of range (0-65535)");
      continue;
    }
    j = line.find_first_not_of(" \t", j);
    std::vector<unsigned char> bytes;
    std::string error;
    if (j == std::string::npos || !ParseQuoted(line, j, &bytes, &error)) {
      fail(error.empty() ? "expected a quoted text" : error);
      continue;
    }
    Key key{pk::resources::kTypeString, static_cast<uint16_t>(id)};
    auto seen = table->where.find(key);
    if (seen != table->where.end()) {
      fail("duplicate id " + std::to_string(id) + " (first at " + seen->second.file + ":" +
           std::to_string(seen->second.line) + ")");
      continue;
    }
    table->where[key] = {file, number};
    // The stored bytes are the bare UTF-16LE units, without a length or a closing NUL: "Hi" is 48
    // 00 69 00, and "" is an entry of size 0.
    table->data[key] = std::move(bytes);
  }
  return ok;
}

// ---- Raw resources (*.res) ----------------------------------------------------
//   resource <type> <id>
//   <hex bytes>...
// The bytes of a resource follow its line until the next one; white space
// between byte pairs is ignored.
bool ReadRawSource(const std::string& file, Table* table) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", file.c_str());
    return false;
  }
  bool ok = true;
  // Points at the bytes of the resource being filled. It stays valid while others are added
  // because a std::map does not move its elements. It is null before the first resource line and
  // after a rejected one, so the bytes below a rejected line are reported too and cannot land in
  // the resource before it.
  std::vector<unsigned char>* current = nullptr;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    auto fail = [&](const std::string& message) {
      std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), number, message.c_str());
      ok = false;
    };
    size_t i = line.find_first_not_of(" \t\r");
    if (i == std::string::npos || line[i] == '#') continue;
    if (line.compare(i, 9, "resource ") == 0) {
      unsigned long type = 0, id = 0;
      char extra = 0;
      // The trailing %c is there to catch text after the id: it makes sscanf return 3 instead of
      // 2. The blank before it also swallows the \r of a CRLF line end.
      if (std::sscanf(line.c_str() + i + 9, "%lu %lu %c", &type, &id, &extra) != 2 || type > 65535 || id > 65535) {
        fail("expected resource <type> <id>");
        current = nullptr;
        continue;
      }
      Key key{static_cast<uint16_t>(type), static_cast<uint16_t>(id)};
      if (table->where.count(key)) {
        fail("duplicate resource " + std::to_string(type) + " " + std::to_string(id));
        current = nullptr;
        continue;
      }
      table->where[key] = {file, number};
      // Creates the entry at once, so a resource line without bytes after it gives a resource of
      // size 0.
      current = &table->data[key];
      continue;
    }
    if (!current) {
      fail("bytes outside a resource");
      continue;
    }
    // Holds the first digit of a pair until the second comes: for 4D, 4 waits, then 4 << 4 | 13
    // gives 77. It starts afresh on each line, so a pair may be split by blanks but not by a line
    // end.
    int high = -1;
    for (size_t k = i; k < line.size(); ++k) {
      if (line[k] == ' ' || line[k] == '\t' || line[k] == '\r') continue;
      int v = HexValue(line[k]);
      if (v < 0) {
        fail("not a hexadecimal digit");
        break;
      }
      if (high < 0) {
        high = v;
      } else {
        current->push_back(static_cast<unsigned char>(high << 4 | v));
        high = -1;
      }
    }
    if (high >= 0) fail("an odd number of hexadecimal digits");
  }
  return ok;
}

// ---- Dialog sources (*.dlg) ---------------------------------------------------
//   dialog <id> <cx> <cy> "<caption>" [<style>]
//   <class> <id> "<text>" <x> <y> <cx> <cy> [<style>]
// Sizes are dialog units; a style is names or numbers joined by '|'. Control
// ids are unique in a dialog (-1, the id of plain labels, may repeat); the
// class must be a known control; a control must lie inside its dialog.

const char* const kDialogClasses[] = {"Button",
                                      "Static",
                                      "Edit",
                                      "ComboBox",
                                      "ListBox",
                                      "ScrollBar",
                                      "msctls_updown32",
                                      "msctls_trackbar32",
                                      "tooltips_class32",
                                      "SysTreeView32"};

// The low bits mean something else for each control class, so names of different classes share
// values, such as BS_DEFPUSHBUTTON and SS_CENTER. Nothing here checks that a name belongs to the
// class of its control. Names with the value 0 are accepted and add no bits. The map is built on
// the first call.
const std::map<std::string, uint32_t>& StyleNames() {
  static const std::map<std::string, uint32_t> names = {
      {"WS_CHILD", 0x40000000},
      {"WS_VISIBLE", 0x10000000},
      {"WS_DISABLED", 0x08000000},
      {"WS_CAPTION", 0x00C00000},
      {"WS_BORDER", 0x00800000},
      {"WS_VSCROLL", 0x00200000},
      {"WS_HSCROLL", 0x00100000},
      {"WS_SYSMENU", 0x00080000},
      {"WS_GROUP", 0x00020000},
      {"WS_TABSTOP", 0x00010000},
      {"WS_POPUP", 0x80000000},
      {"DS_MODALFRAME", 0x80},
      {"DS_SETFONT", 0x40},
      {"DS_CONTROL", 0x400},
      {"BS_PUSHBUTTON", 0x0},
      {"BS_DEFPUSHBUTTON", 0x1},
      {"BS_CHECKBOX", 0x2},
      {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4},
      {"BS_3STATE", 0x5},
      {"BS_AUTO3STATE", 0x6},
      {"BS_GROUPBOX", 0x7},
      {"BS_AUTORADIOBUTTON", 0x9},
      {"BS_OWNERDRAW", 0xB},
      {"SS_LEFT", 0x0},
      {"SS_CENTER", 0x1},
      {"SS_RIGHT", 0x2},
      {"SS_ICON", 0x3},
      {"SS_OWNERDRAW", 0xD},
      {"ES_LEFT", 0x0},
      {"ES_MULTILINE", 0x4},
      {"ES_PASSWORD", 0x20},
      {"ES_AUTOHSCROLL", 0x80},
      {"ES_READONLY", 0x800},
      {"ES_NUMBER", 0x2000},
      {"CBS_SIMPLE", 0x1},
      {"CBS_DROPDOWN", 0x2},
      {"CBS_DROPDOWNLIST", 0x3},
      {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20},
      {"CBS_AUTOHSCROLL", 0x40},
      {"CBS_SORT", 0x100},
      {"CBS_HASSTRINGS", 0x200},
      {"LBS_NOTIFY", 0x1},
      {"LBS_SORT", 0x2},
      {"LBS_OWNERDRAWFIXED", 0x10},
      {"LBS_OWNERDRAWVARIABLE", 0x20},
      {"LBS_HASSTRINGS", 0x40},
      {"LBS_USETABSTOPS", 0x80},
      {"LBS_WANTKEYBOARDINPUT", 0x400},
      {"UDS_SETBUDDYINT", 0x2},
      {"UDS_ALIGNRIGHT", 0x4},
      {"UDS_AUTOBUDDY", 0x10},
      {"UDS_ARROWKEYS", 0x20},
      {"UDS_HORZ", 0x40},
      {"UDS_NOTHOUSANDS", 0x80},
      {"TBS_AUTOTICKS", 0x1},
      {"TBS_VERT", 0x2},
      {"SBS_HORZ", 0x0},
      {"SBS_VERT", 0x1},
  };
  return names;
}

// Splits a line into words; a quoted text is one word (kept with its quotes).
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::vector<size_t>* starts,
                std::string* error) {
  // After success `words` and `starts` have the same length, and a line with anything but blanks
  // gives at least one word, so the caller may use the first one unchecked.
  size_t i = 0;
  while (true) {
    i = line.find_first_not_of(" \t\r", i);
    if (i == std::string::npos) return true;
    starts->push_back(i);
    if (line[i] == '"') {
      std::vector<unsigned char> ignored;
      size_t end;
      // The text is parsed only to find its true end, past escaped quotes and blanks, and to
      // refuse bad escapes early. The caller parses it again from its start position to get the
      // characters.
      if (!ParseQuoted(line, i, &ignored, error, &end)) return false;
      words->push_back(line.substr(i, end - i));
      i = end;
    } else {
      size_t end = line.find_first_of(" \t\r", i);
      if (end == std::string::npos) end = line.size();
      words->push_back(line.substr(i, end - i));
      i = end;
    }
  }
}

// Base 0 lets strtol take decimal, 0x hexadecimal and, with a leading 0, octal: 010 is 8. The
// whole word must be used up.
bool ParseNumber(const std::string& word, long lo, long hi, long* value) {
  // strtol would stop at the end of an empty word and give 0, which would pass as a number;
  // ParseStyle relies on the refusal to reject an empty part.
  if (word.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 0);
  if (*end != 0 || v < lo || v > hi) return false;
  *value = v;
  return true;
}

// Joins the parts with OR: WS_CHILD|0x10|BS_GROUPBOX gives 0x40000017. Names are looked up before
// numbers and are case-sensitive. Blanks around the bar are not possible, since SplitWords would
// already have made separate words of them.
bool ParseStyle(const std::string& word, uint32_t* style, std::string* error) {
  *style = 0;
  size_t i = 0;
  // The test includes the end of the word, so that a trailing bar yields one more, empty part and
  // is refused like any other unknown style.
  while (i <= word.size()) {
    size_t bar = word.find('|', i);
    std::string part = word.substr(i, bar == std::string::npos ? std::string::npos : bar - i);
    auto it = StyleNames().find(part);
    long v;
    if (it != StyleNames().end()) {
      *style |= it->second;
    } else if (ParseNumber(part, 0, 0xFFFFFFFFL, &v)) {
      *style |= static_cast<uint32_t>(v);
    } else {
      *error = "unknown style '" + part + "'";
      return false;
    }
    if (bar == std::string::npos) break;
    i = bar + 1;
  }
  return true;
}

// Turns the bytes from ParseQuoted back into UTF-16 units, low byte first, for the template's text
// members.
std::u16string AsText(const std::vector<unsigned char>& bytes) {
  std::u16string s;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) s += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return s;
}

// Gathers one dialog at a time in `dialog` and stores it when the next dialog line or the end of
// the file shows that it is complete. Bad lines are reported and skipped, and reading goes on.
bool ReadDialogSource(const std::string& file, Table* table) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", file.c_str());
    return false;
  }
  bool ok = true;
  bool open = false;  // a dialog line was read and accepted
  Key key{};
  pk::resources::DialogTemplate dialog;
  std::map<uint16_t, int> ids;
  // Writes under the current `key`, so it must run before a new dialog line changes that key. With
  // no dialog open it does nothing.
  auto finish = [&] {
    if (open) table->data[key] = pk::resources::WriteDialogTemplate(dialog);
    open = false;
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    auto fail = [&](const std::string& message) {
      std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), number, message.c_str());
      ok = false;
    };
    std::vector<std::string> w;
    std::vector<size_t> starts;
    std::string error;
    if (!SplitWords(line, &w, &starts, &error)) {
      fail(error);
      continue;
    }
    std::vector<unsigned char> text;
    long id, n[4];
    uint32_t style = 0;
    if (w[0] == "dialog") {
      // The dialog before ends here even if this line turns out to be bad. After a bad or
      // duplicate dialog line none is open, so its controls are reported as well and do not slip
      // into the previous dialog.
      finish();
      if (w.size() < 5 || w.size() > 6 || !ParseNumber(w[1], 0, 65535, &id) || !ParseNumber(w[2], 1, 32767, &n[0]) ||
          !ParseNumber(w[3], 1, 32767, &n[1]) || !ParseQuoted(line, starts[4], &text, &error, &starts[4]) ||
          (w.size() == 6 && !ParseStyle(w[5], &style, &error))) {
        fail(error.empty() ? "expected: dialog <id> <cx> <cy> \"<caption>\" [<style>]" : error);
        continue;
      }
      key = {pk::resources::kTypeDialog, static_cast<uint16_t>(id)};
      if (auto seen = table->where.find(key); seen != table->where.end()) {
        fail("duplicate dialog " + std::to_string(id) + " (first at " + seen->second.file + ":" +
             std::to_string(seen->second.line) + ")");
        continue;
      }
      table->where[key] = {file, number};
      dialog = {};
      dialog.cx = static_cast<uint16_t>(n[0]);
      dialog.cy = static_cast<uint16_t>(n[1]);
      dialog.caption = AsText(text);
      dialog.style = style;
      ids.clear();
      open = true;
      continue;
    }
    if (!open) {
      fail("a control before any dialog line");
      continue;
    }
    const char* className = nullptr;
    // The match ignores case, but the spelling of the list is what gets stored: "button" in a
    // source is written as "Button".
    for (const char* c : kDialogClasses)
      if (strcasecmp(c, w[0].c_str()) == 0) className = c;
    if (!className) {
      fail("unknown control class '" + w[0] + "'");
      continue;
    }
    // The count is tested first, which makes the fixed word positions valid. The start position is
    // passed as `end` too, because other words follow the text; its new value is not used
    // afterwards. An empty `error` means that a count or number was wrong, so the general form of
    // the line is shown.
    if (w.size() < 7 || w.size() > 8 || !ParseNumber(w[1], -1, 65535, &id) ||
        !ParseQuoted(line, starts[2], &text, &error, &starts[2]) || !ParseNumber(w[3], 0, 32767, &n[0]) ||
        !ParseNumber(w[4], 0, 32767, &n[1]) || !ParseNumber(w[5], 0, 32767, &n[2]) ||
        !ParseNumber(w[6], 0, 32767, &n[3]) || (w.size() == 8 && !ParseStyle(w[7], &style, &error))) {
      fail(error.empty() ? "expected: <class> <id> \"<text>\" <x> <y> <cx> <cy> [<style>]" : error);
      continue;
    }
    // -1 becomes 0xFFFF, so 65535 is the same id and may repeat as well.
    uint16_t cid = static_cast<uint16_t>(id & 0xFFFF);
    if (cid != 0xFFFF) {
      if (auto seen = ids.find(cid); seen != ids.end()) {
        fail("duplicate control id " + std::to_string(id) + " (first at line " + std::to_string(seen->second) + ")");
        continue;
      }
      ids[cid] = number;
    }
    // The sums are made in long, so two values of up to 32767 cannot overflow. A control may touch
    // the edge: in a dialog 200 wide, x 150 with width 50 fits and width 51 does not.
    if (n[0] + n[2] > dialog.cx || n[1] + n[3] > dialog.cy) {
      fail("control " + std::to_string(id) + " lies outside its dialog");
      continue;
    }
    pk::resources::DialogControl c;
    c.id = cid;
    for (const char* p = className; *p; ++p) c.className += static_cast<char16_t>(*p);
    c.text = AsText(text);
    c.x = static_cast<int16_t>(n[0]);
    c.y = static_cast<int16_t>(n[1]);
    c.cx = static_cast<int16_t>(n[2]);
    c.cy = static_cast<int16_t>(n[3]);
    c.style = style;
    // Controls keep the order of their lines.
    dialog.controls.push_back(std::move(c));
  }
  // No dialog line follows the last dialog, so it has to be stored here.
  finish();
  return ok;
}

// Overwrites bytes already in the buffer, low byte first; the caller must have made it long
// enough.
void PutU16(std::vector<unsigned char>* out, size_t at, uint32_t v) {
  (*out)[at] = static_cast<unsigned char>(v);
  (*out)[at + 1] = static_cast<unsigned char>(v >> 8);
}
void PutU32(std::vector<unsigned char>* out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*out)[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

// Lays out the header, then one entry per resource, then the data of all resources back to back.
// An entry holds the type, the id, the offset from the start of the table and the size in bytes.
std::vector<unsigned char> BuildTable(const Table& table) {
  using namespace pk::resources;
  size_t count = table.data.size();
  // Header and entries get their full room first, zeroed, so that the data can simply be appended
  // and the entries filled in place. With two resources the first data starts at kHeaderSize + 2 *
  // kEntrySize.
  std::vector<unsigned char> out(kHeaderSize + count * kEntrySize, 0);
  std::copy(kMagic, kMagic + sizeof kMagic, out.begin());
  PutU16(&out, 8, kVersion);
  PutU32(&out, 12, static_cast<uint32_t>(count));
  size_t index = 0;
  for (const auto& [key, bytes] : table.data) {  // std::map: sorted by (type, id)
    size_t e = kHeaderSize + index++ * kEntrySize;
    PutU16(&out, e, key.first);
    PutU16(&out, e + 2, key.second);
    // The offset is the length of the buffer before the data is appended, so this must come before
    // the insert below.
    PutU32(&out, e + 4, static_cast<uint32_t>(out.size()));
    PutU32(&out, e + 8, static_cast<uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Gives C++ text that defines the table as a byte array and one exported function with C linkage,
// which returns the array and, if asked, its size. The bytes are written as decimal numbers,
// sixteen to a line.
std::string AsSource(const std::vector<unsigned char>& table, const std::vector<std::string>& inputs) {
  std::ostringstream s;
  s << "// Generated by pkrc from";
  for (const auto& f : inputs) s << " " << f;
  s << ": the library's own resource table.\n#include <cstddef>\n\nnamespace {\nalignas(4) const unsigned char "
       "kTable[] = {";
  for (size_t i = 0; i < table.size(); ++i) s << (i % 16 ? " " : "\n    ") << static_cast<int>(table[i]) << ",";
  s << "\n};\n}  // namespace\n\nextern \"C\" __attribute__((visibility(\"default\"))) const unsigned char* "
    << pk::resources::kTableSymbol << "(size_t* size) {\n  if (size) *size = sizeof kTable;\n  return kTable;\n}\n";
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv[1] is not touched when it is missing. Wrong usage ends with
  // 2, a bad source or a failed write with 1.
  if (argc < 4 || (std::string(argv[1]) != "--module" && std::string(argv[1]) != "--source")) {
    std::fprintf(stderr, "usage: pkrc --module|--source <output> <source>...\n");
    return 2;
  }
  bool module = std::string(argv[1]) == "--module";
  std::string output = argv[2];
  Table table;
  std::vector<std::string> inputs;
  bool ok = true;
  for (int i = 3; i < argc; ++i) {
    inputs.push_back(argv[i]);
    std::string name = argv[i];
    bool dialogs = name.size() > 4 && name.compare(name.size() - 4, 4, ".dlg") == 0;
    bool raw = name.size() > 4 && name.compare(name.size() - 4, 4, ".res") == 0;
    // The call stands before `&& ok`, so that each source is read and its errors shown even after
    // an earlier one failed. All sources share one table, which is how duplicates across files are
    // found.
    ok = (dialogs ? ReadDialogSource(name, &table)
          : raw   ? ReadRawSource(name, &table)
                  : ReadSource(name, &table)) &&
         ok;
  }
  // Must come before the output is opened: opening truncates the file, and after an error the
  // output of an earlier run is to stay as it was.
  if (!ok) return 1;
  std::vector<unsigned char> bytes = BuildTable(table);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (module) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  } else {
    out << AsSource(bytes, inputs);
  }
  // A file that could not be opened also leaves the stream in a failed state and the writes above
  // without effect, so this one test covers opening and writing.
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", output.c_str());
    return 1;
  }
  return 0;
}
