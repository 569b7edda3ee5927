# Nothing but the update reaches the drive while it is written. Variant
# polled: the kernel polls the drive every 2 s (as Debian's udev has it);
# during the download every catchable signal is sent to the program (started
# in the foreground, so that none is ignored from the start), a second
# program sends an INQUIRY through the sg node (refused: the update holds it
# exclusively) and one through the sr node (the kernel lets it through: it
# comes in the wait after the eject); the program says each signal that
# would have ended or stopped it and goes on, the drive sees nothing but the
# update's own commands from the first prepare page to the end of the wait
# after the finish page, and the polling is back at 2000 afterwards (5 s
# before the update show that it polls).
# Variant held: a second program holds the sr node open; the update is
# refused and sends the drive no command that changes it. Then, with the
# drive polled, a user of group cdrom (who may not write events_poll_msecs)
# is refused too, and the polling stays as it was.
# timeout: 330
# variants: polled held
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

guest() {
  if [ "$VARIANT" = held ]; then
    sleep 300 </dev/sr0 &
    holder=$!
    i=0
    while [ "$(readlink "/proc/$holder/fd/0")" != /dev/sr0 ] && [ $i -lt 50 ]; do
      usleep 100000
      i=$((i + 1))
    done
    step update qk4410upd --yes
    kill "$holder"
    echo 2000 >/sys/block/sr0/events_poll_msecs
    step group-polled --as cdromuser qk4410upd --yes
    step polling-after cat /sys/block/sr0/events_poll_msecs
    return 0
  fi
  echo 2000 >/sys/block/sr0/events_poll_msecs
  step polling-on sleep 5
  (
    wait_log "1B 00 00 00 02 00" 60 || exit 1
    sleep 1
    pid=$(pidof qk4410upd)
    for s in 1 2 3 4 5 6 7 8 10 11 12 13 14 15 16 17 18 20 21 22 23 24 25 26 27 28 29 30 31 \
      34 64; do
      kill -"$s" "$pid"
      usleep 100000
    done
    sg_raw -r 36 /dev/sg0 12 00 00 00 24 00 >"$results/intruder-sg.out" 2>&1
    echo "$?" >"$results/intruder-sg.rc"
    sg_raw -r 36 /dev/sr0 12 00 00 00 24 00 >"$results/intruder-sr.out" 2>&1
    echo "$?" >"$results/intruder-sr.rc"
  ) &
  intruders=$!
  step update qk4410upd --yes
  wait "$intruders"
  step polling-after cat /sys/block/sr0/events_poll_msecs
}

if [ "$GUEST_VARIANT" = held ]; then
  boot "--revision 1A12"
  expect_exit update 6
  expect_out update ""
  holder=$(sed -n 's/.*(sleep, process \([0-9]*\)).*/\1/p' "$RESULTS/update.err")
  [ -n "$holder" ] || fail "update: no holder named: $(step_file update err)"
  expect_err update "qk4410upd: refused: /dev/sr0 is open in another program (sleep, process $holder). Close it and try again."
  expect_exit group-polled 6
  expect_out group-polled ""
  expect_err group-polled "qk4410upd: refused: the kernel polls /dev/sr0 for media every 2000 ms, and only root can switch that off for the update (/sys/block/sr0/events_poll_msecs). Run qk4410upd as root (sudo)."
  expect_out polling-after 2000
  for s in update group-polled; do
    if requests $s | grep -E '^1B |page 88 (F0|C0)/' >/dev/null; then
      fail "$s: a command that changes the drive was sent"
    fi
  done
  expect_eq "$(handler_end)" "end: revision 1A12, tag pm, level 20, flashes 0, received blocks 0" \
    "the drive's firmware at the end"
  return 0
fi

boot "--revision 1A12 --no-medium"
. "$GUEST_ROOT/e2e/linux/scenarios/texts.inc"

# quiet_window STEP: the step's requests from the first prepare page to the
# end of the 2 s wait after the finish page (less a tenth for the log's own
# time stamps).
quiet_window() {
  awk -v mark="mark: $1" '
    $0 == mark { inside = 1; next }
    inside && (/^mark: / || /^end: /) { exit }
    /^digest / { next }
    inside && start == "" && index($0, "page 88 F0/00") { start = $1 }
    inside && start != "" && (until == "" || $1 < until) {
      if (until == "" && index($0, "page 88 C0/00")) until = $1 + 1.9
      sub(/^[^|]*\| /, "")
      print
    }
  ' "$RESULTS/requests.log"
}

# The kernel polls the drive in this guest: GET EVENT STATUS NOTIFICATION
# every 2 s while nothing else runs.
polls=$(requests polling-on | grep -c '^4A 01' || true)
[ "$polls" -ge 2 ] || fail "polling-on: $polls polls in 5 s"
HELD="qk4410upd: the drive is being written: the update goes on and ends by itself."
expect_exit update 0
expect_out update "$(completed_lines en)"
# 26 of the 31 signals would have ended or stopped the program; SIGPIPE,
# SIGCHLD, SIGCONT, SIGURG and SIGWINCH do nothing here and are not said.
expect_err update "$(no_logind en)
$(for ((i = 0; i < 26; i++)); do echo "$HELD"; done)"
expect_eq "$(quiet_window update)" "$(tail -n 9 <<<"$SELECT_AND_DOWNLOAD")" \
  "the drive's requests from the first prepare page to the end of the last wait"
expect_download_digests 6 image
# sg3_utils exits with 50 plus the errno: 66, EBUSY.
expect_eq "$(cat "$RESULTS/intruder-sg.rc")" 66 "exit code of the INQUIRY through sg"
grep -q "Device or resource busy" "$RESULTS/intruder-sg.out" ||
  fail "the INQUIRY through sg was not refused as busy: $(cat "$RESULTS/intruder-sg.out")"
expect_eq "$(cat "$RESULTS/intruder-sr.rc")" 0 "exit code of the INQUIRY through sr"
requests update | grep -qxF "12 00 00 00 24 00 in 36 -> good moved 36" ||
  fail "the INQUIRY through sr did not reach the drive"
expect_out polling-after 2000
expect_eq "$(handler_end)" "end: revision 1A14, tag pm, level 20, flashes 1, received blocks 6" \
  "the drive's firmware at the end"
