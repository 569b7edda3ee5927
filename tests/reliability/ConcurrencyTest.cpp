// Two threads issuing a command on the same device at once, through each
// transport, round after round: the command that gets in first is held inside
// the layer (the pass-through system call, the ASPI execute request) until the
// other thread's command has returned, so the two always overlap. Exactly one
// may run; the other must be refused with FDh at once, without reaching the
// layer; never both, never neither, and the busy mark is clear afterwards.
//
// The pass-through threads each have a transport of their own: the device
// slots and their busy marks are process-wide. The ASPI threads share one
// transport. Then both transports are driven as the program drives them, one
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

#include "drive/AspiTransport.h"
#include "drive/CommandStatus.h"
#include "drive/PassThroughTransport.h"
#include "sim/FakeAspiApi.h"
#include "sim/FakePassThroughApi.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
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
  const int ran = (results[0] == status::kComplete) + (results[1] == status::kComplete);
  const int refused = (results[0] == status::kDeviceBusy) + (results[1] == status::kDeviceBusy);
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

RoundFigures PassThroughRounds() {
  RoundFigures figures;
  sim::VirtualDrive drive;
  sim::FakePassThroughApi api;
  api.AttachDrive('E', &drive);
  PassThroughTransport first(api, 1252);
  PassThroughTransport second(api, 1252);
  PassThroughTransport* transports[2] = {&first, &second};
  for (PassThroughTransport* t : transports) {
    EXPECT_EQ(t->ScanDevices(), 1);
    t->SelectDevice(0);
  }
  for (int round = 0; round < kRounds; ++round) {
    Overlap overlap;
    api.duringRequest = [&] { overlap.Hold(); };
    const std::size_t requestsBefore = api.Requests().size();
    std::uint8_t results[2] = {0, 0};
    TwoAtOnce(
        [&](int who) {
          std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
          return transports[who]->Send(TestUnitReady(cdb));
        },
        overlap, results);
    api.duringRequest = nullptr;
    Count(&figures, results, "pass-through round " + std::to_string(round));
    EXPECT_EQ(api.Requests().size() - requestsBefore, 1u) << "the refused command reached the system";
    EXPECT_EQ(overlap.Held(), 1);
    for (int who = 0; who < 2; ++who) {
      if (results[who] != status::kDeviceBusy) continue;
      EXPECT_EQ(transports[who]->LastErrorText(), "Inuse");
      std::uint8_t asc = 0xFF;
      std::uint8_t ascq = 0xFF;
      transports[who]->LastSense(&asc, &ascq);
      EXPECT_EQ(asc, 0);
      EXPECT_EQ(ascq, 0);
    }
    EXPECT_EQ(api.OpenHandles(), 0);
  }
  // The mark is clear again: a lone command runs.
  std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
  EXPECT_EQ(first.Send(TestUnitReady(cdb)), status::kComplete);
  return figures;
}

