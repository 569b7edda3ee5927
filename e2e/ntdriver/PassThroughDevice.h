// The request side of the test-only Wine device driver that stands in for a
// CD-ROM drive on the NT road. It does what a SCSI port driver does with the
// two device controls the program sends: it reads a 32-bit caller's
// SCSI_PASS_THROUGH_DIRECT block, moves the data between the caller's buffer
// and the virtual drive, writes status and sense back into the block, answers
// the capabilities query with the transfer limit the scenario chose, and
// describes every request in one log line. It sees no Windows header, so the
// host suite runs it against the same VirtualDrive; the kernel glue only
// hands it the system buffer and a way into the caller's memory.
#pragma once

#include <cstdint>

#include "sim/VirtualDrive.h"

namespace fwu::ntdriver {

inline constexpr std::uint32_t kIoctlScsiPassThroughDirect = 0x4D014;
inline constexpr std::uint32_t kIoctlScsiGetCapabilities = 0x41010;

// SCSI_PASS_THROUGH_DIRECT as a 32-bit caller lays it out: byte offsets.
namespace sptd {
inline constexpr std::uint32_t kLength = 0;  // 16 bits
inline constexpr std::uint32_t kScsiStatus = 2;
inline constexpr std::uint32_t kPathId = 3;
inline constexpr std::uint32_t kTargetId = 4;
inline constexpr std::uint32_t kLun = 5;
inline constexpr std::uint32_t kCdbLength = 6;
inline constexpr std::uint32_t kSenseInfoLength = 7;
inline constexpr std::uint32_t kDataIn = 8;
inline constexpr std::uint32_t kDataTransferLength = 12;
inline constexpr std::uint32_t kTimeOutValue = 16;
inline constexpr std::uint32_t kDataBuffer = 20;  // a pointer into the caller
inline constexpr std::uint32_t kSenseInfoOffset = 24;
inline constexpr std::uint32_t kCdb = 28;
inline constexpr std::uint32_t kCdbCapacity = 16;
inline constexpr std::uint32_t kSize = 44;

// The DataIn field's values.
inline constexpr std::uint8_t kDirectionOut = 0;
inline constexpr std::uint8_t kDirectionIn = 1;
inline constexpr std::uint8_t kDirectionUnspecified = 2;
}  // namespace sptd

// IO_SCSI_CAPABILITIES: byte offsets.
namespace caps {
inline constexpr std::uint32_t kLength = 0;
inline constexpr std::uint32_t kMaximumTransferLength = 4;
inline constexpr std::uint32_t kMaximumPhysicalPages = 8;
inline constexpr std::uint32_t kSupportedAsynchronousEvents = 12;
inline constexpr std::uint32_t kAlignmentMask = 16;
inline constexpr std::uint32_t kTaggedQueuing = 20;
inline constexpr std::uint32_t kAdapterScansDown = 21;
inline constexpr std::uint32_t kAdapterUsesPio = 22;
inline constexpr std::uint32_t kSize = 24;
}  // namespace caps

inline constexpr std::uint32_t kDefaultTransferLimit = 65536;
// The most data one request can carry through the driver: the staging
// buffer. A larger configured limit is still reported as configured (the
// program caps what it believes), but requests above this are refused.
inline constexpr std::uint32_t kStagingCapacity = 0x20000;
inline constexpr std::uint32_t kPageSize = 4096;

inline std::uint16_t GetLe16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t GetLe32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}
inline void PutLe32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

// What the kernel glue turns into an NTSTATUS for the caller:
//   InvalidParameter  STATUS_INVALID_PARAMETER (a malformed block, or more
//                     data than the transfer limit, as a port driver refuses)
//   BufferTooSmall    STATUS_BUFFER_TOO_SMALL
//   InvalidUserBuffer STATUS_INVALID_USER_BUFFER (the caller's data pointer
//                     could not be read or written)
//   Timeout           STATUS_IO_TIMEOUT (the drive never completed)
//   NotSupported      STATUS_INVALID_DEVICE_REQUEST (any other control code)
enum class Outcome : std::uint8_t {
  Success,
  InvalidParameter,
  BufferTooSmall,
  InvalidUserBuffer,
  Timeout,
  NotSupported,
};

