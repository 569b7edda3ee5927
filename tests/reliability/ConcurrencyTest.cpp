// Two threads issuing a command on the same device at once, through each
// transport, round after round: the command that gets in first is held inside
// the layer (the pass-through system call, the ASPI execute request) until the
// other thread's command has returned, so the two always overlap. Exactly one
// may run; the other must be refused with FDh at once, without reaching the
// layer; never both, never neither, and the busy mark is clear afterwards.
//
// The pass-through threads each have a transport of their own: the device
// slots and their busy marks are process-wide, while the label, sense and
// error text of a transport belong to one caller at a time. The ASPI threads
// share one transport and send raw CDBs, which set no label, so that the only
// state they share in flight is the busy mark under test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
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

namespace fwu::reliability {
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

TEST(Concurrency, TwoCommandsAtOnceOnOneDeviceRunExactlyOne) {
  const RoundFigures passThrough = PassThroughRounds();
  const RoundFigures aspi = AspiRounds();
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
}  // namespace fwu::reliability
