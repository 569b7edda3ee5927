// The power line of a cut run and the registry behind it.
#include "sim/PowerCut.h"

namespace fwu::sim {

namespace {

// A null name stands for the default value, so a null gives "set value (default)", while an empty
// string leaves the bare prefix.
std::string Named(const char* prefix, const char* name) {
  return std::string(prefix) + (name != nullptr ? name : "(default)");
}

}  // namespace

void PowerLine::CutAt(std::size_t step) {
  std::lock_guard<std::mutex> lock(mutex_);
  cutAt_ = step;
}

void PowerLine::FailAt(std::size_t step) {
  std::lock_guard<std::mutex> lock(mutex_);
  failAt_ = step;
}

// One prefix is held at a time, and a later call replaces it. An empty prefix disarms the rule,
// since Step ignores an empty one.
void PowerLine::FailNext(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  failNext_ = prefix;
}

void PowerLine::FailReadAt(std::size_t read) {
  std::lock_guard<std::mutex> lock(mutex_);
  failReadAt_ = read;
}

// Counters, armed numbers and recorded names go together, so numbers armed afterwards count from 1
// again. Only the line's own state is reset; a registry behind it keeps its contents and handles.
void PowerLine::Restore() {
  std::lock_guard<std::mutex> lock(mutex_);
  cutAt_ = 0;
  failAt_ = 0;
  failReadAt_ = 0;
  reads_ = 0;
  failedRead_.clear();
  failNext_.clear();
  steps_ = 0;
  cut_ = false;
  cutStep_.clear();
  failedStep_.clear();
  trace_.clear();
}

// Counts and records the step before deciding, so refused steps appear in Steps() and Trace() too.
// With CutAt(3), steps 1 and 2 return true, step 3 sets cut_ and returns false, and step 4 fails
// through the final return because cut_ stays set until Restore.
bool PowerLine::Step(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++steps_;
  trace_.push_back(what);
  if (!cut_ && cutAt_ != 0 && steps_ == cutAt_) {
    cut_ = true;
    cutStep_ = "step " + std::to_string(steps_) + ": " + what;
  }
  // Compares just the first failNext_.size() characters, so "set value" matches "set value Foo"; a
  // shorter step name does not match.
  const bool named = !failNext_.empty() && what.compare(0, failNext_.size(), failNext_) == 0;
  // The cut wins when both fall on the same step: failedStep_ stays empty and a matching prefix
  // stays armed.
  if (!cut_ && ((failAt_ != 0 && steps_ == failAt_) || named)) {
    // Cleared on its first match, so later steps with the same prefix go ahead.
    if (named) failNext_.clear();
    failedStep_ = "step " + std::to_string(steps_) + ": " + what;
    return false;
  }
  return !cut_;
}

// Does not look at cut_; the registry methods test Cut() first, so reads after the cut are not
// counted. With FailReadAt(2), read 1 succeeds, read 2 fails and read 3 succeeds again.
bool PowerLine::Read(const char* what, const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++reads_;
  if (failReadAt_ == 0 || reads_ != failReadAt_) return true;
  failedRead_ = Named(what, name);
  return false;
}

std::string PowerLine::FailedRead() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failedRead_;
}

std::size_t PowerLine::Reads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reads_;
}

bool PowerLine::Cut() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cut_;
}

std::size_t PowerLine::Steps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return steps_;
}

std::string PowerLine::CutStep() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cutStep_;
}

// Returns a copy made under the lock, so the caller can walk it while another thread adds steps.
std::vector<std::string> PowerLine::Trace() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return trace_;
}

std::string PowerLine::FailedStep() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failedStep_;
}

// Drive commands share one counter with registry writes, so an armed step number spans both in the
// order they arrive.
bool PowerLine::DriveGate(void* context) {
  return static_cast<PowerLine*>(context)->Step("drive command");
}

bool CuttableRegistry::Write(const std::string& what) {
  if (!line_.Step(what)) return false;
  // Step has released the line's mutex by now, so the hook may call the line's getters without
  // deadlocking.
  if (beforeWrite != nullptr) beforeWrite(beforeWriteContext, what);
  return true;
}

void CuttableRegistry::Note(const std::string& entry, const char* name) {
  if (log != nullptr) log->push_back(entry + (name != nullptr ? name : ""));
}

