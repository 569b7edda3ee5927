// The registry contents of the two test machines. The Windows 98 SE machine
// has an Intel bus-master IDE controller with the supported drive as the
// secondary master, a Zip drive and an Adaptec SCSI adapter; the Windows XP
// machine has the same IDE controller under its device class GUID with two
// channels, a CD-ROM class and a look-alike class spelt "HDC". Settings that
// the journal must not touch (other classes, lower-case "scsi" devices,
// values of the same names in other keys) are set on purpose.
#include "sim/SystemFixtures.h"

#include "sim/RegText.h"

namespace fwu {

namespace {

// Holds four registry dumps as raw string literals and loads a chosen one into a registry.
// SystemFixtureText maps an enumerator to its text, and SeedSystemFixture hands that text to
// ApplyRegText. Raw literals keep each backslash as typed, so values carry single backslashes
// where a regedit export would double them. In this first text the HardWareKey values under
// HKEY_DYN_DATA lead to the device keys under HKEY_LOCAL_MACHINE\Enum. Two entries are irregular:
// C1B4BD80 has no HardWareKey, and C1B4BA10 spells its enumerator "scsi" and has no Status.
constexpr char kWin9x[] = R"reg(
[HKEY_DYN_DATA\Config Manager\Enum\C1B4A2E0]
"HardWareKey"="Root\*PNP0A03\0000"
"Problem"=hex:00,00,00,00
"Status"=hex:1a,60,00,00

[HKEY_DYN_DATA\Config Manager\Enum\C1B4A570]
"HardWareKey"="PCI\VEN_8086&DEV_7111&SUBSYS_00000000&REV_01\BUS_00&DEV_07&FUNC_01"
"Problem"=hex:00,00,00,00
"Status"=hex:1a,60,00,00

[HKEY_DYN_DATA\Config Manager\Enum\C1B4B050]
"HardWareKey"="ESDI\GENERIC_IDE__DISK_TYPE47_\MF&CHILD0000&PCI&VEN_8086&DEV_7111&SUBSYS_00000000&REV_01&BUS_00&DEV_07&FUNC_01"
"Problem"=hex:00,00,00,00
"Status"=hex:1a,60,00,00

[HKEY_DYN_DATA\Config Manager\Enum\C1B4B3C0]
"HardWareKey"="SCSI\VANTRIX_OPTIC-RW_QK-4410\MF&CHILD0001&PCI&VEN_8086&DEV_7111"
"Problem"=hex:00,00,00,00
"Status"=hex:1a,60,00,00

[HKEY_DYN_DATA\Config Manager\Enum\C1B4B6F0]
"HardWareKey"="SCSI\IOMEGA__ZIP_100_______D\ADAPTEC_AHA2940_0_2"
"Problem"=hex:00,00,00,00
"Status"=hex:1a,60,00,00

[HKEY_DYN_DATA\Config Manager\Enum\C1B4BA10]
"HardWareKey"="scsi\GENERIC__CD-ROM_DRIVE__\MF&CHILD0002&PCI&VEN_8086&DEV_7111"
"Problem"=hex:00,00,00,00

[HKEY_DYN_DATA\Config Manager\Enum\C1B4BD80]
"Problem"=hex:00,00,00,00
"Status"=hex:0a,20,00,00

[HKEY_DYN_DATA\PerfStats\StatData]
"KERNEL\CPUUsage"=hex:03,00,00,00

[HKEY_LOCAL_MACHINE\Enum\ESDI\GENERIC_IDE__DISK_TYPE47_\MF&CHILD0000&PCI&VEN_8086&DEV_7111&SUBSYS_00000000&REV_01&BUS_00&DEV_07&FUNC_01]
"Class"="DiskDrive"
"DeviceDesc"="GENERIC IDE  DISK TYPE47"
"DMACurrentlyUsed"=hex:01
"Int13"=hex:01

[HKEY_LOCAL_MACHINE\Enum\SCSI\VANTRIX_OPTIC-RW_QK-4410\MF&CHILD0001&PCI&VEN_8086&DEV_7111]
"Class"="CDROM"
"DeviceDesc"="VANTRIX OPTIC-RW QK-4410"
"Manufacturer"="VANTRIX "
"HardwareID"="SCSI\VANTRIX_OPTIC-RW_QK-4410,SCSI\VANTRIX_OPTIC-RW_QK-4410_____,SCSI\VANTRIX_,SCSI\CDROM,VANTRIX_OPTIC-RW_QK-4410_____,GenCD"
"CurrentDriveLetterAssignment"="E"
"AutoInsertNotification"=hex:01
"DMACurrentlyUsed"=hex:01
"Driver"="CDROM\0000"

[HKEY_LOCAL_MACHINE\Enum\SCSI\IOMEGA__ZIP_100_______D\ADAPTEC_AHA2940_0_2]
"Class"="DiskDrive"
"DeviceDesc"="IOMEGA ZIP 100"
"AutoInsertNotification"=hex:00
"DMACurrentlyUsed"=hex:00
"Removable"=hex:01

[HKEY_LOCAL_MACHINE\Enum\SCSI\GENERIC__CD-ROM_DRIVE__\MF&CHILD0002&PCI&VEN_8086&DEV_7111]
"Class"="CDROM"
"DeviceDesc"="GENERIC CD-ROM DRIVE"
"AutoInsertNotification"=hex:01
"DMACurrentlyUsed"=hex:01

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\hdc]
@="Hard disk controllers"
"Icon"="-9"
"Installer"="DiskInst.dll"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\hdc\0000]
"DriverDesc"="Intel 82371AB/EB PCI Bus Master IDE Controller"
"DevLoader"="*IOS"
"PortDriver"="ESDI_506.pdr"
"IDEDMADRIVE0"=hex:01
"IDEDMADRIVE1"=hex:00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\hdc\0001]
"DriverDesc"="Primary IDE controller (dual fifo)"
"DevLoader"="*IOS"
"PortDriver"="ESDI_506.pdr"
"IDEDMADRIVE0"=hex:01
"IDEDMADRIVE1"=hex:00
"AutoInsertNotificationDrive0"=hex:00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\hdc\0002]
"DriverDesc"="Secondary IDE controller (dual fifo)"
"DevLoader"="*IOS"
"PortDriver"="ESDI_506.pdr"
"AutoInsertNotificationDrive0"=hex:01
"AutoInsertNotificationDrive1"=hex:00
"IDEDMADRIVE0"=hex:01
"IDEDMADRIVE1"=hex:01

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\SCSIAdapter]
@="SCSI controllers"
"Icon"="-10"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\SCSIAdapter\0000]
"DriverDesc"="Adaptec AHA-2940U/AHA-2940UW PCI SCSI Controller"
"DevLoader"="*IOS"
"PortDriver"="aic78xx.mpd"
"AutoInsertNotificationDrive0"=hex:01
"IDEDMADRIVE0"=hex:00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\SCSIAdapter\0001]
"DriverDesc"="Microsoft Parallel Port Zip Adapter"
"DevLoader"="*IOS"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\CDROM\0000]
"DriverDesc"="CD-ROM Drive"
"AutoInsertNotification"=hex:01
"IDEDMADRIVE0"=hex:01

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\DiskDrive\0000]
"DriverDesc"="Disk drive"
"IDEDMADRIVE0"=hex:01

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion]
"ProductName"="Microsoft Windows 98"
"VersionNumber"="4.10.2222"
"SubVersionNumber"=" A "

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"TaskMonitor"="C:\WINDOWS\taskmon.exe"
)reg";

