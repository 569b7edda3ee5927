// One rig per transport for the tests that hold every transport to the same
// rule: the transport with the supported drive scanned and selected behind its
// seam double, and what such a test asks of that seam in the seam's own
// terms: how many commands reached it, the data length the last one carried,
// whether it was left clean, and (on the Windows transports, where a second
// thread may send while a command is in flight) a hook inside the next request.
// The Windows transports' drives are those of the program's process
// (sim/DriveRig.h), on the system that loads the transport.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "drive/AspiTransport.h"
#include "drive/PassThroughTransport.h"
#include "drive/ScsiPassThrough.h"
#include "drive/Transport.h"
#include "drive/linux/SgIoTransport.h"
#include "sim/DriveRig.h"
#include "sim/FakeAspiApi.h"
#include "sim/FakePassThroughApi.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
#include "tests/drive/DriveListing.h"
#include "tests/sgio/SgIoRig.h"

namespace fwu::test {

class TransportRig {
 public:
  virtual ~TransportRig() = default;
  virtual Transport& Carrier() = 0;
  virtual sim::VirtualDrive& Drive() = 0;
  // Commands that reached the seam since the rig was set up: ASPI execute
  // requests, pass-through requests, SG_IO requests.
  virtual std::size_t Reached() const = 0;
  // The data length the last of them carried.
  virtual std::uint32_t LastDataLength() const = 0;
  // The error text of a CDB refused before the seam, for a command of this label.
  virtual std::string InvalidCdbText(const char* label) const = 0;
  // No handle, memory or event left with the seam, and no fault it saw.
  virtual void ExpectSeamClean(const std::string& where) const = 0;

  // The scan's description of the one drive, which is selected.
  DriveDescription listed;
};

// A transport of the Windows program, whose commands may come from two threads.
class InFlightRig : public TransportRig {
 public:
  // Runs once, inside the next request the seam receives, before the drive
  // answers it.
  virtual void DuringNextRequest(std::function<void()> hook) = 0;
  // The caller a second thread uses: the same transport object where its busy
  // marks are its own, another one where they are process-wide.
  virtual Transport& SecondCaller() = 0;
  // The error text of an unlabelled command refused as busy.
  virtual const char* BusyText() const = 0;
};

class AspiRig final : public InFlightRig {
 public:
  AspiRig() {
    system_.version = sim::ScriptedSystem::Windows98();
    drives_.Attach(drive_);
    listed = ScanAndSelectTheOne(drives_.Aspi());
    drives_.aspi.executes.clear();
  }
  Transport& Carrier() override { return drives_.Aspi(); }
  sim::VirtualDrive& Drive() override { return drive_; }
  std::size_t Reached() const override { return drives_.aspi.executes.size(); }
  std::uint32_t LastDataLength() const override {
    return drives_.aspi.executes.back().block.SRB_BufLen;
  }
  std::string InvalidCdbText(const char* label) const override {
    return std::string(label) + " Status : Invalid SRB.";
  }
  void ExpectSeamClean(const std::string& where) const override {
    EXPECT_EQ(drives_.aspi.LiveAllocations(), 0u) << where;
    EXPECT_EQ(drives_.aspi.OpenEvents(), 0u) << where;
    EXPECT_EQ(drives_.aspi.violations, std::vector<std::string>{}) << where;
  }
  void DuringNextRequest(std::function<void()> hook) override {
    drives_.aspi.duringExecute = std::move(hook);
  }
  Transport& SecondCaller() override { return drives_.Aspi(); }
  // A raw command's text names the last built-in command: the scan's TEST UNIT READY.
  const char* BusyText() const override {
    return "Test Unit Ready Status : This target is executing now.";
  }

 private:
  sim::VirtualDrive drive_;
  sim::ScriptedSystem system_;
  // The drive at host adapter 0, target 0.
  sim::DriveRig drives_{system_};
};

class PassThroughRig final : public InFlightRig {
 public:
  PassThroughRig() {
    drives_.Attach(drive_);
    listed = ScanAndSelectTheOne(drives_.PassThrough());
    EXPECT_EQ(ScanAndSelect(second_), 1u);
    // The hook runs inside every request; it hands on the one it was given once.
    drives_.passThrough.duringRequest = [this] {
      std::function<void()> hook;
      hook.swap(next_);
      if (hook) hook();
    };
    drives_.passThrough.ClearRecords();
  }
  Transport& Carrier() override { return drives_.PassThrough(); }
  sim::VirtualDrive& Drive() override { return drive_; }
  std::size_t Reached() const override { return drives_.passThrough.Requests().size(); }
  std::uint32_t LastDataLength() const override {
    ScsiPassThroughDirect header;
    std::memcpy(&header, drives_.passThrough.Requests().back().block.data(), sizeof header);
    return header.dataTransferLength;
  }
  std::string InvalidCdbText(const char*) const override { return "Invalid SRB."; }
  void ExpectSeamClean(const std::string& where) const override {
    EXPECT_EQ(drives_.passThrough.OpenHandles(), 0) << where;
  }
  void DuringNextRequest(std::function<void()> hook) override { next_ = std::move(hook); }
  Transport& SecondCaller() override { return second_; }
  const char* BusyText() const override { return "Inuse"; }

 private:
  sim::VirtualDrive drive_;
  // Windows XP: the pass-through transport is the one the program sends on.
  sim::ScriptedSystem system_;
  // The drive on E:.
  sim::DriveRig drives_{system_, 'E'};
  // The device slots and their busy marks are process-wide: a second
  // transport object shares them.
  PassThroughTransport second_{drives_.passThrough, system_};
  std::function<void()> next_;
};

class SgIoTransportRig final : public TransportRig {
 public:
  SgIoTransportRig() {
    listed = ScanAndSelectTheOne(rig.transport);
    rig.devices.ClearRecords();
  }
  Transport& Carrier() override { return rig.transport; }
  sim::VirtualDrive& Drive() override { return rig.drive; }
  std::size_t Reached() const override { return rig.devices.Requests().size(); }
  std::uint32_t LastDataLength() const override {
    return rig.devices.Requests().back().header.dxfer_len;
  }
  std::string InvalidCdbText(const char*) const override { return "Invalid SRB."; }
  void ExpectSeamClean(const std::string& where) const override {
    EXPECT_EQ(rig.devices.OpenHandles(), 0) << where;
  }

  SgIoRig rig;
};

}  // namespace fwu::test
