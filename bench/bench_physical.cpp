// The physical outputs against the raw sweeps they are built on, per
// layer-point and on one thread (CPU time):
//   calvera_4x4_physical vs calvera_4x4_sweep on the realistic stack of the
//     four-by-four benchmarks (glass | n tilted, twisted films | air),
//     an angle scan to 1.2 rad;
//   calvera_2x2_physical vs calvera_2x2_sweep on the realistic stack of the
//     two-by-two benchmarks (glass | n sublayers of a tilted, twisted film |
//     air), on the conoscopic sweep. Every sublayer differs from the next in
//     its axis, so the extended-Jones treatment crosses every one of those
//     interfaces exactly (the sublayer's forward pair of modes and the
//     forward block of the interface, per sublayer); "uniform" is the same
//     film with one axis throughout, cut into n sublayers, one medium whose
//     only interfaces are the film's two faces.
// The raw sweeps are registered here once more under their own names with
// the same stacks and sweeps, so the comparison comes from one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_four_by_four_stack.h"
#include "bench_support.h"
#include "bench_two_by_two_stack.h"
#include "calvera.h"

namespace {

namespace fb = calvera_bench::four_by_four;
namespace tb = calvera_bench::two_by_two;

struct Sweep {
    std::vector<double> angles, psi;
    int32_t n() const { return static_cast<int32_t>(angles.size()); }
};

Sweep angle_scan(int32_t points) {
    Sweep w;
    for (int32_t i = 0; i < points; ++i) {
        w.angles.push_back(points > 1 ? 1.2 * i / (points - 1) : 0.5);
        w.psi.push_back(0.2);
    }
    return w;
}

void optics_4x4(benchmark::State &state, bool physical) {
    const fb::Stack s = fb::realistic_stack(static_cast<int32_t>(state.range(0)));
    const Sweep w = angle_scan(static_cast<int32_t>(state.range(1)));
    const int32_t n = s.n(), points = w.n(), threads = 1;
    const double wavelength = fb::kWavelength;
    std::vector<Complex> amplitude(8 * static_cast<std::size_t>(points));
    std::vector<double> power(8 * static_cast<std::size_t>(points));
    std::vector<int32_t> status(static_cast<std::size_t>(points));
    for (auto _ : state) {
        if (physical)
            calvera_4x4_physical(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(),
                                 s.theta.data(), s.thickness.data(), &wavelength, w.angles.data(),
                                 w.psi.data(), amplitude.data(), power.data(), status.data(),
                                 &threads);
        else
            calvera_4x4_sweep(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(),
                              s.theta.data(), s.thickness.data(), &wavelength, power.data(),
                              amplitude.data(), w.angles.data(), w.psi.data(), status.data(),
                              &threads);
        benchmark::DoNotOptimize(power.data());
        benchmark::ClobberMemory();
    }
    calvera_bench::set_layer_points(state, static_cast<double>(n) * points);
}

void physical_4x4(benchmark::State &state) { optics_4x4(state, true); }
void raw_4x4(benchmark::State &state) { optics_4x4(state, false); }

// The two-by-two film with one axis throughout (the first sublayer's).
tb::StackArrays uniform_stack(int n_uniaxial) {
    tb::StackArrays s = tb::realistic_stack(n_uniaxial);
    for (int j = 2; j <= n_uniaxial; ++j) {
        s.theta[j] = s.theta[1];
        s.phi[j] = s.phi[1];
    }
    return s;
}

void optics_2x2(benchmark::State &state, bool physical, bool uniform) {
    const int layers = static_cast<int>(state.range(0));
    const tb::StackArrays s = uniform ? uniform_stack(layers) : tb::realistic_stack(layers);
    const tb::SweepPoints p = tb::conoscopic_sweep(static_cast<int>(state.range(1)));
    const int32_t n = s.n(), points = static_cast<int32_t>(p.angles.size()), threads = 1;
    const double wavelength = tb::kWavelength;
    std::vector<Complex> t(4 * static_cast<std::size_t>(points));
    std::vector<double> T(4 * static_cast<std::size_t>(points));
    std::vector<int32_t> status(static_cast<std::size_t>(points));
    tb::JonesArrays out(points);
    for (auto _ : state) {
        if (physical) {
            calvera_2x2_physical(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(),
                                 s.theta.data(), s.thickness.data(), &wavelength, p.angles.data(),
                                 p.psi.data(), t.data(), T.data(), status.data(), &threads);
            benchmark::DoNotOptimize(T.data());
        } else {
            calvera_2x2_sweep(out.jpp2.data(), out.jsp2.data(), out.jps2.data(), out.jss2.data(),
                              out.jpp.data(), out.jsp.data(), out.jps.data(), out.jss.data(),
                              &points, p.angles.data(), p.psi.data(), &wavelength, &n,
                              s.thickness.data(), s.theta.data(), s.phi.data(), s.eps_o.data(),
                              s.eps_e.data(), &threads);
            benchmark::DoNotOptimize(out.jpp.data());
        }
        benchmark::ClobberMemory();
    }
    calvera_bench::set_layer_points(state, static_cast<double>(n) * points);
}

void physical_2x2(benchmark::State &state) { optics_2x2(state, true, false); }
void raw_2x2(benchmark::State &state) { optics_2x2(state, false, false); }
void physical_2x2_uniform(benchmark::State &state) { optics_2x2(state, true, true); }
void raw_2x2_uniform(benchmark::State &state) { optics_2x2(state, false, true); }

}  // namespace

BENCHMARK(raw_4x4)
    ->Name("optics_raw_4x4_sweep")
    ->ArgNames({"layers", "points"})
    ->ArgsProduct({{10, 100}, {1000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(physical_4x4)
    ->Name("optics_calvera_4x4_physical")
    ->ArgNames({"layers", "points"})
    ->ArgsProduct({{10, 100, 1000}, {1000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(raw_2x2)
    ->Name("optics_raw_2x2_sweep")
    ->ArgNames({"layers", "points"})
    ->ArgsProduct({{10, 100}, {1000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(physical_2x2)
    ->Name("optics_calvera_2x2_physical")
    ->ArgNames({"layers", "points"})
    ->ArgsProduct({{10, 100}, {1000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(raw_2x2_uniform)
    ->Name("optics_raw_2x2_sweep_uniform")
    ->ArgNames({"layers", "points"})
    ->ArgsProduct({{10, 100}, {1000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(physical_2x2_uniform)
    ->Name("optics_calvera_2x2_physical_uniform")
    ->ArgNames({"layers", "points"})
    ->ArgsProduct({{10, 100}, {1000}})
    ->Unit(benchmark::kMillisecond);
