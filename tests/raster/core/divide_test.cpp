// Fan-out of one source to several readers under each buffer policy, over a
// source that counts what it is asked: repositioning, caching, ending the
// source once every line is held, refused arguments and failed caches.
#include <gtest/gtest.h>

#include "lines_test_nodes.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_node_handle.h"
#include "rst_status_recorder.h"
#include "support/alloc_failure.h"

using namespace lines_test;

namespace {

// Reports are checked through the inherited recorder, while a SourceLog in each test shows what
// the divide asked of its source.
class Divide : public RstStatusTest {};

// One line of reader r; its first byte (the line number), -1 when none.
int next(RstDivideReader* r) {
  // A byte widened to int is never negative, so -1 cannot be mistaken for a line number.
  Bytes line(static_cast<size_t>(r->line_size()));
  return r->read(line.data()) ? line[0] : -1;
}

}  // namespace

// Checks which class each mode creates, then puts every policy through the same reading pattern,
// which must give the same lines whatever is buffered.
TEST_F(Divide, ModesGiveTheirPolicies) {
  struct Case {
    int mode;
    int n;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    bool (*is)(RstDivide*);
  };
  // Mode 2 chooses by n: 0 gives the policy without a buffer, 1 the one-line buffer and 5 the
  // n-line buffer. The other modes are tried with n at 0.
  const Case cases[] = {
      {0, 0, [](RstDivide* d) { return dynamic_cast<RstDivideNoBuffer*>(d) != nullptr; }},
      {1, 0, [](RstDivide* d) { return dynamic_cast<RstDivideOneBuffer*>(d) != nullptr; }},
      {2, 0, [](RstDivide* d) { return dynamic_cast<RstDivideNoBuffer*>(d) != nullptr; }},
      {2, 1, [](RstDivide* d) { return dynamic_cast<RstDivideOneBuffer*>(d) != nullptr; }},
      {2, 5, [](RstDivide* d) { return dynamic_cast<RstDivideNBuffer*>(d) != nullptr; }},
      {3, 0, [](RstDivide* d) { return dynamic_cast<RstDivideFullBuffer*>(d) != nullptr; }},
      {4, 0, [](RstDivide* d) { return dynamic_cast<RstDividePageBuffer*>(d) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " n " << c.n);
    SourceLog log;
    // A successful create takes over the source, so nothing here ends the source directly.
    RstNodeHandle<RstDivide> divide(RstDivide::create(counting_source(3, 6, &log), c.mode, c.n));
    ASSERT_TRUE(divide);
    EXPECT_TRUE(c.is(divide.get()));
    RstHeader h(divide.get());
    EXPECT_EQ(h.height, 6);
    // Two readers, each reading the whole image as if alone.
    RstNodeHandle<RstDivideReader> a(divide->create_reader());
    RstNodeHandle<RstDivideReader> b(divide->create_reader());
    divide.release();  // the readers hold it now
    // Reader a runs to the end before b asks for anything, so b's lines must come from a buffer or
    // from a source that was moved back.
    EXPECT_EQ(firsts(pull(a.get())), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(a->skip(1), 0);
    EXPECT_EQ(b->skip(2), 2);
    EXPECT_EQ(firsts(pull(b.get())), (std::vector<int>{2, 3, 4, 5}));
    b->reset();
    EXPECT_EQ(firsts(pull(b.get(), 2)), (std::vector<int>{0, 1}));
    // The last reader to end releases the divide and the source.
    a.reset();
    // Modes 3 and 4 may have let the source go already, because they hold all the lines; the
    // others still need it while b lives.
    if (c.mode < 3) {
      EXPECT_FALSE(log.ended);
    }
    b.reset();
    EXPECT_TRUE(log.ended);
  }
}

// With no buffer, two readers in step are the costly case: b always wants the line that a has just
// taken from the source.
TEST_F(Divide, NoBufferRepositionsTheSourceForALaggingReader) {
  SourceLog log;
  // A raw pointer is enough, since the readers created from the divide hold it and the last one to
  // end releases it.
  RstDivide* divide = RstDivide::create(counting_source(2, 5, &log), 0, 0);
  ASSERT_NE(divide, nullptr);
  RstNodeHandle<RstDivideReader> a(divide->create_reader());
  RstNodeHandle<RstDivideReader> b(divide->create_reader());
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(next(a.get()), k);
    // Taken after a's read, so the differences below count just what b's read causes.
    int resets = log.resets, skipped = log.skipped;
    EXPECT_EQ(next(b.get()), k);
    EXPECT_EQ(log.resets, resets + 1);
    EXPECT_EQ(log.skipped, skipped + k);
  }
  EXPECT_EQ(next(a.get()), -1);
}

TEST_F(Divide, CachesServeReadersWithinTheirReach) {
  struct Case {
    int mode;
    int n;
    int apart;  // lines the leading reader is ahead when the lagging one reads
    bool repositions;
  };
  // Sets the reach of each policy at its edge. One line of buffer serves a distance of 1 but not
  // 2; three lines serve 3 but not 4. Without a buffer a distance of 1 already forces a
  // reposition, and the full buffer has no such limit.
  const Case cases[] = {
      {0, 0, 1, true},  {1, 0, 0, false}, {1, 0, 1, false}, {1, 0, 2, true},
      {2, 3, 3, false}, {2, 3, 4, true},  {3, 0, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " n " << c.n << " apart " << c.apart);
    SourceLog log;
    RstDivide* divide = RstDivide::create(counting_source(2, 12, &log), c.mode, c.n);
    ASSERT_NE(divide, nullptr);
    RstNodeHandle<RstDivideReader> lead(divide->create_reader());
    RstNodeHandle<RstDivideReader> lag(divide->create_reader());
    std::vector<int> got_lead, got_lag;
    // Gives the leading reader its head start; with apart at 0 the lagging reader goes first
    // instead.
    for (int i = 0; i < c.apart; ++i) got_lead.push_back(next(lead.get()));
    // The distance stays the same until the leader runs out of lines. When the lagging reader
    // wants line k, the newest line read is k + apart - 1. For n = 3 and apart = 4 the buffer then
    // holds k + 1 to k + 3, and line k is gone.
    for (int k = 0; k < 12; ++k) {
      got_lag.push_back(next(lag.get()));
      if (k + c.apart < 12) got_lead.push_back(next(lead.get()));
    }
    std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(got_lead, all);
    EXPECT_EQ(got_lag, all);
    // Both readers get the right lines in every case; the reset count tells whether the buffer was
    // enough.
    EXPECT_EQ(log.resets > 0, c.repositions);
    if (!c.repositions) {
      // Without a reposition the source must have delivered each of its 12 lines exactly once for
      // both readers.
      EXPECT_EQ(log.reads_of_line, std::vector<int>(12, 1));
    }
  }
}

TEST_F(Divide, FullBufferEndsItsSourceOnceItHoldsEveryLine) {
  SourceLog log;
  RstDivide* divide = RstDivide::create(counting_source(2, 4, &log), 3, 0);
  ASSERT_NE(divide, nullptr);
  // The concrete type is needed to ask whether the source is still open.
  auto* full = dynamic_cast<RstDivideFullBuffer*>(divide);
  ASSERT_NE(full, nullptr);
  RstNodeHandle<RstDivideReader> a(divide->create_reader());
  RstNodeHandle<RstDivideReader> b(divide->create_reader());
  EXPECT_EQ(firsts(pull(a.get(), 3)), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(log.ended);
  // The fourth line completes the cache, and the source is ended by this very read, not by a later
  // one that finds the end.
  EXPECT_EQ(next(a.get()), 3);
  EXPECT_TRUE(log.ended);  // the upstream pipeline is freed
  EXPECT_FALSE(full->source_open());
  EXPECT_EQ(next(a.get()), -1);
  EXPECT_EQ(firsts(pull(b.get())), (std::vector<int>{0, 1, 2, 3}));
  // The header must still be answered although the source it came from is gone.
  RstHeader h(b.get());
  EXPECT_EQ(h.height, 4);
  // Reader b added no reads: four lines, four reads for two readers.
  EXPECT_EQ(log.reads, 4);
}

TEST_F(Divide, PageBufferReadsThePageOnceAndLetsTheSourceGo) {
  SourceLog log;
  RstDivide* divide = RstDivide::create(counting_source(2, 5, &log), 4, 0);
  ASSERT_NE(divide, nullptr);
  // The whole page is read inside create, before there is any reader.
  EXPECT_EQ(log.reads, 5);
  RstNodeHandle<RstDivideReader> a(divide->create_reader());
  EXPECT_TRUE(log.ended);
  RstNodeHandle<RstDivideReader> b(divide->create_reader());
  EXPECT_EQ(b->skip(3), 3);
  EXPECT_EQ(b->skip(3), 2);
  EXPECT_EQ(next(b.get()), -1);
  EXPECT_EQ(firsts(pull(a.get())), (std::vector<int>{0, 1, 2, 3, 4}));

  // A source that ends early gives no page.
  SourceLog short_log;
  // The header promises 5 lines but the source has 2.
  LineSource* short_source = new LineSource(raw_header(2, 5), {Bytes(2, 0), Bytes(2, 1)}, &short_log);
  EXPECT_EQ(RstDivide::create(short_source, 4, 0), nullptr);
  // A failed create leaves the source with its caller, who has to end it.
  short_source->end();
  EXPECT_TRUE(short_log.ended);
}

// Whatever the reason for a refusal, the caller keeps the source: each part ends it by hand and
// checks that this worked.
TEST_F(Divide, RefusedArgumentsAndFailedCaches) {
  RstHeader coded = raw_header(8, 4, 1);
  coded.data_form = 3;
  struct Case {
    const char* name;
    bool coded;
    RstDivide* (*make)(RstRead*);
    RstReport report;
  };
  // A buffer of 0 lines is asked for at the class's own factory, because mode 2 with n = 0 would
  // choose the policy without a buffer and succeed.
  const Case cases[] = {
      {"unknown mode", false, [](RstRead* s) { return RstDivide::create(s, 7, 0); }, {-2, "RstDivide::create()"}},
      {"negative mode", false, [](RstRead* s) { return RstDivide::create(s, -1, 0); }, {-2, "RstDivide::create()"}},
      {"n-buffer of 0",
       false,
       [](RstRead* s) -> RstDivide* { return RstDivideNBuffer::create(s, 0); },
       {-2, "RstDivideNBuffer::create()"}},
      {"page buffer over code",
       true,
       [](RstRead* s) { return RstDivide::create(s, 4, 0); },
       {-3, "RstDividePageBuffer::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    SourceLog log;
    LineSource* source = new LineSource(c.coded ? coded : raw_header(8, 4), {}, &log);
    EXPECT_EQ(c.make(source), nullptr);
    EXPECT_EQ(status.errors(), std::vector<RstReport>{c.report});
    // The source's mode is unchanged, which shows that the refused create did not take it over.
    EXPECT_EQ(source->mode(), RstRoot::mode_kept);
    source->end();
    EXPECT_TRUE(log.ended);
  }
  status.clear();
  EXPECT_EQ(RstDivide::create(nullptr, 0, 0), nullptr);
  EXPECT_EQ(RstDivideNoBuffer::create(nullptr), nullptr);
  EXPECT_EQ(RstDivideOneBuffer::create(nullptr), nullptr);
  EXPECT_EQ(RstDivideFullBuffer::create(nullptr), nullptr);
  EXPECT_EQ(RstDivideReader::create(nullptr), nullptr);
  // The recorder was cleared once before the five calls, so the list also checks their order and
  // that each reports once.
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstDivide::create()"},
                                                     {-2, "RstDivideNoBuffer::create()"},
                                                     {-2, "RstDivideOneBuffer::create()"},
                                                     {-2, "RstDivideFullBuffer::create()"},
                                                     {-2, "RstDivideReader::create()"}}));

  // Out of memory at each allocation of a one-buffer divide: no divide, no
  // line read, and a cache without its data is one of the failures.
  bool data_failed = false;
  pk::test::for_each_allocation_failure([&](pk::test::AllocationStep& step) {
    status.clear();
    SourceLog log;
    // Made outside step.run, so the failing allocations are those of the divide and not of the
    // source.
    LineSource* source = counting_source(4, 3, &log);
    RstDivide* divide = nullptr;
    step.run([&] { divide = RstDivide::create(source, 1, 0); });
    if (divide) {
      EXPECT_FALSE(step.failed());
      // The divide owns the source by now, so ending it must end the source as well.
      divide->end();
      EXPECT_TRUE(log.ended);
      return;
    }
    ASSERT_EQ(status.errors().size(), 1u);
    EXPECT_EQ(status.errors()[0].code, -1);
    // Which step hits the cache's data is not fixed, so the hit is gathered over all steps and
    // checked after the loop.
    data_failed |= status.errors()[0].where == "BlockBuffer::BlockBuffer()";
    EXPECT_EQ(log.reads, 0);
    source->end();
    EXPECT_TRUE(log.ended);
  });
  EXPECT_TRUE(data_failed);
}

TEST_F(Divide, ACompleteCacheOutlivesTheGraphAboveIt) {
  // A create pins the page and owns it: it is ended while pinned and goes
  // when the pin does. A cache in between that has every line let its source
  // go before that; the page's end must not take the cache's readers along.
  for (int mode : {3, 4}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    SourceLog log;
    LineSource* page = counting_source(2, 4, &log);
    // While this pin is held, page->end() below does not destroy the page; the unpin does.
    rst_refer(page, RstRoot::how_pin);
    RstDivide* upper = RstDivide::create(page, 0, 0);
    ASSERT_NE(upper, nullptr);
    // The chain is page, divide without buffer, one of its readers, and then the caching divide
    // that owns that reader.
    RstNodeHandle<RstDivide> cache(RstDivide::create(upper->create_reader(), mode, 0));
    ASSERT_TRUE(cache);
    page->end();
    RstNodeHandle<RstDivideReader> lead(cache->create_reader());
    RstNodeHandle<RstDivideReader> lag(cache->create_reader());
    // Hands the cache over to its two readers; ending it here would take it from them.
    cache.release();
    EXPECT_EQ(next(lag.get()), 0);
    // In mode 3 this read completes the cache, which lets its source go. Mode 4 had the whole page
    // from the start.
    EXPECT_EQ(firsts(pull(lead.get())), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(log.ended);  // pinned
    rst_refer(page, RstRoot::how_unpin);
    EXPECT_TRUE(log.ended);
    // The page no longer exists, so these lines, the header and the reset below can be served from
    // the cache alone.
    EXPECT_EQ(firsts(pull(lag.get())), (std::vector<int>{1, 2, 3}));
    RstHeader h(lag.get());
    EXPECT_EQ(h.height, 4);
    lead->reset();
    EXPECT_EQ(firsts(pull(lead.get(), 2)), (std::vector<int>{0, 1}));
  }
}
