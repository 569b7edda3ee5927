// The shared send loop: LUN merge in the caller's CDB and the bounded retry
// while the drive reports UNIT ATTENTION.
#include "drive/UnitAttentionRetry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fwu {
namespace {

// Runs the send loop against a lambda that stands in for the drive. In the retry test each call
// plays the next scripted attempt, putting its sense byte into the buffer the loop inspects and
// returning its status. The logical unit test succeeds at once and looks at the CDB instead.
struct Attempt {
  std::uint8_t status;
  std::uint8_t senseByte2;
};

struct RetryCase {
  const char* name;
  std::vector<Attempt> script;  // the last entry repeats
  int expectedAttempts;
  std::uint8_t expectedStatus;
};

TEST(UnitAttentionRetry, RetriesOnlyOnUnitAttentionAndAtMostSevenTimes) {
  const RetryCase cases[] = {
      {"success at once", {{0x01, 0x00}}, 1, 0x01},
      {"success after one attention", {{0x04, 0x06}, {0x01, 0x00}}, 2, 0x01},
      {"attention for ever", {{0x04, 0x06}}, 7, 0x04},
      {"attention six times then success", {{0x04, 0x06}, {0x04, 0x06}, {0x04, 0x06},
                                            {0x04, 0x06}, {0x04, 0x06}, {0x04, 0x06},
                                            {0x01, 0x00}}, 7, 0x01},
      {"other sense key", {{0x04, 0x05}}, 1, 0x04},
      {"attention with high bits set", {{0x04, 0xF6}, {0x01, 0x00}}, 2, 0x01},
      {"refusal without sense", {{0xFD, 0x00}}, 1, 0xFD},
      {"attention then a different failure", {{0x04, 0x06}, {0xE6, 0x00}}, 2, 0xE6},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t cdb[6] = {0x00, 0x00, 0, 0, 0, 0};
    int attempts = 0;
    const CommandOutcome result = SendWithUnitAttentionRetry(cdb, 0, [&] {
      const Attempt& a = c.script[attempts < static_cast<int>(c.script.size())
                                      ? attempts
                                      : static_cast<int>(c.script.size()) - 1];
      ++attempts;
      CommandOutcome outcome;
      outcome.status = a.status;
      outcome.sense[2] = a.senseByte2;
      outcome.transferred = static_cast<std::uint32_t>(attempts);
      return outcome;
    });
    EXPECT_EQ(attempts, c.expectedAttempts);
    EXPECT_EQ(result.status, c.expectedStatus);
    EXPECT_EQ(result.transferred, static_cast<std::uint32_t>(attempts))
        << "the outcome is the last attempt's";
  }
}

TEST(UnitAttentionRetry, MergesTheLogicalUnitIntoByteOneBeforeTheFirstAttempt) {
  struct LunCase {
    std::uint8_t byte1;
    std::uint8_t lun;
    std::uint8_t expected;
  };
  const LunCase cases[] = {{0xFF, 0, 0x1F}, {0x00, 0, 0x00}, {0x1F, 3, 0x7F}, {0xE9, 7, 0xE9},
                           {0xE9, 1, 0x29}};
  for (const LunCase& c : cases) {
    SCOPED_TRACE(c.byte1);
    std::uint8_t cdb[10] = {0x28, c.byte1};
    std::uint8_t seen = 0;
    SendWithUnitAttentionRetry(cdb, c.lun, [&] {
      seen = cdb[1];
      CommandOutcome outcome;
      outcome.status = status::kSucceeded;
      return outcome;
    });
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(cdb[1], c.expected);
  }
}

}  // namespace
}  // namespace fwu
