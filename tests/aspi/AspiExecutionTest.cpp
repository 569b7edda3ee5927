// One command through the ASPI transport: the request block it fills, the
// bounce buffer, the wait (its length: AspiTimeOutTest.cpp), the fate of a
// request the layer has not finished, the refusals (busy device, no event,
// no memory, data too long) and the unit-attention retry with its texts and
// labels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "drive/CommandStatus.h"
#include "drive/TransportPeek.h"
#include "tests/aspi/AspiFixture.h"

namespace fwu::test {
namespace {

using ExecutionTest = AspiFixture;

// An empty range counts as zero. Callers pass the unused tail of the 16-byte CDB field, 4 bytes
// for a 12-byte CDB, and the block's reserved and sense areas.
bool AllZero(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST_F(ExecutionTest, FillsTheRequestBlockPerCommand) {
  struct Case {
    const char* name;
    CommandOutcome (*send)(DriveBus&, std::uint8_t*);
    std::uint8_t flags;
    std::uint32_t bufferLength;
    std::uint8_t cdbLength;
    std::uint8_t cdb[12];
  };
  const Case cases[] = {
      {"TestUnitReady", [](DriveBus& b, std::uint8_t*) { return b.TestUnitReady(); }, 0x40, 0, 6,
       {0x00, 0, 0, 0, 0, 0}},
      {"Inquiry", [](DriveBus& b, std::uint8_t* d) { return b.Inquiry(d, 0x24); }, 0x48, 0x24, 6,
       {0x12, 0, 0, 0, 0x24, 0}},
      {"StartStopUnit", [](DriveBus& b, std::uint8_t*) { return b.StartStopUnit(1, 0, 0); }, 0x40,
       0, 6, {0x1B, 0, 0, 0, 0x01, 0}},
      {"ReceiveDiagnosticResults",
       [](DriveBus& b, std::uint8_t* d) { return b.ReceiveDiagnosticResults(d, 0x110); }, 0x48,
       0x110, 6, {0x1C, 0, 0, 0x01, 0x10, 0}},
      {"SendDiagnostic", [](DriveBus& b, std::uint8_t* d) { return b.SendDiagnostic(0, d, 8); },
       0x50, 8, 6, {0x1D, 0, 0, 0, 8, 0}},
      {"PreventAllowMediumRemoval",
       [](DriveBus& b, std::uint8_t*) { return b.PreventAllowMediumRemoval(1); }, 0x40, 0, 6,
       {0x1E, 0, 0, 0, 0x01, 0}},
      {"Read10",
       [](DriveBus& b, std::uint8_t* d) { return b.Read10(d, 0x800, 0x2A3B4C5D, 0x0102, 1, 1); },
       0x48, 0x800, 10, {0x28, 0x09, 0x2A, 0x3B, 0x4C, 0x5D, 0, 0x01, 0x02, 0}},
      {"ExecuteCdb12 with data", [](DriveBus& b, std::uint8_t* d) {
         std::uint8_t cdb[12] = {0xBB, 0xE1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
         return b.ExecuteCdb12(cdb, 0, d, 0x800);
       }, 0x40, 0x800, 12, {0xBB, 0x01, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"ExecuteCdb10 INQUIRY without data", [](DriveBus& b, std::uint8_t*) {
         std::uint8_t cdb[10] = {0x12, 0, 0, 0, 0x24, 0, 0, 0, 0, 0x80};
         return b.ExecuteCdb10(cdb, 0);
       }, 0x40, 0, 10, {0x12, 0, 0, 0, 0x24, 0, 0, 0, 0, 0x80}},
  };
  StartSelected();
  std::vector<std::uint8_t> buffer(0x800);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    aspi.executes.clear();
    c.send(*bus, buffer.data());
    ASSERT_EQ(aspi.executes.size(), 1u);
    const sim::ExecRecord& record = aspi.executes[0];
    const aspi::SRB_ExecSCSICmd& srb = record.block;
    EXPECT_EQ(srb.SRB_Cmd, 0x02);
    EXPECT_EQ(srb.SRB_Status, 0x00);
    EXPECT_EQ(srb.SRB_HaId, 0);
    EXPECT_EQ(srb.SRB_Flags, c.flags);
    EXPECT_EQ(srb.SRB_Target, 0);
    EXPECT_EQ(srb.SRB_Lun, 0);
    EXPECT_EQ(srb.SRB_BufLen, c.bufferLength);
    EXPECT_EQ(srb.SRB_SenseLen, 14);
    EXPECT_EQ(srb.SRB_CDBLen, c.cdbLength);
    EXPECT_EQ(std::vector<std::uint8_t>(srb.CDBByte, srb.CDBByte + c.cdbLength),
              std::vector<std::uint8_t>(c.cdb, c.cdb + c.cdbLength));
    EXPECT_TRUE(AllZero(srb.CDBByte + c.cdbLength, 16 - c.cdbLength));
    // Every field the transport does not name stays zero.
    EXPECT_EQ(srb.SRB_Hdr_Rsvd, 0u);
    EXPECT_EQ(srb.SRB_Rsvd1, 0);
    EXPECT_EQ(srb.SRB_HaStat, 0);
    EXPECT_EQ(srb.SRB_TargStat, 0);
    EXPECT_EQ(srb.SRB_Rsvd2, 0u);
    EXPECT_TRUE(AllZero(srb.SRB_Rsvd3, sizeof srb.SRB_Rsvd3));
    EXPECT_TRUE(AllZero(srb.SenseArea, sizeof srb.SenseArea));
    EXPECT_TRUE(record.eventKnown);
    EXPECT_TRUE(record.bufferAligned16);
    EXPECT_GE(record.bufferRoom, aspi::kBounceUsable);
    EXPECT_LE(record.bufferRoom, aspi::kBounceUsable + 15);
  }
  EXPECT_EQ(aspi.LiveAllocations(), 0u);
  EXPECT_EQ(aspi.OpenEvents(), 0u);
  EXPECT_TRUE(aspi.violations.empty());
}

TEST_F(ExecutionTest, LogicalUnitIsMergedIntoTheCallersCdb) {
  StartSelected();
  std::uint8_t buffer[16] = {};
  // Byte 1 is all ones, so both halves show: the top three bits become logical unit 0 and the low
  // five stay, giving 0x1F. The change is made in the caller's own array, so a CDB must be passed
  // in writable memory.
  std::uint8_t cdb[10] = {0x28, 0xFF, 0, 0, 0, 0x10, 0, 0, 1, 0};
  bus->ExecuteCdb10(cdb, 0, buffer, sizeof buffer);
  EXPECT_EQ(cdb[1], 0x1F);
  EXPECT_EQ(LastBlock().CDBByte[1], 0x1F);
}

TEST_F(ExecutionTest, DataGoesThroughTheBounceBufferBothWays) {
  StartSelected();
  // In: the drive's INQUIRY reply reaches the caller.
  std::uint8_t reply[36] = {};
  ASSERT_EQ(bus->Inquiry(reply, sizeof reply).status, status::kSucceeded);
  EXPECT_EQ(reply[0] & 0x1F, 5);
  EXPECT_EQ(std::memcmp(reply + 8, "VANTRIX OPTIC-RW QK-44101A12", 28), 0);

  // Out: the identity query page reaches the drive.
  std::uint8_t page[8] = {0x88, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x00};
  ASSERT_EQ(bus->SendDiagnostic(0, page, sizeof page).status, status::kSucceeded);
  const sim::LogEntry& sent = drive->LogAt(drive->LogSize() - 1);
  EXPECT_TRUE(sent.hasPage);
  EXPECT_EQ(sent.pageFunction, 0x40);
  EXPECT_EQ(sent.dataLength, 8u);
}

TEST_F(ExecutionTest, CommandsWithoutDataMoveNone) {
  StartSelected();
  EXPECT_EQ(bus->PreventAllowMediumRemoval(0).status, status::kSucceeded);
  EXPECT_EQ(bus->TestUnitReady().status, status::kSucceeded);
  EXPECT_EQ(bus->StartStopUnit(1, 0, 0).status, status::kSucceeded);
  ASSERT_EQ(aspi.executes.size(), 3u);
  for (const sim::ExecRecord& r : aspi.executes) EXPECT_EQ(r.block.SRB_BufLen, 0u);
}

TEST_F(ExecutionTest, HostAdapterStatusReachesTheTextAndTheKeptBytes) {
  const struct {
    std::uint8_t hostAdapter;
    const char* text;
  } cases[] = {
      {0x11, "Test Unit Ready Status : Selection timeout."},
      {0x12, "Test Unit Ready Status : Overrun or Underrun."},
      {0x14, "Test Unit Ready Status : Phase Error."},
      {0x99, "Test Unit Ready Status : Unknown Ha status:99"},
  };
  StartSelected();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    aspi.hostAdapterStatus = c.hostAdapter;
    const CommandOutcome outcome = bus->TestUnitReady();
    EXPECT_EQ(outcome.status, status::kCommandFailed);
    EXPECT_EQ(outcome.errorText, c.text);
    EXPECT_EQ(outcome.hostStatus, c.hostAdapter);
  }
  aspi.hostAdapterStatus = 0;
  const CommandOutcome outcome = bus->TestUnitReady();
  EXPECT_EQ(outcome.status, status::kSucceeded);
  EXPECT_EQ(outcome.hostStatus, 0);
}

TEST_F(ExecutionTest, DataIsCopiedInAndBackWhateverTheDirection) {
  // Whatever the bounce buffer holds when the layer is done comes back over
  // the caller's whole buffer: on a short read, the bytes the drive did not
  // send are the ones copied in; after a data-out request, what the layer
  // left there.
  struct Case {
    const char* name;
    std::uint8_t scribble;  // FakeAspiApi::dataOutScribble
    std::function<CommandOutcome(DriveBus&, std::uint8_t*)> run;
    std::vector<std::uint8_t> sent;  // the caller's buffer before the command
    std::size_t from;                // first byte checked
    std::uint8_t expected;           // what every byte from there holds afterwards
  } cases[] = {
      {"READ(10) answered with 16 of 2048 bytes", 0,
       [](DriveBus& b, std::uint8_t* d) { return b.Read10(d, 2048, 16, 1, 0, 0); },
       std::vector<std::uint8_t>(2048, 0xA5), 16, 0xA5},
      {"SEND DIAGNOSTIC the layer wrote over", 0x5A,
       [](DriveBus& b, std::uint8_t* d) { return b.SendDiagnostic(0, d, 8); },
       {0x88, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x00}, 0, 0x5A},
  };
  StartSelected();
  sim::Fault shortRead = sim::Fault::Of(sim::FaultKind::ShortTransfer, 0x28);
  shortRead.shortLength = 16;
  ASSERT_TRUE(drive->InjectFault(shortRead));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    aspi.dataOutScribble = c.scribble;
    std::vector<std::uint8_t> buffer = c.sent;
    ASSERT_EQ(c.run(*bus, buffer.data()).status, status::kSucceeded);
    for (std::size_t i = c.from; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], c.expected) << i;
  }
  // The drive read the page before the layer wrote over it.
  const sim::LogEntry& sent = drive->LogAt(drive->LogSize() - 1);
  EXPECT_TRUE(sent.hasPage);
  EXPECT_EQ(sent.pageFunction, 0x40);
}

TEST_F(ExecutionTest, ImmediateNoDeviceEndsAtOnce) {
  StartSelected();
  aspi.Attach(0, 0, nullptr);
  const std::int64_t before = aspi.Now();
  const CommandOutcome outcome = bus->TestUnitReady();
  EXPECT_EQ(outcome.status, status::kNoSuchDevice);
  EXPECT_EQ(outcome.errorText, "Test Unit Ready Status : No Device.");
  EXPECT_EQ(aspi.Now(), before);  // no wait at all
  EXPECT_EQ(aspi.executes.size(), 1u);
}

TEST_F(ExecutionTest, PendingRequestCompletesThroughItsEvent) {
  StartSelected();
  aspi.completion = sim::AspiCompletion::AfterPolls;
  aspi.pendingPolls = 5;
  std::uint8_t reply[36] = {};
  EXPECT_EQ(bus->Inquiry(reply, sizeof reply).status, status::kSucceeded);
  EXPECT_EQ(std::memcmp(reply + 8, "VANTRIX ", 8), 0);
  EXPECT_EQ(aspi.LiveAllocations(), 0u);
  EXPECT_EQ(aspi.OpenEvents(), 0u);
  EXPECT_TRUE(aspi.aborts.empty());
  EXPECT_TRUE(aspi.violations.empty());
}

TEST_F(ExecutionTest, PendingCheckConditionKeepsStatusBytesAndSense) {
  StartSelected();
  aspi.completion = sim::AspiCompletion::AfterPolls;
  drive->InjectFault(sim::Fault::Check(0x1E, 0x05, 0x53, 0x02));
  const CommandOutcome outcome = bus->PreventAllowMediumRemoval(1);
  EXPECT_EQ(outcome.status, status::kCommandFailed);
  EXPECT_EQ(outcome.scsiStatus, 0x02);
  EXPECT_EQ(outcome.hostStatus, 0x00);
  EXPECT_EQ(outcome.Asc(), 0x53);
  EXPECT_EQ(outcome.Ascq(), 0x02);
  EXPECT_EQ(outcome.errorText,
            "Prevent/Allow Medium Removal Status : Check Condition. 53-02 (00)");
}

// A request the layer never finishes on its own.
class TimeoutTest : public AspiFixture {
 protected:
  void SetUp() override {
    StartSelected();
    aspi.completion = sim::AspiCompletion::Held;
    reply.assign(0x800, 0);
  }
  CommandOutcome ReadWithTimeout(int seconds) {
    std::uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 0x10, 0, 0, 1, 0};
    return bus->ExecuteCdb10(cdb, seconds, reply.data(), static_cast<std::uint32_t>(reply.size()));
  }
  CommandOutcome Read() {
    return bus->Read10(reply.data(), static_cast<std::uint32_t>(reply.size()), 16, 1, 0, 0);
  }
  std::vector<std::uint8_t> reply;
};

