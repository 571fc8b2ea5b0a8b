// Whole-file bytes shared per process: a file changed on disk is read afresh,
// bytes a reader still holds stay as they were, an old unchanged file is read
// once, handles that cannot be read are refused, and blocks derived from
// the bytes are kept with them.
#include "platform/win/files/shared_file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/win/files/win_path.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"

namespace {

class SharedFileBytesTest : public ::testing::Test {
 protected:
  void SetUp() override { pk::seams::UseTemporaryMachineRoot(); }
  static HANDLE Open(const char16_t* path, DWORD access = GENERIC_READ) {
    return CreateFileW(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  static void Write(const char16_t* path, const std::string& text) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
    CloseHandle(h);
  }
  // The bytes of the file as a text, or "<none>" with the error in *error.
  static std::string Share(const char16_t* path, const BYTE** held = nullptr, DWORD* error = nullptr) {
    HANDLE h = Open(path);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    DWORD size = 0, e = 0;
    const BYTE* bytes = PkShareFileBytes(h, &size, &e);
    CloseHandle(h);
    if (error) *error = e;
    if (!bytes) return "<none>";
    std::string text(reinterpret_cast<const char*>(bytes), size);
    if (held) *held = bytes;
    else PkReleaseFileBytes(bytes);
    return text;
  }
};

TEST_F(SharedFileBytesTest, AFileChangedOnDiskIsReadAfreshWhileHeldBytesStay) {
  // Each rewrite follows the last within the same clock tick as a rule, and
  // the first keeps the size: only the contents tell them apart.
  const std::string versions[] = {"first text", "other text", "longer text than before", "short", ""};
  const BYTE* held = nullptr;
  std::string heldText;
  for (const std::string& text : versions) {
    SCOPED_TRACE(text);
    Write(u"C:\\model.bin", text);
    const BYTE* now = nullptr;
    EXPECT_EQ(Share(u"C:\\model.bin", &now), text);
    if (held) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(held), heldText.size()), heldText);
      PkReleaseFileBytes(held);
    }
    held = now;
    heldText = text;
  }
  PkReleaseFileBytes(held);
  PkReleaseFileBytes(nullptr);
}

