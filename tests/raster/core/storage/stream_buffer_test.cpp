// Storage buffers: what stays in memory and what reaches the inner storage,
// and randomized sequences that must give exactly what the bare storage gives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/storage/input_storage_buffer.h"
#include "raster/core/storage/memory_storage.h"
#include "raster/core/storage/output_storage_buffer.h"
#include "../rst_status_recorder.h"
#include "../storage_test_support.h"

namespace {

using storage_test::pattern;

// Counts the calls that reach the storage it decorates.
struct CountingInput : StreamDecorator<InputStorage> {
  using StreamDecorator::StreamDecorator;
  // Moves and seeks are not counted, so `reads` measures fetched data alone.
  int32_t read(void* b, int32_t n) override {
    ++reads;
    return StreamDecorator::read(b, n);
  }
  int32_t get() override {
    ++reads;
    return StreamDecorator::get();
  }
  // Tests set this back to 0 to measure one stretch of calls.
  int reads = 0;
};

// Reads through a second storage over the same block list, so `m` stays open, unlike after
// to_input_storage(). It sees what has reached `m`; bytes still held by a buffer over it are
// missing until that buffer passes them on.
std::vector<uint8_t> contents(MemoryOutputStorage& m) {
  auto in = std::make_unique<MemoryInputStorage>(m.blocks());
  std::vector<uint8_t> v(static_cast<size_t>(in->size()));
  if (!v.empty()) in->read(v.data(), static_cast<int32_t>(v.size()));
  return v;
}

TEST(InputStorageBuffer, RefillsInBlocksAndServesMovesFromMemory) {
  std::vector<uint8_t> data = pattern(40);
  ByteArrayInputStorage bytes(data.data(), 40);
  CountingInput inner(&bytes);
  InputStorageBuffer<> buf(&inner, 16);
  EXPECT_EQ(buf.capacity(), 16);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(buf.get(), i);
  // 40 bytes at a capacity of 16 take fills of 16, 16 and 8.
  EXPECT_EQ(inner.reads, 3);
  EXPECT_EQ(buf.get(), -1);
  EXPECT_EQ(buf.get(), -1);

  ASSERT_TRUE(buf.rewind());
  uint8_t ten[10];
  ASSERT_EQ(buf.read(ten, 10), 10);
  EXPECT_EQ(buf.move(-4), -4);
  EXPECT_EQ(buf.tell(), 6);
  // The buffer stands at 6 while the inner storage is at 16, where the fill ended. Code that uses
  // the inner storage directly has to close the buffer first, as is done below.
  EXPECT_EQ(bytes.tell(), 16);
  inner.reads = 0;
  EXPECT_EQ(buf.seek(0), 0);
  EXPECT_EQ(buf.get(), 0);
  // Bytes 0 to 15 are still held, including those already read, so going back to 0 costs no inner
  // read.
  EXPECT_EQ(inner.reads, 0);
  EXPECT_EQ(buf.seek(6), 6);
  buf.close();  // gives back what was read ahead
  EXPECT_EQ(bytes.tell(), 6);
  // Closing a buffer hands back the read-ahead but leaves it usable; the next get simply fills it
  // again.
  EXPECT_FALSE(buf.is_closed());
  EXPECT_EQ(buf.get(), 6);
  EXPECT_EQ(bytes.get(), 7 + 15);  // refilled from 6: the inner storage stands at 22

  // Reads of at least the capacity pass straight through.
  ASSERT_TRUE(buf.rewind());
  inner.reads = 0;
  uint8_t big[20];
  EXPECT_EQ(buf.read(big, 20), 20);
  // One read of 20 leaves the inner storage at 20. Going through the buffer would have taken two
  // fills and left it at 32.
  EXPECT_EQ(inner.reads, 1);
  EXPECT_EQ(big[19], 19);
  EXPECT_EQ(bytes.tell(), 20);
}

TEST(InputStorageBuffer, OverAStorageNotAtItsStart) {
  // Built over a storage at 5: the first step back must reach the inner bytes.
  std::vector<uint8_t> data = pattern(40);
  // The data counts up from 0, so `position` is both the expected tell() and the value of the byte
  // read there.
  const struct {
    const char* name;
    std::function<bool(InputStorage&)> step;
    int32_t position;
  } cases[] = {
      {"rewind", [](InputStorage& s) { return s.rewind(); }, 0},
      {"seek(2)", [](InputStorage& s) { return s.seek(2) == 2; }, 2},
      {"move(-3)", [](InputStorage& s) { return s.move(-3) == -3; }, 2},
      {"unget", [](InputStorage& s) { return s.unget(); }, 4},
      {"seek_from_end(-36)", [](InputStorage& s) { return s.seek_from_end(-36) == -36; }, 4},
      {"seek(30)", [](InputStorage& s) { return s.seek(30) == 30; }, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteArrayInputStorage bytes(data.data(), 40);
    // The seek comes before the buffer is built, since the buffer has to take over the position it
    // finds. It holds no bytes yet, so a step back cannot be served from memory.
    bytes.seek(5);
    InputStorageBuffer<> buf(&bytes, 16);
    EXPECT_EQ(buf.tell(), 5);
    ASSERT_TRUE(c.step(buf));
    EXPECT_EQ(buf.tell(), c.position);
    EXPECT_EQ(buf.get(), c.position);
  }
}

TEST(InputStorageBuffer, ShrinkingKeepsEveryByte) {
  std::vector<uint8_t> data = pattern(40);
  for (int32_t n : {0, 1, 4, 15, 16, 64}) {
    SCOPED_TRACE(n);
    ByteArrayInputStorage bytes(data.data(), 40);
    InputStorageBuffer<> buf(&bytes, 16);
    ASSERT_EQ(buf.get(), 0);  // 15 bytes held unread
    EXPECT_EQ(buf.set_capacity(n), n);
    EXPECT_EQ(buf.capacity(), n);
    // The buffer keeps as many unread bytes as fit and gives the rest back by moving the inner
    // storage. With n = 4 it holds bytes 1 to 4 and the inner storage stands at 5; with 0 it holds
    // none and stands at 1; with 64 it keeps its 15 and stays at 16.
    EXPECT_EQ(bytes.tell(), 1 + std::min(n, 15));
    std::vector<uint8_t> rest(39);
    // Had the inner storage not been moved back by the dropped amount, this read would show a gap;
    // moved too far, it would repeat bytes.
    EXPECT_EQ(buf.read(rest.data(), 39), 39);
    EXPECT_EQ(rest, std::vector<uint8_t>(data.begin() + 1, data.end()));
    EXPECT_TRUE(buf.at_end());
  }
}

TEST(InputStorageBuffer, FlushFillsBehindTheUnreadBytes) {
  std::vector<uint8_t> data = pattern(40);
  ByteArrayInputStorage bytes(data.data(), 40);
  InputStorageBuffer<> buf(&bytes, 16);
  ASSERT_EQ(buf.skip(10), 10);  // 6 held unread
  EXPECT_TRUE(buf.flush());
  // The unread bytes 10 to 15 stay, and the 10 places freed by the skip are filled with 16 to 25,
  // so the inner storage goes from 16 to 26.
  EXPECT_EQ(bytes.tell(), 26);
  for (int i = 10; i < 26; ++i) ASSERT_EQ(buf.get(), i);
  EXPECT_TRUE(buf.flush());
  // The loop used up the buffer, and the 14 bytes left are fewer than its capacity, so this fill
  // reaches the end.
  EXPECT_EQ(bytes.tell(), 40);
  // Either result of flush() is accepted here; what may not happen is a true with the inner
  // storage anywhere but at 40.
  EXPECT_FALSE(buf.flush() && bytes.tell() != 40);
}

TEST(StorageBuffers, AreFoundByTheirMixIn) {
  std::vector<uint8_t> data = pattern(4);
  ByteArrayInputStorage bytes(data.data(), 4);
  MemoryOutputStorage mem(16);
  InputStorageBuffer<InputStorage, StreamDecorator<InputStorage>> in(&bytes, 16);
  OutputStorageBuffer<OutputStorage, StreamDecorator<OutputStorage>> out(&mem, 16);
  // Callers hold the plain interface, so the cast goes sideways from there to the mix-in, which
  // works through the run-time type of the object.
  InputStorage* as_input = &in;
  OutputStorage* as_output = &out;
  ASSERT_NE(dynamic_cast<Bufferable*>(as_input), nullptr);
  ASSERT_NE(dynamic_cast<Bufferable*>(as_output), nullptr);
  EXPECT_EQ(dynamic_cast<Bufferable*>(static_cast<InputStorage*>(&bytes)), nullptr);
  // The change made through the mix-in must show in the buffer itself, so both views have to be
  // the same object.
  EXPECT_EQ(dynamic_cast<Bufferable*>(as_output)->set_capacity(64), 64);
  EXPECT_EQ(out.capacity(), 64);
  EXPECT_FALSE(out.is_closed());
  EXPECT_EQ(in.size(), 4);
}

TEST(OutputStorageBuffer, HoldsSmallWritesAndPassesLargeOnes) {
  MemoryOutputStorage inner(64);
  {
    OutputStorageBuffer<> buf(&inner, 8);
    const uint8_t abc[] = {1, 2, 3};
    EXPECT_EQ(buf.write(abc, 3), 3);
    EXPECT_EQ(buf.write(abc, 3), 3);
    EXPECT_EQ(inner.size(), 0);
    EXPECT_EQ(buf.tell(), 6);
    // 6 held plus 3 would exceed 8, so the six go to the inner storage and these three take their
    // place.
    EXPECT_EQ(buf.write(abc, 3), 3);
    EXPECT_EQ(inner.size(), 6);
  }
  // The last three bytes got here through the buffer's destructor.
  EXPECT_EQ(inner.size(), 9);
  EXPECT_EQ(contents(inner), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3}));

