// Module state and resource module, spooler records and forms, code pages,
// the operating-system tests and the user-paper slot helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "settings/services/code_pages.h"
#include "settings/services/module_state.h"
#include "settings/services/os_version.h"
#include "settings/services/spooler_records.h"
#include "settings/services/user_paper.h"

namespace {

// Checks the driver's small services through their results, from module state and version tests to
// text conversion, user paper slots and spooler records. The byte writers below build resource
// modules on disk, which the module tests then load like real libraries. The spooler tests instead
// open the default printer on a temporary machine root. Operating-system version, code page and
// allocation failures are set through pk::seams, so each such call has to come before the service
// call it is meant to influence.
void PutU16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
// The low half goes first, so 0x00010002 is stored as the bytes 02 00 01 00.
void PutU32(std::string& s, uint32_t v) {
  PutU16(s, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(s, static_cast<uint16_t>(v >> 16));
}

// Writes a resource-only module holding the given strings at a Windows path.
void WriteStringModule(const char16_t* windowsPath, const std::map<uint16_t, std::u16string>& strings) {
  // The explicit length keeps the zero byte inside the signature; built from the literal alone,
  // the string would stop after "PKRES" and every later field would move.
  std::string head("PKRES\0\r\n", 8);
  PutU16(head, 1);
  PutU16(head, 0);
  PutU32(head, static_cast<uint32_t>(strings.size()));
  std::string data;
  // Text starts after the 16-byte header (8 + 2 + 2 + 4) and one 12-byte entry (2 + 2 + 4 + 4) per
  // string, so a single string begins at 28.
  uint32_t offset = static_cast<uint32_t>(16 + 12 * strings.size());
  for (const auto& [id, text] : strings) {
    PutU16(head, 6);
    PutU16(head, id);
    // The position is taken before the text is appended. With two strings the first lies at 40; if
    // it has 6 characters, the second lies at 52. Lengths are in bytes and no terminator is
    // stored.
    PutU32(head, offset + static_cast<uint32_t>(data.size()));
    PutU32(head, static_cast<uint32_t>(text.size() * 2));
    for (char16_t c : text) PutU16(data, c);
  }
  std::string host;
  // ASSERT_EQ returns from this helper only, which is why it must be void; the calling test
  // carries on after a failure here.
  ASSERT_EQ(PkResolveWindowsPath(windowsPath, nullptr, &host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << head << data;
}

// Gives each test a temporary machine root and drops the module references it leaves behind,
// however many there are, before the library itself is freed. The null check covers a test that
// loaded no library.
class ModuleStateTest : public ::testing::Test {
 protected:
  void SetUp() override { pk::seams::UseTemporaryMachineRoot(); }
  void TearDown() override {
    ReleaseModule();
    if (own_) FreeLibrary(own_);
  }
  // Loads the library's stand-in at C:\Driver\Own.dll, whose string 32767
  // names the resource module.
  HMODULE LoadOwn(const std::u16string& resourceName) {
    WriteStringModule(u"C:\\Driver\\Own.dll", {{32767, resourceName}});
    own_ = LoadLibraryW(u"C:\\Driver\\Own.dll");
    EXPECT_NE(own_, nullptr);
    return own_;
  }
  HMODULE own_ = nullptr;
};

TEST_F(ModuleStateTest, FolderAndResourceModuleOfTheLibrary) {
  WriteStringModule(u"C:\\Driver\\Tarquen.vbn", {{426, u"(None)"}});
  HMODULE own = LoadOwn(u"Tarquen.vbn");
  EXPECT_EQ(GetResourceModule(), nullptr);         // nothing before the first reference
  // This expects that no folder is known yet: the InitModule call at the end of the test, made
  // when one is known, takes its path argument instead.
  InitModule(own, u"C:\\Elsewhere\\Ignored.dll");  // the first call takes the module's own name

  WCHAR folder[300];
  // The size is in bytes and must cover 260 characters of two bytes each, even though the folder
  // here has only 10; 518 is one character short.
  EXPECT_EQ(GetModuleFolder(folder, 518), 0);
  ASSERT_EQ(GetModuleFolder(folder, 520), 1);
  EXPECT_EQ(std::u16string(folder), u"C:\\Driver\\");

  HMODULE resources = GetResourceModule();
  ASSERT_NE(resources, nullptr);
  EXPECT_EQ(GetResourceModule(), resources);
  WCHAR text[32];
  EXPECT_EQ(LoadStringW(resources, 426, text, 32), 6);
  EXPECT_EQ(std::u16string(text), u"(None)");

  // Further references keep everything; the last release frees the module.
  InitModule(own, nullptr);
  // Two references stand at this point, so this release leaves one and the same module handle must
  // still be returned.
  ReleaseModuleRef();
  EXPECT_EQ(GetResourceModule(), resources);
  ReleaseModuleRef();
  EXPECT_EQ(GetResourceModule(), nullptr);
  EXPECT_EQ(LoadStringW(resources, 426, text, 32), 0);  // the handle is gone

  // Once the folder is known, a new first reference keeps the given path.
  InitModule(own, u"C:\\Other\\Own.dll");
  ASSERT_EQ(GetModuleFolder(folder, sizeof folder), 1);
  EXPECT_EQ(std::u16string(folder), u"C:\\Other\\");
  EXPECT_EQ(GetResourceModule(), nullptr);  // no Tarquen.vbn there
}

TEST_F(ModuleStateTest, ResourcePathLongerThanTheLimitLeavesTheModuleUnloadable) {
  // The 254 characters of this name follow the 10 of "C:\Driver\", which makes 264 and exceeds the
  // 260 of MAX_PATH.
  std::u16string name(250, u'x');
  name += u".vbn";
  HMODULE own = LoadOwn(name);
  InitModule(own, nullptr);
  EXPECT_EQ(GetResourceModule(), nullptr);

  // A detach releases every reference at once.
  InitModule(own, nullptr);
  InitModule(own, nullptr);
  // InitModule has been called three times by now, and this single call has to undo them all.
  ReleaseModule();
  WCHAR folder[300];
  EXPECT_EQ(GetModuleFolder(folder, sizeof folder), 1);  // the folder stays known
  EXPECT_EQ(GetResourceModule(), nullptr);
}

TEST(ModuleServices, SmallServices) {
  EXPECT_EQ(ParseInt(u"-42x"), -42);
  EXPECT_EQ(ParseInt(nullptr), 0);
  EXPECT_EQ(GetPrinterStartupStatus(nullptr, nullptr), 0);
  EXPECT_EQ(IsFaxAvailable(), 0);
}

TEST(OsVersion, PlatformCodes) {
  struct Case {
    DWORD major, minor, platform, code;
    int newer;
  };
  // In these rows the high byte of the code is the platform number and the low byte a version
  // class, so 5.0 and 6.1 on platform 2 share 0x202. The last row shows that platform 0 yields
  // code 0 and still counts as newer.
  const Case cases[] = {
      {6, 1, 2, 0x202, 1}, {5, 0, 2, 0x202, 1},  {4, 0, 2, 0x201, 0}, {3, 51, 2, 0x200, 0},
      {4, 0, 1, 0x101, 0}, {4, 10, 1, 0x102, 1}, {3, 0, 1, 0x100, 0}, {1, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    pk::seams::SetOsVersion(c.major, c.minor, c.platform);
    // The odd starting value exposes a call that leaves the output unwritten, which a zero would
    // hide in the row expecting code 0.
    DWORD code = 0xDEAD;
    EXPECT_EQ(GetOsPlatformCode(&code), 1);
    EXPECT_EQ(code, c.code) << c.major << "." << c.minor << " platform " << c.platform;
    DWORD marker = 0;
    EXPECT_EQ(IsNewerPlatform(&marker), c.newer);
    EXPECT_EQ(marker, c.newer ? 512u : 0u);
  }
  EXPECT_EQ(GetOsPlatformCode(nullptr), -1);
}

TEST(OsVersion, VersionTestsAreComputedOnce) {
  pk::seams::SetOsVersion(5, 1);
  EXPECT_TRUE(IsOsVersionAtLeast(5, 1));
  // The major number decides first: 4.90 is below 5.1 although its minor number is larger.
  EXPECT_TRUE(IsOsVersionAtLeast(4, 90));
  EXPECT_FALSE(IsOsVersionAtLeast(5, 2));
  EXPECT_TRUE(IsWindowsXpOrLater());
  EXPECT_FALSE(IsWindowsVistaOrLater());
  pk::seams::SetOsVersion(6, 1);
  // The earlier Vista query has to run under 5.1 for this to hold. IsOsVersionAtLeast, in
  // contrast, follows the version just set.
  EXPECT_FALSE(IsWindowsVistaOrLater());  // kept from the first answer
  EXPECT_TRUE(IsOsVersionAtLeast(6, 0));
}

TEST(OsVersion, Windows2000IsNotXp) {
  pk::seams::SetOsVersion(5, 0);
  EXPECT_FALSE(IsWindowsXpOrLater());
}

TEST(CodePages, MultiByteToWideIsBoundByTheCount) {
  // With no buffer and a count of 0 the call reports the characters needed without the terminator;
  // the opposite conversion includes it, giving 6 for "hello".
  EXPECT_EQ(ConvertMultiByteToWide(0, nullptr, "abcdefgh", 0), 8);
  WCHAR wide[8];
  std::fill(std::begin(wide), std::end(wide), u'#');
  EXPECT_EQ(ConvertMultiByteToWide(0, wide, "abcdefgh", 4), 4);
  EXPECT_EQ(std::u16string(wide), u"abcd");
  EXPECT_EQ(wide[5], u'#');  // nothing beyond the terminator
  // The terminator comes on top of the count, so 7 is the largest count that fits this
  // eight-element array.
  EXPECT_EQ(ConvertMultiByteToWide(1252, wide, "\x80\xe9", 7), 2);
  EXPECT_EQ(std::u16string(wide), u"\u20ac\u00e9");

  int count = -1;
  LPWSTR copy = ConvertMultiByteToNewWide(0, "caf\xe9", &count);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::u16string(copy), u"caf\u00e9");
  GlobalFree(copy);
  pk::seams::FailNthAllocation(1);
  EXPECT_EQ(ConvertMultiByteToNewWide(0, "abc", &count), nullptr);
}

TEST(CodePages, WideToMultiByteIsBoundByTheSize) {
  EXPECT_EQ(ConvertWideToMultiByte(0, u"hello", nullptr, 0), 6);
  char bytes[8];
  std::fill(std::begin(bytes), std::end(bytes), '#');
  // Here the size includes the terminator: 3 bytes hold "he" and its zero, while the result counts
  // only the 2 text bytes.
  EXPECT_EQ(ConvertWideToMultiByte(0, u"hello", bytes, 3), 2);
  EXPECT_EQ(std::string(bytes), "he");
  EXPECT_EQ(bytes[3], '#');
  EXPECT_EQ(ConvertWideToMultiByte(0, u"hello", bytes, 8), 5);
  EXPECT_EQ(std::string(bytes), "hello");
  EXPECT_EQ(ConvertWideToMultiByte(0, u"hello", bytes, -1), 0);
  EXPECT_EQ(ConvertWideToMultiByte(0, u"hello", nullptr, 4), 0);
}

TEST(CodePages, DoubleByteCharactersAreNeverSplit) {
  pk::seams::SetCodePages(932, 932);
  const char text[] = "\x82\xa0\x82\xa2z";  // two double-byte characters and "z"
  EXPECT_EQ(ConvertMultiByteToWide(0, nullptr, text, 0), 3);
  WCHAR wide[4] = {u'#', u'#', u'#', u'#'};
  // The count is in wide characters, so 1 consumes both bytes of the first character.
  EXPECT_EQ(ConvertMultiByteToWide(0, wide, text, 1), 1);
  EXPECT_EQ(std::u16string(wide), u"\u3042");
  EXPECT_EQ(wide[2], u'#');

  EXPECT_EQ(ConvertWideToMultiByte(0, u"\u3042\u3044", nullptr, 0), 5);
  char bytes[6];
  std::fill(std::begin(bytes), std::end(bytes), '#');
  // One of the 4 bytes is kept for the terminator. The first character uses 2 of the other 3, and
  // the byte left over stays unused rather than receiving half a character.
  EXPECT_EQ(ConvertWideToMultiByte(0, u"\u3042\u3044", bytes, 4), 2);  // the second would need 2 more
  EXPECT_EQ(std::string(bytes), "\x82\xa0");
  EXPECT_EQ(bytes[3], '#');
}

TEST(UserPaper, SlotsAndCodes) {
  for (uint32_t slot = 0; slot < kUserPaperSlotCount; ++slot) {
    WORD code = GetUserPaperCode(slot);
    EXPECT_TRUE(IsUserPaperCode(code));
    EXPECT_EQ(GetUserPaperIndex(code), slot);
  }
  // The codes form two runs of five, 262 to 266 and 287 to 291, so the step from slot 4 to slot 5
  // jumps.
  EXPECT_EQ(GetUserPaperCode(4), 266);
  EXPECT_EQ(GetUserPaperCode(5), 287);
  EXPECT_EQ(GetUserPaperCode(10), 0xFFFF);
  EXPECT_EQ(GetUserPaperIndex(291), 9);
  // These include the neighbours of both runs, and a value that would pass as 262 if it were cut
  // to 16 bits.
  for (uint32_t code : {0u, 9u, 261u, 267u, 286u, 292u, 0x10000u + 262u}) {
    EXPECT_FALSE(IsUserPaperCode(code)) << code;
    EXPECT_EQ(GetUserPaperIndex(code), 0xFFFF);
  }
}

TEST(UserPaper, DefaultNames) {
  const std::u16string base = {0x0192, 0x2020, 0x0081, 0x005B, 0x0192, 0x0055,
                               0x0081, 0x005B, 0x2019, 0x00E8, 0x2039, 0x0060};
  // The base has 12 characters and the number shown is the slot plus one, so slot 9 needs 12 + 2 +
  // 1 = 15 elements, exactly this array.
  WCHAR name[15];
  EXPECT_EQ(FormatUserPaperName(0, nullptr), 0);
  ASSERT_EQ(FormatUserPaperName(0, name), 1);
  EXPECT_EQ(std::u16string(name), base + u"1");
  ASSERT_EQ(FormatUserPaperName(9, name), 1);
  EXPECT_EQ(std::u16string(name), base + u"10");
  EXPECT_EQ(std::u16string(name).size(), 14u);
  // A slot beyond the ten still stays within the 30-byte buffer.
  std::fill(std::begin(name), std::end(name), u'#');
  ASSERT_EQ(FormatUserPaperName(99, name), 1);
  EXPECT_EQ(name[14], 0);
}

// Opens the default printer after the temporary root is in place. A test that closes printer_
// itself must reopen or clear it, since TearDown closes whatever is left there.
class SpoolerRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pk::seams::UseTemporaryMachineRoot();
    ASSERT_TRUE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &printer_, nullptr));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }
  HANDLE printer_ = nullptr;
};

