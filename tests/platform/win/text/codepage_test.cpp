// Code pages: the stored Japanese names read as 1252 characters and as 932
// text, round trips, buffer sizes, lead bytes and character sets.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/win/windows.h"
#include "platform/win/base/win_seams.h"

namespace {

// Checks conversions between code page bytes and UTF-16 by table, by round trip and against iconv,
// along with lead bytes, character sets and the code page seam. ToWide and ToBytes carry most
// conversions: each asks for the size with a null buffer, then converts into exactly that room.
// Tests of short buffers, default characters and invalid input call the API directly, since they
// need their own buffers or flags.
std::u16string ToWide(UINT cp, const std::string& bytes) {
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

std::string ToBytes(UINT cp, const std::u16string& wide, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, usedDefault);
  // The size comes from the first call, and the second must agree with it. usedDefault goes to
  // both calls, so the caller sees what the converting call left there.
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, usedDefault),
            n);
  return out;
}

// Bytes of the user-defined paper base name and of the default face name.
const std::string kUserDefined = "\x83\x86\x81\x5B\x83\x55\x81\x5B\x92\xE8\x8B\x60";
// Read as 932, most of these bytes pair up, but 0x20 stands alone as a space between the two
// words.
const std::string kGothic = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

}  // namespace

TEST(WinCodePage, StoredNamesUnder1252And932) {
  struct Case {
    UINT cp;
    std::string bytes;
    std::u16string wide;
  };
  // The same twelve bytes of kUserDefined are twelve characters under 1252 but six under 932,
  // where 0x5B is a trail byte and not a bracket. The five bytes 1252 leaves unassigned, such as
  // 0x81, map to the control character of the same value and so survive the way back.
  const Case cases[] = {
      {1252, kUserDefined, u"\u0192\u2020\u0081\u005B\u0192\u0055\u0081\u005B\u2019\u00E8\u2039\u0060"},
      {932, kUserDefined, u"\u30E6\u30FC\u30B6\u30FC\u5B9A\u7FA9"},
      {1252, kGothic, u"\u201A\u006C\u201A\u0072\u0020\u0192\u0053\u0192\u0056\u0192\u0062\u0192\u004E"},
      {1252, "\x81\x8D\x8F\x90\x9D\x80\xFF", u"\u0081\u008D\u008F\u0090\u009D\u20AC\u00FF"},
      {437, "\x80\xE1\xFF\xB0", u"\u00C7\u00DF\u00A0\u2591"},
      {932, "A\xB1\x5C", u"A\uFF71\\"},
      {CP_UTF8, "\xC3\xA9\xE3\x83\xA6\xF0\x9F\x98\x80", u"\u00E9\u30E6\U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToWide(c.cp, c.bytes), c.wide) << c.cp;
    // Starting from TRUE makes the later EXPECT_FALSE prove that the call cleared the flag.
    BOOL usedDefault = TRUE;
    // For UTF-8 the Windows call requires a null used-default pointer, so the flag is passed and
    // checked only for the other code pages.
    EXPECT_EQ(ToBytes(c.cp, c.wide, c.cp == CP_UTF8 ? nullptr : &usedDefault), c.bytes) << c.cp;
    if (c.cp != CP_UTF8) {
      EXPECT_FALSE(usedDefault);
    }
  }
}

TEST(WinCodePage, EveryByteOf1252And437RoundTrips) {
  for (UINT cp : {1252u, 437u}) {
    std::string all;
    // Starts at 1, leaving the zero byte out of the round trip.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::u16string wide = ToWide(cp, all);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(ToBytes(cp, wide), all) << cp;
  }
}

TEST(WinCodePage, SizesTerminatorsAndShortBuffers) {
  // -1 counts the terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);

  WCHAR wide[4] = {u'#', u'#', u'#', u'#'};
  SetLastError(0);
  // The text needs seven units with its terminator but only three are offered. The fourth element
  // is a guard that must keep its '#'.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abcdef", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(wide[3], u'#');

  char bytes[4] = {'#', '#', '#', '#'};
  SetLastError(0);
  // Two double-byte characters and the terminator take five bytes, one more than the buffer holds.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u30E6\u30FC", -1, bytes, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  EXPECT_EQ(MultiByteToWideChar(1250, 0, "a", 1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(WinCodePage, UnmappableCharactersUseTheDefault) {
  BOOL usedDefault = FALSE;
  EXPECT_EQ(ToBytes(1252, u"a\u30E6b", &usedDefault), "a?b");
  EXPECT_TRUE(usedDefault);
  char out[8];
  const char star = '*';
  // 437 has no euro sign, so the caller's '*' replaces it; U+00E9 exists there as 0x82.
  int n = WideCharToMultiByte(437, 0, u"\u20AC\u00E9", 2, out, 8, &star, &usedDefault);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "*\x82");
  // A lead byte with nothing after it, and invalid bytes when they must fail.
  EXPECT_EQ(ToWide(932, "a\x83"), u"a\u30FB");
  WCHAR wide[4];
  // The flag turns the replacement seen just above into a failure for the same two bytes.
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x83", 2, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// Every double byte of 932 and every character it holds convert as glibc's
// iconv converts them, on a first and on a later conversion alike.
TEST(WinCodePage, DoubleBytesOf932AsIconvConvertsThem) {
  // Naming the byte order keeps iconv from putting a byte order mark before the text, which would
  // upset the two-byte size checks below.
  iconv_t toWide = iconv_open("UTF-16LE", "CP932");
  iconv_t toBytes = iconv_open("CP932", "UTF-16LE");
  ASSERT_NE(toWide, iconv_t(-1));
  ASSERT_NE(toBytes, iconv_t(-1));
  // Returns the number of bytes written, or 0 when iconv fails or leaves input over.
  auto peer = [](iconv_t cd, const void* in, size_t inBytes, void* out, size_t room) {
    // Null buffers reset the descriptor, so a failed conversion cannot affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = static_cast<char*>(const_cast<void*>(in));
    char* dst = static_cast<char*>(out);
    size_t left = inBytes, outLeft = room;
    if (iconv(cd, &src, &left, &dst, &outLeft) == size_t(-1) || left != 0) return size_t(0);
    return room - outLeft;
  };
  int decoded = 0, encoded = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsDBCSLeadByteEx(932, BYTE(lead))) continue;
      // The range includes trail bytes that form no character, such as 0x7F; where iconv refuses a
      // pair, the call must refuse it too.
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        const char pair[2] = {char(lead), char(trail)};
        char16_t expected[2] = {};
        WCHAR got[4] = {};
        const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, got, 4);
        if (peer(toWide, pair, 2, expected, sizeof expected) == 2) {
          ASSERT_EQ(n, 1) << lead << " " << trail;
          ASSERT_EQ(got[0], expected[0]) << lead << " " << trail;
          // Adds one only in the first pass, so the totals count distinct pairs and the repeated
          // pass does not double them.
          decoded += pass == 0;
        } else {
          ASSERT_EQ(n, 0) << lead << " " << trail;
        }
      }
    }
    for (int unit = 0x100; unit <= 0xFFFF; ++unit) {
      // Lone surrogates are not characters, and U+FF61 to U+FF9F are the half-width forms 932
      // stores as single bytes, such as U+FF71 as 0xB1.
      if ((unit >= 0xD800 && unit <= 0xDFFF) || (unit >= 0xFF61 && unit <= 0xFF9F)) continue;
      const char16_t c = char16_t(unit);
      char expected[4] = {};
      char got[4] = {};
      BOOL usedDefault = FALSE;
      const int n = WideCharToMultiByte(932, 0, &c, 1, got, 4, nullptr, &usedDefault);
      if (n == 1 && !usedDefault) continue;  // a single byte of the code page's own
      // The lead byte test keeps the comparison to true double bytes. Where iconv gives none, only
      // a two-byte answer counts as a failure, so the default character is accepted.
      if (peer(toBytes, &c, 2, expected, sizeof expected) == 2 && IsDBCSLeadByteEx(932, BYTE(expected[0]))) {
        ASSERT_EQ(n, 2) << unit;
        ASSERT_EQ(std::string(got, 2), std::string(expected, 2)) << unit;
        encoded += pass == 0;
      } else if (n == 2) {
        ADD_FAILURE() << unit << " became a double byte iconv does not give";
      }
    }
  }
  // These floors keep the test from passing when the loops skip nearly everything, for instance if
  // no lead byte were recognised.
  EXPECT_GT(decoded, 7000);
  EXPECT_GT(encoded, 7000);
  iconv_close(toWide);
  iconv_close(toBytes);
}

