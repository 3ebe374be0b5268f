// Two-by-two solver with the optic axis in, or within rounding of, the plane
// of incidence (phi + psi = +-pi/2). There the ordinary wave is polarised
// exactly along s and the extraordinary one lies in the plane of incidence,
// so s and p do not couple: the cross terms vanish at the plane and grow
// linearly with the axis's distance from it. The ordinary field ratio's
// denominator is exactly delta a^2 w_o there (a = sin theta cos(phi + psi)),
// which the general expression leaves as a rounding residue.
//
// Checked against closed forms of the forward waves (each layer's phases
// for the tangential-field product; exact single interfaces from the
// four-by-four solver times the film's phases for the extended Jones
// outputs, i.e. the four-by-four answer with the multiple reflections
// removed), against the four-by-four solver's cross terms off the plane,
// for the linear growth of the cross terms, and for continuity in phi where
// the denominator changes form. Through every entry point built on the
// layer matrix: lien_2x2_optics, calvera_2x2_sweep, calvera_2x2_physical,
// calvera_2x2_spectral.
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "test_support.h"
#include "library_stack.h"
#include "two_by_two/layer_matrix.h"

namespace {

using cplx = std::complex<double>;
using Layer = calvera_test::LibraryLayer;
using Arrays = calvera_test::LibraryArrays;
using calvera_test::iso;

using calvera_test::kPi;
const double kLambda = 0.633;
const double kK0 = 2.0 * kPi / kLambda;

cplx c_of(Complex z) { return {z.re, z.im}; }

// Forward normal components of the waves of a uniaxial film whose axis (tilt
// theta) lies in the plane of incidence, tilted towards (+1) or against
// (-1) the tangential wave vector xi: q_o^2 = eps_o - xi^2 and the
// extraordinary root of eps_zz q^2 + 2 eps_tz xi q + eps_tt xi^2 =
// eps_o eps_e, whose discriminant is eps_o eps_e (eps_zz - xi^2).
struct FilmWaves {
    cplx q_o, q_e;
};

FilmWaves film_waves(cplx eo, cplx ee, double theta, int side, double xi) {
    const double s = side * std::sin(theta), c = std::cos(theta);
    const cplx delta = ee - eo;
    const cplx zz = eo + delta * (c * c), tz = delta * (s * c);
    // The forward root decays into the film, or carries flux into it when
    // the wave neither grows nor decays.
    cplx root = std::sqrt(eo * ee * (zz - xi * xi));
    const double decay = std::imag(root / zz), flux = std::real(root / (eo * ee));
    if (std::fabs(decay) > 1e-12 * std::abs(root / zz) ? decay < 0.0 : flux < 0.0) root = -root;
    const cplx q_e = (-tz * xi + root) / zz;
    return {calvera_test::reference::closed_form::forward_q(eo, xi), q_e};
}

// The family: the film's own azimuth and the sweep offset add up to +-pi/2
// exactly in radians (as far as a double goes), or miss it by delta.
struct Film {
    const char *name;
    cplx eo, ee;
    double theta, d;  // d in wavelengths
};

const Film kFilms[] = {
    {"nematic slab, axis along the plane", 2.4, 2.7, kPi / 2, 1000.0 / 633.0},
    {"nematic slab, tilted 60 degrees", 2.4, 2.7, kPi / 3, 3.1},
    {"nearly normal axis", 2.4, 2.7, 1e-5, 2.0},
    {"axis 1e-7 from the normal", 2.4, 2.7, 1e-7, 2.0},
    {"thick film, 2000 wavelengths", 2.25, 2.6, 1.1, 2000.0},
    {"absorbing film", cplx(2.3, 0.08), cplx(2.9, 0.4), 0.8, 1.5},
    {"absorbing, negative birefringence", cplx(2.9, 0.02), cplx(2.2, 0.3), 1.3, 4.0},
    {"strong birefringence (calcite-like)", 2.75, 2.21, 0.45, 7.0},
};

// (film azimuth, sweep offset) pairs whose sum is +pi/2 or -pi/2, and the
// side of the normal the axis leans to (+1: along the tangential wave vector
// of the two-by-two frame).
struct Azimuth {
    double phi, psi;
    int side;
};

const Azimuth kAzimuths[] = {
    {kPi / 2, 0.0, 1},
    {-kPi / 2, 0.0, -1},
    {0.0, kPi / 2, 1},
    {0.3, kPi / 2 - 0.3, 1},
    {kPi / 2 + 0.7, -0.7, 1},  // the sum's rounding leaves an offset of
                               // order 1e-16
    {-kPi / 2 - 1.2, 1.2, -1},
};

// lien_2x2_optics and calvera_2x2_sweep on one stack: medium of incidence
// and exit medium of zero thickness (phase 1), the film between.
struct JonesSweep {
    std::vector<double> m2[4];
    std::vector<Complex> m[4];
    explicit JonesSweep(std::size_t n) {
        for (int k = 0; k < 4; ++k) {
            m2[k].assign(n, -1.0);
            m[k].assign(n, Complex{-1.0, -1.0});
        }
    }
    cplx at(int k, std::size_t i) const { return c_of(m[k][i]); }
};

JonesSweep run_lien(const std::vector<Layer> &layers, const std::vector<double> &angles,
                    const std::vector<double> &psi, int threads) {
    const Arrays a(layers);
    const int32_t n = a.n(), points = static_cast<int32_t>(angles.size());
    JonesSweep r(angles.size());
    if (threads == 0) {
        lien_2x2_optics(r.m2[0].data(), r.m2[1].data(), r.m2[2].data(), r.m2[3].data(),
                        r.m[0].data(), r.m[1].data(), r.m[2].data(), r.m[3].data(), &points,
                        angles.data(), psi.data(), &kLambda, &n, a.d.data(), a.th.data(),
                        a.ph.data(), a.eo.data(), a.ee.data());
    } else {
        const int32_t nt = threads;
        calvera_2x2_sweep(r.m2[0].data(), r.m2[1].data(), r.m2[2].data(), r.m2[3].data(),
                          r.m[0].data(), r.m[1].data(), r.m[2].data(), r.m[3].data(), &points,
                          angles.data(), psi.data(), &kLambda, &n, a.d.data(), a.th.data(),
                          a.ph.data(), a.eo.data(), a.ee.data(), &nt);
    }
    return r;
}

// Transmission amplitudes [out][in] (0 = p, 1 = s) and powers of one point.
struct Point {
    cplx t[2][2];
    double T[2][2];
    int32_t status;
};

std::vector<Point> physical_2x2(const std::vector<Layer> &layers, const std::vector<double> &angles,
                                const std::vector<double> &psi) {
    const Arrays a(layers);
    const int32_t n = a.n(), points = static_cast<int32_t>(angles.size()), threads = 2;
    std::vector<Complex> amp(4 * angles.size());
    std::vector<double> pw(4 * angles.size());
    std::vector<int32_t> st(angles.size(), -1);
    calvera_2x2_physical(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(),
                         a.d.data(), &kLambda, angles.data(), psi.data(), amp.data(), pw.data(),
                         st.data(), &threads);
    std::vector<Point> out(angles.size());
    for (std::size_t i = 0; i < angles.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            out[i].t[k % 2][k / 2] = c_of(amp[4 * i + k]);
            out[i].T[k % 2][k / 2] = pw[4 * i + k];
        }
        out[i].status = st[i];
    }
    return out;
}

