// The per-user profile key and its sections, opened afresh for every access.
#include "app/Profile.h"

#include <cstdio>

#include "app/RegistryKey.h"

namespace fwu {

namespace {

// Reads, writes and flushes single values of the profile and builds the key paths and entry names.
// Each access goes through OpenSection, which works down from HKEY_CURRENT_USER and leaves the
// section key in the caller's local RegistryKey, whose destructor closes it, so no handle outlives
// the call. Because missing keys are created on the way, even ReadInt can leave a new, empty
// section behind.
constexpr std::uint32_t kProfileAccess = reg::kKeyRead | reg::kKeyWrite;

// Opens "Software", creates the company and application keys and the section
// below them; "" is the application key itself. The result code of the first
// step that failed, or 0 with the section held by *section.
long OpenSection(RegistryApi& api, const std::string& appName, const char* sectionName,
                 RegistryKey* section) {
  // The parent keys close when this function returns; a registry handle opened below them stays
  // usable without them.
  RegistryKey software(api);
  long result = software.Open(kHkeyCurrentUser, kSoftwareKey, kProfileAccess);
  if (result != err::kSuccess) return result;
  RegistryKey company(api);
  result = company.Create(software.Handle(), kCompanyKey, nullptr, 0, kProfileAccess);
  if (result != err::kSuccess) return result;
  if (sectionName == nullptr || sectionName[0] == '\0') {
    return section->Create(company.Handle(), appName.c_str(), nullptr, 0, kProfileAccess);
  }
  RegistryKey application(api);
  result = application.Create(company.Handle(), appName.c_str(), nullptr, 0, kProfileAccess);
  if (result != err::kSuccess) return result;
  return section->Create(application.Handle(), sectionName, nullptr, 0, kProfileAccess);
}

}  // namespace

std::uint32_t Profile::ReadInt(const char* section, const char* name,
                               std::uint32_t defaultValue) {
  RegistryKey key(api_);
  if (OpenSection(api_, appName_, section, &key) != err::kSuccess) return defaultValue;
  std::uint32_t value = 0;
  // A stored value of more than 4 bytes does not fit QueryDword's buffer and so also gives the
  // default.
  if (key.QueryDword(&value, name) != err::kSuccess) return defaultValue;
  return value;
}

long Profile::WriteInt(const char* section, const char* name, std::uint32_t value) {
  RegistryKey key(api_);
  long result = OpenSection(api_, appName_, section, &key);
  if (result != err::kSuccess) return result;
  return key.SetDword(value, name);
}

long Profile::WriteString(const char* section, const char* name, const char* text) {
  RegistryKey key(api_);
  long result = OpenSection(api_, appName_, section, &key);
  if (result != err::kSuccess) return result;
  return key.SetString(text, name);
}

long Profile::Flush(const char* section) {
  RegistryKey key(api_);
  long result = OpenSection(api_, appName_, section, &key);
  if (result != err::kSuccess) return result;
  // SettingsJournal::Journal relies on this result: a setting is changed only after its entry has
  // been flushed.
  return key.Flush();
}

std::string Profile::CompanyPath() { return std::string(kSoftwareKey) + "\\" + kCompanyKey; }

std::string Profile::Path() const { return CompanyPath() + "\\" + appName_; }

std::string Profile::JournalPath() const { return Path() + "\\" + kJournalKey; }

std::string Profile::EntryName(std::uint32_t number) {
  char name[16];
  // The width is a minimum: 1 gives "  1", 42 gives " 42" and 1000 gives "1000". EntryNumber in
  // the journal rebuilds this text to recognise its own entries, so another format would disown
  // those already stored.
  std::snprintf(name, sizeof name, "%3lu", static_cast<unsigned long>(number));
  return name;
}

// Relative to the application key, as OpenSection expects; a path from HKEY_CURRENT_USER needs
// Path() in front.
std::string Profile::EntrySection(std::uint32_t number) {
  return std::string(kJournalKey) + "\\" + EntryName(number);
}

}  // namespace fwu
