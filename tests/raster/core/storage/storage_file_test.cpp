// File storages over temporary files: positioning at the edges, buffered reads
// across the buffer's edges, on short reads and at the end, the read and seek
// calls they cost, zero-filling skips that keep existing bytes, the hand-over
// from output to input, and read and write faults; and the system's own file
// calls under them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "outside/machine_file_calls.h"
#include "platform/win/files/crt_io.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/core/storage/file_output_storage.h"
#include "raster/core/storage/nested_input_storage.h"
#include "raster/core/rst_image_info.h"
#include "../rst_status_recorder.h"
#include "../storage_test_support.h"

namespace {

using storage_test::pattern;
using storage_test::read_file;

// The storages over the machine's file calls, whose seams cut reads short,
// count calls and inject faults.
class FileStorage : public RstStatusTest {
 protected:
  void SetUp() override {
    RstStatusTest::SetUp();
    system_ = rst_use_file_calls(MachineFileCalls());
  }
  void TearDown() override {
    rst_use_file_calls(system_);
    RstStatusTest::TearDown();
  }
  storage_test::TempDir dir;

 private:
  RstFileCalls system_{};
};

TEST_F(FileStorage, InputPositionsStopAtTheEnds) {
  FileInputStorage in;
  ASSERT_TRUE(in.open(dir.write("ten.bin", pattern(10))));
  struct Case {
    int32_t at;
    const char* op;
    int32_t arg;
    int32_t result;
    int32_t position;
  } cases[] = {
      {3, "move", -5, -3, 0}, {8, "move", 5, 2, 10},           {4, "seek", 20, 10, 10},
      {4, "seek", -1, 0, 4},  {2, "seek_from_end", -4, -4, 6}, {2, "seek_from_end", -40, -10, 0},
      {5, "move", 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.arg) + " at " + std::to_string(c.at));
    ASSERT_EQ(in.seek(c.at), c.at);
    int32_t r = std::string(c.op) == "move"   ? in.move(c.arg)
                : std::string(c.op) == "seek" ? in.seek(c.arg)
                                              : in.seek_from_end(c.arg);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(in.tell(), c.position);
  }
  EXPECT_TRUE(status.messages().empty());
}

// Bytes whose value does not repeat every 256 bytes, so that a buffer
// misplaced by a multiple of 256 shows.
std::vector<uint8_t> unaligned_pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

