# A drive that refuses block 3 of the download (CHECK CONDITION 5/26h/00):
# the update stops there with the "failed" exit code and message (English
# and Japanese), sends nothing after the refused page, and the drive keeps
# its old firmware: a --check afterwards still offers the update (and holds
# the drive and asks it for a disc on the way, as the update's rules do).
# timeout: 330
# variants: en ja
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

guest() {
  locale=C.UTF-8
  [ "$VARIANT" = ja ] && locale=ja_JP.UTF-8
  step update --env LANG=$locale qk4410upd --yes
  step check-after --env LANG=$locale qk4410upd --check
}

boot "--revision 1A12 --no-medium --fail-page C0:03"
. "$GUEST_ROOT/e2e/linux/scenarios/texts.inc"

if [ "$GUEST_VARIANT" = ja ]; then
  FAILED="アップデートに失敗しました。Send Diagnostic 26-00 (00)"
  OFFER="/dev/sr0: VANTRIX OPTIC-RW QK-4410 ファームウェア 1A12: アップデートでファームウェア 1A14 を書き込みます（約 3 分）。"
else
  FAILED="Update Failed. Send Diagnostic 26-00 (00)"
  OFFER="/dev/sr0: VANTRIX OPTIC-RW QK-4410 firmware 1A12: the update would install firmware 1A14 (about 3 minutes)."
fi
expect_exit update 1
# The failure is a message: on standard error, after the note.
expect_out update "$(update_lines "$GUEST_VARIANT" 90 "")"
expect_err update "$(no_logind "$GUEST_VARIANT")
$FAILED"
# The download up to the refused page, nothing of it after; then the close
# of the sr node.
expect_requests_then update "$FIND_AND_CHECK
$CLAIM_EMPTY
$(head -n 9 <<<"$SELECT_AND_DOWNLOAD")
1D 00 00 80 08 00 out 32776 page 88 C0/03 length 8004 -> check 5/26/00 moved 0" \
  "4A 01 00 00 10 00 00 00 08 00 in 8 -> check 5/20/00 moved 0
$NO_MEDIUM
1E 00 00 00 00 00 none 0 -> good moved 0"
# The refused page was sent whole: its digest is the firmware's too.
expect_download_digests 3
expect_eq "$(handler_end)" "end: revision 1A12, tag pm, level 20, flashes 0, received blocks 2" \
  "the drive's firmware at the end"
# The check asks the update's rules: after the finding, the drive is held
# (the kernel's event status and media checks at the open of the sr node,
# as many as it wants), asked for a disc, and given back (the close's
# allow-removal); nothing else.
expect_exit check-after 0
expect_out check-after "$OFFER"
ordered=$(printf '%s\n' "$FIND_AND_CHECK" | wc -l)
expect_eq "$(requests check-after | head -n "$ordered")" "$FIND_AND_CHECK" \
  "requests of check-after: the finding"
expect_eq "$(requests check-after | tail -n +"$((ordered + 1))" | LC_ALL=C sort -u)" \
  "$(LC_ALL=C sort <<<"$NO_MEDIUM
1E 00 00 00 00 00 none 0 -> good moved 0
4A 01 00 00 10 00 00 00 08 00 in 8 -> check 5/20/00 moved 0")" \
  "requests of check-after: the hold, the disc question and the close"
