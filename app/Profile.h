// The per-user profile: HKEY_CURRENT_USER "Software\Vantrix_ODD\<AppName>"
// and its sections. Every access opens "Software", creates (or opens) the
// company key, the application key and the section key with read and write
// access; the empty section is the profile key itself. The paths of the
// profile, of its journal key "Change" and of one journal entry are built
// here and nowhere else.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/RegistryApi.h"

namespace fwu {

inline constexpr char kSoftwareKey[] = "Software";
// The company key below "Software"; other programs of the company may keep
// their own keys in it.
inline constexpr char kCompanyKey[] = "Vantrix_ODD";
// The profile's subkey that holds the settings journal.
inline constexpr char kJournalKey[] = "Change";

class Profile {
 public:
  Profile(RegistryApi& api, std::string appName) : api_(api), appName_(std::move(appName)) {}

  // The value, or defaultValue when it does not exist or does not read.
  std::uint32_t ReadInt(const char* section, const char* name, std::uint32_t defaultValue);
  // The registry's result code of the first call that failed, 0 when the
  // value was written. Callers that only need best effort may ignore it.
  long WriteInt(const char* section, const char* name, std::uint32_t value);
  long WriteString(const char* section, const char* name, const char* text);
  // Puts the section's hive on disk; the result code.
  long Flush(const char* section);

  const std::string& AppName() const { return appName_; }

  // Paths below HKEY_CURRENT_USER.
  static std::string CompanyPath();  // "Software\Vantrix_ODD"
  std::string Path() const;          // "Software\Vantrix_ODD\<AppName>"
  std::string JournalPath() const;   // Path() + "\Change"
  // The name of journal entry number: "%3u", blank-padded to three characters.
  static std::string EntryName(std::uint32_t number);
  // The section of journal entry number: "Change\" + EntryName(number).
  static std::string EntrySection(std::uint32_t number);

 private:
  RegistryApi& api_;
  std::string appName_;
};

}  // namespace fwu
