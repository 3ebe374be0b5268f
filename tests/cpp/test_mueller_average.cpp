// Averaged Mueller matrices (calvera_mueller_average, calvera_spectral_nodes
// and the Gauss rules behind them): the rules' exactness on moments; one
// node is the unaveraged result; a band across a thick retarder and a cone
// of rays through a uniaxial medium and onto glass against averages the
// test forms by its own rules from closed forms; a film's thickness spread
// against the reference solver; convergence as the node counts double;
// depolarisation where it must appear; the same bits for every thread count;
// statuses.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "kernels/gauss_quadrature.h"
#include "reference_optics.h"
#include "test_incoherent_fixtures.h"
#include "test_support.h"

namespace {

using namespace calvera_test::incoherent;
namespace closed = calvera_test::reference::closed_form;

using Vec = std::array<double, 3>;
namespace polarimetry = calvera_test::polarimetry;

// ---------------------------------------------------------------------------
// The quadrature rules.
// ---------------------------------------------------------------------------

// Moments of the two densities: E x^k = 1 / (k + 1) (uniform on [-1, 1])
// and (k - 1)!! (standard normal) for even k, 0 for odd k.
double uniform_moment(int k) { return k % 2 ? 0.0 : 1.0 / (k + 1); }
double normal_moment(int k) {
    if (k % 2) return 0.0;
    double m = 1.0;
    for (int j = k - 1; j > 1; j -= 2) m *= j;
    return m;
}

TEST(GaussRules, ExactForPolynomialsOfDegreeBelowTwiceTheNodes) {
    using Rule = std::function<void(int, double *, double *)>;
    struct Case {
        const char *name;
        Rule rule;
        double (*moment)(int);
    };
    const Case cases[] = {{"Gauss-Legendre", calvera::kernels::gauss_legendre, uniform_moment},
                          {"Gauss-Hermite", calvera::kernels::gauss_hermite, normal_moment}};
    for (const Case &c : cases) {
        for (int n : {1, 2, 3, 4, 7, 10, 33, 100, 256}) {
            SCOPED_TRACE(std::string(c.name) + " n = " + std::to_string(n));
            std::vector<double> x(n), w(n);
            c.rule(n, x.data(), w.data());
            double total = 0.0;
            for (int i = 0; i < n; ++i) {
                EXPECT_GT(w[i], 0.0);
                if (i > 0) {
                    EXPECT_LT(x[i - 1], x[i]);
                }
                EXPECT_EQ(x[i], -x[n - 1 - i]);
                total += w[i];
            }
            EXPECT_NEAR(total, 1.0, 1e-14);
            // Degrees up to 2n - 1 (up to 24, where the normal moments stay
            // within a few digits of double precision's reach).
            for (int k = 1; k <= std::min(2 * n - 1, 24); ++k) {
                // Rounding scales with the size of the terms summed.
                double sum = 0.0, size = 0.0;
                for (int i = 0; i < n; ++i) {
                    sum += w[i] * std::pow(x[i], k);
                    size += w[i] * std::pow(std::fabs(x[i]), k);
                }
                EXPECT_NEAR(sum, c.moment(k), 1e-13 * std::max(1.0, size)) << "degree " << k;
            }
            // Degree 2n is beyond the rule: it must miss.
            if (2 * n <= 24) {
                double sum = 0.0;
                for (int i = 0; i < n; ++i) sum += w[i] * std::pow(x[i], 2 * n);
                EXPECT_GT(std::fabs(sum - c.moment(2 * n)), 1e-6);
            }
        }
    }
}

TEST(SpectralNodes, LineShapesHaveTheirWidths) {
    struct Case {
        int32_t shape, n;
        double width, variance;
    };
    // A Gaussian of FWHM w has sigma = w / (2 sqrt(2 ln 2)); a top-hat of
    // full width w the variance w^2 / 12. Both rules hold the second moment
    // exactly from two nodes on.
    const double sigma = 0.01 / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    const Case cases[] = {{1, 2, 0.01, sigma * sigma},
                          {1, 40, 0.01, sigma * sigma},
                          {2, 2, 0.03, 0.03 * 0.03 / 12.0},
                          {2, 17, 0.03, 0.03 * 0.03 / 12.0},
                          {0, 5, 0.03, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape * 100 + c.n);
        const double centre = 0.55;
        std::vector<double> nodes(c.n, -1.0), weights(c.n, -1.0);
        ASSERT_EQ(
            calvera_spectral_nodes(&c.shape, &c.n, &centre, &c.width, nodes.data(), weights.data()),
            0);
        const int used = c.shape == 0 ? 1 : c.n;
        double mean = 0.0, var = 0.0, total = 0.0;
        for (int i = 0; i < used; ++i) {
            total += weights[i];
            mean += weights[i] * nodes[i];
            var += weights[i] * (nodes[i] - centre) * (nodes[i] - centre);
        }
        EXPECT_NEAR(total, 1.0, 1e-14);
        EXPECT_NEAR(mean, centre, 1e-15);
        EXPECT_NEAR(var, c.variance, 1e-14 * c.width * c.width);
        if (c.shape == 2) {
            for (int i = 0; i < used; ++i) EXPECT_LT(std::fabs(nodes[i] - centre), c.width / 2);
        }
        if (c.shape == 0) {
            EXPECT_EQ(nodes[1], -1.0);  // one node only
        }
    }
    // Refusals: nothing written.
    struct Bad {
        int32_t shape, n;
        double centre, width;
    };
    const Bad bad[] = {{3, 4, 0.5, 0.01},  {1, 0, 0.5, 0.01}, {1, 257, 0.5, 0.01},
                       {2, 4, 0.5, -0.01}, {1, 4, 0.5, NAN},  {2, 4, 0.05, 0.2},
                       {1, 64, 0.05, 0.1}, {2, 4, NAN, 0.01}};
    for (const Bad &b : bad) {
        double nodes[300], weights[300];
        std::fill(nodes, nodes + 300, -1.0);
        EXPECT_EQ(calvera_spectral_nodes(&b.shape, &b.n, &b.centre, &b.width, nodes, weights), 4);
        EXPECT_EQ(nodes[0], -1.0);
    }
}

// ---------------------------------------------------------------------------
// One node, and the bits.
// ---------------------------------------------------------------------------

const Layer kFilm = uni(2.28, 2.89, deg(50.0), deg(30.0), 0.3);
const std::vector<Layer> kSubstrateStack = {iso(1.0), kFilm, iso(2.25, 1000.0, 0), kFilm, iso(1.0)};

TEST(MuellerAverage, OneNodeIsTheUnaveragedResult) {
    const std::vector<double> angles = {0.0, 0.4, 1.1}, psi = {0.2, -0.5, 2.0};
    const Outputs plain = run_incoherent(kSubstrateStack, angles, psi);
    Average one;
    one.line_shape = 1;  // one Gaussian node sits at the centre
    one.bandwidth = 0.01;
    one.n_spectral = 1;
    const Outputs averaged = run_average(kSubstrateStack, angles, psi, one);
    ASSERT_EQ(plain.result, 0);
    ASSERT_EQ(averaged.result, 0);
    for (std::size_t k = 0; k < plain.mueller.size(); ++k) {
        EXPECT_TRUE(calvera_test::same_bits(plain.mueller[k], averaged.mueller[k])) << k;
        EXPECT_TRUE(calvera_test::same_bits(plain.normalised[k], averaged.normalised[k])) << k;
    }
    for (std::size_t k = 0; k < plain.power.size(); ++k)
        EXPECT_TRUE(calvera_test::same_bits(plain.power[k], averaged.power[k])) << k;
}

TEST(MuellerAverage, SameBitsForEveryThreadCount) {
    std::vector<double> angles, psi;
    for (int i = 0; i < 37; ++i) {
        angles.push_back(0.02 * i);
        psi.push_back(0.1 * i);
    }
    Average avg;
    avg.numerical_aperture = 0.05;
    avg.n_radial = 3;
    avg.n_azimuth = 5;
    avg.line_shape = 2;
    avg.bandwidth = 0.004;
    avg.n_spectral = 3;
    avg.thickness_layer = 1;
    avg.thickness_sd = 0.01;
    avg.n_thickness = 2;
    const Outputs one = run_average(kSubstrateStack, angles, psi, avg, 1);
    ASSERT_EQ(one.result, 0);
    for (int32_t threads : {2, 3, 8, 0}) {
        SCOPED_TRACE(threads);
        const Outputs many = run_average(kSubstrateStack, angles, psi, avg, threads);
        ASSERT_EQ(many.result, 0);
        EXPECT_EQ(std::memcmp(one.mueller.data(), many.mueller.data(),
                              one.mueller.size() * sizeof(double)),
                  0);
        EXPECT_EQ(
            std::memcmp(one.power.data(), many.power.data(), one.power.size() * sizeof(double)), 0);
        const Outputs plain_one = run_incoherent(kSubstrateStack, angles, psi, 1);
        const Outputs plain_many = run_incoherent(kSubstrateStack, angles, psi, threads);
        EXPECT_EQ(std::memcmp(plain_one.mueller.data(), plain_many.mueller.data(),
                              plain_one.mueller.size() * sizeof(double)),
                  0);
    }
}

// ---------------------------------------------------------------------------
// A band across a thick retarder.
// ---------------------------------------------------------------------------

// A plate of a uniaxial medium inside the same medium: no interface, no
// reflection, and at normal incidence the transmission is the retarder
// diag(exp(i k0 n_e d), exp(i k0 n_o d)) in the medium's extraordinary and
// ordinary slots. Averaged over a band, S2 + i S3 is multiplied by the mean
// of exp(i delta(lambda)), delta = 2 pi (n_e - n_o) d / lambda, which the
// test forms by a fine trapezoidal rule in lambda over the line shape.
// With per-node permittivities the indices follow a made-up Cauchy law
// n = A + B / lambda^2.
struct Dispersion {
    double ao, bo, ae, be;
    double no(double lambda) const { return ao + bo / (lambda * lambda); }
    double ne(double lambda) const { return ae + be / (lambda * lambda); }
};

cplx band_coherence(int shape, double centre, double width, double d, const Dispersion &n) {
    const double sigma = width / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    const double half = shape == 1 ? 9.0 * sigma : 0.5 * width;
    const int steps = 200000;
    cplx sum = 0.0;
    double total = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double x = -half + 2.0 * half * i / steps;
        double w = shape == 1 ? std::exp(-0.5 * x * x / (sigma * sigma)) : 1.0;
        if (i == 0 || i == steps) w *= 0.5;
        const double lambda = centre + x;
        const double delta = 2.0 * kPi * (n.ne(lambda) - n.no(lambda)) * d / lambda;
        sum += w * std::exp(cplx(0.0, delta));
        total += w;
    }
    return sum / total;
}

