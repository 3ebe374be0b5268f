// Cost of evaluating materials at many wavelengths, one call each, against
// a floor written out by hand for the same formulas:
//   material_sum      a material of four terms (Sellmeier of three
//                     resonances, one Lorentz oscillator, a Drude term and
//                     a constant permittivity) through
//                     calvera_material_evaluate, eps only and eps with N;
//   floor_material_sum the same sum computed in a plain loop (the photon
//                     energy, the Sellmeier fractions, two complex
//                     quotients), nothing checked;
//   mixture_bruggeman a two-component Bruggeman mixture (a glass-like
//                     absorbing film and void, half and half) through
//                     calvera_effective_permittivity, the components'
//                     permittivities given;
//   floor_bruggeman   its closed form (the root of the quadratic, one
//                     complex square root) in a plain loop.
// Every run reports its time per wavelength in the counter per_wavelength
// (and the summary's ns/layer-pt is the same figure: one layer per
// wavelength):
//   bench/run.sh --benchmark_filter='material|bruggeman'
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "calvera.h"

namespace {

constexpr int32_t kWavelengths = 1000000;
constexpr double kHcEvUm = 1.2398419843320026;

// 0.3 to 2.0 um, away from the Sellmeier resonances.
std::vector<double> wavelengths() {
    std::vector<double> l(kWavelengths);
    for (int32_t i = 0; i < kWavelengths; ++i) l[i] = 0.3 + 1.7 * i / (kWavelengths - 1);
    return l;
}

// Sellmeier (fused silica, Malitson 1965) + Lorentz + Drude + constant.
const double kSellmeier[] = {1.0, 0.6961663, 0.0684043, 0.4079426, 0.1162414, 0.8974794, 9.896161};
const double kLorentz[] = {0.0, 2.0, 5.0, 0.3};  // eps_inf, S (eV^2), E0, Gamma (eV)
const double kDrude[] = {0.0, 0.5, 0.05};        // eps_inf, Ep, Gamma (eV)
const double kConstant[] = {0.1, 0.0};

struct Sum {
    std::vector<int32_t> model{CALVERA_MODEL_SELLMEIER, CALVERA_MODEL_LORENTZ, CALVERA_MODEL_DRUDE,
                               CALVERA_MODEL_CONSTANT_PERMITTIVITY};
    std::vector<int32_t> role{CALVERA_TERM_ADDS_PERMITTIVITY, CALVERA_TERM_ADDS_PERMITTIVITY,
                              CALVERA_TERM_ADDS_PERMITTIVITY, CALVERA_TERM_ADDS_PERMITTIVITY};
    std::vector<int32_t> offset{0, 7, 11, 14, 16};
    std::vector<double> params, range{0, INFINITY, 0, INFINITY, 0, INFINITY, 0, INFINITY};
    Sum() {
        params.insert(params.end(), std::begin(kSellmeier), std::end(kSellmeier));
        params.insert(params.end(), std::begin(kLorentz), std::end(kLorentz));
        params.insert(params.end(), std::begin(kDrude), std::end(kDrude));
        params.insert(params.end(), std::begin(kConstant), std::end(kConstant));
    }
    calvera_material material() const {
        return {4, model.data(), role.data(), offset.data(), params.data(), range.data()};
    }
};

void per_wavelength(benchmark::State &state) {
    state.counters["per_wavelength"] = benchmark::Counter(
        kWavelengths, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    calvera_bench::set_layer_points(state, kWavelengths);
}

void floor_material_sum(benchmark::State &state) {
    const std::vector<double> l = wavelengths();
    std::vector<std::complex<double>> eps(kWavelengths);
    for (auto _ : state) {
        for (int32_t i = 0; i < kWavelengths; ++i) {
            const double l2 = l[i] * l[i], e = kHcEvUm / l[i];
            double re = kSellmeier[0] + kConstant[0];
            for (int j = 0; j < 3; ++j) {
                const double c = kSellmeier[2 + 2 * j];
                re += kSellmeier[1 + 2 * j] * l2 / (l2 - c * c);
            }
            // S / (E0^2 - E^2 - i G E) and -Ep^2 / (E^2 + i g E).
            const std::complex<double> lorentz =
                kLorentz[1] /
                std::complex<double>(kLorentz[2] * kLorentz[2] - e * e, -kLorentz[3] * e);
            const std::complex<double> drude =
                -kDrude[1] * kDrude[1] / std::complex<double>(e * e, kDrude[2] * e);
            eps[i] = re + lorentz + drude;
        }
        benchmark::DoNotOptimize(eps.data());
        benchmark::ClobberMemory();
    }
    per_wavelength(state);
}

// range(0): 1 the index N too, 0 eps only.
void material_sum(benchmark::State &state) {
    const Sum sum;
    const calvera_material m = sum.material();
    const std::vector<double> l = wavelengths();
    std::vector<calvera_complex> eps(kWavelengths), index(kWavelengths);
    std::vector<int32_t> status(kWavelengths);
    calvera_complex *n = state.range(0) != 0 ? index.data() : nullptr;
    for (auto _ : state) {
        calvera_material_evaluate(&m, kWavelengths, l.data(), eps.data(), n, status.data(),
                                  nullptr);
        benchmark::DoNotOptimize(eps.data());
        benchmark::ClobberMemory();
    }
    if (status[kWavelengths / 2] != CALVERA_OK) state.SkipWithError("evaluation failed");
    per_wavelength(state);
}

// The components of the mixture at every wavelength: the four-term
// material with a little absorption, and void.
std::vector<calvera_complex> mixture_components() {
    const Sum sum;
    const calvera_material m = sum.material();
    const std::vector<double> l = wavelengths();
    std::vector<calvera_complex> film(kWavelengths), both(2 * kWavelengths);
    std::vector<int32_t> status(kWavelengths);
    calvera_material_evaluate(&m, kWavelengths, l.data(), film.data(), nullptr, status.data(),
                              nullptr);
    for (int32_t i = 0; i < kWavelengths; ++i) {
        both[2 * i] = {film[i].re, film[i].im + 0.01};
        both[2 * i + 1] = {1.0, 0.0};
    }
    return both;
}

const double kFractions[] = {0.5, 0.5};

void floor_bruggeman(benchmark::State &state) {
    const std::vector<calvera_complex> c = mixture_components();
    std::vector<std::complex<double>> eps(kWavelengths);
    for (auto _ : state) {
        for (int32_t i = 0; i < kWavelengths; ++i) {
            // 2 eps^2 - b eps - e1 e2 = 0, b = (3 f1 - 1) e1 + (3 f2 - 1) e2:
            // eps = (b + sqrt(b^2 + 8 e1 e2)) / 4, the root with Im >= 0.
            const std::complex<double> e1(c[2 * i].re, c[2 * i].im);
            const std::complex<double> e2(c[2 * i + 1].re, c[2 * i + 1].im);
            const std::complex<double> b =
                (3 * kFractions[0] - 1) * e1 + (3 * kFractions[1] - 1) * e2;
            std::complex<double> root = (b + std::sqrt(b * b + 8.0 * e1 * e2)) / 4.0;
            if (root.imag() < 0) root = (b - std::sqrt(b * b + 8.0 * e1 * e2)) / 4.0;
            eps[i] = root;
        }
        benchmark::DoNotOptimize(eps.data());
        benchmark::ClobberMemory();
    }
    per_wavelength(state);
}

void mixture_bruggeman(benchmark::State &state) {
    const std::vector<calvera_complex> c = mixture_components();
    std::vector<calvera_complex> eps(kWavelengths), index(kWavelengths);
    std::vector<int32_t> status(kWavelengths);
    calvera_complex *n = state.range(0) != 0 ? index.data() : nullptr;
    for (auto _ : state) {
        calvera_effective_permittivity(CALVERA_MIXTURE_BRUGGEMAN, 2, kFractions, kWavelengths,
                                       c.data(), eps.data(), n, status.data(), nullptr);
        benchmark::DoNotOptimize(eps.data());
        benchmark::ClobberMemory();
    }
    if (status[kWavelengths / 2] != CALVERA_OK) state.SkipWithError("mixing failed");
    // The library's root is the closed form's (the floor times the same
    // result).
    for (int32_t i = 0; i < kWavelengths; i += kWavelengths / 7) {
        const std::complex<double> e1(c[2 * i].re, c[2 * i].im), e2(c[2 * i + 1].re, 0.0);
        const std::complex<double> b = 0.5 * e1 + 0.5 * e2;
        const std::complex<double> root = (b + std::sqrt(b * b + 8.0 * e1 * e2)) / 4.0;
        if (std::abs(std::complex<double>(eps[i].re, eps[i].im) - root) > 1e-12 * std::abs(root))
            state.SkipWithError("the mixture is not the closed form's root");
    }
    per_wavelength(state);
}

const bool registered = [] {
    calvera_bench::register_floor("material_sum", "floor_material_sum");
    calvera_bench::register_floor("mixture_bruggeman", "floor_bruggeman");
    return true;
}();

}  // namespace

BENCHMARK(floor_material_sum)->Unit(benchmark::kMillisecond);
BENCHMARK(material_sum)->ArgName("index")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(floor_bruggeman)->Unit(benchmark::kMillisecond);
BENCHMARK(mixture_bruggeman)->ArgName("index")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
