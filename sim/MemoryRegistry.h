// MemoryRegistry: an in-memory registry behind the RegistryApi seam, with the
// Windows semantics the program depends on: predefined roots, case-insensitive
// names that keep their spelling, stored bytes returned as stored (texts are
// not terminated unless they were written so), ERROR_MORE_DATA with the needed
// size, sorted enumeration, RegDeleteKey of the NT and the 9x families,
// handles to deleted keys, access masks (NT flavour) and open-handle
// accounting. Tests seed it from .reg-like text (sim/RegText.h), inject
// faults, and compare whole subtrees through Dump.
//
// Lazy flush. Windows keeps each hive's changes in memory and writes them to
// disk when it chooses, when RegFlushKey asks for the key's hive, or at a
// clean shutdown. SetLazyFlush(true) models that: from then on the registry
// keeps, per hive, the state last on disk besides the live one. FlushKey
// writes the key's hive, FlushAll every hive (a clean restart), PowerCut
// throws away every change not on disk and every open handle (the machine
// lost its power). The hives: HKEY_CURRENT_USER; on the NT flavour each key
// directly below HKEY_LOCAL_MACHINE (SOFTWARE, SYSTEM, ...); on the 9x
// flavour HKEY_LOCAL_MACHINE as a whole. HKEY_DYN_DATA is rebuilt by the
// system at every start and is left as it is. Without lazy flush every
// change counts as on disk at once and FlushKey only checks its handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryApi.h"

namespace fwu {

enum class RegistryFlavour {
  Nt,     // Windows 2000/XP: access masks enforced, RegDeleteKey refuses keys with subkeys
  Win9x,  // Windows 98/Me: masks ignored, RegDeleteKey removes the subtree, HKEY_DYN_DATA exists
};

// The seam calls, for call counts and fault rules. AnyWrite stands for every
// call that changes the registry: SetValueEx, DeleteKey, DeleteValue and a
// CreateKeyEx that creates at least one key.
enum class RegCall {
  OpenKeyEx,
  CreateKeyEx,
  QueryValueEx,
  SetValueEx,
  EnumKeyEx,
  DeleteKey,
  DeleteValue,
  CloseKey,
  FlushKey,
  QueryInfoKey,
  AnyWrite,
};

// One stored value as a test sees it.
struct RegValue {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

class MemoryRegistry : public RegistryApi {
 public:
  explicit MemoryRegistry(RegistryFlavour flavour = RegistryFlavour::Nt);
  ~MemoryRegistry() override;
  MemoryRegistry(const MemoryRegistry&) = delete;
  MemoryRegistry& operator=(const MemoryRegistry&) = delete;

  RegistryFlavour Flavour() const { return flavour_; }

  // RegistryApi.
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

  // A registry holding what `from`, of the flavour given, holds now (its live
  // state), with no handle open, no fault rule, no call counted and no lazy
  // flush: a scratch copy that tests may change freely.
  explicit MemoryRegistry(const MemoryRegistry& from, RegistryFlavour flavour);

  // Lazy flush (see the top of this file). Switching it on takes the
  // present state as the state on disk; switching it off writes every hive.
  void SetLazyFlush(bool lazy);
  bool LazyFlush() const { return lazy_; }
  // A clean shutdown: every hive is written.
  void FlushAll();
  // The power went: every hive goes back to its state on disk, and no handle
  // survives. Without lazy flush only the handles go.
  void PowerCut();
  // The system's own lazy writer puts the hive holding root\path on disk now
  // (tests choose which hive reached the disk before a power cut).
  void LazyWrite(KeyHandle root, std::string_view path = {});
  // Whether the hive holding root\path has changes that are not on disk.
  bool Unflushed(KeyHandle root, std::string_view path = {}) const;

