// Fuzz target: the change of the settings and their restore, over arbitrary
// system trees of either family: the fixture machine with values of the
// settings' names added or overwritten anywhere the program looks (and next
// to it), with any type and payload, and on 9x with devices of the
// configuration manager's dynamic tree pointing at any of them. Properties:
// after ChangeSettings nothing is left that an inspection finds unsafe, and
// after RestoreSettings every system value is back byte
// for byte, type included, nothing is added or removed, the count is back
// to 0, the journal is empty, and no key is left open.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "app/Profile.h"
#include "app/SettingsJournal.h"
#include "fuzz/FuzzInput.h"
#include "sim/MemoryRegistry.h"
#include "sim/SystemFixtures.h"

namespace {

using fwu::kHkeyDynData;
using fwu::kHkeyLocalMachine;

// Keys the program reads on either family, and a few it must not touch.
const char* const kPaths[] = {
    "SYSTEM\\CurrentControlSet\\Services\\Cdrom",
    "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device0",
    "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device1",
    "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device7",
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}\\0001",
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}\\0002",
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}\\0009",
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E965-E325-11CE-BFC1-08002BE10318}\\0000",
    "System\\CurrentControlSet\\Services\\Class\\hdc\\0000",
    "System\\CurrentControlSet\\Services\\Class\\hdc\\0002",
    "System\\CurrentControlSet\\Services\\Class\\SCSIAdapter\\0000",
    "System\\CurrentControlSet\\Services\\Class\\CDROM\\0000",
    "Enum\\SCSI\\VANTRIX_OPTIC-RW_QK-4410\\MF&CHILD0001&PCI&VEN_8086&DEV_7111",
    "Enum\\SCSI\\GENERIC__CD-ROM_DRIVE__\\MF&CHILD0002&PCI&VEN_8086&DEV_7111",
    "Enum\\SCSI\\VANTRIX_OPTIC-RW_QK-4410\\FUZZ",
};
const char* const kNames[] = {
    "Autorun", "DriverParameter", "MasterDeviceTimingMode", "SlaveDeviceTimingMode",
    "MasterDeviceTimingModeAllowed", "SlaveDeviceTimingModeAllowed",
    "UserMasterDeviceTimingModeAllowed", "UserSlaveDeviceTimingModeAllowed", "IDEDMADRIVE0",
    "IDEDMADRIVE1", "AutoInsertNotificationDrive0", "AutoInsertNotificationDrive1",
    "AutoInsertNotification", "DMACurrentlyUsed", "Class", "HardWareKey"};
// The type Windows stores each under: numbers as four-byte DWORDs, the 9x
// flags as one byte. Half the values take it with a payload of its usual
// shape; the others take any type with a payload of any shape, which the
// walks must leave alone whenever the journal could not put it back as it
// was.
const std::uint32_t kTypes[] = {4, 1, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 1, 1};
static_assert(std::size(kTypes) == std::size(kNames));
// REG_NONE to REG_QWORD.
constexpr std::uint32_t kTypeCount = 12;
const char* const kTexts[] = {"DmaDetectionLevel = 0x1;", "DmaDetectionLevel = 0x0;",
                              "DmaDetectionLevel = 0x01;", "NoDmaOnCdrom", "hdc", "CDROM",
                              "DmaDetectionLevel = 0x2; NoDmaOnCdrom = 0x0;"};

std::vector<std::uint8_t> Text(fwu::fuzz::FuzzInput& input, std::size_t zeros) {
  const std::string text = kTexts[input.Byte() % std::size(kTexts)];
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.insert(bytes.end(), zeros, 0);
  return bytes;
}

std::vector<std::uint8_t> Number(fwu::fuzz::FuzzInput& input, std::uint8_t how) {
  const std::uint32_t v = (how & 2) != 0 ? input.Dword() : input.Byte() * 0x101u;
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

std::vector<std::uint8_t> AnyBytes(fwu::fuzz::FuzzInput& input) {
  std::vector<std::uint8_t> bytes(input.Byte() % 24);
  input.Bytes(bytes.data(), bytes.size());
  return bytes;
}

// A payload of the usual shape for type: a text with its zero (or any
// bytes), a four-byte number, one byte.
std::vector<std::uint8_t> UsualPayload(fwu::fuzz::FuzzInput& input, std::uint32_t type) {
  const std::uint8_t how = input.Byte();
  if (type == fwu::reg::kRegSz) return (how & 1) != 0 ? Text(input, 1) : AnyBytes(input);
  if (type == fwu::reg::kRegDword) return Number(input, how);
  return {input.Byte()};
}

// A payload of any shape: a text with none, one or two zeros, a four-byte
// number, one byte, any bytes.
std::vector<std::uint8_t> AnyPayload(fwu::fuzz::FuzzInput& input) {
  const std::uint8_t how = input.Byte();
  switch (how % 4) {
    case 0:
      return Text(input, (how >> 2) % 3);
    case 1:
      return Number(input, how);
    case 2:
      return {input.Byte()};
    default:
      return AnyBytes(input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fwu;
  fuzz::FuzzInput input(data, size);
  const bool nt = (input.Byte() & 1) != 0;
  MemoryRegistry registry(nt ? RegistryFlavour::Nt : RegistryFlavour::Win9x);
  (void)SeedSystemFixture(registry, nt ? SystemFixture::Nt : SystemFixture::Win9x);

  const int values = input.Byte() % 24;
  for (int v = 0; v < values; ++v) {
    const char* path = kPaths[input.Byte() % std::size(kPaths)];
    const std::size_t n = input.Byte() % std::size(kNames);
    const std::uint8_t form = input.Byte();
    if ((form & 0x80) == 0) {
      registry.PutValue(kHkeyLocalMachine, path, kNames[n], kTypes[n],
                        UsualPayload(input, kTypes[n]));
    } else {
      registry.PutValue(kHkeyLocalMachine, path, kNames[n], form % kTypeCount, AnyPayload(input));
    }
  }
  // Devices of the dynamic tree, pointing at any of the keys.
  const int devices = nt ? 0 : input.Byte() % 4;
  for (int d = 0; d < devices; ++d) {
    const std::string device = "Config Manager\\Enum\\FUZZ" + std::to_string(d);
    std::string key = kPaths[input.Byte() % std::size(kPaths)];
    if (key.rfind("Enum\\", 0) == 0) key = key.substr(5);
    registry.PutString(kHkeyDynData, device, "HardWareKey", key);
    if ((input.Byte() & 1) != 0) {
      registry.PutValue(kHkeyDynData, device, "Problem", reg::kRegDword,
                        UsualPayload(input, reg::kRegDword));
    }
  }

  const std::string machine = registry.Dump(kHkeyLocalMachine);
  const std::string dynamic = registry.Dump(kHkeyDynData);
  Profile profile(registry, "FUZZ");
  SettingsJournal journal(registry, profile, nt);
  std::uint32_t count = 0;
  (void)journal.ChangeSettings(true, &count);  // whether anything changed is the input's
  // A value the walk reads as unsafe and can put back is changed, in any form.
  if (journal.ChangeSettings(false, &count)) std::abort();
  journal.RestoreSettings(&count);
  if (registry.Dump(kHkeyLocalMachine) != machine) std::abort();
  if (registry.Dump(kHkeyDynData) != dynamic) std::abort();
  if (count != 0) std::abort();
  if (!registry.SubKeyNames(kHkeyCurrentUser, "Software\\Vantrix_ODD\\FUZZ\\Change").empty()) {
    std::abort();
  }
  if (registry.OpenHandleCount() != 0) std::abort();
  return 0;
}
