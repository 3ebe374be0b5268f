// What the field and absorption suites share: stacks described layer by
// layer as the library takes them, the same stacks for the independent
// reference solver of support/reference_optics.h (its optic-axis frame
// verified in test_reference_optics.cpp), and the library's waves of one
// direction solved through the C++ core.
#ifndef CALVERA_TEST_FIELDS_FIXTURES_H
#define CALVERA_TEST_FIELDS_FIXTURES_H

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "calvera.h"
#include "common/layer_stack.h"
#include "four_by_four/stack_model.h"
#include "fields/profile.h"
#include "common/status.h"
#include "fields/mode_amplitudes.h"
#include "library_stack.h"
#include "reference_optics.h"
#include "test_support.h"

namespace calvera_test {
namespace fields {

namespace ref = reference;
using cplx = std::complex<double>;

using calvera_test::kPi;
constexpr double kLambda = 0.6328;  // micrometres
const double kK0 = 2.0 * kPi / kLambda;
using calvera_test::kY0;

inline double deg(double d) { return d * kPi / 180.0; }
inline Complex to_c(cplx z) { return Complex{z.real(), z.imag()}; }
inline cplx to_std(Complex z) { return cplx(z.re, z.im); }

// Layers, the library's optic axis in the reference frame and the stacks of
// the reference solver: library_stack.h.
using Layer = LibraryLayer;
using calvera_test::iso;
using calvera_test::kOpaqueFilmAngle;
using calvera_test::library_axis;
using calvera_test::opaque_film;
using calvera_test::opaque_film_half_space;
using calvera_test::opaque_film_stack;
using calvera_test::reference_stack;
using calvera_test::tensor_of;

// The layer arrays of the entry points, and the same layers for the C++ core.
struct Arrays : LibraryArrays {
    using LibraryArrays::LibraryArrays;
    calvera::LayerStack view() const {
        return calvera::LayerStack{n(), d.data(), th.data(), ph.data(), eo.data(), ee.data()};
    }
};

// Depths of the interfaces, from 0.
inline std::vector<double> interface_depths(const std::vector<Layer> &layers) {
    std::vector<double> z = {0.0};
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) z.push_back(z.back() + layers[j].thickness);
    return z;
}

// The library's waves of one direction and incident Jones vector, through
// the C++ core.
class LibraryWaves {
  public:
    LibraryWaves(const std::vector<Layer> &layers, double alpha, double psi, cplx e_p, cplx e_s)
        : arrays_(layers), ws_(arrays_.n()), w_(calvera::four_by_four::wave_constants(kLambda)) {
        calvera::four_by_four::prepare_constants(ws_.solver(), arrays_.view(), psi, 1.0,
                                                 w_.omega_eps0);
        status_ = calvera::fields::solve_stack_waves(ws_, arrays_.view(), w_, alpha, to_c(e_p),
                                                     to_c(e_s), d_, incident_);
    }
    int32_t status() const { return status_; }
    int32_t n() const { return arrays_.n(); }
    const calvera::physical::MediumWaves &medium(int32_t j) const { return ws_.media()[j]; }
    const calvera::physical::MediumWaves *media() const { return ws_.media(); }
    const calvera::physical::Direction &direction() const { return d_; }
    const calvera::physical::IncidentWave &incident() const { return incident_; }
    const calvera::four_by_four::WaveConstants &wave() const { return w_; }
    const calvera::four_by_four::ModeConstants &constants(int32_t j) const {
        return ws_.solver().constants[j];
    }
    // Field vector (Ex, Hy, Ey, -Hx) of medium j at depth z.
    std::array<cplx, 4> field_vector(int32_t j, double z) const {
        Complex psi[4];
        calvera::physical::field_vector(medium(j), j < n() - 1, z, psi);
        return {to_std(psi[0]), to_std(psi[1]), to_std(psi[2]), to_std(psi[3])};
    }
    // Electric field of medium j at depth z.
    std::array<cplx, 3> electric(int32_t j, double z) const {
        Complex E[3];
        calvera::fields::electric_field_at(media(), n(), j, constants(j), d_, z, E);
        return {to_std(E[0]), to_std(E[1]), to_std(E[2])};
    }

