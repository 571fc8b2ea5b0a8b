// The compression library Orvcomp through its C entry points: kind 1 codes
// MMR and kind 2 MH with end-of-line codes; each code, wrapped here in a
// one-strip TIFF, passes tiffcp and gives the image back through tifftopnm.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "tests/support/program_run.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Standard output comes back whole and the exit status is dropped. An empty result means a silent
// command or a pipe that did not open, so a caller expecting silence needs a second check, such as
// the copy's existence below.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = pk::test::Popen(command.c_str());
  if (!p) return out;
  char buffer[4096];
  // Appending by count keeps zero bytes, which a binary PBM is full of.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pk::test::Pclose(p);
  return out;
}

// Low byte first: Put(b, 0x0103, 2) appends 03 01. At most four bytes, since a shift by 32 or more
// is undefined for a uint32_t.
void Put(Bytes& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back((unsigned char)(v >> (8 * i)));
}

// A little-endian one-strip bilevel TIFF (MinIsWhite) around the code.
Bytes WrapInTiff(const Bytes& code, uint32_t width, uint32_t height, uint16_t compression) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  // TIFF wants the tags in ascending order, so 292 may only be appended after 279. The 0 for tag
  // 273 is replaced once the offset is known.
  std::vector<Entry> entries = {{256, 4, width},       {257, 4, height}, {258, 3, 1},
                                {259, 3, compression}, {262, 3, 0},      {273, 4, 0},
                                {277, 3, 1},           {278, 4, height}, {279, 4, uint32_t(code.size())}};
  if (compression == 3) entries.push_back({292, 4, 0});
  // Header, entry count, 12 bytes an entry and the next-directory offset: 122 for nine entries,
  // 134 for ten. It must follow the last push_back, or the strip offset points into the directory.
  const uint32_t dataOffset = 8 + 2 + uint32_t(entries.size()) * 12 + 4;
  Bytes t = {'I', 'I', 42, 0};
  Put(t, 8, 4);
  Put(t, uint32_t(entries.size()), 2);
  for (Entry e : entries) {
    if (e.tag == 273) e.value = dataOffset;
    Put(t, e.tag, 2);
    Put(t, e.type, 2);
    Put(t, 1, 4);
    Put(t, e.value, 4);  // a SHORT sits in the first two bytes
  }
  // A zero offset ends the chain of directories.
  Put(t, 0, 4);
  t.insert(t.end(), code.begin(), code.end());
  return t;
}

class OrvcompTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a test.
    module_ = dlopen(PK_ORVCOMP, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    // The compiler cannot check these casts against the library, so a changed C signature must be
    // changed here and in the fields too.
    load_ = reinterpret_cast<void* (*)()>(dlsym(module_, "kzcmp_LoadCompress"));
    init_ = reinterpret_cast<int (*)(void*, int, int, int, int)>(dlsym(module_, "kzcmp_InitBitmap"));
    compress_ =
        reinterpret_cast<int (*)(void*, const unsigned char*, int, unsigned*)>(dlsym(module_, "kzcmp_CompressBitmap"));
    get_ = reinterpret_cast<int (*)(void*, unsigned char*)>(dlsym(module_, "kzcmp_GetBitmap"));
    finish_ = reinterpret_cast<int (*)(void*)>(dlsym(module_, "kzcmp_FinishBitmap"));
    free_ = reinterpret_cast<int (*)(void*)>(dlsym(module_, "kzcmp_FreeCompress"));
    ASSERT_TRUE(load_ && init_ && compress_ && get_ && finish_ && free_);
    // The process id keeps test processes running side by side out of each other's files.
    folder_ = std::filesystem::temp_directory_path() / ("orvcomp_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    // gtest runs TearDown even after a fatal failure in SetUp, so the module may be null.
    if (module_) dlclose(module_);
  }

  // The code of one image, or empty when a call failed.
  Bytes Code(int kind, const Bytes& image, int width, int height) {
    void* h = load_();
    if (!h) return {};
    Bytes code;
    unsigned size = 0;
    // The order matters: compress_ gives the size that the buffer for get_ is made with.
    if (init_(h, kind, width, height, (width + 7) / 8) == 0 && compress_(h, image.data(), height, &size) == 0) {
      code.resize(size);
      if (get_(h, code.data()) != 0) code.clear();
    }
    // finish_ is expected to fail when nothing was begun, so a refused init_ also shows up here.
    EXPECT_EQ(finish_(h), 0);
    EXPECT_EQ(free_(h), 0);
    return code;
  }

  void* module_ = nullptr;
  void* (*load_)() = nullptr;
  int (*init_)(void*, int, int, int, int) = nullptr;
  int (*compress_)(void*, const unsigned char*, int, unsigned*) = nullptr;
  int (*get_)(void*, unsigned char*) = nullptr;
  int (*finish_)(void*) = nullptr;
  int (*free_)(void*) = nullptr;
  std::filesystem::path folder_;
};

