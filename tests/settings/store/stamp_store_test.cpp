// The per-user stamp store: seeding from the built-in stamps or the machine
// key, the 32-stamp limit, name lists, reading and comparing records, stored
// values of a foreign size or without terminators, and failed writes.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "settings/model/device_model.h"
#include "platform/win/machine/event_log.h"
#include "platform/win/text/name_text.h"
#include "settings/store/stamp_store.h"
#include "settings/store/user_store.h"
#include "stored_fixture.h"

namespace pk::test {
namespace {

// Runs the per-user stamp store on the fixture's printer and compares the answers of its functions
// with what the registry then holds. Most tests let the first call that opens the store seed it,
// then save, list, count, read or compare stamps. The helpers below write and enumerate values
// directly, past the store's own functions, so that machine keys and damaged records can be
// planted. Registry failures and the read-only machine key are switched on through global seams
// that TearDown resets, and live block and handle counts around the calls show what was left open.
const std::u16string kMachineBase = u"Software\\Caldrix\\KZ TRD Printer Driver\\Machine\\";
// In the order in which seeding writes them, which is also the order of kBuiltInStamps: index 3 is
// VOID in both.
const char16_t* const kBuiltInNames[] = {u"Draft", u"CONFIDENTIAL", u"COPY", u"VOID", u"APPROVED", u"SAMPLE"};

class StampStoreTest : public StoredSettingsTest {
 protected:
  // The base fixture goes first because it provides printer_, from which the model is opened.
  void SetUp() override {
    StoredSettingsTest::SetUp();
    model_ = OpenDeviceModel(printer_);
    ASSERT_NE(model_, nullptr);
  }
  // Runs after a failed test too, so the seams are reset here; otherwise an armed write failure or
  // the read-only key would carry over into the next test. The model is null when SetUp failed
  // before opening it.
  void TearDown() override {
    seams::FailRegistryWrites(0);
    seams::SetMachineRegistryReadOnly(false);
    if (model_) CloseDeviceModel(model_);
    StoredSettingsTest::TearDown();
  }
  // The store's key lies below the printer's ID, so two printers have separate stamps.
  std::u16string StampsPath() { return kUserBase + Hex(IdOf(printer_)) + u"\\Stamps"; }
  // The values of a key in enumeration order: name, type and size.
  struct Value {
    std::u16string name;
    DWORD type;
    DWORD size;
  };
  // A missing key gives an empty list, just as a key without values does, so tests that must tell
  // them apart ask UserKeyExists. Subkeys such as "Others" do not appear, as only values are
  // enumerated.
  static std::vector<Value> Values(HKEY root, const std::u16string& path) {
    std::vector<Value> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
      WCHAR name[300];
      // Set anew for each value, because RegEnumValueW replaces the capacity with the length of
      // the name it found; a long name after a short one would otherwise not fit.
      DWORD chars = 300, type = 0, size = 0;
      if (RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      out.push_back({name, type, size});
    }
    RegCloseKey(key);
    return out;
  }
  // Makes a record that passes StampRecordIsSound, so a test can damage one field and know that
  // this field causes the answer.
  static StampRecord Stamp(const std::u16string& name, COLORREF color = RGB(1, 2, 3)) {
    StampRecord r{};
    // At most 31 characters are copied into the zeroed record, which leaves the name terminated.
    // The text and face are likewise copied without their NUL and end in the zeros behind them.
    std::memcpy(r.name, name.c_str(), std::min<size_t>(name.size(), 31) * 2);
    std::memcpy(r.text, u"Text", 8);
    std::memcpy(r.font.lfFaceName, u"DejaVu Sans", 22);
    r.color = color;
    // 514 is 0x202, with a value in both bytes. A position of 0x200, whose low byte is zero, lacks
    // a vertical alignment and is refused as unsound.
    r.position = 514;
    r.font.lfHeight = 60;
    r.font.lfQuality = 2;
    return r;
  }
  // Creates the key if needed and writes the value without any check of the store. A failed
  // assertion leaves only this helper, not the test that called it.
  static void PutValue(HKEY root, const std::u16string& path, const char16_t* name, DWORD type, const void* bytes,
                       DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(root, path.c_str(), &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Opened for each test in SetUp and closed in TearDown; the tests only borrow it.
  DeviceModel* model_ = nullptr;
};

TEST_F(StampStoreTest, FirstOpenWithoutKeysSeedsTheBuiltInStamps) {
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "HKLM read-only" : "HKLM writable");
    // The second pass needs a store that does not exist again, since an existing key would be
    // opened without being seeded. On the first pass there may be nothing to delete.
    ASSERT_TRUE(!UserKeyExists(StampsPath()) || DeleteRegistryTree(HKEY_CURRENT_USER, StampsPath().c_str()));
    seams::SetMachineRegistryReadOnly(readOnly);
    // The delete above runs before these counts, so they cover just the open and the close of the
    // key.
    const SIZE_T blocks = seams::GlobalLiveBlocks(), handles = seams::LiveHandles();
    HKEY key = nullptr;
    // Opening does the seeding as a side effect. The key it returns belongs to the caller, and the
    // handle count below holds only once it is closed.
    ASSERT_EQ(OpenStampKey(&key, printer_, model_), kStampOk);
    RegCloseKey(key);
    EXPECT_EQ(seams::GlobalLiveBlocks(), blocks);
    EXPECT_EQ(seams::LiveHandles(), handles);

    const std::vector<Value> stamps = Values(HKEY_CURRENT_USER, StampsPath());
    ASSERT_EQ(stamps.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(stamps[i].name, kBuiltInNames[i]);
      EXPECT_EQ(stamps[i].type, static_cast<DWORD>(REG_BINARY));
      EXPECT_EQ(stamps[i].size, 308u);
    }
    std::vector<BYTE> version;
    DWORD type = 0;
    ASSERT_TRUE(ReadUserKeyValue(StampsPath() + u"\\Others", u"Stamp Version", &version, &type));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Eight bytes are the four characters alone: the string is stored without a terminating NUL.
    EXPECT_EQ(version, std::vector<BYTE>({'0', 0, '.', 0, '0', 0, '1', 0}));
    // The stored built-in is the record LoadBuiltInStamp makes.
    StampRecord stored{}, built{};
    ASSERT_EQ(ReadStampRecord(printer_, u"VOID", &stored, FALSE, model_), kStampOk);
    LoadBuiltInStamp(&built, &kBuiltInStamps[3]);
    // Compares all bytes, the unused ones included, so both records start zeroed.
    EXPECT_EQ(std::memcmp(&stored, &built, sizeof built), 0);
  }
}

TEST_F(StampStoreTest, MachineKeySeedsTheStoreWithExactlyItsStamps) {
  WCHAR* path = nullptr;
  // The path comes back in a global block that the caller frees.
  ASSERT_EQ(GetStampMachinePath(kStampMachineStamps, model_, &path), kStampOk);
  EXPECT_EQ(std::u16string(path), kMachineBase + u"Stamps");
  GlobalFree(path);
  ASSERT_EQ(GetStampMachinePath(kStampMachineOthers, model_, &path), kStampOk);
  EXPECT_EQ(std::u16string(path), kMachineBase + u"Stamps\\Others");
  GlobalFree(path);
  EXPECT_EQ(GetStampMachinePath(2, model_, &path), kStampBadArgument);
  // The pointer still held the block freed above, so a refused kind has to clear it; otherwise a
  // caller could free it again.
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(GetStampMachinePath(kStampMachineStamps, nullptr, &path), kStampBadArgument);

  const StampRecord first = Stamp(u"Office"), second = Stamp(u"Archive");
  PutValue(HKEY_LOCAL_MACHINE, kMachineBase + u"Stamps", u"Office", REG_BINARY, &first, sizeof first);
  PutValue(HKEY_LOCAL_MACHINE, kMachineBase + u"Stamps", u"Archive", REG_BINARY, &second, sizeof second);
  PutValue(HKEY_LOCAL_MACHINE, kMachineBase + u"Stamps\\Others", u"Stamp Version", REG_SZ, u"0.01", 8);
  // Seeding from the machine key only reads it, so the result has to be the same whether or not it
  // can be written.
  for (bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "HKLM read-only" : "HKLM writable");
    ASSERT_TRUE(!UserKeyExists(StampsPath()) || DeleteRegistryTree(HKEY_CURRENT_USER, StampsPath().c_str()));
    seams::SetMachineRegistryReadOnly(readOnly);
    DWORD count = 0;
    // Counting opens the store and so triggers the seeding. The answer is 2 and not 8: when the
    // machine key has stamps, the built-in ones are not added.
    ASSERT_EQ(CountStoredStamps(printer_, &count, model_), kStampOk);
    EXPECT_EQ(count, 2u);
    const std::vector<Value> stamps = Values(HKEY_CURRENT_USER, StampsPath());
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0].name, u"Office");
    EXPECT_EQ(stamps[1].name, u"Archive");
    const std::vector<Value> others = Values(HKEY_CURRENT_USER, StampsPath() + u"\\Others");
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].name, u"Stamp Version");
    EXPECT_EQ(IsStampRecordStored(printer_, &second, model_), kStampOk);
  }
}

