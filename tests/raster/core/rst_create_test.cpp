// The factory protocol: pins during the call, what a failure leaves to the
// caller, allocation and initiate failures, the owner and multi-node ends.
#include <gtest/gtest.h>

#include "raster/core/rst_create.h"
#include "raster/core/rst_node_handle.h"
#include "rst_status_recorder.h"
#include "rst_test_nodes.h"
#include "support/alloc_failure.h"

namespace {
class RstCreateTest : public RstStatusTest {
 protected:
  // The flag is static and outlives a test, so it is cleared before and after each one; otherwise
  // a test that sets it would make later factories fail.
  RstCreateTest() { RstTestTriple::fail_initiate = false; }
  ~RstCreateTest() override { RstTestTriple::fail_initiate = false; }
  // Kept inputs can still be read and ended by their caller.
  static void read_and_end(RstTestNode* n) {
    // Kept mode is how a failed factory gives an input back: the node is still alive and readable,
    // and ending it is the caller's task.
    EXPECT_EQ(n->mode(), RstRoot::mode_kept);
    uint8_t line[1];
    EXPECT_EQ(n->read(line), 1);
    n->end();
  }
  // The nodes hold a pointer to this log and their deletion is noted in it, so it must outlive
  // them.
  RstTestLog log;
};
}  // namespace

// After success the caller has one node to end. The pins taken during the call are gone, the
// inputs are free again and linked as sources in argument order, so ending the triple deletes all
// four nodes.
TEST_F(RstCreateTest, SuccessHandsTheInputsToTheNewNode) {
  auto* a = new RstTestNode("a", &log);
  auto* b = new RstTestNode("b", &log);
  auto* c = new RstTestNode("c", &log);
  RstTestTriple* t = RstTestTriple::create(&log, a, b, c);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->initiated());
  EXPECT_EQ(log.initiates, 1);
  for (RstTestNode* n : {a, b, c}) {
    EXPECT_EQ(n->mode(), RstRoot::mode_free);
    EXPECT_EQ(n->pin_count(), 0);
  }
  EXPECT_EQ(t->sources(), (std::vector<RstRoot*>{a, b, c}));
  t->end();
  EXPECT_EQ(log.deleted.size(), 4u);
  EXPECT_TRUE(status.errors().empty());
}

// With an observer that throws, create() is left by an exception instead of a null return. The
// inputs must come out kept all the same, which the reads at the end confirm.
TEST_F(RstCreateTest, NullInputUnderTheDefaultObserverThrowsAndKeepsTheOthers) {
  RstObserver* thrower = RstObserver::create();
  // set_observer() hands back the observer it replaces; it is saved here to be put back below.
  RstObserver* recording = RstStatusContext::instance()->set_observer(thrower);
  auto* a = new RstTestNode("a", &log);
  auto* c = new RstTestNode("c", &log);
  try {
    RstTestTriple::create(&log, a, nullptr, c);
    ADD_FAILURE() << "no exception";
  } catch (const RstStatus& s) {
    EXPECT_EQ(s.code(), -2);
  }
  // Restored before the delete, so that the context does not hold a pointer to a deleted observer.
  RstStatusContext::instance()->set_observer(recording);
  delete thrower;
  EXPECT_EQ(status.last_status(), -2);
  read_and_end(a);
  read_and_end(c);
  EXPECT_EQ(log.deleted.size(), 2u);
}

