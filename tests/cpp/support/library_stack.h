// Stacks described layer by layer as the library takes them (optic axis by
// tilt and azimuth), shared by the suites that compare the library with the
// independent reference solver of reference_optics.h: the library's optic
// axis in the reference frame (pinned in test_reference_optics.cpp), the
// same stacks for the reference solver, the layer arrays of the C entry
// points, and the permittivities of absorbing media the suites use.
#ifndef CALVERA_TEST_LIBRARY_STACK_H
#define CALVERA_TEST_LIBRARY_STACK_H

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calvera.h"
#include "reference_optics.h"

namespace calvera_test {

// Permittivities of absorbing media. Gold and aluminium near 633 nm: Johnson
// & Christy, Phys. Rev. B 6, 4370 (1972) (Au n = 0.176 + 3.41i); Rakic,
// Appl. Opt. 34, 4755 (1995). Silicon at 300 nm (n = 5.0 + 4.2i): Aspnes &
// Studna, Phys. Rev. B 27, 985 (1983).
inline const std::complex<double> kGold(-11.6, 1.2);
inline const std::complex<double> kAluminium(-56.0, 21.0);
inline const std::complex<double> kSilicon300(7.4, 42.0);

// A layer as the library takes it: optic axis by tilt and azimuth.
struct LibraryLayer {
    std::complex<double> eps_o, eps_e;
    double theta, phi, thickness;
};

inline LibraryLayer iso(std::complex<double> eps, double thickness = 0.0) {
    return {eps, eps, 0.0, 0.0, thickness};
}

// The library's optic axis of tilt theta and azimuth phi (offset included)
// in the reference frame.
inline std::array<double, 3> library_axis(double theta, double phi) {
    return {std::sin(theta) * std::sin(phi), -std::sin(theta) * std::cos(phi), std::cos(theta)};
}

// The reference tensor of a layer (any type with eps_o, eps_e, theta, phi)
// turned by the azimuth offset psi.
template <class L>
reference::Tensor tensor_of(const L &l, double psi) {
    return reference::uniaxial(l.eps_o, l.eps_e, library_axis(l.theta, l.phi + psi));
}

// The same stack for the reference solver: first and last layers are the
// outer media, the others films.
template <class L>
reference::Stack reference_stack(const std::vector<L> &layers, double psi) {
    reference::Stack s;
    s.incidence = tensor_of(layers.front(), psi);
    for (std::size_t j = 1; j + 1 < layers.size(); ++j)
        s.films.push_back({tensor_of(layers[j], psi), layers[j].thickness});
    s.exit = tensor_of(layers.back(), psi);
    return s;
}

inline reference::Stack reference_stack(const std::vector<LibraryLayer> &layers, double psi) {
    return reference_stack<LibraryLayer>(layers, psi);
}

// The layer arrays the C entry points take.
struct LibraryArrays {
    std::vector<Complex> eo, ee;
    std::vector<double> th, ph, d;
    explicit LibraryArrays(const std::vector<LibraryLayer> &layers) { add(layers); }
    template <class L>
    explicit LibraryArrays(const std::vector<L> &layers) {
        add(layers);
    }
    int32_t n() const { return static_cast<int32_t>(eo.size()); }

  private:
    template <class L>
    void add(const std::vector<L> &layers) {
        for (const L &l : layers) {
            eo.push_back({l.eps_o.real(), l.eps_o.imag()});
            ee.push_back({l.eps_e.real(), l.eps_e.imag()});
            th.push_back(l.theta);
            ph.push_back(l.phi);
            d.push_back(l.thickness);
        }
    }
};

// The library's magnetic field components are Y0 = 1 / (c mu0) times the
// reference's Z0 H (the library's c = 299792448, mu0 = 4 pi 1e-7).
inline const double kY0 = 1.0 / (299792448.0 * 1.2566370614359173e-06);

// One point of the four-by-four solver as calvera_4x4_sweep gives it:
// amplitudes r pp, sp, ps, ss, t pp, sp, ps, ss and the power outputs in
// the same order.
struct FourByFour {
    std::array<std::complex<double>, 8> amplitude;
    std::array<double, 8> power;
    int32_t status = -1;
};

// E-field share of the library's unit-norm (Ex, Hy, Ey, -Hx) modes of an
// isotropic medium (index n, direction cosine c): Ex of a p mode, Ey of an
// s mode.
inline double mode_share_p(double n, double c) {
    return 1.0 / std::sqrt(1.0 + std::pow(kY0 * n / c, 2));
}
inline double mode_share_s(double n, double c) {
    return 1.0 / std::sqrt(1.0 + std::pow(kY0 * n * c, 2));
}

// The four-by-four outputs as E-field Jones matrices and Poynting power
// fractions of the reference's p/s basis, isotropic outer media n1 (in) and
// n2 (out); R and T are the library's power outputs corrected by the same
// shares. Beyond the critical angle (no transmitted wave) t and T are not
// meaningful.
struct Converted {
    reference::Mat22 r, t;
    reference::Real22 R, T;
};

inline Converted convert_4x4(const FourByFour &lib, double n1, double n2, double alpha) {
    const double c1 = std::cos(alpha), s2 = n1 * std::sin(alpha) / n2;
    const double w = 1.0 - s2 * s2;
    const double c2 = w > 0.0 ? std::sqrt(w) : 1.0, rho = n2 / n1;
    const std::array<double, 2> a1 = {mode_share_p(n1, c1), mode_share_s(n1, c1)};
    const std::array<double, 2> a2 = {mode_share_p(n2, c2), mode_share_s(n2, c2)};
    const std::array<double, 2> sign = {-1.0, 1.0};  // the library's reflected p is k x s
    const double tscale = std::sqrt(c1 / (rho * c2));
    Converted out;
    // Entries k = 0..3: (out, in) = (p,p), (s,p), (p,s), (s,s).
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t i = k % 2, j = k / 2;
        out.r[i][j] = lib.amplitude[k] * sign[i] * a1[i] / a1[j];
        out.t[i][j] = lib.amplitude[4 + k] * (a2[i] / a1[j]) * tscale;
        out.R[i][j] = lib.power[k] * std::pow(a1[i] / a1[j], 2);
        out.T[i][j] = lib.power[4 + k] * std::pow(a2[i] / a1[j], 2);
    }
    return out;
}

// An absorbing tilted uniaxial film between air and glass so thick that
// k0 Im q d ~ 1e3 at 633 nm: every factor exp(i q d) of its waves
// underflows. The same medium as a half-space (what the film must reflect
// like), and the angle of incidence the suites take it at.
inline LibraryLayer opaque_film() {
    return {std::complex<double>(4.0, 2.0), std::complex<double>(5.0, 1.0), 0.6, 0.3, 210.0};
}
inline std::vector<LibraryLayer> opaque_film_stack() {
    return {iso(1.0), opaque_film(), iso(2.25)};
}
inline std::vector<LibraryLayer> opaque_film_half_space() {
    LibraryLayer bulk = opaque_film();
    bulk.thickness = 0.0;
    return {iso(1.0), bulk};
}
constexpr double kOpaqueFilmAngle = 0.4;

}  // namespace calvera_test

#endif
