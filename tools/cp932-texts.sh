#!/bin/sh
# Converts a text table (UTF-8) to code page 932 for the Windows program, the
# way the resource scripts are converted: iconv to CP932, then each byte of a
# double-byte character and each other byte from 80h up written as an octal
# escape, so that the compiler takes the bytes as they are, whatever its
# execution character set (a second byte 5Ch would otherwise begin an escape
# sequence). A character that code page 932 does not map back to itself is
# refused: the Windows program would show another character than the console
# program, which prints the table's own. U+301C WAVE DASH is one (it becomes
# 8160h, which is U+FF5E FULLWIDTH TILDE: write that), and so are U+2212
# MINUS SIGN (U+FF0D), U+2016 DOUBLE VERTICAL LINE (U+2225), U+2014 EM DASH
# (U+2015), the cent, pound and not signs (U+FFE0 to U+FFE2) and U+00A5 YEN
# SIGN, which would become a backslash.
#
# Usage: cp932-texts.sh TABLE OUTPUT
set -eu
table=$1
output=$2
mkdir -p "$(dirname "$output")"
work="$output.work"
trap 'rm -f "$work" "$work.back" "$work.c"' EXIT
iconv -f UTF-8 -t CP932 "$table" > "$work"
iconv -f CP932 -t UTF-8 "$work" > "$work.back"
if ! cmp -s "$table" "$work.back"; then
  echo "$table: characters that code page 932 does not map back to themselves:" >&2
  diff "$table" "$work.back" >&2 || true
  exit 1
fi
{
  echo "// Made from $(basename "$table") by tools/cp932-texts.sh: its texts in code page 932."
  perl -pe 's/([\x81-\x9F\xE0-\xFC][\x40-\x7E\x80-\xFC]|[\x80-\xFF])/join("", map { sprintf("\\%03o", ord) } split(\/\/, $1))/ge' "$work"
} > "$work.c"
mv "$work.c" "$output"
