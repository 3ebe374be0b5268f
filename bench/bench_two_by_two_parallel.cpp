// The threaded two-by-two sweep calvera_2x2_sweep on 1000 layers by 10000
// conoscopic points, for 1, 2, 4, 8 and 15 threads (wall-clock time); the
// summary gives each speed-up over the one-thread run.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.h"
#include "bench_two_by_two_stack.h"
#include "calvera.h"

namespace {

using namespace calvera_bench::two_by_two;

// Times one sweep call per iteration, with the stack, directions and output arrays built once
// before the loop so that their cost stays out of the measurement. Every iteration overwrites the
// same outputs from the same inputs. The three benchmark ranges give the uniaxial layers, points
// and threads.
void calvera_2x2_sweep_threads(benchmark::State &state) {
    const StackArrays s = realistic_stack(static_cast<int>(state.range(0)));
    const int points = static_cast<int>(state.range(1));
    const int32_t threads = static_cast<int32_t>(state.range(2));
    const SweepPoints p = conoscopic_sweep(points);
    JonesArrays out(points);
    const int32_t n = s.n(), N = points;
    const double wavelength = kWavelength;
    for (auto _ : state) {
        calvera_2x2_sweep(out.jpp2.data(), out.jsp2.data(), out.jps2.data(), out.jss2.data(),
                          out.jpp.data(), out.jsp.data(), out.jps.data(), out.jss.data(), &N,
                          p.angles.data(), p.psi.data(), &wavelength, &n, s.thickness.data(),
                          s.theta.data(), s.phi.data(), s.eps_o.data(), s.eps_e.data(), &threads);
        benchmark::DoNotOptimize(out.jpp.data());
        benchmark::ClobberMemory();
    }
    // n counts glass and air too, so 1000 layers and 10000 points give 1002 * 10000 = 10020000.
    calvera_bench::set_layer_points(state, static_cast<double>(n) * points);
    calvera_bench::set_threads(state, threads);
}

}  // namespace

// Real time is needed because the main thread's CPU time would miss work done on other threads.
BENCHMARK(calvera_2x2_sweep_threads)
    ->Name("calvera_2x2_sweep")
    ->ArgNames({"layers", "points", "threads"})
    ->ArgsProduct({{1000}, {10000}, {1, 2, 4, 8, 15}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
