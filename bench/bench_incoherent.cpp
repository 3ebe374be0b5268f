// Cost of the Mueller-level results against the coherent sweep. The stack
// is the realistic one of bench_four_by_four_stack.h (glass | films | air)
// with a 1 mm glass layer put after the first half of the films; the
// coherent sweep (calvera_4x4_physical, that layer coherent) is the
// reference, the incoherent one (calvera_incoherent_4x4) solves the two
// blocks from the front and the first from the back, and adds them at the
// Mueller level. The averages (calvera_mueller_average) cost about one
// incoherent point per node: an aperture of 4 x 8 rays, a band of 8 nodes,
// on one thread and on four; a spread of the substrate's thickness over 8
// nodes solves the coherent blocks once per ray and costs less. Every run reports its time per
// sweep point in the counter per_point:
//   bench/run.sh --benchmark_filter=incoherent
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_four_by_four_stack.h"
#include "bench_support.h"
#include "calvera.h"

namespace {

using calvera_bench::four_by_four::kWavelength;
using calvera_bench::four_by_four::realistic_stack;
using calvera_bench::four_by_four::Stack;

constexpr int32_t kPoints = 200;

struct Substrate {
    Stack stack;
    std::vector<int32_t> coherent;
};

// realistic_stack(films) with 1 mm of glass after the first films / 2 films.
Substrate with_substrate(int32_t films, int32_t flag) {
    Substrate s{realistic_stack(films), {}};
    const std::size_t at = 1 + static_cast<std::size_t>(films / 2);
    s.stack.eps_o.insert(s.stack.eps_o.begin() + at, Complex{2.25, 0.0});
    s.stack.eps_e.insert(s.stack.eps_e.begin() + at, Complex{2.25, 0.0});
    s.stack.theta.insert(s.stack.theta.begin() + at, 0.0);
    s.stack.phi.insert(s.stack.phi.begin() + at, 0.0);
    s.stack.thickness.insert(s.stack.thickness.begin() + at, 1000.0);
    s.coherent.assign(s.stack.eps_o.size(), 1);
    s.coherent[at] = flag;
    return s;
}

struct Sweep {
    std::vector<double> angles, psi;
    Sweep() : angles(kPoints), psi(kPoints, 0.2) {
        for (int32_t i = 0; i < kPoints; ++i) angles[i] = 1.2 * i / (kPoints - 1);
    }
};

void per_point(benchmark::State &state) {
    state.counters["per_point"] = benchmark::Counter(
        kPoints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void incoherent_coherent_sweep(benchmark::State &state) {
    const Substrate s = with_substrate(static_cast<int32_t>(state.range(0)), 1);
    const Sweep w;
    const int32_t n = s.stack.n(), points = kPoints, one = 1;
    std::vector<Complex> amplitude(8 * kPoints);
    std::vector<double> power(8 * kPoints);
    std::vector<int32_t> status(kPoints);
    for (auto _ : state) {
        calvera_4x4_physical(&n, &points, s.stack.eps_o.data(), s.stack.eps_e.data(),
                             s.stack.phi.data(), s.stack.theta.data(), s.stack.thickness.data(),
                             &kWavelength, w.angles.data(), w.psi.data(), amplitude.data(),
                             power.data(), status.data(), &one);
        benchmark::DoNotOptimize(amplitude.data());
        benchmark::ClobberMemory();
    }
    per_point(state);
    calvera_bench::set_layer_points(state, static_cast<double>(n) * kPoints);
}

void incoherent_substrate(benchmark::State &state) {
    const Substrate s = with_substrate(static_cast<int32_t>(state.range(0)), 0);
    const Sweep w;
    const int32_t n = s.stack.n(), points = kPoints, one = 1;
    std::vector<double> mueller(32 * kPoints), normalised(32 * kPoints), power(4 * kPoints);
    std::vector<int32_t> status(kPoints);
    for (auto _ : state) {
        calvera_incoherent_4x4(&n, &points, s.stack.eps_o.data(), s.stack.eps_e.data(),
                               s.stack.phi.data(), s.stack.theta.data(), s.stack.thickness.data(),
                               s.coherent.data(), &kWavelength, w.angles.data(), w.psi.data(),
                               mueller.data(), normalised.data(), power.data(), status.data(),
                               &one);
        benchmark::DoNotOptimize(mueller.data());
        benchmark::ClobberMemory();
    }
    per_point(state);
    calvera_bench::set_layer_points(state, static_cast<double>(n) * kPoints);
}

// range(0): 0 an aperture of 4 x 8 rays, 1 a Gaussian band of 8 nodes, 2
// a spread of the glass substrate's thickness (sd 5 um) over 8 nodes;
// range(1): threads.
void incoherent_average(benchmark::State &state) {
    const Substrate s = with_substrate(10, 0);
    const Sweep w;
    const int32_t n = s.stack.n(), points = kPoints;
    const int32_t threads = static_cast<int32_t>(state.range(1));
    const bool aperture = state.range(0) == 0, band = state.range(0) == 1;
    const bool spread = state.range(0) == 2;
    const double na = aperture ? 0.1 : 0.0, bandwidth = band ? 0.005 : 0.0;
    const double sd = spread ? 5.0 : 0.0;
    const int32_t radial = 4, azimuth = 8, shape = band ? 1 : 0, spectral = band ? 8 : 1;
    const int32_t sets = 0;
    // The substrate is layer 1 + films / 2 (with_substrate).
    const int32_t layer = spread ? 6 : -1, thick = spread ? 8 : 1;
    std::vector<double> mueller(32 * kPoints), normalised(32 * kPoints), power(4 * kPoints);
    std::vector<int32_t> status(kPoints);
    for (auto _ : state) {
        calvera_mueller_average(&n, &points, s.stack.eps_o.data(), s.stack.eps_e.data(),
                                s.stack.phi.data(), s.stack.theta.data(), s.stack.thickness.data(),
                                s.coherent.data(), &kWavelength, w.angles.data(), w.psi.data(), &na,
                                &radial, &azimuth, &shape, &bandwidth, &spectral, &sets, nullptr,
                                nullptr, &layer, &sd, &thick, mueller.data(), normalised.data(),
                                power.data(), status.data(), &threads);
        benchmark::DoNotOptimize(mueller.data());
        benchmark::ClobberMemory();
    }
    per_point(state);
    calvera_bench::set_layer_points(state, static_cast<double>(n) * kPoints);
    calvera_bench::set_threads(state, threads);
}

}  // namespace

BENCHMARK(incoherent_coherent_sweep)->ArgName("films")->Arg(2)->Arg(10)->Arg(100);
BENCHMARK(incoherent_substrate)->ArgName("films")->Arg(2)->Arg(10)->Arg(100);
BENCHMARK(incoherent_average)
    ->ArgNames({"band", "threads"})
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({2, 1})
    ->UseRealTime();
