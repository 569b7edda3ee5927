# The Wine road library: the program's two-start update as the scenarios of
# both roads drive it, sourced by a scenario after the harness's lib.sh. The
# steps are the same on every Windows (agreement, reboot notice, the held
# restart, the resumed start from the resume entry, the main window, the
# download, the restore, the final restart); what differs by family is the
# test machine and the drive under it, which a small adapter supplies:
# e2e/harness/roads-9x.sh (the 98 SE machine, the test ASPI layer and its
# request log) and e2e/harness/roads-nt.sh (the XP-style IDE machine or the
# AHCI machine, the qkvdrive test driver and its request log). The scenario's
# Windows version picks the adapter (road_* below dispatch on E2E_FAMILY).
#
# Restarts are held by one holder program, restartguard.exe: a window that
# refuses the session's end and counts the refusals, so that the scenario can
# read what the program left for the next start before letting the restart
# happen.
# shellcheck shell=bash

. "$E2E_ROOT/e2e/digests/digests.inc"
. "$E2E_ROOT/e2e/harness/roads-9x.sh"
. "$E2E_ROOT/e2e/harness/roads-nt.sh"

ROADS_RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
ROADS_RUNONCE_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
ROADS_MARKER='HKLM\Software\VANTRIX_ODD_VOVARE'
ROADS_COMPANY='HKCU\Software\Vantrix_ODD'
ROADS_PROFILE='HKCU\Software\Vantrix_ODD\qk4410upd'
ROADS_FOLDER='C:\Program Files\VANTRIX'
# The Run entry: the program's own path, quoted for its blank.
ROADS_RESUME_ENTRY="\"$ROADS_FOLDER\\qk4410upd.exe\""
ROADS_RESUMED_PID=""     # the Windows pid of the resumed program
ROADS_UPDATING_PIXELS=0  # highlight pixels early in the update
ROADS_GUARD_LOG=""       # the trace of the last restart (the guard's output)
ROADS_GUARDS=0

# The resume entry's key and value name on the prefix's Windows: the Run
# value up to XP; from Vista on a RunOnce value whose "!" defers Windows' own
# deletion until the program has run (user account control skips an
# elevated program's Run value at logon). roads_other_resume_key: where no
# entry of the program may be.
roads_runonce_resumes() { [ "$E2E_VERSION" = win7 ] || [ "$E2E_VERSION" = win10 ]; }
roads_resume_key() { if roads_runonce_resumes; then echo "$ROADS_RUNONCE_KEY"; else echo "$ROADS_RUN_KEY"; fi; }
roads_resume_name() { if roads_runonce_resumes; then echo '!qk4410upd'; else echo qk4410upd; fi; }
roads_other_resume_key() { if roads_runonce_resumes; then echo "$ROADS_RUN_KEY"; else echo "$ROADS_RUNONCE_KEY"; fi; }
roads_other_resume_name() { if roads_runonce_resumes; then echo qk4410upd; else echo '!qk4410upd'; fi; }

