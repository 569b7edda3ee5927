// The settings journal: the walks over the registry settings that would
// disturb a firmware transfer, the entries that record their old values, and
// the restore that puts them back. The journal is read back after a restart
// from a key the user can write, so the restore trusts none of it: texts are
// length-checked and terminated, types must be those the journal writes, and
// only settings of the kinds the walks change are ever written back.
#include "app/SettingsJournal.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace fwu {

namespace {

constexpr std::uint32_t kEnumNameSize = 512;
constexpr std::uint32_t kCurrentValueSize = 512;

constexpr char kSafeDriverParameter[] = "DmaDetectionLevel = 0x0;";
constexpr std::uint32_t kSafeTimingAllowed = 0x1F;
constexpr std::uint32_t kSafeTimingMode = 0x10;

constexpr char kConfigManagerEnum[] = "Config Manager\\Enum";
constexpr char kEnumPrefix[] = "Enum\\";
constexpr char kClass9x[] = "System\\CurrentControlSet\\Services\\Class\\";
constexpr char kAtapiParameters[] = "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters";
constexpr char kClassNt[] = "SYSTEM\\CurrentControlSet\\Control\\Class";
constexpr char kCdrom[] = "SYSTEM\\CurrentControlSet\\Services\\Cdrom";

constexpr const char* kByteFlags[] = {"AutoInsertNotificationDrive0",
                                      "AutoInsertNotificationDrive1", "IDEDMADRIVE0",
                                      "IDEDMADRIVE1"};
constexpr const char* kEnumFlags[] = {"AutoInsertNotification", "DMACurrentlyUsed"};
constexpr const char* kTimingValues[] = {
    "UserMasterDeviceTimingModeAllowed", "MasterDeviceTimingMode",
    "MasterDeviceTimingModeAllowed",     "UserSlaveDeviceTimingModeAllowed",
    "SlaveDeviceTimingMode",             "SlaveDeviceTimingModeAllowed"};

// Reads a value of any type as a text into buffer and terminates it. False
// when it does not read or when the text and its terminating zero do not fit.
bool ReadText(RegistryKey& key, const char* name, char* buffer, std::uint32_t bufferSize) {
  std::uint32_t size = bufferSize;
  if (key.QueryString(buffer, name, &size) != err::kSuccess || size > bufferSize) return false;
  if (size < bufferSize) {
    buffer[size] = '\0';
    return true;
  }
  return std::memchr(buffer, '\0', bufferSize) != nullptr;
}

// The journal's own values must have the types the journal writes.
bool ReadJournalText(RegistryKey& key, const char* name, char* buffer, std::uint32_t bufferSize) {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  if (key.Api().QueryValueEx(key.Handle(), name, &type, nullptr, &size) != err::kSuccess ||
      type != reg::kRegSz) {
    return false;
  }
  return ReadText(key, name, buffer, bufferSize);
}

bool ReadJournalDword(RegistryKey& key, const char* name, std::uint32_t* value) {
  std::uint32_t type = 0;
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  std::uint32_t size = sizeof bytes;
  if (key.Api().QueryValueEx(key.Handle(), name, &type, bytes, &size) != err::kSuccess ||
      type != reg::kRegDword || size != sizeof bytes) {
    return false;
  }
  *value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
  return true;
}

// A path and value name that the restore can read back: each at most 127
// characters. A setting whose entry could never be restored is not changed.
bool Restorable(const std::string& path, const char* valueName) {
  return path.size() < journal::kTextBufferSize &&
         std::strlen(valueName) < journal::kTextBufferSize;
}

bool EqualNoCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
    if (x == '\0') return true;
  }
  return true;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return EqualNoCase(text, prefix, std::strlen(prefix));
}

// True when text is exactly `count` non-empty components separated by
// backslashes.
bool HasComponents(const char* text, int count) {
  int components = 1;
  bool empty = true;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\\') {
      if (empty) return false;
      ++components;
      empty = true;
    } else {
      empty = false;
    }
  }
  return !empty && components == count;
}

bool NameIn(const char* name, const char* const* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (EqualNoCase(name, names[i], std::strlen(names[i]) + 1)) return true;
  }
  return false;
}

