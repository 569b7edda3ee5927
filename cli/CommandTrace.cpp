// Formats the trace line of one command.
#include "cli/CommandTrace.h"

#include <cstdio>

#include "drive/Cdb.h"

namespace fwu::cli {
namespace {

// Wraps the sending of a command with a clock reading before and after, then builds one line of
// text from the request and from what the transport remembers of its last command. Send decides
// whether a line is needed and where it goes; Line, Hex and DirectionName only format. Because the
// statuses and sense bytes are read back from the transport, the line has to be built before
// another command is sent.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  // Room for a space, two digits and the terminating zero.
  char byte[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", static_cast<unsigned>(bytes[i]));
    text += byte;
  }
  return text;
}

const char* DirectionName(CdbDirection direction, std::uint32_t length) {
  // Without data the direction means nothing, whatever the request says.
  if (length == 0) return "none";
  switch (direction) {
    case CdbDirection::None:
      return "none";
    case CdbDirection::Out:
      return "out";
    case CdbDirection::In:
      return "in";
    case CdbDirection::Unspecified:
      break;
  }
  return "both";
}

}  // namespace

void CommandTrace::RequestStarting() {
  if (toStandardError_ || toLog_) started_ = system_.MonotonicMilliseconds();
}

void CommandTrace::RequestEnded(const std::string& path, const std::uint8_t* cdb,
                                std::uint8_t cdbLength, std::uint32_t dataLength,
                                CdbDirection direction, const char* label,
                                const SgIoRequestOutcome& outcome) {
  if (!toStandardError_ && !toLog_) return;
  const std::string line = Line(path, cdb, cdbLength, dataLength, direction, label, outcome,
                                system_.MonotonicMilliseconds() - started_);
  if (toStandardError_) system_.Write(ConsoleStream::Err, line);
  if (toLog_) system_.Write(ConsoleStream::Log, line);
}

std::string CommandTrace::Line(const std::string& path, const std::uint8_t* cdb,
                               std::uint8_t cdbLength, std::uint32_t dataLength,
                               CdbDirection direction, const char* label,
                               const SgIoRequestOutcome& outcome,
                               std::uint64_t milliseconds) const {
  char statuses[160];
  std::snprintf(statuses, sizeof statuses,
                " data %s %u -> status %02X scsi %02X host %02X driver %02X errno %d",
                DirectionName(direction, dataLength), static_cast<unsigned>(dataLength),
                static_cast<unsigned>(outcome.command.status),
                static_cast<unsigned>(outcome.command.scsiStatus),
                static_cast<unsigned>(outcome.command.hostStatus),
                static_cast<unsigned>(outcome.command.driverStatus), outcome.command.osError);
  char time[32];
  std::snprintf(time, sizeof time, " %llu ms\n", static_cast<unsigned long long>(milliseconds));
  const std::uint8_t senseLength = outcome.rawSenseLength;
  return std::string("qk4410upd: ") + (path.empty() ? "-" : path) + " " +
         (label != nullptr ? label : "CDB") + ": " + Hex(cdb, cdbLength) + statuses +
         (senseLength != 0 ? " sense " + Hex(outcome.rawSense, senseLength) : "") + time;
}

}  // namespace fwu::cli
