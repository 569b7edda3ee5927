// Drive faults, table-driven: every command of the target search, of the
// drive check and package selection, and of the download fails in each way
// the virtual drive can fail (CHECK CONDITION with sense keys 2 to 6, BUSY,
// no answer at all, a short reply), through both transports. Each case must
// give the outcome the rules give for that command: the search skips the
// drive only when a read it depends on failed, a failed read never makes a
// drive a target or gives UpdateNeeded, the statuses the worker ignores do
// not stop the download, and any failed page ends it with nothing sent after
// it and the drive not flashed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "update/TargetSearch.h"
#include "drive/DriveBus.h"
#include "sim/DriveRig.h"
#include "sim/RecordingSleeper.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
#include "tests/reliability/Summary.h"
#include "update/DownloadWorker.h"
#include "update/DriveCheck.h"
#include "update/FirmwarePackage.h"

namespace fwu::test {
namespace {

constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kStartStop = 0x1B;
constexpr std::uint8_t kReceive = 0x1C;
constexpr std::uint8_t kSend = 0x1D;
constexpr std::uint8_t kPreventAllow = 0x1E;
constexpr std::uint8_t kRead10 = 0x28;

enum class Way { Key2, Key3, Key4, Key5, Key6, Busy, NoAnswer, Short };
constexpr Way kWays[] = {Way::Key2, Way::Key3, Way::Key4, Way::Key5,
                         Way::Key6, Way::Busy, Way::NoAnswer, Way::Short};

const char* WayName(Way way) {
  switch (way) {
    case Way::Key2: return "not ready 2/04/00";
    case Way::Key3: return "medium error 3/11/00";
    case Way::Key4: return "hardware error 4/44/00";
    case Way::Key5: return "illegal request 5/24/00";
    case Way::Key6: return "unit attention 6/29/00 on every attempt";
    case Way::Busy: return "busy";
    case Way::NoAnswer: return "no answer (time-out)";
    case Way::Short: return "short reply";
  }
  return "?";
}

// The step a fault is aimed at: the command and, for the vendor pages, the
// page; skip passes that many matching commands first.
struct Step {
  const char* name;
  std::uint8_t opcode;
  int pageFunction;  // -1: any
  int pageArgument;  // -1: any
  std::int32_t skip;
  std::uint32_t shortLength;  // what a short reply moves
};

sim::Fault FaultFor(const Step& step, Way way) {
  sim::Fault f;
  switch (way) {
    case Way::Key2: f = sim::Fault::Check(step.opcode, 0x02, 0x04, 0x00, sim::kFaultAlways); break;
    case Way::Key3: f = sim::Fault::Check(step.opcode, 0x03, 0x11, 0x00, sim::kFaultAlways); break;
    case Way::Key4: f = sim::Fault::Check(step.opcode, 0x04, 0x44, 0x00, sim::kFaultAlways); break;
    case Way::Key5: f = sim::Fault::Check(step.opcode, 0x05, 0x24, 0x00, sim::kFaultAlways); break;
    case Way::Key6: f = sim::Fault::UnitAttention(step.opcode, sim::kFaultAlways); break;
    case Way::Busy: f = sim::Fault::Of(sim::FaultKind::Busy, step.opcode, sim::kFaultAlways); break;
    case Way::NoAnswer:
      f = sim::Fault::Of(sim::FaultKind::Timeout, step.opcode, sim::kFaultAlways);
      break;
    case Way::Short:
      f = sim::Fault::Of(sim::FaultKind::ShortTransfer, step.opcode, sim::kFaultAlways);
      f.shortLength = step.shortLength;
      break;
  }
  if (step.pageFunction >= 0) f.OnFunction(static_cast<std::uint8_t>(step.pageFunction));
  if (step.pageArgument >= 0) {
    f.matchArgument = true;
    f.argument = static_cast<std::uint8_t>(step.pageArgument);
  }
  f.skip = step.skip;
  return f;
}

bool Fails(Way way) { return way != Way::Short; }

// One drive behind one transport, in a process of its own.
class Rig {
 public:
  explicit Rig(bool passThrough) : drives_(system_, 'E') {
    system_.version = passThrough ? sim::ScriptedSystem::WindowsXp() : sim::ScriptedSystem::Windows98();
    drives_.aspi.clockReadsPerSecond = 1;  // a drive that never answers times out at once
    drives_.Attach(drive);
    bus = &drives_.Bus();
  }

