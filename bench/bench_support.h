// Bookkeeping shared by the benchmark files: what lets the summary of
// bench_main.cpp express every run as nanoseconds per layer-point, compare a
// solver with its floor and give the speed-up of threaded runs.
//
// A benchmark reports its work with set_layer_points(); a solver family is
// tied to the benchmark that times its unavoidable mathematics-library calls
// with register_floor("solver_prefix", "floor_name"); a benchmark that runs
// on several threads reports its thread count with set_threads(), and the
// summary then gives its speed-up over the one-thread run of the same name.
#ifndef CALVERA_BENCH_SUPPORT_H
#define CALVERA_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace calvera_bench {

// Work done per iteration, in layer-points (layers times sweep points).
void set_layer_points(benchmark::State &state, double layer_points);
// Threads used by a run (for the speed-up table).
void set_threads(benchmark::State &state, int threads);
// Runs whose name starts with solver_prefix are compared with the floor run
// named floor_name (which must be registered before them, so it runs first).
void register_floor(const std::string &solver_prefix, const std::string &floor_name);

// The registered (solver_prefix, floor_name) pairs, for the summary.
const std::vector<std::pair<std::string, std::string>> &floor_pairs();

}  // namespace calvera_bench

#endif
