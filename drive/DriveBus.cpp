// DriveBus: builds the seven built-in CDBs and their labels and hands every
// command to the transport chosen at start-up. The logical-unit merge and the
// unit-attention retry belong to the transports (drive/UnitAttentionRetry.h).
#include "drive/DriveBus.h"

#include <cstdio>

#include "drive/Cdb.h"

namespace fwu {
namespace {

// Long enough for "Read(Group1)(FFFFFFFF)(FFFF)" and every fixed label.
constexpr std::size_t kLabelSize = 48;

std::uint8_t SendBuiltIn(Transport& transport, std::uint8_t* cdb, std::uint8_t length,
                         bool carriesData, const char* label) {
  CommandRequest request;
  request.cdb = cdb;
  request.cdbLength = length;
  request.timeoutSeconds = transport.DefaultTimeout();
  request.carriesData = carriesData;
  request.label = label;
  return transport.Send(request);
}

std::uint8_t SendRaw(Transport& transport, std::uint8_t* cdb, std::uint8_t length,
                     int timeoutSeconds) {
  CommandRequest request;
  request.cdb = cdb;
  request.cdbLength = length;
  request.timeoutSeconds = timeoutSeconds == 0 ? transport.DefaultTimeout() : timeoutSeconds;
  request.carriesData = true;
  request.label = nullptr;
  return transport.Send(request);
}

}  // namespace

std::uint8_t DriveBus::ScanDevices() { return Active().ScanDevices(); }

std::string DriveBus::DeviceText(int index) const { return Active().DeviceText(index); }

void DriveBus::SelectDevice(std::uint8_t index) { Active().SelectDevice(index); }

void DriveBus::SetDataBuffer(std::uint8_t* buffer, std::uint32_t length) {
  Active().SetDataBuffer(buffer, length);
}

void DriveBus::LastSense(std::uint8_t* asc, std::uint8_t* ascq) const {
  Active().LastSense(asc, ascq);
}

std::string DriveBus::LastErrorText() const { return Active().LastErrorText(); }

std::uint8_t DriveBus::TestUnitReady() {
  std::uint8_t cdb[6] = {op::kTestUnitReady, 0, 0, 0, 0, 0};
  return SendBuiltIn(Active(), cdb, 6, false, "Test Unit Ready");
}

std::uint8_t DriveBus::Inquiry(std::uint8_t allocationLength) {
  std::uint8_t cdb[6] = {op::kInquiry, 0, 0, 0, allocationLength, 0};
  return SendBuiltIn(Active(), cdb, 6, true, "Inquiry");
}

std::uint8_t DriveBus::StartStopUnit(std::uint8_t start, std::uint8_t immediate,
                                     std::uint8_t loadEject) {
  std::uint8_t cdb[6] = {op::kStartStopUnit, static_cast<std::uint8_t>(immediate & 1), 0, 0,
                         static_cast<std::uint8_t>(((loadEject & 1) << 1) | (start & 1)), 0};
  char label[kLabelSize];
  std::snprintf(label, sizeof label, "Stat/StopUnit(%X)(%X)", static_cast<unsigned>(start),
                static_cast<unsigned>(loadEject));
  return SendBuiltIn(Active(), cdb, 6, false, label);
}

std::uint8_t DriveBus::ReceiveDiagnosticResults(std::uint16_t allocationLength) {
  std::uint8_t cdb[6] = {op::kReceiveDiagnosticResults, 0, 0, 0, 0, 0};
  put_be16(cdb + 3, allocationLength);
  return SendBuiltIn(Active(), cdb, 6, true, "Receive Diagnostic Results");
}

std::uint8_t DriveBus::SendDiagnostic(std::uint8_t selfTest, std::uint16_t parameterListLength) {
  std::uint8_t cdb[6] = {op::kSendDiagnostic, static_cast<std::uint8_t>(selfTest << 2), 0, 0, 0,
                         0};
  put_be16(cdb + 3, parameterListLength);
  return SendBuiltIn(Active(), cdb, 6, true, "Send Diagnostic");
}

std::uint8_t DriveBus::PreventAllowMediumRemoval(std::uint8_t prevent) {
  std::uint8_t cdb[6] = {op::kPreventAllowMediumRemoval, 0, 0, 0,
                         static_cast<std::uint8_t>(prevent & 1), 0};
  return SendBuiltIn(Active(), cdb, 6, false, "Prevent/Allow Medium Removal");
}

std::uint8_t DriveBus::Read10(std::uint32_t lba, std::uint16_t count, std::uint8_t fua,
                              std::uint8_t relAdr) {
  std::uint8_t cdb[10] = {op::kRead10, static_cast<std::uint8_t>(((fua & 1) << 3) | (relAdr & 1)),
                          0, 0, 0, 0, 0, 0, 0, 0};
  put_be32(cdb + 2, lba);
  put_be16(cdb + 7, count);
  char label[kLabelSize];
  std::snprintf(label, sizeof label, "Read(Group1)(%lX)(%X)", static_cast<unsigned long>(lba),
                static_cast<unsigned>(count));
  return SendBuiltIn(Active(), cdb, 10, true, label);
}

std::uint8_t DriveBus::ExecuteCdb6(std::uint8_t* cdb, int timeoutSeconds) {
  return SendRaw(Active(), cdb, 6, timeoutSeconds);
}

std::uint8_t DriveBus::ExecuteCdb10(std::uint8_t* cdb, int timeoutSeconds) {
  return SendRaw(Active(), cdb, 10, timeoutSeconds);
}

std::uint8_t DriveBus::ExecuteCdb12(std::uint8_t* cdb, int timeoutSeconds) {
  return SendRaw(Active(), cdb, 12, timeoutSeconds);
}

}  // namespace fwu
