// The interface library's document events through gdihost: the escapes of
// every document and page step with the driver's answers, stamps on every
// page, a positioned stamp in the page's corner on one and two pages per
// sheet, and the label texts at their positions. The pages of a run with
// the marks are compared with the same document printed without them, a
// job the cases share.
#include <algorithm>

#include "e2e_fixture.h"
#include "host/pbm_page.h"

namespace e2e {
namespace {

using hosttest::PbmPage;

const char kDoc[] = "docs/three_pages.txt";
const char kStamp[] = "-s 297=Confidential -s 299=CONFIDENTIAL -s 302=1 -s 306=40 ";

struct Box {
  LONG left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  size_t dots = 0;
};

class InterfaceTest : public E2eTest {
 protected:
  // The pages of a job as bitmaps.
  std::vector<PbmPage> Pages(const std::string& job) {
    const std::string dir = job + ".pages";
    fs::remove_all(root_ + "/" + dir);
    fs::create_directories(root_ + "/" + dir);
    EXPECT_EQ(JobCheck("--split " + dir + " " + job), 0);
    std::vector<PbmPage> pages;
    for (int n = 1; fs::exists(root_ + "/" + dir + "/unit" + std::to_string(n) + ".tif"); ++n) {
      PbmPage page;
      EXPECT_TRUE(hosttest::ReadTiffPage(root_ + "/" + dir + "/unit" + std::to_string(n) + ".tif", &page));
      pages.push_back(page);
    }
    return pages;
  }
  // The dots inked in `with` and not in `without`, within `area`. The marks
  // change few rows of a page: rows the two pages hold alike add nothing
  // and are passed over whole, the others counted dot by dot.
  static Box ExtraInk(const PbmPage& with, const PbmPage& without, Box area) {
    if (with.width != without.width || with.height != without.height) {
      const hosttest::InkBox b = hosttest::ExtraInk(with, without, area.left, area.top, area.right, area.bottom);
      return Box{b.left, b.top, b.right, b.bottom, b.dots};
    }
    hosttest::InkBox b;
    const size_t stride = size_t((with.width + 7) / 8);
    for (LONG y = std::max<LONG>(area.top, 0); y < std::min(area.bottom, with.height); ++y) {
      const size_t at = size_t(y) * stride;
      if (std::equal(with.bits.begin() + ptrdiff_t(at), with.bits.begin() + ptrdiff_t(at + stride),
                     without.bits.begin() + ptrdiff_t(at)))
        continue;
      const hosttest::InkBox row = hosttest::ExtraInk(with, without, area.left, y, area.right, y + 1);
      if (!row.dots) continue;
      b.dots += row.dots;
      b.left = std::min(b.left, row.left);
      b.right = std::max(b.right, row.right);
      b.top = std::min(b.top, row.top);
      b.bottom = std::max(b.bottom, row.bottom);
    }
    return Box{b.left, b.top, b.right, b.bottom, b.dots};
  }
  static size_t LostInk(const PbmPage& with, const PbmPage& without) {
    return ExtraInk(without, with, Whole(with)).dots;
  }
  static Box Whole(const PbmPage& p) { return Box{0, 0, p.width, p.height, 0}; }

