// The C++ side of the test-only Wine device driver: the one virtual drive
// and the pass-through device in front of it, in static storage (a driver
// has no heap we want to use per request and no C++ runtime that would run
// constructors), and the keeper that tells the glue when the drive's state
// has changed and must be written to the state file.
#include "e2e/ntdriver/DriveHost.h"

#include <new>

#include "e2e/ntdriver/PassThroughDevice.h"
#include "e2e/ntdriver/StateKeeper.h"
#include "sim/VirtualDrive.h"

namespace {

using fwu::ntdriver::Answer;
using fwu::ntdriver::CallerMemory;
using fwu::ntdriver::LogLine;
using fwu::ntdriver::Outcome;
using fwu::ntdriver::PassThroughDevice;
using fwu::sim::DriveConfig;
using fwu::sim::VirtualDrive;

alignas(VirtualDrive) unsigned char driveStorage[sizeof(VirtualDrive)];
alignas(PassThroughDevice) unsigned char deviceStorage[sizeof(PassThroughDevice)];
VirtualDrive* drive = nullptr;
PassThroughDevice* device = nullptr;

// Constant-initialised: nothing runs static constructors in a driver.
fwu::ntdriver::StateKeeper keeper;

class GlueMemory final : public CallerMemory {
 public:
  explicit GlueMemory(const QkCaller& caller) : caller_(caller) {}
  bool Read(std::uint32_t address, std::uint8_t* to, std::uint32_t length) override {
    return caller_.read(caller_.context, address, to, length) != 0;
  }
  bool Write(std::uint32_t address, const std::uint8_t* from, std::uint32_t length) override {
    return caller_.write(caller_.context, address, from, length) != 0;
  }

 private:
  const QkCaller& caller_;
};

void CopyLine(const LogLine& line, QkReply* reply) {
  std::uint32_t n = line.Length();
  if (n >= QK_LINE_CAPACITY) n = QK_LINE_CAPACITY - 1;
  for (std::uint32_t i = 0; i < n; ++i) reply->line[i] = line.Text()[i];
  reply->line[n] = '\0';
  reply->lineLength = n;
}

int ToOutcome(Outcome outcome) {
  switch (outcome) {
    case Outcome::Success:
      return QK_SUCCESS;
    case Outcome::InvalidParameter:
      return QK_INVALID_PARAMETER;
    case Outcome::BufferTooSmall:
      return QK_BUFFER_TOO_SMALL;
    case Outcome::InvalidUserBuffer:
      return QK_INVALID_USER_BUFFER;
    case Outcome::Timeout:
      return QK_TIMEOUT;
    case Outcome::NotSupported:
      return QK_NOT_SUPPORTED;
  }
  return QK_NOT_SUPPORTED;
}

// Lines of their own after the request's line, when the drive took a vendor
// page: "digest page 88 FF/AA crc C" (CRC-32 of the whole parameter list),
// and after a finish page "digest image blocks N crc C" (of the assembled
// image), for the scenarios to compare with the firmware.
void AppendDigests(std::uint32_t commandsBefore, LogLine* line) {
  if (drive->CommandCount() != commandsBefore + 1 || drive->LogSize() == 0) return;
  const fwu::sim::LogEntry& entry = drive->LogAt(drive->LogSize() - 1);
  if (!entry.hasPage) return;
  line->Append("\ndigest page ");
  line->AppendHex(entry.pageCode, 2);
  line->Append(" ");
  line->AppendHex(entry.pageFunction, 2);
  line->Append("/");
  line->AppendHex(entry.pageArgument, 2);
  line->Append(" crc ");
  line->AppendHex(entry.pageCrc, 8);
  if (entry.pageFunction == 0xC0 && entry.pageArgument == 0x00 && !entry.faulted) {
    line->Append("\ndigest image blocks ");
    line->AppendDecimal(drive->ReceivedBlocks());
    line->Append(" crc ");
    line->AppendHex(drive->ReceivedImageCrc(), 8);
  }
}

void CopyText(const char* from, char* to, std::uint32_t length) {
  for (std::uint32_t i = 0; i < length; ++i) to[i] = from[i];
}

}  // namespace

extern "C" std::uint8_t* QkHostStateBuffer(std::uint32_t* capacity) {
  return keeper.LoadBuffer(capacity);
}

extern "C" int QkHostStart(const QkHostSettings* settings, std::uint32_t loadedLength,
                           QkReply* reply) {
  DriveConfig config;
  if (settings->revision[0] != '\0') CopyText(settings->revision, config.revision, 4);
  if (settings->tag[0] != '\0') CopyText(settings->tag, config.tag, 2);
  if (settings->level >= 0) config.level = static_cast<std::uint8_t>(settings->level);
  if (settings->powerOnAttentions >= 0) {
    config.powerOnAttentions = static_cast<std::uint16_t>(settings->powerOnAttentions);
  }
  drive = new (driveStorage) VirtualDrive(config);
  device = new (deviceStorage) PassThroughDevice(*drive, settings->transferLimit);

  const bool loaded = keeper.Load(*drive, loadedLength);

  LogLine line;
  line.Append(loaded ? "start: saved state taken" : "start: fresh drive");
  line.Append(", revision ");
  line.Append(drive->Revision());
  line.Append(", received blocks ");
  line.AppendDecimal(drive->ReceivedBlocks());
  line.Append(", transfer limit ");
  line.AppendDecimal(device->TransferLimit());
  CopyLine(line, reply);
  reply->outcome = QK_SUCCESS;
  reply->information = 0;
  return loaded ? 1 : 0;
}

extern "C" void QkHostDeviceControl(std::uint32_t code, std::uint8_t* buffer,
                                    std::uint32_t inLength, std::uint32_t outLength,
                                    const QkCaller* caller, std::uint64_t unixMilliseconds,
                                    QkReply* reply) {
  GlueMemory memory(*caller);
  LogLine line;
  const std::uint32_t before = drive->CommandCount();
  const Answer answer = device->DeviceControl(code, buffer, inLength, outLength, caller->id,
                                              memory, unixMilliseconds, &line);
  AppendDigests(before, &line);
  reply->outcome = ToOutcome(answer.outcome);
  reply->information = answer.information;
  CopyLine(line, reply);
}

extern "C" const std::uint8_t* QkHostStateToSave(std::uint32_t* length) {
  return keeper.Changed(*drive, length);
}

extern "C" void QkHostStateWritten() {
  keeper.Written();
}
