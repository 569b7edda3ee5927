# The real program on Windows 98 with the drive at 1A12 and settings to
# change: declining the agreement ends the program with nothing changed (the
# registry exports before and after are equal) and with no command sent to
# the drive after the drive check.
# timeout: 180
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win98 en
roads_texts
roads98_machine
install_aspi_layer --revision 1A12
install_program "$ROADS_FOLDER"
export_9x_settings seeded
roads_export_everything before
start_program
wait_window "$ROADS_AGREEMENT" 60
screenshot agreement
click "$ROADS_AGREEMENT" 2
expect_exit 0 30
wait_gone "$ROADS_AGREEMENT"
export_9x_settings after
expect_same_settings seeded after
roads_export_everything after
roads_expect_same_exports before after
reg_missing "$ROADS_MARKER" || fail "a restart marker was written"
expect_requests "$(aspi_pids)" "the declined start" "$(search_requests)"
