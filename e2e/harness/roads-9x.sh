# The 9x adapter of the Wine road library (e2e/harness/roads-lib.sh): the
# Windows 98 SE test machine's registry (HKLM and HKEY_DYN_DATA), the test
# ASPI layer with the virtual drive, and the layer's request log, read per
# process. Its road_* functions are named roads9x_*.
# shellcheck shell=bash

ROADS_FIXTURES="$E2E_ROOT/e2e/fixtures"
ROADS_REQUESTS=""        # the ASPI layer's request log (in the artefact folder)

# ---- the machine ----------------------------------------------------------

# HKEY_DYN_DATA is only reachable through regedit (reg.exe refuses the root).
seed_dyndata() {
  _quiet_wine regedit /s "$(winepath_of "$ROADS_FIXTURES/win98-dyndata.reg")" ||
    fail "could not seed HKEY_DYN_DATA"
  log "seeded HKEY_DYN_DATA"
}

# A scenario may set, before roads_machine:
# ROADS_TWO_BYTE_FLAG=1: the drive's device key holds AutoInsertNotification
#   as the two bytes 01 00 instead of the one byte 01;
# ROADS_LAYER_BESIDE=1: the test ASPI layer lies in the program's folder, and
#   the system folder keeps only Wine's own layer, which cannot serve the drive.

# roads9x_machine [ASPI layer options]: a persistent wineserver
# (HKEY_DYN_DATA lives only in its memory), the Windows 98 SE test machine's
# registry and the test ASPI layer with the drive at 1A12.
roads9x_machine() {
  # wineserver -p only starts a server: the one of begin's set-up ends first.
  session_ended
  persistent_server
  seed_dyndata
  reg_import "$ROADS_FIXTURES/win98-machine.reg"
  if [ "${ROADS_TWO_BYTE_FLAG:-0}" = 1 ]; then
    _reg add "HKLM\\$ROADS_VANTRIX_KEY" /v AutoInsertNotification /t REG_BINARY /d 0100 /f \
      >/dev/null || fail "could not write the two-byte flag"
  fi
  if [ "${ROADS_LAYER_BESIDE:-0}" = 1 ]; then
    install_aspi_layer --revision 1A12 --into "$(unix_path "$ROADS_FOLDER")" "$@"
  else
    install_aspi_layer --revision 1A12 "$@"
  fi
}

# roads9x_run_session: nothing to wait for; the machine's server is
# persistent and never ends by itself.
roads9x_run_session() { :; }

# install_aspi_layer [install-into-prefix options]: the test ASPI layer with
# its request log among the artefacts and its state inside the prefix.
install_aspi_layer() {
  ROADS_REQUESTS="$E2E_ARTEFACTS/requests.log"
  "$E2E_ROOT/e2e/aspi/install-into-prefix" --log "$ROADS_REQUESTS" "$@" "$(built wnaspi32.dll)" \
    >>"$E2E_ARTEFACTS/steps.log" 2>&1 || fail "the test ASPI layer could not be installed ($*)"
  log "ASPI layer installed $*"
}

# ---- registry -------------------------------------------------------------

# export_dyndata FILE: HKEY_DYN_DATA\Config Manager\Enum as UTF-8 text.
export_dyndata() {
  local copy="$E2E_WORK/dyndata-$RANDOM.reg"
  _quiet_wine regedit /e "$(winepath_of "$copy")" 'HKEY_DYN_DATA\Config Manager\Enum' ||
    fail "could not export HKEY_DYN_DATA"
  iconv -f UTF-16 -t UTF-8 "$copy" | tr -d '\r' >"$1"
}

