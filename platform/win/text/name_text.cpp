// UTF conversion and case folding of names (see name_text.h).
#include "platform/win/text/name_text.h"

namespace pk {

// Converts names between UTF-16, UTF-8 and the ANSI code page, and folds their case for
// comparison. The UTF conversions replace malformed input with U+FFFD instead of failing, and only
// the two-argument Utf8ToUtf16 reports it. FoldUnit holds the case rules that FoldName and
// NamesEqual apply unit by unit; FoldUtf8 has its own ASCII path, which must agree with them. The
// functions here keep no state between calls.
std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool Utf8ToUtf16(std::string_view text, std::u16string* out) {
  // Indexed by the number of continuation bytes: the smallest code point that needs that many. C0
  // 80 decodes to 0, below 0x80, and is refused as overlong.
  static const char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
  bool clean = true;
  out->clear();
  out->reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c = 0xFFFD;
    size_t n = 1;
    if (b < 0x80) {
      c = b;
    } else {
      int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
      // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for one, two or three
      // continuation bytes.
      char32_t v = b & (0x3F >> extra);
      bool ok = extra > 0;
      for (int k = 1; ok && k <= extra; ++k) {
        if (i + k >= text.size()) {
          ok = false;
          break;
        }
        unsigned char t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) ok = false;
        v = (v << 6) | (t & 0x3F);
      }
      // Overlong forms, surrogates and values past the last code point are
      // malformed: each such lead byte becomes one U+FFFD.
      if (ok && v >= kShortest[extra] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        c = v;
        n = static_cast<size_t>(extra) + 1;
      } else {
        // n stays 1, so the bytes after the lead are decoded afresh: E2 41 gives U+FFFD and then
        // A.
        clean = false;
      }
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      *out += static_cast<char16_t>(0xD800 + (c >> 10));
      *out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *out += static_cast<char16_t>(c);
    }
    i += n;
  }
  return clean;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  Utf8ToUtf16(text, &out);
  return out;
}

size_t WideLength(LPCWSTR text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

char16_t FoldUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  if (c < 0x80) return c;
  // 0xF7 is the division sign, and 0xFF is left out because its capital, U+0178, does not lie 32
  // below it.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;   // Latin-1
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;  // Greek
  if (c >= 0x430 && c <= 0x44F) return c - 32;                // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

std::u16string FoldName(std::u16string_view name) {
  std::u16string out(name);
  for (auto& c : out) c = FoldUnit(c);
  return out;
}

std::string FoldUtf8(std::string_view name) {
  // Names are ASCII nearly always (every registry look-up folds each part of
  // its path): those are folded in place, without the trip through UTF-16.
  std::string out(name);
  for (char& c : out) {
    // One non-ASCII byte sends the whole name through UTF-16, where malformed bytes become U+FFFD.
    if (static_cast<unsigned char>(c) >= 0x80) return Utf16ToUtf8(FoldName(Utf8ToUtf16(name)));
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so names of different lengths cannot be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldUnit(a[i]) != FoldUnit(b[i])) return false;
  return true;
}

}  // namespace pk

#include <vector>

#include "platform/win/text/win_codepage.h"
#include "platform/win/text/win_names.h"

namespace pk {

std::u16string CurrentUserName() {
  WCHAR buf[257];
  DWORD n = 257;
  // On success n counts the terminator, so n > 1 means a non-empty name and n - 1 leaves the
  // terminator out.
  if (GetUserNameW(buf, &n) && n > 1) return std::u16string(buf, n - 1);
  return u"User";
}

std::u16string AnsiToWide(std::string_view text) {
  // MultiByteToWideChar refuses a length of 0 and sets the last error; answering here avoids that.
  if (text.empty()) return std::u16string();
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::u16string();
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return std::string();
  // This call only measures and the second one fills. A character the code page lacks becomes '?',
  // as no default is given.
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace pk
