// The registry that notes its changes in the call log.
#include "sim/RecordingRegistry.h"

namespace fwu::sim {

// Hands each call to the wrapped registry with its arguments unchanged and returns that registry's
// result as it came. The calls that set or delete a value, delete a key or flush first append one
// line to the shared log. An entry therefore records an attempt, not a success. The wrapped
// registry and the log belong to the caller and must outlive this object.
long RecordingRegistry::OpenKeyEx(KeyHandle parent, const char* subKey, std::uint32_t access,
                                  KeyHandle* result) {
  return inner_.OpenKeyEx(parent, subKey, access, result);
}

long RecordingRegistry::CreateKeyEx(KeyHandle parent, const char* subKey, const char* keyClass,
                                    std::uint32_t options, std::uint32_t access,
                                    const SecurityAttributes* security, KeyHandle* result,
                                    std::uint32_t* disposition) {
  return inner_.CreateKeyEx(parent, subKey, keyClass, options, access, security, result,
                            disposition);
}

long RecordingRegistry::QueryValueEx(KeyHandle key, const char* name, std::uint32_t* type,
                                     std::uint8_t* data, std::uint32_t* size) {
  return inner_.QueryValueEx(key, name, type, data, size);
}

long RecordingRegistry::SetValueEx(KeyHandle key, const char* name, std::uint32_t type,
                                   const std::uint8_t* data, std::uint32_t size) {
  // A null name is logged as an empty one, because building a string from a null pointer is
  // undefined. The inner registry still receives the null itself.
  log_->push_back(std::string("Reg SetValue ") + (name != nullptr ? name : ""));
  return inner_.SetValueEx(key, name, type, data, size);
}

long RecordingRegistry::EnumKeyEx(KeyHandle key, std::uint32_t index, char* name,
                                  std::uint32_t* nameSize) {
  return inner_.EnumKeyEx(key, index, name, nameSize);
}

long RecordingRegistry::DeleteKey(KeyHandle key, const char* subKey) {
  // The entry holds only the relative name, so deleting "A" under two different parents leaves two
  // equal lines.
  log_->push_back(std::string("Reg DeleteKey ") + (subKey != nullptr ? subKey : ""));
  return inner_.DeleteKey(key, subKey);
}

long RecordingRegistry::DeleteValue(KeyHandle key, const char* name) {
  log_->push_back(std::string("Reg DeleteValue ") + (name != nullptr ? name : ""));
  return inner_.DeleteValue(key, name);
}

long RecordingRegistry::CloseKey(KeyHandle key) { return inner_.CloseKey(key); }

long RecordingRegistry::FlushKey(KeyHandle key) {
  // Noted ahead of the call, so a failed flush appears too.
  log_->push_back("Reg FlushKey");
  return inner_.FlushKey(key);
}

long RecordingRegistry::QueryInfoKey(KeyHandle key, std::uint32_t* subKeys,
                                     std::uint32_t* values) {
  return inner_.QueryInfoKey(key, subKeys, values);
}

}  // namespace fwu::sim
