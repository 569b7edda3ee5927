// Two threads issuing a command on the same device at once, through each
// transport, round after round: the command that gets in first is held inside
// the layer (the pass-through system call, the ASPI execute request) until the
// other thread's command has returned, so the two always overlap. Exactly one
// may run; the other must be refused with FDh at once, without reaching the
// layer; never both, never neither, and the busy mark is clear afterwards.
// One run per transport of the Windows program (tests/drive/TransportRigs.h);
// the console program sends from one thread only.
//
// The pass-through threads each have a transport of their own: the device
// slots and their busy marks are process-wide. The ASPI threads share one
// transport. Then each transport is driven as the program drives it, one
// transport object for both threads, with data-bearing commands: a SEND
// DIAGNOSTIC of 8008h bytes against an INQUIRY into a 256-byte buffer. The
// refused caller must leave the command in flight as it was: its page reaches
// the drive whole, and no byte is written outside either caller's buffer (the
// sanitizer build sees a write beyond the 256 bytes).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "drive/CommandStatus.h"
#include "drive/Transport.h"
#include "sim/VirtualDrive.h"
#include "tests/drive/TransportRigs.h"
#include "tests/reliability/Summary.h"

namespace fwu::test {
namespace {

constexpr int kRounds = 200;
constexpr auto kHoldLimit = std::chrono::seconds(2);

// Holds the command that got in until the other one has returned.
class Overlap {
 public:
  void Hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++held_;
    changed_.wait_for(lock, kHoldLimit, [&] { return returned_ > 0; });
  }
  void Returned() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++returned_;
    }
    changed_.notify_all();
  }
  int Held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  int returned_ = 0;
};

struct RoundFigures {
  int rounds = 0;
  int exactlyOne = 0;
  int both = 0;
  int neither = 0;
};

// Runs send on two threads released together; returns both statuses.
void TwoAtOnce(const std::function<std::uint8_t(int)>& send, Overlap& overlap,
               std::uint8_t results[2]) {
  std::atomic<int> ready{0};
  auto body = [&](int who) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    results[who] = send(who);
    overlap.Returned();
  };
  std::thread a(body, 0);
  std::thread b(body, 1);
  a.join();
  b.join();
}

void Count(RoundFigures* figures, const std::uint8_t results[2], const std::string& where) {
  ++figures->rounds;
  const int ran = (results[0] == status::kSucceeded) + (results[1] == status::kSucceeded);
  const int refused = (results[0] == status::kDriveInUse) + (results[1] == status::kDriveInUse);
  if (ran == 1 && refused == 1) {
    ++figures->exactlyOne;
  } else if (ran == 2) {
    ++figures->both;
    ADD_FAILURE() << where << ": both commands ran";
  } else {
    ++figures->neither;
    ADD_FAILURE() << where << ": statuses " << int{results[0]} << " and " << int{results[1]};
  }
}

CommandRequest TestUnitReady(std::uint8_t* cdb) {
  CommandRequest request;
  request.cdb = cdb;
  request.cdbLength = 6;
  request.timeoutSeconds = 30;
  return request;
}

// What a caller's outcome said, read while the other command was still
// held: its text and sense.
struct CallerView {
  std::string text;
  std::uint8_t asc = 0xFF;
  std::uint8_t ascq = 0xFF;
};

void Look(const CommandOutcome& outcome, CallerView* view) {
  view->text = outcome.errorText;
  view->asc = outcome.Asc();
  view->ascq = outcome.Ascq();
}

