// The change walks of both platforms: which settings need the change, what
// is journalled with which number and type, the safe values written, and the
// settings that must be left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/journal/JournalTestSupport.h"

namespace fwu::test {
namespace {

using namespace std::string_literals;

// The first call passes false and acts as a dry run: its result says whether some setting needs
// the change, while the registry and the count stay as they were. The second call passes true,
// journals each old value and then writes the new one. The count comes back as the number of the
// last entry, here 8.
TEST(ChangeSettingsTest, NtWalkJournalsInWalkOrderAndWritesTheSafeValues) {
  JournalRig m(RegistryFlavour::Nt, SystemFixture::Nt);
  const std::string before = m.System();
  std::uint32_t count = 0;
  EXPECT_TRUE(m.journal.ChangeSettings(false, &count));
  // Counting the write calls shows more than the equal dump below: a value rewritten with its own
  // data would leave the dump the same and still be caught here.
  EXPECT_EQ(m.reg.CallCount(RegCall::AnyWrite), 0u);
  EXPECT_EQ(m.System(), before);
  EXPECT_EQ(count, 0u);

  EXPECT_TRUE(m.journal.ChangeSettings(true, &count));
  const std::string hdc =
      "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}\\";
  // Each string reads key|value name|registry type|old data, with type 1 for REG_SZ and 4 for
  // REG_DWORD. The position in the list is the entry number less one, so reordering the walk
  // breaks this test even if the same settings are changed. Device2 also shows that the whole old
  // string is kept: its NoDmaOnCdrom part is gone from the system value afterwards and survives in
  // the entry.
  const std::vector<std::string> expected = {
      kDevice0 + "|DriverParameter|1|\"DmaDetectionLevel = 0x1;\""s,
      "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device2|DriverParameter|1|"
      "\"DmaDetectionLevel = 0x2; NoDmaOnCdrom = 0x0;\"",
      hdc + "0001|MasterDeviceTimingMode|4|dword:00002010",
      hdc + "0001|MasterDeviceTimingModeAllowed|4|dword:ffffffff",
      hdc + "0002|UserMasterDeviceTimingModeAllowed|4|dword:ffffffff",
      hdc + "0002|SlaveDeviceTimingMode|4|dword:00000410",
      hdc + "0002|SlaveDeviceTimingModeAllowed|4|dword:0000001f",
      kCdrom + "|Autorun|4|dword:00000001"s,
  };
  ASSERT_EQ(count, expected.size());
  ASSERT_EQ(m.Entries().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    char name[24];
    // The number is right-aligned to three columns, so index 0 asks for entry "  1" with two
    // leading blanks. Without the padding the lookup would ask for a different name.
    std::snprintf(name, sizeof name, "%3zu", i + 1);
    EXPECT_EQ(m.Entry(name), expected[i]) << "entry \"" << name << "\"";
  }

  // Exactly the journalled values changed, to their safe values.
  MemoryRegistry safe(RegistryFlavour::Nt);
  // The expected state is a fresh copy of the same fixture with the eight new values put in by
  // hand. Because the whole of HKEY_LOCAL_MACHINE is compared, a ninth changed value fails the
  // test just as a missing one does.
  ASSERT_TRUE(SeedSystemFixture(safe, SystemFixture::Nt));
  safe.PutString(kHkeyLocalMachine, kDevice0, "DriverParameter", "DmaDetectionLevel = 0x0;");
  safe.PutString(kHkeyLocalMachine,
                 "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device2",
                 "DriverParameter", "DmaDetectionLevel = 0x0;");
  // Timing modes come down to 0x10 and the allowed limits to 0x1F: 0x2010 and 0x410 both end as
  // 0x10, and 0xFFFFFFFF ends as 0x1F.
  safe.PutDword(kHkeyLocalMachine, hdc + "0001", "MasterDeviceTimingMode", 0x10);
  safe.PutDword(kHkeyLocalMachine, hdc + "0001", "MasterDeviceTimingModeAllowed", 0x1F);
  safe.PutDword(kHkeyLocalMachine, hdc + "0002", "UserMasterDeviceTimingModeAllowed", 0x1F);
  safe.PutDword(kHkeyLocalMachine, hdc + "0002", "SlaveDeviceTimingMode", 0x10);
  // This limit was 0x1F before the change as well. It is journalled and rewritten because it goes
  // along with its mode, so it has an entry although its data does not differ.
  safe.PutDword(kHkeyLocalMachine, hdc + "0002", "SlaveDeviceTimingModeAllowed", 0x1F);
  safe.PutDword(kHkeyLocalMachine, kCdrom, "Autorun", 0);
  EXPECT_EQ(m.System(), safe.Dump(kHkeyLocalMachine));
  EXPECT_EQ(m.reg.OpenHandleCount(), 0u);

  // Nothing is left to change.
  std::uint32_t again = count;
  // A repeated change must find nothing. If the new values counted as needing the change, a second
  // run would journal them as if they were the user's old settings.
  EXPECT_FALSE(m.journal.ChangeSettings(true, &again));
  EXPECT_EQ(again, count);
}

// The Win9x flags are one-byte REG_BINARY values, type 3. The entry holds the old data as a DWORD,
// so hex:01 is journalled as dword:00000001, and the recorded type is what tells that the setting
// itself was binary. The walk takes the SCSI device first, then the hdc class, then SCSIAdapter.
TEST(ChangeSettingsTest, Win9xWalkJournalsInWalkOrderAndClearsTheFlags) {
  JournalRig m(RegistryFlavour::Win9x, SystemFixture::Win9x);
  std::uint32_t count = 0;
  EXPECT_TRUE(m.journal.ChangeSettings(false, &count));
  EXPECT_EQ(m.reg.CallCount(RegCall::AnyWrite), 0u);
  EXPECT_TRUE(m.journal.ChangeSettings(true, &count));
  const std::string vantrix = "Enum\\SCSI\\VANTRIX_OPTIC-RW_QK-4410\\MF&CHILD0001&PCI&VEN_8086&DEV_7111";
  const std::string hdc = "System\\CurrentControlSet\\Services\\Class\\hdc\\";
  const std::vector<std::string> expected = {
      vantrix + "|AutoInsertNotification|3|dword:00000001",
      vantrix + "|DMACurrentlyUsed|3|dword:00000001",
      hdc + "0000|IDEDMADRIVE0|3|dword:00000001",
      hdc + "0001|IDEDMADRIVE0|3|dword:00000001",
      hdc + "0002|AutoInsertNotificationDrive0|3|dword:00000001",
      hdc + "0002|IDEDMADRIVE0|3|dword:00000001",
      hdc + "0002|IDEDMADRIVE1|3|dword:00000001",
      "System\\CurrentControlSet\\Services\\Class\\SCSIAdapter\\0000|AutoInsertNotificationDrive0|3|"
      "dword:00000001",
  };
  ASSERT_EQ(count, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "%3zu", i + 1);
    EXPECT_EQ(m.Entry(name), expected[i]) << "entry \"" << name << "\"";
  }
  // The cleared flag must still be a single binary byte. Writing it as a DWORD would dump as
  // dword:00000000 and change the type of the setting.
  EXPECT_EQ(m.Hklm(vantrix, "AutoInsertNotification"), "hex:00");
  EXPECT_EQ(m.Hklm(hdc + "0002", "IDEDMADRIVE1"), "hex:00");
  // Not followed: a lower-case "scsi" device, other classes, ESDI disks.
  EXPECT_EQ(m.Hklm("Enum\\SCSI\\GENERIC__CD-ROM_DRIVE__\\MF&CHILD0002&PCI&VEN_8086&DEV_7111",
                   "AutoInsertNotification"),
            "hex:01");
  EXPECT_EQ(m.Hklm("System\\CurrentControlSet\\Services\\Class\\CDROM\\0000", "IDEDMADRIVE0"),
            "hex:01");
  EXPECT_EQ(m.Hklm("Enum\\ESDI\\GENERIC_IDE__DISK_TYPE47_\\MF&CHILD0000&PCI&VEN_8086&DEV_7111&"
                   "SUBSYS_00000000&REV_01&BUS_00&DEV_07&FUNC_01",
                   "DMACurrentlyUsed"),
            "hex:01");
  EXPECT_EQ(m.reg.OpenHandleCount(), 0u);
}

TEST(ChangeSettingsTest, SafeSystemsNeedNothingAndGetNothingWritten) {
  for (auto [flavour, fixture] : {std::pair{RegistryFlavour::Nt, SystemFixture::NtSafe},
                                  std::pair{RegistryFlavour::Win9x, SystemFixture::Win9xSafe}}) {
    SCOPED_TRACE(FlavourName(flavour));
    JournalRig m(flavour, fixture);
    const std::string before = m.reg.DumpAll();
    // Starting at 4 instead of 0 lets the check below catch a count that was reset as well as one
    // that was advanced.
    std::uint32_t count = 4;
    EXPECT_FALSE(m.journal.ChangeSettings(false, &count));
    EXPECT_FALSE(m.journal.ChangeSettings(true, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(m.reg.CallCount(RegCall::AnyWrite), 0u);
    // The full dump takes in the current user's root, where the journal lives, so a stray entry
    // would show up here as well as a changed setting.
    EXPECT_EQ(m.reg.DumpAll(), before);
  }
}

// Numbering goes on from the count handed in: 9 gives entries 10 and 11, and 998 gives 999 and
// 1000. Three columns are a minimum width, so the fourth digit of 1000 is kept and not cut off.
TEST(ChangeSettingsTest, EntriesAreNumberedAfterTheCountInThreeColumns) {
  struct Case {
    std::uint32_t start;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, {"  1", "  2"}},
      {9, {" 10", " 11"}},
      {998, {"1000", "999"}},  // enumeration order: "1000" sorts before "999"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    JournalRig m(RegistryFlavour::Nt);
    // One string and one DWORD that need the change make each run write exactly two entries,
    // whatever the starting count.
    m.reg.PutString(kHkeyLocalMachine, kDevice0, "DriverParameter", "DmaDetectionLevel = 0x1;");
    m.reg.PutDword(kHkeyLocalMachine, kCdrom, "Autorun", 1);
    std::uint32_t count = c.start;
    EXPECT_TRUE(m.journal.ChangeSettings(true, &count));
    EXPECT_EQ(count, c.start + 2);
    EXPECT_EQ(m.Entries(), c.names);
  }
}

// The leftover entries may hold the sole record of settings that were already changed, so writing
// over "  1" would lose an old value for good. The new entry goes to the first number past them,
// and the count comes back as 3, covering the two old entries and the new one, so that a restore
// working from it reaches all three.
TEST(ChangeSettingsTest, NewEntriesNeverOverwriteEntriesLeftAboveTheCount) {
  // An interrupted change left entries but no "Changed"; the caller reads 0.
  JournalRig m(RegistryFlavour::Nt);
  m.PutEntry("  1", kCdrom, "Autorun", journal::kTypeDword, 1);
  m.PutEntry("  2", kChannel, "MasterDeviceTimingMode", journal::kTypeDword, 0x2010);
  m.reg.PutString(kHkeyLocalMachine, kDevice0, "DriverParameter", "DmaDetectionLevel = 0x1;");
  std::uint32_t count = 0;
  EXPECT_TRUE(m.journal.ChangeSettings(true, &count));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(m.Entry("  1"), kCdrom + "|Autorun|4|dword:00000001"s);
  EXPECT_EQ(m.Entry("  3"), kDevice0 + "|DriverParameter|1|\"DmaDetectionLevel = 0x1;\""s);
}

TEST(ChangeSettingsTest, JournalIsWrittenValueByValueBeforeTheSystemValue) {
  // Records the names of every value written, in order.
  class Recorder : public MemoryRegistry {
   public:
    using MemoryRegistry::MemoryRegistry;
    long SetValueEx(KeyHandle key, const char* name, std::uint32_t type, const std::uint8_t* data,
                    std::uint32_t size) override {
      // The name is noted before the call is passed on, so the list shows the order of the
      // attempts whatever the base class returns.
      names.push_back(name);
      return MemoryRegistry::SetValueEx(key, name, type, data, size);
    }
    std::vector<std::string> names;
  };
  // The profile and the journal are built by hand on one Recorder, so that journal writes and
  // system writes land in a single list and their order can be compared. The Put calls that seed
  // the settings do not show up in that list.
  Recorder reg(RegistryFlavour::Nt);
  Profile profile(reg, kAppName);
  SettingsJournal journal(reg, profile, true);
  reg.PutKey(kHkeyCurrentUser, "Software");
  reg.PutString(kHkeyLocalMachine, kDevice0, "DriverParameter", "DmaDetectionLevel = 0x1;");
  reg.PutDword(kHkeyLocalMachine, kChannel, "MasterDeviceTimingMode", 0x2010);
  reg.PutDword(kHkeyLocalMachine, kChannel, "MasterDeviceTimingModeAllowed", 0x1F);
  reg.PutString(kHkeyLocalMachine,
                "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}",
                "Class", "hdc");
  std::uint32_t count = 0;
  ASSERT_TRUE(journal.ChangeSettings(true, &count));
  // Each setting gives its four entry values and then its own name, so three settings make 15
  // names. With this order an interruption leaves at worst an entry for a setting that was not yet
  // changed; the reverse order could leave a changed setting whose old value is recorded nowhere.
  const std::vector<std::string> entry = {"SubKey_Name", "Value_Name", "Value_Type", "Value"};
  std::vector<std::string> expected;
  for (const char* name :
       {"DriverParameter", "MasterDeviceTimingMode", "MasterDeviceTimingModeAllowed"}) {
    expected.insert(expected.end(), entry.begin(), entry.end());
    expected.push_back(name);
  }
  EXPECT_EQ(reg.names, expected);
}

struct DriverParameterCase {
  const char* label;
  std::string stored;  // the exact bytes, REG_SZ
  bool needed;
  std::string journalled;  // the text the entry keeps
};

// The rule takes the first 0x or 0X in the text and reads the hex digits behind it; later numbers
// do not count. "NoDma = 0x0; DmaDetectionLevel = 0x1;" therefore needs nothing, while 0x10 and
// 0x000000000001 both do. No digit behind the 0x counts as nothing to change.
TEST(ChangeSettingsTest, DriverParameterNeedsTheChangeWhenTheHexNumberAfterTheFirst0xIsNotZero) {
  const std::string filler(103, 'x');  // 103 + 24 = 127 characters
  // The s suffix matters: it keeps the written \0 as part of the string, where a plain literal
  // would end at it. The cases without a zero rely on that difference. 127 characters and their
  // zero make 128 bytes and are accepted; 128 characters leave no room for the zero and are passed
  // over, although their number is 1.
  const DriverParameterCase cases[] = {
      {"already safe", "DmaDetectionLevel = 0x0;\0"s, false, ""},
      {"level 1", "DmaDetectionLevel = 0x1;\0"s, true, "DmaDetectionLevel = 0x1;"},
      {"first 0x decides", "NoDma = 0x0; DmaDetectionLevel = 0x1;\0"s, false, ""},
      {"no 0x at all", "DmaDetectionLevel = 1;\0"s, false, ""},
      {"empty", "\0"s, false, ""},
      {"0x at the end: no number", "DmaDetectionLevel = 0x\0"s, false, ""},
      {"0x and no hex digit", "DmaDetectionLevel = 0xZ;\0"s, false, ""},
      {"leading zero, level 1", "DmaDetectionLevel = 0x01;\0"s, true, "DmaDetectionLevel = 0x01;"},
      {"eight digits, level 1", "DmaDetectionLevel = 0x00000001;\0"s, true,
       "DmaDetectionLevel = 0x00000001;"},
      {"eight zero digits", "DmaDetectionLevel = 0x00000000;\0"s, false, ""},
      {"upper-case X and digit", "DmaDetectionLevel = 0X0A;\0"s, true, "DmaDetectionLevel = 0X0A;"},
      {"upper-case X, zero", "DmaDetectionLevel = 0X0;\0"s, false, ""},
      {"level 10h", "DmaDetectionLevel = 0x10;\0"s, true, "DmaDetectionLevel = 0x10;"},
      {"more digits than 32 bits hold", "DmaDetectionLevel = 0x000000000001;\0"s, true,
       "DmaDetectionLevel = 0x000000000001;"},
      {"127 characters", filler + "DmaDetectionLevel = 0x1;" + '\0', true,
       filler + "DmaDetectionLevel = 0x1;"},
      {"128 characters without a zero", "x" + filler + "DmaDetectionLevel = 0x1;", false, ""},
      {"too long to read", std::string(200, 'y') + "0x1\0"s, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    JournalRig m(RegistryFlavour::Nt);
    // PutValue stores the bytes as given, so a missing terminator reaches the reader unrepaired.
    m.reg.PutValue(kHkeyLocalMachine, kDevice0, "DriverParameter", reg::kRegSz, Bytes(c.stored));
    const std::string before = m.Hklm(kDevice0, "DriverParameter");
    std::uint32_t count = 0;
    EXPECT_EQ(m.journal.ChangeSettings(false, &count), c.needed);
    EXPECT_EQ(m.journal.ChangeSettings(true, &count), c.needed);
    if (c.needed) {
      ASSERT_EQ(count, 1u);
      EXPECT_EQ(m.Entry("  1"), kDevice0 + "|DriverParameter|1|\""s + c.journalled + "\"");
      // The whole string is replaced, not just the digits, so the 103 filler characters of the
      // long case disappear from the setting and remain in the entry.
      EXPECT_EQ(m.Hklm(kDevice0, "DriverParameter"), "\"DmaDetectionLevel = 0x0;\"");
    } else {
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(m.Hklm(kDevice0, "DriverParameter"), before);
    }
  }
}

struct TimingValue {
  const char* name;  // with "@" standing for Master or Slave
  std::uint32_t value;
};

// An empty journalled list also stands for the expected result: the test derives from it that
// ChangeSettings returns false and the count stays 0.
struct TimingCase {
  const char* label;
  std::vector<TimingValue> values;
  std::vector<TimingValue> journalled;  // old values, in entry order
  std::vector<TimingValue> after;       // every value afterwards
};

// The pattern must contain an '@'. Without one, find returns npos and replace throws
// std::out_of_range. "User@DeviceTimingModeAllowed" with "Slave" becomes
// "UserSlaveDeviceTimingModeAllowed".
std::string Side(const char* pattern, const char* side) {
  std::string name = pattern;
  name.replace(name.find('@'), 1, side);
  return name;
}

// A user limit, where present, decides alone: 0x1F leaves a mode of 0x2010 in place, and a higher
// limit is lowered without touching the mode. Without it the mode decides: 0x10 stays, 0x11 is
// lowered, and an allowed value next to it is journalled and set too. The limit must be compared
// unsigned, since 0xFFFFFFFF read as signed is -1 and would pass as below 0x1F.
TEST(ChangeSettingsTest, TimingModeRulesForMasterAndSlave) {
  const TimingCase cases[] = {
      {"user limit 1F keeps everything",
       {{"User@DeviceTimingModeAllowed", 0x1F}, {"@DeviceTimingMode", 0x2010}},
       {},
       {{"User@DeviceTimingModeAllowed", 0x1F}, {"@DeviceTimingMode", 0x2010}}},
      {"user limit FFFFFFFF compared unsigned",
       {{"User@DeviceTimingModeAllowed", 0xFFFFFFFF}, {"@DeviceTimingMode", 0x2010}},
       {{"User@DeviceTimingModeAllowed", 0xFFFFFFFF}},
       {{"User@DeviceTimingModeAllowed", 0x1F}, {"@DeviceTimingMode", 0x2010}}},
      {"mode 10 is safe",
       {{"@DeviceTimingMode", 0x10}, {"@DeviceTimingModeAllowed", 0xFFFFFFFF}},
       {},
       {{"@DeviceTimingMode", 0x10}, {"@DeviceTimingModeAllowed", 0xFFFFFFFF}}},
      {"mode 2010 takes the allowed value along even at 1F",
       {{"@DeviceTimingMode", 0x2010}, {"@DeviceTimingModeAllowed", 0x1F}},
       {{"@DeviceTimingMode", 0x2010}, {"@DeviceTimingModeAllowed", 0x1F}},
       {{"@DeviceTimingMode", 0x10}, {"@DeviceTimingModeAllowed", 0x1F}}},
      {"mode without an allowed value",
       {{"@DeviceTimingMode", 0x11}},
       {{"@DeviceTimingMode", 0x11}},
       {{"@DeviceTimingMode", 0x10}}},
      {"allowed value alone is never touched",
       {{"@DeviceTimingModeAllowed", 0xFFFFFFFF}},
       {},
       {{"@DeviceTimingModeAllowed", 0xFFFFFFFF}}},
  };
  for (const char* side : {"Master", "Slave"}) {
    for (const TimingCase& c : cases) {
      SCOPED_TRACE(std::string(side) + ": " + c.label);
      JournalRig m(RegistryFlavour::Nt);
      // The walk enters the channel key only if the class key above it is marked hdc; without this
      // value every case would find nothing to change.
      m.reg.PutString(kHkeyLocalMachine,
                      "SYSTEM\\CurrentControlSet\\Control\\Class\\"
                      "{4D36E96A-E325-11CE-BFC1-08002BE10318}",
                      "Class", "hdc");
      for (const auto& v : c.values) m.reg.PutDword(kHkeyLocalMachine, kChannel, Side(v.name, side), v.value);
      std::uint32_t count = 0;
      EXPECT_EQ(m.journal.ChangeSettings(false, &count), !c.journalled.empty());
      EXPECT_EQ(m.journal.ChangeSettings(true, &count), !c.journalled.empty());
      ASSERT_EQ(count, c.journalled.size());
      for (std::size_t i = 0; i < c.journalled.size(); ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "%3zu", i + 1);
        char old[16];
        // The old value is spelled as the dump spells it, eight lower-case digits: 0x11 becomes
        // dword:00000011. That is 14 characters and a zero, which fits the 16 bytes.
        std::snprintf(old, sizeof old, "dword:%08x", c.journalled[i].value);
        EXPECT_EQ(m.Entry(name), kChannel + "|"s + Side(c.journalled[i].name, side) + "|4|" + old);
      }
      // The after list also names the values that must stay, so an unwanted write to one of them
      // is caught here.
      for (const auto& v : c.after) {
        char now[16];
        std::snprintf(now, sizeof now, "dword:%08x", v.value);
        EXPECT_EQ(m.Hklm(kChannel, Side(v.name, side).c_str()), now) << Side(v.name, side);
      }
    }
  }
}

// The Class value decides, not the name of the key, which is {X} here. The comparison respects
// case and length, so "HDC" and "hdc" with a trailing blank are refused, while a missing
// terminator does no harm.
TEST(ChangeSettingsTest, OnlyAClassNamedExactlyHdcIsLookedInto) {
  struct Case {
    std::string classValue;
    bool lookedInto;
  };
  const Case cases[] = {
      {"hdc\0"s, true}, {"hdc"s, true},  // stored without its zero
      {"HDC\0"s, false}, {"Hdc\0"s, false}, {"hdc \0"s, false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classValue);
    JournalRig m(RegistryFlavour::Nt);
    const std::string classKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\{X}";
    // The empty case stores no Class value at all, so it covers a class key without the value and
    // not one with an empty string.
    if (!c.classValue.empty()) {
      m.reg.PutValue(kHkeyLocalMachine, classKey, "Class", reg::kRegSz, Bytes(c.classValue));
    }
    m.reg.PutDword(kHkeyLocalMachine, classKey + "\\0001", "MasterDeviceTimingMode", 0x2010);
    std::uint32_t count = 0;
    EXPECT_EQ(m.journal.ChangeSettings(true, &count), c.lookedInto);
    EXPECT_EQ(m.Hklm(classKey + "\\0001", "MasterDeviceTimingMode"),
              c.lookedInto ? "dword:00000010" : "dword:00002010");
  }
}

TEST(ChangeSettingsTest, AutorunNeedsTheChangeWhenNotZero) {
  struct Case {
    bool present;
    std::uint32_t value;
    bool needed;
  };
  for (const Case& c : {Case{false, 0, false}, Case{true, 0, false}, Case{true, 1, true},
                        Case{true, 0xFFFFFFFF, true}}) {
    SCOPED_TRACE(std::to_string(c.present) + " " + std::to_string(c.value));
    JournalRig m(RegistryFlavour::Nt);
    // The key is created even when the value is not, so the first case tests a missing Autorun
    // value under an existing key. A missing value needs no change and must not be created.
    m.reg.PutKey(kHkeyLocalMachine, kCdrom);
    if (c.present) m.reg.PutDword(kHkeyLocalMachine, kCdrom, "Autorun", c.value);
    std::uint32_t count = 0;
    EXPECT_EQ(m.journal.ChangeSettings(true, &count), c.needed);
    EXPECT_EQ(count, c.needed ? 1u : 0u);
    if (c.needed) {
      char old[16];
      std::snprintf(old, sizeof old, "dword:%08x", c.value);
      EXPECT_EQ(m.Entry("  1"), kCdrom + "|Autorun|4|"s + old);
      EXPECT_EQ(m.Hklm(kCdrom, "Autorun"), "dword:00000000");
    }
  }
}

TEST(ChangeSettingsTest, HardWareKeyIsFollowedOnlyWhenItStartsWithScsi) {
  struct Case {
    std::string hardwareKey;  // exact bytes
    bool followed;
  };
  // "SCSI\" and 130 letters make 135 characters, and "Enum\" in front makes 140, well over 127.
  // Journalling such a path would produce an entry the restore could not use, so the device is
  // left unchanged.
  const std::string longDevice = "SCSI\\" + std::string(130, 'D');
  const Case cases[] = {
      {"SCSI\\VANTRIX\\0\0"s, true},
      {"SCSI\\VANTRIX\\0"s, true},  // stored without its zero
      {"scsi\\VANTRIX\\0\0"s, false},
      {"Scsi\\VANTRIX\\0\0"s, false},
      {"SCS\0"s, false},
      {longDevice + '\0', false},  // "Enum\" and it would not fit the restore's 127 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hardwareKey);
    JournalRig m(RegistryFlavour::Win9x);
    m.reg.PutValue(kHkeyDynData, "Config Manager\\Enum\\C1000000", "HardWareKey", reg::kRegSz,
                   Bytes(c.hardwareKey));
    // The path ends at the first zero. Where there is none, find returns npos and substr takes the
    // whole string, which suits the case stored without its terminator.
    std::string device = c.hardwareKey.substr(0, c.hardwareKey.find('\0'));
    const std::string path = "Enum\\" + device;
    // Both flags are set for each case, refused ones included, so a count of 0 comes from the
    // HardWareKey and not from a device with nothing to change.
    m.reg.PutValue(kHkeyLocalMachine, path, "AutoInsertNotification", reg::kRegBinary, {1});
    m.reg.PutValue(kHkeyLocalMachine, path, "DMACurrentlyUsed", reg::kRegBinary, {1});
    std::uint32_t count = 0;
    EXPECT_EQ(m.journal.ChangeSettings(true, &count), c.followed);
    EXPECT_EQ(count, c.followed ? 2u : 0u);
    EXPECT_EQ(m.Hklm(path, "DMACurrentlyUsed"), c.followed ? "hex:00" : "hex:01");
    if (c.followed) {
      EXPECT_EQ(m.Entry("  2"), path + "|DMACurrentlyUsed|3|dword:00000001");
    }
  }
}

TEST(ChangeSettingsTest, SystemValueStaysWhenItsEntryCouldNotBeWritten) {
  for (auto [flavour, fixture] : {std::pair{RegistryFlavour::Nt, SystemFixture::Nt},
                                  std::pair{RegistryFlavour::Win9x, SystemFixture::Win9x}}) {
    SCOPED_TRACE(FlavourName(flavour));
    JournalRig m(flavour, fixture);
    const std::string before = m.System();
    // The fault covers just the journal's key, and system values could still be written. An
    // unchanged system therefore shows that the walk held back each write whose entry had failed.
    m.reg.FailOnPath(RegCall::SetValueEx, kHkeyCurrentUser, kChangeKey, err::kAccessDenied);
    std::uint32_t count = 0;
    // True means that settings needing the change were found, not that they were changed.
    EXPECT_TRUE(m.journal.ChangeSettings(true, &count));
    EXPECT_EQ(count, 8u);  // numbers are taken all the same
    EXPECT_EQ(m.System(), before);
  }
}

TEST(ChangeSettingsTest, UnreadableKeysAndFailedWritesArePassedOver) {
  JournalRig m(RegistryFlavour::Nt, SystemFixture::Nt);
  // A key that cannot be opened gives no old value, so it gets no entry and uses up no number. The
  // eight settings of the fixture become seven, and Autorun moves from entry 8 to entry 7.
  m.reg.FailOnPath(RegCall::OpenKeyEx, kHkeyLocalMachine, kDevice0, err::kAccessDenied);
  m.reg.FailOnPath(RegCall::SetValueEx, kHkeyLocalMachine, kCdrom, err::kAccessDenied);
  std::uint32_t count = 0;
  EXPECT_TRUE(m.journal.ChangeSettings(true, &count));
  EXPECT_EQ(count, 7u);  // Device0 skipped; Autorun journalled though its write failed
  EXPECT_EQ(m.Hklm(kDevice0, "DriverParameter"), "\"DmaDetectionLevel = 0x1;\"");
  EXPECT_EQ(m.Hklm(kCdrom, "Autorun"), "dword:00000001");
  // The entry stays although the system write failed. It records the value the setting still has,
  // so restoring it changes nothing.
  EXPECT_EQ(m.Entry("  7"), kCdrom + "|Autorun|4|dword:00000001"s);
  EXPECT_EQ(m.reg.OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace fwu::test
