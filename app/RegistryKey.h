// RegistryKey: holds at most one open registry key and closes it when it is
// destroyed or replaced. Every key access of the start-up and the settings
// journal goes through it, and every walk over a key's subkeys goes through
// its SubKeys.
#pragma once

#include <cstdint>

#include "platform/Handles.h"
#include "platform/RegistryApi.h"

namespace fwu {

class RegistryKey;

// The subkeys of a held key in enumeration order: index 0, 1, 2, ... until
// the first index that does not enumerate (no more items, a name longer than
// the buffer, any failure). A walk that deletes the subkey it stands on calls
// Removed instead of moving on: the next subkey has moved into its index.
class SubKeyIterator {
 public:
  // The largest name buffer a walk uses, in characters with the zero.
  static constexpr std::uint32_t kMaxNameSize = 512;

  SubKeyIterator() = default;  // the end
  SubKeyIterator(const RegistryKey& key, std::uint32_t nameSize);

  const char* operator*() const { return name_; }
  SubKeyIterator& operator++();
  void Removed() { Fetch(); }
  bool operator==(const SubKeyIterator& other) const { return atEnd_ == other.atEnd_; }
  bool operator!=(const SubKeyIterator& other) const { return !(*this == other); }

 private:
  void Fetch();

  const RegistryKey* key_ = nullptr;
  std::uint32_t index_ = 0;
  std::uint32_t nameSize_ = 0;
  bool atEnd_ = true;
  char name_[kMaxNameSize] = {};
};

class SubKeyRange {
 public:
  SubKeyRange(const RegistryKey& key, std::uint32_t nameSize) : key_(key), nameSize_(nameSize) {}
  SubKeyIterator begin() const { return SubKeyIterator(key_, nameSize_); }
  SubKeyIterator end() const { return SubKeyIterator(); }

 private:
  const RegistryKey& key_;
  std::uint32_t nameSize_;
};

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
  // Removes the subkey with everything below it the way the platform needs:
  // the 9x registry's own delete takes the subkeys along, NT needs the walk.
  long DeleteTree(const char* name, bool isNt);
  // RegFlushKey: the key's hive is on disk when this returns 0.
  long Flush();
  // The numbers of subkeys and values of the held key.
  long QueryCounts(std::uint32_t* subKeys, std::uint32_t* values);

  // nameSize: the name buffer in characters with the zero, at most
  // SubKeyIterator::kMaxNameSize.
  SubKeyRange SubKeys(std::uint32_t nameSize = SubKeyIterator::kMaxNameSize) const {
    return SubKeyRange(*this, nameSize);
  }

  KeyHandle Handle() const { return key_; }
  RegistryApi& Api() const { return api_; }

 private:
  RegistryApi& api_;
  KeyHandle key_ = KeyHandle::Null;
};

}  // namespace fwu