TEST_F(SharedFileBytesTest, AnOldUnchangedFileIsReadOnceForAllItsReaders) {
  // The test program itself: it was written before the test began, usually
  // long enough before for its times to be trusted.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  PkSetHostPathMode(TRUE);
  const std::u16string path(self, self + n);
  HANDLE a = Open(path.c_str());
  HANDLE b = Open(path.c_str());
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  DWORD sizeA = 0, sizeB = 0, error = 0;
  const BYTE* first = PkShareFileBytes(a, &sizeA, &error);
  const BYTE* second = PkShareFileBytes(b, &sizeB, &error);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(sizeA, sizeB);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), sizeA),
            std::string(reinterpret_cast<const char*>(second), sizeB));
  struct stat st;
  ASSERT_EQ(stat(self, &st), 0);
  if (time(nullptr) - st.st_ctim.tv_sec >= 3) {
    EXPECT_EQ(first, second);
  }
  PkReleaseFileBytes(first);
  PkReleaseFileBytes(second);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(SharedFileBytesTest, HandlesThatCannotBeReadAreRefused) {
  Write(u"C:\\model.bin", "text");
  HANDLE writeOnly = Open(u"C:\\model.bin", GENERIC_WRITE);
  ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
  struct Case {
    HANDLE handle;
    DWORD error;
  } cases[] = {
      {writeOnly, ERROR_ACCESS_DENIED}, {nullptr, ERROR_INVALID_HANDLE}, {INVALID_HANDLE_VALUE, ERROR_INVALID_HANDLE}};
  for (const Case& c : cases) {
    DWORD size = 7, error = 0;
    EXPECT_EQ(PkShareFileBytes(c.handle, &size, &error), nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(size, 0u);
  }
  CloseHandle(writeOnly);
}

// A block derived from the bytes is made once per tag and handed to every
// later asker of the same bytes; a fill that fails keeps nothing, and bytes
// not held from the cache get none.
TEST_F(SharedFileBytesTest, DerivedBlocksAreMadeOncePerTagWhileTheBytesAreHeld) {
  Write(u"C:\\model.bin", "0123456789");
  const BYTE* bytes = nullptr;
  ASSERT_EQ(Share(u"C:\\model.bin", &bytes), "0123456789");
  struct Fill {
    int calls = 0;
    bool ok = true;
    BYTE value = 0;
    static bool Run(void* block, void* context) {
      auto* f = static_cast<Fill*>(context);
      ++f->calls;
      static_cast<BYTE*>(block)[0] = f->value;
      return f->ok;
    }
  };
  Fill a{0, true, 0xA1}, b{0, true, 0xB2}, failing{0, false, 0xC3};
  const void* first = PkFileBytesDerived(bytes, 1, 16, &Fill::Run, &a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<const BYTE*>(first)[0], 0xA1);
  EXPECT_EQ(PkFileBytesDerived(bytes, 1, 16, &Fill::Run, &b), first);  // kept: b is not asked
  const void* other = PkFileBytesDerived(bytes, 2, 4, &Fill::Run, &b);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(static_cast<const BYTE*>(other)[0], 0xB2);
  EXPECT_EQ(PkFileBytesDerived(bytes, 3, 4, &Fill::Run, &failing), nullptr);
  EXPECT_EQ(PkFileBytesDerived(bytes, 3, 4, &Fill::Run, &failing), nullptr);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(failing.calls, 2);
  // Bytes that are not the cache's, or no longer held, have no blocks.
  const BYTE own[4] = {1, 2, 3, 4};
  EXPECT_EQ(PkFileBytesDerived(own, 1, 16, &Fill::Run, &a), nullptr);
  EXPECT_EQ(PkFileBytesDerived(nullptr, 1, 16, &Fill::Run, &a), nullptr);
  PkReleaseFileBytes(bytes);
  EXPECT_EQ(PkFileBytesDerived(bytes, 4, 16, &Fill::Run, &a), nullptr);
  EXPECT_EQ(a.calls, 1);
}

// A digest taken in parts, however the bytes are cut, is the digest of the
// whole block, and a file's digest is that of its contents; one byte changed
// anywhere (in a whole lane word or among the last few bytes) changes it.
TEST(ContentDigestTest, PartsEqualTheBlockAndAnyChangedByteShows) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += char(i * 37 + (i >> 3));
  const auto block = [](const std::string& b) {
    return PkBytesDigest(reinterpret_cast<const BYTE*>(b.data()), b.size());
  };
  for (const size_t size : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(33), size_t(100), size_t(1000)}) {
    const std::string whole = bytes.substr(0, size);
    for (const size_t cut : {size_t(1), size_t(7), size_t(32), size_t(45)}) {
      PkDigest parts;
      for (size_t at = 0; at < size; at += cut)
        parts.Add(reinterpret_cast<const BYTE*>(whole.data()) + at, std::min(cut, size - at));
      EXPECT_EQ(parts.Value(), block(whole)) << size << " bytes in parts of " << cut;
    }
    for (const size_t at : {size_t(0), size / 2, size - 1}) {
      if (size == 0) break;
      std::string changed = whole;
      changed[at] = char(changed[at] ^ 0x80);
      EXPECT_NE(block(changed), block(whole)) << "byte " << at << " of " << size;
    }
  }
  // Bytes of the same sum moved between lanes, and a zero byte more, show.
  EXPECT_NE(block(std::string(40, 'a') + "b"), block("b" + std::string(40, 'a')));
  EXPECT_NE(block(std::string(64, '\0')), block(std::string(65, '\0')));
  const std::string path = ::testing::TempDir() + "/digest.bin";
  { std::ofstream(path, std::ios::binary) << bytes; }
  unsigned long long digest = 0;
  ASSERT_TRUE(PkHostContentDigest(path, &digest));
  EXPECT_EQ(digest, block(bytes));
  std::remove(path.c_str());
}

}  // namespace