TEST_F(StampStoreTest, ReadGivesStoredBuiltInOrDefaultStamps) {
  StampRecord r{};
  // No name: the default stamp.
  ASSERT_EQ(ReadStampRecord(printer_, nullptr, &r, FALSE, model_), kStampOk);
  // The default stamp is a separate record, not one of the six built-in stamps, and
  // IsBuiltInStampName denies its name below.
  EXPECT_EQ(std::u16string(r.name), u"URGENT");
  EXPECT_EQ(std::u16string(r.text), u"URGENT");
  EXPECT_EQ(std::u16string(r.font.lfFaceName), u"DejaVu Sans");
  EXPECT_EQ(r.color, RGB(255, 51, 0));
  EXPECT_EQ(r.style, 1);
  EXPECT_EQ(r.frame, 1);
  EXPECT_EQ(r.mode, 0);
  EXPECT_EQ(r.position, 514);
  EXPECT_EQ(r.font.lfHeight, 72);
  EXPECT_EQ(r.font.lfWeight, 700);
  EXPECT_EQ(r.font.lfCharSet, 128);
  EXPECT_EQ(r.font.lfQuality, 2);
  // Built-in stamp 4, from the store and by the built-in flag.
  for (BOOL builtIn : {FALSE, TRUE}) {
    ASSERT_EQ(ReadStampRecord(printer_, u"VOID", &r, builtIn, model_), kStampOk);
    EXPECT_EQ(std::u16string(r.text), u"VOID");
    // LOGFONT angles are tenths of a degree, so -450 is a turn of 45 degrees clockwise.
    EXPECT_EQ(r.font.lfEscapement, -450);
    EXPECT_EQ(r.font.lfOrientation, -450);
    // 769 is 0x301, so the two alignment bytes differ, unlike the 0x202 of the default stamp.
    EXPECT_EQ(r.position, 769);
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(r.frame, 0);
    EXPECT_EQ(std::u16string(r.font.lfFaceName), u"DejaVu Sans");
  }
  ASSERT_EQ(ReadStampRecord(printer_, u"Draft", &r, TRUE, model_), kStampOk);
  // The name and the printed text are separate fields: the stamp is found as "Draft" and prints
  // "DRAFT".
  EXPECT_EQ(std::u16string(r.text), u"DRAFT");
  EXPECT_EQ(std::u16string(r.font.lfFaceName), u"DejaVu Serif");
  EXPECT_EQ(r.font.lfHeight, 200);
  // With the built-in flag an unknown name gives the default stamp; without
  // it an unknown name is not read.
  ASSERT_EQ(ReadStampRecord(printer_, u"Nobody", &r, TRUE, model_), kStampOk);
  EXPECT_EQ(std::u16string(r.name), u"URGENT");
  EXPECT_EQ(ReadStampRecord(printer_, u"Nobody", &r, FALSE, model_), kStampReadFailed);
  EXPECT_EQ(ReadStampRecord(printer_, u"VOID", nullptr, FALSE, model_), kStampBadArgument);

  EXPECT_EQ(IsBuiltInStampName(u"SAMPLE"), 1);
  // Built-in names are matched with their exact case, whereas a stored stamp is found in any case.
  EXPECT_EQ(IsBuiltInStampName(u"sample"), 0);
  EXPECT_EQ(IsBuiltInStampName(u"URGENT"), 0);
  EXPECT_EQ(IsBuiltInStampName(nullptr), 0);
  EXPECT_EQ(IsOptionalSwitchOn(), 0);
}

