// Physical outputs of both solvers at and near grazing incidence. As the
// angle of incidence alpha approaches pi/2 the incident p wave's admittance
// grows without bound and the s wave's vanishes against the finite
// admittances behind the first interface, so R_pp and R_ss tend to 1, the
// cross terms and every transmission to 0, with a departure of the order of
// cos(alpha) over the smallest normal component behind the interface. The
// rows go from 1e-4 degrees short of grazing (computed as usual) through
// the angles where the incident wave's normal component is within rounding
// (1e-6 degrees and closer), down to 1e-12 degrees and pi/2 itself.
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "test_support.h"
#include "library_stack.h"

namespace {

using cplx = std::complex<double>;
using Layer = calvera_test::LibraryLayer;
using Arrays = calvera_test::LibraryArrays;
using calvera_test::iso;

using calvera_test::kPi;
const double kDegree = kPi / 180.0;
const double kLambda = 0.6;

struct Outputs {
    std::vector<int32_t> status;
    std::vector<Complex> amp4, amp2;
    std::vector<double> pow4, pow2;
    std::vector<int32_t> status2;
};

Outputs solve_both(const std::vector<Layer> &layers, const std::vector<double> &angles,
                   double psi) {
    const Arrays a(layers);
    const int32_t n = a.n(), points = static_cast<int32_t>(angles.size()), threads = 2;
    const std::vector<double> offsets(angles.size(), psi);
    Outputs o;
    o.status.assign(angles.size(), -1);
    o.status2.assign(angles.size(), -1);
    o.amp4.assign(8 * angles.size(), Complex{NAN, NAN});
    o.pow4.assign(8 * angles.size(), NAN);
    o.amp2.assign(4 * angles.size(), Complex{NAN, NAN});
    o.pow2.assign(4 * angles.size(), NAN);
    calvera_4x4_physical(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(),
                         a.d.data(), &kLambda, angles.data(), offsets.data(), o.amp4.data(),
                         o.pow4.data(), o.status.data(), &threads);
    calvera_2x2_physical(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(),
                         a.d.data(), &kLambda, angles.data(), offsets.data(), o.amp2.data(),
                         o.pow2.data(), o.status2.data(), &threads);
    return o;
}

TEST(PhysicalGrazing, PowersTendToTheirLimitAtGrazingIncidence) {
    const Layer tilted{2.4, 2.9, 0.7, 0.4, 0.8};
    const Layer absorbing{cplx(2.1, 0.3), cplx(2.6, 0.5), 1.1, -0.3, 0.5};
    struct Case {
        const char *name;
        std::vector<Layer> layers;
    };
    const Case cases[] = {
        {"glass onto air (total reflection)", {iso(2.0), iso(1.0)}},
        {"air onto glass", {iso(1.0), iso(2.25)}},
        {"glass onto gold", {iso(2.25), iso(calvera_test::kGold)}},
        {"glass, tilted uniaxial film, air", {iso(2.25), tilted, iso(1.0)}},
        {"air, absorbing uniaxial film, glass", {iso(1.0), absorbing, iso(2.25)}},
        {"air onto a uniaxial exit medium", {iso(1.0), {2.4, 2.9, 0.7, 0.4, 0.0}}},
    };
    const double offsets_deg[] = {1e-4, 1e-5, 2e-6, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12};
    std::vector<double> angles;
    for (double off : offsets_deg) angles.push_back(0.5 * kPi - off * kDegree);
    angles.push_back(0.5 * kPi);
    angles.push_back(-(0.5 * kPi - 1e-9 * kDegree));  // the other side of the normal
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outputs o = solve_both(c.layers, angles, 0.2);
        for (std::size_t i = 0; i < angles.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "alpha " << angles[i]);
            ASSERT_EQ(o.status[i], 0);
            ASSERT_EQ(o.status2[i], 0);
            // The departure from the limit: cos(alpha) times a few over the
            // normal components behind the interface (all of order 1 here).
            const double bound = 20.0 * std::cos(angles[i]);
            const double *R = &o.pow4[8 * i], *T = &o.pow4[8 * i + 4];
            EXPECT_NEAR(R[0], 1.0, bound) << "Rpp";
            EXPECT_NEAR(R[3], 1.0, bound) << "Rss";
            EXPECT_LE(R[1] + R[2], bound * bound) << "cross reflection";
            for (int k = 0; k < 4; ++k) {
                EXPECT_LE(std::fabs(T[k]), bound) << "T" << k;
                EXPECT_LE(std::fabs(o.pow2[4 * i + k]), bound) << "extended Jones T" << k;
            }
            // r -> -1 for both polarisations (the Fresnel forms' limit).
            const Complex rpp = o.amp4[8 * i], rss = o.amp4[8 * i + 3];
            EXPECT_NEAR(rpp.re, -1.0, 10.0 * bound);
            EXPECT_NEAR(rss.re, -1.0, 10.0 * bound);
        }
    }
}

TEST(PhysicalGrazing, AGrazingWaveBehindTheInterfaceHasNoResolvedLimit) {
    // The same medium on both sides, or a film of the incidence medium's
    // permittivity: its wave grazes too, the answer depends on digits the
    // angle does not carry, and the point is reported singular (outputs
    // untouched) instead of a limit that does not hold (R = 0 for one
    // medium). Short of rounding the solvers compute as usual.
    const std::vector<std::vector<Layer>> stacks = {
        {iso(2.25), iso(2.25)},
        {iso(2.25), iso(2.25, 0.5), iso(1.0)},
        {iso(1.0), {1.0, 1.4, 0.6, 0.0, 0.7}, iso(2.0)},  // ordinary wave of eps_o = 1
    };
    for (const auto &s : stacks) {
        const Outputs o =
            solve_both(s, {0.5 * kPi - 1e-9 * kDegree, 0.5 * kPi - 1e-3 * kDegree}, 0.0);
        EXPECT_EQ(o.status[0], 1);
        EXPECT_EQ(o.status2[0], 1);
        EXPECT_TRUE(std::isnan(o.pow4[0]));  // left as the caller filled it
        EXPECT_EQ(o.status[1], 0);
        EXPECT_EQ(o.status2[1], 0);
    }
    // One medium throughout transmits everything short of grazing.
    const Outputs same = solve_both({iso(2.25), iso(2.25)}, {0.5 * kPi - 1e-3 * kDegree}, 0.0);
    EXPECT_NEAR(same.pow4[4], 1.0, 1e-9);
    EXPECT_NEAR(same.pow4[0], 0.0, 1e-9);
}

}  // namespace
