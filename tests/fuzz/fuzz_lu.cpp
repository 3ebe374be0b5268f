// Fuzz target: the LU kernels ludcmp_, lubksb_ and invmat_.
//
// Byte 0 chooses the case:
//   0  ludcmp_ on an n x n matrix with leading dimension lda (both decoded,
//      lda < n and n < 1 included), then lubksb_ on a right-hand side;
//   1  lubksb_ with an arbitrary pivot record (entries outside 1..n too);
//   2  invmat_ on a 4x4 matrix, with the flag 0 or 1 on entry.
// The matrix array holds exactly lda x n elements; rows n+1..lda of every
// column are padding that no routine may touch. Properties:
//  - the flag only ever changes to 1; with lda < n or n > 4096 the call is
//    refused: flag 1, matrix and pivot record untouched;
//  - a row whose entries all have modulus below 1e-20 (a NaN modulus never
//    counts as large) is reported, and only such a row: flag 1 and the
//    matrix and pivot record untouched;
//  - otherwise perm(j) lies in j..n and, for finite moderate input with no
//    pivot replaced by 1e-20, L U equals the row-permuted matrix within the
//    backward error bound of Gaussian elimination;
//  - lubksb_ never writes a or perm; with lda < n or a pivot entry outside
//    1..n it leaves b untouched; after a clean factorisation the solution
//    has a small backward error whenever the forward pass starts at row 1;
//  - invmat_: work is the identity, and ainv too whenever the flag is set
//    afterwards; otherwise a holds the bits ludcmp_ gives on the same
//    matrix and ainv the bits of lubksb_ on the identity's columns, and
//    A ainv ~ I for well-conditioned moderate input.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

using namespace calvera_fuzz;

namespace {

constexpr double kEps = 2.220446049250313e-16;

double modulus(Complex z) { return std::hypot(z.re, z.im); }

size_t at(int32_t i, int32_t j, int32_t lda) {  // (i, j) from 1
    return static_cast<size_t>(j - 1) * static_cast<size_t>(lda) + static_cast<size_t>(i - 1);
}

// True when row i of the n x n block has no entry of modulus >= 1e-20
// (the row-scaling pass's zero-row test; NaN compares false).
bool has_zero_row(const Complex *a, int32_t n, int32_t lda) {
    for (int32_t i = 1; i <= n; ++i) {
        double biggest = 0.0;
        for (int32_t j = 1; j <= n; ++j) {
            const double m = modulus(a[at(i, j, lda)]);
            if (m > biggest) biggest = m;
        }
        if (biggest < 1e-20) return true;
    }
    return false;
}

// Every part zero or of magnitude in [1e-150, 1e100]: then no product of
// two such values overflows or falls into the subnormal range, where the
// relative rounding bounds below no longer hold.
bool moderate(const Complex *a, size_t count) {
    for (size_t k = 0; k < count; ++k)
        for (double part : {a[k].re, a[k].im}) {
            const double m = std::fabs(part);
            if (!(m == 0.0 || (m >= 1e-150 && m <= 1e100))) return false;
        }
    return true;
}

// Applies the recorded row exchanges (j = 1..n in order) to a copy of the
// input block and compares it with L U, element by element, against
// c n eps (|L| |U|)_ij.
void check_factors(const std::vector<Complex> &input, const Complex *lu, int32_t n, int32_t lda,
                   const int32_t *perm) {
    std::vector<Complex> pa(input);
    for (int32_t j = 1; j <= n; ++j) {
        const int32_t p = perm[j - 1];
        if (p != j)
            for (int32_t k = 1; k <= n; ++k) std::swap(pa[at(p, k, lda)], pa[at(j, k, lda)]);
    }
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) {
            double re = 0.0, im = 0.0, bound = 0.0;
            const int32_t kmax = i < j ? i : j;
            for (int32_t k = 1; k <= kmax; ++k) {
                const Complex l = (k == i) ? Complex{1.0, 0.0} : lu[at(i, k, lda)];
                const Complex u = lu[at(k, j, lda)];
                const Complex p = plain_mul(l, u);
                re += p.re;
                im += p.im;
                bound += modulus(l) * modulus(u);
            }
            const Complex want = pa[at(i, j, lda)];
            const double tol = 16.0 * (n + 2) * kEps * bound + 1e-290;
            note("n = %d, (%d, %d): LU = (%.17g, %.17g), PA = (%.17g, %.17g), tol %.3g", n, i, j,
                 re, im, want.re, want.im, tol);
            FUZZ_REQUIRE(std::fabs(re - want.re) <= tol && std::fabs(im - want.im) <= tol);
        }
}

