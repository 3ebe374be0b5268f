// The field in depth and the absorption per film of tensor stacks
// (calvera_tensor_field_profile, calvera_tensor_absorption): uniaxial
// stacks written as tensors against the uniaxial field and absorption,
// energy balance over absorbing biaxial and gyrotropic films, the
// continuity of the tangential E and of the normal D at every interface, a
// Faraday slab at normal incidence against the Airy field of each circular
// wave, and the failure rules.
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

// Used for the range of the random orientation angles and for the vacuum wavenumber 2 pi /
// wavelength of the Airy field.
const double kPi = 3.14159265358979323846;
// Fed in as a depth and as an angle to provoke the not-finite status.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

calvera_complex cc(cplx z) { return calvera_complex{z.real(), z.imag()}; }
cplx as_cplx(calvera_complex z) { return cplx(z.re, z.im); }

// Builds a stack layer by layer in two parallel arrays, nine tensor elements and one thickness for
// each layer, so layer j has its tensor at eps[9 * j]. Layers go in from the entry medium to the
// exit medium, and both of these half-spaces carry thickness 0.
struct TensorStack {
    std::vector<calvera_complex> eps;
    std::vector<double> thickness;
    void add(const calvera_complex e[9], double d) {
        eps.insert(eps.end(), e, e + 9);
        thickness.push_back(d);
    }
    // The angles go to the library in the order phi, theta, psi. The library turns the three
    // principal values into the nine elements that add() stores.
    void add_principal(cplx e1, cplx e2, cplx e3, double phi, double theta, double psi, double d) {
        const calvera_complex p[3] = {cc(e1), cc(e2), cc(e3)};
        const double euler[3] = {phi, theta, psi};
        calvera_complex e[9];
        EXPECT_EQ(calvera_tensor_of_principal(p, euler, e), CALVERA_OK);
        add(e, d);
    }
    // With three equal principal values the tensor is the same in every orientation, so the angles
    // are left at zero. The default thickness suits a half-space.
    void add_isotropic(cplx e, double d = 0.0) { add_principal(e, e, e, 0.0, 0.0, 0.0, d); }
    void add_faraday(cplx e, cplx g, double d) {
        calvera_complex t[9] = {};
        t[0] = t[4] = t[8] = cc(e);
        // Element (row, column) lies at row + 3 * column, so index 3 is (0, 1). Acting on the
        // field (1, i), row x gives e + (i g)(i) = e - g, and (1, -i) gives e + g; these are the
        // squared indices the Faraday test expects.
        t[3] = cc(cplx(0.0, 1.0) * g);   // (0, 1)
        t[1] = cc(-cplx(0.0, 1.0) * g);  // (1, 0)
        add(t, d);
    }
    // The view borrows the vectors' memory. The stack must outlive it, and adding a layer after
    // taking it may move the arrays and leave its pointers dangling. It describes a single set of
    // tensors with no coherence flags.
    calvera_tensor_stack view() const {
        return calvera_tensor_stack{static_cast<int32_t>(thickness.size()), 1, eps.data(),
                                    thickness.data(), nullptr};
    }
};

std::vector<calvera_complex> profile(const calvera_tensor_stack &s, double wavelength, double angle,
                                     double azimuth, const calvera_complex pol[2],
                                     const std::vector<double> &z, int32_t *code) {
    // Three components for each depth: component c at depth k is field[3 * k + c]. The size
    // depends on z alone, so a refused call still returns a full-length vector and reports through
    // code.
    std::vector<calvera_complex> field(3 * z.size());
    *code = calvera_tensor_field_profile(&s, wavelength, angle, azimuth, pol,
                                         static_cast<int32_t>(z.size()), z.data(), field.data(),
                                         nullptr);
    return field;
}

// ---------------------------------------------------------------------------
// Uniaxial stacks as tensors
// ---------------------------------------------------------------------------

