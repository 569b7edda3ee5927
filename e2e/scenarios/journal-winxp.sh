# The settings journal on the real Win32 registry of Windows XP (journaltool):
# the XP test machine's keys seeded into a fresh prefix need the change; the
# change writes the safe values and journals every old value in walk order
# (read back with reg.exe); the restore puts every value back, so that the
# exported system keys equal the seeded ones byte for byte, and empties the
# journal; afterwards the settings need the change again.
# timeout: 180
# shellcheck shell=bash
. "$E2E_ROOT/e2e/journaltool/scenario.sh"

begin winxp en

journaltool seed nt || fail "seeding the XP machine failed"
export_nt_system seeded
journaltool inspect || fail "inspect failed"
expect_journaltool_line 'needed 1'
reg_missing "$JOURNAL_PROFILE\\Change" || fail "inspecting wrote a journal"

journaltool apply || fail "apply failed"
expect_journaltool_line 'needed 1'
expect_journaltool_line 'count 8'
expect_eq "$(reg_value "$JOURNAL_PROFILE" Changed)" 0x8 "Changed"

atapi='HKLM\SYSTEM\CurrentControlSet\Services\atapi\Parameters'
hdc='HKLM\SYSTEM\CurrentControlSet\Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}'
expect_eq "$(reg_value "$atapi\\Device0" DriverParameter)" 'DmaDetectionLevel = 0x0;' "Device0"
expect_eq "$(reg_value "$atapi\\Device1" DriverParameter)" 'DmaDetectionLevel = 0x0;' "Device1"
expect_eq "$(reg_value "$atapi\\Device2" DriverParameter)" 'DmaDetectionLevel = 0x0;' "Device2"
expect_eq "$(reg_value "$hdc\\0001" MasterDeviceTimingMode)" 0x10 "primary master mode"
expect_eq "$(reg_value "$hdc\\0001" MasterDeviceTimingModeAllowed)" 0x1f "primary master allowed"
expect_eq "$(reg_value "$hdc\\0001" SlaveDeviceTimingMode)" 0x10 "primary slave mode"
expect_eq "$(reg_value "$hdc\\0002" UserMasterDeviceTimingModeAllowed)" 0x1f "secondary user master"
expect_eq "$(reg_value "$hdc\\0002" MasterDeviceTimingMode)" 0x2010 "secondary master mode (user limit set)"
expect_eq "$(reg_value "$hdc\\0002" SlaveDeviceTimingMode)" 0x10 "secondary slave mode"
expect_eq "$(reg_value "$hdc\\0002" SlaveDeviceTimingModeAllowed)" 0x1f "secondary slave allowed"
expect_eq "$(reg_value 'HKLM\SYSTEM\CurrentControlSet\Services\Cdrom' Autorun)" 0x0 "Autorun"
expect_eq "$(reg_value 'HKLM\SYSTEM\CurrentControlSet\Control\Class\{6BDD1FC1-810F-11D0-BEC7-08002BE2092F}\0000' MasterDeviceTimingMode)" \
  0x2010 "a class spelt HDC"

# The entries, in walk order, as reg.exe reads them.
entry="$JOURNAL_PROFILE\\Change\\  1"
expect_eq "$(reg_value "$entry" SubKey_Name)" \
  'SYSTEM\CurrentControlSet\Services\atapi\Parameters\Device0' "entry 1 path"
expect_eq "$(reg_value "$entry" Value_Name)" DriverParameter "entry 1 name"
expect_eq "$(reg_value "$entry" Value_Type)" 0x1 "entry 1 type"
expect_eq "$(reg_value "$entry" Value)" 'DmaDetectionLevel = 0x1;' "entry 1 old value"
entry="$JOURNAL_PROFILE\\Change\\  8"
expect_eq "$(reg_value "$entry" SubKey_Name)" 'SYSTEM\CurrentControlSet\Services\Cdrom' "entry 8 path"
expect_eq "$(reg_value "$entry" Value_Type)" 0x4 "entry 8 type"
expect_eq "$(reg_value "$entry" Value)" 0x1 "entry 8 old value"
journaltool journal || fail "listing the journal failed"
class='SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}'
expect_journaltool_line 'entry "  2" "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device2"|"DriverParameter"|dword:00000001|"DmaDetectionLevel = 0x2; NoDmaOnCdrom = 0x0;"'
expect_journaltool_line "entry \"  3\" \"$class\\\\0001\"|\"MasterDeviceTimingMode\"|dword:00000004|dword:00002010"
expect_journaltool_line "entry \"  4\" \"$class\\\\0001\"|\"MasterDeviceTimingModeAllowed\"|dword:00000004|dword:ffffffff"
expect_journaltool_line "entry \"  5\" \"$class\\\\0002\"|\"UserMasterDeviceTimingModeAllowed\"|dword:00000004|dword:ffffffff"
expect_journaltool_line "entry \"  6\" \"$class\\\\0002\"|\"SlaveDeviceTimingMode\"|dword:00000004|dword:00000410"
expect_journaltool_line "entry \"  7\" \"$class\\\\0002\"|\"SlaveDeviceTimingModeAllowed\"|dword:00000004|dword:0000001f"

journaltool inspect || fail "inspect after the change failed"
expect_journaltool_line 'needed 0'

journaltool restore || fail "restore failed"
expect_journaltool_line 'count 0'
expect_eq "$(reg_value "$JOURNAL_PROFILE" Changed)" 0x0 "Changed after the restore"
export_nt_system restored
expect_same_system atapi Class Cdrom
expect_journal_empty
reg_query "$JOURNAL_PROFILE\\Change" >/dev/null || fail "the Change key itself should stay"

journaltool inspect || fail "inspect after the restore failed"
expect_journaltool_line 'needed 1'
log "journal-winxp passed"
