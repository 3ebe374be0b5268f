#!/bin/sh
# Builds the benchmark program in Release mode and runs it, printing the
# Google Benchmark table and the summary (ns per layer-point, ratio to the
# floor, cost from 100 to 1000 layers, parallel speed-up).
#
#   bench/run.sh                                   # every benchmark
#   bench/run.sh --benchmark_filter='2x2'          # two-by-two only
#
# Arguments go to the benchmark program. The build folder is _build/bench
# under the repository root, or $CALVERA_BENCH_BUILD_DIR.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CALVERA_BENCH_BUILD_DIR:-$root/_build/bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCALVERA_BUILD_BENCHMARKS=ON \
    -DCALVERA_BUILD_TESTS=OFF -DCALVERA_BUILD_EXAMPLES=OFF > "$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target calvera_bench -j 4 > "$build.build.log" 2>&1 ||
    { cat "$build.build.log"; exit 1; }
exec "$build/bench/calvera_bench" "$@"