# roads9x_export_settings NAME: every key whose values the settings journal may
# change, and the Run key, as NAME-<part>.reg in the artefact folder.
roads9x_export_settings() {
  local name=$1
  reg_export 'HKLM\Enum' "$name-enum.reg" || fail "could not export HKLM\\Enum"
  reg_export 'HKLM\System\CurrentControlSet\Services\Class' "$name-class.reg" ||
    fail "could not export the device classes"
  reg_export "$ROADS_RUN_KEY" "$name-run.reg" || fail "could not export the Run key"
  export_dyndata "$E2E_ARTEFACTS/$name-dyndata.reg"
}

# roads9x_expect_same_settings BEFORE AFTER: the exports of the two moments are equal
# byte for byte.
roads9x_expect_same_settings() {
  local part
  for part in enum class run dyndata; do
    cmp -s "$E2E_ARTEFACTS/$1-$part.reg" "$E2E_ARTEFACTS/$2-$part.reg" ||
      fail "$part differs: see $1-$part.reg and $2-$part.reg"
  done
}

# The one-byte flags of the 98 SE machine that need the change, in the
# journal's order: key below HKLM, value name.
ROADS_VANTRIX_KEY='Enum\SCSI\VANTRIX_OPTIC-RW_QK-4410\MF&CHILD0001&PCI&VEN_8086&DEV_7111'
ROADS_HDC_KEY='System\CurrentControlSet\Services\Class\hdc'
ROADS_SCSI_KEY='System\CurrentControlSet\Services\Class\SCSIAdapter'
ROADS_CHANGED_FLAGS=(
  "$ROADS_VANTRIX_KEY|AutoInsertNotification"
  "$ROADS_VANTRIX_KEY|DMACurrentlyUsed"
  "$ROADS_HDC_KEY\\0000|IDEDMADRIVE0"
  "$ROADS_HDC_KEY\\0001|IDEDMADRIVE0"
  "$ROADS_HDC_KEY\\0002|AutoInsertNotificationDrive0"
  "$ROADS_HDC_KEY\\0002|IDEDMADRIVE0"
  "$ROADS_HDC_KEY\\0002|IDEDMADRIVE1"
  "$ROADS_SCSI_KEY\\0000|AutoInsertNotificationDrive0"
)
# Flags of the same names that are set but must stay: a device whose
# HardWareKey says "scsi" in lower case, a disk that is not a SCSI device,
# other classes.
ROADS_KEPT_FLAGS=(
  'Enum\SCSI\GENERIC__CD-ROM_DRIVE__\MF&CHILD0002&PCI&VEN_8086&DEV_7111|DMACurrentlyUsed'
  'Enum\SCSI\GENERIC__CD-ROM_DRIVE__\MF&CHILD0002&PCI&VEN_8086&DEV_7111|AutoInsertNotification'
  'Enum\ESDI\GENERIC_IDE__DISK_TYPE47_\MF&CHILD0000&PCI&VEN_8086&DEV_7111&SUBSYS_00000000&REV_01&BUS_00&DEV_07&FUNC_01|DMACurrentlyUsed'
  'System\CurrentControlSet\Services\Class\CDROM\0000|AutoInsertNotification'
  'System\CurrentControlSet\Services\Class\CDROM\0000|IDEDMADRIVE0'
  'System\CurrentControlSet\Services\Class\DiskDrive\0000|IDEDMADRIVE0'
)