// Each row causes one failure and expects a null result, exactly one report and inputs that are
// still the caller's. A null input or bad header is reported under the factory's name, a failed
// node allocation under that of rst_create_end().
TEST_F(RstCreateTest, FailuresUnderARecordingObserver) {
  struct Case {
    const char* what;
    bool null_middle, empty_first, fail_alloc;
    RstReport want;
  } cases[] = {
      {"null input", true, false, false, {-2, "RstTestTriple::create()"}},
      {"bad header", false, true, false, {-3, "RstTestTriple::create()"}},
      {"node allocation", false, false, true, {-1, "rst_create_end()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reports and log start afresh for each row; the local log hides the fixture's, so the count
    // of initiates is per row too.
    status.clear();
    RstTestLog log;
    // A height of 0 makes the header unusable for the factory. Such a node has no line to give, so
    // it is ended below without the read that read_and_end() expects to succeed.
    auto* a = c.empty_first ? new RstTestNode("a", &log, {}, 0) : new RstTestNode("a", &log);
    auto* b = c.null_middle ? nullptr : new RstTestNode("b", &log);
    auto* d = new RstTestNode("d", &log);
    // The inputs are built before the hook is armed, so allocation 1 falls inside create().
    // INT64_MAX is out of reach and lets the other rows share the same call without a failed
    // allocation.
    bool failed = pk::test::fail_allocation(c.fail_alloc ? 1 : INT64_MAX,
                                            [&] { EXPECT_EQ(RstTestTriple::create(&log, a, b, d), nullptr); });
    EXPECT_EQ(failed, c.fail_alloc);
    EXPECT_EQ(status.errors(), std::vector<RstReport>{c.want});
    if (c.empty_first) {
      EXPECT_EQ(a->mode(), RstRoot::mode_kept);
      a->end();
    } else {
      read_and_end(a);
    }
    if (b) read_and_end(b);
    read_and_end(d);
    EXPECT_EQ(log.initiates, 0);
  }
}

// Unlike the failures above, the new node already exists and is linked when initiate fails. The
// caller gets null and cannot end it directly, so it must go together with the inputs.
TEST_F(RstCreateTest, FailedInitiateIsNotReturnedAndGoesWithItsInputs) {
  RstTestTriple::fail_initiate = true;
  auto* a = new RstTestNode("a", &log);
  auto* b = new RstTestNode("b", &log);
  auto* c = new RstTestNode("c", &log);
  EXPECT_EQ(RstTestTriple::create(&log, a, b, c), nullptr);
  EXPECT_EQ(log.initiates, 1);
  // The node stays linked to the kept inputs until they are ended.
  EXPECT_EQ(a->sinks().size(), 1u);
  // Ending two of the three inputs leaves the triple alive; it is deleted when the last one, c, is
  // ended.
  a->end();
  b->end();
  EXPECT_FALSE(log.was_deleted("triple"));
  c->end();
  EXPECT_EQ(log.deleted.size(), 4u);
  EXPECT_TRUE(log.was_deleted("triple"));
}

// Pins are counted, not flagged: a goes from 1 to 3 inside the inner create() and back to 1
// afterwards, so the inner factory cannot release an input the outer one still uses.
TEST_F(RstCreateTest, NestedFactoriesPinTheSameInputAgain) {
  auto* a = new RstTestNode("a", &log);
  auto* b = new RstTestNode("b", &log);
  {
    RstCreateGuard outer(a);
    EXPECT_EQ(a->pin_count(), 1);
    RstTestTriple* t = RstTestTriple::create(&log, a, a, b);  // inner pins a twice more
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(a->pin_count(), 1);
    EXPECT_EQ(a->mode(), RstRoot::mode_pinned);
    // This settles the outer guard's outcome, but its pin on a lasts until the guard's scope
    // closes, which is why a survives t->end().
    rst_create_end(t, outer);
    t->end();
    EXPECT_TRUE(log.was_deleted("triple"));
    EXPECT_FALSE(log.was_deleted("a"));  // still pinned by the outer factory
  }
  // The outer unpin finds a ended by its last holder and lets it go.
  EXPECT_TRUE(log.was_deleted("a"));
  EXPECT_TRUE(log.was_deleted("b"));
}

// The multi-node end returns the list as it was given, with the null still in its place, and
// disarms the guard. The inputs therefore come out free rather than kept.
TEST_F(RstCreateTest, GuardOverAListSkipsNullEntries) {
  auto* a = new RstTestNode("a", &log);
  auto* b = new RstTestNode("b", &log);
  std::vector<RstTestNode*> inputs{a, nullptr, b};
  {
    RstCreateGuard guard(inputs);
    EXPECT_EQ(a->pin_count(), 1);
    EXPECT_EQ(b->pin_count(), 1);
    std::vector<RstTestNode*> made = rst_create_end_nodes(guard, inputs);
    EXPECT_EQ(made, inputs);
    EXPECT_FALSE(guard.armed());
  }
  EXPECT_EQ(a->mode(), RstRoot::mode_free);
  EXPECT_EQ(log.initiates, 0);  // not initiated by the multi-node end
  a->end();
  b->end();
  { RstCreateGuard four(nullptr, nullptr, nullptr, nullptr); }
}

// On success the owner is emptied and the caller ends the node; on failure the owner keeps it and
// ends it at the close of its scope. Both ways delete two nodes, n and its source a.
TEST_F(RstCreateTest, OwnerVariant) {
  for (bool ok : {true, false}) {
    RstTestLog log;
    auto* a = new RstTestNode("a", &log);
    RstTestNode* got;
    {
      RstOwner<RstTestNode> owner(new RstTestNode("n", &log, {a}));
      // Set before rst_create_end(), which runs the initiate and decides by its result whether the
      // owner gives up the node.
      owner->initiate_ok = ok;
      got = rst_create_end(owner);
      EXPECT_EQ(owner.get() == nullptr, ok);
    }
    if (ok) {
      ASSERT_NE(got, nullptr);
      EXPECT_TRUE(log.deleted.empty());
      got->end();
    } else {
      EXPECT_EQ(got, nullptr);  // the owner ended it, and with it its source
    }
    EXPECT_EQ(log.deleted.size(), 2u);
  }
  RstOwner<RstTestNode> empty;
  EXPECT_EQ(rst_create_end(empty), nullptr);
  // The single report comes from the empty owner; the failed initiate in the loop added none.
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "rst_create_end()"}}));
}

