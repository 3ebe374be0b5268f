// The electric field through a stack: against the independent reference
// solver in every medium (the normal component from the constitutive
// relation included), continuity of the tangential field at every
// interface, the standing wave in front of a mirror-like metal against its
// closed form, an opaque absorbing film, a single medium, and the entry
// point's statuses.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "fields/profile.h"
#include "common/status.h"
#include "test_fields_fixtures.h"
#include "test_support.h"

namespace {

namespace ref = calvera_test::reference;
using calvera_test::kOpaqueFilmAngle;
using calvera_test::opaque_film;
using calvera_test::opaque_film_half_space;
using calvera_test::opaque_film_stack;
using calvera_test::fields::Arrays;
using calvera_test::fields::cplx;
using calvera_test::fields::deg;
using calvera_test::fields::interface_depths;
using calvera_test::fields::iso;
using calvera_test::fields::kK0;
using calvera_test::fields::kLambda;
using calvera_test::fields::kPolarisations;
using calvera_test::fields::kY0;
using calvera_test::fields::Layer;
using calvera_test::fields::LibraryWaves;
using calvera_test::fields::Polarisation;
using calvera_test::fields::ReferenceWaves;
using calvera_test::fields::stack_cases;
using calvera_test::fields::StackCase;
using calvera_test::fields::to_c;
using calvera_test::fields::to_std;

double largest(const std::array<cplx, 3> &E) {
    return std::max({std::abs(E[0]), std::abs(E[1]), std::abs(E[2])});
}

// Depths in every medium: inside the incidence medium, through each film up
// to its exit face (which belongs to it), just behind the last interface
// and further on. The medium each depth lies in comes with it. The
// reference takes the last interface itself in the exit medium, where Ez
// has jumped, so the last film is sampled up to just before it.
std::vector<std::pair<double, int32_t>> sample_depths(const std::vector<Layer> &layers) {
    std::vector<std::pair<double, int32_t>> out = {{-0.41, 0}, {-0.07, 0}, {0.0, 0}};
    double z = 0.0;
    const int32_t n = static_cast<int32_t>(layers.size());
    for (int32_t j = 1; j + 1 < n; ++j) {
        const double d = layers[static_cast<std::size_t>(j)].thickness;
        const double last = j + 2 == n ? 0.9999 : 1.0;
        if (d > 0.0)
            for (double f : {0.01, 0.37, 0.83, last}) out.push_back({z + f * d, j});
        z += d;
    }
    out.push_back({z + 1e-3, n - 1});
    out.push_back({z + 0.23, n - 1});
    return out;
}

TEST(FieldProfile, MatchesTheReferenceSolverInEveryMedium) {
    for (const StackCase &c : stack_cases()) {
        for (const Polarisation &pol : kPolarisations) {
            SCOPED_TRACE(std::string(c.name) + ", " + pol.name);
            const LibraryWaves lib(c.layers, c.alpha, c.psi, pol.e_p, pol.e_s);
            ASSERT_EQ(lib.status(), calvera::kOk);
            const ReferenceWaves want(c.layers, c.alpha, c.psi, pol.e_p, pol.e_s);
            for (const auto &[z, medium] : sample_depths(c.layers)) {
                ASSERT_EQ(calvera::fields::medium_at(lib.media(), lib.n(), z), medium) << z;
                const std::array<cplx, 3> got = lib.electric(medium, z);
                const ref::Wave w = want.at(z);
                const double tol = 1e-9 * std::max(1.0, largest(w.E));
                for (std::size_t i = 0; i < 3; ++i)
                    EXPECT_LE(std::abs(got[i] - w.E[i]), tol)
                        << "E[" << i << "] at z = " << z << ": " << got[i] << " vs " << w.E[i];
            }
        }
    }
}

TEST(FieldProfile, TangentialFieldIsContinuousAtEveryInterface) {
    std::vector<StackCase> cases = stack_cases();
    cases.push_back({"opaque absorbing film", opaque_film_stack(), kOpaqueFilmAngle, 0.0});
    for (const StackCase &c : cases) {
        for (const Polarisation &pol : kPolarisations) {
            SCOPED_TRACE(std::string(c.name) + ", " + pol.name);
            const LibraryWaves lib(c.layers, c.alpha, c.psi, pol.e_p, pol.e_s);
            ASSERT_EQ(lib.status(), calvera::kOk);
            const std::vector<double> faces = interface_depths(c.layers);
            for (std::size_t k = 0; k < faces.size(); ++k) {
                const int32_t before = static_cast<int32_t>(k), after = before + 1;
                // Both sides evaluated at the interface itself: (Ex, Hy, Ey,
                // -Hx), the H components as the E-like Z0 H.
                const std::array<cplx, 4> lo = lib.field_vector(before, faces[k]);
                const std::array<cplx, 4> hi = lib.field_vector(after, faces[k]);
                double scale = 0.0;
                for (std::size_t i = 0; i < 4; ++i) {
                    const double unit = (i % 2 == 1) ? kY0 : 1.0;
                    scale = std::max({scale, std::abs(lo[i]) / unit, std::abs(hi[i]) / unit});
                }
                for (std::size_t i = 0; i < 4; ++i) {
                    const double unit = (i % 2 == 1) ? kY0 : 1.0;
                    EXPECT_LE(std::abs(lo[i] - hi[i]) / unit, 1e-12 * scale)
                        << "component " << i << " at interface " << k << " (z = " << faces[k]
                        << "): " << lo[i] << " vs " << hi[i];
                }
            }
        }
    }
}

// Air on a metal of eps = -1e4 + 1i, nearly a perfect conductor: the
// incident and reflected waves form a standing wave whose closed form
// follows from the Fresnel coefficients (reference closed_form::fresnel, in
// the same p/s basis), and inside the metal the transmitted wave decays
// over the skin depth 1 / (k0 Im q). For s light the standing wave is that
// of a perfect mirror one skin depth behind the surface,
// |E|^2 = 4 sin^2(k0 cos a (z - skin)), up to third order in cos a / |n|.
// The metal is the exit half-space, or an opaque film (k0 Im q d ~ 60)
// before glass.
TEST(FieldProfile, StandingWaveInFrontOfAMirrorLikeMetal) {
    const cplx metal(-1e4, 1.0);
    struct Geometry {
        const char *name;
        std::vector<Layer> layers;
    };
    const Geometry geometries[] = {
        {"metal half-space", {iso(1.0), iso(metal)}},
        {"opaque metal film before glass", {iso(1.0), iso(metal, 0.6), iso(2.25)}},
    };
    for (const Geometry &g : geometries) {
        for (const double alpha : {0.0, deg(30), deg(60)}) {
            for (const bool s_wave : {true, false}) {
                SCOPED_TRACE(std::string(g.name) + (s_wave ? ", s" : ", p") + ", alpha " +
                             std::to_string(alpha));
                const LibraryWaves lib(g.layers, alpha, 0.0, s_wave ? 0.0 : 1.0,
                                       s_wave ? 1.0 : 0.0);
                ASSERT_EQ(lib.status(), calvera::kOk);
                const double c = std::cos(alpha), xi = std::sin(alpha);
                const ref::closed_form::Coefficients f = ref::closed_form::fresnel(1.0, metal, xi);
                const cplx q2 = ref::closed_form::forward_q(metal, xi);
                const double skin = 1.0 / (kK0 * q2.imag());
                const cplx i(0.0, 1.0);
                for (double z = -1.0; z <= 0.0; z += 0.01) {
                    const std::array<cplx, 3> got = lib.electric(0, z);
                    const cplx ahead = std::exp(i * kK0 * c * z), back = std::exp(-i * kK0 * c * z);
                    std::array<cplx, 3> want;
                    if (s_wave) {
                        want = {0.0, ahead + f.rs * back, 0.0};
                    } else {
                        // p_i = (c, 0, -xi), p_r = (-c, 0, -xi).
                        want = {c * (ahead - f.rp * back), 0.0, -xi * (ahead + f.rp * back)};
                    }
                    for (std::size_t k = 0; k < 3; ++k)
                        EXPECT_LE(std::abs(got[k] - want[k]), 1e-10) << "E[" << k << "], z " << z;
                    if (s_wave) {
                        const double mirror = 4.0 * std::pow(std::sin(kK0 * c * (z - skin)), 2);
                        EXPECT_NEAR(std::norm(got[1]), mirror, 1e-5) << "z = " << z;
                    }
                }
                // Inside the metal: t e^{i k0 q2 z} along y or along the
                // transmitted p vector (complex direction cosines).
                const ref::Vec3 pt = ref::p_vector(metal, xi, q2, false);
                for (double z = 0.05 * skin; z <= 5.0 * skin; z += 0.5 * skin) {
                    const std::array<cplx, 3> got = lib.electric(1, z);
                    const cplx decay = std::exp(i * kK0 * q2 * z);
                    for (std::size_t k = 0; k < 3; ++k) {
                        const cplx want =
                            s_wave ? (k == 1 ? f.ts * decay : cplx(0.0)) : f.tp * pt[k] * decay;
                        EXPECT_LE(std::abs(got[k] - want), 1e-12) << "E[" << k << "], z " << z;
                    }
                }
            }
        }
    }
}

// A film with k0 Im q d ~ 1e3: every factor exp(i q d) of its waves
// underflows, yet the fields stay finite on both sides; in front of it and
// inside it they are those of the reference, which composes scattering
// matrices without growing factors, and in front they are those of a
// half-space of the film's medium.
TEST(FieldProfile, OpaqueAbsorbingFilmGivesFiniteFields) {
    const Layer film = opaque_film();
    const std::vector<Layer> layers = opaque_film_stack();
    const std::vector<Layer> half_space = opaque_film_half_space();
    const double alpha = kOpaqueFilmAngle;
    for (const Polarisation &pol : kPolarisations) {
        SCOPED_TRACE(pol.name);
        const LibraryWaves lib(layers, alpha, 0.0, pol.e_p, pol.e_s);
        ASSERT_EQ(lib.status(), calvera::kOk);
        const double decay = lib.medium(1).q[0].im * film.thickness;
        ASSERT_GT(decay, 900.0);
        const ReferenceWaves opaque(layers, alpha, 0.0, pol.e_p, pol.e_s);
        const ReferenceWaves bulk(half_space, alpha, 0.0, pol.e_p, pol.e_s);
        for (const double z : {-0.5, -0.1, 0.0, 0.02, 0.3, 1.5, 105.0, 209.9, 210.0, 210.5}) {
            const int32_t j = calvera::fields::medium_at(lib.media(), lib.n(), z);
            const std::array<cplx, 3> got = lib.electric(j, z);
            const ref::Wave w = opaque.at(z);
            for (std::size_t k = 0; k < 3; ++k) {
                ASSERT_TRUE(std::isfinite(got[k].real()) && std::isfinite(got[k].imag()))
                    << "z = " << z;
                EXPECT_LE(std::abs(got[k] - w.E[k]), 1e-9) << "E[" << k << "], z " << z;
                if (z <= 1.5) {
                    EXPECT_LE(std::abs(got[k] - bulk.at(z).E[k]), 1e-9)
                        << "half-space E[" << k << "], z " << z;
                }
            }
        }
    }
}

// One medium only: no interface, the incident wave everywhere.
TEST(FieldProfile, SingleMediumCarriesTheIncidentWave) {
    const std::vector<Layer> layers = {iso(2.25)};
    const double alpha = 0.5, n = 1.5;
    const cplx e_p(0.8, -0.1), e_s(0.3, 0.4);
    const LibraryWaves lib(layers, alpha, 0.0, e_p, e_s);
    ASSERT_EQ(lib.status(), calvera::kOk);
    const double c = std::cos(alpha), s = std::sin(alpha);
    for (const double z : {-3.0, 0.0, 0.4, 7.0}) {
        ASSERT_EQ(calvera::fields::medium_at(lib.media(), lib.n(), z), 0);
        const std::array<cplx, 3> got = lib.electric(0, z);
        const cplx phase = std::exp(cplx(0.0, kK0 * n * c * z));
        const std::array<cplx, 3> want = {e_p * c * phase, e_s * phase, -e_p * s * phase};
        for (std::size_t k = 0; k < 3; ++k) EXPECT_LE(std::abs(got[k] - want[k]), 1e-12) << z;
    }
}

// ---------------------------------------------------------------------------
// The entry point
// ---------------------------------------------------------------------------

struct ProfileCall {
    Arrays arrays;
    double wavelength = kLambda, angle = 0.5, psi = 0.3;
    std::array<Complex, 2> polarisation = {Complex{0.6, 0.3}, Complex{-0.2, 0.7}};
    std::vector<double> z;
    std::vector<Complex> field;
    std::vector<double> intensity;
    int32_t status = -1;
    explicit ProfileCall(const std::vector<Layer> &layers, std::vector<double> depths)
        : arrays(layers), z(std::move(depths)), field(3 * z.size()), intensity(z.size()) {}
    int32_t run(int32_t n_layers) {
        const int32_t depths = static_cast<int32_t>(z.size());
        return calvera_4x4_field_profile(&n_layers, arrays.eo.data(), arrays.ee.data(),
                                         arrays.ph.data(), arrays.th.data(), arrays.d.data(),
                                         &wavelength, &angle, &psi, polarisation.data(), &depths,
                                         z.data(), field.data(), intensity.data(), &status);
    }
    int32_t run() { return run(arrays.n()); }
    bool all_nan() const {
        for (const Complex &e : field)
            if (!std::isnan(e.re) || !std::isnan(e.im)) return false;
        for (double v : intensity)
            if (!std::isnan(v)) return false;
        return true;
    }
};

std::vector<Layer> tilted_film() {
    return {iso(1.0), {cplx(2.28, 0.02), cplx(2.89, 0.05), 0.7, 0.4, 0.35}, iso(2.25)};
}

TEST(FieldProfileEntryPoint, GivesTheCoreFieldsAndTheirSquaredModulus) {
    ProfileCall call(tilted_film(), {-0.3, 0.0, 0.1, 0.35, 0.6});
    ASSERT_EQ(call.run(), 0);
    EXPECT_EQ(call.status, 0);
    const LibraryWaves lib(tilted_film(), call.angle, call.psi, to_std(call.polarisation[0]),
                           to_std(call.polarisation[1]));
    for (std::size_t i = 0; i < call.z.size(); ++i) {
        const int32_t j = calvera::fields::medium_at(lib.media(), lib.n(), call.z[i]);
        const std::array<cplx, 3> E = lib.electric(j, call.z[i]);
        double sum = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_TRUE(calvera_test::same_bits(call.field[3 * i + k], to_c(E[k])));
            sum += std::norm(E[k]);
        }
        EXPECT_NEAR(call.intensity[i], sum, 1e-15 * sum);
    }
}

