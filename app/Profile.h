// The per-user profile: HKEY_CURRENT_USER "Software\Vantrix_ODD\<AppName>"
// and its sections. Every access opens "Software", creates (or opens) the
// company key, the application key and the section key with read and write
// access; the empty section is the profile key itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/RegistryApi.h"

namespace fwu {

inline constexpr char kCompanyKey[] = "Vantrix_ODD";

class Profile {
 public:
  Profile(RegistryApi& api, std::string appName) : api_(api), appName_(std::move(appName)) {}

  // The value, or defaultValue when it does not exist or does not read.
  std::uint32_t ReadInt(const char* section, const char* name, std::uint32_t defaultValue);
  // The registry's result code of the first call that failed, 0 when the
  // value was written. Callers that only need best effort may ignore it.
  long WriteInt(const char* section, const char* name, std::uint32_t value);
  long WriteString(const char* section, const char* name, const char* text);

  const std::string& AppName() const { return appName_; }

 private:
  RegistryApi& api_;
  std::string appName_;
};

}  // namespace fwu
