# Scenario helpers for the NT road's simulated drive, sourced by the nt-*
# scenarios after the harness library: install the qkvdrive test driver into
# the scenario's prefix, run ptcheck, and read the driver's request log.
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
qkvdrive_ptcheck() {
  local status=0
  PTCHECK_OUT=$(WINEDEBUG=-all wine "$(built ptcheck.exe)" "$@" 2>>"$E2E_ARTEFACTS/ptcheck.log") ||
    status=$?
  log "ptcheck $* -> $status"
  printf '%s\n' "$PTCHECK_OUT" | tr -d '\r' | sed 's/^/    /' >>"$E2E_ARTEFACTS/steps.log"
  PTCHECK_OUT=$(printf '%s\n' "$PTCHECK_OUT" | tr -d '\r')
  return $status
}

# expect_ptcheck_line LINE: ptcheck printed exactly this line.
expect_ptcheck_line() {
  printf '%s\n' "$PTCHECK_OUT" | grep -qxF -- "$1" || fail "ptcheck did not print \"$1\""
}

# qkvdrive_cdbs: the CDBs of the logged pass-through requests, one a line.
qkvdrive_cdbs() {
  sed -n 's/^.* ptd cdb \([0-9A-F ]*\) \(in\|out\|none\) .*$/\1/p' "$QKVDRIVE_LOG"
}

# expect_log_line TEXT: some line of the driver's log holds TEXT.
expect_log_line() {
  grep -qF -- "$1" "$QKVDRIVE_LOG" || fail "the driver's log has no line with \"$1\""
}
