// Graded films and liquid-crystal directors cut into midpoint sublayers:
// a film whose permittivity is linear in depth against the independent
// reference solver with many thin slices, the second-order fall of the
// error with the sublayer count, the chosen count meeting its tolerance,
// a uniform profile kept as one layer, the linear director's midpoint
// angles, a twisted nematic cell of the chosen count against Gooch and
// Tarry's transmission with both solvers, equal bits for every thread
// count, and refused arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "calvera.h"
#include "reference_optics.h"

namespace {

namespace ref = calvera_test::reference;
using cd = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;

// A graded film of thickness d whose permittivity runs linearly (with a
// small absorption) from eps_top at the entrance face to eps_bottom, and
// the angles and wavelength at which it is looked at (lengths in um).
struct Graded {
    cd eps_top{1.9, 0.0}, eps_bottom{3.4, 0.05};
    double d = 0.8;
    double wavelength = 0.5;
    std::vector<double> angles{0.0, 0.6, 1.1};

    cd eps_at(double u) const { return eps_top + u * (eps_bottom - eps_top); }
};

calvera_complex lib(cd z) { return calvera_complex{z.real(), z.imag()}; }
cd std_of(calvera_complex z) { return cd{z.re, z.im}; }

// The film's Jones r and t (4 each per angle) by the library's solver,
// cut into n midpoint sublayers, between vacuum half-spaces.
struct Coefficients {
    std::vector<cd> r, t;
};

Coefficients library_film(const Graded &g, int32_t n) {
    std::vector<double> u(n), h(n);
    EXPECT_EQ(calvera_sublayer_midpoints(n, g.d, u.data(), h.data()), CALVERA_OK);
    const int32_t layers = n + 2;
    std::vector<calvera_complex> eps(layers, calvera_complex{1.0, 0.0});
    std::vector<double> zero(layers, 0.0), thickness(layers, 0.0);
    for (int32_t j = 0; j < n; ++j) {
        eps[1 + j] = lib(g.eps_at(u[j]));
        thickness[1 + j] = h[j];
    }
    const calvera_stack stack{layers,      1,           eps.data(),       eps.data(),
                              zero.data(), zero.data(), thickness.data(), nullptr};
    const int32_t np = static_cast<int32_t>(g.angles.size());
    std::vector<double> azimuths(np, 0.0);
    std::vector<calvera_complex> r(4 * np), t(4 * np);
    std::vector<int32_t> status(np);
    EXPECT_EQ(calvera_solve_4x4(&stack, 1, &g.wavelength, np, g.angles.data(), azimuths.data(),
                                r.data(), t.data(), nullptr, nullptr, status.data(), 1),
              CALVERA_OK);
    Coefficients c;
    for (int32_t k = 0; k < 4 * np; ++k) {
        c.r.push_back(std_of(r[k]));
        c.t.push_back(std_of(t[k]));
    }
    return c;
}

// The same film by the reference solver with `slices` thin slices.
Coefficients reference_film(const Graded &g, int slices) {
    ref::Stack s;
    s.incidence = ref::isotropic(1.0);
    s.exit = ref::isotropic(1.0);
    for (int j = 0; j < slices; ++j) {
        s.films.push_back({ref::isotropic(g.eps_at((j + 0.5) / slices)), g.d / slices});
    }
    Coefficients c;
    for (double a : g.angles) {
        const ref::IsotropicJones j = ref::isotropic_jones(s, a, 2 * kPi / g.wavelength);
        // jpp, jsp, jps, jss: first letter the outgoing polarisation.
        const auto append = [](std::vector<cd> &out, const ref::Mat22 &m) {
            out.insert(out.end(), {m[0][0], m[1][0], m[0][1], m[1][1]});
        };
        append(c.r, j.r);
        append(c.t, j.t);
    }
    return c;
}

double largest_difference(const Coefficients &a, const Coefficients &b) {
    double worst = 0.0;
    for (size_t k = 0; k < a.r.size(); ++k) {
        worst = std::max(worst, std::abs(a.r[k] - b.r[k]));
        worst = std::max(worst, std::abs(a.t[k] - b.t[k]));
    }
    return worst;
}

// The sampled profile calvera_profile_sublayers takes: m slices.
struct Samples {
    std::vector<calvera_complex> eps;
    std::vector<double> theta, phi;
};

Samples sample(const Graded &g, int32_t m) {
    Samples s;
    std::vector<double> u(m);
    EXPECT_EQ(calvera_sublayer_midpoints(m, g.d, u.data(), nullptr), CALVERA_OK);
    for (double x : u) s.eps.push_back(lib(g.eps_at(x)));
    s.theta.assign(m, 0.0);
    s.phi.assign(m, 0.0);
    return s;
}

}  // namespace