TEST_F(SpoolerRecordsTest, PrinterAndDriverRecords) {
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer_, 2));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::u16string(info->pPrinterName), PK_DEFAULT_PRINTER_NAME);
  GlobalFree(info);
  auto* driver = static_cast<DRIVER_INFO_2W*>(GetPrinterDriverInfo(printer_, 2));
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(std::u16string(driver->pName), PK_DEFAULT_DRIVER_NAME);
  GlobalFree(driver);
  EXPECT_EQ(GetPrinterInfo(printer_, 77), nullptr);  // unknown level: the size query fails otherwise
  // The live block count is taken before the forced failure, so a block left behind on that path
  // would show up.
  SIZE_T live = pk::seams::GlobalLiveBlocks();
  pk::seams::FailNthAllocation(1);
  EXPECT_EQ(GetPrinterDriverInfo(printer_, 3), nullptr);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), live);
}

TEST_F(SpoolerRecordsTest, FormsByNumber) {
  FORM_INFO_1W* forms = nullptr;
  DWORD needed = 0, count = 0;
  ASSERT_EQ(EnumPrinterForms(printer_, &forms, &needed, &count), 1);
  ASSERT_NE(forms, nullptr);
  EXPECT_GE(count, 118u);
  // Form numbers start at 1 and the array at 0, so form 9 is element 8.
  EXPECT_EQ(std::u16string(forms[8].pName), u"A4");
  GlobalFree(forms);

  EXPECT_EQ(GetFormFlags(printer_, 9), static_cast<DWORD>(FORM_BUILTIN));
  LPWSTR name = GetFormName(printer_, 9);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"A4");
  GlobalFree(name);

  DWORD flags = 7;
  EXPECT_EQ(GetFormFlagsAt(printer_, 0, &flags), 10);
  EXPECT_EQ(GetFormFlagsAt(printer_, 1, nullptr), 10);
  // The same number is absent here and found once the user form has been added below. GetFormFlags
  // reports such failures only as 0, without the distinct codes.
  EXPECT_EQ(GetFormFlagsAt(printer_, count + 1, &flags), 2);
  EXPECT_EQ(GetFormFlags(printer_, 0), 0u);
  EXPECT_EQ(GetFormFlags(printer_, count + 1), 0u);
  EXPECT_EQ(GetFormName(printer_, count + 1), nullptr);

  // A form a user added is no built-in one.
  FORM_INFO_1W user = {FORM_USER, const_cast<LPWSTR>(u"Postcard Wide"), {200000, 100000}, {0, 0, 200000, 100000}};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<const BYTE*>(&user)));
  EXPECT_EQ(GetFormFlagsAt(printer_, count + 1, &flags), 1);
  EXPECT_EQ(flags, static_cast<DWORD>(FORM_USER));
}

