# The complete update across restarts on the NT road: the first start shows
# the agreement and the reboot notice, changes and journals the Windows XP
# test machine's settings, writes the resume entry (quoted: the folder has a
# blank), the restart marker and the profile values, and asks for a restart;
# the second start comes from the Run entry, shows the warning notice and
# the main window with the drive (1A12, update 1A14), runs the download
# through the test driver (with the 122-second wait between eject and the
# first prepare page), ends with "Update Complete." and the end notice,
# restores every setting byte for byte, removes its per-user keys and asks
# for the final restart; afterwards the drive carries 1A14 and the next
# start finds nothing to do.
# timeout: 600
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/nt-update.inc"

begin winxp en
seed_machine
first_start
second_start

expect_text "$MAIN_TITLE" 115 "Update Complete." 200
wait_window "$NOTICE_TITLE" 30
expect_text "$NOTICE_TITLE" 111 $'Firmware update complete. \r\nRetrieves setting and system restart now.'
screenshot end-notice
end_of_second_start "$NOTICE_TITLE" 1
expect_restored

expect_requests "$SEARCH_REQUESTS
$SEARCH_REQUESTS
$WINDOW_REQUESTS
$PREPARE_REQUESTS
1D 00 00 80 08 00 out 32776 page 88 C0/01 length 8004 -> good moved 32776
1D 00 00 80 08 00 out 32776 page 88 C0/02 length 8004 -> good moved 32776
1D 00 00 80 08 00 out 32776 page 88 C0/03 length 8004 -> good moved 32776
1D 00 00 80 08 00 out 32776 page 88 C0/04 length 8004 -> good moved 32776
1D 00 00 80 08 00 out 32776 page 88 C0/05 length 8004 -> good moved 32776
1D 00 00 80 08 00 out 32776 page 88 C0/06 length 8004 -> good moved 32776
1D 00 00 00 08 00 out 8 page 88 C0/00 length 0004 -> good moved 8"
expect_request_gap '1B 00 00 00 02 00' 'page 88 F0/00' 122 126
expect_request_gap 'page 88 F0/00' 'page 88 F0/FF' 3 5
expect_request_gap 'page 88 F0/FF' 'page 88 C0/01' 0.5 2

# The next start: the drive now reports the carried firmware.
start_program
wait_window "$NOTICE_TITLE" 30
screenshot firmware-current
answer_msgbox "The firmware is current. The Update is not needed." "$NOTICE_TITLE"
expect_exit 0
qkvdrive_ptcheck || fail "ptcheck failed after the update"
expect_ptcheck_line 'inquiry type 05 identification "VANTRIX OPTIC-RW QK-44101A14"'
expect_saved_as_seeded
log "nt-update passed"
