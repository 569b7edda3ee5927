# The update as a person runs it at a terminal (a pseudo-terminal in the
# guest, English): the terms and the question, the answer "y", the warning,
# the progress bar redrawn in place, the end; the drive has the new
# firmware. The rendered session is the captured terminal of the README.
# timeout: 330
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

guest() {
  step update ptyrun /results/terminal.raw "[y/N] " y qk4410upd
}

boot "--revision 1A12 --no-medium"
"$GUEST_ROOT/e2e/linux/render-terminal" "$RESULTS/terminal.raw" >"$GUEST_ARTEFACTS/terminal.txt"
expect_exit update 0
SCREEN=$(cat "$GUEST_ARTEFACTS/terminal.txt")
expect_eq "$(head -n1 <<<"$SCREEN")" "Firmware Update Utility for  OPTIC-RW QK-4410" "the first line"
grep -qxF "Do you accept the terms and start the update? [y/N] y" <<<"$SCREEN" ||
  fail "no question answered with y (terminal.txt)"
expect_eq "$(tail -n 2 <<<"$SCREEN" | head -n1 | sed 's/ *$//')" \
  "[########################################] 100%  0:00 left" "the progress bar's last state"
expect_eq "$(tail -n1 <<<"$SCREEN")" "Update Complete. /dev/sr0 now reports firmware 1A14." "the last line"
expect_requests_then update "$FIND_AND_CHECK
$CLAIM_EMPTY
$SELECT_AND_DOWNLOAD" "$AFTER_DOWNLOAD"
expect_download_digests 6 image
expect_eq "$(handler_end)" "end: revision 1A14, tag pm, level 20, flashes 1, received blocks 6" \
  "the drive's firmware at the end"
