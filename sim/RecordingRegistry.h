// A registry that forwards every call and notes each change in a shared call
// log ("Reg SetValue <name>", "Reg DeleteValue <name>", "Reg DeleteKey
// <name>", "Reg FlushKey"), so that tests see where the registry writes of a
// start fall between the scripted system's calls and the dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/RegistryApi.h"

namespace fwu::sim {

class RecordingRegistry : public RegistryApi {
 public:
  RecordingRegistry(RegistryApi& inner, std::vector<std::string>* log) : inner_(inner), log_(log) {}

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
  long EnumKeyEx(KeyHandle key, std::uint32_t index, char* name,
                 std::uint32_t* nameSize) override;
  long DeleteKey(KeyHandle key, const char* subKey) override;
  long DeleteValue(KeyHandle key, const char* name) override;
  long CloseKey(KeyHandle key) override;
  long FlushKey(KeyHandle key) override;
  long QueryInfoKey(KeyHandle key, std::uint32_t* subKeys, std::uint32_t* values) override;

 private:
  RegistryApi& inner_;
  std::vector<std::string>* log_;
};

}  // namespace fwu::sim