TEST_F(TimeoutTest, AbortedInTimeReportsTimeoutAndReleasesEverything) {
  aspi.abortAnswer = sim::AspiAbortAnswer::Honoured;
  const CommandOutcome outcome = Read();
  EXPECT_EQ(outcome.status, status::kStillRunning);
  EXPECT_EQ(outcome.errorText, "Read(Group1)(10)(1) Status : Aspi Timeout Error.");
  ASSERT_EQ(aspi.aborts.size(), 1u);
  EXPECT_TRUE(aspi.aborts[0].namesPendingRequest);
  EXPECT_EQ(aspi.aborts[0].hostAdapter, 0);
  EXPECT_EQ(TransportPeek::ParkedRequests(*transport), 0u);
  EXPECT_EQ(aspi.LiveAllocations(), 0u);
  EXPECT_EQ(aspi.OpenEvents(), 0u);
  EXPECT_TRUE(aspi.violations.empty());
}

TEST_F(TimeoutTest, UnfinishedRequestStaysValidUntilTheLayerLetsGo) {
  aspi.abortAnswer = sim::AspiAbortAnswer::Ignored;
  const CommandOutcome outcome = Read();
  EXPECT_EQ(outcome.status, status::kStillRunning);
  EXPECT_EQ(outcome.errorText, "Read(Group1)(10)(1) Status : Aspi Timeout Error.");
  EXPECT_EQ(aspi.aborts.size(), 1u);
  EXPECT_EQ(TransportPeek::ParkedRequests(*transport), 1u);
  EXPECT_EQ(aspi.LiveAllocations(), 1u);
  EXPECT_EQ(aspi.OpenEvents(), 1u);
  EXPECT_TRUE(aspi.violations.empty());

  // The layer finishes late and writes into the block and bounce buffer:
  // both must still be there (the sanitizer build checks the writes too).
  aspi.CompletePending();
  EXPECT_TRUE(aspi.violations.empty());

  // The next command gives the finished block back.
  aspi.completion = sim::AspiCompletion::Immediate;
  EXPECT_EQ(bus->TestUnitReady().status, status::kSucceeded);
  EXPECT_EQ(TransportPeek::ParkedRequests(*transport), 0u);
  EXPECT_EQ(aspi.LiveAllocations(), 0u);
  EXPECT_EQ(aspi.OpenEvents(), 0u);
  EXPECT_TRUE(aspi.violations.empty());
}