  MemoryOutputStorage straight(64);
  OutputStorageBuffer<> buf(&straight, 8);
  std::vector<uint8_t> twenty = pattern(20);
  // At 20 bytes the write is larger than the buffer and goes through at once, with no flush or
  // destruction needed.
  EXPECT_EQ(buf.write(twenty.data(), 20), 20);
  EXPECT_EQ(straight.size(), 20);
}

TEST(OutputStorageBuffer, MoveBackInsideTheBufferOverwrites) {
  MemoryOutputStorage inner(64);
  {
    OutputStorageBuffer<> buf(&inner, 8);
    std::vector<uint8_t> five = pattern(5, 10);
    ASSERT_EQ(buf.write(five.data(), 5), 5);
    // Back from 5 to 3. The put replaces index 3 and leaves index 4 behind the position, so the
    // buffer has to remember where its data ends apart from where it stands; otherwise the 14
    // would be lost.
    EXPECT_EQ(buf.move(-2), -2);
    EXPECT_EQ(buf.put(0xEE), 0xEE);
    EXPECT_EQ(buf.tell(), 4);
    EXPECT_EQ(buf.move(10), 1);  // stops at the data's end
    EXPECT_EQ(inner.size(), 0);
  }
  EXPECT_EQ(contents(inner), (std::vector<uint8_t>{10, 11, 12, 0xEE, 14}));
}

