# Scenario helpers for the NT road's simulated drive, sourced by the nt-*
# scenarios after the harness library: install the qkvdrive test driver into
# the scenario's prefix, run ptcheck, the NT test machine's settings, and
# read the driver's request log. Restarts are held by the road library's
# restart guard (e2e/harness/roads-lib.sh).
# shellcheck shell=bash

QKVDRIVE_LOG=""
QKVDRIVE_STATE=""
PTCHECK_OUT=""

# qkvdrive_install [install-into-prefix options]: the built driver, with its
# state in the scenario's work folder and its log among the artefacts. Waits
# for the prefix's wineserver to end, as a new service is only seen by a new
# session; the next program started boots the session with the driver.
qkvdrive_install() {
  QKVDRIVE_STATE="$E2E_WORK/qkvdrive/state.bin"
  QKVDRIVE_LOG="$E2E_ARTEFACTS/qkvdrive.log"
  "$E2E_ROOT/e2e/ntdriver/install-into-prefix" --state "$QKVDRIVE_STATE" --log "$QKVDRIVE_LOG" \
    "$@" "$(built qkvdrive.sys)" >>"$E2E_ARTEFACTS/steps.log" 2>&1 ||
    fail "qkvdrive could not be installed ($*)"
  log "qkvdrive installed $*"
}

# qkvdrive_ptcheck [ptcheck arguments]: output in PTCHECK_OUT; the status is
# ptcheck's.
qkvdrive_ptcheck() { run_tool PTCHECK_OUT ptcheck "$@"; }

# expect_ptcheck_line LINE: ptcheck printed exactly this line.
expect_ptcheck_line() { expect_output_line "$PTCHECK_OUT" ptcheck "$1"; }

# qkvdrive_cdbs: the CDBs of the logged pass-through requests, one a line.
qkvdrive_cdbs() {
  sed -n 's/^.* ptd cdb \([0-9A-F ]*\) \(in\|out\|none\) .*$/\1/p' "$QKVDRIVE_LOG"
}

# expect_log_line TEXT: some line of the driver's log holds TEXT.
expect_log_line() {
  grep -qF -- "$1" "$QKVDRIVE_LOG" || fail "the driver's log has no line with \"$1\""
}

# ---- the test machine's settings ---------------------------------------------

NT_MACHINE_FIXTURE="$E2E_ROOT/e2e/fixtures/nt-machine.reg"
# The keys of the fixture that the settings journal walks or must leave alone
# (Wine's own device classes change at every boot and are not compared).
NT_MACHINE_KEYS=(
  'Services\atapi'
  'Control\Class\{4D36E965-E325-11CE-BFC1-08002BE10318}'
  'Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}'
  'Control\Class\{6BDD1FC1-810F-11D0-BEC7-08002BE2092F}'
  'Services\Cdrom'
)

# nt_machine_install [qkvdrive_install options]: the test machine's settings
# and the test driver; no wineserver runs afterwards.
nt_machine_install() {
  reg_import "$NT_MACHINE_FIXTURE"
  session_ended
  qkvdrive_install "$@"
}

# nt_machine_export NAME: those keys exported with reg.exe, one after the
# other, as NAME-settings.reg in the artefact folder.
nt_machine_export() {
  local key file="$E2E_ARTEFACTS/$1-settings.reg" part="$E2E_WORK/export-part.reg"
  : >"$file"
  for key in "${NT_MACHINE_KEYS[@]}"; do
    reg_export "HKLM\\SYSTEM\\CurrentControlSet\\$key" "$part" || fail "cannot export $key"
    sed 1d "$part" >>"$file"
  done
}

# expect_same_file ACTUAL EXPECTED WHAT: two files with the same bytes.
expect_same_file() {
  cmp -s "$1" "$2" || fail "$3 differs (diff $1 $2)"
}

# expect_export ACTUAL FIXTURE WHAT: an export equals an expected export of
# e2e/fixtures, whose comment lines (";") are not part of it.
expect_export() {
  local expected
  expected="$E2E_ARTEFACTS/expected-$(basename "$2")"
  grep -v '^;' "$2" >"$expected"
  cmp -s "$1" "$expected" || fail "$3 differs (diff $expected $1)"
}

# nt_machine_saved NAME: the same keys as the wineserver saved them in the
# prefix's system.reg, where a value is written byte for byte (a text that
# is not exactly terminated is saved as hex), without the keys' time stamps;
# as NAME-saved.reg. Only meaningful while no wineserver runs.
nt_machine_saved() {
  [ -z "$(_prefix_processes wineserver)" ] || fail "nt_machine_saved: a wineserver runs"
  local keys
  keys=$(printf '%s\n' "${NT_MACHINE_KEYS[@]}")
  # system.reg doubles each backslash of a key path; compared with single ones.
  NT_KEYS=$keys awk '
    BEGIN { count = split(tolower(ENVIRON["NT_KEYS"]), wanted, "\n") }
    /^\[/ {
      name = tolower($0); gsub(/\\\\/, "/", name); keep = 0
      for (i = 1; i <= count; i++) {
        prefix = "[system/currentcontrolset/" wanted[i]
        gsub(/\\/, "/", prefix)
        rest = substr(name, length(prefix) + 1)
        if (index(name, prefix) == 1 && (rest ~ /^\] / || rest ~ /^\//)) keep = 1
      }
      if (keep) { sub(/\] [0-9]+$/, "]"); print }
      next
    }
    keep && !/^#time=/ { print }
  ' "$WINEPREFIX/system.reg" >"$E2E_ARTEFACTS/$1-saved.reg"
  [ -s "$E2E_ARTEFACTS/$1-saved.reg" ] || fail "system.reg holds none of the settings keys"
}

# ---- the driver's request log -------------------------------------------------

# qkvdrive_requests: the logged pass-through requests, one a line, as
# "CDB DIRECTION LENGTH [page ...] -> RESULT"; "power-on " marks the first
# request of each new process.
qkvdrive_requests() {
  sed -n 's/^[0-9.]* pid [0-9]* \(power-on \)\{0,1\}ptd cdb \(.*\)$/\1\2/p' "$QKVDRIVE_LOG"
}

# expect_requests EXPECTED: the whole request log, line by line.
expect_requests() {
  expect_request_log "the driver" requests "$1" "$(qkvdrive_requests)"
}

# qkvdrive_time TEXT: the time stamp of the first logged line holding TEXT.
qkvdrive_time() { grep -F -- "$1" "$QKVDRIVE_LOG" | head -n1 | cut -d' ' -f1; }

# expect_request_gap FROM TO MIN MAX: seconds between the first logged lines
# holding FROM and TO.
expect_request_gap() {
  local from to gap
  from=$(qkvdrive_time "$1")
  to=$(qkvdrive_time "$2")
  if [ -z "$from" ] || [ -z "$to" ]; then fail "the driver's log lacks \"$1\" or \"$2\""; fi
  gap=$(awk -v a="$from" -v b="$to" 'BEGIN { printf "%.3f", b - a }')
  log "gap $1 .. $2: ${gap}s"
  awk -v d="$gap" -v min="$3" -v max="$4" 'BEGIN { exit !(d >= min && d <= max) }' ||
    fail "${gap}s between \"$1\" and \"$2\", expected $3 to $4"
}
