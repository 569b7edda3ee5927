// The registry seam on Win32: forwards each call to the ANSI registry
// function of the same name, converting handles and nothing else.
#pragma once

#include "platform/RegistryApi.h"

namespace fwu {

// Opens, reads, changes and lists registry keys, keeping no state between calls. OpenKeyEx and
// CreateKeyEx hand out a key that the caller passes to the other methods and must give back
// through CloseKey. Each method returns the Windows error code itself, so zero means success and a
// result must not be tested as a boolean.
class Win32RegistryApi : public RegistryApi {
 public:
  long OpenKeyEx(KeyHandle parent, const char* subKey, std::uint32_t access,
                 KeyHandle* result) override;
  long CreateKeyEx(KeyHandle parent, const char* subKey, const char* keyClass,
                   std::uint32_t options, std::uint32_t access,
                   const SecurityAttributes* security, KeyHandle* result,
                   std::uint32_t* disposition) override;
  long QueryValueEx(KeyHandle key, const char* name, std::uint32_t* type, std::uint8_t* data,
                    std::uint32_t* size) override;
  long SetValueEx(KeyHandle key, const char* name, std::uint32_t type, const std::uint8_t* data,
                  std::uint32_t size) override;
  // Callers count the index up from 0 until ERROR_NO_MORE_ITEMS; adding or deleting subkeys
  // meanwhile can shift the numbering.
  long EnumKeyEx(KeyHandle key, std::uint32_t index, char* name,
                 std::uint32_t* nameSize) override;
  long DeleteKey(KeyHandle key, const char* subKey) override;
  long DeleteValue(KeyHandle key, const char* name) override;
  long CloseKey(KeyHandle key) override;
  long FlushKey(KeyHandle key) override;
  long QueryInfoKey(KeyHandle key, std::uint32_t* subKeys, std::uint32_t* values) override;
};

}  // namespace fwu
