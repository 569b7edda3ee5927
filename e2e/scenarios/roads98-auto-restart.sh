# The two starts on Windows 98 with Wine's own restarts and nothing held
# back: the restart that the settings road asks for ends the session and the
# next session starts the program from its Run entry by itself (Wine's
# trace of the restart shows the quoted entry started, and the resumed
# start shows no agreement). The user then leaves the main window with
# CANCEL before any update: the settings are restored all the same, the
# keys removed, and Wine restarts once more without starting the program.
# timeout: 180
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win98 en
roads_machine
# The restart is a child of the program: its trace lands in program.log,
# which is where the checks of the boot look.
ROADS_GUARD_LOG="$E2E_ARTEFACTS/program.log"
E2E_WINEDEBUG=fixme-all,+process start_program
wait_window "$T_AGREEMENT_TITLE" 60
click "$T_AGREEMENT_TITLE" "$IDOK"
wait_window "$T_CAPTION" 30
expect_text "$T_CAPTION" "$ID_REBOOT" "$T_REBOOT"
click "$T_CAPTION" "$IDOK"
wait_restart 60

wait_window "$T_CAPTION" 60
expect_text "$T_CAPTION" "$ID_WARNING" "$T_WARNING"
expect_status 1 ui wait "$T_AGREEMENT_TITLE" --timeout 500
expect_started_by_boot "$ROADS_RESUME_ENTRY"
reg_missing "$ROADS_RUN_KEY" qk4410upd || fail "the resume entry is still there"
reg_missing "$ROADS_MARKER" || fail "the restart marker is still there"
roads9x_expect_settings_changed
screenshot warning-after-restart
click "$T_CAPTION" "$IDOK"

wait_window "$T_MAIN_TITLE" 30
roads_expect_state "$T_MAIN_TITLE" "$IDB_START_UPDATE" 11
roads_cancel_notice cancel-notice
since=$(wc -l <"$E2E_ARTEFACTS/program.log")
click "$T_CAPTION" "$IDOK"
wait_gone "$T_MAIN_TITLE" 30
# The restored settings and the removed keys come before the restart.
wait_until 30 "no restart was asked for after the restore" \
  roads_restart_asked "$E2E_ARTEFACTS/program.log" "$since"
sleep 3
if tail -n +"$((since + 1))" "$E2E_ARTEFACTS/program.log" | grep 'CreateProcessInternalW app (null) cmdline' |
  grep -qiF qk4410upd; then
  fail "the final restart started the program again"
fi
roads_expect_restored

mapfile -t pids < <(aspi_pids)
expect_eq "${#pids[@]}" 2 "processes that loaded the ASPI layer"
expect_aspi_requests "${pids[0]}" "the first start" "$(search_requests)"
expect_aspi_requests "${pids[1]}" "the resumed start" "$(search_requests; scan_requests; check_requests)"
