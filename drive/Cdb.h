// Small helpers for building and reading CDBs: big-endian fields, the logical
// unit bits of byte 1 and the data direction that both transports derive from
// the opcode. Every multi-byte CDB field goes through these helpers.
#pragma once

#include <cstdint>

namespace fwu {

inline void put_be16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

inline void put_be32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

inline std::uint16_t get_be16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

inline std::uint32_t get_be32(const std::uint8_t* at) {
  return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
         (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
}

// Opcodes of the built-in commands.
namespace op {
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kStartStopUnit = 0x1B;
inline constexpr std::uint8_t kReceiveDiagnosticResults = 0x1C;
inline constexpr std::uint8_t kSendDiagnostic = 0x1D;
inline constexpr std::uint8_t kPreventAllowMediumRemoval = 0x1E;
inline constexpr std::uint8_t kRead10 = 0x28;
}  // namespace op

// Byte 1 keeps its low five bits; the logical unit takes bits 5 to 7.
inline void ApplyLogicalUnit(std::uint8_t* cdb, std::uint8_t lun) {
  cdb[1] = static_cast<std::uint8_t>((cdb[1] & 0x1F) | ((lun & 0x07) << 5));
}

// None: the command moves no data. Unspecified: it does, and the system or
// adapter decides which way.
enum class CdbDirection { None, In, Out, Unspecified };

// The direction of a command that moves data; every opcode not named here
// goes without a stated direction.
inline CdbDirection DirectionOf(std::uint8_t opcode) {
  switch (opcode) {
    case op::kSendDiagnostic:
      return CdbDirection::Out;
    case op::kInquiry:
    case op::kReceiveDiagnosticResults:
    case op::kRead10:
      return CdbDirection::In;
    default:
      return CdbDirection::Unspecified;
  }
}

}  // namespace fwu
