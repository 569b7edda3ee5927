// The world of the console program's whole runs: a sysfs fixture with one
// optical drive of the model (empty, firmware 1A12), the virtual drive
// behind its sg and sr nodes, the scripted console, the real file tree
// forwarder over the fixture, the drive-quiet double (the drive polled as
// Debian polls it, nobody else holding it) and the carried package. Run()
// is one start of qk4410upd with the given arguments.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "cli/ConsoleApp.h"
#include "drive/linux/SgIoTransport.h"
#include "platform/linux/LinuxFileTreeApi.h"
#include "sim/FakeDriveQuiet.h"
#include "sim/FakeScsiGenericApi.h"
#include "sim/ScriptedConsole.h"
#include "sim/SysfsFixture.h"
#include "sim/VirtualDrive.h"
#include "update/FirmwarePackage.h"

namespace fwu::test {

inline sim::DriveConfig EmptyDrive(const char* revision = "1A12") {
  sim::DriveConfig config;
  config.mediumPresent = false;
  std::memcpy(config.revision, revision, 5);
  return config;
}

// Whether an output of the run holds part.
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ConsoleRig {
 public:
  explicit ConsoleRig(const sim::DriveConfig& config = EmptyDrive(),
                      const sim::OpticalEntry& entry = sim::OpticalEntry())
      : drive(config) {
    Attach(entry, &drive);
    console.inputTerminal = true;
    console.lockNodes = &devices;
    // Debian's setting: every CD drive polled at the kernel's default.
    quiet.attributes[PollingPath()] = {"-1\n"};
    quiet.attributes[tree.Roots().sys + "/module/block/parameters/events_dfl_poll_msecs"] = {
        "2000\n"};
  }

  std::string PollingPath(const std::string& name = "sr0") const {
    return tree.Roots().sys + "/block/" + name + "/events_poll_msecs";
  }

  void Attach(const sim::OpticalEntry& entry, sim::VirtualDrive* target) {
    tree.AddOptical(entry);
    devices.AttachBlock(Dev(entry.name), target);
    if (!entry.generic.empty()) devices.AttachGeneric(Dev(entry.generic), target);
  }

  std::string Dev(const std::string& name) const { return tree.Roots().dev + "/" + name; }
  // The node the first drive's lock is taken on.
  std::string LockPath() const { return Dev("sg0"); }

  int Run(std::vector<std::string> arguments, const FirmwarePackage& package = CarriedPackage()) {
    cli::ConsolePaths paths;
    paths.nodes = tree.Roots();
    SgIoTransport transport(devices, files, tree.Roots());
    cli::ConsoleApp app(console, files, quiet, transport, transport, package, paths);
    arguments.insert(arguments.begin(), "qk4410upd");
    return app.Run(arguments);
  }

  // Commands that change the drive: the eject and every download page.
  std::uint32_t WritingCommands() const {
    return drive.CountLogged(0x1B) + drive.CountLogged(0x1D, 0xF0) + drive.CountLogged(0x1D, 0xC0);
  }

  sim::SysfsFixture tree;
  sim::VirtualDrive drive;
  sim::FakeScsiGenericApi devices;
  LinuxFileTreeApi files;
  sim::ScriptedConsole console;
  sim::FakeDriveQuiet quiet;
};

}  // namespace fwu::test
