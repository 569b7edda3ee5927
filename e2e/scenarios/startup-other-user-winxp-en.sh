# The real program on Windows XP (the pass-through road, no optical drive),
# on an English system: the message in English. A restart marker
# without this user's profile key means that somebody else ran the settings
# road: the different-user message is the only window, the program ends
# before the drive search
# and leaves the registry exactly as it was, the marker included.
# timeout: 60
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/startup.inc"

begin winxp en
startup_other_user
