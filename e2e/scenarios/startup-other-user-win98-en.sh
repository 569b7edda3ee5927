# The real program on an English Windows 98 (the test ASPI
# layer, no drive where the program looks) with a restart marker but
# without this user's profile key, as when somebody else ran the settings
# road: the different-user message in English is its only window, it ends
# with 0 before the drive search (no request to the ASPI layer), and HKLM
# and HKCU are exactly as they were, the marker included.
# timeout: 60
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/startup.inc"

begin win98 en
startup_other_user
