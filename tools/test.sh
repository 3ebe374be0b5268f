#!/usr/bin/env bash
# Runs every test: installs what is missing, then builds and runs the test
# suites twice, once as released and once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

echo "== tests (release build)"
cmake -S . -B _build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build _build/test -j "$jobs" >/dev/null
ctest --test-dir _build/test --output-on-failure -j "$jobs"

echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B _build/asan -DCMAKE_BUILD_TYPE=Debug -DCALVERA_SANITIZE=ON >/dev/null
cmake --build _build/asan -j "$jobs" >/dev/null
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir _build/asan --output-on-failure -j "$jobs"
