// The in-memory registry of the tests. Keys form one tree per predefined
// root; handles keep their key alive after it is deleted, as Windows does, so
// that later calls through them can answer ERROR_KEY_DELETED.
#include "sim/MemoryRegistry.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "sim/RegText.h"

namespace fwu {

namespace {

// The position of a row in kRoots is also the index of its tree in roots_ and the value of
// Node::root, so one number links handle, name and tree.
struct RootInfo {
  KeyHandle handle;
  const char* name;
  bool win9xOnly;
};

// The order is fixed: Hives, HiveNode and PowerCut address HKEY_CURRENT_USER as index 0 and
// HKEY_LOCAL_MACHINE as index 1. A new root belongs at the end.
constexpr RootInfo kRoots[] = {
    {kHkeyCurrentUser, "HKEY_CURRENT_USER", false},
    {kHkeyLocalMachine, "HKEY_LOCAL_MACHINE", false},
    {kHkeyDynData, "HKEY_DYN_DATA", true},
};

// Registry names compare without regard to ASCII letter case.
std::string Fold(std::string_view name) {
  // Folding goes to upper case and leaves every byte outside a to z alone, so the result does not
  // depend on the locale. Folding a folded name again changes nothing, which lets callers pass
  // either form.
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

// Splits a backslash path into its components with their spelling; empty
// components (a trailing backslash, doubled backslashes) are ignored.
std::vector<std::string> Split(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The last component ends at the end of the path; start then becomes size + 1 and the loop
  // stops. For a path of A, two backslashes, B and a last backslash (5 characters), the pieces are
  // A, an empty one, B and an empty one, and A and B are kept.
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Takes the vector by value, so the caller's spelling survives unless it moves the vector in.
std::vector<std::string> FoldAll(std::vector<std::string> parts) {
  for (auto& part : parts) part = Fold(part);
  return parts;
}

}  // namespace

// One key. A parent owns its children through shared pointers and open handles share that
// ownership; parent is a plain back pointer and owns nothing. Both maps are indexed by folded
// name, which gives lookups without regard to case and a fixed sorted order for enumeration and
// dumps.
struct MemoryRegistry::Node {
  struct Value {
    std::string name;  // as spelt when first written
    RegValue value;
  };
  std::string name;
  Node* parent = nullptr;  // null for a root
  std::size_t root = 0;    // index into kRoots
  // Set once the key has left the tree, and never cleared. Resolve reads it to turn away handles
  // that still hold the key.
  bool deleted = false;
  std::map<std::string, std::shared_ptr<Node>> children;  // by folded name
  std::map<std::string, Value> values;                    // by folded name

  // The folded components from the root down to this key.
  std::vector<std::string> FoldedPath() const {
    // The walk stops at the node without a parent, so the root's own name is not part of the path
    // and a root yields an empty list. Names are collected from the leaf upwards and then
    // reversed.
    std::vector<std::string> path;
    for (const Node* n = this; n->parent != nullptr; n = n->parent) path.push_back(Fold(n->name));
    std::reverse(path.begin(), path.end());
    return path;
  }
  // The path below the root in the spelling of each key's creation, for dumps and messages; empty
  // for a root. Comparisons use FoldedPath instead.
  std::string SpeltPath() const {
    std::string path;
    for (const Node* n = this; n->parent != nullptr; n = n->parent) {
      path = path.empty() ? n->name : n->name + "\\" + path;
    }
    return path;
  }
  // Goes through the whole subtree, because a handle may be open on any key below the deleted one
  // and has to answer ERROR_KEY_DELETED as well.
  void MarkDeleted() {
    deleted = true;
    for (auto& child : children) child.second->MarkDeleted();
  }
  // A deep copy below parent (which does not list it among its children).
  std::shared_ptr<Node> Clone(Node* newParent) const {
    // The deleted mark is not copied, so a copy starts out live even when it is taken to replace a
    // tree that gets marked deleted.
    auto copy = std::make_shared<Node>();
    copy->name = name;
    copy->parent = newParent;
    copy->root = root;
    copy->values = values;
    // Each child is cloned with the new copy as its parent, so walks upwards stay inside the
    // copied tree.
    for (const auto& child : children) copy->children[child.first] = child.second->Clone(copy.get());
    return copy;
  }
};

// What a handle value stands for: shared ownership of the key, and the access asked for when it
// was opened. Later calls through the handle are checked against that access, not against the key.
struct MemoryRegistry::OpenHandle {
  std::shared_ptr<Node> node;
  std::uint32_t access;
};

MemoryRegistry::MemoryRegistry(RegistryFlavour flavour) : flavour_(flavour) {
  // All roots are made whatever the flavour, so that indexes into kRoots and roots_ agree;
  // RootNode hides the 9x-only one on NT.
  for (std::size_t i = 0; i < std::size(kRoots); ++i) {
    auto node = std::make_shared<Node>();
    node->name = kRoots[i].name;
    node->root = i;
    roots_.push_back(node);
  }
}

// Copies the key trees alone, possibly into another flavour. Open handles, call counts, fault
// rules and the disk image of the source are not taken over.
MemoryRegistry::MemoryRegistry(const MemoryRegistry& from, RegistryFlavour flavour)
    : flavour_(flavour) {
  for (const auto& root : from.roots_) roots_.push_back(root->Clone(nullptr));
}

// Defined here, where Node and OpenHandle are complete types; destroying the handle table needs
// the full definition of OpenHandle.
MemoryRegistry::~MemoryRegistry() = default;

// Null means that the handle is no root of this flavour. HKEY_DYN_DATA on NT therefore falls
// through to the handle table in Resolve and ends as an invalid handle.
MemoryRegistry::Node* MemoryRegistry::RootNode(KeyHandle root) const {
  for (std::size_t i = 0; i < std::size(kRoots); ++i) {
    if (kRoots[i].handle != root) continue;
    if (kRoots[i].win9xOnly && flavour_ != RegistryFlavour::Win9x) return nullptr;
    return roots_[i].get();
  }
  return nullptr;
}

// Turns a handle into its live key and the access it carries; predefined roots carry full access.
// On failure it returns null and sets *error, which is otherwise left alone, so callers test the
// returned pointer.
MemoryRegistry::Node* MemoryRegistry::Resolve(KeyHandle handle, long* error,
                                              std::uint32_t* access) const {
  if (Node* root = RootNode(handle)) {
    *access = reg::kKeyAllAccess;
    return root;
  }
  auto it = handles_.find(static_cast<std::uintptr_t>(handle));
  if (it == handles_.end()) {
    *error = err::kInvalidHandle;
    return nullptr;
  }
  // The shared pointer in the handle keeps the node readable after deletion, so this case can be
  // told apart from an unknown handle.
  if (it->second->node->deleted) {
    *error = err::kKeyDeleted;
    return nullptr;
  }
  *access = it->second->access;
  return it->second->node.get();
}

// Follows the components down from a key and creates nothing. An empty list yields the starting
// key itself, which is how an empty path comes to mean the key behind the handle.
MemoryRegistry::Node* MemoryRegistry::Find(Node* from, const Path& components) const {
  Node* node = from;
  for (const auto& part : components) {
    auto it = node->children.find(Fold(part));
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

// Walks like Find but adds each missing key, spelt as given. *created becomes true when at least
// one key was added. With no components it returns null, so callers that use the result handle the
// empty path themselves.
std::shared_ptr<MemoryRegistry::Node> MemoryRegistry::Make(Node* from, const Path& components,
                                                           bool* created) {
  *created = false;
  std::shared_ptr<Node> node;
  Node* current = from;
  for (const auto& part : components) {
    // Indexing the map inserts an empty slot for a missing key; it is filled at once below, so no
    // null child stays behind.
    auto& slot = current->children[Fold(part)];
    if (!slot) {
      slot = std::make_shared<Node>();
      slot->name = part;
      slot->parent = current;
      slot->root = current->root;
      *created = true;
    }
    node = slot;
    current = slot.get();
  }
  return node;
}

// Every needed bit has to be present: a handle with one of two needed rights is denied.
bool MemoryRegistry::Denied(std::uint32_t access, std::uint32_t needed) const {
  // Windows 9x has no key security: the requested access is not checked.
  return flavour_ == RegistryFlavour::Nt && (access & needed) != needed;
}

// Counts the call and looks for a planned fault; anything but zero is the error the caller must
// return before it changes the registry. It runs after the handle is resolved, so calls through
// unknown handles are not counted. base and below together name the key the call aims at.
long MemoryRegistry::Enter(RegCall call, bool isWrite, const Node* base, const Path& below) {
  std::size_t count = ++calls_[call];
  // A write is counted twice, under its own kind and under AnyWrite, so a test can aim at the
  // third SetValueEx or at the third write of whatever kind.
  std::size_t writes = isWrite ? ++calls_[RegCall::AnyWrite] : 0;
  for (const auto& rule : countRules_) {
    // n stays 0 when the rule does not concern this call.
    std::size_t n = 0;
    if (rule.call == call) n = count;
    if (rule.call == RegCall::AnyWrite && isWrite) n = writes;
    // With trigger 3, a plain rule fails the third call alone; a sticky one fails the third and
    // every later one.
    if (n != 0 && (n == rule.trigger || (rule.sticky && n > rule.trigger))) return rule.code;
  }
  // Path rules come second, so a count rule that fires decides the error code. The full path is
  // built only when there are rules to compare it with.
  if (!pathRules_.empty() && base != nullptr) {
    Path target = base->FoldedPath();
    for (const auto& part : below) target.push_back(Fold(part));
    for (const auto& rule : pathRules_) {
      bool kindMatches = rule.call == call || (rule.call == RegCall::AnyWrite && isWrite);
      if (!kindMatches || rule.root != base->root || rule.path.size() > target.size()) continue;
      // The rule's components must be the first ones of the target, so a rule covers its key and
      // everything below. A rule on SOFTWARE, A matches SOFTWARE, A, B but not SOFTWARE, AB. An
      // empty rule path covers the whole root.
      if (std::equal(rule.path.begin(), rule.path.end(), target.begin())) return rule.code;
    }
  }
  return err::kSuccess;
}

// Values go up by 4 and are not handed out again after a close, so a stale handle is reported as
// invalid instead of reaching another key.
KeyHandle MemoryRegistry::NewHandle(const std::shared_ptr<Node>& node, std::uint32_t access) {
  std::uintptr_t value = nextHandle_;
  nextHandle_ += 4;
  handles_[value] = std::make_unique<OpenHandle>(OpenHandle{node, access});
  return static_cast<KeyHandle>(value);
}

long MemoryRegistry::OpenKeyEx(KeyHandle parent, const char* subKey, std::uint32_t access,
                               KeyHandle* result) {
  // The result is cleared right after this check, so every later failure leaves the caller with a
  // null handle and not an old one.
  if (result == nullptr) return err::kInvalidParameter;
  *result = KeyHandle::Null;
  long error = err::kSuccess;
  std::uint32_t parentAccess = 0;
  Node* base = Resolve(parent, &error, &parentAccess);
  if (base == nullptr) return error;
  // A null or empty subkey opens the parent key once more under a new handle with its own access.
  Path parts = Split(subKey != nullptr ? subKey : "");
  // The fault check precedes the lookup, so a planned error also shows for a key that does not
  // exist.
  if (long fault = Enter(RegCall::OpenKeyEx, false, base, parts)) return fault;
  Node* node = Find(base, parts);
  if (node == nullptr) return err::kFileNotFound;
  // Handles share ownership of the key so that it outlives a deletion.
  std::shared_ptr<Node> owner;
  // Find returns a plain pointer; the owning one is fetched from the parent's map, or from roots_
  // for a root.
  if (node->parent == nullptr) {
    owner = roots_[node->root];
  } else {
    owner = node->parent->children.at(Fold(node->name));
  }
  *result = NewHandle(owner, access);
  return err::kSuccess;
}

long MemoryRegistry::CreateKeyEx(KeyHandle parent, const char* subKey, const char* /*keyClass*/,
                                 std::uint32_t /*options*/, std::uint32_t access,
                                 const SecurityAttributes* /*security*/, KeyHandle* result,
                                 std::uint32_t* disposition) {
  // Unlike OpenKeyEx, a null subkey is refused here.
  if (result == nullptr || subKey == nullptr) return err::kInvalidParameter;
  *result = KeyHandle::Null;
  long error = err::kSuccess;
  std::uint32_t parentAccess = 0;
  Node* base = Resolve(parent, &error, &parentAccess);
  if (base == nullptr) return error;
  Path parts = Split(subKey);
  // Looked up before Enter because the outcome decides the kind of call: opening an existing key
  // does not count as a write, creating one does.
  Node* existing = Find(base, parts);
  if (long fault = Enter(RegCall::CreateKeyEx, existing == nullptr, base, parts)) return fault;
  // The right to create subkeys is needed only when something is missing; an existing key opens
  // without it.
  if (existing == nullptr && Denied(parentAccess, reg::kKeyCreateSubKey)) {
    return err::kAccessDenied;
  }
  std::shared_ptr<Node> node;
  bool created = false;
  // An empty path means the base key itself. Make would return null for it, so the owner is
  // fetched as in OpenKeyEx.
  if (parts.empty()) {
    node = base->parent == nullptr ? roots_[base->root]
                                   : base->parent->children.at(Fold(base->name));
  } else {
    node = Make(base, parts, &created);
  }
  // One missing component anywhere on the path is enough to report a new key.
  if (disposition != nullptr) *disposition = created ? reg::kCreatedNewKey : reg::kOpenedExistingKey;
  *result = NewHandle(node, access);
  return err::kSuccess;
}

// With null data the call reports type and size only. With 6 bytes stored and a buffer of 4 it
// answers kMoreData, sets the size to 6 and copies nothing, so the caller can retry with a larger
// buffer.
long MemoryRegistry::QueryValueEx(KeyHandle key, const char* name, std::uint32_t* type,
                                  std::uint8_t* data, std::uint32_t* size) {
  long error = err::kSuccess;
  std::uint32_t access = 0;
  Node* node = Resolve(key, &error, &access);
  if (node == nullptr) return error;
  if (long fault = Enter(RegCall::QueryValueEx, false, node, {})) return fault;
  if (Denied(access, reg::kKeyQueryValue)) return err::kAccessDenied;
  if (data != nullptr && size == nullptr) return err::kInvalidParameter;
  auto it = node->values.find(Fold(name != nullptr ? name : ""));
  if (it == node->values.end()) return err::kFileNotFound;
  const RegValue& value = it->second.value;
  const auto stored = static_cast<std::uint32_t>(value.data.size());
  // Set before the size check, so the type is known even when the buffer is too small.
  if (type != nullptr) *type = value.type;
  if (data != nullptr && *size < stored) {
    // Windows leaves the buffer's contents undefined here; keeping them
    // untouched lets a test see a caller that uses them anyway.
    *size = stored;
    return err::kMoreData;
  }
  // An empty value may have a null data pointer, which must not be given to memcpy.
  if (data != nullptr && stored != 0) std::memcpy(data, value.data.data(), stored);
  if (size != nullptr) *size = stored;
  return err::kSuccess;
}

long MemoryRegistry::SetValueEx(KeyHandle key, const char* name, std::uint32_t type,
                                const std::uint8_t* data, std::uint32_t size) {
  long error = err::kSuccess;
  std::uint32_t access = 0;
  Node* node = Resolve(key, &error, &access);
  if (node == nullptr) return error;
  // Counted before the access check, so a write that is then denied still counts towards AnyWrite.
  if (long fault = Enter(RegCall::SetValueEx, true, node, {})) return fault;
  if (Denied(access, reg::kKeySetValue)) return err::kAccessDenied;
  if (data == nullptr && size != 0) return err::kInvalidParameter;
  std::string spelt = name != nullptr ? name : "";
  auto& slot = node->values[Fold(spelt)];
  // Overwriting under another spelling keeps the first one. The default value has an empty name
  // and stays that way.
  if (slot.name.empty()) slot.name = spelt;
  slot.value.type = type;
  // Replaces the old bytes exactly as given, with no terminating zero added. Null data gets this
  // far only with size 0 and leaves an empty value.
  slot.value.data.assign(data, data + size);
  return err::kSuccess;
}

// The index counts subkeys in the order of their folded names at the moment of the call. Deleting
// shifts the rest: with A, B and C, once A is gone index 1 is C, so a loop that deletes as it
// counts up would pass over B.
long MemoryRegistry::EnumKeyEx(KeyHandle key, std::uint32_t index, char* name,
                               std::uint32_t* nameSize) {
  long error = err::kSuccess;
  std::uint32_t access = 0;
  Node* node = Resolve(key, &error, &access);
  if (node == nullptr) return error;
  if (long fault = Enter(RegCall::EnumKeyEx, false, node, {})) return fault;
  if (Denied(access, reg::kKeyEnumerateSubKeys)) return err::kAccessDenied;
  if (name == nullptr || nameSize == nullptr) return err::kInvalidParameter;
  if (index >= node->children.size()) return err::kNoMoreItems;
  auto it = node->children.begin();
  std::advance(it, index);
  const std::string& spelt = it->second->name;
  // The size counts characters and must leave room for the terminating zero;
  // on failure nothing is copied and the size is left as it was.
  if (spelt.size() + 1 > *nameSize) return err::kMoreData;
  // The terminating zero is copied but not counted in the size handed back: Run needs a size of at
  // least 4 and returns 3.
  std::memcpy(name, spelt.c_str(), spelt.size() + 1);
  *nameSize = static_cast<std::uint32_t>(spelt.size());
  return err::kSuccess;
}

long MemoryRegistry::DeleteKey(KeyHandle key, const char* subKey) {
  if (subKey == nullptr) return err::kInvalidParameter;
  long error = err::kSuccess;
  std::uint32_t access = 0;
  // The access of the handle does not matter: Windows opens the subkey to be
  // deleted with its own DELETE access.
  Node* base = Resolve(key, &error, &access);
  if (base == nullptr) return error;
  Path parts = Split(subKey);
  if (long fault = Enter(RegCall::DeleteKey, true, base, parts)) return fault;
  // With an empty path this is the key behind the handle, so that key itself gets deleted; a root
  // is refused next.
  Node* node = Find(base, parts);
  if (node == nullptr) return err::kFileNotFound;
  if (node->parent == nullptr) return err::kAccessDenied;
  // NT refuses to delete a key that has subkeys, while 9x takes the whole subtree with it.
  if (flavour_ == RegistryFlavour::Nt && !node->children.empty()) return err::kAccessDenied;
  // Holds the key across the erase. Without it a key with no open handle would be freed before
  // MarkDeleted runs.
  std::shared_ptr<Node> keep = node->parent->children.at(Fold(node->name));
  node->parent->children.erase(Fold(node->name));
  keep->MarkDeleted();
  return err::kSuccess;
}

long MemoryRegistry::DeleteValue(KeyHandle key, const char* name) {
  long error = err::kSuccess;
  std::uint32_t access = 0;
  Node* node = Resolve(key, &error, &access);
  if (node == nullptr) return error;
  if (long fault = Enter(RegCall::DeleteValue, true, node, {})) return fault;
  if (Denied(access, reg::kKeySetValue)) return err::kAccessDenied;
  // The number of erased entries tells a missing value from a deleted one. A null name stands for
  // the default value.
  if (node->values.erase(Fold(name != nullptr ? name : "")) == 0) return err::kFileNotFound;
  return err::kSuccess;
}

long MemoryRegistry::CloseKey(KeyHandle key) {
  // Answered before Enter, so closing a root is neither counted nor open to a planned fault.
  if (RootNode(key) != nullptr) return err::kSuccess;  // the roots are never closed
  auto it = handles_.find(static_cast<std::uintptr_t>(key));
  if (it == handles_.end()) return err::kInvalidHandle;
  // A closed handle to a deleted key is still a valid close.
  if (long fault = Enter(RegCall::CloseKey, false, it->second->node.get(), {})) return fault;
  // Reached only without a planned fault; a close that fails keeps its entry, and OpenHandleCount
  // still includes it. Dropping the entry releases the handle's share of the key.
  handles_.erase(it);
  return err::kSuccess;
}

// Writes the whole hive that holds the key, not just the key. Without lazy flushing there is no
// disk image to update and the call simply succeeds.
long MemoryRegistry::FlushKey(KeyHandle key) {
  long error = err::kSuccess;
  std::uint32_t access = 0;
  Node* node = Resolve(key, &error, &access);
  if (node == nullptr) return error;
  if (long fault = Enter(RegCall::FlushKey, false, node, {})) return fault;
  if (!lazy_) return err::kSuccess;
  const std::string hive = HiveOf(node);
  if (!hive.empty()) {
    WriteHive(hive);
  } else if (kRoots[node->root].handle == kHkeyLocalMachine) {
    // The NT root above the machine hives: every one of them is written.
    for (const std::string& name : Hives()) {
      // Hives also names HKEY_CURRENT_USER, which a flush of the machine root must leave out.
      if (name.rfind("HKEY_LOCAL_MACHINE\\", 0) == 0) WriteHive(name);
    }
  }
  return err::kSuccess;
}

// Either count may be left out by passing null. Only direct subkeys are counted.
long MemoryRegistry::QueryInfoKey(KeyHandle key, std::uint32_t* subKeys, std::uint32_t* values) {
  long error = err::kSuccess;
  std::uint32_t access = 0;
  Node* node = Resolve(key, &error, &access);
  if (node == nullptr) return error;
  if (long fault = Enter(RegCall::QueryInfoKey, false, node, {})) return fault;
  if (Denied(access, reg::kKeyQueryValue)) return err::kAccessDenied;
  if (subKeys != nullptr) *subKeys = static_cast<std::uint32_t>(node->children.size());
  if (values != nullptr) *values = static_cast<std::uint32_t>(node->values.size());
  return err::kSuccess;
}

// Names the unit that is written to disk together. On NT each key directly below
// HKEY_LOCAL_MACHINE is a hive of its own; otherwise a root is one hive. An empty result means
// that there is nothing to write, as for HKEY_DYN_DATA.
std::string MemoryRegistry::HiveOf(const Node* node) const {
  const RootInfo& root = kRoots[node->root];
  if (root.handle == kHkeyDynData) return std::string();
  if (root.handle != kHkeyLocalMachine || flavour_ != RegistryFlavour::Nt) return root.name;
  // Climbs until the parent is the root: from SOFTWARE, A, B it stops at SOFTWARE.
  const Node* top = node;
  while (top->parent != nullptr && top->parent->parent != nullptr) top = top->parent;
  if (top->parent == nullptr) return std::string();  // the root itself holds no hive
  return std::string(root.name) + "\\" + Fold(top->name);
}

std::vector<std::string> MemoryRegistry::Hives() const {
  std::vector<std::string> hives = {"HKEY_CURRENT_USER"};
  if (flavour_ == RegistryFlavour::Win9x) {
    hives.push_back("HKEY_LOCAL_MACHINE");
  } else {
    // Uses the folded names, the same form that HiveOf and HiveName build, so all three agree as
    // keys of disk_.
    for (const auto& child : roots_[1]->children) hives.push_back("HKEY_LOCAL_MACHINE\\" + child.first);
  }
  // Hives that are on disk but no longer in the tree are added, so that a flush can record their
  // removal and a power cut can bring them back.
  for (const auto& entry : disk_) {
    if (std::find(hives.begin(), hives.end(), entry.first) == hives.end()) hives.push_back(entry.first);
  }
  return hives;
}

// Expects a name as Hives, HiveOf or HiveName build it: anything but the two root names is taken
// to start with the machine prefix. Null means that the hive is not in the tree.
MemoryRegistry::Node* MemoryRegistry::HiveNode(const std::string& hive) const {
  if (hive == "HKEY_CURRENT_USER") return roots_[0].get();
  if (hive == "HKEY_LOCAL_MACHINE") return roots_[1].get();
  const std::string prefix = "HKEY_LOCAL_MACHINE\\";
  auto it = roots_[1]->children.find(hive.substr(prefix.size()));
  return it == roots_[1]->children.end() ? nullptr : it->second.get();
}

void MemoryRegistry::WriteHive(const std::string& hive) {
  Node* node = HiveNode(hive);
  // A missing hive is stored as a null entry, meaning removed on disk too. The copy keeps the live
  // parent pointer so that its dump shows the same paths as the live hive, which Unflushed relies
  // on.
  disk_[hive] = node != nullptr ? node->Clone(node->parent) : nullptr;
}

// Switching on takes the present state as what is on disk; switching off drops the image, and
// every change then counts as written.
void MemoryRegistry::SetLazyFlush(bool lazy) {
  lazy_ = lazy;
  disk_.clear();
  if (lazy_) FlushAll();
}

void MemoryRegistry::FlushAll() {
  if (!lazy_) return;
  // Hives returns its own list, so WriteHive can add to disk_ during the loop.
  for (const std::string& hive : Hives()) WriteHive(hive);
}

// The handles go in either mode. With lazy flushing each hive also falls back to its image in
// disk_; without it the trees stay as they are.
void MemoryRegistry::PowerCut() {
  handles_.clear();
  if (!lazy_) return;
  for (const std::string& hive : Hives()) {
    auto it = disk_.find(hive);
    const Node* onDisk = it != disk_.end() ? it->second.get() : nullptr;
    if (hive == "HKEY_CURRENT_USER" || hive == "HKEY_LOCAL_MACHINE") {
      const std::size_t index = hive == "HKEY_CURRENT_USER" ? 0 : 1;
      if (onDisk == nullptr) continue;  // written at the switch to lazy flush: never
      roots_[index]->MarkDeleted();
      // Clones the image and does not move it, so that disk_ stays whole for a further power cut.
      roots_[index] = onDisk->Clone(nullptr);
      continue;
    }
    // The live hive goes and the image, if there is one, takes its place. Unflushed changes are
    // undone, a hive created since the last write vanishes and one deleted since then returns.
    Node* machine = roots_[1].get();
    const std::string name = hive.substr(std::strlen("HKEY_LOCAL_MACHINE\\"));
    auto live = machine->children.find(name);
    if (live != machine->children.end()) {
      live->second->MarkDeleted();
      machine->children.erase(live);
    }
    if (onDisk != nullptr) machine->children[name] = onDisk->Clone(machine);
  }
}

// Writes the hive that holds path and leaves all others unflushed.
void MemoryRegistry::LazyWrite(KeyHandle root, std::string_view path) {
  if (!lazy_) return;
  const std::string hive = HiveName(root, path);
  if (!hive.empty()) WriteHive(hive);
}

// Works from the path text alone, so the key need not exist. On NT, Software and any key below it
// in HKEY_LOCAL_MACHINE give the hive SOFTWARE under that root; on 9x the root's name is the
// answer. Empty when no single hive is meant.
std::string MemoryRegistry::HiveName(KeyHandle root, std::string_view path) const {
  Node* base = RootNode(root);
  if (base == nullptr || root == kHkeyDynData) return std::string();
  std::string hive = kRoots[base->root].name;
  if (root == kHkeyLocalMachine && flavour_ == RegistryFlavour::Nt) {
    Path parts = FoldAll(Split(path));
    if (parts.empty()) return std::string();
    hive += "\\" + parts[0];
  }
  return hive;
}

// Compares the dumps of the live hive and its image, so a change anywhere in the hive counts, not
// just one at path. A hive missing on both sides gives two empty texts and counts as flushed.
bool MemoryRegistry::Unflushed(KeyHandle root, std::string_view path) const {
  if (!lazy_) return false;
  const std::string hive = HiveName(root, path);
  if (hive.empty()) return false;
  std::string live;
  std::string disk;
  if (const Node* node = HiveNode(hive)) DumpNode(node, &live);
  auto it = disk_.find(hive);
  if (it != disk_.end() && it->second) DumpNode(it->second.get(), &disk);
  return live != disk;
}

// From here on, the functions that take a root and a path reach the tree directly: they are not
// counted, meet no planned faults and check no access, so a test can inspect or prepare keys
// without disturbing either.
bool MemoryRegistry::KeyExists(KeyHandle root, std::string_view path) const {
  Node* base = RootNode(root);
  return base != nullptr && Find(base, Split(path)) != nullptr;
}

std::optional<RegValue> MemoryRegistry::GetValue(KeyHandle root, std::string_view path,
                                                 std::string_view name) const {
  Node* base = RootNode(root);
  Node* node = base != nullptr ? Find(base, Split(path)) : nullptr;
  if (node == nullptr) return std::nullopt;
  auto it = node->values.find(Fold(name));
  if (it == node->values.end()) return std::nullopt;
  return it->second.value;
}

std::optional<std::string> MemoryRegistry::GetText(KeyHandle root, std::string_view path,
                                                   std::string_view name) const {
  const std::optional<RegValue> value = GetValue(root, path, name);
  if (!value) return std::nullopt;
  std::string text(value->data.begin(), value->data.end());
  // Drops one terminating zero at most; further zeros stay in the text. The type of the value is
  // not checked.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::optional<std::uint32_t> MemoryRegistry::GetDword(KeyHandle root, std::string_view path,
                                                      std::string_view name) const {
  const std::optional<RegValue> value = GetValue(root, path, name);
  // Any value of exactly 4 bytes is accepted, whatever its type. The lowest byte comes first: 228,
  // 4, 0, 0 reads as 228 + 4 * 256 = 1252.
  if (!value || value->data.size() != 4) return std::nullopt;
  return static_cast<std::uint32_t>(value->data[0]) |
         (static_cast<std::uint32_t>(value->data[1]) << 8) |
         (static_cast<std::uint32_t>(value->data[2]) << 16) |
         (static_cast<std::uint32_t>(value->data[3]) << 24);
}

// Creates the missing keys on the way. The change is made in the live tree; with lazy flushing it
// is lost in a power cut unless the hive is written afterwards.
void MemoryRegistry::PutValue(KeyHandle root, std::string_view path, std::string_view name,
                              std::uint32_t type, std::vector<std::uint8_t> data) {
  Node* base = RootNode(root);
  if (base == nullptr) return;
  bool created = false;
  Path parts = Split(path);
  // An empty path writes to the root itself, for which Make would return null.
  Node* node = parts.empty() ? base : Make(base, parts, &created).get();
  auto& slot = node->values[Fold(name)];
  if (slot.name.empty()) slot.name = std::string(name);
  slot.value.type = type;
  slot.value.data = std::move(data);
}

void MemoryRegistry::PutString(KeyHandle root, std::string_view path, std::string_view name,
                               std::string_view text) {
  std::vector<std::uint8_t> data(text.begin(), text.end());
  // The terminating zero belongs to the stored data, so an empty text is stored as one byte.
  // GetText takes it off again.
  data.push_back(0);
  PutValue(root, path, name, reg::kRegSz, std::move(data));
}

void MemoryRegistry::PutDword(KeyHandle root, std::string_view path, std::string_view name,
                              std::uint32_t value) {
  PutValue(root, path, name, reg::kRegDword,
           {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

void MemoryRegistry::PutKey(KeyHandle root, std::string_view path) {
  Node* base = RootNode(root);
  bool created = false;
  if (base != nullptr) Make(base, Split(path), &created);
}

// Takes the whole subtree in both flavours, where DeleteKey on NT would refuse. Handles left open
// on it answer ERROR_KEY_DELETED from then on; a root cannot be removed.
bool MemoryRegistry::RemoveKey(KeyHandle root, std::string_view path) {
  Node* base = RootNode(root);
  Node* node = base != nullptr ? Find(base, Split(path)) : nullptr;
  if (node == nullptr || node->parent == nullptr) return false;
  std::shared_ptr<Node> keep = node->parent->children.at(Fold(node->name));
  node->parent->children.erase(Fold(node->name));
  keep->MarkDeleted();
  return true;
}

bool MemoryRegistry::RemoveValue(KeyHandle root, std::string_view path, std::string_view name) {
  Node* base = RootNode(root);
  Node* node = base != nullptr ? Find(base, Split(path)) : nullptr;
  return node != nullptr && node->values.erase(Fold(name)) != 0;
}

std::vector<std::string> MemoryRegistry::SubKeyNames(KeyHandle root,
                                                     std::string_view path) const {
  std::vector<std::string> names;
  Node* base = RootNode(root);
  Node* node = base != nullptr ? Find(base, Split(path)) : nullptr;
  if (node == nullptr) return names;
  // The order is that of the folded names, the same as EnumKeyEx uses, while the names are
  // returned as spelt.
  for (const auto& child : node->children) names.push_back(child.second->name);
  return names;
}

std::vector<std::string> MemoryRegistry::ValueNames(KeyHandle root,
                                                    std::string_view path) const {
  std::vector<std::string> names;
  Node* base = RootNode(root);
  Node* node = base != nullptr ? Find(base, Split(path)) : nullptr;
  if (node == nullptr) return names;
  for (const auto& value : node->values) names.push_back(value.second.name);
  return names;
}

// Writes a key, its values and then its subkeys, both in the order of the folded names. Equal
// trees therefore give equal text whatever the order of their creation, which makes dumps
// comparable.
void MemoryRegistry::DumpNode(const Node* node, std::string* out) const {
  std::string path = node->SpeltPath();
  *out += "[";
  *out += kRoots[node->root].name;
  if (!path.empty()) *out += "\\" + path;
  *out += "]\n";
  for (const auto& entry : node->values) {
    const RegValue& value = entry.second.value;
    *out += FormatRegValue(entry.second.name, value.type, value.data.data(), value.data.size());
    *out += "\n";
  }
  *out += "\n";
  for (const auto& child : node->children) DumpNode(child.second.get(), out);
}

// Empty text means that the key does not exist; a key without values still gives its heading line.
std::string MemoryRegistry::Dump(KeyHandle root, std::string_view path) const {
  std::string out;
  Node* base = RootNode(root);
  Node* node = base != nullptr ? Find(base, Split(path)) : nullptr;
  if (node != nullptr) DumpNode(node, &out);
  return out;
}

std::string MemoryRegistry::DumpAll() const {
  std::string out;
  // On NT the HKEY_DYN_DATA root resolves to nothing and adds no text.
  for (const auto& root : kRoots) out += Dump(root.handle);
  return out;
}

std::size_t MemoryRegistry::OpenHandleCount() const { return handles_.size(); }

std::vector<std::string> MemoryRegistry::OpenHandleDescriptions() const {
  std::vector<std::string> lines;
  for (const auto& entry : handles_) {
    const Node* node = entry.second->node.get();
    std::string line = kRoots[node->root].name;
    std::string path = node->SpeltPath();
    if (!path.empty()) line += "\\" + path;
    if (node->deleted) line += " (deleted)";
    lines.push_back(line);
  }
  return lines;
}

// Unlike CloseKey, this counts no calls and meets no planned faults.
void MemoryRegistry::DropAllHandles() { handles_.clear(); }

// Looks the kind up without inserting it; a kind not called since the last reset counts 0.
std::size_t MemoryRegistry::CallCount(RegCall call) const {
  auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

// Triggers are absolute call numbers, so they must move when the counts return to zero. With 3
// calls done, a trigger of 5 becomes 2 and still hits the same future call.
void MemoryRegistry::ResetCallCounts() {
  // Pending count rules keep their distance from now on; spent ones go.
  std::vector<CountRule> kept;
  for (CountRule rule : countRules_) {
    std::size_t done = CallCount(rule.call);
    if (rule.trigger > done) {
      rule.trigger -= done;
    } else if (rule.sticky) {
      // A sticky rule that has already begun to fail goes on failing from the next call.
      rule.trigger = 1;
    } else {
      continue;
    }
    kept.push_back(rule);
  }
  countRules_ = std::move(kept);
  calls_.clear();
}

// n counts from now, with 0 taken as 1: after 7 calls, n = 2 sets the trigger to 9.
void MemoryRegistry::FailNthCall(RegCall call, std::size_t n, long code, bool sticky) {
  if (n == 0) n = 1;
  countRules_.push_back(CountRule{call, CallCount(call) + n, code, sticky});
}

void MemoryRegistry::FailOnPath(RegCall call, KeyHandle root, std::string_view path, long code) {
  for (std::size_t i = 0; i < std::size(kRoots); ++i) {
    // The path is stored folded because Enter compares it with folded components. A handle that is
    // no predefined root adds no rule.
    if (kRoots[i].handle == root) pathRules_.push_back(PathRule{call, i, FoldAll(Split(path)), code});
  }
}

// The call counts stay as they are; ResetCallCounts clears those.
void MemoryRegistry::ClearFaults() {
  countRules_.clear();
  pathRules_.clear();
}

}  // namespace fwu