TEST(GradedFilm, MidpointSublayersConvergeToTheReferenceAtSecondOrder) {
    const Graded g;
    const Coefficients exact = reference_film(g, 6000);
    std::vector<double> errors;
    // Counts past the first few, where the film's phase over a sublayer is
    // small (at 9 sublayers the ratio is still 10.7).
    for (int32_t n : {27, 81, 243}) errors.push_back(largest_difference(library_film(g, n), exact));
    // Tripling the count divides a second-order error by 9.
    for (size_t k = 1; k < errors.size(); ++k) {
        const double ratio = errors[k - 1] / errors[k];
        EXPECT_GT(ratio, 8.6) << "step " << k;
        EXPECT_LT(ratio, 9.4) << "step " << k;
    }
    // Many slices of the library's solver and of the reference agree.
    EXPECT_LT(largest_difference(library_film(g, 6000), exact), 1e-10);
}

TEST(GradedFilm, ChosenCountMeetsItsTolerance) {
    const Graded g;
    const Coefficients exact = reference_film(g, 6000);
    const Samples s = sample(g, 729);
    for (double tolerance : {1e-3, 1e-4, 1e-5}) {
        int32_t count = -1;
        double error = -1;
        ASSERT_EQ(calvera_profile_sublayers(729, 1, s.eps.data(), s.eps.data(), s.theta.data(),
                                            s.phi.data(), g.d, &g.wavelength,
                                            static_cast<int32_t>(g.angles.size()), g.angles.data(),
                                            tolerance, &count, &error, 1),
                  CALVERA_OK);
        EXPECT_GE(count, 3);
        EXPECT_LE(error, tolerance);
        const double actual = largest_difference(library_film(g, count), exact);
        EXPECT_LE(actual, tolerance) << "tolerance " << tolerance << ", " << count << " sublayers";
        // The count is not wasteful: a third of it misses the tolerance.
        if (count > 3) {
            EXPECT_GT(largest_difference(library_film(g, count / 3), exact), tolerance);
        }
    }
}

TEST(GradedFilm, TooFewSamplesReportTheirErrorAboveTolerance) {
    const Graded g;
    const Samples s = sample(g, 9);
    int32_t count = -1;
    double error = -1;
    ASSERT_EQ(
        calvera_profile_sublayers(9, 1, s.eps.data(), s.eps.data(), s.theta.data(), s.phi.data(),
                                  g.d, &g.wavelength, 1, g.angles.data(), 1e-9, &count, &error, 1),
        CALVERA_OK);
    EXPECT_EQ(count, 9);
    EXPECT_GT(error, 1e-9);
    EXPECT_TRUE(std::isfinite(error));
}

