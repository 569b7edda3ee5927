// RegistryKey and the profile access over the in-memory registry: handle
// ownership, the value helpers, the recursive delete in both flavours, and
// the keys and values the profile creates.
#include "app/RegistryKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Profile.h"
#include "sim/MemoryRegistry.h"

namespace fwu {
namespace {

// Drives a key object that owns one registry handle, and a profile that keeps settings in the
// registry, against an in-memory registry. The tests mostly seed reg_ directly, act through the
// object and then look into reg_ again, so the object's own answers are not the sole evidence.
// reg_ also counts calls and open handles and fails calls on demand, which brings out leaks and
// error paths. Later fixtures start from a prepared tree on both flavours, or from a profile.
class RegistryKeyTest : public ::testing::Test {
 protected:
  MemoryRegistry reg_{RegistryFlavour::Nt};
};

TEST_F(RegistryKeyTest, CloseOfAnEmptyKeyCallsNothing) {
  RegistryKey key(reg_);
  EXPECT_EQ(key.Close(), err::kSuccess);
  EXPECT_EQ(reg_.CallCount(RegCall::CloseKey), 0u);
}

// Open and Create swap the held handle on success and leave it alone on failure. The values 1 and
// 2 under the same name "v" show which key is held at that point.
TEST_F(RegistryKeyTest, FailedOpenKeepsTheHeldKeyAndSuccessReplacesIt) {
  reg_.PutDword(kHkeyLocalMachine, "First", "v", 1);
  reg_.PutDword(kHkeyLocalMachine, "Second", "v", 2);
  {
    RegistryKey key(reg_);
    ASSERT_EQ(key.Open(kHkeyLocalMachine, "First"), err::kSuccess);
    KeyHandle first = key.Handle();
    EXPECT_EQ(key.Open(kHkeyLocalMachine, "Missing"), err::kFileNotFound);
    EXPECT_EQ(key.Handle(), first);
    EXPECT_EQ(key.Create(kHkeyDynData, "X"), err::kInvalidHandle);  // no HKEY_DYN_DATA on NT
    EXPECT_EQ(key.Handle(), first);
    std::uint32_t value = 0;
    EXPECT_EQ(key.QueryDword(&value, "v"), err::kSuccess);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(key.Open(kHkeyLocalMachine, "Second"), err::kSuccess);
    EXPECT_EQ(reg_.OpenHandleCount(), 1u);  // the first key was closed
    EXPECT_EQ(key.QueryDword(&value, "v"), err::kSuccess);
    EXPECT_EQ(value, 2u);
  }
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);  // and the destructor closed the second
}

TEST_F(RegistryKeyTest, CreateReportsTheDispositionAndHonoursTheAccess) {
  RegistryKey key(reg_);
  std::uint32_t disposition = 0;
  // Read access is enough to create the key but not to set a value in it. The second Create finds
  // the key existing and gets a handle that may write.
  ASSERT_EQ(key.Create(kHkeyCurrentUser, "Software\\New", nullptr, 0, reg::kKeyRead, nullptr,
                       &disposition),
            err::kSuccess);
  EXPECT_EQ(disposition, reg::kCreatedNewKey);
  EXPECT_EQ(key.SetDword(1, "v"), err::kAccessDenied);
  ASSERT_EQ(key.Create(kHkeyCurrentUser, "Software\\New", nullptr, 0, reg::kKeyAllAccess, nullptr,
                       &disposition),
            err::kSuccess);
  EXPECT_EQ(disposition, reg::kOpenedExistingKey);
  EXPECT_EQ(key.SetDword(1, "v"), err::kSuccess);
  // The count starts when the fault is set: two creates have already gone through, and the next
  // one is number 1.
  reg_.FailNthCall(RegCall::CreateKeyEx, 1, err::kNotEnoughMemory);
  // A marker: if Create left the variable alone on failure, 99 would remain and the check for 0
  // would fail.
  disposition = 99;
  EXPECT_EQ(key.Create(kHkeyCurrentUser, "Software\\Other", nullptr, 0, reg::kKeyAllAccess,
                       nullptr, &disposition),
            err::kNotEnoughMemory);
  EXPECT_EQ(disposition, 0u);  // stored on failure too
  EXPECT_EQ(key.SetDword(2, "v"), err::kSuccess);  // still the key held before
  EXPECT_EQ(reg_.OpenHandleCount(), 1u);
}

// The walk over the subkeys: every name in order, the end at the first index
// that does not enumerate (also a name longer than the buffer), and Removed
// for a walk that deletes the key it stands on.
TEST_F(RegistryKeyTest, SubKeysWalksInOrderAndCopesWithRemovals) {
  for (const char* name : {"b", "A", "c"}) reg_.PutKey(kHkeyCurrentUser, std::string("W\\") + name);
  RegistryKey key(reg_);
  ASSERT_EQ(key.Open(kHkeyCurrentUser, "W"), err::kSuccess);
  std::vector<std::string> names;
  for (const char* name : key.SubKeys()) names.emplace_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c"}));

  // Nine characters need ten bytes with the closing zero, one more than the 9 given below. The
  // name sorts last, so the three short ones are seen first.
  reg_.PutKey(kHkeyCurrentUser, "W\\" + std::string(9, 'z'));
  names.clear();
  for (const char* name : key.SubKeys(9)) names.emplace_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c"}));  // the long name ends it

  const SubKeyRange all = key.SubKeys();
  int removed = 0;
  // The loop header has no increment because a removal moves the later names down one index. A
  // goes at index 0, b takes its place and is stepped over, then c and the z's go in turn at index
  // 1. A ++ after a removal would skip a name.
  for (SubKeyIterator it = all.begin(); it != all.end();) {
    if (std::string(*it) != "b" && key.DeleteSubKey(*it) == err::kSuccess) {
      ++removed;
      it.Removed();
    } else {
      ++it;
    }
  }
  EXPECT_EQ(removed, 3);
  EXPECT_EQ(reg_.SubKeyNames(kHkeyCurrentUser, "W"), std::vector<std::string>{"b"});

  RegistryKey empty(reg_);
  ASSERT_EQ(empty.Open(kHkeyCurrentUser, "W\\b"), err::kSuccess);
  EXPECT_TRUE(empty.SubKeys().begin() == empty.SubKeys().end());
  RegistryKey none(reg_);
  EXPECT_TRUE(none.SubKeys().begin() == none.SubKeys().end());  // nothing held
}

TEST_F(RegistryKeyTest, FlushAndCountsReachTheHeldKey) {
  reg_.PutDword(kHkeyCurrentUser, "W", "v", 1);
  reg_.PutKey(kHkeyCurrentUser, "W\\Sub");
  RegistryKey key(reg_);
  ASSERT_EQ(key.Open(kHkeyCurrentUser, "W"), err::kSuccess);
  std::uint32_t subKeys = 0;
  std::uint32_t values = 0;
  EXPECT_EQ(key.QueryCounts(&subKeys, &values), err::kSuccess);
  EXPECT_EQ(subKeys, 1u);
  EXPECT_EQ(values, 1u);
  // With lazy flushing on, the next write leaves the tree marked as unflushed, so the two checks
  // show that Flush clears the mark.
  reg_.SetLazyFlush(true);
  reg_.PutDword(kHkeyCurrentUser, "W", "late", 2);
  EXPECT_TRUE(reg_.Unflushed(kHkeyCurrentUser));
  EXPECT_EQ(key.Flush(), err::kSuccess);
  EXPECT_FALSE(reg_.Unflushed(kHkeyCurrentUser));
}

TEST_F(RegistryKeyTest, ValueHelpersWriteAndReadTheStoredBytes) {
  reg_.PutKey(kHkeyCurrentUser, "K");
  RegistryKey key(reg_);
  ASSERT_EQ(key.Open(kHkeyCurrentUser, "K"), err::kSuccess);
  ASSERT_EQ(key.SetString("ab", "Text"), err::kSuccess);
  ASSERT_EQ(key.SetDword(0x11223344u, "Number"), err::kSuccess);
  auto text = reg_.GetValue(kHkeyCurrentUser, "K", "Text");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->type, reg::kRegSz);
  EXPECT_EQ(text->data, (std::vector<std::uint8_t>{'a', 'b', 0}));  // 3 bytes with the zero
  auto number = reg_.GetValue(kHkeyCurrentUser, "K", "Number");
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(number->type, reg::kRegDword);
  EXPECT_EQ(number->data, (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}));

  reg_.PutValue(kHkeyCurrentUser, "K", "OneByte", reg::kRegBinary, {0x7F});
  reg_.PutValue(kHkeyCurrentUser, "K", "Long", reg::kRegBinary, {1, 2, 3, 4, 5});
  // Starts with its bits set so that stale bytes would show: the one byte must give 0x7F, not
  // 0xFFFFFF7F.
  std::uint32_t value = 0xFFFFFFFFu;
  EXPECT_EQ(key.QueryDword(&value, "OneByte"), err::kSuccess);
  EXPECT_EQ(value, 0x7Fu);  // the missing high bytes are zero, not what the variable held
  EXPECT_EQ(key.QueryDword(&value, "Long"), err::kMoreData);
  // The bytes 61 62 00, read low byte first and filled up with a zero, give 0x6261.
  EXPECT_EQ(key.QueryDword(&value, "Text"), err::kSuccess);  // any type of at most 4 bytes
  EXPECT_EQ(value, 0x006261u);

  char buffer[8] = {};
  // size goes in as the room in the buffer and comes out as the value's byte count. When 2 is too
  // small for "ab" and its zero, it still comes out as the 3 needed.
  std::uint32_t size = sizeof buffer;
  EXPECT_EQ(key.QueryString(buffer, "Number", &size), err::kSuccess);
  EXPECT_EQ(size, 4u);
  size = 2;
  EXPECT_EQ(key.QueryString(buffer, "Text", &size), err::kMoreData);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(key.DeleteValue("Text"), err::kSuccess);
  EXPECT_EQ(key.DeleteValue("Text"), err::kFileNotFound);
}