long CuttableRegistry::OpenKeyEx(KeyHandle parent, const char* subKey, std::uint32_t access,
                                 KeyHandle* result) {
  if (line_.Cut() || !line_.Read("open key ", subKey)) return err::kAccessDenied;
  return inner_.OpenKeyEx(parent, subKey, access, result);
}

long CuttableRegistry::CreateKeyEx(KeyHandle parent, const char* subKey, const char* keyClass,
                                   std::uint32_t options, std::uint32_t access,
                                   const SecurityAttributes* security, KeyHandle* result,
                                   std::uint32_t* disposition) {
  if (line_.Cut()) return err::kAccessDenied;
  // Opening a key that exists writes nothing and is no step of the run.
  KeyHandle existing = KeyHandle::Null;
  // The probe goes straight to inner_, so the line counts one read for an existing key, not two.
  // Creating a path with several missing levels is still one step.
  if (inner_.OpenKeyEx(parent, subKey, access, &existing) == err::kSuccess) {
    (void)inner_.CloseKey(existing);  // only asked whether it exists
    if (!line_.Read("open key ", subKey)) return err::kAccessDenied;
  } else if (!Write(Named("create key ", subKey))) {
    return err::kAccessDenied;
  }
  return inner_.CreateKeyEx(parent, subKey, keyClass, options, access, security, result,
                            disposition);
}

long CuttableRegistry::QueryValueEx(KeyHandle key, const char* name, std::uint32_t* type,
                                    std::uint8_t* data, std::uint32_t* size) {
  if (line_.Cut() || !line_.Read("query value ", name)) return err::kAccessDenied;
  return inner_.QueryValueEx(key, name, type, data, size);
}

long CuttableRegistry::SetValueEx(KeyHandle key, const char* name, std::uint32_t type,
                                  const std::uint8_t* data, std::uint32_t size) {
  Note("Reg SetValue ", name);
  // Testing Cut() first keeps registry writes made after the cut out of Steps() and Trace(). The
  // write at which the power goes passes this test and is refused inside Write.
  if (line_.Cut() || !Write(Named("set value ", name))) return err::kAccessDenied;
  return inner_.SetValueEx(key, name, type, data, size);
}

long CuttableRegistry::EnumKeyEx(KeyHandle key, std::uint32_t index, char* name,
                                 std::uint32_t* nameSize) {
  // The null name makes FailedRead() return "enumerate key (default)".
  if (line_.Cut() || !line_.Read("enumerate key ", nullptr)) return err::kAccessDenied;
  return inner_.EnumKeyEx(key, index, name, nameSize);
}

long CuttableRegistry::DeleteKey(KeyHandle key, const char* subKey) {
  Note("Reg DeleteKey ", subKey);
  if (line_.Cut() || !Write(Named("delete key ", subKey))) return err::kAccessDenied;
  return inner_.DeleteKey(key, subKey);
}

long CuttableRegistry::DeleteValue(KeyHandle key, const char* name) {
  Note("Reg DeleteValue ", name);
  if (line_.Cut() || !Write(Named("delete value ", name))) return err::kAccessDenied;
  return inner_.DeleteValue(key, name);
}

// Neither a step nor a read, so closing handles shifts no armed number.
long CuttableRegistry::CloseKey(KeyHandle key) {
  // The handles of a dead process go with it (the machine's restart drops them).
  if (line_.Cut()) return err::kAccessDenied;
  return inner_.CloseKey(key);
}

}  // namespace fwu::sim

namespace fwu::sim {

// A flush changes nothing the program could read back, so it is no step; once
// the power is gone it reaches no disk.
long CuttableRegistry::FlushKey(KeyHandle key) {
  Note("Reg FlushKey", nullptr);
  if (line_.Cut()) return err::kAccessDenied;
  return inner_.FlushKey(key);
}

long CuttableRegistry::QueryInfoKey(KeyHandle key, std::uint32_t* subKeys,
                                    std::uint32_t* values) {
  if (line_.Cut() || !line_.Read("query key ", nullptr)) return err::kAccessDenied;
  return inner_.QueryInfoKey(key, subKeys, values);
}

}  // namespace fwu::sim
