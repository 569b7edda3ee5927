// Fuzz target: whole starts of the program (sim/Machine.h) on a machine of
// either family whose user hive holds arbitrary state of the program: the
// profile's values of any type, journal entries complete, partial or
// nonsensical, a resume entry, other programs' keys under the company key,
// in English or Japanese. Up to four starts run, each restart granted.
// Property: nothing crashes, and after every start each system value that
// differs from the fixture is journalled with its old value, unless an entry
// of the input itself named it (a restore puts back what the entry says).
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "sim/Machine.h"
#include "sim/SettingsCheck.h"

namespace {

using fwu::kHkeyCurrentUser;

constexpr int kStarts = 4;
const char* const kProfileNames[] = {"Changed", "Vantrix_ODD_Add"};
// One value of a journal entry: mostly what an entry would hold.
std::vector<std::uint8_t> EntryValue(fwu::fuzz::FuzzInput& input, const char* name,
                                     std::uint32_t* type, std::string* named) {
  const std::uint8_t how = input.Byte();
  const std::string which = name;
  if ((how & 0x80) == 0) {
    if (which == "SubKey_Name") {
      *type = fwu::reg::kRegSz;
      const std::string path = input.Pick(fwu::fuzz::kSettingPaths);
      *named = fwu::fuzz::Upper(path);
      return fwu::fuzz::ZeroTerminated(path);
    }
    if (which == "Value_Name") {
      *type = fwu::reg::kRegSz;
      return fwu::fuzz::ZeroTerminated(input.Pick(fwu::fuzz::kSettingNames));
    }
    if (which == "Value_Type") {
      *type = fwu::reg::kRegDword;
      return {static_cast<std::uint8_t>(input.Byte() % 5), 0, 0, 0};
    }
  }
  *type = how % 5;
  std::vector<std::uint8_t> bytes(input.Byte() % 12);
  input.Bytes(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fwu;
  fuzz::FuzzInput input(data, size);
  const std::uint8_t setup = input.Byte();
  const sim::Family family = (setup & 1) != 0 ? sim::Family::Nt : sim::Family::Win9x;
  sim::Machine machine(family);
  const std::string original = machine.Hklm();
  const std::string profile = sim::kProfilePath;

  // The user's hive as the input has it. The key paths of every entry are
  // noted: a restore may put their values back as the entry says.
  std::set<std::string> namedPaths;
  if ((setup & 2) != 0) {
    for (const char* name : kProfileNames) {
      if ((input.Byte() & 1) == 0) continue;
      std::vector<std::uint8_t> bytes(input.Byte() % 6);
      input.Bytes(bytes.data(), bytes.size());
      machine.registry.PutValue(kHkeyCurrentUser, profile, name, input.Byte() % 5, bytes);
    }
  }
  const int entries = (setup & 4) != 0 ? input.Byte() % 10 : 0;
  for (int e = 0; e < entries; ++e) {
    const std::string name = (input.Byte() & 3) != 0 ? "  " + std::to_string(e + 1) : input.Text(5);
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) continue;
    const std::string entry = profile + "\\Change\\" + name;
    machine.registry.PutKey(kHkeyCurrentUser, entry);
    const std::uint8_t present = input.Byte();
    for (int v = 0; v < 4; ++v) {
      if ((present & (1 << v)) == 0) continue;
      std::uint32_t type = 0;
      std::string named;
      std::vector<std::uint8_t> bytes = EntryValue(input, fwu::fuzz::kJournalValueNames[v], &type, &named);
      if (!named.empty()) namedPaths.insert(named);
      machine.registry.PutValue(kHkeyCurrentUser, entry, fwu::fuzz::kJournalValueNames[v], type, bytes);
    }
  }
  if ((setup & 8) != 0) {
    machine.registry.PutString(kHkeyCurrentUser, sim::kRunPath, sim::kExeName,
                               (input.Byte() & 1) != 0 ? sim::kModulePath : "C:\\ELSEWHERE.EXE");
  }
  if ((setup & 16) != 0) {
    machine.registry.PutString(kHkeyCurrentUser, std::string(sim::kCompanyPath) + "\\Other",
                               "Path", "C:\\OTHER");
  }

  sim::StartScript script;
  script.codePage = (setup & 32) != 0 ? 932 : 1252;
  for (int start = 0; start < kStarts; ++start) {
    const sim::StartOutcome outcome = machine.Start(script);
    for (const std::string& lost : sim::UnrecoverableSettings(machine, original)) {
      bool named = false;
      for (const std::string& path : namedPaths) named = named || fwu::fuzz::Upper(lost).rfind(path, 0) == 0;
      if (!named) std::abort();
    }
    if (!outcome.violations.empty()) std::abort();
    if (!outcome.restartRequested) break;
    machine.Restart();
  }
  return 0;
}