TEST_F(TimeoutTest, DeviceStaysBusyUntilTheLayerLetsAParkedRequestGo) {
  sim::VirtualDrive other = MakeDrive();
  aspi.Attach(0, 1, &other);
  aspi.completion = sim::AspiCompletion::Immediate;
  Start();
  const DriveList drives = bus->ScanDevices();
  ASSERT_EQ(drives.size(), 2u);
  bus->SelectDevice(drives[0]);
  aspi.completion = sim::AspiCompletion::Held;
  aspi.abortAnswer = sim::AspiAbortAnswer::Ignored;
  EXPECT_EQ(ReadWithTimeout(2).status, status::kStillRunning);
  aspi.completion = sim::AspiCompletion::Immediate;
  aspi.executes.clear();
  // The layer may still be executing the parked request on this device.
  const CommandOutcome outcome = bus->TestUnitReady();
  EXPECT_EQ(outcome.status, status::kDriveInUse);
  EXPECT_EQ(outcome.errorText, "Test Unit Ready Status : This target is executing now.");
  EXPECT_TRUE(aspi.executes.empty());
  // Another device is free.
  bus->SelectDevice(drives[1]);
  EXPECT_EQ(bus->TestUnitReady().status, status::kSucceeded);
  bus->SelectDevice(drives[0]);
  EXPECT_EQ(TransportPeek::ParkedRequests(*transport), 1u);
  // Once the layer lets go, the device takes commands again.
  aspi.CompletePending();
  EXPECT_EQ(bus->TestUnitReady().status, status::kSucceeded);
  EXPECT_EQ(TransportPeek::ParkedRequests(*transport), 0u);
  EXPECT_TRUE(aspi.violations.empty());
}