Point physical_4x4(const std::vector<Layer> &layers, double angle, double psi) {
    const Arrays a(layers);
    const int32_t n = a.n(), points = 1, threads = 1;
    std::array<Complex, 8> amp{};
    std::array<double, 8> pw{};
    Point out{};
    calvera_4x4_physical(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(),
                         a.d.data(), &kLambda, &angle, &psi, amp.data(), pw.data(), &out.status,
                         &threads);
    for (int k = 0; k < 4; ++k) {
        out.t[k % 2][k / 2] = c_of(amp[4 + k]);
        out.T[k % 2][k / 2] = pw[4 + k];
    }
    return out;
}

TEST(TwoByTwoIncidencePlane, TangentialFieldProductIsTheFilmsPhases) {
    // With the axis in the plane of incidence the film's layer matrix is
    // diag(exp(i k0 d q_e), exp(i k0 d q_o)) on (E_p, E_s): no coupling.
    // The same points through the per-entry sweep and the threaded one.
    for (const Film &f : kFilms) {
        SCOPED_TRACE(f.name);
        const double d = f.d * kLambda;
        const std::vector<double> angles = {0.0, 0.35, 0.53777957577075275, 0.9, -0.6, 1.3};
        for (const Azimuth &az : kAzimuths) {
            SCOPED_TRACE("phi " + std::to_string(az.phi) + " psi " + std::to_string(az.psi));
            const std::vector<Layer> s = {iso(1.0), {f.eo, f.ee, f.theta, az.phi, d}, iso(2.25)};
            const std::vector<double> one_psi(angles.size(), az.psi);
            for (int threads : {0, 3}) {
                const JonesSweep r = run_lien(s, angles, one_psi, threads);
                for (std::size_t i = 0; i < angles.size(); ++i) {
                    const double xi = std::sin(angles[i]);
                    const FilmWaves w = film_waves(f.eo, f.ee, f.theta, az.side, xi);
                    const cplx pe = std::exp(cplx(0.0, kK0 * d) * w.q_e);
                    const cplx po = std::exp(cplx(0.0, kK0 * d) * w.q_o);
                    const double tol = 1e-13 * (1.0 + kK0 * d);
                    EXPECT_LE(std::abs(r.at(0, i) - pe), tol) << "jpp at " << angles[i];
                    EXPECT_LE(std::abs(r.at(3, i) - po), tol) << "jss at " << angles[i];
                    EXPECT_LE(std::abs(r.at(1, i)), 1e-14) << "jsp at " << angles[i];
                    EXPECT_LE(std::abs(r.at(2, i)), 1e-14) << "jps at " << angles[i];
                }
            }
        }
    }
}

