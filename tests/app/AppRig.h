// A computer for the application tests: one registry and the drives attached
// to it, which survive restarts, and the starts of the program on it, each
// with its own scripted system, scripted dialogs, transports over the drive
// doubles, DriveBus and UpdateApp, as one process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/UpdateApp.h"
#include "drive/AspiTransport.h"
#include "drive/DriveBus.h"
#include "drive/PassThroughTransport.h"
#include "sim/FakeAspiApi.h"
#include "sim/FakePassThroughApi.h"
#include "sim/MemoryRegistry.h"
#include "sim/ScriptedDialogs.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
#include "update/FirmwarePackage.h"

namespace fwu::apptest {

enum class Platform { Win98, WinNt4, Win2000, WinXp };

const char* PlatformName(Platform platform);
OsVersion VersionOf(Platform platform);
bool IsNt(Platform platform);

// The drive's identity as the device list and the identity query show it.
sim::DriveConfig DriveWith(const char* revision, const char* vendor = "VANTRIX ",
                           const char* tag = "pm", std::uint8_t level = 0x20);

class Machine {
 public:
  explicit Machine(Platform platform);

  Platform platform;
  MemoryRegistry registry;
  std::vector<std::unique_ptr<sim::VirtualDrive>> drives;

  sim::VirtualDrive& AddDrive(const sim::DriveConfig& config);
  // The system came back up: no key handle of the old processes survives,
  // and every drive went through a power cycle.
  void Restart();
};

// Forwards to the machine's registry and notes every change in the run's
// log ("Reg SetValue <name>", "Reg DeleteValue <name>", "Reg DeleteKey
// <name>", "Reg FlushKey"), so that tests can see where registry writes fall between the
// system calls and the dialogs.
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

// One start of the program. Script system and dialogs before Run.
class ProgramRun {
 public:
  explicit ProgramRun(Machine& machine);
  ~ProgramRun();

  std::vector<std::string> log;  // system calls and dialogs, in order
  sim::ScriptedSystem system{&log};
  sim::ScriptedDialogs dialogs{&log};
  sim::FakeAspiApi aspi;
  sim::FakePassThroughApi passThrough;
  RecordingRegistry registry;

  // Builds the process (transports, bus, application) on first use.
  UpdateApp& App();
  DriveBus& Bus();
  // RunStartup then OnExit, as the framework does; returns what RunStartup returned.
  bool Run();
  int exitCode = -1;

  // Position of the first log entry starting with prefix after Run began, or -1.
  int Find(const std::string& prefix) const;
  int Count(const std::string& prefix) const;
  // Message boxes of the run (the transports' own at construction excluded).
  std::vector<sim::MessageBoxRecord> Messages() const;
  std::vector<std::string> MessageTexts() const;
  // The log entries since Run began.
  std::vector<std::string> RunLog() const;

 private:
  Machine& machine_;
  std::unique_ptr<AspiTransport> aspiTransport_;
  std::unique_ptr<PassThroughTransport> passThroughTransport_;
  std::unique_ptr<DriveBus> bus_;
  std::unique_ptr<UpdateApp> app_;
  std::size_t runStart_ = 0;
  std::size_t messageStart_ = 0;
};

// The firmware package every run carries.
const FirmwarePackage& Package();

}  // namespace fwu::apptest