TEST_F(FileStorage, BufferedReadsAcrossEdgesShortReadsAndTheEnd) {
  constexpr int32_t B = FileInputStorage::kBufferSize;
  const int32_t size = 2 * B + 100;
  std::vector<uint8_t> data = unaligned_pattern(size_t(size));
  FileInputStorage in;
  ASSERT_TRUE(in.open(dir.write("three.bin", data)));
  struct Case {
    const char* what;
    int short_reads;  // bytes per read call at most; 0: as asked
    int32_t first;    // a read before the seek, so that a buffer is held
    int32_t at;
    bool by_get;
    int32_t n;
    int32_t count;
  } cases[] = {
      {"get across the first edge", 0, 0, B - 3, true, 6, 6},
      {"read across the first edge", 0, 0, B - 10, false, 20, 20},
      {"read from the buffer on into a large direct read", 0, 10, 5, false, B + 50, B + 50},
      {"large read from outside the buffer", 0, 10, B + 1, false, B, B},
      {"seek back inside the buffer", 0, 300, 17, false, 100, 100},
      {"seek back before the buffer", 0, B + 300, 17, true, 10, 10},
      {"read running past the end", 0, 0, size - 7, false, 100, 7},
      {"large read running past the end", 0, 0, size - B + 1, false, 2 * B, B - 1},
      {"get at the end", 0, 0, size, true, 1, 0},
      {"read at the end", 0, 0, size, false, 5, 0},
      {"short reads across an edge by get", 7, 0, B - 20, true, 50, 50},
      {"short reads of a read below the buffer size", 1000, 0, 3, false, 5000, 5000},
      {"short reads of a large read", 1000, 0, 0, false, 2 * B, 2 * B},
      {"short reads up to the end", 1000, 0, size - 1500, false, 3000, 1500},
  };
  // Reads are whole again after the table, also when a case fails.
  struct Whole {
    ~Whole() { pk::seams::ShortenCrtReads(0); }
  } whole;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pk::seams::ShortenCrtReads(c.short_reads);
    std::vector<uint8_t> first(size_t(c.first));
    ASSERT_EQ(in.seek(0), 0);
    ASSERT_EQ(in.read(first.data(), c.first), c.first);
    ASSERT_EQ(in.seek(c.at), c.at);
    std::vector<uint8_t> got(size_t(c.n));
    int32_t count = 0;
    if (c.by_get) {
      for (int32_t b; count < c.n && (b = in.get()) != -1;) got[size_t(count++)] = uint8_t(b);
    } else {
      count = in.read(got.data(), c.n);
    }
    ASSERT_EQ(count, c.count);
    got.resize(size_t(count));
    EXPECT_EQ(got, std::vector<uint8_t>(data.begin() + c.at, data.begin() + c.at + count));
    EXPECT_EQ(in.tell(), c.at + count);
    // The bytes around stay the file's, at an edge or at the end.
    EXPECT_EQ(in.get(), c.at + count < size ? data[size_t(c.at + count)] : -1);
    if (c.at + count > 0) {
      EXPECT_EQ(in.seek(c.at + count - 1), c.at + count - 1);
      EXPECT_EQ(in.get(), data[size_t(c.at + count - 1)]);
    }
  }
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(FileStorage, SequentialAndSharedReadsCostOneReadCallPerBuffer) {
  constexpr int32_t B = FileInputStorage::kBufferSize;
  const int32_t size = 3 * B + 5;
  std::vector<uint8_t> data = unaligned_pattern(size_t(size));
  std::string path = dir.write("four.bin", data);
  // Each read call after the first brings a buffer less the bytes kept behind.
  const int64_t buffers =
      1 + (size - B + (B - FileInputStorage::kKeptBehind) - 1) / (B - FileInputStorage::kKeptBehind);
  struct Case {
    const char* what;
    int64_t reads, seeks;
  } cases[] = {
      {"byte by byte", buffers, 0},
      {"byte by byte through a window over a shared parent", buffers, 0},
      {"small blocks with steps back, also over the buffer's edge", buffers, 0},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].what);
    FileInputStorage in;
    ASSERT_TRUE(in.open(path));
    pk::seams::CrtCallCounts before = pk::seams::CountedCrtCalls();
    std::vector<uint8_t> got;
    if (k == 0) {
      for (int32_t b; (b = in.get()) != -1;) got.push_back(uint8_t(b));
    } else if (k == 1) {
      // Another reader of the parent stands elsewhere between the reads.
      MoveInMoveOutInputStorage<> shared(&in, 0);
      SharedParentWindow window(shared, 0, size);
      ASSERT_EQ(in.seek(7), 7);
      for (int32_t b; (b = window.get()) != -1;) got.push_back(uint8_t(b));
      EXPECT_EQ(in.tell(), 7);
    } else {
      uint8_t block[100];
      for (int32_t n; (n = in.read(block, 100)) > 0;) {
        got.insert(got.end(), block, block + n);
        in.move(-n);  // back and forth inside the buffer
        ASSERT_EQ(in.read(block, n), n);
      }
    }
    pk::seams::CrtCallCounts after = pk::seams::CountedCrtCalls();
    EXPECT_EQ(got, data);
    EXPECT_EQ(after.reads - before.reads, cases[k].reads);
    EXPECT_EQ(after.seeks - before.seeks, cases[k].seeks);
  }
}

TEST_F(FileStorage, MissingFileOpensNothingAndReportsNothing) {
  FileInputStorage in;
  std::string path = dir.file("missing.bin");
  EXPECT_FALSE(in.open(path));
  EXPECT_TRUE(in.is_closed());
  EXPECT_EQ(in.name(), path);
  EXPECT_TRUE(status.messages().empty());
  FileOutputStorage out;
  EXPECT_FALSE(out.open(dir.file("no-such-folder/x.bin")));
  EXPECT_TRUE(out.is_closed());
}