TEST(WinCodePage, CodePageSeamAndLeadBytes) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x81));
  // In 932, 0xA1 lies in the single-byte katakana range, between the two ranges of lead bytes.
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA1));
  EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0x81));
  EXPECT_FALSE(IsDBCSLeadByte(0x81));

  // From here CP_ACP, CP_OEMCP and the lead byte test without a code page argument must all follow
  // the new setting.
  pk::seams::SetCodePages(932, 932);
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  EXPECT_TRUE(IsDBCSLeadByte(0x81));
  EXPECT_EQ(ToWide(CP_ACP, kUserDefined), u"\u30E6\u30FC\u30B6\u30FC\u5B9A\u7FA9");
  EXPECT_EQ(ToBytes(CP_OEMCP, u"\u30E6\u30FC\u30B6\u30FC\u5B9A\u7FA9"), kUserDefined);
}

TEST(WinCodePage, CharsetToCodePage) {
  struct Case {
    DWORD charset;
    UINT codePage;
  };
  // With TCI_SRCCHARSET the pointer argument carries the character set number itself, not the
  // address of one, hence the casts.
  for (Case c : {Case{0, 1252}, Case{128, 932}, Case{204, 1251}}) {
    CHARSETINFO info = {};
    ASSERT_TRUE(
        TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(c.charset)), &info, TCI_SRCCHARSET));
    EXPECT_EQ(info.ciACP, c.codePage);
    EXPECT_EQ(info.ciCharset, c.charset);
  }
  CHARSETINFO info = {};
  // The reverse direction: code page 932 leads back to character set 128.
  EXPECT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t{932}), &info, TCI_SRCCODEPAGE));
  EXPECT_EQ(info.ciCharset, 128u);
  EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t{77}), &info, TCI_SRCCHARSET));
}
