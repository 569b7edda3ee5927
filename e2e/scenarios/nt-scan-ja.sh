# The real program on the NT road of a Japanese Windows XP (code page 932)
# against the qkvdrive test driver: it finds the drive on E: through the
# pass-through device controls, judges the older firmware in need of an
# update and shows the agreement in Japanese (English title, Japanese button
# captions and terms naming the model once); declining it ends the program
# without touching the drive again.
# timeout: 180
# shellcheck shell=bash
. "$E2E_ROOT/e2e/ntdriver/scenario.sh"
. "$E2E_ROOT/e2e/scenarios/ui-checks.inc"

begin winxp ja
load_texts
qkvdrive_install --revision 1A12
japanese_font_substitutes
install_program 'C:\Program Files\VANTRIX'
start_program

title=$T_AGREEMENT_TITLE
wait_window "$title" 60
expect_text "$title" "$IDOK" "$T_AGREE"
expect_text "$title" "$IDCANCEL" "$T_DECLINE"
terms=$(text "$title" "$IDE_TERMS")
case "$terms" in "本プログラムをご使用になる前に、必ず注意事項をお読み下さい。"*) ;;
  *) fail "the terms begin \"${terms:0:40}\"" ;;
esac
expect_eq "$(printf '%s' "$terms" | grep -o 'OPTIC-RW QK-4410' | wc -l)" 1 "times the terms name the model"
printf '%s' "$terms" | grep -qF '[注意事項]' || fail "the terms lack [注意事項]"
screenshot agreement-ja
expect_eq "$(qkvdrive_cdbs | tr '\n' ',')" \
  "12 00 00 00 2C 00,28 00 00 00 00 10 00 00 01 00,28 00 00 00 00 10 00 00 01 00,12 00 00 00 2C 00,1D 00 00 00 08 00,1C 00 00 00 10 00," \
  "pass-through requests of the scan and the drive check"

click "$title" "$IDCANCEL"
wait_program_exit 30
expect_eq "$(qkvdrive_cdbs | wc -l)" 6 "pass-through requests after declining"
reg_missing 'HKCU\Software\Vantrix_ODD' || fail "declining wrote a profile"
