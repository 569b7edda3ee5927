// The registry seam: the registry calls the program makes, with the ANSI
// functions' argument meanings and result codes. The Win32 forwarder is
// platform/win32/Win32RegistryApi; tests use sim/MemoryRegistry.
#pragma once

#include <cstdint>

#include "platform/Handles.h"

namespace fwu {

struct SecurityAttributes;  // never dereferenced: the program always passes none

class RegistryApi {
 public:
  virtual ~RegistryApi() = default;

  // RegOpenKeyExA (options 0).
  virtual long OpenKeyEx(KeyHandle parent, const char* subKey, std::uint32_t access,
                         KeyHandle* result) = 0;
  // RegCreateKeyExA. keyClass may be null; disposition may be null.
  virtual long CreateKeyEx(KeyHandle parent, const char* subKey, const char* keyClass,
                           std::uint32_t options, std::uint32_t access,
                           const SecurityAttributes* security, KeyHandle* result,
                           std::uint32_t* disposition) = 0;
  // RegQueryValueExA. type, data and size may each be null as Windows allows;
  // *size is in/out. ERROR_MORE_DATA reports the needed size in *size.
  virtual long QueryValueEx(KeyHandle key, const char* name, std::uint32_t* type,
                            std::uint8_t* data, std::uint32_t* size) = 0;
  // RegSetValueExA.
  virtual long SetValueEx(KeyHandle key, const char* name, std::uint32_t type,
                          const std::uint8_t* data, std::uint32_t size) = 0;
  // RegEnumKeyExA without class and time; *nameSize is in characters, in/out.
  virtual long EnumKeyEx(KeyHandle key, std::uint32_t index, char* name,
                         std::uint32_t* nameSize) = 0;
  // RegDeleteKeyA.
  virtual long DeleteKey(KeyHandle key, const char* subKey) = 0;
  // RegDeleteValueA.
  virtual long DeleteValue(KeyHandle key, const char* name) = 0;
  // RegCloseKey.
  virtual long CloseKey(KeyHandle key) = 0;
  // RegFlushKey: returns once every change of the key's hive is on disk.
  // Windows writes hives lazily; the journal relies on this for its order.
  virtual long FlushKey(KeyHandle key) = 0;
  // RegQueryInfoKeyA with only the numbers of subkeys and of values asked for.
  virtual long QueryInfoKey(KeyHandle key, std::uint32_t* subKeys, std::uint32_t* values) = 0;
};

}  // namespace fwu
