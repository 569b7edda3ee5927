// The drive setups the benchmarks share: the supported drive behind one
// transport, with DriveBus in front, on the benchmarks' own lean seams or on
// the test doubles of sim/.
#pragma once

#include <cstdint>
#include <memory>

#include "bench/LeanSeams.h"
#include "drive/AspiTransport.h"
#include "drive/DriveBus.h"
#include "drive/PassThroughTransport.h"
#include "sim/FakeAspiApi.h"
#include "sim/FakePassThroughApi.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"

namespace fwu::bench {

inline sim::DriveConfig SupportedDrive() {
  sim::DriveConfig config;
  config.powerOnAttentions = 0;
  return config;
}

// The NT road: the drive on letter E (and, for the scans, more drives on
// further letters), the ASPI transport present but not loaded.
template <typename Api>
struct PassThroughRig {
  // The system is XP by default, so the ASPI transport loads nothing.
  explicit PassThroughRig(int drives = 1) {
    for (int i = 0; i < drives && i < 22; ++i) {
      owned[i] = std::make_unique<sim::VirtualDrive>(SupportedDrive());
      Attach(static_cast<char>('E' + i), owned[i].get());
    }
  }
  void Attach(char letter, sim::VirtualDrive* drive);
  sim::VirtualDrive& Drive() { return *owned[0]; }
  // Scans and selects the drive on E.
  bool Ready() { return bus.ScanDevices() >= 1 && (bus.SelectDevice(0), true); }

  std::unique_ptr<sim::VirtualDrive> owned[22];
  Api api;
  LeanAspiApi unusedAspi;
  sim::ScriptedSystem system;
  AspiTransport aspi{unusedAspi, system};
  PassThroughTransport passThrough{api, 1252};
  DriveBus bus{passThrough};
};

template <>
inline void PassThroughRig<LeanPassThroughApi>::Attach(char letter, sim::VirtualDrive* drive) {
  api.Attach(letter, drive);
}
template <>
inline void PassThroughRig<sim::FakePassThroughApi>::Attach(char letter,
                                                            sim::VirtualDrive* drive) {
  api.AttachDrive(letter, drive);
}

// The 9x road: the drive at host adapter 0, target 0 of a layer with the
// given number of host adapters (7 targets each).
template <typename Api>
struct AspiRig {
  explicit AspiRig(int hostAdapters = 1)
      : drive(SupportedDrive()), api(MakeApi(hostAdapters)) {
    system.version = sim::ScriptedSystem::Windows98();
    Attach();
    transport = std::make_unique<AspiTransport>(*api, system);
    bus = std::make_unique<DriveBus>(*transport);
  }
  static std::unique_ptr<Api> MakeApi(int hostAdapters);
  void Attach();
  sim::VirtualDrive& Drive() { return drive; }
  bool Ready() { return bus->ScanDevices() >= 1 && (bus->SelectDevice(0), true); }

  sim::VirtualDrive drive;
  std::unique_ptr<Api> api;
  sim::ScriptedSystem system;
  std::unique_ptr<AspiTransport> transport;
  std::unique_ptr<DriveBus> bus;
};

template <>
inline std::unique_ptr<LeanAspiApi> AspiRig<LeanAspiApi>::MakeApi(int hostAdapters) {
  return std::make_unique<LeanAspiApi>(hostAdapters);
}
template <>
inline std::unique_ptr<sim::FakeAspiApi> AspiRig<sim::FakeAspiApi>::MakeApi(int hostAdapters) {
  auto api = std::make_unique<sim::FakeAspiApi>();
  api->adapters.assign(static_cast<std::size_t>(hostAdapters), sim::FakeHostAdapter{});
  return api;
}
template <>
inline void AspiRig<LeanAspiApi>::Attach() {
  api->Attach(0, 0, &drive);
}
template <>
inline void AspiRig<sim::FakeAspiApi>::Attach() {
  api->Attach(0, 0, &drive);
}

}  // namespace fwu::bench
