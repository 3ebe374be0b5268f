// General layers against uniaxial ones, per layer-point and on one thread
// (CPU time): the realistic stack of the four-by-four benchmarks (glass | n
// tilted, twisted absorbing films | air) through calvera_solve_4x4 (closed-
// form uniaxial modes) and, written as tensors of principal values (o, o,
// e) with the axes' Euler angles, through calvera_solve_tensor_4x4
// (eigen-decomposition of each film's differential matrix), on an angle
// scan to 1.2 rad. Both give the same physical outputs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_four_by_four_stack.h"
#include "bench_support.h"
#include "calvera.h"

namespace {

namespace fb = calvera_bench::four_by_four;

struct Outputs {
    explicit Outputs(int32_t points)
        : r(4 * static_cast<std::size_t>(points)),
          t(r.size()),
          R(r.size()),
          T(r.size()),
          status(static_cast<std::size_t>(points)) {}
    std::vector<calvera_complex> r, t;
    std::vector<double> R, T;
    std::vector<int32_t> status;
};

void solve(benchmark::State &state, bool tensor) {
    const fb::Stack s = fb::realistic_stack(static_cast<int32_t>(state.range(0)));
    const int32_t n = s.n(), points = static_cast<int32_t>(state.range(1));
    std::vector<double> angles, psi;
    for (int32_t i = 0; i < points; ++i) {
        angles.push_back(points > 1 ? 1.2 * i / (points - 1) : 0.5);
        psi.push_back(0.2);
    }
    std::vector<calvera_complex> eps(9 * static_cast<std::size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        const calvera_complex p[3] = {s.eps_o[j], s.eps_o[j], s.eps_e[j]};
        const double euler[3] = {s.phi[j], s.theta[j], 0.0};
        calvera_tensor_of_principal(p, euler, &eps[9 * static_cast<std::size_t>(j)]);
    }
    const calvera_stack uniaxial{
        n,      1, s.eps_o.data(), s.eps_e.data(), s.theta.data(), s.phi.data(), s.thickness.data(),
        nullptr};
    const calvera_tensor_stack general{n, 1, eps.data(), s.thickness.data(), nullptr};
    const double wavelength = fb::kWavelength;
    Outputs o(points);
    for (auto _ : state) {
        if (tensor)
            calvera_solve_tensor_4x4(&general, 1, &wavelength, points, angles.data(), psi.data(),
                                     o.r.data(), o.t.data(), o.R.data(), o.T.data(),
                                     o.status.data(), 1);
        else
            calvera_solve_4x4(&uniaxial, 1, &wavelength, points, angles.data(), psi.data(),
                              o.r.data(), o.t.data(), o.R.data(), o.T.data(), o.status.data(), 1);
        benchmark::DoNotOptimize(o.R.data());
        benchmark::ClobberMemory();
    }
    calvera_bench::set_layer_points(state, static_cast<double>(n) * points);
}

void uniaxial_solver(benchmark::State &state) { solve(state, false); }
void tensor_solver(benchmark::State &state) { solve(state, true); }

}  // namespace

BENCHMARK(uniaxial_solver)
    ->Name("layers_uniaxial_calvera_solve_4x4")
    ->ArgNames({"layers", "points"})
    ->ArgsProduct({{10, 100}, {1000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(tensor_solver)
    ->Name("layers_general_calvera_solve_tensor_4x4")
    ->ArgNames({"layers", "points"})
    ->ArgsProduct({{10, 100}, {1000}})
    ->Unit(benchmark::kMillisecond);
