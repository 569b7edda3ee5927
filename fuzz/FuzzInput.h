// The fuzz input read as a stream: bytes, small numbers and byte runs taken
// from the front, zeros once it is used up, so that every input, however
// short, drives a whole run.
//
// Beside it, the words of the registry the program reads and writes, so that
// fuzzed journal entries often name a real setting of the system fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fwu::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return used_ >= size_; }
  std::uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::uint32_t Dword() { return static_cast<std::uint32_t>(Word()) | (static_cast<std::uint32_t>(Word()) << 16); }
  // Up to n bytes into out; the rest of out is left as it was. Returns how many.
  std::size_t Bytes(std::uint8_t* out, std::size_t n) {
    const std::size_t left = used_ < size_ ? size_ - used_ : 0;
    const std::size_t take = n < left ? n : left;
    if (take > 0) std::memcpy(out, data_ + used_, take);
    used_ += take;
    return take;
  }
  // A text of at most max bytes, its length from the input.
  std::string Text(std::size_t max) {
    std::size_t n = Byte();
    if (n > max) n = max;
    std::string text(n, '\0');
    n = Bytes(reinterpret_cast<std::uint8_t*>(text.data()), n);
    text.resize(n);
    return text;
  }

  // One of the words of a list.
  template <std::size_t N>
  const char* Pick(const char* const (&words)[N]) { return words[Byte() % N]; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// The four values of a journal entry.
inline constexpr const char* kJournalValueNames[] = {"SubKey_Name", "Value_Name", "Value_Type",
                                                     "Value"};
// Keys of settings in both families' fixtures, and one key the journal never
// restores into.
inline constexpr const char* kSettingPaths[] = {
    "SYSTEM\\CurrentControlSet\\Services\\Cdrom",
    "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device0",
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}\\0001",
    "System\\CurrentControlSet\\Services\\Class\\hdc\\0000",
    "System\\CurrentControlSet\\Services\\Class\\SCSIAdapter\\0000",
    "Enum\\SCSI\\VANTRIX_OPTIC-RW_QK-4410\\MF&CHILD0001&PCI&VEN_8086&DEV_7111",
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
};
// Names of settings the walks change, and one they never do.
inline constexpr const char* kSettingNames[] = {
    "Autorun", "DriverParameter", "MasterDeviceTimingMode", "SlaveDeviceTimingModeAllowed",
    "IDEDMADRIVE0", "AutoInsertNotification", "DMACurrentlyUsed", "ProductName"};

// The registry compares names without case; the checks compare upper case.
inline std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A REG_SZ payload: the text and its terminating zero.
inline std::vector<std::uint8_t> ZeroTerminated(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

}  // namespace fwu::fuzz
