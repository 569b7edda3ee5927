// The settings journal: the walks over the registry settings that would
// disturb a firmware transfer, the entries that record their old values, and
// the restore that puts them back. A walk changes a value only when it is
// stored in the form in which its entry is restored, so that every change is
// undone byte for byte, type included. The journal is read back after a
// restart from a key the user can write, so the restore trusts none of it:
// texts are length-checked and terminated, types must be those the journal
// writes, and only settings of the kinds the walks change are ever written
// back (app/JournalRules.h).
#include "app/SettingsJournal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace fwu {

namespace {

using namespace journal;

constexpr std::uint32_t kCurrentValueSize = 512;

constexpr char kSafeDriverParameter[] = "DmaDetectionLevel = 0x0;";
constexpr std::uint32_t kSafeTimingAllowed = 0x1F;
constexpr std::uint32_t kSafeTimingMode = 0x10;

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

// Reads a setting that a walk may change as an entry of kind entryType. Only
// a value that can be put back exactly from such an entry reads
// (journal::RestoresExactly); in any other form it counts as no value.
bool ReadSetting(RegistryKey& key, const char* name, std::uint32_t entryType, Setting* setting) {
  setting->size = sizeof setting->bytes;
  return key.Api().QueryValueEx(key.Handle(), name, &setting->type, setting->bytes,
                                &setting->size) == err::kSuccess &&
         RestoresExactly(entryType, setting->bytes, setting->size);
}

// A number setting and its value.
bool ReadNumber(RegistryKey& key, const char* name, Setting* setting, std::uint32_t* value) {
  if (!ReadSetting(key, name, kTypeDword, setting)) return false;
  *value = NumberOf(setting->bytes, setting->size);
  return true;
}

// Writes number in the type and length of the setting as it was read.
long WriteNumber(RegistryKey& key, const char* name, const Setting& setting,
                 std::uint32_t number) {
  std::uint8_t bytes[4];
  for (std::uint32_t i = 0; i < setting.size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(number >> (8 * i));
  }
  return key.Api().SetValueEx(key.Handle(), name, setting.type, bytes, setting.size);
}

// A REG_DWORD of four bytes: the one number form the journal writes for its
// own values.
bool ReadDword(RegistryKey& key, const char* name, std::uint32_t* value) {
  std::uint32_t type = 0;
  std::uint8_t bytes[4];
  std::uint32_t size = sizeof bytes;
  if (key.Api().QueryValueEx(key.Handle(), name, &type, bytes, &size) != err::kSuccess ||
      type != reg::kRegDword || size != sizeof bytes) {
    return false;
  }
  *value = NumberOf(bytes, size);
  return true;
}

// An entry lacks one of its four values: the walk writes them all before it
// changes the setting, so such an entry was cut short and recorded nothing.
// Only a value that is plainly not there counts; a read that fails for any
// other reason proves nothing.
bool IsIncomplete(RegistryKey& entry) {
  for (const char* name : kEntryValues) {
    if (entry.Api().QueryValueEx(entry.Handle(), name, nullptr, nullptr, nullptr) ==
        err::kFileNotFound) {
      return true;
    }
  }
  return false;
}

// The number of a name the journal gives its entries ("  1", " 42",
// "1000"); 0 for anything else under "Change", which is not the journal's to
// remove.
std::uint32_t EntryNumber(const char* name) {
  const char* p = name;
  while (*p == ' ') ++p;
  std::uint32_t number = 0;
  for (const char* d = p; *d != '\0'; ++d) {
    if (*d < '0' || *d > '9' || number > 100000000) return 0;
    number = number * 10 + static_cast<std::uint32_t>(*d - '0');
  }
  return number != 0 && Profile::EntryName(number) == name ? number : 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The DMA level of a DriverParameter text is the hexadecimal number after its
// first "0x" or "0X". False when the text holds no such number: it then holds
// parameters this program does not understand and is left alone. *nonZero
// tells whether the level lets the driver use DMA; a number of any length
// counts, so "0x01" and "0x00000001" are as unsafe as "0x1".
bool ReadDmaLevel(const char* text, bool* nonZero) {
  for (const char* p = text; p[0] != '\0'; ++p) {
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) continue;
    const char* digits = p + 2;
    if (HexDigit(digits[0]) < 0) return false;
    *nonZero = false;
    for (const char* d = digits; HexDigit(*d) >= 0; ++d) *nonZero |= HexDigit(*d) != 0;
    return true;
  }
  return false;
}

}  // namespace

