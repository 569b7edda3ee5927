# The real program on Windows 98 (the test ASPI layer, no drive where the
# program looks) with the restart marker and this user's profile key: the
# start-up removes the marker before the drive search, whose not-found
# message follows; after the run the marker is gone, and so are the profile
# key (it held only the record that this program made the company key) and
# the company key; nothing else in HKLM or HKCU has changed.
# timeout: 60
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/startup.inc"

begin win98 en
startup_marker_cleared
