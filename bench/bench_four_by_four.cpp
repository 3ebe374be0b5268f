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
// Every ainter_ benchmark also times the floor for the same stack and point
// count in the same run and reports ns per layer.point for both and their
// ratio, so the solver's overhead over the unavoidable library calls is read
// off directly.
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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "bench_four_by_four_stack.h"
#include "calvera.h"

namespace {

using calvera_bench::kWavelength;
using calvera_bench::realistic_stack;
using calvera_bench::Stack;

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
        f.sqrt_args.insert(f.sqrt_args.end(), {eo - xi * xi, ee * (ee - xi * xi) * eo,
                                               {0.37 + 0.01 * j, 0.0}, {1.21, 0.0},
                                               {0.93, 0.0}, {2.05, 0.0}});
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

// ns per layer.point of the floor, best of a few timed rounds of at least
// ~20 ms each.
double floor_ns_per_layer_point(const Stack &s, int32_t points, bool with_trig) {
    const FloorArguments f = floor_arguments(s);
    const double per_round = static_cast<double>(s.n()) * points;
    const int32_t rounds_inner = static_cast<int32_t>(std::max(1.0, 2e5 / per_round));
    double best = 1e300;
    for (int rep = 0; rep < 5; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        double acc = 0.0;
        for (int32_t r = 0; r < rounds_inner; ++r) acc += run_floor(f, points, with_trig);
        benchmark::DoNotOptimize(acc);
        const auto t1 = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
        best = std::min(best, ns / (rounds_inner * per_round));
    }
    return best;
}

// ---------------------------------------------------------------------------
// Whole sweeps
// ---------------------------------------------------------------------------

void report(benchmark::State &state, const Stack &s, int32_t points, bool with_trig) {
    const double layer_points = static_cast<double>(s.n()) * points;
    state.counters["ns_per_layer_point"] = benchmark::Counter(
        layer_points * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                 benchmark::Counter::kInvert);
    // The floor, timed now on the same stack, for the ratio.
    const double floor_ns = floor_ns_per_layer_point(s, std::min<int32_t>(points, 100), with_trig);
    state.counters["floor_ns_per_layer_point"] = floor_ns;
    state.counters["layers"] = s.n();
    state.counters["points"] = points;
}

void BM_ainter(benchmark::State &state) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const int32_t points = static_cast<int32_t>(state.range(1));
    const Sweep w = angle_scan(points);
    std::vector<double> power(8 * static_cast<size_t>(points));
    std::vector<Complex> amplitude(8 * static_cast<size_t>(points));
    const int32_t n = s.n();
    double elapsed_ns = 0.0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ainter_(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                s.thickness.data(), &kWavelength, power.data(), amplitude.data(),
                w.angles.data(), w.psi.data());
        benchmark::DoNotOptimize(power.data());
        benchmark::ClobberMemory();
        elapsed_ns += std::chrono::duration<double, std::nano>(
                          std::chrono::steady_clock::now() - t0)
                          .count();
        ++runs;
    }
    report(state, s, points, false);
    const double solver_ns = elapsed_ns / (static_cast<double>(runs) * n * points);
    state.counters["ratio_to_floor"] = solver_ns / state.counters["floor_ns_per_layer_point"];
}

// Layer counts are films + 2; products beyond ~2e8 layer.points per run
// (4096 films x 10000 points, 1000 x 10000) take seconds per iteration and
// are left to the threaded benchmark below.
void ainter_sizes(benchmark::internal::Benchmark *b) {
    for (int64_t films : {1, 10, 100, 1000, 4094})
        for (int64_t points : {1, 100, 10000}) {
            if (films * points > 2000000) continue;
            b->Args({films, points});
        }
}
BENCHMARK(BM_ainter)->Apply(ainter_sizes)->Unit(benchmark::kMicrosecond);

// Rotation scan: the azimuth offset changes at every point, so the axis
// trigonometry is redone per point and belongs to the floor.
void BM_ainter_rotation(benchmark::State &state) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const int32_t points = static_cast<int32_t>(state.range(1));
    const Sweep w = rotation_scan(points);
    std::vector<double> power(8 * static_cast<size_t>(points));
    std::vector<Complex> amplitude(8 * static_cast<size_t>(points));
    const int32_t n = s.n();
    double elapsed_ns = 0.0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ainter_(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                s.thickness.data(), &kWavelength, power.data(), amplitude.data(),
                w.angles.data(), w.psi.data());
        benchmark::DoNotOptimize(power.data());
        benchmark::ClobberMemory();
        elapsed_ns += std::chrono::duration<double, std::nano>(
                          std::chrono::steady_clock::now() - t0)
                          .count();
        ++runs;
    }
    report(state, s, points, true);
    const double solver_ns = elapsed_ns / (static_cast<double>(runs) * n * points);
    state.counters["ratio_to_floor"] = solver_ns / state.counters["floor_ns_per_layer_point"];
}
BENCHMARK(BM_ainter_rotation)->Args({100, 100})->Unit(benchmark::kMicrosecond);

// The floor on its own, per layer.point.
void BM_floor(benchmark::State &state) {
    const Stack s = realistic_stack(static_cast<int32_t>(state.range(0)));
    const FloorArguments f = floor_arguments(s);
    const int32_t points = 100;
    for (auto _ : state) benchmark::DoNotOptimize(run_floor(f, points, false));
    state.counters["ns_per_layer_point"] = benchmark::Counter(
        static_cast<double>(s.n()) * points * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_floor)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
