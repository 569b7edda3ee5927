# The real program on a Japanese Windows XP (code page 932) with a restart marker
# but without this user's profile key, as when somebody else ran the
# settings road: the different-user message in Japanese is its only window, it
# ends with 0, and HKLM and HKCU are exactly as they were, the marker
# included.
# timeout: 60
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/startup.inc"

begin winxp ja
startup_other_user
