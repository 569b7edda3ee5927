// The host adapter walk: which adapters and targets are probed, what the
// probe sends, which drives enter the device list with what description and
// list text, which descriptions the selection takes, and where the walk stops.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "drive/CommandStatus.h"
#include "drive/TransportPeek.h"
#include "tests/aspi/AspiFixture.h"
#include "app/AspiMessages.h"

namespace fwu::test {
namespace {

using ScanTest = AspiFixture;

// (host adapter, target) of every TEST UNIT READY the layer received.
std::set<std::pair<int, int>> ProbedDevices(const sim::FakeAspiApi& aspi) {
  // A set drops repeats and the order of sending, so callers compare which devices were reached,
  // not how often. The operation code is what picks out the probes; INQUIRY requests are passed
  // over.
  std::set<std::pair<int, int>> probed;
  for (const sim::ExecRecord& r : aspi.executes) {
    if (r.block.CDBByte[0] == 0x00) probed.insert({r.block.SRB_HaId, r.block.SRB_Target});
  }
  return probed;
}

TEST_F(ScanTest, ListsTheSupportedDriveWithItsAddressAndIdentification) {
  aspi.adapters.resize(2);
  sim::VirtualDrive second = MakeDrive();
  aspi.Attach(0, 0, nullptr);
  aspi.Attach(1, 0, &second);
  Start();
  const DriveList drives = bus->ScanDevices();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(ListTexts(drives), (std::vector<std::string>{"1:0: VANTRIX OPTIC-RW QK-44101A12"}));
  const DriveDescription& listed = drives[0];
  EXPECT_EQ(listed.address.bus, DriveBusKind::Aspi);
  EXPECT_EQ(listed.address.hostAdapter, 1);
  EXPECT_EQ(listed.address.target, 0);
  EXPECT_EQ(listed.vendor, "VANTRIX ");
  EXPECT_EQ(listed.product, "OPTIC-RW QK-4410");
  EXPECT_EQ(listed.revision, "1A12");
  EXPECT_EQ(listed.deviceType, 5);
  EXPECT_TRUE(listed.optical);

  bus->SelectDevice(listed);
  EXPECT_EQ(TransportPeek::SelectedHostAdapter(*transport), 1);
  EXPECT_EQ(TransportPeek::SelectedTarget(*transport), 0);
  aspi.executes.clear();
  EXPECT_EQ(bus->TestUnitReady().status, status::kSucceeded);
  ASSERT_EQ(aspi.executes.size(), 1u);
  EXPECT_EQ(LastBlock().SRB_HaId, 1);
  EXPECT_EQ(LastBlock().SRB_Target, 0);
  EXPECT_EQ(LastBlock().SRB_Lun, 0);
}

TEST_F(ScanTest, ProbesWithTestUnitReadyThenA44ByteInquiry) {
  Start();
  ASSERT_EQ(bus->ScanDevices().size(), 1u);
  // Target 0 is the drive; the first two requests are its probe.
  ASSERT_GE(aspi.executes.size(), 2u);
  const aspi::SRB_ExecSCSICmd& ready = aspi.executes[0].block;
  EXPECT_EQ(ready.SRB_CDBLen, 6);
  EXPECT_EQ(ready.CDBByte[0], 0x00);
  EXPECT_EQ(ready.SRB_BufLen, 0u);
  const aspi::SRB_ExecSCSICmd& inquiry = aspi.executes[1].block;
  const std::uint8_t expected[6] = {0x12, 0x00, 0x00, 0x00, 0x2C, 0x00};
  EXPECT_EQ(std::memcmp(inquiry.CDBByte, expected, 6), 0);
  EXPECT_EQ(inquiry.SRB_CDBLen, 6);
  EXPECT_EQ(inquiry.SRB_BufLen, 44u);
  EXPECT_EQ(inquiry.SRB_Flags, 0x48);
  // The probe's INQUIRY is a raw execution: the label stays the one of the
  // TEST UNIT READY before it.
  EXPECT_EQ(TransportPeek::CommandLabel(*transport), "Test Unit Ready");
}

TEST_F(ScanTest, ProbeFailureTextCarriesTheTestUnitReadyLabel) {
  // Target 6 is probed last, so a raw command after the scan goes to it and
  // its text names the probe's label.
  drive->InjectFault(sim::Fault::Check(0x12, 0x05, 0x24, 0x00, sim::kFaultAlways));
  aspi.Attach(0, 0, nullptr);
  aspi.Attach(0, 6, drive.get());
  Start();
  EXPECT_TRUE(bus->ScanDevices().empty());
  std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 0x24, 0};
  std::uint8_t reply[0x24] = {};
  EXPECT_EQ(bus->ExecuteCdb6(inquiry, 0, reply, sizeof reply).errorText,
            "Test Unit Ready Status : Check Condition. 24-00 (00)");
}

// The count keeps the 9 the layer reports; the limit belongs to the walk, which stops after
// adapter 6.
TEST_F(ScanTest, WalksAtMostSevenHostAdapters) {
  aspi.adapters.resize(9);
  Start();
  EXPECT_EQ(TransportPeek::HostAdapterCount(*transport), 9);
  bus->ScanDevices();
  EXPECT_EQ(aspi.hostAdapterInquiries, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6}));
  std::set<int> adapters;
  for (const auto& device : ProbedDevices(aspi)) adapters.insert(device.first);
  EXPECT_EQ(adapters, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(ScanTest, SkipsTheHostAdaptersOwnTargetId) {
  struct Case {
    std::uint8_t ownId;
    std::set<int> targets;
  };
  const Case cases[] = {
      {7, {0, 1, 2, 3, 4, 5, 6}},
      {3, {0, 1, 2, 4, 5, 6}},
      {0, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ownId));
    sim::FakeAspiApi layer;
    layer.adapters[0].scsiId = c.ownId;
    sim::ScriptedSystem sys;
    sys.version = sim::ScriptedSystem::Windows98();
    AspiMessages messages(sys);
    AspiTransport transport(layer, sys, messages);
    transport.ScanDevices();
    std::set<int> targets;
    for (const auto& device : ProbedDevices(layer)) targets.insert(device.second);
    EXPECT_EQ(targets, c.targets);
  }
}