TEST(TwoByTwoIncidencePlane, ExtendedJonesIsTheExactInterfacesAndThePhases) {
    // calvera_2x2_physical for glass | film | air: with s and p uncoupled the
    // forward-wave answer is t = t_exit exp(i k0 d q) t_entry per wave, the
    // interface coefficients being the four-by-four solver's exact ones
    // into and out of a half-space of the film's material (the film's
    // ordinary wave in the s slot, its extraordinary wave in the p slot).
    const double n_in = 1.5;
    for (const Film &f : kFilms) {
        SCOPED_TRACE(f.name);
        const double d = f.d * kLambda;
        for (const Azimuth &az : kAzimuths) {
            SCOPED_TRACE("phi " + std::to_string(az.phi) + " psi " + std::to_string(az.psi));
            const Layer film{f.eo, f.ee, f.theta, az.phi, d};
            const Layer half{f.eo, f.ee, f.theta, az.phi, 0.0};
            const std::vector<double> angles = {0.0, 0.3, 0.6};
            const std::vector<double> psi(angles.size(), az.psi);
            const std::vector<Point> got =
                physical_2x2({iso(n_in * n_in), film, iso(1.0)}, angles, psi);
            for (std::size_t i = 0; i < angles.size(); ++i) {
                ASSERT_EQ(got[i].status, 0);
                const double xi = n_in * std::sin(angles[i]);
                const Point entry = physical_4x4({iso(n_in * n_in), half}, angles[i], az.psi);
                // Out of the film at the same xi: its angle in the film's
                // incidence index sqrt(Re eps_o).
                const double beta = std::asin(xi / std::sqrt(f.eo.real()));
                const Point exit = physical_4x4({half, iso(1.0)}, beta, az.psi);
                ASSERT_EQ(entry.status, 0);
                ASSERT_EQ(exit.status, 0);
                const FilmWaves w = film_waves(f.eo, f.ee, f.theta, az.side, xi);
                const cplx tp = exit.t[0][0] * std::exp(cplx(0.0, kK0 * d) * w.q_e) * entry.t[0][0];
                const cplx ts = exit.t[1][1] * std::exp(cplx(0.0, kK0 * d) * w.q_o) * entry.t[1][1];
                const double tol = 1e-12 * (1.0 + kK0 * d);
                EXPECT_LE(std::abs(got[i].t[0][0] - tp), tol) << "tpp at " << angles[i];
                EXPECT_LE(std::abs(got[i].t[1][1] - ts), tol) << "tss at " << angles[i];
                EXPECT_LE(std::abs(got[i].t[1][0]), 1e-14) << "tsp at " << angles[i];
                EXPECT_LE(std::abs(got[i].t[0][1]), 1e-14) << "tps at " << angles[i];
                EXPECT_LE(got[i].T[0][1] + got[i].T[1][0], 1e-26);
                if (f.eo.imag() == 0.0 && f.ee.imag() == 0.0) {
                    // A lossless film passes on what enters it.
                    EXPECT_NEAR(got[i].T[0][0], entry.T[0][0] * exit.T[0][0], 1e-12);
                    EXPECT_NEAR(got[i].T[1][1], entry.T[1][1] * exit.T[1][1], 1e-12);
                }
            }
        }
    }
}

