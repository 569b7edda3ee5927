// RegistryKey: holds at most one open registry key and closes it when it is
// destroyed or replaced. Every key access of the start-up and the settings
// journal goes through it.
#pragma once

#include <cstdint>

#include "platform/Handles.h"
#include "platform/RegistryApi.h"

namespace fwu {

class RegistryKey {
 public:
  explicit RegistryKey(RegistryApi& api) : api_(api) {}
  ~RegistryKey() { Close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // On success the held key is closed and replaced; on failure it stays.
  long Open(KeyHandle parent, const char* subKey, std::uint32_t access = reg::kKeyAllAccess);
  // The disposition is stored when asked for, also on failure.
  long Create(KeyHandle parent, const char* subKey, const char* keyClass = nullptr,
              std::uint32_t options = 0, std::uint32_t access = reg::kKeyAllAccess,
              const SecurityAttributes* security = nullptr,
              std::uint32_t* disposition = nullptr);
  // 0 and no call when nothing is held.
  long Close();

  // Any stored type of at most 4 bytes is accepted.
  long QueryDword(std::uint32_t* value, const char* name);
  // Any stored type; *size is the buffer size in, the stored size out. The
  // text is not guaranteed to be terminated: callers that need a C string
  // use the length-checked helpers of the caller's own code.
  long QueryString(char* buffer, const char* name, std::uint32_t* size);
  long SetDword(std::uint32_t value, const char* name);
  // REG_SZ with the terminating zero.
  long SetString(const char* text, const char* name);
  long DeleteValue(const char* name);
  long DeleteSubKey(const char* name);
  // Removes the subkey and everything below it.
  long RecurseDeleteKey(const char* name);

  KeyHandle Handle() const { return key_; }
  RegistryApi& Api() const { return api_; }

 private:
  RegistryApi& api_;
  KeyHandle key_ = KeyHandle::Null;
};

}  // namespace fwu
