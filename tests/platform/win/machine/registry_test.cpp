// The registry in the machine database: key paths, values, enumeration order,
// size rules, deletion, the read-only machine seam, the seeded logon user and
// sharing between processes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/machine/machine_db.h"
#include "platform/win/machine/machine_root.h"
#include "platform/win/text/name_text.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"

namespace {

// Drives the Windows registry calls and compares their return codes, sizes and stored data with
// what callers rely on. The fixture gives each test a temporary machine root before its body runs,
// so the keys a test expects are those it made itself or those a new root brings. Tests reach the
// stored keys through handles, and some also through a database transaction, a second SQLite
// connection or a forked child, to show that these ways in agree. The small helpers return raw
// error codes, so a test can check a refusal as exactly as a success.
const char16_t kTempFiles[] = u"Software\\Caldrix\\KZ TRD Printer Driver\\TempFile";

// The root is set before each test because several of them use the same paths, such as
// Software\Caldrix, and some expect a key to be absent or newly created.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { pk::seams::UseTemporaryMachineRoot(); }
};

// Hands back the call's own code instead of asserting, since some callers expect
// ERROR_ACCESS_DENIED or ERROR_KEY_DELETED. The data is the four bytes of the local copy, which
// need to last only for the call.
LONG SetDword(HKEY key, const char16_t* name, DWORD v) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// Asks for index 0, 1, 2 and so on until a call fails, and puts that code in *end, which must not
// be null. Any failure stops the walk, so only ERROR_NO_MORE_ITEMS in *end tells a complete list
// from one cut short. The 261 is a count of characters, not bytes.
std::vector<std::u16string> SubKeys(HKEY key, LONG* end) {
  std::vector<std::u16string> out;
  WCHAR name[261];
  for (DWORD i = 0;; ++i) {
    LONG rc = RegEnumKeyW(key, i, name, 261);
    if (rc != ERROR_SUCCESS) {
      *end = rc;
      return out;
    }
    out.push_back(name);
  }
}

TEST_F(RegistryTest, SlashesStayInsideOneKeyName) {
  // Only the backslash separates keys. The part after TempFile, d:/temp/KZP1A2.tmp, is therefore
  // one key name and not three nested ones, as the listing below confirms with a single entry.
  std::u16string path = std::u16string(kTempFiles) + u"\\d:/temp/KZP1A2.tmp";
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, path.c_str(), &key), ERROR_SUCCESS);  // parents made too
  RegCloseKey(key);
  ASSERT_EQ(RegSetValueW(HKEY_LOCAL_MACHINE, path.c_str(), REG_SZ, u"[2026,12/10,14:05:00]", 0), ERROR_SUCCESS);
  HKEY reg;
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, kTempFiles, &reg), ERROR_SUCCESS);
  LONG end = 0;
  EXPECT_EQ(SubKeys(reg, &end), std::vector<std::u16string>{u"d:/temp/KZP1A2.tmp"});
  EXPECT_EQ(end, ERROR_NO_MORE_ITEMS);
  // The subkey's default value holds the text, terminator included.
  HKEY sub;
  ASSERT_EQ(RegOpenKeyW(reg, u"D:/TEMP/kzp1a2.TMP", &sub), ERROR_SUCCESS);
  WCHAR text[64];
  DWORD size = sizeof text, type = 0;
  ASSERT_EQ(RegQueryValueExW(sub, u"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The text has 21 characters, and with its terminator that makes 22 units of two bytes, 44 bytes
  // in all. The size is in bytes, although the length passed when the value was set was 0.
  EXPECT_EQ(size, 22u * 2);
  EXPECT_EQ(std::u16string(text), u"[2026,12/10,14:05:00]");
  RegCloseKey(sub);
  // Deleting by the same name (any case) empties the register again.
  EXPECT_EQ(RegDeleteKeyW(reg, u"d:/temp/kzp1a2.tmp"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(reg, &end).size(), 0u);
  RegCloseKey(reg);
}

// Key and value names are found in any case, ASCII or not; a name that
// differs in more than case is another one.
TEST_F(RegistryTest, NamesAreFoundInAnyCase) {
  struct {
    const char16_t* made;
    const char16_t* asked;
    bool found;
  } cases[] = {
      {u"Software\\Mixed Case", u"SOFTWARE\\mixed case", true},
      {u"Software\\\u00C4rger", u"software\\\u00E4RGER", true},                                          // Latin-1
      {u"Software\\\u03A3\u03B9\u03B3\u03BC\u03B1", u"software\\\u03C3\u0399\u0393\u039C\u0391", true},  // Greek
      {u"Software\\\u0416\u0451", u"SOFTWARE\\\u0436\u0401", true},                                      // Cyrillic
      {u"Software\\Plain", u"Software\\Pla\u00CDn", false},
      {u"Software\\Caf\u00E9", u"Software\\CAFE", false},
  };
  for (const auto& c : cases) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, c.made, &key), ERROR_SUCCESS);
    // "Software\" is nine characters, so made + 9 is the last part of the path. The same spelling
    // thus serves as key name and value name, and asked + 9 below tests the case rule for values
    // too. A new path in the table needs the same nine-character start.
    ASSERT_EQ(SetDword(key, c.made + 9, 7), ERROR_SUCCESS);
    RegCloseKey(key);
    key = nullptr;
    const LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, c.asked, 0, KEY_READ, &key);
    EXPECT_EQ(rc == ERROR_SUCCESS, c.found) << pk::Utf16ToUtf8(c.asked);
    if (rc != ERROR_SUCCESS) continue;
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, c.asked + 9, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);
  }
}

