// The machine and program-run rig of the application tests.
#include "tests/app/AppRig.h"

#include <cstring>

#include "drive/TransportChoice.h"

namespace fwu::apptest {

namespace {

// Builds a simulated computer from a registry and drive doubles, and runs of the update program on
// it. A Machine outlives the ProgramRun objects that borrow it, so registry contents and drives
// carry over from one run to the next, while log, system and dialogs belong to one run. App()
// assembles transports, bus and application on first use. Run() marks where the log and the
// message boxes stand, then starts and exits the program, and the query methods look only past
// those marks. RecordingRegistry writes to the same log as system and dialogs, which gives one
// common order.
void CopyText(char* out, std::size_t size, const char* text) {
  std::memset(out, 0, size);
  std::strncpy(out, text, size - 1);
}

}  // namespace

const char* PlatformName(Platform platform) {
  switch (platform) {
    case Platform::Win98:
      return "Windows 98 SE";
    case Platform::WinNt4:
      return "Windows NT 4";
    case Platform::Win2000:
      return "Windows 2000";
    case Platform::WinXp:
      return "Windows XP";
  }
  return "?";
}

OsVersion VersionOf(Platform platform) {
  switch (platform) {
    case Platform::Win98:
      return sim::ScriptedSystem::Windows98();
    case Platform::WinNt4:
      return sim::ScriptedSystem::WindowsNt4();
    case Platform::Win2000:
      return sim::ScriptedSystem::Windows2000();
    case Platform::WinXp:
      return sim::ScriptedSystem::WindowsXp();
  }
  return sim::ScriptedSystem::WindowsXp();
}

// Whatever is not Win98 counts as NT, so a further 9x platform would have to be excluded here too.
bool IsNt(Platform platform) { return platform != Platform::Win98; }

sim::DriveConfig DriveWith(const char* revision, const char* vendor, const char* tag,
                           std::uint8_t level) {
  sim::DriveConfig config;
  // Each text is cut to its field size less one and padded with zeros. The 8 characters of
  // "VANTRIX " thus need a field of at least 9 bytes to arrive whole.
  CopyText(config.revision, sizeof(config.revision), revision);
  CopyText(config.vendor, sizeof(config.vendor), vendor);
  CopyText(config.tag, sizeof(config.tag), tag);
  config.level = level;
  return config;
}

Machine::Machine(Platform p)
    : platform(p), registry(IsNt(p) ? RegistryFlavour::Nt : RegistryFlavour::Win9x) {}

sim::VirtualDrive& Machine::AddDrive(const sim::DriveConfig& config) {
  // Holding each drive by pointer keeps the returned reference valid when the vector grows. The
  // order of adding decides the target id and drive letter in App().
  drives.push_back(std::make_unique<sim::VirtualDrive>(config));
  return *drives.back();
}

void Machine::Restart() {
  registry.DropAllHandles();
  for (auto& drive : drives) drive->PowerOn();
}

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
  // The entry is written before the call is forwarded, so a write that fails is logged as well. A
  // null name is logged as an empty one.
  log_->push_back(std::string("Reg SetValue ") + (name != nullptr ? name : ""));
  return inner_.SetValueEx(key, name, type, data, size);
}

long RecordingRegistry::EnumKeyEx(KeyHandle key, std::uint32_t index, char* name,
                                  std::uint32_t* nameSize) {
  return inner_.EnumKeyEx(key, index, name, nameSize);
}

long RecordingRegistry::DeleteKey(KeyHandle key, const char* subKey) {
  log_->push_back(std::string("Reg DeleteKey ") + (subKey != nullptr ? subKey : ""));
  return inner_.DeleteKey(key, subKey);
}

long RecordingRegistry::DeleteValue(KeyHandle key, const char* name) {
  log_->push_back(std::string("Reg DeleteValue ") + (name != nullptr ? name : ""));
  return inner_.DeleteValue(key, name);
}

