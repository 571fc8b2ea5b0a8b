// The system's message box icons LoadIconW gives for a null module: each of
// the four draws its sign and mark on a transparent ground, is shared, and a
// number of no such icon gives none.
#include "platform/ui/system_icons.h"

#include <gtest/gtest.h>

#include "platform/ui/ui_test_support.h"
#include "platform/ui/win_paint.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"

namespace {

pk::gdi::Pixels PixelsOf(HBITMAP h) {
  pk::gdi::Pixels p;
  EXPECT_TRUE(pk::gdi::ReadBitmapPixels(h, &p));
  return p;
}

TEST(SystemIcons, EachDrawsItsSignAndMarkAndIsShared) {
  pk::seams::UseTemporaryMachineRoot();
  const COLORREF ground = RGB(0, 160, 0);
  struct Case {
    LPCWSTR id;
    COLORREF sign, mark;
    int signX, signY;  // a dot of the sign off the mark
  };
  const Case cases[] = {
      {IDI_ERROR, RGB(200, 30, 30), RGB(255, 255, 255), 16, 3},
      {IDI_QUESTION, RGB(30, 90, 200), RGB(255, 255, 255), 16, 3},
      {IDI_WARNING, RGB(245, 190, 20), RGB(0, 0, 0), 8, 27},
      {IDI_INFORMATION, RGB(30, 90, 200), RGB(255, 255, 255), 16, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(c.id));
    HICON icon = LoadIconW(nullptr, c.id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, c.id), icon);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(GetDC(nullptr), 32, 32);
    pk::gdi::Pixels p = PixelsOf(bm);
    p.colour.assign(p.colour.size(), ground);
    pk::gdi::WriteBitmapPixels(bm, p);
    HGDIOBJ old = SelectObject(dc, bm);
    ASSERT_TRUE(DrawIcon(dc, 0, 0, icon));
    SelectObject(dc, old);
    p = PixelsOf(bm);
    EXPECT_EQ(p.colour[0], ground);  // the corner lies off the sign
    EXPECT_EQ(p.colour[c.signY * 32 + c.signX], c.sign);
    int mark = 0;
    for (COLORREF dot : p.colour) mark += dot == c.mark;
    EXPECT_GT(mark, 20);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
}

}  // namespace
