// The settings blob in its three places (file, chunked printer data, per-user
// values), its checks on reading, and the chunking of printer data.
#include <cstring>

#include "settings/store/printer_data_chunks.h"
#include "settings/store/settings_blob.h"
#include "settings/store/user_store.h"
#include "stored_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// Writes the low 16 bits, low byte first, and drops the rest of the value. PutU32 relies on that
// when it passes its full value for the lower half.
void PutU16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<BYTE>(v);
  b[at + 1] = static_cast<BYTE>(v >> 8);
}
// The low half goes first: 0x6930 becomes the bytes 30 69 00 00.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  PutU16(b, at, v);
  PutU16(b, at + 2, v >> 16);
}
void PutTag(Bytes& b, size_t at, const char* tag) {
  // A tag is 8 UTF-16 units, 16 bytes. The tags used have 7 characters, so the eighth unit is the
  // final zero of the literal.
  for (int i = 0; i < 8; ++i) PutU16(b, at + 2 * i, static_cast<BYTE>(tag[i]));
}

Bytes Extension() {
  Bytes e(kSettingsBlobExtensionSize);
  // The pattern starts with 3, which differs from the 0xCD fill of the read buffers, so a single
  // byte tells whether the extension was copied.
  for (size_t i = 0; i < e.size(); ++i) e[i] = static_cast<BYTE>(i * 7 + 3);
  return e;
}

// A fax block of n entries, each byte telling its place.
Bytes FaxBlock(unsigned entries) {
  Bytes f(kFaxBlockHeadSize + kFaxBlockEntrySize * entries);
  // Adding the entry number shifts the pattern from one entry to the next, so a copy taken from
  // the wrong entry does not match.
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<BYTE>(i / kFaxBlockEntrySize + i);
  // Tag and count come after the fill because they overwrite its first 18 bytes.
  PutTag(f, 0, "ORVA001");
  PutU16(f, 16, entries);
  return f;
}

