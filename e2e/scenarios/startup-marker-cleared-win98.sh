# The real program on Windows 98 (the test ASPI layer, no drive where the
# program looks) with the restart marker and this user's profile key: the
# start-up removes the marker before the drive search, whose not-found
# message follows; after the run the marker is gone and nothing else in HKLM
# or HKCU has changed (the profile key stays as seeded).
# timeout: 60
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/startup.inc"

begin win98 en
startup_marker_cleared
