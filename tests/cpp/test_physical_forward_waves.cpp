// The extended-Jones outputs (calvera_2x2_physical) against the forward-wave
// model built independently from the reference solver's modes: at every
// interface the tangential field of the forward waves arriving is matched
// by the next medium's forward waves plus the previous medium's backward
// waves (a 4x4 solve, the reflected part dropped), each film carries its
// forward waves by exp(i k0 q d). On stacks where the model is well
// conditioned the two agree to rounding, including the cases the library's
// path treats apart: runs of identical sublayers, neighbours that differ by
// 1e-16 to 1e-6, an optic axis along the normal or nearly in the plane of
// incidence, nearly isotropic sublayers, grazing incidence and an
// evanescent exit. The same sweeps give the same bits on every thread
// count.
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "library_stack.h"
#include "reference_optics.h"
#include "test_support.h"

namespace {

namespace ref = calvera_test::reference;
using calvera_test::iso;
using calvera_test::kPi;
using calvera_test::tensor_of;
using Layer = calvera_test::LibraryLayer;
using Arrays = calvera_test::LibraryArrays;
using ref::cplx;

const double kLambda = 0.55;
const double kK0 = 2.0 * kPi / kLambda;

using Vec4 = std::array<cplx, 4>;

// x with A x = b, Gaussian elimination with partial pivoting (A by columns).
Vec4 solve(std::array<Vec4, 4> columns, Vec4 b) {
    cplx a[4][5];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) a[i][j] = columns[j][i];
        a[i][4] = b[i];
    }
    for (int k = 0; k < 4; ++k) {
        int pivot = k;
        for (int i = k + 1; i < 4; ++i)
            if (std::abs(a[i][k]) > std::abs(a[pivot][k])) pivot = i;
        for (int j = 0; j < 5; ++j) std::swap(a[k][j], a[pivot][j]);
        for (int i = k + 1; i < 4; ++i) {
            const cplx f = a[i][k] / a[k][k];
            for (int j = k; j < 5; ++j) a[i][j] -= f * a[k][j];
        }
    }
    Vec4 x{};
    for (int i = 3; i >= 0; --i) {
        cplx s = a[i][4];
        for (int j = i + 1; j < 4; ++j) s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    return x;
}

ref::Vec3 cross(const ref::Vec3 &a, const ref::Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct Jones {
    cplx t[2][2];    // [out][in], 0 = p, 1 = s
    double T[2][2];  // flux fractions
    int32_t status;
};

// The forward-wave model between isotropic outer media, from the reference
// modes of every medium.
Jones forward_reference(const std::vector<Layer> &layers, double alpha, double psi) {
    const cplx e1 = layers.front().eps_o, e3 = layers.back().eps_o;
    const double xi = std::sqrt(e1.real()) * std::sin(alpha);
    const cplx q1 = ref::closed_form::forward_q(e1, xi), q3 = ref::closed_form::forward_q(e3, xi);
    const cplx n1 = std::sqrt(e1), n3 = std::sqrt(e3);
    const ref::Vec3 kappa1{xi, 0.0, q1}, kappa3{xi, 0.0, q3};
    const ref::Vec3 p_in{q1 / n1, 0.0, -xi / n1}, p_out{q3 / n3, 0.0, -xi / n3}, s{0.0, 1.0, 0.0};
    std::vector<ref::MediumModes> modes;
    for (const Layer &l : layers) modes.push_back(ref::medium_modes(tensor_of(l, psi), xi));
    Jones out{};
    for (int j = 0; j < 2; ++j) {
        const ref::Vec3 E = j == 0 ? p_in : s, H = cross(kappa1, E);
        const double incident = ref::poynting_z(E, H);
        Vec4 arriving{E[0], E[1], H[0], H[1]};
        std::array<cplx, 2> a{};
        for (std::size_t m = 1; m < layers.size(); ++m) {
            const ref::MediumModes &before = modes[m - 1], &behind = modes[m];
            std::array<Vec4, 4> columns;
            for (int k = 0; k < 2; ++k) {
                columns[k] = behind.forward[k].psi;
                for (int i = 0; i < 4; ++i) columns[2 + k][i] = -before.backward[k].psi[i];
            }
            const Vec4 x = solve(columns, arriving);
            a = {x[0], x[1]};
            if (m + 1 == layers.size()) break;
            const double k0d = kK0 * layers[m].thickness;
            arriving = Vec4{};
            for (int k = 0; k < 2; ++k) {
                const cplx carried = a[k] * std::exp(cplx(0.0, k0d) * behind.forward[k].q);
                for (int i = 0; i < 4; ++i) arriving[i] += carried * behind.forward[k].psi[i];
            }
        }
        ref::Vec3 Et{};
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 3; ++i) Et[i] += a[k] * modes.back().forward[k].E[i];
        const cplx tp = p_out[0] * Et[0] + p_out[2] * Et[2], ts = Et[1];
        out.t[0][j] = tp;
        out.t[1][j] = ts;
        const ref::Vec3 Ep{tp * p_out[0], 0.0, tp * p_out[2]}, Es{0.0, ts, 0.0};
        out.T[0][j] = ref::poynting_z(Ep, cross(kappa3, Ep)) / incident;
        out.T[1][j] = ref::poynting_z(Es, cross(kappa3, Es)) / incident;
    }
    return out;
}