  struct Printed {
    HostRun run;
    std::vector<PbmPage> pages;  // of a job printed with 0
  };
  // Each of `options` printed into a job of its own, `name`N.prn, the runs
  // side by side: the runs and their jobs' pages, in that order.
  std::vector<Printed> PrintEach(const std::string& name, const std::vector<std::string>& options) {
    std::vector<std::string> traces;
    for (size_t i = 0; i < options.size(); ++i) traces.push_back(root_ + "/trace" + std::to_string(++runs_) + ".txt");
    std::vector<Printed> printed(options.size());
    Overlapped(options.size(), [&](size_t i) {
      const std::string job = name + std::to_string(i) + ".prn";
      printed[i].run = GdihostTraced("-o " + job + " " + options[i], traces[i]);
      if (printed[i].run.exit == 0) printed[i].pages = Pages(job);
    });
    return printed;
  }
};

// Per job: 0x5002 and 0x5007 at the document start; at every page start
// 0x5002, 0x5010, 0x500A and on the first 0x500B; at every page end 0x5001
// and, with marks due, 0x5002; the driver answers each with 1.
TEST_F(InterfaceTest, EventsSendTheirEscapesAndTheDriverAnswers) {
  HostRun r = Gdihost(std::string("-o job.prn -s 464=1 ") + kStamp + kDoc);
  ASSERT_EQ(r.exit, 0) << r.err;
  std::vector<std::string> seen;
  std::string step;
  for (const std::string& l : r.trace) {
    if (l.rfind("DrvDocumentEvent ", 0) == 0) {
      step = l.substr(17);
      continue;
    }
    if (l.rfind("DrvEscape ", 0) != 0) continue;
    EXPECT_NE(l.find(" answered 1"), std::string::npos) << l;
    const std::string code = l.substr(10, l.find(' ', 10) - 10);
    // The brackets and offsets of the marks' drawing are the stamp tests'.
    if (code == "20483" || code == "20484" || code == "20486" || code == "20488") continue;
    seen.push_back(step + " " + code);
  }
  std::vector<std::string> expected = {"STARTDOC 20482", "STARTDOC 20487"};
  for (int page = 1; page <= 3; ++page) {
    for (const char* c : {"20482", "20496", "20490"}) expected.push_back(std::string("STARTPAGE ") + c);
    if (page == 1) expected.push_back("STARTPAGE 20491");
    expected.push_back("ENDPAGE 20481");
    expected.push_back("ENDPAGE 20482");
  }
  expected.push_back("ENDDOC 20481");
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(JobCheck("--pages 3 job.prn"), 0);
}

// Both stamp texts, a stamp per page centred: every page has the stamp's ink
// in the middle of the page and loses none of its own.
TEST_F(InterfaceTest, StampOnEveryPage) {
  ASSERT_EQ(SharedJob(kDoc, "plain.prn"), 0);
  HostRun r = Gdihost(std::string("-o stamped.prn -s 456=0 -s 303=0x202 ") + kStamp + kDoc);
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto plain = Pages("plain.prn"), stamped = Pages("stamped.prn");
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(stamped.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const Box extra = ExtraInk(stamped[i], plain[i], Whole(plain[i]));
    ASSERT_GT(extra.dots, 1000u);
    const LONG cx = (extra.left + extra.right) / 2, cy = (extra.top + extra.bottom) / 2;
    EXPECT_NEAR(cx, plain[i].width / 2.0, plain[i].width / 20.0);
    EXPECT_NEAR(cy, plain[i].height / 2.0, plain[i].height / 20.0);
    EXPECT_EQ(LostInk(stamped[i], plain[i]), 0u);
  }
}

// A positioned stamp (0x303) lands in the bottom-right corner of each page:
// of the page on one page per sheet, of each page's cell on two.
TEST_F(InterfaceTest, PositionedStampInTheCornerOfEachPage) {
  const char* const layouts[] = {"1", "2"};
  std::vector<std::string> options;
  std::vector<std::pair<std::string, std::string>> plains;
  for (const char* nup : layouts) {
    const std::string layout = std::string("-s 295=") + nup + " ";
    plains.emplace_back(layout + kDoc, std::string("plain") + nup + ".prn");
    options.push_back("-s 456=0 -s 303=0x303 " + layout + kStamp + kDoc);
  }
  ASSERT_EQ(SharedJobs(plains), std::vector<int>(plains.size(), 0));
  const std::vector<Printed> corners = PrintEach("corner", options);
  for (size_t k = 0; k < corners.size(); ++k) {
    const char* nup = layouts[k];
    SCOPED_TRACE(std::string("pages per sheet ") + nup);
    const HostRun& r = corners[k].run;
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto plain = Pages(std::string("plain") + nup + ".prn");
    const auto& corner = corners[k].pages;
    ASSERT_EQ(plain.size(), corner.size());
    ASSERT_FALSE(plain.empty());
    for (size_t i = 0; i < plain.size(); ++i) {
      const PbmPage& p = plain[i];
      if (nup[0] == '1') {
        const Box extra = ExtraInk(corner[i], p, Whole(p));
        ASSERT_GT(extra.dots, 1000u);
        EXPECT_GT(extra.right, p.width * 9 / 10);
        EXPECT_GT(extra.bottom, p.height * 9 / 10);
        EXPECT_GT(extra.top, p.height / 2);
      } else {
        // The sheet is turned: a page's bottom is the sheet's right edge and
        // its right edge the top of its half.
        for (const Box& half : {Box{0, 0, p.width, p.height / 2, 0}, Box{0, p.height / 2, p.width, p.height, 0}}) {
          const Box extra = ExtraInk(corner[i], p, half);
          if (i == 1 && half.top == 0) continue;  // the second sheet holds page 3 alone, below
          ASSERT_GT(extra.dots, 500u) << "sheet " << i + 1 << " half at " << half.top;
          EXPECT_GT(extra.left, p.width * 3 / 4);
          EXPECT_LT(extra.top - half.top, (half.bottom - half.top) / 3);
        }
      }
      EXPECT_EQ(LostInk(corner[i], p), 0u);
    }
  }
}

// "Print the stamp text" with a stamp text: the text prints once per page
// in the corner the stamp's position names and is the only new ink; the
// date and time go beside it, as the stamp text page's sample shows them;
// position 0 ("repeat over the page" for a stamp) is a corner for a label,
// and so is any position that is no corner.
TEST_F(InterfaceTest, StampTextLabelInTheNamedCorner) {
  ASSERT_EQ(SharedJob(kDoc, "plain.prn"), 0);
  const auto plain = Pages("plain.prn");
  ASSERT_EQ(plain.size(), 3u);
  const struct {
    const char* name;
    const char* set;
    bool right, bottom;
  } cases[] = {
      {"top left", "-s 303=0x101 ", false, false},
      {"top right", "-s 303=0x301 ", true, false},
      {"bottom left", "-s 303=0x103 ", false, true},
      {"bottom right", "-s 303=0x303 ", true, true},
      {"position 0", "-s 303=0 ", true, true},
      // No position chosen, or one that is no corner: the bottom right the
      // job head names (LABELCORNER), never over the page's content.
      {"no position", "", true, true},
      {"centre", "-s 303=0x202 ", true, true},
  };
  std::vector<std::string> options;
  for (const auto& c : cases)
    for (const bool clock : {false, true})
      options.push_back(std::string("-s 299=DRAFT -s 467=1 ") + c.set + (clock ? "-s 468=1 -s 469=1 " : "") + kDoc);
  const std::vector<Printed> printed = PrintEach("labels", options);
  LONG textOnly = 0;
  for (const auto& c : cases) {
    for (const bool clock : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (clock ? " with date and time" : ""));
      const Printed& run = printed[size_t(&c - cases) * 2 + clock];
      const HostRun& r = run.run;
      ASSERT_EQ(r.exit, 0) << r.err;
      const auto& labels = run.pages;
      ASSERT_EQ(labels.size(), 3u);
      for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const PbmPage& p = plain[i];
        const LONG w = p.width, h = p.height;
        const Box corner =
            ExtraInk(labels[i], p,
                     Box{c.right ? w / 2 : 0, c.bottom ? h * 7 / 8 : 0, c.right ? w : w / 2, c.bottom ? h : h / 8, 0});
        EXPECT_GT(corner.dots, 100u);
        if (c.right) EXPECT_GT(corner.right, w - 40);
        else EXPECT_LT(corner.left, 40);
        if (c.bottom) EXPECT_GT(corner.bottom, h - 60);
        else EXPECT_LT(corner.top, 60);
        // One line of text, and nothing anywhere else.
        EXPECT_LT(corner.bottom - corner.top, 100);
        EXPECT_EQ(ExtraInk(labels[i], p, Whole(p)).dots, corner.dots);
        EXPECT_EQ(LostInk(labels[i], p), 0u);
        if (!clock && i == 0) textOnly = corner.right - corner.left;
        // "DRAFT(yy/mm/dd hh:mm)" is some four times as wide as "DRAFT".
        if (clock) {
          EXPECT_GT(corner.right - corner.left, 3 * textOnly);
        }
      }
    }
  }
}

