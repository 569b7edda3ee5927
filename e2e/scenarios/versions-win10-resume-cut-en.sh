# Windows 10, the IDE machine: the settings road's restart goes through, and
# then the session dies at once (every process of the prefix killed, as a
# power cut leaves them) before the logon has started the program. The
# RunOnce entry is still there after the next boot, which itself starts
# nothing of the program; the logon's start from it (played by the
# harness, Wine's boot runs no RunOnce value) is a resumed start: no
# agreement, the warning notice, the entry and the marker gone. The user
# leaves the main window with CANCEL: the settings are restored, nothing of
# the cycle is left, and the final restart starts nothing.
# timeout: 300
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win10 en
roads_machine
roads_first_start
roads_settings_restart

# The cut: every process of the session dies at once. The server itself
# stops on its interrupt and saves the registry as it holds it: what the
# clean restart before had put on disk, since nothing was written after it
# (killed outright, Wine would also lose what its lazy save had not written
# yet, which a real restart does write).
wineserver -k
timeout 20 wineserver -w
log "session killed"
ROADS_GUARD_LOG="$E2E_ARTEFACTS/boot-after-cut.log"
WINEDEBUG=fixme-all,+process wineboot >"$ROADS_GUARD_LOG" 2>&1
log "booted after the cut"
expect_nothing_started_by_boot qk4410upd
expect_value "$(roads_resume_key)" "$(roads_resume_name)" "$ROADS_RESUME_ENTRY"

roads_logon_start
roads_resumed_notice
click "$T_CAPTION" "$IDOK"
roads_main_window
roads_cancel_notice
roads_restore_and_restart