RoundFigures CommandRounds(test::InFlightRig& rig, const std::string& name) {
  RoundFigures figures;
  Transport* callers[2] = {&rig.Carrier(), &rig.SecondCaller()};
  for (int round = 0; round < kRounds; ++round) {
    const std::string where = name + " round " + std::to_string(round);
    Overlap overlap;
    // The command that gets in is held inside the seam (the pass-through
    // system call, SendASPI32Command) while the other thread tries.
    rig.DuringNextRequest([&] { overlap.Hold(); });
    const std::size_t reachedBefore = rig.Reached();
    std::uint8_t results[2] = {0, 0};
    CallerView views[2];
    TwoAtOnce(
        [&](int who) {
          std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
          const CommandOutcome outcome = callers[who]->Send(TestUnitReady(cdb));
          Look(outcome, &views[who]);
          return outcome.status;
        },
        overlap, results);
    rig.DuringNextRequest(nullptr);
    Count(&figures, results, where);
    EXPECT_EQ(rig.Reached() - reachedBefore, 1u)
        << where << ": the refused command reached the seam";
    EXPECT_EQ(overlap.Held(), 1) << where;
    for (int who = 0; who < 2; ++who) {
      if (results[who] != status::kDriveInUse) continue;
      EXPECT_EQ(views[who].text, rig.BusyText()) << where;
      EXPECT_EQ(views[who].asc, 0) << where;
      EXPECT_EQ(views[who].ascq, 0) << where;
    }
    rig.ExpectSeamClean(where);
  }
  // The mark is clear again: a lone command runs.
  std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
  EXPECT_EQ(rig.Carrier().Send(TestUnitReady(cdb)).status, status::kSucceeded) << name;
  return figures;
}

void Add(RoundFigures* to, const RoundFigures& more) {
  to->rounds += more.rounds;
  to->exactlyOne += more.exactlyOne;
  to->both += more.both;
  to->neither += more.neither;
}

// Two callers of one transport object: caller 0 sends a block page, caller 1
// reads INQUIRY data into exactly 256 bytes of its own.
struct DataCallers {
  static constexpr std::uint32_t kPageBytes = 0x8008;
  static constexpr std::uint32_t kInquiryBytes = 256;
  std::unique_ptr<std::uint8_t[]> page{new std::uint8_t[kPageBytes]};
  std::unique_ptr<std::uint8_t[]> inquiry{new std::uint8_t[kInquiryBytes]};

  void Fill() {
    for (std::uint32_t i = 0; i < kPageBytes; ++i) page[i] = static_cast<std::uint8_t>(i * 13 + 7);
    page[0] = 0x88;
    std::memset(inquiry.get(), 0xA5, kInquiryBytes);
  }
  CommandOutcome Send(Transport& transport, int who) {
    if (who == 0) {
      std::uint8_t cdb[6] = {0x1D, 0, 0, 0x80, 0x08, 0};
      return transport.Send(Request(cdb, page.get(), kPageBytes, CdbDirection::Out));
    }
    std::uint8_t cdb[6] = {0x12, 0, 0, 0, 0xFF, 0};
    return transport.Send(Request(cdb, inquiry.get(), kInquiryBytes, CdbDirection::In));
  }
  static CommandRequest Request(std::uint8_t* cdb, std::uint8_t* data, std::uint32_t length,
                                CdbDirection direction) {
    CommandRequest request;
    request.cdb = cdb;
    request.cdbLength = 6;
    request.timeoutSeconds = 30;
    request.data = data;
    request.dataLength = length;
    request.direction = direction;
    return request;
  }
  // What a refused caller finds in its buffer: exactly what it put there.
  bool Untouched(int who) const {
    if (who == 1) {
      for (std::uint32_t i = 0; i < kInquiryBytes; ++i) {
        if (inquiry[i] != 0xA5) return false;
      }
      return true;
    }
    for (std::uint32_t i = 1; i < kPageBytes; ++i) {
      if (page[i] != static_cast<std::uint8_t>(i * 13 + 7)) return false;
    }
    return page[0] == 0x88;
  }
};

