#!/bin/sh
# Rebuilds tests/cpp/data/two_by_two_golden.txt from the two-by-two solver of
# the current tree: compiles the generator with the library's floating-point
# flags (no contraction, no fast-math) and writes its output over the file.
# Run from anywhere; pass another C++ compiler as $CXX if needed.
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/tests/cpp/data/two_by_two_golden.txt}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
${CXX:-c++} -std=c++17 -O2 -ffp-contract=off -fno-fast-math -pthread \
    -I"$root/include" -I"$root/src" \
    "$root/tests/cpp/data/generate_two_by_two_golden.cpp" "$root"/src/two_by_two/*.cpp \
    -o "$tmp/generate" -lm
"$tmp/generate" > "$tmp/golden.txt"
mv "$tmp/golden.txt" "$out"
echo "wrote $out"
