// A machine for the settings journal tests: an in-memory registry of one
// flavour with the profile and the journal of the program "QK4410UP", the
// NT machine's settings keys, and short readable forms of journal entries
// and system values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Profile.h"
#include "app/SettingsJournal.h"
#include "sim/MemoryRegistry.h"
#include "sim/RegText.h"
#include "sim/SystemFixtures.h"

namespace fwu::test {

inline constexpr char kAppName[] = "QK4410UP";
inline constexpr char kChangeKey[] = "Software\\Vantrix_ODD\\QK4410UP\\Change";

// Keys of the NT machine's settings, below HKEY_LOCAL_MACHINE.
inline constexpr char kDevice0[] =
    "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device0";
inline constexpr char kChannel[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}\\0001";
inline constexpr char kCdrom[] = "SYSTEM\\CurrentControlSet\\Services\\Cdrom";

// A value's data from text, without a terminating zero.
inline std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A value as its data part of the text form: "\"text\"", "dword:0000001f", "hex:01".
inline std::string Repr(const std::optional<RegValue>& value) {
  if (!value) return "(missing)";
  return FormatRegValue("", value->type, value->data.data(), value->data.size()).substr(2);
}

struct JournalRig {
  explicit JournalRig(RegistryFlavour flavour)
      : reg(flavour), profile(reg, kAppName), journal(reg, profile, flavour == RegistryFlavour::Nt) {
    reg.PutKey(kHkeyCurrentUser, "Software");  // every user has it
  }
  JournalRig(RegistryFlavour flavour, SystemFixture fixture) : JournalRig(flavour) {
    SeedSystemFixture(reg, fixture);
    reg.ResetCallCounts();
  }

  // Every system root: the journal must leave these exactly as they were.
  std::string System() const { return reg.Dump(kHkeyLocalMachine) + reg.Dump(kHkeyDynData); }
  std::vector<std::string> Entries() const { return reg.SubKeyNames(kHkeyCurrentUser, kChangeKey); }
  std::string EntryPath(const std::string& entry) const {
    return std::string(kChangeKey) + "\\" + entry;
  }
  // "path|value name|type|old value" of one entry.
  std::string Entry(const std::string& entry) const {
    auto text = [&](const char* name) {
      auto v = reg.GetValue(kHkeyCurrentUser, EntryPath(entry), name);
      if (!v || v->data.empty()) return std::string("(missing)");
      return std::string(v->data.begin(), v->data.end() - 1);
    };
    auto type = reg.GetValue(kHkeyCurrentUser, EntryPath(entry), "Value_Type");
    std::string typeText = type && type->data.size() == 4 ? std::to_string(type->data[0]) : "?";
    return text("SubKey_Name") + "|" + text("Value_Name") + "|" + typeText + "|" +
           Repr(reg.GetValue(kHkeyCurrentUser, EntryPath(entry), "Value"));
  }
  std::string Hklm(const std::string& path, const char* name) const {
    return Repr(reg.GetValue(kHkeyLocalMachine, path, name));
  }
  // A journal entry written directly, as an earlier run (or anyone) left it.
  void PutEntry(const std::string& entry, const std::string& path, const std::string& valueName,
                std::uint32_t type, std::uint32_t number) {
    reg.PutString(kHkeyCurrentUser, EntryPath(entry), "SubKey_Name", path);
    reg.PutString(kHkeyCurrentUser, EntryPath(entry), "Value_Name", valueName);
    reg.PutDword(kHkeyCurrentUser, EntryPath(entry), "Value_Type", type);
    reg.PutDword(kHkeyCurrentUser, EntryPath(entry), "Value", number);
  }

  MemoryRegistry reg;
  Profile profile;
  SettingsJournal journal;
};

inline const char* FlavourName(RegistryFlavour flavour) {
  return flavour == RegistryFlavour::Nt ? "Nt" : "Win9x";
}

}  // namespace fwu::test
