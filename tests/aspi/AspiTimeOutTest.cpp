// How long the ASPI transport waits, read off its own clock: the calendar
// seconds of time(), the only clock it reads. The in-process layer records
// every reading and every poll, pump and abort in order, so each wait is
// pinned by its value: still waiting after the reading one second before its
// limit, ended by the reading of the limit. Its own three time-outs in one
// table, then the caller's time-out and the default.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drive/CommandStatus.h"
#include "tests/aspi/AspiFixture.h"

namespace fwu::test {
namespace {

using sim::ClockStep;

// One wait as the transport's readings show it.
struct Wait {
  std::int64_t start = -1;       // the first reading after the wait began
  std::int64_t lastWaited = -1;  // the reading the last poll or pump came after
  std::int64_t end = -1;         // the last reading of the wait
  bool endedByReading = false;   // no poll or pump came after the last reading
  bool throughout = true;        // one came after every reading between the first and the last
};

// The wait that follows the first step of kind begin (with that value, unless
// value is -1): the readings and the steps of kind waiting that come after
// it, up to the first step of any other kind.
Wait WaitAfter(const std::vector<ClockStep>& trace, ClockStep::Kind begin, std::int64_t value,
               ClockStep::Kind waiting) {
  std::size_t i = 0;
  while (i < trace.size() &&
         !(trace[i].kind == begin && (value < 0 || trace[i].value == value))) {
    ++i;
  }
  std::vector<std::int64_t> readings;
  std::vector<bool> waitedAfter;
  for (++i; i < trace.size(); ++i) {
    if (trace[i].kind == ClockStep::Reading) {
      readings.push_back(trace[i].value);
      waitedAfter.push_back(false);
    } else if (trace[i].kind == waiting && !readings.empty()) {
      waitedAfter.back() = true;
    } else {
      break;
    }
  }
  Wait wait;
  if (readings.empty()) return wait;
  wait.start = readings.front();
  wait.end = readings.back();
  wait.endedByReading = !waitedAfter.back();
  for (std::size_t r = 0; r < readings.size(); ++r) {
    if (waitedAfter[r]) wait.lastWaited = readings[r];
    if (r > 0 && r + 1 < readings.size() && !waitedAfter[r]) wait.throughout = false;
  }
  return wait;
}

// seconds after the first reading the wait still went on, and the next
// second ended it.
void ExpectWaited(const Wait& wait, int seconds) {
  ASSERT_GE(wait.start, 0) << "no clock reading after the wait began";
  EXPECT_EQ(wait.lastWaited - wait.start, seconds - 1) << "still waiting a second before the limit";
  EXPECT_EQ(wait.end - wait.start, seconds) << "ended at the limit";
  EXPECT_TRUE(wait.endedByReading) << "ended by the clock, not by the layer";
  EXPECT_TRUE(wait.throughout) << "polled or pumped after every reading";
}

class OwnTimeOutTest;

struct OwnTimeOut {
  const char* name;
  int seconds;  // the time-out, as the transport should keep it
  void (OwnTimeOutTest::*run)();
  ClockStep::Kind begin;
  std::int64_t beginValue;
  ClockStep::Kind waiting;
};

class OwnTimeOutTest : public AspiFixture, public ::testing::WithParamInterface<OwnTimeOut> {
 public:
  // The drive never answers the probe's INQUIRY; the abort is honoured.
  void ProbeInquiryThatNeverEnds() {
    aspi.abortAnswer = sim::AspiAbortAnswer::Honoured;
    ASSERT_TRUE(drive->InjectFault(sim::Fault::Of(sim::FaultKind::Timeout, 0x12)));
    Start();
    aspi.traceClock = true;
    EXPECT_TRUE(bus->ScanDevices().empty());
    ASSERT_EQ(aspi.aborts.size(), 1u);
  }
  // A request held past its time-out whose abort the layer ignores.
  void AbortTheLayerIgnores() {
    StartSelected();
    aspi.completion = sim::AspiCompletion::Held;
    aspi.abortAnswer = sim::AspiAbortAnswer::Ignored;
    aspi.traceClock = true;
    std::uint8_t reply[16] = {};
    std::uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 0x10, 0, 0, 1, 0};
    EXPECT_EQ(bus->ExecuteCdb10(cdb, 4, reply, sizeof reply).status, status::kStillRunning);
    EXPECT_EQ(aspi.aborts.size(), 1u);
  }
  // The second host adapter never finishes its inquiry: the walk ends there,
  // with the drive on the first adapter listed.
  void AdapterInquiryThatNeverEnds() {
    aspi.adapters.resize(2);
    aspi.adapters[1].pendingPumps = -1;
    aspi.clockReadsPerSecond = 3;
    aspi.Attach(1, 0, &behind_);
    Start();
    aspi.traceClock = true;
    EXPECT_EQ(bus->ScanDevices().size(), 1u);
    EXPECT_EQ(aspi.hostAdapterInquiries, (std::vector<std::uint8_t>{0, 1}));
    for (const sim::ExecRecord& r : aspi.executes) EXPECT_EQ(r.block.SRB_HaId, 0);
  }

