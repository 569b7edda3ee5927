// The system structures of the pass-through requests, written out with the
// layout that 32-bit Windows publishes for them, and the request block that
// the pass-through transport builds for every command. The data pointer field
// is kept as a 32-bit value so that the block has the same bytes on the
// 64-bit host as on Win32: on Win32 it is the real pointer; on the host it
// holds the pointer's low 32 bits, from which the test double finds the data
// area inside the block it was handed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fwu {

// SCSI_PASS_THROUGH_DIRECT.
struct ScsiPassThroughDirect {
  std::uint16_t length;
  std::uint8_t scsiStatus;
  std::uint8_t pathId;
  std::uint8_t targetId;
  std::uint8_t lun;
  std::uint8_t cdbLength;
  std::uint8_t senseInfoLength;
  std::uint8_t dataIn;
  std::uint8_t padding[3];
  std::uint32_t dataTransferLength;
  std::uint32_t timeOutValue;
  std::uint32_t dataBuffer;
  std::uint32_t senseInfoOffset;
  std::uint8_t cdb[16];
};
static_assert(sizeof(ScsiPassThroughDirect) == 44, "SCSI_PASS_THROUGH_DIRECT is 44 bytes");
static_assert(offsetof(ScsiPassThroughDirect, scsiStatus) == 2, "ScsiStatus");
static_assert(offsetof(ScsiPassThroughDirect, targetId) == 4, "TargetId");
static_assert(offsetof(ScsiPassThroughDirect, cdbLength) == 6, "CdbLength");
static_assert(offsetof(ScsiPassThroughDirect, senseInfoLength) == 7, "SenseInfoLength");
static_assert(offsetof(ScsiPassThroughDirect, dataIn) == 8, "DataIn");
static_assert(offsetof(ScsiPassThroughDirect, dataTransferLength) == 12, "DataTransferLength");
static_assert(offsetof(ScsiPassThroughDirect, timeOutValue) == 16, "TimeOutValue");
static_assert(offsetof(ScsiPassThroughDirect, dataBuffer) == 20, "DataBuffer");
static_assert(offsetof(ScsiPassThroughDirect, senseInfoOffset) == 24, "SenseInfoOffset");
static_assert(offsetof(ScsiPassThroughDirect, cdb) == 28, "Cdb");

inline constexpr std::uint8_t kScsiIoctlDataOut = 0;
inline constexpr std::uint8_t kScsiIoctlDataIn = 1;
inline constexpr std::uint8_t kScsiIoctlDataUnspecified = 2;

// IO_SCSI_CAPABILITIES.
struct IoScsiCapabilities {
  std::uint32_t length;
  std::uint32_t maximumTransferLength;
  std::uint32_t maximumPhysicalPages;
  std::uint32_t supportedAsynchronousEvents;
  std::uint32_t alignmentMask;
  std::uint8_t taggedQueuing;
  std::uint8_t adapterScansDown;
  std::uint8_t adapterUsesPio;
};
static_assert(sizeof(IoScsiCapabilities) == 24, "IO_SCSI_CAPABILITIES is 24 bytes");
static_assert(offsetof(IoScsiCapabilities, maximumTransferLength) == 4, "MaximumTransferLength");

// The request block of one pass-through command.
inline constexpr std::uint32_t kSenseInfoSize = 24;
inline constexpr std::uint32_t kDataAreaSize = 36864;
inline constexpr std::uint32_t kRequestBlockSize = 36944;
// What follows the aligned data pointer in the data area, at the least.
inline constexpr std::uint32_t kMaxPassThroughData = kDataAreaSize - 16;

struct PassThroughBlock {
  ScsiPassThroughDirect sptd;
  std::uint8_t filler[4];
  std::uint8_t sense[kSenseInfoSize];
  std::uint8_t reserved[8];
  std::uint8_t data[kDataAreaSize];
};
static_assert(sizeof(PassThroughBlock) == kRequestBlockSize, "the request block is 36,944 bytes");
static_assert(offsetof(PassThroughBlock, sense) == 48, "sense buffer at 48");
static_assert(offsetof(PassThroughBlock, data) == 80, "data area at 80");
static_assert(kMaxPassThroughData == 36848, "largest data length");

// The value stored in ScsiPassThroughDirect::dataBuffer for a pointer.
inline std::uint32_t DataBufferField(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace fwu