// Keys found once are found again quickly, and every change of the keys
// shows in the next call: a key deleted and made again, a key made in a
// transaction that is undone, and keys renamed or deleted by another
// connection.
TEST_F(RegistryTest, KeyLookUpsFollowEveryChangeOfTheKeys) {
  // Gives three kinds of answer: -1 when the key cannot be opened, 0 when the key is there but V
  // cannot be read, and otherwise the number in V. Values stored by these checks must therefore
  // not be 0, or they would look like a missing value.
  auto value = [](const char16_t* path) -> long long {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD v = 0, size = sizeof v;
    const LONG rc = RegQueryValueExW(key, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? v : 0;
  };
  auto make = [](const char16_t* path, DWORD v) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, u"V", v), ERROR_SUCCESS);
    RegCloseKey(key);
  };
  make(u"Software\\Kept\\Leaf", 1);
  EXPECT_EQ(value(u"Software\\Kept\\Leaf"), 1);
  EXPECT_EQ(value(u"software\\kept\\leaf"), 1);

  // Deleted and made again: the new key, without the old one's value.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Kept\\Leaf"), ERROR_SUCCESS);
  EXPECT_EQ(value(u"Software\\Kept\\Leaf"), -1);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Kept\\Leaf", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // The answer is 0 and not -1 or 1: the key exists again, but the value 1 written before the
  // deletion has not come back with it.
  EXPECT_EQ(value(u"Software\\Kept\\Leaf"), 0);

  // Made inside a transaction that is undone: there while it lasts only,
  // however often it is looked up meanwhile.
  for (const bool registryOnly : {false, true}) {
    // Declared outside the inner block so that the handle outlives the transaction. With no
    // commit, the end of that block undoes the keys while the handle is still open.
    HKEY held = nullptr;
    {
      PkMachineDbTransaction tx(true, registryOnly ? PkMachineDbRows::kRegistry : PkMachineDbRows::kAny);
      ASSERT_TRUE(tx.ok());
      make(u"Software\\Kept\\Undone", 2);
      make(u"Software\\Kept\\Undone\\Deeper", 5);
      EXPECT_EQ(value(u"Software\\Kept\\Undone"), 2);
      EXPECT_EQ(value(u"Software\\Kept\\Undone\\Deeper"), 5);
      EXPECT_EQ(value(u"Software\\Kept\\Leaf"), 0);
      ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kept\\Undone\\Deeper", 0, KEY_READ, &held), ERROR_SUCCESS);
      DWORD size = 0;
      // The read succeeds while the transaction lasts, which shows that the handle was good. The
      // ERROR_KEY_DELETED after the block can then only come from the undoing.
      EXPECT_EQ(RegQueryValueExW(held, u"V", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    }
    // A handle to a key that is gone again says so.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(held, u"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(held);
    EXPECT_EQ(value(u"Software\\Kept\\Undone\\Deeper"), -1);
    EXPECT_EQ(value(u"Software\\Kept\\Undone"), -1);
    EXPECT_EQ(value(u"Software\\Kept\\Leaf"), 0);
  }
  // Made inside one that commits: there after it, found by the ids kept.
  {
    PkMachineDbTransaction tx(true, PkMachineDbRows::kRegistry);
    make(u"Software\\Kept\\Committed\\Deeper", 6);
    EXPECT_EQ(value(u"Software\\Kept\\Committed\\Deeper"), 6);
    // Without this commit the end of the block would undo both Committed and Deeper, as in the
    // loop above.
    EXPECT_TRUE(tx.commit());
  }
  EXPECT_EQ(value(u"Software\\Kept\\Committed\\Deeper"), 6);
  make(u"Software\\Kept\\Undone", 3);
  EXPECT_EQ(value(u"Software\\Kept\\Undone"), 3);
  // Making Undone anew must not bring back the subkey it had inside the undone transactions, even
  // though that path was looked up successfully there.
  EXPECT_EQ(value(u"Software\\Kept\\Undone\\Deeper"), -1);

  // Another connection, as another process would change the keys.
  auto other = [](const char* sql) {
    // Opens the database file directly, so the change passes through none of the registry calls
    // and this process has to notice it by itself. The busy timeout lets the statement wait up to
    // ten seconds for a lock instead of failing at once.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((PkMachineRoot() + "/machine.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(db);
  };
  // Changes name and fold together: fold holds the upper-case form, here MOVED for Moved. The
  // value 3 is still found under the new name, so values stay with the key and do not depend on
  // what it is called.
  other("UPDATE reg_keys SET name = 'Moved', fold = 'MOVED' WHERE fold = 'UNDONE'");
  EXPECT_EQ(value(u"Software\\Kept\\Undone"), -1);
  EXPECT_EQ(value(u"Software\\Kept\\Moved"), 3);
  other("DELETE FROM reg_keys WHERE fold = 'MOVED'");
  EXPECT_EQ(value(u"Software\\Kept\\Moved"), -1);
}

TEST_F(RegistryTest, ValuesAndTheirSizeRules) {
  HKEY key;
  DWORD disposition = 0;
  // The path ends in a backslash, which adds no empty key name: the later call without it, in
  // another case, reports REG_OPENED_EXISTING_KEY.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Caldrix\\Printer\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  BYTE sixteen[16];
  for (int i = 0; i < 16; ++i) sixteen[i] = static_cast<BYTE>(i * 3);
  ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, sixteen, 16), ERROR_SUCCESS);

  BYTE four[4] = {};
  // The size goes in as the room in the buffer and comes out as the length of the data. Here 4
  // goes in and 16 comes out with ERROR_MORE_DATA, so a caller can allocate and ask again; it must
  // be set anew before each read.
  DWORD size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"blob", nullptr, &type, four, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 16u);
  size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, nullptr, &size), ERROR_SUCCESS);  // size query
  EXPECT_EQ(size, 16u);
  BYTE back[16];
  size = 16;
  EXPECT_EQ(RegQueryValueExW(key, u"BLOB", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(std::memcmp(back, sixteen, 16), 0);
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, back, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, u"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, u"Blob"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, back, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);

  // A second open finds the existing key; a missing one is 2.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\caldrix\\PRINTER", 0, nullptr, 0, KEY_READ, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(SetDword(key, u"X", 1), ERROR_ACCESS_DENIED);  // opened for reading only
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // The open just above failed and the handle held before it was already closed, so there is
  // nothing left to close.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, EnumerationKeepsCreationOrder) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Order", &key), ERROR_SUCCESS);
  // Sorted by name these would come as Alpha, mid, zeta, so the expected order zeta, Alpha, mid
  // can only be the order of creation.
  const char16_t* names[] = {u"zeta", u"Alpha", u"mid"};
  for (const char16_t* n : names) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyW(key, n, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_EQ(SetDword(key, n, 1), ERROR_SUCCESS);
  }
  // Writing under ZETA changes the existing value zeta: the data becomes 2 and the newer spelling
  // is kept, but it stays first and no fourth value appears.
  ASSERT_EQ(SetDword(key, u"ZETA", 2), ERROR_SUCCESS);  // an update keeps its place
  LONG end = 0;
  EXPECT_EQ(SubKeys(key, &end), (std::vector<std::u16string>{u"zeta", u"Alpha", u"mid"}));
  std::vector<std::u16string> values;
  WCHAR name[32];
  DWORD len = 32, type = 0, data = 0, size = 4;
  // Both len and size are overwritten by the call and must be reset on each step. Otherwise len
  // would be 4 after "zeta", too short for "Alpha" with its terminator, and the loop would end
  // early.
  for (DWORD i = 0;
       RegEnumValueW(key, i, name, &len, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS;
       ++i, len = 32, size = 4)
    values.push_back(std::u16string(name) + (data == 2 ? u"=2" : u""));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"ZETA=2", u"Alpha", u"mid"}));

  // A name too long for the buffer answers 234 and the walk goes on.
  len = 3;
  EXPECT_EQ(RegEnumValueW(key, 1, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  len = 3;
  EXPECT_EQ(RegEnumValueW(key, 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // The room must include the terminator, but the length returned leaves it out: "mid" fails with
  // 3, fits in 4 and reports 3.
  len = 4;
  EXPECT_EQ(RegEnumValueW(key, 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(RegEnumValueW(key, 3, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumKeyW(key, 1, name, 5), ERROR_MORE_DATA);  // "Alpha" needs 6

  DWORD subKeys = 0, maxSub = 0, valueCount = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &valueCount, &maxName,
                             &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  // The longest name is counted in characters without the terminator, 5 for "Alpha", so a caller
  // must add one for its buffer. The longest data below is in bytes, 4 for a DWORD.
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(valueCount, 3u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 4u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingKeys) {
  HKEY key, child;
  // The child handle is kept open across the deletion below, to show that it then refuses reads
  // and writes but can, and must, still be closed.
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"Software\\Caldrix\\Parent\\Child", &child), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"software\\caldrix", &key), ERROR_SUCCESS);  // any case
  EXPECT_EQ(RegDeleteKeyW(key, u"Parent"), ERROR_ACCESS_DENIED);                          // has a subkey
  EXPECT_EQ(RegDeleteKeyW(key, u"Parent\\Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key, u"Parent\\Child"), ERROR_FILE_NOT_FOUND);
  // The deleted key's handle answers 1018.
  EXPECT_EQ(SetDword(child, u"v", 1), ERROR_KEY_DELETED);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(child, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key, u"Parent"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);  // a root stays
  RegCloseKey(key);
}

TEST_F(RegistryTest, ReadOnlyMachineRefusesWrites) {
  HKEY soft;
  // Opened with full access before the switch, and proved able to write by the next two calls. The
  // refusal that follows therefore comes from a check made at the write, not from the handle's
  // rights.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_ALL_ACCESS, &soft), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(soft, u"WriteCheck", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(soft, u"WriteCheck"), ERROR_SUCCESS);
  pk::seams::SetMachineRegistryReadOnly(true);
  EXPECT_EQ(SetDword(soft, u"WriteCheck", 1), ERROR_ACCESS_DENIED);
  HKEY k;
  EXPECT_EQ(RegCreateKeyW(soft, u"NewKey", &k), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Fine", &k), ERROR_SUCCESS);  // the user's own
  RegCloseKey(k);
  DWORD size = 0;
  // Reading still works on the read-only machine. ERROR_FILE_NOT_FOUND, and not
  // ERROR_ACCESS_DENIED, also shows that the refused write stored nothing.
  EXPECT_EQ(RegQueryValueExW(soft, u"WriteCheck", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(soft);
}

TEST_F(RegistryTest, FreshRootSeedsTheLogonUser) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  WCHAR name[128];
  DWORD size = sizeof name, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // More than two bytes means more than a lone terminator, so the seeded name is not empty.
  EXPECT_GT(size, 2u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ASecondProcessSharesItAndACrashLosesNothing) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"Software\\Shared", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"Value", 0x1234), ERROR_SUCCESS);
  RegCloseKey(key);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child reads the parent's value, answers with a value of its own and
    // dies at once: what a call reported as done survives the crash.
    HKEY k;
    DWORD v = 0, size = 4;
    // The child cannot report a failure through an exit code, since it kills itself. It writes
    // FromChild only after reading 0x1234, so a failed read shows in the parent as a missing
    // value.
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\SHARED", &k) == ERROR_SUCCESS &&
        RegQueryValueExW(k, u"value", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS &&
        v == 0x1234)
      SetDword(k, u"FromChild", 7);
    // SIGKILL lets no destructor or exit handler run, so the value must already be stored when
    // SetDword returns. The _exit is reached only if the kill fails, and WIFSIGNALED in the parent
    // then reports it.
    kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"Software\\Shared", &key), ERROR_SUCCESS);
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"FromChild", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 7u);
  RegCloseKey(key);
}

}  // namespace

namespace {

TEST_F(RegistryTest, CurrentUserFollowsTheUserName) {
  DWORD value = 0, size = 4;
  HKEY key;
  // HKEY_CURRENT_USER is the same constant throughout, yet it leads to different keys once the
  // user name changes, so the name is looked at again after each switch.
  pk::seams::SetUserName(u"Alice");
  EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"Software\\Caldrix", &key), ERROR_FILE_NOT_FOUND);  // nothing yet
  EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"Seen", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Caldrix", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"Seen", 1), ERROR_SUCCESS);
  RegCloseKey(key);
  pk::seams::SetUserName(u"Bob");
  EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"Software\\Caldrix", &key), ERROR_FILE_NOT_FOUND);
  // The first user's name in lower case reaches the keys made under the capitalised one: user
  // names, like key names, are matched in any case.
  pk::seams::SetUserName(u"alice");
  ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"Software\\Caldrix", &key), ERROR_SUCCESS);
  size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"Seen", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  RegCloseKey(key);
}

}  // namespace
