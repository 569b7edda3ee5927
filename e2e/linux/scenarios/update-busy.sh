# Signals and a second copy while the update writes the drive: SIGINT
# twice and SIGHUP (variant int), or SIGTERM twice (variant term), sent
# during the download's wait after the eject; the program says the drive is
# being written and goes on, the update completes and the drive has the new
# firmware. A second copy started meanwhile (in English and Japanese), and
# a --check (plain and JSON), are refused at the lock (the update holds
# the sg node exclusively through the download) and send the drive nothing: the update's requests are those of an undisturbed update.
# timeout: 330
# variants: int term
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

# guest_meanwhile: a second copy in both languages and a --check, plain and
# JSON, while the update writes the drive.
guest_meanwhile() {
  step second-en qk4410upd --yes
  step second-ja --env LANG=ja_JP.UTF-8 qk4410upd --yes
  step check-during qk4410upd --check
  step check-during-json qk4410upd --check --json
}

guest() {
  background update qk4410upd --yes
  wait_log "1B 00 00 00 02 00" 60 || return 1
  sleep 1
  if [ "$VARIANT" = int ]; then
    kill -INT "$BACKGROUND_PID"
    guest_meanwhile
    kill -INT "$BACKGROUND_PID"
    sleep 1
    kill -HUP "$BACKGROUND_PID"
  else
    kill -TERM "$BACKGROUND_PID"
    guest_meanwhile
    kill -TERM "$BACKGROUND_PID"
  fi
  finish update
  step check-after qk4410upd --check
}

boot "--revision 1A12 --no-medium"
. "$GUEST_ROOT/e2e/linux/scenarios/texts.inc"

HELD="qk4410upd: the drive is being written: the update goes on and ends by itself."
signals=2
[ "$GUEST_VARIANT" = int ] && signals=3
expect_exit update 0
expect_out update "$(completed_lines en)"
expect_err update "$(no_logind en)
$(for ((i = 0; i < signals; i++)); do echo "$HELD"; done)"
# Everything the drive saw while the update ran: the update's own commands
# and nothing of the second copies or of the checks.
expect_requests_then update "$FIND_AND_CHECK
$CLAIM_EMPTY
$SELECT_AND_DOWNLOAD" "$AFTER_DOWNLOAD"
# The signals came during this wait and did not cut it short.
expect_wait update "1B 00 00 00 02 00" "page 88 F0/00" 122
expect_download_digests 6 image

expect_exit second-en 6
expect_out second-en ""
expect_err second-en "qk4410upd: refused: /dev/sg0 is held by another copy of qk4410upd or by another program (Device or resource busy)"
expect_exit second-ja 6
expect_out second-ja ""
expect_err second-ja "qk4410upd: 中止: /dev/sg0 は別の qk4410upd または他のプログラムが使用中です（Device or resource busy）"

LOCK_HELD="refused: /dev/sg0 is held by another copy of qk4410upd or by another program (Device or resource busy)"
expect_exit check-during 6
expect_out check-during ""
expect_err check-during "qk4410upd: $LOCK_HELD"
expect_exit check-during-json 6
expect_err check-during-json "qk4410upd: $LOCK_HELD"
expect_eq "$(json_field check-during-json "['verdict']")" refused "--check --json verdict during the update"
expect_eq "$(json_field check-during-json "['error']")" "$LOCK_HELD" "--check --json error during the update"

expect_exit check-after 3
expect_out check-after "$(current_line en 1A14)"
expect_eq "$(handler_end)" "end: revision 1A14, tag pm, level 20, flashes 1, received blocks 6" \
  "the drive's firmware at the end"
