// The favourite exchange file on its own: the layout, writing over a longer
// file, and what a file read from outside must be to be taken: its size,
// the identity of its DEVMODE and the model name within its field.
#include <gtest/gtest.h>

#include "edit_favorites_fixture.h"

namespace pk::test {
namespace {

using FavoriteFileTest = EditFavoritesTest;

// The expected layout is 4700 bytes of DEVMODE, the name from 4700 with 32 characters and a
// terminator (66 bytes), then the comment from 4766, up to 5280 in all.
TEST_F(FavoriteFileTest, ImageHoldsDevModeNameAndCommentAtTheirOffsetsAndZerosAfterThem) {
  const std::vector<BYTE> dm = DevModeWithCopies(7);
  // A name longer than its field is cut to 32 characters.
  const std::u16string longName(40, u'n');
  const std::vector<uint8_t> bytes = FileOf(dm, longName.c_str(), u"Line one\r\nline two");
  ASSERT_EQ(bytes.size(), 5280u);
  EXPECT_EQ(std::memcmp(bytes.data(), dm.data(), 4700), 0);
  // Joins two bytes, low byte first, so the texts are compared as they lie in the file and not
  // through the struct.
  const auto unit = [&](size_t at) { return static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8); };
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(unit(4700 + 2 * i), u'n') << i;
  // The 40 characters given fill only 64 bytes; the two bytes left before the comment are the
  // terminator and must stay zero.
  for (size_t at = 4700 + 64; at < 4766; ++at) EXPECT_EQ(bytes[at], 0) << at;
  const std::u16string comment = u"Line one\r\nline two";
  for (size_t i = 0; i < comment.size(); ++i) EXPECT_EQ(unit(4766 + 2 * i), comment[i]) << i;
  for (size_t at = 4766 + 2 * comment.size(); at < 5280; ++at) EXPECT_EQ(bytes[at], 0) << at;
}

TEST_F(FavoriteFileTest, WritingOverALongerFileLeavesExactlyTheImage) {
  const std::u16string path = std::u16string(kFolder) + u"\\long.fav";
  // If the write did not cut the file, 3720 of these 0xAB bytes would remain after the image and
  // the size check below would fail.
  ASSERT_TRUE(WriteWhole(path, std::vector<uint8_t>(9000, 0xAB)));
  FavoriteFile image{};
  const std::vector<BYTE> dm = DevModeWithCopies(3);
  ASSERT_EQ(BuildFavoriteFileImage(&image, dm.data(), u"Plan A", u""), 1);
  ASSERT_EQ(WriteFavoriteFile(path.c_str(), &image), 1);
  const std::vector<uint8_t> bytes = ReadWhole(path);
  ASSERT_EQ(bytes.size(), 5280u);
  EXPECT_EQ(std::memcmp(bytes.data(), &image, 5280), 0);
  FavoriteFile read{};
  EXPECT_EQ(ReadFavoriteFile(path.c_str(), &read), 1);
  EXPECT_EQ(CheckFavoriteFileImage(&read, Sheet()->working.devMode, Sheet()->working.settings), 1);
}

// Each case starts from a fresh copy of one good file and makes a single change, so a refusal can
// be traced to that change.
TEST_F(FavoriteFileTest, FilesOfAnotherSizeOrIdentityAreRefused) {
  const std::vector<uint8_t> good = FileOf(DevModeWithCopies(1), u"Plan A", u"");
  const void* current = Sheet()->working.devMode;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int accepted;
  };
  // The ASSERT leaves only the lambda when it fails: the case still runs on, but the test is
  // already marked as failed.
  auto setNumber = [](std::vector<uint8_t>& bytes, WORD id, uint16_t value) {
    ASSERT_EQ(SetSettingValue(id, bytes.data(), nullptr, kSettingTypeUInt16, 2, &value), 0) << id;
  };
  auto setName = [](std::vector<uint8_t>& bytes, const std::u16string& name) {
    // The field is written as it stands: 32 characters need no terminator.
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t at = 0;
    // For a text setting the value handed back is the address of the field inside the buffer, so
    // it holds only while the vector is not resized.
    ASSERT_EQ(GetSettingValue(setting_id::kModelName, bytes.data(), nullptr, &type, &size, &at), 0);
    auto* field = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(at));
    // Clears the old name first. Otherwise "Orvalis PK100 Mono" laid over "Orvalis PK100 Colour"
    // would leave its last two letters and read "Orvalis PK100 Monour".
    std::memset(field, 0, 64);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a full field has no terminator
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), 32) * 2);
  };
  // Only the first case is accepted. The next three have a wrong size and fail when read; the
  // others keep the size, so the check of the contents has to refuse them.
  const std::vector<Case> cases = {
      {"as written", [](std::vector<uint8_t>&) {}, 1},
      {"one byte short", [](std::vector<uint8_t>& b) { b.pop_back(); }, 0},
      {"one byte more", [](std::vector<uint8_t>& b) { b.push_back(0); }, 0},
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, 0},
      {"driver version 0x3203", [&](std::vector<uint8_t>& b) { setNumber(b, setting_id::kDmDriverVersion, 0x3203); },
       0},
      {"private size 0", [&](std::vector<uint8_t>& b) { setNumber(b, setting_id::kDmDriverExtra, 0); }, 0},
      {"spec version 0x400", [&](std::vector<uint8_t>& b) { setNumber(b, setting_id::kDmSpecVersion, 0x400); }, 0},
      {"another model", [&](std::vector<uint8_t>& b) { setName(b, u"Orvalis PK100 Mono"); }, 0},
      {"model name of 32 characters", [&](std::vector<uint8_t>& b) { setName(b, std::u16string(32, u'O')); }, 0},
      {"model name and more", [&](std::vector<uint8_t>& b) { setName(b, u"Orvalis PK100 Colour Plus"); }, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    const std::u16string path = std::u16string(kFolder) + u"\\case.fav";
    ASSERT_TRUE(WriteWhole(path, bytes)) << c.what;
    FavoriteFile image{};
    const int read = ReadFavoriteFile(path.c_str(), &image);
    // The check runs only after a successful read, so a refused file counts as 0 without its image
    // being looked at.
    EXPECT_EQ(read && CheckFavoriteFileImage(&image, current, Sheet()->working.settings), c.accepted) << c.what;
    // The same bytes parsed from memory must give the same answer as the way through the file.
    EXPECT_EQ(ParseFavoriteFile(bytes.data(), bytes.size(), current, Sheet()->working.settings, &image), c.accepted)
        << c.what;
  }
  FavoriteFile image{};
  EXPECT_EQ(ReadFavoriteFile(u"C:\\Favourites\\none.fav", &image), 0);
}

TEST_F(FavoriteFileTest, TextsAreTakenWithinTheirFields) {
  // Both texts are empty here, so the high byte of each unit is zero and writing 'x' to the low
  // bytes alone gives whole u'x' units.
  std::vector<uint8_t> bytes = FileOf(DevModeWithCopies(1), u"", u"");
  // Both fields full to their last unit, without a terminator.
  for (size_t at = 4700; at < 5278; at += 2) bytes[at] = 'x';
  FavoriteFile image{};
  std::memcpy(&image, bytes.data(), sizeof image);
  WCHAR name[kFavoriteFileNameUnits];
  WCHAR comment[kFavoriteFileCommentUnits];
  ReadFavoriteFileTexts(&image, name, comment);
  // The terminator takes the last unit of each output buffer, so the full name gives 32 characters
  // and the full comment 255, the last one being dropped.
  EXPECT_EQ(std::u16string(name), std::u16string(32, u'x'));
  EXPECT_EQ(std::u16string(comment), std::u16string(255, u'x'));
}

}  // namespace
}  // namespace pk::test
