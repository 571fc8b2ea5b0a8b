// The context in force: the process default outside any RstUseContext, the
// innermost one inside, per thread; limits set by name; the size check's
// refusals; the stop points' question; and rst_malloc's refusal of a block
// past the largest allocation.
#include "raster/core/base/rst_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "raster/core/storage/file_input_storage.h"
#include "raster/core/base/rst_alloc.h"
#include "../rst_status_recorder.h"

namespace {

// Puts RstContext objects in force through RstUseContext and checks what the library then sees,
// allows or refuses. A context applies from the construction of its RstUseContext to the end of
// that scope, after which the one before it applies again, down to the process default. The
// contexts, and the hooks and tables they point to, are declared before the RstUseContext and so
// outlive it. Refused sizes show up as reports in the inherited status recorder.
class Context : public RstStatusTest {};

TEST_F(Context, TheInnermostContextIsInForceOnItsThreadOnly) {
  EXPECT_EQ(&rst_context(), &rst_default_context());
  RstContext outer, inner;
  outer.max_width = 100;
  inner.max_width = 10;
  {
    RstUseContext use_outer(outer);
    EXPECT_EQ(rst_context().max_width, 100);
    {
      RstUseContext use_inner(inner);
      EXPECT_EQ(rst_context().max_width, 10);
      int64_t other_thread = 0;
      // A new thread starts with the process default, whatever its creator has in force. The
      // immediate join makes the result ready to read.
      std::thread([&] { other_thread = rst_context().max_width; }).join();
      EXPECT_EQ(other_thread, rst_default_context().max_width);
    }
    EXPECT_EQ(rst_context().max_width, 100);
  }
  EXPECT_EQ(&rst_context(), &rst_default_context());
}

// A stop point asks the context in force on its own thread only, and throws
// exactly when the answer is stop: no question, another thread's question
// or "go on" lets the work run.
TEST_F(Context, AStopPointStopsOnlyWhereItsContextSaysStop) {
  EXPECT_NO_THROW(rst_stop_point());
  bool answer = false;
  int asked = 0;
  // The stop callback captures nothing, so its answer and its counter reach it through stop_data
  // as pointers to the test's locals.
  struct Question {
    bool* answer;
    int* asked;
  } question{&answer, &asked};
  RstContext c;
  c.stop = [](void* data) {
    auto* q = static_cast<Question*>(data);
    ++*q->asked;
    return *q->answer;
  };
  c.stop_data = &question;
  RstUseContext use(c);
  EXPECT_NO_THROW(rst_stop_point());
  answer = true;
  EXPECT_THROW(rst_stop_point(), RstStopped);
  std::thread([] { EXPECT_NO_THROW(rst_stop_point()); }).join();
  // The two calls under c on this thread asked once each. The call before c was in force and the
  // one on the other thread asked nothing.
  EXPECT_EQ(asked, 2);
}

TEST_F(Context, LimitsAreSetByName) {
  RstContext c;
  struct Case {
    const char* text;
    bool taken;
  } cases[] = {{"width=5", true},
               {"height=6", true},
               {"pixels=7", true},
               {"allocation=8", true},
               {"held=9", true},
               {"mirrored=10", true},
               {"line_bytes=11", true},
               {"canvas_side=12", true},
               {"canvas_pixels=13", true},
               {"breadth=5", false},
               {"width=", false},
               {"width=-1", false},
               {"width=5x", false},
               {"width", false},
               {"=5", false},
               {"width=99999999999999999999", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(c.set(k.text), k.taken);
  }
  // The refused width texts ran after width=5, so the 5 also shows that a refused text leaves the
  // limit as it was.
  EXPECT_EQ(c.max_width, 5);
  EXPECT_EQ(c.max_height, 6);
  EXPECT_EQ(c.max_pixels, 7);
  EXPECT_EQ(c.max_allocation, 8);
  EXPECT_EQ(c.max_held, 9);
  EXPECT_EQ(c.max_mirrored, 10);
  EXPECT_EQ(c.max_line_bytes, 11);
  EXPECT_EQ(c.max_canvas_side, 12);
  EXPECT_EQ(c.max_canvas_pixels, 13);
  EXPECT_FALSE(c.set(nullptr));
}

TEST_F(Context, SizesPastALimitAreRefusedWithTheLimitNamed) {
  RstContext c;
  c.max_width = 100;
  c.max_height = 50;
  c.max_pixels = 1000;
  RstUseContext use(c);
  struct Case {
    int64_t width, height;
    // Limits are inclusive: 100 x 10 is exactly 1000 pixels and passes. 40 x 26 keeps within both
    // sides but makes 1040 pixels. The INT64_MAX width is reported as a width, not as a pixel
    // count.
    const char* said;  // null: allowed
  } cases[] = {{100, 10, nullptr},
               {10, 50, nullptr},
               {0, 0, nullptr},
               {101, 1, "W() - width 101 is past the limit width=100"},
               {1, 51, "W() - height 51 is past the limit height=50"},
               {40, 26, "W() - 40 x 26 pixels is past the limit pixels=1000"},
               {INT64_MAX, 1, "W() - width 9223372036854775807 is past the limit width=100"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    status.clear();
    EXPECT_EQ(rst_size_allowed(k.width, k.height, "W()"), k.said == nullptr);
    if (k.said) EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, k.said}}));
    else EXPECT_TRUE(status.errors().empty());
  }
  status.clear();
  EXPECT_FALSE(rst_bytes_allowed(11, 10, "held", "W()"));
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "W() - 11 is past the limit held=10"}}));
}

TEST_F(Context, BlocksPastTheLargestAllocationAreNotAllocated) {
  RstContext c;
  c.max_allocation = 4096;
  RstUseContext use(c);
  void* fits = rst_malloc(4096);
  EXPECT_NE(fits, nullptr);
  rst_free(fits);
  // 4096 bytes were still given, so the limit itself is allowed and one byte more is refused.
  EXPECT_EQ(rst_malloc(4097), nullptr);
  EXPECT_EQ(rst_calloc(4097), nullptr);
  // The hook still saw the request.
  EXPECT_EQ(RstAllocFault::largest_size(), 4097u);
}

TEST_F(Context, FileCallsAndFormatSwitchesFollowTheContext) {
  // A copy of the system calls in which open_read alone is replaced, so that opening a file for
  // reading fails.
  RstFileCalls refusing = rst_system_file_calls();
  refusing.open_read = [](const char*) { return -1; };
  RstFormatEnables none;
  std::memset(none.bytes, 0, sizeof none.bytes);
  RstContext c;
  c.file_calls = &refusing;
  c.format_enables = &none;
  {
    RstUseContext use(c);
    FileInputStorage file;
    // The same path opens below once the scope has ended, so the refusal comes from the replaced
    // call and not from the file.
    EXPECT_FALSE(file.open("/proc/self/exe"));
    for (uint8_t on : rst_format_enables().bytes) EXPECT_EQ(on, 0);
  }
  FileInputStorage file;
  EXPECT_TRUE(file.open("/proc/self/exe"));
  EXPECT_EQ(rst_format_enables().bytes[RstFormatEnables::tiff],
            RstStatusContext::instance()->format_enables.bytes[RstFormatEnables::tiff]);
}

}  // namespace
