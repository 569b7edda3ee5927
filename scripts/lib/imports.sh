# The one reader of a Windows program's imports and of the data file about
# them, sourced by scripts/check-imports and scripts/compat-audit.
# shellcheck shell=bash

IMPORTS_DATA="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/win32-api-versions.txt"
IMPORTS_OBJDUMP=${OBJDUMP:-i686-w64-mingw32-objdump}

# pe_imports EXE: the import table as "dll function" lines, DLL names in
# lower case, in the table's order.
pe_imports() {
  "$IMPORTS_OBJDUMP" -p "$1" | awk '
    /^\tDLL Name: / { dll = tolower($3); next }
    /^\tvma: / { next }
    dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]+$/ { print dll, $3; next }
    dll != "" && /^$/ { dll = "" }'
}

# import_versions: the version lines of the data file, without comments, as
# "dll function 9x nt text" (DLL in lower case).
import_versions() {
  awk '/^[ \t]*(#|$)/ || $1 == "newer" { next } { $1 = tolower($1); print }' "$IMPORTS_DATA"
}

# import_changes: the "newer" lines as "dll<TAB>function<TAB>version<TAB>text".
import_changes() {
  awk '$1 == "newer" {
    text = $0
    for (k = 1; k <= 4; k++) sub(/^[ \t]*[^ \t]+/, "", text)
    sub(/^[ \t]+/, "", text)
    print tolower($2) "\t" $3 "\t" $4 "\t" text
  }' "$IMPORTS_DATA"
}

# The releases in order, for comparisons: 9x and NT.
IMPORTS_9X_ORDER="stub 95 98 98SE Me none"
IMPORTS_NT_ORDER="stub 3.1 3.5 3.51 4.0 2000 XP 2003 Vista 7 8 8.1 10 11 none"
