// The download worker against the virtual drive: the pages it sends and in
// what order, the waits between them, what the drive ends with, and where
// each failure stops it. The waits are recorded, not slept; one test runs the
// worker on a real thread and reads its exit code the way the window does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "sim/HostThreadApi.h"
#include "sim/RecordingSleeper.h"
#include "tests/update/UpdateTestSupport.h"
#include "update/DownloadWorker.h"

namespace fwu {
namespace {

using sim::DriveWith;
using test::DriveBench;
using test::PackageCopy;

// Runs RunDownload directly, or DownloadWorkerEntry on a thread, and judges each run by two
// records: the virtual drive's command log and the sleeper's list of waits. The Worker fixture
// points one WorkerParameter at the bench's bus, the carried package and that sleeper; TwoDrives
// adds a second drive, and WorkerThread adds the thread handling. Log and waits build up over the
// life of a bench and a sleeper, so the table of failing pages makes a fresh pair for each case.
// Faults have to be injected before the run starts.
constexpr std::uint8_t kStartStopUnit = 0x1B;
constexpr std::uint8_t kSendDiagnostic = 0x1D;
constexpr std::uint8_t kPreventAllow = 0x1E;

// One SEND DIAGNOSTIC as the drive saw it.
struct Page {
  std::uint32_t listLength;
  std::uint8_t function;
  std::uint8_t argument;
  std::uint16_t pageLength;
  // Comparing every field lets one EXPECT_EQ on two vectors check number, order and content of the
  // pages together.
  bool operator==(const Page& other) const {
    return listLength == other.listLength && function == other.function &&
           argument == other.argument && pageLength == other.pageLength;
  }
};

// gtest prints a mismatching Page through this operator. The casts to int are needed because a
// uint8_t would be streamed as a character; Block(3) prints as {8008 c0/3 8004}.
std::ostream& operator<<(std::ostream& os, const Page& p) {
  return os << std::hex << "{" << p.listLength << " " << int(p.function) << "/" << int(p.argument)
            << " " << p.pageLength << "}";
}

// The list length is the page length plus 4: 4 + 4 = 8 here, and 8004h + 4 = 8008h for a block.
// The two prepare pages differ in the argument alone.
const Page kPrepare1{8, 0xF0, 0x00, 4};
const Page kPrepare2{8, 0xF0, 0xFF, 4};
const Page kFinish{8, 0xC0, 0x00, 4};
// n counts from 1, because C0h with argument 0 is already the finish page.
Page Block(std::uint8_t n) { return Page{0x8008, 0xC0, n, 0x8004}; }

class Worker : public ::testing::Test {
 protected:
  // The addresses of bench_ and sleeper_ can be taken here because members are built before the
  // constructor body runs. The entry is not set: direct calls pass it to RunDownload, and
  // RunOnThread stores it in the parameter.
  explicit Worker(int drives = 1) : bench_(DriveWith("1A12"), drives) {
    parameter_.drive = bench_.Listed(0);
    parameter_.bus = &bench_.Bus();
    parameter_.package = &CarriedPackage();
    parameter_.sleeper = &sleeper_;
  }

  // The pages the drive received, in order.
  std::vector<Page> Pages(int drive = 0) {
    std::vector<Page> pages;
    sim::VirtualDrive& d = bench_.Drive(drive);
    for (std::uint32_t i = 0; i < d.LogSize(); ++i) {
      const sim::LogEntry& e = d.LogAt(i);
      // The filter drops the two commands sent ahead of the pages, so the 11 log entries of a
      // successful run give 9 pages.
      if (e.cdb[0] == kSendDiagnostic) {
        pages.push_back(Page{e.dataLength, e.pageFunction, e.pageArgument, e.pageLength});
      }
    }
    return pages;
  }
  std::vector<std::uint8_t> Opcodes(int drive = 0) {
    std::vector<std::uint8_t> opcodes;
    sim::VirtualDrive& d = bench_.Drive(drive);
    for (std::uint32_t i = 0; i < d.LogSize(); ++i) opcodes.push_back(d.LogAt(i).cdb[0]);
    return opcodes;
  }