TEST_F(TimeoutTest, DestructionNeverReleasesWhatTheLayerStillHolds) {
  aspi.abortAnswer = sim::AspiAbortAnswer::Ignored;
  EXPECT_EQ(ReadWithTimeout(2).status, status::kStillRunning);
  bus.reset();
  transport.reset();
  EXPECT_EQ(aspi.LiveAllocations(), 1u);
  EXPECT_EQ(aspi.OpenEvents(), 1u);
  // The layer's code may still run for it: the library stays loaded.
  EXPECT_EQ(aspi.librariesFreed, 0);
  aspi.CompletePending();
  EXPECT_TRUE(aspi.violations.empty());
}

TEST_F(TimeoutTest, ADriveThatNeverAnswersTimesOutLikeAHeldRequest) {
  aspi.completion = sim::AspiCompletion::Immediate;
  aspi.abortAnswer = sim::AspiAbortAnswer::Honoured;
  drive->InjectFault(sim::Fault::Of(sim::FaultKind::Timeout, 0x28));
  EXPECT_EQ(ReadWithTimeout(4).status, status::kStillRunning);
  EXPECT_EQ(aspi.aborts.size(), 1u);
  EXPECT_EQ(aspi.LiveAllocations(), 0u);
  EXPECT_TRUE(aspi.violations.empty());
}