TEST_F(FileStorage, OutputSkipGrowsWithZerosAndKeepsExistingBytes) {
  std::string path = dir.file("out.bin");
  FileOutputStorage out;
  ASSERT_TRUE(out.open(path));
  std::vector<uint8_t> ten = pattern(10, 1);
  ASSERT_EQ(out.write(ten.data(), 10), 10);
  // At the end: three zeros are appended.
  EXPECT_EQ(out.skip(3), 3);
  EXPECT_EQ(out.size(), 13);
  // Inside the data: nothing is written, not even the last skipped byte.
  ASSERT_EQ(out.seek(2), 2);
  EXPECT_EQ(out.skip(3), 3);
  EXPECT_EQ(out.tell(), 5);
  // Across the end: bytes before it kept, the rest zeros.
  ASSERT_EQ(out.seek(11), 11);
  ASSERT_EQ(out.put(0xAB), 0xAB);
  EXPECT_EQ(out.skip(4), 4);
  EXPECT_EQ(out.size(), 16);
  EXPECT_EQ(out.skip(0), 0);
  out.close();
  std::vector<uint8_t> want = ten;
  want.insert(want.end(), {0, 0xAB, 0, 0, 0, 0});
  EXPECT_EQ(read_file(path), want);
}

TEST_F(FileStorage, OutputOpenTruncatesAndHandsOverToInput) {
  std::string path = dir.write("old.bin", pattern(50));
  FileOutputStorage out;
  ASSERT_TRUE(out.open(path));
  EXPECT_EQ(out.size(), 0);
  EXPECT_EQ(out.name(), path);
  std::vector<uint8_t> data = pattern(7, 0x30);
  ASSERT_EQ(out.write(data.data(), 7), 7);
  EXPECT_EQ(out.move(-20), -7);
  EXPECT_EQ(out.move(3), 3);
  EXPECT_EQ(out.move(30), 4);
  EXPECT_TRUE(out.unput());
  std::unique_ptr<InputStorage> in(out.to_input_storage());
  EXPECT_TRUE(out.is_closed());
  ASSERT_TRUE(in);
  EXPECT_FALSE(in->is_closed());
  EXPECT_EQ(in->size(), 7);
  std::vector<uint8_t> got(7);
  EXPECT_EQ(in->read(got.data(), 7), 7);
  EXPECT_EQ(got, data);
  EXPECT_EQ(dynamic_cast<Namable*>(in.get())->name(), path);
}

TEST_F(FileStorage, ReadFaultIsReportedAndShowsAsShortCount) {
  FileInputStorage in;
  ASSERT_TRUE(in.open(dir.write("data.bin", pattern(100))));
  pk::seams::FailCrtReadAfter(30);
  std::vector<uint8_t> got(100);
  EXPECT_EQ(in.read(got.data(), 100), 30);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 30), pattern(30));
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-11, "PosixLowLevelIO::read()"}}));
  EXPECT_EQ(in.get(), -1);
  pk::seams::FailCrtReadAfter(-1);
  EXPECT_EQ(in.get(), 30);
  // The end of the file is no error.
  status.clear();
  ASSERT_TRUE(in.seek_end());
  EXPECT_EQ(in.read(got.data(), 10), 0);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(FileStorage, WriteFaultShowsAsShortCount) {
  std::string path = dir.file("out.bin");
  FileOutputStorage out;
  ASSERT_TRUE(out.open(path));
  pk::seams::FailCrtWriteAfter(5);
  std::vector<uint8_t> data = pattern(10);
  EXPECT_EQ(out.write(data.data(), 10), 5);
  EXPECT_EQ(out.put(1), -1);
  EXPECT_EQ(out.skip(3), 2);  // the file grows by the seek alone; its last byte is missing
  EXPECT_TRUE(status.messages().empty());
  out.close();
  EXPECT_EQ(read_file(path), pattern(5));
}