// Whether an entry names a setting of a kind the walks change, with the type
// they journal it with. Registry names compare without regard to case.
bool IsJournalledSetting(const char* path, const char* valueName, std::uint32_t type) {
  if (type == journal::kTypeByte) {
    if (StartsWithNoCase(path, kEnumPrefix) && std::strncmp(path + 5, "SCSI", 4) == 0) {
      return NameIn(valueName, kEnumFlags, std::size(kEnumFlags));
    }
    if (StartsWithNoCase(path, kClass9x)) {
      const char* rest = path + std::strlen(kClass9x);
      bool family = StartsWithNoCase(rest, "hdc\\") || StartsWithNoCase(rest, "SCSIAdapter\\");
      return family && HasComponents(rest, 2) && NameIn(valueName, kByteFlags, std::size(kByteFlags));
    }
    return false;
  }
  if (type == journal::kTypeText) {
    std::size_t n = std::strlen(kAtapiParameters);
    return StartsWithNoCase(path, kAtapiParameters) && path[n] == '\\' &&
           HasComponents(path + n + 1, 1) && EqualNoCase(valueName, "DriverParameter", 16);
  }
  if (type == journal::kTypeDword) {
    if (EqualNoCase(path, kCdrom, sizeof kCdrom)) return EqualNoCase(valueName, "Autorun", 8);
    std::size_t n = std::strlen(kClassNt);
    return StartsWithNoCase(path, kClassNt) && path[n] == '\\' && HasComponents(path + n + 1, 2) &&
           NameIn(valueName, kTimingValues, std::size(kTimingValues));
  }
  return false;
}

}  // namespace

bool SettingsJournal::ChangeSettings(bool apply, std::uint32_t* changeCount) {
  std::uint32_t counter = *changeCount;
  bool needed = isNt_ ? ChangeNt(apply, &counter) : ChangeWin9x(apply, &counter);
  if (apply) *changeCount = counter;
  return needed;
}

bool SettingsJournal::EntryExists(std::uint32_t number) {
  char path[96];
  std::snprintf(path, sizeof path, "Software\\%s\\", kCompanyKey);
  std::string full = path + profile_.AppName();
  std::snprintf(path, sizeof path, "\\Change\\%3lu", static_cast<unsigned long>(number));
  full += path;
  RegistryKey entry(api_);
  return entry.Open(kHkeyCurrentUser, full.c_str(), reg::kKeyRead) == err::kSuccess;
}

bool SettingsJournal::Journal(const std::string& path, const char* valueName, std::uint32_t type,
                              std::uint32_t oldNumber, const char* oldText,
                              std::uint32_t* counter) {
  // Entries left from an interrupted change may lie above the count the
  // caller read; a new entry never overwrites one of them.
  std::uint32_t number = *counter + 1;
  while (number != 0 && EntryExists(number)) ++number;
  *counter = number;
  char section[32];
  std::snprintf(section, sizeof section, "Change\\%3lu", static_cast<unsigned long>(number));
  if (profile_.WriteString(section, "SubKey_Name", path.c_str()) != err::kSuccess) return false;
  if (profile_.WriteString(section, "Value_Name", valueName) != err::kSuccess) return false;
  if (profile_.WriteInt(section, "Value_Type", type) != err::kSuccess) return false;
  long result = type == journal::kTypeText ? profile_.WriteString(section, "Value", oldText)
                                           : profile_.WriteInt(section, "Value", oldNumber);
  return result == err::kSuccess;
}

bool SettingsJournal::ClearByteFlag(RegistryKey& key, const char* path, const char* valueName,
                                    bool apply, std::uint32_t* counter) {
  std::string journalPath = path;
  if (!Restorable(journalPath, valueName)) return false;
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  std::uint32_t size = sizeof bytes;
  if (key.QueryString(reinterpret_cast<char*>(bytes), valueName, &size) != err::kSuccess ||
      size == 0 || bytes[0] == 0) {
    return false;
  }
  // The system value changes only once its old value is safely recorded.
  if (apply && Journal(journalPath, valueName, journal::kTypeByte, bytes[0], nullptr, counter)) {
    const std::uint8_t safe = 0;
    // A failed write leaves the setting as it was; the entry restores the same value.
    key.Api().SetValueEx(key.Handle(), valueName, reg::kRegBinary, &safe, 1);
  }
  return true;
}