// Compared with kWin9x, these flags go from 01 to 00: both flags of the OPTIC-RW device,
// IDEDMADRIVE0 in hdc\0000, AutoInsertNotificationDrive0 and both IDEDMADRIVE values in hdc\0002,
// and AutoInsertNotificationDrive0 in SCSIAdapter\0000. The lower-case "scsi" CD-ROM and the CDROM
// class keep 01 on purpose, since they are settings the journal must leave alone; setting them to
// 00 here would hide a change that reaches too far. The text is also shorter: the ESDI disk,
// hdc\0001, SCSIAdapter\0001 and the DiskDrive class have no keys, so a plain comparison of the
// two texts shows missing keys as well as changed flags.
constexpr char kWin9xSafe[] = R"reg(
[HKEY_DYN_DATA\Config Manager\Enum\C1B4A570]
"HardWareKey"="PCI\VEN_8086&DEV_7111&SUBSYS_00000000&REV_01\BUS_00&DEV_07&FUNC_01"

[HKEY_DYN_DATA\Config Manager\Enum\C1B4B3C0]
"HardWareKey"="SCSI\VANTRIX_OPTIC-RW_QK-4410\MF&CHILD0001&PCI&VEN_8086&DEV_7111"

[HKEY_DYN_DATA\Config Manager\Enum\C1B4B6F0]
"HardWareKey"="SCSI\IOMEGA__ZIP_100_______D\ADAPTEC_AHA2940_0_2"

