// The device description reader: version texts, text fields and resource
// references, typed values, indexes, header fields and loading of the
// primary and secondary files.
#include <cstring>

#include "model_fixture.h"

namespace {

using ddd::Text;
using ddd::Value;
using pk::test::ModelTest;
using pk::test::SmallWriter;
using pk::test::Wide;

// The parser needs a colon and two dots after the major number, but an empty build counts as 0, so
// "x:1.2." parses and "x:1.2" does not. The version number packs major, minor and build into 8, 8
// and 16 bits: 1.2.256 gives 0x01020100, while a major of 256 or a build of 65536 no longer fits
// and is refused.
TEST(ModelVersionText, AcceptsAndRejects) {
  struct Case {
    const char* text;
    bool parses;
    uint32_t version;
  } cases[] = {
      {"x:1.2.7", true, 0x01020007},
      {"x:1.3.0", true, 0x01030000},
      {"x:1.2", false, 0},
      {"x:1.2.256", true, 0x01020100},
      {"x:1.2.", true, 0x01020000},
      {"1.2.0", false, 0},
      {"x:", false, 0},
      {"x:256.2.0", false, 0},
      {"x:1.2.65536", false, 0},
  };
  for (const Case& c : cases) {
    // The zero fill supplies the terminator, since the copy below takes the characters of the text
    // without one.
    char field[24] = {};
    std::memcpy(field, c.text, std::strlen(c.text));
    uint16_t major = 0, minor = 0;
    uint32_t build = 0;
    bool ok = ParseVersionText(field, &major, &minor, &build);
    EXPECT_EQ(ok, c.parses) << c.text;
    if (ok) {
      EXPECT_EQ(MakeVersionNumber(major, minor, build), c.version) << c.text;
    }
  }
  // A field without a terminator is read within its 24 bytes.
  char full[24];
  // The field becomes ":7.7." followed by nineteen sevens that run to its last byte, with no NUL
  // anywhere. A parser that relied on a terminator would read past the array.
  std::memset(full, '7', sizeof full);
  full[0] = ':';
  full[2] = '.';
  full[4] = '.';
  uint16_t major = 0, minor = 0;
  uint32_t build = 0;
  EXPECT_FALSE(ParseVersionText(full, &major, &minor, &build));  // build 7777... exceeds 65535
}

// The four bytes are sign-extended and added, not joined with OR. {0, 0, 1, 0x80} is therefore 256
// - 128 = 0x80, where unsigned bytes would give 0x180 and an OR of the extended bytes 0xFFFFFF80.
TEST(ModelVersionText, LevelIsBigEndianWithSignedBytes) {
  const unsigned char level[4] = {0, 0, 3, 0};
  EXPECT_EQ(ReadBigEndianLevel(level), 0x300u);
  const unsigned char negative[4] = {0, 0, 0, 0xFF};
  EXPECT_EQ(ReadBigEndianLevel(negative), 0xFFFFFFFFu);
  const unsigned char mixed[4] = {0, 0, 1, 0x80};
  EXPECT_EQ(ReadBigEndianLevel(mixed), 0x100u - 128u);
}

// Plain text is stored as single bytes with their bits inverted: 0xBE, 0xCB, 0xFF are 'A', '4' and
// NUL. Six bytes can instead be a reference, with the module number at byte 1 and the string id at
// bytes 3 and 4, low byte first: 0x2C, 0x01 is 300. A missing string in a module that loads gives
// an empty text, but a zero module number, a zero id or a module that does not load makes the same
// bytes read as inverted text.
TEST_F(ModelTest, InvertedTextsAndReferences) {
  ddd::ModelWriter w = SmallWriter();
  ASSERT_EQ(Load(w), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;
    const char16_t* text;
    WORD byteCount;
  } cases[] = {
      {"inverted", {0xBE, 0xCB, 0xFF}, u"A4", 6},
      {"reference to string 300 of module 1", {0x00, 0x01, 0x00, 0x2C, 0x01, 0x00}, u"Stamp", 12},
      {"missing string id", {0x00, 0x01, 0x00, 0x39, 0x30, 0x00}, u"", 2},
      {"module number 0 is inverted", {0x00, 0x00, 0x00, 0x2C, 0x01, 0x00}, u"\xFF\xFF\xFF\xD3\xFE\xFF", 14},
      {"string id 0 is inverted", {0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, u"\xFF\xFE\xFF\xFF\xFF\xFF", 14},
      {"5 bytes are never a reference", {0xBE, 0x01, 0x00, 0x2C, 0x00}, u"A\xFE\xFF\xD3\xFF", 12},
      // No NUL after inversion: the text ends with its stored bytes.
      {"no terminator", {0xBE, 0xBD, 0xBC, 0xBB}, u"ABCD", 10},
      {"unloadable module is inverted", {0x00, 0x05, 0x00, 0x2C, 0x01, 0x00}, u"\xFF\xFA\xFF\xD3\xFE\xFF", 14},
  };
  for (const Case& c : cases) {
    ModelFile* f = primary();
    DWORD at = f->size;
    // Read the text from a scratch copy of the file extended by the bytes.
    std::vector<BYTE> data(f->data, f->data + f->size);
    // The stored bytes go behind the whole file, not into a buffer of their own, because resolving
    // a reference also needs the module names in the file's header.
    data.insert(data.end(), c.stored.begin(), c.stored.end());
    ModelFile scratch = *f;
    scratch.data = data.data();
    scratch.size = static_cast<DWORD>(data.size());
    scratch.position = at;
    WCHAR* text = nullptr;
    // The count works both ways: it goes in as the number of stored bytes and comes back as the
    // size of the wide text with its terminator. "A4" goes in as 3 and comes back as (2 + 1) * 2 =
    // 6.
    WORD count = static_cast<WORD>(c.stored.size());
    ASSERT_EQ(ReadModelText(&scratch, &text, &count), 0) << c.what;
    EXPECT_EQ(Wide(text), std::u16string(c.text)) << c.what;
    EXPECT_EQ(count, c.byteCount) << c.what;
    EXPECT_EQ(scratch.position, scratch.size) << c.what;
    f->module = scratch.module;  // the module loaded through the scratch reader stays the file's
    GlobalFree(text);
  }
}

TEST_F(ModelTest, ReferenceToSecondModule) {
  ddd::ModelWriter w = SmallWriter();
  // A module number in a reference counts the names of field 36 from 1. Listing one module file
  // twice lets number 2 resolve without a second file on disk.
  w.SetTextField(36, {Text::Plain("ModelTest.vbn"), Text::Plain("ModelTest.vbn")});
  w.AddNamedByte(1, Text::Ref(2, 301), 7);
  ASSERT_EQ(Load(w), 0);
  ModelRecord* r = nullptr;
  ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 19, 1, 0, &r), 0);
  EXPECT_EQ(Wide(static_cast<NamedByteRecord*>(r)->name), u"Second module text");
  EXPECT_EQ(static_cast<NamedByteRecord*>(r)->byte, 7);
  ReleaseModelRecord(r);
}