// A blob as stored: head of the given version and extension size, then the body and tail.
Bytes Blob(const Bytes& body, const Bytes& tail = {}, uint32_t version = 0x6930, long long sizeField = -1) {
  // The head is 24 bytes: the tag in 0 to 15, the version in 16 to 19 and the extension size in 20
  // to 23.
  Bytes b(24);
  PutTag(b, 0, "NDEV001");
  PutU32(b, 16, version);
  // A negative sizeField means the true size of the body; any other value goes into the head as
  // given, whatever the body holds.
  PutU32(b, 20, sizeField >= 0 ? static_cast<uint32_t>(sizeField) : static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

class SettingsBlobTest : public pk::test::StoredSettingsTest {
 protected:
  // Stores raw bytes as the blob of chunked printer data.
  void StoreRaw(const Bytes& blob) { ASSERT_EQ(WriteChunkedPrinterData(printer_, blob.data(), blob.size()), 1); }
  // Reads the chunked blob into an extension buffer with room behind it.
  int Read(Bytes* destination, void** fax = nullptr) {
    // The room behind the extension is larger than any oversized body in these tests, so a copy
    // that is too long lands in the fill, where TailUntouched finds it, and not outside the
    // buffer.
    destination->assign(kSettingsBlobExtensionSize + 4096, 0xCD);
    return ReadSettingsBlob(printer_, nullptr, kBlobInPrinterData, fax, destination->data());
  }
  static bool TailUntouched(const Bytes& d) {
    for (size_t i = kSettingsBlobExtensionSize; i < d.size(); ++i)
      if (d[i] != 0xCD) return false;
    return true;
  }
};

TEST_F(SettingsBlobTest, ChunkedDataOfUpTo99Chunks) {
  Bytes data(kMaxChunkedDataSize);
  // 251 does not divide the chunk size: 768 is 3 x 251 + 15, so each chunk starts 15 further on in
  // the pattern and chunks in the wrong order would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i % 251);
  ASSERT_EQ(WriteChunkedPrinterData(printer_, data.data(), 76032), 1);
  // 0x00012900 is 76032, or 99 x 768, stored low byte first.
  EXPECT_EQ(pk::test::PrinterValue(printer_, u"N_DevSize"), (Bytes{0x00, 0x29, 0x01, 0x00}));
  EXPECT_EQ(pk::test::PrinterValue(printer_, u"N_Dev99").size(), 768u);
  EXPECT_FALSE(pk::test::HasPrinterValue(printer_, u"N_Dev100"));
  void* read = nullptr;
  DWORD size = 0;
  ASSERT_EQ(ReadChunkedPrinterData(printer_, &read, &size), 1);
  // Has to hold before the comparison, which reads size bytes from both buffers.
  ASSERT_EQ(size, 76032u);
  EXPECT_EQ(std::memcmp(read, data.data(), size), 0);
  GlobalFree(read);

  data.push_back(0);
  EXPECT_EQ(WriteChunkedPrinterData(printer_, data.data(), 76033), 0);
  EXPECT_EQ(WriteChunkedPrinterData(printer_, data.data(), 0), 0);

  // A missing chunk or a short one fails the read and frees the block.
  SIZE_T before = pk::seams::GlobalLiveBlocks();
  // Replaces one chunk in the middle by one that is a single byte short, while the stored total
  // still says 76032.
  ASSERT_EQ(SetPrinterDataW(printer_, u"N_Dev50", REG_BINARY, data.data(), 767), 0u);
  EXPECT_EQ(ReadChunkedPrinterData(printer_, &read, &size), 0);
  // The variable still held the address of the block freed above, so the failed read itself must
  // clear it.
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
}

TEST_F(SettingsBlobTest, ChunkedReadWithoutSizeFailsWithoutAllocating) {
  void* read = nullptr;
  DWORD size = 0;
  // Arms a failure for the next allocation. If the read allocated anything it would use the
  // failure up, and the GlobalAlloc below would succeed.
  pk::seams::FailNthAllocation(1);
  SIZE_T before = pk::seams::GlobalLiveBlocks();
  EXPECT_EQ(ReadChunkedPrinterData(printer_, &read, &size), 0);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
  // The armed allocation failure is still waiting: nothing was allocated.
  EXPECT_EQ(GlobalAlloc(GPTR, 4), nullptr);
  pk::seams::FailNthAllocation(0);

  // A size that would need 100 chunks is refused too.
  const DWORD tooLarge = 76033;
  // Written past the chunk writer, which refuses this size: 76033 bytes are 99 full chunks and one
  // byte.
  ASSERT_EQ(SetPrinterDataW(printer_, u"N_DevSize", REG_DWORD, reinterpret_cast<const BYTE*>(&tooLarge), 4), 0u);
  EXPECT_EQ(ReadChunkedPrinterData(printer_, &read, &size), 0);
}

TEST_F(SettingsBlobTest, BlobWithFaxBlockRoundTripsThroughEveryPlace) {
  const Bytes extension = Extension();
  const Bytes fax = FaxBlock(2);
  const std::u16string file = u"C:\\Users\\blob.bin";
  // The file has to exist, since a write to an absent one fails. Its three bytes must be gone
  // afterwards, which the comparison of the whole file checks.
  pk::test::WriteWindowsFile(file, {1, 2, 3});
  // A path selects the file and goes with mode 0; without a path the mode picks printer data or
  // the per-user values.
  struct {
    const char16_t* path;
    WORD mode;
  } places[] = {{nullptr, kBlobInPrinterData}, {nullptr, kBlobInUserValues}, {file.c_str(), 0}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.mode);
    ASSERT_EQ(WriteSettingsBlob(printer_, place.path, place.mode, fax.data(), fax.size(), extension.data()), 1);
    Bytes destination(kSettingsBlobExtensionSize);
    // The reader allocates the fax block and the caller frees it, once in each pass.
    void* readFax = nullptr;
    ASSERT_EQ(ReadSettingsBlob(printer_, place.path, place.mode, &readFax, destination.data()), 1);
    EXPECT_EQ(destination, extension);
    ASSERT_NE(readFax, nullptr);
    EXPECT_EQ(std::memcmp(readFax, fax.data(), fax.size()), 0);
    Bytes head(kFaxBlockHeadSize), entry(kFaxBlockEntrySize);
    ASSERT_EQ(CopyFaxBlockHeader(readFax, head.data()), 1);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), fax.begin()));
    // Entries count from 0, so index 1 is the second one, at 1442 + 742 = 2184 in the fax block.
    ASSERT_EQ(CopyFaxBlockEntry(readFax, 1, entry.data()), 1);
    EXPECT_TRUE(std::equal(entry.begin(), entry.end(), fax.begin() + kFaxBlockHeadSize + kFaxBlockEntrySize));
    GlobalFree(readFax);
  }
  // The file holds exactly head, extension and fax block; the per-user form
  // is one value with its size beside it.
  EXPECT_EQ(pk::test::ReadHostFile(pk::test::HostPath(file)), Blob(extension, fax));
  PrinterId id{};
  ASSERT_EQ(ReadPrinterId(printer_, &id), 1);
  Bytes stored;
  // The per-user values lie under a key named by the printer's id in hex, so the id is read first.
  ASSERT_TRUE(pk::test::ReadUserKeyValue(pk::test::kUserBase + pk::test::Hex(id), u"N_Dev", &stored));
  EXPECT_EQ(stored, Blob(extension, fax));
  ASSERT_TRUE(pk::test::ReadUserKeyValue(pk::test::kUserBase + pk::test::Hex(id), u"N_DevSize", &stored));
  // The sum is 5022, which is 0x139E, stored low byte first.
  EXPECT_EQ(stored, (Bytes{0x9E, 0x13, 0, 0}));  // 24 + 2072 + 1442 + 2 x 742

  EXPECT_EQ(CopyFaxBlockHeader(nullptr, stored.data()), 0);
  EXPECT_EQ(CopyFaxBlockEntry(nullptr, 0, stored.data()), 0);
}