long RecordingRegistry::CloseKey(KeyHandle key) { return inner_.CloseKey(key); }

long RecordingRegistry::FlushKey(KeyHandle key) {
  log_->push_back("Reg FlushKey");
  return inner_.FlushKey(key);
}

long RecordingRegistry::QueryInfoKey(KeyHandle key, std::uint32_t* subKeys,
                                     std::uint32_t* values) {
  return inner_.QueryInfoKey(key, subKeys, values);
}

// log is the first member declared, so it exists before system, dialogs and registry receive its
// address, and it is destroyed after them.
ProgramRun::ProgramRun(Machine& machine) : registry(machine.registry, &log), machine_(machine) {
  system.version = VersionOf(machine.platform);
}

// Members go in reverse order of declaration: application, bus, then transports, so each goes
// before the parts it was built over.
ProgramRun::~ProgramRun() = default;

UpdateApp& ProgramRun::App() {
  // Built only once: a drive added to the machine after the first call is not attached to this
  // run.
  if (!app_) {
    // The drives sit at target ids 0, 1, ... of host adapter 0 (9x) and
    // behind the letters D:, E:, ... (NT).
    for (std::size_t i = 0; i < machine_.drives.size(); ++i) {
      // Both doubles get every drive, whichever transport is chosen below. They receive raw
      // pointers while the Machine keeps ownership. Index 22 gives the letter Z, so the lettering
      // has room for 23 drives.
      aspi.Attach(0, static_cast<std::uint8_t>(i), machine_.drives[i].get());
      passThrough.AttachDrive(static_cast<char>('D' + i), machine_.drives[i].get());
    }
    aspiTransport_ = std::make_unique<AspiTransport>(aspi, system);
    passThroughTransport_ = std::make_unique<PassThroughTransport>(passThrough, system);
    bus_ = std::make_unique<DriveBus>(ChooseTransport(system, *aspiTransport_, *passThroughTransport_));
    app_ = std::make_unique<UpdateApp>(system, registry, dialogs, *bus_, Package());
  }
  return *app_;
}

DriveBus& ProgramRun::Bus() {
  // Called for its side effect: bus_ is null until App() has built it.
  App();
  return *bus_;
}

bool ProgramRun::Run() {
  UpdateApp& app = App();
  // Taken after App(), so that whatever the construction logged or showed stays out of the run's
  // results.
  runStart_ = log.size();
  messageStart_ = system.messageBoxes.size();
  const bool result = app.RunStartup();
  // OnExit runs even when RunStartup returned false.
  exitCode = app.OnExit();
  return result;
}

int ProgramRun::Find(const std::string& prefix) const {
  for (std::size_t i = runStart_; i < log.size(); ++i) {
    // The position counts from the mark: with runStart_ 5, a match at log index 7 returns 2.
    // Without a call of Run the mark is 0 and the whole log is searched.
    if (log[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i - runStart_);
  }
  return -1;
}

int ProgramRun::Count(const std::string& prefix) const {
  int n = 0;
  for (std::size_t i = runStart_; i < log.size(); ++i) {
    if (log[i].compare(0, prefix.size(), prefix) == 0) ++n;
  }
  return n;
}

std::vector<std::string> ProgramRun::RunLog() const {
  return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(runStart_), log.end());
}

std::vector<sim::MessageBoxRecord> ProgramRun::Messages() const {
  return std::vector<sim::MessageBoxRecord>(
      system.messageBoxes.begin() + static_cast<std::ptrdiff_t>(messageStart_),
      system.messageBoxes.end());
}

std::vector<std::string> ProgramRun::MessageTexts() const {
  std::vector<std::string> texts;
  // Messages() returns a copy, which the range-for keeps alive until the loop ends.
  for (const sim::MessageBoxRecord& box : Messages()) texts.push_back(box.text);
  return texts;
}

const FirmwarePackage& Package() { return CarriedPackage(); }

}  // namespace fwu::apptest