// A value is stored as a type byte, a two-byte length and the data. For flags and 32-bit integers
// the type decides how much is read: a flag of stated length 3 still takes one byte, so 3 + 1 = 4
// are consumed, and any non-zero byte such as 0x22 becomes a four-byte 1. The 0xEE bytes are
// filler that must stay unread.
TEST_F(ModelTest, TypedValues) {
  ddd::ModelWriter w = SmallWriter();
  ASSERT_EQ(Load(w), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;
    WORD type, size;
    std::vector<uint8_t> data;
    DWORD consumed;
  } cases[] = {
      {"flag of stated length 3", {1, 3, 0, 0x22, 0xEE, 0xEE}, 1, 4, {1, 0, 0, 0}, 4},
      {"flag false", {1, 1, 0, 0}, 1, 4, {0, 0, 0, 0}, 4},
      {"length 0 is absent", {3, 0, 0, 0xEE}, 3, 0, {}, 3},
      {"int32 of stated length 9", {10, 9, 0, 0xFE, 0xFF, 0xFF, 0xFF}, 10, 4, {0xFE, 0xFF, 0xFF, 0xFF}, 7},
      {"u16", {3, 2, 0, 0x34, 0x12}, 3, 2, {0x34, 0x12}, 5},
      {"text", {6, 3, 0, 0xBE, 0xCB, 0xFF}, 6, 6, {'A', 0, '4', 0, 0, 0}, 6},
  };
  for (const Case& c : cases) {
    ModelFile f = *primary();
    f.data = const_cast<BYTE*>(c.stored.data());
    f.size = static_cast<DWORD>(c.stored.size());
    // Starting at 0 makes the final position equal to the number of bytes consumed.
    f.position = 0;
    WORD type = 0, size = 0;
    BYTE* data = nullptr;
    ASSERT_EQ(ReadTypedValue(&f, &type, &size, &data), 0) << c.what;
    EXPECT_EQ(type, c.type) << c.what;
    EXPECT_EQ(size, c.size) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), c.data) << c.what;
    // A value of length 0 is a success with a null pointer and size 0, so callers must test the
    // pointer before using or freeing it.
    EXPECT_EQ(data == nullptr, c.data.empty()) << c.what;
    EXPECT_EQ(f.position, c.consumed) << c.what;
    if (data) GlobalFree(data);
  }
}

