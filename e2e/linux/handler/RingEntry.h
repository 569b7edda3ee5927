// What the test handler needs to know about one command of the
// target_core_user ring beyond what the ring entry says: the entry carries
// the CDB and the data area's pieces but no data direction, so the handler
// infers it from the opcode, and copies the pieces into one buffer and back.
// Kept apart from the ring loop so that the host suite can check it.
#pragma once

#include <cstdint>
#include <cstring>

#include "e2e/linux/handler/Ring.h"

namespace fwu::guest {

// Opcodes whose data phase goes to the target (the initiator's bytes are the
// command's input). Every other command with a data area reads from the
// target.
inline bool IsDataOut(std::uint8_t opcode) {
  switch (opcode) {
    case 0x04:  // FORMAT UNIT
    case 0x0A:  // WRITE(6)
    case 0x15:  // MODE SELECT(6)
    case 0x1D:  // SEND DIAGNOSTIC
    case 0x2A:  // WRITE(10)
    case 0x2E:  // WRITE AND VERIFY(10)
    case 0x3B:  // WRITE BUFFER
    case 0x55:  // MODE SELECT(10)
    case 0x5D:  // SEND CUE SHEET
    case 0xA2:  // SEND EVENT
    case 0xAA:  // WRITE(12)
    case 0xBF:  // SEND DVD STRUCTURE
      return true;
    default:
      return false;
  }
}

// The CDB length of an opcode by its group code, as the kernel's SCSI layer
// counts it when it copies a CDB into the ring.
inline std::uint8_t CdbLengthOf(std::uint8_t opcode) {
  static const std::uint8_t kByGroup[8] = {6, 10, 10, 12, 16, 12, 10, 10};
  return kByGroup[opcode >> 5];
}

// The pieces of a command's data area, as offsets into the ring mapping.
// Offsets and lengths come from the kernel; each piece is checked against
// the mapping before it is touched, so a bad entry is refused, not followed.
struct DataPieces {
  const QkPiece* pieces = nullptr;
  std::uint32_t count = 0;
};

// The total length of the pieces, or false when a piece lies outside the
// mapping of mapSize bytes or the total exceeds capacity.
inline bool TotalLength(const DataPieces& data, std::uint64_t mapSize, std::uint32_t capacity,
                        std::uint32_t* total) {
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < data.count; ++i) {
    const std::uint64_t offset = data.pieces[i].offset;
    const std::uint64_t length = data.pieces[i].length;
    if (offset > mapSize || length > mapSize - offset) return false;
    sum += length;
    if (sum > capacity) return false;
  }
  *total = static_cast<std::uint32_t>(sum);
  return true;
}

// Copies the pieces (already checked by TotalLength) into buffer.
inline void Gather(const DataPieces& data, const std::uint8_t* map, std::uint8_t* buffer) {
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < data.count; ++i) {
    std::memcpy(buffer + at, map + data.pieces[i].offset, data.pieces[i].length);
    at += static_cast<std::uint32_t>(data.pieces[i].length);
  }
}

// Copies the first length bytes of buffer back into the pieces, in order.
inline void Scatter(const DataPieces& data, const std::uint8_t* buffer, std::uint32_t length,
                    std::uint8_t* map) {
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < data.count && at < length; ++i) {
    std::uint32_t n = static_cast<std::uint32_t>(data.pieces[i].length);
    if (n > length - at) n = length - at;
    std::memcpy(map + data.pieces[i].offset, buffer + at, n);
    at += n;
  }
}

}  // namespace fwu::guest
