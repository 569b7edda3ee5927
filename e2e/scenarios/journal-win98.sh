# The settings journal on the real Win32 registry of Windows 98 (journaltool):
# the 98 SE test machine seeded, with its configuration manager devices in
# HKEY_DYN_DATA (kept by a persistent wineserver between the tool's runs);
# the change clears the one-byte flags of the SCSI device and of the hdc and
# SCSIAdapter classes and journals them; the restore puts every flag back
# byte for byte and empties the journal.
# timeout: 180
# shellcheck shell=bash
. "$E2E_ROOT/e2e/journaltool/scenario.sh"

begin win98 en
# wineserver -p only starts a server: let the one of begin's set-up end first.
session_ended
persistent_server

journaltool seed 9x || fail "seeding the 98 SE machine failed"
export_9x_system seeded
journaltool inspect || fail "inspect failed"
expect_journaltool_line 'needed 1'

journaltool apply || fail "apply failed"
expect_journaltool_line 'count 8'
vantrix='HKLM\Enum\SCSI\VANTRIX_OPTIC-RW_QK-4410\MF&CHILD0001&PCI&VEN_8086&DEV_7111'
hdc='HKLM\System\CurrentControlSet\Services\Class\hdc'
expect_eq "$(reg_value "$vantrix" AutoInsertNotification)" 00 "drive media polling"
expect_eq "$(reg_value "$vantrix" DMACurrentlyUsed)" 00 "drive DMA"
expect_eq "$(reg_value "$hdc\\0002" IDEDMADRIVE1)" 00 "secondary slave DMA"
expect_eq "$(reg_value 'HKLM\Enum\SCSI\GENERIC__CD-ROM_DRIVE__\MF&CHILD0002&PCI&VEN_8086&DEV_7111' DMACurrentlyUsed)" \
  01 "a device whose HardWareKey says scsi in lower case"
entry='HKCU\Software\Vantrix_ODD\journaltool\Change\  1'
expect_eq "$(reg_value "$entry" SubKey_Name)" \
  'Enum\SCSI\VANTRIX_OPTIC-RW_QK-4410\MF&CHILD0001&PCI&VEN_8086&DEV_7111' "entry 1 path"
expect_eq "$(reg_value "$entry" Value_Type)" 0x3 "entry 1 type"
expect_eq "$(reg_value "$entry" Value)" 0x1 "entry 1 old byte"

journaltool restore || fail "restore failed"
expect_journaltool_line 'count 0'
export_9x_system restored
expect_same_system Enum Class
expect_journal_empty
log "journal-win98 passed"