struct RecurseCase {
  RegistryFlavour flavour;
  const char* name;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecurseCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const RecurseCase& c, std::ostream* out) { *out << c.name; }

// Builds the same tree on both flavours. Victim is eight keys counting itself: A with A1 and A2, B
// with B1 and B11 below that, and C. Victim2 shares its prefix and must survive, which catches a
// delete that matches by leading text.
class RecurseDeleteTest : public ::testing::TestWithParam<RecurseCase> {
 protected:
  RecurseDeleteTest() : reg_(GetParam().flavour) {
    reg_.PutDword(kHkeyLocalMachine, "Software\\Victim", "v", 1);
    reg_.PutDword(kHkeyLocalMachine, "Software\\Victim\\A\\A1", "v", 1);
    reg_.PutKey(kHkeyLocalMachine, "Software\\Victim\\A\\A2");
    reg_.PutDword(kHkeyLocalMachine, "Software\\Victim\\B\\B1\\B11", "v", 1);
    reg_.PutKey(kHkeyLocalMachine, "Software\\Victim\\C");
    reg_.PutKey(kHkeyLocalMachine, "Software\\Victim2\\Keep");
    reg_.PutKey(kHkeyLocalMachine, "Software\\Other");
  }
  bool IsNt() const { return GetParam().flavour == RegistryFlavour::Nt; }
  MemoryRegistry reg_;
};