bool SettingsJournal::InspectSettings() {
  std::uint32_t unused = 0;  // nothing is journalled, so nothing is counted
  return Walk(false, &unused);
}

bool SettingsJournal::ApplySettings(std::uint32_t* changeCount) { return Walk(true, changeCount); }

bool SettingsJournal::ChangeSettings(bool apply, std::uint32_t* changeCount) {
  return apply ? ApplySettings(changeCount) : InspectSettings();
}

bool SettingsJournal::Walk(bool apply, std::uint32_t* counter) {
  return isNt_ ? ChangeNt(apply, counter) : ChangeWin9x(apply, counter);
}

bool SettingsJournal::EntryExists(std::uint32_t number) {
  RegistryKey entry(api_);
  const std::string path = profile_.Path() + "\\" + Profile::EntrySection(number);
  return entry.Open(kHkeyCurrentUser, path.c_str(), reg::kKeyRead) == err::kSuccess;
}

bool SettingsJournal::Journal(const std::string& path, const char* valueName, std::uint32_t type,
                              std::uint32_t oldNumber, const char* oldText,
                              std::uint32_t* counter) {
  // Entries left from an interrupted change may lie above the count the
  // caller read; a new entry never overwrites one of them.
  std::uint32_t number = *counter + 1;
  while (number != 0 && EntryExists(number)) ++number;
  *counter = number;
  const std::string section = Profile::EntrySection(number);
  const char* name = section.c_str();
  if (profile_.WriteString(name, kSubKeyName, path.c_str()) != err::kSuccess) return false;
  if (profile_.WriteString(name, kValueName, valueName) != err::kSuccess) return false;
  if (profile_.WriteInt(name, kValueType, type) != err::kSuccess) return false;
  const long written = type == kTypeText ? profile_.WriteString(name, kValue, oldText)
                                         : profile_.WriteInt(name, kValue, oldNumber);
  if (written != err::kSuccess) return false;
  // The system writes each hive when it chooses: without the flush the
  // changed setting could reach the disk before the record of its old value.
  return profile_.Flush(name) == err::kSuccess;
}

bool SettingsJournal::ClearByteFlag(RegistryKey& key, const char* path, const char* valueName,
                                    bool apply, std::uint32_t* counter) {
  std::string journalPath = path;
  if (!Restorable(journalPath, valueName)) return false;
  Setting flag;
  if (!ReadSetting(key, valueName, kTypeByte, &flag) || flag.bytes[0] == 0) return false;
  // The system value changes only once its old value is safely recorded.
  if (apply && Journal(journalPath, valueName, kTypeByte, flag.bytes[0], nullptr, counter)) {
    flag.bytes[0] = 0;
    // A failed write leaves the setting as it was; the entry restores the same value.
    (void)key.Api().SetValueEx(key.Handle(), valueName, flag.type, flag.bytes, flag.size);
  }
  return true;
}

