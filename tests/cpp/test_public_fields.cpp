// The public field functions: calvera_field_profile and calvera_absorption
// against the release-0.1 routines bit for bit, energy conservation of a
// lossless film, optional outputs, threads and pieces, and the failure
// rule (NaN with the status for the failed points or the whole call).
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "public_stack.h"
#include "test_support.h"

namespace {

using namespace calvera_test;

// A quiet NaN serves as bad input here, while the output arrays are judged by helpers that tell a
// NaN written by the library from the fill they started with.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Air | tilted absorbing uniaxial film | gold | glass.
PublicStack film_stack() {
    // The first and last entries are the half-spaces, so only the two middle layers count as
    // films. The absorption tests rely on this: four layers give 4 - 2 = 2 absorbed fractions per
    // point.
    return PublicStack({isotropic(C(1.0)),
                        {C(2.3, 0.05), C(2.7, 0.1), 0.8, 0.3, 0.12},
                        isotropic(C(-11.6, 1.2), 0.02),
                        isotropic(C(2.25))});
}

// One component is real and the other imaginary, so the light is elliptical and both the complex
// arithmetic and the phase between the components matter. The intensity is one: 0.6² + 0.8² = 1.
const calvera_complex kPolarisation[2] = {{0.6, 0.0}, {0.0, 0.8}};

TEST(PublicFields, ProfileHasTheLegacyBits) {
    const PublicStack s = film_stack();
    const calvera_stack v = s.view();
    // The depths cover the regions and their borders: -0.3 lies before the stack, 0.0, 0.12 and
    // 0.14 (0.12 + 0.02) fall on the interfaces, and 0.5 lies in the glass. A change in which
    // layer owns a border depth would show here.
    const std::vector<double> z = {-0.3, 0.0, 0.05, 0.12, 0.13, 0.14, 0.5};
    const int32_t nz = static_cast<int32_t>(z.size());
    for (double angle : {0.0, 0.6})
        for (double azimuth : {0.0, 1.3}) {
            // Each depth takes three complex field components and one intensity. Both routines get
            // their own arrays, so neither can pass on values the other left behind.
            std::vector<Complex> field = complexes(3 * z.size()), old = complexes(3 * z.size());
            std::vector<double> intensity = doubles(z.size()), old_i = doubles(z.size());
            const int32_t r = calvera_field_profile(&v, 0.6, angle, azimuth, kPolarisation, nz,
                                                    z.data(), field.data(), intensity.data());
            const int32_t n = s.n_layers();
            const double wl = 0.6;
            // The older routine reports through this variable and not through a return value.
            // Starting from the sentinel shows that it was really set.
            int32_t old_status = kStatusSentinel;
            // This routine takes its scalars by address and the layer arrays one by one, so it
            // reads the same storage that the view describes to the public function.
            calvera_4x4_field_profile(&n, s.eps_o.data(), s.eps_e.data(), s.phi.data(),
                                      s.theta.data(), s.thickness.data(), &wl, &angle, &azimuth,
                                      kPolarisation, &nz, z.data(), old.data(), old_i.data(),
                                      &old_status);
            EXPECT_EQ(r, CALVERA_OK);
            EXPECT_EQ(old_status, 0);
            EXPECT_TRUE(same_values(field, old)) << angle << " " << azimuth;
            EXPECT_TRUE(same_values(intensity, old_i)) << angle << " " << azimuth;
            // Either output may be left out.
            std::vector<double> alone = doubles(z.size());
            // The field pointer is null in this call. The intensities must still have the same
            // bits as when the field was requested, so leaving out one output may not alter how
            // the other is computed.
            calvera_field_profile(&v, 0.6, angle, azimuth, kPolarisation, nz, z.data(), nullptr,
                                  alone.data());
            EXPECT_TRUE(same_values(alone, intensity));
        }
}

TEST(PublicFields, ProfileFailures) {
    const PublicStack s = film_stack();
    const calvera_stack v = s.view();
    // Only the second depth is bad, yet the row expects both depths to come back as NaN: a profile
    // has one status, so one bad depth fails the whole call.
    const std::vector<double> z = {0.0, 0.1}, bad_z = {0.0, kNaN};
    const calvera_complex nan_pol[2] = {{kNaN, 0.0}, {0.0, 1.0}};
    struct Row {
        const char *name;
        double wavelength, angle, azimuth;
        const calvera_complex *polarisation;
        const std::vector<double> *z;
        int32_t status;
    };
    // Each row departs in one argument from a valid call (wavelength 0.6, angle 0.2, azimuth 0),
    // so the status can only come from that argument. The angle 2.0 is finite but above pi/2,
    // about 1.571, hence a bad value and not a non-finite one.
    const Row rows[] = {
        {"depth NaN", 0.6, 0.2, 0.0, kPolarisation, &bad_z, CALVERA_NOT_FINITE},
        {"wavelength 0", 0.0, 0.2, 0.0, kPolarisation, &z, CALVERA_BAD_VALUE},
        {"angle beyond grazing", 0.6, 2.0, 0.0, kPolarisation, &z, CALVERA_BAD_VALUE},
        {"azimuth infinite", 0.6, 0.2, kInf, kPolarisation, &z, CALVERA_NOT_FINITE},
        {"polarisation NaN", 0.6, 0.2, 0.0, nan_pol, &z, CALVERA_NOT_FINITE},
        {"no polarisation", 0.6, 0.2, 0.0, nullptr, &z, CALVERA_BAD_ARGUMENT},
    };
    for (const Row &row : rows) {
        // Two depths need 2 * 3 = 6 complex components and 2 intensities, which are the upper
        // bounds of the NaN checks below.
        std::vector<Complex> field = complexes(6);
        std::vector<double> intensity = doubles(2);
        EXPECT_EQ(
            calvera_field_profile(&v, row.wavelength, row.angle, row.azimuth, row.polarisation, 2,
                                  row.z->data(), field.data(), intensity.data()),
            row.status)
            << row.name;
        EXPECT_TRUE(all_nan(field.data(), 0, 6)) << row.name;
        EXPECT_TRUE(all_nan(intensity.data(), 0, 2)) << row.name;
    }
    // A stack with per-wavelength sets means nothing for one wavelength.
    const PublicStack two({isotropic(C(1.0)), isotropic(C(2.25))}, 2);
    const calvera_stack v2 = two.view();
    std::vector<double> intensity = doubles(2);
    // The other arguments are valid, so the two permittivity sets alone cause the refusal. The
    // intensities must be NaN even though the field output is left out.
    EXPECT_EQ(calvera_field_profile(&v2, 0.6, 0.2, 0.0, kPolarisation, 2, z.data(), nullptr,
                                    intensity.data()),
              CALVERA_BAD_STACK);
    EXPECT_TRUE(all_nan(intensity.data(), 0, 2));
}

TEST(PublicFields, AbsorptionHasTheLegacyBitsForEveryThreadCount) {
    const PublicStack s = film_stack();
    const calvera_stack v = s.view();
    std::vector<double> angles, azimuths;
    for (int i = 0; i < 17; ++i) {
        // The largest angle is 0.09 * 16 = 1.44, still below grazing at about 1.571, so all 17
        // points are valid.
        angles.push_back(0.09 * i);
        // The azimuth changes between points 4 and 5, so the points do not share one direction,
        // and the piece solved at the end spans the change.
        azimuths.push_back(i < 5 ? 0.0 : 0.4);
    }
    const int32_t np = static_cast<int32_t>(angles.size()), n = s.n_layers(), films = n - 2;
    std::vector<double> a0 = doubles(films * np), r0 = doubles(np), t0 = doubles(np);
    std::vector<int32_t> s0 = statuses(np);
    const double wl = 0.6;
    const int32_t one = 1;
    // One reference run on a single thread is enough: each public run below is compared with it,
    // which also compares the thread counts with each other.
    calvera_4x4_absorption(&n, &np, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                           s.thickness.data(), &wl, angles.data(), azimuths.data(), kPolarisation,
                           a0.data(), r0.data(), t0.data(), s0.data(), &one);
    // Neither 2 nor 7 divides 17, so the points cannot be shared out evenly. With 7 threads, for
    // example, 17 = 7 * 2 + 3.
    for (int32_t threads : {1, 2, 7}) {
        // Fresh arrays for each thread count keep the results of the previous round from hiding a
        // point that was not written.
        std::vector<double> a = doubles(films * np), r = doubles(np), t = doubles(np);
        std::vector<int32_t> st = statuses(np);
        EXPECT_EQ(calvera_absorption(&v, wl, np, angles.data(), azimuths.data(), kPolarisation,
                                     a.data(), r.data(), t.data(), st.data(), threads),
                  CALVERA_OK);
        EXPECT_TRUE(same_values(a, a0)) << threads;
        EXPECT_TRUE(same_values(r, r0)) << threads;
        EXPECT_TRUE(same_values(t, t0)) << threads;
        for (int32_t code : st) EXPECT_EQ(code, CALVERA_OK);
    }
    // Only the absorbed fractions, over the points 3 .. 10 alone.
    std::vector<double> a = doubles(films * 8);
    std::vector<int32_t> st = statuses(8);
    calvera_absorption(&v, wl, 8, angles.data() + 3, azimuths.data() + 3, kPolarisation, a.data(),
                       nullptr, nullptr, st.data(), 2);
    // With two films per point, point 3 starts at a0[6], and the eight points compare a[0..15]
    // with a0[6..21]. A point's result may therefore not depend on which other points share its
    // call.
    EXPECT_TRUE(same_range(a.data(), a0.data() + films * 3, 0, a.size()));
}

// A lossless film on glass absorbs nothing: R + T = 1.
TEST(PublicFields, LosslessStackConservesEnergy) {
    // Every permittivity is real, so no layer can take up energy. The film is still tilted and
    // anisotropic, so the balance has to hold with polarisation conversion too.
    const PublicStack s({isotropic(C(1.0)), {C(2.2), C(2.6), 0.9, 0.5, 0.3}, isotropic(C(2.25))});
    const calvera_stack v = s.view();
    const std::vector<double> angles = {0.0, 0.5, 1.0}, azimuths = {0.0, 0.7, 2.0};
    std::vector<double> a(3), r(3), t(3);
    std::vector<int32_t> st(3);
    calvera_absorption(&v, 0.55, 3, angles.data(), azimuths.data(), kPolarisation, a.data(),
                       r.data(), t.data(), st.data(), 1);
    for (int i = 0; i < 3; ++i) {
        // There is a single film, so the fraction of point i is simply a[i]. The tolerance leaves
        // room for rounding of some hundred machine epsilons.
        EXPECT_NEAR(a[static_cast<size_t>(i)], 0.0, 1e-13);
        // The arrays started at zero, so this sum also shows that the call filled them.
        EXPECT_NEAR(r[static_cast<size_t>(i)] + t[static_cast<size_t>(i)], 1.0, 1e-13);
    }
}

TEST(PublicFields, AbsorptionFailures) {
    const PublicStack s = film_stack();
    const calvera_stack v = s.view();
    // Point 0 is valid, point 1 has a NaN angle, point 2 has 1.6, just past pi/2, and point 3 has
    // an infinite azimuth.
    const std::vector<double> angles = {0.2, kNaN, 1.6, 0.3}, azimuths = {0.0, 0.0, 0.0, kInf};
    std::vector<double> a = doubles(8), r = doubles(4), t = doubles(4);
    std::vector<int32_t> st = statuses(4);
    // The call returns one code for mixed statuses. Here it is that of point 2, which is neither
    // the first nor the last point to fail.
    EXPECT_EQ(calvera_absorption(&v, 0.6, 4, angles.data(), azimuths.data(), kPolarisation,
                                 a.data(), r.data(), t.data(), st.data(), 2),
              CALVERA_BAD_VALUE);
    EXPECT_EQ(st, (std::vector<int32_t>{CALVERA_OK, CALVERA_NOT_FINITE, CALVERA_BAD_VALUE,
                                        CALVERA_NOT_FINITE}));
    EXPECT_TRUE(std::isfinite(r[0]) && std::isfinite(a[0]) && std::isfinite(a[1]));
    // Two films per point put point 0 in a[0] and a[1], so the failed points 1 to 3 own a[2..7]
    // but only r[1..3] and t[1..3].
    EXPECT_TRUE(all_nan(a.data(), 2, 8) && all_nan(r.data(), 1, 4) && all_nan(t.data(), 1, 4));
    // No incident light: nothing to refer the fractions to.
    const calvera_complex dark[2] = {{0.0, 0.0}, {0.0, 0.0}};
    std::vector<int32_t> dark_status = statuses(1);
    std::vector<double> dark_r = doubles(1);
    // Only the first, valid angle is passed, so the zero polarisation is the sole cause of the
    // failure. The status has to arrive with two of the three outputs left out.
    EXPECT_EQ(calvera_absorption(&v, 0.6, 1, angles.data(), azimuths.data(), dark, nullptr,
                                 dark_r.data(), nullptr, dark_status.data(), 1),
              CALVERA_NO_LIGHT);
    EXPECT_EQ(dark_status[0], CALVERA_NO_LIGHT);
    EXPECT_TRUE(written_nan(dark_r[0]));
    // Whole calls: a NaN wavelength, a negative thread count.
    for (auto [wl, threads, code] :
         {std::tuple<double, int32_t, int32_t>{kNaN, 1, CALVERA_NOT_FINITE},
          {0.6, -1, CALVERA_BAD_ARGUMENT}}) {
        std::vector<double> rr = doubles(4);
        st = statuses(4);
        EXPECT_EQ(calvera_absorption(&v, wl, 4, angles.data(), azimuths.data(), kPolarisation,
                                     nullptr, rr.data(), nullptr, st.data(), threads),
                  code);
        // The code of a whole-call failure replaces the statuses of single points: point 1 with
        // its NaN angle reports the bad thread count, just as the valid point 0 does.
        for (int32_t c : st) EXPECT_EQ(c, code);
        EXPECT_TRUE(all_nan(rr.data(), 0, 4));
    }
}

}  // namespace
