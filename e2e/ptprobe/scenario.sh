# Scenario helpers for ptprobe.exe, sourced by the nt-ptprobe* scenarios
# after the harness library: make a drive letter a Wine CD-ROM drive with a
# device link of our choice, run ptprobe, and compare its lines.
# shellcheck shell=bash

PTPROBE_OUT=""

# cdrom_letter LETTER TARGET: dosdevices LETTER: links to TARGET (a Unix path
# that need not exist) and HKLM\Software\Wine\Drives says the letter is a
# CD-ROM. The mount manager reads the drives at the start of a session, so
# the session in progress is ended first.
cdrom_letter() {
  local letter target=$2
  letter=$(printf '%s' "$1" | tr 'A-Z' 'a-z')
  rm -f -- "$WINEPREFIX/dosdevices/$letter:" "$WINEPREFIX/dosdevices/$letter::"
  ln -s -- "$target" "$WINEPREFIX/dosdevices/$letter:"
  reg_add 'HKLM\Software\Wine\Drives' "$letter:" REG_SZ cdrom
  session_ended
  log "cdrom letter $letter: -> $target"
}

# ptprobe [arguments]: output in PTPROBE_OUT; the status is ptprobe's.
ptprobe() { run_tool PTPROBE_OUT ptprobe "$@"; }

# expect_ptprobe_line LINE: ptprobe printed exactly this line.
expect_ptprobe_line() { expect_output_line "$PTPROBE_OUT" ptprobe "$1"; }
