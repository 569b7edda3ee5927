// The comparison of system settings with their journal.
#include "sim/SettingsCheck.h"

#include <cctype>
#include <map>
#include <optional>
#include <sstream>

#include "app/Profile.h"
#include "app/SettingsJournal.h"
#include "sim/RegText.h"

namespace fwu::sim {

namespace {

// Finds machine settings that a run changed without leaving a way back. The earlier dump is used
// twice: applied to a fresh registry for typed values, and parsed into a map to compare line by
// line with the present dump. A value that changed or vanished must have its old data in a journal
// entry under the current user's Change key, or it is reported. Upper folds case throughout, since
// registry paths and names ignore it.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The value name at the start of a dump line ("name"=... or @=...), with the
// escapes the dump writes undone.
std::optional<std::string> NameOfLine(const std::string& line) {
  // The default value has an empty name, which differs from nullopt, the answer for a line that
  // holds no value.
  if (line.rfind("@=", 0) == 0) return std::string();
  if (line.empty() || line[0] != '"') return std::nullopt;
  std::string name;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
      name += line[++i];
    } else if (line[i] == '"') {
      return name;
    } else {
      name += line[i];
    }
  }
  return std::nullopt;
}

struct DumpValue {
  std::string path;  // below the root
  std::string name;
  std::string line;
};

// Keys are path, newline and name in upper case. The separator keeps path A with name BC apart
// from path AB with name C, while DumpValue holds the original spelling for the report.
std::map<std::string, DumpValue> ParseDump(const std::string& dump) {
  std::map<std::string, DumpValue> values;
  std::istringstream in(dump);
  std::string line;
  std::string path;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      path = line.substr(1, line.size() >= 2 ? line.size() - 2 : 0);
      const std::size_t slash = path.find('\\');
      // [HKEY_LOCAL_MACHINE\Software\A] leaves Software\A; a line with the root alone leaves an
      // empty path.
      path = slash == std::string::npos ? std::string() : path.substr(slash + 1);
      continue;
    }
    const std::optional<std::string> name = NameOfLine(line);
    if (!name) continue;
    values[Upper(path) + "\n" + Upper(*name)] = DumpValue{path, *name, line};
  }
  return values;
}

// The machine as the program's own restore would leave it, run on a copy
// without faults: what it puts back is exactly what is recoverable, by the
// rules the restore itself applies to each entry (the kinds and places it
// accepts, the form of each value, the order of entries of one setting).
void RestoreCopy(const Machine& machine, MemoryRegistry* copy) {
  Profile profile(*copy, kExeName);
  SettingsJournal journal(*copy, profile, machine.registry.Flavour() == RegistryFlavour::Nt);
  std::uint32_t count = 0;  // only what the restore writes back matters here
  journal.RestoreSettings(&count);
}

}  // namespace

std::vector<std::string> UnrecoverableSettings(const Machine& machine, const std::string& before) {
  MemoryRegistry old(machine.registry.Flavour());
  (void)ApplyRegText(old, before);
  const std::map<std::string, DumpValue> was = ParseDump(before);
  const std::map<std::string, DumpValue> now = ParseDump(machine.Hklm());
  std::vector<std::string> lost;
  std::optional<MemoryRegistry> restored;  // made once, when a value differs
  for (const auto& [key, value] : was) {
    const auto current = now.find(key);
    if (current != now.end() && current->second.line == value.line) continue;
    const std::optional<RegValue> oldValue = old.GetValue(kHkeyLocalMachine, value.path, value.name);
    if (!restored) {
      restored.emplace(machine.registry, machine.registry.Flavour());
      RestoreCopy(machine, &*restored);
    }
    const std::optional<RegValue> back =
        restored->GetValue(kHkeyLocalMachine, value.path, value.name);
    if (!oldValue || !back || back->type != oldValue->type || back->data != oldValue->data) {
      lost.push_back(value.path + " \"" + value.name + "\": " + value.line + " -> " +
                     (current != now.end() ? current->second.line : std::string("(gone)")));
    }
  }
  for (const auto& [key, value] : now) {
    if (was.find(key) == was.end()) lost.push_back("new value " + value.path + ": " + value.line);
  }
  return lost;
}

}  // namespace fwu::sim