[HKEY_DYN_DATA\Config Manager\Enum\C1B4BA10]
"HardWareKey"="scsi\GENERIC__CD-ROM_DRIVE__\MF&CHILD0002&PCI&VEN_8086&DEV_7111"

[HKEY_LOCAL_MACHINE\Enum\SCSI\VANTRIX_OPTIC-RW_QK-4410\MF&CHILD0001&PCI&VEN_8086&DEV_7111]
"Class"="CDROM"
"DeviceDesc"="VANTRIX OPTIC-RW QK-4410"
"AutoInsertNotification"=hex:00
"DMACurrentlyUsed"=hex:00

[HKEY_LOCAL_MACHINE\Enum\SCSI\IOMEGA__ZIP_100_______D\ADAPTEC_AHA2940_0_2]
"Class"="DiskDrive"
"AutoInsertNotification"=hex:00
"DMACurrentlyUsed"=hex:00

[HKEY_LOCAL_MACHINE\Enum\SCSI\GENERIC__CD-ROM_DRIVE__\MF&CHILD0002&PCI&VEN_8086&DEV_7111]
"Class"="CDROM"
"AutoInsertNotification"=hex:01
"DMACurrentlyUsed"=hex:01

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\hdc\0000]
"DriverDesc"="Intel 82371AB/EB PCI Bus Master IDE Controller"
"IDEDMADRIVE0"=hex:00
"IDEDMADRIVE1"=hex:00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\hdc\0002]
"DriverDesc"="Secondary IDE controller (dual fifo)"
"AutoInsertNotificationDrive0"=hex:00
"AutoInsertNotificationDrive1"=hex:00
"IDEDMADRIVE0"=hex:00
"IDEDMADRIVE1"=hex:00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\SCSIAdapter\0000]
"DriverDesc"="Adaptec AHA-2940U/AHA-2940UW PCI SCSI Controller"
"AutoInsertNotificationDrive0"=hex:00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Class\CDROM\0000]
"AutoInsertNotification"=hex:01
"IDEDMADRIVE0"=hex:01

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion]
"ProductName"="Microsoft Windows 98"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"TaskMonitor"="C:\WINDOWS\taskmon.exe"
)reg";

// Here the settings are dwords and parameter strings instead of one-byte flags. The atapi subkeys
// cover different shapes: Device0 and Device1 hold one assignment, Device2 holds two in one
// string, and Device3 has no DriverParameter at all. The controller class is told apart by its
// Class value "hdc"; the 1394 class differs from it only in case, and the storage volumes class
// has no Class value. Timing values of the same names also sit in the CDROM class, in the 1394
// class and one level deeper in 0002\Properties. Keep these decoys when editing, because they show
// whether a change strays outside the channel keys.
constexpr char kNt[] = R"reg(
[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\atapi]
"DisplayName"="Standard IDE/ESDI Hard Disk Controller"
"ErrorControl"=dword:00000001
"Group"="SCSI miniport"
"Start"=dword:00000000
"Type"=dword:00000001
"Tag"=dword:00000019

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\atapi\Parameters\Device0]
"DriverParameter"="DmaDetectionLevel = 0x1;"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\atapi\Parameters\Device1]
"DriverParameter"="DmaDetectionLevel = 0x0;"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\atapi\Parameters\Device2]
"DriverParameter"="DmaDetectionLevel = 0x2; NoDmaOnCdrom = 0x0;"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\atapi\Parameters\Device3]
"ScsiDebug"=dword:00000000

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\atapi\Enum]
"0"="PCIIDE\IDEChannel\4&1f7e3a1f&0&0"
"Count"=dword:00000002

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E965-E325-11CE-BFC1-08002BE10318}]
@="DVD/CD-ROM drives"
"Class"="CDROM"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E965-E325-11CE-BFC1-08002BE10318}\0000]
"DriverDesc"="CD-ROM Drive"
"MasterDeviceTimingMode"=dword:00002010
"UserMasterDeviceTimingModeAllowed"=dword:ffffffff

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E967-E325-11CE-BFC1-08002BE10318}]
@="Disk drives"
"Class"="DiskDrive"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}]
@="IDE ATA/ATAPI controllers"
"Class"="hdc"
"Icon"="-9"
"Installer32"="SysSetup.Dll,HdcClassInstaller"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}\0000]
"DriverDesc"="Intel(R) 82801DB Ultra ATA Storage Controllers - 24CB"
"InfPath"="mshdc.inf"
"MatchingDeviceId"="pci\ven_8086&dev_24cb"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}\0001]
"DriverDesc"="Primary IDE Channel"
"MasterDeviceType"=dword:00000001
"MasterDeviceTimingMode"=dword:00002010
"MasterDeviceTimingModeAllowed"=dword:ffffffff
"SlaveDeviceType"=dword:00000000
"SlaveDeviceTimingMode"=dword:00000010
"SlaveDeviceTimingModeAllowed"=dword:ffffffff

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}\0002]
"DriverDesc"="Secondary IDE Channel"
"MasterDeviceType"=dword:00000002
"UserMasterDeviceTimingModeAllowed"=dword:ffffffff
"MasterDeviceTimingMode"=dword:00002010
"MasterDeviceTimingModeAllowed"=dword:ffffffff
"SlaveDeviceType"=dword:00000002
"SlaveDeviceTimingMode"=dword:00000410
"SlaveDeviceTimingModeAllowed"=dword:0000001f

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}\0002\Properties]
"MasterDeviceTimingMode"=dword:00002010

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{6BDD1FC1-810F-11D0-BEC7-08002BE2092F}]
@="IEEE 1394 Bus host controllers"
"Class"="HDC"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{6BDD1FC1-810F-11D0-BEC7-08002BE2092F}\0000]
"MasterDeviceTimingMode"=dword:00002010
"SlaveDeviceTimingMode"=dword:00002010

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{71A27CDD-812A-11D0-BEC7-08002BE2092F}]
@="Storage volumes"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Cdrom]
"Autorun"=dword:00000001
"DisplayName"="CD-ROM Driver"
"ErrorControl"=dword:00000001
"Group"="SCSI CDROM Class"
"Start"=dword:00000001
"Type"=dword:00000001
"Tag"=dword:00000002

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion]
"ProductName"="Microsoft Windows XP"
"CurrentVersion"="5.1"
"CSDVersion"="Service Pack 2"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"ctfmon.exe"="C:\WINDOWS\system32\ctfmon.exe"
)reg";