TEST_F(StampStoreTest, ModelWithoutPerUserPathHasOnlyTheBuiltInStamps) {
  // A per-user base too long for any key path: the store cannot be opened.
  ddd::ModelWriter writer = SmallWriter();
  writer.SetTextField(34, {ddd::Text::Plain(std::string(240, 'K') + "\\")});
  HANDLE printer = AddModelPrinter(u"No path", writer);
  DeviceModel* model = OpenDeviceModel(printer);
  ASSERT_NE(model, nullptr);
  const SIZE_T blocks = seams::GlobalLiveBlocks(), handles = seams::LiveHandles();
  StampRecord r{};
  // A built-in stamp can still be read when the store cannot be opened, because its record does
  // not depend on the registry. Any other name reports the missing store.
  ASSERT_EQ(ReadStampRecord(printer, u"APPROVED", &r, FALSE, model), kStampOk);
  EXPECT_EQ(r.font.lfEscapement, 450);
  EXPECT_EQ(r.font.lfHeight, 114);
  EXPECT_EQ(ReadStampRecord(printer, u"Office", &r, FALSE, model), kStampNoStore);
  HKEY key = nullptr;
  EXPECT_EQ(OpenStampKey(&key, printer, model), kStampNoStore);
  EXPECT_EQ(key, nullptr);
  DWORD count = 7;
  EXPECT_EQ(CountStoredStamps(printer, &count, model), kStampNoStore);
  EXPECT_EQ(IsStampNameStored(printer, u"Office", model), kStampNoStore);
  EXPECT_EQ(CanAddStamp(printer, u"Office", model), kStampNoStore);
  const StampRecord stamp = Stamp(u"Office");
  EXPECT_EQ(SaveStampRecord(printer, &stamp, model), kStampNoStore);
  EXPECT_EQ(IsStampRecordStored(printer, &stamp, model), kStampNoStore);
  // The name list falls back to the built-in names.
  DWORD size = 0;
  // With neither a buffer nor a count the built-in list answers a size query with kStampOk. A
  // stored list answers its size query, made with a count, with kStampBufferTooSmall.
  EXPECT_EQ(ListStampNames(printer, nullptr, nullptr, &size, model), kStampOk);
  std::vector<WCHAR> names(size / 2);
  DWORD listed = 0;
  ASSERT_EQ(ListStampNames(printer, names.data(), &listed, &size, model), kStampOk);
  EXPECT_EQ(listed, 6u);
  // The length is given because the list contains NULs: the six names take 39 characters, their
  // terminators 6 and the end of the list 1, together 46.
  EXPECT_EQ(std::u16string(names.data(), names.size()),
            std::u16string(u"Draft\0CONFIDENTIAL\0COPY\0VOID\0APPROVED\0SAMPLE\0\0", 46));
  EXPECT_EQ(seams::GlobalLiveBlocks(), blocks);
  EXPECT_EQ(seams::LiveHandles(), handles);
  CloseDeviceModel(model);
}