// Tiled stamp copies: the library draws each where the first goes and
// sends its offset; the driver moves it there in every band.
TEST_F(InterfaceTest, TiledCopiesLandAtTheirOffsets) {
  ASSERT_EQ(SharedJob(kDoc, "plain.prn"), 0);
  const auto plain = Pages("plain.prn");
  ASSERT_EQ(plain.size(), 3u);
  // A tiled stamp without a frame: ink in every cell of a 3 x 3 grid.
  HostRun r =
      Gdihost("-o tiled.prn -s 297=Confidential -s 299=CONFIDENTIAL -s 302=0 -s 306=40 -s 456=1 " + std::string(kDoc));
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto tiled = Pages("tiled.prn");
  ASSERT_EQ(tiled.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const PbmPage& p = plain[i];
    for (LONG gy = 0; gy < 3; ++gy)
      for (LONG gx = 0; gx < 3; ++gx)
        EXPECT_GT(ExtraInk(tiled[i], p,
                           Box{gx * p.width / 3, gy * p.height / 3, (gx + 1) * p.width / 3, (gy + 1) * p.height / 3, 0})
                      .dots,
                  200u)
            << "page " << i + 1 << " cell " << gx << "," << gy;
  }
}

// A framed tiled stamp: the library draws every copy and its frame where
// the first goes, the driver moves both (the frame arrives as a fill of the
// wide pen's outline or a stroke), so every copy's frame is ink at its own
// place. Adjacent frames meet in lines across the page: in every cell of a
// 3 x 3 grid over it some rows are ink nearly all across the cell, which a
// stack of frames at the first copy would not give.
TEST_F(InterfaceTest, FramedTiledStampFramesEveryCopy) {
  ASSERT_EQ(SharedJob(kDoc, "plain.prn"), 0);
  const auto plain = Pages("plain.prn");
  ASSERT_EQ(plain.size(), 3u);
  // A 40-point stamp's frame pen is wide (its outline filled through
  // DrvBitBlt); a 3-point one's is one dot (DrvStrokePath).
  struct Case {
    const char* points;
    const char* frameCall;
  };
  const Case cases[] = {{"40", "DrvBitBlt"}, {"3", "DrvStrokePath"}};
  std::vector<std::string> options;
  for (const Case& c : cases)
    options.push_back(std::string("-s 297=Confidential -s 299=CONFIDENTIAL -s 302=1 -s 456=1 -s 306=") + c.points +
                      " " + kDoc);
  const std::vector<Printed> printed = PrintEach("framed", options);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stamp font ") + c.points);
    const Printed& run = printed[size_t(&c - cases)];
    const HostRun& r = run.run;
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_GT(Lines(r, c.frameCall).size(), 50u);
    const auto& framed = run.pages;
    ASSERT_EQ(framed.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const PbmPage& p = plain[i];
      for (LONG gy = 0; gy < 3; ++gy)
        for (LONG gx = 0; gx < 3; ++gx) {
          const LONG x0 = gx * p.width / 3, x1 = (gx + 1) * p.width / 3;
          int lines = 0;
          for (LONG y = gy * p.height / 3; y < (gy + 1) * p.height / 3; ++y) {
            const LONG ink = LONG(ExtraInk(framed[i], p, Box{x0, y, x1, y + 1, 0}).dots);
            lines += ink * 10 >= (x1 - x0) * 9;
          }
          EXPECT_GT(lines, 0) << "page " << i + 1 << " cell " << gx << "," << gy;
        }
      EXPECT_EQ(LostInk(framed[i], p), 0u);
    }
  }
}

