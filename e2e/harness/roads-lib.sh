# Helpers of the roads98-* and nodrive-* scenarios, sourced by a scenario
# after the harness's lib.sh: the Windows 98 SE test machine (registry
# fixtures and the test ASPI layer), a session holder that keeps a restart
# the program asks for from happening until the scenario has read the state
# the program left for the next start, the restart itself, the request log
# of the ASPI layer, registry exports to compare, and the progress bar as the
# screenshots show it.
# shellcheck shell=bash
. "$E2E_ROOT/e2e/digests/digests.inc"

ROADS_FIXTURES="$E2E_ROOT/e2e/fixtures"
ROADS_REQUESTS=""        # the ASPI layer's request log (in the artefact folder)
ROADS_HOLDER_PID=""
ROADS_BOOTS=0
ROADS_BOOT_LOG=""
ROADS_UPDATING_PIXELS=0  # highlight pixels early in the update
ROADS_RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
ROADS_MARKER='HKLM\Software\VANTRIX_ODD_VOVARE'
ROADS_COMPANY='HKCU\Software\Vantrix_ODD'
ROADS_PROFILE='HKCU\Software\Vantrix_ODD\qk4410upd'
ROADS_HOLDER_TITLE="E2E Test Window"
# The title bars of the program's windows.
ROADS_CAPTION="Firmware Update Utility"
ROADS_AGREEMENT="Firmware Update Utility For  OPTIC-RW QK-4410"
ROADS_MAIN="$PRODUCT_CAPTION Ver.$PRODUCT_VERSION for  OPTIC-RW QK-4410"

# ---- the machine ----------------------------------------------------------

# HKEY_DYN_DATA is only reachable through regedit (reg.exe refuses the root).
seed_dyndata() {
  _quiet_wine regedit /s "$(winepath_of "$ROADS_FIXTURES/win98-dyndata.reg")" ||
    fail "could not seed HKEY_DYN_DATA"
  log "seeded HKEY_DYN_DATA"
}

# roads98_machine: a persistent wineserver (HKEY_DYN_DATA lives only in its
# memory) and the Windows 98 SE test machine's registry.
roads98_machine() {
  # wineserver -p only starts a server: the one of begin's set-up ends first.
  timeout 30 wineserver -w || fail "the session of the set-up did not end"
  persistent_server
  seed_dyndata
  reg_import "$ROADS_FIXTURES/win98-machine.reg"
}

# install_aspi_layer [install-into-prefix options]: the test ASPI layer with
# its request log among the artefacts and its state inside the prefix.
install_aspi_layer() {
  ROADS_REQUESTS="$E2E_ARTEFACTS/requests.log"
  "$E2E_ROOT/e2e/aspi/install-into-prefix" --log "$ROADS_REQUESTS" "$@" "$(built wnaspi32.dll)" \
    >>"$E2E_ARTEFACTS/steps.log" 2>&1 || fail "the test ASPI layer could not be installed ($*)"
  log "ASPI layer installed $*"
}

# ---- registry -------------------------------------------------------------

# reg_tree KEY: reg.exe's listing of the key and everything below it.
reg_tree() { _reg query "$1" /s; }

# export_dyndata FILE: HKEY_DYN_DATA\Config Manager\Enum as UTF-8 text.
export_dyndata() {
  local copy="$E2E_WORK/dyndata-$RANDOM.reg"
  _quiet_wine regedit /e "$(winepath_of "$copy")" 'HKEY_DYN_DATA\Config Manager\Enum' ||
    fail "could not export HKEY_DYN_DATA"
  iconv -f UTF-16 -t UTF-8 "$copy" | tr -d '\r' >"$1"
}

# export_9x_settings NAME: every key whose values the settings journal may
# change, and the Run key, as NAME-<part>.reg in the artefact folder.
export_9x_settings() {
  local name=$1
  reg_export 'HKLM\Enum' "$name-enum.reg" || fail "could not export HKLM\\Enum"
  reg_export 'HKLM\System\CurrentControlSet\Services\Class' "$name-class.reg" ||
    fail "could not export the device classes"
  reg_export "$ROADS_RUN_KEY" "$name-run.reg" || fail "could not export the Run key"
  export_dyndata "$E2E_ARTEFACTS/$name-dyndata.reg"
}