TEST(MuellerAverage, BandAcrossAThickRetarder) {
    const double centre = 0.6328;
    struct Case {
        const char *name;
        int32_t shape;
        double width, d;
        bool dispersive;
        int32_t nodes;
    };
    // Spreads of the retardation of about 1 to 3 radians: partly and
    // almost wholly depolarised light.
    const Case cases[] = {
        {"Gaussian, 20 nm", 1, 0.02, 200.0, false, 48},
        {"Gaussian, 8 nm, dispersive", 1, 0.008, 400.0, true, 48},
        {"top-hat, 30 nm", 2, 0.03, 150.0, false, 32},
        {"top-hat, 15 nm, dispersive", 2, 0.015, 300.0, true, 32},
    };
    const Dispersion flat{1.5, 0.0, 1.55, 0.0};
    const Dispersion cauchy{1.49, 0.004, 1.535, 0.006};
    const std::array<double, 4> diagonal = {1.0, 0.0, 1.0, 0.0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Dispersion &disp = c.dispersive ? cauchy : flat;
        auto stack_at = [&](double lambda) {
            const double no = disp.no(lambda), ne = disp.ne(lambda);
            // Axis along p (in the layer plane, in the plane of incidence).
            const Layer plate = uni(no * no, ne * ne, deg(90.0), deg(90.0), c.d);
            Layer outer = plate;
            outer.thickness = 0.0;
            return std::vector<Layer>{outer, plate, outer};
        };
        Average avg;
        avg.line_shape = c.shape;
        avg.bandwidth = c.width;
        avg.n_spectral = c.nodes;
        if (c.dispersive) {
            std::vector<double> nodes(c.nodes), weights(c.nodes);
            ASSERT_EQ(calvera_spectral_nodes(&c.shape, &c.nodes, &centre, &c.width, nodes.data(),
                                             weights.data()),
                      0);
            avg.n_eps_sets = c.nodes;
            for (double lambda : nodes) {
                const Arrays a(stack_at(lambda));
                avg.eps_o_nodes.insert(avg.eps_o_nodes.end(), a.eo.begin(), a.eo.end());
                avg.eps_e_nodes.insert(avg.eps_e_nodes.end(), a.ee.begin(), a.ee.end());
            }
        }
        const std::vector<Layer> layers = stack_at(centre);
        const Outputs out = run_average(layers, {0.0}, {0.0}, avg, 1, centre);
        ASSERT_EQ(out.result, 0);
        const cplx C = band_coherence(c.shape, centre, c.width, c.d, disp);
        Mueller expected{};
        expected[0][0] = expected[1][1] = 1.0;
        expected[2][2] = expected[3][3] = C.real();
        expected[2][3] = -C.imag();
        expected[3][2] = C.imag();
        const Mueller T = out.matrix(0, 1);
        EXPECT_LT(max_difference(T, expected), 1e-10);
        EXPECT_NEAR(degree_of_polarisation(T, diagonal), std::abs(C), 1e-10);
        EXPECT_LT(degree_of_polarisation(T, diagonal), 0.8);  // the band depolarises
        EXPECT_GT(realisability(T), -1e-12);
        // Twice the nodes change nothing that matters: the rule has converged.
        Average twice = avg;
        twice.n_spectral = 2 * c.nodes;
        if (c.dispersive) {
            std::vector<double> nodes(twice.n_spectral), weights(twice.n_spectral);
            ASSERT_EQ(calvera_spectral_nodes(&c.shape, &twice.n_spectral, &centre, &c.width,
                                             nodes.data(), weights.data()),
                      0);
            twice.n_eps_sets = twice.n_spectral;
            twice.eps_o_nodes.clear();
            twice.eps_e_nodes.clear();
            for (double lambda : nodes) {
                const Arrays a(stack_at(lambda));
                twice.eps_o_nodes.insert(twice.eps_o_nodes.end(), a.eo.begin(), a.eo.end());
                twice.eps_e_nodes.insert(twice.eps_e_nodes.end(), a.ee.begin(), a.ee.end());
            }
        }
        const Outputs doubled = run_average(layers, {0.0}, {0.0}, twice, 1, centre);
        EXPECT_LT(max_difference(doubled.matrix(0, 1), T), 1e-11);
        // A rule far too coarse for the phase spread misses: the test would
        // see it.
        Average coarse = avg;
        coarse.n_spectral = 2;
        coarse.n_eps_sets = 0;
        coarse.eps_o_nodes.clear();
        coarse.eps_e_nodes.clear();
        if (!c.dispersive) {
            const Outputs rough = run_average(layers, {0.0}, {0.0}, coarse, 1, centre);
            EXPECT_GT(max_difference(rough.matrix(0, 1), expected), 1e-3);
        }
    }
}