TEST_F(ExecutionTest, DataLongerThanTheBounceBufferIsRefused) {
  struct Case {
    std::uint32_t length;
    bool reachesLayer;
  };
  const Case cases[] = {
      {0x8008, true},
      {aspi::kBounceUsable, true},
      {aspi::kBounceUsable + 1, false},
      {0x10000, false},
  };
  StartSelected();
  std::vector<std::uint8_t> buffer(0x10000, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    system.messageBoxes.clear();
    system.beeps.clear();
    aspi.executes.clear();
    std::uint8_t cdb[10] = {0x3B, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(c.length >> 16),
                            static_cast<std::uint8_t>(c.length >> 8),
                            static_cast<std::uint8_t>(c.length), 0};
    const CommandOutcome outcome = bus->ExecuteCdb10(cdb, 0, buffer.data(), c.length);
    if (c.reachesLayer) {
      ASSERT_EQ(aspi.executes.size(), 1u);
      EXPECT_EQ(LastBlock().SRB_BufLen, c.length);
      continue;
    }
    EXPECT_EQ(outcome.status, status::kTransferTooLarge);
    EXPECT_TRUE(aspi.executes.empty());
    EXPECT_EQ(outcome.errorText.substr(outcome.errorText.find(" Status : ")),
              " Status : ASPI Error");
    ASSERT_EQ(system.messageBoxes.size(), 1u);
    EXPECT_EQ(system.messageBoxes[0].text, "Aspi Error : Buffer size is too big.");
    EXPECT_EQ(system.messageBoxes[0].style & mb::kIconExclamation, mb::kIconExclamation);
    EXPECT_EQ(system.beeps.size(), 1u);
    EXPECT_EQ(buffer[0], 0x5A);
  }
  EXPECT_EQ(aspi.LiveAllocations(), 0u);
}