bool SettingsJournal::ChangeWin9x(bool apply, std::uint32_t* counter) {
  bool needed = false;
  RegistryKey devices(api_);
  if (devices.Open(kHkeyDynData, kConfigManagerEnum, reg::kKeyRead) == err::kSuccess) {
    for (const char* name : devices.SubKeys()) {
      RegistryKey device(api_);
      if (device.Open(devices.Handle(), name) != err::kSuccess) continue;
      char hardwareKey[SubKeyIterator::kMaxNameSize];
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
  for (const char* family : kClass9xFamilies) {
    std::string classPath = std::string(kClass9x) + family;
    RegistryKey classKey(api_);
    if (classKey.Open(kHkeyLocalMachine, classPath.c_str(), reg::kKeyRead) != err::kSuccess) {
      continue;
    }
    for (const char* name : classKey.SubKeys()) {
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

void SettingsJournal::ChangeNumber(RegistryKey& key, const std::string& path, const char* name,
                                   const Setting& setting, std::uint32_t safeValue,
                                   std::uint32_t* counter) {
  if (Journal(path, name, kTypeDword, NumberOf(setting.bytes, setting.size), nullptr, counter)) {
    // Every safe value fits one byte. A failed write leaves the setting as it
    // was; the entry restores the same value.
    (void)WriteNumber(key, name, setting, safeValue);
  }
}

bool SettingsJournal::ChangeTiming(RegistryKey& key, const std::string& path,
                                   const TimingValues& device, bool apply,
                                   std::uint32_t* counter) {
  if (!Restorable(path, device.userAllowed)) return false;  // the longest of the three names
  // A user limit that does not read as a number (missing, or in a form the
  // journal could not put back) counts as absent, as it always has when it
  // did not read: the mode decides, and the limit itself stays untouched.
  Setting setting;
  std::uint32_t value = 0;
  if (ReadNumber(key, device.userAllowed, &setting, &value)) {
    if (value <= kSafeTimingAllowed) return false;
    if (apply) ChangeNumber(key, path, device.userAllowed, setting, kSafeTimingAllowed, counter);
    return true;
  }
  if (!ReadNumber(key, device.mode, &setting, &value) || value <= kSafeTimingMode) {
    return false;
  }
  if (apply) {
    ChangeNumber(key, path, device.mode, setting, kSafeTimingMode, counter);
    Setting allowed;
    std::uint32_t unused = 0;  // set whatever it holds
    if (ReadNumber(key, device.modeAllowed, &allowed, &unused)) {
      ChangeNumber(key, path, device.modeAllowed, allowed, kSafeTimingAllowed, counter);
    }
  }
  return true;
}

bool SettingsJournal::ChangeNt(bool apply, std::uint32_t* counter) {
  bool needed = false;
  RegistryKey parameters(api_);
  if (parameters.Open(kHkeyLocalMachine, kAtapiParameters, reg::kKeyRead) == err::kSuccess) {
    for (const char* name : parameters.SubKeys()) {
      std::string path = std::string(kAtapiParameters) + "\\" + name;
      if (!Restorable(path, kDriverParameter)) continue;
      RegistryKey key(api_);
      if (key.Open(kHkeyLocalMachine, path.c_str()) != err::kSuccess) continue;
      // The form check leaves the text terminated.
      Setting setting;
      if (!ReadSetting(key, kDriverParameter, kTypeText, &setting)) continue;
      const char* text = reinterpret_cast<const char*>(setting.bytes);
      bool dmaAllowed = false;
      if (!ReadDmaLevel(text, &dmaAllowed) || !dmaAllowed) continue;
      needed = true;
      if (apply && Journal(path, kDriverParameter, kTypeText, 0, text, counter)) {
        // A failed write leaves the setting as it was; the entry restores the same value.
        (void)key.Api().SetValueEx(key.Handle(), kDriverParameter, setting.type,
                                   reinterpret_cast<const std::uint8_t*>(kSafeDriverParameter),
                                   sizeof kSafeDriverParameter);
      }
    }
  }
  RegistryKey classes(api_);
  if (classes.Open(kHkeyLocalMachine, kClassNt, reg::kKeyRead) == err::kSuccess) {
    for (const char* name : classes.SubKeys()) {
      std::string classPath = std::string(kClassNt) + "\\" + name;
      RegistryKey classKey(api_);
      if (classKey.Open(kHkeyLocalMachine, classPath.c_str()) != err::kSuccess) continue;
      char className[kTextBufferSize];
      if (!ReadText(classKey, "Class", className, sizeof className)) continue;
      if (std::strcmp(className, "hdc") != 0) continue;
      for (const char* channelName : classKey.SubKeys()) {
        std::string path = classPath + "\\" + channelName;
        RegistryKey channel(api_);
        if (channel.Open(kHkeyLocalMachine, path.c_str()) != err::kSuccess) continue;
        for (const TimingValues& device : kTimingDevices) {
          needed |= ChangeTiming(channel, path, device, apply, counter);
        }
      }
    }
  }
  RegistryKey cdrom(api_);
  if (cdrom.Open(kHkeyLocalMachine, kCdrom) == err::kSuccess) {
    Setting setting;
    std::uint32_t autorun = 0;
    if (ReadNumber(cdrom, kAutorun, &setting, &autorun) && autorun != 0) {
      needed = true;
      if (apply) ChangeNumber(cdrom, kCdrom, kAutorun, setting, 0, counter);
    }
  }
  return needed;
}

SettingsJournal::EntryOutcome SettingsJournal::RestoreEntry(RegistryKey& change,
                                                            const char* entryName,
                                                            std::vector<std::string>* held) {
  RegistryKey entry(api_);
  if (entry.Open(change.Handle(), entryName) != err::kSuccess) return EntryOutcome::Kept;
  if (IsIncomplete(entry)) {
    return EntryNumber(entryName) != 0 ? EntryOutcome::Incomplete : EntryOutcome::Kept;
  }
  char subKey[kTextBufferSize];
  char valueName[kTextBufferSize];
  if (!ReadJournalText(entry, kSubKeyName, subKey, sizeof subKey)) return EntryOutcome::Kept;
  if (!ReadJournalText(entry, kValueName, valueName, sizeof valueName)) return EntryOutcome::Kept;
  std::uint32_t type = 0;
  if (!ReadDword(entry, kValueType, &type)) return EntryOutcome::Kept;
  char text[kTextBufferSize];
  std::uint32_t number = 0;
  switch (type) {
    case kTypeText:
      if (!ReadJournalText(entry, kValue, text, sizeof text)) return EntryOutcome::Kept;
      break;
    case kTypeByte:
      // The journal records one byte; anything larger was not written by it.
      if (!ReadDword(entry, kValue, &number) || number > 0xFF) return EntryOutcome::Kept;
      break;
    case kTypeDword:
      if (!ReadDword(entry, kValue, &number)) return EntryOutcome::Kept;
      break;
    default:
      return EntryOutcome::Kept;
  }
  if (!IsJournalledSetting(subKey, valueName, type)) return EntryOutcome::Kept;
  // A newer entry of the same setting that stayed holds the value this older
  // one would overwrite: writing the older first would let the newer one win
  // on the next start, so the older waits for it.
  const std::string setting = std::string(subKey) + "\\" + valueName;
  if (std::find(held->begin(), held->end(), setting) != held->end()) return EntryOutcome::Kept;
  const EntryOutcome outcome = WriteBack(subKey, valueName, type, number, text);
  if (outcome == EntryOutcome::Kept) held->push_back(setting);
  return outcome;
}

SettingsJournal::EntryOutcome SettingsJournal::WriteBack(const char* subKey,
                                                         const char* valueName,
                                                         std::uint32_t type, std::uint32_t number,
                                                         const char* text) {
  RegistryKey system(api_);
  if (system.Open(kHkeyLocalMachine, subKey) != err::kSuccess) return EntryOutcome::Kept;
  // Only a value that still exists is put back; a vanished one keeps its
  // entry. The old value goes back in the type the value has now (and a flag
  // or a number in its length), which is the type and length the walk found
  // and kept in the safe value.
  std::uint8_t current[kCurrentValueSize];
  std::uint32_t currentSize = sizeof current;
  std::uint32_t currentType = 0;
  if (api_.QueryValueEx(system.Handle(), valueName, &currentType, current, &currentSize) !=
      err::kSuccess) {
    return EntryOutcome::Kept;
  }
  long written = err::kSuccess;
  if (type == kTypeText) {
    written = api_.SetValueEx(system.Handle(), valueName, currentType,
                              reinterpret_cast<const std::uint8_t*>(text),
                              static_cast<std::uint32_t>(std::strlen(text) + 1));
  } else if (type == kTypeByte) {
    // A flag with no byte left has nowhere to take its old one.
    if (currentSize == 0) return EntryOutcome::Kept;
    current[0] = static_cast<std::uint8_t>(number);
    written = api_.SetValueEx(system.Handle(), valueName, currentType, current, currentSize);
  } else {
    // A number that no longer fits the value's length could not come back whole.
    if (currentSize > 4 || !FitsIn(number, currentSize)) return EntryOutcome::Kept;
    for (std::uint32_t i = 0; i < currentSize; ++i) {
      current[i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    written = api_.SetValueEx(system.Handle(), valueName, currentType, current, currentSize);
  }
  // The entry is the only record of the old value: it goes only once the
  // value is back and on disk, or a failed write or a power cut would lose it.
  if (written != err::kSuccess || system.Flush() != err::kSuccess) return EntryOutcome::Kept;
  return EntryOutcome::Restored;
}

void SettingsJournal::RestoreSettings(std::uint32_t* changeCount) {
  std::uint32_t counter = *changeCount;
  RegistryKey change(api_);
  if (change.Open(kHkeyCurrentUser, profile_.JournalPath().c_str(), reg::kKeyRead) !=
      err::kSuccess) {
    return;
  }
  // A setting changed again by a later start has a newer entry holding the
  // value the earlier start left: entries are undone newest first, so that the
  // oldest old value is the one written last. Names that are not the
  // journal's own come last, in the order they enumerate.
  std::vector<std::string> names;
  for (const char* name : change.SubKeys()) names.emplace_back(name);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return EntryNumber(a.c_str()) > EntryNumber(b.c_str());
  });
  std::vector<std::string> held;
  for (const std::string& name : names) {
    if (RestoreEntry(change, name.c_str(), &held) != EntryOutcome::Kept &&
        change.DeleteSubKey(name.c_str()) == err::kSuccess) {
      // The count read from "Changed" may lag behind an interrupted change.
      if (counter != 0) --counter;
    }
  }
  *changeCount = counter;
}

}  // namespace fwu
