// Tensor stacks with incoherent layers (calvera_solve_tensor_incoherent):
// uniaxial stacks written as tensors against the uniaxial incoherent solver,
// a thick absorbing biaxial plate at normal incidence against the incoherent
// sums of its multiple reflections, energy balance of lossless stacks with
// biaxial and gyrotropic layers, the coherent limit, the stack check, the
// failure rule and the same bits for every thread count.
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "public_stack.h"
#include "test_support.h"

namespace {

using namespace calvera_test;
using cplx = std::complex<double>;

const double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A tensor stack that owns its arrays; flag 0 marks an incoherent layer.
struct TensorStack {
    std::vector<calvera_complex> eps;
    std::vector<double> thickness;
    std::vector<int32_t> coherent;
    void add(const calvera_complex e[9], double d, bool is_coherent = true) {
        eps.insert(eps.end(), e, e + 9);
        thickness.push_back(d);
        coherent.push_back(is_coherent ? 1 : 0);
    }
    void add_principal(cplx e1, cplx e2, cplx e3, double phi, double theta, double psi, double d,
                       bool is_coherent = true) {
        const calvera_complex p[3] = {
            {e1.real(), e1.imag()}, {e2.real(), e2.imag()}, {e3.real(), e3.imag()}};
        const double euler[3] = {phi, theta, psi};
        calvera_complex e[9];
        EXPECT_EQ(calvera_tensor_of_principal(p, euler, e), CALVERA_OK);
        add(e, d, is_coherent);
    }
    void add_isotropic(cplx e, double d = 0.0, bool is_coherent = true) {
        add_principal(e, e, e, 0.0, 0.0, 0.0, d, is_coherent);
    }
    calvera_tensor_stack view() const {
        return calvera_tensor_stack{static_cast<int32_t>(thickness.size()), 1, eps.data(),
                                    thickness.data(), coherent.data()};
    }
};

struct Result {
    std::vector<double> mueller, normalised, power;
    std::vector<int32_t> status;
    int32_t code = -1;
};

Result solve(const calvera_tensor_stack &s, const std::vector<double> &wavelengths,
             const std::vector<double> &angles, const std::vector<double> &azimuths,
             int32_t threads = 1) {
    const size_t n = wavelengths.size() * angles.size();
    Result r;
    r.mueller = doubles(32 * n);
    r.normalised = doubles(32 * n);
    r.power = doubles(4 * n);
    r.status = statuses(n);
    r.code = calvera_solve_tensor_incoherent(
        &s, static_cast<int32_t>(wavelengths.size()), wavelengths.data(),
        static_cast<int32_t>(angles.size()), angles.data(), azimuths.data(), r.mueller.data(),
        r.normalised.data(), r.power.data(), r.status.data(), threads);
    return r;
}

// One layer of a uniaxial stack, the same layer as a tensor.
struct Uniaxial {
    cplx eo, ee;
    double theta, phi, d;
    bool coherent;
};

// Both forms of a stack of uniaxial layers.
void build(const std::vector<Uniaxial> &layers, PublicStack &uniaxial, TensorStack &tensor) {
    std::vector<PublicLayer> pl;
    for (const Uniaxial &l : layers) {
        pl.push_back(
            {C(l.eo.real(), l.eo.imag()), C(l.ee.real(), l.ee.imag()), l.theta, l.phi, l.d});
        tensor.add_principal(l.eo, l.eo, l.ee, l.phi, l.theta, 0.0, l.d, l.coherent);
    }
    uniaxial = PublicStack(pl);
    for (const Uniaxial &l : layers) uniaxial.coherent.push_back(l.coherent ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Uniaxial stacks as tensors against the uniaxial incoherent solver
// ---------------------------------------------------------------------------

TEST(TensorIncoherent, UniaxialStacksMatchTheUniaxialIncoherentSolver) {
    const cplx air(1.0), glass(2.25);
    struct Case {
        const char *name;
        std::vector<Uniaxial> layers;
    };
    const std::vector<Case> cases = {
        {"film on an incoherent glass substrate",
         {{air, air, 0, 0, 0, true},
          {cplx(2.3, 0.002), cplx(2.6, 0.004), 0.6, 0.3, 0.21, true},
          {glass, glass, 0, 0, 1000.0, false},
          {air, air, 0, 0, 0, true}}},
        {"absorbing incoherent substrate, films on both faces",
         {{air, air, 0, 0, 0, true},
          {cplx(2.1, 0.0), cplx(2.9, 0.0), 1.1, -0.4, 0.35, true},
          {cplx(2.4, 1e-4), cplx(2.4, 1e-4), 0, 0, 800.0, false},
          {cplx(1.9, 0.01), cplx(2.2, 0.02), 0.3, 0.9, 0.12, true},
          {cplx(1.7, 0.05), cplx(1.7, 0.05), 0, 0, 0, true}}},
        {"incoherent tilted uniaxial plate between films",
         {{cplx(1.2), cplx(1.2), 0, 0, 0, true},
          {cplx(2.0, 0.001), cplx(2.0, 0.001), 0, 0, 0.4, true},
          {cplx(2.2, 2e-5), cplx(2.5, 3e-5), 0.8, 0.5, 500.0, false},
          {cplx(2.7, 0.0), cplx(2.3, 0.0), 0.2, 2.0, 0.3, true},
          {glass, glass, 0, 0, 0, true}}},
        {"two incoherent layers, one uniaxial, with an interface between them",
         {{air, air, 0, 0, 0, true},
          {cplx(2.2, 0.0), cplx(2.4, 0.0), 0.5, 0.2, 300.0, false},
          {glass, glass, 0, 0, 700.0, false},
          {cplx(2.1, 0.003), cplx(2.8, 0.001), 1.3, -1.0, 0.25, true},
          {air, air, 0, 0, 0, true}}},
    };
    const std::vector<double> wavelengths = {0.45, 0.63};
    const std::vector<double> angles = {0.0, 0.35, 0.9, 1.3};
    const std::vector<double> azimuths = {0.0, 0.7, -2.1, 1.4};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PublicStack uniaxial({isotropic(C(1.0))});
        TensorStack tensor;
        build(c.layers, uniaxial, tensor);
        const calvera_stack u = uniaxial.view();
        const size_t n = wavelengths.size() * angles.size();
        std::vector<double> expected(32 * n), expected_power(4 * n);
        std::vector<int32_t> expected_status(n);
        ASSERT_EQ(calvera_solve_incoherent(&u, 2, wavelengths.data(), 4, angles.data(),
                                           azimuths.data(), expected.data(), nullptr,
                                           expected_power.data(), expected_status.data(), 1),
                  CALVERA_OK);
        const Result got = solve(tensor.view(), wavelengths, angles, azimuths);
        ASSERT_EQ(got.code, CALVERA_OK);
        // The coherences (Stokes components 2 and 3) of light that crossed a
        // thick isotropic layer carry exp(i (q_p - q_s) k0 d), where the
        // uniaxial solver's two normal wave numbers differ by rounding
        // (the tensor solver's are the same number): a phase of some 1e-16
        // k0 d, 1e-12 at k0 d = 1e4.
        for (size_t k = 0; k < 32 * n; ++k) {
            const size_t row = k % 4, col = (k % 16) / 4;
            const double k0d = 2.0 * kPi / wavelengths[k / 32 / 4] * 1000.0;
            const double tol = row >= 2 || col >= 2 ? 1e-12 + 4e-16 * k0d : 1e-12;
            EXPECT_NEAR(got.mueller[k], expected[k], tol)
                << "entry " << k / 32 << " value " << k % 32;
        }
        for (size_t k = 0; k < 4 * n; ++k) EXPECT_NEAR(got.power[k], expected_power[k], 1e-12) << k;
    }
}

// ---------------------------------------------------------------------------
// A thick biaxial plate at normal incidence against its closed form
// ---------------------------------------------------------------------------

// Power reflected and transmitted by a thick plate of complex index n in
// air at normal incidence, the multiple reflections added by intensity:
// R1 = |(n - 1) / (n + 1)|^2 at either face, a = exp(-2 k0 Im(n) d) for one
// pass, R = R1 + (1 - R1)^2 R1 a^2 / (1 - R1^2 a^2) and
// T = (1 - R1)^2 a / (1 - R1^2 a^2).
void plate(cplx n, double k0d, double &R, double &T) {
    const double r1 = std::norm((n - 1.0) / (n + 1.0));
    const double a = std::exp(-2.0 * k0d * n.imag());
    const double loop = 1.0 - r1 * r1 * a * a;
    R = r1 + (1.0 - r1) * (1.0 - r1) * r1 * a * a / loop;
    T = (1.0 - r1) * (1.0 - r1) * a / loop;
}

TEST(TensorIncoherent, ThickBiaxialPlateAtNormalIncidenceAddsTheIntensitiesOfItsTwoWaves) {
    // Principal axes 1 and 2 in the plane of the plate, turned by phi about
    // the normal; the third along the normal (not seen at normal incidence).
    const cplx e1(2.25, 2e-5), e2(2.89, 5e-5), e3(2.6, 0.0);
    const double d = 1000.0, wavelength = 0.6, k0d = 2.0 * kPi / wavelength * d;
    double Rx, Tx, Ry, Ty;
    plate(std::sqrt(e1), k0d, Rx, Tx);
    plate(std::sqrt(e2), k0d, Ry, Ty);
    for (const double phi : {0.0, 0.5, -1.2}) {
        SCOPED_TRACE(phi);
        TensorStack s;
        s.add_isotropic(1.0);
        s.add_principal(e1, e2, e3, phi, 0.0, 0.0, d, false);
        s.add_isotropic(1.0);
        const Result got = solve(s.view(), {wavelength}, {0.0}, {0.0});
        ASSERT_EQ(got.code, CALVERA_OK);
        // p light is polarised along x: cos^2 phi of its power on axis 1.
        const double c2 = std::cos(phi) * std::cos(phi), s2 = 1.0 - c2;
        // The attenuation exp(-2 Im(q) k0 d) turns the eigen-solver's
        // rounding of q (a few 1e-15) into a relative 2 k0 d times that
        // (k0 d = 1e4 here, some 5e-11).
        const double tol = 1e-12 + 5e-15 * k0d;
        EXPECT_NEAR(got.power[0], c2 * Rx + s2 * Ry, tol);
        EXPECT_NEAR(got.power[1], s2 * Rx + c2 * Ry, tol);
        EXPECT_NEAR(got.power[2], c2 * Tx + s2 * Ty, tol);
        EXPECT_NEAR(got.power[3], s2 * Tx + c2 * Ty, tol);
        // Light that crossed the plate has lost the coherence of the two
        // waves: the transmission Mueller matrix has no circular part.
        const double *T = &got.mueller[16];
        EXPECT_NEAR(T[15], 0.0, 1e-15);
        EXPECT_NEAR(T[4 * 2 + 3], 0.0, 1e-15);
        EXPECT_NEAR(T[4 * 3 + 2], 0.0, 1e-15);
        if (phi == 0.0) {
            EXPECT_NEAR(T[10], 0.0, 1e-15);
            // Reflection keeps the coherence of the front face's share.
            EXPECT_GT(std::fabs(got.mueller[10]), 0.01);
        }
    }
}

// Along the optic axis of a uniaxial plate (its axis along the normal, at
// normal incidence) the two waves share q: the plate passes them with their
// coherence, as an isotropic one of index n_o, and transmits circular light
// as circular light; with the axis tilted it does not.
TEST(TensorIncoherent, PlateKeepsTheCoherenceOfWavesThatShareTheirWaveNumber) {
    const double d = 800.0, wavelength = 0.6, k0d = 2.0 * kPi / wavelength * d;
    const cplx eo(2.25, 1e-5), ee(2.6, 2e-5);
    double Ro, To;
    plate(std::sqrt(eo), k0d, Ro, To);
    for (const double theta : {0.0, 0.5}) {
        SCOPED_TRACE(theta);
        TensorStack s;
        s.add_isotropic(1.0);
        s.add_principal(eo, eo, ee, 0.3, theta, 0.0, d, false);
        s.add_isotropic(1.0);
        const Result got = solve(s.view(), {wavelength}, {0.0}, {0.0});
        ASSERT_EQ(got.code, CALVERA_OK);
        const double *T = &got.mueller[16];
        if (theta == 0.0) {
            EXPECT_NEAR(T[0], To, 1e-12 + 5e-15 * k0d);
            EXPECT_NEAR(T[15], To, 1e-12 + 5e-15 * k0d);  // m44: circular stays circular
        } else {
            EXPECT_NEAR(T[15], 0.0, 1e-15);
        }
    }
}

// ---------------------------------------------------------------------------
// Energy, and the coherent limit
// ---------------------------------------------------------------------------

// Lossless stacks with biaxial and gyrotropic films and incoherent layers of
// every kind: for any incident polarisation the reflected and transmitted
// powers add up to the incident one (the first rows of the two power
// Mueller matrices add up to (1, 0, 0, 0)).
TEST(TensorIncoherent, LosslessStacksConserveEnergyForEveryPolarisation) {
    std::mt19937_64 engine(20270103);
    auto draw = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(engine);
    };
    for (int trial = 0; trial < 12; ++trial) {
        TensorStack s;
        s.add_isotropic(draw(1.0, 2.2));
        const int layers = 2 + trial % 4;
        for (int j = 0; j < layers; ++j) {
            const bool thick = j % 2 == (trial % 2);
            const double d = thick ? draw(200.0, 900.0) : draw(0.05, 0.5);
            if (trial % 3 == 2 && !thick) {
                // A gyrotropic film (Hermitian tensor: lossless).
                const double e = draw(2.0, 3.0), g = draw(-0.3, 0.3);
                calvera_complex t[9] = {};
                t[0] = t[4] = t[8] = calvera_complex{e, 0.0};
                t[3] = calvera_complex{0.0, g};
                t[1] = calvera_complex{0.0, -g};
                s.add(t, d);
            } else if (thick && j % 3 == 0) {
                s.add_isotropic(draw(1.5, 3.0), d, false);
            } else {
                s.add_principal(draw(1.8, 3.2), draw(1.8, 3.2), draw(1.8, 3.2), draw(-kPi, kPi),
                                draw(0.0, kPi), draw(-kPi, kPi), d, !thick);
            }
        }
        s.add_isotropic(draw(1.0, 2.5));
        const std::vector<double> angles = {0.0, 0.3, 0.7}, azimuths = {0.4, -1.1, 2.5};
        const Result got = solve(s.view(), {0.55, 0.8}, angles, azimuths);
        SCOPED_TRACE(trial);
        ASSERT_EQ(got.code, CALVERA_OK);
        for (size_t k = 0; k < got.status.size(); ++k) {
            const double *R = &got.mueller[32 * k], *T = R + 16;
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(R[4 * col] + T[4 * col], col == 0 ? 1.0 : 0.0, 1e-12)
                    << "entry " << k << " column " << col;
            EXPECT_NEAR(got.power[4 * k] + got.power[4 * k + 2], 1.0, 1e-12);
            EXPECT_NEAR(got.power[4 * k + 1] + got.power[4 * k + 3], 1.0, 1e-12);
        }
    }
}

// Without incoherent layers the result is the coherent solution's power
// Mueller matrices: the powers of p and s light, the Mueller matrix of the
// reflection Jones matrix and the power Mueller matrix of the transmission
// Jones matrix (the flux ratio of the two transparent outer media).
TEST(TensorIncoherent, CoherentStackGivesTheCoherentSolution) {
    TensorStack s;
    s.add_isotropic(1.3);
    s.add_principal(cplx(2.2, 0.01), cplx(2.7, 0.02), 3.1, 0.4, 0.9, -0.3, 0.37);
    s.add_principal(2.0, 2.5, cplx(2.3, 0.05), -1.0, 0.2, 1.7, 0.21);
    s.add_isotropic(2.1);
    const std::vector<double> angles = {0.1, 0.8}, azimuths = {0.3, -2.0};
    const Result got = solve(s.view(), {0.5}, angles, azimuths);
    ASSERT_EQ(got.code, CALVERA_OK);
    const calvera_tensor_stack v = s.view();
    std::vector<calvera_complex> r(8), t(8);
    std::vector<double> R(8), T(8);
    std::vector<int32_t> status(2);
    const double wavelength = 0.5;
    ASSERT_EQ(calvera_solve_tensor_4x4(&v, 1, &wavelength, 2, angles.data(), azimuths.data(),
                                       r.data(), t.data(), R.data(), T.data(), status.data(), 1),
              CALVERA_OK);
    std::vector<double> m(32), mt(32);
    std::vector<int32_t> st(2);
    ASSERT_EQ(calvera_mueller_of_jones(2, r.data(), 0, m.data(), st.data()), CALVERA_OK);
    ASSERT_EQ(calvera_mueller_of_transmission(2, t.data(), T.data(), mt.data(), st.data()),
              CALVERA_OK);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(got.power[4 * k], R[4 * k] + R[4 * k + 1], 1e-13);
        EXPECT_NEAR(got.power[4 * k + 1], R[4 * k + 2] + R[4 * k + 3], 1e-13);
        EXPECT_NEAR(got.power[4 * k + 2], T[4 * k] + T[4 * k + 1], 1e-13);
        EXPECT_NEAR(got.power[4 * k + 3], T[4 * k + 2] + T[4 * k + 3], 1e-13);
        for (int q = 0; q < 16; ++q) {
            EXPECT_NEAR(got.mueller[32 * k + q], m[16 * k + q], 1e-13) << q;
            EXPECT_NEAR(got.mueller[32 * k + 16 + q], mt[16 * k + q], 1e-13) << q;
        }
        // The normalised matrices are the matrices divided by m11.
        for (int q = 0; q < 32; ++q)
            EXPECT_NEAR(got.normalised[32 * k + q],
                        got.mueller[32 * k + q] / got.mueller[32 * k + (q < 16 ? 0 : 16)], 1e-14);
    }
}

