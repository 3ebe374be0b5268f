// Fuzz target: the 2x2 algebra (_lien_2x2_cmm, _lien_2x2_cinv) and the
// uniaxial layer matrices (_lien_2x2_layer) of the two-by-two solver.
//
// Byte 0 chooses the routine; the rest are its doubles. Properties:
//  - every output double is written, no input is changed, and nothing is
//    read or written outside the exact-size heap matrices;
//  - product: with finite inputs whose parts stay below 1e150 no product
//    can overflow, so the recovering arithmetic never steps in and each
//    element is the plain sum a_i1 b_1j + a_i2 b_2j, bit for bit;
//  - inverse: a zero row or column (with the other elements finite) gives
//    the zero matrix in +0.0 bits; a NaN element (the others finite) gives
//    NaN in all eight doubles; a well-scaled regular matrix gives A X ~ I;
//  - layer: P12 = P21 = +0 exactly; the mode-matrix rule chosen by the
//    sines of the axis angles (|sin t| < 1e-6, then |sin f| < 1e-6) gives
//    its exact constants (for an anisotropic layer with its axis in the x-z
//    plane, the closed-form fields with E_x = eps_o sin t cos f for the
//    extraordinary wave); an ordinary wave in a lossless (Im eps_o of
//    either zero sign) or absorbing medium never grows across a layer of
//    non-negative optical thickness;
//    a layer of zero thickness has P11 = 1 whenever q_o is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

using namespace calvera_fuzz;

namespace {

Mat2 *new_matrix(FuzzInput &in) {
    Mat2 *m = new Mat2;
    for (auto &z : m->m) z = in.complex();
    return m;
}

Mat2 *new_output() {
    Mat2 *m = new Mat2;
    fill_sentinel(m->m, 4);
    return m;
}

void check_product(FuzzInput &in) {
    std::unique_ptr<Mat2> a(new_matrix(in)), b(new_matrix(in)), x(new_output());
    const Snapshot<Mat2> a0(a.get(), 1), b0(b.get(), 1);
    _lien_2x2_cmm(a.get(), b.get(), x.get());
    FUZZ_REQUIRE(a0.unchanged() && b0.unchanged());
    FUZZ_REQUIRE(none_sentinel(x->m, 4));

    bool tame = true;
    for (int k = 0; k < 4; ++k) tame = tame && bounded(a->m[k], 1e150) && bounded(b->m[k], 1e150);
    if (!tame) return;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const Complex want =
                plain_add(plain_mul(a->m[2 * i], b->m[j]), plain_mul(a->m[2 * i + 1], b->m[2 + j]));
            FUZZ_REQUIRE(same_bits(x->m[2 * i + j], want));
        }
}

void check_inverse(FuzzInput &in) {
    std::unique_ptr<Mat2> a(new_matrix(in)), x(new_output());
    const Snapshot<Mat2> a0(a.get(), 1);
    _lien_2x2_cinv(a.get(), x.get());
    FUZZ_REQUIRE(a0.unchanged());
    FUZZ_REQUIRE(none_sentinel(x->m, 4));

    auto is_zero = [](Complex z) { return z.re == 0.0 && z.im == 0.0; };
    const Complex *m = a->m;
    int n_nan = 0;
    bool all_finite = true;
    for (int k = 0; k < 4; ++k) {
        // Infinite parts bring in the recovery rules: not judged here.
        if (std::isinf(m[k].re) || std::isinf(m[k].im))
            all_finite = false;
        else if (std::isnan(m[k].re) || std::isnan(m[k].im))
            ++n_nan;
    }
    if (!all_finite) return;

    if (n_nan == 0) {
        // Products of a zero element with a finite one are zeros, so a zero
        // row or column makes the determinant exactly zero.
        const bool zero_line = (is_zero(m[0]) && is_zero(m[1])) ||
                               (is_zero(m[2]) && is_zero(m[3])) ||
                               (is_zero(m[0]) && is_zero(m[2])) || (is_zero(m[1]) && is_zero(m[3]));
        if (zero_line) {
            for (int k = 0; k < 4; ++k) {
                FUZZ_REQUIRE(same_bits(x->m[k].re, 0.0) && !std::signbit(x->m[k].re));
                FUZZ_REQUIRE(same_bits(x->m[k].im, 0.0) && !std::signbit(x->m[k].im));
            }
            return;
        }
        // A matrix of moderate elements whose determinant is not small
        // against the product of its norms: A X = I to rounding.
        bool moderate = true;
        for (int k = 0; k < 4; ++k) {
            const double r = std::hypot(m[k].re, m[k].im);
            moderate = moderate && (r == 0.0 || (r > 1e-60 && r < 1e60));
        }
        if (!moderate) return;
        const Complex det = Complex{
            m[0].re * m[3].re - m[0].im * m[3].im - (m[1].re * m[2].re - m[1].im * m[2].im),
            m[0].re * m[3].im + m[0].im * m[3].re - (m[1].re * m[2].im + m[1].im * m[2].re)};
        double norm2 = 0.0, xnorm2 = 0.0;
        for (int k = 0; k < 4; ++k) {
            norm2 += m[k].re * m[k].re + m[k].im * m[k].im;
            xnorm2 += x->m[k].re * x->m[k].re + x->m[k].im * x->m[k].im;
        }
        if (std::hypot(det.re, det.im) < 1e-6 * norm2) return;
        const double scale = std::sqrt(norm2) * std::sqrt(xnorm2);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const Complex ax =
                    plain_add(plain_mul(m[2 * i], x->m[j]), plain_mul(m[2 * i + 1], x->m[2 + j]));
                const double want = (i == j) ? 1.0 : 0.0;
                FUZZ_REQUIRE(std::fabs(ax.re - want) <= 1e-13 * scale);
                FUZZ_REQUIRE(std::fabs(ax.im) <= 1e-13 * scale);
            }
        return;
    }
    // A NaN element spreads into both parts of the determinant and of
    // every quotient: the inverse is NaN throughout, never the zero matrix.
    // (Parts large enough for a product to overflow would bring in the
    // recovery rules instead.)
    for (int k = 0; k < 4; ++k)
        for (double part : {m[k].re, m[k].im})
            if (!std::isnan(part) && std::fabs(part) > 1e150) return;
    for (int k = 0; k < 4; ++k) FUZZ_REQUIRE(std::isnan(x->m[k].re) && std::isnan(x->m[k].im));
}

