// Forwards the registry seam to the ANSI registry functions of advapi32.
#include "platform/win32/Win32RegistryApi.h"

#include <windows.h>

namespace fwu {

namespace {

// The predefined roots are named by their Windows values; on Win32 those are
// the same numbers, but going through the real constants keeps it so.
HKEY ToHkey(KeyHandle key) {
  if (key == kHkeyCurrentUser) return HKEY_CURRENT_USER;
  if (key == kHkeyLocalMachine) return HKEY_LOCAL_MACHINE;
  if (key == kHkeyDynData) return HKEY_DYN_DATA;
  // Any other handle is a key that FromHkey wrapped earlier, so casting it back restores the
  // original HKEY.
  return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(key));
}

KeyHandle FromHkey(HKEY key) { return static_cast<KeyHandle>(reinterpret_cast<std::uintptr_t>(key)); }

}  // namespace

long Win32RegistryApi::OpenKeyEx(KeyHandle parent, const char* subKey, std::uint32_t access,
                                 KeyHandle* result) {
  // Checked before the system call, since a key opened with nowhere to store its handle could
  // never be closed.
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  HKEY opened = nullptr;
  LONG status = RegOpenKeyExA(ToHkey(parent), subKey, 0, access, &opened);
  *result = status == ERROR_SUCCESS ? FromHkey(opened) : KeyHandle::Null;
  return status;
}

long Win32RegistryApi::CreateKeyEx(KeyHandle parent, const char* subKey, const char* keyClass,
                                   std::uint32_t options, std::uint32_t access,
                                   const SecurityAttributes* security, KeyHandle* result,
                                   std::uint32_t* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  HKEY created = nullptr;
  DWORD how = 0;
  // The program never passes security attributes (the seam's type is opaque).
  (void)security;
  // The cast is there because the API declares the class name as a non-const string; it is only
  // read. The null security argument gives the new key default security and a handle that child
  // processes do not inherit.
  LONG status = RegCreateKeyExA(ToHkey(parent), subKey, 0, const_cast<char*>(keyClass), options,
                                access, nullptr, &created, disposition != nullptr ? &how : nullptr);
  // On failure the caller's disposition keeps its old value, whereas the result handle is
  // overwritten with Null.
  if (disposition != nullptr && status == ERROR_SUCCESS) *disposition = how;
  *result = status == ERROR_SUCCESS ? FromHkey(created) : KeyHandle::Null;
  return status;
}

long Win32RegistryApi::QueryValueEx(KeyHandle key, const char* name, std::uint32_t* type,
                                    std::uint8_t* data, std::uint32_t* size) {
  DWORD valueType = 0;
  // Size goes in as the buffer's capacity and comes out as the value's length in bytes. With a
  // capacity of 4 and a 10-byte value, the call returns ERROR_MORE_DATA and *size becomes 10, so
  // the caller can retry with a larger buffer.
  DWORD bytes = size != nullptr ? *size : 0;
  LONG status = RegQueryValueExA(ToHkey(key), name, nullptr, type != nullptr ? &valueType : nullptr,
                                 data, size != nullptr ? &bytes : nullptr);
  // Written whatever the status, so a failed query can leave 0 here, which is also REG_NONE; check
  // the status first.
  if (type != nullptr) *type = valueType;
  if (size != nullptr) *size = bytes;
  return status;
}

long Win32RegistryApi::SetValueEx(KeyHandle key, const char* name, std::uint32_t type,
                                  const std::uint8_t* data, std::uint32_t size) {
  // The size counts bytes, and for string types it must include the terminating null.
  return RegSetValueExA(ToHkey(key), name, 0, type, data, size);
}

long Win32RegistryApi::EnumKeyEx(KeyHandle key, std::uint32_t index, char* name,
                                 std::uint32_t* nameSize) {
  if (nameSize == nullptr) return ERROR_INVALID_PARAMETER;
  // The count goes in with room for the terminator and comes back without it. A 256-character
  // buffer receiving "Enum" returns 4, so the caller must restore 256 before asking for the next
  // index.
  DWORD chars = *nameSize;
  LONG status = RegEnumKeyExA(ToHkey(key), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
  *nameSize = chars;
  return status;
}

long Win32RegistryApi::DeleteKey(KeyHandle key, const char* subKey) {
  // Windows 9x also removes the subkeys below, while NT-based systems refuse a key that still has
  // any.
  return RegDeleteKeyA(ToHkey(key), subKey);
}

long Win32RegistryApi::DeleteValue(KeyHandle key, const char* name) {
  return RegDeleteValueA(ToHkey(key), name);
}

long Win32RegistryApi::CloseKey(KeyHandle key) { return RegCloseKey(ToHkey(key)); }

// Returns only once the changes are on disk, which RegCloseKey does not wait for.
long Win32RegistryApi::FlushKey(KeyHandle key) { return RegFlushKey(ToHkey(key)); }

long Win32RegistryApi::QueryInfoKey(KeyHandle key, std::uint32_t* subKeys,
                                    std::uint32_t* values) {
  DWORD keys = 0;
  DWORD valueCount = 0;
  LONG status = RegQueryInfoKeyA(ToHkey(key), nullptr, nullptr, nullptr, &keys, nullptr, nullptr,
                                 &valueCount, nullptr, nullptr, nullptr, nullptr);
  // Both counts cover direct children only, and stay 0 if the query fails, so 0 means empty only
  // with ERROR_SUCCESS.
  if (subKeys != nullptr) *subKeys = keys;
  if (values != nullptr) *values = valueCount;
  return status;
}

}  // namespace fwu
