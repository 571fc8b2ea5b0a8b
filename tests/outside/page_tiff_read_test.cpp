// Page files read back as the driver wrote them, and damaged ones refused at
// their first bad line instead of being padded out to the claimed height.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "outside/outside_tiff_files.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "tests/support/simple_command.h"

namespace {

std::string ScratchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".tif")).string();
}

PackedRows StripedPage(uint32_t width, uint32_t rows) {
  PackedRows page;
  page.width = width;
  page.rows = rows;
  page.rowBytes = (width + 7) / 8;
  page.bits.assign(size_t(page.rowBytes) * rows, 0);
  for (uint32_t y = 0; y < rows; y += 3)
    for (uint32_t i = y % page.rowBytes; i < page.rowBytes; i += 5) page.bits[size_t(y) * page.rowBytes + i] = 0x3C;
  return page;
}

TEST(PageTiffRead, WrittenPageReadsBackWhole) {
  const std::string path = ScratchPath("page_read_whole");
  const PackedRows page = StripedPage(1000, 700);
  ASSERT_TRUE(WriteOnePageTiff(path, page, 600, 128));
  PackedRows back;
  EXPECT_TRUE(ReadOnePageTiff(path, 0, back));
  EXPECT_EQ(back.width, page.width);
  EXPECT_EQ(back.rows, page.rows);
  EXPECT_EQ(back.bits, page.bits);
  std::remove(path.c_str());
}

TEST(PageTiffRead, CutPageIsRefused) {
  const std::string path = ScratchPath("page_read_cut");
  const PackedRows page = StripedPage(1000, 700);
  ASSERT_TRUE(WriteOnePageTiff(path, page, 600, 700));
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 400u);
  // The second half of the one coded strip is zeroed in place, so the
  // directory stays readable and the lower lines no longer decode.
  size_t start = 8, end = bytes.size();
  const uint32_t ifd =
      uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8 | uint8_t(bytes[6]) << 16 | uint32_t(uint8_t(bytes[7])) << 24;
  if (ifd > 8) end = ifd;
  else start = bytes.size() / 2;
  for (size_t i = start + (end - start) / 2; i < end; ++i) bytes[i] = 0;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  PackedRows back;
  EXPECT_FALSE(ReadOnePageTiff(path, 0, back));
  // Refused at the damage, not after padding the rest of the page.
  EXPECT_LT(back.bits.size(), page.bits.size());
  std::remove(path.c_str());
}

// Page files are read and written under the outside libraries' own context:
// a context the program has in force on the thread changes nothing, and a
// page claiming a width past the defaults is refused before anything large
// is asked for.
TEST(PageTiffRead, PagesAreReadUnderTheLibrariesOwnContext) {
  const std::string path = ScratchPath("page_read_context");
  const PackedRows page = StripedPage(1000, 70);
  RstContext tight;
  tight.max_width = 100;
  {
    RstUseContext use(tight);
    ASSERT_TRUE(WriteOnePageTiff(path, page, 600, 16));
    PackedRows back;
    EXPECT_TRUE(ReadOnePageTiff(path, 0, back));
    EXPECT_EQ(back.bits, page.bits);
  }
  ASSERT_EQ(pk::test::System(("tiffset -s 256 285000000 " + path).c_str()), 0);
  RstAllocFault::clear();
  PackedRows back;
  EXPECT_FALSE(ReadOnePageTiff(path, 0, back));
  EXPECT_LT(RstAllocFault::largest_size(), size_t{1} << 26);
  EXPECT_TRUE(back.bits.empty());
  RstAllocFault::clear();
  std::remove(path.c_str());
}

}  // namespace
