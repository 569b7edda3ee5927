// The common set-up of the ASPI transport tests: a Windows 98 system, the
// in-process ASPI layer with one host adapter, and the supported drive on
// host adapter 0, target 0. Tests change the layer before Start().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "drive/AspiTransport.h"
#include "drive/DriveBus.h"
#include "sim/FakeAspiApi.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
#include "tests/drive/DriveListing.h"
#include "app/AspiMessages.h"

namespace fwu::test {

inline sim::VirtualDrive MakeDrive(const char* product = "OPTIC-RW QK-4410",
                                   std::uint8_t type = 5) {
  sim::DriveConfig config;
  std::snprintf(config.product, sizeof config.product, "%-16.16s", product);
  config.deviceType = type;
  config.powerOnAttentions = 0;
  return sim::VirtualDrive(config);
}

class AspiFixture : public ::testing::Test {
 protected:
  AspiFixture() : drive(std::make_unique<sim::VirtualDrive>(MakeDrive())) {
    system.version = sim::ScriptedSystem::Windows98();
    aspi.Attach(0, 0, drive.get());
  }

  AspiTransport& Start() {
    bus.reset();
    transport.reset();
    transport = std::make_unique<AspiTransport>(aspi, system, messages);
    bus = std::make_unique<DriveBus>(*transport);
    return *transport;
  }

  // Starts, scans and selects the first drive found.
  AspiTransport& StartSelected() {
    Start();
    EXPECT_GE(test::ScanAndSelect(*bus), 1u);
    aspi.executes.clear();
    drive->ClearLog();
    return *transport;
  }

  const aspi::SRB_ExecSCSICmd& LastBlock() const { return aspi.executes.back().block; }

  sim::FakeAspiApi aspi;
  sim::ScriptedSystem system;
  AspiMessages messages{system};
  std::unique_ptr<sim::VirtualDrive> drive;
  std::unique_ptr<AspiTransport> transport;
  std::unique_ptr<DriveBus> bus;
};

}  // namespace fwu::test