// The list is fetched into a block of the size it had before: a list that
// grew past it, and one of another machine that is shorter, come whole.
TEST_F(SpoolerRecordsTest, FormListFollowsTheFormsOfTheMachine) {
  auto names = [&] {
    FORM_INFO_1W* forms = nullptr;
    DWORD needed = 0, count = 0;
    EXPECT_EQ(EnumPrinterForms(printer_, &forms, &needed, &count), 1);
    std::vector<std::u16string> list;
    for (DWORD i = 0; forms && i < count; ++i) {
      // Each name must point into the returned block, behind the array of records and before its
      // end, so that one GlobalFree releases everything.
      const auto* name = reinterpret_cast<const BYTE*>(forms[i].pName);
      EXPECT_TRUE(name >= reinterpret_cast<const BYTE*>(forms + count) &&
                  name < reinterpret_cast<const BYTE*>(forms) + needed);
      list.emplace_back(forms[i].pName);
    }
    if (forms) GlobalFree(forms);
    return list;
  };
  const std::vector<std::u16string> builtIn = names();
  ASSERT_GE(builtIn.size(), 118u);
  std::vector<std::u16string> expected = builtIn;
  // Each round adds four names of 7 + 60 + 1 = 68 characters and lists again, so the second round
  // starts from the size the first one left.
  for (int round = 0; round < 2; ++round) {
    for (char16_t c = u'a'; c < u'e'; ++c) {
      const std::u16string name = u"Banner " + std::u16string(60, c) + static_cast<char16_t>(u'0' + round);
      FORM_INFO_1W form = {FORM_USER, const_cast<LPWSTR>(name.c_str()), {200000, 100000}, {0, 0, 200000, 100000}};
      ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<const BYTE*>(&form)));
      expected.push_back(name);
    }
    std::vector<std::u16string> listed = names();
    // Both lists are sorted because the place of added forms in the listing is not part of this
    // check.
    std::sort(listed.begin(), listed.end());
    std::vector<std::u16string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listed, sorted) << round;
  }
  // A fresh machine has the built-in forms only.
  ClosePrinter(printer_);
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &printer_, nullptr));
  EXPECT_EQ(names(), builtIn);
}

