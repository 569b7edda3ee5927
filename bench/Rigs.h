// The drive setups the benchmarks share: the supported drive behind one
// transport, with DriveBus in front, on the benchmarks' own lean seams, or
// on the test doubles of sim/ as the whole-program machine builds them
// (sim/DriveRig.h). The lean rigs stay here: a shared rig would put the test
// doubles' records and allocations into what they measure.
#pragma once

#include <cstdint>
#include <memory>

#include "bench/LeanSeams.h"
#include "drive/AspiTransport.h"
#include "drive/DriveBus.h"
#include "drive/PassThroughTransport.h"
#include "sim/DriveRig.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
#include "app/AspiMessages.h"

namespace fwu::bench {

// Scans and selects the first drive found; false when none is.
inline bool Select(DriveBus& bus) {
  const DriveList drives = bus.ScanDevices();
  if (drives.empty()) return false;
  bus.SelectDevice(drives.front());
  return true;
}

inline sim::DriveConfig SupportedDrive() {
  sim::DriveConfig config;
  config.powerOnAttentions = 0;
  return config;
}

// The NT road on the lean seam: the drive on letter E (and, for the scans,
// more drives on further letters), the ASPI transport present but not loaded.
struct PassThroughRig {
  // The system is XP by default, so the ASPI transport loads nothing.
  explicit PassThroughRig(int drives = 1) {
    for (int i = 0; i < drives && i < 22; ++i) {
      owned[i] = std::make_unique<sim::VirtualDrive>(SupportedDrive());
      api.Attach(static_cast<char>('E' + i), owned[i].get());
    }
  }
  sim::VirtualDrive& Drive() { return *owned[0]; }
  DriveBus& Bus() { return bus; }
  // Scans and selects the drive on E.
  bool Ready() { return Select(bus); }

  std::unique_ptr<sim::VirtualDrive> owned[22];
  LeanPassThroughApi api;
  LeanAspiApi unusedAspi;
  sim::ScriptedSystem system;
  AspiMessages messages{system};
  AspiTransport aspi{unusedAspi, system, messages};
  PassThroughTransport passThrough{api, 1252};
  DriveBus bus{passThrough};
};

// The 9x road on the lean seam: the drive at host adapter 0, target 0 of a
// layer with the given number of host adapters (7 targets each).
struct AspiRig {
  explicit AspiRig(int hostAdapters = 1)
      : drive(SupportedDrive()), api(std::make_unique<LeanAspiApi>(hostAdapters)) {
    system.version = sim::ScriptedSystem::Windows98();
    api->Attach(0, 0, &drive);
    transport = std::make_unique<AspiTransport>(*api, system, messages);
    bus = std::make_unique<DriveBus>(*transport);
  }
  sim::VirtualDrive& Drive() { return drive; }
  DriveBus& Bus() { return *bus; }
  bool Ready() { return Select(*bus); }

  sim::VirtualDrive drive;
  std::unique_ptr<LeanAspiApi> api;
  sim::ScriptedSystem system;
  AspiMessages messages{system};
  std::unique_ptr<AspiTransport> transport;
  std::unique_ptr<DriveBus> bus;
};

// Either road on the test doubles: the drive first on the bus (letter E,
// host adapter 0, target 0) of a Windows 98 or an XP system.
struct SimRig {
  explicit SimRig(bool nt) : drive(SupportedDrive()), drives(system, 'E') {
    system.version = nt ? sim::ScriptedSystem::WindowsXp() : sim::ScriptedSystem::Windows98();
    drives.Attach(drive);
  }
  sim::VirtualDrive& Drive() { return drive; }
  DriveBus& Bus() { return drives.Bus(); }
  bool Ready() { return drives.Ready(); }

  sim::VirtualDrive drive;
  sim::ScriptedSystem system;
  sim::DriveRig drives;
};

}  // namespace fwu::bench