// Positions and keys count from 1. Status 2 means that there is no such entry, which covers an
// empty index and a type without a directory entry, while position 0 or key 0 is a bad argument
// and gives 1 from the record loaders.
TEST_F(ModelTest, IndexLookups) {
  ddd::ModelWriter w = SmallWriter();
  w.AddBlob(5, {1, 2});
  w.AddBlob(9, {3});
  ASSERT_EQ(Load(w), 0);
  EXPECT_EQ(CountModelRecords(primary(), 18), 2);
  EXPECT_EQ(CountModelRecords(primary(), 19), 0);
  EXPECT_EQ(FindIndexEntryByPosition(primary(), 18, 2), 0);
  EXPECT_EQ(FindIndexEntryByPosition(primary(), 18, 3), 2);  // n + 1 of n
  EXPECT_EQ(FindIndexEntryByPosition(primary(), 19, 1), 2);  // empty index
  EXPECT_EQ(FindIndexEntryByKey(primary(), 19, 1), 2);
  EXPECT_EQ(FindIndexEntryByKey(primary(), 18, 9), 0);
  EXPECT_EQ(FindIndexEntryByKey(primary(), 18, 7), 2);
  EXPECT_EQ(SeekTypeIndex(primary(), 2, 4), 2);  // no directory entry
  ModelRecord* r = nullptr;
  EXPECT_EQ(LoadModelRecordByIndex(true, primary(), secondary(), 18, 3, &r), 2);
  EXPECT_EQ(LoadModelRecordByIndex(true, primary(), secondary(), 18, 0, &r), 1);
  EXPECT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 19, 1, 0, &r), 2);
  EXPECT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 18, 0, 0, &r), 1);
  ASSERT_EQ(LoadModelRecordByIndex(true, primary(), secondary(), 18, 2, &r), 0);
  EXPECT_EQ(r->key, 9);
  // File number 2 stands for the primary, the same number as its role.
  EXPECT_EQ(r->file, 2);
  EXPECT_EQ(static_cast<ValueBlobRecord*>(r)->blob.size, 1);
  // This form takes the address of the pointer and clears it, so the caller keeps no dangling
  // record; ReleaseModelRecord takes the pointer itself and leaves the caller's copy as it was.
  EXPECT_TRUE(ReleaseModelRecordRef(&r));
  EXPECT_EQ(r, nullptr);
}

