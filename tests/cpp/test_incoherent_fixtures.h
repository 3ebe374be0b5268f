// What the suites of the incoherent stacks and the Mueller averages share:
// stacks described layer by layer (with a coherence flag), the calls of
// calvera_incoherent_4x4 and calvera_mueller_average over a sweep, the
// Mueller matrix of a Jones matrix from the Stokes definitions (m_kl =
// tr(sigma_k J sigma_l J^H) / 2, written here with std::complex), and the
// power Mueller matrices of the independent reference solver.
#ifndef CALVERA_TEST_INCOHERENT_FIXTURES_H
#define CALVERA_TEST_INCOHERENT_FIXTURES_H

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "calvera.h"
#include "library_stack.h"
#include "reference_optics.h"
#include "test_polarimetry_fixtures.h"
#include "test_support.h"

namespace calvera_test {
namespace incoherent {

namespace ref = reference;
using cplx = std::complex<double>;
using polarimetry::Jones;
using polarimetry::Mueller;

using calvera_test::kPi;
constexpr double kLambda = 0.6328;
inline double k0() { return 2.0 * kPi / kLambda; }
inline double deg(double x) { return x * kPi / 180.0; }

struct Layer {
    cplx eps_o, eps_e;
    double theta, phi, thickness;
    int32_t coherent;
};

inline Layer iso(cplx eps, double thickness = 0.0, int32_t coherent = 1) {
    return {eps, eps, 0.0, 0.0, thickness, coherent};
}
inline Layer uni(cplx eo, cplx ee, double theta, double phi, double thickness,
                 int32_t coherent = 1) {
    return {eo, ee, theta, phi, thickness, coherent};
}

// The layer arrays of the entry points, with the coherence flags.
struct Arrays : LibraryArrays {
    std::vector<int32_t> coherent;
    explicit Arrays(const std::vector<Layer> &layers) : LibraryArrays(layers) {
        for (const Layer &l : layers) coherent.push_back(l.coherent);
    }
};

struct Outputs {
    std::vector<double> mueller, normalised, power;
    std::vector<int32_t> status;
    int32_t result = -1;
    explicit Outputs(std::size_t points)
        : mueller(32 * points, -7.0),
          normalised(32 * points, -7.0),
          power(4 * points, -7.0),
          status(points, -7) {}
    // M[row][col] of point i: reflection (0) or transmission (1).
    Mueller matrix(std::size_t i, int which, bool normalised_form = false) const {
        const std::vector<double> &v = normalised_form ? normalised : mueller;
        Mueller m{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m[r][c] = v[32 * i + 16 * which + 4 * c + r];
        return m;
    }
};

inline Outputs run_incoherent(const std::vector<Layer> &layers, const std::vector<double> &angles,
                              const std::vector<double> &psi, int32_t threads = 1,
                              double wavelength = kLambda) {
    Arrays a(layers);
    const int32_t n = a.n(), points = static_cast<int32_t>(angles.size());
    Outputs out(angles.size());
    out.result = calvera_incoherent_4x4(
        &n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(), a.d.data(),
        a.coherent.data(), &wavelength, angles.data(), psi.data(), out.mueller.data(),
        out.normalised.data(), out.power.data(), out.status.data(), &threads);
    return out;
}

// The averaging settings of calvera_mueller_average.
struct Average {
    double numerical_aperture = 0.0;
    int32_t n_radial = 1, n_azimuth = 1;
    int32_t line_shape = 0;
    double bandwidth = 0.0;
    int32_t n_spectral = 1;
    int32_t n_eps_sets = 0;
    std::vector<Complex> eps_o_nodes, eps_e_nodes;
    int32_t thickness_layer = -1;
    double thickness_sd = 0.0;
    int32_t n_thickness = 1;
};

inline Outputs run_average(const std::vector<Layer> &layers, const std::vector<double> &angles,
                           const std::vector<double> &psi, const Average &avg, int32_t threads = 1,
                           double wavelength = kLambda) {
    Arrays a(layers);
    const int32_t n = a.n(), points = static_cast<int32_t>(angles.size());
    Outputs out(angles.size());
    out.result = calvera_mueller_average(
        &n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(), a.d.data(),
        a.coherent.data(), &wavelength, angles.data(), psi.data(), &avg.numerical_aperture,
        &avg.n_radial, &avg.n_azimuth, &avg.line_shape, &avg.bandwidth, &avg.n_spectral,
        &avg.n_eps_sets, avg.eps_o_nodes.empty() ? nullptr : avg.eps_o_nodes.data(),
        avg.eps_e_nodes.empty() ? nullptr : avg.eps_e_nodes.data(), &avg.thickness_layer,
        &avg.thickness_sd, &avg.n_thickness, out.mueller.data(), out.normalised.data(),
        out.power.data(), out.status.data(), &threads);
    return out;
}

// m_kl = tr(sigma_k J sigma_l J^H) / 2 with the library's Stokes convention
// S0 = |Ep|^2 + |Es|^2, S1 = |Ep|^2 - |Es|^2, S2 + i S3 = 2 Ep conj(Es).
inline Mueller stokes_mueller(const Jones &j) {
    using M2 = std::array<std::array<cplx, 2>, 2>;
    const cplx i(0.0, 1.0);
    const std::array<M2, 4> sigma = {M2{{{1.0, 0.0}, {0.0, 1.0}}}, M2{{{1.0, 0.0}, {0.0, -1.0}}},
                                     M2{{{0.0, 1.0}, {1.0, 0.0}}}, M2{{{0.0, i}, {-i, 0.0}}}};
    auto mul = [](const M2 &a, const M2 &b) {
        M2 x{};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) x[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c];
        return x;
    };
    M2 jh{};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) jh[r][c] = std::conj(j[c][r]);
    Mueller m{};
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            const M2 x = mul(mul(mul(sigma[k], j), sigma[l]), jh);
            m[k][l] = 0.5 * (x[0][0] + x[1][1]).real();
        }
    return m;
}

