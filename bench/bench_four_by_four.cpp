// Benchmarks of the four-by-four solver's sweeps on a realistic stack, and
// the floor: only the mathematics-library calls the solver has to make. The
// kernels on their own are in bench_four_by_four_kernels.cpp.
//
// Realistic stack: glass | n uniaxial films | air at 632.8 nm (lengths in
// micrometres), films 40 to 120 nm thick, eps_o about 2.3 and eps_e about
// 2.7 with absorption of order 1e-3, optic axes tilted 0.3 to 1.2 rad from
// the normal and turning in azimuth from film to film (a twisted, tilted
// structure). The sweep runs over incidence angles 0 to 1.2 rad at a fixed
// azimuth offset, crossing the critical angle of the glass-air exit.
//
// Every run reports its layer.points (bench_support.h); the program's
// summary then gives ns per layer.point, and for ainter_ the ratio to the
// floor measured in the same run of the program (x_floor). "layers" counts
// the uniaxial films; the stack has two media more.
//
// The floor per layer and point, counted from the solver's code for a film
// in the general construction with complex entries everywhere:
//   4 cexp    propagation factors of the four ordered modes
//   6 csqrt   the ordinary root, the extraordinary root s, and the root of
//             each of the four column norms
//   29 hypot  in the LU factorisation of the 4x4 interface matrix: 16 row
//             scales, 9 pivot merits (the last column has one candidate,
//             whose merit is not needed) and 4 tiny-pivot tests
// Not in it, because the solver no longer makes them per point: the
// substitution of the inverse (its right-hand sides are the identity's
// columns, whose leading entries are exact zeros and ones, and
// hypot(x, 0) = |x|), and the construction choice, whose two moduli that
// decide a tilted film do not depend on the angle and are computed once
// per azimuth offset. The sines and cosines of the optic axes are computed
// once per azimuth offset too, so they are not part of an angle scan's
// floor; the rotation-scan benchmark (psi changing at every point) adds
// them: 2 sin + 2 cos per layer and point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "bench_four_by_four_stack.h"
#include "bench_support.h"
#include "calvera.h"

namespace {

using calvera_bench::four_by_four::kWavelength;
using calvera_bench::four_by_four::realistic_stack;
using calvera_bench::four_by_four::Stack;

constexpr int kFloorHypots = 29;

struct Sweep {
    std::vector<double> angles, psi;
};

Sweep angle_scan(int32_t points) {
    Sweep w;
    for (int32_t i = 0; i < points; ++i) {
        w.angles.push_back(points > 1 ? 1.2 * i / (points - 1) : 0.5);
        w.psi.push_back(0.2);
    }
    return w;
}

Sweep rotation_scan(int32_t points) {
    Sweep w;
    for (int32_t i = 0; i < points; ++i) {
        w.angles.push_back(0.5);
        w.psi.push_back(6.283185307179586 * i / points);
    }
    return w;
}

// ---------------------------------------------------------------------------
// Floor
// ---------------------------------------------------------------------------

// Arguments of the library calls for every layer of a stack, taken at one
// representative incidence: magnitudes and phases like those of the solver.
struct FloorArguments {
    std::vector<std::complex<double>> exp_args;   // 4 per layer
    std::vector<std::complex<double>> sqrt_args;  // 6 per layer
    std::vector<double> hypot_args;               // 2 x 29 per layer
    std::vector<double> trig_args;                // 2 per layer
};

FloorArguments floor_arguments(const Stack &s) {
    FloorArguments f;
    const double k0 = 6.283185307179586 / kWavelength;
    const double xi = 1.5 * std::sin(0.5);
    for (int32_t j = 0; j < s.n(); ++j) {
        const std::complex<double> eo(s.eps_o[j].re, s.eps_o[j].im);
        const std::complex<double> ee(s.eps_e[j].re, s.eps_e[j].im);
        const std::complex<double> qo = k0 * std::sqrt(eo - xi * xi);
        const std::complex<double> qe = k0 * std::sqrt(ee - xi * xi);
        const std::complex<double> i_d(0.0, s.thickness[j]);
        f.exp_args.insert(f.exp_args.end(), {i_d * qo, -i_d * qo, i_d * qe, -i_d * qe});
        f.sqrt_args.insert(f.sqrt_args.end(), {eo - xi * xi,
                                               ee * (ee - xi * xi) * eo,
                                               {0.37 + 0.01 * j, 0.0},
                                               {1.21, 0.0},
                                               {0.93, 0.0},
                                               {2.05, 0.0}});
        for (int k = 0; k < kFloorHypots; ++k) {
            const double t = 0.7 * k + 0.013 * j;
            f.hypot_args.push_back(std::cos(t) * (1.0 + 0.1 * k));
            f.hypot_args.push_back(std::sin(t) * 0.8);
        }
        f.trig_args.push_back(0.37 * j + 0.2);
        f.trig_args.push_back(s.theta[j]);
    }
    return f;
}

// The library calls of `points` points over all layers; the point index
// enters every argument so that nothing can be hoisted out of the loop.
double run_floor(const FloorArguments &f, int32_t points, bool with_trig) {
    const size_t layers = f.trig_args.size() / 2;
    double acc = 0.0;
    for (int32_t i = 0; i < points; ++i) {
        const double e = 1e-9 * (i & 7);
        for (size_t j = 0; j < layers; ++j) {
            std::complex<double> sum(0.0, 0.0);
            for (int k = 0; k < 4; ++k) sum += std::exp(f.exp_args[4 * j + k] + e);
            for (int k = 0; k < 6; ++k) sum += std::sqrt(f.sqrt_args[6 * j + k] + e);
            double h = 0.0;
            const double *ha = &f.hypot_args[2 * kFloorHypots * j];
            for (int k = 0; k < kFloorHypots; ++k) h += std::hypot(ha[2 * k] + e, ha[2 * k + 1]);
            if (with_trig) {
                const double a = f.trig_args[2 * j] + e, t = f.trig_args[2 * j + 1] + e;
                h += std::sin(a) + std::cos(a) + std::sin(t) + std::cos(t);
            }
            acc += sum.real() + sum.imag() + h;
        }
    }
    return acc;
}

void floor_4x4(benchmark::State &state) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const FloorArguments f = floor_arguments(s);
    const int32_t points = 100;
    for (auto _ : state) benchmark::DoNotOptimize(run_floor(f, points, false));
    calvera_bench::set_layer_points(state, static_cast<double>(s.n()) * points);
}