TEST_F(SpoolerRecordsTest, FormListFailures) {
  // A non-null start value proves that a failed call resets the pointer.
  FORM_INFO_1W* forms = reinterpret_cast<FORM_INFO_1W*>(1);
  SIZE_T live = pk::seams::GlobalLiveBlocks();
  pk::seams::FailNthAllocation(1);
  EXPECT_EQ(EnumPrinterForms(printer_, &forms, nullptr, nullptr), 10);
  EXPECT_EQ(forms, nullptr);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), live);
  DWORD flags = 0;
  pk::seams::FailNthAllocation(1);
  EXPECT_EQ(GetFormFlagsAt(printer_, 1, &flags), 10);

  // A closed handle: the size query fails with another error than 122.
  ClosePrinter(printer_);
  // The closed handle is kept for the calls below, while printer_ is cleared so that TearDown does
  // not close it twice.
  HANDLE closed = printer_;
  printer_ = nullptr;
  forms = reinterpret_cast<FORM_INFO_1W*>(1);
  EXPECT_EQ(EnumPrinterForms(closed, &forms, nullptr, nullptr), 3);
  EXPECT_EQ(forms, nullptr);
  EXPECT_EQ(GetFormFlagsAt(closed, 1, &flags), 3);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), live);
}

}  // namespace
