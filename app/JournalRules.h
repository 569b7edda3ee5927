// What the settings journal may hold: the places and value names of the
// settings the walks change, the kinds of entry, and the rules by which the
// restore accepts an entry. The journal sits in HKEY_CURRENT_USER, where the
// user (or any program of the user) can edit it, so the restore writes back
// only what the walks themselves could have journalled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace fwu::journal {

// Journal entry kinds, as stored in "Value_Type".
inline constexpr std::uint32_t kTypeText = 1;   // REG_SZ setting, old text in "Value"
inline constexpr std::uint32_t kTypeByte = 3;   // one-byte REG_BINARY flag, old first byte
inline constexpr std::uint32_t kTypeDword = 4;  // REG_DWORD setting, old value
// The restore reads paths, value names and old texts into buffers of this
// size: at most 127 characters and the terminating zero.
inline constexpr std::uint32_t kTextBufferSize = 128;

// The four values of an entry, in the order they are written.
inline constexpr char kSubKeyName[] = "SubKey_Name";
inline constexpr char kValueName[] = "Value_Name";
inline constexpr char kValueType[] = "Value_Type";
inline constexpr char kValue[] = "Value";
inline constexpr const char* kEntryValues[] = {kSubKeyName, kValueName, kValueType, kValue};

// The places of the settings, below HKEY_LOCAL_MACHINE (HKEY_DYN_DATA for
// the configuration manager's devices).
inline constexpr char kConfigManagerEnum[] = "Config Manager\\Enum";
inline constexpr char kEnumPrefix[] = "Enum\\";
inline constexpr char kClass9x[] = "System\\CurrentControlSet\\Services\\Class\\";
inline constexpr const char* kClass9xFamilies[] = {"hdc", "SCSIAdapter"};
inline constexpr char kAtapiParameters[] = "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters";
inline constexpr char kClassNt[] = "SYSTEM\\CurrentControlSet\\Control\\Class";
inline constexpr char kCdrom[] = "SYSTEM\\CurrentControlSet\\Services\\Cdrom";

inline constexpr char kDriverParameter[] = "DriverParameter";
inline constexpr char kAutorun[] = "Autorun";
inline constexpr const char* kEnumFlags[] = {"AutoInsertNotification", "DMACurrentlyUsed"};
inline constexpr const char* kByteFlags[] = {"AutoInsertNotificationDrive0",
                                             "AutoInsertNotificationDrive1", "IDEDMADRIVE0",
                                             "IDEDMADRIVE1"};
// Per device of an IDE channel: the user's limit, and without it the mode
// and its limit.
struct TimingValues {
  const char* userAllowed;
  const char* mode;
  const char* modeAllowed;
};
inline constexpr TimingValues kTimingDevices[] = {
    {"UserMasterDeviceTimingModeAllowed", "MasterDeviceTimingMode",
     "MasterDeviceTimingModeAllowed"},
    {"UserSlaveDeviceTimingModeAllowed", "SlaveDeviceTimingMode", "SlaveDeviceTimingModeAllowed"},
};

// A path and value name that the restore can read back: each at most 127
// characters. A setting whose entry could never be restored is not changed.
bool Restorable(const std::string& path, const char* valueName);

// Whether an entry names a setting of a kind the walks change, with the type
// they journal it with. Registry names compare without regard to case.
bool IsJournalledSetting(const char* path, const char* valueName, std::uint32_t type);

// The walk's read of a setting it may change as an entry of kind entryType:
// whether a value stored with these bytes, of whatever type, reads in the
// walk's buffer and can be put back exactly from what such an entry holds,
// the restore keeping the type (and, for a flag or a number, the length) of
// the value it finds. A text (kTypeText) is its bytes up to a zero that ends
// the value and is its only one, at most 127 characters; a flag (kTypeByte)
// and a number (kTypeDword) are one to four bytes, the number read least
// significant byte first. A value in any other form would come back
// otherwise, so it is left alone.
bool RestoresExactly(std::uint32_t entryType, const std::uint8_t* data, std::uint32_t size);

// A setting as a walk read it: its type and bytes, which its safe value
// keeps (a flag and a number their length too), so that the restore, which
// keeps them in turn, puts back every byte.
struct Setting {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  std::uint8_t bytes[kTextBufferSize] = {};
};

// A number of `size` bytes (1 to 4), least significant first.
std::uint32_t NumberOf(const std::uint8_t* data, std::uint32_t size);
// Whether number fits in `size` bytes, so that writing it in that length
// loses nothing.
bool FitsIn(std::uint32_t number, std::uint32_t size);

}  // namespace fwu::journal