TEST(FieldProfileEntryPoint, RefusesInputsOutsideTheirDomain) {
    struct Case {
        const char *name;
        void (*spoil)(ProfileCall &);
        int32_t n_layers_offset;  // run with n_layers + offset
        int32_t status;
    };
    const Case cases[] = {
        {"no layers", [](ProfileCall &) {}, -3, calvera::legacy::kFieldsNoStack},
        {"zero wavelength", [](ProfileCall &c) { c.wavelength = 0.0; }, 0,
         calvera::legacy::kFieldsBadInput},
        {"NaN angle", [](ProfileCall &c) { c.angle = NAN; }, 0, calvera::legacy::kFieldsBadInput},
        {"infinite offset", [](ProfileCall &c) { c.psi = INFINITY; }, 0,
         calvera::legacy::kFieldsBadInput},
        {"NaN depth", [](ProfileCall &c) { c.z[2] = NAN; }, 0, calvera::legacy::kFieldsBadInput},
        {"NaN polarisation", [](ProfileCall &c) { c.polarisation[1].im = NAN; }, 0,
         calvera::legacy::kFieldsBadInput},
        {"negative thickness", [](ProfileCall &c) { c.arrays.d[1] = -0.1; }, 0,
         calvera::legacy::kFieldsBadInput},
        {"NaN permittivity", [](ProfileCall &c) { c.arrays.ee[2].re = NAN; }, 0,
         calvera::legacy::kFieldsBadInput},
        {"incidence medium without a real index", [](ProfileCall &c) { c.arrays.eo[0].re = -1; }, 0,
         calvera::legacy::kFieldsBadInput},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileCall call(tilted_film(), {-0.3, 0.1, 0.6});
        c.spoil(call);
        EXPECT_EQ(call.run(call.arrays.n() + c.n_layers_offset), c.status);
        EXPECT_EQ(call.status, c.status);
        EXPECT_TRUE(call.all_nan());
    }
    // No depths: nothing to write, the stack is still checked.
    ProfileCall none(tilted_film(), {});
    EXPECT_EQ(none.run(), 0);
    none.wavelength = -1.0;
    EXPECT_EQ(none.run(), calvera::legacy::kFieldsBadInput);
}

// A zero Jones vector is no light: the field is zero everywhere.
TEST(FieldProfileEntryPoint, NoIncidentLightGivesNoField) {
    ProfileCall call(tilted_film(), {-0.3, 0.1, 0.6});
    call.polarisation = {Complex{0.0, 0.0}, Complex{0.0, 0.0}};
    ASSERT_EQ(call.run(), 0);
    for (double v : call.intensity) EXPECT_EQ(v, 0.0);
}

}  // namespace
