#!/usr/bin/env bash
# Regenerates the object list of src/Makevars.in from the library's source
# folders (src/common, src/two_by_two, src/kernels, src/four_by_four,
# src/materials, src/files, src/physical, src/polarimetry, src/incoherent, src/fields),
# the R registration code (src/r) and the package's entry point (src/*.c).
# R's make needs every object in a subfolder named explicitly, so the list is
# written out rather than globbed by make.
#
#   bash tools/update-makevars.sh          rewrite src/Makevars.in
#   bash tools/update-makevars.sh --check  exit 1 if src/Makevars.in is out of date
set -euo pipefail
cd "$(dirname "$0")/.."

makevars=src/Makevars.in
begin='# BEGIN object list (written by tools/update-makevars.sh; do not edit)'
end='# END object list'

object_list() {
  local f
  echo "$begin"
  echo "OBJECTS = \\"
  (cd src && LC_ALL=C ls -1 *.c common/*.cpp two_by_two/*.cpp kernels/*.cpp four_by_four/*.cpp \
      materials/*.cpp files/*.cpp physical/*.cpp polarimetry/*.cpp incoherent/*.cpp fields/*.cpp \
      r/*.c r/*.cpp 2>/dev/null || true) | LC_ALL=C sort |
    sed -e 's/\.cpp$/.o/' -e 's/\.c$/.o/' |
    while read -r f; do printf '\t%s \\\n' "$f"; done
  echo ""
  echo "$end"
}

if ! grep -qxF "$begin" "$makevars" || ! grep -qxF "$end" "$makevars"; then
  echo "$makevars: object-list markers not found" >&2
  exit 2
fi

# Everything before the BEGIN marker, the fresh list, everything after END.
render() {
  awk -v b="$begin" '$0 == b { exit } { print }' "$makevars"
  object_list
  awk -v e="$end" 'found { print } $0 == e { found = 1 }' "$makevars"
}

fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
render >"$fresh"

if [[ "${1:-}" == "--check" ]]; then
  if ! diff -u "$makevars" "$fresh"; then
    echo "$makevars is out of date: run bash tools/update-makevars.sh" >&2
    exit 1
  fi
  echo "$makevars lists every library source"
else
  cp "$fresh" "$makevars"
fi
