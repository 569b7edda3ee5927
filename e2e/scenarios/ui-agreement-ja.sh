# The agreement under code page 932: Japanese captions and terms, English title.
# timeout: 240
begin winxp ja
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
source "$E2E_ROOT/e2e/scenarios/ui-agreement.inc"
japanese_font_substitutes
check_agreement 1 "本プログラムをご使用になる前に"