// Here one node is both pinned input and result. It must end up free, and since it was initiated
// beforehand the count of initiates stays at 1.
TEST_F(RstCreateTest, ReturningAnInputUnchanged) {
  auto* a = new RstTestNode("a", &log);
  ASSERT_TRUE(a->initiate_once());
  RstTestNode* same;
  {
    RstCreateGuard guard(a);
    same = rst_create_end(a, guard);
  }
  EXPECT_EQ(same, a);
  EXPECT_EQ(a->mode(), RstRoot::mode_free);
  EXPECT_EQ(log.initiates, 1);
  a->end();
}

namespace {
// A node whose end reports an I/O failure (as a writer flushing at its end).
class Flaky : public RstTestNode {
 public:
  using RstRoot::end;
  using RstTestNode::RstTestNode;
  void end(RstRoot* user) override {
    // The base call comes first because the report may throw, which would otherwise skip the
    // ending. The node may be deleted by then, so nothing after this call may use its members.
    RstRoot::end(user);
    rst_report(RstCode::io_failure, "Flaky::end()");
  }
};
}  // namespace

// A plain TEST without the recording fixture, because the case needs an observer that throws on a
// report.
TEST(RstNodeHandleTest, ReportWhileEndingDoesNotEscape) {
  RstStatusContext* c = RstStatusContext::instance();
  // Set to 1 so that the -11 seen below must come from this test; the old value is put back at the
  // end.
  int32_t saved = c->exchange_status(1);
  RstTestLog log;
  {
    RstNodeHandle<Flaky> h(new Flaky("flaky", &log));
    EXPECT_TRUE(h);
  }  // the default observer throws inside end(); the handle swallows it
  EXPECT_EQ(c->last_status, -11);
  EXPECT_TRUE(log.was_deleted("flaky"));
  { RstOwner<Flaky> o(new Flaky("owned", &log)); }
  EXPECT_TRUE(log.was_deleted("owned"));
  c->exchange_status(saved);
}
