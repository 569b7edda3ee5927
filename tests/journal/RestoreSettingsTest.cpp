// The restore: round trips on both test machines, entries that cannot be
// restored, a journal read back after an interrupted change, and journals
// that this program did not write (the journal lives in a key the user can
// edit): none may crash, overrun a buffer or write anything but a journalled
// old value of a setting the program changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/journal/JournalTestSupport.h"

namespace fwu::test {
namespace {

using namespace std::string_literals;

struct Platform {
  RegistryFlavour flavour;
  SystemFixture fixture;
};
void PrintTo(const Platform& p, std::ostream* out) { *out << FlavourName(p.flavour); }

class RoundTripTest : public ::testing::TestWithParam<Platform> {};

INSTANTIATE_TEST_SUITE_P(Machines, RoundTripTest,
                         ::testing::Values(Platform{RegistryFlavour::Nt, SystemFixture::Nt},
                                           Platform{RegistryFlavour::Win9x, SystemFixture::Win9x}),
                         [](const auto& info) { return std::string(FlavourName(info.param.flavour)); });

TEST_P(RoundTripTest, ApplyThenRestoreLeavesEverySystemValueAsBefore) {
  JournalRig m(GetParam().flavour, GetParam().fixture);
  const std::string before = m.System();
  std::uint32_t count = 0;
  ASSERT_TRUE(m.journal.ChangeSettings(true, &count));
  ASSERT_EQ(count, 8u);
  ASSERT_NE(m.System(), before);
  m.reg.DropAllHandles();  // the restart between the two
  m.journal.RestoreSettings(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(m.System(), before);
  EXPECT_TRUE(m.reg.KeyExists(kHkeyCurrentUser, kChangeKey));  // the key itself stays
  EXPECT_TRUE(m.Entries().empty());
  EXPECT_EQ(m.reg.OpenHandleCount(), 0u) << ::testing::PrintToString(m.reg.OpenHandleDescriptions());
}

TEST_P(RoundTripTest, InterruptedChangeRestoresToTheOriginalAfterEveryWrite) {
  // The whole change makes a fixed number of writes; stop it after each one
  // in turn. Nothing after the stop reaches the registry, and "Changed" is
  // never written (the caller writes it after the change), so the next start
  // reads 0. Then either restore at once, or run the change again first (a
  // new settings road) and restore after it.
  std::size_t writes = 0;
  {
    JournalRig full(GetParam().flavour, GetParam().fixture);
    std::uint32_t count = 0;
    full.journal.ChangeSettings(true, &count);
    writes = full.reg.CallCount(RegCall::AnyWrite);
  }
  ASSERT_GT(writes, 8u);
  for (bool changeAgain : {false, true}) {
    for (std::size_t done = 0; done < writes; ++done) {
      SCOPED_TRACE("stopped after write " + std::to_string(done) +
                   (changeAgain ? ", changed again" : ""));
      JournalRig m(GetParam().flavour, GetParam().fixture);
      const std::string before = m.System();
      m.reg.FailNthCall(RegCall::AnyWrite, done + 1, err::kNotEnoughMemory, /*sticky=*/true);
      std::uint32_t lost = 0;
      m.journal.ChangeSettings(true, &lost);
      m.reg.ClearFaults();
      m.reg.DropAllHandles();
      std::uint32_t count = m.profile.ReadInt("", "Changed", 0);
      if (changeAgain) m.journal.ChangeSettings(true, &count);
      m.journal.RestoreSettings(&count);
      ASSERT_EQ(m.System(), before);
    }
  }
}

TEST_P(RoundTripTest, EntryWhoseValueVanishedStaysAndTheRestAreRestored) {
  JournalRig m(GetParam().flavour, GetParam().fixture);
  const std::string before = m.System();
  std::uint32_t count = 0;
  ASSERT_TRUE(m.journal.ChangeSettings(true, &count));
  // Entry 3 records a value that something else removes meanwhile; entry 8
  // the only one in its key, which is removed.
  const std::string third = m.Entry("  3");
  const std::string thirdPath = third.substr(0, third.find('|'));
  const std::size_t nameEnd = third.find('|', thirdPath.size() + 1);
  const std::string thirdName = third.substr(thirdPath.size() + 1, nameEnd - thirdPath.size() - 1);
  ASSERT_TRUE(m.reg.RemoveValue(kHkeyLocalMachine, thirdPath, thirdName));
  const std::string eighth = m.Entry("  8");
  ASSERT_TRUE(m.reg.RemoveKey(kHkeyLocalMachine, eighth.substr(0, eighth.find('|'))));
  m.journal.RestoreSettings(&count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(m.Entries(), (std::vector<std::string>{"  3", "  8"}));
  EXPECT_EQ(m.Entry("  3"), third);
  // Every other entry's value is back.
  MemoryRegistry expected(GetParam().flavour);
  ASSERT_TRUE(ApplyRegText(expected, before));
  expected.RemoveValue(kHkeyLocalMachine, thirdPath, thirdName);
  expected.RemoveKey(kHkeyLocalMachine, eighth.substr(0, eighth.find('|')));
  EXPECT_EQ(m.System(), expected.Dump(kHkeyLocalMachine) + expected.Dump(kHkeyDynData));
}

TEST(RestoreSettingsTest, WithoutAChangeKeyNothingHappens) {
  JournalRig m(RegistryFlavour::Nt, SystemFixture::Nt);
  std::uint32_t count = 5;
  m.journal.RestoreSettings(&count);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(m.reg.CallCount(RegCall::AnyWrite), 0u);
}

TEST(RestoreSettingsTest, CountNeverWrapsBelowZero) {
  JournalRig m(RegistryFlavour::Nt, SystemFixture::Nt);
  m.PutEntry("  1", kCdrom, "Autorun", journal::kTypeDword, 1);
  m.PutEntry("  2", kChannel, "MasterDeviceTimingMode", journal::kTypeDword, 0x2010);
  std::uint32_t count = 1;  // "Changed" lagging behind the journal
  m.journal.RestoreSettings(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(m.Entries().empty());
}

TEST(RestoreSettingsTest, ThousandsOfEntriesAreAllRestored) {
  JournalRig m(RegistryFlavour::Nt, SystemFixture::Nt);
  for (std::uint32_t n = 1; n <= 1005; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%3u", n);
    m.PutEntry(name, kCdrom, "Autorun", journal::kTypeDword, n);
  }
  std::uint32_t count = 1005;
  m.journal.RestoreSettings(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(m.Entries().empty());
  // Undone newest first, by number and not by how the names sort ("1000"
  // sorts before "999"): the oldest entry's value is the one left.
  EXPECT_EQ(m.Hklm(kCdrom, "Autorun"), "dword:00000001");
}

TEST(RestoreSettingsTest, EntryWithForeignSubkeysDoesNotLoopForEver) {
  for (RegistryFlavour flavour : {RegistryFlavour::Nt, RegistryFlavour::Win9x}) {
    SCOPED_TRACE(FlavourName(flavour));
    JournalRig m(flavour);
    m.reg.PutDword(kHkeyLocalMachine, kCdrom, "Autorun", 0);
    m.reg.PutDword(kHkeyLocalMachine, kChannel, "MasterDeviceTimingMode", 0x10);
    m.PutEntry("  1", kCdrom, "Autorun", journal::kTypeDword, 1);
    m.reg.PutKey(kHkeyCurrentUser, m.EntryPath("  1") + "\\junk");
    m.PutEntry("  2", kChannel, "MasterDeviceTimingMode", journal::kTypeDword, 0x2010);
    m.reg.PutKey(kHkeyCurrentUser, m.EntryPath("zz"));  // no entry at all
    std::uint32_t count = 2;
    m.journal.RestoreSettings(&count);
    // Both values are written back; only NT refuses to delete the entry with a subkey.
    EXPECT_EQ(m.Hklm(kCdrom, "Autorun"), "dword:00000001");
    EXPECT_EQ(m.Hklm(kChannel, "MasterDeviceTimingMode"), "dword:00002010");
    if (flavour == RegistryFlavour::Nt) {
      EXPECT_EQ(count, 1u);
      EXPECT_EQ(m.Entries(), (std::vector<std::string>{"  1", "zz"}));
    } else {
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(m.Entries(), std::vector<std::string>{"zz"});
    }
    EXPECT_EQ(m.reg.OpenHandleCount(), 0u);
  }
}

struct BadEntry {
  const char* label;
  // Changes entry "  1", which starts as a valid Autorun entry with old value 1.
  void (*spoil)(JournalRig& m, const std::string& entry);
};

void SetText(JournalRig& m, const std::string& entry, const char* name, const std::string& bytes,
             std::uint32_t type = reg::kRegSz) {
  m.reg.PutValue(kHkeyCurrentUser, entry, name, type, Bytes(bytes));
}

const BadEntry kBadEntries[] = {
    {"Value_Type 2", [](JournalRig& m, const std::string& e) { m.reg.PutDword(kHkeyCurrentUser, e, "Value_Type", 2); }},
    {"Value_Type 7", [](JournalRig& m, const std::string& e) { m.reg.PutDword(kHkeyCurrentUser, e, "Value_Type", 7); }},
    {"Value_Type as text", [](JournalRig& m, const std::string& e) { SetText(m, e, "Value_Type", "4\0"s); }},
    {"Value_Type as binary",
     [](JournalRig& m, const std::string& e) { SetText(m, e, "Value_Type", "\4\0\0\0"s, reg::kRegBinary); }},
    {"Value as binary",
     [](JournalRig& m, const std::string& e) { SetText(m, e, "Value", "\1\0\0\0"s, reg::kRegBinary); }},
    {"Value of two bytes",
     [](JournalRig& m, const std::string& e) { SetText(m, e, "Value", "\1\0"s, reg::kRegDword); }},
    {"SubKey_Name as a DWORD",
     [](JournalRig& m, const std::string& e) { m.reg.PutDword(kHkeyCurrentUser, e, "SubKey_Name", 0x53595300); }},
    {"SubKey_Name of 128 bytes without a zero",
     [](JournalRig& m, const std::string& e) { SetText(m, e, "SubKey_Name", kCdrom + std::string(128 - 39, '\\')); }},
    {"SubKey_Name of 200 characters",
     [](JournalRig& m, const std::string& e) { SetText(m, e, "SubKey_Name", kCdrom + std::string(161, 'x') + '\0'); }},
    {"Value_Name of 128 characters",
     [](JournalRig& m, const std::string& e) { SetText(m, e, "Value_Name", std::string(128, 'A') + '\0'); }},
    {"a path outside the settings",
     [](JournalRig& m, const std::string& e) {
       SetText(m, e, "SubKey_Name", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\0"s);
       SetText(m, e, "Value_Name", "ProductName\0"s);
       m.reg.PutDword(kHkeyCurrentUser, e, "Value_Type", 1);
       SetText(m, e, "Value", "C:\\evil.exe\0"s);
     }},
    {"another value of the same key",
     [](JournalRig& m, const std::string& e) { SetText(m, e, "Value_Name", "Start\0"s); }},
    {"a number of another service: the ATAPI driver's start type",
     [](JournalRig& m, const std::string& e) {
       SetText(m, e, "SubKey_Name", "SYSTEM\\CurrentControlSet\\Services\\atapi\0"s);
       SetText(m, e, "Value_Name", "Start\0"s);
     }},
    {"the right value with the wrong type",
     [](JournalRig& m, const std::string& e) {
       m.reg.PutDword(kHkeyCurrentUser, e, "Value_Type", 1);
       SetText(m, e, "Value", "1\0"s);
     }},
    {"a byte flag beyond one byte",
     [](JournalRig& m, const std::string& e) {
       SetText(m, e, "SubKey_Name", "System\\CurrentControlSet\\Services\\Class\\hdc\\0000\0"s);
       SetText(m, e, "Value_Name", "IDEDMADRIVE0\0"s);
       m.reg.PutDword(kHkeyCurrentUser, e, "Value_Type", 3);
       m.reg.PutDword(kHkeyCurrentUser, e, "Value", 0x101);
     }},
    {"a timing value above its channel key",
     [](JournalRig& m, const std::string& e) {
       SetText(m, e, "SubKey_Name", "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}\0"s);
       SetText(m, e, "Value_Name", "MasterDeviceTimingMode\0"s);
     }},
    {"an old text stored without its zero in 128 bytes",
     [](JournalRig& m, const std::string& e) {
       SetText(m, e, "SubKey_Name", "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device0\0"s);
       SetText(m, e, "Value_Name", "DriverParameter\0"s);
       m.reg.PutDword(kHkeyCurrentUser, e, "Value_Type", 1);
       SetText(m, e, "Value", std::string(128, '0'));
     }},
};

TEST(RestoreSettingsTest, EntriesThisProgramDidNotWriteStayAndChangeNothing) {
  for (const BadEntry& bad : kBadEntries) {
    SCOPED_TRACE(bad.label);
    JournalRig m(RegistryFlavour::Nt, SystemFixture::NtSafe);
    m.reg.PutString(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                    "ProductName", "Microsoft Windows XP");
    m.reg.PutDword(kHkeyLocalMachine, "System\\CurrentControlSet\\Services\\Class\\hdc\\0000",
                   "IDEDMADRIVE0", 0);
    m.reg.PutDword(kHkeyLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\atapi", "Start", 0);
    m.PutEntry("  1", kCdrom, "Autorun", journal::kTypeDword, 1);
    bad.spoil(m, m.EntryPath("  1"));
    // A good entry after the bad one is restored all the same.
    m.PutEntry("  2", kChannel, "MasterDeviceTimingModeAllowed", journal::kTypeDword, 0xFFFFFFFF);
    const std::string spoilt = m.reg.Dump(kHkeyCurrentUser, m.EntryPath("  1"));
    MemoryRegistry expected(RegistryFlavour::Nt);
    ASSERT_TRUE(ApplyRegText(expected, m.System()));
    expected.PutDword(kHkeyLocalMachine, kChannel, "MasterDeviceTimingModeAllowed", 0xFFFFFFFF);

    std::uint32_t count = 2;
    m.journal.RestoreSettings(&count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(m.System(), expected.Dump(kHkeyLocalMachine));
    EXPECT_EQ(m.Entries(), std::vector<std::string>{"  1"});
    EXPECT_EQ(m.reg.Dump(kHkeyCurrentUser, m.EntryPath("  1")), spoilt);
    EXPECT_EQ(m.reg.OpenHandleCount(), 0u);
  }
}

// The walk writes an entry's four values before it changes the setting, so an
// entry that lacks one recorded no change: a cut between its values left it.
// It is removed (and counted off), never left to keep the per-user keys and a
// restart at every later start.
TEST(RestoreSettingsTest, AnEntryWithoutAllFourValuesIsRemovedAndChangesNothing) {
  const std::vector<std::vector<const char*>> present = {
      {},
      {"SubKey_Name"},
      {"SubKey_Name", "Value_Name"},
      {"SubKey_Name", "Value_Name", "Value_Type"},
      {"Value_Name", "Value_Type", "Value"},
      {"SubKey_Name", "Value_Type", "Value"},
      {"SubKey_Name", "Value_Name", "Value"},
  };
  for (RegistryFlavour flavour : {RegistryFlavour::Nt, RegistryFlavour::Win9x}) {
    for (const auto& names : present) {
      SCOPED_TRACE(std::string(FlavourName(flavour)) + ", " + std::to_string(names.size()) +
                   " values: " + ::testing::PrintToString(names));
      JournalRig m(flavour);
      m.reg.PutDword(kHkeyLocalMachine, kCdrom, "Autorun", 0);
      m.reg.PutDword(kHkeyLocalMachine, kChannel, "MasterDeviceTimingMode", 0x10);
      m.PutEntry("  1", kCdrom, "Autorun", journal::kTypeDword, 1);
      m.reg.RemoveKey(kHkeyCurrentUser, m.EntryPath("  1"));
      m.reg.PutKey(kHkeyCurrentUser, m.EntryPath("  1"));
      JournalRig full(flavour);
      full.PutEntry("  1", kCdrom, "Autorun", journal::kTypeDword, 1);
      for (const char* name : names) {
        auto v = full.reg.GetValue(kHkeyCurrentUser, full.EntryPath("  1"), name);
        m.reg.PutValue(kHkeyCurrentUser, m.EntryPath("  1"), name, v->type, v->data);
      }
      m.PutEntry("  2", kChannel, "MasterDeviceTimingMode", journal::kTypeDword, 0x2010);
      std::uint32_t count = 2;
      m.journal.RestoreSettings(&count);
      EXPECT_EQ(count, 0u);
      EXPECT_TRUE(m.Entries().empty());
      EXPECT_EQ(m.Hklm(kCdrom, "Autorun"), "dword:00000000");
      EXPECT_EQ(m.Hklm(kChannel, "MasterDeviceTimingMode"), "dword:00002010");
      EXPECT_EQ(m.reg.OpenHandleCount(), 0u);
    }
  }
}

// A setting journalled twice (a later settings road found it still unsafe
// after a write of the first road failed) holds the first road's value in
// the newer entry: the oldest old value must be the one left in the end,
// also when the newer entry's write-back fails once.
TEST(RestoreSettingsTest, ASettingJournalledTwiceGetsItsOldestValueBack) {
  for (bool newerFailsOnce : {false, true}) {
    SCOPED_TRACE(newerFailsOnce ? "the newer write-back fails once" : "no failure");
    JournalRig m(RegistryFlavour::Nt);
    m.reg.PutDword(kHkeyLocalMachine, kChannel, "MasterDeviceTimingModeAllowed", 0x1F);
    m.PutEntry("  1", kChannel, "MasterDeviceTimingModeAllowed", journal::kTypeDword,
               0xFFFFFFFF);
    m.PutEntry("  2", kChannel, "MasterDeviceTimingModeAllowed", journal::kTypeDword, 0x1F);
    if (newerFailsOnce) m.reg.FailNthCall(RegCall::SetValueEx, 1, err::kAccessDenied);
    std::uint32_t count = 2;
    m.journal.RestoreSettings(&count);
    if (newerFailsOnce) {
      EXPECT_EQ(count, 2u);
      EXPECT_EQ(m.Entries(), (std::vector<std::string>{"  1", "  2"}));
      m.reg.DropAllHandles();  // the next start tries again
      m.journal.RestoreSettings(&count);
    }
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(m.Entries().empty());
    EXPECT_EQ(m.Hklm(kChannel, "MasterDeviceTimingModeAllowed"), "dword:ffffffff");
  }
}

// A value that cannot be read for another reason than its absence proves
// nothing: the entry stays.
TEST(RestoreSettingsTest, AnEntryWhoseValuesCannotBeReadStays) {
  JournalRig m(RegistryFlavour::Nt);
  m.reg.PutDword(kHkeyLocalMachine, kCdrom, "Autorun", 0);
  m.PutEntry("  1", kCdrom, "Autorun", journal::kTypeDword, 1);
  m.reg.FailOnPath(RegCall::QueryValueEx, kHkeyCurrentUser, m.EntryPath("  1"),
                   err::kAccessDenied);
  std::uint32_t count = 1;
  m.journal.RestoreSettings(&count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(m.Entries(), std::vector<std::string>{"  1"});
  EXPECT_EQ(m.Hklm(kCdrom, "Autorun"), "dword:00000000");
}

TEST(RestoreSettingsTest, TextsOfUpTo127CharactersAreRestored) {
  JournalRig m(RegistryFlavour::Nt);
  const std::string path = "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\" +
                           std::string(127 - 51, 'P');
  ASSERT_EQ(path.size(), 127u);
  const std::string old(127, 'o');
  m.reg.PutString(kHkeyLocalMachine, path, "DriverParameter", "DmaDetectionLevel = 0x0;");
  m.reg.PutString(kHkeyCurrentUser, m.EntryPath("  1"), "SubKey_Name", path);
  m.reg.PutString(kHkeyCurrentUser, m.EntryPath("  1"), "Value_Name", "DriverParameter");
  m.reg.PutDword(kHkeyCurrentUser, m.EntryPath("  1"), "Value_Type", 1);
  // Written without its zero: the restore terminates it and writes it with one.
  m.reg.PutValue(kHkeyCurrentUser, m.EntryPath("  1"), "Value", reg::kRegSz, Bytes(old));
  std::uint32_t count = 1;
  m.journal.RestoreSettings(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(m.Hklm(path, "DriverParameter"), "\"" + old + "\"");
}

}  // namespace
}  // namespace fwu::test