bool SettingsJournal::ChangeWin9x(bool apply, std::uint32_t* counter) {
  bool needed = false;
  RegistryKey devices(api_);
  if (devices.Open(kHkeyDynData, kConfigManagerEnum, reg::kKeyRead) == err::kSuccess) {
    for (std::uint32_t index = 0;; ++index) {
      char name[kEnumNameSize];
      std::uint32_t size = sizeof name;
      if (api_.EnumKeyEx(devices.Handle(), index, name, &size) != err::kSuccess) break;
      RegistryKey device(api_);
      if (device.Open(devices.Handle(), name) != err::kSuccess) continue;
      char hardwareKey[kEnumNameSize];
      if (!ReadText(device, "HardWareKey", hardwareKey, sizeof hardwareKey)) continue;
      if (std::strncmp(hardwareKey, "SCSI", 4) != 0) continue;
      std::string path = std::string(kEnumPrefix) + hardwareKey;
      RegistryKey target(api_);
      if (target.Open(kHkeyLocalMachine, path.c_str()) != err::kSuccess) continue;
      for (const char* flag : kEnumFlags) {
        needed |= ClearByteFlag(target, path.c_str(), flag, apply, counter);
      }
    }
  }
  for (const char* family : {"hdc", "SCSIAdapter"}) {
    std::string classPath = std::string(kClass9x) + family;
    RegistryKey classKey(api_);
    if (classKey.Open(kHkeyLocalMachine, classPath.c_str(), reg::kKeyRead) != err::kSuccess) {
      continue;
    }
    for (std::uint32_t index = 0;; ++index) {
      char name[kEnumNameSize];
      std::uint32_t size = sizeof name;
      if (api_.EnumKeyEx(classKey.Handle(), index, name, &size) != err::kSuccess) break;
      std::string path = classPath + "\\" + name;
      RegistryKey adapter(api_);
      if (adapter.Open(kHkeyLocalMachine, path.c_str()) != err::kSuccess) continue;
      for (const char* flag : kByteFlags) {
        needed |= ClearByteFlag(adapter, path.c_str(), flag, apply, counter);
      }
    }
  }
  return needed;
}

void SettingsJournal::ChangeDword(RegistryKey& key, const std::string& path, const char* name,
                                  std::uint32_t oldValue, std::uint32_t safeValue,
                                  std::uint32_t* counter) {
  if (Journal(path, name, journal::kTypeDword, oldValue, nullptr, counter)) {
    // A failed write leaves the setting as it was; the entry restores the same value.
    key.SetDword(safeValue, name);
  }
}

bool SettingsJournal::ChangeTiming(RegistryKey& key, const std::string& path,
                                   const char* userAllowed, const char* mode,
                                   const char* modeAllowed, bool apply, std::uint32_t* counter) {
  if (!Restorable(path, userAllowed)) return false;  // the longest of the three names
  std::uint32_t value = 0;
  if (key.QueryDword(&value, userAllowed) == err::kSuccess) {
    if (value <= kSafeTimingAllowed) return false;
    if (apply) ChangeDword(key, path, userAllowed, value, kSafeTimingAllowed, counter);
    return true;
  }
  if (key.QueryDword(&value, mode) != err::kSuccess || value <= kSafeTimingMode) return false;
  if (apply) {
    ChangeDword(key, path, mode, value, kSafeTimingMode, counter);
    std::uint32_t allowed = 0;
    if (key.QueryDword(&allowed, modeAllowed) == err::kSuccess) {
      ChangeDword(key, path, modeAllowed, allowed, kSafeTimingAllowed, counter);
    }
  }
  return true;
}

bool SettingsJournal::ChangeNt(bool apply, std::uint32_t* counter) {
  bool needed = false;
  RegistryKey parameters(api_);
  if (parameters.Open(kHkeyLocalMachine, kAtapiParameters, reg::kKeyRead) == err::kSuccess) {
    for (std::uint32_t index = 0;; ++index) {
      char name[kEnumNameSize];
      std::uint32_t size = sizeof name;
      if (api_.EnumKeyEx(parameters.Handle(), index, name, &size) != err::kSuccess) break;
      std::string path = std::string(kAtapiParameters) + "\\" + name;
      if (!Restorable(path, "DriverParameter")) continue;
      RegistryKey key(api_);
      if (key.Open(kHkeyLocalMachine, path.c_str()) != err::kSuccess) continue;
      char text[journal::kTextBufferSize];
      if (!ReadText(key, "DriverParameter", text, sizeof text)) continue;
      // Only a level written in hex can be judged; a text without "0x" holds
      // parameters this program does not understand and is left alone.
      const char* hex = std::strstr(text, "0x");
      if (hex == nullptr || hex[2] == '0') continue;
      needed = true;
      if (apply && Journal(path, "DriverParameter", journal::kTypeText, 0, text, counter)) {
        // A failed write leaves the setting as it was; the entry restores the same value.
        key.SetString(kSafeDriverParameter, "DriverParameter");
      }
    }
  }
  RegistryKey classes(api_);
  if (classes.Open(kHkeyLocalMachine, kClassNt, reg::kKeyRead) == err::kSuccess) {
    for (std::uint32_t index = 0;; ++index) {
      char name[kEnumNameSize];
      std::uint32_t size = sizeof name;
      if (api_.EnumKeyEx(classes.Handle(), index, name, &size) != err::kSuccess) break;
      std::string classPath = std::string(kClassNt) + "\\" + name;
      RegistryKey classKey(api_);
      if (classKey.Open(kHkeyLocalMachine, classPath.c_str()) != err::kSuccess) continue;
      char className[journal::kTextBufferSize];
      if (!ReadText(classKey, "Class", className, sizeof className)) continue;
      if (std::strcmp(className, "hdc") != 0) continue;
      for (std::uint32_t channelIndex = 0;; ++channelIndex) {
        char channelName[kEnumNameSize];
        std::uint32_t channelSize = sizeof channelName;
        if (api_.EnumKeyEx(classKey.Handle(), channelIndex, channelName, &channelSize) !=
            err::kSuccess) {
          break;
        }
        std::string path = classPath + "\\" + channelName;
        RegistryKey channel(api_);
        if (channel.Open(kHkeyLocalMachine, path.c_str()) != err::kSuccess) continue;
        needed |= ChangeTiming(channel, path, "UserMasterDeviceTimingModeAllowed",
                               "MasterDeviceTimingMode", "MasterDeviceTimingModeAllowed", apply,
                               counter);
        needed |= ChangeTiming(channel, path, "UserSlaveDeviceTimingModeAllowed",
                               "SlaveDeviceTimingMode", "SlaveDeviceTimingModeAllowed", apply,
                               counter);
      }
    }
  }
  RegistryKey cdrom(api_);
  if (cdrom.Open(kHkeyLocalMachine, kCdrom) == err::kSuccess) {
    std::uint32_t autorun = 0;
    if (cdrom.QueryDword(&autorun, "Autorun") == err::kSuccess && autorun != 0) {
      needed = true;
      if (apply) ChangeDword(cdrom, kCdrom, "Autorun", autorun, 0, counter);
    }
  }
  return needed;
}

