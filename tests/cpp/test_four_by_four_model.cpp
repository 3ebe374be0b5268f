// Stack model and its physics, through cinter_ (one offset, a list of
// angles): Fresnel interfaces, total internal reflection, an independent
// 2x2 transfer-matrix reference for stacks whose optic axes lie in the
// plane of incidence, energy conservation, thick absorbing layers, change
// of length unit, symmetries, and the mode-order correction for tilted
// absorbing layers beyond their critical angle.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "four_by_four/layer_modes.h"
#include "four_by_four/mode_order.h"
#include "four_by_four/stack_model.h"
#include "test_support.h"

namespace {

using calvera_test::C;
using calvera_test::same_bits;
using cd = std::complex<double>;

using calvera_test::kPi;
// Wave impedance of vacuum for the solver's constants: (w mu0)/k0 = c mu0.
const double kZ0 = 299792448.0 * 1.2566370614359173e-06;

cd to_cd(Complex z) { return cd(z.re, z.im); }

struct Layer {
    Complex eps_o, eps_e;
    double theta, phi, thickness;
};

Layer isotropic(double eps, double thickness = 0.0) {
    return Layer{C(eps), C(eps), 0.0, 0.0, thickness};
}

struct Result {
    std::vector<double> power;
    std::vector<Complex> amplitude;
    double p(int a, int k) const { return power[8 * a + k - 1]; }
    cd amp(int a, int k) const { return to_cd(amplitude[8 * a + k - 1]); }
};

Result run(const std::vector<Layer> &layers, const std::vector<double> &angles, double wavelength,
           double psi = 0.0, double length_scale = 1.0) {
    const int32_t n = static_cast<int32_t>(layers.size());
    const int32_t na = static_cast<int32_t>(angles.size());
    std::vector<Complex> eo, ee;
    std::vector<double> th, ph, d;
    for (const Layer &l : layers) {
        eo.push_back(l.eps_o);
        ee.push_back(l.eps_e);
        th.push_back(l.theta);
        ph.push_back(l.phi);
        d.push_back(l.thickness * length_scale);
    }
    Result r;
    r.power.assign(8 * na, -1.0);
    r.amplitude.assign(8 * na, C(-1.0, -1.0));
    const double lambda = wavelength * length_scale;
    cinter_(&n, &na, eo.data(), ee.data(), ph.data(), th.data(), d.data(), &lambda, r.power.data(),
            r.amplitude.data(), angles.data(), &psi);
    return r;
}

// Squared norms of the unit field vectors (Ex, Hy, Ey, -Hx) of the p and s
// modes of an isotropic medium of index n at propagation cosine c, relative
// to their tangential electric component: the magnetic parts count too.
double p_norm2(double n, double c) { return 1 + std::pow(n / (kZ0 * c), 2); }
double s_norm2(double n, double c) { return 1 + std::pow(n * c / kZ0, 2); }

// Reflected plus transmitted power of incident p (pol = 0) or s (pol = 1),
// with the outputs converted from unit mode vectors to unit tangential
// electric fields; exactly 1 for a lossless stack. No transmission term
// beyond the critical angle.
double energy_balance(const Result &r, int a, int pol, double n_in, double n_out, double alpha) {
    const double ca = std::cos(alpha), sb = n_in * std::sin(alpha) / n_out;
    const double in[2] = {p_norm2(n_in, ca), s_norm2(n_in, ca)};
    double sum = r.p(a, 1 + 2 * pol) * in[pol] / in[0] + r.p(a, 2 + 2 * pol) * in[pol] / in[1];
    if (sb < 1) {
        const double cb = std::sqrt(1 - sb * sb);
        const double out[2] = {p_norm2(n_out, cb), s_norm2(n_out, cb)};
        sum += r.p(a, 5 + 2 * pol) * in[pol] / out[0] + r.p(a, 6 + 2 * pol) * in[pol] / out[1];
    }
    return sum;
}

// ---------------------------------------------------------------------------
// Single interfaces
// ---------------------------------------------------------------------------

TEST(FourByFourModel, FresnelInterface) {
    const double alpha = 0.4, n2 = 1.5;
    const Result r = run({isotropic(1.0), isotropic(2.25)}, {alpha}, 0.6328);
    // Cross-polarised entries vanish exactly in both arrays.
    for (int k : {2, 3, 6, 7}) {
        EXPECT_TRUE(same_bits(r.p(0, k), 0.0)) << k;
        EXPECT_EQ(std::abs(r.amp(0, k)), 0.0) << k;
    }
    const double ca = std::cos(alpha), sb = std::sin(alpha) / n2, cb = std::sqrt(1 - sb * sb);
    const double rp = (n2 * ca - cb) / (n2 * ca + cb), rs = (ca - n2 * cb) / (ca + n2 * cb);
    EXPECT_NEAR(r.p(0, 1), rp * rp, 1e-13);
    EXPECT_NEAR(r.p(0, 4), rs * rs, 1e-13);
    EXPECT_NEAR(r.p(0, 1), 0.0313902, 5e-8);
    EXPECT_NEAR(r.p(0, 4), 0.0495562, 5e-8);
    // Transmission carries the normalisation of the mode vectors over their
    // magnetic components too: about 1e-5 above the Fresnel values.
    EXPECT_NEAR(r.p(0, 5), 0.9686182, 5e-8);
    EXPECT_NEAR(r.p(0, 8), 0.9504522, 5e-8);
    EXPECT_NEAR(r.p(0, 5), 1 - rp * rp, 2e-5);
    EXPECT_NEAR(r.p(0, 8), 1 - rs * rs, 2e-5);
    EXPECT_GT(r.p(0, 5), 1 - rp * rp);
}

TEST(FourByFourModel, NormalIncidenceAmplitude) {
    const Result r = run({isotropic(1.0), isotropic(2.25)}, {0.0}, 0.6328);
    for (int k : {1, 4}) {
        EXPECT_NEAR(r.amp(0, k).real(), -0.2, 1e-15) << k;
        EXPECT_EQ(r.amp(0, k).imag(), 0.0) << k;
    }
}

TEST(FourByFourModel, TotalInternalReflection) {
    const double critical = std::asin(1.0 / 1.5);
    const std::vector<Layer> stacks[] = {
        {isotropic(2.25), isotropic(1.0)},
        {isotropic(2.25), Layer{C(2.4), C(2.7), 0.8, 0.6, 0.3}, isotropic(1.0)},
    };
    for (const auto &stack : stacks) {
        const Result r = run(stack, {critical + 0.01, 1.0, 1.4}, 0.6328);
        for (int a = 0; a < 3; ++a) {
            for (int k = 5; k <= 8; ++k) {
                EXPECT_EQ(r.p(a, k), 0.0) << a << " " << k;
                EXPECT_EQ(std::abs(r.amp(a, k)), 0.0) << a << " " << k;
            }
            // Lossless: all light comes back, whatever the film does to the polarisation.
            const double alpha = a == 0 ? critical + 0.01 : (a == 1 ? 1.0 : 1.4);
            for (int pol = 0; pol < 2; ++pol)
                EXPECT_NEAR(energy_balance(r, a, pol, 1.5, 1.0, alpha), 1.0, 1e-12) << a;
        }
    }
}

TEST(FourByFourModel, SingleMediumIsTransparent) {
    const Result r = run({isotropic(2.25, 0.7)}, {0.0, 0.5, 1.2, 1.5}, 0.6328);
    for (int a = 0; a < 4; ++a) {
        for (int k : {1, 2, 3, 4, 6, 7}) {
            EXPECT_EQ(r.p(a, k), 0.0) << a << " " << k;
            EXPECT_EQ(std::abs(r.amp(a, k)), 0.0) << a << " " << k;
        }
        EXPECT_NEAR(r.p(a, 5), 1.0, 1e-13) << a;
        EXPECT_NEAR(r.p(a, 8), 1.0, 1e-13) << a;
    }
}

// ---------------------------------------------------------------------------
// Independent reference: optic axes in the plane of incidence
// ---------------------------------------------------------------------------

// With every axis in the x-z plane the p wave (Ex, Hy) and the s wave
// (Ey, -Hx) decouple, and each obeys d/dz psi = i D psi with a 2x2 matrix D
// taken straight from Maxwell's equations. The stack's transfer matrix is
// the product of exp(i D d); the outer media are isotropic.
struct Reference {
    cd r[2], t[2];  // Ex (p) or Ey (s) amplitudes per unit incident one
    double T[2];    // transmitted / incident normal Poynting flux
};

using M2 = std::array<cd, 4>;  // row-major
M2 mul2(const M2 &a, const M2 &b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}

M2 wave_matrix(const Layer &l, int pol, double kx, double wmu, double weps) {
    const cd eo = to_cd(l.eps_o), de = to_cd(l.eps_e) - eo;
    const double cx = std::sin(l.theta) * std::sin(l.phi), cz = std::cos(l.theta);
    if (pol == 1) return {0.0, wmu, weps * eo - kx * kx / wmu, 0.0};
    const cd exx = eo + de * cx * cx, exz = de * cx * cz, ezz = eo + de * cz * cz;
    const cd diag = -kx * exz / ezz;
    return {diag, wmu - kx * kx / (weps * ezz), weps * (exx - exz * exz / ezz), diag};
}

// exp(i D d) by Sylvester's formula (distinct eigenvalues).
M2 propagate(const M2 &D, double d) {
    const cd tr = D[0] + D[3], det = D[0] * D[3] - D[1] * D[2];
    const cd root = std::sqrt(tr * tr / 4.0 - det);
    const cd l1 = tr / 2.0 + root, l2 = tr / 2.0 - root;
    const cd I(0, 1), e1 = std::exp(I * l1 * d), e2 = std::exp(I * l2 * d);
    M2 out;
    for (int k = 0; k < 4; ++k) {
        const cd id = (k == 0 || k == 3) ? 1.0 : 0.0;
        out[k] = (e1 * (D[k] - l2 * id) - e2 * (D[k] - l1 * id)) / (l1 - l2);
    }
    return out;
}

Reference in_plane_reference(const std::vector<Layer> &layers, double alpha, double lambda) {
    const double k0 = 2 * kPi / lambda, wmu = k0 * kZ0, weps = k0 / kZ0;
    const double n_in = std::sqrt(layers.front().eps_o.re);
    const double kx = k0 * n_in * std::sin(alpha);
    Reference ref;
    for (int pol = 0; pol < 2; ++pol) {
        // Tangential field vector of a wave with normal component q.
        auto mode = [&](double eps, cd q) {
            return std::array<cd, 2>{1.0, pol == 0 ? weps * eps / q : q / wmu};
        };
        const double e_in = layers.front().eps_o.re, e_out = layers.back().eps_o.re;
        const cd q_in = std::sqrt(cd(k0 * k0 * e_in - kx * kx));
        const cd q_out = std::sqrt(cd(k0 * k0 * e_out - kx * kx, 0.0));
        const auto vp = mode(e_in, q_in), vm = mode(e_in, -q_in), w = mode(e_out, q_out);
        M2 M = {1.0, 0.0, 0.0, 1.0};
        for (size_t j = 1; j + 1 < layers.size(); ++j)
            M = mul2(propagate(wave_matrix(layers[j], pol, kx, wmu, weps), layers[j].thickness), M);
        // M (vp + b vm) = c w.
        const cd Mvp[2] = {M[0] * vp[0] + M[1] * vp[1], M[2] * vp[0] + M[3] * vp[1]};
        const cd Mvm[2] = {M[0] * vm[0] + M[1] * vm[1], M[2] * vm[0] + M[3] * vm[1]};
        const cd det = Mvm[0] * (-w[1]) - (-w[0]) * Mvm[1];
        const cd b = ((-Mvp[0]) * (-w[1]) - (-w[0]) * (-Mvp[1])) / det;
        const cd c = (Mvm[0] * (-Mvp[1]) - (-Mvp[0]) * Mvm[1]) / det;
        ref.r[pol] = b;
        ref.t[pol] = c;
        ref.T[pol] =
            std::norm(c) * std::real(w[0] * std::conj(w[1])) / std::real(vp[0] * std::conj(vp[1]));
    }
    return ref;
}

struct InPlaneCase {
    const char *name;
    std::vector<Layer> layers;
    double lambda;
    std::vector<double> angles;
};

TEST(FourByFourModel, AxesInPlaneOfIncidenceMatchTransferMatrices) {
    const double h = kPi / 2;
    std::vector<double> steep, grazing;
    for (int i = 0; i <= 10; ++i) grazing.push_back((60.0 + 2.0 * i) * kPi / 180.0);
    for (int i = 0; i <= 8; ++i) steep.push_back(0.15 * i);
    const InPlaneCase cases[] = {
        {"tilted absorbing film between dense media, beyond its critical angle",
         {isotropic(9.0), Layer{C(2.25, 0.01), C(2.89, 0.02), 0.9, h, 0.3}, isotropic(9.0)},
         1.0,
         grazing},
        {"lossless tilted film, glass to air",
         {isotropic(2.25), Layer{C(2.3), C(2.7), 0.5, h, 0.41}, isotropic(1.0)},
         0.6328,
         steep},
        {"two films, axes tilted opposite ways, one absorbing",
         {isotropic(1.0), Layer{C(2.2), C(2.9), 1.1, -h, 0.2},
          Layer{C(1.9, 0.05), C(2.4, 0.1), 0.4, h, 0.35}, isotropic(2.25)},
         0.55,
         steep},
        {"axis along the normal",
         {isotropic(1.0), Layer{C(2.25), C(3.1), 0.0, 0.0, 0.6}, isotropic(1.5)},
         0.6328,
         steep},
    };
    for (const InPlaneCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.layers, c.angles, c.lambda);
        const double n_in = std::sqrt(c.layers.front().eps_o.re);
        const double n_out = std::sqrt(c.layers.back().eps_o.re);
        for (size_t a = 0; a < c.angles.size(); ++a) {
            SCOPED_TRACE("angle " + std::to_string(c.angles[a]));
            const Reference ref = in_plane_reference(c.layers, c.angles[a], c.lambda);
            for (int k : {2, 3, 6, 7}) EXPECT_EQ(r.p(a, k), 0.0) << k;
            EXPECT_LT(std::abs(r.amp(a, 1) - ref.r[0]), 1e-11);
            EXPECT_LT(std::abs(r.amp(a, 4) - ref.r[1]), 1e-11);
            const double ca = std::cos(c.angles[a]), sb = n_in * std::sin(c.angles[a]) / n_out;
            if (sb < 1) {
                const double cb = std::sqrt(1 - sb * sb);
                EXPECT_NEAR(r.p(a, 5) * p_norm2(n_in, ca) / p_norm2(n_out, cb), ref.T[0], 1e-11);
                EXPECT_NEAR(r.p(a, 8) * s_norm2(n_in, ca) / s_norm2(n_out, cb), ref.T[1], 1e-11);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Energy conservation of lossless stacks
// ---------------------------------------------------------------------------

// Lossless films in arbitrary orientations between isotropic media. The
// raw outputs miss 1 by at most the largest relative excess of a squared
// mode norm over its electric part (max N^2 - 1, from about 1e-5 at
// moderate angles up to 1e-3 and more near grazing incidence); converted
// to unit tangential electric fields they balance to 1e-10 (the largest
// deviation seen over thousands of random stacks was below 1e-11).
TEST(FourByFourModel, LosslessStacksConserveEnergy) {
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int checked = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 2 + trial % 5;
        const double n_in = 1 + 1.5 * u(gen), n_out = 1 + 1.5 * u(gen);
        std::vector<Layer> layers = {isotropic(n_in * n_in)};
        for (int j = 1; j < n - 1; ++j)
            layers.push_back(Layer{C(1 + 3 * u(gen)), C(1 + 3 * u(gen)), kPi * u(gen),
                                   2 * kPi * u(gen), 2 * u(gen)});
        layers.push_back(isotropic(n_out * n_out));
        const double alpha = 1.55 * u(gen);
        const Result r = run(layers, {alpha}, 0.6328, 2 * kPi * u(gen));
        const double ca = std::cos(alpha), sb = n_in * std::sin(alpha) / n_out;
        double excess = std::max(p_norm2(n_in, ca), s_norm2(n_in, ca)) - 1;
        if (sb < 1) {
            const double cb = std::sqrt(1 - sb * sb);
            excess = std::max({excess, p_norm2(n_out, cb) - 1, s_norm2(n_out, cb) - 1});
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        for (int pol = 0; pol < 2; ++pol) {
            const double raw = r.p(0, 1 + 2 * pol) + r.p(0, 2 + 2 * pol) + r.p(0, 5 + 2 * pol) +
                               r.p(0, 6 + 2 * pol);
            EXPECT_LE(std::abs(raw - 1), excess + 1e-12) << pol;
            EXPECT_NEAR(energy_balance(r, 0, pol, n_in, n_out, alpha), 1.0, 1e-10) << pol;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 300);
}

// ---------------------------------------------------------------------------
// Thick absorbing layer, length unit, symmetries
// ---------------------------------------------------------------------------

TEST(FourByFourModel, ThickAbsorbingLayerReflectsLikeAHalfSpace) {
    // Its + roots decay towards +z, as an exit medium requires.
    const Layer film{C(2.0, 0.2), C(2.5, 0.3), 0.6, 0.8, 0.0};
    const std::vector<double> angles = {0.0, 0.4, 0.9, 1.3};
    const Result half = run({isotropic(2.25), film}, angles, 0.6328);
    double previous = 1.0;
    for (double d : {1.0, 5.0, 30.0}) {
        Layer thick = film;
        thick.thickness = d;
        const Result r = run({isotropic(2.25), thick, isotropic(1.0)}, angles, 0.6328);
        double diff = 0.0;
        for (size_t a = 0; a < angles.size(); ++a)
            for (int k = 1; k <= 4; ++k)
                diff = std::max(diff, std::abs(r.amp(a, k) - half.amp(a, k)));
        EXPECT_LT(diff, previous) << d;
        previous = diff;
    }
    EXPECT_LT(previous, 1e-12);
}

std::vector<Layer> general_stack() {
    return {isotropic(1.0), Layer{C(2.3, 0.02), C(2.8, 0.01), 0.7, 0.4, 0.35},
            Layer{C(1.9), C(2.6), 1.2, 2.1, 0.2}, isotropic(2.25)};
}

const std::vector<double> kSomeAngles = {0.0, 0.3, 0.7, 1.1, 1.45};

double max_difference(const Result &a, const Result &b) {
    double d = 0.0;
    for (size_t i = 0; i < a.power.size(); ++i) {
        d = std::max(d, std::abs(a.power[i] - b.power[i]));
        d = std::max(d, std::abs(to_cd(a.amplitude[i]) - to_cd(b.amplitude[i])));
    }
    return d;
}

TEST(FourByFourModel, ChoiceOfLengthUnitChangesNothingBeyondRounding) {
    const Result um = run(general_stack(), kSomeAngles, 0.6328);
    for (double scale : {1e-6, 1e3, 1e-3}) {
        const Result other = run(general_stack(), kSomeAngles, 0.6328, 0.3, scale);
        const Result um_psi = run(general_stack(), kSomeAngles, 0.6328, 0.3);
        EXPECT_LT(max_difference(um_psi, other), 1e-12) << scale;
    }
    EXPECT_GT(max_difference(um, run(general_stack(), kSomeAngles, 0.6329)), 1e-6);
}

TEST(FourByFourModel, SymmetriesOfTheStack) {
    const std::vector<Layer> base = general_stack();
    const Result r0 = run(base, kSomeAngles, 0.6328);

    // The axes c and -c are the same medium: (theta, phi) -> (pi - theta, phi + pi).
    std::vector<Layer> flipped = base;
    for (Layer &l : flipped) {
        l.theta = kPi - l.theta;
        l.phi += kPi;
    }
    EXPECT_LT(max_difference(r0, run(flipped, kSomeAngles, 0.6328)), 1e-12);

    // Rotating the sample (psi) or every axis by the same azimuth.
    std::vector<Layer> turned = base;
    for (Layer &l : turned) l.phi += 0.9;
    EXPECT_LT(max_difference(run(base, kSomeAngles, 0.6328, 0.9), run(turned, kSomeAngles, 0.6328)),
              1e-12);

    // Mirror image in the plane of incidence (y -> -y, phi -> pi - phi): p
    // fields keep their sign, s fields change it.
    std::vector<Layer> mirrored = base;
    for (Layer &l : mirrored) l.phi = kPi - l.phi;
    const Result rm = run(mirrored, kSomeAngles, 0.6328);
    for (size_t a = 0; a < kSomeAngles.size(); ++a)
        for (int k = 1; k <= 8; ++k) {
            const double sign = (k == 2 || k == 3 || k == 6 || k == 7) ? -1.0 : 1.0;
            EXPECT_NEAR(rm.p(a, k), r0.p(a, k), 1e-12) << a << " " << k;
            EXPECT_LT(std::abs(rm.amp(a, k) - sign * r0.amp(a, k)), 1e-12) << a << " " << k;
        }
    // The stack does couple the polarisations, so the sign test has teeth.
    EXPECT_GT(r0.p(2, 2), 1e-4);
}

// ---------------------------------------------------------------------------
// Mode order of tilted absorbing layers beyond their critical angle
// ---------------------------------------------------------------------------

TEST(FourByFourModel, TiltedAbsorbingLayerBeyondCriticalAngleStaysFinite) {
    const Layer film{C(2.25, 0.01), C(2.89, 0.02), 0.9, kPi / 2, 0.3};
    std::vector<double> angles;
    for (int i = 0; i <= 10; ++i) angles.push_back((60.0 + 2.0 * i) * kPi / 180.0);
    const Result r = run({isotropic(9.0), film, isotropic(9.0)}, angles, 1.0);
    int corrected = 0;
    for (size_t a = 0; a < angles.size(); ++a) {
        SCOPED_TRACE("angle " + std::to_string(angles[a]));
        for (int k = 1; k <= 8; ++k) EXPECT_TRUE(std::isfinite(r.p(a, k))) << k;
        EXPECT_GE(r.p(a, 1), 0.994);
        EXPECT_LE(r.p(a, 1), 0.999);
        // The eigenvalue ordering as such would carry a wave growing towards
        // +z forward; the recursion's order carries only decaying ones.
        const auto layer = calvera::four_by_four::prepare_layer(film.eps_o, film.eps_e, film.phi,
                                                                film.theta, 0.0, 1.0);
        const auto w = calvera::four_by_four::wave_constants(1.0);
        Complex q[4];
        Mat4 field;
        calvera::four_by_four::layer_modes(
            calvera::four_by_four::mode_constants(layer, w.omega_eps0), 3.0 * std::sin(angles[a]),
            w.k0, w.omega_mu0, q, field);
        int32_t raw[4], order[4];
        calvera::four_by_four::inner_mode_order_uncorrected(q, raw);
        calvera::four_by_four::inner_mode_order(q, order);
        EXPECT_GT(q[order[0] - 1].im, 0.0);
        EXPECT_GT(q[order[1] - 1].im, 0.0);
        if (q[raw[1] - 1].im < 0.0) ++corrected;
    }
    EXPECT_EQ(corrected, 6);
}

TEST(FourByFourModel, OrdinaryLayersKeepTheKernelsOrder) {
    // Propagating lossy or lossless layers, and lossless evanescent ones, in
    // many orientations: the correction never acts.
    const Complex eps[][2] = {{C(2.25), C(2.89)},
                              {C(2.25, 0.01), C(2.89, 0.02)},
                              {C(2.6, 0.3), C(2.1, 0.05)},
                              {C(1.2), C(1.7)},
                              {C(3.0, 0.5), C(4.0, 0.9)}};
    const auto w = calvera::four_by_four::wave_constants(0.6328);
    int cases = 0;
    for (const auto &e : eps)
        for (double theta : {0.0, 0.3, 0.9, 1.4, kPi / 2})
            for (double phi : {0.0, 0.5, 1.2, kPi / 2, 2.5})
                for (double xi : {0.0, 0.4, 0.8, 1.0, 1.3}) {
                    const bool lossless = e[0].im == 0.0 && e[1].im == 0.0;
                    if (!lossless && xi * xi >= std::min(e[0].re, e[1].re)) continue;
                    const auto layer =
                        calvera::four_by_four::prepare_layer(e[0], e[1], phi, theta, 0.0, 1.0);
                    Complex q[4];
                    Mat4 field;
                    calvera::four_by_four::layer_modes(
                        calvera::four_by_four::mode_constants(layer, w.omega_eps0), xi, w.k0,
                        w.omega_mu0, q, field);
                    int32_t raw[4], order[4];
                    calvera::four_by_four::inner_mode_order_uncorrected(q, raw);
                    calvera::four_by_four::inner_mode_order(q, order);
                    for (int k = 0; k < 4; ++k)
                        EXPECT_EQ(order[k], raw[k]) << theta << " " << phi << " " << xi;
                    ++cases;
                }
    EXPECT_GT(cases, 400);
}

}  // namespace