// A page-like bilevel image: frames, text-like dashes and a diagonal.
Bytes Page(int width, int height) {
  const int rowBytes = (width + 7) / 8;
  Bytes image(size_t(rowBytes) * height, 0);
  // The leftmost dot is the high bit: x = 10 sets 0x20 in byte 1. Padding bits stay 0, which the
  // byte comparison of whole images relies on.
  auto set = [&](int x, int y) { image[size_t(y) * rowBytes + x / 8] |= (unsigned char)(0x80 >> (x % 8)); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool frame = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
      // Rows 6 to 11 of every 18 carry dashes, 15 dots on and 5 off.
      const bool dash = (y / 6) % 3 == 1 && (x / 5) % 4 != 3 && x > 20 && x < width - 20;
      if (frame || dash || x == y) set(x, y);
    }
  return image;
}

TEST_F(OrvcompTest, CodesPassTiffcpAndDecodeBack) {
  struct Case {
    int kind;
    uint16_t compression;
  };
  // 301 dots take 38 bytes with three bits spare, so row padding is tested too.
  const int width = 301, height = 157;
  const Bytes image = Page(width, height);
  for (Case c : {Case{1, 4}, Case{2, 3}}) {
    const Bytes code = Code(c.kind, image, width, height);
    ASSERT_FALSE(code.empty()) << c.kind;
    EXPECT_LT(code.size(), image.size()) << c.kind;
    const std::string tiff = (folder_ / ("kind" + std::to_string(c.kind) + ".tif")).string();
    const Bytes file = WrapInTiff(code, width, height, c.compression);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // tiffcp opens it.
    std::ofstream(tiff, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::string copy = tiff + ".copy.tif";
    // With stderr joined in, a mere warning about the code fails the test.
    EXPECT_EQ(RunCommand("tiffcp '" + tiff + "' '" + copy + "' 2>&1"), "") << c.kind;
    EXPECT_TRUE(std::filesystem::exists(copy)) << c.kind;
    const std::string pbm = RunCommand("tifftopnm '" + tiff + "' 2>/dev/null");
    const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    // This must stop the test: a shorter output would put the iterator below past its end.
    ASSERT_EQ(pbm.substr(0, header.size()), header) << c.kind;
    // P4 and MinIsWhite both store ink as 1, so the rows compare without inversion.
    EXPECT_EQ(Bytes(pbm.begin() + long(header.size()), pbm.end()), image) << c.kind;
  }
}

// One handle serves throughout, so a refused call must also leave it fit for the valid calls that
// follow.
TEST_F(OrvcompTest, CallsOutOfOrderOrWithBadArgumentsFail) {
  void* h = load_();
  ASSERT_NE(h, nullptr);
  unsigned size = 0;
  // Eight rows of two bytes; a ninth would lie past the end, so it has to be refused before it is
  // read.
  const Bytes image(16, 0);
  unsigned char out[64];
  EXPECT_NE(compress_(h, image.data(), 8, &size), 0);  // before init
  EXPECT_NE(get_(h, out), 0);
  EXPECT_NE(finish_(h), 0);
  EXPECT_NE(init_(h, 3, 16, 8, 2), 0);  // unknown kind
  EXPECT_NE(init_(h, 1, 16, 8, 3), 0);  // row bytes not (width + 7) / 8
  EXPECT_NE(init_(h, 1, 0, 8, 0), 0);
  ASSERT_EQ(init_(h, 1, 16, 8, 2), 0);
  EXPECT_NE(compress_(h, image.data(), 9, &size), 0);  // more rows than begun
  EXPECT_NE(compress_(h, nullptr, 8, &size), 0);
  EXPECT_NE(get_(h, out), 0);  // nothing coded yet
  ASSERT_EQ(compress_(h, image.data(), 8, &size), 0);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(get_(h, out), 0);
  EXPECT_EQ(finish_(h), 0);
  EXPECT_EQ(free_(h), 0);
  EXPECT_NE(free_(nullptr), 0);
  EXPECT_NE(init_(nullptr, 1, 16, 8, 2), 0);
}

TEST_F(OrvcompTest, ManyRoundsLeaveNothingBehind) {
  // Leaks of any round are reported by the leak checker at exit.
  const Bytes image = Page(200, 60);
  // Odd and even rounds alternate the two kinds, each on a fresh handle.
  for (int round = 0; round < 200; ++round) ASSERT_FALSE(Code(1 + round % 2, image, 200, 60).empty()) << round;
}

}  // namespace
