// The in-memory registry against the behaviour the Windows documentation
// states for RegOpenKeyEx, RegCreateKeyEx, RegQueryValueEx, RegSetValueEx,
// RegEnumKeyEx, RegDeleteKey, RegDeleteValue and RegCloseKey, and its test
// helpers (fault injection, handle accounting, dumps and the text form).
#include "sim/MemoryRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/RegText.h"
#include "sim/SystemFixtures.h"

namespace fwu {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in fwu itself; inside
// the unnamed namespace below it would not be found, and failures would show the flavour in a less
// readable form.
void PrintTo(RegistryFlavour flavour, std::ostream* out) {
  *out << (flavour == RegistryFlavour::Nt ? "Nt" : "Win9x");
}

namespace {

// The bytes are taken as they are and no zero is added. Bytes("abcd") gives 4 bytes, while a
// terminated value needs the length spelled out: std::string("abc", 4) carries its zero along.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Every TEST_P runs once as Nt and once as Win9x, each time with a new, separate registry. Where
// the flavours differ, the test picks the expected result through IsNt.
class MemoryRegistryTest : public ::testing::TestWithParam<RegistryFlavour> {
 protected:
  MemoryRegistryTest() : reg_(GetParam()) {}

  // Opens a key that the test needs and reports a failure with its path. EXPECT is used because
  // ASSERT does not compile in a function that returns a value, so the test goes on after a
  // failure. The caller has to close the handle where it checks the handle count.
  KeyHandle Open(KeyHandle root, const char* path, std::uint32_t access = reg::kKeyAllAccess) {
    KeyHandle key = KeyHandle::Null;
    EXPECT_EQ(reg_.OpenKeyEx(root, path, access, &key), err::kSuccess) << path;
    return key;
  }
  bool IsNt() const { return GetParam() == RegistryFlavour::Nt; }

