// Typed handles and the Windows constants that the portable core needs.
// The core is compiled on Linux too, so it never sees <windows.h>; the Win32
// seam implementations convert these to and from the real handle types.
#pragma once

#include <cstdint>

namespace fwu {

// A registry key handle. The predefined roots carry their Windows values.
enum class KeyHandle : std::uintptr_t { Null = 0 };
inline constexpr KeyHandle kHkeyCurrentUser = static_cast<KeyHandle>(0x80000001u);
inline constexpr KeyHandle kHkeyLocalMachine = static_cast<KeyHandle>(0x80000002u);
inline constexpr KeyHandle kHkeyDynData = static_cast<KeyHandle>(0x80000006u);

// A device opened with CreateFileA. Invalid is INVALID_HANDLE_VALUE.
enum class DeviceHandle : std::uintptr_t { Invalid = static_cast<std::uintptr_t>(-1) };

enum class MutexHandle : std::uintptr_t { Null = 0 };
enum class TokenHandle : std::uintptr_t { Null = 0 };
enum class ThreadHandle : std::uintptr_t { Null = 0 };
enum class EventHandle : std::uintptr_t { Null = 0 };

// Registry access masks, value types, dispositions and result codes.
namespace reg {
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;

inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

inline constexpr std::uint32_t kCreatedNewKey = 1;
inline constexpr std::uint32_t kOpenedExistingKey = 2;
}  // namespace reg

// Win32 error codes the program looks at or produces through its doubles.
namespace err {
inline constexpr long kSuccess = 0;
inline constexpr long kFileNotFound = 2;
inline constexpr long kAccessDenied = 5;
inline constexpr long kInvalidHandle = 6;
inline constexpr long kNotEnoughMemory = 8;
inline constexpr long kInvalidParameter = 87;
inline constexpr long kAlreadyExists = 183;
inline constexpr long kMoreData = 234;
inline constexpr long kNoMoreItems = 259;
inline constexpr long kKeyDeleted = 1018;
}  // namespace err

}  // namespace fwu
