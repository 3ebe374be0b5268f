// The four-by-four solver's parts on their own, on the modes of the
// realistic benchmark stack at one incidence (0.5 rad from glass):
//   - invmat_ on the interface matrices the recursion actually inverts
//     (each layer's ordered field vectors scaled by its propagation factors),
//   - smat_ per interface, on the stack's real mode tables,
//   - the layer modes per layer (the mode step of model_).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_four_by_four_stack.h"
#include "bench_support.h"
#include "calvera.h"
#include "four_by_four/layer_modes.h"
#include "four_by_four/mode_order.h"
#include "four_by_four/scattering_recursion.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"

namespace {

using calvera_bench::four_by_four::kWavelength;
using calvera_bench::four_by_four::realistic_stack;
using calvera_bench::four_by_four::Stack;
namespace fbf = calvera::four_by_four;

// The stack's mode tables at incidence 0.5 rad, psi 0.2 (what smat_ takes
// from its host): q1..q4 of layer j at 4j..4j+3, its unit field matrix at j.
struct Modes {
    Stack stack;
    fbf::OwnedWorkspace ws;
    fbf::WaveConstants w;
    double xi;
    std::vector<Complex> kz;
    std::vector<Mat4> field;
    explicit Modes(int32_t films)
        : stack(realistic_stack(films)),
          ws(stack.n()),
          w(fbf::wave_constants(kWavelength)),
          xi(1.5 * std::sin(0.5)),
          kz(4 * static_cast<size_t>(stack.n())),
          field(static_cast<size_t>(stack.n())) {
        for (int32_t j = 0; j < stack.n(); ++j) {
            const fbf::LayerOptics l = fbf::prepare_layer(stack.eps_o[j], stack.eps_e[j],
                                                          stack.phi[j], stack.theta[j], 0.2, 1.0);
            fbf::layer_modes(fbf::mode_constants(l, w.omega_eps0), xi, w.k0, w.omega_mu0,
                             &kz[4 * j], field[j]);
        }
    }
};

void BM_invmat(benchmark::State &state) {
    Modes m(64);
    // V diag(p) of every inner film, as the recursion forms them.
    std::vector<Mat4> inputs;
    for (int32_t j = 1; j + 1 < m.stack.n(); ++j) {
        int32_t order[4];
        fbf::inner_mode_order(&m.kz[4 * j], order);
        Mat4 v;
        fbf::ordered_modes(m.field[j], order, v);
        Complex p[4];
        fbf::propagation_factors(&m.kz[4 * j], order, m.stack.thickness[j], p);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 4; ++i) {
                const Complex a = v.m[4 * c + i];
                v.m[4 * c + i] =
                    Complex{a.re * p[c].re - a.im * p[c].im, a.re * p[c].im + a.im * p[c].re};
            }
        inputs.push_back(v);
    }
    Mat4 a, work, ainv;
    size_t k = 0;
    for (auto _ : state) {
        a = inputs[k];
        k = (k + 1 == inputs.size()) ? 0 : k + 1;
        int32_t ierr = 0;
        invmat_(&a, &work, &ainv, &ierr);
        benchmark::DoNotOptimize(ainv);
    }
    // One inversion per interface: a layer.point of the recursion.
    calvera_bench::set_layer_points(state, 1.0);
}
BENCHMARK(BM_invmat)->Name("invmat_")->UseRealTime();

void BM_smat(benchmark::State &state) {
    Modes m(static_cast<int32_t>(state.range(0)));
    const int32_t n = m.stack.n();
    Complex r[4], t[4];
    for (auto _ : state) {
        int32_t ierr = 0;
        smat_(m.stack.thickness.data(), &n, r, t, m.kz.data(), m.field.data(), &ierr);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(t);
    }
    // Per interface.
    calvera_bench::set_layer_points(state, n - 1);
}
BENCHMARK(BM_smat)->Name("smat_")->ArgName("layers")->Arg(100)->Arg(1000)->UseRealTime()->Unit(
    benchmark::kMicrosecond);

// The layer modes as the stack model computes them: from each layer's
// prepared constants, one layer after the other.
void BM_layer_modes(benchmark::State &state) {
    Modes m(static_cast<int32_t>(state.range(0)));
    const calvera::LayerStack stack{m.stack.n(),          m.stack.thickness.data(),
                                    m.stack.theta.data(), m.stack.phi.data(),
                                    m.stack.eps_o.data(), m.stack.eps_e.data()};
    fbf::prepare_constants(m.ws.view(), stack, 0.2, 1.0, m.w.omega_eps0);
    Complex q[4];
    Mat4 field;
    for (auto _ : state) {
        for (int32_t j = 0; j < stack.n_layers; ++j) {
            fbf::layer_modes(m.ws.view().constants[j], m.xi, m.w.k0, m.w.omega_mu0, q, field);
            benchmark::DoNotOptimize(q);
            benchmark::DoNotOptimize(field);
        }
    }
    calvera_bench::set_layer_points(state, m.stack.n());
}
BENCHMARK(BM_layer_modes)
    ->Name("layer_modes_4x4")
    ->ArgName("layers")
    ->Arg(100)
    ->Arg(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