// information: how many bytes of the system buffer go back to the caller.
struct Answer {
  Outcome outcome = Outcome::Success;
  std::uint32_t information = 0;
};

// The caller's address space. Addresses are 32-bit: the callers are 32-bit
// programs. Both return false when the bytes cannot be reached.
class CallerMemory {
 public:
  virtual bool Read(std::uint32_t address, std::uint8_t* to, std::uint32_t length) = 0;
  virtual bool Write(std::uint32_t address, const std::uint8_t* from, std::uint32_t length) = 0;

 protected:
  ~CallerMemory() = default;
};

// One log line, built without a C library; anything past the capacity is cut.
class LogLine {
 public:
  static constexpr std::uint32_t kCapacity = 256;

  void Clear() {
    length_ = 0;
    text_[0] = '\0';
  }
  void Append(const char* text) {
    while (*text != '\0') Put(*text++);
  }
  void AppendDecimal(std::uint64_t value, std::uint32_t minDigits = 1) {
    char digits[20];
    std::uint32_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && count < sizeof digits);
    while (count < minDigits && count < sizeof digits) digits[count++] = '0';
    while (count > 0) Put(digits[--count]);
  }
  // At least minDigits digits, more when the value needs them.
  void AppendHex(std::uint32_t value, std::uint32_t minDigits) {
    static const char kHex[] = "0123456789ABCDEF";
    std::uint32_t digits = 1;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    if (digits < minDigits) digits = minDigits;
    for (std::uint32_t i = digits; i > 0; --i) Put(kHex[(value >> (4 * (i - 1))) & 0xF]);
  }
  const char* Text() const { return text_; }
  std::uint32_t Length() const { return length_; }

 private:
  void Put(char c) {
    if (length_ + 1 >= kCapacity) return;
    text_[length_++] = c;
    text_[length_] = '\0';
  }

  char text_[kCapacity] = {};
  std::uint32_t length_ = 0;
};

// The device behind the drive letter. One request at a time: the kernel glue
// holds a lock around DeviceControl.
class PassThroughDevice {
 public:
  PassThroughDevice(sim::VirtualDrive& drive, std::uint32_t transferLimit)
      : drive_(drive), limit_(transferLimit) {}
  PassThroughDevice(const PassThroughDevice&) = delete;
  PassThroughDevice& operator=(const PassThroughDevice&) = delete;

  std::uint32_t TransferLimit() const { return limit_; }

  // One device control. buffer is the system buffer (the input bytes on
  // entry, the output bytes on return; at least the larger of the two
  // lengths). callerId names the calling process: the first request of each
  // new caller powers the drive on, as the start of a new process is the
  // only trace of a restart that the driver sees while it stays loaded.
  // unixMilliseconds stamps the log line.
  Answer DeviceControl(std::uint32_t code, std::uint8_t* buffer, std::uint32_t inLength,
                       std::uint32_t outLength, std::uint32_t callerId, CallerMemory& memory,
                       std::uint64_t unixMilliseconds, LogLine* line) {
    line->Clear();
    AppendTime(unixMilliseconds, line);
    line->Append(" pid ");
    line->AppendDecimal(callerId);
    if (!seenCaller_ || callerId != lastCaller_) {
      seenCaller_ = true;
      lastCaller_ = callerId;
      drive_.PowerOn();
      line->Append(" power-on");
    }
    switch (code) {
      case kIoctlScsiPassThroughDirect:
        return PassThrough(buffer, inLength, outLength, memory, line);
      case kIoctlScsiGetCapabilities:
        return Capabilities(buffer, outLength, line);
      default:
        line->Append(" ioctl ");
        line->AppendHex(code, 5);
        line->Append(" unsupported");
        return Answer{Outcome::NotSupported, 0};
    }
  }

