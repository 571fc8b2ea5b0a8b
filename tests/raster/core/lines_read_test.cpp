// Raw line readers: line order in both directions over array and file
// storages, skip, windows, buffer sizes, 16-bit values, short data, the
// factories over caller arrays and colormaps, and refused arguments.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "lines_test_nodes.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/core/rst_colormap.h"
#include "raster/core/read/rst_input_owning_read.h"
#include "raster/core/rst_node_handle.h"
#include "raster/core/read/rst_read_raw.h"
#include "raster/core/read/rst_read_raw_from_byte_array.h"
#include "rst_status_recorder.h"
#include "storage_test_support.h"
#include "support/alloc_failure.h"

using namespace lines_test;

namespace {

// height stored lines of stride bytes; stored line k is filled with 10 + k
// up to the line size and with 0xEE after it.
Bytes stored_image(int32_t height, int32_t line_size, int32_t stride) {
  // For height 2, line size 3 and stride 4 this gives 10 10 10 EE 11 11 11 EE. A reader that
  // delivered padding or started a line at the wrong offset would show 0xEE or mixed values.
  Bytes b;
  for (int32_t k = 0; k < height; ++k)
    for (int32_t i = 0; i < stride; ++i) b.push_back(i < line_size ? static_cast<uint8_t>(10 + k) : 0xEE);
  return b;
}

// First bytes in the order of delivery. For height 4 that is 10 to 13 top-down and 13 to 10
// bottom-up.
std::vector<int> expected_order(int32_t height, bool bottom_up) {
  std::vector<int> v;
  for (int32_t y = 0; y < height; ++y) v.push_back(10 + (bottom_up ? height - 1 - y : y));
  return v;
}

// A storage that cannot go back to its start.
class NoRewindStorage : public ByteArrayInputStorage {
 public:
  using ByteArrayInputStorage::ByteArrayInputStorage;
  // Everything else works as in the base class, so a reader fails on this call alone.
  bool rewind() override { return false; }
};

// Reports come through the inherited recorder. Short data leaves warnings, which messages() shows
// and errors() does not, so the tests choose between the two with care.
class LinesRead : public RstStatusTest {};

}  // namespace

