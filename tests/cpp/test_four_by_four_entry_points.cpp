// Entry points of the four-by-four solver end to end: cinter_, ainter_ and
// model_ as a host calls them, their diagnostics byte for byte, the layer
// limit, the counts that mean "nothing to do", and the workspace shared by
// the exported routines and the C++ core.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "four_by_four/layer_modes.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"
#include "test_support.h"

namespace {

using calvera_test::C;
using calvera_test::same_bits;
using calvera_test::StdoutCapture;

using calvera_test::kPi;
// Prefill for the power outputs. A slot that still holds exactly these bits counts as not written,
// which is how the tests tell a skipped point from a computed one.
const double kPowerSentinel = -123.5;
// Same role for the amplitudes. The value is also planted in the shared workspace to show that a
// refused stack leaves the tables alone.
const Complex kAmpSentinel = C(-9.75, 4.25);

using Stack = calvera_test::LayerArrays;

// Incidence medium eps = 4, a tilted film, glass.
Stack film_stack() {
    Stack s;
    s.add(C(4.0), C(4.0), 0.0, 0.0, 0.0);
    // The unequal permittivities and the two non-zero axis angles make the result depend on psi,
    // which the rotation check in the sweep test needs. An isotropic film here would make that
    // check fail.
    s.add(C(2.3, 0.01), C(2.8), 0.7, 0.4, 0.35);
    s.add(C(2.25), C(2.25), 0.0, 0.0, 0.0);
    return s;
}

// Holds eight powers and eight amplitudes per point, stored flat, so point i owns slots 8 * i to 8
// * i + 7. Point 2, for example, is slots 16 to 23 of both arrays.
struct Outputs {
    std::vector<double> power;
    std::vector<Complex> amplitude;
    explicit Outputs(size_t points)
        : power(8 * points, kPowerSentinel), amplitude(8 * points, kAmpSentinel) {}
    // Turns false as soon as one of the point's 16 values differs from its sentinel. A false
    // result therefore shows that something was written, not that the whole point was.
    bool point_untouched(size_t i) const {
        for (size_t k = 8 * i; k < 8 * i + 8; ++k)
            if (!same_bits(power[k], kPowerSentinel) || !same_bits(amplitude[k], kAmpSentinel))
                return false;
        return true;
    }
    bool untouched() const {
        for (size_t i = 0; i < power.size() / 8; ++i)
            if (!point_untouched(i)) return false;
        return true;
    }
};

// Makes one cinter_ call for the whole angle list with a single psi. Printed text is captured even
// when the caller passes no string for it.
Outputs cinter(const Stack &s, const std::vector<double> &angles, double psi, double lambda,
               std::string *text = nullptr) {
    Outputs out(angles.size());
    const int32_t n = s.n(), na = static_cast<int32_t>(angles.size());
    StdoutCapture capture;
    capture.start();
    // Scalars go by address, and both output arrays come before the angles and psi in the argument
    // list.
    cinter_(&n, &na, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
            s.thickness.data(), &lambda, out.power.data(), out.amplitude.data(), angles.data(),
            &psi);
    const std::string written = capture.stop();
    if (text) *text = written;
    return out;
}

// Unlike cinter, this takes one psi per point. Only angles.size() is passed as the count, so psi
// must have at least as many entries as angles.
Outputs ainter(const Stack &s, const std::vector<double> &angles, const std::vector<double> &psi,
               double lambda, std::string *text = nullptr) {
    Outputs out(angles.size());
    const int32_t n = s.n(), na = static_cast<int32_t>(angles.size());
    StdoutCapture capture;
    capture.start();
    ainter_(&n, &na, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
            s.thickness.data(), &lambda, out.power.data(), out.amplitude.data(), angles.data(),
            psi.data());
    const std::string written = capture.stop();
    if (text) *text = written;
    return out;
}

// Compares bits, not values within a tolerance, so a change in the last place of any number fails.
// The two indices are separate so that point 3 of a sweep (slots 24 to 31) can be checked against
// the only point of a single call (slots 0 to 7).
void expect_same_point(const Outputs &a, size_t ia, const Outputs &b, size_t ib) {
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(same_bits(a.power[8 * ia + k], b.power[8 * ib + k])) << k;
        EXPECT_TRUE(same_bits(a.amplitude[8 * ia + k], b.amplitude[8 * ib + k])) << k;
    }
}