# expect_same_settings BEFORE AFTER: the exports of the two moments are equal
# byte for byte.
expect_same_settings() {
  local part
  for part in enum class run dyndata; do
    cmp -s "$E2E_ARTEFACTS/$1-$part.reg" "$E2E_ARTEFACTS/$2-$part.reg" ||
      fail "$part differs: see $1-$part.reg and $2-$part.reg"
  done
}

# expect_value KEY NAME DATA
expect_value() {
  local got
  got=$(reg_value "$1" "$2") || fail "$1 has no value $2"
  expect_eq "$got" "$3" "$1 $2"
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

# expect_settings_changed: every flag that needs the change is 00h, the
# others are untouched, and the journal holds one entry per changed flag
# with the old byte, numbered "  1" on.
expect_settings_changed() {
  local item key name number=0 entry
  for item in "${ROADS_CHANGED_FLAGS[@]}"; do
    key=${item%|*} name=${item#*|}
    number=$((number + 1))
    expect_value "HKLM\\$key" "$name" 00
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
}

# ---- the restart ----------------------------------------------------------

# hold_session: a window that refuses to let the session end (the harness's
# test window), so that a restart the program asks for does not happen at
# once: Wine's end of session stops at the first window that says no, and
# nothing of the next session runs. The scenario then reads the registry as
# the program left it for the next start, and lets the restart happen with
# restart_session.
hold_session() {
  local saved_pid=$PROGRAM_PID
  install_file "$(built testwindow.exe)" 'C:\e2e\holder\testwindow.exe'
  start_exe 'C:\e2e\holder\testwindow.exe'
  ROADS_HOLDER_PID=$PROGRAM_PID
  PROGRAM_PID=$saved_pid
  wait_window "$ROADS_HOLDER_TITLE" 30
  log "session held by pid $ROADS_HOLDER_PID"
}

# expect_restart_asked LOG [SINCE_LINE]: a program whose Wine trace goes to
# LOG (started with WINEDEBUG=+process) asked Wine to restart after line
# SINCE_LINE: it started wineboot's end of the session, without --shutdown
# (ExitWindowsEx with EWX_REBOOT); and the holder is still there, so the
# session did not end.
expect_restart_asked() {
  local file=$1 since=${2:-0} asked
  asked=$(tail -n +"$((since + 1))" "$file" | grep -F 'CreateProcessInternalW app' |
    grep -F 'wineboot.exe --end-session' || true)
  [ -n "$asked" ] || fail "no restart was asked for (see $(basename "$file"))"
  case "$asked" in *--shutdown*) fail "a shut-down was asked for, not a restart" ;; esac
  ui wait "$ROADS_HOLDER_TITLE" --timeout 2000 >/dev/null || fail "the session ended although it was held"
  log "restart asked: $asked"
}

# log_lines FILE: its current length, for expect_restart_asked.
log_lines() { wc -l <"$1"; }

# restart_session: the restart the program asked for, let through now. The
# holder closes and the session boots again (wineboot, as Wine's own
# restart does after the end of the session), which starts the Run entries
# as a Windows logon does; a real 9x system rebuilds HKEY_DYN_DATA at every
# boot, so it is seeded again first. The boot's own log (boot-N.log) shows
# which programs it started, with their command lines.
restart_session() {
  if [ -n "$ROADS_HOLDER_PID" ]; then
    ui key "$ROADS_HOLDER_TITLE" enter >/dev/null || fail "could not close the session holder"
    local waited=0
    while kill -0 "$ROADS_HOLDER_PID" 2>/dev/null; do
      [ $waited -lt 100 ] || fail "the session holder did not end"
      sleep 0.1
      waited=$((waited + 1))
    done
    ROADS_HOLDER_PID=""
  fi
  seed_dyndata
  ROADS_BOOTS=$((ROADS_BOOTS + 1))
  ROADS_BOOT_LOG="$E2E_ARTEFACTS/boot-$ROADS_BOOTS.log"
  WINEDEBUG=fixme-all,+process wineboot >"$ROADS_BOOT_LOG" 2>&1 || fail "the session did not boot"
  log "session restarted (boot-$ROADS_BOOTS.log)"
}

# expect_started_by_boot COMMAND_LINE: the last boot started exactly this
# command line (the Run entry's text).
expect_started_by_boot() {
  local want=$1 escaped
  # Wine's trace prints the command line as a C string.
  escaped=$(printf '%s' "$want" | sed 's/\\/\\\\/g; s/"/\\"/g')
  grep -F "CreateProcessInternalW app (null) cmdline L\"$escaped\"" "$ROADS_BOOT_LOG" >/dev/null ||
    fail "the boot did not start $want (see $(basename "$ROADS_BOOT_LOG"))"
  log "the boot started $want"
}

# expect_nothing_started_by_boot NAME: the last boot started no command line
# holding NAME.
expect_nothing_started_by_boot() {
  if grep 'CreateProcessInternalW app (null) cmdline' "$ROADS_BOOT_LOG" | grep -qiF "$1"; then
    fail "the boot started $1 again (see $(basename "$ROADS_BOOT_LOG"))"
  fi
}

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

# expect_requests PID WHAT EXPECTED: the requests of one process.
expect_requests() {
  local got
  got=$(aspi_requests "$1")
  if [ "$got" != "$3" ]; then
    printf '%s\n' "$3" >"$E2E_ARTEFACTS/expected-requests-$1.txt"
    printf '%s\n' "$got" >"$E2E_ARTEFACTS/actual-requests-$1.txt"
    fail "$2: the requests of pid $1 differ (expected-requests-$1.txt, actual-requests-$1.txt)"
  fi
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

# ---- screenshots ------------------------------------------------------------

# highlight_pixels SHOT: the pixels of the highlight colour (the filled part
# of the progress bar, and the active title bar, which stays the same).
highlight_pixels() {
  convert "$1" -fuzz 4% -fill black +opaque 'srgb(49,150,250)' -fill white \
    -opaque 'srgb(49,150,250)' -format '%[fx:round(mean*w*h)]' info:
}

# last_shot: the file of the last screenshot.
last_shot() { printf '%s/%02d-%s.png' "$E2E_ARTEFACTS" "$E2E_SHOT" "$1"; }

# ---- texts of the language of the prefix --------------------------------------

# roads_texts: sets the T_* texts and the notice text ids for E2E_LANGUAGE.
# The texts write a line break as \r\n, as message boxes are read; expect_text
# gets them through printf %b. The scenarios use what this library does not.
# shellcheck disable=SC2034
roads_texts() {
  if [ "$E2E_LANGUAGE" = ja ]; then
    T_ASPI_FAIL="ASPI初期化に失敗しました。"
    T_NOT_FOUND='対象のCD ドライブが見つかりません。本プログラムはVANTRIX OPTIC-RW QK-4410 専用です。\r\nドライブが接続されている場合は、システムを再起動し、もう一度本プログラムを実行してください。'
    T_CURRENT="CD ドライブのファームウェアは書き換え不要です。"
    T_REBOOT='ファームウェアを書き換えられるようシステム設定を変更して再起動します。\r\n再起動後ファームウェアのアップデートを行ってください。'
    T_WARNING="ファームウェアのアップデートを行う前にアプリケーションを全て終了して下さい。"
    T_START='ファームウェアのアップデートには約3 分かかります。\r\nアップデート中は他のアプリケーションの実行や、パソコンを終了・再起動させることは絶対に行わないでください。\r\nCD ドライブが故障するおそれがあります。'
    T_END='ファームウェアのアップデートが終了しました。\r\n設定を元に戻し、再起動します。'
    T_CANCEL="設定を元に戻しシステムを再起動します。"
    T_LABEL="CD ドライブ"
    T_START_BUTTON="アップデート開始"
    T_CANCEL_BUTTON="中止"
    T_AGREE="合意する"
    T_UPDATING="アップデート中…"
    T_COMPLETE="アップデート終了。"
    T_FAILED_STATUS="アップデート失敗。"
    T_FAILED="アップデートに失敗しました。"
    ID_REBOOT=106 ID_WARNING=108 ID_START=114 ID_END=112 ID_CANCEL=110
  else
    T_ASPI_FAIL="ASPI Initialize Fail!"
    T_NOT_FOUND='Target CD-Drive not found, The Update applies to VANTRIX OPTIC-RW QK-4410 CD-Drives Only.\r\nIf you insert a drive, please restart the computer and retry the update operation.'
    T_CURRENT="The firmware is current. The Update is not needed."
    T_REBOOT='The system needs to be restarted to continue the firmware update.\r\nFollow the update instructions that appear after restarting.'
    T_WARNING="Close all applications before updating firmware."
    T_START='The firmware update takes about 3 minutes.\r\nDuring the update, do NOT run other applications, shut down, or restart your PC.\r\nDoing so may permanently damage your CD drive.'
    T_END='Firmware update complete. \r\nRetrieves setting and system restart now.'
    T_CANCEL="Retrieves setting and system restart now."
    T_LABEL="CD-Drive"
    T_START_BUTTON="Start Update"
    T_CANCEL_BUTTON="CANCEL"
    T_AGREE="I Agree"
    T_UPDATING="Now Updating..."
    T_COMPLETE="Update Complete."
    T_FAILED_STATUS="Update Failed."
    T_FAILED="Update Failed."
    ID_REBOOT=105 ID_WARNING=102 ID_START=113 ID_END=111 ID_CANCEL=109
  fi
}

# ---- the starts of a two-start update ----------------------------------------

ROADS_FOLDER='C:\Program Files\VANTRIX'
# The Run entry: the program's own path, quoted for its blank.
ROADS_RESUME_ENTRY="\"$ROADS_FOLDER\\qk4410upd.exe\""

# roads98_first_start: the settings road. The agreement is accepted and the
# reboot notice answered with OK; the program changes and journals the
# settings, writes the resume entry, the restart marker and the profile
# values, and asks for the restart, which the held session keeps back.
roads98_first_start() {
  E2E_WINEDEBUG=fixme-all,+process start_program
  wait_window "$ROADS_AGREEMENT" 60
  expect_text "$ROADS_AGREEMENT" 1 "$T_AGREE"
  screenshot agreement
  click "$ROADS_AGREEMENT" 1
  wait_gone "$ROADS_AGREEMENT"
  wait_window "$ROADS_CAPTION" 30
  expect_text "$ROADS_CAPTION" "$ID_REBOOT" "$(printf %b "$T_REBOOT")"
  screenshot reboot-notice
  # Nothing is written before the user agrees to the restart.
  reg_missing "$ROADS_RUN_KEY" qk4410upd || fail "the resume entry exists before the notice was answered"
  reg_missing "$ROADS_MARKER" || fail "the restart marker exists before the notice was answered"
  hold_session
  local since
  since=$(log_lines "$E2E_ARTEFACTS/program.log")
  click "$ROADS_CAPTION" 1
  expect_exit 0 60
  expect_restart_asked "$E2E_ARTEFACTS/program.log" "$since"

  # The state the next start continues from.
  expect_value "$ROADS_RUN_KEY" qk4410upd "$ROADS_RESUME_ENTRY"
  expect_value "$ROADS_RUN_KEY" TaskMonitor 'C:\WINDOWS\taskmon.exe'
  reg_query "$ROADS_MARKER" >/dev/null || fail "no restart marker"
  expect_value "$ROADS_PROFILE" Vantrix_ODD_Add 0x0
  expect_settings_changed
  reg_tree "$ROADS_COMPANY" >"$E2E_ARTEFACTS/profile-after-first-start.txt"
}

# roads98_resumed_start: the restart, the start from the Run entry (no
# agreement, the warning notice), and the main window with the drive that
# needs the update, ready to start.
roads98_resumed_start() {
  restart_session
  expect_started_by_boot "$ROADS_RESUME_ENTRY"
  wait_window "$ROADS_CAPTION" 60
  expect_text "$ROADS_CAPTION" "$ID_WARNING" "$(printf %b "$T_WARNING")"
  expect_status 1 ui wait "$ROADS_AGREEMENT" --timeout 500
  screenshot warning-notice
  # Removed once the start got past the drive search, and before any window.
  reg_missing "$ROADS_RUN_KEY" qk4410upd || fail "the resume entry is still there"
  reg_missing "$ROADS_MARKER" || fail "the restart marker is still there"
  click "$ROADS_CAPTION" 1

  wait_window "$ROADS_MAIN" 30
  expect_text "$ROADS_MAIN" 104 "$T_LABEL"
  expect_text "$ROADS_MAIN" 1004 1A12
  expect_text "$ROADS_MAIN" 1005 1A14
  ui combo "$ROADS_MAIN" 1000 >/dev/null
  # The entry cut to its 29 characters: address, vendor and product.
  expect_eq "$UI_OUT" "$(printf '*\t0:0: VANTRIX OPTIC-RW QK-4410')" "the drive list"
  expect_text "$ROADS_MAIN" 1006 "$T_START_BUTTON"
  expect_text "$ROADS_MAIN" 1007 "$T_CANCEL_BUTTON"
  roads_expect_state "$ROADS_MAIN" 1006 11
  screenshot main-window
}

# roads_expect_state TITLE ID STATE: STATE is two digits, enabled and visible.
roads_expect_state() {
  local got
  ui list "$1" >/dev/null || fail "cannot list the controls of \"$1\""
  got=$(printf '%s\n' "$UI_OUT" | awk -F'\t' -v id="$2" '$1 == id { print $3 $4 }')
  expect_eq "$got" "$3" "state (enabled, visible) of control $2 in \"$1\""
}

# roads98_start_update: Start Update, the start notice, and the window while
# the worker runs; the progress bar grows between two screenshots.
roads98_start_update() {
  click "$ROADS_MAIN" 1006
  wait_window "$ROADS_CAPTION" 30
  expect_text "$ROADS_CAPTION" "$ID_START" "$(printf %b "$T_START")"
  screenshot start-notice
  click "$ROADS_CAPTION" 1
  expect_text "$ROADS_MAIN" 115 "$T_UPDATING" 10
  roads_expect_state "$ROADS_MAIN" 1006 01
  roads_expect_state "$ROADS_MAIN" 1007 01
  roads_expect_state "$ROADS_MAIN" 1000 01
  sleep 4
  screenshot updating
  local early late
  early=$(highlight_pixels "$(last_shot updating)")
  sleep 9
  screenshot updating-later
  late=$(highlight_pixels "$(last_shot updating-later)")
  log "highlight pixels $early, then $late"
  [ "$late" -gt "$early" ] || fail "the progress bar did not move ($early, then $late highlight pixels)"
  # shellcheck disable=SC2034  # read by the scenarios
  ROADS_UPDATING_PIXELS=$early
}

# roads98_update_complete: the worker's success as the window shows it, the
# end notice, then the restore and the final restart, which the held
# session keeps back: every setting is back as seeded, the per-user keys,
# the marker and the resume entry are gone.
roads98_update_complete() {
  # The worker sleeps 122 s after the eject and 5.5 s more around the pages.
  wait_window "$ROADS_CAPTION" 200
  expect_text "$ROADS_CAPTION" "$ID_END" "$(printf %b "$T_END")"
  expect_text "$ROADS_MAIN" 115 "$T_COMPLETE"
  screenshot end-notice
  hold_session
  local since
  since=$(log_lines "$ROADS_BOOT_LOG")
  click "$ROADS_CAPTION" 1
  wait_gone "$ROADS_MAIN" 30
  roads_wait_restart_asked "$ROADS_BOOT_LOG" "$since"
  roads98_expect_restored
}

# roads_wait_restart_asked LOG SINCE: waits (a resumed program has no Unix
# parent to wait for) until the trace shows the restart asked for.
roads_wait_restart_asked() {
  local waited=0
  until tail -n +"$(($2 + 1))" "$1" | grep -F 'CreateProcessInternalW app' |
    grep -qF 'wineboot.exe --end-session'; do
    [ $waited -lt 300 ] || break
    sleep 0.1
    waited=$((waited + 1))
  done
  expect_restart_asked "$1" "$2"
}

roads98_expect_restored() {
  export_9x_settings restored
  expect_same_settings seeded restored
  reg_missing "$ROADS_COMPANY" || fail "the per-user keys are still there"
  reg_missing "$ROADS_MARKER" || fail "the restart marker is there"
  reg_missing "$ROADS_RUN_KEY" qk4410upd || fail "the resume entry is there"
}

# roads98_after_final_restart: the drive now reports the new firmware; a new
# start says so and ends.
roads98_after_final_restart() {
  restart_session
  expect_nothing_started_by_boot qk4410upd
  start_program
  wait_window "$ROADS_CAPTION" 60
  screenshot firmware-current
  answer_msgbox "$T_CURRENT" "$ROADS_CAPTION"
  expect_exit 0 30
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

# roads98_expect_requests: the three processes of a complete update asked
# the drive exactly this, and the worker kept the drive quiet for the 122 s
# between the eject and the first prepare page.
roads98_expect_requests() {
  local pids
  mapfile -t pids < <(aspi_pids)
  expect_eq "${#pids[@]}" 3 "processes that loaded the ASPI layer"
  expect_requests "${pids[0]}" "the first start" "$(search_requests)"
  expect_requests "${pids[1]}" "the resumed start" \
    "$(search_requests; scan_requests; check_requests; check_requests; download_requests)"
  expect_requests "${pids[2]}" "the start after the update" "$(search_requests)"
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

# roads98_update_across_restarts: the whole two-start update on the 98 SE
# machine with the drive at 1A12.
roads98_update_across_restarts() {
  roads_texts
  roads98_machine
  install_aspi_layer --revision 1A12
  install_program "$ROADS_FOLDER"
  export_9x_settings seeded
  roads98_first_start
  roads98_resumed_start
  roads98_start_update
  roads98_update_complete
  roads98_after_final_restart
  roads98_expect_requests
}

# ---- the whole registry -------------------------------------------------------

# roads_export_everything NAME: HKLM and HKCU as NAME-hklm.reg and
# NAME-hkcu.reg, for a start that must change nothing at all.
roads_export_everything() {
  reg_export HKLM "$1-hklm.reg" || fail "could not export HKLM"
  reg_export HKCU "$1-hkcu.reg" || fail "could not export HKCU"
}

# Not compared: Wine registers its display adapter again at every session
# start, with the time of day as its driver date; and Wine keeps the system
# parameters that a program sets for the session only (the screen saver,
# switched off and on again by the program) in a volatile key of its own,
# which roads_expect_screen_saver_back checks. (The display's device map,
# which the desktop registers a moment after a session starts, is waited for
# before the first export: roads_session_ready.)
_without_wine_session_state() {
  awk '/^\[/ {
         display = index($0, "\\Control\\Class\\{4D36E968-") || index($0, "\\Control\\Video\\")
         session = index($0, "[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters") == 1
       }
       !session && !(display && /^"DriverDateData"=/)' "$1"
}

# roads_expect_screen_saver_back: the screen saver, on in a fresh prefix, is
# on again for the session once the program has ended.
roads_expect_screen_saver_back() {
  local key='HKCU\Software\Wine\Temporary System Parameters\Control Panel\Desktop'
  if reg_query "$key" ScreenSaveActive >/dev/null 2>&1; then
    expect_value "$key" ScreenSaveActive 1
  fi
}

# roads_expect_same_exports BEFORE AFTER: nothing changed in HKLM or HKCU.
roads_expect_same_exports() {
  local hive
  for hive in hklm hkcu; do
    diff <(_without_wine_session_state "$E2E_ARTEFACTS/$1-$hive.reg") \
      <(_without_wine_session_state "$E2E_ARTEFACTS/$2-$hive.reg") \
      >"$E2E_ARTEFACTS/diff-$hive.txt" || fail "$hive changed: see diff-$hive.txt"
  done
  roads_expect_screen_saver_back
}

# roads_session_ready: waits until Wine's desktop of this session has
# registered its display (HKLM\Hardware\DEVICEMAP\VIDEO), which it does a
# moment after the first window program of a session asks for the desktop;
# an export taken before that would differ from every later one.
roads_session_ready() {
  ui windows >/dev/null || fail "cannot list the windows"
  local waited=0
  until _quiet_wine reg query 'HKLM\Hardware\DEVICEMAP\VIDEO'; do
    [ $waited -lt 60 ] || fail "Wine's desktop did not register its display"
    sleep 0.5
    waited=$((waited + 1))
  done
  log "the session's display is registered"
}

# roads_no_drive aspi-fail|not-found: a start that finds no drive to update
# (Wine's own ASPI layer on Windows 98, no optical drive on Windows XP):
# the messages, the end, and the registry as it was before.
roads_no_drive() {
  roads_texts
  install_program "$ROADS_FOLDER"
  roads_session_ready
  roads_export_everything before
  start_program
  if [ "$1" = aspi-fail ]; then
    wait_window "$ROADS_CAPTION" 30
    screenshot aspi-fail
    answer_msgbox "$T_ASPI_FAIL" "$ROADS_CAPTION"
  fi
  wait_window "$ROADS_CAPTION" 30
  screenshot no-target
  answer_msgbox "$T_NOT_FOUND" "$ROADS_CAPTION"
  expect_exit 0 30
  wait_gone "$ROADS_CAPTION"
  roads_export_everything after
  roads_expect_same_exports before after
}