// ---------------------------------------------------------------------------
// Checks, failure rule, threads
// ---------------------------------------------------------------------------

TEST(TensorIncoherent, StackCheckAndFailureRule) {
    TensorStack s;
    s.add_isotropic(1.0);
    s.add_principal(2.2, 2.4, 2.6, 0.3, 0.4, 0.5, 500.0, false);
    s.add_isotropic(2.25);
    // The coherent solver still refuses incoherent flags; this one takes them.
    calvera_tensor_stack v = s.view();
    int32_t layer = -2;
    const char *argument = nullptr;
    EXPECT_EQ(calvera_tensor_stack_check(&v, 1, &layer, &argument, nullptr), CALVERA_BAD_STACK);
    EXPECT_EQ(layer, 1);
    EXPECT_STREQ(argument, "coherent");
    EXPECT_EQ(solve(v, {0.5}, {0.2}, {0.0}).code, CALVERA_OK);

    // A flag that is neither 0 nor 1, a gain medium: the whole call refused.
    s.coherent[1] = 2;
    Result bad = solve(s.view(), {0.5}, {0.2, 0.3}, {0.0, 0.0});
    EXPECT_EQ(bad.code, CALVERA_BAD_STACK);
    s.coherent[1] = 0;
    s.eps[9].im = -0.1;
    Result gain = solve(s.view(), {0.5}, {0.2, 0.3}, {0.0, 0.0});
    EXPECT_EQ(gain.code, CALVERA_BAD_STACK);
    for (const Result *r : {&bad, &gain}) {
        for (int32_t st : r->status) EXPECT_EQ(st, CALVERA_BAD_STACK);
        for (double x : r->mueller) EXPECT_TRUE(written_nan(x));
        for (double x : r->normalised) EXPECT_TRUE(written_nan(x));
        for (double x : r->power) EXPECT_TRUE(written_nan(x));
    }
    s.eps[9].im = 0.0;

    // An entry outside its domain gets NaN outputs and its status; its
    // neighbours are computed.
    const Result one = solve(s.view(), {0.5, -1.0}, {0.2, kNaN}, {0.0, 0.0});
    EXPECT_EQ(one.status[0], CALVERA_OK);
    EXPECT_NE(one.status[1], CALVERA_OK);
    EXPECT_NE(one.status[2], CALVERA_OK);
    EXPECT_NE(one.status[3], CALVERA_OK);
    EXPECT_EQ(one.code, std::max({one.status[1], one.status[2], one.status[3]}));
    for (int q = 0; q < 32; ++q) {
        EXPECT_FALSE(std::isnan(one.mueller[q]));
        for (int k = 1; k < 4; ++k) EXPECT_TRUE(written_nan(one.mueller[32 * k + q]));
    }
    // Bad arguments.
    std::vector<int32_t> status(1);
    const double w = 0.5, a = 0.0;
    EXPECT_EQ(calvera_solve_tensor_incoherent(&v, 1, &w, 1, &a, nullptr, nullptr, nullptr, nullptr,
                                              status.data(), 1),
              CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_solve_tensor_incoherent(nullptr, 1, &w, 1, &a, &a, nullptr, nullptr, nullptr,
                                              status.data(), 1),
              CALVERA_BAD_STACK);
}