// ---------------------------------------------------------------------------
// Sweeps
// ---------------------------------------------------------------------------

TEST(FourByFourEntryPoints, SweepEqualsOneCinterCallPerPoint) {
    const Stack s = film_stack();
    // A rotation scan (equal angles, psi stepping) and a mixed sweep.
    const std::vector<double> angles = {0.5, 0.5, 0.5, 0.1, 0.9, 1.2};
    const std::vector<double> psi = {0.0, 0.7, 1.4, 0.3, -2.0, 5.0};
    const Outputs sweep = ainter(s, angles, psi, 0.6328);
    for (size_t i = 0; i < angles.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        // Each reference comes from a separate one-angle call. Anything a sweep wrongly carried
        // over from its previous point, such as stale layer constants in the shared workspace,
        // would show as a bit difference.
        const Outputs one = cinter(s, {angles[i]}, psi[i], 0.6328);
        expect_same_point(sweep, i, one, 0);
    }
    // The scan does see the rotation.
    EXPECT_NE(sweep.power[1], sweep.power[8 + 1]);
}

TEST(FourByFourEntryPoints, CinterPassesTheTabulatedConstantsToTheModel) {
    const Stack s = film_stack();
    const std::vector<double> angles = {0.2, 0.6, 1.0};
    const double lambda = 0.6328, psi = 0.25;
    const Outputs via_cinter = cinter(s, angles, psi, lambda);

    // k0 = 2 pi / lambda, w mu0 = (k0 c) mu0, w eps0 = (k0 eps0) c, with the
    // single-precision speed of light 299792448.
    const double k0 = 6.283185307179586 / lambda;
    // The grouping of the products matters. Floating-point multiplication is not associative, so
    // another order may round differently in the last bit and break the exact comparison below.
    const double omega_mu0 = (k0 * 299792448.0) * 1.2566370614359173e-06;
    const double omega_eps0 = (k0 * 8.854188408308249e-12) * 299792448.0;
    Outputs via_model(angles.size());
    const int32_t n = s.n(), na = 3;
    // A unit of 1 leaves psi, the incidence angles and the layer angles in radians, as cinter_
    // takes them.
    const double unit = 1.0;
    int32_t ierr = 0;
    model_(&n, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(), s.thickness.data(),
           nullptr, &na, &psi, &unit, &k0, &omega_mu0, &omega_eps0, via_model.power.data(),
           via_model.amplitude.data(), angles.data(), &ierr);
    EXPECT_EQ(ierr, 0);
    for (size_t a = 0; a < angles.size(); ++a) expect_same_point(via_cinter, a, via_model, a);
}

// Passes every angle to model_ in degrees. The layer angles 0.7 and 0.4 of the film are then read
// as degrees too, so the matching radian stack has 0.7 * pi / 180 = 0.0122 and 0.4 * pi / 180 =
// 0.0070.
TEST(FourByFourEntryPoints, ModelAngleUnit) {
    const Stack s = film_stack();
    const std::vector<double> radians = {0.2, 0.6, 1.0};
    const Outputs ref = cinter(s, radians, 0.25, 0.6328);
    const std::vector<double> degrees = {0.2 * 180 / kPi, 0.6 * 180 / kPi, 1.0 * 180 / kPi};
    const double psi_deg = 0.25 * 180 / kPi, unit = kPi / 180;
    const auto w = calvera::four_by_four::wave_constants(0.6328);
    Outputs out(3);
    const int32_t n = s.n(), na = 3;
    int32_t ierr = 0;
    model_(&n, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(), s.thickness.data(),
           nullptr, &na, &psi_deg, &unit, &w.k0, &w.omega_mu0, &w.omega_eps0, out.power.data(),
           out.amplitude.data(), degrees.data(), &ierr);
    // phi and theta of the layers are multiplied by the unit as well.
    Stack rad = s;
    for (size_t j = 0; j < rad.phi.size(); ++j) {
        rad.phi[j] *= unit;
        rad.theta[j] *= unit;
    }
    const Outputs ref_rad = cinter(rad, radians, 0.25, 0.6328);
    for (size_t k = 0; k < out.power.size(); ++k) {
        // A tolerance is needed here because converting to degrees and back rounds: 0.2 * 180 / pi
        // * (pi / 180) need not return the exact bits of 0.2.
        EXPECT_NEAR(out.power[k], ref_rad.power[k], 1e-12) << k;
        EXPECT_NEAR(out.amplitude[k].re, ref_rad.amplitude[k].re, 1e-12) << k;
        EXPECT_NEAR(out.amplitude[k].im, ref_rad.amplitude[k].im, 1e-12) << k;
    }
    // Shows that scaling the layer angles changes the result. Without this difference, the
    // comparison above could not tell whether model_ applies the unit to the layers.
    EXPECT_FALSE(same_bits(ref.power[1], ref_rad.power[1]));
}

