// The settings journal: before an update, switches the registry settings that
// would disturb the firmware transfer (DMA, fast timing modes, media polling,
// autorun) to safe values and records every old value under the profile's
// "Change" key; after the update, writes the recorded values back. The caller
// (UpdateApp) owns the entry count and persists it as the profile value
// "Changed"; the operations that change it take it by pointer and leave the
// new total in it.
//
// Order on disk: an entry's key is flushed after its four values and before
// the setting changes, and a restored setting's key is flushed before its
// entry is deleted, so that a power cut at any moment leaves every changed
// setting with its old value recorded somewhere on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/JournalRules.h"
#include "app/Profile.h"
#include "app/RegistryKey.h"
#include "platform/RegistryApi.h"

namespace fwu {

class SettingsJournal {
 public:
  SettingsJournal(RegistryApi& api, Profile& profile, bool isNt)
      : api_(api), profile_(profile), isNt_(isNt) {}

  // Walks the settings of this platform and writes nothing. True when at
  // least one needs the change. Only a value stored in the form in which its
  // entry would be restored counts (journal::RestoresExactly); one in any
  // other form is neither changed nor needed, so a machine holding one is
  // never found unsafe again after its change.
  bool InspectSettings();
  // The same walk; each setting that needs the change is journalled as entry
  // *changeCount + 1 (and *changeCount raised) and then set to its safe
  // value. True when at least one needed the change.
  bool ApplySettings(std::uint32_t* changeCount);
  // InspectSettings when apply is false, ApplySettings when it is true.
  bool ChangeSettings(bool apply, std::uint32_t* changeCount);

  // Writes every journalled value back whose key and value still exist,
  // newest entry first, and deletes its entry once the value is written and
  // on disk; an entry with fewer than its four values recorded no change and
  // is deleted too.
  // *changeCount is lowered by one for each entry removed. Entries that
  // cannot be restored (the value is gone, the write or the flush failed, the
  // entry is not one this program writes) stay for a later attempt.
  void RestoreSettings(std::uint32_t* changeCount);

  // The 9x one-byte flag rule on an open key: needs the change when the value
  // is a REG_BINARY of one byte other than 00h; with apply true it is
  // journalled (kTypeByte, path as given) and replaced by the single byte 00h.
  // A flag stored in any other form would not come back as it was and is
  // left alone. Public because the 9x walk applies it to several key families.
  bool ClearByteFlag(RegistryKey& key, const char* path, const char* valueName, bool apply,
                     std::uint32_t* counter);

 private:
  enum class EntryOutcome {
    Restored,    // the old value is back and on disk: the entry may go
    Incomplete,  // fewer than four values: no setting was changed for it
    Kept,        // anything else: the entry stays
  };

  bool Walk(bool apply, std::uint32_t* counter);
  bool ChangeWin9x(bool apply, std::uint32_t* counter);
  bool ChangeNt(bool apply, std::uint32_t* counter);
  bool ChangeTiming(RegistryKey& key, const std::string& path,
                    const journal::TimingValues& device, bool apply, std::uint32_t* counter);
  // Journals then writes one number setting, in the type and length it was
  // read in.
  void ChangeNumber(RegistryKey& key, const std::string& path, const char* name,
                    const journal::Setting& setting, std::uint32_t safeValue,
                    std::uint32_t* counter);
  // Writes one entry and flushes it; true when all four values were written
  // and are on disk, so that the setting may change.
  bool Journal(const std::string& path, const char* valueName, std::uint32_t type,
               std::uint32_t oldNumber, const char* oldText, std::uint32_t* counter);
  bool EntryExists(std::uint32_t number);
  // held lists the settings (key path and value name) of newer entries that
  // stayed; an older entry of one of them stays too.
  EntryOutcome RestoreEntry(RegistryKey& change, const char* entryName,
                            std::vector<std::string>* held);
  EntryOutcome WriteBack(const char* subKey, const char* valueName, std::uint32_t type,
                         std::uint32_t number, const char* text);

  RegistryApi& api_;
  Profile& profile_;
  bool isNt_;
};

}  // namespace fwu
