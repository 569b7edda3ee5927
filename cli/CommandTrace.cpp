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

std::uint8_t CommandTrace::Send(const CommandRequest& request) {
  // With both outputs off, neither the clock is read nor text built.
  if (!toStandardError_ && !toLog_) return transport_.Send(request);
  const std::uint64_t start = system_.MonotonicMilliseconds();
  const std::uint8_t result = transport_.Send(request);
  const std::string line = Line(request, result, system_.MonotonicMilliseconds() - start);
  if (toStandardError_) system_.Write(ConsoleStream::Err, line);
  if (toLog_) system_.Write(ConsoleStream::Log, line);
  return result;
}

std::string CommandTrace::Line(const CommandRequest& request, std::uint8_t result,
                               std::uint64_t milliseconds) const {
  const std::uint32_t length = request.dataLength;
  const SgIoDevice* device = transport_.Selected();
  char statuses[160];
  std::snprintf(statuses, sizeof statuses,
                " data %s %u -> status %02X scsi %02X host %02X driver %02X errno %d",
                DirectionName(request.direction, length), static_cast<unsigned>(length),
                static_cast<unsigned>(result), static_cast<unsigned>(transport_.LastScsiStatus()),
                static_cast<unsigned>(transport_.LastHostStatus()),
                static_cast<unsigned>(transport_.LastDriverStatus()), transport_.LastErrno());
  char time[32];
  std::snprintf(time, sizeof time, " %llu ms\n", static_cast<unsigned long long>(milliseconds));
  const std::uint8_t senseLength = transport_.LastRawSenseLength();
  // The device shows as "-" while none is selected, and a request without a label as "CDB". Sense
  // bytes appear only when the drive gave some.
  return std::string("qk4410upd: ") + (device != nullptr ? device->node.genericPath : "-") + " " +
         (request.label != nullptr ? request.label : "CDB") + ": " +
         Hex(request.cdb, request.cdbLength) + statuses +
         (senseLength != 0 ? " sense " + Hex(transport_.LastRawSense(), senseLength) : "") + time;
}

}  // namespace fwu::cli
