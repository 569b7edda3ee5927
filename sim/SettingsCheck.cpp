// The comparison of system settings with their journal.
#include "sim/SettingsCheck.h"

#include <cctype>
#include <map>
#include <optional>
#include <sstream>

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

std::optional<std::string> Text(const std::optional<RegValue>& v) {
  if (!v || v->type != reg::kRegSz) return std::nullopt;
  std::string text(v->data.begin(), v->data.end());
  // Cutting at the first zero makes terminated and unterminated text compare equal.
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

std::optional<std::uint32_t> Dword(const std::optional<RegValue>& v) {
  // Only the size is checked, not the type, so any four bytes read as a number, low byte first.
  if (!v || v->data.size() != 4) return std::nullopt;
  return static_cast<std::uint32_t>(v->data[0]) | (static_cast<std::uint32_t>(v->data[1]) << 8) |
         (static_cast<std::uint32_t>(v->data[2]) << 16) |
         (static_cast<std::uint32_t>(v->data[3]) << 24);
}

// Whether a journal entry of the machine puts the old value `old` of
// (path, name) back.
bool Journalled(const Machine& machine, const DumpValue& value, const RegValue& old) {
  const std::string change = std::string(kProfilePath) + "\\Change";
  for (const std::string& entry : machine.registry.SubKeyNames(kHkeyCurrentUser, change)) {
    const std::string at = change + "\\" + entry;
    const auto get = [&](const char* n) { return machine.registry.GetValue(kHkeyCurrentUser, at, n); };
    const std::optional<std::string> path = Text(get("SubKey_Name"));
    const std::optional<std::string> name = Text(get("Value_Name"));
    const std::optional<std::uint32_t> type = Dword(get("Value_Type"));
    // Entries that lack one of these fields or concern another value are passed over.
    if (!path || !name || !type || Upper(*path) != Upper(value.path) ||
        Upper(*name) != Upper(value.name)) {
      continue;
    }
    switch (*type) {
      case 1:
        // A mismatch does not end the search, as a later entry for the same value may still hold
        // the old data.
        if (old.type == reg::kRegSz && Text(get("Value")) == Text(old)) return true;
        break;
      case 3:
        // Only the first old byte is compared, against the entry's four-byte number: old data
        // 01,00 matches a Value of 1.
        if (old.type == reg::kRegBinary && !old.data.empty() && Dword(get("Value")) == old.data[0]) {
          return true;
        }
        break;
      case 4:
        if (old.type == reg::kRegDword && Dword(get("Value")) == Dword(old)) return true;
        break;
      // Other journal types match nothing, so a value covered only by such entries is reported.
      default:
        break;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> UnrecoverableSettings(const Machine& machine, const std::string& before) {
  MemoryRegistry old(machine.registry.Flavour());
  (void)ApplyRegText(old, before);
  const std::map<std::string, DumpValue> was = ParseDump(before);
  const std::map<std::string, DumpValue> now = ParseDump(machine.Hklm());
  std::vector<std::string> lost;
  for (const auto& [key, value] : was) {
    const auto current = now.find(key);
    // Equal lines mean equal type and data, as the line holds both.
    if (current != now.end() && current->second.line == value.line) continue;
    const std::optional<RegValue> oldValue = old.GetValue(kHkeyLocalMachine, value.path, value.name);
    // A value missing from the rebuilt registry has no old data to look for, so it is reported as
    // well.
    if (!oldValue || !Journalled(machine, value, *oldValue)) {
      lost.push_back(value.path + " \"" + value.name + "\": " + value.line + " -> " +
                     (current != now.end() ? current->second.line : std::string("(gone)")));
    }
  }
  for (const auto& [key, value] : now) {
    // New values are reported without consulting the journal.
    if (was.find(key) == was.end()) lost.push_back("new value " + value.path + ": " + value.line);
  }
  return lost;
}

}  // namespace fwu::sim