TEST(TwoByTwoIncidencePlane, CrossTermsGrowLinearlyOffThePlane) {
    // The axis turned by delta out of the plane of incidence couples s and p
    // in proportion to delta. The slope at delta = 1e-4 agrees with the
    // four-by-four solver's (glass on both sides of a weakly birefringent
    // film: its multiple reflections change it by about 1e-5). The
    // tangential-field product (lien_2x2_optics, calvera_2x2_sweep) keeps
    // that slope to 1e-6 from delta = 1e-14 on. The extended Jones outputs
    // take their exact interfaces from the four-by-four layer modes, whose
    // construction treats an axis closer than about 1e-8 to the plane as in
    // it: there the cross terms differ from the slope by up to 3 %.
    const Layer film{2.25, 2.35, 1.0, kPi / 2, 6.0 * kLambda};
    const Layer absorbing{cplx(2.25, 0.05), cplx(2.4, 0.2), 0.6, -kPi / 2, 3.0 * kLambda};
    const std::vector<double> deltas = {1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,
                                        1e-8,  1e-7,  1e-6,  1e-5,  1e-4};
    for (const Layer &base : {film, absorbing}) {
        // The azimuth's distance from the plane as the library forms it:
        // pi/2 + delta rounds to a double within 1.1e-16 of the sum.
        std::vector<double> offset;
        for (double dlt : deltas) offset.push_back(std::fabs(std::cos(base.phi + dlt)));
        for (double alpha : {0.2, 0.7}) {
            SCOPED_TRACE(testing::Message() << "eps_e " << base.eps_e << " alpha " << alpha);
            const std::vector<double> angles(deltas.size(), alpha);
            const std::vector<Layer> s = {iso(2.25), base, iso(2.25)};
            const std::vector<Point> got = physical_2x2(s, angles, deltas);
            const double slope_ps = std::abs(got.back().t[0][1]) / offset.back();
            const double slope_sp = std::abs(got.back().t[1][0]) / offset.back();
            const Point four = physical_4x4(s, alpha, deltas.back());
            EXPECT_GT(slope_ps, 0.01);
            EXPECT_NEAR(slope_ps, std::abs(four.t[0][1]) / offset.back(), 1e-3 * slope_ps);
            EXPECT_NEAR(slope_sp, std::abs(four.t[1][0]) / offset.back(), 1e-3 * slope_sp);

            const JonesSweep plain = run_lien(s, angles, deltas, 0);
            const JonesSweep threaded = run_lien(s, angles, deltas, 4);
            const double cosine = std::cos(alpha);
            // jsp and jps of the tangential fields: E_s over E_p, scaled by
            // the cosine of incidence as the sweep writes them.
            const double lien_sp = std::abs(plain.at(1, deltas.size() - 1)) / offset.back();
            const double lien_ps = std::abs(plain.at(2, deltas.size() - 1)) / offset.back();
            EXPECT_GT(lien_sp * lien_ps * cosine, 1e-4);
            for (std::size_t k = 0; k < deltas.size(); ++k) {
                SCOPED_TRACE(testing::Message() << "delta " << deltas[k]);
                const double floor = 5e-16;
                EXPECT_NEAR(std::abs(got[k].t[0][1]), slope_ps * offset[k],
                            0.05 * slope_ps * offset[k] + floor);
                EXPECT_NEAR(std::abs(got[k].t[1][0]), slope_sp * offset[k],
                            0.05 * slope_sp * offset[k] + floor);
                for (const JonesSweep *r : {&plain, &threaded}) {
                    EXPECT_NEAR(std::abs(r->at(1, k)), lien_sp * offset[k],
                                1e-6 * lien_sp * offset[k] + 1e-17);
                    EXPECT_NEAR(std::abs(r->at(2, k)), lien_ps * offset[k],
                                1e-6 * lien_ps * offset[k] + 1e-17);
                }
            }
        }
    }
}