  // The drive listed and settled, as the window finds it after the search.
  void ScanAndSettle() {
    const DriveList drives = bus->ScanDevices();
    ASSERT_EQ(drives.size(), 1u);
    listed = drives[0];
    bus->SelectDevice(listed);
    drive.SetPendingAttentions(0);
  }

  // Whether the fault decided at least one command.
  bool Fired() const {
    for (std::uint32_t i = 0; i < drive.LogSize(); ++i) {
      if (drive.LogAt(i).faulted) return true;
    }
    return false;
  }

  sim::VirtualDrive drive;
  DriveBus* bus = nullptr;
  DriveDescription listed;  // the drive the scan found
  sim::RecordingSleeper sleeper;

 private:
  sim::ScriptedSystem system_;
  sim::DriveRig drives_;
};

struct Figures {
  int cases = 0;
  int wrong = 0;
  int updateNeededFromFailedRead = 0;
};

void Expect(Figures* figures, bool ok, const std::string& what) {
  if (!ok) {
    ++figures->wrong;
    ADD_FAILURE() << what;
  }
}

// The search: the drive (1A12, needs the update) is a target unless the
// fault took away a read that the classification needs.
void SearchTable(bool passThrough, Figures* figures) {
  struct Case {
    Step step;
    bool aspiOnly;
    // Whether the drive still is the target: when the command failed, and
    // when its reply was short.
    bool targetWhenFailed;
    bool targetWhenShort;
  };
  const Case cases[] = {
      {{"scan TEST UNIT READY", kTestUnitReady, -1, -1, 0, 0}, true, true, true},
      {{"scan INQUIRY", kInquiry, -1, -1, 0, 16}, false, false, false},
      {{"settling READ(10)", kRead10, -1, -1, 0, 0}, false, true, true},
      {{"check INQUIRY", kInquiry, -1, -1, 1, 32}, false, false, false},
      {{"identity query", kSend, 0x40, -1, 0, 4}, false, false, false},
      {{"identity reply", kReceive, -1, -1, 0, 6}, false, false, false},
  };
  for (const Case& c : cases) {
    if (c.aspiOnly && passThrough) continue;
    for (Way way : kWays) {
      SCOPED_TRACE(std::string("search, ") + c.step.name + ", " + WayName(way));
      ++figures->cases;
      Rig rig(passThrough);
      ASSERT_TRUE(rig.drive.InjectFault(FaultFor(c.step, way)));
      std::uint8_t buffer[kSearchBufferSize] = {};
      const TargetSearchResult result = SearchTarget(*rig.bus, CarriedPackage(), buffer);
      Expect(figures, rig.Fired(), "the fault never fired");
      // A settling read that keeps reporting power-on attentions makes the
      // drive one that never settles: it is skipped.
      bool expected = Fails(way) ? c.targetWhenFailed : c.targetWhenShort;
      if (c.step.opcode == kRead10 && way == Way::Key6) expected = false;
      Expect(figures, result.targetFound == expected,
             std::string("target ") + (result.targetFound ? "found" : "not found"));
      if (result.targetFound && Fails(way) && !c.targetWhenFailed) {
        ++figures->updateNeededFromFailedRead;
      }
      Expect(figures, !result.currentDriveSeen, "a drive that needs the update seen as current");
    }
  }
}

// The window's check of the selected drive and the package selection at
// Start Update, on a drive that needs the update.
void CheckTable(bool passThrough, Figures* figures) {
  const Step steps[] = {
      {"INQUIRY", kInquiry, -1, -1, 0, 32},
      {"identity query", kSend, 0x40, -1, 0, 4},
      {"identity reply", kReceive, -1, -1, 0, 6},
  };
  for (const Step& step : steps) {
    for (Way way : kWays) {
      SCOPED_TRACE(std::string("check, ") + step.name + ", " + WayName(way));
      figures->cases += 2;
      {
        Rig rig(passThrough);
        rig.ScanAndSettle();
        ASSERT_TRUE(rig.drive.InjectFault(FaultFor(step, way)));
        std::uint8_t buffer[256] = {};
        const DriveVerdict verdict = CheckDrive(*rig.bus, CarriedPackage(), buffer, nullptr);
        Expect(figures, rig.Fired(), "the fault never fired");
        Expect(figures, verdict == DriveVerdict::NotSupported,
               std::string("verdict ") + VerdictText(verdict, false));
        if (verdict == DriveVerdict::UpdateNeeded && Fails(way)) ++figures->updateNeededFromFailedRead;
      }
      {
        Rig rig(passThrough);
        rig.ScanAndSettle();
        ASSERT_TRUE(rig.drive.InjectFault(FaultFor(step, way)));
        std::uint8_t buffer[256] = {};
        int index = -7;
        std::string failureText;
        const SelectOutcome outcome =
            SelectPackage(*rig.bus, CarriedPackage(), buffer, &index, &failureText);
        // The selection does not look at the INQUIRY data, and a reply cut
        // before the tag reads as an empty tag that no entry carries.
        SelectOutcome expected = SelectOutcome::CommandFailed;
        if (!Fails(way)) expected = step.opcode == kReceive ? SelectOutcome::NoEntry
                                    : step.opcode == kInquiry ? SelectOutcome::Selected
                                                              : SelectOutcome::CommandFailed;
        Expect(figures, outcome == expected,
               "selection outcome " + std::to_string(static_cast<int>(outcome)));
        if (outcome == SelectOutcome::Selected) {
          Expect(figures, index == 0, "package index " + std::to_string(index));
        }
      }
    }
  }
}

// The download of the carried package.
void DownloadTable(bool passThrough, Figures* figures) {
  struct Case {
    Step step;
    bool ignored;  // the worker does not look at this command's status
  };
  std::vector<Case> cases = {
      {{"allow medium removal", kPreventAllow, -1, -1, 0, 0}, true},
      {{"eject", kStartStop, -1, -1, 0, 0}, true},
      {{"prepare 1", kSend, 0xF0, 0x00, 0, 4}, false},
      {{"prepare 2", kSend, 0xF0, 0xFF, 0, 4}, false},
      {{"finish", kSend, 0xC0, 0x00, 0, 4}, false},
  };
  static const char* const kBlockNames[] = {"block 1", "block 2", "block 3",
                                            "block 4", "block 5", "block 6"};
  for (int n = 1; n <= CarriedPackage().BlockCount(0) && n <= 6; ++n) {
    cases.push_back({{kBlockNames[n - 1], kSend, 0xC0, n, 0, 0x4000}, false});
  }
  for (const Case& c : cases) {
    for (Way way : kWays) {
      SCOPED_TRACE(std::string("download, ") + c.step.name + ", " + WayName(way));
      ++figures->cases;
      Rig rig(passThrough);
      rig.ScanAndSettle();
      ASSERT_TRUE(rig.drive.InjectFault(FaultFor(c.step, way)));
      rig.drive.ClearLog();
      WorkerParameter parameter;
      parameter.drive = rig.listed;
      parameter.bus = rig.bus;
      parameter.package = &CarriedPackage();
      parameter.sleeper = &rig.sleeper;
      const std::uint32_t result = RunDownload(parameter, 0);
      Expect(figures, rig.Fired(), "the fault never fired");
      // A short control command moves no data anyway; a short page is a page
      // the drive did not receive whole.
      const bool succeeds = c.ignored;
      Expect(figures, result == (succeeds ? kWorkerSucceeded : kWorkerFailed),
             "worker result " + std::to_string(result));
      Expect(figures, rig.drive.FlashCount() == (succeeds ? 1u : 0u),
             "flashed " + std::to_string(rig.drive.FlashCount()) + " times");
      if (!succeeds) {
        // Nothing reaches the drive after the page that failed.
        std::uint32_t last = 0;
        for (std::uint32_t i = 0; i < rig.drive.LogSize(); ++i) {
          if (rig.drive.LogAt(i).faulted) last = i;
        }
        Expect(figures, last + 1 == rig.drive.LogSize(),
               std::to_string(rig.drive.LogSize() - last - 1) + " commands after the failed page");
      }
    }
  }
}

TEST(DriveFaults, EveryCommandFailingEveryWayGivesItsOutcome) {
  Figures figures;
  for (bool passThrough : {false, true}) {
    SCOPED_TRACE(passThrough ? "pass-through" : "ASPI");
    SearchTable(passThrough, &figures);
    CheckTable(passThrough, &figures);
    DownloadTable(passThrough, &figures);
  }
  EXPECT_EQ(figures.updateNeededFromFailedRead, 0);
  char line[200];
  std::snprintf(line, sizeof line,
                "drive faults: %d cases, %d wrong outcomes, %d UpdateNeeded from a failed read",
                figures.cases, figures.wrong, figures.updateNeededFromFailedRead);
  Summarise("drive_faults", line);
}

}  // namespace
}  // namespace fwu::test
