// The trace of -v against the fake sg driver's own record: every request
// that reached the kernel is one trace line with the same node and CDB, in
// the same order, the scan's INQUIRY and the retries after a unit attention
// included.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "cli/ExitCodes.h"
#include "tests/cli/ConsoleRig.h"

namespace fwu::cli {
namespace {

using test::ConsoleRig;
using test::EmptyDrive;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", static_cast<unsigned>(bytes[i]));
    text += byte;
  }
  return text;
}

// "NODE CDB" of each trace line: "qk4410upd: NODE LABEL: CDB data ...".
std::vector<std::string> TracedCommands(const std::string& trace) {
  std::vector<std::string> commands;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t data = line.find(" data ");
    if (line.compare(0, 11, "qk4410upd: ") != 0 || data == std::string::npos) continue;
    const std::size_t node = line.find(' ', 11);
    const std::size_t cdb = line.find(": ", node);
    commands.push_back(line.substr(11, node - 11) + " " + line.substr(cdb + 2, data - cdb - 2));
  }
  return commands;
}

std::vector<std::string> RequestedCommands(const sim::FakeScsiGenericApi& devices) {
  std::vector<std::string> commands;
  for (const sim::FakeScsiGenericApi::Request& request : devices.Requests()) {
    commands.push_back(request.path + " " + Hex(request.cdb));
  }
  return commands;
}

TEST(ConsoleTrace, EveryRequestTheDriverSawIsTracedInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> line;
    std::function<void(ConsoleRig&)> arrange;
    int exit;
    std::size_t atLeast;  // requests the run makes at the least
  };
  const Case cases[] = {
      {"--check", {"--check", "-v"}, nullptr, kExitDone, 4},
      {"--list", {"--list", "--verbose"}, nullptr, kExitDone, 4},
      {"a unit attention on the scan's INQUIRY",
       {"--check", "-v"},
       [](ConsoleRig& rig) { rig.drive.InjectFault(sim::Fault::UnitAttention(0x12, 1)); },
       kExitDone,
       5},
      {"the scan's INQUIRY refused by the driver",
       {"--check", "-v"},
       [](ConsoleRig& rig) { rig.devices.FailRequests(rig.Dev("sg0"), EIO, 0x12); },
       kExitFailed,
       1},
      {"the whole update", {"--yes", "-v"}, nullptr, kExitDone, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    if (c.arrange) c.arrange(rig);
    EXPECT_EQ(rig.Run(c.line), c.exit) << rig.console.err;
    const std::vector<std::string> requested = RequestedCommands(rig.devices);
    EXPECT_GE(requested.size(), c.atLeast);
    EXPECT_EQ(TracedCommands(rig.console.err), requested) << rig.console.err;
  }
}

TEST(ConsoleTrace, TheScansInquiryIsInTheLogToo) {
  ConsoleRig rig(EmptyDrive("1A14"));
  EXPECT_EQ(rig.Run({"--check", "--log", "/var/log/check.log"}), kExitCurrent);
  EXPECT_EQ(rig.console.err, "") << "without -v standard error stays quiet";
  EXPECT_EQ(TracedCommands(rig.console.log), RequestedCommands(rig.devices));
  EXPECT_EQ(rig.console.log.find("qk4410upd: " + rig.Dev("sg0") +
                                 " Inquiry: 12 00 00 00 2C 00 data in 44 -> status 01"),
            0u)
      << rig.console.log;
}

}  // namespace
}  // namespace fwu::cli