TEST_F(ExecutionTest, SecondRequestOnABusyDeviceIsRefused) {
  sim::VirtualDrive other = MakeDrive();
  aspi.Attach(0, 1, &other);
  Start();
  const DriveList drives = bus->ScanDevices();
  ASSERT_EQ(drives.size(), 2u);
  bus->SelectDevice(drives[0]);
  aspi.executes.clear();
  drive->ClearLog();
  std::uint8_t reply[36] = {};
  ASSERT_EQ(bus->Inquiry(reply, sizeof reply).status, status::kSucceeded);
  std::uint8_t nested = 0xFF;
  std::uint8_t otherDevice = 0xFF;
  std::string nestedText;
  std::string rawText;
  aspi.duringExecute = [&] {
    const CommandOutcome refused = bus->TestUnitReady();
    nested = refused.status;
    nestedText = refused.errorText;
    // A refused built-in command leaves the kept label to the last one that
    // ran, which a raw execution then names.
    (void)bus->StartStopUnit(0, 0, 1);  // refused as busy too
    std::uint8_t modeSense[6] = {0x1A, 0, 0x3F, 0, 0, 0};
    rawText = bus->ExecuteCdb6(modeSense, 0, nullptr, 0).errorText;  // refused as busy too
    bus->SelectDevice(drives[1]);
    otherDevice = bus->TestUnitReady().status;
    bus->SelectDevice(drives[0]);
  };
  EXPECT_EQ(bus->TestUnitReady().status, status::kSucceeded);
  EXPECT_EQ(nested, status::kDriveInUse);
  EXPECT_EQ(nestedText, "Test Unit Ready Status : This target is executing now.");
  EXPECT_EQ(rawText, "Inquiry Status : This target is executing now.");
  EXPECT_EQ(otherDevice, status::kSucceeded);  // the mark is per device
  // The first request's mark is cleared when it ends.
  EXPECT_EQ(bus->TestUnitReady().status, status::kSucceeded);
}

TEST_F(ExecutionTest, RefusalsBeforeTheLayerCarryNoSenseOfAnEarlierCommand) {
  struct Case {
    const char* name;
    void (*breakLayer)(sim::FakeAspiApi&);
    std::uint8_t status;
    const char* text;
  };
  const Case cases[] = {
      {"no event", [](sim::FakeAspiApi& a) { a.failEvents = 1; }, status::kDriveInUse,
       "Test Unit Ready Status : This target is executing now."},
      {"no memory", [](sim::FakeAspiApi& a) { a.failAllocations = 1; }, status::kOutOfMemory,
       "Test Unit Ready Status : Memory Allocation Error."},
  };
  StartSelected();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drive->InjectFault(sim::Fault::Check(0x00, 0x02, 0x3A, 0x00));
    ASSERT_EQ(bus->TestUnitReady().status, status::kCommandFailed);
    aspi.executes.clear();
    c.breakLayer(aspi);
    const CommandOutcome refused = bus->TestUnitReady();
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(refused.errorText, c.text);
    EXPECT_TRUE(aspi.executes.empty());
    // Nothing reached the drive: the sense of the command before is not
    // this one's.
    EXPECT_EQ(refused.Asc(), 0);
    EXPECT_EQ(refused.senseLength, 0u);
    EXPECT_EQ(aspi.LiveAllocations(), 0u);
    EXPECT_EQ(aspi.OpenEvents(), 0u);
    // The busy mark was cleared: the next command goes out.
    EXPECT_EQ(bus->TestUnitReady().status, status::kSucceeded);
  }
}