TEST(TensorFields, UniaxialStacksMatchTheUniaxialFieldAndAbsorption) {
    // Here theta stands before phi, while add_principal takes phi first, so the two calls that
    // read this struct list the angles in different orders.
    struct Layer {
        cplx eo, ee;
        double theta, phi, d;
    };
    // Layers with eo equal to ee are isotropic and keep zero angles. The first stack ends in a
    // lossless medium and the second in an absorbing one, so the transmitted share is compared in
    // both cases.
    const std::vector<std::vector<Layer>> stacks = {
        {{1.0, 1.0, 0, 0, 0},
         {cplx(2.3, 0.05), cplx(2.7, 0.1), 0.6, 0.3, 0.21},
         {cplx(1.9, 0.2), cplx(1.9, 0.2), 0, 0, 0.1},
         {2.25, 2.25, 0, 0, 0}},
        {{1.5, 1.5, 0, 0, 0},
         {cplx(2.1, 0.0), cplx(2.9, 0.02), 1.2, -0.7, 0.4},
         {cplx(2.4, 0.3), cplx(2.0, 0.1), 0.3, 2.0, 0.15},
         {cplx(2.0, 0.5), cplx(2.0, 0.5), 0, 0, 0}},
    };
    // One linear state, and one elliptical state whose components are a quarter period apart, with
    // 0.36 + 0.64 = 1.
    const calvera_complex pols[2][2] = {{{1.0, 0.0}, {0.0, 0.0}}, {{0.6, 0.0}, {0.0, 0.8}}};
    for (size_t c = 0; c < stacks.size(); ++c) {
        SCOPED_TRACE(c);
        std::vector<PublicLayer> pl;
        TensorStack t;
        double total = 0.0;
        for (const Layer &l : stacks[c]) {
            pl.push_back({cc(l.eo), cc(l.ee), l.theta, l.phi, l.d});
            // The ordinary value fills the first two principal slots and the extraordinary value
            // the third, which makes the third principal axis the optic axis. Theta and phi are
            // enough to place it, so psi stays zero.
            t.add_principal(l.eo, l.eo, l.ee, l.phi, l.theta, 0.0, l.d);
        }
        // Sums the films only, skipping the first and last layers: 0.21 + 0.1 = 0.31 for the first
        // stack.
        for (size_t j = 1; j + 1 < stacks[c].size(); ++j) total += stacks[c][j].d;
        const PublicStack u(pl);
        const calvera_stack uv = u.view();
        const calvera_tensor_stack tv = t.view();
        std::vector<double> z;
        // The depths run past both outer faces, so the fields in the half-spaces are compared too.
        // For the first stack, k = 0 gives -0.2, k = 35 gives 0.51, which is 0.2 beyond the films,
        // and the ends are about -0.30 and 0.61.
        for (int k = -5; k <= 40; ++k) z.push_back(-0.2 + (total + 0.4) * k / 35.0);
        const std::vector<double> angles = {0.0, 0.5, 1.1}, azimuths = {0.0, 0.9, -2.2};
        for (const auto &pol : pols) {
            for (size_t i = 0; i < angles.size(); ++i) {
                std::vector<calvera_complex> expected(3 * z.size());
                ASSERT_EQ(calvera_field_profile(&uv, 0.55, angles[i], azimuths[i], pol,
                                                static_cast<int32_t>(z.size()), z.data(),
                                                expected.data(), nullptr),
                          CALVERA_OK);
                int32_t code;
                const auto got = profile(tv, 0.55, angles[i], azimuths[i], pol, z, &code);
                ASSERT_EQ(code, CALVERA_OK);
                for (size_t k = 0; k < got.size(); ++k)
                    EXPECT_LT(std::abs(as_cplx(got[k]) - as_cplx(expected[k])), 1e-12)
                        << "depth " << z[k / 3] << " component " << k % 3;
            }
            // The two half-spaces have no entry in the absorption array: four layers give two
            // films, so six values for three angles.
            const int32_t n_p = 3, films = static_cast<int32_t>(stacks[c].size()) - 2;
            std::vector<double> a1(films * n_p), r1(n_p), t1(n_p), a2(films * n_p), r2(n_p),
                t2(n_p);
            std::vector<int32_t> s1(n_p), s2(n_p);
            ASSERT_EQ(calvera_absorption(&uv, 0.55, n_p, angles.data(), azimuths.data(), pol,
                                         a1.data(), r1.data(), t1.data(), s1.data(), 1),
                      CALVERA_OK);
            ASSERT_EQ(calvera_tensor_absorption(&tv, 0.55, n_p, angles.data(), azimuths.data(), pol,
                                                a2.data(), r2.data(), t2.data(), s2.data(), 1),
                      CALVERA_OK);
            // Both calls lay their results out alike, all films of one angle together, so the flat
            // arrays can be compared index by index.
            for (int k = 0; k < films * n_p; ++k) EXPECT_NEAR(a2[k], a1[k], 1e-12) << k;
            for (int k = 0; k < n_p; ++k) {
                EXPECT_NEAR(r2[k], r1[k], 1e-12);
                EXPECT_NEAR(t2[k], t1[k], 1e-12);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Energy and continuity over general films
// ---------------------------------------------------------------------------

TEST(TensorFields, AbsorptionAddsUpAndFieldsAreContinuousAcrossInterfaces) {
    // The fixed seed makes the engine's sequence repeat. The doubles made from it may still differ
    // between standard libraries, and the order in which function arguments draw is left to the
    // compiler.
    std::mt19937_64 engine(20270103);
    auto draw = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(engine);
    };
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        TensorStack s;
        // The entry medium has to be lossless: in an absorbing one the incident and reflected
        // waves interfere in the energy flux, and R + T + A = 1 would no longer hold.
        s.add_isotropic(draw(1.0, 2.2));
        // Cycles through one, two and three films, so trials 0, 3, 6 and 9 have a single film and
        // no gyrotropic one.
        const int films = 1 + trial % 3;
        for (int j = 0; j < films; ++j) {
            const double d = draw(0.05, 0.4);
            if (j == 1) {
                s.add_faraday(cplx(draw(2.0, 3.0), draw(0.0, 0.2)), draw(-0.3, 0.3), d);
            } else {
                // Loss sits in the first and third principal values while the second is real, so
                // the absorption depends on direction as well.
                s.add_principal(cplx(draw(1.8, 3.2), draw(0.0, 0.3)), draw(1.8, 3.2),
                                cplx(draw(1.8, 3.2), draw(0.0, 0.2)), draw(-kPi, kPi),
                                draw(0.0, kPi), draw(-kPi, kPi), d);
            }
        }
        // Odd trials end in a lossless medium and even ones in a medium that may absorb. Odd
        // trials also draw one number fewer here, which shifts the values that follow.
        s.add_isotropic(cplx(draw(1.0, 2.5), trial % 2 ? 0.0 : draw(0.0, 0.3)));
        const calvera_tensor_stack v = s.view();
        // The amplitudes are not normalised. The sum can still be 1 because reflection,
        // transmission and absorption are shares of the incident power.
        const calvera_complex pol[2] = {{draw(-1, 1), draw(-1, 1)}, {draw(-1, 1), draw(-1, 1)}};
        const std::vector<double> angles = {0.0, 0.4, 1.2}, azimuths = {0.3, -1.0, 2.0};
        std::vector<double> a(films * 3), r(3), t(3);
        std::vector<int32_t> status(3);
        ASSERT_EQ(calvera_tensor_absorption(&v, 0.6, 3, angles.data(), azimuths.data(), pol,
                                            a.data(), r.data(), t.data(), status.data(), 1),
                  CALVERA_OK);
        for (int i = 0; i < 3; ++i) {
            double sum = r[i] + t[i];
            for (int j = 0; j < films; ++j) {
                // Values are grouped by angle, then by film: with three films, angle 2 and film 1
                // are at 3 * 2 + 1 = 7.
                sum += a[films * i + j];
                EXPECT_GT(a[films * i + j], 0.0);  // every film absorbs
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << i;
        }
        // Tangential E and normal D on either side of every interface (the
        // depth on it belongs to the medium before it).
        double face = 0.0;
        // There is one interface more than there are films; interface j separates layer j from
        // layer j + 1, and interface 0 lies at depth 0.
        for (int j = 0; j <= films; ++j) {
            if (j > 0) face += s.thickness[j];
            // The step must be large enough to land in the next medium and small enough not to
            // move the field. Over 1e-13 the phase changes by about 2 pi / 0.6 * 1e-13, or 1e-12
            // times the index, which stays below the 1e-11 allowed.
            const double after = face + 1e-13;
            int32_t code;
            // f[0..2] is the field just before the interface and f[3..5] the field just after it.
            // The azimuth -1.0 given here must match the rotation angle in dz.
            const auto f = profile(v, 0.6, 0.4, -1.0, pol, {face, after}, &code);
            ASSERT_EQ(code, CALVERA_OK);
            // Only x and y are compared directly. The z component of E may jump where the tensor
            // changes, so it is tested through D_z below.
            for (int k = 0; k < 2; ++k)
                EXPECT_LT(std::abs(as_cplx(f[k]) - as_cplx(f[3 + k])), 1e-11) << j << " " << k;
            // D_z = eps_zx Ex + eps_zy Ey + eps_zz Ez in the frame turned by
            // the azimuth offset -1.0 (eps -> Rz eps Rz^T).
            auto dz = [&](int layer, const calvera_complex *e) {
                // Elements 2, 5 and 8 are row z of the column-major tensor. Each side must use the
                // tensor of its own layer with the field on its own side.
                const calvera_complex *m = &s.eps[9 * layer];
                const double c = std::cos(-1.0), sn = std::sin(-1.0);
                const cplx zx = as_cplx(m[2]), zy = as_cplx(m[5]), zz = as_cplx(m[8]);
                // Row z of Rz eps Rz^T: (zx c - zy s, zx s + zy c, zz).
                return (zx * c - zy * sn) * as_cplx(e[0]) + (zx * sn + zy * c) * as_cplx(e[1]) +
                       zz * as_cplx(e[2]);
            };
            EXPECT_LT(std::abs(dz(j, &f[0]) - dz(j + 1, &f[3])), 1e-11) << j;
        }
    }
}

// ---------------------------------------------------------------------------
// A Faraday slab at normal incidence
// ---------------------------------------------------------------------------

// At normal incidence a gyration g along z leaves the field (1, i) / sqrt(2)
// (and (1, -i) / sqrt(2)) an eigenwave in both directions of travel, with
// n^2 = eps - g (eps + g): each circular field sees the Airy slab of its
// own index, E(z) = A exp(i k n z) + B exp(-i k n z) with
// B = r23 A exp(2 i k n d), A = t12 / (1 - r21 r23 exp(2 i k n d)).
TEST(TensorFields, FaradaySlabAtNormalIncidenceCarriesTheAiryFieldOfEachCircularWave) {
    const cplx n1(1.0), n3(1.5), eps(2.4, 0.03), g(0.2, 0.0);
    const double d = 0.7, wavelength = 0.6, k = 2.0 * kPi / wavelength;
    TensorStack s;
    s.add_isotropic(n1 * n1);
    s.add_faraday(eps, g, d);
    s.add_isotropic(n3 * n3);
    for (const double hand : {1.0, -1.0}) {
        SCOPED_TRACE(hand);
        // The two hands see different indices: the real part of n2 squared is 2.2 for hand 1 and
        // 2.6 for hand -1.
        const cplx n2 = std::sqrt(eps - hand * g);
        const cplx t12 = 2.0 * n1 / (n1 + n2), r21 = (n2 - n1) / (n2 + n1),
                   r23 = (n2 - n3) / (n2 + n3);
        // One round trip through the slab. The positive imaginary part of n2 makes its modulus
        // less than 1, so the wave decays as it travels.
        const cplx phase = std::exp(cplx(0.0, 2.0) * k * n2 * d);
        const cplx A = t12 / (1.0 - r21 * r23 * phase), B = r23 * A * phase;
        const double h = 1.0 / std::sqrt(2.0);
        const calvera_complex pol[2] = {{h, 0.0}, {0.0, hand * h}};
        std::vector<double> z;
        // Starts at d / 10 because depth 0 belongs to the entry medium. The last depth is the back
        // face, which still belongs to the slab, so the film's formula covers all ten.
        for (int m = 1; m <= 10; ++m) z.push_back(d * m / 10.0);
        int32_t code;
        // The azimuth 0.4 must leave the result unchanged: a rotation about z does not alter this
        // tensor, and the polarization and the field are both given in the turned frame.
        const auto f = profile(s.view(), wavelength, 0.0, 0.4, pol, z, &code);
        ASSERT_EQ(code, CALVERA_OK);
        for (size_t m = 0; m < z.size(); ++m) {
            const cplx e = h * (A * std::exp(cplx(0.0, 1.0) * k * n2 * z[m]) +
                                B * std::exp(-cplx(0.0, 1.0) * k * n2 * z[m]));
            EXPECT_LT(std::abs(as_cplx(f[3 * m]) - e), 1e-13) << z[m];
            EXPECT_LT(std::abs(as_cplx(f[3 * m + 1]) - cplx(0.0, hand) * e), 1e-13) << z[m];
            // At normal incidence the wave has no z component, since this tensor does not couple z
            // to x or y.
            EXPECT_LT(std::abs(as_cplx(f[3 * m + 2])), 1e-14) << z[m];
        }
    }
}

// ---------------------------------------------------------------------------
// Failure rules
// ---------------------------------------------------------------------------

TEST(TensorFields, FailuresAreNaNWithTheirStatus) {
    TensorStack s;
    s.add_isotropic(1.0);
    s.add_principal(cplx(2.2, 0.1), 2.5, 2.9, 0.3, 0.7, 0.1, 0.3);
    s.add_isotropic(2.25);
    const calvera_tensor_stack v = s.view();
    const calvera_complex pol[2] = {{1.0, 0.0}, {0.0, 0.0}};
    int32_t code;
    // One bad depth spoils the whole profile: the field at the valid depth 0.1 must be NaN too.
    const auto nan_depth = profile(v, 0.6, 0.2, 0.0, pol, {0.1, kNaN}, &code);
    EXPECT_EQ(code, CALVERA_NOT_FINITE);
    for (const calvera_complex &e : nan_depth) EXPECT_TRUE(std::isnan(e.re) && std::isnan(e.im));
    // With zero amplitude there is no incident power to divide by, so the shares are undefined and
    // the call reports a status of its own for this.
    const calvera_complex none[2] = {{0.0, 0.0}, {0.0, 0.0}};
    // One film and three angles. Starting from 0.0 shows that the NaN values checked below were
    // written by the call.
    std::vector<double> a(3, 0.0), r(3), t(3);
    std::vector<int32_t> status(3);
    const std::vector<double> angles = {0.2, kNaN, 0.3}, azimuths = {0.0, 0.0, 0.0};
    // The call returns the worst of its entries' statuses.
    EXPECT_EQ(calvera_tensor_absorption(&v, 0.6, 3, angles.data(), azimuths.data(), none, a.data(),
                                        r.data(), t.data(), status.data(), 2),
              std::max(CALVERA_NO_LIGHT, CALVERA_NOT_FINITE));
    EXPECT_EQ(status[0], CALVERA_NO_LIGHT);
    // This entry has both a NaN angle and no light; the not-finite status takes precedence.
    EXPECT_EQ(status[1], CALVERA_NOT_FINITE);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(a[i]) && std::isnan(r[i]));
    // Incoherent flags and per-wavelength sets are refused here.
    calvera_tensor_stack two = v;
    // The arrays hold the tensors of one set only, so the call has to refuse the count before
    // reading a second set.
    two.n_sets = 2;
    EXPECT_EQ(calvera_tensor_absorption(&two, 0.6, 3, angles.data(), azimuths.data(), pol, a.data(),
                                        r.data(), t.data(), status.data(), 1),
              CALVERA_BAD_STACK);
    const int32_t flags[3] = {1, 0, 1};
    calvera_tensor_stack incoherent = v;
    incoherent.coherent = flags;
    // The size is 3 even though the call is refused, since profile() sizes its result from the
    // depths. This line also makes the call that sets code for the next check.
    EXPECT_EQ(profile(incoherent, 0.6, 0.2, 0.0, pol, {0.1}, &code).size(), 3u);
    EXPECT_EQ(code, CALVERA_BAD_STACK);
}

}  // namespace

namespace {

// Runs one absorption problem on a single thread as the reference, then repeats it with other
// thread arguments and compares all the numbers. Absorption, reflection and transmission share one
// buffer, so a single comparison covers the three.
TEST(TensorFields, AbsorptionHasTheSameBitsForEveryThreadCount) {
    TensorStack s;
    s.add_isotropic(1.0);
    s.add_principal(cplx(2.2, 0.1), 2.5, cplx(2.9, 0.05), 0.3, 0.7, 0.1, 0.3);
    s.add_faraday(cplx(2.4, 0.02), 0.1, 0.2);
    s.add_isotropic(2.25);
    const calvera_tensor_stack v = s.view();
    const calvera_complex pol[2] = {{0.6, 0.1}, {0.0, 0.8}};
    std::vector<double> angles, azimuths;
    // The angles reach 0.024 * 60 = 1.44, short of grazing incidence at pi / 2. The count 61 is a
    // multiple of neither 2 nor 3, so the entries cannot be shared out evenly.
    for (int i = 0; i < 61; ++i) {
        angles.push_back(0.024 * i);
        azimuths.push_back(0.1 * i);
    }
    auto run = [&](int32_t threads) {
        // Two films by 61 angles take the first 122 values, reflection starts at 122 and
        // transmission at 183, which fills all 244. Changing the number of films or angles means
        // changing these offsets too.
        std::vector<double> out(4 * 61);
        std::vector<int32_t> status(61);
        EXPECT_EQ(
            calvera_tensor_absorption(&v, 0.6, 61, angles.data(), azimuths.data(), pol, out.data(),
                                      out.data() + 122, out.data() + 183, status.data(), threads),
            CALVERA_OK);
        return out;
    };
    const std::vector<double> one = run(1);
    for (int32_t threads : {2, 3, 0}) EXPECT_TRUE(same_values(one, run(threads))) << threads;
}

}  // namespace