// One round's verdict for the data callers: one ran, one was refused with
// FDh and found its buffer as it left it, and the command that ran reached
// the drive with its own length.
void CountDataRound(RoundFigures* figures, const std::uint8_t results[2], const DataCallers& callers,
                    const sim::VirtualDrive& drive, std::size_t logBefore, const std::string& where) {
  ++figures->rounds;
  const int refused = (results[0] == status::kDriveInUse) + (results[1] == status::kDriveInUse);
  if (refused != 1) {
    ++figures->neither;
    ADD_FAILURE() << where << ": statuses " << int{results[0]} << " and " << int{results[1]};
    return;
  }
  ++figures->exactlyOne;
  const int ran = results[0] == status::kDriveInUse ? 1 : 0;
  EXPECT_TRUE(callers.Untouched(1 - ran)) << where << ": the refused caller's buffer changed";
  ASSERT_EQ(drive.LogSize(), logBefore + 1) << where;
  const sim::LogEntry& entry = drive.LogAt(drive.LogSize() - 1);
  EXPECT_EQ(entry.cdb[0], ran == 0 ? 0x1D : 0x12) << where;
  EXPECT_EQ(entry.dataLength, ran == 0 ? DataCallers::kPageBytes : DataCallers::kInquiryBytes)
      << where;
  if (ran == 1) {
    EXPECT_EQ(std::memcmp(callers.inquiry.get() + 8, "VANTRIX ", 8), 0) << where;
  } else {
    EXPECT_TRUE(entry.hasPage) << where;
    EXPECT_EQ(entry.pageCode, 0x88) << where;
  }
}

// Both callers on the one transport object, as the program drives it.
RoundFigures DataRounds(test::InFlightRig& rig, const std::string& name) {
  RoundFigures figures;
  Transport& transport = rig.Carrier();
  DataCallers callers;
  for (int round = 0; round < kRounds; ++round) {
    const std::string where = name + " data round " + std::to_string(round);
    callers.Fill();
    Overlap overlap;
    rig.DuringNextRequest([&] { overlap.Hold(); });
    const std::size_t logBefore = rig.Drive().LogSize();
    std::uint8_t results[2] = {0, 0};
    std::string texts[2];
    TwoAtOnce(
        [&](int who) {
          const CommandOutcome outcome = callers.Send(transport, who);
          texts[who] = outcome.errorText;
          return outcome.status;
        },
        overlap, results);
    rig.DuringNextRequest(nullptr);
    CountDataRound(&figures, results, callers, rig.Drive(), logBefore, where);
    for (int who = 0; who < 2; ++who) {
      if (results[who] != status::kDriveInUse) continue;
      EXPECT_EQ(texts[who], rig.BusyText()) << where;
    }
    rig.ExpectSeamClean(where);
  }
  return figures;
}

struct RigCase {
  const char* name;
  std::function<std::unique_ptr<test::InFlightRig>()> make;
};

TEST(Concurrency, TwoCommandsAtOnceOnOneDeviceRunExactlyOne) {
  const RigCase rigs[] = {
      {"pass-through", [] { return std::unique_ptr<test::InFlightRig>(new test::PassThroughRig); }},
      {"ASPI", [] { return std::unique_ptr<test::InFlightRig>(new test::AspiRig); }},
  };
  RoundFigures all;
  std::string perTransport;
  for (const RigCase& c : rigs) {
    SCOPED_TRACE(c.name);
    RoundFigures figures;
    {
      std::unique_ptr<test::InFlightRig> rig = c.make();
      Add(&figures, CommandRounds(*rig, c.name));
    }
    {
      std::unique_ptr<test::InFlightRig> rig = c.make();
      Add(&figures, DataRounds(*rig, c.name));
    }
    Add(&all, figures);
    perTransport += (perTransport.empty() ? "" : ", ") + std::string(c.name) + " " +
                    std::to_string(figures.rounds);
  }
  char line[200];
  std::snprintf(line, sizeof line,
                "concurrency: %d rounds (%s), exactly one ran in %d, both in %d, neither in %d",
                all.rounds, perTransport.c_str(), all.exactlyOne, all.both, all.neither);
  Summarise("concurrency", line);
  EXPECT_EQ(all.exactlyOne, all.rounds);
}

}  // namespace
}  // namespace fwu::test