TEST_F(ScanTest, ListsOnlyOpticalDevicesOfTheSupportedModel) {
  sim::VirtualDrive otherModel = MakeDrive("CD-ROM CDU-1000");
  sim::VirtualDrive disk = MakeDrive("OPTIC-RW QK-4410", 0);
  sim::VirtualDrive worm = MakeDrive("OPTIC-RW QK-4410", 4);
  sim::VirtualDrive optical = MakeDrive("OPTIC-RW QK-4410", 7);
  sim::VirtualDrive longerName = MakeDrive("OPTIC-RW QK-441X");
  aspi.Attach(0, 1, &otherModel);
  aspi.Attach(0, 2, &disk);
  aspi.Attach(0, 3, &worm);
  aspi.Attach(0, 5, &optical);
  aspi.Attach(0, 6, &longerName);
  Start();
  const DriveList drives = bus->ScanDevices();
  ASSERT_EQ(drives.size(), 3u);
  const int targets[] = {0, 3, 5};
  const int types[] = {5, 4, 7};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(drives[i].address.target, targets[i]);
    EXPECT_EQ(drives[i].deviceType, types[i]);
    EXPECT_EQ(drives[i].vendor, "VANTRIX ");
  }
}

TEST_F(ScanTest, IdentificationEndsAtANul) {
  struct Case {
    const char* name;
    std::uint8_t reply[36];
    std::uint32_t length;
    int listed;
    const char* text;
  };
  auto reply = [](const char* identification) {
    Case c{};
    c.reply[0] = 0x05;
    c.reply[4] = 31;
    std::memcpy(c.reply + 8, identification, std::strlen(identification));
    c.length = 36;
    return c;
  };
  Case full = reply("VANTRIX OPTIC-RW QK-4410");  // no revision: NULs from byte 32
  full.name = "no revision";
  full.listed = 1;
  full.text = "0:0: VANTRIX OPTIC-RW QK-4410";
  Case cut = reply("VANTRIX OPTIC-RW");  // NUL inside the product identification
  cut.name = "cut product";
  cut.listed = 0;
  for (const Case& c : {full, cut}) {
    SCOPED_TRACE(c.name);
    drive->SetInquiryData(c.reply, c.length);
    Start();
    const DriveList drives = bus->ScanDevices();
    ASSERT_EQ(drives.size(), static_cast<std::size_t>(c.listed));
    if (c.listed > 0) {
      EXPECT_EQ(ListTexts(drives), (std::vector<std::string>{c.text}));
    }
  }
}