void floor_4x4_rotation(benchmark::State &state) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const FloorArguments f = floor_arguments(s);
    const int32_t points = 100;
    for (auto _ : state) benchmark::DoNotOptimize(run_floor(f, points, true));
    calvera_bench::set_layer_points(state, static_cast<double>(s.n()) * points);
}

// ---------------------------------------------------------------------------
// Whole sweeps
// ---------------------------------------------------------------------------

void run_ainter(benchmark::State &state, const Sweep &w) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const int32_t points = static_cast<int32_t>(w.angles.size());
    std::vector<double> power(8 * static_cast<size_t>(points));
    std::vector<Complex> amplitude(8 * static_cast<size_t>(points));
    const int32_t n = s.n();
    for (auto _ : state) {
        ainter_(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                s.thickness.data(), &kWavelength, power.data(), amplitude.data(), w.angles.data(),
                w.psi.data());
        benchmark::DoNotOptimize(power.data());
        benchmark::ClobberMemory();
    }
    calvera_bench::set_layer_points(state, static_cast<double>(n) * points);
}

void ainter_sweep(benchmark::State &state) {
    run_ainter(state, angle_scan(static_cast<int32_t>(state.range(1))));
}

void ainter_rotation_scan(benchmark::State &state) {
    run_ainter(state, rotation_scan(static_cast<int32_t>(state.range(1))));
}

// The threaded sweep on the same stack and angle scan.
void calvera_4x4_sweep_threads(benchmark::State &state) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const int32_t points = static_cast<int32_t>(state.range(1));
    const int32_t threads = static_cast<int32_t>(state.range(2));
    const Sweep w = angle_scan(points);
    std::vector<double> power(8 * static_cast<size_t>(points));
    std::vector<Complex> amplitude(8 * static_cast<size_t>(points));
    std::vector<int32_t> status(static_cast<size_t>(points));
    const int32_t n = s.n();
    for (auto _ : state) {
        calvera_4x4_sweep(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                          s.thickness.data(), &kWavelength, power.data(), amplitude.data(),
                          w.angles.data(), w.psi.data(), status.data(), &threads);
        benchmark::DoNotOptimize(power.data());
        benchmark::ClobberMemory();
    }
    calvera_bench::set_layer_points(state, static_cast<double>(n) * points);
    calvera_bench::set_threads(state, threads);
}

// Film counts (the stack has two more media; 4094 films make the 4096
// media ainter_ takes at most) and sweep sizes. Products beyond 2e7
// layer.points per call (1000 x 10000 and 4094 x 10000: about 12 s and 50 s
// per call on one thread) are left to the threaded benchmark.
void ainter_sizes(benchmark::internal::Benchmark *b) {
    for (int64_t films : {1, 10, 100, 1000, 4094})
        for (int64_t points : {1, 100, 10000}) {
            if (films * points > 2000000) continue;
            b->Args({films, points});
        }
}

// 1000 films, 10000 points, on 1 to 15 threads, and 1000 points for a
// quicker look.
void thread_counts(benchmark::internal::Benchmark *b) {
    for (int64_t points : {1000, 10000})
        for (int64_t threads : {1, 2, 4, 8, 15}) b->Args({1000, points, threads});
}

// Rotation-scan pairs first: "ainter_rotation_scan" also starts with "ainter_".
const bool registered = [] {
    calvera_bench::register_floor("ainter_rotation_scan", "floor_4x4_rotation");
    calvera_bench::register_floor("ainter_", "floor_4x4");
    return true;
}();

}  // namespace

BENCHMARK(floor_4x4)->ArgName("layers")->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(floor_4x4_rotation)
    ->ArgName("layers")
    ->Arg(100)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ainter_sweep)
    ->Name("ainter_")
    ->ArgNames({"layers", "points"})
    ->Apply(ainter_sizes)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ainter_rotation_scan)
    ->ArgNames({"layers", "points"})
    ->Args({100, 100})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(calvera_4x4_sweep_threads)
    ->Name("calvera_4x4_sweep")
    ->ArgNames({"layers", "points", "threads"})
    ->Apply(thread_counts)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Unit(benchmark::kMillisecond);
