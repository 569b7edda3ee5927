#!/bin/sh
# Compiles the program's resources. The templates are kept in UTF-8; here
# they are converted to code page 932 (with every backslash that is the
# second byte of a double-byte character escaped, so that the resource
# compiler does not read it as an escape) and compiled with code page 932.
# GENERATED is the build's generated/ folder (cmake/product.cmake), where the
# scripts find product/Product.h and the manifest.
#
# Usage: build-resources.sh WINDRES GENERATED WORKDIR OUTPUT [coff|res]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
windres=$1
generated=$2
work=$3
output=$4
format=${5:-coff}
[ -f "$generated/product/Product.h" ] || { echo "build-resources: no $generated/product/Product.h" >&2; exit 1; }
mkdir -p "$work"
for source in "$here"/*.rc "$here"/*.rh; do
  name=$(basename "$source")
  iconv -f UTF-8 -t CP932 "$source" > "$work/$name.932"
  perl -pe 's/([\x81-\x9F\xE0-\xFC])([\x00-\xFF])/$2 eq "\\" ? "$1\\\\" : "$1$2"/ge' \
    "$work/$name.932" > "$work/$name"
  rm -f "$work/$name.932"
done
"$windres" -c 932 -I "$work" -I "$here" -I "$generated" -O "$format" -i "$work/qk4410upd.rc" -o "$output"