// Lookups by key in a loaded file find what a scan of the index in file
// order finds: the first entry of a key stored twice, and none for a key
// that is absent; a cut of the same bytes still fails.
TEST_F(ModelTest, KeyLookupsFindWhatAScanInFileOrderFinds) {
  ddd::ModelWriter w = SmallWriter();
  std::vector<WORD> keys;
  // 101 is prime, so the 40 keys are distinct, lie between 1 and 101 and come in no sorted order:
  // 1, 38, 75, 11 and so on. The two keys added below repeat 85 (position 5) and 1 (position 0).
  for (WORD n = 0; n < 40; ++n) keys.push_back(static_cast<WORD>(n * 37 % 101 + 1));
  keys.push_back(keys[5]);
  keys.push_back(keys[0]);
  // The single byte of each blob is its place in the list, which later tells the two records of a
  // repeated key apart.
  for (size_t n = 0; n < keys.size(); ++n) w.AddBlob(keys[n], {static_cast<uint8_t>(n)});
  ASSERT_EQ(Load(w), 0);
  ASSERT_TRUE(primary()->shared);
  // The same bytes in a block of the test's own are scanned.
  std::vector<BYTE> own(primary()->data, primary()->data + primary()->size);
  ModelFile scan = *primary();
  scan.data = own.data();
  // With the flag cleared, the lookup walks the index entry by entry, which gives the reference
  // answer for the comparison below.
  scan.shared = false;
  // The range runs past both ends of the stored keys, so 0, 102 and 103 are compared as well as
  // the gaps between them.
  for (WORD key = 0; key <= 103; ++key) {
    const ModelStatus found = FindIndexEntryByKey(primary(), 18, key);
    EXPECT_EQ(found, FindIndexEntryByKey(&scan, 18, key)) << key;
    if (found == 0) {
      EXPECT_EQ(primary()->position, scan.position) << key;
    }
  }
  // Key 1 is stored at places 0 and 41, key 85 at 5 and 40. The blob must hold the lower place in
  // both cases.
  for (size_t first : {size_t(0), size_t(5)}) {
    ModelRecord* r = nullptr;
    ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 18, keys[first], 0, &r), 0);
    EXPECT_EQ(static_cast<ValueBlobRecord*>(r)->blob.data[0], first);
    ReleaseModelRecord(r);
  }
  ASSERT_EQ(FindIndexEntryByPosition(primary(), 18, 1), 0);
  ModelFile cut = *primary();
  // The cut keeps the shared flag and the same data pointer and changes only the size. Its index
  // still claims 42 entries but ends after about 20, so key 101 at place 30 must give the failure
  // status 1 and not 2, which would say that the key is absent.
  cut.size = primary()->position + kModelIndexEntrySize * 20;
  EXPECT_EQ(FindIndexEntryByKey(&cut, 18, keys[30]), 1);
}

TEST_F(ModelTest, HeaderFields) {
  ddd::ModelWriter w = SmallWriter();
  w.SetField(4, {999});
  w.SetField(27, {5, 6, 7});
  w.SetTextField(28, {Text::Plain("first"), Text::Plain("second")});
  w.SetTextField(31, {Text::Plain("Software\\Machine\\")});
  w.SetTextField(34, {Text::Ref(1, 300)});
  ASSERT_EQ(Load(w), 0);
  EXPECT_EQ(ReadModelHeaderValue(primary(), 4, 2, 0), 999u);
  EXPECT_EQ(ReadModelHeaderValue(primary(), 27, 2, 2), 7u);
  // An index past the stored count gives 0, so a caller cannot tell it from a stored zero by the
  // result alone.
  EXPECT_EQ(ReadModelHeaderValue(primary(), 27, 2, 3), 0u);  // past the count
  // The item is asked for as four bytes but must equal the 16-bit number at byte 224, low byte
  // first, so the upper half of the result is zero.
  EXPECT_EQ(ReadModelHeaderValue(primary(), 0, 4, 0),
            static_cast<DWORD>(primary()->data[224] | (primary()->data[225] << 8)));
  WCHAR* text = GetModelHeaderText(primary(), 28, 1);
  EXPECT_EQ(Wide(text), u"second");
  GlobalFree(text);
  EXPECT_EQ(GetModelHeaderText(primary(), 28, 2), nullptr);
  // Selector 0 takes the base from field 31 and selector 1 from field 34, here a reference that
  // resolves to "Stamp". Any text handed back belongs to the caller, who frees it.
  ASSERT_EQ(GetModelRegistryBase(primary(), 0, &text), 0);
  EXPECT_EQ(Wide(text), u"Software\\Machine\\");
  GlobalFree(text);
  ASSERT_EQ(GetModelRegistryBase(primary(), 1, &text), 0);
  EXPECT_EQ(Wide(text), u"Stamp");
  GlobalFree(text);
  EXPECT_EQ(GetModelRegistryBase(primary(), 2, &text), 1);
  EXPECT_EQ(FindHeaderField(primary(), 37), nullptr);
  const ModelHeaderField* row = FindHeaderField(primary(), 36);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->storedCount);
  BYTE item[2] = {};
  EXPECT_EQ(ReadModelHeaderItem(nullptr, 4, 2, 0, item), 0);
}

