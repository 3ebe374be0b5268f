// Cost of the absorbed fractions (with R and T of the same computation)
// against the four-by-four sweep that gives the Jones matrices: on the
// realistic stack of bench_four_by_four_stack.h with 1, 10 and 100 films, an
// angle scan of 1000 points at one azimuth offset, one thread each.
// fields_sweep_4x4 times calvera_4x4_sweep (reflection and transmission
// amplitudes and powers of both incident polarisations), fields_absorption
// calvera_4x4_absorption for one incident polarisation; both report their
// time per sweep point (counter per_point) and per layer-point (summary),
// so the ratio absorption / sweep is read off directly:
//   bench/run.sh --benchmark_filter=fields
// fields_profile times calvera_4x4_field_profile at 1000 depths.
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

constexpr int32_t kPoints = 1000;

std::vector<double> scan_angles() {
    std::vector<double> angles(kPoints);
    for (int32_t i = 0; i < kPoints; ++i) angles[i] = 1.2 * i / (kPoints - 1);
    return angles;
}

void report(benchmark::State &state, const Stack &s) {
    state.counters["per_point"] = benchmark::Counter(
        kPoints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    calvera_bench::set_layer_points(state, static_cast<double>(s.n()) * kPoints);
}

void fields_sweep_4x4(benchmark::State &state) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const std::vector<double> angles = scan_angles(), psi(kPoints, 0.2);
    std::vector<double> power(8 * kPoints);
    std::vector<Complex> amplitude(8 * kPoints);
    std::vector<int32_t> status(kPoints);
    const int32_t n = s.n(), points = kPoints, one = 1;
    for (auto _ : state) {
        calvera_4x4_sweep(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                          s.thickness.data(), &kWavelength, power.data(), amplitude.data(),
                          angles.data(), psi.data(), status.data(), &one);
        benchmark::DoNotOptimize(amplitude.data());
        benchmark::ClobberMemory();
    }
    report(state, s);
}

void fields_absorption(benchmark::State &state) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const std::vector<double> angles = scan_angles(), psi(kPoints, 0.2);
    const int32_t n = s.n(), points = kPoints, one = 1;
    std::vector<double> absorbed(static_cast<std::size_t>(n - 2) * kPoints), reflected(kPoints),
        transmitted(kPoints);
    std::vector<int32_t> status(kPoints);
    const Complex p[2] = {{1.0, 0.0}, {0.0, 0.0}};
    for (auto _ : state) {
        calvera_4x4_absorption(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(),
                               s.theta.data(), s.thickness.data(), &kWavelength, angles.data(),
                               psi.data(), p, absorbed.data(), reflected.data(), transmitted.data(),
                               status.data(), &one);
        benchmark::DoNotOptimize(absorbed.data());
        benchmark::ClobberMemory();
    }
    report(state, s);
}

void fields_profile(benchmark::State &state) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    double total = 0.0;
    for (std::size_t j = 1; j + 1 < s.thickness.size(); ++j) total += s.thickness[j];
    const int32_t n = s.n(), depths = 1000;
    std::vector<double> z(depths);
    for (int32_t i = 0; i < depths; ++i) z[i] = -0.5 + (total + 1.0) * i / (depths - 1);
    std::vector<Complex> field(3 * depths);
    std::vector<double> intensity(depths);
    const double angle = 0.6, psi = 0.2;
    const Complex p[2] = {{1.0, 0.0}, {0.0, 0.0}};
    int32_t status = 0;
    for (auto _ : state) {
        calvera_4x4_field_profile(&n, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                                  s.thickness.data(), &kWavelength, &angle, &psi, p, &depths,
                                  z.data(), field.data(), intensity.data(), &status);
        benchmark::DoNotOptimize(intensity.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(fields_sweep_4x4)->ArgName("films")->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(fields_absorption)->ArgName("films")->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(fields_profile)->ArgName("films")->Arg(10)->Arg(100);
