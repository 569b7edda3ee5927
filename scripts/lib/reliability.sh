# The test suites of the reliability stage (scripts/test.d/15-reliability):
# the crash-point sweep, the drive-fault table and the two-thread busy-mark
# test of test_reliability. The stage runs them on the host build in one
# process, for the figures over all their cases, so the host suite of
# scripts/test leaves them to it rather than running them twice; the
# sanitizer suite and a plain ctest run keep them. Sourced by both scripts.
# shellcheck shell=bash

RELIABILITY_SUITES=(CrashSweep DriveFaults Concurrency)

# The suites as a GoogleTest filter: CrashSweep.*:DriveFaults.*:...
reliability_gtest_filter() {
  local IFS=:
  printf '%s\n' "${RELIABILITY_SUITES[*]/%/.*}"
}

# The suites as a CTest name pattern: ^(CrashSweep|DriveFaults|...)\.
reliability_ctest_pattern() {
  local IFS='|'
  printf '^(%s)\\.\n' "${RELIABILITY_SUITES[*]}"
}
