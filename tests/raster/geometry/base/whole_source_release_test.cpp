// Nodes that read their whole source while they are made and then let it go:
// from then on the end of the graph above them leaves them and their readers
// alone, and every node above is still freed once.
#include "raster/core/rst_process.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/turn/rst_mirror_x.h"
#include "raster/geometry/turn/rst_mirror_y.h"
#include "raster/geometry/turn/rst_rotate90_rle.h"
#include "../turn_support.h"

namespace {

class WholeSource : public RstStatusTest {};

// Notes when it is deleted.
class LoggedSource : public LineSource {
 public:
  LoggedSource(const Image& im, bool* gone) : LineSource(header_of(im), im.lines), gone_(gone) {}
  ~LoggedSource() override { *gone_ = true; }

 private:
  bool* gone_;
};

}  // namespace

TEST_F(WholeSource, ANodeThatHasItsSourceOutlivesTheGraphAboveIt) {
  // A create pins the page and owns it: it is ended while pinned and goes
  // when the pin does. A node that read all of its source (a node over the
  // page) lets that source go before; the page's end must not take the node
  // or its reader along.
  struct Case {
    const char* name;
    int32_t bits;
    RstRead* (*between)(RstRead*);
    RstRead* (*make)(RstRead*);
    Image (*expected)(const Image&);
  };
  const Case cases[] = {
      {"mirrored rows", 8, [](RstRead* s) { return RstMirrorX::create(s); },
       [](RstRead* s) { return RstMirrorY::create(s); },
       [](const Image& im) { return reference_mirror_y(reference_mirror_x(im)); }},
      {"mirrored run rows", 1, [](RstRead* s) -> RstRead* { return RstEncodeRLE::create(s); },
       [](RstRead* s) { return RstMirrorY::create(s); }, [](const Image& im) { return reference_mirror_y(im); }},
      {"turned run lines", 1, [](RstRead* s) -> RstRead* { return RstEncodeRLE::create(s); },
       [](RstRead* s) { return RstRotate90RLE::create(s, 90); },
       [](const Image& im) { return reference_turn(im, 90); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image im = random_image(13, 6, c.bits, 1, 7, true);
    bool page_gone = false, reader_gone = false;
    RstRead* page = new LoggedSource(im, &page_gone);
    rst_refer(page, RstRoot::how_pin);
    RstRead* between = c.between(page);
    ASSERT_NE(between, nullptr);
    page->end();
    RstRead* node = c.make(between);
    ASSERT_NE(node, nullptr);
    auto* reader = new DeletionProbe(node, &reader_gone);
    EXPECT_FALSE(page_gone);  // pinned
    rst_refer(page, RstRoot::how_unpin);
    EXPECT_TRUE(page_gone);
    ASSERT_FALSE(reader_gone);
    Image out = c.bits == 1 ? image_of_runs(reader) : image_of(reader);
    if (c.bits != 1) reader->end();
    EXPECT_TRUE(reader_gone);
    EXPECT_EQ(out, c.expected(im));
  }
  EXPECT_TRUE(status.errors().empty());
}
