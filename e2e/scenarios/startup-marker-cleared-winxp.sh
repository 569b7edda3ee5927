# The real program on Windows XP (no optical drive) with the restart marker
# and this user's profile key: the start-up removes the marker before the
# drive search, whose not-found message follows; after the run the marker is
# gone and nothing else in HKLM or HKCU has changed (the profile key stays as
# seeded).
# timeout: 60
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/startup.inc"

begin winxp en
startup_marker_cleared