  // Direct access for tests: no handles, no access checks, no faults, no
  // call counting; with lazy flush its changes are live, not yet on disk.
  // Paths are relative to a root and use backslashes; the empty path is the
  // root itself. The empty value name is the default value.
  bool KeyExists(KeyHandle root, std::string_view path) const;
  std::optional<RegValue> GetValue(KeyHandle root, std::string_view path,
                                   std::string_view name) const;
  // A value's data as text, one terminating zero dropped, whatever its type.
  std::optional<std::string> GetText(KeyHandle root, std::string_view path,
                                     std::string_view name) const;
  // A value of four bytes as a little-endian number; nothing for any other
  // length.
  std::optional<std::uint32_t> GetDword(KeyHandle root, std::string_view path,
                                        std::string_view name) const;
  // Creates the key and its parents when missing.
  void PutValue(KeyHandle root, std::string_view path, std::string_view name,
                std::uint32_t type, std::vector<std::uint8_t> data);
  void PutString(KeyHandle root, std::string_view path, std::string_view name,
                 std::string_view text);  // REG_SZ with the terminating zero
  void PutDword(KeyHandle root, std::string_view path, std::string_view name,
                std::uint32_t value);
  void PutKey(KeyHandle root, std::string_view path);
  // Removes the key with everything below it; false when it does not exist.
  bool RemoveKey(KeyHandle root, std::string_view path);
  bool RemoveValue(KeyHandle root, std::string_view path, std::string_view name);
  // The names of the subkeys in enumeration order.
  std::vector<std::string> SubKeyNames(KeyHandle root, std::string_view path) const;
  // The names of the key's values as spelt, in enumeration order.
  std::vector<std::string> ValueNames(KeyHandle root, std::string_view path) const;

  // The key at path and everything below it as text, keys and values in
  // enumeration order, in the syntax that sim/RegText.h reads back; empty
  // when the key does not exist. Equal dumps mean equal subtrees, byte for
  // byte (names compared with their spelling, types and data exactly).
  std::string Dump(KeyHandle root, std::string_view path = {}) const;
  // Every root of this flavour.
  std::string DumpAll() const;

  // Handle accounting: handles returned by OpenKeyEx/CreateKeyEx and not yet
  // closed (the predefined roots are not counted).
  std::size_t OpenHandleCount() const;
  // One line per open handle: its root and path, for failure messages.
  std::vector<std::string> OpenHandleDescriptions() const;
  // Forgets every open handle, as the end of a process does.
  void DropAllHandles();

  // Number of calls of a kind since construction or ResetCallCounts; AnyWrite
  // counts the writes as defined above.
  std::size_t CallCount(RegCall call) const;
  void ResetCallCounts();

  // Fault injection. FailNthCall: the nth call of that kind from now on (1 is
  // the next one) fails with code; with sticky true that call and every later
  // one of the kind fail. FailOnPath: every call of that kind whose key lies
  // at path or below it fails with code (for handle calls the handle's key,
  // for OpenKeyEx/CreateKeyEx/DeleteKey the key named). A failed call changes
  // nothing and returns no handle.
  void FailNthCall(RegCall call, std::size_t n, long code, bool sticky = false);
  void FailOnPath(RegCall call, KeyHandle root, std::string_view path, long code);
  void ClearFaults();

 private:
  struct Node;
  struct OpenHandle;
  struct CountRule {
    RegCall call;
    std::size_t trigger;  // the call number (of its kind) that fails first
    long code;
    bool sticky;
  };
  struct PathRule {
    RegCall call;
    std::size_t root;
    std::vector<std::string> path;
    long code;
  };

  using Path = std::vector<std::string>;  // folded components below a root

  Node* RootNode(KeyHandle root) const;
  // The key a handle refers to; null with *error set when the handle is not
  // open or its key was deleted.
  Node* Resolve(KeyHandle handle, long* error, std::uint32_t* access) const;
  Node* Find(Node* from, const Path& components) const;
  std::shared_ptr<Node> Make(Node* from, const Path& components, bool* created);
  // Counts the call and applies the fault rules: 0 or the injected code.
  long Enter(RegCall call, bool isWrite, const Node* base, const Path& below);
  KeyHandle NewHandle(const std::shared_ptr<Node>& node, std::uint32_t access);
  bool Denied(std::uint32_t access, std::uint32_t needed) const;
  void DumpNode(const Node* node, std::string* out) const;
  // The hive of a key: its name ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE\\SYSTEM"),
  // empty for the volatile HKEY_DYN_DATA.
  std::string HiveOf(const Node* node) const;
  // The hive of a path, whether or not its key exists.
  std::string HiveName(KeyHandle root, std::string_view path) const;
  std::vector<std::string> Hives() const;
  // The live top node of a hive, null when it does not exist.
  Node* HiveNode(const std::string& hive) const;
  void WriteHive(const std::string& hive);

  RegistryFlavour flavour_;
  std::vector<std::shared_ptr<Node>> roots_;
  std::map<std::uintptr_t, std::unique_ptr<OpenHandle>> handles_;
  std::uintptr_t nextHandle_ = 0x1000;
  std::map<RegCall, std::size_t> calls_;
  std::vector<CountRule> countRules_;
  std::vector<PathRule> pathRules_;
  bool lazy_ = false;
  // The state on disk per hive; a null node: the hive's key does not exist there.
  std::map<std::string, std::shared_ptr<Node>> disk_;
};

}  // namespace fwu