TEST(TensorIncoherent, SameBitsForEveryThreadCountAndPerWavelengthSets) {
    TensorStack s;
    s.add_isotropic(1.0);
    s.add_principal(cplx(2.2, 0.01), 2.5, 2.9, 0.3, 0.7, 0.1, 0.3);
    s.add_principal(cplx(2.3, 1e-5), 2.6, 2.4, 1.3, 0.2, -0.6, 600.0, false);
    s.add_isotropic(2.25);
    std::vector<double> wavelengths, angles, azimuths;
    for (int w = 0; w < 5; ++w) wavelengths.push_back(0.4 + 0.07 * w);
    for (int p = 0; p < 37; ++p) {
        angles.push_back(0.03 * p);
        azimuths.push_back(0.17 * p);
    }
    // One permittivity set per wavelength, each the first scaled.
    TensorStack sets = s;
    sets.eps.clear();
    for (int w = 0; w < 5; ++w)
        for (const calvera_complex &e : s.eps)
            sets.eps.push_back(calvera_complex{e.re * (1.0 + 0.01 * w), e.im * (1.0 + 0.01 * w)});
    calvera_tensor_stack v = sets.view();
    v.n_sets = 5;
    const Result one = solve(v, wavelengths, angles, azimuths, 1);
    ASSERT_EQ(one.code, CALVERA_OK);
    for (int threads : {2, 3, 8, 0}) {
        const Result many = solve(v, wavelengths, angles, azimuths, threads);
        EXPECT_TRUE(same_values(one.mueller, many.mueller)) << threads;
        EXPECT_TRUE(same_values(one.normalised, many.normalised)) << threads;
        EXPECT_TRUE(same_values(one.power, many.power)) << threads;
    }
    // Set 3 is the one its wavelength uses: a one-set stack of it alone
    // gives that row.
    TensorStack third = s;
    third.eps.assign(sets.eps.begin() + 3 * 36, sets.eps.begin() + 4 * 36);
    const Result row = solve(third.view(), {wavelengths[3]}, angles, azimuths, 1);
    ASSERT_EQ(row.code, CALVERA_OK);
    for (size_t q = 0; q < row.mueller.size(); ++q)
        EXPECT_EQ(row.mueller[q], one.mueller[3 * 37 * 32 + q]) << q;
}

}  // namespace