TEST_F(SettingsBlobTest, WritesThatFail) {
  const Bytes extension = Extension();
  const std::u16string absent = u"C:\\Users\\absent.bin";
  EXPECT_EQ(WriteSettingsBlob(printer_, absent.c_str(), 0, nullptr, 0, extension.data()), 0);
  // The failed write must not leave a new file behind.
  EXPECT_FALSE(std::filesystem::exists(pk::test::HostPath(absent)));
  EXPECT_EQ(WriteSettingsBlob(nullptr, nullptr, kBlobInPrinterData, nullptr, 0, extension.data()), 0);
  EXPECT_EQ(WriteSettingsBlob(printer_, nullptr, kBlobInPrinterData, nullptr, 0, nullptr), 0);
  EXPECT_EQ(WriteSettingsBlob(printer_, nullptr, 4, nullptr, 0, extension.data()), 0);
  // A fax block beyond its format's 65535 bytes.
  const Bytes huge(70000);
  EXPECT_EQ(WriteSettingsBlob(printer_, nullptr, kBlobInPrinterData, huge.data(), huge.size(), extension.data()), 0);
  // A failing chunk ends the write.
  pk::seams::FailSetPrinterData(3);
  EXPECT_EQ(WriteSettingsBlob(printer_, nullptr, kBlobInPrinterData, nullptr, 0, extension.data()), 0);
  Bytes destination;
  // What the broken write left behind must not read as a blob.
  EXPECT_EQ(Read(&destination), 0);
}

