# Helpers of the Linux guest scenarios (host side, bash), sourced by
# scenario-shell before the scenario file. A scenario defines guest() (and
# any guest_* functions it calls), the steps the guest runs with the helpers
# of guest/guest-lib.sh; `boot DRIVE` runs them in a fresh guest and brings
# back each step's output, exit code and the drive's request log; the
# expect_* helpers check them. Every helper call is written to steps.log;
# the first failure ends the scenario with its reason in GUEST_ARTEFACTS/reason.
# shellcheck shell=bash

GUEST_BOOTED=0
RESULTS="$GUEST_ARTEFACTS/results"
STEPS_LOG="$GUEST_ARTEFACTS/steps.log"
: >"$STEPS_LOG"

log() { printf '%s %s\n' "$(date +%T)" "$*" >>"$STEPS_LOG"; }

fail() {
  [ -s "$GUEST_ARTEFACTS/reason" ] || printf '%s\n' "$*" >"$GUEST_ARTEFACTS/reason"
  log "FAIL: $*"
  exit 1
}

on_error() {
  fail "command failed (status $1): $2"
}

# boot DRIVE: one guest with the drive's handler options (see
# handler/qkvdrive-tcmu.cpp), or "none" for a machine without the drive.
boot() {
  local drive=$1 tree="$GUEST_ARTEFACTS/guest-tree"
  log "boot: drive ${drive}"
  rm -rf "$tree" "$RESULTS"
  mkdir -p "$tree/scenario" "$RESULTS"
  printf '%s\n' "$drive" >"$tree/scenario/drive"
  {
    printf "VARIANT='%s'\n" "$GUEST_VARIANT"
    # shellcheck disable=SC2046 # one name per word
    declare -f $(compgen -A function | grep -E '^guest(_.*)?$')
  } >"$tree/scenario/guest.sh"
  (cd "$tree" && find . -mindepth 1 | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) \
    >"$GUEST_ARTEFACTS/scenario.cpio"
  rm -rf "$tree"
  local image="$GUEST_ARTEFACTS/guest.cpio"
  local program=()
  [ -s "$GUEST_BUILD/program.cpio" ] && program=("$GUEST_BUILD/program.cpio")
  cat "$GUEST_BUILD/base.cpio" "${program[@]}" "$GUEST_ARTEFACTS/scenario.cpio" >"$image"
  local accel=(-accel tcg,thread=multi -cpu max)
  [ "$GUEST_ACCEL" = kvm ] && accel=(-accel kvm -cpu host)
  local status=0 started=$SECONDS
  # The limit leaves the shell time to check what came back.
  timeout -k 5 $((GUEST_LIMIT - 15)) qemu-system-x86_64 "${accel[@]}" -m 512 -smp 1 \
    -display none -no-reboot -kernel "$GUEST_BUILD/vmlinux" -initrd "$image" \
    -append "console=ttyS0 quiet panic=-1" \
    -serial "file:$GUEST_ARTEFACTS/console.log" \
    -serial "file:$GUEST_ARTEFACTS/results.tar" -monitor none \
    >"$GUEST_ARTEFACTS/qemu.log" 2>&1 || status=$?
  rm -f "$image"
  log "boot: guest ended with status $status after $((SECONDS - started)) s"
  [ $status -ne 124 ] || fail "the guest did not power off in time (console.log)"
  [ $status -eq 0 ] || fail "QEMU ended with status $status (qemu.log)"
  tar -xf "$GUEST_ARTEFACTS/results.tar" -C "$RESULTS" 2>>"$STEPS_LOG" ||
    fail "no results came back from the guest (console.log)"
  rm -f "$GUEST_ARTEFACTS/results.tar"
  [ ! -s "$RESULTS/guest-failure" ] || fail "guest: $(head -n1 "$RESULTS/guest-failure")"
  [ -f "$RESULTS/guest.rc" ] || fail "the guest's scenario did not end (results/init.log)"
  [ "$(cat "$RESULTS/guest.rc")" = 0 ] ||
    fail "the guest's steps failed: $(tail -n1 "$RESULTS/guest.log")"
  GUEST_BOOTED=1
}

# expect_eq ACTUAL EXPECTED WHAT
expect_eq() {
  if [ "$1" == "$2" ]; then
    log "ok: $3"
    return 0
  fi
  {
    echo "--- $3: expected"
    printf '%s\n' "$2"
    echo "--- actual"
    printf '%s\n' "$1"
    echo "--- difference"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$1") || true
  } >>"$STEPS_LOG"
  fail "$3: not as expected (steps.log)"
}

# step_file STEP out|err|rc: what a step left, failing when it never ran.
step_file() {
  [ -f "$RESULTS/$1.$2" ] || fail "step $1 left no $2"
  cat "$RESULTS/$1.$2"
}

# expect_exit STEP CODE
expect_exit() { expect_eq "$(step_file "$1" rc)" "$2" "exit code of $1"; }

# expect_out STEP TEXT / expect_err STEP TEXT: the whole output.
expect_out() { expect_eq "$(step_file "$1" out)" "$2" "standard output of $1"; }
expect_err() { expect_eq "$(step_file "$1" err)" "$2" "standard error of $1"; }

# expect_line STEP out|err TEXT: one whole line of the output is TEXT.
expect_line() {
  if step_file "$1" "$2" | grep -qxF -- "$3"; then
    log "ok: $1 $2 has '$3'"
    return 0
  fi
  log "--- $1.$2:"
  step_file "$1" "$2" >>"$STEPS_LOG"
  fail "$1: no line '$3' in its $2"
}

# requests STEP: the drive's requests from the start of the step to the
# next mark (or the handler's end), without their time stamps.
requests() {
  awk -v mark="mark: $1" '
    $0 == mark { inside = 1; next }
    inside && (/^mark: / || /^end: /) { exit }
    inside { sub(/^[^|]*\| /, ""); print }
  ' "$RESULTS/requests.log"
}

# expect_requests STEP LINES: the step's requests, command by command.
expect_requests() { expect_eq "$(requests "$1")" "$2" "requests of $1"; }

# attach_requests: what the kernel sent when the LUN was linked, before the
# first step.
attach_requests() {
  awk '/^mark: /{ exit } /^start: /{ inside = 1; next } inside { sub(/^[^|]*\| /, ""); print }' \
    "$RESULTS/requests.log"
}

# handler_end: the handler's last line (firmware, flashes, received blocks).
handler_end() { grep '^end: ' "$RESULTS/requests.log" | tail -n1; }