// Labels and a tiled stamp on several pages per sheet belong to the sheet:
// the labels at the sheet's corners at full size, the copies over the whole
// sheet, not in the last page's cell. On two and eight pages per sheet the marks are
// placed in the sheet turned as its pages are: a label at the top left of
// that frame is at the sheet's bottom left, one at the bottom right at the
// sheet's top right. Each sheet carries its marks once; the closing
// brackets are played in every band with the marks, ending their offsets.
TEST_F(InterfaceTest, MarksOfAnNupSheetGoOnTheWholeSheet) {
  struct Case {
    const char* pages;
    size_t sheets;
    bool turned;
  };
  const Case cases[] = {{"4", 1, false}, {"2", 2, true}, {"8", 1, true}};
  // Per layout: the stamp text at the frame's top left, at its bottom right,
  // and a stamp tiled over the sheet.
  std::vector<std::string> options;
  std::vector<std::pair<std::string, std::string>> plains;
  for (const Case& c : cases) {
    const std::string layout = std::string("-s 295=") + c.pages + " ";
    plains.emplace_back(layout + kDoc, std::string("plain") + c.pages + ".prn");
    for (const bool atLast : {false, true})
      options.push_back(layout + "-s 299=DRAFT -s 467=1 -s 303=" + (atLast ? "0x303 " : "0x101 ") + kDoc);
    options.push_back(layout + "-s 297=Confidential -s 299=CONFIDENTIAL -s 302=0 -s 306=40 -s 456=1 " + kDoc);
  }
  ASSERT_EQ(SharedJobs(plains), std::vector<int>(plains.size(), 0));
  const std::vector<Printed> printed = PrintEach("marks", options);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("pages per sheet ") + c.pages);
    const Printed* runs = &printed[size_t(&c - cases) * 3];
    const auto plain = Pages(std::string("plain") + c.pages + ".prn");
    ASSERT_EQ(plain.size(), c.sheets);

    // The stamp text at the frame's top left, or at its bottom right.
    for (const bool atLast : {false, true}) {
      SCOPED_TRACE(atLast ? "bottom right" : "top left");
      const HostRun& r = runs[atLast].run;
      ASSERT_EQ(r.exit, 0) << r.err;
      size_t closed = 0;
      for (const std::string& l : r.trace)
        closed += l.rfind("DrvEscape 20488", 0) == 0 && l.find(" answered 1 in the band") != std::string::npos;
      EXPECT_GT(closed, 0u);
      const auto& labels = runs[atLast].pages;
      ASSERT_EQ(labels.size(), c.sheets);
      for (size_t i = 0; i < c.sheets; ++i) {
        SCOPED_TRACE("sheet " + std::to_string(i + 1));
        const PbmPage& p = plain[i];
        const LONG w = p.width, h = p.height;
        // Where the frame's top-left and bottom-right corners are on the sheet.
        const Box first = c.turned ? Box{0, h * 3 / 4, w / 8, h, 0} : Box{0, 0, w / 2, h / 8, 0};
        const Box last = c.turned ? Box{w * 7 / 8, 0, w, h / 4, 0} : Box{w / 2, h * 7 / 8, w, h, 0};
        const Box a = ExtraInk(labels[i], p, atLast ? last : first);
        EXPECT_GT(a.dots, 100u);
        if (!atLast && c.turned) {
          EXPECT_LT(a.left, 60);
          EXPECT_GT(a.bottom, h - 40);
        } else if (!atLast) {
          EXPECT_LT(a.left, 40);
          EXPECT_LT(a.top, 60);
        } else if (c.turned) {
          EXPECT_GT(a.right, w - 60);
          EXPECT_LT(a.top, 40);
        } else {
          EXPECT_GT(a.right, w - 40);
          EXPECT_GT(a.bottom, h - 60);
        }
        // Full size: a label's text is as tall as on one page per sheet (a
        // 10-point face at 300 dpi is some 40 dots), not scaled into a cell.
        EXPECT_GT(c.turned ? a.right - a.left : a.bottom - a.top, 25);
        EXPECT_EQ(ExtraInk(labels[i], p, Whole(p)).dots, a.dots);
        EXPECT_EQ(LostInk(labels[i], p), 0u);
      }
    }

    // A stamp per sheet tiled over it: ink in every cell of a 3 x 3 grid
    // over each sheet.
    const HostRun& r = runs[2].run;
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto& tiled = runs[2].pages;
    ASSERT_EQ(tiled.size(), c.sheets);
    for (size_t i = 0; i < c.sheets; ++i) {
      const PbmPage& p = plain[i];
      for (LONG gy = 0; gy < 3; ++gy)
        for (LONG gx = 0; gx < 3; ++gx)
          EXPECT_GT(
              ExtraInk(tiled[i], p,
                       Box{gx * p.width / 3, gy * p.height / 3, (gx + 1) * p.width / 3, (gy + 1) * p.height / 3, 0})
                  .dots,
              200u)
              << "sheet " << i + 1 << " cell " << gx << "," << gy;
      EXPECT_EQ(LostInk(tiled[i], p), 0u);
    }
  }
}

}  // namespace
}  // namespace e2e
