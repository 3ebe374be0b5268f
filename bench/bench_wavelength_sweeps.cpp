// Benchmarks of the spectral entry points against the single-wavelength
// sweeps they generalise. The stack is the realistic four-by-four stack of
// bench_four_by_four_stack.h (glass | n uniaxial films | air), its
// permittivities made dispersive: at wavelength lambda (um) every eps gets
// 0.02 / lambda^2 added to its real part, so each wavelength has its own
// permittivity column. 1000 wavelengths from 0.4 to 1.0 um, 10 angles of
// incidence from 0 to 1.2 rad at one azimuth offset: 10000 (wavelength,
// angle) points per call, as many as the angle sweep it is compared with.
//
//   spectral_4x4, spectral_2x2            calvera_4x4_spectral /
//                                         calvera_2x2_spectral over the grid
//   spectral_4x4_angle_sweep, ..._2x2_... calvera_4x4_physical /
//                                         calvera_2x2_physical at 632.8 nm
//                                         over 10000 angles, one thread
//   spectral_4x4_loop, spectral_2x2_loop  one single-wavelength call per
//                                         wavelength (what a hand loop over
//                                         the wavelengths does), one thread
//   spectral_4x4_isotropic                the spectral sweep of a stack of
//                                         isotropic films (alternating
//                                         indices about 1.46 and 2.3 with a
//                                         little absorption) between glass
//                                         and air: the stacks that isotropic
//                                         transfer-matrix codes handle
//
// Layer-points count every medium (films + 2) times (wavelength, angle)
// points, so the summary's ns/layer-pt compares directly across the rows:
//   bench/run.sh --benchmark_filter=spectral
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

using Entry = int32_t (*)(const int32_t *, const int32_t *, const int32_t *, const Complex *,
                          const Complex *, const double *, const double *, const double *,
                          const double *, const double *, const double *, Complex *, double *,
                          int32_t *, const int32_t *);
using SingleEntry = int32_t (*)(const int32_t *, const int32_t *, const Complex *, const Complex *,
                                const double *, const double *, const double *, const double *,
                                const double *, const double *, Complex *, double *, int32_t *,
                                const int32_t *);

// A stack at every wavelength of the grid: permittivity columns, layer
// fastest.
struct Grid {
    Stack stack;  // geometry, and the permittivities at 632.8 nm
    std::vector<double> wavelengths, angles, psi;
    std::vector<Complex> eps_o, eps_e;
    int32_t n_wavelengths() const { return static_cast<int32_t>(wavelengths.size()); }
    int32_t n_points() const { return static_cast<int32_t>(angles.size()); }
};

Grid spectral_grid(const Stack &stack, int32_t n_wavelengths, int32_t n_angles) {
    Grid g;
    g.stack = stack;
    for (int32_t w = 0; w < n_wavelengths; ++w) {
        const double lambda = n_wavelengths > 1 ? 0.4 + 0.6 * w / (n_wavelengths - 1) : 0.6;
        g.wavelengths.push_back(lambda);
        const double shift = 0.02 / (lambda * lambda);
        for (int32_t j = 0; j < stack.n(); ++j) {
            g.eps_o.push_back({stack.eps_o[j].re + shift, stack.eps_o[j].im});
            g.eps_e.push_back({stack.eps_e[j].re + shift, stack.eps_e[j].im});
        }
    }
    for (int32_t i = 0; i < n_angles; ++i) {
        g.angles.push_back(n_angles > 1 ? 1.2 * i / (n_angles - 1) : 0.5);
        g.psi.push_back(0.2);
    }
    return g;
}

// glass | films of alternating low and high index | air, isotropic.
Stack isotropic_stack(int32_t n_films) {
    Stack s = realistic_stack(n_films);
    for (int32_t j = 1; j + 1 < s.n(); ++j) {
        const Complex eps = (j % 2) ? Complex{2.13, 1e-4} : Complex{5.3, 1e-3};
        s.eps_o[j] = s.eps_e[j] = eps;
        s.theta[j] = s.phi[j] = 0.0;
    }
    return s;
}

struct Outputs {
    std::vector<Complex> amplitude;
    std::vector<double> power;
    std::vector<int32_t> status;
    explicit Outputs(std::size_t pairs) : amplitude(8 * pairs), power(8 * pairs), status(pairs) {}
};

void run_spectral(benchmark::State &state, Entry entry, const Stack &stack) {
    const Grid g = spectral_grid(stack, static_cast<int32_t>(state.range(1)),
                                 static_cast<int32_t>(state.range(2)));
    const int32_t threads = static_cast<int32_t>(state.range(3));
    const int32_t n = stack.n(), waves = g.n_wavelengths(), points = g.n_points();
    Outputs out(static_cast<std::size_t>(waves) * points);
    for (auto _ : state) {
        entry(&n, &waves, &points, g.eps_o.data(), g.eps_e.data(), stack.phi.data(),
              stack.theta.data(), stack.thickness.data(), g.wavelengths.data(), g.angles.data(),
              g.psi.data(), out.amplitude.data(), out.power.data(), out.status.data(), &threads);
        benchmark::DoNotOptimize(out.power.data());
        benchmark::ClobberMemory();
    }
    calvera_bench::set_layer_points(state, static_cast<double>(n) * waves * points);
    calvera_bench::set_threads(state, threads);
}