void case_factor(FuzzInput &in) {
    const int32_t n = in.count(-1, 9, 4097);
    const int32_t base = n > 0 ? n : 0;
    int32_t lda = base + static_cast<int32_t>(in.byte() % 6) - 2;  // n-2 .. n+3
    if (in.byte() == 0xFF) lda = -static_cast<int32_t>(in.byte());
    const int32_t ierr_in = (in.byte() & 1);
    // Only lda x n elements exist; for an order beyond the row-scale store
    // (4097) or a short leading dimension the refusal must come without
    // touching them; orders above 64 are only tried with lda = 1, which
    // keeps that array small.
    if (n > 64) lda = 1;
    const int64_t elements = (n > 0 && lda > 0) ? static_cast<int64_t>(lda) * n : 0;
    Exact<Complex> a(elements);
    for (size_t k = 0; k < a.size(); ++k) a[k] = (n <= 64) ? in.complex() : Complex{1.0, 0.0};
    Exact<int32_t> perm(n);
    fill_sentinel(perm.data(), perm.size());
    const std::vector<Complex> input(a.data(), a.data() + a.size());
    int32_t ierr = ierr_in;

    ludcmp_(a.data(), &n, &lda, perm.data(), &ierr);

    FUZZ_REQUIRE(ierr == ierr_in || ierr == 1);
    const bool a_untouched = identical(a.data(), input.data(), a.bytes());
    bool perm_untouched = true;
    for (size_t k = 0; k < perm.size(); ++k)
        perm_untouched = perm_untouched && perm[k] == kIntSentinel;
    if (n < 1) {
        FUZZ_REQUIRE(ierr == ierr_in && a_untouched);
        return;
    }
    if (lda < n || n > 4096) {
        FUZZ_REQUIRE(ierr == 1 && a_untouched && perm_untouched);
        return;
    }
    const bool zero_row = has_zero_row(input.data(), n, lda);
    if (zero_row) {
        FUZZ_REQUIRE(ierr == 1 && a_untouched && perm_untouched);
        return;
    }
    FUZZ_REQUIRE(ierr == ierr_in);
    // Padding rows below the n x n block keep their bits.
    for (int32_t j = 1; j <= n; ++j)
        for (int32_t i = n + 1; i <= lda; ++i)
            FUZZ_REQUIRE(identical(&a[at(i, j, lda)], &input[at(i, j, lda)], sizeof(Complex)));
    bool replaced_pivot = false;
    for (int32_t j = 1; j <= n; ++j) {
        FUZZ_REQUIRE(perm[j - 1] >= j && perm[j - 1] <= n);
        const Complex d = a[at(j, j, lda)];
        if (d.re == 1e-20 && d.im == 0.0) replaced_pivot = true;
        // No pivot of modulus below 1e-20 survives (NaN aside).
        FUZZ_REQUIRE(std::isnan(modulus(d)) || modulus(d) >= 1e-20);
    }
    const bool clean =
        moderate(input.data(), input.size()) && moderate(a.data(), a.size()) && !replaced_pivot;
    if (clean) check_factors(input, a.data(), n, lda, perm.data());

    // One right-hand side through the factors.
    Exact<Complex> b(n);
    for (int32_t k = 0; k < n; ++k) b[k] = in.complex();
    const std::vector<Complex> b0(b.data(), b.data() + n);
    const std::vector<Complex> lu(a.data(), a.data() + a.size());
    const std::vector<int32_t> perm0(perm.data(), perm.data() + n);
    lubksb_(a.data(), &n, &lda, perm.data(), b.data());
    FUZZ_REQUIRE(identical(a.data(), lu.data(), a.bytes()));
    FUZZ_REQUIRE(identical(perm.data(), perm0.data(), perm.bytes()));
    // The forward pass starts at row 1 when the first permuted value is not
    // below 1e-12; then x solves (L U) x = P b with a small backward error.
    if (!clean || !moderate(b0.data(), b0.size()) || !moderate(b.data(), b.size())) return;
    if (!(modulus(b0[perm[0] - 1]) >= 1e-12)) return;
    std::vector<Complex> pb(b0);
    for (int32_t i = 1; i <= n; ++i) std::swap(pb[i - 1], pb[perm[i - 1] - 1]);
    // |L U x - P b| against c n eps |L| |U| |x|.
    std::vector<Complex> ux(n);
    std::vector<double> ux_bound(n);
    for (int32_t i = 1; i <= n; ++i) {
        double re = 0.0, im = 0.0, bound = 0.0;
        for (int32_t j = i; j <= n; ++j) {
            const Complex p = plain_mul(lu[at(i, j, lda)], b[j - 1]);
            re += p.re;
            im += p.im;
            bound += modulus(lu[at(i, j, lda)]) * modulus(b[j - 1]);
        }
        ux[i - 1] = Complex{re, im};
        ux_bound[i - 1] = bound;
    }
    for (int32_t i = 1; i <= n; ++i) {
        double re = 0.0, im = 0.0, bound = 0.0;
        for (int32_t k = 1; k <= i; ++k) {
            const Complex l = (k == i) ? Complex{1.0, 0.0} : lu[at(i, k, lda)];
            const Complex p = plain_mul(l, ux[k - 1]);
            re += p.re;
            im += p.im;
            bound += modulus(l) * ux_bound[k - 1];
        }
        const double tol = 32.0 * (n + 2) * kEps * (bound + modulus(pb[i - 1])) + 1e-290;
        FUZZ_REQUIRE(std::fabs(re - pb[i - 1].re) <= tol && std::fabs(im - pb[i - 1].im) <= tol);
    }
}