// ---------------------------------------------------------------------------
// Failure paths
// ---------------------------------------------------------------------------

TEST(FourByFourEntryPoints, SingularSweepPointIsReportedAndSkipped) {
    // At grazing incidence from eps = 4 every normal component of the
    // incidence medium is 0 and its mode matrix has a row of zeros.
    const Stack s = film_stack();
    // The singular angle sits between regular ones, so the test covers points computed both before
    // and after the failure.
    const std::vector<double> angles = {0.3, kPi / 2, 0.6, 1.1};
    const std::vector<double> psi = {0.0, 0.2, 0.4, 0.6};
    std::string text;
    const Outputs sweep = ainter(s, angles, psi, 0.6328, &text);
    // The blanks after the number are part of the expected output. The pair of lines appears once,
    // for the one failing point.
    EXPECT_EQ(text, " Singular matrix.\n Angle =    1.5707963267948966     \n");
    EXPECT_TRUE(sweep.point_untouched(1));
    for (size_t i : {0, 2, 3}) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_FALSE(sweep.point_untouched(i));
        // Points 2 and 3 must match calls that never met the singular angle, so the failure of
        // point 1 must not leak into later points.
        expect_same_point(sweep, i, cinter(s, {angles[i]}, psi[i], 0.6328), 0);
    }
}

// The counterpart of the ainter_ case above: one cinter_ call gives up at the first singular
// angle. Point 0 keeps its results because it was finished before the failure, while the regular
// angle 0.5 after it is never computed.
TEST(FourByFourEntryPoints, SingularAngleStopsTheRestOfACinterCall) {
    const Stack s = film_stack();
    std::string text;
    const Outputs out = cinter(s, {0.2, kPi / 2, 0.5}, 0.0, 0.6328, &text);
    EXPECT_EQ(text, " Singular matrix.\n Angle =    1.5707963267948966     \n");
    EXPECT_FALSE(out.point_untouched(0));
    EXPECT_TRUE(out.point_untouched(1));
    EXPECT_TRUE(out.point_untouched(2));
}

TEST(FourByFourEntryPoints, FlagSetOnEntrySendsTheFirstAngleIntoTheFailurePath) {
    const Stack s = film_stack();
    const std::vector<double> angles = {30.0, 40.0};
    const auto w = calvera::four_by_four::wave_constants(0.6328);
    const double psi = 0.0, unit = kPi / 180;
    const int32_t n = s.n(), na = 2;
    // A non-zero flag on entry is not cleared by model_. The call prints the angle line without
    // the "Singular matrix." line, computes no point and returns with the flag still 1.
    int32_t ierr = 1;
    Outputs out(2);
    StdoutCapture capture;
    capture.start();
    model_(&n, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(), s.thickness.data(),
           nullptr, &na, &psi, &unit, &w.k0, &w.omega_mu0, &w.omega_eps0, out.power.data(),
           out.amplitude.data(), angles.data(), &ierr);
    // The angle as the caller passed it, not in radians.
    EXPECT_EQ(capture.stop(), " Angle =    30.000000000000000     \n");
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(out.untouched());
}