inline Mueller scaled(const Mueller &m, double s) {
    Mueller x = m;
    for (auto &row : x)
        for (double &v : row) v *= s;
    return x;
}

// The library's optic axis in the reference frame and the stacks of the
// reference solver: library_stack.h.
using calvera_test::library_axis;
using calvera_test::reference_stack;
using calvera_test::tensor_of;

// Power Mueller matrices of reflection and transmission of a fully coherent
// stack from the reference solver, for transparent isotropic outer media
// (where p and s carry the same flux per squared amplitude): the Jones
// matrices' Mueller matrices, transmission times q_exit / q_incidence.
struct MuellerPair {
    Mueller r, t;
};

inline MuellerPair reference_mueller(const std::vector<Layer> &layers, double alpha, double psi,
                                     double wave_number = k0()) {
    const ref::IsotropicJones j =
        ref::isotropic_jones(reference_stack(layers, psi), alpha, wave_number);
    const double xi = std::sqrt(layers.front().eps_o.real()) * std::sin(alpha);
    const double q_in = ref::closed_form::forward_q(layers.front().eps_o, xi).real();
    const double q_out = ref::closed_form::forward_q(layers.back().eps_o, xi).real();
    return {stokes_mueller(polarimetry::from_reference(j.r)),
            scaled(stokes_mueller(polarimetry::from_reference(j.t)), q_out / q_in)};
}

inline double max_difference(const Mueller &a, const Mueller &b) {
    double d = 0.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) d = std::fmax(d, std::fabs(a[r][c] - b[r][c]));
    return d;
}

// The smallest eigenvalue of Cloude's coherency matrix over its trace m11:
// >= 0 (to rounding) for a physically realisable Mueller matrix.
inline double realisability(const Mueller &m) {
    return polarimetry::coherency_eigenvalues(m)[0] / m[0][0];
}

// Degree of polarisation of the light leaving M for the incident Stokes s.
inline double degree_of_polarisation(const Mueller &m, const std::array<double, 4> &s) {
    std::array<double, 4> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r] += m[r][c] * s[c];
    return std::sqrt(out[1] * out[1] + out[2] * out[2] + out[3] * out[3]) / out[0];
}

// Intensities and the p-s coherence of the series of passes through a slab
// eps1 of thickness d between eps0 and eps2, from the Fresnel coefficients
// of its two interfaces (each side lit from either medium):
//   R = R01 + T01 T10 R12 A^2 / (1 - R10 R12 A^2),
//   T = T01 T12 A / (1 - R10 R12 A^2),
// per polarisation, with A = exp(-2 Im(kz) d) the attenuation of one pass
// (kz = k0 q1 along the normal, so the oblique path d / cos is in it) and
// amplitude products for the coherence between p and s, whose waves share
// the phase of every pass.
struct SlabSums {
    double Rp, Rs, Tp, Ts;
    cplx Cr, Ct;  // sum of a_p conj(a_s) over the reflected / transmitted passes
};

inline SlabSums slab_sums(cplx e0, cplx e1, cplx e2, double d, double alpha) {
    const double xi = std::sqrt(e0.real()) * std::sin(alpha);
    const ref::closed_form::Coefficients f01 = ref::closed_form::fresnel(e0, e1, xi);
    const ref::closed_form::Coefficients f10 = ref::closed_form::fresnel(e1, e0, xi);
    const ref::closed_form::Coefficients f12 = ref::closed_form::fresnel(e1, e2, xi);
    const cplx q1 = ref::closed_form::forward_q(e1, xi);
    const double A = std::exp(-2.0 * k0() * q1.imag() * d);
    const double flux =
        ref::closed_form::forward_q(e2, xi).real() / ref::closed_form::forward_q(e0, xi).real();
    auto n2 = [](cplx z) { return std::norm(z); };
    SlabSums s{};
    const double lp = 1.0 - n2(f10.rp * f12.rp) * A * A, ls = 1.0 - n2(f10.rs * f12.rs) * A * A;
    s.Rp = n2(f01.rp) + n2(f01.tp * f10.tp * f12.rp) * A * A / lp;
    s.Rs = n2(f01.rs) + n2(f01.ts * f10.ts * f12.rs) * A * A / ls;
    s.Tp = n2(f01.tp * f12.tp) * A / lp * flux;
    s.Ts = n2(f01.ts * f12.ts) * A / ls * flux;
    const cplx loop = f10.rp * f12.rp * std::conj(f10.rs * f12.rs) * (A * A);
    s.Cr = f01.rp * std::conj(f01.rs) +
           f01.tp * f10.tp * f12.rp * std::conj(f01.ts * f10.ts * f12.rs) * (A * A) / (1.0 - loop);
    s.Ct = f01.tp * f12.tp * std::conj(f01.ts * f12.ts) * A / (1.0 - loop) * flux;
    return s;
}

}  // namespace incoherent
}  // namespace calvera_test

#endif