void case_substitute(FuzzInput &in) {
    const int32_t n = in.count(-1, 6, 64);
    const int32_t lda = (n > 0 ? n : 0) + static_cast<int32_t>(in.byte() % 4) - 1;
    const int64_t elements = (n > 0 && lda > 0) ? static_cast<int64_t>(lda) * n : 0;
    Exact<Complex> a(elements);
    for (size_t k = 0; k < a.size(); ++k) a[k] = in.complex();
    Exact<int32_t> perm(n);
    for (size_t k = 0; k < perm.size(); ++k)
        perm[k] = static_cast<int32_t>(in.byte() % (n + 3)) - 1;  // -1 .. n+1 (n >= 1 here)
    Exact<Complex> b(n);
    for (size_t k = 0; k < b.size(); ++k) b[k] = in.complex();
    const Snapshot<Complex> a0(a.data(), a.size()), b0(b.data(), b.size());
    const Snapshot<int32_t> p0(perm.data(), perm.size());

    lubksb_(a.data(), &n, &lda, perm.data(), b.data());

    FUZZ_REQUIRE(a0.unchanged() && p0.unchanged());
    bool valid = n >= 1 && lda >= n;
    for (size_t k = 0; k < perm.size(); ++k) valid = valid && perm[k] >= 1 && perm[k] <= n;
    if (!valid) FUZZ_REQUIRE(b0.unchanged());
}

void case_invert(FuzzInput &in) {
    std::unique_ptr<Mat4> a(new Mat4), work(new Mat4), ainv(new Mat4);
    for (auto &z : a->m) z = in.complex();
    fill_sentinel(work->m, 16);
    fill_sentinel(ainv->m, 16);
    const int32_t ierr_in = in.byte() & 1;
    int32_t ierr = ierr_in;
    const Mat4 input = *a;

    invmat_(a.get(), work.get(), ainv.get(), &ierr);

    FUZZ_REQUIRE(ierr == 0 || ierr == 1);
    FUZZ_REQUIRE(ierr_in == 0 || ierr == 1);
    auto is_identity = [](const Mat4 &m) {
        for (int k = 0; k < 16; ++k) {
            const Complex e = (k % 5 == 0) ? Complex{1.0, 0.0} : Complex{0.0, 0.0};
            if (!identical(&m.m[k], &e, sizeof e)) return false;
        }
        return true;
    };
    FUZZ_REQUIRE(is_identity(*work));
    const bool zero_row = has_zero_row(input.m, 4, 4);
    FUZZ_REQUIRE(ierr == (ierr_in | (zero_row ? 1 : 0)));

    // The same factorisation through the exported kernel.
    Mat4 lu = input;
    int32_t n = 4, flag = 0, p[4];
    ludcmp_(lu.m, &n, &n, p, &flag);
    if (zero_row) {
        FUZZ_REQUIRE(identical(a.get(), &input, sizeof input));
    } else {
        FUZZ_REQUIRE(identical(a.get(), &lu, sizeof lu));
    }
    if (ierr != 0) {
        FUZZ_REQUIRE(is_identity(*ainv));
        return;
    }
    for (int c = 0; c < 4; ++c) {
        Complex col[4];
        for (int i = 0; i < 4; ++i) col[i] = Complex{i == c ? 1.0 : 0.0, 0.0};
        lubksb_(lu.m, &n, &n, p, col);
        for (int i = 0; i < 4; ++i)
            FUZZ_REQUIRE(identical(&ainv->m[4 * c + i], &col[i], sizeof(Complex)));
    }
    // Residual of the inverse for moderate matrices without a replaced pivot.
    bool replaced = false;
    for (int j = 0; j < 4; ++j)
        replaced = replaced || (lu.m[5 * j].re == 1e-20 && lu.m[5 * j].im == 0.0);
    if (replaced || !moderate(input.m, 16) || !moderate(lu.m, 16) || !moderate(ainv->m, 16)) return;
    double norm_a = 0.0, norm_inv = 0.0;
    for (int k = 0; k < 16; ++k) {
        norm_a += modulus(input.m[k]);
        norm_inv += modulus(ainv->m[k]);
    }
    const double tol = 1e-13 * norm_a * norm_inv;
    if (!(tol < 1.0)) return;  // too ill-conditioned for a statement
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double re = 0.0, im = 0.0;
            for (int k = 0; k < 4; ++k) {
                const Complex t = plain_mul(input.m[4 * k + i], ainv->m[4 * j + k]);
                re += t.re;
                im += t.im;
            }
            FUZZ_REQUIRE(std::fabs(re - (i == j ? 1.0 : 0.0)) <= tol && std::fabs(im) <= tol);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    switch (in.byte() % 3) {
        case 0:
            case_factor(in);
            break;
        case 1:
            case_substitute(in);
            break;
        default:
            case_invert(in);
            break;
    }
    return 0;
}