TEST(OutputStorageBuffer, SkipZeroFillsOnlyBeyondTheData) {
  MemoryOutputStorage inner(64);
  std::vector<uint8_t> old = pattern(12, 0x40);
  ASSERT_EQ(inner.write(old.data(), 12), 12);
  // The inner storage holds 12 bytes with the position at 0, so the buffer starts over data that
  // it has not seen and must not wipe out.
  ASSERT_TRUE(inner.rewind());
  {
    OutputStorageBuffer<> buf(&inner, 8);
    EXPECT_EQ(buf.put(1), 1);
    EXPECT_EQ(buf.skip(3), 3);  // over existing bytes: kept
    EXPECT_EQ(buf.put(2), 2);
    EXPECT_EQ(buf.skip(10), 10);  // 7 existing bytes, then 3 zeros
    EXPECT_EQ(buf.tell(), 15);
    EXPECT_EQ(buf.put(3), 3);
  }
  std::vector<uint8_t> want = old;
  want[0] = 1;
  want[4] = 2;
  // The skip from 5 to 15 crosses the old bytes 5 to 11 and adds zeros at 12 to 14; the final put
  // lands at 15.
  want.insert(want.end(), {0, 0, 0, 3});
  EXPECT_EQ(contents(inner), want);
}

TEST(OutputStorageBuffer, ShrinkingAndHandingOverLoseNoByte) {
  MemoryOutputStorage inner(64);
  OutputStorageBuffer<> buf(&inner, 8);
  std::vector<uint8_t> data = pattern(30, 7);
  ASSERT_EQ(buf.write(data.data(), 6), 6);
  EXPECT_EQ(buf.set_capacity(2), 2);
  // Six pending bytes do not fit a capacity of 2, so they are written out before the buffer
  // shrinks.
  EXPECT_EQ(inner.size(), 6);
  ASSERT_EQ(buf.write(data.data() + 6, 1), 1);
  EXPECT_EQ(buf.set_capacity(16), 16);
  // 23 bytes exceed the capacity of 16, yet they have to land after the single byte written before
  // them, whether or not that one was still held.
  ASSERT_EQ(buf.write(data.data() + 7, 23), 23);
  ASSERT_EQ(buf.write(data.data(), 3), 3);  // buffered
  // The three held bytes have to be written out before the inner storage is turned into an input.
  std::unique_ptr<InputStorage> in(buf.to_input_storage());
  ASSERT_TRUE(in);
  // 6 + 1 + 23 + 3 bytes.
  std::vector<uint8_t> got(33);
  EXPECT_EQ(in->read(got.data(), 33), 33);
  data.insert(data.end(), data.begin(), data.begin() + 3);
  EXPECT_EQ(got, data);
}