// Runs the same checks over memory and file storage, so both ways of fetching a line must agree on
// order, padding and end.
TEST_F(LinesRead, DeliversStoredLinesInOrderInBothDirections) {
  struct Case {
    bool bottom_up;
    int32_t width;
    int32_t stride;
    bool file;
  };
  // The strides cover lines without padding, padded lines, and lines of 10000 bytes, which are too
  // long for the reader's 8192-byte file buffer.
  const Case cases[] = {
      {false, 5, 5, false}, {true, 5, 5, false}, {false, 5, 8, false},    {true, 5, 8, false},
      {false, 5, 8, true},  {true, 5, 8, true},  {false, 7, 10000, true}, {true, 7, 10000, true},
  };
  storage_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bottom_up " << c.bottom_up << " stride " << c.stride << " file " << c.file);
    const int32_t height = 4;
    Bytes data = stored_image(height, c.width, c.stride);
    std::unique_ptr<InputStorage> storage;
    if (c.file) {
      // Kept under its own type until the file is open, then moved into the common pointer.
      auto f = std::make_unique<FileInputStorage>();
      ASSERT_TRUE(f->open(dir.write("img.raw", data)));
      storage = std::move(f);
    } else {
      storage = std::make_unique<ByteArrayInputStorage>(data.data(), static_cast<int32_t>(data.size()));
    }
    // The reader gets a bare pointer and does not own the storage. It is declared after it, so it
    // is destroyed first.
    RstNodeHandle<RstReadRaw> reader(
        RstReadRaw::create(storage.get(), raw_header(c.width, height), c.stride, c.bottom_up, false));
    ASSERT_TRUE(reader);
    // The line size is the image's, without padding: 5 for width 5 at stride 8.
    EXPECT_EQ(reader->line_size(), c.width);
    std::vector<Bytes> lines = pull(reader.get());
    EXPECT_EQ(firsts(lines), expected_order(height, c.bottom_up));
    // A line made of one repeated value shows that no padding and no neighbouring line got into
    // it.
    for (const Bytes& l : lines) EXPECT_EQ(l, Bytes(static_cast<size_t>(c.width), l[0]));
    Bytes line(static_cast<size_t>(c.width));
    EXPECT_EQ(reader->read(line.data()), 0);
    reader->reset();
    // After a reset the first line of the chosen direction comes again, which for bottom-up is the
    // one stored last.
    EXPECT_EQ(firsts(pull(reader.get(), 1)), std::vector<int>{expected_order(height, c.bottom_up)[0]});
  }
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(LinesRead, SkipOnlyCountsAndTheNextReadFindsItsLine) {
  struct Case {
    bool bottom_up;
    int32_t height;
    int first_reads;
    int skip;
    int skipped;
    std::vector<int> then;  // stored line numbers read after the skip
  };
  const Case cases[] = {
      {false, 5, 1, 2, 2, {3, 4}},
      {true, 5, 1, 2, 2, {1, 0}},
      {false, 5, 0, 10, 5, {}},
      // The image's last line is passed too (bottom-up it is stored first).
      {true, 4, 0, 4, 4, {}},
      {true, 4, 1, 3, 3, {}},
      {true, 4, 2, 1, 1, {0}},
      {false, 4, 0, 0, 0, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bottom_up " << c.bottom_up << " skip " << c.skip);
    Bytes data = stored_image(c.height, 3, 6);
    ByteArrayInputStorage storage(data.data(), static_cast<int32_t>(data.size()));
    RstNodeHandle<RstReadRaw> reader(RstReadRaw::create(&storage, raw_header(3, c.height), 6, c.bottom_up, false));
    ASSERT_TRUE(reader);
    // Moves the reader before the skip; with a count of 0 it is still untouched.
    pull(reader.get(), c.first_reads);
    EXPECT_EQ(reader->skip(c.skip), c.skipped);
    std::vector<int> then;
    // Taking off the 10 added by stored_image gives back the stored line number.
    for (int v : firsts(pull(reader.get()))) then.push_back(v - 10);
    EXPECT_EQ(then, c.then);
  }
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(LinesRead, ReadsFromTheStoragePositionThroughAWindow) {
  // Eight foreign bytes come before the image; a reader that counted from the start of the storage
  // would deliver 0x55.
  Bytes data(8, 0x55);
  Bytes image = stored_image(3, 4, 4);
  data.insert(data.end(), image.begin(), image.end());
  ByteArrayInputStorage storage(data.data(), static_cast<int32_t>(data.size()));
  // The reader takes the position at its creation as the start of the image, so the seek must come
  // before create.
  ASSERT_EQ(storage.seek(8), 8);
  // Bottom-up depends on that start most: the first line delivered is stored at 8 + 2 * 4 = 16.
  RstNodeHandle<RstReadRaw> reader(RstReadRaw::create(&storage, raw_header(4, 3), 4, true, false));
  ASSERT_TRUE(reader);
  EXPECT_EQ(firsts(pull(reader.get())), (std::vector<int>{12, 11, 10}));
  // The reset has to return to the image's start at byte 8, not to byte 0 of the storage.
  reader->reset();
  EXPECT_EQ(firsts(pull(reader.get())), (std::vector<int>{12, 11, 10}));
}

// A file is read through a buffer of whole strides within 8192 bytes; a
// caller's bytes are read where they lie, without one.
TEST_F(LinesRead, BuffersWholeStridesWithin8192Bytes) {
  // Long enough for the largest case, two lines at a stride of 10000.
  Bytes data(20000);
  storage_test::TempDir dir;
  FileInputStorage file;
  ASSERT_TRUE(file.open(dir.write("img.raw", data)));
  ByteArrayInputStorage bytes(data.data(), static_cast<int32_t>(data.size()));
  struct Case {
    int32_t stride;
    bool bottom_up;
    int32_t buffer;
  };
  // Top-down, 8192 / 100 = 81 whole strides make 8100 bytes. A stride of 8192 just fits, one of
  // 10000 gives no buffer, and bottom-up over a file the buffer is a single stride.
  for (Case c : {Case{100, false, 8100}, Case{10000, false, 0}, Case{100, true, 100}, Case{8192, false, 8192}}) {
    RstNodeHandle<RstReadRaw> from_file(RstReadRaw::create(&file, raw_header(10, 2), c.stride, c.bottom_up, false));
    RstNodeHandle<RstReadRaw> from_bytes(RstReadRaw::create(&bytes, raw_header(10, 2), c.stride, c.bottom_up, false));
    ASSERT_TRUE(from_file);
    ASSERT_TRUE(from_bytes);
    EXPECT_EQ(from_file->buffer_size(), c.buffer) << c.stride;
    EXPECT_EQ(from_bytes->buffer_size(), 0) << c.stride;
  }
}

TEST_F(LinesRead, Depth16ConvertsEachValueFromItsByteOrder) {
  struct Case {
    int32_t byte_order;
    Bytes stored;
  };
  // Byte order 1 stores the low byte first and 0 the high byte first, so 34 12 and 12 34 both have
  // to read as 0x1234.
  for (const Case& c : {Case{1, {0x34, 0x12, 0xCD, 0xAB}}, Case{0, {0x12, 0x34, 0xAB, 0xCD}}}) {
    ByteArrayInputStorage storage(c.stored.data(), static_cast<int32_t>(c.stored.size()));
    RstNodeHandle<RstReadRawDepth16> reader(
        RstReadRawDepth16::create(&storage, raw_header(2, 1, 16), 4, c.byte_order, false, false));
    ASSERT_TRUE(reader);
    uint16_t values[2] = {};
    // The result counts bytes, not values: two values of 2 bytes.
    ASSERT_EQ(reader->read(reinterpret_cast<uint8_t*>(values)), 4);
    EXPECT_EQ(values[0], 0x1234);
    EXPECT_EQ(values[1], 0xABCD);
  }
  // Bottom-up at a padded stride: stored lines 2, 1, 0, each 4 value bytes
  // and 2 pad bytes; skip counts a line and the next read finds line 0.
  Bytes stored;
  // With the low byte first, stored line k reads as 0x1000 + k and 0x2000 + k, so a value tells
  // both its line and its column.
  for (uint8_t k : {0, 1, 2}) stored.insert(stored.end(), {k, 0x10, k, 0x20, 0xEE, 0xEE});
  ByteArrayInputStorage storage(stored.data(), static_cast<int32_t>(stored.size()));
  RstNodeHandle<RstReadRawDepth16> reader(RstReadRawDepth16::create(&storage, raw_header(2, 3, 16), 6, 1, true, false));
  ASSERT_TRUE(reader);
  // Four value bytes; the 2 bytes of padding are not counted.
  EXPECT_EQ(reader->line_size(), 4);
  uint16_t values[2] = {};
  ASSERT_EQ(reader->read(reinterpret_cast<uint8_t*>(values)), 4);
  EXPECT_EQ(values[0], 0x1002);
  EXPECT_EQ(values[1], 0x2002);
  EXPECT_EQ(reader->skip(1), 1);
  ASSERT_EQ(reader->read(reinterpret_cast<uint8_t*>(values)), 4);
  EXPECT_EQ(values[0], 0x1000);
  EXPECT_EQ(reader->read(reinterpret_cast<uint8_t*>(values)), 0);
}

// Bottom-up lines are read in blocks of many stored lines: every line still
// comes in order, after a skip and a reset too, and data that ends part way
// warns for each line it misses while the lines before the end arrive whole.
TEST_F(LinesRead, BottomUpBlocksDeliverTheSameLines) {
  const int32_t height = 200, width = 5, stride = 700;  // blocks of 93 lines
  // The fill value 10 + k reaches 209 at most, so it fits a byte and never equals the padding
  // value 0xEE.
  Bytes data = stored_image(height, width, stride);
  ByteArrayInputStorage whole(data.data(), static_cast<int32_t>(data.size()));
  RstNodeHandle<RstReadRaw> reader(RstReadRaw::create(&whole, raw_header(width, height), stride, true, false));
  ASSERT_TRUE(reader);
  std::vector<Bytes> lines = pull(reader.get());
  EXPECT_EQ(firsts(lines), expected_order(height, true));
  for (const Bytes& l : lines) EXPECT_EQ(l, Bytes(size_t(width), l[0]));
  // A reset after the last block must also drop what was buffered, or the next read would find
  // lines from the wrong end.
  reader->reset();
  EXPECT_EQ(reader->skip(120), 120);
  EXPECT_EQ(firsts(pull(reader.get(), 1)), std::vector<int>{10 + height - 1 - 120});
  EXPECT_TRUE(status.messages().empty());

  // The data ends 2 bytes into stored line 150.
  ByteArrayInputStorage cut(data.data(), 150 * stride + 2);
  RstNodeHandle<RstReadRaw> short_reader(RstReadRaw::create(&cut, raw_header(width, height), stride, true, false));
  ASSERT_TRUE(short_reader);
  lines = pull(short_reader.get());
  // Missing data does not shorten the image; the number of lines still follows the header.
  ASSERT_EQ(lines.size(), size_t(height));
  for (int32_t y = height - 150; y < height; ++y)
    EXPECT_EQ(lines[size_t(y)], Bytes(size_t(width), uint8_t(10 + height - 1 - y)));
  size_t missed = 0;
  for (const RstReport& r : status.messages()) missed += r.where == "RstReadRaw::read() - can't read. maybe found EOF";
  EXPECT_EQ(missed, 50u);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(LinesRead, ShortDataIsAWarningAndTheLineIsStillDelivered) {
  Bytes data = {1, 2, 3, 4, 5, 6};  // two stored lines of an image of three
  ByteArrayInputStorage storage(data.data(), static_cast<int32_t>(data.size()));
  RstNodeHandle<RstReadRaw> reader(RstReadRaw::create(&storage, raw_header(4, 3), 4, false, false));
  ASSERT_TRUE(reader);
  // One buffer is used for all reads, so what a short read leaves untouched can be seen
  // afterwards.
  Bytes line(4, 0xAA);
  EXPECT_EQ(reader->read(line.data()), 4);
  EXPECT_TRUE(status.messages().empty());
  EXPECT_EQ(reader->read(line.data()), 4);
  // Just 5 and 6 were left in the data; the 3 and 4 are from the line before.
  EXPECT_EQ(line, (Bytes{5, 6, 3, 4}));  // the rest keeps its old bytes
  EXPECT_EQ(status.messages().back(), (RstReport{3, "RstReadRaw::read() - can't read. maybe found EOF"}));
  // The third line has no data at all, yet it still counts as delivered. The 0 comes when the
  // header's three lines are used up.
  EXPECT_EQ(reader->read(line.data()), 4);
  EXPECT_EQ(reader->read(line.data()), 0);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(LinesRead, RefusesBadArgumentsAndAStorageThatCannotRewind) {
  Bytes data(64);
  ByteArrayInputStorage storage(data.data(), static_cast<int32_t>(data.size()));
  struct Case {
    InputStorage* storage;
    int32_t stride;
    int32_t height;
  };
  // Half the largest value, 1073741823, times 2 would still fit 32 bits, but times 3 does not, so
  // the case with height 3 tests the overflow of stride times height.
  const int32_t big = std::numeric_limits<int32_t>::max() / 2;
  for (Case c : {Case{nullptr, 4, 2}, Case{&storage, 0, 2}, Case{&storage, -4, 2}, Case{&storage, big, 3}}) {
    status.clear();
    EXPECT_EQ(RstReadRaw::create(c.storage, raw_header(4, c.height), c.stride, false, false), nullptr);
    // Both readers report under the same name, as the check of these arguments is one they share.
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstReadCode::create()"}})) << c.stride;
    status.clear();
    EXPECT_EQ(RstReadRawDepth16::create(c.storage, raw_header(2, c.height, 16), c.stride, 1, false, false), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstReadCode::create()"}})) << c.stride;
  }

  status.clear();
  Bytes big_lines(20000);
  // The arguments are valid here, so the refusal comes from the first positioning. A reader that
  // cannot reach its start is not handed out, and the report names that step, with -11 instead of
  // -2.
  NoRewindStorage stuck(big_lines.data(), static_cast<int32_t>(big_lines.size()));
  EXPECT_EQ(RstReadRaw::create(&stuck, raw_header(10, 2), 10000, false, false), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-11, "RstReadRaw::my_reset() - cannot seek."}}));
}

TEST_F(LinesRead, ByteArrayReaderOwnsItsStorageNeverTheBytes) {
  Bytes data = stored_image(3, 2, 2);
  const Bytes copy = data;
  {
    RstNodeHandle<RstRead> reader(RstReadRawFromByteArray::create(data.data(), raw_header(2, 3), 2, true, false));
    ASSERT_TRUE(reader);
    // The factory returns the general type; the cast shows that the node behind it is one that can
    // own its storage.
    auto* owning = dynamic_cast<RstInputOwningRead<RstReadRaw>*>(reader.get());
    ASSERT_NE(owning, nullptr);
    EXPECT_TRUE(owning->owns());
    EXPECT_EQ(firsts(pull(reader.get())), (std::vector<int>{12, 11, 10}));
  }
  // Compared after the handle has ended the node, so a write into the caller's bytes during its
  // end would show as well.
  EXPECT_EQ(data, copy);  // the storage went with the node (ASan: no leak), the bytes stayed

  // Out of memory at each step: no node, nothing leaked, the bytes intact.
  pk::test::for_each_allocation_failure([&](pk::test::AllocationStep& step) {
    status.clear();
    RstRead* reader = nullptr;
    // On failure the factory must undo whatever it had built by then, the storage included, as the
    // caller gets no pointer to end.
    step.run([&] { reader = RstReadRawFromByteArray::create(data.data(), raw_header(2, 3), 2, false, false); });
    if (reader) {
      EXPECT_FALSE(step.failed());
      reader->end();
      return;
    }
    ASSERT_FALSE(status.errors().empty());
    EXPECT_EQ(status.errors().back().code, -1);
  });
  EXPECT_EQ(data, copy);

  struct Case {
    const void* bytes;
    int32_t stride;
    int32_t height;
  };
  // One bad argument per case: stride 0, no bytes, height 0, a negative stride, and a stride whose
  // product with height 2 exceeds 32 bits.
  for (Case c : {Case{data.data(), 0, 3}, Case{nullptr, 2, 3}, Case{data.data(), 2, 0}, Case{data.data(), -2, 3},
                 Case{data.data(), std::numeric_limits<int32_t>::max(), 2}}) {
    status.clear();
    EXPECT_EQ(RstReadRawFromByteArray::create(c.bytes, raw_header(2, c.height), c.stride, false, false), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstReadRawFromByteArray::create()"}}));
  }
}

// The colormap becomes an image of its own, one line high with a pixel per entry, and no longer
// depends on the size of the image it belongs to.
TEST_F(LinesRead, ColormapReadsAsOneLineOfItsEntries) {
  RstHeader h = raw_header(16, 16, 8, 1);
  h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 256));
  // The products wrap at 256, but neighbouring bytes always differ, so a shifted or swapped entry
  // would be noticed.
  for (int i = 0; i < 768; ++i) h.colormap->data()[i] = static_cast<uint8_t>(i * 7);
  RstNodeHandle<RstRead> reader(RstReadColormap::create(h));
  ASSERT_TRUE(reader);
  RstHeader got(reader.get());
  EXPECT_EQ(got.width, 256);
  EXPECT_EQ(got.height, 1);
  EXPECT_EQ(got.bits_per_sample, 8);
  EXPECT_EQ(got.samples_per_pixel, 3);
  // The entries are colours and not indices, so the new header must not carry the colormap on.
  EXPECT_EQ(got.colormap.get(), nullptr);
  EXPECT_EQ(got.color_type, h.color_type);
  // 256 entries of 3 samples at 8 bits are 768 bytes.
  EXPECT_EQ(reader->line_size(), 768);
  std::vector<Bytes> lines = pull(reader.get());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], Bytes(h.colormap->data(), h.colormap->data() + 768));

  // A header without a colormap has nothing to read and is refused.
  EXPECT_EQ(RstReadColormap::create(raw_header(4, 4)), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstReadColormap::create()"}}));
}

TEST_F(LinesRead, BitReverseFlagMirrorsEveryByte) {
  // Reversed, 0x01 becomes 0x80 and 0x0F becomes 0xF0, while 0xA5 reads the same both ways. The
  // order of the bytes stays as it is.
  Bytes data = {0x01, 0x0F, 0xA5, 0x80};
  ByteArrayInputStorage storage(data.data(), 4);
  // The last argument asks for the reversal; the width of 32 pixels at 1 bit makes one line of the
  // four bytes.
  RstNodeHandle<RstReadRaw> reader(RstReadRaw::create(&storage, raw_header(32, 1, 1), 4, false, true));
  ASSERT_TRUE(reader);
  EXPECT_EQ(pull(reader.get()), (std::vector<Bytes>{{0x80, 0xF0, 0xA5, 0x01}}));
}
