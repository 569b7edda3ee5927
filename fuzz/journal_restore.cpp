// Fuzz target: the restore over arbitrary journal trees in the in-memory
// registry of either family, on a machine seeded with its system fixture.
// The restore may only write values of the kinds the journal changes, into
// keys that exist; it never creates or removes a system key, never raises
// the count, and leaves no key open.
// fuzz-short runs: 2000
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Profile.h"
#include "app/SettingsJournal.h"
#include "fuzz/FuzzInput.h"
#include "sim/MemoryRegistry.h"
#include "sim/SystemFixtures.h"

namespace {

constexpr char kChange[] = "Software\\Vantrix_ODD\\FUZZ\\Change";

// The only values a restore may write, in upper case.
const char* const kRestoredNames[] = {
    "AUTORUN", "DRIVERPARAMETER", "MASTERDEVICETIMINGMODE", "SLAVEDEVICETIMINGMODE",
    "MASTERDEVICETIMINGMODEALLOWED", "SLAVEDEVICETIMINGMODEALLOWED",
    "USERMASTERDEVICETIMINGMODEALLOWED", "USERSLAVEDEVICETIMINGMODEALLOWED",
    "IDEDMADRIVE0", "IDEDMADRIVE1", "AUTOINSERTNOTIFICATIONDRIVE0",
    "AUTOINSERTNOTIFICATIONDRIVE1", "AUTOINSERTNOTIFICATION", "DMACURRENTLYUSED"};

std::vector<std::uint8_t> Payload(fwu::fuzz::FuzzInput& input, std::uint32_t type) {
  const std::uint8_t how = input.Byte();
  if (type == fwu::reg::kRegSz && (how & 1) != 0) {
    return fwu::fuzz::ZeroTerminated((how & 2) != 0 ? input.Pick(fwu::fuzz::kSettingPaths)
                                                    : input.Pick(fwu::fuzz::kSettingNames));
  }
  std::vector<std::uint8_t> bytes(input.Byte() % 160);
  input.Bytes(bytes.data(), bytes.size());
  return bytes;
}

// Values per key, names upper-cased, from a dump: the key line, then the
// value name before "=".
std::set<std::string> Lines(const std::string& dump) {
  std::set<std::string> lines;
  std::istringstream in(dump);
  std::string line;
  std::string key;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') key = line;
    if (!line.empty()) lines.insert(key + "\n" + line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fwu;
  fuzz::FuzzInput input(data, size);
  const bool nt = (input.Byte() & 1) != 0;
  MemoryRegistry registry(nt ? RegistryFlavour::Nt : RegistryFlavour::Win9x);
  (void)SeedSystemFixture(registry, nt ? SystemFixture::Nt : SystemFixture::Win9x);
  registry.PutString(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                     "ProductName", "Microsoft Windows XP");

  const int entries = input.Byte() % 12;
  for (int e = 0; e < entries; ++e) {
    std::string name = (input.Byte() & 1) != 0 ? input.Text(6) : std::to_string(e + 1);
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) name = "x";
    const std::string entry = std::string(kChange) + "\\" + name;
    registry.PutKey(kHkeyCurrentUser, entry);
    const int values = input.Byte() % 6;
    for (int v = 0; v < values; ++v) {
      const std::uint8_t pick = input.Byte();
      const std::string valueName =
          pick < 200 ? fwu::fuzz::kJournalValueNames[pick % 4] : input.Text(8);
      std::uint32_t type = input.Byte() % 8;
      if ((pick & 0x10) == 0) type = (pick % 4 == 2 || pick % 4 == 3) ? reg::kRegDword : reg::kRegSz;
      std::vector<std::uint8_t> bytes = Payload(input, type);
      if (type == reg::kRegDword && (pick & 0x20) == 0) {
        bytes.resize(4);
        if ((pick & 0x40) == 0) bytes = {static_cast<std::uint8_t>(1 + input.Byte() % 4), 0, 0, 0};
      }
      registry.PutValue(kHkeyCurrentUser, entry, valueName, type, bytes);
    }
    if ((input.Byte() & 7) == 0) registry.PutKey(kHkeyCurrentUser, entry + "\\sub");
  }

  const std::string before = registry.Dump(kHkeyLocalMachine);
  const std::vector<std::string> keysBefore = registry.SubKeyNames(kHkeyLocalMachine, "SYSTEM");
  Profile profile(registry, "FUZZ");
  SettingsJournal journal(registry, profile, nt);
  std::uint32_t count = input.Byte();
  const std::uint32_t countBefore = count;
  journal.RestoreSettings(&count);
  if (count > countBefore) std::abort();
  if (registry.OpenHandleCount() != 0) std::abort();
  if (registry.SubKeyNames(kHkeyLocalMachine, "SYSTEM") != keysBefore) std::abort();

  // Every line that changed is a value of one of the settings' names.
  const std::set<std::string> was = Lines(before);
  const std::set<std::string> now = Lines(registry.Dump(kHkeyLocalMachine));
  for (const std::string& line : now) {
    if (was.count(line) != 0) continue;
    const std::size_t newline = line.find('\n');
    const std::string value = line.substr(newline + 1);
    if (value.empty() || value[0] != '"') std::abort();  // a new key, or a default value
    const std::size_t end = value.find("\"=");
    const std::string name =
        fwu::fuzz::Upper(value.substr(1, end == std::string::npos ? 0 : end - 1));
    bool known = false;
    for (const char* setting : kRestoredNames) known = known || name == setting;
    if (!known) std::abort();
  }
  if (Lines(before).size() != now.size()) std::abort();  // no value or key added or removed
  return 0;
}