TEST_F(StampStoreTest, BuiltInNameListSizes) {
  // The size is in bytes. One byte less has to be refused, even though it would hold all names and
  // half of the closing NUL.
  const DWORD needed = 46 * 2;
  // Without a destination the answer depends on the count pointer: without one the call is a plain
  // size query, with one it reports a buffer that is too small.
  struct Case {
    bool destination;
    bool count;
    DWORD size;
    int result;
  } cases[] = {
      {false, false, 0, kStampOk},
      {false, true, 0, kStampBufferTooSmall},
      {true, true, needed - 1, kStampBufferTooSmall},
      {true, true, needed, kStampOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The buffer is larger than the list, so a call that ignored the size would show up in the
    // filler without overrunning the memory.
    std::vector<WCHAR> buffer(60, 0x7777);
    DWORD size = c.size, count = 0;
    EXPECT_EQ(ListBuiltInStampNames(c.destination ? buffer.data() : nullptr, c.count ? &count : nullptr, &size),
              c.result);
    EXPECT_EQ(size, needed);
    // The count is set only together with names written to the buffer, while the needed size is
    // reported in each of these cases.
    EXPECT_EQ(count, c.result == kStampOk && c.destination ? 6u : 0u);
    if (c.result != kStampOk) {
      EXPECT_EQ(buffer[0], 0x7777);
    }
  }
  EXPECT_EQ(ListBuiltInStampNames(nullptr, nullptr, nullptr), kStampBadArgument);
}

TEST_F(StampStoreTest, ThirtyTwoStampsAtMostAndReplacementAtTheLimit) {
  DWORD count = 0;
  ASSERT_EQ(CountStoredStamps(printer_, &count, model_), kStampOk);
  ASSERT_EQ(count, 6u);
  // The six seeded stamps and "Stamp A" to "Stamp Z" make exactly 32, so each of these saves has
  // to succeed and the next new name is the first to be refused.
  for (int i = 0; i < 26; ++i) {
    const StampRecord s = Stamp(u"Stamp " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    ASSERT_EQ(CanAddStamp(printer_, s.name, model_), kStampOk);
    ASSERT_EQ(SaveStampRecord(printer_, &s, model_), kStampOk) << i;
  }
  ASSERT_EQ(CountStoredStamps(printer_, &count, model_), kStampOk);
  EXPECT_EQ(count, 32u);
  const StampRecord extra = Stamp(u"One too many");
  EXPECT_EQ(CanAddStamp(printer_, extra.name, model_), kStampStoreFull);
  EXPECT_EQ(SaveStampRecord(printer_, &extra, model_), kStampStoreFull);
  // A refused save must not leave the stamp behind, so the name is looked up afterwards.
  EXPECT_EQ(IsStampNameStored(printer_, extra.name, model_), kStampReadFailed);
  // Replacing a stored stamp still works, whatever the case of its name.
  const StampRecord again = Stamp(u"Stamp C", RGB(9, 9, 9));
  EXPECT_EQ(CanAddStamp(printer_, u"stamp c", model_), kStampExists);
  EXPECT_EQ(SaveStampRecord(printer_, &again, model_), kStampOk);
  EXPECT_EQ(IsStampRecordStored(printer_, &again, model_), kStampOk);
  ASSERT_EQ(CountStoredStamps(printer_, &count, model_), kStampOk);
  // The replacement takes no further place: the count stays at the limit.
  EXPECT_EQ(count, 32u);

  // Built-in names are refused as new stamps and reported as built-in.
  EXPECT_EQ(CanAddStamp(printer_, u"COPY", model_), kStampExists);
  EXPECT_EQ(IsStampNameStored(printer_, u"COPY", model_), kStampBuiltInName);
  EXPECT_EQ(IsStampNameStored(printer_, u"Stamp Z", model_), kStampOk);
  EXPECT_EQ(IsStampNameStored(printer_, nullptr, model_), kStampBadArgument);
  // A null name gives kStampOk here even though the store is full, while the other calls in this
  // group refuse null as a bad argument.
  EXPECT_EQ(CanAddStamp(printer_, nullptr, model_), kStampOk);
  EXPECT_EQ(SaveStampRecord(printer_, nullptr, model_), kStampBadArgument);
  EXPECT_EQ(CountStoredStamps(printer_, nullptr, model_), kStampBadArgument);
}

TEST_F(StampStoreTest, NameListInCreationOrderWithItsNeededSize) {
  // Saved in reverse alphabetical order, so a list sorted by name would fail the comparison.
  const StampRecord zulu = Stamp(u"Zulu"), alpha = Stamp(u"Alpha");
  ASSERT_EQ(SaveStampRecord(printer_, &zulu, model_), kStampOk);
  ASSERT_EQ(SaveStampRecord(printer_, &alpha, model_), kStampOk);
  // The key's unnamed value is no stamp: its empty name would end the list.
  PutValue(HKEY_CURRENT_USER, StampsPath(), u"", REG_BINARY, &zulu, sizeof zulu);
  // The two new names add 5 and 6 characters with their NULs to the 45 of the built-in ones; with
  // the closing NUL that makes 57, or 114 bytes.
  const std::u16string expected(u"Draft\0CONFIDENTIAL\0COPY\0VOID\0APPROVED\0SAMPLE\0Zulu\0Alpha\0\0", 57);
  DWORD size = 0, count = 0;
  EXPECT_EQ(ListStampNames(printer_, nullptr, &count, &size, model_), kStampBufferTooSmall);
  EXPECT_EQ(size, expected.size() * 2);
  std::vector<WCHAR> buffer(expected.size() + 4, 0x7777);
  // The call before stored the needed size here, so it is set back to zero to describe a buffer
  // without room.
  size = 0;
  EXPECT_EQ(ListStampNames(printer_, buffer.data(), &count, &size, model_), kStampBufferTooSmall);
  EXPECT_EQ(size, expected.size() * 2);
  EXPECT_EQ(buffer[0], 0x7777);
  // One byte short of the final NUL: the names are there, the end is not.
  size = static_cast<DWORD>(expected.size() * 2 - 1);
  EXPECT_EQ(ListStampNames(printer_, buffer.data(), &count, &size, model_), kStampBufferTooSmall);
  EXPECT_EQ(buffer[expected.size() - 1], 0x7777);
  // The failed call has raised the size to the needed 114 bytes, so the same variable works for
  // the retry.
  ASSERT_EQ(ListStampNames(printer_, buffer.data(), &count, &size, model_), kStampOk);
  // Six built-in stamps and two saved ones; the unnamed value is not counted.
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(std::u16string(buffer.data(), expected.size()), expected);
  EXPECT_EQ(ListStampNames(printer_, buffer.data(), &count, nullptr, model_), kStampBadArgument);
}

TEST_F(StampStoreTest, ComparisonOfStoredRecords) {
  const StampRecord stamp = Stamp(u"Office");
  const StampRecord other = Stamp(u"Archive");
  ASSERT_EQ(SaveStampRecord(printer_, &stamp, model_), kStampOk);
  ASSERT_EQ(SaveStampRecord(printer_, &other, model_), kStampOk);
  DWORD count = 0;
  ASSERT_EQ(CountStoredStamps(printer_, &count, model_), kStampOk);
  EXPECT_EQ(count, 8u);

  // Texts are compared up to their end, so what lies behind the terminator is ignored, as are the
  // font quality and the unused bytes. The name selects the stored record: once it reads "Xffice"
  // there is nothing to compare with.
  struct Case {
    const char* what;
    void (*change)(StampRecord*);
    int result;
  } cases[] = {
      {"same", [](StampRecord*) {}, kStampOk},
      {"colour", [](StampRecord* r) { r->color = RGB(3, 2, 1); }, kStampDiffers},
      {"text", [](StampRecord* r) { r->text[1] = u'X'; }, kStampDiffers},
      {"bytes after the text's end", [](StampRecord* r) { r->text[40] = u'X'; }, kStampOk},
      {"face", [](StampRecord* r) { r->font.lfFaceName[0] = u'X'; }, kStampDiffers},
      {"position", [](StampRecord* r) { r->position = 769; }, kStampDiffers},
      {"offset", [](StampRecord* r) { r->offset = 5; }, kStampDiffers},
      {"weight", [](StampRecord* r) { r->font.lfWeight = 400; }, kStampDiffers},
      {"pitch and family", [](StampRecord* r) { r->font.lfPitchAndFamily = 1; }, kStampDiffers},
      {"quality only", [](StampRecord* r) { r->font.lfQuality = 5; }, kStampOk},
      {"unused bytes", [](StampRecord* r) { r->unused3[0] = 1; }, kStampOk},
      {"name not stored", [](StampRecord* r) { r->name[0] = u'X'; }, kStampNotStored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the stored record again, so the changes do not add up.
    StampRecord changed = stamp;
    c.change(&changed);
    EXPECT_EQ(IsStampRecordStored(printer_, &changed, model_), c.result);
  }
  EXPECT_EQ(IsStampRecordStored(printer_, nullptr, model_), kStampBadArgument);
}

TEST_F(StampStoreTest, StoredValueOfAnotherSizeIsNotARecord) {
  // Ten bytes, far fewer than the 308 of a record; the 400 bytes below are too many.
  const BYTE shortValue[10] = {'O', 0, 'f', 0, 'f', 0};
  HKEY key = nullptr;
  ASSERT_EQ(OpenStampKey(&key, printer_, model_), kStampOk);
  ASSERT_EQ(RegSetValueExW(key, u"Short", 0, REG_BINARY, shortValue, sizeof shortValue), ERROR_SUCCESS);
  std::vector<BYTE> longValue(400, 0x41);
  ASSERT_EQ(RegSetValueExW(key, u"Long", 0, REG_BINARY, longValue.data(), 400), ERROR_SUCCESS);
  const StampRecord text = Stamp(u"Text");
  // This value has the right size and content but the wrong registry type, which alone
  // disqualifies it.
  ASSERT_EQ(RegSetValueExW(key, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(&text), sizeof text), ERROR_SUCCESS);
  RegCloseKey(key);
  // Each is named once, and the standard stamp stands in under its name.
  StampRecord standard;
  LoadBuiltInStamp(&standard, &kDefaultStamp);
  for (const char16_t* name : {u"Short", u"Long", u"Text"}) {
    SCOPED_TRACE(std::string(name, name + 4));
    // Cleared before each read, so the single warning expected below must come from this read.
    PkClearLoggedWarnings();
    StampRecord r;
    // The pattern exposes any field that the reader leaves unset.
    std::memset(&r, 0xAB, sizeof r);
    EXPECT_EQ(ReadStampRecord(printer_, name, &r, FALSE, model_), kStampOk);
    // The stamp keeps the name it was asked for, so the caller finds it under that name, while the
    // other fields come from the standard stamp.
    EXPECT_EQ(std::u16string(r.name), std::u16string(name));
    EXPECT_EQ(std::u16string(r.text), std::u16string(standard.text));
    EXPECT_EQ(std::memcmp(&r.font, &standard.font, sizeof r.font), 0);
    EXPECT_EQ(r.position, standard.position);
    ASSERT_EQ(PkLoggedWarnings().size(), 1u);
    // Only four letters are compared and the closing quote is left out, so "Shor" matches the
    // warning about "Short".
    EXPECT_NE(PkLoggedWarnings()[0].find("the stored stamp \"" + std::string(name, name + 4)), std::string::npos);
  }
  StampRecord r;
  // A value that does not exist is a failed read, unlike a damaged one, for which the standard
  // stamp stands in.
  EXPECT_EQ(ReadStampRecord(printer_, u"Absent", &r, FALSE, model_), kStampReadFailed);
}

// A stamp whose values no job can draw is named and the standard stamp stands
// in; the stamps that are sound are read as stored.
TEST_F(StampStoreTest, StampWithValuesNoJobCanDrawIsNamedAndReplaced) {
  struct Case {
    const char* damage;
    void (*apply)(StampRecord* r);
  };
  const Case cases[] = {
      {"position 18499", [](StampRecord* r) { r->position = 18499; }},
      {"position without a vertical alignment", [](StampRecord* r) { r->position = 0x200; }},
      {"frame 7", [](StampRecord* r) { r->frame = 7; }},
      {"mode 9", [](StampRecord* r) { r->mode = 9; }},
      {"font height 1368431710", [](StampRecord* r) { r->font.lfHeight = 1368431710; }},
      {"font height 0", [](StampRecord* r) { r->font.lfHeight = 0; }},
      {"weight -5", [](StampRecord* r) { r->font.lfWeight = -5; }},
      {"random",
       [](StampRecord* r) {
         // Starts behind the name and the text, so these stay valid and the record can still be
         // saved and found as "Bad".
         auto* bytes = reinterpret_cast<BYTE*>(r) + 196;  // after the texts
         // A fixed pattern that looks random: the bytes start 13, 110, 207, 48, the last being 304
         // cut to eight bits. The damage is thus the same on each run.
         for (size_t k = 0; k < sizeof *r - 196; ++k) bytes[k] = static_cast<BYTE>(k * 97 + 13);
       }},
  };
  StampRecord standard;
  LoadBuiltInStamp(&standard, &kDefaultStamp);
  ASSERT_TRUE(StampRecordIsSound(&standard));
  for (const BuiltInStamp& b : kBuiltInStamps) {
    StampRecord builtIn;
    LoadBuiltInStamp(&builtIn, &b);
    EXPECT_TRUE(StampRecordIsSound(&builtIn));
  }
  const StampRecord sound = Stamp(u"Sound");
  ASSERT_TRUE(StampRecordIsSound(&sound));
  ASSERT_EQ(SaveStampRecord(printer_, &sound, model_), kStampOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    StampRecord bad = Stamp(u"Bad");
    c.apply(&bad);
    EXPECT_FALSE(StampRecordIsSound(&bad));
    // Saving accepts the unsound record, so the values are judged on reading. Each case overwrites
    // the "Bad" of the case before.
    ASSERT_EQ(SaveStampRecord(printer_, &bad, model_), kStampOk);
    PkClearLoggedWarnings();
    StampRecord r;
    ASSERT_EQ(ReadStampRecord(printer_, u"Bad", &r, FALSE, model_), kStampOk);
    EXPECT_TRUE(StampRecordIsSound(&r));
    EXPECT_EQ(std::u16string(r.name), u"Bad");
    // Stamp() gives a height of 60, so this shows that the whole record was replaced even where
    // only the frame or the mode was damaged.
    EXPECT_EQ(r.font.lfHeight, standard.font.lfHeight);
    EXPECT_EQ(PkLoggedWarnings().size(), 1u);
    // Read again in each round to show that a damaged neighbour does not affect a sound stamp.
    ASSERT_EQ(ReadStampRecord(printer_, u"Sound", &r, FALSE, model_), kStampOk);
    EXPECT_EQ(r.font.lfHeight, sound.font.lfHeight);
    EXPECT_EQ(r.position, sound.position);
  }
}

// A text that runs past its field is damage: the stamp is named and the
// standard one stands in, where it was cut to its field and printed as
// stored. A text that fills its field and ends in the two bytes after it (as
// the sheet stores 64 characters) is read whole.
TEST_F(StampStoreTest, TextsThatDoNotEndAreNamedAndTheStandardStampStandsIn) {
  // A text or name has two unused bytes behind it that can still end it, so those cases fill the
  // bytes as well. The face has no such bytes and is unterminated once its field is full.
  struct Case {
    const char* field;
    void (*apply)(StampRecord* r);
  };
  const Case cases[] = {
      {"text", [](StampRecord* r) { std::fill(std::begin(r->text), std::end(r->text), u'T'), r->unused2[0] = 'x'; }},
      {"face", [](StampRecord* r) { std::fill(std::begin(r->font.lfFaceName), std::end(r->font.lfFaceName), u'F'); }},
      {"name", [](StampRecord* r) { std::fill(std::begin(r->name) + 3, std::end(r->name), u'n'), r->unused1[1] = 1; }},
  };
  StampRecord standard;
  LoadBuiltInStamp(&standard, &kDefaultStamp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    StampRecord bad = Stamp(u"Run");
    c.apply(&bad);
    EXPECT_FALSE(StampRecordIsSound(&bad));
    HKEY key = nullptr;
    ASSERT_EQ(OpenStampKey(&key, printer_, model_), kStampOk);
    // Written directly under "Run", because in the name case the record's own name no longer ends
    // after these three letters and could not serve as the value's name.
    ASSERT_EQ(RegSetValueExW(key, u"Run", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&bad), sizeof bad),
              ERROR_SUCCESS);
    RegCloseKey(key);
    PkClearLoggedWarnings();
    StampRecord r;
    std::memset(&r, 0xAB, sizeof r);
    ASSERT_EQ(ReadStampRecord(printer_, u"Run", &r, FALSE, model_), kStampOk);
    EXPECT_EQ(std::u16string(r.name), u"Run");
    EXPECT_EQ(std::u16string(r.text), std::u16string(standard.text));
    EXPECT_EQ(std::u16string(r.font.lfFaceName), std::u16string(standard.font.lfFaceName));
    ASSERT_EQ(PkLoggedWarnings().size(), 1u);
    EXPECT_NE(PkLoggedWarnings()[0].find("the stored stamp \"Run\""), std::string::npos);
  }
  StampRecord full = Stamp(u"Full");
  // The unused bytes behind the text stay zero from Stamp() and so end it, which keeps the record
  // sound.
  std::fill(std::begin(full.text), std::end(full.text), u'T');
  ASSERT_TRUE(StampRecordIsSound(&full));
  ASSERT_EQ(SaveStampRecord(printer_, &full, model_), kStampOk);
  PkClearLoggedWarnings();
  StampRecord r;
  ASSERT_EQ(ReadStampRecord(printer_, u"Full", &r, FALSE, model_), kStampOk);
  EXPECT_EQ(std::u16string(r.text), std::u16string(kStampTextChars, u'T'));
  EXPECT_TRUE(PkLoggedWarnings().empty());
  // The comparison has to accept the same ending in the bytes after the field as the read does.
  EXPECT_EQ(IsStampRecordStored(printer_, &full, model_), kStampOk);
}

// A stored stamp is read with its face only when the job can draw in it (an
// installed face or one the print engine substitutes, in any case of
// letters, or none): a face the fonts lack is
// named once with the face and the standard stamp's face stands in, where
// the text printed in another face without a word.
TEST_F(StampStoreTest, FaceTheJobCannotUseIsNamedAndTheStandardFaceStandsIn) {
  const struct {
    const char16_t* face;
    bool usable;
  } cases[] = {
      {u"DejaVu Sans", true},
      {u"dejavu serif", true},
      {u"DejaVu Sans Mono", true},
      {u"", true},
      // Faces the print engine substitutes by name.
      {u"Arial", true},
      {u"courier new", true},
      {u"Times New Roman", true},
      {u"MS Gothic", true},
      {u"Wingdings", false},
      {u"DejaVu Sans Bold Italic Oblique X", false},
  };
  StampRecord standard;
  LoadBuiltInStamp(&standard, &kDefaultStamp);
  // The standard stamp's face replaces an unusable one, so it must be usable itself.
  EXPECT_TRUE(StampFaceIsUsable(standard.font.lfFaceName));
  for (const BuiltInStamp& b : kBuiltInStamps) {
    StampRecord builtIn;
    LoadBuiltInStamp(&builtIn, &b);
    EXPECT_TRUE(StampFaceIsUsable(builtIn.font.lfFaceName)) << pk::Utf16ToUtf8(builtIn.name);
  }
  for (const auto& c : cases) {
    const std::u16string face(c.face);
    SCOPED_TRACE(pk::Utf16ToUtf8(face));
    StampRecord stamp = Stamp(u"Faced");
    // Cleared first because Stamp() put "DejaVu Sans" there: copying "Arial" over it would leave
    // "Arialu Sans", and the empty face would change nothing.
    std::fill(std::begin(stamp.font.lfFaceName), std::end(stamp.font.lfFaceName), u'\0');
    // The last case has 33 characters and is cut to 31, which leaves room for the NUL in the
    // field.
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), stamp.font.lfFaceName);
    EXPECT_EQ(StampFaceIsUsable(stamp.font.lfFaceName), c.usable);
    ASSERT_EQ(SaveStampRecord(printer_, &stamp, model_), kStampOk);
    PkClearLoggedWarnings();
    StampRecord r;
    ASSERT_EQ(ReadStampRecord(printer_, u"Faced", &r, FALSE, model_), kStampOk);
    // Only the face is exchanged. The stamp keeps its own text, unlike a record with unsound
    // values, which is replaced as a whole.
    EXPECT_EQ(std::u16string(r.text), u"Text");
    EXPECT_EQ(std::u16string(r.font.lfFaceName),
              c.usable ? std::u16string(stamp.font.lfFaceName) : std::u16string(standard.font.lfFaceName));
    ASSERT_EQ(PkLoggedWarnings().size(), c.usable ? 0u : 1u);
    if (!c.usable) {
      // The expected text is built from the record and not from the table, because the warning
      // names the face as stored, after the cut.
      EXPECT_NE(PkLoggedWarnings()[0].find("the stored stamp \"Faced\" names the face \"" +
                                           pk::Utf16ToUtf8(std::u16string(stamp.font.lfFaceName)) + "\""),
                std::string::npos)
          << PkLoggedWarnings()[0];
    }
  }
}

