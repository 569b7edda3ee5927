// Fuzz target: the device lists and the selection. Host adapters, their own
// target ids and drives with arbitrary INQUIRY answers sit behind the ASPI
// layer and behind drive letters; after each scan, arbitrary indexes are
// read and selected. A selection on ASPI must take host adapter and target
// from characters 0 and 2 of a listed entry and send the next command there,
// and an index outside the list must select nothing new.
// fuzz-short runs: 4000
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drive/AspiTransport.h"
#include "drive/CommandStatus.h"
#include "drive/PassThroughTransport.h"
#include "drive/TransportPeek.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTransport.h"
#include "ui/presenter/DriveListText.h"
#include "sim/FakeAspiApi.h"
#include "sim/FakePassThroughApi.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
#include "app/AspiMessages.h"

namespace {

constexpr int kDrives = 4;

fwu::sim::VirtualDrive& Drive(int i) {
  static fwu::sim::VirtualDrive* drives = new fwu::sim::VirtualDrive[kDrives];
  return drives[i];
}

void Configure(fwu::fuzz::FuzzInput& input, fwu::sim::VirtualDrive& drive) {
  std::uint8_t inquiry[fwu::sim::kInquiryDataSize];
  std::memset(inquiry, 0, sizeof inquiry);
  // Most drives answer as the supported model, so that the lists fill.
  if ((input.Byte() & 3) != 0) {
    inquiry[0] = 5;
    std::memcpy(inquiry + 8, "VANTRIX OPTIC-RW QK-44101A12", 28);
  }
  const std::size_t length = input.Byte() % (sizeof inquiry + 1);
  input.Bytes(inquiry, length);
  drive.SetInquiryData(inquiry, length == 0 ? 36 : static_cast<std::uint32_t>(length));
  drive.ClearLog();
  drive.ClearFaults();
  drive.SetPendingAttentions(0);
}

void Aspi(fwu::fuzz::FuzzInput& input) {
  using namespace fwu;
  sim::ScriptedSystem system;
  system.version = sim::ScriptedSystem::Windows98();
  sim::FakeAspiApi api;
  api.adapters.clear();
  const int adapters = 1 + input.Byte() % 9;
  for (int h = 0; h < adapters; ++h) {
    sim::FakeHostAdapter adapter;
    adapter.scsiId = input.Byte() % 8;
    api.adapters.push_back(adapter);
  }
  for (int i = 0; i < kDrives; ++i) {
    Configure(input, Drive(i));
    api.Attach(input.Byte() % 8, input.Byte() % 8, &Drive(i));
  }
  AspiMessages messages(system);
  AspiTransport transport(api, system, messages);
  const DriveList drives = transport.ScanDevices();
  for (int round = 0; round < 6; ++round) {
    const std::size_t index = input.Byte();
    // Beyond the list: an address of the input's, listed or not.
    DriveDescription drive;
    drive.address.hostAdapter = input.Byte() % 9;
    drive.address.target = input.Byte() % 9;
    if (index < drives.size()) drive = drives[index];
    bool listed = false;
    for (const DriveDescription& d : drives) {
      listed |= d.address.hostAdapter == drive.address.hostAdapter &&
                d.address.target == drive.address.target;
    }
    const std::uint8_t haBefore = TransportPeek::SelectedHostAdapter(transport);
    const std::uint8_t targetBefore = TransportPeek::SelectedTarget(transport);
    transport.SelectDevice(drive);
    const std::uint8_t ha = TransportPeek::SelectedHostAdapter(transport);
    const std::uint8_t target = TransportPeek::SelectedTarget(transport);
    if (listed ? (ha != drive.address.hostAdapter || target != drive.address.target)
               : (ha != haBefore || target != targetBefore)) {
      std::abort();
    }
    if (TransportPeek::SelectedHostAdapter(transport) > 6 || TransportPeek::SelectedTarget(transport) > 6) std::abort();
    std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
    (void)transport.Send(fuzz::FixedRequest(cdb, 6));
  }
}

void PassThrough(fwu::fuzz::FuzzInput& input) {
  using namespace fwu;
  sim::FakePassThroughApi api;
  for (int i = 0; i < kDrives; ++i) {
    Configure(input, Drive(i));
    api.AttachDrive(static_cast<char>('A' + input.Byte() % 26), &Drive(i));
  }
  PassThroughTransport transport(api, 1252);
  const DriveList drives = transport.ScanDevices();
  for (const DriveDescription& drive : drives) {
    const std::string text = ui::DriveListText(drive);
    if (text.size() < 5 || text.size() > 5 + 28 || text[1] != ':' || text.compare(2, 3, "   ") != 0) {
      std::abort();
    }
  }
  for (int round = 0; round < 4; ++round) {
    const std::size_t index = input.Byte();
    transport.SelectDevice(index < drives.size() ? drives[index] : DriveDescription());
    std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
    (void)transport.Send(fuzz::FixedRequest(cdb, 6));
  }
  if (api.OpenHandles() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fwu::fuzz::FuzzInput input(data, size);
  if ((input.Byte() & 1) != 0) {
    Aspi(input);
  } else {
    PassThrough(input);
  }
  return 0;
}