  DriveBench bench_;
  sim::RecordingSleeper sleeper_;
  WorkerParameter parameter_;
};

TEST_F(Worker, SuccessfulRunSendsTheWholeDownloadAndFlashesTheDrive) {
  FWU_REQUIRE_PLACEHOLDER();
  EXPECT_EQ(RunDownload(parameter_, 0), kWorkerSucceeded);

  const std::vector<std::uint8_t> opcodes = Opcodes();
  // 1 removal command + 1 eject + 2 prepare pages + 6 blocks + 1 finish page = 11. This has to be
  // an ASSERT, since the indexes below reach up to 10.
  ASSERT_EQ(opcodes.size(), 11u);
  EXPECT_EQ(opcodes[0], kPreventAllow);
  EXPECT_EQ(bench_.Drive().LogAt(0).cdb[4], 0x00) << "removal allowed";
  EXPECT_EQ(opcodes[1], kStartStopUnit);
  const std::uint8_t eject[6] = {0x1B, 0x00, 0x00, 0x00, 0x02, 0x00};
  EXPECT_EQ(0, std::memcmp(bench_.Drive().LogAt(1).cdb, eject, 6));
  const std::vector<Page> expected = {kPrepare1, kPrepare2, Block(1), Block(2), Block(3),
                                      Block(4),  Block(5),  Block(6), kFinish};
  EXPECT_EQ(Pages(), expected);
  for (std::uint32_t i = 2; i < 11; ++i) {
    const std::uint8_t* cdb = bench_.Drive().LogAt(i).cdb;
    SCOPED_TRACE(i);
    EXPECT_EQ(cdb[1], 0x00) << "self-test bits 0";
    // CDB bytes 3 and 4 hold the list length, high byte first, and must agree with what was
    // transferred: 80h and 08h make 8008h for a block.
    EXPECT_EQ(cdb[3] << 8 | cdb[4], static_cast<int>(bench_.Drive().LogAt(i).dataLength));
  }

  sim::VirtualDrive& drive = bench_.Drive();
  EXPECT_STREQ(drive.Revision(), "1A14");
  EXPECT_EQ(drive.FlashCount(), 1u);
  // Both lengths are checked with ASSERT first, because the memcmp reads kImageSize bytes from
  // each buffer.
  ASSERT_EQ(drive.ReceivedLength(), kImageSize);
  const std::vector<std::uint8_t> firmware = test::CarriedFirmware();
  ASSERT_EQ(firmware.size(), kImageSize);
  EXPECT_EQ(0, std::memcmp(drive.ReceivedImage(), firmware.data(), kImageSize));
}

TEST_F(Worker, WaitsComeWhereTheDriveNeedsThem) {
  FWU_REQUIRE_PLACEHOLDER();
  // At each wait: how many SEND DIAGNOSTIC commands the drive had seen.
  std::vector<std::uint32_t> sentAtWait;
  // Noting the page count at each wait ties a duration to its place. The durations alone would not
  // show a wait that moved to the other side of a page.
  sleeper_.onSleep = [this, &sentAtWait](std::uint32_t) {
    sentAtWait.push_back(bench_.Drive().CountLogged(kSendDiagnostic));
  };
  ASSERT_EQ(RunDownload(parameter_, 0), kWorkerSucceeded);
  EXPECT_EQ(sleeper_.Waits(), (std::vector<std::uint32_t>{2000, 60000, 60000, 3000, 500, 2000}));
  EXPECT_EQ(sleeper_.Total(), 127500u);
  // Three waits come before the first page, 3000 follows prepare 1, 500 follows prepare 2, and the
  // last 2000 follows the finish page, the ninth. No wait falls between blocks.
  EXPECT_EQ(sentAtWait, (std::vector<std::uint32_t>{0, 0, 0, 1, 2, 9}));
}

TEST_F(Worker, ASpoiledPackageNeverReachesTheDrive) {
  const struct {
    const char* name;
    void (*spoil)(PackageCopy&);
    // The last two cases leave the package whole and go wrong by this number alone.
    int entry;
  } cases[] = {
      {"checksum word 5 wrong",
       [](PackageCopy& p) { p.SetChecksumWord(5, p.ChecksumWord(5) + 1); }, 0},
      {"more blocks than the image holds", [](PackageCopy& p) { p.SetBlockCount(7); }, 0},
      // Prepare and finish without a block would flash the drive with nothing.
      {"no block", [](PackageCopy& p) { p.SetBlockCount(0); }, 0},
      {"a negative block count", [](PackageCopy& p) { p.SetBlockCount(-1); }, 0},
      {"a tag of one character", [](PackageCopy& p) { p.SetIdentity("p", "1A14"); }, 0},
      {"a version of five characters", [](PackageCopy& p) { p.SetIdentity("pm", "1A140"); }, 0},
      {"no such entry", [](PackageCopy&) {}, 1},
      {"negative entry", [](PackageCopy&) {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackageCopy copy;
    c.spoil(copy);
    const FirmwarePackage package = copy.View();
    // The copy leaves parameter_ on the carried package. The cases can share one bench and sleeper
    // because none may leave a trace in them.
    WorkerParameter parameter = parameter_;
    parameter.package = &package;
    EXPECT_EQ(RunDownload(parameter, c.entry), kWorkerFailed);
    EXPECT_EQ(bench_.Drive().LogSize(), 0u) << "not even the eject";
    EXPECT_TRUE(bench_.Api().Requests().empty());
    EXPECT_TRUE(sleeper_.Waits().empty());
  }
}

TEST_F(Worker, AFailedEjectStillDownloads) {
  FWU_REQUIRE_PLACEHOLDER();
  // Both commands ahead of the pages are refused, yet all nine pages and the full 127500 of waits
  // must follow: their results do not steer the run.
  ASSERT_TRUE(bench_.Drive().InjectFault(sim::Fault::Check(kStartStopUnit, 0x05, 0x53, 0x02)));
  ASSERT_TRUE(bench_.Drive().InjectFault(sim::Fault::Check(kPreventAllow, 0x05, 0x24, 0x00)));
  EXPECT_EQ(RunDownload(parameter_, 0), kWorkerSucceeded);
  EXPECT_EQ(Pages().size(), 9u);
  EXPECT_EQ(sleeper_.Total(), 127500u);
  EXPECT_STREQ(bench_.Drive().Revision(), "1A14");
}

// Each failing page ends the run at once: nothing after it is sent, and the
// waits stop where the run stopped.
TEST_F(Worker, AFailingPageStopsTheDownload) {
  const struct {
    const char* name;
    std::uint8_t function;
    std::uint8_t argument;
    std::vector<Page> pages;
    // Sum of the waits before the failure: 2000 + 60000 + 60000 = 122000 at prepare 1, + 3000 =
    // 125000 at prepare 2, + 500 = 125500 at the blocks. A failing finish page also gives 125500,
    // because the closing 2000 is not reached.
    std::uint64_t slept;
  } cases[] = {
      {"prepare 1", 0xF0, 0x00, {kPrepare1}, 122000},
      {"prepare 2", 0xF0, 0xFF, {kPrepare1, kPrepare2}, 125000},
      {"block 3", 0xC0, 0x03, {kPrepare1, kPrepare2, Block(1), Block(2), Block(3)}, 125500},
      {"finish",
       0xC0,
       0x00,
       {kPrepare1, kPrepare2, Block(1), Block(2), Block(3), Block(4), Block(5), Block(6), kFinish},
       125500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveBench bench(DriveWith("1A12"));
    sim::RecordingSleeper sleeper;
    // The initialisers go by the field order of WorkerParameter; the 0 is the entry.
    WorkerParameter parameter{bench.Listed(0), 0, &bench.Bus(), &CarriedPackage(), &sleeper};
    ASSERT_TRUE(bench.Drive().InjectFault(
        sim::Fault::Check(kSendDiagnostic, 0x05, 0x26, 0x00).OnPage(c.function, c.argument)));
    EXPECT_EQ(RunDownload(parameter, 0), kWorkerFailed);
    std::vector<Page> pages;
    // Pages() reads the fixture's bench_, so the log of this local bench is filtered here.
    for (std::uint32_t i = 0; i < bench.Drive().LogSize(); ++i) {
      const sim::LogEntry& e = bench.Drive().LogAt(i);
      if (e.cdb[0] == kSendDiagnostic) {
        pages.push_back(Page{e.dataLength, e.pageFunction, e.pageArgument, e.pageLength});
      }
    }
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(sleeper.Total(), c.slept);
    // This holds for the finish case too, where all six blocks had already been accepted.
    EXPECT_STREQ(bench.Drive().Revision(), "1A12");
  }
}

class TwoDrives : public Worker {
 protected:
  TwoDrives() : Worker(2) {}
};

TEST_F(TwoDrives, TheDriveOfItsInputIsTheOneUpdated) {
  FWU_REQUIRE_PLACEHOLDER();
  ASSERT_EQ(bench_.Scanned(), 2);
  parameter_.drive = bench_.Listed(1);
  bench_.Bus().SelectDevice(bench_.Listed(0));  // the worker selects for itself
  EXPECT_EQ(RunDownload(parameter_, 0), kWorkerSucceeded);
  // The empty log shows that even the eject went to the other drive, and that selecting a device
  // logs no command.
  EXPECT_EQ(bench_.Drive(0).LogSize(), 0u);
  EXPECT_EQ(Pages(1).size(), 9u);
  EXPECT_STREQ(bench_.Drive(1).Revision(), "1A14");
  EXPECT_STREQ(bench_.Drive(0).Revision(), "1A12");
}

// As the main window runs it: the window's own parameter with the entry in
// it, a thread created suspended, a duplicate handle, resume, and the exit
// code polled until it is no longer 259.
class WorkerThread : public Worker {
 protected:
  std::uint32_t RunOnThread(int entry = 0) {
    parameter_.entry = entry;
    ThreadHandle thread = threads_.CreateSuspended(DownloadWorkerEntry, &parameter_);
    // The checks in this function are EXPECT because gtest's ASSERT macros return without a value,
    // which a function returning the exit code cannot do.
    EXPECT_NE(thread, ThreadHandle::Null);
    ThreadHandle duplicate = ThreadHandle::Null;
    EXPECT_TRUE(threads_.Duplicate(thread, &duplicate));

    // Suspended: it has not begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::uint32_t code = 0;
    EXPECT_TRUE(threads_.GetExitCode(duplicate, &code));
    EXPECT_EQ(code, kStillActive);
    EXPECT_EQ(bench_.Drive().LogSize(), 0u);

    // Resume gives the suspend count from before the call, which is 1 for a thread created
    // suspended.
    EXPECT_EQ(threads_.Resume(thread), 1u);
    // The first handle goes while the thread may still be running; from here the duplicate alone
    // must keep the exit code readable.
    EXPECT_TRUE(threads_.Close(thread));
    // With a worker that does not end, the loop gives up after 30 seconds and returns 259, which
    // fails the caller's comparison instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_TRUE(threads_.GetExitCode(duplicate, &code));
    } while (code == kStillActive && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(threads_.Close(duplicate));
    return code;
  }

  // A member of the derived fixture, so it is destroyed before the bench, sleeper and parameter
  // that the thread uses.
  sim::HostThreadApi threads_;
};

TEST_F(WorkerThread, ExitCodeZeroAfterASuccessfulDownload) {
  FWU_REQUIRE_PLACEHOLDER();
  EXPECT_EQ(RunOnThread(), kWorkerSucceeded);
  EXPECT_STREQ(bench_.Drive().Revision(), "1A14");
  EXPECT_EQ(sleeper_.Total(), 127500u);
}

TEST_F(WorkerThread, ExitCodeOneWhenADownloadPageFails) {
  ASSERT_TRUE(bench_.Drive().InjectFault(
      sim::Fault::Check(kSendDiagnostic, 0x05, 0x26, 0x00).OnPage(0xC0, 0x03)));
  EXPECT_EQ(RunOnThread(), kWorkerFailed);
  EXPECT_STREQ(bench_.Drive().Revision(), "1A12");
}

TEST_F(WorkerThread, TheEntryOfItsInputIsTheOneSent) {
  // The package has no second entry: the worker refuses it untouched.
  ASSERT_FALSE(CarriedPackage().HasEntry(1));
  // The entry reaches the worker only through parameter_.entry, so a refusal with an empty log
  // shows that the 1 was read from there.
  EXPECT_EQ(RunOnThread(1), kWorkerFailed);
  EXPECT_EQ(bench_.Drive().LogSize(), 0u);
  EXPECT_STREQ(bench_.Drive().Revision(), "1A12");
}

TEST(DownloadWorkerEntry, WithoutAParameterFailsAtOnce) {
  EXPECT_EQ(DownloadWorkerEntry(nullptr), kWorkerFailed);
  WorkerParameter empty;
  EXPECT_EQ(DownloadWorkerEntry(&empty), kWorkerFailed);
}

}  // namespace
}  // namespace fwu
