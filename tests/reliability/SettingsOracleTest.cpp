// The settings oracle of the sweep (sim/SettingsCheck.h) against machines
// whose journal holds entries of every sort: it counts a changed setting as
// recoverable exactly when the program's restore would put it back byte for
// byte, so that a cut leaving an entry the restore refuses is caught at the
// cut and not only at the end of the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/Machine.h"
#include "sim/SettingsCheck.h"

namespace fwu::test {
namespace {

constexpr char kCdrom[] = "SYSTEM\\CurrentControlSet\\Services\\Cdrom";
constexpr char kHdc0[] = "System\\CurrentControlSet\\Services\\Class\\hdc\\0000";

struct Entry {
  std::string path;
  const char* name;
  std::uint32_t type;       // "Value_Type"
  std::uint32_t valueType;  // the registry type of "Value"
  std::vector<std::uint8_t> value;
};

struct Case {
  const char* label;
  sim::Family family;
  const char* key;
  const char* name;
  RegValue changedTo;  // the setting as the cut left it
  std::vector<Entry> entries;
  bool lost;
};

void PutEntry(sim::Machine& m, const std::string& number, const Entry& e) {
  const std::string at = std::string(sim::kProfilePath) + "\\Change\\" + number;
  m.registry.PutString(kHkeyCurrentUser, at, "SubKey_Name", e.path);
  m.registry.PutString(kHkeyCurrentUser, at, "Value_Name", e.name);
  m.registry.PutDword(kHkeyCurrentUser, at, "Value_Type", e.type);
  m.registry.PutValue(kHkeyCurrentUser, at, "Value", e.valueType, e.value);
}

TEST(SettingsOracleTest, ASettingIsRecoverableExactlyWhenTheRestorePutsItBack) {
  const std::vector<std::uint8_t> one = {1, 0, 0, 0};
  const std::vector<std::uint8_t> zero = {0, 0, 0, 0};
  const Case cases[] = {
      {"autorun journalled", sim::Family::Nt, kCdrom, "Autorun", {reg::kRegDword, zero},
       {{kCdrom, "Autorun", 4, reg::kRegDword, one}}, false},
      {"not journalled", sim::Family::Nt, kCdrom, "Autorun", {reg::kRegDword, zero}, {}, true},
      {"the old value as REG_BINARY, which the restore refuses", sim::Family::Nt, kCdrom,
       "Autorun", {reg::kRegDword, zero}, {{kCdrom, "Autorun", 4, reg::kRegBinary, one}}, true},
      {"journalled as a flag, which Autorun never is", sim::Family::Nt, kCdrom, "Autorun",
       {reg::kRegDword, zero}, {{kCdrom, "Autorun", 3, reg::kRegDword, one}}, true},
      {"another old value", sim::Family::Nt, kCdrom, "Autorun", {reg::kRegDword, zero},
       {{kCdrom, "Autorun", 4, reg::kRegDword, {2, 0, 0, 0}}}, true},
      {"a two-byte flag journalled as its first byte", sim::Family::Win9x, kHdc0,
       "IDEDMADRIVE0", {reg::kRegBinary, {0, 0}}, {{kHdc0, "IDEDMADRIVE0", 3, reg::kRegDword, one}},
       false},
      {"a two-byte flag put back in one byte would lose its length", sim::Family::Win9x, kHdc0,
       "IDEDMADRIVE0", {reg::kRegBinary, {0}}, {{kHdc0, "IDEDMADRIVE0", 3, reg::kRegDword, one}},
       true},
      {"an older entry with the old value, a newer one with the safe value", sim::Family::Nt,
       kCdrom, "Autorun", {reg::kRegDword, zero},
       {{kCdrom, "Autorun", 4, reg::kRegDword, one}, {kCdrom, "Autorun", 4, reg::kRegDword, zero}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    sim::Machine m(c.family);
    if (c.family == sim::Family::Win9x) {
      m.registry.PutValue(kHkeyLocalMachine, c.key, c.name, reg::kRegBinary, {1, 0});
    } else {
      m.registry.PutDword(kHkeyLocalMachine, c.key, c.name, 1);
    }
    const std::string before = m.Hklm();
    m.registry.PutValue(kHkeyLocalMachine, c.key, c.name, c.changedTo.type, c.changedTo.data);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      PutEntry(m, "  " + std::to_string(i + 1), c.entries[i]);
    }
    const std::vector<std::string> lost = sim::UnrecoverableSettings(m, before);
    EXPECT_EQ(!lost.empty(), c.lost);
  }
}

}  // namespace
}  // namespace fwu::test