  MemoryRegistry reg_;
};

INSTANTIATE_TEST_SUITE_P(Flavours, MemoryRegistryTest,
                         ::testing::Values(RegistryFlavour::Nt, RegistryFlavour::Win9x),
                         [](const auto& info) {
                           // The text becomes part of the test's name, so it must be unique and
                           // may hold only letters, digits and underscores.
                           return info.param == RegistryFlavour::Nt ? "Nt" : "Win9x";
                         });

TEST_P(MemoryRegistryTest, PredefinedRootsDependOnTheFlavour) {
  KeyHandle key = KeyHandle::Null;
  // An empty path and, below, a null path both open the root itself.
  EXPECT_EQ(reg_.OpenKeyEx(kHkeyCurrentUser, "", reg::kKeyRead, &key), err::kSuccess);
  reg_.CloseKey(key);
  EXPECT_EQ(reg_.OpenKeyEx(kHkeyLocalMachine, nullptr, reg::kKeyRead, &key), err::kSuccess);
  reg_.CloseKey(key);
  long dynData = reg_.CreateKeyEx(kHkeyDynData, "Config Manager", nullptr, 0, reg::kKeyAllAccess,
                                  nullptr, &key, nullptr);
  // HKEY_DYN_DATA exists on Win9x only. On Nt the root is not a valid handle, which is a different
  // error from a missing key.
  EXPECT_EQ(dynData, IsNt() ? err::kInvalidHandle : err::kSuccess);
  reg_.CloseKey(key);
  // This value was never handed out as a handle. The failed call also has to set the output to
  // null, so that no stale handle from the calls before remains in it.
  EXPECT_EQ(reg_.OpenKeyEx(static_cast<KeyHandle>(0x1234u), "X", reg::kKeyRead, &key),
            err::kInvalidHandle);
  EXPECT_EQ(key, KeyHandle::Null);
  // The roots are not counted and closing them does nothing.
  EXPECT_EQ(reg_.CloseKey(kHkeyLocalMachine), err::kSuccess);
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
}

TEST_P(MemoryRegistryTest, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  reg_.PutKey(kHkeyCurrentUser, "Software\\Vantrix_ODD");
  // The other case and the trailing backslash still lead to the same key.
  KeyHandle key = Open(kHkeyCurrentUser, "SOFTWARE\\vantrix_odd\\");
  std::uint32_t disposition = 0;
  KeyHandle again = KeyHandle::Null;
  ASSERT_EQ(reg_.CreateKeyEx(kHkeyCurrentUser, "software\\VANTRIX_ODD", nullptr, 0,
                             reg::kKeyAllAccess, nullptr, &again, &disposition),
            err::kSuccess);
  EXPECT_EQ(disposition, reg::kOpenedExistingKey);
  const std::uint8_t one[] = {1, 0, 0, 0};
  ASSERT_EQ(reg_.SetValueEx(key, "Changed", reg::kRegDword, one, 4), err::kSuccess);
  // Both handles stand for one key, and the second name differs only in case, so this overwrites
  // the value instead of adding one. The dump below shows a single value under its first spelling.
  ASSERT_EQ(reg_.SetValueEx(again, "CHANGED", reg::kRegDword, one, 4), err::kSuccess);
  EXPECT_EQ(reg_.SubKeyNames(kHkeyCurrentUser, "software"), std::vector<std::string>{"Vantrix_ODD"});
  EXPECT_EQ(reg_.Dump(kHkeyCurrentUser, "Software\\Vantrix_ODD"),
            "[HKEY_CURRENT_USER\\Software\\Vantrix_ODD]\n\"Changed\"=dword:00000001\n\n");
  reg_.CloseKey(key);
  reg_.CloseKey(again);
}

TEST_P(MemoryRegistryTest, CreateMakesEveryMissingKeyAndReportsTheDisposition) {
  KeyHandle key = KeyHandle::Null;
  std::uint32_t disposition = 0;
  // A, A\B and A\B\C are all missing, and one call creates the three. The single disposition
  // describes the last key of the path.
  ASSERT_EQ(reg_.CreateKeyEx(kHkeyCurrentUser, "A\\B\\C", nullptr, 0, reg::kKeyAllAccess, nullptr,
                             &key, &disposition),
            err::kSuccess);
  EXPECT_EQ(disposition, reg::kCreatedNewKey);
  EXPECT_TRUE(reg_.KeyExists(kHkeyCurrentUser, "A\\B"));
  EXPECT_TRUE(reg_.KeyExists(kHkeyCurrentUser, "a\\b\\c"));
  reg_.CloseKey(key);
  KeyHandle missing = KeyHandle::Null;
  // A exists and X does not. Opening never creates a key, and the output handle is null after the
  // failure.
  EXPECT_EQ(reg_.OpenKeyEx(kHkeyCurrentUser, "A\\X", reg::kKeyRead, &missing), err::kFileNotFound);
  EXPECT_EQ(missing, KeyHandle::Null);
}

TEST_P(MemoryRegistryTest, QueryValueFollowsTheDocumentedBufferRules) {
  // The stored length of 4 includes the terminating zero, and the sizes expected below count it.
  reg_.PutValue(kHkeyLocalMachine, "K", "Text", reg::kRegSz, Bytes(std::string("abc", 4)));
  reg_.PutValue(kHkeyLocalMachine, "K", "Raw", reg::kRegSz, Bytes("abcd"));  // stored unterminated
  KeyHandle key = Open(kHkeyLocalMachine, "K", reg::kKeyRead);
  using namespace std::string_literals;
  struct Case {
    const char* name;
    bool withData;
    std::uint32_t bufferSize;
    long result;
    std::uint32_t sizeOut;
    std::string contents;  // the expected start of the buffer
  };
  // The size is read as the room in the buffer and written back as the length of the value: 16
  // becomes 4. If the buffer is too small it reports the size needed, and for a missing value it
  // stays as it was.
  const Case cases[] = {
      {"Text", false, 0, err::kSuccess, 4, ""},              // data null: the size only
      {"Text", true, 4, err::kSuccess, 4, "abc\0"s},         // an exact fit
      {"Text", true, 3, err::kMoreData, 4, "zzzz"},          // too small: needed size, buffer untouched
      {"Raw", true, 16, err::kSuccess, 4, "abcdzzzz"},       // as stored, no zero added
      {"Missing", true, 16, err::kFileNotFound, 16, "zzzz"},
      {"text", true, 16, err::kSuccess, 4, "abc\0"s},        // names ignore case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(c.bufferSize));
    char buffer[16];
    // The fill shows which bytes were written. For Raw the buffer must read "abcdzzzz", which
    // proves that nothing was added behind the four stored bytes.
    std::memset(buffer, 'z', sizeof buffer);
    std::uint32_t type = 99;
    std::uint32_t size = c.bufferSize;
    long result = reg_.QueryValueEx(key, c.name, &type,
                                    c.withData ? reinterpret_cast<std::uint8_t*>(buffer) : nullptr,
                                    &size);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(size, c.sizeOut);
    // The type is reported even if the data does not fit. Only a missing value leaves the caller's
    // 99 in place.
    EXPECT_EQ(type, result == err::kFileNotFound ? 99u : reg::kRegSz);
    EXPECT_EQ(std::string(buffer, c.contents.size()), c.withData ? c.contents : std::string());
  }
  std::uint8_t data[4];
  // A buffer without a size gives the call no limit to write within, so it is refused.
  EXPECT_EQ(reg_.QueryValueEx(key, "Text", nullptr, data, nullptr), err::kInvalidParameter);
  reg_.CloseKey(key);
}

// A null name and an empty name mean the same value: it is set through one, queried through the
// other, and once deleted by null it is also gone for "".
TEST_P(MemoryRegistryTest, DefaultValueIsTheEmptyName) {
  KeyHandle key = Open(kHkeyLocalMachine, "");
  const std::uint8_t text[] = "x";
  ASSERT_EQ(reg_.SetValueEx(key, nullptr, reg::kRegSz, text, 2), err::kSuccess);
  std::uint32_t size = 0;
  EXPECT_EQ(reg_.QueryValueEx(key, "", nullptr, nullptr, &size), err::kSuccess);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(reg_.DeleteValue(key, nullptr), err::kSuccess);
  EXPECT_EQ(reg_.DeleteValue(key, ""), err::kFileNotFound);
  reg_.CloseKey(key);
}

TEST_P(MemoryRegistryTest, EnumerationIsSortedWithoutCaseAndEndsWithNoMoreItems) {
  // The names are put in out of order. They compare character by character and not as numbers: a
  // space sorts before the digits, so "  2" comes before " 10", and both come before "1000".
  for (const char* name : {"b", " 10", "A", "  2", "c", "  1", "1000"}) {
    reg_.PutKey(kHkeyCurrentUser, std::string("Change\\") + name);
  }
  KeyHandle key = Open(kHkeyCurrentUser, "Change", reg::kKeyRead);
  std::vector<std::string> names;
  long result = err::kSuccess;
  for (std::uint32_t i = 0;; ++i) {
    char name[512];
    // The size has to be set anew in each round, because the call replaces it with the length of
    // the name it returned.
    std::uint32_t size = sizeof name;
    result = reg_.EnumKeyEx(key, i, name, &size);
    // Any error ends the loop, and the result is checked afterwards, so another error than the end
    // of the list is not mistaken for it.
    if (result != err::kSuccess) break;
    EXPECT_EQ(size, std::strlen(name));
    names.push_back(name);
  }
  EXPECT_EQ(result, err::kNoMoreItems);
  EXPECT_EQ(names, (std::vector<std::string>{"  1", "  2", " 10", "1000", "A", "b", "c"}));
  reg_.CloseKey(key);
}

TEST_P(MemoryRegistryTest, EnumerationWithTooSmallANameBufferCopiesNothing) {
  reg_.PutKey(kHkeyCurrentUser, "P\\abcd");
  KeyHandle key = Open(kHkeyCurrentUser, "P", reg::kKeyRead);
  char name[8] = "zzzzzzz";
  // On input the size counts the terminating zero, on output it does not: "abcd" needs 5 and
  // reports 4. Unlike QueryValueEx, a failed call does not report the size needed and leaves the 4
  // that was passed in.
  std::uint32_t size = 4;  // room for "abc" and the zero only
  EXPECT_EQ(reg_.EnumKeyEx(key, 0, name, &size), err::kMoreData);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(name, "zzzzzzz");
  size = 5;
  EXPECT_EQ(reg_.EnumKeyEx(key, 0, name, &size), err::kSuccess);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(name, "abcd");
  reg_.CloseKey(key);
}

TEST_P(MemoryRegistryTest, DeleteKeyWithSubkeysDependsOnTheFlavour) {
  reg_.PutDword(kHkeyLocalMachine, "Software\\Victim\\Child\\Grandchild", "v", 1);
  reg_.PutKey(kHkeyLocalMachine, "Software\\Other");
  KeyHandle software = Open(kHkeyLocalMachine, "Software", reg::kKeyRead);
  // Victim has a subkey. Nt refuses to delete such a key and leaves the tree whole, while Win9x
  // deletes it with everything below.
  long result = reg_.DeleteKey(software, "Victim");
  if (IsNt()) {
    EXPECT_EQ(result, err::kAccessDenied);
    EXPECT_TRUE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim\\Child\\Grandchild"));
  } else {
    EXPECT_EQ(result, err::kSuccess);
    EXPECT_FALSE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim"));
  }
  EXPECT_TRUE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Other"));
  EXPECT_EQ(reg_.DeleteKey(software, "Other"), err::kSuccess);  // the handle's access does not matter
  // The second deletion finds nothing. A null name is an error of its own, since it would
  // otherwise mean the key of the handle.
  EXPECT_EQ(reg_.DeleteKey(software, "Other"), err::kFileNotFound);
  EXPECT_EQ(reg_.DeleteKey(software, nullptr), err::kInvalidParameter);
  reg_.CloseKey(software);
}

TEST_P(MemoryRegistryTest, HandlesOfDeletedKeysAnswerKeyDeleted) {
  reg_.PutDword(kHkeyLocalMachine, "Parent\\Gone\\Below", "v", 1);
  KeyHandle gone = Open(kHkeyLocalMachine, "Parent\\Gone");
  KeyHandle below = Open(kHkeyLocalMachine, "Parent\\Gone\\Below");
  KeyHandle parent = Open(kHkeyLocalMachine, "Parent");
  // Nt deletes only keys without subkeys, so Below has to go first. On Win9x the deletion of Gone
  // takes Below along. Either way both handles then belong to deleted keys.
  if (IsNt()) {
    ASSERT_EQ(reg_.DeleteKey(gone, "Below"), err::kSuccess);
  }
  ASSERT_EQ(reg_.DeleteKey(parent, "Gone"), err::kSuccess);
  std::uint32_t size = 0;
  EXPECT_EQ(reg_.QueryValueEx(below, "v", nullptr, nullptr, &size), err::kKeyDeleted);
  const std::uint8_t byte = 0;
  EXPECT_EQ(reg_.SetValueEx(gone, "w", reg::kRegBinary, &byte, 1), err::kKeyDeleted);
  KeyHandle child = KeyHandle::Null;
  EXPECT_EQ(reg_.CreateKeyEx(gone, "New", nullptr, 0, reg::kKeyAllAccess, nullptr, &child, nullptr),
            err::kKeyDeleted);
  // A new key of the same name is a different key.
  reg_.PutKey(kHkeyLocalMachine, "Parent\\Gone");
  // A handle stays tied to the key it was opened on and not to the path, so it does not come back
  // to life with the new key.
  EXPECT_EQ(reg_.SetValueEx(gone, "w", reg::kRegBinary, &byte, 1), err::kKeyDeleted);
  // Handles of deleted keys still have to be closed and can be closed normally. Only the second
  // close of one handle is an error.
  EXPECT_EQ(reg_.CloseKey(gone), err::kSuccess);
  EXPECT_EQ(reg_.CloseKey(below), err::kSuccess);
  EXPECT_EQ(reg_.CloseKey(parent), err::kSuccess);
  EXPECT_EQ(reg_.CloseKey(parent), err::kInvalidHandle);
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
}

TEST_P(MemoryRegistryTest, AccessMasksAreHonouredOnNtOnly) {
  reg_.PutDword(kHkeyLocalMachine, "K\\Sub", "v", 7);
  KeyHandle readOnly = Open(kHkeyLocalMachine, "K", reg::kKeyRead);
  KeyHandle writeOnly = Open(kHkeyLocalMachine, "K\\Sub", reg::kKeySetValue);
  const std::uint8_t byte = 0;
  // Win9x ignores the access mask, so calls that Nt denies go through there and do change the
  // registry. The later steps depend on that.
  long expectDenied = IsNt() ? err::kAccessDenied : err::kSuccess;
  EXPECT_EQ(reg_.SetValueEx(readOnly, "w", reg::kRegBinary, &byte, 1), expectDenied);
  KeyHandle created = KeyHandle::Null;
  EXPECT_EQ(reg_.CreateKeyEx(readOnly, "New", nullptr, 0, reg::kKeyAllAccess, nullptr, &created,
                             nullptr),
            expectDenied);
  // On Win9x this closes the key that was just created. On Nt nothing was opened, so the result is
  // not checked.
  reg_.CloseKey(created);
  std::uint32_t size = 0;
  EXPECT_EQ(reg_.QueryValueEx(writeOnly, "v", nullptr, nullptr, &size), expectDenied);
  char name[16];
  std::uint32_t nameSize = sizeof name;
  // K\Sub has no subkeys, so the call that is allowed on Win9x ends at once with no more items.
  EXPECT_EQ(reg_.EnumKeyEx(writeOnly, 0, name, &nameSize),
            IsNt() ? err::kAccessDenied : err::kNoMoreItems);
  // On Win9x this removes the value written above. On Nt that value was never written, yet the
  // answer is access denied and not file not found: the access check comes first.
  EXPECT_EQ(reg_.DeleteValue(readOnly, "w"), IsNt() ? err::kAccessDenied : err::kSuccess);
  nameSize = sizeof name;
  EXPECT_EQ(reg_.EnumKeyEx(readOnly, 0, name, &nameSize), err::kSuccess);
  EXPECT_EQ(reg_.SetValueEx(writeOnly, "v", reg::kRegBinary, &byte, 1), err::kSuccess);
  reg_.CloseKey(readOnly);
  reg_.CloseKey(writeOnly);
}

TEST_P(MemoryRegistryTest, OpenHandlesAreAccountedFor) {
  reg_.PutKey(kHkeyCurrentUser, "A\\B");
  KeyHandle a = Open(kHkeyCurrentUser, "A");
  // The path is relative to an open handle. The descriptions below still show the full path from
  // the root, with the spelling the key was created with.
  KeyHandle b = Open(a, "b");
  EXPECT_NE(a, b);
  EXPECT_EQ(reg_.OpenHandleCount(), 2u);
  EXPECT_EQ(reg_.OpenHandleDescriptions(),
            (std::vector<std::string>{"HKEY_CURRENT_USER\\A", "HKEY_CURRENT_USER\\A\\B"}));
  EXPECT_EQ(reg_.CloseKey(a), err::kSuccess);
  EXPECT_EQ(reg_.OpenHandleCount(), 1u);
  // All handles vanish without being closed one by one, so a later close of b meets an unknown
  // handle.
  reg_.DropAllHandles();
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
  EXPECT_EQ(reg_.CloseKey(b), err::kInvalidHandle);
}

TEST_P(MemoryRegistryTest, NthCallFaultsFailOnceOrFromThenOn) {
  reg_.PutDword(kHkeyCurrentUser, "K", "v", 1);
  KeyHandle key = Open(kHkeyCurrentUser, "K");
  std::uint32_t size = 0;
  // Without the sticky flag only the second call fails, and the third works again.
  reg_.FailNthCall(RegCall::QueryValueEx, 2, err::kNotEnoughMemory);
  EXPECT_EQ(reg_.QueryValueEx(key, "v", nullptr, nullptr, &size), err::kSuccess);
  EXPECT_EQ(reg_.QueryValueEx(key, "v", nullptr, nullptr, &size), err::kNotEnoughMemory);
  EXPECT_EQ(reg_.QueryValueEx(key, "v", nullptr, nullptr, &size), err::kSuccess);

  const std::uint8_t byte = 5;
  // AnyWrite counts the calls that change the registry, whatever their kind. From the second one
  // on all of them fail, so the deletion fails as well.
  reg_.FailNthCall(RegCall::AnyWrite, 2, err::kAccessDenied, /*sticky=*/true);
  KeyHandle opened = KeyHandle::Null;
  // Opening an existing key through CreateKeyEx is not a write.
  ASSERT_EQ(reg_.CreateKeyEx(kHkeyCurrentUser, "K", nullptr, 0, reg::kKeyAllAccess, nullptr,
                             &opened, nullptr),
            err::kSuccess);
  EXPECT_EQ(reg_.SetValueEx(key, "a", reg::kRegBinary, &byte, 1), err::kSuccess);
  EXPECT_EQ(reg_.SetValueEx(key, "b", reg::kRegBinary, &byte, 1), err::kAccessDenied);
  KeyHandle created = KeyHandle::Null;
  EXPECT_EQ(reg_.CreateKeyEx(key, "New", nullptr, 0, reg::kKeyAllAccess, nullptr, &created,
                             nullptr),
            err::kAccessDenied);
  EXPECT_EQ(created, KeyHandle::Null);
  EXPECT_EQ(reg_.DeleteValue(key, "a"), err::kAccessDenied);
  // A call that fails by injection must not have any effect, so neither the value nor the key
  // exists.
  EXPECT_FALSE(reg_.GetValue(kHkeyCurrentUser, "K", "b").has_value());
  EXPECT_FALSE(reg_.KeyExists(kHkeyCurrentUser, "K\\New"));
  // The four are the writes of a and b, the creation of New and the deletion of a. Failed calls
  // count, and opening K does not.
  EXPECT_EQ(reg_.CallCount(RegCall::AnyWrite), 4u);
  reg_.ClearFaults();
  // This succeeds because the failed deletion above left the value in place.
  EXPECT_EQ(reg_.DeleteValue(key, "a"), err::kSuccess);
  reg_.CloseKey(opened);
  reg_.CloseKey(key);
}

TEST_P(MemoryRegistryTest, PathFaultsCoverTheKeyAndEverythingBelow) {
  reg_.PutDword(kHkeyLocalMachine, "SYSTEM\\Services\\Cdrom\\Enum", "v", 1);
  reg_.PutDword(kHkeyLocalMachine, "SYSTEM\\Services\\CdromX", "v", 1);
  // The fault's path ignores case, like any other path, and is set for OpenKeyEx alone.
  reg_.FailOnPath(RegCall::OpenKeyEx, kHkeyLocalMachine, "system\\services\\cdrom",
                  err::kAccessDenied);
  KeyHandle key = KeyHandle::Null;
  EXPECT_EQ(reg_.OpenKeyEx(kHkeyLocalMachine, "SYSTEM\\Services\\Cdrom", reg::kKeyRead, &key),
            err::kAccessDenied);
  EXPECT_EQ(reg_.OpenKeyEx(kHkeyLocalMachine, "SYSTEM\\Services\\Cdrom\\Enum", reg::kKeyRead, &key),
            err::kAccessDenied);
  KeyHandle services = Open(kHkeyLocalMachine, "SYSTEM\\Services");
  // The fault applies to the full path of the key, so it also catches an open relative to the
  // parent, which itself is not covered.
  EXPECT_EQ(reg_.OpenKeyEx(services, "Cdrom", reg::kKeyRead, &key), err::kAccessDenied);
  // The path is matched by whole key names: CdromX begins with the same letters but does not lie
  // below Cdrom.
  EXPECT_EQ(reg_.OpenKeyEx(services, "CdromX", reg::kKeyRead, &key), err::kSuccess);
  reg_.CloseKey(key);
  EXPECT_EQ(reg_.OpenKeyEx(kHkeyCurrentUser, "SYSTEM\\Services\\Cdrom", reg::kKeyRead, &key),
            err::kFileNotFound);  // another root
  reg_.CloseKey(services);
}

TEST_P(MemoryRegistryTest, DumpShowsExactBytesAndSeedsAnEqualRegistry) {
  reg_.PutString(kHkeyLocalMachine, "K", "Text", "C:\\Path \"quoted\"");
  // The readable forms are used only for data they can express exactly. A string without its zero
  // is dumped as hex(1), and a DWORD of one byte as hex(4), so the exact bytes survive the way
  // through the text.
  reg_.PutValue(kHkeyLocalMachine, "K", "Raw", reg::kRegSz, Bytes("ab"));
  reg_.PutValue(kHkeyLocalMachine, "K", "Flag", reg::kRegBinary, {0x01, 0x00});
  reg_.PutValue(kHkeyLocalMachine, "K", "Short", reg::kRegDword, {0x01});
  // The empty name is the default value. It is written as @ and sorts before the named values.
  reg_.PutValue(kHkeyLocalMachine, "K", "", reg::kRegMultiSz, {'a', 0, 0});
  reg_.PutDword(kHkeyLocalMachine, "K\\Sub", "Number", 0x2010);
  const std::string expected =
      "[HKEY_LOCAL_MACHINE\\K]\n"
      "@=hex(7):61,00,00\n"
      "\"Flag\"=hex:01,00\n"
      "\"Raw\"=hex(1):61,62\n"
      "\"Short\"=hex(4):01\n"
      "\"Text\"=\"C:\\\\Path \\\"quoted\\\"\"\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\K\\Sub]\n"
      "\"Number\"=dword:00002010\n"
      "\n";
  EXPECT_EQ(reg_.Dump(kHkeyLocalMachine, "K"), expected);
  MemoryRegistry copy(GetParam());
  std::string error;
  // The copy is built from the text alone, so equal dumps show that the text form loses nothing
  // the dump can show.
  ASSERT_TRUE(ApplyRegText(copy, reg_.DumpAll(), &error)) << error;
  EXPECT_EQ(copy.DumpAll(), reg_.DumpAll());
  EXPECT_EQ(copy.OpenHandleCount(), 0u);
}

TEST_P(MemoryRegistryTest, SystemFixturesSeedAndDumpBackTheSame) {
  // Each flavour gets its own two fixtures, since their contents have to fit the roots and hives
  // of that flavour.
  const SystemFixture fixtures[] = {IsNt() ? SystemFixture::Nt : SystemFixture::Win9x,
                                    IsNt() ? SystemFixture::NtSafe : SystemFixture::Win9xSafe};
  for (SystemFixture fixture : fixtures) {
    SCOPED_TRACE(static_cast<int>(fixture));
    MemoryRegistry first(GetParam());
    ASSERT_TRUE(SeedSystemFixture(first, fixture));
    MemoryRegistry second(GetParam());
    ASSERT_TRUE(ApplyRegText(second, first.DumpAll()));
    EXPECT_EQ(second.DumpAll(), first.DumpAll());
    EXPECT_EQ(first.OpenHandleCount(), 0u);
  }
}

TEST(RegTextTest, MalformedLinesAreReportedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"\"v\"=dword:1", "line 1: a value outside a key"},
      {"[HKLM\\K]\n\"v\"=dword:123456789", "line 2: cannot read the value data"},
      {"[HKLM\\K]\n\"v\"=hex:01,", "line 2: cannot read the value data"},
      {"[HKLM\\K]\n\"v\"=hex:1ff", "line 2: cannot read the value data"},
      {"[HKLM\\K]\n\"v\"=\"open", "line 2: cannot read the value data"},
      {"[HKLM\\K]\nv=1", "line 2: expected a quoted value name or @"},
      {"[HKLM\\K\n", "line 1: a key line must end in ]"},
      {"; c\n[HKEY_USERS\\K]", "line 2: unknown root HKEY_USERS"},
      {"[HKEY_DYN_DATA\\K]", "line 1: cannot create the key, error 6"},  // none on NT
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each text gets an empty Nt registry, so no key from an earlier case can play a part, and
    // HKEY_DYN_DATA cannot be created.
    MemoryRegistry reg(RegistryFlavour::Nt);
    std::string error;
    EXPECT_FALSE(ApplyRegText(reg, c.text, &error));
    EXPECT_EQ(error, c.error);
    // An error in the middle of a key must still close the handle that was opened for it.
    EXPECT_EQ(reg.OpenHandleCount(), 0u);
  }
}