bool SettingsJournal::RestoreEntry(RegistryKey& change, const char* entryName) {
  RegistryKey entry(api_);
  if (entry.Open(change.Handle(), entryName) != err::kSuccess) return false;
  char subKey[journal::kTextBufferSize];
  char valueName[journal::kTextBufferSize];
  if (!ReadJournalText(entry, "SubKey_Name", subKey, sizeof subKey)) return false;
  if (!ReadJournalText(entry, "Value_Name", valueName, sizeof valueName)) return false;
  std::uint32_t type = 0;
  if (!ReadJournalDword(entry, "Value_Type", &type)) return false;
  char text[journal::kTextBufferSize];
  std::uint32_t number = 0;
  switch (type) {
    case journal::kTypeText:
      if (!ReadJournalText(entry, "Value", text, sizeof text)) return false;
      break;
    case journal::kTypeByte:
      // The journal records one byte; anything larger was not written by it.
      if (!ReadJournalDword(entry, "Value", &number) || number > 0xFF) return false;
      break;
    case journal::kTypeDword:
      if (!ReadJournalDword(entry, "Value", &number)) return false;
      break;
    default:
      return false;
  }
  if (!IsJournalledSetting(subKey, valueName, type)) return false;
  RegistryKey system(api_);
  if (system.Open(kHkeyLocalMachine, subKey) != err::kSuccess) return false;
  // Only a value that still exists is put back; a vanished one keeps its entry.
  std::uint8_t current[kCurrentValueSize];
  std::uint32_t currentSize = sizeof current;
  if (api_.QueryValueEx(system.Handle(), valueName, nullptr, current, &currentSize) !=
      err::kSuccess) {
    return false;
  }
  // The result of the write-back is not examined: the entry goes either way,
  // so that a value that cannot be written does not block the rest.
  if (type == journal::kTypeText) {
    system.SetString(text, valueName);
  } else if (type == journal::kTypeByte) {
    const auto byte = static_cast<std::uint8_t>(number);
    api_.SetValueEx(system.Handle(), valueName, reg::kRegBinary, &byte, 1);
  } else {
    system.SetDword(number, valueName);
  }
  return true;
}

void SettingsJournal::RestoreSettings(std::uint32_t* changeCount) {
  std::uint32_t counter = *changeCount;
  std::string changePath =
      std::string("Software\\") + kCompanyKey + "\\" + profile_.AppName() + "\\Change";
  RegistryKey change(api_);
  if (change.Open(kHkeyCurrentUser, changePath.c_str(), reg::kKeyRead) != err::kSuccess) return;
  std::uint32_t index = 0;
  for (;;) {
    char name[kEnumNameSize];
    std::uint32_t size = sizeof name;
    if (api_.EnumKeyEx(change.Handle(), index, name, &size) != err::kSuccess) break;
    // A restored entry is deleted and the next one moves into its index. An
    // entry that cannot be deleted (on NT, one with subkeys) is stepped over,
    // or the loop would restore it for ever.
    if (RestoreEntry(change, name) && change.DeleteSubKey(name) == err::kSuccess) {
      // The count read from "Changed" may lag behind an interrupted change.
      if (counter != 0) --counter;
      continue;
    }
    ++index;
  }
  *changeCount = counter;
}

}  // namespace fwu