// The single-wavelength entry point over an angle scan of range(1) points.
void run_angle_sweep(benchmark::State &state, SingleEntry entry) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const Grid g = spectral_grid(s, 1, static_cast<int32_t>(state.range(1)));
    const int32_t n = s.n(), points = g.n_points(), one = 1;
    Outputs out(static_cast<std::size_t>(points));
    for (auto _ : state) {
        entry(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
              s.thickness.data(), &kWavelength, g.angles.data(), g.psi.data(), out.amplitude.data(),
              out.power.data(), out.status.data(), &one);
        benchmark::DoNotOptimize(out.power.data());
        benchmark::ClobberMemory();
    }
    calvera_bench::set_layer_points(state, static_cast<double>(n) * points);
}

// One single-wavelength call per wavelength of the grid, one thread.
void run_loop(benchmark::State &state, SingleEntry entry) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const Grid g = spectral_grid(s, static_cast<int32_t>(state.range(1)),
                                 static_cast<int32_t>(state.range(2)));
    const int32_t n = s.n(), points = g.n_points(), one = 1;
    Outputs out(static_cast<std::size_t>(g.n_wavelengths()) * points);
    for (auto _ : state) {
        for (int32_t w = 0; w < g.n_wavelengths(); ++w) {
            const std::size_t column = static_cast<std::size_t>(w) * n;
            const std::size_t pair = static_cast<std::size_t>(w) * points;
            entry(&n, &points, &g.eps_o[column], &g.eps_e[column], s.phi.data(), s.theta.data(),
                  s.thickness.data(), &g.wavelengths[w], g.angles.data(), g.psi.data(),
                  &out.amplitude[8 * pair], &out.power[8 * pair], &out.status[pair], &one);
        }
        benchmark::DoNotOptimize(out.power.data());
        benchmark::ClobberMemory();
    }
    calvera_bench::set_layer_points(state, static_cast<double>(n) * g.n_wavelengths() * points);
}

void spectral_4x4(benchmark::State &state) {
    run_spectral(state, calvera_4x4_spectral,
                 realistic_stack(static_cast<int32_t>(state.range(0))));
}
void spectral_2x2(benchmark::State &state) {
    run_spectral(state, calvera_2x2_spectral,
                 realistic_stack(static_cast<int32_t>(state.range(0))));
}
void spectral_4x4_isotropic(benchmark::State &state) {
    run_spectral(state, calvera_4x4_spectral,
                 isotropic_stack(static_cast<int32_t>(state.range(0))));
}
void spectral_4x4_angle_sweep(benchmark::State &state) {
    run_angle_sweep(state, calvera_4x4_physical);
}
void spectral_2x2_angle_sweep(benchmark::State &state) {
    run_angle_sweep(state, calvera_2x2_physical);
}
void spectral_4x4_loop(benchmark::State &state) { run_loop(state, calvera_4x4_physical); }
void spectral_2x2_loop(benchmark::State &state) { run_loop(state, calvera_2x2_physical); }

// 100 films, 1000 wavelengths x 10 angles, on 1 to 15 threads.
void grid_threads(benchmark::internal::Benchmark *b) {
    for (int64_t threads : {1, 2, 4, 8, 15}) b->Args({100, 1000, 10, threads});
}
void grid_one_and_all(benchmark::internal::Benchmark *b) {
    for (int64_t threads : {1, 15}) b->Args({100, 1000, 10, threads});
}

}  // namespace

BENCHMARK(spectral_4x4_angle_sweep)
    ->ArgNames({"layers", "points"})
    ->Args({100, 10000})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(spectral_4x4_loop)
    ->ArgNames({"layers", "wavelengths", "points"})
    ->Args({100, 1000, 10})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(spectral_4x4)
    ->ArgNames({"layers", "wavelengths", "points", "threads"})
    ->Apply(grid_threads)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(spectral_4x4_isotropic)
    ->ArgNames({"layers", "wavelengths", "points", "threads"})
    ->Apply(grid_one_and_all)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(spectral_2x2_angle_sweep)
    ->ArgNames({"layers", "points"})
    ->Args({100, 10000})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(spectral_2x2_loop)
    ->ArgNames({"layers", "wavelengths", "points"})
    ->Args({100, 1000, 10})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(spectral_2x2)
    ->ArgNames({"layers", "wavelengths", "points", "threads"})
    ->Apply(grid_threads)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Unit(benchmark::kMillisecond);
