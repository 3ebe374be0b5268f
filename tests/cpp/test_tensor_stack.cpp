// Stacks of general layers (include/calvera/tensor.h): the tensor solver
// against the uniaxial closed-form solver on uniaxial layers written as
// tensors, against the independent reference solver on biaxial and
// absorbing layers, against closed forms (Airy's sums for a biaxial plate
// at normal incidence, the circular eigenwaves of a Faraday slab), energy
// conservation and reciprocity, nearly degenerate layers, the stack check
// and the failure rule, and the same bits for every thread count and split.
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "four_by_four/general_modes.h"
#include "public_stack.h"
#include "reference_optics.h"
#include "test_support.h"

namespace {

using namespace calvera_test;
using cplx = std::complex<double>;
namespace ref = calvera_test::reference;

const double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A tensor layer: 9 values column by column, thickness.
struct TensorLayer {
    std::vector<calvera_complex> eps;
    double thickness;
};

TensorLayer scalar_layer(cplx e, double thickness = 0.0) {
    std::vector<calvera_complex> v(9, calvera_complex{0.0, 0.0});
    v[0] = v[4] = v[8] = calvera_complex{e.real(), e.imag()};
    return {v, thickness};
}

TensorLayer principal_layer(cplx e1, cplx e2, cplx e3, double phi, double theta, double psi,
                            double thickness) {
    const calvera_complex p[3] = {
        {e1.real(), e1.imag()}, {e2.real(), e2.imag()}, {e3.real(), e3.imag()}};
    const double euler[3] = {phi, theta, psi};
    std::vector<calvera_complex> v(9);
    EXPECT_EQ(calvera_tensor_of_principal(p, euler, v.data()), CALVERA_OK);
    return {v, thickness};
}

// A gyrotropic layer: eps on the diagonal, eps_xy = i g, eps_yx = -i g.
TensorLayer faraday_layer(cplx e, cplx g, double thickness) {
    TensorLayer l = scalar_layer(e, thickness);
    const cplx xy = cplx(0.0, 1.0) * g;
    l.eps[3] = calvera_complex{xy.real(), xy.imag()};    // (0, 1)
    l.eps[1] = calvera_complex{-xy.real(), -xy.imag()};  // (1, 0)
    return l;
}

struct TensorStack {
    explicit TensorStack(const std::vector<TensorLayer> &layers) {
        for (const TensorLayer &l : layers) {
            eps.insert(eps.end(), l.eps.begin(), l.eps.end());
            thickness.push_back(l.thickness);
        }
    }
    calvera_tensor_stack view() const {
        return calvera_tensor_stack{static_cast<int32_t>(thickness.size()), 1, eps.data(),
                                    thickness.data(), nullptr};
    }
    std::vector<calvera_complex> eps;
    std::vector<double> thickness;
};

struct Outputs {
    std::vector<calvera_complex> r, t;
    std::vector<double> R, T;
    std::vector<int32_t> status;
    int32_t code = -1;
};

Outputs solve_tensor(const calvera_tensor_stack &s, const std::vector<double> &wavelengths,
                     const std::vector<double> &angles, const std::vector<double> &azimuths,
                     int32_t threads = 1) {
    const size_t n = wavelengths.size() * angles.size();
    Outputs o;
    o.r.resize(4 * n);
    o.t.resize(4 * n);
    o.R.resize(4 * n);
    o.T.resize(4 * n);
    o.status.resize(n);
    o.code = calvera_solve_tensor_4x4(&s, static_cast<int32_t>(wavelengths.size()),
                                      wavelengths.data(), static_cast<int32_t>(angles.size()),
                                      angles.data(), azimuths.data(), o.r.data(), o.t.data(),
                                      o.R.data(), o.T.data(), o.status.data(), threads);
    return o;
}

cplx as_cplx(calvera_complex z) { return cplx(z.re, z.im); }

double distance(calvera_complex a, calvera_complex b) { return std::abs(as_cplx(a) - as_cplx(b)); }

// Uniform numbers from a fixed seed.
struct Draw {
    std::mt19937_64 engine{20270103};
    double operator()(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(engine);
    }
};

// ---------------------------------------------------------------------------
// The tensor of principal values and Euler angles
// ---------------------------------------------------------------------------

TEST(TensorOfPrincipal, ThirdAxisIsTheUniaxialOpticAxisAndEqualValuesAreIsotropic) {
    const double phi = 0.7, theta = 1.1, psi = -2.3;
    const TensorLayer l = principal_layer(cplx(2.0, 0.1), 3.0, cplx(5.0, 0.2), phi, theta, psi, 0);
    // eps c = eps3 c for c = (sin t sin f, -sin t cos f, cos t); the other
    // two principal values belong to the plane across c.
    const double c[3] = {std::sin(theta) * std::sin(phi), -std::sin(theta) * std::cos(phi),
                         std::cos(theta)};
    for (int i = 0; i < 3; ++i) {
        cplx sum = 0.0;
        for (int j = 0; j < 3; ++j) sum += as_cplx(l.eps[3 * j + i]) * c[j];
        EXPECT_LT(std::abs(sum - cplx(5.0, 0.2) * c[i]), 1e-14);
    }
    cplx trace = 0.0;
    for (int i = 0; i < 3; ++i) trace += as_cplx(l.eps[4 * i]);
    EXPECT_LT(std::abs(trace - cplx(10.0, 0.3)), 1e-14);
    // Symmetric, as a reciprocal medium's tensor is.
    EXPECT_LT(distance(l.eps[1], l.eps[3]), 1e-15);

    const TensorLayer iso =
        principal_layer(cplx(2.5, 0.3), cplx(2.5, 0.3), cplx(2.5, 0.3), phi, theta, psi, 0);
    for (int m = 0; m < 9; ++m) {
        const bool diagonal = m % 4 == 0;
        EXPECT_EQ(iso.eps[m].re, diagonal ? 2.5 : 0.0) << m;
        EXPECT_EQ(iso.eps[m].im, diagonal ? 0.3 : 0.0) << m;
    }

    const calvera_complex p[3] = {{1.0, 0.0}, {2.0, 0.0}, {3.0, 0.0}};
    const double bad[3] = {0.0, kNaN, 0.0};
    calvera_complex out[9];
    EXPECT_EQ(calvera_tensor_of_principal(p, bad, out), CALVERA_NOT_FINITE);
    for (const calvera_complex &z : out) EXPECT_TRUE(std::isnan(z.re) && std::isnan(z.im));
    EXPECT_EQ(calvera_tensor_of_principal(nullptr, bad, out), CALVERA_BAD_ARGUMENT);
}

// ---------------------------------------------------------------------------
// Uniaxial layers as tensors against the uniaxial solver
// ---------------------------------------------------------------------------

// The reference solver's Jones matrices of a stack of tensor layers at one
// azimuth offset (each film's tensor turned about z by it).
ref::IsotropicJones reference_jones(const std::vector<TensorLayer> &layers, double alpha,
                                    double azimuth, double wavelength) {
    const double c = std::cos(azimuth), s = std::sin(azimuth);
    const double turn[3][3] = {{c, -s, 0.0}, {s, c, 0.0}, {0.0, 0.0, 1.0}};
    ref::Stack stack;
    stack.incidence = ref::isotropic(as_cplx(layers.front().eps[0]));
    stack.exit = ref::isotropic(as_cplx(layers.back().eps[0]));
    for (size_t f = 1; f + 1 < layers.size(); ++f) {
        ref::Tensor e{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l)
                        e[i][j] += turn[i][k] * as_cplx(layers[f].eps[3 * l + k]) * turn[j][l];
        stack.films.push_back(ref::Layer{e, layers[f].thickness});
    }
    return ref::isotropic_jones(stack, alpha, 2.0 * kPi / wavelength);
}

// Uniaxial layers written as tensors (eps1 = eps2 = eps_o, eps3 = eps_e,
// the axis's tilt and azimuth as Euler angles, any third angle) give the
// uniaxial solver's results. Where the two differ by more than 1e-13, the
// reference solver says which is right: the uniaxial closed forms lose up
// to some 1e-11 on cross-polarised terms of a few stacks, the tensor
// solver stays within 1e-13 of the reference everywhere.
TEST(TensorStack, UniaxialLayersMatchTheClosedFormSolverOnRandomStacks) {
    Draw draw;
    for (int trial = 0; trial < 40; ++trial) {
        const int films = 1 + trial % 4;
        std::vector<Complex> eo, ee;
        std::vector<double> theta, phi, thickness;
        std::vector<TensorLayer> layers;
        auto add = [&](cplx o, cplx e, double t, double p, double d, const TensorLayer &l) {
            eo.push_back(C(o.real(), o.imag()));
            ee.push_back(C(e.real(), e.imag()));
            theta.push_back(t);
            phi.push_back(p);
            thickness.push_back(d);
            layers.push_back(l);
        };
        const cplx e_in(draw(1.0, 2.5), 0.0);
        const cplx e_out(draw(1.5, 4.0), trial % 3 == 0 ? draw(0.0, 0.3) : 0.0);
        add(e_in, e_in, 0.0, 0.0, 0.0, scalar_layer(e_in));
        for (int f = 0; f < films; ++f) {
            const cplx o(draw(1.8, 3.0), trial % 2 ? draw(0.0, 0.05) : 0.0);
            const cplx e(draw(1.8, 3.5), trial % 2 ? draw(0.0, 0.05) : 0.0);
            const double t = draw(0.05, 1.5), p = draw(-kPi, kPi), d = draw(0.05, 1.2);
            add(o, e, t, p, d, principal_layer(o, o, e, p, t, draw(-kPi, kPi), d));
        }
        add(e_out, e_out, 0.0, 0.0, 0.0, scalar_layer(e_out));
        const calvera_stack uni{static_cast<int32_t>(eo.size()),
                                1,
                                eo.data(),
                                ee.data(),
                                theta.data(),
                                phi.data(),
                                thickness.data(),
                                nullptr};
        const TensorStack tensor(layers);
        const std::vector<double> wl = {0.55, 0.83};
        const std::vector<double> angles = {0.0, 0.4, 1.1, 1.4};
        const std::vector<double> az = {0.0, 0.7, -2.0, 3.0};
        std::vector<calvera_complex> r(4 * 8), t(4 * 8);
        std::vector<double> R(4 * 8), T(4 * 8);
        std::vector<int32_t> st(8);
        ASSERT_EQ(calvera_solve_4x4(&uni, 2, wl.data(), 4, angles.data(), az.data(), r.data(),
                                    t.data(), R.data(), T.data(), st.data(), 1),
                  CALVERA_OK);
        const Outputs g = solve_tensor(tensor.view(), wl, angles, az);
        ASSERT_EQ(g.code, CALVERA_OK) << "trial " << trial;
        for (size_t entry = 0; entry < 8; ++entry) {
            bool differ = false;
            for (size_t k = 4 * entry; k < 4 * entry + 4; ++k) {
                const double d = std::max({distance(r[k], g.r[k]), distance(t[k], g.t[k]),
                                           std::fabs(R[k] - g.R[k]), std::fabs(T[k] - g.T[k])});
                EXPECT_LT(d, 1e-10) << "trial " << trial << " value " << k;
                differ = differ || d > 1e-13;
            }
            if (!differ) continue;
            const ref::IsotropicJones want =
                reference_jones(layers, angles[entry % 4], az[entry % 4], wl[entry / 4]);
            for (int m = 0; m < 4; ++m) {
                const size_t k = 4 * entry + m;
                const int out = m % 2, in = m / 2;
                const double tensor_error = std::max(std::abs(as_cplx(g.r[k]) - want.r[out][in]),
                                                     std::abs(as_cplx(g.t[k]) - want.t[out][in]));
                const double uniaxial_error = std::max(std::abs(as_cplx(r[k]) - want.r[out][in]),
                                                       std::abs(as_cplx(t[k]) - want.t[out][in]));
                EXPECT_LT(tensor_error, 1e-13) << "trial " << trial << " value " << k;
                EXPECT_LE(tensor_error, uniaxial_error + 1e-14)
                    << "trial " << trial << " value " << k;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Biaxial and absorbing layers against the independent reference solver
// ---------------------------------------------------------------------------

ref::Tensor reference_tensor(const TensorLayer &l) {
    ref::Tensor e;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) e[i][j] = as_cplx(l.eps[3 * j + i]);
    return e;
}

TEST(TensorStack, BiaxialAbsorbingStacksMatchTheReferenceSolver) {
    Draw draw;
    for (int trial = 0; trial < 30; ++trial) {
        const double k0 = 2.0 * kPi / 0.633;
        std::vector<TensorLayer> layers{scalar_layer(1.0)};
        ref::Stack stack;
        stack.incidence = ref::isotropic(1.0);
        const int films = 1 + trial % 3;
        for (int f = 0; f < films; ++f) {
            const double loss = trial % 2 ? draw(0.0, 0.4) : 0.0;
            const TensorLayer l =
                principal_layer(cplx(draw(1.5, 3.0), loss), cplx(draw(1.5, 3.0), draw(0.0, loss)),
                                cplx(draw(1.5, 3.0), 0.5 * loss), draw(-kPi, kPi), draw(0.0, kPi),
                                draw(-kPi, kPi), draw(0.02, 0.8));
            layers.push_back(l);
            stack.films.push_back(ref::Layer{reference_tensor(l), k0 * l.thickness});
            if (trial % 3 == 2) {
                // An isotropic absorbing film between them (its own closed-form waves).
                const TensorLayer metal = scalar_layer(cplx(-4.0, draw(0.5, 2.0)), 0.03);
                layers.push_back(metal);
                stack.films.push_back(ref::Layer{reference_tensor(metal), k0 * metal.thickness});
            }
        }
        const cplx e_out(draw(1.5, 3.0), trial % 3 == 0 ? 0.2 : 0.0);
        layers.push_back(scalar_layer(e_out));
        stack.exit = ref::isotropic(e_out);
        // The reference takes thicknesses in units of 1/k0.
        for (auto &film : stack.films) film.thickness /= k0;
        const TensorStack tensor(layers);
        for (double alpha : {0.0, 0.5, 1.2}) {
            const Outputs g = solve_tensor(tensor.view(), {0.633}, {alpha}, {0.0});
            ASSERT_EQ(g.code, CALVERA_OK);
            const ref::IsotropicJones want = ref::isotropic_jones(stack, alpha, k0);
            for (int in = 0; in < 2; ++in)
                for (int out = 0; out < 2; ++out) {
                    const int k = 2 * in + out;
                    EXPECT_LT(std::abs(as_cplx(g.r[k]) - want.r[out][in]), 1e-11)
                        << "trial " << trial << " alpha " << alpha << " r" << out << in;
                    EXPECT_LT(std::abs(as_cplx(g.t[k]) - want.t[out][in]), 1e-11)
                        << "trial " << trial << " alpha " << alpha << " t" << out << in;
                    EXPECT_NEAR(g.R[k], want.R[out][in], 1e-11);
                    EXPECT_NEAR(g.T[k], want.T[out][in], 1e-11);
                }
        }
    }
}

// Layers where telling forward from backward waves matters: a hyperbolic
// (metal-like along one axis) film, a thick metal-like biaxial film whose
// waves decay by hundreds of e-folds, waves evanescent in every film
// beyond the critical angle of a dense medium of incidence, and a nearly
// lossless film (loss 1e-9) whose Im q is at rounding's level.
TEST(TensorStack, HardClassificationCasesMatchTheReferenceSolver) {
    struct Case {
        const char *name;
        cplx incidence, e1, e2, e3;
        double phi, theta, psi, thickness;
        cplx exit;
    };
    const Case cases[] = {
        {"hyperbolic film", 1.0, cplx(-5.0, 0.3), 2.2, 3.0, 0.3, 0.8, 0.2, 0.2, 2.25},
        {"opaque biaxial metal", 1.0, cplx(-12.0, 1.5), cplx(-8.0, 0.9), cplx(-15.0, 2.0), 0.5, 1.1,
         -0.7, 30.0, 2.25},
        {"evanescent in the film", 6.0, 2.3, 2.5, 2.7, -0.4, 0.6, 1.2, 0.3, 1.0},
        {"nearly lossless", 1.0, cplx(2.4, 1e-9), cplx(2.6, 1e-9), cplx(2.9, 1e-9), 1.0, 0.4, 0.1,
         1.7, 2.25},
    };
    for (const Case &c : cases) {
        const std::vector<TensorLayer> layers = {
            scalar_layer(c.incidence),
            principal_layer(c.e1, c.e2, c.e3, c.phi, c.theta, c.psi, c.thickness),
            scalar_layer(c.exit)};
        const TensorStack s(layers);
        for (double alpha : {0.1, 0.7, 1.3})
            for (double azimuth : {0.0, 2.1}) {
                const Outputs o = solve_tensor(s.view(), {0.6}, {alpha}, {azimuth});
                ASSERT_EQ(o.code, CALVERA_OK) << c.name;
                const ref::IsotropicJones want = reference_jones(layers, alpha, azimuth, 0.6);
                for (int m = 0; m < 4; ++m) {
                    const int out = m % 2, in = m / 2;
                    EXPECT_LT(std::abs(as_cplx(o.r[m]) - want.r[out][in]), 1e-12)
                        << c.name << " alpha " << alpha << " m " << m;
                    EXPECT_LT(std::abs(as_cplx(o.t[m]) - want.t[out][in]), 1e-12)
                        << c.name << " alpha " << alpha << " m " << m;
                }
                for (int in = 0; in < 2; ++in) {
                    const double sum =
                        o.R[2 * in] + o.R[2 * in + 1] + o.T[2 * in] + o.T[2 * in + 1];
                    EXPECT_LE(sum, 1.0 + 1e-12) << c.name;
                    EXPECT_GE(o.R[2 * in] + o.R[2 * in + 1], 0.0);
                }
            }
    }
}

// ---------------------------------------------------------------------------
// Energy and closed forms
// ---------------------------------------------------------------------------

TEST(TensorStack, LosslessBiaxialStacksConserveEnergyAndLossyOnesAbsorb) {
    Draw draw;
    for (int trial = 0; trial < 30; ++trial) {
        const bool lossy = trial % 2 == 1;
        std::vector<TensorLayer> layers{scalar_layer(draw(1.0, 2.5))};
        for (int f = 0; f < 1 + trial % 4; ++f)
            layers.push_back(principal_layer(cplx(draw(1.2, 4.0), lossy ? draw(0.01, 0.5) : 0.0),
                                             draw(1.2, 4.0), draw(1.2, 4.0), draw(-kPi, kPi),
                                             draw(0.0, kPi), draw(-kPi, kPi), draw(0.05, 3.0)));
        layers.push_back(scalar_layer(draw(1.0, 4.0)));
        const TensorStack s(layers);
        const Outputs g =
            solve_tensor(s.view(), {0.5, 1.3}, {0.0, 0.3, 0.9, 1.45}, {0.0, 1.0, -0.4, 2.5});
        ASSERT_EQ(g.code, CALVERA_OK);
        for (size_t e = 0; e < g.status.size(); ++e)
            for (int in = 0; in < 2; ++in) {
                double sum = 0.0;
                for (int out = 0; out < 2; ++out)
                    sum += g.R[4 * e + 2 * in + out] + g.T[4 * e + 2 * in + out];
                if (lossy) {
                    EXPECT_LT(sum, 1.0 - 1e-6) << "trial " << trial << " entry " << e;
                    EXPECT_GT(sum, 0.0);
                } else {
                    EXPECT_NEAR(sum, 1.0, 1e-12) << "trial " << trial << " entry " << e;
                }
            }
    }
}

// Airy's sums for one film eps2 of thickness d between eps1 and eps3 at
// normal incidence, as plain E-field coefficients (lab frame).
struct Airy {
    cplx r, t;
};

Airy airy_normal(cplx n1, cplx n2, cplx n3, double k0d) {
    const cplx r12 = (n1 - n2) / (n1 + n2), r23 = (n2 - n3) / (n2 + n3);
    const cplx t12 = 2.0 * n1 / (n1 + n2), t23 = 2.0 * n2 / (n2 + n3);
    const cplx ph = std::exp(cplx(0.0, k0d) * n2);
    const cplx den = 1.0 + r12 * r23 * ph * ph;
    return {(r12 + r23 * ph * ph) / den, t12 * t23 * ph / den};
}

TEST(TensorStack, BiaxialPlateAtNormalIncidenceIsTwoAiryProblems) {
    // Principal axes in the plane (theta = 0): x' and y' at angle phi from
    // x and y. Written in the principal in-plane frame (azimuth -phi), p
    // sees eps1 and s sees eps2, with no coupling.
    const cplx e1(2.9, 0.02), e2(2.2, 0.0), e3(3.4, 0.0);
    const double d = 0.83, wl = 0.6, phi = 0.37;
    const TensorStack s({scalar_layer(1.0), principal_layer(e1, e2, e3, phi, 0.0, 0.0, d),
                         scalar_layer(cplx(2.25, 0.01))});
    const Outputs g = solve_tensor(s.view(), {wl}, {0.0}, {-phi});
    ASSERT_EQ(g.code, CALVERA_OK);
    const double k0d = 2.0 * kPi / wl * d;
    const Airy p = airy_normal(1.0, std::sqrt(e1), std::sqrt(cplx(2.25, 0.01)), k0d);
    const Airy q = airy_normal(1.0, std::sqrt(e2), std::sqrt(cplx(2.25, 0.01)), k0d);
    // Reflected p = -x at normal incidence: rpp = -r_x.
    EXPECT_LT(std::abs(as_cplx(g.r[0]) + p.r), 1e-13);
    EXPECT_LT(std::abs(as_cplx(g.r[3]) - q.r), 1e-13);
    EXPECT_LT(std::abs(as_cplx(g.t[0]) - p.t), 1e-13);
    EXPECT_LT(std::abs(as_cplx(g.t[3]) - q.t), 1e-13);
    for (int k : {1, 2}) {
        EXPECT_LT(std::abs(as_cplx(g.r[k])), 1e-13);
        EXPECT_LT(std::abs(as_cplx(g.t[k])), 1e-13);
    }
    EXPECT_NEAR(g.T[0], std::sqrt(cplx(2.25, 0.01)).real() * std::norm(p.t), 1e-13);
}

TEST(TensorStack, FaradaySlabRotatesLinearPolarisationAsItsCircularWavesSay) {
    // At normal incidence the field (1, i) sees n- = sqrt(eps - g) and
    // (1, -i) sees n+ = sqrt(eps + g), in both directions, and the outer
    // interfaces do not mix them: J_lab = sum of Airy terms on the two
    // circular projectors.
    const cplx e(2.4, 0.0), g(0.08, 0.0), n3(1.5, 0.0);
    const double d = 3.1, wl = 0.55, k0d = 2.0 * kPi / wl * d;
    const TensorStack s({scalar_layer(1.0), faraday_layer(e, g, d), scalar_layer(n3 * n3)});
    const Outputs o = solve_tensor(s.view(), {wl}, {0.0}, {0.0});
    ASSERT_EQ(o.code, CALVERA_OK);
    const Airy minus = airy_normal(1.0, std::sqrt(e - g), n3, k0d);
    const Airy plus = airy_normal(1.0, std::sqrt(e + g), n3, k0d);
    const cplx I(0.0, 1.0);
    // Projector onto (1, i)/sqrt2: [[1, -i], [i, 1]] / 2; onto (1, -i): [[1, i], [-i, 1]] / 2.
    auto lab = [&](cplx a_minus, cplx a_plus, int out, int in) {
        const cplx pm[2][2] = {{1.0, -I}, {I, 1.0}}, pp[2][2] = {{1.0, I}, {-I, 1.0}};
        return 0.5 * (a_minus * pm[out][in] + a_plus * pp[out][in]);
    };
    for (int in = 0; in < 2; ++in)
        for (int out = 0; out < 2; ++out) {
            const int k = 2 * in + out;
            EXPECT_LT(std::abs(as_cplx(o.t[k]) - lab(minus.t, plus.t, out, in)), 1e-13) << k;
            // Reflected p is -x: the p row changes sign.
            const double sign = out == 0 ? -1.0 : 1.0;
            EXPECT_LT(std::abs(as_cplx(o.r[k]) - sign * lab(minus.r, plus.r, out, in)), 1e-13) << k;
        }
    // A real rotation of a real size: the slab turns x light towards y.
    EXPECT_GT(std::abs(as_cplx(o.t[1])), 0.05);
    EXPECT_NEAR(o.R[0] + o.R[1] + o.T[0] + o.T[1], 1.0, 1e-13);
}

// ---------------------------------------------------------------------------
// Symmetries
// ---------------------------------------------------------------------------

TEST(TensorStack, TurningALayerAboutTheNormalEqualsTurningThePlaneOfIncidence) {
    Draw draw;
    for (int trial = 0; trial < 10; ++trial) {
        const cplx e1(draw(1.5, 3.0), 0.05), e2(draw(1.5, 3.0), 0.0), e3(draw(1.5, 3.0), 0.01);
        const double phi = draw(-kPi, kPi), theta = draw(0.0, kPi), psi = draw(-kPi, kPi);
        const double a = draw(-kPi, kPi), d = draw(0.1, 1.0);
        const TensorStack turned({scalar_layer(1.0),
                                  principal_layer(e1, e2, e3, phi + a, theta, psi, d),
                                  scalar_layer(2.0)});
        const TensorStack plain({scalar_layer(1.0), principal_layer(e1, e2, e3, phi, theta, psi, d),
                                 scalar_layer(2.0)});
        const Outputs x = solve_tensor(turned.view(), {0.7}, {0.6}, {0.0});
        const Outputs y = solve_tensor(plain.view(), {0.7}, {0.6}, {a});
        ASSERT_EQ(x.code, CALVERA_OK);
        ASSERT_EQ(y.code, CALVERA_OK);
        for (int k = 0; k < 4; ++k) {
            EXPECT_LT(distance(x.r[k], y.r[k]), 1e-13);
            EXPECT_LT(distance(x.t[k], y.t[k]), 1e-13);
        }
    }
}

// Reciprocity of reflection: the reversed path of a reflection at azimuth
// offset a is a reflection at a + pi, and for a symmetric tensor
// r_pp, r_ss are the same there and r_ps = -r_sp. A gyrotropic layer breaks
// it: its r_ps and -r_sp differ.
TEST(TensorStack, ReflectionIsReciprocalForSymmetricTensorsOnly) {
    const double a = 0.8, alpha = 0.7;
    auto reflection = [&](const TensorLayer &film, double azimuth) {
        const TensorStack s({scalar_layer(1.0), film, scalar_layer(cplx(2.1, 0.3))});
        const Outputs o = solve_tensor(s.view(), {0.6}, {alpha}, {azimuth});
        EXPECT_EQ(o.code, CALVERA_OK);
        return o.r;
    };
    const TensorLayer biaxial =
        principal_layer(cplx(2.7, 0.1), cplx(2.1, 0.0), cplx(3.3, 0.02), 0.4, 1.0, -0.6, 0.45);
    const auto f = reflection(biaxial, a), b = reflection(biaxial, a + kPi);
    EXPECT_LT(distance(f[0], b[0]), 1e-13);
    EXPECT_LT(distance(f[3], b[3]), 1e-13);
    EXPECT_LT(std::abs(as_cplx(f[2]) + as_cplx(b[1])), 1e-13);
    EXPECT_GT(std::abs(as_cplx(f[2])), 1e-3);  // the test has something to compare

    // The same film with a gyration along z.
    TensorLayer gyro = biaxial;
    gyro.eps[3] = calvera_complex{gyro.eps[3].re, gyro.eps[3].im + 0.2};
    gyro.eps[1] = calvera_complex{gyro.eps[1].re, gyro.eps[1].im - 0.2};
    const auto gf = reflection(gyro, a), gb = reflection(gyro, a + kPi);
    EXPECT_GT(std::abs(as_cplx(gf[2]) + as_cplx(gb[1])), 1e-3);
}

// ---------------------------------------------------------------------------
// Nearly degenerate layers
// ---------------------------------------------------------------------------

TEST(TensorStack, NearlyDegenerateLayersKeepTheirAccuracy) {
    // An isotropic film (eps) made biaxial by delta on one principal value,
    // turned arbitrarily: the results are Airy's to within a change of the
    // order of delta.
    const cplx e(2.3, 0.0);
    const double d = 0.9, wl = 0.6, k0 = 2.0 * kPi / wl;
    struct Row {
        double delta;
        cplx loss;
    };
    const Row rows[] = {{0.0, 0.0},  {1e-14, 0.0}, {1e-12, 0.0},  {1e-10, 0.0},  {1e-8, 0.0},
                        {1e-6, 0.0}, {0.0, 0.02},  {1e-14, 0.02}, {1e-10, 0.02}, {1e-6, 0.02}};
    for (const Row &row : rows) {
        const cplx base = e + cplx(0.0, 1.0) * row.loss;
        for (double alpha : {0.0, 0.3, 1.0}) {
            const TensorStack s({scalar_layer(1.0),
                                 principal_layer(base + row.delta, base, base, 0.7, 0.9, -0.4, d),
                                 scalar_layer(2.25)});
            const Outputs o = solve_tensor(s.view(), {wl}, {alpha}, {0.3});
            ASSERT_EQ(o.code, CALVERA_OK) << row.delta;
            const double xi = std::sin(alpha);
            const ref::closed_form::Coefficients c =
                ref::closed_form::airy(1.0, base, k0 * d, 2.25, xi);
            const double tol = 1e-13 + 10.0 * row.delta;
            EXPECT_LT(std::abs(as_cplx(o.r[0]) - c.rp), tol) << row.delta << " " << alpha;
            EXPECT_LT(std::abs(as_cplx(o.r[3]) - c.rs), tol) << row.delta << " " << alpha;
            EXPECT_LT(std::abs(as_cplx(o.t[0]) - c.tp), tol) << row.delta << " " << alpha;
            EXPECT_LT(std::abs(as_cplx(o.t[3]) - c.ts), tol) << row.delta << " " << alpha;
            EXPECT_LT(std::abs(as_cplx(o.r[1])), tol);
            EXPECT_LT(std::abs(as_cplx(o.t[2])), tol);
        }
    }
}

// Random isotropic tensors made slightly biaxial (delta from 0 to 1e-6 on
// one or two principal values), turned arbitrarily, lossless or absorbing,
// at random angles: the eigen-solver's own vectors for such a pair can be
// parallel to ten digits. Every mode must satisfy D psi = q psi, each pair
// must be told apart from the other (forward decaying or carrying flux
// towards +z), and the two vectors of a pair must stay clearly apart, so
// that amplitudes on them do not cancel; through the solver the film is
// Airy's isotropic film to within a change of the order of delta.
TEST(TensorStack, NearlyDegeneratePairsStayWellConditionedOnRandomTensors) {
    namespace gm = calvera::four_by_four::general;
    Draw draw;
    double worst_overlap = 0.0;
    for (int trial = 0; trial < 3000; ++trial) {
        const double delta = trial % 3 == 0 ? 0.0 : std::pow(10.0, draw(-16.0, -6.0));
        const cplx base(draw(1.5, 3.5), trial % 2 ? draw(0.0, 0.1) : 0.0);
        const cplx p[3] = {base + delta, base, base + (trial % 5 == 0 ? 0.5 * delta : 0.0)};
        const double phi = draw(-kPi, kPi), theta = draw(-kPi, kPi), psi = draw(-kPi, kPi);
        const double xi = draw(0.0, 1.2);
        const gm::Tensor3 e = gm::tensor_of_principal(p, phi, theta, psi);
        gm::GeneralModes m;
        ASSERT_TRUE(gm::general_modes(e, xi, m)) << trial;
        const gm::Matrix4 D = gm::berreman_matrix(e, xi);
        for (int k = 0; k < 4; ++k) {
            const gm::Vector4 v = m.field.col(k);
            EXPECT_NEAR(v.norm(), 1.0, 1e-14);
            EXPECT_LT((D * v - m.q[k] * v).norm(), 1e-12 * (1.0 + std::abs(m.q[k]))) << trial;
            const bool forward = k < 2;
            EXPECT_EQ(
                m.q[k].imag() > 1e-9 || (std::fabs(m.q[k].imag()) <= 1e-9 && gm::flux_z(v) > 0.0),
                forward)
                << trial << " mode " << k;
        }
        for (int s = 0; s < 4; s += 2) {
            const double overlap = std::abs(m.field.col(s).dot(m.field.col(s + 1)));
            worst_overlap = std::max(worst_overlap, overlap);
            EXPECT_LT(overlap, 0.99) << "trial " << trial << " delta " << delta;
        }
        if (trial % 20 != 0) continue;
        // The film through the solver.
        const double d = draw(0.1, 2.0), wl = 0.6, alpha = std::asin(xi / 1.2);
        const TensorStack stack({scalar_layer(1.44),
                                 principal_layer(p[0], p[1], p[2], phi, theta, psi, d),
                                 scalar_layer(2.25)});
        const Outputs o = solve_tensor(stack.view(), {wl}, {alpha}, {0.0});
        ASSERT_EQ(o.code, CALVERA_OK) << trial;
        const ref::closed_form::Coefficients c =
            ref::closed_form::airy(1.44, base, 2.0 * kPi / wl * d, 2.25, xi);
        const double tol = 1e-12 + 100.0 * delta;
        EXPECT_LT(std::abs(as_cplx(o.r[0]) - c.rp), tol) << trial;
        EXPECT_LT(std::abs(as_cplx(o.r[3]) - c.rs), tol) << trial;
        EXPECT_LT(std::abs(as_cplx(o.t[0]) - c.tp), tol) << trial;
        EXPECT_LT(std::abs(as_cplx(o.t[3]) - c.ts), tol) << trial;
    }
    RecordProperty("worst_overlap", std::to_string(worst_overlap));
}

// A weakly biaxial film whose birefringence delta takes its two forward
// (and two backward) waves from a relative gap of some 1e-5 to some 2e-2:
// the modes come from the quartic's roots where the waves are well apart
// and from the general eigen-solver where they are close, the switch lying
// in the middle of the table. On both sides, and in the rows next to the
// switch, every mode satisfies D psi = q psi to rounding, and the film
// through the solver gives the independent reference's Jones matrices.
TEST(TensorStack, ModesAgreeOnBothSidesOfTheClosedFormRootsSwitch) {
    namespace gm = calvera::four_by_four::general;
    const double k0 = 2.0 * kPi / 0.633;
    const double deltas[] = {1e-4, 1e-3, 1.5e-3, 2e-3, 2.5e-3, 3e-3, 5e-3, 2e-2, 1e-1};
    for (double delta : deltas) {
        for (cplx base : {cplx(2.3, 0.0), cplx(2.3, 0.05)}) {
            const cplx p[3] = {base, base + delta, base + 2.5 * delta};
            const double phi = 0.4, theta = 1.1, psi = -0.7, thickness = 0.7;
            const TensorLayer film = principal_layer(p[0], p[1], p[2], phi, theta, psi, thickness);
            for (double alpha : {0.0, 0.35, 0.8, 1.3}) {
                const double xi = std::sin(alpha);
                const gm::Tensor3 e = gm::tensor_of_principal(p, phi, theta, psi);
                gm::GeneralModes m;
                ASSERT_TRUE(gm::general_modes(e, xi, m)) << delta;
                const gm::Matrix4 D = gm::berreman_matrix(e, xi);
                for (int k = 0; k < 4; ++k) {
                    const gm::Vector4 v = m.field.col(k);
                    EXPECT_NEAR(v.norm(), 1.0, 1e-14);
                    EXPECT_LT((D * v - m.q[k] * v).norm(), 1e-14 * (1.0 + std::abs(m.q[k])))
                        << "delta " << delta << " alpha " << alpha << " mode " << k;
                }
                ref::Stack stack;
                stack.incidence = ref::isotropic(1.0);
                stack.films.push_back(ref::Layer{reference_tensor(film), thickness});
                stack.exit = ref::isotropic(2.25);
                const TensorStack tensor({scalar_layer(1.0), film, scalar_layer(2.25)});
                const Outputs g = solve_tensor(tensor.view(), {0.633}, {alpha}, {0.0});
                ASSERT_EQ(g.code, CALVERA_OK);
                const ref::IsotropicJones want = ref::isotropic_jones(stack, alpha, k0);
                for (int in = 0; in < 2; ++in)
                    for (int out = 0; out < 2; ++out) {
                        const int k = 2 * in + out;
                        EXPECT_LT(std::abs(as_cplx(g.r[k]) - want.r[out][in]), 1e-13)
                            << "delta " << delta << " alpha " << alpha << " r" << out << in;
                        EXPECT_LT(std::abs(as_cplx(g.t[k]) - want.t[out][in]), 1e-13)
                            << "delta " << delta << " alpha " << alpha << " t" << out << in;
                    }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Checks, failures, threads
// ---------------------------------------------------------------------------

TEST(TensorStack, StackCheckNamesTheLayerAndTheRule) {
    TensorLayer gain = scalar_layer(cplx(2.0, -0.01), 0.1);
    TensorLayer nan_entry = scalar_layer(2.0, 0.1);
    nan_entry.eps[5].im = kNaN;
    TensorLayer hidden_gain = scalar_layer(cplx(2.0, 0.01), 0.1);
    // Positive diagonal losses, but an off-diagonal anti-Hermitian part
    // larger than them: one eigenvalue of the loss tensor is negative.
    hidden_gain.eps[1] = calvera_complex{0.0, 0.05};
    hidden_gain.eps[3] = calvera_complex{0.0, 0.05};
    struct Case {
        const char *name;
        std::vector<TensorLayer> layers;
        int32_t layer;
        std::string argument;
    };
    const Case cases[] = {
        {"gain", {scalar_layer(1.0), gain, scalar_layer(2.0)}, 1, "eps"},
        {"hidden gain", {scalar_layer(1.0), hidden_gain, scalar_layer(2.0)}, 1, "eps"},
        {"not finite", {scalar_layer(1.0), nan_entry, scalar_layer(2.0)}, 1, "eps"},
        {"anisotropic exit",
         {scalar_layer(1.0), principal_layer(2.0, 2.1, 2.2, 0.0, 0.0, 0.0, 0.0)},
         1,
         "eps"},
        {"negative thickness",
         {scalar_layer(1.0), scalar_layer(2.0, -1.0), scalar_layer(2.0)},
         1,
         "thickness"},
        {"incidence not transparent", {scalar_layer(-1.0), scalar_layer(2.0)}, 0, "eps"},
    };
    for (const Case &c : cases) {
        const TensorStack s(c.layers);
        const calvera_tensor_stack v = s.view();
        int32_t layer = -2;
        const char *argument = nullptr, *rule = nullptr;
        EXPECT_EQ(calvera_tensor_stack_check(&v, 0, &layer, &argument, &rule), CALVERA_BAD_STACK)
            << c.name;
        EXPECT_EQ(layer, c.layer) << c.name;
        ASSERT_NE(argument, nullptr);
        EXPECT_EQ(std::string(argument), c.argument) << c.name;
        EXPECT_GT(std::string(rule).size(), 10u);
        const Outputs o = solve_tensor(v, {0.5, 0.6}, {0.1}, {0.0});
        EXPECT_EQ(o.code, CALVERA_BAD_STACK) << c.name;
        for (int32_t st : o.status) EXPECT_EQ(st, CALVERA_BAD_STACK);
        for (double x : o.R) EXPECT_TRUE(std::isnan(x));
    }
    // A lossless gyrotropic layer (Hermitian tensor) is passive.
    const TensorStack ok({scalar_layer(1.0), faraday_layer(2.0, 0.3, 0.2), scalar_layer(2.0)});
    const calvera_tensor_stack v = ok.view();
    EXPECT_EQ(calvera_tensor_stack_check(&v, 0, nullptr, nullptr, nullptr), CALVERA_OK);
}

TEST(TensorStack, EntriesOutsideTheirDomainAreNaNWithTheirStatus) {
    const TensorStack s(
        {scalar_layer(1.0), principal_layer(2.0, 2.5, 3.0, 0.1, 0.2, 0.3, 0.4), scalar_layer(2.0)});
    const Outputs o = solve_tensor(s.view(), {0.5, -1.0}, {0.2, kNaN, 1.6}, {0.0, 0.0, 0.0});
    EXPECT_EQ(o.code, CALVERA_BAD_VALUE);
    const int32_t want[6] = {CALVERA_OK,        CALVERA_NOT_FINITE, CALVERA_BAD_VALUE,
                             CALVERA_BAD_VALUE, CALVERA_BAD_VALUE,  CALVERA_BAD_VALUE};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(o.status[k], want[k]) << k;
        for (int m = 0; m < 4; ++m) {
            EXPECT_EQ(std::isnan(o.r[4 * k + m].re), want[k] != CALVERA_OK);
            EXPECT_EQ(std::isnan(o.T[4 * k + m]), want[k] != CALVERA_OK);
        }
    }
    // A layer whose eps_zz is zero has no modes: a status, not a silent NaN.
    TensorLayer bad = scalar_layer(2.0, 0.3);
    bad.eps[8] = calvera_complex{0.0, 0.0};
    const TensorStack z({scalar_layer(1.0), bad, scalar_layer(2.0)});
    const Outputs zo = solve_tensor(z.view(), {0.5}, {0.3}, {0.0});
    EXPECT_EQ(zo.status[0], CALVERA_SINGULAR);
    EXPECT_TRUE(std::isnan(zo.t[0].re));
}

// Counts, arrays and threads a host may get wrong: nothing written where
// there is nothing to write to, else every entry NaN with the call's code.
TEST(TensorStack, HostileCountsArraysAndThreads) {
    const TensorStack s(
        {scalar_layer(1.0), principal_layer(2.0, 2.5, 3.0, 0.1, 0.2, 0.3, 0.4), scalar_layer(2.0)});
    struct Call {
        calvera_tensor_stack stack;
        int32_t n_w = 2, n_p = 3, threads = 1;
        bool null_stack = false, null_angles = false, null_status = false;
    };
    enum class Expect { nothing_written, every_entry, computed };
    struct Row {
        const char *name;
        void (*change)(Call &);
        int32_t code;
        Expect expect;
    };
    const Row rows[] = {
        {"no points", [](Call &c) { c.n_p = 0; }, CALVERA_OK, Expect::nothing_written},
        {"no points, a bad stack",
         [](Call &c) {
             c.n_p = 0;
             c.stack.n_layers = 0;
         },
         CALVERA_BAD_STACK, Expect::nothing_written},
        {"negative point count", [](Call &c) { c.n_p = -1; }, CALVERA_BAD_ARGUMENT,
         Expect::nothing_written},
        {"a grid of 2^32 entries",
         [](Call &c) {
             c.n_w = 65536;
             c.n_p = 65536;
         },
         CALVERA_BAD_ARGUMENT, Expect::nothing_written},
        {"negative thread count", [](Call &c) { c.threads = -1; }, CALVERA_BAD_ARGUMENT,
         Expect::every_entry},
        {"no angles", [](Call &c) { c.null_angles = true; }, CALVERA_BAD_ARGUMENT,
         Expect::every_entry},
        // The outputs that are there are NaN; the status has nowhere to go.
        {"no status array", [](Call &c) { c.null_status = true; }, CALVERA_BAD_ARGUMENT,
         Expect::every_entry},
        {"no stack", [](Call &c) { c.null_stack = true; }, CALVERA_BAD_STACK, Expect::every_entry},
        {"sets neither 1 nor one per wavelength", [](Call &c) { c.stack.n_sets = 3; },
         CALVERA_BAD_STACK, Expect::every_entry},
        {"the most threads", [](Call &c) { c.threads = 2147483647; }, CALVERA_OK, Expect::computed},
    };
    for (const Row &row : rows) {
        Call c;
        c.stack = s.view();
        row.change(c);
        const std::vector<double> wl = {0.5, 0.6}, angles = {0.1, 0.2, 0.3}, az = {0, 0, 0};
        const double marker = sentinel();
        std::vector<calvera_complex> r(24, calvera_complex{marker, marker});
        std::vector<double> T(24, marker);
        std::vector<int32_t> status(6, -1);
        const int32_t code = calvera_solve_tensor_4x4(
            c.null_stack ? nullptr : &c.stack, c.n_w, wl.data(), c.n_p,
            c.null_angles ? nullptr : angles.data(), az.data(), r.data(), nullptr, nullptr,
            T.data(), c.null_status ? nullptr : status.data(), c.threads);
        EXPECT_EQ(code, row.code) << row.name;
        for (size_t k = 0; k < 6; ++k) {
            if (row.expect == Expect::nothing_written) {
                EXPECT_EQ(status[k], -1) << row.name;
                EXPECT_TRUE(is_sentinel(T[4 * k])) << row.name;
            } else if (row.expect == Expect::every_entry) {
                EXPECT_EQ(status[k], c.null_status ? -1 : row.code) << row.name;
                EXPECT_TRUE(written_nan(r[4 * k]) && written_nan(T[4 * k])) << row.name;
            } else {
                EXPECT_EQ(status[k], CALVERA_OK) << row.name;
                EXPECT_TRUE(std::isfinite(T[4 * k]) && std::isfinite(r[4 * k].re)) << row.name;
            }
        }
    }
}

TEST(TensorStack, SameBitsForEveryThreadCountAndSplit) {
    Draw draw;
    std::vector<TensorLayer> layers{scalar_layer(1.0)};
    for (int f = 0; f < 5; ++f)
        layers.push_back(principal_layer(cplx(draw(1.5, 3), 0.01), draw(1.5, 3), draw(1.5, 3),
                                         draw(-3, 3), draw(0, 3), draw(-3, 3), draw(0.1, 1)));
    layers.push_back(scalar_layer(2.2));
    const TensorStack s(layers);
    std::vector<double> wl = {0.45, 0.6, 0.9}, angles, az;
    for (int i = 0; i < 37; ++i) {
        angles.push_back(draw(-1.4, 1.4));
        az.push_back(draw(-3, 3));
    }
    const Outputs one = solve_tensor(s.view(), wl, angles, az, 1);
    ASSERT_EQ(one.code, CALVERA_OK);
    for (int32_t threads : {2, 3, 0}) {
        const Outputs many = solve_tensor(s.view(), wl, angles, az, threads);
        EXPECT_TRUE(same_values(one.r, many.r)) << threads;
        EXPECT_TRUE(same_values(one.T, many.T)) << threads;
    }
    // One wavelength at a time, the points cut in two.
    for (size_t w = 0; w < wl.size(); ++w) {
        const std::vector<double> a1(angles.begin(), angles.begin() + 20),
            z1(az.begin(), az.begin() + 20), a2(angles.begin() + 20, angles.end()),
            z2(az.begin() + 20, az.end());
        const Outputs p1 = solve_tensor(s.view(), {wl[w]}, a1, z1, 2);
        const Outputs p2 = solve_tensor(s.view(), {wl[w]}, a2, z2, 2);
        for (size_t i = 0; i < angles.size(); ++i) {
            const Outputs &p = i < 20 ? p1 : p2;
            const size_t j = i < 20 ? i : i - 20;
            for (int m = 0; m < 4; ++m) {
                const size_t k = 4 * (w * angles.size() + i) + m;
                EXPECT_TRUE(same_bits(one.t[k], p.t[4 * j + m]));
                EXPECT_TRUE(same_bits(one.R[k], p.R[4 * j + m]));
            }
        }
    }
}

}  // namespace