std::vector<Jones> library(const std::vector<Layer> &layers, const std::vector<double> &alpha,
                           const std::vector<double> &psi, int32_t threads,
                           std::vector<Complex> *raw_t = nullptr,
                           std::vector<double> *raw_T = nullptr) {
    const Arrays a(layers);
    const int32_t n = a.n(), points = static_cast<int32_t>(alpha.size());
    std::vector<Complex> t(4 * alpha.size());
    std::vector<double> T(4 * alpha.size());
    std::vector<int32_t> status(alpha.size(), -1);
    calvera_2x2_physical(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(),
                         a.d.data(), &kLambda, alpha.data(), psi.data(), t.data(), T.data(),
                         status.data(), &threads);
    std::vector<Jones> out(alpha.size());
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            out[i].t[k % 2][k / 2] = cplx(t[4 * i + k].re, t[4 * i + k].im);
            out[i].T[k % 2][k / 2] = T[4 * i + k];
        }
        out[i].status = status[i];
    }
    if (raw_t) *raw_t = t;
    if (raw_T) *raw_T = T;
    return out;
}

// A cell of `sublayers` sublayers of one material between two isotropic
// media, the optic axis tilting from theta0 to theta1 and turning by
// `twist` through the cell's thickness d.
std::vector<Layer> cell(cplx outside_in, cplx outside_out, cplx eo, cplx ee, int sublayers,
                        double theta0, double theta1, double twist, double d) {
    std::vector<Layer> s = {iso(outside_in)};
    for (int k = 0; k < sublayers; ++k) {
        const double f = (k + 0.5) / sublayers;
        s.push_back({eo, ee, theta0 + (theta1 - theta0) * f, 0.4 + twist * f, d / sublayers});
    }
    s.push_back(iso(outside_out));
    return s;
}

struct Case {
    std::string name;
    std::vector<Layer> layers;
    double alpha, psi;
    double tol = 1e-13;  // relative in t, absolute in T
};

