# The harness's registry helpers on a fresh prefix: a .reg fixture imported,
# values read back one by one, added, exported and deleted.
# timeout: 120
begin winxp en
fixture="$E2E_ARTEFACTS/fixture.reg"
printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\E2E\Fixture]' \
  '"SubKey_Name"="Enum\\SCSI\\VANTRIX_OPTIC-RW_QK-4410"' '"Changed"=dword:00000002' '' >"$fixture"
reg_import "$fixture"
expect_eq "$(reg_value 'HKCU\Software\E2E\Fixture' SubKey_Name)" \
  'Enum\SCSI\VANTRIX_OPTIC-RW_QK-4410' "imported text value"
expect_eq "$(reg_value 'HKCU\Software\E2E\Fixture' Changed)" 0x2 "imported number"

reg_add 'HKCU\Software\E2E\Fixture' 'Value With Blanks' REG_SZ 'a b  c'
expect_eq "$(reg_value 'HKCU\Software\E2E\Fixture' 'Value With Blanks')" 'a b  c' "added value"
reg_export 'HKCU\Software\E2E' exported.reg
grep -q 'Value With Blanks' "$E2E_ARTEFACTS/exported.reg" || fail "export lacks the added value"

reg_missing 'HKCU\Software\E2E\Fixture' Missing || fail "a missing value was found"
reg_delete_value 'HKCU\Software\E2E\Fixture' Changed
reg_missing 'HKCU\Software\E2E\Fixture' Changed || fail "the deleted value is still there"
reg_delete_key 'HKCU\Software\E2E'
reg_missing 'HKCU\Software\E2E' || fail "the deleted key is still there"
