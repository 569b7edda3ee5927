# The update on the NT road of Windows 10 (10.0) whose drive sits on a port of an AHCI
# controller, where none of the legacy DMA, timing-mode and autorun values
# exist: no setting changes, no reboot notice, no journal and no restart;
# one start shows the agreement, the warning notice and the main window,
# runs the download through the test driver (the 122-second wait after the
# eject included), shows "Update Complete." and the end notice, and ends
# without asking for a restart; HKLM and HKCU are then exactly as before
# the start. A new start finds the drive current.
# timeout: 420
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win10 en
roads_update_at_once --ahci
