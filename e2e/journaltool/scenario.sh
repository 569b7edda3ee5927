# Scenario helpers for journaltool.exe, sourced by the journal-* scenarios
# after the harness library: run the tool, compare its lines, and export the
# system keys that the journal changes.
# shellcheck shell=bash

JOURNALTOOL_OUT=""
JOURNAL_PROFILE='HKCU\Software\Vantrix_ODD\journaltool'

# journaltool ARGUMENTS: output in JOURNALTOOL_OUT; the status is the tool's.
journaltool() { run_tool JOURNALTOOL_OUT journaltool "$@"; }

# expect_journaltool_line LINE: the last run printed exactly this line.
expect_journaltool_line() { expect_output_line "$JOURNALTOOL_OUT" journaltool "$1"; }

# expect_journal_empty: the journal holds no entry.
expect_journal_empty() {
  journaltool journal || fail "listing the journal failed"
  [ -z "$(printf '%s\n' "$JOURNALTOOL_OUT" | grep '^entry ')" ] || fail "entries left after the restore"
}

# expect_same_system KEY...: each exported key, restored-KEY.reg, is byte for
# byte its seeded-KEY.reg.
expect_same_system() {
  local key
  for key in "$@"; do
    cmp -s "$E2E_ARTEFACTS/seeded-$key.reg" "$E2E_ARTEFACTS/restored-$key.reg" ||
      fail "$key differs after the restore (see seeded-$key.reg and restored-$key.reg)"
  done
}

# Wine rewrites its own display adapter's class entry (driver date, links)
# whenever a session starts; the journal never touches it, so it is left out
# of the comparisons.
WINE_DISPLAY_CLASS='{4D36E968-E325-11CE-BFC1-08002BE10318}'

# export_nt_system NAME: the NT keys the journal walks, exported one file
# each as NAME-<key>.reg in the artefact folder.
export_nt_system() {
  local key file
  for key in Services\\atapi Control\\Class Services\\Cdrom; do
    file="$1-${key##*\\}.reg"
    reg_export "HKLM\\SYSTEM\\CurrentControlSet\\$key" "$file" ||
      fail "cannot export $key"
    drop_reg_sections "$E2E_ARTEFACTS/$file" "$WINE_DISPLAY_CLASS"
  done
}

# drop_reg_sections FILE TEXT: removes from an exported .reg file every key
# section whose header contains TEXT.
drop_reg_sections() {
  awk -v text="$2" '
    /^\[/ { skip = index($0, text) > 0 }
    !skip { print }' "$1" >"$1.kept" && mv "$1.kept" "$1"
}

# export_9x_system NAME: the 9x keys the journal changes (the configuration
# manager's list in HKEY_DYN_DATA is only read), as NAME-<key>.reg.
export_9x_system() {
  reg_export 'HKLM\Enum\SCSI' "$1-Enum.reg" || fail "cannot export Enum\\SCSI"
  reg_export 'HKLM\System\CurrentControlSet\Services\Class' "$1-Class.reg" ||
    fail "cannot export Services\\Class"
}
