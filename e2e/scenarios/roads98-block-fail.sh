# The two-start update on Windows 98 with a drive that rejects the third
# block page: the window reports "Update Failed.", and because settings were
# changed before the restart, CANCEL still restores every setting byte for
# byte, removes the program's keys and asks for the final restart. The drive
# keeps its old firmware: after the restart a new start finds it in need of
# the update again and shows the agreement.
# timeout: 420
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win98 en
roads_texts
roads98_machine
install_aspi_layer --revision 1A12 --failpage C0:03
install_program "$ROADS_FOLDER"
export_9x_settings seeded
roads98_first_start
roads98_resumed_start
roads98_start_update

# The worker fails at block 3, about 126 s after the start.
wait_window "$ROADS_CAPTION" 200
screenshot update-failed
answer_msgbox "$T_FAILED" "$ROADS_CAPTION"
expect_text "$ROADS_MAIN" 115 "$T_FAILED_STATUS"
roads_expect_state "$ROADS_MAIN" 1007 11
roads_expect_state "$ROADS_MAIN" 1006 01
roads_expect_state "$ROADS_MAIN" 1000 01
screenshot failed-window
failed_pixels=$(highlight_pixels "$(last_shot failed-window)")
[ "$failed_pixels" -lt "$ROADS_UPDATING_PIXELS" ] ||
  fail "the progress bar was not set back ($failed_pixels highlight pixels, $ROADS_UPDATING_PIXELS while updating)"
click "$ROADS_MAIN" 1007
wait_window "$ROADS_CAPTION" 30
expect_text "$ROADS_CAPTION" "$ID_CANCEL" "$(printf %b "$T_CANCEL")"
screenshot cancel-notice
hold_session
since=$(log_lines "$ROADS_BOOT_LOG")
click "$ROADS_CAPTION" 1
wait_gone "$ROADS_MAIN" 30
roads_wait_restart_asked "$ROADS_BOOT_LOG" "$since"
roads98_expect_restored

restart_session
expect_nothing_started_by_boot qk4410upd
start_program
wait_window "$ROADS_AGREEMENT" 60
screenshot agreement-again
click "$ROADS_AGREEMENT" 2
expect_exit 0 30

mapfile -t pids < <(aspi_pids)
expect_eq "${#pids[@]}" 3 "processes that loaded the ASPI layer"
expect_requests "${pids[1]}" "the resumed start" \
  "$(search_requests; scan_requests; check_requests; check_requests
     download_requests | head -n 6; printf '0:1D 00 00 80 08 00/32776 04\n')"
grep -q "pid=${pids[1]} done at once .* status=04 targstat=02 sense=5/26/00" "$ROADS_REQUESTS" ||
  fail "block 3 was not refused with 5/26/00"
expect_download_digests "$ROADS_REQUESTS" 3
grep -q "pid=${pids[2]} start drive=state file revision=1A12 " "$ROADS_REQUESTS" ||
  fail "the drive does not report 1A12 after the failed update"
expect_requests "${pids[2]}" "the start after the failed update" "$(search_requests)"
