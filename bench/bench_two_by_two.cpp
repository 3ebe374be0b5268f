// Benchmarks of the two-by-two solver: the sweep entry point on the
// realistic stacks, and its floor, the mathematics-library calls that the
// solver must make for every layer at every sweep point (sine and cosine of
// the tilt and of the azimuth, the square roots of the ordinary and
// extraordinary radicands and of eps_o eps_e, the two phase exponentials),
// timed alone on the arguments the solver meets in the same stack.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_support.h"
#include "bench_two_by_two_stack.h"
#include "calvera.h"
#include "common/complex_functions.h"
#include "common/complex_recovering.h"

namespace {

using calvera_bench::two_by_two::JonesArrays;
using calvera_bench::two_by_two::kWavelength;
using calvera_bench::two_by_two::StackArrays;
using calvera_bench::two_by_two::SweepPoints;
using namespace calvera::recovering;

// Arguments of the library calls for one layer at one sweep point.
struct CallArguments {
    double theta, phi;
    Complex w_o, eps_oe, u, phase_o, phase_e;
};

// The arguments for every layer-point of the realistic stack with 100
// uniaxial layers over a 64-point conoscopic sweep: the ordinary radicand,
// the product eps_o eps_e, the extraordinary radicand and the two phase
// exponents, by the layer equations of the solver.
std::vector<CallArguments> floor_arguments() {
    const StackArrays s = calvera_bench::two_by_two::realistic_stack(100);
    const SweepPoints p = calvera_bench::two_by_two::conoscopic_sweep(64);
    const double k0 = 6.283185307179586 / kWavelength;
    std::vector<CallArguments> args;
    for (std::size_t k = 0; k < p.angles.size(); ++k) {
        const double xi = std::sin(p.angles[k]) * std::sqrt(s.eps_o[0].re);
        for (int j = 0; j < s.n(); ++j) {
            CallArguments a;
            a.theta = s.theta[j];
            a.phi = s.phi[j] + p.psi[k];
            const double st = std::sin(a.theta), ct = std::cos(a.theta);
            const double ax = st * std::cos(a.phi);
            const Complex eo = s.eps_o[j], ee = s.eps_e[j];
            const Complex delta = sub(ee, eo);
            const Complex ezz = add(eo, scale(delta, ct * ct));
            a.w_o = Complex{eo.re - xi * xi, eo.im};
            a.eps_oe = mul(eo, ee);
            a.u = sub(ezz, scale(sub(Complex{1.0, 0.0}, scale(div(delta, ee), ax * ax)), xi * xi));
            const Complex q_o = calvera::csqrt(a.w_o);
            const Complex q_e =
                mul(div(calvera::csqrt(a.eps_oe), ezz), calvera::csqrt(a.u));  // yz term left out
            const Complex i_k0_d{0.0, k0 * s.thickness[j]};
            a.phase_o = mul(i_k0_d, q_o);
            a.phase_e = mul(i_k0_d, q_e);
            args.push_back(a);
        }
    }
    return args;
}

void floor_2x2(benchmark::State &state) {
    const std::vector<CallArguments> args = floor_arguments();
    for (auto _ : state) {
        for (const CallArguments &a : args) {
            double st = std::sin(a.theta), ct = std::cos(a.theta);
            double sp = std::sin(a.phi), cp = std::cos(a.phi);
            Complex r1 = calvera::csqrt(a.w_o), r2 = calvera::csqrt(a.eps_oe),
                    r3 = calvera::csqrt(a.u);
            Complex e1 = calvera::cexp(a.phase_o), e2 = calvera::cexp(a.phase_e);
            benchmark::DoNotOptimize(st);
            benchmark::DoNotOptimize(ct);
            benchmark::DoNotOptimize(sp);
            benchmark::DoNotOptimize(cp);
            benchmark::DoNotOptimize(r1);
            benchmark::DoNotOptimize(r2);
            benchmark::DoNotOptimize(r3);
            benchmark::DoNotOptimize(e1);
            benchmark::DoNotOptimize(e2);
        }
    }
    calvera_bench::set_layer_points(state, static_cast<double>(args.size()));
}

// One lien_2x2_optics call per iteration on the given stack and sweep.
void time_optics(benchmark::State &state, const StackArrays &s, const SweepPoints &p) {
    const int points = static_cast<int>(p.angles.size());
    JonesArrays out(points);
    const int32_t n = s.n(), N = points;
    const double wavelength = kWavelength;
    for (auto _ : state) {
        lien_2x2_optics(out.jpp2.data(), out.jsp2.data(), out.jps2.data(), out.jss2.data(),
                        out.jpp.data(), out.jsp.data(), out.jps.data(), out.jss.data(), &N,
                        p.angles.data(), p.psi.data(), &wavelength, &n, s.thickness.data(),
                        s.theta.data(), s.phi.data(), s.eps_o.data(), s.eps_e.data());
        benchmark::DoNotOptimize(out.jpp.data());
        benchmark::ClobberMemory();
    }
    calvera_bench::set_layer_points(state, static_cast<double>(n) * points);
}

// The film of one material over a conoscopic sweep (every point its own
// angle and offset).
void lien_2x2_optics_sweep(benchmark::State &state) {
    const int layers = static_cast<int>(state.range(0)), points = static_cast<int>(state.range(1));
    time_optics(state, calvera_bench::two_by_two::realistic_stack(layers),
                calvera_bench::two_by_two::conoscopic_sweep(points));
}

// The graded film over the conoscopic sweep.
void lien_2x2_optics_graded(benchmark::State &state) {
    const int layers = static_cast<int>(state.range(0)), points = static_cast<int>(state.range(1));
    time_optics(state, calvera_bench::two_by_two::graded_stack(layers),
                calvera_bench::two_by_two::conoscopic_sweep(points));
}

// The film of one material over an angle scan at one offset.
void lien_2x2_optics_angle_scan(benchmark::State &state) {
    const int layers = static_cast<int>(state.range(0)), points = static_cast<int>(state.range(1));
    time_optics(state, calvera_bench::two_by_two::realistic_stack(layers),
                calvera_bench::two_by_two::angle_scan(points));
}

// Layer counts and sweep sizes of the table. The largest product (4096
// layers by 10000 points) is left out: one call takes several seconds.
void two_by_two_sizes(benchmark::internal::Benchmark *b) {
    for (int64_t layers : {1, 10, 100, 1000, 4096})
        for (int64_t points : {1, 100, 10000})
            if (!(layers == 4096 && points == 10000)) b->Args({layers, points});
}

const bool registered = [] {
    calvera_bench::register_floor("lien_2x2_optics", "floor_2x2");
    return true;
}();

}  // namespace

BENCHMARK(floor_2x2)->UseRealTime();
BENCHMARK(lien_2x2_optics_sweep)
    ->Name("lien_2x2_optics")
    ->ArgNames({"layers", "points"})
    ->Apply(two_by_two_sizes)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(lien_2x2_optics_graded)
    ->ArgNames({"layers", "points"})
    ->ArgsProduct({{10, 100, 1000}, {100}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(lien_2x2_optics_angle_scan)
    ->ArgNames({"layers", "points"})
    ->ArgsProduct({{10, 100, 1000}, {100}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