TEST(RegTextTest, ReadsHexContinuationsRemovalsAndPlainBackslashes) {
  // The text writes below HKEY_DYN_DATA, which only this flavour has.
  MemoryRegistry reg(RegistryFlavour::Win9x);
  std::string error;
  ASSERT_TRUE(ApplyRegText(reg,
                           "REGEDIT4\n"
                           "[HKEY_DYN_DATA\\Config Manager\\Enum\\C1]\n"
                           "  \"HardWareKey\"=\"SCSI\\VANTRIX\\0001\"\n"
                           "\"Data\"=hex:01,02,\\\n"
                           "   03\n"
                           "\"Gone\"=dword:1\n"
                           "\"Gone\"=-\n",
                           &error))
      << error;
  auto text = reg.GetValue(kHkeyDynData, "Config Manager\\Enum\\C1", "HardWareKey");
  ASSERT_TRUE(text.has_value());
  // A backslash that does not begin an escape stays as it is. The text has 17 characters, and the
  // stored string ends in a zero, which makes 18 bytes.
  EXPECT_EQ(text->data, Bytes(std::string("SCSI\\VANTRIX\\0001", 18)));
  auto data = reg.GetValue(kHkeyDynData, "Config Manager\\Enum\\C1", "Data");
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->type, reg::kRegBinary);
  EXPECT_EQ(data->data, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(reg.GetValue(kHkeyDynData, "Config Manager\\Enum\\C1", "Gone").has_value());
}

}  // namespace
}  // namespace fwu

