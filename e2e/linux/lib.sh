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
  local status=0 started=$EPOCHREALTIME
  # The limit leaves the shell time to check what came back.
  timeout -k 5 $((GUEST_LIMIT - 15)) qemu-system-x86_64 "${accel[@]}" -m 512 -smp 1 \
    -display none -no-reboot -kernel "$GUEST_BUILD/vmlinux" -initrd "$image" \
    -append "console=ttyS0 quiet panic=-1" \
    -serial "file:$GUEST_ARTEFACTS/console.log" \
    -serial "file:$GUEST_ARTEFACTS/results.tar" -monitor none \
    >"$GUEST_ARTEFACTS/qemu.log" 2>&1 || status=$?
  rm -f "$image"
  log "boot: guest ended with status $status after $(awk -v a="$started" -v b="$EPOCHREALTIME" \
    'BEGIN { printf "%.2f", b - a }') s"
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
  [ -f "$RESULTS/requests.log" ] || return 0
  awk -v mark="mark: $1" '
    $0 == mark { inside = 1; next }
    inside && (/^mark: / || /^end: /) { exit }
    inside && !/^digest / { sub(/^[^|]*\| /, ""); print }
  ' "$RESULTS/requests.log"
}

# expect_requests STEP LINES: the step's requests, command by command.
expect_requests() { expect_eq "$(requests "$1")" "$2" "requests of $1"; }

# attach_requests: what the kernel sent when the LUN was linked, before the
# first step.
attach_requests() {
  [ -f "$RESULTS/requests.log" ] || return 0
  awk '/^mark: /{ exit } /^start: /{ inside = 1; next } inside { sub(/^[^|]*\| /, ""); print }' \
    "$RESULTS/requests.log"
}

# handler_end: the handler's last line (firmware, flashes, received blocks).
handler_end() { grep '^end: ' "$RESULTS/requests.log" | tail -n1; }

# expect_requests_then STEP ORDERED ANY: the step's requests are ORDERED,
# command by command, followed by the lines of ANY in whatever order (for
# the kernel's background commands that run alongside the program's).
expect_requests_then() {
  local all ordered_count
  all=$(requests "$1")
  ordered_count=$(printf '%s\n' "$2" | wc -l)
  expect_eq "$(head -n "$ordered_count" <<<"$all")" "$2" "requests of $1"
  expect_eq "$(tail -n +"$((ordered_count + 1))" <<<"$all" | LC_ALL=C sort)" \
    "$(LC_ALL=C sort <<<"$3")" "requests of $1 after the ordered ones (any order)"
}

# request_times STEP FROM TO: the time stamps (seconds) of the step's first
# request whose line contains FROM and of the first one after it that
# contains TO, on one line.
request_times() {
  awk -v mark="mark: $1" -v from="$2" -v to="$3" '
    $0 == mark { inside = 1; next }
    inside && (/^mark: / || /^end: /) { exit }
    /^digest / { next }
    inside && at == "" && index($0, from) { at = $1; next }
    inside && at != "" && index($0, to) { print at, $1; found = 1; exit }
    END { if (!found) exit 1 }
  ' "$RESULTS/requests.log" || fail "$1: no request with '$2' followed by one with '$3'"
}

# expect_wait STEP FROM TO SECONDS: between the request FROM and the next
# request TO the drive saw nothing for at least SECONDS (a sleep is never
# shorter) and at most 5 s longer (a guest that others share may wake late).
expect_wait() {
  local times gap
  times=$(request_times "$1" "$2" "$3")
  gap=$(awk -v t="$times" 'BEGIN { split(t, v, " "); printf "%.3f", v[2] - v[1] }')
  awk -v g="$gap" -v s="$4" 'BEGIN { exit !(g >= s && g < s + 5) }' ||
    fail "$1: $gap s from '$2' to '$3', not $4 s"
  log "ok: $1: $gap s from '$2' to '$3'"
}

# carried_image: the firmware image the host build carries, as the drive
# receives it.
carried_image() {
  local chosen
  chosen=$(sed -n 's/^FWU_FIRMWARE_IMAGE:FILEPATH=//p' "$GUEST_HOST_BUILD/CMakeCache.txt" 2>/dev/null)
  if [ -n "$chosen" ]; then echo "$chosen"; else echo "$GUEST_HOST_BUILD/generated/placeholder-firmware.bin"; fi
}

# block_digests FILE: the SHA-256 of each 32 KiB block of FILE, one a line.
block_digests() {
  local size blocks n
  size=$(stat -c %s "$1")
  blocks=$((size / 32768))
  for ((n = 0; n < blocks; n++)); do
    dd if="$1" bs=32768 skip="$n" count=1 2>/dev/null | sha256sum | cut -d' ' -f1
  done
}

# expect_download_digests BLOCKS [image]: the digests the handler logged
# of block pages 1 to BLOCKS (and, with "image", of the assembled image) are
# the ones e2e/digests/check-download computes from the carried firmware,
# which also checks the carried package against it.
expect_download_digests() {
  local image=() out
  [ "${2:-}" = image ] && image=(--image)
  out=$("$GUEST_ROOT/e2e/digests/check-download" --firmware "$(carried_image)" \
    --log "$RESULTS/requests.log" --blocks "$1" "${image[@]}" \
    --package "$GUEST_HOST_BUILD/generated/CarriedPackageData.cpp" \
    --order "$GUEST_ROOT/update/ImageOrderTable.h" 2>&1) || fail "${out#check-download: }"
  log "$out"
}

# expect_received_firmware: the drive assembled exactly the carried image,
# block by block.
expect_received_firmware() {
  local image
  image=$(carried_image)
  [ -s "$image" ] || fail "no carried image at $image"
  [ -f "$RESULTS/received.img" ] || fail "the handler wrote no received image"
  expect_eq "$(block_digests "$RESULTS/received.img")" "$(block_digests "$image")" \
    "the digests of the blocks the drive received"
}

# json_field STEP EXPRESSION: a value of the step's JSON output (standard
# output parsed by Python), e.g. json_field list "['drives'][0]['verdict']".
json_field() {
  python3 -c '
import json, sys
data = json.load(open(sys.argv[1]))
print(eval("data" + sys.argv[2]))' "$RESULTS/$1.out" "$2" 2>>"$STEPS_LOG" ||
    fail "$1: standard output is not JSON with $2"
}

# step_cpu STEP: "CPU s in WALL s = P %" of a step, from its time file.
step_cpu() {
  tail -n1 "$RESULTS/$1.time" |
    awk '{ share = $1 > 0 ? 100 * ($2 + $3) / $1 : 0; printf "%.2f s in %.2f s = %.2f %%", $2 + $3, $1, share }'
}