void check_layer(FuzzInput &in) {
    const double theta = in.value();
    const double phi = in.value();
    const Complex eps_o = in.complex();
    const Complex eps_e = in.complex();
    const double thickness = in.value();
    const double xi = in.value();
    const double k0 = in.value();
    std::unique_ptr<Mat2> P(new_output()), Q(new_output());
    _lien_2x2_layer(P.get(), Q.get(), theta, phi, eps_o, eps_e, thickness, xi, k0);
    FUZZ_REQUIRE(none_sentinel(P->m, 4) && none_sentinel(Q->m, 4));

    auto plus_zero = [](double d) { return d == 0.0 && !std::signbit(d); };
    // The waves do not couple inside the layer.
    for (int k : {1, 2}) FUZZ_REQUIRE(plus_zero(P->m[k].re) && plus_zero(P->m[k].im));

    auto exactly = [](Complex z, double re) {
        return same_bits(z.re, re) && z.im == 0.0 && !std::signbit(z.im);
    };
    auto plus_zero_c = [&](Complex z) { return plus_zero(z.re) && plus_zero(z.im); };
    const double sin_theta = std::sin(theta);
    const double sin_phi = std::sin(phi);
    if (std::fabs(sin_theta) < 1e-06) {
        FUZZ_REQUIRE(plus_zero_c(Q->m[0]) && exactly(Q->m[1], 1.0) && exactly(Q->m[2], 1.0) &&
                     plus_zero_c(Q->m[3]));
    } else if (std::fabs(sin_phi) < 1e-06) {
        const bool isotropic = eps_e.re - eps_o.re == 0.0 && eps_e.im - eps_o.im == 0.0;
        if (isotropic) {
            FUZZ_REQUIRE(plus_zero_c(Q->m[0]) && exactly(Q->m[1], -1.0) && exactly(Q->m[2], 1.0) &&
                         plus_zero_c(Q->m[3]));
        } else {
            const double a = sin_theta * std::cos(phi);
            FUZZ_REQUIRE(same_bits(Q->m[3].re, eps_o.re * a) &&
                         same_bits(Q->m[3].im, eps_o.im * a));
        }
    } else {
        FUZZ_REQUIRE(exactly(Q->m[0], 1.0) && exactly(Q->m[3], 1.0));
    }

    // Ordinary wave: q_o = sqrt((Re eps_o - xi^2) + i Im eps_o), principal
    // root (turned round where Im eps_o = -0 puts it on the growing side),
    // so Im q_o >= 0 and |P11| = exp(-k0 d Im q_o).
    // As long as the phase k0 d |q_o| stays finite P11 is a number, and it
    // lies in the closed unit disc.
    const double xi2 = xi * xi;
    const double w_re = eps_o.re - xi2;
    const bool q_o_finite = std::isfinite(w_re) && std::isfinite(eps_o.im);
    const double optical = k0 * thickness;
    const double q_o_modulus = std::sqrt(std::hypot(w_re, eps_o.im));
    if (q_o_finite && std::isfinite(optical * q_o_modulus * 2.0) && optical >= 0.0 &&
        !(eps_o.im < 0.0)) {
        const Complex p = P->m[0];
        FUZZ_REQUIRE(!std::isnan(p.re) && !std::isnan(p.im));
        FUZZ_REQUIRE(std::hypot(p.re, p.im) <= 1.0 + 1e-15);
    }
    if (q_o_finite && thickness == 0.0 && std::isfinite(k0)) {
        FUZZ_REQUIRE(same_bits(P->m[0].re, 1.0) && P->m[0].im == 0.0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    switch (in.byte() % 3) {
        case 0:
            check_product(in);
            break;
        case 1:
            check_inverse(in);
            break;
        default:
            check_layer(in);
            break;
    }
    return 0;
}
