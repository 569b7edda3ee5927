// A power cut at one exact moment of a run. Every registry write and every
// drive command is one step of the run; PowerLine counts them and, at the step
// chosen, the machine loses its power: that step and everything after it
// change nothing any more. It can also fail one step alone: that call fails
// and the machine goes on with power. CuttableRegistry puts the line in front of a
// registry; a VirtualDrive takes it as its power gate.
//
// Why "every later call fails" and not "the run stops": the program runs on,
// but nothing it does after the cut reaches the registry or the drive, so the
// state it leaves is exactly the state a dead process leaves. The program
// needs no way to be stopped from outside, no exception crosses its seams, and
// a cut on the download worker's thread needs no help from the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/RegistryApi.h"

namespace fwu::sim {

class PowerLine {
 public:
  // Step 1 is the first write or command from now on; 0 never cuts.
  void CutAt(std::size_t step);
  // Step `step` alone fails; 0 fails none. Independent of the cut.
  void FailAt(std::size_t step);
  // The next step whose name starts with prefix fails alone.
  void FailNext(const std::string& prefix);
  // Registry read `read` alone fails (1 is the first read from now on; 0
  // fails none). Reads are counted apart from the steps: they change nothing.
  void FailReadAt(std::size_t read);
  // Powers the machine back up and counts from 0 again; no cut or failure armed.
  void Restore();

  // One step: true when it may go ahead. The step the cut is armed for and
  // every later one return false. what names the step for failure messages.
  bool Step(const std::string& what);
  // One registry read: false for the read armed to fail. what names it for
  // failure messages (kept only for the read that fails).
  bool Read(const char* what, const char* name);
  // Registry reads counted so far.
  std::size_t Reads() const;

  bool Cut() const;
  // Steps counted so far (those after the cut included).
  std::size_t Steps() const;
  // The step the power went at, with its name; empty while the power is on.
  std::string CutStep() const;
  // The name of every step counted so far, in order (step 1 first).
  std::vector<std::string> Trace() const;
  // The step that failed alone, with its name; empty when none did.
  std::string FailedStep() const;
  // The read that failed, with its name; empty when none did.
  std::string FailedRead() const;

  // A VirtualDrive power gate: context is a PowerLine.
  static bool DriveGate(void* context);

 private:
  mutable std::mutex mutex_;
  std::size_t cutAt_ = 0;
  std::size_t failAt_ = 0;
  std::size_t failReadAt_ = 0;
  std::size_t reads_ = 0;
  std::string failNext_;
  std::size_t steps_ = 0;
  bool cut_ = false;
  std::string cutStep_;
  std::string failedStep_;
  std::string failedRead_;
  std::vector<std::string> trace_;
};

// A registry behind a power line. Writes (SetValueEx, DeleteKey, DeleteValue,
// and a CreateKeyEx that makes a key) are steps; once the power is gone every
// call fails with ERROR_ACCESS_DENIED and reaches nothing, reads included.
// Reads (OpenKeyEx, QueryValueEx, EnumKeyEx, QueryInfoKey, and a CreateKeyEx
// that opens a key that is there) are counted as reads; the one armed to fail
// fails with ERROR_ACCESS_DENIED.
// FlushKey changes nothing a program reads back and is no step. Over a
// MemoryRegistry in lazy-flush mode, the state a cut leaves on disk is what
// MemoryRegistry::PowerCut keeps afterwards.
class CuttableRegistry : public RegistryApi {
 public:
  CuttableRegistry(RegistryApi& inner, PowerLine& line) : inner_(inner), line_(line) {}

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

  // Called before each write that the power lets through (after the step
  // was counted); lets a test check what else is going on at that moment.
  void (*beforeWrite)(void* context, const std::string& what) = nullptr;
  void* beforeWriteContext = nullptr;
  // Where each change is noted as it is asked for, cut or not ("Reg SetValue
  // <name>", "Reg DeleteValue <name>", "Reg DeleteKey <name>", "Reg
  // FlushKey"), so that tests see where the registry writes of a start fall
  // between the scripted system's calls and the dialogs; null notes nothing.
  std::vector<std::string>* log = nullptr;

 private:
  bool Write(const std::string& what);
  void Note(const std::string& entry, const char* name);

  RegistryApi& inner_;
  PowerLine& line_;
};

}  // namespace fwu::sim
