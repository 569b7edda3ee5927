// The settings journal: before an update, switches the registry settings that
// would disturb the firmware transfer (DMA, fast timing modes, media polling,
// autorun) to safe values and records every old value under the profile's
// "Change" key; after the update, writes the recorded values back. The caller
// (UpdateApp) owns the entry count and persists it as the profile value
// "Changed"; both operations take it by pointer and leave the new total in it.
#pragma once

#include <cstdint>
#include <string>

#include "app/Profile.h"
#include "app/RegistryKey.h"
#include "platform/RegistryApi.h"

namespace fwu {

// Journal entry kinds, as stored in "Value_Type".
namespace journal {
inline constexpr std::uint32_t kTypeText = 1;     // REG_SZ setting, old text in "Value"
inline constexpr std::uint32_t kTypeByte = 3;     // one-byte REG_BINARY flag, old first byte
inline constexpr std::uint32_t kTypeDword = 4;    // REG_DWORD setting, old value
// The restore reads paths, value names and old texts into buffers of this
// size: at most 127 characters and the terminating zero.
inline constexpr std::uint32_t kTextBufferSize = 128;
}  // namespace journal

class SettingsJournal {
 public:
  SettingsJournal(RegistryApi& api, Profile& profile, bool isNt)
      : api_(api), profile_(profile), isNt_(isNt) {}

  // Walks the settings of this platform. True when at least one needs the
  // change. With apply true each such setting is journalled as entry
  // *changeCount + 1 (and *changeCount raised) and then set to its safe
  // value; with apply false nothing is written and *changeCount is left alone.
  bool ChangeSettings(bool apply, std::uint32_t* changeCount);

  // Writes every journalled value back whose key and value still exist and
  // deletes its entry; *changeCount is lowered by one for each entry removed.
  // Entries that cannot be restored stay for a later attempt.
  void RestoreSettings(std::uint32_t* changeCount);

  // The 9x one-byte flag rule on an open key: needs the change when the value
  // reads with a 4-byte buffer and its first byte is not 00h; with apply true
  // it is journalled (kTypeByte, path as given) and replaced by the single
  // byte 00h. Public because the 9x walk applies it to several key families.
  bool ClearByteFlag(RegistryKey& key, const char* path, const char* valueName, bool apply,
                     std::uint32_t* counter);

 private:
  bool ChangeWin9x(bool apply, std::uint32_t* counter);
  bool ChangeNt(bool apply, std::uint32_t* counter);
  bool ChangeTiming(RegistryKey& key, const std::string& path, const char* userAllowed,
                    const char* mode, const char* modeAllowed, bool apply,
                    std::uint32_t* counter);
  // Journals then writes one REG_DWORD setting.
  void ChangeDword(RegistryKey& key, const std::string& path, const char* name,
                   std::uint32_t oldValue, std::uint32_t safeValue, std::uint32_t* counter);
  // Writes one entry; true when all four values were written.
  bool Journal(const std::string& path, const char* valueName, std::uint32_t type,
               std::uint32_t oldNumber, const char* oldText, std::uint32_t* counter);
  bool EntryExists(std::uint32_t number);
  // Writes one entry's old value back; true when the entry may go.
  bool RestoreEntry(RegistryKey& change, const char* entryName);

  RegistryApi& api_;
  Profile& profile_;
  bool isNt_;
};

}  // namespace fwu
