// The printer's DEVMODE and each user's own: levels 8 and 9 of GetPrinterW
// and SetPrinterW, level 2 handing out the user's own first, the rights each
// level needs, and stored blocks that do not hold what they claim.
#include <algorithm>
#include <cstring>

#include "platform/win/base/win_seams.h"
#include "tests/platform/spooler/spooler_test_support.h"

namespace {

using pk::test::FetchBlock;
using pk::test::InBlock;

class SpoolerDevModes : public pk::test::SpoolerTest {
 protected:
  // A DEVMODE of `extra` private bytes with the paper and orientation set.
  static std::vector<BYTE> DevMode(short paper, short orientation, WORD extra = 0) {
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + extra, 0);
    DEVMODEW dm{};
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = extra;
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm.dmPaperSize = paper;
    dm.dmOrientation = orientation;
    std::memcpy(bytes.data(), &dm, sizeof dm);
    for (WORD i = 0; i < extra; ++i) bytes[sizeof dm + i] = static_cast<BYTE>(i * 7);
    return bytes;
  }
  // The DEVMODE a level hands out, as its bytes (empty for a null pointer).
  std::vector<BYTE> Get(HANDLE h, DWORD level) {
    std::vector<BYTE> block =
        FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) { return GetPrinterW(h, level, p, n, need); });
    const DEVMODEW* dm = level == 2 ? reinterpret_cast<PRINTER_INFO_2W*>(block.data())->pDevMode
                                    : reinterpret_cast<PRINTER_INFO_8W*>(block.data())->pDevMode;
    if (!dm) return {};
    const size_t n = size_t(dm->dmSize) + dm->dmDriverExtra;
    EXPECT_TRUE(InBlock(block, dm, n));
    const BYTE* p = reinterpret_cast<const BYTE*>(dm);
    return std::vector<BYTE>(p, p + n);
  }
  // Whether the level hands out a DEVMODE at all.
  bool Hands(HANDLE h, DWORD level) {
    std::vector<BYTE> block =
        FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) { return GetPrinterW(h, level, p, n, need); });
    return reinterpret_cast<PRINTER_INFO_8W*>(block.data())->pDevMode != nullptr;
  }
  BOOL Set(HANDLE h, DWORD level, std::vector<BYTE>* dm) {
    PRINTER_INFO_8W info{dm ? reinterpret_cast<DEVMODEW*>(dm->data()) : nullptr};
    return SetPrinterW(h, level, reinterpret_cast<LPBYTE>(&info), 0);
  }
};

TEST_F(SpoolerDevModes, EachUserKeepsOwnDevModeOverThePrinters) {
  HANDLE h = Open();
  const std::vector<BYTE> printers = Get(h, 8);
  ASSERT_EQ(printers.size(), sizeof(DEVMODEW));
  EXPECT_TRUE(Get(h, 9).empty());  // no user's own on a fresh root
  EXPECT_EQ(Get(h, 2), printers);

  std::vector<BYTE> mine = DevMode(DMPAPER_A5, DMORIENT_LANDSCAPE, 300);
  ASSERT_TRUE(Set(h, 9, &mine)) << GetLastError();
  EXPECT_EQ(Get(h, 9), mine);
  EXPECT_EQ(Get(h, 2), mine);  // the user's own comes first
  EXPECT_EQ(Get(h, 8), printers);

  // Another user sees the printer's; a second process sees the first user's.
  pk::seams::SetUserName(u"someone else");
  EXPECT_TRUE(Get(h, 9).empty());
  EXPECT_EQ(Get(h, 2), printers);
  pk::seams::SetUserName(nullptr);
  HANDLE again = Open();
  EXPECT_EQ(Get(again, 2), mine);

  // A null DEVMODE drops the user's own.
  ASSERT_TRUE(Set(h, 9, nullptr));
  EXPECT_EQ(Get(h, 2), printers);
}

TEST_F(SpoolerDevModes, PrintersDevModeNeedsAnAdministrator) {
  HANDLE h = Open();
  std::vector<BYTE> letter = DevMode(DMPAPER_LETTER, DMORIENT_PORTRAIT, 16);
  pk::seams::SetUserIsAdministrator(false);
  EXPECT_FALSE(Set(h, 8, &letter));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  std::vector<BYTE> a5 = DevMode(DMPAPER_A5, DMORIENT_PORTRAIT);
  EXPECT_TRUE(Set(h, 9, &a5));  // a user's own needs no rights
  pk::seams::SetUserIsAdministrator(true);
  ASSERT_TRUE(Set(h, 8, &letter));
  EXPECT_EQ(Get(h, 8), letter);

  // Level 2 sets the printer's DEVMODE and texts; a null DEVMODE keeps it.
  std::vector<BYTE> a3 = DevMode(DMPAPER_A3, DMORIENT_LANDSCAPE);
  PRINTER_INFO_2W two{};
  two.pDevMode = reinterpret_cast<DEVMODEW*>(a3.data());
  two.pComment = const_cast<LPWSTR>(u"upstairs");
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&two), 0));
  two.pDevMode = nullptr;
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&two), 0));
  EXPECT_EQ(Get(h, 8), a3);
  std::vector<BYTE> block = FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) { return GetPrinterW(h, 2, p, n, need); });
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(block.data())->pComment), u"upstairs");
}