namespace fwu {
namespace {

// This and the following tests stand behind INSTANTIATE_TEST_SUITE_P and still run for both
// flavours, because GoogleTest combines tests and parameters only when the program starts.
TEST_P(MemoryRegistryTest, QueryInfoKeyCountsSubkeysAndValuesOfTheHeldKey) {
  reg_.PutDword(kHkeyCurrentUser, "Software\\A", "One", 1);
  reg_.PutDword(kHkeyCurrentUser, "Software\\A", "Two", 2);
  reg_.PutKey(kHkeyCurrentUser, "Software\\A\\Child");
  KeyHandle key = Open(kHkeyCurrentUser, "Software\\A");
  std::uint32_t subKeys = 99;
  std::uint32_t values = 99;
  EXPECT_EQ(reg_.QueryInfoKey(key, &subKeys, &values), err::kSuccess);
  // Only direct subkeys count. Starting from 99 shows that the call really wrote both numbers.
  EXPECT_EQ(subKeys, 1u);
  EXPECT_EQ(values, 2u);
  KeyHandle child = Open(kHkeyCurrentUser, "Software\\A\\Child");
  // A count the caller does not need may be null, and a key without subkeys gives 0.
  EXPECT_EQ(reg_.QueryInfoKey(child, &subKeys, nullptr), err::kSuccess);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(reg_.QueryInfoKey(static_cast<KeyHandle>(0x4242), &subKeys, &values),
            err::kInvalidHandle);
  EXPECT_EQ(reg_.CloseKey(key), err::kSuccess);
  EXPECT_EQ(reg_.CloseKey(child), err::kSuccess);
}

// Without lazy flush everything counts as on disk: a power cut only ends the
// processes (their handles).
TEST_P(MemoryRegistryTest, WithoutLazyFlushAPowerCutKeepsEveryChange) {
  KeyHandle key = Open(kHkeyCurrentUser, "");
  const std::uint8_t one[4] = {1, 0, 0, 0};
  EXPECT_EQ(reg_.SetValueEx(key, "Kept", reg::kRegDword, one, sizeof one), err::kSuccess);
  // A flush succeeds in this mode too, though nothing is waiting to be written.
  EXPECT_EQ(reg_.FlushKey(key), err::kSuccess);
  // The key is deliberately left open: the power cut has to bring the handle count to zero by
  // itself.
  reg_.PowerCut();
  EXPECT_TRUE(reg_.GetValue(kHkeyCurrentUser, "", "Kept"));
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
  EXPECT_FALSE(reg_.Unflushed(kHkeyCurrentUser));
}

// With lazy flush a power cut keeps, per hive, what the last flush (or the
// system's own lazy write, or a clean shutdown) put on disk.
TEST_P(MemoryRegistryTest, WithLazyFlushAPowerCutKeepsPerHiveWhatWasFlushed) {
  // Hives: the user's, and the machine's (on NT SOFTWARE and SYSTEM each).
  reg_.PutDword(kHkeyLocalMachine, "SOFTWARE\\Vendor", "Seed", 1);
  reg_.PutDword(kHkeyLocalMachine, "SYSTEM\\Setting", "Seed", 1);
  // What exists when lazy flush is turned on counts as already on disk, so the seeds above are not
  // pending and survive each power cut.
  reg_.SetLazyFlush(true);
  EXPECT_TRUE(reg_.LazyFlush());
  EXPECT_FALSE(reg_.Unflushed(kHkeyLocalMachine, "SYSTEM"));
  // Writes one value and returns the handle still open. The calls that discard it leave the handle
  // to the next power cut.
  auto set = [&](KeyHandle root, const char* path, const char* name) {
    KeyHandle key = KeyHandle::Null;
    EXPECT_EQ(reg_.CreateKeyEx(root, path, nullptr, 0, reg::kKeyAllAccess, nullptr, &key, nullptr),
              err::kSuccess);
    const std::uint8_t two[4] = {2, 0, 0, 0};
    EXPECT_EQ(reg_.SetValueEx(key, name, reg::kRegDword, two, sizeof two), err::kSuccess);
    return key;
  };
  KeyHandle user = set(kHkeyCurrentUser, "Software\\Journal", "Entry");
  KeyHandle system = set(kHkeyLocalMachine, "SYSTEM\\Setting", "Changed");
  (void)set(kHkeyLocalMachine, "SOFTWARE\\Vendor", "Changed");
  EXPECT_TRUE(reg_.Unflushed(kHkeyCurrentUser));
  // Only the user's hive is flushed. The changes under SYSTEM and SOFTWARE stay pending and have
  // to be lost at the power cut.
  EXPECT_EQ(reg_.FlushKey(user), err::kSuccess);
  EXPECT_FALSE(reg_.Unflushed(kHkeyCurrentUser));
  EXPECT_EQ(reg_.CallCount(RegCall::FlushKey), 1u);
  // A flush writes the key's whole hive, also what was written after the key.
  (void)set(kHkeyCurrentUser, "Software\\Other", "Late");
  // The handle belongs to Journal, yet the value under Other is saved with it, since both keys lie
  // in the same hive.
  EXPECT_EQ(reg_.FlushKey(user), err::kSuccess);

  reg_.PowerCut();
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
  EXPECT_TRUE(reg_.GetValue(kHkeyCurrentUser, "Software\\Journal", "Entry"));
  EXPECT_TRUE(reg_.GetValue(kHkeyCurrentUser, "Software\\Other", "Late"));
  EXPECT_FALSE(reg_.GetValue(kHkeyLocalMachine, "SYSTEM\\Setting", "Changed"));
  // The key goes back to its last state on disk: the earlier value is still there and only the
  // unflushed one is gone.
  EXPECT_TRUE(reg_.GetValue(kHkeyLocalMachine, "SYSTEM\\Setting", "Seed"));
  EXPECT_FALSE(reg_.GetValue(kHkeyLocalMachine, "SOFTWARE\\Vendor", "Changed"));
  EXPECT_EQ(reg_.FlushKey(system), err::kInvalidHandle);  // the handle died with the power

  // On NT the machine's hives are written one by one; on 9x it is one hive.
  system = set(kHkeyLocalMachine, "SYSTEM\\Setting", "Changed");
  (void)set(kHkeyLocalMachine, "SOFTWARE\\Vendor", "Changed");
  EXPECT_EQ(reg_.FlushKey(system), err::kSuccess);
  reg_.PowerCut();
  EXPECT_TRUE(reg_.GetValue(kHkeyLocalMachine, "SYSTEM\\Setting", "Changed"));
  // The flush went through a handle under SYSTEM. On Nt the SOFTWARE change is therefore lost,
  // while on Win9x it was saved with the one machine hive.
  EXPECT_EQ(reg_.GetValue(kHkeyLocalMachine, "SOFTWARE\\Vendor", "Changed").has_value(), !IsNt());

  // A deletion is a change like any other; the system's own lazy writer and
  // a clean shutdown put hives on disk too.
  EXPECT_TRUE(reg_.RemoveKey(kHkeyCurrentUser, "Software\\Journal"));
  // The deletion was not flushed, so the key returns after the cut. It has to be removed a second
  // time for the lazy write to put the deletion on disk.
  reg_.PowerCut();
  EXPECT_TRUE(reg_.KeyExists(kHkeyCurrentUser, "Software\\Journal"));
  EXPECT_TRUE(reg_.RemoveKey(kHkeyCurrentUser, "Software\\Journal"));
  reg_.LazyWrite(kHkeyCurrentUser);
  reg_.PowerCut();
  EXPECT_FALSE(reg_.KeyExists(kHkeyCurrentUser, "Software\\Journal"));
  reg_.PutKey(kHkeyLocalMachine, "SYSTEM\\New");
  reg_.FlushAll();
  reg_.PowerCut();
  EXPECT_TRUE(reg_.KeyExists(kHkeyLocalMachine, "SYSTEM\\New"));
}

TEST_P(MemoryRegistryTest, AMachineKeyMadeAfterTheLastFlushIsGoneAfterAPowerCut) {
  reg_.SetLazyFlush(true);
  // This key lies directly below the machine root, outside SOFTWARE and SYSTEM, and its changes
  // are tracked all the same.
  reg_.PutKey(kHkeyLocalMachine, "HARDWARE2\\Made");
  EXPECT_TRUE(reg_.Unflushed(kHkeyLocalMachine, "HARDWARE2"));
  reg_.PowerCut();
  EXPECT_FALSE(reg_.KeyExists(kHkeyLocalMachine, "HARDWARE2"));
  // HKEY_DYN_DATA (9x) is the system's own at every start and is not touched.
  if (!IsNt()) {
    reg_.PutKey(kHkeyDynData, "Config Manager\\Enum\\C29A1B40");
    reg_.PowerCut();
    EXPECT_TRUE(reg_.KeyExists(kHkeyDynData, "Config Manager\\Enum\\C29A1B40"));
  }
}

TEST_P(MemoryRegistryTest, FlushKeyFaultsAreInjectedLikeEveryOtherCall) {
  reg_.PutKey(kHkeyCurrentUser, "Software\\A");
  KeyHandle key = Open(kHkeyCurrentUser, "Software\\A");
  // The fault is set on the parent key and also covers the handle below it.
  reg_.FailOnPath(RegCall::FlushKey, kHkeyCurrentUser, "Software", err::kNotEnoughMemory);
  EXPECT_EQ(reg_.FlushKey(key), err::kNotEnoughMemory);
  reg_.ClearFaults();
  // The count starts anew with this fault. The flush that failed above is not included, so the
  // next call succeeds and the one after it fails.
  reg_.FailNthCall(RegCall::FlushKey, 2, err::kAccessDenied);
  EXPECT_EQ(reg_.FlushKey(key), err::kSuccess);
  EXPECT_EQ(reg_.FlushKey(key), err::kAccessDenied);
  EXPECT_EQ(reg_.CloseKey(key), err::kSuccess);
}

}  // namespace
}  // namespace fwu