TEST(TwoByTwoIncidencePlane, ContinuousWhereTheDenominatorChangesForm) {
    // Just inside and just outside the region where the ordinary ratio takes
    // its factorised denominator the outputs agree to rounding (the general
    // form is still accurate at the boundary), in the layer matrices and in
    // the physical outputs.
    using namespace calvera::two_by_two;
    struct Case {
        cplx eo, ee;
        double theta, alpha;
    };
    const Case cases[] = {
        {2.4, 2.7, kPi / 2, 0.5},
        {cplx(2.3, 0.08), cplx(2.9, 0.4), 0.8, 0.2},
        {2.75, 2.21, 0.45, 1.0},
    };
    for (const Case &c : cases) {
        const double xi = std::sin(c.alpha), xi2 = xi * xi;
        const cplx delta = c.ee - c.eo;
        // |delta| sin^2 theta cos^2(phi) at the boundary, in the norm the
        // test uses (sums of the moduli of the parts).
        const double dl1 = std::fabs(delta.real()) + std::fabs(delta.imag());
        const double size = std::fabs(c.eo.real()) + std::fabs(c.eo.imag()) + xi2;
        const double a_edge = std::sqrt(kNearIncidencePlane * size / dl1);
        const double phi_edge = std::acos(a_edge / std::sin(c.theta));
        for (double phi0 : {phi_edge, -phi_edge, kPi - phi_edge}) {
            const Complex eo{c.eo.real(), c.eo.imag()}, ee{c.ee.real(), c.ee.imag()};
            const double d = 3.0 * kLambda;
            const LayerConstants L = layer_constants(c.theta, 0.0, eo, ee, d, kK0);
            const auto near = [&](double phi) {
                return near_incidence_plane(L, azimuth_terms(L, phi), xi2);
            };
            // The two neighbouring doubles about phi0 where the test flips.
            double lo = phi0, hi = phi0;
            for (int k = 0; k < 256; ++k) lo = std::nextafter(lo, -10.0);
            for (int k = 0; k < 256; ++k) hi = std::nextafter(hi, 10.0);
            ASSERT_NE(near(lo), near(hi));
            double left = lo;
            while (near(std::nextafter(left, 10.0)) == near(lo)) left = std::nextafter(left, 10.0);
            const double right = std::nextafter(left, 10.0);
            const double inside = near(left) ? left : right;
            const double outside = near(left) ? right : left;
            ASSERT_TRUE(near(inside));
            ASSERT_FALSE(near(outside));
            // The stack product of the film alone: L = Q P Q^-1.
            Mat2 Mi, Mo;
            _lien_2x2_stack(&Mi, 1, &c.theta, &inside, &eo, &ee, &d, xi, kK0);
            _lien_2x2_stack(&Mo, 1, &c.theta, &outside, &eo, &ee, &d, xi, kK0);
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(std::abs(c_of(Mi.m[k]) - c_of(Mo.m[k])), 1e-11) << "entry " << k;
            const std::vector<Point> got =
                physical_2x2({iso(1.0), {c.eo, c.ee, c.theta, 0.0, d}, iso(1.0)},
                             {c.alpha, c.alpha}, {inside, outside});
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    EXPECT_LE(std::abs(got[0].t[i][j] - got[1].t[i][j]), 1e-12);
        }
    }
}

TEST(TwoByTwoIncidencePlane, SpectraAndTheIssueFilmHaveNoCrossTerms) {
    // The film of the field report: eps 2.4 / 2.7, axis along the plane at
    // 90 degrees entered as pi/2, 1000 thickness units at 633, incidence at
    // 0.5378 rad, where the cross term reached hundreds; and the same film
    // over a spectrum.
    const std::vector<Layer> s = {iso(1.0), {2.4, 2.7, kPi / 2, kPi / 2, 1000.0}, iso(1.0)};
    const Arrays a(s);
    const int32_t n = a.n(), n_w = 3, points = 2, threads = 2;
    std::vector<Complex> eo, ee;
    for (int w = 0; w < n_w; ++w) {
        eo.insert(eo.end(), a.eo.begin(), a.eo.end());
        ee.insert(ee.end(), a.ee.begin(), a.ee.end());
    }
    const double wl[n_w] = {633.0, 450.0, 710.0};
    const double angles[points] = {0.53777957577075275, 1.2};
    const double psi[points] = {0.0, -kPi};
    std::vector<Complex> amp(4 * n_w * points);
    std::vector<double> pw(4 * n_w * points);
    std::vector<int32_t> st(n_w * points, -1);
    EXPECT_EQ(calvera_2x2_spectral(&n, &n_w, &points, eo.data(), ee.data(), a.ph.data(),
                                   a.th.data(), a.d.data(), wl, angles, psi, amp.data(), pw.data(),
                                   st.data(), &threads),
              0);
    for (int k = 0; k < n_w * points; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(pw[4 * k + 1] + pw[4 * k + 2], 1e-26);
        EXPECT_GT(pw[4 * k] + pw[4 * k + 3], 1.0);  // Tpp + Tss, each near 0.9
    }
}

}  // namespace
