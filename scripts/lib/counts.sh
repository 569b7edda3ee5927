# The closing count of scripts/test: how a stage's own summary line adds
# its tests to the "tests: N passed, N failed" line. Sourced by
# scripts/test and by its test, scripts/lib/counts-test.
# shellcheck shell=bash

# add_counts LINE: a line that is, or ends in ": ", "N passed, M failed"
# (the Wine scenarios' and the Linux guest's summaries) adds N to
# tests_passed and M to tests_failed; any other line changes nothing and
# returns 1.
add_counts() {
  local pattern='(^|: )([0-9]+) passed, ([0-9]+) failed$'
  [[ $1 =~ $pattern ]] || return 1
  tests_passed=$((tests_passed + BASH_REMATCH[2]))
  tests_failed=$((tests_failed + BASH_REMATCH[3]))
}
