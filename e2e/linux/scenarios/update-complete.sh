# The whole update of a drive with firmware 1A12 to the carried 1A14 in a
# real kernel: in English by a user of group cdrom (the vendor commands pass
# on the sg node opened read-write), in Japanese by root. Checks the exit
# code and every printed line, the drive's requests command by command with
# the real waits between them (122 s after the eject, 3 s after prepare 1,
# 0.5 s after prepare 2, 2 s after the finish page), the digests of every
# block page and of the assembled image and the SHA-256 of each block the
# drive kept, against the carried image, the drive's new firmware, and that a
# second --check (and its JSON) reports the drive current.
# timeout: 330
# variants: en ja
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"
. "$GUEST_ROOT/e2e/linux/scenarios/texts.inc"

guest() {
  if [ "$VARIANT" = ja ]; then
    step update --env LANG=ja_JP.UTF-8 qk4410upd --yes
    step check-after --env LANG=ja_JP.UTF-8 qk4410upd --check
  else
    step update --as cdromuser qk4410upd --yes
    step check-after --as cdromuser qk4410upd --check
  fi
  step check-json qk4410upd --check --json
}

boot "--revision 1A12 --no-medium"

expect_exit update 0
expect_out update "$(completed_lines "$GUEST_VARIANT")"
expect_err update "$(no_logind "$GUEST_VARIANT")"
expect_requests_then update "$FIND_AND_CHECK
$CLAIM_EMPTY
$SELECT_AND_DOWNLOAD" "$AFTER_DOWNLOAD"
expect_wait update "1B 00 00 00 02 00" "page 88 F0/00" 122
expect_wait update "page 88 F0/00" "page 88 F0/FF" 3
expect_wait update "page 88 F0/FF" "page 88 C0/01" 0.5
expect_wait update "page 88 C0/00" "4A 01 00 00 10" 2
expect_download_digests 6 image
expect_received_firmware
log "the program's CPU during the update (in the guest): $(step_cpu update)"
expect_eq "$(handler_end)" "end: revision 1A14, tag pm, level 20, flashes 1, received blocks 6" \
  "the drive's firmware at the end"

expect_exit check-after 3
expect_out check-after "$(current_line "$GUEST_VARIANT" 1A14)"
expect_requests check-after "$FIND_AND_CHECK"
expect_exit check-json 3
expect_eq "$(json_field check-json "['verdict']")" current "--check --json verdict after the update"
expect_eq "$(json_field check-json "['revision']")" 1A14 "--check --json revision after the update"