std::vector<Case> cases() {
    std::vector<Case> c;
    const cplx glass = 2.25, air = 1.0, eo(2.31, 0.0015), ee(2.89, 0.003);
    c.push_back({"twisted nematic cell, 100 sublayers, oblique",
                 cell(glass, glass, eo, ee, 100, 0.35, 1.25, 1.6, 5.0 * kLambda), 0.35, 0.2});
    c.push_back({"twisted nematic cell, normal incidence",
                 cell(glass, glass, eo, ee, 100, 0.35, 1.25, 1.6, 5.0 * kLambda), 0.0, 0.2});
    c.push_back({"absorbing cell from air into glass",
                 cell(air, glass, cplx(2.3, 0.05), cplx(2.9, 0.2), 30, 0.2, 1.4, -2.0, 2.0), 0.8,
                 -1.1});
    c.push_back({"grazing incidence from air", cell(air, glass, eo, ee, 40, 0.35, 1.25, 1.6, 3.0),
                 1.55, 0.7});
    c.push_back({"beyond the critical angle of the exit: evanescent",
                 cell(glass, air, eo, ee, 40, 0.35, 1.25, 1.6, 1.0), 0.8, 0.3});
    {
        // Three runs of identical sublayers, the middle one of another
        // medium: only the runs' faces are interfaces.
        std::vector<Layer> s = {iso(glass)};
        for (int k = 0; k < 30; ++k)
            s.push_back(k / 10 == 1 ? Layer{2.4, 2.7, 0.2, -0.5, 0.07}
                                    : Layer{eo, ee, 0.9, 0.3, 0.05});
        s.push_back(iso(air));
        c.push_back({"runs of identical sublayers", s, 0.6, 0.25});
    }
    for (double step : {0x1p-52, 1e-12, 1e-9, 1e-6}) {
        // Neighbours whose azimuths differ by step, and whose extraordinary
        // permittivities do, by a few ulps up to 1e-6.
        std::vector<Layer> s = {iso(glass)};
        for (int k = 0; k < 20; ++k)
            s.push_back({eo, ee + cplx(k % 2 == 0 ? 0.0 : step, 0.0), 0.9, 0.3 + k * step, 0.1});
        s.push_back(iso(glass));
        c.push_back({"neighbours differing by " + std::to_string(step), s, 0.5, 0.1});
    }
    {
        std::vector<Layer> s = {iso(glass)};
        for (int k = 0; k < 20; ++k) s.push_back({eo, ee, k % 2 == 0 ? 0.0 : 1e-9, 0.1 * k, 0.1});
        s.push_back(iso(air));
        c.push_back({"axis along the normal and 1e-9 off it, oblique", s, 0.5, 0.0});
        c.push_back({"axis along the normal and 1e-9 off it, normal incidence", s, 0.0, 0.0});
    }
    {
        // The axis 1e-10 out of the plane of incidence: the uncoupled
        // construction's range, where the coupling is of the order 1e-10.
        std::vector<Layer> s = {iso(glass)};
        for (int k = 0; k < 10; ++k) s.push_back({eo, ee, 0.3 + 0.05 * k, 0.5 * kPi + 1e-10, 0.2});
        s.push_back(iso(glass));
        c.push_back({"axis 1e-10 out of the plane of incidence", s, 0.4, 0.0});
    }
    {
        // Sublayers of birefringence 1e-6 (the reference's modes merge
        // below about 1e-8), and the ordinary wave 1e-3 from the optic axis
        // of a cell whose axis lies 1e-9 out of the plane of incidence: the
        // two forward waves nearly coincide.
        std::vector<Layer> s = {iso(glass)};
        for (int k = 0; k < 10; ++k) s.push_back({2.31, 2.31 + 1e-6, 0.8, 0.3 * k, 0.2});
        s.push_back(iso(air));
        c.push_back({"nearly isotropic sublayers", s, 0.5, 0.0});
        const double theta = 0.5;
        const double alpha = std::asin(std::sqrt(2.31) * std::sin(theta + 1e-3) / 1.5);
        std::vector<Layer> a = {iso(glass)};
        for (int k = 0; k < 10; ++k)
            a.push_back({2.31, 2.89, k % 2 == 0 ? theta : theta + 1e-7, 0.5 * kPi + 1e-9, 0.2});
        a.push_back(iso(glass));
        c.push_back({"ordinary wave 1e-3 from the optic axis", a, alpha, 0.0});
    }
    {
        // The ordinary wave of the films close to grazing inside them (q / k0
        // = 1e-4 and 3e-5): their forward and backward waves nearly meet,
        // the closed form's diagonal terms are small and the interfaces are
        // inverted in full. Both sides lose digits there: the interface
        // problem in proportion to 1 / q, the reference's eigenvalues near
        // the double root q = 0 as 1e-16 / q^2.
        std::vector<Layer> s = {iso(glass)};
        for (int k = 0; k < 3; ++k) s.push_back({2.0, 2.3, 0.6, 0.4 * k, 0.05});
        s.push_back(iso(glass));
        for (double q : {1e-4, 3e-5}) {
            const double alpha = std::asin(std::sqrt(2.0 - q * q) / 1.5);
            c.push_back({"ordinary wave at q/k0 = " + std::to_string(q) + " in the films", s, alpha,
                         0.0, 1e-16 / (q * q)});
        }
    }
    return c;
}

TEST(OpticsForwardWaves, AgreesWithTheForwardWaveModelOfTheReferenceModes) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Jones got = library(c.layers, {c.alpha}, {c.psi}, 1)[0];
        ASSERT_EQ(got.status, 0);
        const Jones want = forward_reference(c.layers, c.alpha, c.psi);
        double scale = 0.0;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) scale = std::max(scale, std::abs(want.t[i][j]));
        ASSERT_GT(scale, 1e-3);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                EXPECT_LE(std::abs(got.t[i][j] - want.t[i][j]), c.tol * scale)
                    << "t[" << i << "][" << j << "] got " << got.t[i][j] << " want "
                    << want.t[i][j];
                EXPECT_NEAR(got.T[i][j], want.T[i][j], c.tol) << "T[" << i << "][" << j << "]";
            }
    }
}

TEST(OpticsForwardWaves, SameBitsForEveryThreadCount) {
    // Every case over a cone of directions, each point with its own offset
    // and some sharing theirs.
    std::vector<double> alpha, psi;
    for (int i = 0; i < 97; ++i) {
        alpha.push_back(1.5 * std::sin(0.31 * i) * std::sin(0.31 * i));
        psi.push_back(i % 5 == 0 ? 0.5 : 0.13 * i);
    }
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<Complex> t1, tn;
        std::vector<double> T1, Tn;
        library(c.layers, alpha, psi, 1, &t1, &T1);
        for (int32_t threads : {2, 5, 16}) {
            library(c.layers, alpha, psi, threads, &tn, &Tn);
            EXPECT_EQ(std::memcmp(t1.data(), tn.data(), t1.size() * sizeof(Complex)), 0)
                << threads << " threads";
            EXPECT_EQ(std::memcmp(T1.data(), Tn.data(), T1.size() * sizeof(double)), 0)
                << threads << " threads";
        }
    }
}

}  // namespace