// The count n includes both outer media, so 4096 gives 4094 films. It must be at least 2, since
// the two outer layers are added whatever n is.
Stack many_layers(int32_t n) {
    // Thin alternating films (lossless, tilted axes) between glass and air.
    Stack s;
    s.add(C(2.25), C(2.25), 0.0, 0.0, 0.0);
    for (int32_t j = 1; j < n - 1; ++j) {
        if (j % 2)
            s.add(C(2.1), C(2.4), 0.3 + 1e-4 * j, 0.01 * j, 0.002);
        else
            s.add(C(1.9), C(1.9), 0.0, 0.0, 0.003);
    }
    s.add(C(1.0), C(1.0), 0.0, 0.0, 0.0);
    return s;
}

// Tests both sides of the limit: 4096 layers are computed and 4097 are refused. Both angles of the
// accepted stack lie below the glass to air critical angle of 0.7297, so light reaches the exit
// medium.
TEST(FourByFourEntryPoints, LayerLimit) {
    {
        const Stack s = many_layers(4096);
        std::string text;
        const Outputs out = ainter(s, {0.1, 0.5}, {0.0, 1.0}, 0.6328, &text);
        EXPECT_EQ(text, "");
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE("point " + std::to_string(i));
            double p_in = 0.0, s_in = 0.0;
            for (int k = 0; k < 8; ++k) EXPECT_TRUE(std::isfinite(out.power[8 * i + k]));
            // Slots 0, 1, 4 and 5 belong to one incident polarisation and slots 2, 3, 6 and 7 to
            // the other. Nothing absorbs in this stack, so each group must sum to the whole
            // incident power, 1.
            p_in = out.power[8 * i + 0] + out.power[8 * i + 1] + out.power[8 * i + 4] +
                   out.power[8 * i + 5];
            s_in = out.power[8 * i + 2] + out.power[8 * i + 3] + out.power[8 * i + 6] +
                   out.power[8 * i + 7];
            // Lossless, within the mode-normalisation margin (below 1e-4 here).
            EXPECT_NEAR(p_in, 1.0, 1e-4);
            EXPECT_NEAR(s_in, 1.0, 1e-4);
        }
    }
    {
        const Stack s = many_layers(4097);
        std::string text;
        const Outputs sweep = ainter(s, {0.1, 0.5, 0.9}, {0.0, 1.0, 2.0}, 0.6328, &text);
        const std::string line = " rebuild fortran with more layers\n";
        // ainter_ reports the refusal once per point, hence three lines for three points. The
        // cinter_ call below prints a single line for its two angles.
        EXPECT_EQ(text, line + line + line);
        EXPECT_TRUE(sweep.untouched());
        const Outputs one = cinter(s, {0.1, 0.5}, 0.0, 0.6328, &text);
        EXPECT_EQ(text, line);
        EXPECT_TRUE(one.untouched());
    }
}

TEST(FourByFourEntryPoints, ModelRejectsStacksBeyondItsTablesWithoutTouchingThem) {
    // This is the workspace the exported routines use, so values planted in its first entry would
    // be overwritten if model_ began to fill its tables before checking the layer count.
    calvera::four_by_four::Workspace &ws = calvera::four_by_four::static_workspace();
    ws.constants[0].layer.eps_o = kAmpSentinel;
    ws.constants[0].sigma = kAmpSentinel;
    // Takes the first count past the limit and a very large one, 1073741824, which still fits in
    // int32_t.
    for (int32_t n : {4097, 1 << 30}) {
        const int32_t na = 1;
        const double zero = 0.0, one = 1.0;
        int32_t ierr = 0;
        StdoutCapture capture;
        capture.start();
        // No array may be read or written: they are all null here.
        model_(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &na, &zero, &one, &one,
               &one, &one, nullptr, nullptr, nullptr, &ierr);
        EXPECT_EQ(capture.stop(), "");
        // model_ refuses without a message and without raising the flag. The "rebuild" line in the
        // layer limit test is printed only on the cinter_ and ainter_ paths.
        EXPECT_EQ(ierr, 0);
    }
    EXPECT_TRUE(same_bits(ws.constants[0].layer.eps_o, kAmpSentinel));
    EXPECT_TRUE(same_bits(ws.constants[0].sigma, kAmpSentinel));
}