TEST_F(ScanTest, EntriesFollowHostAdapterThenTargetOrder) {
  aspi.adapters.resize(3);
  sim::VirtualDrive a = MakeDrive(), b = MakeDrive(), c = MakeDrive();
  aspi.Attach(0, 0, nullptr);
  aspi.Attach(2, 1, &a);
  aspi.Attach(0, 4, &b);
  aspi.Attach(2, 0, &c);
  Start();
  const DriveList drives = bus->ScanDevices();
  const std::vector<std::pair<int, int>> expected = {{0, 4}, {2, 0}, {2, 1}};
  ASSERT_EQ(drives.size(), expected.size());
  for (std::size_t i = 0; i < drives.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ListTexts(drives)[i].substr(0, 4),
              std::to_string(expected[i].first) + ":" + std::to_string(expected[i].second) + ":");
    bus->SelectDevice(drives[i]);
    EXPECT_EQ(TransportPeek::SelectedHostAdapter(*transport), expected[i].first);
    EXPECT_EQ(TransportPeek::SelectedTarget(*transport), expected[i].second);
  }
}

TEST_F(ScanTest, SelectionOfADriveTheScanDidNotListKeepsTheSelection) {
  aspi.Attach(0, 0, nullptr);
  sim::VirtualDrive moved = MakeDrive();
  aspi.Attach(0, 2, &moved);
  Start();
  const DriveList drives = bus->ScanDevices();
  ASSERT_EQ(drives.size(), 1u);
  bus->SelectDevice(drives[0]);
  struct Case {
    const char* name;
    DriveDescription drive;
  };
  std::vector<Case> cases = {{"empty", DriveDescription()}};
  const std::vector<std::pair<int, int>> unlisted = {{0, 1}, {0, 0}, {1, 2}, {6, 6}};
  for (const auto& [adapter, target] : unlisted) {
    Case c{"unlisted address", drives[0]};
    c.drive.address.hostAdapter = static_cast<std::uint8_t>(adapter);
    c.drive.address.target = static_cast<std::uint8_t>(target);
    cases.push_back(c);
  }
  Case otherBus{"another transport's", drives[0]};
  otherBus.drive.address.bus = DriveBusKind::PassThrough;
  cases.push_back(otherBus);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus->SelectDevice(c.drive);
    EXPECT_EQ(TransportPeek::SelectedHostAdapter(*transport), 0);
    EXPECT_EQ(TransportPeek::SelectedTarget(*transport), 2);
  }
}

TEST_F(ScanTest, RescanReplacesTheList) {
  Start();
  const DriveList before = bus->ScanDevices();
  ASSERT_EQ(before.size(), 1u);
  aspi.Attach(0, 0, nullptr);
  EXPECT_TRUE(bus->ScanDevices().empty());
  // The drive of the old list is gone: selecting it changes nothing.
  sim::VirtualDrive other = MakeDrive();
  aspi.Attach(0, 3, &other);
  ASSERT_EQ(ScanAndSelect(*bus), 1u);
  bus->SelectDevice(before[0]);
  EXPECT_EQ(TransportPeek::SelectedTarget(*transport), 3);
}

TEST_F(ScanTest, AFailingHostAdapterInquiryEndsTheWalk) {
  aspi.adapters.resize(3);
  aspi.adapters[1].status = status::kNoSuchAdapter;
  sim::VirtualDrive behind = MakeDrive();
  aspi.Attach(2, 0, &behind);
  Start();
  EXPECT_EQ(bus->ScanDevices().size(), 1u);  // 0:0, found before the failing adapter
  EXPECT_EQ(aspi.hostAdapterInquiries, (std::vector<std::uint8_t>{0, 1}));
  for (const auto& device : ProbedDevices(aspi)) EXPECT_EQ(device.first, 0);
}

TEST_F(ScanTest, HostAdapterInquiryIsPolledWithOneMessagePerPoll) {
  aspi.adapters[0].pendingPumps = 4;
  Start();
  EXPECT_EQ(bus->ScanDevices().size(), 1u);
  EXPECT_EQ(aspi.messagesPumped, 4);
}

TEST_F(ScanTest, ScanLeavesNoRequestMemoryOrEventsBehind) {
  aspi.adapters.resize(2);
  Start();
  bus->ScanDevices();
  // The transport still exists here, so the scan itself must have released its memory and events,
  // not the destructor.
  EXPECT_EQ(aspi.LiveAllocations(), 0u);
  EXPECT_EQ(aspi.OpenEvents(), 0u);
  EXPECT_TRUE(aspi.violations.empty());
}

}  // namespace
}  // namespace fwu::test
