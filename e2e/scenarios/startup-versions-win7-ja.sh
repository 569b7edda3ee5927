# The start-up's branches that depend on the platform and its major version,
# on Windows 7 in Japanese: the power check before the mutex, the mutex's
# name ("VOVARE" on the 9x family, "Global\VOVARE" on NT from 5.0 on), a
# second copy that finds it taken and ends without a window while the first
# copy shows its message, then a restart marker without this user's profile
# key: the different-user message, and nothing in HKLM or HKCU changed.
# timeout: 120
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/startup.inc"

begin win7 ja
startup_version_cases