TEST(GradedFilm, UniformProfileIsOneLayer) {
    const int32_t m = 27;
    std::vector<calvera_complex> eo(2 * m, calvera_complex{2.4, 0.01}), ee(2 * m);
    for (int32_t i = 0; i < m; ++i) {
        ee[i] = calvera_complex{2.9, 0.0};
        ee[m + i] = calvera_complex{2.8, 0.0};
    }
    std::vector<double> theta(m, 0.7), phi(m, -0.3);
    const double wavelengths[2] = {0.45, 0.7}, angle = 0.4;
    int32_t count = -1;
    double error = -1;
    ASSERT_EQ(calvera_profile_sublayers(m, 2, eo.data(), ee.data(), theta.data(), phi.data(), 3.0,
                                        wavelengths, 1, &angle, 1e-6, &count, &error, 1),
              CALVERA_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(error, 0.0);
    // One sample that differs makes it graded.
    phi[m - 1] = -0.29;
    ASSERT_EQ(calvera_profile_sublayers(m, 2, eo.data(), ee.data(), theta.data(), phi.data(), 3.0,
                                        wavelengths, 1, &angle, 1e-6, &count, &error, 1),
              CALVERA_OK);
    EXPECT_GT(count, 1);
}

TEST(GradedFilm, SameCountAndBitsForEveryThreadCount) {
    // A twisted, tilted uniaxial profile at several wavelengths and angles.
    const int32_t m = 243, nw = 3, np = 4;
    std::vector<calvera_complex> eo(nw * m), ee(nw * m);
    std::vector<double> theta(m), phi(m), u(m);
    ASSERT_EQ(calvera_sublayer_midpoints(m, 4.0, u.data(), nullptr), CALVERA_OK);
    for (int32_t w = 0; w < nw; ++w) {
        for (int32_t i = 0; i < m; ++i) {
            eo[w * m + i] = calvera_complex{2.3 + 0.01 * w, 0.0};
            ee[w * m + i] = calvera_complex{2.9 + 0.02 * w, 0.001};
        }
    }
    for (int32_t i = 0; i < m; ++i) {
        theta[i] = 1.4 - 0.5 * std::sin(kPi * u[i]);
        phi[i] = 0.5 * kPi * u[i];
    }
    const double wavelengths[nw] = {0.45, 0.55, 0.65}, angles[np] = {0.0, 0.3, -0.5, 0.9};
    int32_t first = 0;
    double first_error = 0;
    for (int32_t threads : {1, 2, 3, 0}) {
        int32_t count = -1;
        double error = -1;
        ASSERT_EQ(
            calvera_profile_sublayers(m, nw, eo.data(), ee.data(), theta.data(), phi.data(), 4.0,
                                      wavelengths, np, angles, 1e-4, &count, &error, threads),
            CALVERA_OK);
        if (threads == 1) {
            first = count;
            first_error = error;
            EXPECT_LE(error, 1e-4);
        }
        EXPECT_EQ(count, first);
        EXPECT_EQ(std::memcmp(&error, &first_error, sizeof error), 0);
    }
}

TEST(Director, LinearProfileAtSublayerMiddles) {
    const int32_t n = 4;
    std::vector<double> theta(n), phi(n), h(n);
    // Tilt from 88 to 80 degrees, a left-handed 270 degree twist.
    const double t0 = 88 * kPi / 180, td = 80 * kPi / 180, p0 = 0.2, pd = 0.2 - 1.5 * kPi;
    ASSERT_EQ(calvera_director_linear(n, t0, td, p0, pd, 6.0, theta.data(), phi.data(), h.data()),
              CALVERA_OK);
    for (int32_t j = 0; j < n; ++j) {
        const double u = (j + 0.5) / n;
        EXPECT_NEAR(theta[j], t0 + u * (td - t0), 1e-15);
        EXPECT_NEAR(phi[j], p0 + u * (pd - p0), 1e-15);
        EXPECT_EQ(h[j], 1.5);
    }
}

TEST(ProfileLayers, RefusedArguments) {
    double out[3];
    EXPECT_EQ(calvera_sublayer_midpoints(0, 1.0, out, out), CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_sublayer_midpoints(3, -1.0, out, out), CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_sublayer_midpoints(3, NAN, out, out), CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_sublayer_midpoints((1 << 24) + 1, 1.0, nullptr, nullptr),
              CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_director_linear(3, 0.0, INFINITY, 0.0, 0.0, 1.0, out, out, out),
              CALVERA_BAD_ARGUMENT);

    const int32_t m = 9;
    std::vector<calvera_complex> eps(m, calvera_complex{2.0, 0.0});
    std::vector<double> zero(m, 0.0);
    const double wl = 0.5, angle = 0.0;
    struct Case {
        const char *what;
        int32_t samples, nw, np;
        double d, tolerance;
        int32_t threads;
        int32_t expected;
    };
    const Case cases[] = {
        {"samples not a power of 3", 8, 1, 1, 1.0, 1e-4, 1, CALVERA_BAD_ARGUMENT},
        {"no samples", 0, 1, 1, 1.0, 1e-4, 1, CALVERA_BAD_ARGUMENT},
        {"no wavelength", 9, 0, 1, 1.0, 1e-4, 1, CALVERA_BAD_ARGUMENT},
        {"no angle", 9, 1, 0, 1.0, 1e-4, 1, CALVERA_BAD_ARGUMENT},
        {"negative thickness", 9, 1, 1, -1.0, 1e-4, 1, CALVERA_BAD_ARGUMENT},
        {"zero tolerance", 9, 1, 1, 1.0, 0.0, 1, CALVERA_BAD_ARGUMENT},
        {"NaN tolerance", 9, 1, 1, 1.0, NAN, 1, CALVERA_BAD_ARGUMENT},
        {"negative threads", 9, 1, 1, 1.0, 1e-4, -1, CALVERA_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        int32_t count = -1;
        double error = 0;
        EXPECT_EQ(calvera_profile_sublayers(c.samples, c.nw, eps.data(), eps.data(), zero.data(),
                                            zero.data(), c.d, &wl, c.np, &angle, c.tolerance,
                                            &count, &error, c.threads),
                  c.expected)
            << c.what;
        EXPECT_EQ(count, 0) << c.what;
        EXPECT_TRUE(std::isnan(error)) << c.what;
    }
    int32_t count = -1;
    double error = 0;
    EXPECT_EQ(calvera_profile_sublayers(m, 1, nullptr, eps.data(), zero.data(), zero.data(), 1.0,
                                        &wl, 1, &angle, 1e-4, &count, &error, 1),
              CALVERA_BAD_ARGUMENT);
    // A sample that is not finite is a bad stack; a wavelength the solver
    // refuses is its status.
    eps[4] = calvera_complex{NAN, 0.0};
    EXPECT_EQ(calvera_profile_sublayers(m, 1, eps.data(), eps.data(), zero.data(), zero.data(), 1.0,
                                        &wl, 1, &angle, 1e-4, &count, &error, 1),
              CALVERA_BAD_STACK);
    eps[4] = calvera_complex{2.5, 0.0};
    const double bad_wl = -0.5;
    EXPECT_EQ(calvera_profile_sublayers(m, 1, eps.data(), eps.data(), zero.data(), zero.data(), 1.0,
                                        &bad_wl, 1, &angle, 1e-4, &count, &error, 1),
              CALVERA_BAD_VALUE);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(std::isnan(error));
}

namespace {

// A twisted nematic cell of n sublayers of the linear director (tilt in
// the layer plane, azimuth 0 to `twist`) between glass half-spaces: the
// transmission Jones matrix (tpp, tsp, tps, tss) at normal incidence by
// either solver.
std::vector<cd> cell_jones(bool four_by_four, int32_t n, double twist, double d, double lambda,
                           double n_o, double n_e, double n_glass) {
    const int32_t layers = n + 2;
    std::vector<double> theta(layers, 0.0), phi(layers, 0.0), h(layers, 0.0);
    EXPECT_EQ(calvera_director_linear(n, kPi / 2, kPi / 2, 0.0, twist, d, theta.data() + 1,
                                      phi.data() + 1, h.data() + 1),
              CALVERA_OK);
    theta[0] = theta[layers - 1] = 0.0;
    std::vector<calvera_complex> eo(layers, calvera_complex{n_o * n_o, 0.0});
    std::vector<calvera_complex> ee(layers, calvera_complex{n_e * n_e, 0.0});
    eo[0] = ee[0] = eo[layers - 1] = ee[layers - 1] = calvera_complex{n_glass * n_glass, 0.0};
    const calvera_stack stack{layers,       1,          eo.data(), ee.data(),
                              theta.data(), phi.data(), h.data(),  nullptr};
    const double angle = 0.0, azimuth = 0.0;
    std::vector<calvera_complex> t(4);
    int32_t status = -1;
    const int32_t code = four_by_four
                             ? calvera_solve_4x4(&stack, 1, &lambda, 1, &angle, &azimuth, nullptr,
                                                 t.data(), nullptr, nullptr, &status, 1)
                             : calvera_solve_2x2(&stack, 1, &lambda, 1, &angle, &azimuth, t.data(),
                                                 nullptr, &status, 1);
    EXPECT_EQ(code, CALVERA_OK);
    return {std_of(t[0]), std_of(t[1]), std_of(t[2]), std_of(t[3])};
}

}  // namespace

// Gooch and Tarry (J. Phys. D 8, 1575 (1975)): a director in the layer
// plane twisting uniformly by Phi, light polarised along the entrance
// director at normal incidence, reflections neglected. With Gamma = 2 pi
// dn d / lambda and X = sqrt(Phi^2 + (Gamma / 2)^2), the fractions leaving
// along and across the exit director are cos^2 X + (Gamma / 2X)^2 sin^2 X
// and (Phi / X)^2 sin^2 X. Glass of an index between n_o and n_e keeps the
// reflections near 1e-5.
TEST(Director, TwistedNematicTransmitsAsGoochAndTarry) {
    const double n_o = 1.51, n_e = 1.55, n_glass = 1.53;
    struct Case {
        double twist_deg, d, lambda;
    };
    for (const Case c : {Case{90, 6.0, 0.55}, Case{45, 9.0, 0.48}, Case{-200, 4.0, 0.62}}) {
        const double twist = c.twist_deg * kPi / 180;
        // The count for 1e-5 from the sampled profile.
        const int32_t m = 729;
        std::vector<double> theta(m), phi(m);
        ASSERT_EQ(calvera_director_linear(m, kPi / 2, kPi / 2, 0.0, twist, c.d, theta.data(),
                                          phi.data(), nullptr),
                  CALVERA_OK);
        std::vector<calvera_complex> eo(m, calvera_complex{n_o * n_o, 0.0});
        std::vector<calvera_complex> ee(m, calvera_complex{n_e * n_e, 0.0});
        int32_t count = 0;
        double error = 0;
        const double angle = 0.0;
        ASSERT_EQ(calvera_profile_sublayers(m, 1, eo.data(), ee.data(), theta.data(), phi.data(),
                                            c.d, &c.lambda, 1, &angle, 1e-5, &count, &error, 1),
                  CALVERA_OK);
        ASSERT_LE(error, 1e-5);
        const double gamma = 2 * kPi * (n_e - n_o) * c.d / c.lambda;
        const double x = std::hypot(twist, gamma / 2);
        const double along = std::pow(std::cos(x), 2) + std::pow(gamma / (2 * x) * std::sin(x), 2);
        const double across = std::pow(twist / x * std::sin(x), 2);
        for (bool four : {true, false}) {
            const std::vector<cd> t =
                cell_jones(four, count, twist, c.d, c.lambda, n_o, n_e, n_glass);
            // s-polarised light in (the entrance director along s); the
            // exit director c = (sin Phi, -cos Phi, 0), with x along p.
            const cd e_p = t[2], e_s = t[3];
            const double got_along = std::norm(-std::sin(twist) * e_p + std::cos(twist) * e_s);
            const double got_across = std::norm(std::cos(twist) * e_p + std::sin(twist) * e_s);
            EXPECT_NEAR(got_along, along, 1e-3) << (four ? "4x4" : "2x2") << " " << c.twist_deg;
            EXPECT_NEAR(got_across, across, 1e-3) << (four ? "4x4" : "2x2") << " " << c.twist_deg;
        }
    }
}