// ---------------------------------------------------------------------------
// A cone of rays.
// ---------------------------------------------------------------------------

Vec cross(const Vec &a, const Vec &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec &a, const Vec &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec unit(const Vec &a) {
    const double l = std::sqrt(dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}

// The instrument's frame of a ray of direction k: s the nominal s = y less
// its component along k, p = s x k. The ray's own frame: s = z x k
// (normalised; y for a ray along z), p = s x k. Returns the matrix taking
// the ray's (p, s) components to the instrument's.
Jones ray_to_instrument(const Vec &k, const Vec &ray_s) {
    const Vec y = {0.0, 1.0, 0.0};
    const double ky = dot(y, k);
    const Vec sl = unit({y[0] - ky * k[0], y[1] - ky * k[1], y[2] - ky * k[2]});
    const Vec pl = cross(sl, k);
    const Vec pr = cross(ray_s, k);
    return Jones{{{dot(pl, pr), dot(pl, ray_s)}, {dot(sl, pr), dot(sl, ray_s)}}};
}

Jones transpose(const Jones &j) { return Jones{{{j[0][0], j[1][0]}, {j[0][1], j[1][1]}}}; }

// The cone average formed by the test: rays uniform in the pupil's
// direction sines within NA / n0 of the nominal direction (alpha in the
// plane x-z), midpoint rule in the pupil radius r (weight r) with
// Richardson's extrapolation from n and 2n radii, trapezoidal rule in the
// azimuth. `jones(xi, reflected)` gives a ray's Jones matrix in its own p-s
// basis and its flux factor; n_out the index that sets the outgoing
// transmitted ray's direction.
using RayJones = std::function<std::pair<Jones, double>(double xi, bool reflected)>;

MuellerPair cone_average(double alpha, double na, double n0, double n_out, const RayJones &jones) {
    auto rule = [&](int nr, int nb) {
        const double r_max = na / n0;
        const Vec a = {std::sin(alpha), 0.0, std::cos(alpha)};
        const Vec e1 = {std::cos(alpha), 0.0, -std::sin(alpha)};
        MuellerPair sum{};
        double total = 0.0;
        for (int i = 0; i < nr; ++i) {
            const double r = r_max * (i + 0.5) / nr;
            for (int j = 0; j < nb; ++j) {
                const double b = 2.0 * kPi * j / nb;
                const double c = std::sqrt(1.0 - r * r);
                const Vec k = {c * a[0] + r * std::cos(b) * e1[0], r * std::sin(b),
                               c * a[2] + r * std::cos(b) * e1[2]};
                const double h = std::hypot(k[0], k[1]);
                const Vec s = h > 0.0 ? Vec{-k[1] / h, k[0] / h, 0.0} : Vec{0.0, 1.0, 0.0};
                const double xi = n0 * h;
                const Jones in = transpose(ray_to_instrument(k, s));
                const Vec kr = {k[0], k[1], -k[2]};
                const double ct = std::sqrt(1.0 - xi * xi / (n_out * n_out));
                const Vec kt = {xi / n_out * s[1], -xi / n_out * s[0], ct};
                const std::pair<Jones, double> jr = jones(xi, true), jt = jones(xi, false);
                const Mueller mr = stokes_mueller(polarimetry::product(
                    ray_to_instrument(kr, s), polarimetry::product(jr.first, in)));
                const Mueller mt = stokes_mueller(polarimetry::product(
                    ray_to_instrument(kt, s), polarimetry::product(jt.first, in)));
                for (int p = 0; p < 4; ++p)
                    for (int q = 0; q < 4; ++q) {
                        sum.r[p][q] += r * jr.second * mr[p][q];
                        sum.t[p][q] += r * jt.second * mt[p][q];
                    }
                total += r;
            }
        }
        return MuellerPair{scaled(sum.r, 1.0 / total), scaled(sum.t, 1.0 / total)};
    };
    const MuellerPair coarse = rule(600, 64), fine = rule(1200, 64);
    MuellerPair x{};
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q) {
            x.r[p][q] = (4.0 * fine.r[p][q] - coarse.r[p][q]) / 3.0;
            x.t[p][q] = (4.0 * fine.t[p][q] - coarse.t[p][q]) / 3.0;
        }
    return x;
}

TEST(MuellerAverage, ConeOfRaysAgainstTheTestsOwnPupilIntegral) {
    // Glass half-space in air: each ray's Fresnel coefficients; a c-axis
    // uniaxial medium crossed over 50 um with no interface: each ray's
    // retardation (q_e - q_o) d, with q_e^2 = eps_o (1 - xi^2 / eps_e) for
    // the axis along z, in slots that are p and s for every ray.
    const double eo = 2.25, ee = 2.4, d = 50.0;
    const RayJones glass = [](double xi, bool reflected) {
        const closed::Coefficients f = closed::fresnel(1.0, 2.25, xi);
        if (reflected) return std::make_pair(Jones{{{f.rp, 0.0}, {0.0, f.rs}}}, 1.0);
        const double flux = closed::forward_q(2.25, xi).real() / closed::forward_q(1.0, xi).real();
        return std::make_pair(Jones{{{f.tp, 0.0}, {0.0, f.ts}}}, flux);
    };
    const RayJones c_axis = [=](double xi, bool reflected) {
        if (reflected) return std::make_pair(Jones{}, 1.0);
        const double qo = std::sqrt(eo - xi * xi), qe = std::sqrt(eo * (1.0 - xi * xi / ee));
        const cplx pe = std::exp(cplx(0.0, k0() * qe * d)), po = std::exp(cplx(0.0, k0() * qo * d));
        return std::make_pair(Jones{{{pe, 0.0}, {0.0, po}}}, 1.0);
    };
    const Layer crystal = uni(eo, ee, 0.0, 0.0, 0.0);
    Layer plate = crystal;
    plate.thickness = d;
    struct Case {
        const char *name;
        std::vector<Layer> layers;
        RayJones jones;
        double n0, n_out, alpha, psi, na;
    };
    const std::vector<Case> cases = {
        {"air | glass, normal incidence, NA 0.5",
         {iso(1.0), iso(2.25)},
         glass,
         1.0,
         1.5,
         0.0,
         0.3,
         0.5},
        {"air | glass, 55 degrees, NA 0.3",
         {iso(1.0), iso(2.25)},
         glass,
         1.0,
         1.5,
         deg(55.0),
         -0.4,
         0.3},
        {"c-axis crystal, on axis, NA 0.45",
         {crystal, plate, crystal},
         c_axis,
         1.5,
         1.5,
         0.0,
         0.0,
         0.45},
        {"c-axis crystal, 20 degrees, NA 0.3",
         {crystal, plate, crystal},
         c_axis,
         1.5,
         1.5,
         deg(20.0),
         1.0,
         0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Average avg;
        avg.numerical_aperture = c.na;
        avg.n_radial = 16;
        avg.n_azimuth = 48;
        const Outputs out = run_average(c.layers, {c.alpha}, {c.psi}, avg);
        ASSERT_EQ(out.result, 0);
        const MuellerPair expected = cone_average(c.alpha, c.na, c.n0, c.n_out, c.jones);
        EXPECT_LT(max_difference(out.matrix(0, 0), expected.r), 1e-9);
        EXPECT_LT(max_difference(out.matrix(0, 1), expected.t), 1e-9);
        // Converged: twice the radii and azimuths change nothing.
        Average twice = avg;
        twice.n_radial *= 2;
        twice.n_azimuth *= 2;
        const Outputs doubled = run_average(c.layers, {c.alpha}, {c.psi}, twice);
        EXPECT_LT(max_difference(doubled.matrix(0, 0), out.matrix(0, 0)), 1e-12);
        EXPECT_LT(max_difference(doubled.matrix(0, 1), out.matrix(0, 1)), 1e-12);
        for (int which = 0; which < 2; ++which) {
            if (out.matrix(0, which)[0][0] > 0.0) {
                EXPECT_GT(realisability(out.matrix(0, which)), -1e-12);
            }
        }
    }
}

// The cone depolarises where it must: light along the axis of a thick
// c-cut crystal (the centre of the conoscopic cross) loses its
// polarisation over a wide cone, but not over a narrow one.
TEST(MuellerAverage, ConeDepolarisesWhereItMust) {
    const Layer crystal = uni(2.25, 2.4, 0.0, 0.0, 0.0);
    Layer plate = crystal;
    plate.thickness = 500.0;
    const std::vector<Layer> layers = {crystal, plate, crystal};
    const std::array<double, 4> p = {1.0, 1.0, 0.0, 0.0};
    Average avg;
    avg.n_radial = 24;
    avg.n_azimuth = 32;
    for (double na : {0.3, 0.01}) {
        avg.numerical_aperture = na;
        const Outputs out = run_average(layers, {0.0}, {0.0}, avg);
        ASSERT_EQ(out.result, 0);
        const double dop = degree_of_polarisation(out.matrix(0, 1), p);
        if (na > 0.1) {
            EXPECT_LT(dop, 0.9);
        } else {
            EXPECT_GT(dop, 0.99);
        }
    }
    const Outputs none = run_incoherent(layers, {0.0}, {0.0});
    EXPECT_NEAR(degree_of_polarisation(none.matrix(0, 1), p), 1.0, 1e-12);
}

// A small cone changes the result by the second moment of the rays'
// directions: as NA^2 where the Mueller matrix varies to second order in
// the direction (glass at an oblique angle; the first order averages out
// over the cone), as NA^4 on the axis of a c-cut crystal, whose
// retardation grows as the square of the angle and enters squared.
TEST(MuellerAverage, SmallConesChangeTheResultByTheSecondMoment) {
    const Layer crystal = uni(2.25, 2.4, 0.0, 0.0, 0.0);
    Layer plate = crystal;
    plate.thickness = 500.0;
    struct Case {
        const char *name;
        std::vector<Layer> layers;
        double alpha;
        int which;
        double ratio;
    };
    const std::vector<Case> cases = {
        {"air | glass, 55 degrees, reflection", {iso(1.0), iso(2.25)}, deg(55.0), 0, 4.0},
        {"air | glass, 55 degrees, transmission", {iso(1.0), iso(2.25)}, deg(55.0), 1, 4.0},
        {"c-cut crystal on axis", {crystal, plate, crystal}, 0.0, 1, 16.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outputs none = run_incoherent(c.layers, {c.alpha}, {0.3});
        std::vector<double> change;
        for (double na : {0.01, 0.005}) {
            Average avg;
            avg.numerical_aperture = na;
            avg.n_radial = 4;
            avg.n_azimuth = 8;
            const Outputs out = run_average(c.layers, {c.alpha}, {0.3}, avg);
            ASSERT_EQ(out.result, 0);
            change.push_back(max_difference(out.matrix(0, c.which), none.matrix(0, c.which)));
        }
        EXPECT_NEAR(change[0] / change[1], c.ratio, 0.01 * c.ratio);
    }
}

// ---------------------------------------------------------------------------
// A thickness spread.
// ---------------------------------------------------------------------------

TEST(MuellerAverage, ThicknessSpreadOfAFilmAgainstTheReference) {
    // A tilted uniaxial film 1 um thick on glass with sd 30 nm: phases of
    // its passes spread by about a radian. The test averages the reference
    // solver's Mueller matrices over the Gaussian by the trapezoidal rule.
    const Layer film = uni(2.28, 2.89, deg(50.0), deg(30.0), 1.0);
    const std::vector<Layer> layers = {iso(1.0), film, iso(2.25)};
    const double sd = 0.03, alpha = deg(60.0), psi = 0.4;
    MuellerPair expected{};
    double total = 0.0;
    std::vector<Layer> varied = layers;
    for (int k = -800; k <= 800; ++k) {
        const double x = 8.0 * k / 800.0;
        const double w = std::exp(-0.5 * x * x);
        varied[1].thickness = 1.0 + sd * x;
        const MuellerPair m = reference_mueller(varied, alpha, psi);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                expected.r[r][c] += w * m.r[r][c];
                expected.t[r][c] += w * m.t[r][c];
            }
        total += w;
    }
    expected = {scaled(expected.r, 1.0 / total), scaled(expected.t, 1.0 / total)};
    Average avg;
    avg.thickness_layer = 1;
    avg.thickness_sd = sd;
    avg.n_thickness = 24;
    const Outputs out = run_average(layers, {alpha}, {psi}, avg);
    ASSERT_EQ(out.result, 0);
    EXPECT_LT(max_difference(out.matrix(0, 0), expected.r), 1e-10);
    EXPECT_LT(max_difference(out.matrix(0, 1), expected.t), 1e-10);
    avg.n_thickness = 48;
    const Outputs doubled = run_average(layers, {alpha}, {psi}, avg);
    EXPECT_LT(max_difference(doubled.matrix(0, 0), out.matrix(0, 0)), 1e-12);
    // The spread depolarises the reflected light a little; one node does not.
    const std::array<double, 4> diagonal = {1.0, 0.0, 1.0, 0.0};
    EXPECT_LT(degree_of_polarisation(out.matrix(0, 0), diagonal), 0.999);
    const Outputs single = run_incoherent(layers, {alpha}, {psi});
    EXPECT_NEAR(degree_of_polarisation(single.matrix(0, 0), diagonal), 1.0, 1e-12);
    EXPECT_GT(realisability(out.matrix(0, 0)), -1e-12);
}

TEST(MuellerAverage, ThicknessSpreadOfAnIncoherentSlabIsTheAverageOfItsSlabs) {
    // An absorbing uniaxial slab 200 um thick between tilted films, its
    // thickness spread by sd 20 um: its absorption exp(-2 Im q d) changes by
    // some 25 % across the spread, so an average that kept one slab's
    // crossing for every node would miss by per cents. The nodes of one ray
    // share their coherent blocks (the films); the slab's crossing is the
    // node's own. Expected: the test's trapezoidal average of single slabs.
    const Layer film = uni(2.28, 2.89, deg(50.0), deg(30.0), 0.3);
    const Layer slab = uni(cplx(2.4, 0.002), cplx(2.9, 0.003), deg(60.0), deg(-40.0), 200.0, 0);
    const std::vector<Layer> layers = {iso(1.0), film, slab, film, iso(2.25)};
    const double sd = 20.0;
    const std::vector<double> angles = {deg(0.0), deg(35.0), deg(70.0)}, psi = {0.0, 0.9, -2.1};
    Average avg;
    avg.thickness_layer = 2;
    avg.thickness_sd = sd;
    avg.n_thickness = 24;
    const Outputs out = run_average(layers, angles, psi, avg);
    ASSERT_EQ(out.result, 0);
    const Outputs threaded = run_average(layers, angles, psi, avg, 3);
    EXPECT_EQ(threaded.mueller, out.mueller);
    const Outputs single = run_incoherent(layers, angles, psi);
    for (std::size_t i = 0; i < angles.size(); ++i) {
        MuellerPair expected{};
        double total = 0.0;
        std::vector<Layer> varied = layers;
        for (int k = -400; k <= 400; ++k) {
            const double x = 8.0 * k / 400.0;
            const double w = std::exp(-0.5 * x * x);
            varied[2].thickness = 200.0 + sd * x;
            const Outputs one = run_incoherent(varied, {angles[i]}, {psi[i]});
            ASSERT_EQ(one.result, 0);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    expected.r[r][c] += w * one.matrix(0, 0)[r][c];
                    expected.t[r][c] += w * one.matrix(0, 1)[r][c];
                }
            total += w;
        }
        expected = {scaled(expected.r, 1.0 / total), scaled(expected.t, 1.0 / total)};
        EXPECT_LT(max_difference(out.matrix(i, 0), expected.r), 1e-12) << "point " << i;
        EXPECT_LT(max_difference(out.matrix(i, 1), expected.t), 1e-12) << "point " << i;
        // The spread matters: the slab at its mean thickness is far off.
        EXPECT_GT(max_difference(single.matrix(i, 1), expected.t), 1e-3) << "point " << i;
    }
}

// ---------------------------------------------------------------------------
// Statuses.
// ---------------------------------------------------------------------------

TEST(MuellerAverage, RefusesArgumentsOutsideTheirValues) {
    struct Case {
        const char *name;
        std::function<void(Average &)> change;
    };
    const std::vector<Case> cases = {
        {"NA negative", [](Average &a) { a.numerical_aperture = -0.1; }},
        {"NA at the incidence index", [](Average &a) { a.numerical_aperture = 1.0; }},
        {"NA not a number", [](Average &a) { a.numerical_aperture = NAN; }},
        {"no radii",
         [](Average &a) {
             a.numerical_aperture = 0.1;
             a.n_radial = 0;
         }},
        {"too many azimuths",
         [](Average &a) {
             a.numerical_aperture = 0.1;
             a.n_azimuth = 1025;
         }},
        {"unknown line shape", [](Average &a) { a.line_shape = 3; }},
        {"negative bandwidth",
         [](Average &a) {
             a.line_shape = 1;
             a.bandwidth = -0.01;
         }},
        {"permittivity sets not matching the nodes",
         [](Average &a) {
             a.line_shape = 1;
             a.bandwidth = 0.01;
             a.n_spectral = 3;
             a.n_eps_sets = 2;
             a.eps_o_nodes.assign(10, Complex{1.0, 0.0});
             a.eps_e_nodes.assign(10, Complex{1.0, 0.0});
         }},
        {"thickness of an outer medium",
         [](Average &a) {
             a.n_thickness = 3;
             a.thickness_layer = 0;
             a.thickness_sd = 0.01;
         }},
        {"negative thickness at a node",
         [](Average &a) {
             a.n_thickness = 20;
             a.thickness_layer = 1;
             a.thickness_sd = 0.1;
         }},
        {"too many nodes in all",
         [](Average &a) {
             a.numerical_aperture = 0.1;
             a.n_radial = 256;
             a.n_azimuth = 1024;
             a.n_thickness = 20;
             a.thickness_layer = 1;
             a.thickness_sd = 0.001;
         }},
    };
    const std::vector<Layer> layers = {iso(1.0), iso(2.0, 0.3), iso(2.25, 1000.0, 0), iso(1.0)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Average avg;
        c.change(avg);
        const Outputs out = run_average(layers, {0.1, 0.2}, {0.0, 0.0}, avg);
        EXPECT_EQ(out.result, 4);
        for (int32_t s : out.status) EXPECT_EQ(s, 4);
        for (double v : out.mueller) EXPECT_TRUE(std::isnan(v));
        for (double v : out.power) EXPECT_TRUE(std::isnan(v));
    }
    {
        SCOPED_TRACE("a cone that reaches grazing incidence at one point only");
        Average avg;
        avg.numerical_aperture = 0.2;
        avg.n_radial = 2;
        avg.n_azimuth = 4;
        const Outputs out = run_average(layers, {0.3, deg(85.0)}, {0.0, 0.0}, avg);
        EXPECT_EQ(out.result, 4);
        EXPECT_EQ(out.status[0], 0);
        EXPECT_EQ(out.status[1], 4);
        EXPECT_FALSE(std::isnan(out.mueller[0]));
        EXPECT_TRUE(std::isnan(out.mueller[32]));
    }
}

}  // namespace
