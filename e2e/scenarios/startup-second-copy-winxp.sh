# A second copy of the real program on Windows XP (the pass-through road, no optical drive),
# started while the first copy shows its first window (the not-found
# message): it finds the single-instance mutex taken (ERROR_ALREADY_EXISTS,
# in Wine's relay trace), ends with 0 without opening any window
# and leaves the first copy's window as it was; the first copy then ends
# normally when its message is answered.
# timeout: 60
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/startup.inc"

begin winxp en
startup_second_copy