constexpr char kNtSafe[] = R"reg(
[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\atapi\Parameters\Device0]
"DriverParameter"="DmaDetectionLevel = 0x0;"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\atapi\Parameters\Device1]
"DriverParameter"="NoDmaOnCdrom"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E965-E325-11CE-BFC1-08002BE10318}]
"Class"="CDROM"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E965-E325-11CE-BFC1-08002BE10318}\0000]
"MasterDeviceTimingMode"=dword:00002010

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}]
"Class"="hdc"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}\0001]
"DriverDesc"="Primary IDE Channel"
"MasterDeviceTimingMode"=dword:00000010
"MasterDeviceTimingModeAllowed"=dword:ffffffff
"SlaveDeviceTimingMode"=dword:00000010
"SlaveDeviceTimingModeAllowed"=dword:ffffffff

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}\0002]
"DriverDesc"="Secondary IDE Channel"
"UserMasterDeviceTimingModeAllowed"=dword:0000001f
"MasterDeviceTimingMode"=dword:00002010
"UserSlaveDeviceTimingModeAllowed"=dword:00000000
"SlaveDeviceTimingMode"=dword:00002010

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Cdrom]
"Autorun"=dword:00000000
"Start"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion]
"ProductName"="Microsoft Windows XP"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"ctfmon.exe"="C:\WINDOWS\system32\ctfmon.exe"
)reg";

}  // namespace

// The view points at constants with static storage, so it stays valid for the whole run and the
// caller frees nothing. Its length is found by scanning for the terminating zero, so a text must
// not contain a zero character. Each literal opens with a line break right after the parenthesis,
// which makes the first line of every view empty; whatever reads the text has to accept that.
std::string_view SystemFixtureText(SystemFixture fixture) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when SystemFixture gains a member.
  switch (fixture) {
    case SystemFixture::Win9x:
      return kWin9x;
    case SystemFixture::Win9xSafe:
      return kWin9xSafe;
    case SystemFixture::Nt:
      return kNt;
    case SystemFixture::NtSafe:
      return kNtSafe;
  }
  // Reached only when fixture holds a value outside the four enumerators, which a cast can
  // produce. The empty view keeps the function from running off its end without a return value.
  return {};
}

// Nothing in this function empties api first or checks that its flavour suits the fixture; both
// are up to the caller. To go from Win9x to Win9xSafe, start with an empty registry: the safe text
// does not name hdc\0001, so it holds nothing that would replace the 01 in that key's
// IDEDMADRIVE0. With the real registry as api, the fixture's driver and class keys are written to
// that system, so use one that can be thrown away.
bool SeedSystemFixture(RegistryApi& api, SystemFixture fixture) {
  return ApplyRegText(api, SystemFixtureText(fixture));
}

}  // namespace fwu
