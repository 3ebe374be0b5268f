#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) and runs
# every one of them for a bounded time on its seed corpus, all targets at
# the same time. Exits non-zero when any target reports a finding (crash,
# sanitizer report, violated property, timeout, out-of-memory) or fails to
# run.
#
#   tests/fuzz/run.sh [seconds-per-target]      (default 60)
#
# Environment:
#   CALVERA_FUZZ_BUILD_DIR  build tree (default _build/fuzz)
#   CALVERA_FUZZ_WORK_DIR   new corpus entries, logs and crash artifacts
#                           (default <build tree>/fuzz-work); the committed
#                           seed corpus under tests/fuzz/corpus is only read
#   CALVERA_FUZZ_JOBS       parallel fuzzing processes per target (default 1)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [seconds-per-target]" >&2; exit 2 ;; esac
build=${CALVERA_FUZZ_BUILD_DIR:-_build/fuzz}
work=${CALVERA_FUZZ_WORK_DIR:-$build/fuzz-work}
jobs=${CALVERA_FUZZ_JOBS:-1}
parallel=
[ "$jobs" -gt 1 ] && parallel=1

rm -rf "$work"
mkdir -p "$work"
targets=()
for src in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
         -DCALVERA_BUILD_FUZZERS=ON -DCALVERA_BUILD_TESTS=OFF -DCALVERA_BUILD_EXAMPLES=OFF &&
       cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"; } >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "FAIL: the fuzz targets did not build"
  exit 1
fi
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  seeds=tests/fuzz/corpus/$t
  [ -d "$seeds" ] || seeds=
  # -close_fd_mask=1: the library's diagnostic lines go to standard output,
  # which is closed here; libFuzzer reports on standard error.
  (
    cd "$work/$t"
    exec "$OLDPWD/$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
      ${parallel:+"-jobs=$jobs" "-workers=$jobs"} -artifact_prefix=artifacts/ \
      corpus ${seeds:+"$OLDPWD/$seeds"} >log.txt 2>&1
  ) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then rc=0; else rc=$?; fi
  logs=("$work/$t/log.txt")
  [ "$jobs" -gt 1 ] && logs=("$work/$t"/fuzz-*.log)
  runs=$(cat "${logs[@]}" 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
         awk '{s += $1} END {print s + 0}')
  findings=$(find "$work/$t/artifacts" -type f | wc -l)
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "FAIL $t: exit $rc, $findings artifact(s), $runs executions (log: $work/$t)"
    grep -h -m3 -E 'ERROR|PROPERTY VIOLATED|runtime error|SUMMARY' "${logs[@]}" 2>/dev/null || true
    status=1
  else
    echo "ok   $t: $runs executions in ${seconds}s"
  fi
done
exit $status
