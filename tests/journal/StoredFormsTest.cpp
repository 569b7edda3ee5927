// The forms a setting can be stored in, per family of settings: a walk
// changes every value that reads as the setting and that its entry can put
// back byte for byte, keeping the value's type (and a flag's or a number's
// length) in the safe value and in the restore; a value in a form that could
// not come back whole stays as it is and does not make the settings unsafe,
// so that a machine holding one is not restarted for a change that never
// comes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/AppTexts.h"
#include "app/JournalRules.h"
#include "sim/Machine.h"
#include "tests/journal/JournalTestSupport.h"

namespace fwu::test {
namespace {

using namespace std::string_literals;

// The parent key of kChannel, which is this path plus "\\0001". The walk reaches the channel
// through it, so SeedSurroundings marks it as an "hdc" class.
constexpr char kHdcClass[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}";
constexpr char kHdc0[] = "System\\CurrentControlSet\\Services\\Class\\hdc\\0000";
// Holds the device's path without the leading "Enum\\", because two places need it: below "Enum\\"
// as the key with the device's flags, and bare as the "HardWareKey" text in HKEY_DYN_DATA. The two
// must agree for the walk to find the device.
constexpr char kScsiDevice[] = "SCSI\\VANTRIX_OPTIC-RW_QK-4410\\MF&CHILD0001&PCI&VEN_8086&DEV_7111";

// These two are the registry's own type numbers, REG_NONE and REG_DWORD_BIG_ENDIAN. They show in
// the expected texts as "hex(0):" and "hex(5):".
constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegDwordBigEndian = 5;

// A raw registry value. The type and the length of the data are independent here, so a case can
// hold a REG_DWORD of two or eight bytes, which a DWORD helper could not write.
struct StoredValue {
  const char* name;
  std::uint32_t type;
  std::vector<std::uint8_t> data;
};

// An empty "changed" list is itself an expectation: CheckForms then demands that the inspection
// reports nothing to do and that no write is made.
struct FormCase {
  const char* label;
  std::vector<StoredValue> values;  // at the family's key
  // The values journalled, in entry order, each with the safe value it holds
  // until the restore; every other value stays as it was throughout.
  std::vector<std::pair<const char*, const char*>> changed;
};

struct Family {
  const char* name;
  RegistryFlavour flavour;
  // A path below HKEY_LOCAL_MACHINE. SeedSurroundings also goes by this text to decide what else
  // the machine needs, so a new family whose key is found through another key needs a branch
  // there.
  std::string key;
  std::vector<FormCase> cases;
};

// Stored low byte first, so these bytes are 0x00002010. The safe mode expected for it is 0x10,
// again in four bytes: 10 00 00 00.
const std::vector<std::uint8_t> kDword2010 = {0x10, 0x20, 0, 0};
// The limits' unsafe value. Its safe form keeps the low five bits, 0x1F, so four bytes of
// REG_BINARY become 1f,00,00,00.
const std::vector<std::uint8_t> kDwordFfffffff = {0xFF, 0xFF, 0xFF, 0xFF};
// 24 characters without a terminating zero; the cases append none, one or two, since that is what
// decides whether the text can be journalled. The safe text differs in one character, "1" to "0",
// so its length stays the same.
const std::string kLevel1 = "DmaDetectionLevel = 0x1;";
const char kSafeText[] = "\"DmaDetectionLevel = 0x0;\"";
// The same text and its zero in the types it was found in.
const char kSafeExpandText[] =
    "hex(2):44,6d,61,44,65,74,65,63,74,69,6f,6e,4c,65,76,65,6c,20,3d,20,30,78,30,3b,00";
// 25 bytes: the 24 characters and the zero. Plain "hex:" stands for REG_BINARY and "hex(2):" for
// REG_EXPAND_SZ, so a change that turned the value into REG_SZ would fail on the prefix alone.
const char kSafeBinaryText[] =
    "hex:44,6d,61,44,65,74,65,63,74,69,6f,6e,4c,65,76,65,6c,20,3d,20,30,78,30,3b,00";

// For the 9x flags the first byte alone decides and is alone cleared: A5 07 08 09 becomes 00 07 08
// 09, while 00 01 is already safe, as is the DWORD 100h, stored as 00 01 00 00. The type does not
// matter: the REG_SZ "1" is the bytes 31 00 and becomes 00 00. Data that is empty or longer than
// four bytes does not read as a flag and stays. An expected "hex(1):" or "hex(4):" is a REG_SZ or
// REG_DWORD whose bytes do not fit the usual text form of that type.
std::vector<Family> Families() {
  // NT numbers are read from one to four bytes, low byte first, and rewritten in the same length:
  // the text "99" with its zero reads as 0x3939 and becomes 10,00,00. A readable user limit
  // decides for its channel, so an unsafe mode beside it stays; one of eight bytes is passed over
  // and the mode decides. A mode and its own limit are judged separately, the mode being
  // journalled first. A DMA detection text changes only if it ends in exactly one zero with none
  // before it, whatever its type; hence REG_MULTI_SZ with its two zeros stays.
  return {
      {"9x byte flag",
       RegistryFlavour::Win9x,
       kHdc0,
       {
           {"REG_BINARY of one byte", {{"IDEDMADRIVE1", reg::kRegBinary, {0x01}}},
            {{"IDEDMADRIVE1", "hex:00"}}},
           {"REG_BINARY FFh", {{"IDEDMADRIVE1", reg::kRegBinary, {0xFF}}},
            {{"IDEDMADRIVE1", "hex:00"}}},
           {"REG_BINARY 00h is safe", {{"IDEDMADRIVE1", reg::kRegBinary, {0x00}}}, {}},
           {"REG_BINARY of two bytes 01 00", {{"IDEDMADRIVE1", reg::kRegBinary, {0x01, 0x00}}},
            {{"IDEDMADRIVE1", "hex:00,00"}}},
           {"REG_BINARY of two bytes 00 01 is safe",
            {{"IDEDMADRIVE1", reg::kRegBinary, {0x00, 0x01}}}, {}},
           {"REG_BINARY of four bytes", {{"IDEDMADRIVE1", reg::kRegBinary, {0xA5, 7, 8, 9}}},
            {{"IDEDMADRIVE1", "hex:00,07,08,09"}}},
           {"REG_BINARY of five bytes", {{"IDEDMADRIVE1", reg::kRegBinary, {1, 0, 0, 0, 0}}}, {}},
           {"REG_BINARY empty", {{"IDEDMADRIVE1", reg::kRegBinary, {}}}, {}},
           {"REG_DWORD 1", {{"IDEDMADRIVE1", reg::kRegDword, {0x01, 0, 0, 0}}},
            {{"IDEDMADRIVE1", "dword:00000000"}}},
           {"REG_DWORD 100h is safe", {{"IDEDMADRIVE1", reg::kRegDword, {0x00, 0x01, 0, 0}}}, {}},
           {"REG_SZ \"1\"", {{"IDEDMADRIVE1", reg::kRegSz, Bytes("1\0"s)}},
            {{"IDEDMADRIVE1", "hex(1):00,00"}}},
           {"REG_NONE of one byte", {{"IDEDMADRIVE1", kRegNone, {0x01}}},
            {{"IDEDMADRIVE1", "hex(0):00"}}},
           {"one flag of each form, in the walk's order",
            {{"IDEDMADRIVE0", reg::kRegDword, {0x01, 0, 0, 0}},
             {"IDEDMADRIVE1", reg::kRegBinary, {0x01}}},
            {{"IDEDMADRIVE0", "dword:00000000"}, {"IDEDMADRIVE1", "hex:00"}}},
       }},
      {"9x device flag",
       RegistryFlavour::Win9x,
       "Enum\\"s + kScsiDevice,
       {
           {"REG_BINARY of one byte", {{"DMACurrentlyUsed", reg::kRegBinary, {0x01}}},
            {{"DMACurrentlyUsed", "hex:00"}}},
           {"REG_BINARY of two bytes", {{"DMACurrentlyUsed", reg::kRegBinary, {0x01, 0x00}}},
            {{"DMACurrentlyUsed", "hex:00,00"}}},
           {"REG_DWORD 1", {{"AutoInsertNotification", reg::kRegDword, {0x01, 0, 0, 0}}},
            {{"AutoInsertNotification", "dword:00000000"}}},
       }},
      {"NT timing mode",
       RegistryFlavour::Nt,
       kChannel,
       {
           {"REG_DWORD of four bytes", {{"MasterDeviceTimingMode", reg::kRegDword, kDword2010}},
            {{"MasterDeviceTimingMode", "dword:00000010"}}},
           {"REG_BINARY of four bytes",
            {{"MasterDeviceTimingMode", reg::kRegBinary, kDword2010}},
            {{"MasterDeviceTimingMode", "hex:10,00,00,00"}}},
           {"REG_DWORD of two bytes", {{"MasterDeviceTimingMode", reg::kRegDword, {0x10, 0x20}}},
            {{"MasterDeviceTimingMode", "hex(4):10,00"}}},
           {"REG_BINARY of one byte 10h is safe",
            {{"MasterDeviceTimingMode", reg::kRegBinary, {0x10}}}, {}},
           {"REG_DWORD of eight bytes",
            {{"MasterDeviceTimingMode", reg::kRegDword, {0x10, 0x20, 0, 0, 0, 0, 0, 0}}}, {}},
           {"REG_DWORD empty", {{"MasterDeviceTimingMode", reg::kRegDword, {}}}, {}},
           {"REG_DWORD_BIG_ENDIAN", {{"MasterDeviceTimingMode", kRegDwordBigEndian, kDword2010}},
            {{"MasterDeviceTimingMode", "hex(5):10,00,00,00"}}},
           {"REG_SZ of three bytes", {{"MasterDeviceTimingMode", reg::kRegSz, Bytes("99\0"s)}},
            {{"MasterDeviceTimingMode", "hex(1):10,00,00"}}},
           {"user limit REG_DWORD", {{"UserMasterDeviceTimingModeAllowed", reg::kRegDword,
                                      kDwordFfffffff}},
            {{"UserMasterDeviceTimingModeAllowed", "dword:0000001f"}}},
           {"user limit REG_BINARY: it decides, the mode stays",
            {{"UserMasterDeviceTimingModeAllowed", reg::kRegBinary, kDwordFfffffff},
             {"MasterDeviceTimingMode", reg::kRegDword, kDword2010}},
            {{"UserMasterDeviceTimingModeAllowed", "hex:1f,00,00,00"}}},
           {"user limit of eight bytes: the mode decides, the limit stays",
            {{"UserMasterDeviceTimingModeAllowed", reg::kRegBinary, {0xFF, 0, 0, 0, 0, 0, 0, 0}},
             {"MasterDeviceTimingMode", reg::kRegDword, kDword2010}},
            {{"MasterDeviceTimingMode", "dword:00000010"}}},
           {"user limit of eight bytes and a safe mode",
            {{"UserMasterDeviceTimingModeAllowed", reg::kRegBinary, {0xFF, 0, 0, 0, 0, 0, 0, 0}},
             {"MasterDeviceTimingMode", reg::kRegDword, {0x10, 0, 0, 0}}},
            {}},
           {"mode REG_DWORD, its limit REG_BINARY",
            {{"MasterDeviceTimingMode", reg::kRegDword, kDword2010},
             {"MasterDeviceTimingModeAllowed", reg::kRegBinary, kDwordFfffffff}},
            {{"MasterDeviceTimingMode", "dword:00000010"},
             {"MasterDeviceTimingModeAllowed", "hex:1f,00,00,00"}}},
           {"mode REG_DWORD, its limit empty: the limit stays",
            {{"MasterDeviceTimingMode", reg::kRegDword, kDword2010},
             {"MasterDeviceTimingModeAllowed", reg::kRegBinary, {}}},
            {{"MasterDeviceTimingMode", "dword:00000010"}}},
           {"mode and its limit REG_DWORD",
            {{"MasterDeviceTimingMode", reg::kRegDword, kDword2010},
             {"MasterDeviceTimingModeAllowed", reg::kRegDword, kDwordFfffffff}},
            {{"MasterDeviceTimingMode", "dword:00000010"},
             {"MasterDeviceTimingModeAllowed", "dword:0000001f"}}},
       }},
      {"NT autorun",
       RegistryFlavour::Nt,
       kCdrom,
       {
           {"REG_DWORD 1", {{"Autorun", reg::kRegDword, {0x01, 0, 0, 0}}},
            {{"Autorun", "dword:00000000"}}},
           {"REG_BINARY of four bytes", {{"Autorun", reg::kRegBinary, {0x01, 0, 0, 0}}},
            {{"Autorun", "hex:00,00,00,00"}}},
           {"REG_DWORD of one byte", {{"Autorun", reg::kRegDword, {0x01}}},
            {{"Autorun", "hex(4):00"}}},
           {"REG_BINARY of five bytes", {{"Autorun", reg::kRegBinary, {0x01, 0, 0, 0, 0}}}, {}},
           {"REG_SZ \"1\"", {{"Autorun", reg::kRegSz, Bytes("1\0"s)}},
            {{"Autorun", "hex(1):00,00"}}},
       }},
      {"NT DMA detection",
       RegistryFlavour::Nt,
       kDevice0,
       {
           {"REG_SZ with its zero", {{"DriverParameter", reg::kRegSz, Bytes(kLevel1 + '\0')}},
            {{"DriverParameter", kSafeText}}},
           {"REG_SZ without a zero", {{"DriverParameter", reg::kRegSz, Bytes(kLevel1)}}, {}},
           {"REG_SZ with two zeros", {{"DriverParameter", reg::kRegSz, Bytes(kLevel1 + "\0\0"s)}},
            {}},
           {"REG_SZ with bytes after its zero",
            {{"DriverParameter", reg::kRegSz, Bytes(kLevel1 + "\0x\0"s)}}, {}},
           {"REG_EXPAND_SZ", {{"DriverParameter", reg::kRegExpandSz, Bytes(kLevel1 + '\0')}},
            {{"DriverParameter", kSafeExpandText}}},
           {"REG_MULTI_SZ", {{"DriverParameter", reg::kRegMultiSz, Bytes(kLevel1 + "\0\0"s)}},
            {}},
           {"REG_BINARY with its zero",
            {{"DriverParameter", reg::kRegBinary, Bytes(kLevel1 + '\0')}},
            {{"DriverParameter", kSafeBinaryText}}},
       }},
  };
}

// What a family's key needs around it for the walk to look there.
void SeedSurroundings(JournalRig& m, const Family& family) {
  if (family.key == kChannel) m.reg.PutString(kHkeyLocalMachine, kHdcClass, "Class", "hdc");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // plain 9x flag key and the other NT keys need no surroundings.
  if (family.key.rfind("Enum\\", 0) == 0) {
    m.reg.PutString(kHkeyDynData, "Config Manager\\Enum\\C1000000", "HardWareKey", kScsiDevice);
  }
}

// One case: the inspection and the change, the values afterwards, the
// inspection after the change and the restore.
void CheckForms(const Family& family, const FormCase& c) {
  // This constructor seeds no fixture, so the family's values are the only settings on the machine
  // and the count must come from them alone.
  JournalRig m(family.flavour);
  SeedSurroundings(m, family);
  for (const StoredValue& v : c.values) {
    m.reg.PutValue(kHkeyLocalMachine, family.key, v.name, v.type, v.data);
  }
  // Comes after the seeding and before the first inspection, so that the write count below covers
  // the journal's calls and nothing of the setup.
  m.reg.ResetCallCounts();
  const std::string before = m.System();
  const bool needed = !c.changed.empty();
  std::uint32_t count = 0;
  // The inspection comes first, on the untouched machine, and must give the same answer as the
  // change that follows. A "yes" from it with nothing changed afterwards would mean a restart for
  // nothing.
  EXPECT_EQ(m.journal.ChangeSettings(false, &count), needed);
  EXPECT_EQ(m.journal.ChangeSettings(true, &count), needed);
  // An ASSERT because the loop below reads entries 1 to N. It leaves only this function, so the
  // remaining cases still run. It also shows that the inspection added nothing to the count.
  ASSERT_EQ(count, c.changed.size());
  if (!needed) {
    // System() covers the machine's roots but not HKEY_CURRENT_USER, so the write count is what
    // would reveal a journal entry made for a value that was then left alone.
    EXPECT_EQ(m.reg.CallCount(RegCall::AnyWrite), 0u);
    EXPECT_EQ(m.System(), before);
    return;
  }
  for (std::size_t i = 0; i < c.changed.size(); ++i) {
    // Entries are numbered from 1, so changed[0] belongs to entry 1. A case with its pairs out of
    // the walk's order fails here.
    const std::string entry = m.Entry(Profile::EntryName(static_cast<std::uint32_t>(i + 1)));
    // Cuts "path|name|type|old" before its second bar. The first bar stands at key.size(), so the
    // search starts one further on: for the 39 characters of kCdrom it starts at 40, passes
    // "Autorun" and stops at 47, leaving "path|Autorun".
    EXPECT_EQ(entry.substr(0, entry.find('|', family.key.size() + 1)),
              family.key + "|" + c.changed[i].first);
    // The text form carries type, length and data, so this one comparison catches a value
    // rewritten in another type or padded to four bytes.
    EXPECT_EQ(m.Hklm(family.key, c.changed[i].first), c.changed[i].second);
  }
  for (const StoredValue& v : c.values) {
    bool journalled = false;
    // The lists can differ in length, so values are matched by name; the std::string makes it a
    // comparison of text and not of pointers.
    for (const auto& changed : c.changed) journalled |= std::string(changed.first) == v.name;
    if (!journalled) {
      // Compares the bytes while the change is in force. The type of an unchanged value is covered
      // by the comparison of the whole system at the end.
      EXPECT_EQ(m.reg.GetValue(kHkeyLocalMachine, family.key, v.name)->data, v.data) << v.name;
    }
  }
  // Once changed, nothing is left that would call for another change.
  EXPECT_FALSE(m.journal.ChangeSettings(false, &count));
  m.reg.DropAllHandles();
  // Takes the count the change left and lowers it by one for an entry it restores and removes, so
  // 0 means that no entry was held back.
  m.journal.RestoreSettings(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(m.System(), before);  // every byte and every type
}

TEST(StoredFormsTest, AValueChangesOnlyInTheFormItsEntryRestoresExactly) {
  // The vector is a temporary, but the range-for keeps it alive until the loop ends, so the
  // references to families and cases stay valid.
  for (const Family& family : Families()) {
    for (const FormCase& c : family.cases) {
      SCOPED_TRACE(std::string(family.name) + ": " + c.label);
      CheckForms(family, c);
    }
  }
}

// Tests the rule directly, without a registry. A text must have one zero, as its last byte, and at
// most 127 characters before it; a flag or a number must have one to four bytes; an unknown entry
// type is refused whatever the data.
TEST(StoredFormsTest, TheRuleAcceptsExactlyWhatEachKindOfEntryCanPutBack) {
  struct Case {
    std::uint32_t entryType;
    // A std::string so that zeros inside the data count. The literals need their "s" suffix for
    // this: without it "a\0b\0" would end after the "a" and test another case.
    std::string data;
    bool exact;
  };
  // With its zero this makes 128 bytes, the longest text accepted; one more character makes 129
  // and is refused.
  const std::string longest(127, 'x');
  const Case cases[] = {
      {journal::kTypeText, "a\0"s, true},
      {journal::kTypeText, "\0"s, true},
      {journal::kTypeText, longest + '\0', true},
      {journal::kTypeText, longest + "x\0"s, false},  // beyond the restore's buffer
      {journal::kTypeText, "", false},
      {journal::kTypeText, "a", false},
      {journal::kTypeText, "a\0b\0"s, false},
      {journal::kTypeText, "a\0\0"s, false},
      {journal::kTypeByte, "", false},
      {journal::kTypeByte, "\x01", true},
      {journal::kTypeByte, "\x01\0"s, true},
      {journal::kTypeByte, "\x01\0\0\0"s, true},
      {journal::kTypeByte, "\x01\0\0\0\0"s, false},  // does not read in four bytes
      {journal::kTypeDword, "", false},
      {journal::kTypeDword, "\x01", true},
      {journal::kTypeDword, "\x01\0\0\0"s, true},
      {journal::kTypeDword, "\x01\0\0\0\0"s, false},
      {2, "a\0"s, false},  // no such kind of entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entryType) + " " + std::to_string(c.data.size()) + " bytes");
    // Copies the zeros too, so the length passed on is that of the literal: "\x01\0"s gives two
    // bytes. An empty case passes length 0, which the rule has to refuse without reading through
    // the pointer.
    const std::vector<std::uint8_t> data = Bytes(c.data);
    EXPECT_EQ(journal::RestoresExactly(c.entryType, data.data(),
                                       static_cast<std::uint32_t>(data.size())),
              c.exact);
  }
}

// The two-byte flag 01 00: journalled as its first byte in the entry form
// every journal has (type 3, "Value" 1), 00 00 while the update runs, 01 00
// again after the restore.
TEST(StoredFormsTest, ATwoByteFlagIsJournalledAsItsFirstByteAndComesBackWhole) {
  JournalRig m(RegistryFlavour::Win9x);
  m.reg.PutValue(kHkeyLocalMachine, kHdc0, "AutoInsertNotificationDrive0", reg::kRegBinary,
                 {0x01, 0x00});
  std::uint32_t count = 0;
  ASSERT_TRUE(m.journal.ChangeSettings(true, &count));
  ASSERT_EQ(count, 1u);
  // The second byte of the flag is not in the entry. It comes back because the change and the
  // restore both rewrite the first byte and leave the rest of the value in place.
  EXPECT_EQ(m.Entry("  1"), std::string(kHdc0) + "|AutoInsertNotificationDrive0|3|dword:00000001");
  EXPECT_EQ(m.Hklm(kHdc0, "AutoInsertNotificationDrive0"), "hex:00,00");
  m.reg.DropAllHandles();
  m.journal.RestoreSettings(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(m.Hklm(kHdc0, "AutoInsertNotificationDrive0"), "hex:01,00");
}

// The restore puts the journalled old value into the value as it finds it,
// keeping its type and (for a flag or a number) its length; a value that
// could not take the old one whole keeps its entry.
TEST(StoredFormsTest, TheRestoreKeepsTheTypeAndLengthOfTheValueItFinds) {
  struct Case {
    const char* label;
    std::uint32_t entryType;
    // Written to the entry's "Value" as a DWORD for both kinds, also for a flag, of which only the
    // low byte is used.
    std::uint32_t old;
    StoredValue now;       // at kHdc0 (flags) or kCdrom (numbers)
    const char* restored;  // nullptr: the entry stays and the value with it
  };
  // A flag goes into the first byte alone, so 00 07 becomes 01 07; a value with no byte has no
  // place for it. A number fills the length it finds, low byte first: 0x12345678 becomes
  // 78,56,34,12. 0x100 needs two bytes, and in a one-byte value it would be cut to 00, so the
  // entry is kept instead. Eight bytes are more than a number is read from, so that entry stays as
  // well.
  const Case cases[] = {
      {"flag of two bytes", journal::kTypeByte, 0x01, {"IDEDMADRIVE0", reg::kRegBinary, {0, 7}},
       "hex:01,07"},
      {"flag as REG_DWORD", journal::kTypeByte, 0x01, {"IDEDMADRIVE0", reg::kRegDword, {0, 0, 0, 0}},
       "dword:00000001"},
      {"flag of no byte", journal::kTypeByte, 0x01, {"IDEDMADRIVE0", reg::kRegBinary, {}}, nullptr},
      {"number of four bytes", journal::kTypeDword, 0x12345678,
       {"Autorun", reg::kRegBinary, {0, 0, 0, 0}}, "hex:78,56,34,12"},
      {"number of one byte", journal::kTypeDword, 0x01, {"Autorun", reg::kRegDword, {0}},
       "hex(4):01"},
      {"number too large for its byte", journal::kTypeDword, 0x100,
       {"Autorun", reg::kRegBinary, {0}}, nullptr},
      {"number of eight bytes", journal::kTypeDword, 0x01,
       {"Autorun", reg::kRegDword, {0, 0, 0, 0, 0, 0, 0, 0}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The entry type selects the machine and the key together, since the restore accepts a flag at
    // the 9x key and a number at the NT one. Mixing them would keep the entry for the wrong
    // reason.
    const bool flag = c.entryType == journal::kTypeByte;
    JournalRig m(flag ? RegistryFlavour::Win9x : RegistryFlavour::Nt);
    const std::string key = flag ? kHdc0 : kCdrom;
    m.reg.PutValue(kHkeyLocalMachine, key, c.now.name, c.now.type, c.now.data);
    const std::string before = m.Hklm(key, c.now.name);
    // The entry is written directly, without a change before it, so that the value can be in a
    // state the walk would not have left. The count therefore has to be set by hand to match the
    // one entry.
    m.PutEntry("  1", key, c.now.name, c.entryType, c.old);
    std::uint32_t count = 1;
    m.journal.RestoreSettings(&count);
    EXPECT_EQ(count, c.restored != nullptr ? 0u : 1u);
    // For a refused entry the value must be untouched, not partly written, hence the comparison
    // with the text taken before.
    EXPECT_EQ(m.Hklm(key, c.now.name), c.restored != nullptr ? c.restored : before);
  }
}

// Values that look unsafe but are stored in forms the journal could not put
// back, on the machine of each family.
void PutOddForms(sim::Machine& machine) {
  MemoryRegistry& registry = machine.registry;
  // Five bytes are one too many for a flag and an empty value has none. The five begin with 01, so
  // a reader that looked at the first byte without checking the length would call the machine
  // unsafe.
  if (machine.family == sim::Family::Win9x) {
    registry.PutValue(kHkeyLocalMachine, kHdc0, "IDEDMADRIVE1", reg::kRegBinary,
                      {0x01, 0, 0, 0, 0});
    registry.PutValue(kHkeyLocalMachine, "Enum\\"s + kScsiDevice, "DMACurrentlyUsed",
                      reg::kRegBinary, {});
  } else {
    // Each of these would look unsafe if its form were ignored: a number beginning with 01, a text
    // with level 0x1, and eight bytes whose first four read as 0x2010.
    registry.PutValue(kHkeyLocalMachine, kCdrom, "Autorun", reg::kRegBinary, {0x01, 0, 0, 0, 0});
    registry.PutValue(kHkeyLocalMachine, kDevice0, "DriverParameter", reg::kRegMultiSz,
                      Bytes(kLevel1 + "\0\0"s));
    registry.PutValue(kHkeyLocalMachine, kChannel, "MasterDeviceTimingMode", reg::kRegDword,
                      {0x10, 0x20, 0, 0, 0, 0, 0, 0});
  }
}

class OddFormsStartTest : public ::testing::TestWithParam<sim::Family> {};

INSTANTIATE_TEST_SUITE_P(BothFamilies, OddFormsStartTest,
                         ::testing::Values(sim::Family::Win9x, sim::Family::Nt),
                         [](const ::testing::TestParamInfo<sim::Family>& info) {
                           // The names become part of the test names, so they must differ and hold
                           // only letters, digits and underscores.
                           return std::string(sim::FamilyName(info.param));
                         });

TEST_P(OddFormsStartTest, AMachineSafeButForOddFormsUpdatesInOneStartWithoutARestart) {
  const bool nt = GetParam() == sim::Family::Nt;
  // With the safe fixture the odd forms are the only values that could call for a change, so a
  // restart in this test could come only from them.
  sim::Machine machine(GetParam(), nt ? SystemFixture::NtSafe : SystemFixture::Win9xSafe);
  PutOddForms(machine);
  // Taken after the odd forms are in place, so the later comparisons include their exact bytes.
  const std::string hklm = machine.Hklm();
  const sim::StartOutcome first = machine.Start();
  EXPECT_EQ(first.windowStatus, "Update Complete.");
  EXPECT_FALSE(first.restartRequested);
  EXPECT_EQ(first.restartCalls, 0);
  // Compares the settings as they stood while the update window was up, which would show a change
  // that was made and undone within the same start.
  EXPECT_EQ(first.hklmAtWindow, hklm);
  EXPECT_EQ(machine.drive.FlashCount(), 1u);
  machine.Restart();
  const sim::StartOutcome second = machine.Start();
  EXPECT_FALSE(second.restartRequested);
  // The whole list is compared: the notice that the firmware is current must be the only message,
  // with no word about settings.
  EXPECT_EQ(second.messages,
            std::vector<std::string>{AppMessageText(AppMessage::FirmwareCurrent, false)});
  EXPECT_EQ(machine.Hklm(), hklm);
}

TEST_P(OddFormsStartTest, AFullCycleBesideOddFormsRestartsTwiceAndPutsEveryByteBack) {
  // No safe fixture here: the machine has real unsafe settings beside the odd forms, so the full
  // change, update and restore must run around values that it leaves alone.
  sim::Machine machine(GetParam());
  PutOddForms(machine);
  const std::string hklm = machine.Hklm();
  // The user's part is recorded before the first start, so the comparison at the end also fails if
  // a journal entry or another per-user value is left behind.
  const std::string hkcu = machine.Hkcu();
  const sim::StartOutcome settings = machine.Start();
  EXPECT_TRUE(settings.restartRequested);
  machine.Restart();
  const sim::StartOutcome update = machine.Start();
  EXPECT_EQ(update.windowStatus, "Update Complete.");
  EXPECT_TRUE(update.restartRequested);
  machine.Restart();
  const sim::StartOutcome after = machine.Start();
  EXPECT_FALSE(after.restartRequested);
  EXPECT_EQ(after.restartCalls, 0);
  // One flash over all three starts: the first only changes settings, the second updates, and the
  // third must not update again.
  EXPECT_EQ(machine.drive.FlashCount(), 1u);
  EXPECT_EQ(machine.Hklm(), hklm);
  EXPECT_EQ(machine.Hkcu(), hkcu);
}

}  // namespace
}  // namespace fwu::test