TEST_F(SpoolerDevModes, BadCallsAreRefused) {
  HANDLE h = Open();
  std::vector<BYTE> dm = DevMode(DMPAPER_A4, DMORIENT_PORTRAIT);
  PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(dm.data())};
  struct Case {
    DWORD level;
    LPBYTE data;
    DWORD command;
    DWORD error;
  } cases[] = {{3, reinterpret_cast<LPBYTE>(&info), 0, ERROR_INVALID_LEVEL},
               {1, reinterpret_cast<LPBYTE>(&info), 0, ERROR_INVALID_LEVEL},
               {9, nullptr, 0, ERROR_INVALID_PARAMETER},
               {9, reinterpret_cast<LPBYTE>(&info), 1, ERROR_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    EXPECT_FALSE(SetPrinterW(h, c.level, c.data, c.command)) << c.level;
    EXPECT_EQ(GetLastError(), c.error) << c.level;
  }
  // A DEVMODE shorter than its head is refused, and nothing is stored.
  reinterpret_cast<DEVMODEW*>(dm.data())->dmSize = 40;
  EXPECT_FALSE(Set(h, 9, &dm));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(Get(h, 9).empty());
  EXPECT_FALSE(Set(reinterpret_cast<HANDLE>(0x1234), 9, &dm));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// What a damaged store holds is never handed out as a printer's DEVMODE: the
// pointer is null (the printer's) or the printer's stands in (the user's own
// at level 2). Level 9 tells a damaged record of the user's own from none: it
// hands out the stored bytes, zero-filled up to what their head claims.
TEST_F(SpoolerDevModes, StoredBlocksThatDoNotHoldWhatTheyClaimAreNotHandedOut) {
  HANDLE h = Open();
  const std::vector<BYTE> printers = Get(h, 8);
  std::vector<BYTE> lying = DevMode(DMPAPER_A5, DMORIENT_PORTRAIT, 100);
  lying[offsetof(DEVMODEW, dmDriverExtra)] = 200;
  std::vector<BYTE> random(300);
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<BYTE>(i * 131 + 17);
  random[offsetof(DEVMODEW, dmDriverExtra)] = random[offsetof(DEVMODEW, dmDriverExtra) + 1] = 0xFF;
  const std::vector<BYTE> cases[] = {{}, std::vector<BYTE>(100, 0), lying, random};
  for (const auto& damaged : cases) {
    ASSERT_EQ(pk::spooler::StoreRawDevMode(PK_DEFAULT_PRINTER_NAME, &damaged, true), 0u);
    EXPECT_EQ(Get(h, 2), printers) << damaged.size();
    EXPECT_TRUE(Hands(h, 9)) << damaged.size();
    const std::vector<BYTE> own = Get(h, 9);
    const size_t common = std::min(own.size(), damaged.size());
    EXPECT_TRUE(std::equal(own.begin(), own.begin() + common, damaged.begin())) << damaged.size();
    EXPECT_TRUE(std::all_of(own.begin() + common, own.end(), [](BYTE b) { return b == 0; })) << damaged.size();
    ASSERT_EQ(pk::spooler::StoreRawDevMode(PK_DEFAULT_PRINTER_NAME, &damaged, false), 0u);
    EXPECT_TRUE(Get(h, 2).empty()) << damaged.size();
    EXPECT_TRUE(Get(h, 8).empty()) << damaged.size();
    std::vector<BYTE> raw;
    EXPECT_TRUE(pk::spooler::ReadRawDevMode(PK_DEFAULT_PRINTER_NAME, false, &raw));
    EXPECT_EQ(raw, damaged);
    ASSERT_EQ(pk::spooler::StoreRawDevMode(PK_DEFAULT_PRINTER_NAME, &printers, false), 0u);
  }
  ASSERT_EQ(pk::spooler::StoreRawDevMode(PK_DEFAULT_PRINTER_NAME, nullptr, false), 0u);
  std::vector<BYTE> raw;
  EXPECT_FALSE(pk::spooler::ReadRawDevMode(PK_DEFAULT_PRINTER_NAME, false, &raw));
  EXPECT_TRUE(Get(h, 2).empty());
}

}  // namespace
