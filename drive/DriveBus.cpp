// DriveBus: builds the seven built-in CDBs and their labels and hands every
// command, with the caller's buffer, to the transport chosen at start-up.
// The logical-unit merge and the unit-attention retry belong to the
// transports (drive/UnitAttentionRetry.h).
#include "drive/DriveBus.h"

#include <cstdio>

#include "drive/Cdb.h"

namespace fwu {
namespace {

// Long enough for "Read(Group1)(FFFFFFFF)(FFFF)" and every fixed label.
constexpr std::size_t kLabelSize = 48;

}  // namespace

CommandOutcome DriveBus::Send(std::uint8_t* cdb, std::uint8_t length, int timeoutSeconds,
                              std::uint8_t* data, std::uint32_t dataLength, const char* label) {
  CommandRequest request;
  request.cdb = cdb;
  request.cdbLength = length;
  request.timeoutSeconds = timeoutSeconds == 0 ? transport_.DefaultTimeout() : timeoutSeconds;
  const bool movesData = data != nullptr && dataLength != 0;
  request.data = movesData ? data : nullptr;
  request.dataLength = movesData ? dataLength : 0;
  request.direction = movesData ? DirectionOf(cdb[0]) : CdbDirection::None;
  request.label = label;
  return transport_.Send(request);
}

DriveList DriveBus::ScanDevices() { return transport_.ScanDevices(); }

void DriveBus::SelectDevice(const DriveDescription& drive) { transport_.SelectDevice(drive); }

CommandOutcome DriveBus::TestUnitReady() {
  std::uint8_t cdb[6] = {op::kTestUnitReady, 0, 0, 0, 0, 0};
  return Send(cdb, 6, 0, nullptr, 0, "Test Unit Ready");
}

CommandOutcome DriveBus::Inquiry(std::uint8_t* buffer, std::uint8_t allocationLength) {
  std::uint8_t cdb[6] = {op::kInquiry, 0, 0, 0, allocationLength, 0};
  return Send(cdb, 6, 0, buffer, allocationLength, "Inquiry");
}

CommandOutcome DriveBus::StartStopUnit(std::uint8_t start, std::uint8_t immediate,
                                       std::uint8_t loadEject) {
  std::uint8_t cdb[6] = {op::kStartStopUnit, static_cast<std::uint8_t>(immediate & 1), 0, 0,
                         static_cast<std::uint8_t>(((loadEject & 1) << 1) | (start & 1)), 0};
  char label[kLabelSize];
  std::snprintf(label, sizeof label, "Stat/StopUnit(%X)(%X)", static_cast<unsigned>(start),
                static_cast<unsigned>(loadEject));
  return Send(cdb, 6, 0, nullptr, 0, label);
}

CommandOutcome DriveBus::ReceiveDiagnosticResults(std::uint8_t* buffer, std::uint16_t length) {
  std::uint8_t cdb[6] = {op::kReceiveDiagnosticResults, 0, 0, 0, 0, 0};
  put_be16(cdb + 3, length);
  return Send(cdb, 6, 0, buffer, length, "Receive Diagnostic Results");
}

CommandOutcome DriveBus::SendDiagnostic(std::uint8_t selfTest, std::uint8_t* buffer,
                                        std::uint16_t parameterListLength) {
  std::uint8_t cdb[6] = {op::kSendDiagnostic, static_cast<std::uint8_t>(selfTest << 2), 0, 0, 0,
                         0};
  put_be16(cdb + 3, parameterListLength);
  return Send(cdb, 6, 0, buffer, parameterListLength, "Send Diagnostic");
}

CommandOutcome DriveBus::PreventAllowMediumRemoval(std::uint8_t prevent) {
  std::uint8_t cdb[6] = {op::kPreventAllowMediumRemoval, 0, 0, 0,
                         static_cast<std::uint8_t>(prevent & 1), 0};
  return Send(cdb, 6, 0, nullptr, 0, "Prevent/Allow Medium Removal");
}

CommandOutcome DriveBus::Read10(std::uint8_t* buffer, std::uint32_t bufferLength, std::uint32_t lba,
                                std::uint16_t count, std::uint8_t fua, std::uint8_t relAdr) {
  std::uint8_t cdb[10] = {op::kRead10, static_cast<std::uint8_t>(((fua & 1) << 3) | (relAdr & 1)),
                          0, 0, 0, 0, 0, 0, 0, 0};
  put_be32(cdb + 2, lba);
  put_be16(cdb + 7, count);
  char label[kLabelSize];
  std::snprintf(label, sizeof label, "Read(Group1)(%lX)(%X)", static_cast<unsigned long>(lba),
                static_cast<unsigned>(count));
  return Send(cdb, 10, 0, buffer, bufferLength, label);
}

CommandOutcome DriveBus::ExecuteCdb6(std::uint8_t* cdb, int timeoutSeconds, std::uint8_t* data,
                                     std::uint32_t dataLength) {
  return Send(cdb, 6, timeoutSeconds, data, dataLength, nullptr);
}

CommandOutcome DriveBus::ExecuteCdb10(std::uint8_t* cdb, int timeoutSeconds, std::uint8_t* data,
                                      std::uint32_t dataLength) {
  return Send(cdb, 10, timeoutSeconds, data, dataLength, nullptr);
}

CommandOutcome DriveBus::ExecuteCdb12(std::uint8_t* cdb, int timeoutSeconds, std::uint8_t* data,
                                      std::uint32_t dataLength) {
  return Send(cdb, 12, timeoutSeconds, data, dataLength, nullptr);
}

}  // namespace fwu