 private:
  static void AppendTime(std::uint64_t unixMilliseconds, LogLine* line) {
    line->AppendDecimal(unixMilliseconds / 1000);
    line->Append(".");
    line->AppendDecimal(unixMilliseconds % 1000, 3);
  }

  static Answer Refuse(LogLine* line, const char* why) {
    line->Append(" refused: ");
    line->Append(why);
    return Answer{Outcome::InvalidParameter, 0};
  }

  Answer Capabilities(std::uint8_t* buffer, std::uint32_t outLength, LogLine* line) {
    line->Append(" capabilities");
    if (outLength < caps::kSize) {
      line->Append(" refused: output of ");
      line->AppendDecimal(outLength);
      line->Append(" bytes");
      return Answer{Outcome::BufferTooSmall, 0};
    }
    for (std::uint32_t i = 0; i < caps::kSize; ++i) buffer[i] = 0;
    PutLe32(buffer + caps::kLength, caps::kSize);
    PutLe32(buffer + caps::kMaximumTransferLength, limit_);
    PutLe32(buffer + caps::kMaximumPhysicalPages, limit_ / kPageSize + 1);
    line->Append(" limit ");
    line->AppendDecimal(limit_);
    return Answer{Outcome::Success, caps::kSize};
  }

  Answer PassThrough(std::uint8_t* block, std::uint32_t inLength, std::uint32_t outLength,
                     CallerMemory& memory, LogLine* line) {
    line->Append(" ptd");
    if (inLength < sptd::kSize || outLength < sptd::kSize) return Refuse(line, "short block");
    if (GetLe16(block + sptd::kLength) != sptd::kSize) return Refuse(line, "block length field");
    const std::uint8_t cdbLength = block[sptd::kCdbLength];
    if (cdbLength == 0 || cdbLength > sptd::kCdbCapacity) return Refuse(line, "CDB length");
    const std::uint8_t dataIn = block[sptd::kDataIn];
    if (dataIn > sptd::kDirectionUnspecified) return Refuse(line, "data direction");
    const std::uint32_t senseLength = block[sptd::kSenseInfoLength];
    const std::uint32_t senseOffset = GetLe32(block + sptd::kSenseInfoOffset);
    // The sense bytes come back in the output: they must lie inside it and
    // clear of the header.
    if (senseLength != 0 &&
        (senseOffset < sptd::kSize || senseOffset > outLength ||
         senseLength > outLength - senseOffset)) {
      return Refuse(line, "sense area outside the output");
    }
    const std::uint32_t dataLength = GetLe32(block + sptd::kDataTransferLength);
    const std::uint32_t dataAddress = GetLe32(block + sptd::kDataBuffer);

    line->Append(" cdb");
    for (std::uint32_t i = 0; i < cdbLength; ++i) {
      line->Append(" ");
      line->AppendHex(block[sptd::kCdb + i], 2);
    }
    line->Append(dataIn == sptd::kDirectionIn ? " in " : dataIn == sptd::kDirectionOut ? " out " : " none ");
    line->AppendDecimal(dataLength);

    if (dataLength > limit_ || dataLength > kStagingCapacity) {
      return Refuse(line, "data length above the transfer limit");
    }
    if (dataLength != 0 && dataAddress == 0) return Refuse(line, "no data buffer");
    // Data the drive may read is fetched first; for a stated data-in command
    // nothing of the caller's is needed, only room.
    if (dataLength != 0 && dataIn != sptd::kDirectionIn &&
        !memory.Read(dataAddress, staging_, dataLength)) {
      line->Append(" -> caller buffer unreadable");
      return Answer{Outcome::InvalidUserBuffer, 0};
    }

    sim::ScsiRequest request;
    request.cdb = block + sptd::kCdb;
    request.cdbLength = cdbLength;
    request.direction = dataIn == sptd::kDirectionIn    ? sim::ScsiDirection::In
                        : dataIn == sptd::kDirectionOut ? sim::ScsiDirection::Out
                                                   : sim::ScsiDirection::Unspecified;
    request.data = dataLength != 0 ? staging_ : nullptr;
    request.dataLength = dataLength;
    request.timeoutSeconds = GetLe32(block + sptd::kTimeOutValue);
    const std::uint32_t before = drive_.CommandCount();
    sim::ScsiResult result;
    drive_.Execute(request, &result);
    AppendPage(before, line);

    if (result.timedOut) {
      line->Append(" -> timeout");
      return Answer{Outcome::Timeout, 0};
    }
    const std::uint32_t moved = result.transferred < dataLength ? result.transferred : dataLength;
    if (moved != 0 && dataIn != sptd::kDirectionOut &&
        !memory.Write(dataAddress, staging_, moved)) {
      line->Append(" -> caller buffer unwritable");
      return Answer{Outcome::InvalidUserBuffer, 0};
    }

    block[sptd::kScsiStatus] = result.status;
    PutLe32(block + sptd::kDataTransferLength, moved);
    std::uint32_t senseReturned = 0;
    if (result.status == sim::kScsiCheckCondition && senseLength != 0) {
      senseReturned = result.senseLength < senseLength ? result.senseLength : senseLength;
      for (std::uint32_t i = 0; i < senseLength; ++i) {
        block[senseOffset + i] = i < senseReturned ? result.sense[i] : 0;
      }
    }
    block[sptd::kSenseInfoLength] = static_cast<std::uint8_t>(senseReturned);
    AppendResult(result, moved, line);

    // Only the header and the sense bytes go back: the data area usually
    // lies inside the caller's own block, and copying the whole block back
    // would overwrite the data just written there.
    std::uint32_t information = sptd::kSize;
    if (senseLength != 0 && senseOffset + senseLength > information) {
      information = senseOffset + senseLength;
    }
    return Answer{Outcome::Success, information};
  }

