// The SG_IO transport against the fake SCSI generic seam: the scan, the
// request header it builds, every way a request ends (status, fixed and
// descriptor sense, host and driver status, errno), the unit-attention
// retry, the transfer limit and the exclusive claim.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "drive/CommandStatus.h"
#include "drive/DriveBus.h"
#include "drive/linux/SgIoTransport.h"
#include "tests/drive/DriveListing.h"
#include "tests/sgio/SgIoRig.h"

namespace fwu {
namespace {

using test::SgIoRig;

TEST(SgIoTransportScan, ListsTheModelAndKeepsEveryOpticalDriveInTheInventory) {
  // The rig brings sr0 with the supported model. The two drives added below are left off the list
  // for different reasons: sr1 answers with another model, and sr2 cannot be opened.
  SgIoRig rig;
  sim::DriveConfig other;
  // The product field is 16 characters wide, so the name is padded with blanks; the 17th byte
  // copied is the terminating null.
  std::memcpy(other.product, "DVD-ROM XY      ", 17);
  sim::VirtualDrive otherDrive(other);
  sim::OpticalEntry second;
  second.name = "sr1";
  second.generic = "sg1";
  second.model = "DVD-ROM XY";
  rig.Attach(second, &otherDrive);
  sim::OpticalEntry locked;
  locked.name = "sr2";
  locked.generic = "sg2";
  rig.Attach(locked, &otherDrive);
  rig.devices.FailOpen(rig.Dev("sg2"), EACCES);

  const DriveList drives = rig.transport.ScanDevices();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].address.bus, DriveBusKind::ScsiGeneric);
  EXPECT_EQ(drives[0].address.blockPath, rig.Dev("sr0"));
  EXPECT_EQ(drives[0].address.genericPath, rig.Dev("sg0"));
  // The model fills its 16 characters, so the revision follows it without a blank.
  EXPECT_EQ(Identification(drives[0]), "VANTRIX OPTIC-RW QK-44101A12");
  // The inventory keeps the drives that ScanDevices leaves out, each with the reason: supported is
  // false after an INQUIRY that named another model, while openError holds the errno where no
  // INQUIRY was possible.
  const std::vector<SgIoDevice>& inventory = rig.transport.Inventory();
  ASSERT_EQ(inventory.size(), 3u);
  EXPECT_TRUE(inventory[0].supported);
  EXPECT_TRUE(inventory[1].inquired);
  EXPECT_FALSE(inventory[1].supported);
  EXPECT_EQ(inventory[2].openError, EACCES);
  EXPECT_FALSE(inventory[2].inquired);
  // The scan asks on the sg nodes only (opening sr would make the kernel
  // send commands of its own) and leaves none open.
  for (const auto& open : rig.devices.Opens()) {
    EXPECT_EQ(open.path.find("/sr"), std::string::npos) << open.path;
    // The mask takes the access mode out of the flags, so that others such as O_NONBLOCK do not
    // matter here.
    EXPECT_EQ(open.flags & O_ACCMODE, O_RDWR);
    EXPECT_EQ(open.flags & O_EXCL, 0);
  }
  EXPECT_EQ(rig.devices.OpenHandles(), 0);
}