# roads9x_expect_settings_changed: every flag that needs the change is 00h, the
# others are untouched, and the journal holds one entry per changed flag
# with the old byte, numbered "  1" on.
roads9x_expect_settings_changed() {
  local item key name number=0 entry
  for item in "${ROADS_CHANGED_FLAGS[@]}"; do
    key=${item%|*} name=${item#*|}
    number=$((number + 1))
    # The two-byte flag keeps its length: only its first byte becomes 00.
    if [ "${ROADS_TWO_BYTE_FLAG:-0}" = 1 ] && [ "$key|$name" = "$ROADS_VANTRIX_KEY|AutoInsertNotification" ]; then
      expect_value "HKLM\\$key" "$name" 0000
    else
      expect_value "HKLM\\$key" "$name" 00
    fi
    entry=$(printf '%s\\Change\\%3d' "$ROADS_PROFILE" "$number")
    expect_value "$entry" SubKey_Name "$key"
    expect_value "$entry" Value_Name "$name"
    expect_value "$entry" Value_Type 0x3
    expect_value "$entry" Value 0x1
  done
  reg_missing "$(printf '%s\\Change\\%3d' "$ROADS_PROFILE" $((number + 1)))" ||
    fail "the journal has more than $number entries"
  for item in "${ROADS_KEPT_FLAGS[@]}"; do
    expect_value "HKLM\\${item%|*}" "${item#*|}" 01
  done
  expect_value "$ROADS_PROFILE" Changed "0x$number"
  # The Run key's other entries stay.
  expect_value "$ROADS_RUN_KEY" TaskMonitor 'C:\WINDOWS\taskmon.exe'
}

# roads9x_journal_entries: the entries the first start journals.
roads9x_journal_entries() { echo "${#ROADS_CHANGED_FLAGS[@]}"; }

# roads9x_drive_entry: the drive as the main window lists it, cut to its 29
# characters: address, vendor and product.
roads9x_drive_entry() { echo '0:0: VANTRIX OPTIC-RW QK-4410'; }

# ---- the ASPI layer's request log -----------------------------------------

# aspi_pids: the Windows process ids that loaded the layer, in order.
aspi_pids() { sed -n 's/^.* pid=\([0-9]*\) start drive=.*$/\1/p' "$ROADS_REQUESTS"; }

# aspi_requests PID: the execute requests of one process, one a line, as
# "T:CDB/BUFLEN STATUS" (target, CDB bytes, transfer length, the status
# the layer finished the request with).
aspi_requests() {
  awk -v pid="pid=$1" '
    $3 != pid { next }
    $4 == "exec" {
      target = $6; sub(/target=/, "", target)
      line = $0; sub(/^.* cdb=/, "", line); sub(/ buflen=.*$/, "", line)
      len = $0; sub(/^.* buflen=/, "", len); sub(/ .*$/, "", len)
      request = target ":" line "/" len
    }
    $4 == "done" && request != "" {
      status = $0; sub(/^.* status=/, "", status); sub(/ .*$/, "", status)
      print request " " status; request = ""
    }' "$ROADS_REQUESTS"
}

# The requests of one scan of the test layer's adapter: a test unit ready
# and an INQUIRY for every target id 0 to 6 (7 is the adapter's own); only
# target 0 answers.
scan_requests() {
  local t
  printf '0:00 00 00 00 00 00/0 01\n0:12 00 00 00 2C 00/44 01\n'
  for t in 1 2 3 4 5 6; do
    printf '%d:00 00 00 00 00 00/0 82\n%d:12 00 00 00 2C 00/44 82\n' "$t" "$t"
  done
}
# The drive check: INQUIRY, the identity query and its reply.
check_requests() {
  printf '0:12 00 00 00 2C 00/44 01\n0:1D 00 00 00 08 00/8 01\n0:1C 00 00 00 10 00/16 01\n'
}
# The target search of a start: the scan, READ(10) until the power-on unit
# attention is cleared, the drive check.
search_requests() {
  scan_requests
  printf '0:28 00 00 00 00 10 00 00 01 00/2048 04\n0:28 00 00 00 00 10 00 00 01 00/2048 01\n'
  check_requests
}

# aspi_download_pages PID: the download pages one process sent, one a line,
# as "FUNCTION/ARGUMENT LENGTH" (the vendor page's bytes 5, 6 and 2-3); the
# identity queries (function 40) are left out.
aspi_download_pages() {
  awk -v pid="pid=$1" '{ sub(/\r$/, "") }
    $3 == pid && $4 == "page" && $6 !~ /^40\// { print $6 " " $8 }' \
    "$ROADS_REQUESTS"
}

# The pages of one download: prepare 1 and 2, blocks 1 to 6, finish.
download_pages() {
  printf 'F0/00 0004\nF0/FF 0004\n'
  printf 'C0/%02X 8004\n' 1 2 3 4 5 6
  printf 'C0/00 0004\n'
}

# expect_aspi_requests PID WHAT EXPECTED: the requests of one process.
expect_aspi_requests() {
  expect_request_log "$2 (pid $1)" "requests-$1" "$3" "$(aspi_requests "$1")"
}

# _ms HH:MM:SS.mmm: milliseconds since midnight.
_ms() {
  local t=$1
  local h=${t:0:2} m=${t:3:2} s=${t:6:2} ms=${t:9:3}
  echo $(((10#$h * 3600 + 10#$m * 60 + 10#$s) * 1000 + 10#$ms))
}

# aspi_gap_ms PID FIRST_CDB NEXT_CDB: milliseconds from the first request
# with FIRST_CDB to the next one with NEXT_CDB after it, in one process.
aspi_gap_ms() {
  local times
  times=$(awk -v pid="pid=$1" -v first="cdb=$2 " -v next_cdb="cdb=$3 " '
    $3 != pid || $4 != "exec" { next }
    start == "" && index($0, first) { start = $2; next }
    start != "" && index($0, next_cdb) { print start, $2; exit }' "$ROADS_REQUESTS")
  [ -n "$times" ] || return 1
  echo $(($(_ms "${times#* }") - $(_ms "${times% *}")))
}

# The download of the worker: allow medium removal, eject, the two prepare
# pages, the six block pages and the finish page.
download_requests() {
  printf '0:1E 00 00 00 00 00/0 01\n0:1B 00 00 00 02 00/0 01\n'
  printf '0:1D 00 00 00 08 00/8 01\n0:1D 00 00 00 08 00/8 01\n'
  # Blocks 1 to 6: one line each.
  printf '0:1D 00 00 80 08 00/32776 01\n%.0s' 1 2 3 4 5 6
  printf '0:1D 00 00 00 08 00/8 01\n'
}

# roads9x_expect_update_requests: the three processes of a complete update asked
# the drive exactly this, and the worker kept the drive quiet for the 122 s
# between the eject and the first prepare page.
roads9x_expect_update_requests() {
  local pids
  mapfile -t pids < <(aspi_pids)
  expect_eq "${#pids[@]}" 3 "processes that loaded the ASPI layer"
  expect_aspi_requests "${pids[0]}" "the first start" "$(search_requests)"
  expect_aspi_requests "${pids[1]}" "the resumed start" \
    "$(search_requests; scan_requests; check_requests; check_requests; download_requests)"
  expect_aspi_requests "${pids[2]}" "the start after the update" "$(search_requests)"
  expect_eq "$(aspi_download_pages "${pids[1]}")" "$(download_pages)" "the download pages"
  grep -q "pid=${pids[0]} start drive=fresh revision=1A12 " "$ROADS_REQUESTS" ||
    fail "the first start did not meet a fresh drive at 1A12"
  grep -q "pid=${pids[2]} start drive=state file revision=1A14 " "$ROADS_REQUESTS" ||
    fail "the drive does not report 1A14 after the update"
  local gap
  gap=$(aspi_gap_ms "${pids[1]}" '1B 00 00 00 02 00' '1D 00 00 00 08 00') ||
    fail "no eject followed by a prepare page"
  log "eject to prepare 1: $gap ms"
  [ "$gap" -ge 122000 ] || fail "only $gap ms between the eject and prepare 1"
  expect_download_digests "$ROADS_REQUESTS" 6 image
}

# roads9x_expect_saved_as_seeded: nothing more to compare on 9x: the exports
# of roads9x_export_settings are the registry's own bytes (no saved hive
# keeps another form of them).
roads9x_expect_saved_as_seeded() { :; }