TEST_F(StampStoreTest, FailedWritesLeaveNoHalfMadeStoreAndNothingOpen) {
  // The seeding writes "Stamp Version" and six stamps: each one failing.
  for (unsigned nth = 1; nth <= 7; ++nth) {
    SCOPED_TRACE(nth);
    // The ID is fetched before the counts are taken and the failure is armed, so that no work for
    // it is mistaken for part of the seeding.
    IdOf(printer_);
    const SIZE_T blocks = seams::GlobalLiveBlocks(), handles = seams::LiveHandles();
    // Write 1 is the version and writes 2 to 7 are the stamps, so the loop breaks the seeding at
    // each of its steps. The failure is armed again before each call, since each has to meet it
    // afresh.
    seams::FailRegistryWrites(nth);
    HKEY key = nullptr;
    EXPECT_EQ(InitStampStore(&key, printer_), kStampWriteFailed);
    EXPECT_EQ(key, nullptr);
    // The partly filled key has to be removed: a later open would find it, take it for a finished
    // store and not seed the rest.
    EXPECT_FALSE(UserKeyExists(StampsPath()));
    seams::FailRegistryWrites(nth);
    // The same failed write is reported differently here: InitStampStore names the write, while
    // opening and reading only say that there is no store.
    EXPECT_EQ(OpenStampKey(&key, printer_, model_), kStampNoStore);
    seams::FailRegistryWrites(nth);
    StampRecord r{};
    EXPECT_EQ(ReadStampRecord(printer_, u"Office", &r, FALSE, model_), kStampNoStore);
    seams::FailRegistryWrites(0);
    EXPECT_FALSE(UserKeyExists(StampsPath()));
    EXPECT_EQ(seams::GlobalLiveBlocks(), blocks);
    EXPECT_EQ(seams::LiveHandles(), handles);
  }
  // A failed write of a stamp.
  HKEY key = nullptr;
  // The store is seeded with no failure armed, so the first write after this point is the stamp
  // itself.
  ASSERT_EQ(InitStampStore(&key, printer_), kStampOk);
  RegCloseKey(key);
  const SIZE_T blocks = seams::GlobalLiveBlocks(), handles = seams::LiveHandles();
  const StampRecord stamp = Stamp(u"Office");
  seams::FailRegistryWrites(1);
  EXPECT_EQ(SaveStampRecord(printer_, &stamp, model_), kStampWriteFailed);
  // The failed save leaves nothing under the name, and the seeded store remains usable for this
  // lookup.
  EXPECT_EQ(IsStampRecordStored(printer_, &stamp, model_), kStampNotStored);
  EXPECT_EQ(seams::GlobalLiveBlocks(), blocks);
  EXPECT_EQ(seams::LiveHandles(), handles);
  EXPECT_EQ(InitStampStore(nullptr, printer_), kStampBadArgument);
  EXPECT_EQ(OpenStampKey(nullptr, printer_, model_), kStampBadArgument);
}

}  // namespace
}  // namespace pk::test
