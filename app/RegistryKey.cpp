// RegistryKey: one held key handle, closed when replaced or destroyed.
#include "app/RegistryKey.h"

#include <cstring>

namespace fwu {

long RegistryKey::Open(KeyHandle parent, const char* subKey, std::uint32_t access) {
  KeyHandle opened = KeyHandle::Null;
  long result = api_.OpenKeyEx(parent, subKey, access, &opened);
  if (result == err::kSuccess) {
    Close();  // the old key is released even if its close fails; nothing else can be done
    key_ = opened;
  }
  return result;
}

long RegistryKey::Create(KeyHandle parent, const char* subKey, const char* keyClass,
                         std::uint32_t options, std::uint32_t access,
                         const SecurityAttributes* security, std::uint32_t* disposition) {
  KeyHandle created = KeyHandle::Null;
  // Callers that ask for the disposition get a defined value, 0 on failure.
  std::uint32_t how = 0;
  long result = api_.CreateKeyEx(parent, subKey, keyClass, options, access, security, &created,
                                 disposition != nullptr ? &how : nullptr);
  if (disposition != nullptr) *disposition = how;
  if (result == err::kSuccess) {
    Close();
    key_ = created;
  }
  return result;
}

long RegistryKey::Close() {
  if (key_ == KeyHandle::Null) return err::kSuccess;
  long result = api_.CloseKey(key_);
  key_ = KeyHandle::Null;
  return result;
}

long RegistryKey::QueryDword(std::uint32_t* value, const char* name) {
  // A shorter value fills only the low bytes; the rest must not be whatever
  // the caller's variable held before.
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  std::uint32_t size = sizeof bytes;
  long result = api_.QueryValueEx(key_, name, nullptr, bytes, &size);
  if (result == err::kSuccess) {
    *value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
             (static_cast<std::uint32_t>(bytes[2]) << 16) |
             (static_cast<std::uint32_t>(bytes[3]) << 24);
  }
  return result;
}

long RegistryKey::QueryString(char* buffer, const char* name, std::uint32_t* size) {
  return api_.QueryValueEx(key_, name, nullptr, reinterpret_cast<std::uint8_t*>(buffer), size);
}

long RegistryKey::SetDword(std::uint32_t value, const char* name) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return api_.SetValueEx(key_, name, reg::kRegDword, bytes, sizeof bytes);
}

long RegistryKey::SetString(const char* text, const char* name) {
  return api_.SetValueEx(key_, name, reg::kRegSz, reinterpret_cast<const std::uint8_t*>(text),
                         static_cast<std::uint32_t>(std::strlen(text) + 1));
}

long RegistryKey::DeleteValue(const char* name) { return api_.DeleteValue(key_, name); }

long RegistryKey::DeleteSubKey(const char* name) { return api_.DeleteKey(key_, name); }

long RegistryKey::RecurseDeleteKey(const char* name) {
  // A child name of up to 255 characters and its zero.
  constexpr std::uint32_t kChildNameSize = 256;
  RegistryKey key(api_);
  long result = key.Open(key_, name, reg::kKeyAllAccess);
  if (result != err::kSuccess) return result;
  // Each removed child lets the next one move into its place. A child whose
  // name does not fit ends the walk; the final delete then reports the
  // failure on NT (the key still has subkeys), and on 9x it removes the rest
  // of the subtree itself.
  const SubKeyRange children = key.SubKeys(kChildNameSize);
  for (SubKeyIterator child = children.begin(); child != children.end(); child.Removed()) {
    result = key.RecurseDeleteKey(*child);
    if (result != err::kSuccess) return result;
  }
  key.Close();  // the delete below does not need the key open
  return DeleteSubKey(name);
}

long RegistryKey::DeleteTree(const char* name, bool isNt) {
  return isNt ? RecurseDeleteKey(name) : DeleteSubKey(name);
}

long RegistryKey::Flush() { return api_.FlushKey(key_); }

long RegistryKey::QueryCounts(std::uint32_t* subKeys, std::uint32_t* values) {
  return api_.QueryInfoKey(key_, subKeys, values);
}

SubKeyIterator::SubKeyIterator(const RegistryKey& key, std::uint32_t nameSize)
    : key_(&key), nameSize_(nameSize < kMaxNameSize ? nameSize : kMaxNameSize), atEnd_(false) {
  Fetch();
}

SubKeyIterator& SubKeyIterator::operator++() {
  ++index_;
  Fetch();
  return *this;
}

void SubKeyIterator::Fetch() {
  if (atEnd_) return;
  std::uint32_t size = nameSize_;
  atEnd_ = key_->Api().EnumKeyEx(key_->Handle(), index_, name_, &size) != err::kSuccess;
}

}  // namespace fwu
