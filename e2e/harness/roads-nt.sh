# The NT adapter of the Wine road library (e2e/harness/roads-lib.sh): the NT
# test machine's settings, either the IDE machine whose legacy DMA and
# timing-mode values need the change (e2e/fixtures/nt-machine.reg, as on
# XP) or the AHCI machine that has none of them (nt-machine-ahci.reg), the
# qkvdrive test driver with the virtual drive on E:, and the driver's
# request log (e2e/ntdriver/scenario.sh). Its road_* functions are named
# roadsnt_*.
# shellcheck shell=bash

. "$E2E_ROOT/e2e/ntdriver/scenario.sh"
. "$E2E_ROOT/e2e/scenarios/ui-checks.inc"

# The settings keys of the AHCI machine, compared before and after.
ROADS_AHCI_KEYS=(
  'Services\atapi'
  'Services\storahci'
  'Control\Class\{4D36E965-E325-11CE-BFC1-08002BE10318}'
  'Control\Class\{4D36E96A-E325-11CE-BFC1-08002BE10318}'
  'Services\Cdrom'
)

# roadsnt_machine [--ahci] [qkvdrive_install options]: the machine with the
# driver (firmware 1A12), the settings saved as seeded; for Japanese, the
# fonts of the dialogs.
roadsnt_machine() {
  if [ "${1:-}" = --ahci ]; then
    shift
    NT_MACHINE_FIXTURE="$E2E_ROOT/e2e/fixtures/nt-machine-ahci.reg"
    NT_MACHINE_KEYS=("${ROADS_AHCI_KEYS[@]}")
  fi
  nt_machine_install --revision 1A12 "$@"
  nt_machine_saved seeded
  if [ "$E2E_LANGUAGE" = ja ]; then japanese_font_substitutes; fi
}

# roadsnt_run_session: the run's first program boots a session of its own
# (the set-up's short commands end theirs by themselves).
roadsnt_run_session() { session_ended; }

roadsnt_export_settings() { nt_machine_export "$1"; }

roadsnt_expect_same_settings() {
  expect_same_file "$E2E_ARTEFACTS/$2-settings.reg" "$E2E_ARTEFACTS/$1-settings.reg" \
    "the settings after the restore"
}

# roadsnt_expect_settings_changed: the journal in walk order, "Changed" and
# "Vantrix_ODD_Add" (the company key did not exist before), and the safe
# values, read as reg.exe exports them.
roadsnt_expect_settings_changed() {
  reg_export "$ROADS_COMPANY" first-profile.reg || fail "no profile key"
  expect_export "$E2E_ARTEFACTS/first-profile.reg" "$E2E_ROOT/e2e/fixtures/nt-machine-profile.reg" \
    "the profile after the first start"
  nt_machine_export safe
  expect_export "$E2E_ARTEFACTS/safe-settings.reg" "$E2E_ROOT/e2e/fixtures/nt-machine-safe.reg" \
    "the settings after the first start"
}

roadsnt_journal_entries() { echo 8; }

roadsnt_drive_entry() { echo 'E:   VANTRIX OPTIC-RW QK-4410'; }

# The requests of one start's target search on a drive just powered on:
# INQUIRY of the scan, two READ(10) until the power-on unit attention is
# gone, INQUIRY and the identity query of the drive check.
SEARCH_REQUESTS="power-on 12 00 00 00 2C 00 in 44 -> good moved 44
28 00 00 00 00 10 00 00 01 00 in 2048 -> check 6/29/00 moved 0
28 00 00 00 00 10 00 00 01 00 in 2048 -> good moved 2048
12 00 00 00 2C 00 in 44 -> good moved 44
1D 00 00 00 08 00 out 8 page 88 40/00 length 0004 -> good moved 8
1C 00 00 00 10 00 in 16 -> good moved 16"
# The drive check: INQUIRY and the identity query.
CHECK_REQUESTS="12 00 00 00 2C 00 in 44 -> good moved 44
1D 00 00 00 08 00 out 8 page 88 40/00 length 0004 -> good moved 8
1C 00 00 00 10 00 in 16 -> good moved 16"
# The main window's scan and drive check, then the check of Start Update.
WINDOW_REQUESTS="12 00 00 00 2C 00 in 44 -> good moved 44
$CHECK_REQUESTS
$CHECK_REQUESTS"
# The download worker up to the first block page: allow medium removal,
# eject, then the two prepare pages.
PREPARE_REQUESTS="1E 00 00 00 00 00 none 0 -> good moved 0
1B 00 00 00 02 00 none 0 -> good moved 0
1D 00 00 00 08 00 out 8 page 88 F0/00 length 0004 -> good moved 8
1D 00 00 00 08 00 out 8 page 88 F0/FF length 0004 -> good moved 8"
# The six block pages and the finish page.
BLOCK_REQUESTS="$(for block in 1 2 3 4 5 6; do
  printf '1D 00 00 80 08 00 out 32776 page 88 C0/%02d length 8004 -> good moved 32776\n' "$block"
done)
1D 00 00 00 08 00 out 8 page 88 C0/00 length 0004 -> good moved 8"
# One start that does the whole update.
AT_ONCE_REQUESTS="$SEARCH_REQUESTS
$WINDOW_REQUESTS
$PREPARE_REQUESTS
$BLOCK_REQUESTS"

# expect_download_timing: the worker kept the drive quiet for the 122 s
# after the eject and paced the prepare pages.
expect_download_timing() {
  expect_request_gap '1B 00 00 00 02 00' 'page 88 F0/00' 122 130
  expect_request_gap 'page 88 F0/00' 'page 88 F0/FF' 3 10
  expect_request_gap 'page 88 F0/FF' 'page 88 C0/01' 0.5 5
}

# roadsnt_expect_update_requests: the driver saw the two starts of the update
# (the new start after it is not yet in the log when this runs: see
# roadsnt_expect_saved_as_seeded).
roadsnt_expect_update_requests() {
  expect_requests "$SEARCH_REQUESTS
$SEARCH_REQUESTS
$WINDOW_REQUESTS
$PREPARE_REQUESTS
$BLOCK_REQUESTS
$SEARCH_REQUESTS"
  expect_download_timing
  expect_download_digests "$QKVDRIVE_LOG" 6 image
}

# roadsnt_expect_at_once_requests: one start did the whole update.
roadsnt_expect_at_once_requests() {
  expect_requests "$AT_ONCE_REQUESTS"
  expect_download_timing
  expect_download_digests "$QKVDRIVE_LOG" 6 image
}

# roadsnt_expect_saved_as_seeded: the drive carries 1A14, and the settings
# were saved as seeded.
roadsnt_expect_saved_as_seeded() {
  qkvdrive_ptcheck || fail "ptcheck failed after the update"
  expect_ptcheck_line 'inquiry type 05 identification "VANTRIX OPTIC-RW QK-44101A14"'
  nt_expect_saved_as_seeded
}

# nt_expect_saved_as_seeded: with the session over, the settings keys that
# the wineserver saved are byte for byte those it saved after the seeding.
nt_expect_saved_as_seeded() {
  session_ended
  nt_machine_saved restored
  expect_same_file "$E2E_ARTEFACTS/restored-saved.reg" "$E2E_ARTEFACTS/seeded-saved.reg" \
    "the saved settings after the restore"
}