// The extension is compared without regard to case. A version that cannot be parsed fails with 1,
// and one that parses but is not supported fails with 8: 1.2.255 still loads, 1.2.256 and 1.3.0 do
// not.
TEST_F(ModelTest, LoadingByExtensionAndVersion) {
  ddd::ModelWriter w = SmallWriter();
  EXPECT_EQ(Load(w, u"C:\\models\\model.ddd"), 0);
  EXPECT_EQ(primary()->role, 2);
  EXPECT_EQ(primary()->version, 0x01020000u);
  EXPECT_EQ(primary()->level, 0x300u);
  EXPECT_EQ(GetLastModelLevel(), 0x300u);
  EXPECT_EQ(secondary()->data, nullptr);
  EXPECT_EQ(secondary()->role, 1);
  EXPECT_EQ(Load(w, u"C:\\models\\MODEL.DdD"), 0);
  EXPECT_EQ(Load(w, u"C:\\models\\model.ddx"), 1);
  // A failed load leaves no data behind from the successful loads before it.
  EXPECT_EQ(primary()->data, nullptr);
  EXPECT_EQ(Load(w, u"C:\\models\\model"), 1);
  EXPECT_EQ(LoadPath(u"C:\\models\\absent.ddd"), 1);
  w.version = "x:1.3.0";
  EXPECT_EQ(Load(w), 8);
  EXPECT_EQ(primary()->data, nullptr);
  w.version = "x:1.2.256";
  EXPECT_EQ(Load(w), 8);
  w.version = "x:1.2";
  EXPECT_EQ(Load(w), 1);
  w.version = "x:1.2.255";
  w.level = 0x200;
  EXPECT_EQ(Load(w), 0);
  EXPECT_EQ(GetLastModelLevel(), 0x200u);
  // A path longer than the path buffer.
  std::u16string longPath = u"C:\\" + std::u16string(270, u'a') + u".ddd";
  // The path has 3 + 270 + 4 = 277 characters.
  EXPECT_EQ(LoadPath(longPath), 1);
  EXPECT_EQ(LoadModelFiles(nullptr, primary(), secondary()), 1);
}

// Records can be split over two files, and a lookup takes both readers and notes in the record
// where it came from: 1 for the secondary, 2 for the primary. The secondary is looked for in the
// primary's folder.
TEST_F(ModelTest, SecondaryFile) {
  ddd::ModelWriter w = SmallWriter();
  w.secondaryName = "second.ddd";
  w.AddNamedByte(1, Text::Ref(1, 300), 1, ddd::Place::kSecondary);
  w.AddNamedByte(2, Text::Plain("here"), 2);
  ASSERT_EQ(Load(w), 0);
  ASSERT_NE(secondary()->data, nullptr);
  EXPECT_EQ(secondary()->link, primary());
  ModelRecord* r = nullptr;
  ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 19, 1, 0, &r), 0);
  EXPECT_EQ(r->file, 1);
  // The secondary's text refers to module 1 through the primary's module.
  EXPECT_EQ(Wide(static_cast<NamedByteRecord*>(r)->name), u"Stamp");
  EXPECT_EQ(secondary()->module, primary()->module);
  ReleaseModelRecord(r);
  // Position 2 reaches the second record added although the first lies in the other file, so
  // positions count across both.
  ASSERT_EQ(LoadModelRecordByIndex(true, primary(), secondary(), 19, 2, &r), 0);
  EXPECT_EQ(r->file, 2);
  ReleaseModelRecord(r);

  // A missing secondary fails the load and leaves the primary unloaded.
  std::filesystem::remove(pk::test::HostPath(u"C:\\models\\second.ddd"));
  EXPECT_EQ(LoadPath(u"C:\\models\\model.ddd"), 1);
  EXPECT_EQ(primary()->data, nullptr);
  EXPECT_EQ(secondary()->data, nullptr);
  // A secondary path over the path buffer.
  w.secondaryName = std::string(58, 'b') + ".ddd";
  // The primary's own path has 213 characters and fits. The secondary's name has 62, which makes 3
  // + 200 + 1 + 62 = 266 in the same folder, so it is the second path that fails the load.
  std::u16string deep = u"C:\\" + std::u16string(200, u'd') + u"\\model.ddd";
  EXPECT_EQ(Load(w, deep), 1);
  EXPECT_EQ(primary()->data, nullptr);
}