 private:
  sim::VirtualDrive behind_ = MakeDrive();
};

TEST_P(OwnTimeOutTest, WaitsExactlyItsSeconds) {
  const OwnTimeOut& c = GetParam();
  (this->*c.run)();
  ExpectWaited(WaitAfter(aspi.clockTrace, c.begin, c.beginValue, c.waiting), c.seconds);
}

const OwnTimeOut kOwnTimeOuts[] = {
    {"ProbeInquiry", 10, &OwnTimeOutTest::ProbeInquiryThatNeverEnds, ClockStep::Submission, 0x12,
     ClockStep::Poll},
    {"AbortWait", 2, &OwnTimeOutTest::AbortTheLayerIgnores, ClockStep::Abort, -1, ClockStep::Poll},
    {"HostAdapterInquiry", 10, &OwnTimeOutTest::AdapterInquiryThatNeverEnds,
     ClockStep::AdapterInquiry, 1, ClockStep::Pump},
};

INSTANTIATE_TEST_SUITE_P(Transport, OwnTimeOutTest, ::testing::ValuesIn(kOwnTimeOuts),
                         [](const ::testing::TestParamInfo<OwnTimeOut>& info) {
                           return std::string(info.param.name);
                         });

// A request the layer never finishes, aborted with success at its time-out.
class CallerTimeOutTest : public AspiFixture {
 protected:
  void SetUp() override {
    StartSelected();
    aspi.completion = sim::AspiCompletion::Held;
    aspi.abortAnswer = sim::AspiAbortAnswer::Honoured;
  }
};

TEST_F(CallerTimeOutTest, EndsAfterTheTimeOutInWholeCalendarSeconds) {
  std::uint8_t reply[0x800] = {};
  for (int seconds : {1, 5, 30}) {
    SCOPED_TRACE(seconds);
    aspi.clockTrace.clear();
    aspi.traceClock = true;
    std::uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 0x10, 0, 0, 1, 0};
    EXPECT_EQ(bus->ExecuteCdb10(cdb, seconds, reply, sizeof reply).status, status::kStillRunning);
    ExpectWaited(WaitAfter(aspi.clockTrace, ClockStep::Submission, 0x28, ClockStep::Poll), seconds);
  }
}

TEST_F(CallerTimeOutTest, DefaultAndCallerTimeouts) {
  // One second a reading keeps the hour's trace short.
  aspi.clockReadsPerSecond = 1;
  struct Case {
    int given;
    int waited;
  };
  for (const Case& c : {Case{0, 3600}, Case{7, 7}}) {
    SCOPED_TRACE(c.given);
    aspi.clockTrace.clear();
    aspi.traceClock = true;
    std::uint8_t cdb[6] = {0x00};
    EXPECT_EQ(bus->ExecuteCdb6(cdb, c.given).status, status::kStillRunning);
    ExpectWaited(WaitAfter(aspi.clockTrace, ClockStep::Submission, 0x00, ClockStep::Poll),
                 c.waited);
  }
  EXPECT_EQ(transport->DefaultTimeout(), 3600);
}

}  // namespace
}  // namespace fwu::test