  private:
    Arrays arrays_;
    mutable calvera::fields::FieldsWorkspace ws_;
    calvera::four_by_four::WaveConstants w_;
    calvera::physical::Direction d_{};
    calvera::physical::IncidentWave incident_{};
    int32_t status_;
};

// The reference's incident field for a Jones vector: E_p along
// p = (cos a, 0, -sin a), E_s along y.
inline ref::Vec3 incident_field(double alpha, cplx e_p, cplx e_s) {
    return {e_p * std::cos(alpha), e_s, -e_p * std::sin(alpha)};
}

// The reference's solution for the same incident field, with the incident
// amplitudes of its forward modes.
struct ReferenceWaves {
    ref::StackSolver solver;
    ref::Solution solution;
    ReferenceWaves(const std::vector<Layer> &layers, double alpha, double psi, cplx e_p, cplx e_s)
        : solver(reference_stack(layers, psi),
                 std::sqrt(layers.front().eps_o.real()) * std::sin(alpha), kK0),
          solution(solver.solve_field(incident_field(alpha, e_p, e_s))) {}
    ref::Wave at(double z) const { return solver.field_at(solution.incident, z); }
};

// Stacks with isotropic, transparent incidence media: films isotropic and
// uniaxial, lossless and absorbing, thin and of zero thickness, exit media
// isotropic, uniaxial and absorbing, beyond a critical angle too.
// Gold near 633 nm: Johnson & Christy, Phys. Rev. B 6, 4370 (1972).
inline const cplx kGold(-11.6, 1.2);

struct StackCase {
    const char *name;
    std::vector<Layer> layers;
    double alpha, psi;
};

inline std::vector<StackCase> stack_cases() {
    const Layer tilted{cplx(2.28, 0.02), cplx(2.89, 0.05), 0.7, 0.4, 0.35};
    const Layer lc{2.3, 2.9, 1.1, -0.5, 0.6};
    const Layer thin{2.4, 2.1, 0.4, 1.0, 0.25};
    return {
        {"isotropic film between air and glass", {iso(1.0), iso(4.0, 0.3), iso(2.25)}, 0.8, 0.0},
        {"absorbing tilted uniaxial film, offset psi", {iso(1.0), tilted, iso(2.25)}, 0.5, 0.3},
        {"two uniaxial films from glass into air beyond the critical angle",
         {iso(2.25), lc, thin, iso(1.0)},
         deg(55),
         -0.2},
        {"gold film before a uniaxial exit medium",
         {iso(1.0), iso(kGold, 0.04), {2.2, 2.6, 0.6, 0.3, 0.0}},
         deg(40),
         0.1},
        {"normal incidence on three films",
         {iso(1.0), tilted, lc, iso(cplx(3.0, 0.4), 0.1), iso(2.25)},
         0.0,
         0.7},
        {"absorbing exit medium", {iso(2.25), lc, iso(cplx(3.5, 0.3))}, deg(30), 0.0},
        {"tilted film on a gold half-space", {iso(2.25), thin, iso(kGold)}, deg(50), 0.2},
        {"zero-thickness film among others",
         {iso(1.0), tilted, iso(3.0, 0.0), lc, iso(1.8)},
         0.6,
         -0.4},
    };
}

struct Polarisation {
    const char *name;
    cplx e_p, e_s;
};

inline const Polarisation kPolarisations[] = {
    {"p", 1.0, 0.0}, {"s", 0.0, 1.0}, {"elliptical", cplx(0.6, 0.3), cplx(-0.2, 0.7)}};

}  // namespace fields
}  // namespace calvera_test

#endif