# roads_logon_start: the logon's start of the program from a RunOnce entry,
# played here because Wine's session start runs no per-user RunOnce value
# (measured with Wine 8: the Run values run, the RunOnce values stay): the
# entry must hold the program's quoted path, and that command line is
# started as Windows reads it (the quoted program, no arguments).
roads_logon_start() {
  local entry exe
  entry=$(reg_value "$(roads_resume_key)" "$(roads_resume_name)") || fail "no resume entry at the logon"
  expect_eq "$entry" "$ROADS_RESUME_ENTRY" "the resume entry's command line"
  exe=${entry#\"}
  exe=${exe%%\"*}
  E2E_WINEDEBUG=fixme-all,+process start_exe "$exe"
  log "the logon started $entry"
}

# roads_texts: the user texts of the prefix's language (texts.sh).
roads_texts() { load_texts; }

# The family's adapter function: road_call NAME ARGS... runs roads9x_NAME or
# roadsnt_NAME.
road_call() {
  local name=$1
  shift
  "roads${E2E_FAMILY}_$name" "$@"
}

# ---- the restart holder -------------------------------------------------------

RESTART_GUARD_TITLE="Restart Guard"

# restart_guard_start: the holder, before the click that makes the program
# ask for a restart. Its trace (and that of the restart it lets through
# later, which runs as its child: the end of the session and the boot with
# its Run entries) goes to guard-N.log.
restart_guard_start() {
  ROADS_GUARDS=$((ROADS_GUARDS + 1))
  ROADS_GUARD_LOG="$E2E_ARTEFACTS/guard-$ROADS_GUARDS.log"
  local saved_pid=$PROGRAM_PID exe
  exe=$(built restartguard.exe)
  WINEDEBUG=fixme-all,+process setsid wine "$exe" >>"$ROADS_GUARD_LOG" 2>&1 &
  E2E_BACKGROUND_PIDS+=("$!")
  PROGRAM_PID=$saved_pid
  log "restart guard $ROADS_GUARDS started (guard-$ROADS_GUARDS.log)"
  wait_window "$RESTART_GUARD_TITLE" 30
}

# expect_restart_held N [SECONDS]: the guard has refused N session ends, that
# is the program asked for N restarts.
expect_restart_held() {
  expect_text "$RESTART_GUARD_TITLE" 101 "held $1" "${2:-20}"
}

# wait_session_restarted [SECONDS]: the restart's wineboot (ending the session
# and starting the next, with its Run entries) has finished.
wait_session_restarted() {
  local seconds=${1:-60}
  wait_until "$seconds" "the session did not restart within ${seconds}s" _no_wineboot
  log "session restarted"
}

_no_wineboot() { [ -z "$(_prefix_processes 'wineboot.exe')" ]; }

# restart_guard_release: the guard lets go and asks for the restart itself;
# the session ends and the next one starts the Run entries.
restart_guard_release() {
  click "$RESTART_GUARD_TITLE" 102
  log "restart released"
}

# expect_started_by_boot COMMAND_LINE: the restart let through last started
# exactly this command line (the Run entry's text).
expect_started_by_boot() {
  local want=$1 escaped
  # Wine's trace prints the command line as a C string.
  escaped=$(printf '%s' "$want" | sed 's/\\/\\\\/g; s/"/\\"/g')
  wait_until 30 "the boot did not start $want (see $(basename "$ROADS_GUARD_LOG"))" \
    grep -qF "CreateProcessInternalW app (null) cmdline L\"$escaped\"" "$ROADS_GUARD_LOG"
  log "the boot started $want"
}

# expect_nothing_started_by_boot NAME: the restart let through last started no
# command line holding NAME.
expect_nothing_started_by_boot() {
  if grep 'CreateProcessInternalW app (null) cmdline' "$ROADS_GUARD_LOG" | grep -qiF "$1"; then
    fail "the boot started $1 again (see $(basename "$ROADS_GUARD_LOG"))"
  fi
}

# roads_restart_asked LOG [LINE]: Wine's trace of the program's processes in
# LOG shows, after line LINE, the end of the session that a restart asks for
# (Wine runs wineboot --end-session for it).
roads_restart_asked() {
  tail -n +"$((${2:-0} + 1))" "$1" | grep -F 'CreateProcessInternalW app' |
    grep -qF 'wineboot.exe --end-session'
}

# ---- registry -----------------------------------------------------------------

# reg_tree KEY: reg.exe's listing of the key and everything below it.
reg_tree() { _reg query "$1" /s; }

# expect_value KEY NAME DATA
expect_value() {
  local got
  got=$(reg_value "$1" "$2") || fail "$1 has no value $2"
  expect_eq "$got" "$3" "$1 $2"
}

# roads_export_everything NAME: HKLM and HKCU as NAME-hklm.reg and
# NAME-hkcu.reg, for a start that must leave nothing behind.
roads_export_everything() {
  reg_export HKLM "$1-hklm.reg" || fail "could not export HKLM"
  reg_export HKCU "$1-hkcu.reg" || fail "could not export HKCU"
}

# Not compared: Wine registers its display adapter again at every session
# start, with the time of day as its driver date, and each desktop process
# that starts adds a key of its own under Control\Video (a busy machine may
# start one more while a scenario runs); and Wine keeps the system parameters
# that a program sets for the session only (the screen saver, switched off
# and on again by the program) in a volatile key of its own, which
# roads_expect_screen_saver_back checks. (The display's device map, which
# the desktop registers a moment after a session starts, is waited for
# before the first export: roads_session_ready.)
_without_wine_session_state() {
  awk '/^\[/ {
         display = index($0, "\\Control\\Class\\{4D36E968-")
         video = index($0, "\\Control\\Video\\")
         session = index($0, "[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters") == 1
       }
       !session && !video && !(display && /^"DriverDateData"=/)' "$1"
}

# roads_expect_screen_saver_back: the screen saver, on in a fresh prefix, is
# on again for the session once the program has ended.
roads_expect_screen_saver_back() {
  local key='HKCU\Software\Wine\Temporary System Parameters\Control Panel\Desktop'
  if reg_query "$key" ScreenSaveActive >/dev/null 2>&1; then
    expect_value "$key" ScreenSaveActive 1
  fi
}

# roads_expect_exports_as BEFORE: HKLM and HKCU, exported now as after-*.reg,
# are those exported as BEFORE: nothing changed.
roads_expect_exports_as() {
  local hive
  roads_export_everything after
  for hive in hklm hkcu; do
    diff <(_without_wine_session_state "$E2E_ARTEFACTS/$1-$hive.reg") \
      <(_without_wine_session_state "$E2E_ARTEFACTS/after-$hive.reg") \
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

# roads_expect_state TITLE ID STATE: STATE is two digits, enabled and visible.
roads_expect_state() {
  local got
  ui list "$1" >/dev/null || fail "cannot list the controls of \"$1\""
  got=$(printf '%s\n' "$UI_OUT" | awk -F'\t' -v id="$2" '$1 == id { print $3 $4 }')
  expect_eq "$got" "$3" "state (enabled, visible) of control $2 in \"$1\""
}

# ---- the starts of an update ----------------------------------------------------

# roads_machine [adapter options]: the family's test machine with the drive
# at 1A12 (adapter options pass on to the ASPI layer or the driver), the
# program in a folder with a blank, the settings as seeded, the texts.
roads_machine() {
  roads_texts
  road_call machine "$@"
  install_program "$ROADS_FOLDER"
  road_call export_settings seeded
}

# roads_agreement: the program is started (with Wine's trace of the
# processes it starts, in program.log); its agreement is accepted.
roads_agreement() {
  E2E_WINEDEBUG=fixme-all,+process start_program
  wait_window "$T_AGREEMENT_TITLE" 60
  expect_text "$T_AGREEMENT_TITLE" "$IDOK" "$T_AGREE"
  screenshot agreement
  click "$T_AGREEMENT_TITLE" "$IDOK"
  wait_gone "$T_AGREEMENT_TITLE"
}

# roads_first_start: the settings road. The agreement is accepted and the
# reboot notice answered with OK; the program records who made the company
# key, changes and journals the settings, writes "Changed", the resume entry
# and the restart marker, and asks for the restart, which the guard holds.
roads_first_start() {
  road_call run_session
  roads_agreement
  wait_window "$T_CAPTION" 30
  expect_text "$T_CAPTION" "$ID_REBOOT" "$T_REBOOT"
  screenshot reboot-notice
  # Nothing is written before the user agrees to the restart.
  reg_missing "$(roads_resume_key)" "$(roads_resume_name)" ||
    fail "the resume entry exists before the notice was answered"
  reg_missing "$ROADS_MARKER" || fail "the restart marker exists before the notice was answered"
  restart_guard_start
  click "$T_CAPTION" "$IDOK"
  expect_exit 0 60
  expect_restart_held 1

  # The state the next start continues from.
  expect_value "$(roads_resume_key)" "$(roads_resume_name)" "$ROADS_RESUME_ENTRY"
  reg_missing "$(roads_other_resume_key)" "$(roads_other_resume_name)" ||
    fail "a resume entry in $(roads_other_resume_key)"
  reg_query "$ROADS_MARKER" >/dev/null || fail "no restart marker"
  expect_value "$ROADS_PROFILE" Vantrix_ODD_Add 0x0
  road_call expect_settings_changed
  reg_tree "$ROADS_COMPANY" >"$E2E_ARTEFACTS/profile-after-first-start.txt"
}

# roads_settings_restart: the held restart of the settings road goes on. Up
# to XP its boot starts the resume entry; on 7 and 10 it starts nothing of
# the program (the RunOnce entry is the logon's).
roads_settings_restart() {
  restart_guard_release
  if roads_runonce_resumes; then
    wait_session_restarted 60
    wait_gone "$RESTART_GUARD_TITLE"
    expect_nothing_started_by_boot qk4410upd
  else
    expect_started_by_boot "$ROADS_RESUME_ENTRY"
  fi
}

# roads_resumed_start: the held restart goes on; the program comes back from
# its resume entry (no agreement, the warning notice) and shows the main
# window with the drive that needs the update, ready to start. Sets
# ROADS_RESUMED_PID.
roads_resumed_start() {
  roads_settings_restart
  if roads_runonce_resumes; then roads_logon_start; fi
  roads_resumed_notice
  click "$T_CAPTION" "$IDOK"
  roads_main_window
}

# roads_resumed_notice: the resumed start's warning notice, with no agreement
# before it, once it has removed the resume entry and the restart marker.
roads_resumed_notice() {
  wait_window "$T_CAPTION" 90
  expect_text "$T_CAPTION" "$ID_WARNING" "$T_WARNING"
  expect_status 1 ui wait "$T_AGREEMENT_TITLE" --timeout 500
  screenshot warning-notice
  # Removed once the start got past the drive search, and before any window.
  reg_missing "$(roads_resume_key)" "$(roads_resume_name)" || fail "the resume entry is still there"
  reg_missing "$ROADS_MARKER" || fail "the restart marker is still there"
  expect_value "$ROADS_PROFILE" Changed "0x$(road_call journal_entries)"
}

# roads_main_window: the main window with the drive at 1A12, ready to start.
roads_main_window() {
  ui wait "$T_MAIN_TITLE" --timeout 30000 >/dev/null || fail "no main window"
  ROADS_RESUMED_PID=$(printf '%s\n' "$UI_OUT" | sed -n 's/.*pid=\([0-9]*\).*/\1/p')
  expect_text "$T_MAIN_TITLE" "$IDT_DRIVE_LABEL" "$T_LABEL"
  expect_text "$T_MAIN_TITLE" "$IDE_CURRENT_VERSION" 1A12
  expect_text "$T_MAIN_TITLE" "$IDE_UPDATE_VERSION" 1A14
  ui combo "$T_MAIN_TITLE" "$IDC_DRIVE_LIST" >/dev/null || fail "cannot read the drive list"
  expect_eq "$UI_OUT" "$(printf '*\t%s' "$(road_call drive_entry)")" "the drive list"
  expect_text "$T_MAIN_TITLE" "$IDB_START_UPDATE" "$T_START_BUTTON"
  expect_text "$T_MAIN_TITLE" "$IDB_CLOSE_WINDOW" "$T_CANCEL_BUTTON"
  expect_text "$T_MAIN_TITLE" "$IDT_STATUS" " "
  roads_expect_state "$T_MAIN_TITLE" "$IDB_START_UPDATE" 11
  screenshot main-window
}

# roads_start_update: Start Update, the start notice, and the window while
# the worker runs: nothing that sends a drive command can be used, and the
# progress bar grows between two screenshots.
roads_start_update() {
  click "$T_MAIN_TITLE" "$IDB_START_UPDATE"
  wait_window "$T_CAPTION" 30
  expect_text "$T_CAPTION" "$ID_START" "$T_START"
  screenshot start-notice
  click "$T_CAPTION" "$IDOK"
  expect_text "$T_MAIN_TITLE" "$IDT_STATUS" "$T_UPDATING" 10
  roads_expect_state "$T_MAIN_TITLE" "$IDB_START_UPDATE" 01
  roads_expect_state "$T_MAIN_TITLE" "$IDB_CLOSE_WINDOW" 01
  roads_expect_state "$T_MAIN_TITLE" "$IDC_DRIVE_LIST" 01
  expect_status 3 ui click "$T_MAIN_TITLE" "$IDB_START_UPDATE"
  sleep 4
  screenshot updating
  local early late
  early=$(highlight_pixels)
  # The window's timer moves the bar every 3 s.
  sleep 9
  screenshot updating-later
  late=$(highlight_pixels)
  log "highlight pixels $early, then $late"
  [ "$late" -gt "$early" ] || fail "the progress bar did not move ($early, then $late highlight pixels)"
  ROADS_UPDATING_PIXELS=$early
}

# roads_update_succeeded: the worker's success as the window shows it, and
# the end notice.
roads_update_succeeded() {
  # The worker sleeps 122 s after the eject and 5.5 s more around the pages.
  expect_text "$T_MAIN_TITLE" "$IDT_STATUS" "$T_COMPLETE" 200
  wait_window "$T_CAPTION" 30
  expect_text "$T_CAPTION" "$ID_END" "$T_END"
  screenshot end-notice
}

# roads_cancel_notice [SCREENSHOT]: CANCEL in the main window of a start
# whose settings were changed: the cancel notice, which says they will be
# restored (taken as SCREENSHOT when one is named).
roads_cancel_notice() {
  click "$T_MAIN_TITLE" "$IDB_CLOSE_WINDOW"
  wait_window "$T_CAPTION" 30
  expect_text "$T_CAPTION" "$ID_CANCEL" "$T_CANCEL"
  if [ -n "${1:-}" ]; then screenshot "$1"; fi
}

# roads_close_for_restore TITLE ID: a guard for the final restart; the last
# button of the resumed program is clicked; it restores, ends and asks for
# the restart, which the guard holds.
roads_close_for_restore() {
  restart_guard_start
  ui wait-exit --pid "$ROADS_RESUMED_PID" --timeout 60000 >"$E2E_WORK/resumed-exit" &
  local waiter=$!
  sleep 0.5
  click "$1" "$2"
  wait "$waiter" || fail "the resumed program did not end"
  log "resumed program: $(cat "$E2E_WORK/resumed-exit")"
  wait_gone "$T_MAIN_TITLE" 30
  expect_restart_held 1
}

# roads_expect_restored: every setting is back as seeded, byte for byte; the
# per-user keys, the marker and the resume entry are gone.
roads_expect_restored() {
  road_call export_settings restored
  road_call expect_same_settings seeded restored
  reg_missing "$ROADS_COMPANY" || fail "the per-user keys are still there"
  reg_missing "$ROADS_MARKER" || fail "the restart marker is there"
  reg_missing "$(roads_resume_key)" "$(roads_resume_name)" || fail "the resume entry is there"
  roads_expect_screen_saver_back
}

# roads_final_restart: the held final restart goes on; it starts nothing of
# the program.
roads_final_restart() {
  restart_guard_release
  wait_session_restarted 60
  wait_gone "$RESTART_GUARD_TITLE"
  expect_nothing_started_by_boot qk4410upd
}

# roads_restore_and_restart: OK on the notice the resumed program shows last
# (the end or the cancel notice): the settings come back as seeded and the
# held final restart goes on.
roads_restore_and_restart() {
  roads_close_for_restore "$T_CAPTION" "$IDOK"
  roads_expect_restored
  roads_final_restart
}

# roads_firmware_current: a new start finds the drive current, says so and
# ends.
roads_firmware_current() {
  start_program
  wait_window "$T_CAPTION" 60
  screenshot firmware-current
  answer_msgbox "$T_CURRENT" "$T_CAPTION"
  expect_exit 0 30
}

# roads_update_across_restarts: the whole two-start update on the family's
# machine whose settings need the change, the drive at 1A12.
roads_update_across_restarts() {
  roads_machine
  roads_first_start
  roads_resumed_start
  roads_start_update
  roads_update_succeeded
  roads_restore_and_restart
  roads_firmware_current
  road_call expect_update_requests
  road_call expect_saved_as_seeded
}

# roads_update_at_once: on a machine whose settings need no change (the
# family's adapter seeds one with its SAFE option), one start: the agreement,
# no reboot notice, the warning notice, the update, the end notice; the
# window closes without restore or restart, and HKLM and HKCU are as they
# were before the start. A new start then finds the drive current.
roads_update_at_once() {
  roads_machine "$@"
  roads_session_ready
  roads_export_everything before
  road_call run_session
  restart_guard_start
  roads_agreement
  wait_window "$T_CAPTION" 30
  expect_text "$T_CAPTION" "$ID_WARNING" "$T_WARNING"
  screenshot warning-notice
  click "$T_CAPTION" "$IDOK"
  roads_main_window
  roads_start_update
  roads_update_succeeded
  click "$T_CAPTION" "$IDOK"
  expect_exit 0 60
  wait_gone "$T_MAIN_TITLE"
  # Nothing was changed, so nothing is restored and the system stays up: the
  # program's trace shows no end of the session asked for.
  if roads_restart_asked "$E2E_ARTEFACTS/program.log"; then
    fail "a restart was asked for (see program.log)"
  fi
  expect_restart_held 0 2
  roads_expect_exports_as before
  road_call expect_at_once_requests
  roads_firmware_current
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
    wait_window "$T_CAPTION" 30
    screenshot aspi-fail
    answer_msgbox "$T_ASPI_FAIL" "$T_CAPTION"
  fi
  wait_window "$T_CAPTION" 30
  screenshot no-target
  answer_msgbox "$T_NOT_FOUND" "$T_CAPTION"
  expect_exit 0 30
  wait_gone "$T_CAPTION"
  roads_expect_exports_as before
}