TEST_F(ExecutionTest, UnitAttentionRetry) {
  struct Case {
    const char* name;
    sim::Fault fault;
    std::uint8_t status;
    std::size_t attempts;
    std::uint8_t asc;
  };
  const Case cases[] = {
      {"once, then good", sim::Fault::UnitAttention(0x28, 1), status::kSucceeded, 2, 0x00},
      {"six times, then good", sim::Fault::UnitAttention(0x28, 6), status::kSucceeded, 7, 0x00},
      {"for ever", sim::Fault::UnitAttention(0x28, sim::kFaultAlways), status::kCommandFailed, 7, 0x29},
      {"not ready", sim::Fault::Check(0x28, 0x02, 0x3A, 0x00, sim::kFaultAlways), status::kCommandFailed,
       1, 0x3A},
      {"busy", sim::Fault::Of(sim::FaultKind::Busy, 0x28, sim::kFaultAlways), status::kCommandFailed, 1,
       0x00},
  };
  StartSelected();
  std::vector<std::uint8_t> block(0x800);
  CommandOutcome last;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drive->ClearFaults();
    drive->InjectFault(c.fault);
    aspi.executes.clear();
    system.messageBoxes.clear();
    last = bus->Read10(block.data(), static_cast<std::uint32_t>(block.size()), 16, 1, 0, 0);
    EXPECT_EQ(last.status, c.status);
    EXPECT_EQ(aspi.executes.size(), c.attempts);
    EXPECT_EQ(last.Asc(), c.asc);
    EXPECT_TRUE(system.messageBoxes.empty());
  }
  drive->ClearFaults();
  EXPECT_EQ(last.errorText, "Read(Group1)(10)(1) Status : Target Busy.");
}

TEST_F(ExecutionTest, RawExecutionsKeepTheLabelOfTheLastBuiltInCommand) {
  StartSelected();
  drive->InjectFault(sim::Fault::Check(0x1A, 0x05, 0x20, 0x00, sim::kFaultAlways));
  std::uint8_t buffer[64] = {};
  std::uint8_t modeSense[6] = {0x1A, 0, 0x3F, 0, sizeof buffer, 0};
  struct Step {
    const char* name;
    CommandOutcome (*builtIn)(DriveBus&, std::uint8_t*);
    const char* label;
  };
  const Step steps[] = {
      {"after Inquiry", [](DriveBus& b, std::uint8_t* d) { return b.Inquiry(d, 36); }, "Inquiry"},
      {"after StartStopUnit",
       [](DriveBus& b, std::uint8_t*) { return b.StartStopUnit(0, 0, 1); },
       "Stat/StopUnit(0)(1)"},
      {"after Read10",
       [](DriveBus& b, std::uint8_t* d) { return b.Read10(d, 64, 0x2A3B4C5D, 0x102, 0, 0); },
       "Read(Group1)(2A3B4C5D)(102)"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.builtIn(*bus, buffer);
    const CommandOutcome outcome = bus->ExecuteCdb6(modeSense, 0, buffer, sizeof buffer);
    EXPECT_EQ(outcome.status, status::kCommandFailed);
    EXPECT_EQ(outcome.errorText,
              std::string(s.label) + " Status : Check Condition. 20-00 (00)");
  }
}

}  // namespace
}  // namespace fwu::test