TEST_F(FileStorage, InputTooLargeToAddressIsRefused) {
  std::string path = dir.file("big.bin");
  {
    FileOutputStorage touch;
    ASSERT_TRUE(touch.open(path));
  }
  std::error_code ec;
  std::filesystem::resize_file(path, (uint64_t{1} << 31) + 10, ec);  // sparse
  if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
  FileInputStorage in;
  EXPECT_FALSE(in.open(path));
  EXPECT_TRUE(in.is_closed());
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(FileStorage, ImageInfoPlacesTheStorageAtThePage) {
  FileInputStorage in;
  ASSERT_TRUE(in.open(dir.write("page.bin", pattern(40))));
  RstHeader h;
  h.width = 17;
  h.height = 3;
  RstImageInfo info(&in, 24, h, 200, 100, RstImageFormat(0), new RstPrivateHeader);
  EXPECT_EQ(in.tell(), 24);
  EXPECT_EQ(info.storage, &in);
  EXPECT_EQ(info.cached_page_count, 0);
  EXPECT_EQ(info.width, 17);
  EXPECT_EQ(info.height, 3);
  EXPECT_EQ(info.x_resolution, 200);
  EXPECT_EQ(info.y_resolution, 100);
  EXPECT_TRUE(info.format.is_tiff());
}

// The system's own calls, which a program without a machine root keeps: a
// round trip through both storages, and positions that do not fit 32 bits
// refused without moving.
class SystemFileCalls : public RstStatusTest {
 protected:
  void SetUp() override { before_ = rst_use_file_calls(rst_system_file_calls()); }
  void TearDown() override { rst_use_file_calls(before_); }
  storage_test::TempDir dir;

 private:
  RstFileCalls before_{};
};

TEST_F(SystemFileCalls, StoragesWriteAndReadBack) {
  std::string path = dir.file("out.bin");
  FileOutputStorage out;
  ASSERT_TRUE(out.open(path));
  std::vector<uint8_t> data = pattern(10);
  EXPECT_EQ(out.write(data.data(), 10), 10);
  EXPECT_EQ(out.skip(5), 5);  // past the end: the file grows with zeros
  EXPECT_EQ(out.size(), 15);
  std::unique_ptr<InputStorage> in(out.to_input_storage());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->size(), 15);
  std::vector<uint8_t> got(20);
  EXPECT_EQ(in->read(got.data(), 20), 15);
  data.resize(15, 0);
  got.resize(15);
  EXPECT_EQ(got, data);
  FileInputStorage missing;
  EXPECT_FALSE(missing.open(dir.file("missing.bin")));
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(SystemFileCalls, PositionsPast32BitsFailInPlace) {
  std::string path = dir.write("big.bin", pattern(1));
  std::error_code ec;
  std::filesystem::resize_file(path, (uint64_t{1} << 31) + 10, ec);  // sparse
  if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
  const RstFileCalls& calls = rst_file_calls();
  int32_t size = 0;
  bool regular = false;
  EXPECT_EQ(calls.stat(path.c_str(), &size, &regular), -1);
  FileInputStorage in;
  EXPECT_FALSE(in.open(path));
  int fd = calls.open_read(path.c_str());
  ASSERT_NE(fd, -1);
  struct Case {
    const char* what;
    int32_t from;
    int32_t offset;
    int origin;
    int32_t result;
  } cases[] = {
      {"to the end", 0, 0, SEEK_END, -1},
      {"on from the last position", INT32_MAX, 1, SEEK_CUR, -1},
      {"back from the end, still past", 0, -5, SEEK_END, -1},
      {"back from the end into reach", 0, -20, SEEK_END, INT32_MAX - 9},
      {"the last position", 5, INT32_MAX, SEEK_SET, INT32_MAX},
      {"within", 5, 3, SEEK_CUR, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(calls.seek(fd, c.from, SEEK_SET), c.from);
    EXPECT_EQ(calls.seek(fd, c.offset, c.origin), c.result);
    EXPECT_EQ(calls.seek(fd, 0, SEEK_CUR), c.result == -1 ? c.from : c.result);
  }
  EXPECT_EQ(calls.close(fd), 0);
}

}  // namespace