// Random operations on an input storage, run on a buffer and on the bare
// storage side by side; every result and every byte must agree.
void run_input_differential(int32_t capacity, int32_t start, uint32_t seed) {
  // Names the run in a failure message, so that the same arguments can be used to repeat it. The
  // assertions return from this function at the first mismatch, because later steps would differ
  // merely as a consequence.
  SCOPED_TRACE("capacity " + std::to_string(capacity) + " start " + std::to_string(start) + " seed " +
               std::to_string(seed));
  std::vector<uint8_t> data = pattern(300, 17);
  ByteArrayInputStorage inner(data.data(), 300), bare(data.data(), 300);
  inner.seek(start);
  bare.seek(start);
  InputStorageBuffer<> buf(&inner, capacity);
  std::mt19937 rng(seed);
  // Both storages get the same arguments because each is drawn once, before the two calls.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<uint8_t> a(64), b(64);
  for (int step = 0; step < 3000; ++step) {
    int op = pick(0, 12);
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
    switch (op) {
      case 0: ASSERT_EQ(buf.get(), bare.get()); break;
      case 1: {
        // The ranges include -1, 0 and counts beyond what is left, so refused and short reads are
        // compared as well.
        int32_t n = pick(-1, 60);
        int32_t ra = buf.read(a.data(), n), rb = bare.read(b.data(), n);
        ASSERT_EQ(ra, rb);
        // A negative result is treated as no bytes, which keeps the range valid.
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + std::max(ra, 0), b.begin()));
        break;
      }
      case 2: {
        int32_t n = pick(-2, 70);
        ASSERT_EQ(buf.skip(n), bare.skip(n));
        break;
      }
      case 3: {
        int32_t n = pick(-60, 60);
        ASSERT_EQ(buf.move(n), bare.move(n));
        break;
      }
      case 4: {
        // Up to 320 on 300 bytes, so some seeks aim past the end and both must stop alike.
        int32_t n = pick(0, 320);
        ASSERT_EQ(buf.seek(n), bare.seek(n));
        break;
      }
      case 5: {
        int32_t n = pick(-320, 0);
        ASSERT_EQ(buf.seek_from_end(n), bare.seek_from_end(n));
        break;
      }
      case 6: ASSERT_EQ(buf.rewind(), bare.rewind()); break;
      case 7: ASSERT_EQ(buf.seek_end(), bare.seek_end()); break;
      case 8: ASSERT_EQ(buf.unget(), bare.unget()); break;
      case 9: ASSERT_EQ(buf.at_end(), bare.at_end()); break;
      case 10: ASSERT_EQ(buf.size(), bare.size()); break;
      case 11:
        if (pick(0, 3) == 0) {
          buf.close();  // gives back the read-ahead
          // The inner position can be compared only here: at other times it may be ahead by the
          // bytes the buffer holds.
          ASSERT_EQ(inner.tell(), bare.tell());
        }
        break;
      case 12:
        // About one time in eight the capacity changes: a third of those to 0 to 3, the others
        // back to the starting value, so that large and tiny buffers alternate within a run.
        if (pick(0, 7) == 0) buf.set_capacity(pick(0, 2) == 0 ? pick(0, 3) : capacity);
        break;
    }
    ASSERT_EQ(buf.tell(), bare.tell());
  }
}