TEST_F(SettingsBlobTest, ReadChecksOfTheStoredBlob) {
  const Bytes extension = Extension();
  // A row gives the stored bytes, whether the caller asks for a fax block, and two separate
  // outcomes. The extension is copied once the head and its size are accepted and before the tail
  // is judged, so a bad or unexpected tail gives result 0 with the extension already in the
  // destination.
  struct Case {
    const char* what;
    Bytes blob;
    bool withFax;
    int result;
    bool extensionCopied;
  } cases[] = {
      {"plain blob", Blob(extension), false, 1, true},
      {"version off by one", Blob(extension, {}, 0x6931), false, 0, false},
      {"wrong tag",
       [&] {
         // Byte 2 is the low byte of the tag's second character.
         Bytes b = Blob(extension);
         b[2] = 'X';
         return b;
       }(),
       false, 0, false},
      {"fax tail read without fax block", Blob(extension, FaxBlock(1)), false, 0, true},
      {"no tail read with fax block", Blob(extension), true, 0, true},
      {"count 2, size of 3 entries",
       [&] {
         // The tail is 1442 + 3 x 742 = 3668 bytes, but a count of 2 calls for 2926. The count has
         // to match the size exactly, so surplus bytes fail as well.
         Bytes f = FaxBlock(3);
         PutU16(f, 16, 2);
         return Blob(extension, f);
       }(),
       true, 0, true},
      {"tail shorter than the fax head", Blob(extension, Bytes(1441)), true, 0, true},
      {"fax tail with a wrong tag",
       [&] {
         Bytes f = FaxBlock(1);
         f[0] = 'X';
         return Blob(extension, f);
       }(),
       true, 0, true},
      {"blob shorter than its extension", Blob(Bytes(2000)), false, 0, false},
      {"extension size 4000 in 4024 bytes", Blob(Bytes(4000, 0xAA)), false, 0, false},
      {"extension size 4000 with fax block", Blob(Bytes(4000, 0xAA)), true, 0, false},
      {"10-byte blob", Bytes(10, 0x4E), false, 0, false},
      {"head only", Blob({}), false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreRaw(c.blob);
    Bytes destination;
    // Starts as a value that is not null, so the check below proves that the failed read cleared
    // it.
    void* fax = reinterpret_cast<void*>(1);
    EXPECT_EQ(Read(&destination, c.withFax ? &fax : nullptr), c.result);
    // Each row that asks for a fax block expects a failure, so there is no block to free in this
    // loop.
    if (c.withFax && !c.result) {
      EXPECT_EQ(fax, nullptr);
    }
    EXPECT_EQ(std::equal(extension.begin(), extension.end(), destination.begin()), c.extensionCopied);
    if (!c.extensionCopied) {
      // An untouched first byte shows that a refused body was not copied either; the comparison
      // above only rules out the right extension.
      EXPECT_EQ(destination[0], 0xCD);
    }
    // Holds for every row, above all those whose head announces 4000 bytes where the extension has
    // room for 2072.
    EXPECT_TRUE(TailUntouched(destination));
  }
}

TEST_F(SettingsBlobTest, PerUserAndFileBlobsAreCheckedAlike) {
  const Bytes bad = Blob(Bytes(4000, 0xAA));
  const std::u16string file = u"C:\\Users\\bad.bin";
  pk::test::WriteWindowsFile(file, bad);
  Bytes destination(kSettingsBlobExtensionSize + 4096, 0xCD);
  // Reading from a file needs no printer.
  EXPECT_EQ(ReadSettingsBlob(nullptr, file.c_str(), 0, nullptr, destination.data()), 0);
  EXPECT_TRUE(TailUntouched(destination));
  EXPECT_EQ(ReadSettingsBlob(nullptr, u"C:\\Users\\none.bin", 0, nullptr, destination.data()), 0);

  const DWORD size = static_cast<DWORD>(bad.size());
  // The size value agrees with the blob here, so the refusal must come from the extension size in
  // the head.
  ASSERT_EQ(WriteUserValue(printer_, &size, 4, REG_DWORD, nullptr, u"N_DevSize"), 1);
  ASSERT_EQ(WriteUserValue(printer_, bad.data(), size, REG_BINARY, nullptr, u"N_Dev"), 1);
  EXPECT_EQ(ReadSettingsBlob(printer_, nullptr, kBlobInUserValues, nullptr, destination.data()), 0);
  EXPECT_TRUE(TailUntouched(destination));
  // A size value that disagrees with the stored blob.
  const Bytes good = Blob(Extension());
  // Now the blob itself is good and just the size beside it is one too high.
  const DWORD wrong = static_cast<DWORD>(good.size()) + 1;
  ASSERT_EQ(WriteUserValue(printer_, good.data(), good.size(), REG_BINARY, nullptr, u"N_Dev"), 1);
  ASSERT_EQ(WriteUserValue(printer_, &wrong, 4, REG_DWORD, nullptr, u"N_DevSize"), 1);
  EXPECT_EQ(ReadSettingsBlob(printer_, nullptr, kBlobInUserValues, nullptr, destination.data()), 0);
  // An unknown mode and a null destination are refused before the stored data can matter.
  EXPECT_EQ(ReadSettingsBlob(printer_, nullptr, 5, nullptr, destination.data()), 0);
  EXPECT_EQ(ReadSettingsBlob(printer_, nullptr, kBlobInUserValues, nullptr, nullptr), 0);
}

}  // namespace