// The layer count has to be tested before any other argument is dereferenced, including the angle
// count and the wavelength. Negative counts are treated like 0.
TEST(FourByFourEntryPoints, NoLayersMeansNothingIsReadOrWritten) {
    for (int32_t n : {0, -1, -4096}) {
        StdoutCapture capture;
        capture.start();
        // Every argument but the layer count is null.
        cinter_(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
        ainter_(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
        // Even the error flag is null, so model_ must return here without writing to it.
        model_(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(capture.stop(), "") << n;
    }
}

TEST(FourByFourEntryPoints, NoAnglesMeansNothingIsWritten) {
    const Stack s = film_stack();
    for (int32_t na : {0, -3}) {
        SCOPED_TRACE("n_angles = " + std::to_string(na));
        // There is room for one point although the count is 0 or negative. A stray first point
        // would land inside the arrays and show up as a changed sentinel.
        Outputs out(1);
        const int32_t n = s.n();
        const double lambda = 0.6328, psi = 0.0, unit = 1.0;
        const auto w = calvera::four_by_four::wave_constants(lambda);
        const double angle = 0.4;
        int32_t ierr = 0;
        StdoutCapture capture;
        capture.start();
        ainter_(&n, &na, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                s.thickness.data(), &lambda, out.power.data(), out.amplitude.data(), &angle, &psi);
        cinter_(&n, &na, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                s.thickness.data(), &lambda, out.power.data(), out.amplitude.data(), &angle, &psi);
        model_(&n, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(), s.thickness.data(),
               nullptr, &na, &psi, &unit, &w.k0, &w.omega_mu0, &w.omega_eps0, out.power.data(),
               out.amplitude.data(), &angle, &ierr);
        EXPECT_EQ(capture.stop(), "");
        EXPECT_TRUE(out.untouched());
    }
}

// ---------------------------------------------------------------------------
// Workspaces
// ---------------------------------------------------------------------------

TEST(FourByFourEntryPoints, OwnedWorkspaceGivesTheExportedBits) {
    const Stack s = film_stack();
    const std::vector<double> angles = {0.0, 0.4, 0.8, 1.2};
    const Outputs ref = cinter(s, angles, 0.3, 0.6328);
    // The order differs from the exported routines: thickness, theta and phi come before the
    // permittivities. Swapping two pointers of the same type would still compile.
    const calvera::LayerStack stack{s.n(),        s.thickness.data(), s.theta.data(),
                                    s.phi.data(), s.eps_o.data(),     s.eps_e.data()};
    // Sized for exactly the three layers of the stack, so the core must give the same bits from a
    // workspace that has no spare entries.
    calvera::four_by_four::OwnedWorkspace owned(s.n());
    Outputs out(angles.size());
    // The literal 4 is the number of angles and must follow the list above, since the output
    // arrays are sized from that list.
    calvera::four_by_four::single_offset(owned.view(), stack, 4, 0.6328, out.power.data(),
                                         out.amplitude.data(), angles.data(), 0.3);
    for (size_t a = 0; a < angles.size(); ++a) expect_same_point(ref, a, out, a);

#ifndef NDEBUG
    // A stack larger than the workspace breaks the core's precondition (the
    // exported model_ refuses such stacks before calling it, see above):
    // debug builds stop at the assertion before anything is read.
    calvera::four_by_four::OwnedWorkspace small(2);
    // The stack has three layers and the workspace room for two, which is what trips the
    // assertion.
    Outputs none(angles.size());
    int32_t ierr = 0;
    const auto w = calvera::four_by_four::wave_constants(0.6328);
    // GoogleTest runs this call in a child process, so the abort does not end the test program.
    EXPECT_DEATH(calvera::four_by_four::stack_model(small.view(), stack, 4, 0.3, 1.0, w.k0,
                                                    w.omega_mu0, w.omega_eps0, none.power.data(),
                                                    none.amplitude.data(), angles.data(), ierr),
                 "");
#endif
}

}  // namespace