RoundFigures AspiRounds() {
  RoundFigures figures;
  sim::VirtualDrive drive;
  sim::ScriptedSystem system;
  system.version = sim::ScriptedSystem::Windows98();
  sim::FakeAspiApi api;
  api.Attach(0, 0, &drive);
  AspiTransport transport(api, system);
  EXPECT_EQ(transport.ScanDevices(), 1);
  transport.SelectDevice(0);
  for (int round = 0; round < kRounds; ++round) {
    Overlap overlap;
    // The held request is pending inside SendASPI32Command while the other
    // thread tries.
    api.duringExecute = [&] { overlap.Hold(); };
    const std::size_t executesBefore = api.executes.size();
    std::uint8_t results[2] = {0, 0};
    TwoAtOnce(
        [&](int) {
          std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
          return transport.Send(TestUnitReady(cdb));
        },
        overlap, results);
    api.duringExecute = nullptr;
    Count(&figures, results, "ASPI round " + std::to_string(round));
    EXPECT_EQ(api.executes.size() - executesBefore, 1u) << "the refused command reached the layer";
    EXPECT_EQ(overlap.Held(), 1);
    EXPECT_EQ(api.LiveAllocations(), 0u);
    EXPECT_EQ(api.OpenEvents(), 0u);
  }
  EXPECT_NE(transport.LastErrorText().find("This target is executing now."), std::string::npos);
  std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
  EXPECT_EQ(transport.Send(TestUnitReady(cdb)), status::kComplete);
  EXPECT_TRUE(api.violations.empty());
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
  std::uint8_t Send(Transport& transport, int who) {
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
  const int refused = (results[0] == status::kDeviceBusy) + (results[1] == status::kDeviceBusy);
  if (refused != 1) {
    ++figures->neither;
    ADD_FAILURE() << where << ": statuses " << int{results[0]} << " and " << int{results[1]};
    return;
  }
  ++figures->exactlyOne;
  const int ran = results[0] == status::kDeviceBusy ? 1 : 0;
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

RoundFigures PassThroughDataRounds() {
  RoundFigures figures;
  sim::VirtualDrive drive;
  sim::FakePassThroughApi api;
  api.AttachDrive('E', &drive);
  api.SetMaximumTransferLength('E', 65536);
  PassThroughTransport transport(api, 1252);
  EXPECT_EQ(transport.ScanDevices(), 1);
  transport.SelectDevice(0);
  DataCallers callers;
  for (int round = 0; round < kRounds; ++round) {
    callers.Fill();
    Overlap overlap;
    api.duringRequest = [&] { overlap.Hold(); };
    const std::size_t logBefore = drive.LogSize();
    std::uint8_t results[2] = {0, 0};
    TwoAtOnce([&](int who) { return callers.Send(transport, who); }, overlap, results);
    api.duringRequest = nullptr;
    CountDataRound(&figures, results, callers, drive, logBefore,
                   "pass-through data round " + std::to_string(round));
    EXPECT_EQ(api.OpenHandles(), 0);
  }
  return figures;
}

RoundFigures AspiDataRounds() {
  RoundFigures figures;
  sim::VirtualDrive drive;
  sim::ScriptedSystem system;
  system.version = sim::ScriptedSystem::Windows98();
  sim::FakeAspiApi api;
  api.Attach(0, 0, &drive);
  AspiTransport transport(api, system);
  EXPECT_EQ(transport.ScanDevices(), 1);
  transport.SelectDevice(0);
  DataCallers callers;
  for (int round = 0; round < kRounds; ++round) {
    callers.Fill();
    Overlap overlap;
    api.duringExecute = [&] { overlap.Hold(); };
    const std::size_t logBefore = drive.LogSize();
    std::uint8_t results[2] = {0, 0};
    TwoAtOnce([&](int who) { return callers.Send(transport, who); }, overlap, results);
    api.duringExecute = nullptr;
    CountDataRound(&figures, results, callers, drive, logBefore,
                   "ASPI data round " + std::to_string(round));
    EXPECT_EQ(api.LiveAllocations(), 0u);
  }
  EXPECT_TRUE(api.violations.empty());
  return figures;
}

TEST(Concurrency, TwoCommandsAtOnceOnOneDeviceRunExactlyOne) {
  RoundFigures passThrough = PassThroughRounds();
  RoundFigures aspi = AspiRounds();
  Add(&passThrough, PassThroughDataRounds());
  Add(&aspi, AspiDataRounds());
  const int rounds = passThrough.rounds + aspi.rounds;
  char line[200];
  std::snprintf(line, sizeof line,
                "concurrency: %d rounds (pass-through %d, ASPI %d), exactly one ran in %d, "
                "both in %d, neither in %d",
                rounds, passThrough.rounds, aspi.rounds, passThrough.exactlyOne + aspi.exactlyOne,
                passThrough.both + aspi.both, passThrough.neither + aspi.neither);
  Summarise("concurrency", line);
  EXPECT_EQ(passThrough.exactlyOne + aspi.exactlyOne, rounds);
}

}  // namespace
}  // namespace fwu::test
