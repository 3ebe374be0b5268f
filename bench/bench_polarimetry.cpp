// Cost of the polarimetry outputs against the sweep that produces their
// Jones matrices. The four-by-four sweep (calvera_4x4_sweep on one thread,
// the realistic stack of bench_four_by_four_stack.h with 0, 1, 10 and 100
// films, an angle scan of 1000 points) gives the Jones matrices of
// reflection and transmission; the polarimetry runs then turn both into
// Mueller matrices (raw and normalised), propagate one Stokes vector
// through them, or compute the generalised ellipsometry angles. Every run
// reports its time per sweep point in the counter per_point, so the ratio
// polarimetry / sweep is read off directly:
//   bench/run.sh --benchmark_filter=polarimetry
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_four_by_four_stack.h"
#include "calvera.h"

namespace {

using calvera_bench::four_by_four::kWavelength;
using calvera_bench::four_by_four::realistic_stack;
using calvera_bench::four_by_four::Stack;

constexpr int32_t kPoints = 1000;

struct SweepOutput {
    std::vector<double> power;
    std::vector<Complex> amplitude;  // 8 per point: r pp sp ps ss, t pp sp ps ss
};

SweepOutput run_sweep(const Stack &s, int32_t points) {
    std::vector<double> angles(points), psi(points, 0.2);
    for (int32_t i = 0; i < points; ++i) angles[i] = 1.2 * i / (points - 1);
    SweepOutput out{std::vector<double>(8 * points), std::vector<Complex>(8 * points)};
    std::vector<int32_t> status(points);
    const int32_t n = s.n(), one = 1;
    calvera_4x4_sweep(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                      s.thickness.data(), &kWavelength, out.power.data(), out.amplitude.data(),
                      angles.data(), psi.data(), status.data(), &one);
    return out;
}

void per_point(benchmark::State &state, int32_t points) {
    state.counters["per_point"] = benchmark::Counter(
        points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The sweep itself, on one thread.
void polarimetry_sweep_4x4(benchmark::State &state) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        SweepOutput out = run_sweep(s, kPoints);
        benchmark::DoNotOptimize(out.amplitude.data());
    }
    per_point(state, kPoints);
}

// The sweep's amplitudes read as the Jones matrices of 2 * kPoints
// reflection and transmission points (four consecutive values each).
const std::vector<Complex> &jones_of_sweep() {
    static const std::vector<Complex> jones = run_sweep(realistic_stack(10), kPoints).amplitude;
    return jones;
}

void polarimetry_mueller(benchmark::State &state) {
    const std::vector<Complex> &jones = jones_of_sweep();
    const int32_t n = 2 * kPoints, normalise = static_cast<int32_t>(state.range(0));
    std::vector<double> m(16 * n);
    std::vector<int32_t> status(n);
    for (auto _ : state) {
        calvera_mueller(&n, jones.data(), m.data(), &normalise, status.data());
        benchmark::DoNotOptimize(m.data());
        benchmark::ClobberMemory();
    }
    per_point(state, kPoints);
}

void polarimetry_mueller_and_stokes(benchmark::State &state) {
    const std::vector<Complex> &jones = jones_of_sweep();
    const int32_t n = 2 * kPoints, raw = 0, one = 1;
    std::vector<double> m(16 * n), out(4 * n), pol(3 * n);
    std::vector<int32_t> status(n);
    const double plus45[4] = {1, 0, 1, 0};
    for (auto _ : state) {
        calvera_mueller(&n, jones.data(), m.data(), &raw, status.data());
        calvera_stokes(&n, m.data(), &one, plus45, out.data(), pol.data(), status.data());
        benchmark::DoNotOptimize(pol.data());
        benchmark::ClobberMemory();
    }
    per_point(state, kPoints);
}

void polarimetry_generalised_ellipsometry(benchmark::State &state) {
    const std::vector<Complex> &jones = jones_of_sweep();
    const int32_t n = 2 * kPoints, convention = 0;
    std::vector<double> psi(3 * n), delta(3 * n);
    std::vector<int32_t> status(n);
    for (auto _ : state) {
        calvera_generalised_ellipsometry(&n, jones.data(), &convention, psi.data(), delta.data(),
                                         status.data());
        benchmark::DoNotOptimize(delta.data());
        benchmark::ClobberMemory();
    }
    per_point(state, kPoints);
}

}  // namespace

BENCHMARK(polarimetry_sweep_4x4)->ArgName("films")->Arg(0)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(polarimetry_mueller)->ArgName("normalise")->Arg(0)->Arg(1);
BENCHMARK(polarimetry_mueller_and_stokes);
BENCHMARK(polarimetry_generalised_ellipsometry);
