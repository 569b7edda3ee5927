# The complete two-start update on the NT road of Windows 2000 (5.0), the drive on an
# IDE channel whose legacy DMA and timing-mode values exist (the Windows XP
# test machine's settings): journal, restart held by the restart guard
# (which counts the shutdown privilege's ExitWindowsEx), the resumed start
# from the Run entry, the download through the test driver, the restore
# byte for byte, the final restart and the start after it, as nt-update-en
# proves it on XP.
# timeout: 600
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win2k en
roads_update_across_restarts