TEST(SgIoTransportScan, TheDeviceTypeAndTheNodeKindDecide) {
  struct Case {
    const char* name;
    std::uint8_t type;
    int version;  // 0: SG_GET_VERSION_NUM fails
    bool listed;
  };
  // Both conditions must hold: a device type of 4, 5 or 7, and an sg driver of version 3 or later.
  // The disk row carries the right identification and is still refused, so the model name alone is
  // not enough.
  const Case cases[] = {
      {"CD/DVD", 5, sim::kSgVersion, true},
      {"write-once", 4, sim::kSgVersion, true},
      {"optical memory", 7, sim::kSgVersion, true},
      {"a disk with the model's name", 0, sim::kSgVersion, false},
      {"not an sg node", 5, 0, false},
      {"an sg driver before version 3", 5, 20000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SgIoRig rig;
    rig.drive.SetDeviceType(c.type);
    rig.devices.SetGenericVersion(rig.Dev("sg0"), c.version);
    EXPECT_EQ(rig.transport.ScanDevices().size(), c.listed ? 1u : 0u);
    // A failed version query and a version that is too old leave the same error. The disk is not
    // checked here, since its node is a proper sg node and only its type rules it out.
    if (c.version != sim::kSgVersion) {
      EXPECT_EQ(rig.transport.Inventory()[0].openError, ENOTTY);
    }
  }
}

TEST(SgIoTransportScan, ADriveWithoutSgNodeIsKeptWithNoDevice) {
  sim::OpticalEntry entry;
  entry.generic.clear();
  SgIoRig rig(entry);
  EXPECT_TRUE(rig.transport.ScanDevices().empty());
  ASSERT_EQ(rig.transport.Inventory().size(), 1u);
  // There is no path to try, so the scan sets ENODEV itself; the empty list of opens below shows
  // that the error did not come from a failed open.
  EXPECT_EQ(rig.transport.Inventory()[0].openError, ENODEV);
  EXPECT_TRUE(rig.devices.Opens().empty());
}

// Starts each test with the rig's one drive scanned and selected and with empty records, so that
// the counts and indexes in the tests refer to their own commands only.
class SgIoTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::ScanAndSelect(rig.transport), 1u);
    // Must come after the scan, whose opens and INQUIRY would otherwise be counted in the tests.
    rig.devices.ClearRecords();
    rig.drive.ClearLog();
    // Attentions are the retry test's own business.
    rig.drive.SetPendingAttentions(0);
  }

  // The plain command for tests that care about how a request ends and not about which one it is.
  // Its name opens the expected error texts.
  CommandOutcome Inquiry() { return bus.Inquiry(data, 44); }

  SgIoRig rig;
  // Declared after the rig because it is initialised with the rig's transport; members are
  // initialised in the order of declaration.
  DriveBus bus{rig.transport};
  std::uint8_t data[0x8008] = {};
};