TEST(InputStorageBuffer, RandomOperationsMatchTheBareStorage) {
  // 1 and 7 force frequent refills, while 8192 can hold the whole 300 bytes.
  for (int32_t capacity : {1, 7, 16, 8192})
    for (uint32_t seed : {1u, 2u, 3u}) run_input_differential(capacity, 0, seed);
  // Starts at 5, so the buffer is tried over a storage that has already been moved.
  for (int32_t capacity : {7, 16}) run_input_differential(capacity, 5, 9);
}

// Random writes, skips and moves through a buffer and on a bare memory
// storage; results agree at every step, contents once the buffer is gone.
void run_output_differential(int32_t capacity, int32_t prefill, uint32_t seed) {
  SCOPED_TRACE("capacity " + std::to_string(capacity) + " prefill " + std::to_string(prefill) + " seed " +
               std::to_string(seed));
  MemoryOutputStorage inner(32), bare(32);
  std::vector<uint8_t> old = pattern(static_cast<size_t>(prefill), 0x80);
  inner.write(old.data(), prefill);
  bare.write(old.data(), prefill);
  // A prefill of 45 starts the run at 15, with old bytes on both sides; a prefill of 0 starts on
  // an empty storage.
  inner.seek(prefill / 3);
  bare.seek(prefill / 3);
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  {
    // The scope ends before the contents are compared, since the destructor writes out what is
    // still held.
    OutputStorageBuffer<> buf(&inner, capacity);
    // Wraps from 255 to 0, which unsigned arithmetic allows. Successive values differ, so a lost,
    // repeated or misplaced byte shows up in the contents.
    uint8_t next = 1;
    std::vector<uint8_t> src(64);
    for (int step = 0; step < 2000; ++step) {
      int op = pick(0, 8);
      SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
      switch (op) {
        case 0:
          ASSERT_EQ(buf.put(next), bare.put(next));
          // Stepped outside the assertion so that both storages are given the same value.
          ++next;
          break;
        case 1: {
          int32_t n = pick(-1, 40);
          // Refills the whole source even when n is smaller or negative, so `next` moves on by 64
          // whatever is written.
          for (auto& c : src) c = next++;
          ASSERT_EQ(buf.write(src.data(), n), bare.write(src.data(), n));
          break;
        }
        case 2: {
          int32_t n = pick(-1, 30);
          ASSERT_EQ(buf.skip(n), bare.skip(n));
          break;
        }
        case 3: {
          int32_t n = pick(-40, 40);
          ASSERT_EQ(buf.move(n), bare.move(n));
          break;
        }
        case 4: {
          int32_t n = pick(0, 300);
          ASSERT_EQ(buf.seek(n), bare.seek(n));
          break;
        }
        case 5: ASSERT_EQ(buf.rewind(), bare.rewind()); break;
        case 6: ASSERT_EQ(buf.seek_end(), bare.seek_end()); break;
        case 7: ASSERT_EQ(buf.unput(), bare.unput()); break;
        case 8:
          if (pick(0, 9) == 0) buf.set_capacity(pick(0, 2) == 0 ? pick(0, 3) : capacity);
          break;
      }
      ASSERT_EQ(buf.tell(), bare.tell());
      // Asks the bare storage, as the inner one may lack bytes still held. Past 4000 bytes both go
      // back to the start after the step, so later steps overwrite and the storage stops growing.
      if (bare.size() > 4000) {
        ASSERT_TRUE(bare.rewind());
        ASSERT_TRUE(buf.rewind());
      }
    }
  }
  // Holds for the inner storage only now that the buffer is gone.
  EXPECT_EQ(inner.size(), bare.size());
  EXPECT_EQ(contents(inner), contents(bare));
}

TEST(OutputStorageBuffer, RandomOperationsMatchTheBareStorage) {
  for (int32_t capacity : {1, 7, 16, 8192})
    for (uint32_t seed : {1u, 2u}) {
      run_output_differential(capacity, 0, seed);
      // The added 10 gives the prefilled runs seeds 11 and 12, so they do not repeat the sequences
      // of the empty ones.
      run_output_differential(capacity, 45, seed + 10);
    }
}

}  // namespace