  // The vendor page the drive saw, when the command carried one.
  void AppendPage(std::uint32_t countBefore, LogLine* line) const {
    if (drive_.CommandCount() != countBefore + 1 || drive_.LogSize() == 0) return;
    const sim::LogEntry& entry = drive_.LogAt(drive_.LogSize() - 1);
    if (!entry.hasPage) return;
    line->Append(" page ");
    line->AppendHex(entry.pageCode, 2);
    line->Append(" ");
    line->AppendHex(entry.pageFunction, 2);
    line->Append("/");
    line->AppendHex(entry.pageArgument, 2);
    line->Append(" length ");
    line->AppendHex(entry.pageLength, 4);
  }

  static void AppendResult(const sim::ScsiResult& result, std::uint32_t moved, LogLine* line) {
    if (result.status == sim::kScsiGood) {
      line->Append(" -> good");
    } else if (result.status == sim::kScsiCheckCondition) {
      line->Append(" -> check ");
      line->AppendHex(result.sense[2] & 0x0F, 1);
      line->Append("/");
      line->AppendHex(result.sense[12], 2);
      line->Append("/");
      line->AppendHex(result.sense[13], 2);
    } else if (result.status == sim::kScsiBusy) {
      line->Append(" -> busy");
    } else {
      line->Append(" -> status ");
      line->AppendHex(result.status, 2);
    }
    line->Append(" moved ");
    line->AppendDecimal(moved);
  }

  sim::VirtualDrive& drive_;
  std::uint32_t limit_;
  bool seenCaller_ = false;
  std::uint32_t lastCaller_ = 0;
  std::uint8_t staging_[kStagingCapacity];
};

}  // namespace fwu::ntdriver