// A module that cannot be loaded does not fail the model. The file and its records still load, and
// only the texts that refer to the module change, from the string to the inverted reference bytes.
TEST_F(ModelTest, ModulePathOverTheLimitReadsInverted) {
  ddd::ModelWriter w = SmallWriter();
  w.SetTextField(36, {Text::Plain(std::string(600, 'm') + ".vbn")});
  w.AddNamedByte(1, Text::Ref(1, 300), 1);
  ASSERT_EQ(Load(w), 0);
  EXPECT_EQ(LoadModelResourceModule(primary()), 1);
  WCHAR* name = nullptr;
  EXPECT_EQ(LoadRecordName(primary(), secondary(), 3, 1, 0, &name), 2);   // no such feature
  EXPECT_EQ(LoadRecordName(primary(), secondary(), 19, 1, 0, &name), 1);  // a type without names here
  ModelRecord* r = nullptr;
  ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 19, 1, 0, &r), 0);
  // Six bytes become six characters plus a terminator, (6 + 1) * 2 = 14 bytes.
  EXPECT_EQ(static_cast<NamedByteRecord*>(r)->nameBytes, 14);  // six inverted bytes
  ReleaseModelRecord(r);
}

// A module name stored as a reference would be resolved through the module
// list it belongs to; it is refused instead, whichever module it names.
TEST_F(ModelTest, ModuleNameStoredAsReferenceIsRefused) {
  // The three numbers cover a name that refers to itself, to the other listed module and to one
  // that is not in the list.
  for (uint16_t module : {1, 2, 7}) {
    ddd::ModelWriter w = SmallWriter();
    w.SetTextField(36, {Text::Ref(module, 5), Text::Plain("second.vbn")});
    w.AddNamedByte(1, Text::Ref(1, 300), 1);
    ASSERT_EQ(Load(w), 0) << module;
    EXPECT_EQ(LoadModelResourceModule(primary()), 1) << module;
    WCHAR* name = nullptr;
    WORD count = 0;
    const BYTE reference[] = {'x', 1, 0, 44, 1, 0};  // module 1, string 300
    count = sizeof reference;
    // Called directly, the resolver reports the failure and leaves the name null. The fallback to
    // inverted text belongs to the text reader above it.
    EXPECT_EQ(ResolveTextReference(primary(), reference, &name, &count), 1) << module;
    EXPECT_EQ(name, nullptr);
  }
}

TEST_F(ModelTest, HandlesAndLiveBlocks) {
  ddd::ModelWriter w = SmallWriter();
  w.AddNamedByte(1, Text::Ref(1, 300), 1);
  std::vector<uint8_t> bytes, none;
  w.Build(&bytes, &none);
  pk::test::WriteWindowsFile(u"C:\\models\\model.ddd", bytes);
  EXPECT_EQ(CloseDeviceModel(nullptr), 0);
  // The baseline is taken after the file is written, so only blocks made by opening, reading and
  // closing can move the count. The referenced name makes each round load the string module too.
  SIZE_T before = pk::seams::GlobalLiveBlocks();
  for (int round = 0; round < 3; ++round) {
    DeviceModel* m = AllocDeviceModelHandle();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(LoadModelFiles(u"C:\\models\\model.ddd", m->primary, m->secondary), 0);
    ModelRecord* r = nullptr;
    ASSERT_EQ(LoadModelRecordByKey(true, m->primary, m->secondary, 19, 1, 0, &r), 0);
    ReleaseModelRecord(r);
    EXPECT_EQ(CloseDeviceModel(m), 1);
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
  }
  // Out of memory while the handle is made leaves nothing behind.
  pk::seams::FailNthAllocation(2);
  // The failure is set for the second allocation, so the handle is already partly built when it
  // strikes and the first block has to be given back.
  EXPECT_EQ(AllocDeviceModelHandle(), nullptr);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
}

}  // namespace