INSTANTIATE_TEST_SUITE_P(Flavours, RecurseDeleteTest,
                         ::testing::Values(RecurseCase{RegistryFlavour::Nt, "Nt"},
                                           RecurseCase{RegistryFlavour::Win9x, "Win9x"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RecurseDeleteTest, RemovesEveryLevelAndNothingElse) {
  {
    RegistryKey software(reg_);
    ASSERT_EQ(software.Open(kHkeyLocalMachine, "Software"), err::kSuccess);
    EXPECT_EQ(software.RecurseDeleteKey("victim"), err::kSuccess);
  }
  EXPECT_FALSE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim"));
  EXPECT_EQ(reg_.SubKeyNames(kHkeyLocalMachine, "Software"),
            (std::vector<std::string>{"Other", "Victim2"}));
  EXPECT_TRUE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim2\\Keep"));
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
}

// The one delete of a tree on either platform: the walk on NT, the system's
// own delete on 9x (which takes the subkeys along).
TEST_P(RecurseDeleteTest, DeleteTreeRemovesTheWholeKeyOnBothPlatforms) {
  RegistryKey software(reg_);
  ASSERT_EQ(software.Open(kHkeyLocalMachine, "Software"), err::kSuccess);
  // Leaves the calls of DeleteTree alone in the count below. NT refuses to delete a key that has
  // subkeys, so the walk needs a call for Victim, A, A1, A2, B, B1, B11 and C: 8.
  reg_.ResetCallCounts();
  EXPECT_EQ(software.DeleteTree("Victim", IsNt()), err::kSuccess);
  EXPECT_FALSE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim"));
  EXPECT_TRUE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim2\\Keep"));
  // 9x: one call; NT: one per key of the tree.
  EXPECT_EQ(reg_.CallCount(RegCall::DeleteKey), IsNt() ? 8u : 1u);
}

TEST_P(RecurseDeleteTest, MissingKeyReturnsTheOpenErrorAndRemovesNothing) {
  const std::string before = reg_.DumpAll();
  RegistryKey software(reg_);
  ASSERT_EQ(software.Open(kHkeyLocalMachine, "Software"), err::kSuccess);
  EXPECT_EQ(software.RecurseDeleteKey("Missing"), err::kFileNotFound);
  EXPECT_EQ(reg_.DumpAll(), before);
}

TEST_P(RecurseDeleteTest, AFailureBelowStopsAndIsReturned) {
  // The fault sits two levels below Victim, so the error has to travel up through B without the
  // walk going on to C. The same is expected on 9x, so RecurseDeleteKey goes level by level there
  // too and does not leave the tree to the system's own delete.
  reg_.FailOnPath(RegCall::DeleteKey, kHkeyLocalMachine, "Software\\Victim\\B\\B1",
                  err::kAccessDenied);
  RegistryKey software(reg_);
  ASSERT_EQ(software.Open(kHkeyLocalMachine, "Software"), err::kSuccess);
  EXPECT_EQ(software.RecurseDeleteKey("Victim"), err::kAccessDenied);
  // A went first (enumeration order); B and C are still there.
  EXPECT_FALSE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim\\A"));
  EXPECT_TRUE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim\\B\\B1"));
  EXPECT_TRUE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim\\C"));
  // The handle of software has to go first, or the count would be 1 even if the recursion leaked
  // nothing.
  software.Close();
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
}

TEST_P(RecurseDeleteTest, ChildNameTooLongForTheBufferIsNeverReportedAsRemoved) {
  // Windows limits key names to 255 characters; one longer than the 256-byte
  // buffer ends the enumeration. NT then refuses the final delete of a key
  // that still has subkeys; 9x removes the whole subtree itself.
  const std::string longName = "BB" + std::string(298, 'x');  // between B and C
  reg_.PutKey(kHkeyLocalMachine, "Software\\Victim\\" + longName);
  RegistryKey software(reg_);
  ASSERT_EQ(software.Open(kHkeyLocalMachine, "Software"), err::kSuccess);
  // On both flavours the walk removes A and B and ends at the 300-character name, before it
  // reaches C. The last delete, of Victim itself, then meets the remaining subkeys and makes the
  // difference between the two results.
  long result = software.RecurseDeleteKey("Victim");
  if (IsNt()) {
    EXPECT_EQ(result, err::kAccessDenied);
    EXPECT_TRUE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim\\" + longName));
    EXPECT_FALSE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim\\B"));  // sorted before it
    EXPECT_TRUE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim\\C"));   // sorted after it
  } else {
    EXPECT_EQ(result, err::kSuccess);
    EXPECT_FALSE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim"));
  }
  software.Close();
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
}

TEST_P(RecurseDeleteTest, NameOf255CharactersStillFits) {
  // 255 characters and the closing zero fill the 256-byte buffer exactly. The key Below makes the
  // walk enter the long name as well as delete it.
  const std::string longest(255, 'M');
  reg_.PutKey(kHkeyLocalMachine, "Software\\Victim\\" + longest + "\\Below");
  RegistryKey software(reg_);
  ASSERT_EQ(software.Open(kHkeyLocalMachine, "Software"), err::kSuccess);
  EXPECT_EQ(software.RecurseDeleteKey("Victim"), err::kSuccess);
  EXPECT_FALSE(reg_.KeyExists(kHkeyLocalMachine, "Software\\Victim"));
}

// reg_ must stay declared before profile_, because members are built in that order and profile_
// takes reg_. Creating Software\Microsoft brings Software into being, which the profile opens but
// does not create.
class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() { reg_.PutKey(kHkeyCurrentUser, "Software\\Microsoft"); }
  MemoryRegistry reg_{RegistryFlavour::Nt};
  Profile profile_{reg_, "QK4410UP"};
};

TEST_F(ProfileTest, FirstReadCreatesTheProfileKeyAndGivesTheDefault) {
  // An empty section name means the profile key itself, so no subkey appears below it. The read
  // creates that key yet still answers with the caller's default.
  EXPECT_EQ(profile_.ReadInt("", "Changed", 7), 7u);
  EXPECT_TRUE(reg_.KeyExists(kHkeyCurrentUser, "Software\\Vantrix_ODD\\QK4410UP"));
  EXPECT_EQ(reg_.SubKeyNames(kHkeyCurrentUser, "Software\\Vantrix_ODD\\QK4410UP").size(), 0u);
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
}

TEST_F(ProfileTest, ValuesGoToTheSectionBelowTheProfileKey) {
  EXPECT_EQ(profile_.WriteInt("", "Changed", 3), err::kSuccess);
  // The backslash in the section name makes two levels: Change, which holds no values, and below
  // it a key whose two leading blanks must survive.
  EXPECT_EQ(profile_.WriteString("Change\\  1", "SubKey_Name", "SYSTEM\\X"), err::kSuccess);
  EXPECT_EQ(profile_.WriteInt("Change\\  1", "Value_Type", 4), err::kSuccess);
  EXPECT_EQ(profile_.ReadInt("", "Changed", 0), 3u);
  EXPECT_EQ(profile_.ReadInt("Change\\  1", "Value_Type", 0), 4u);
  EXPECT_EQ(profile_.ReadInt("Change\\  1", "Changed", 9), 9u);  // sections are separate
  EXPECT_EQ(reg_.Dump(kHkeyCurrentUser, "Software\\Vantrix_ODD"),
            "[HKEY_CURRENT_USER\\Software\\Vantrix_ODD]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Vantrix_ODD\\QK4410UP]\n"
            "\"Changed\"=dword:00000003\n\n"
            "[HKEY_CURRENT_USER\\Software\\Vantrix_ODD\\QK4410UP\\Change]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Vantrix_ODD\\QK4410UP\\Change\\  1]\n"
            "\"SubKey_Name\"=\"SYSTEM\\\\X\"\n"
            "\"Value_Type\"=dword:00000004\n\n");
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
}

TEST_F(ProfileTest, FailuresGiveTheDefaultOrTheErrorCode) {
  // Fails a key on the way to the profile key. ReadInt has no way to return an error and falls
  // back to its default 5, while the writes pass the code on.
  reg_.FailOnPath(RegCall::CreateKeyEx, kHkeyCurrentUser, "Software\\Vantrix_ODD",
                  err::kAccessDenied);
  EXPECT_EQ(profile_.ReadInt("", "Changed", 5), 5u);
  EXPECT_EQ(profile_.WriteInt("", "Changed", 1), err::kAccessDenied);
  EXPECT_EQ(profile_.WriteString("Change\\  1", "Value", "x"), err::kAccessDenied);
  // With the fault still set, the next error could not be put down to the missing Software key.
  reg_.ClearFaults();
  reg_.RemoveKey(kHkeyCurrentUser, "Software");
  EXPECT_EQ(profile_.WriteInt("", "Changed", 1), err::kFileNotFound);  // "Software" is only opened
  EXPECT_FALSE(reg_.KeyExists(kHkeyCurrentUser, "Software"));
  EXPECT_EQ(reg_.OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace fwu