// Every built-in command's bytes and data phase through this transport are
// proven by the one table of tests/drive/DriveBusTest.cpp; here what only
// SG_IO has: the raw CDB of unstated direction, and the node each request
// goes to.
TEST_F(SgIoTransportTest, RequestHeaderCarriesTheCommandAsTheKernelReadsIt) {
  struct Case {
    const char* name;
    std::function<CommandOutcome(DriveBus&, std::uint8_t*)> run;
    std::uint32_t dataLength;
    int direction;
  };
  const Case cases[] = {
      {"a raw CDB of unstated direction goes both ways",
       [](DriveBus& b, std::uint8_t* d) {
         // MODE SENSE(10) for page 2Ah, with the allocation length of 64 in bytes 7 and 8, the
         // same as the length passed. ExecuteCdb10 is not told which way the data goes, so the
         // transport has to ask for both.
         std::uint8_t cdb[10] = {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 64, 0};
         return b.ExecuteCdb10(cdb, 30, d, 64);
       },
       64, SG_DXFER_TO_FROM_DEV},
      {"a raw CDB without data moves none",
       [](DriveBus& b, std::uint8_t*) {
         std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
         return b.ExecuteCdb6(cdb, 30);
       },
       0, SG_DXFER_NONE},
      {"TEST UNIT READY moves nothing",
       [](DriveBus& b, std::uint8_t*) { return b.TestUnitReady(); }, 0, SG_DXFER_NONE},
      {"SEND DIAGNOSTIC writes",
       [](DriveBus& b, std::uint8_t* d) { return b.SendDiagnostic(0, d, 8); }, 8, SG_DXFER_TO_DEV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that the request and the open at index 0 belong to this command.
    rig.devices.ClearRecords();
    (void)c.run(bus, data);
    // Exactly one request also means that no unit attention caused a retry; SetUp has set the
    // pending ones to 0.
    ASSERT_EQ(rig.devices.Requests().size(), 1u);
    const sg_io_hdr_t& h = rig.devices.Requests()[0].header;
    EXPECT_EQ(h.interface_id, 'S');
    EXPECT_EQ(h.dxfer_direction, c.direction);
    EXPECT_EQ(h.dxfer_len, c.dataLength);
    // A command without data must pass null even though the test has a buffer at hand.
    EXPECT_EQ(h.dxferp, c.dataLength != 0 ? static_cast<void*>(data) : nullptr)
        << "the caller's buffer itself: the kernel copies, the transport does not";
    EXPECT_EQ(h.mx_sb_len, kSgIoSenseSize);
    EXPECT_EQ(rig.devices.Requests()[0].cdb.size(), h.cmd_len);
    EXPECT_EQ(rig.devices.Opens().size(), 1u);
    EXPECT_EQ(rig.devices.Opens()[0].path, rig.Dev("sg0"));
    // The flags are compared whole: without a claim the node is opened without O_EXCL. The claim
    // test below covers the exclusive open.
    EXPECT_EQ(rig.devices.Opens()[0].flags, O_RDWR | O_NONBLOCK);
    EXPECT_EQ(rig.devices.OpenHandles(), 0) << "each command's node is closed after it";
  }
}

// The kernel's resid says how much of a reply did not come: those bytes are
// no answer, so nothing the buffer held before (here A5h, in the program the
// page just sent or an earlier reply) may be read as one.
TEST_F(SgIoTransportTest, AShortReplyLeavesNoStaleBytes) {
  struct Case {
    const char* name;
    std::uint8_t opcode;
    std::function<CommandOutcome(DriveBus&, std::uint8_t*)> run;
    std::uint32_t length;
    std::uint32_t received;
  };
  const Case cases[] = {
      {"INQUIRY cut to 8 bytes", 0x12,
       [](DriveBus& b, std::uint8_t* d) { return b.Inquiry(d, 44); }, 44, 8},
      {"identity reply cut to 6 bytes", 0x1C,
       [](DriveBus& b, std::uint8_t* d) {
         // RECEIVE DIAGNOSTIC RESULTS fetches the answer to a page sent before, so the query goes
         // first. The fault is tied to opcode 1Ch and leaves this command alone. The query has its
         // own array, which keeps the A5h pattern in the reply buffer intact.
         std::uint8_t query[8] = {0x88, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x00};
         const CommandOutcome sent = b.SendDiagnostic(0, query, 8);
         return sent.Succeeded() ? b.ReceiveDiagnosticResults(d, 16) : sent;
       },
       16, 6},
      {"a whole reply", 0x12, [](DriveBus& b, std::uint8_t* d) { return b.Inquiry(d, 44); }, 44,
       44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Fault cut = sim::Fault::Of(sim::FaultKind::ShortTransfer, c.opcode);
    cut.shortLength = c.received;
    ASSERT_TRUE(rig.drive.InjectFault(cut));
    // Fills the whole buffer before each run, so that a byte which is neither received nor zeroed
    // shows up as A5h.
    std::memset(data, 0xA5, sizeof data);
    const CommandOutcome outcome = c.run(bus, data);
    EXPECT_EQ(outcome.status, status::kSucceeded);
    EXPECT_EQ(outcome.transferred, c.received) << "the outcome tells how much came";
    // For the INQUIRY cut to 8 bytes this covers bytes 8 to 43. With a whole reply received equals
    // length and the loop does nothing.
    for (std::uint32_t i = c.received; i < c.length; ++i) {
      ASSERT_EQ(data[i], 0x00) << "byte " << i;
    }
    EXPECT_NE(data[0], 0xA5) << "the bytes received are the reply";
    // Byte 44 or 16 is the first one after the request, so zeroing the missing part must stop at
    // the length asked for, not at the end of the buffer.
    EXPECT_EQ(data[c.length], 0xA5) << "nothing beyond the request is touched";
    // The first and last cases share opcode 12h; a cut left in place could shorten the whole reply
    // too.
    rig.drive.ClearFaults();
  }
}

TEST_F(SgIoTransportTest, TimeOutIsTheCommandsOwnInMilliseconds) {
  std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
  (void)bus.ExecuteCdb6(cdb, 30);
  (void)bus.ExecuteCdb6(cdb, 0);
  (void)bus.TestUnitReady();
  ASSERT_EQ(rig.devices.Requests().size(), 3u);
  // The caller gives seconds and the header takes milliseconds: 30 becomes 30000, and the default
  // of 200 becomes 200000. TEST UNIT READY takes no time-out from its caller and gets the default.
  EXPECT_EQ(rig.devices.Requests()[0].header.timeout, 30000u);
  EXPECT_EQ(rig.devices.Requests()[1].header.timeout, 200000u) << "0 selects the default";
  EXPECT_EQ(rig.devices.Requests()[2].header.timeout, 200000u);
  EXPECT_EQ(rig.transport.DefaultTimeout(), 200);
}

// How a request that reached the drive ends: the header the seam hands
// back, and what the transport makes of it.
TEST_F(SgIoTransportTest, EveryEndOfARequestGivesItsStatusSenseAndText) {
  struct Case {
    const char* name;
    // Changes the header after the virtual drive has answered. The INQUIRY itself goes well, so
    // whatever failure a case sees comes from the edit alone; null leaves the good reply as it is.
    std::function<void(sg_io_hdr_t*)> edit;
    std::uint8_t status;
    const char* text;
    std::uint8_t asc;
    std::uint8_t ascq;
  };
  // Builds an edit that reports a check condition with the given sense bytes. It sets the status,
  // the driver's sense flag, the bytes and the length written together, as they belong to one
  // reply.
  const auto sense = [](std::vector<std::uint8_t> bytes) {
    // Captures the bytes by value, because the parameter is gone by the time the edit runs.
    return [bytes](sg_io_hdr_t* h) {
      h->status = 0x02;
      h->driver_status = sim::kDriverSense;
      std::memcpy(h->sbp, bytes.data(), bytes.size());
      h->sb_len_wr = static_cast<unsigned char>(bytes.size());
    };
  };
  std::vector<std::uint8_t> fixed(18, 0);
  fixed[0] = 0x70;
  // Sense key 5, illegal request, is not retried, so one request gives the result. Key 6, unit
  // attention, would start the retries tested further down.
  fixed[2] = 0x05;
  // The additional length counts the bytes after byte 7: 8 + 10 gives the 18 bytes of this sense.
  fixed[7] = 10;
  fixed[12] = 0x24;
  fixed[13] = 0x01;
  std::vector<std::uint8_t> fixed24(24, 0);
  std::copy(fixed.begin(), fixed.end(), fixed24.begin());
  // Byte 19 lies beyond the 18-byte sense, which therefore shows (00); here it is present and
  // shows (7E). Byte 7 still says 10, so the additional length does not keep byte 19 from being
  // shown.
  fixed24[19] = 0x7E;
  // The descriptor format holds the key in byte 1 and the two codes in bytes 2 and 3. Reading them
  // at 12 and 13, as in the fixed format, would go past these 8 bytes.
  const std::vector<std::uint8_t> descriptor = {0x72, 0x05, 0x26, 0x02, 0, 0, 0, 0};
  // The texts are compared exactly, including the spacing: a target status follows the command
  // name without a blank, while sense codes, host status and driver status are set off by one. The
  // last row shows that the sense flag alone is no failure when the target status is good.
  const Case cases[] = {
      {"good", nullptr, status::kSucceeded, "", 0, 0},
      {"check condition, fixed sense", sense(fixed), status::kCommandFailed, "Inquiry 24-01 (00)", 0x24,
       0x01},
      {"check condition, byte 19 shown", sense(fixed24), status::kCommandFailed, "Inquiry 24-01 (7E)", 0x24,
       0x01},
      {"check condition, descriptor sense", sense(descriptor), status::kCommandFailed, "Inquiry 26-02 (00)",
       0x26, 0x02},
      {"target busy", [](sg_io_hdr_t* h) { h->status = 0x08; }, status::kCommandFailed,
       "InquiryTarget Busy.", 0, 0},
      {"reservation conflict", [](sg_io_hdr_t* h) { h->status = 0x18; }, status::kCommandFailed,
       "InquiryReservation Conflict.", 0, 0},
      {"unknown status", [](sg_io_hdr_t* h) { h->status = 0x30; }, status::kCommandFailed,
       "InquiryUnknown Target status:30", 0, 0},
      {"no connect", [](sg_io_hdr_t* h) { h->host_status = 0x01; }, status::kCommandFailed,
       "Inquiry Status : Selection timeout.", 0, 0},
      {"host time-out", [](sg_io_hdr_t* h) { h->host_status = 0x03; }, status::kCommandFailed,
       "Inquiry Status : Timeout.", 0, 0},
      {"host error", [](sg_io_hdr_t* h) { h->host_status = 0x07; }, status::kCommandFailed,
       "Inquiry Status : Unknown Host status:07", 0, 0},
      {"host status wins over a check condition",
       [](sg_io_hdr_t* h) {
         // Both are set to fix their order: with a host status there was no proper exchange with
         // the target, so its text is given and no sense codes are reported.
         h->host_status = 0x01;
         h->status = 0x02;
       },
       status::kCommandFailed, "Inquiry Status : Selection timeout.", 0, 0},
      {"driver time-out", [](sg_io_hdr_t* h) { h->driver_status = 0x06; }, status::kCommandFailed,
       "Inquiry Status : Timeout.", 0, 0},
      {"driver error", [](sg_io_hdr_t* h) { h->driver_status = 0x04; }, status::kCommandFailed,
       "Inquiry Status : Unknown Driver status:04", 0, 0},
      {"sense flag alone on a good status",
       [](sg_io_hdr_t* h) { h->driver_status = sim::kDriverSense; }, status::kSucceeded, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.devices.editReply = c.edit;
    const CommandOutcome outcome = Inquiry();
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errorText, c.text);
    EXPECT_EQ(outcome.Asc(), c.asc);
    EXPECT_EQ(outcome.Ascq(), c.ascq);
    // The request itself went through in all these cases; osError is kept for a failed open or a
    // failed SG_IO call.
    EXPECT_EQ(outcome.osError, 0);
  }
}

// Keeps the outcome of each request the transport tells it of.
class OutcomeRecord : public SgIoRequestObserver {
 public:
  void RequestStarting() override {}
  void RequestEnded(const std::string&, const std::uint8_t*, std::uint8_t, std::uint32_t,
                    CdbDirection, const char*, const SgIoRequestOutcome& outcome) override {
    outcomes.push_back(outcome.command);
    // Copies the sense by its reported length, so that a test can read it after the command has
    // returned.
    senses.emplace_back(outcome.rawSense, outcome.rawSense + outcome.rawSenseLength);
  }
  std::vector<CommandOutcome> outcomes;
  // Filled in the same call as outcomes, so equal indexes belong to the same request.
  std::vector<std::vector<std::uint8_t>> senses;
};

TEST_F(SgIoTransportTest, TheVirtualDrivesRefusalComesBackAsItsSense) {
  OutcomeRecord record;
  rig.transport.SetObserver(&record);
  // The arguments are the opcode, the sense key and the two additional codes; the codes come back
  // in the text as 26-00.
  rig.drive.InjectFault(sim::Fault::Check(0x1D, 0x05, 0x26, 0x00));
  const CommandOutcome outcome = bus.SendDiagnostic(0, data, 8);
  EXPECT_EQ(outcome.status, status::kCommandFailed);
  // The record lives on this test's stack while the rig outlives the test body, so it is detached
  // here, before an ASSERT can leave the function.
  rig.transport.SetObserver(nullptr);
  EXPECT_EQ(outcome.errorText, "Send Diagnostic 26-00 (00)");
  ASSERT_EQ(record.outcomes.size(), 1u) << "sense key 5 is not retried";
  EXPECT_EQ(record.outcomes[0].status, status::kCommandFailed);
  EXPECT_EQ(record.outcomes[0].scsiStatus, 0x02);
  EXPECT_EQ(record.outcomes[0].hostStatus, 0);
  EXPECT_EQ(record.outcomes[0].osError, 0);
  ASSERT_EQ(record.senses[0].size(), sim::kSenseSize);
  // The sense key is the low half of byte 2; the upper bits are flags.
  EXPECT_EQ(record.senses[0][2] & 0x0F, 0x05);
  EXPECT_EQ(record.senses[0][12], 0x26);
  EXPECT_EQ(rig.devices.Requests().size(), 1u);
}

TEST_F(SgIoTransportTest, UnitAttentionIsRetriedUpToSevenAttempts) {
  struct Case {
    int attentions;
    std::uint8_t status;
    std::size_t requests;
  };
  // The seventh attempt is the last. One attention costs one extra request, six leave the seventh
  // to succeed, and a drive that never stops reporting them fails after 7 requests instead of
  // looping for ever.
  for (const Case c : {Case{1, status::kSucceeded, 2}, Case{6, status::kSucceeded, 7},
                       Case{sim::kFaultAlways, status::kCommandFailed, 7}}) {
    SCOPED_TRACE(c.attentions);
    // Takes away what the previous case left, so that the number of attentions is exactly the one
    // injected below.
    rig.drive.ClearFaults();
    rig.devices.ClearRecords();
    rig.drive.InjectFault(sim::Fault::UnitAttention(0x12, c.attentions));
    EXPECT_EQ(Inquiry().status, c.status);
    EXPECT_EQ(rig.devices.Requests().size(), c.requests);
  }
}

TEST_F(SgIoTransportTest, SystemErrorsGiveTheErrnoAndTheNode) {
  struct Case {
    const char* name;
    bool onOpen;
    int error;
    // A std::string because the text contains the node's path, which depends on where the fixture
    // tree lies.
    std::string text;
  };
  const std::string sg = rig.Dev("sg0");
  const Case cases[] = {
      {"no permission to open", true, EACCES,
       "Get Handle Error: 13\n" + sg + ": Permission denied\n"},
      {"node gone", true, ENOENT, "Get Handle Error: 2\n" + sg + ": No such file or directory\n"},
      {"command filtered", false, EPERM, "SG_IO Error: 1\n" + sg + ": Operation not permitted\n"},
      {"device gone", false, ENODEV, "SG_IO Error: 19\n" + sg + ": No such device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets both failures, and 0 lifts the one it does not want. Without that, the open
    // failure of the second row would hide the request failures of the rows after it.
    rig.devices.FailOpen(sg, c.onOpen ? c.error : 0);
    rig.devices.FailRequests(sg, c.onOpen ? 0 : c.error);
    const CommandOutcome outcome = Inquiry();
    EXPECT_EQ(outcome.status, status::kCommandFailed);
    EXPECT_EQ(outcome.errorText, c.text);
    EXPECT_EQ(outcome.osError, c.error);
    // Matters most for the request failures, where the node had been opened and must be closed on
    // the error path too.
    EXPECT_EQ(rig.devices.OpenHandles(), 0);
  }
  rig.devices.FailOpen(sg, 0);
  rig.devices.FailRequests(sg, 0);
  const CommandOutcome recovered = Inquiry();
  EXPECT_EQ(recovered.status, status::kSucceeded);
  EXPECT_EQ(recovered.osError, 0) << "errno belongs to its own command only";
  EXPECT_EQ(recovered.errorText, "");
}

TEST(SgIoTransportLimit, AnOverLongTransferIsRefusedBeforeTheDeviceIsTouched) {
  sim::OpticalEntry entry;
  // 16 KiB makes the limit 16384 bytes, 0x4000. The refused transfer is one byte longer, and the
  // buffer has room for it.
  entry.maxHwSectorsKb = 16;
  SgIoRig rig(entry);
  ASSERT_EQ(test::ScanAndSelect(rig.transport), 1u);
  DriveBus bus(rig.transport);
  std::uint8_t data[16385] = {};
  // Drops the opens of the scan, so that the empty lists below show that the refusal came before
  // any open.
  rig.devices.ClearRecords();

  const CommandOutcome outcome = bus.SendDiagnostic(0, data, 0x4001);
  EXPECT_EQ(outcome.status, status::kTransferTooLarge);
  EXPECT_EQ(outcome.errorText, "Buffer Too Big");
  EXPECT_TRUE(rig.devices.Opens().empty());
  EXPECT_TRUE(rig.devices.Requests().empty());

  (void)bus.SendDiagnostic(0, data, 0x4000);
  EXPECT_EQ(rig.devices.Requests().size(), 1u) << "the limit itself is sent";
}

TEST(SgIoTransportLimit, WithoutASelectionNothingIsSent) {
  // The drive is attached but neither scanned nor selected, so the refusal comes from the missing
  // selection and not from a missing node.
  SgIoRig rig;
  DriveBus bus(rig.transport);
  const CommandOutcome outcome = bus.TestUnitReady();
  EXPECT_EQ(outcome.status, status::kNoSuchDevice);
  EXPECT_EQ(outcome.errorText, "No Device.");
  EXPECT_TRUE(rig.devices.Opens().empty());
}

TEST_F(SgIoTransportTest, ClaimHoldsBothNodesExclusivelyAndCommandsUseTheHeldNode) {
  ASSERT_EQ(rig.transport.Claim().outcome, ClaimOutcome::Claimed);
  ASSERT_EQ(rig.devices.Opens().size(), 2u);
  // The order matters: the block node is taken first and given up last, so it is held for as long
  // as the sg node is. It is opened read-only, as the commands go through the sg node, which needs
  // read-write.
  EXPECT_EQ(rig.devices.Opens()[0].path, rig.Dev("sr0"));
  EXPECT_EQ(rig.devices.Opens()[0].flags, O_RDONLY | O_NONBLOCK | O_EXCL);
  EXPECT_EQ(rig.devices.Opens()[1].path, rig.Dev("sg0"));
  EXPECT_EQ(rig.devices.Opens()[1].flags, O_RDWR | O_NONBLOCK | O_EXCL);

  EXPECT_EQ(Inquiry().status, status::kSucceeded);
  EXPECT_EQ(Inquiry().status, status::kSucceeded);
  EXPECT_EQ(rig.devices.Opens().size(), 2u) << "no open per command while claimed";

  rig.transport.Release();
  EXPECT_EQ(rig.devices.OpenHandles(), 0);
  ASSERT_EQ(rig.devices.Closes().size(), 2u);
  EXPECT_EQ(rig.devices.Closes()[0], rig.Dev("sg0"));
  EXPECT_EQ(rig.devices.Closes()[1], rig.Dev("sr0"))
      << "the sr close (which unlocks the door) comes after our last command";
  // Opcode 1Eh is PREVENT ALLOW MEDIUM REMOVAL, which the close of sr0 causes. As the last entry
  // in the drive's log it shows that no command followed the unlock.
  const sim::LogEntry& last = rig.drive.LogAt(rig.drive.LogSize() - 1);
  EXPECT_EQ(last.cdb[0], 0x1E);
}

TEST_F(SgIoTransportTest, ClaimRefusedWhileMountedOrHeldElsewhere) {
  // A mounted disc makes the exclusive open of the block node fail, so the claim ends there,
  // before the sg node.
  rig.devices.SetMounted(rig.Dev("sr0"), true);
  const ClaimResult mounted = rig.transport.Claim();
  EXPECT_EQ(mounted.outcome, ClaimOutcome::BlockNodeFailed);
  EXPECT_EQ(mounted.error, EBUSY);
  rig.devices.SetMounted(rig.Dev("sr0"), false);

  // The other holder opens without O_EXCL; an exclusive open is refused all the same while any
  // handle exists. The claim has already opened sr0 by then and has to close it again, which
  // leaves only this handle open.
  const NodeHandle other = rig.devices.Open(rig.Dev("sg0").c_str(), O_RDWR);
  const ClaimResult held = rig.transport.Claim();
  EXPECT_EQ(held.outcome, ClaimOutcome::GenericNodeFailed);
  EXPECT_EQ(held.error, EBUSY);
  EXPECT_EQ(rig.devices.OpenHandles(), 1) << "the failed claim keeps nothing open";
  rig.devices.Close(other);

  rig.devices.FailOpen(rig.Dev("sr0"), EACCES);
  const ClaimResult denied = rig.transport.Claim();
  EXPECT_EQ(denied.outcome, ClaimOutcome::BlockNodeFailed);
  // The outcome is the same as for the mounted disc, so only the errno tells a caller missing
  // permission from a drive in use.
  EXPECT_EQ(denied.error, EACCES);
}

TEST_F(SgIoTransportTest, ReadOnlyNodesWouldBeFilteredSoTheTransportNeverUsesThem) {
  // The fake filters vendor commands on read-only sg nodes as the kernel
  // does; the transport's read-write open is what lets them through.
  const NodeHandle readOnly = rig.devices.Open(rig.Dev("sg0").c_str(), O_RDONLY);
  // Built by hand and sent straight to the seam, because the transport offers no way to use a
  // read-only node.
  sg_io_hdr_t header = {};
  // SEND DIAGNOSTIC with a parameter length of 8 in bytes 3 and 4, matching dxfer_len below.
  std::uint8_t cdb[6] = {0x1D, 0, 0, 0, 8, 0};
  header.interface_id = 'S';
  header.cmdp = cdb;
  header.cmd_len = 6;
  header.dxfer_direction = SG_DXFER_TO_DEV;
  header.dxfer_len = 8;
  header.dxferp = data;
  EXPECT_EQ(rig.devices.SendRequest(readOnly, &header), -1);
  EXPECT_EQ(rig.devices.LastError(), EPERM);
  rig.devices.Close(readOnly);

  // Copied by length, since the page contains zero bytes that would end a string copy.
  std::memcpy(data, "\x88\x00\x00\x04\x00\x40\x00\x00", 8);
  // The same opcode that was refused with EPERM above gets through here, on the read-write node
  // the transport opens.
  EXPECT_EQ(bus.SendDiagnostic(0, data, 8).status, status::kSucceeded);
}

}  // namespace
}  // namespace fwu
