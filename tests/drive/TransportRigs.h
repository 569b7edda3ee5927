// One rig per transport for the tests that hold every transport to the same
// rule: the transport with the supported drive scanned and selected behind its
// seam double, and what such a test asks of that seam in the seam's own
// terms: how many commands reached it, the data length the last one carried,
// whether it was left clean, and (on the Windows transports, where a second
// thread may send while a command is in flight) a hook inside the next request.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drive/AspiTransport.h"
#include "drive/PassThroughTransport.h"
#include "drive/ScsiPassThrough.h"
#include "drive/Transport.h"
#include "drive/linux/SgIoTransport.h"
#include "sim/FakeAspiApi.h"
#include "sim/FakePassThroughApi.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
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
    api.Attach(0, 0, &drive_);
    transport_ = std::make_unique<AspiTransport>(api, system_);
    EXPECT_EQ(transport_->ScanDevices(), 1);
    transport_->SelectDevice(0);
    api.executes.clear();
  }
  Transport& Carrier() override { return *transport_; }
  sim::VirtualDrive& Drive() override { return drive_; }
  std::size_t Reached() const override { return api.executes.size(); }
  std::uint32_t LastDataLength() const override { return api.executes.back().block.SRB_BufLen; }
  std::string InvalidCdbText(const char* label) const override {
    return std::string(label) + " Status : Invalid SRB.";
  }
  void ExpectSeamClean(const std::string& where) const override {
    EXPECT_EQ(api.LiveAllocations(), 0u) << where;
    EXPECT_EQ(api.OpenEvents(), 0u) << where;
    EXPECT_EQ(api.violations, std::vector<std::string>{}) << where;
  }
  void DuringNextRequest(std::function<void()> hook) override {
    api.duringExecute = std::move(hook);
  }
  Transport& SecondCaller() override { return *transport_; }
  // A raw command's text names the last built-in command: the scan's TEST UNIT READY.
  const char* BusyText() const override {
    return "Test Unit Ready Status : This target is executing now.";
  }

  sim::FakeAspiApi api;

 private:
  sim::VirtualDrive drive_;
  sim::ScriptedSystem system_;
  std::unique_ptr<AspiTransport> transport_;
};

class PassThroughRig final : public InFlightRig {
 public:
  PassThroughRig() {
    api.AttachDrive('E', &drive_);
    for (PassThroughTransport* t : {&transport_, &second_}) {
      EXPECT_EQ(t->ScanDevices(), 1);
      t->SelectDevice(0);
    }
    // The hook runs inside every request; it hands on the one it was given once.
    api.duringRequest = [this] {
      std::function<void()> hook;
      hook.swap(next_);
      if (hook) hook();
    };
    api.ClearRecords();
  }
  Transport& Carrier() override { return transport_; }
  sim::VirtualDrive& Drive() override { return drive_; }
  std::size_t Reached() const override { return api.Requests().size(); }
  std::uint32_t LastDataLength() const override {
    ScsiPassThroughDirect header;
    std::memcpy(&header, api.Requests().back().block.data(), sizeof header);
    return header.dataTransferLength;
  }
  std::string InvalidCdbText(const char*) const override { return "Invalid SRB."; }
  void ExpectSeamClean(const std::string& where) const override {
    EXPECT_EQ(api.OpenHandles(), 0) << where;
  }
  void DuringNextRequest(std::function<void()> hook) override { next_ = std::move(hook); }
  Transport& SecondCaller() override { return second_; }
  const char* BusyText() const override { return "Inuse"; }

  sim::FakePassThroughApi api;

 private:
  sim::VirtualDrive drive_;
  PassThroughTransport transport_{api, 1252};
  // The device slots and their busy marks are process-wide: a second
  // transport object shares them.
  PassThroughTransport second_{api, 1252};
  std::function<void()> next_;
};

class SgIoTransportRig final : public TransportRig {
 public:
  SgIoTransportRig() {
    EXPECT_EQ(rig.transport.ScanDevices(), 1);
    rig.transport.SelectDevice(0);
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
