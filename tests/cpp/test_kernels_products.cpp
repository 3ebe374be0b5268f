// Complex matrix products: the fixed-inner-dimension product with its
// copy-back (bit for bit where the arithmetic fixes it) and the BLAS product
// against a plain reference, whatever the output array held before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <limits>
#include <random>
#include <vector>

#include "calvera.h"
#include "common/complex_plain.h"
#include "test_support.h"

namespace {

using calvera_test::C;
using calvera_test::same_bits;
using calvera_test::StdoutCapture;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const Complex kI = C(0, 1);

using Array = std::vector<Complex>;

// Column-major n x n from rows.
Array from_rows(std::initializer_list<std::initializer_list<Complex>> rows) {
    const size_t n = rows.size();
    Array m(n * n);
    size_t i = 0;
    for (const auto &row : rows) {
        size_t j = 0;
        for (const Complex &z : row) m[j++ * n + i] = z;
        ++i;
    }
    return m;
}

Array identity(size_t n) {
    Array m(n * n, C(0));
    for (size_t k = 0; k < n; ++k) m[k * n + k] = C(1);
    return m;
}

Array random_array(size_t count, std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    Array m(count);
    for (Complex &z : m) z = C(u(rng), u(rng));
    return m;
}

bool same_bits(const Array &x, const Array &y) {
    if (x.size() != y.size()) return false;
    for (size_t k = 0; k < x.size(); ++k)
        if (!same_bits(x[k], y[k])) return false;
    return true;
}

// ---------------------------------------------------------------------------
// cmatx1_

struct FourCase {
    const char *what;
    Array a, b, expected;
};

TEST(Cmatx1, FourByFourProductsInBothAAndC) {
    std::mt19937_64 rng(4);
    const Array r = random_array(16, rng);
    const FourCase cases[] = {
        {"b the identity leaves a", r, identity(4), r},
        {"a the identity gives b", identity(4), r, r},
        {"worked example",
         from_rows({{C(1), kI, C(0), C(0)},
                    {C(0), C(1), C(0), C(0)},
                    {C(0), C(0), C(2), C(0)},
                    {C(0), C(0), C(0), C(1)}}),
         from_rows({{C(1), C(0), C(0), C(0)},
                    {C(1), C(1), C(0), C(0)},
                    {C(0), C(0), C(1), C(0)},
                    {C(0), C(0), C(0), kI}}),
         from_rows({{C(1, 1), kI, C(0), C(0)},
                    {C(1), C(1), C(0), C(0)},
                    {C(0), C(0), C(2), C(0)},
                    {C(0), C(0), C(0), kI}})},
    };
    const int32_t n = 4;
    for (const FourCase &c : cases) {
        Array a = c.a, out(16, C(kNaN, kNaN));
        cmatx1_(a.data(), c.b.data(), out.data(), &n);
        // Products by exact 0 and 1 can only flip the sign of a zero part.
        for (size_t k = 0; k < 16; ++k) {
            EXPECT_EQ(out[k].re, c.expected[k].re) << c.what << " c[" << k << "]";
            EXPECT_EQ(out[k].im, c.expected[k].im) << c.what << " c[" << k << "]";
        }
        EXPECT_TRUE(same_bits(a, out)) << c.what;
    }
}

TEST(Cmatx1, SumsFromTheFirstProductLeftToRight) {
    // Row 1 of a is (1e16, 1, -1e16, 1) and column 1 of b all ones: left to
    // right 1e16 + 1 rounds back to 1e16 and the sum is 1; the reverse order
    // gives 0.
    const double p[4] = {1e16, 1.0, -1e16, 1.0};
    const double left_to_right = ((p[0] + p[1]) + p[2]) + p[3];
    ASSERT_NE(left_to_right, ((p[3] + p[2]) + p[1]) + p[0]);
    const int32_t n = 4;
    Array a(16, C(0)), b(16, C(0)), c(16, C(kNaN));
    for (int k = 0; k < 4; ++k) a[4 * k] = C(p[k]), b[k] = C(1);
    cmatx1_(a.data(), b.data(), c.data(), &n);
    EXPECT_TRUE(same_bits(c[0].re, left_to_right));

    // Row 1 of a all (-0, +0): each product is (-0, +0) and so is their sum;
    // a sum started from +0 would give (+0, +0).
    Array a2(16, C(0)), c2(16, C(kNaN));
    for (int k = 0; k < 4; ++k) a2[4 * k] = C(-0.0, 0.0);
    cmatx1_(a2.data(), b.data(), c2.data(), &n);
    EXPECT_TRUE(same_bits(c2[0], C(-0.0, 0.0)));
}

TEST(Cmatx1, OrdersBelowFourTouchNothing) {
    std::mt19937_64 rng(9);
    for (int32_t n : {-5, -1, 0, 1, 2, 3}) {
        Array a = random_array(16, rng), b = random_array(16, rng), c = random_array(16, rng);
        const Array a0 = a, b0 = b, c0 = c;
        cmatx1_(a.data(), b.data(), c.data(), &n);
        EXPECT_TRUE(same_bits(a, a0)) << n;
        EXPECT_TRUE(same_bits(b, b0)) << n;
        EXPECT_TRUE(same_bits(c, c0)) << n;
    }
    for (int32_t n : {-1, 0}) cmatx1_(nullptr, nullptr, nullptr, &n);
}

TEST(Cmatx1, MoreRowsComputeFourColumnsAndCopyBackAll) {
    const int32_t n = 6;
    std::mt19937_64 rng(12);
    Array a = random_array(36, rng), b = random_array(36, rng), c = random_array(36, rng);
    const Array a0 = a, c0 = c;
    cmatx1_(a.data(), b.data(), c.data(), &n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 4; ++j) {
            Complex s = calvera::plain::mul(a0[i], b[j * n]);
            for (int k = 1; k < 4; ++k)
                s = calvera::plain::add(s, calvera::plain::mul(a0[k * n + i], b[j * n + k]));
            EXPECT_TRUE(same_bits(c[j * n + i], s)) << i << "," << j;
        }
    for (int k = 4 * n; k < n * n; ++k) EXPECT_TRUE(same_bits(c[k], c0[k])) << k;
    EXPECT_TRUE(same_bits(a, c));
}

// ---------------------------------------------------------------------------
// cmatxl_

Array naive_product(const Array &a, const Array &b, int n) {
    Array c(static_cast<size_t>(n) * n, C(0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            long double re = 0, im = 0;
            for (int k = 0; k < n; ++k) {
                const Complex x = a[k * n + i], y = b[j * n + k];
                re += static_cast<long double>(x.re) * y.re - static_cast<long double>(x.im) * y.im;
                im += static_cast<long double>(x.re) * y.im + static_cast<long double>(x.im) * y.re;
            }
            c[j * n + i] = C(static_cast<double>(re), static_cast<double>(im));
        }
    return c;
}

TEST(Cmatxl, MatchesAPlainProductWhateverCHeld) {
    std::mt19937_64 rng(77);
    for (int32_t n = 1; n <= 16; ++n) {
        const size_t count = static_cast<size_t>(n) * n;
        const Array a = random_array(count, rng), b = random_array(count, rng);
        const Array a0 = a, b0 = b;
        Array c(count, C(kNaN, kNaN));
        cmatxl_(a.data(), b.data(), c.data(), &n);
        const Array ref = naive_product(a, b, n);
        // Entries of a and b below 2*sqrt(2) in modulus: each sum of n
        // products has a rounding error below about 2n * 8 * eps.
        const double tol = 16.0 * n * std::numeric_limits<double>::epsilon() * 8.0;
        for (size_t k = 0; k < count; ++k) {
            EXPECT_NEAR(c[k].re, ref[k].re, tol) << "n=" << n << " k=" << k;
            EXPECT_NEAR(c[k].im, ref[k].im, tol) << "n=" << n << " k=" << k;
        }
        EXPECT_TRUE(same_bits(a, a0));
        EXPECT_TRUE(same_bits(b, b0));
    }
}

TEST(Cmatxl, OrderOneIsTheComplexProduct) {
    const Complex a = C(1.5, -2.25), b = C(-0.75, 3.5);
    Complex c = C(kNaN, kNaN);
    const int32_t n = 1;
    cmatxl_(&a, &b, &c, &n);
    const Complex expected = calvera::plain::mul(a, b);  // every part exact in binary
    EXPECT_EQ(c.re, expected.re);
    EXPECT_EQ(c.im, expected.im);
}

TEST(Cmatxl, AgreesWithCmatx1OnFourByFour) {
    std::mt19937_64 rng(31);
    const int32_t n = 4;
    for (int trial = 0; trial < 10; ++trial) {
        Array a = random_array(16, rng);
        const Array b = random_array(16, rng);
        Array c1(16, C(kNaN)), c2(16, C(kNaN));
        cmatxl_(a.data(), b.data(), c2.data(), &n);
        cmatx1_(a.data(), b.data(), c1.data(), &n);
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(c1[k].re, c2[k].re, 1e-14) << k;
            EXPECT_NEAR(c1[k].im, c2[k].im, 1e-14) << k;
        }
    }
}

// Every byte written to file descriptor 2 while f runs.
template <class F>
std::string stderr_of(F f) {
    calvera_test::StderrCapture capture;
    capture.start();
    f();
    return capture.stop();
}

TEST(Cmatxl, NonPositiveOrderIsAnEmptyProduct) {
    // The BLAS would see an illegal leading dimension or order and complain
    // through XERBLA (a reference XERBLA stops the process): not called.
    Complex a = C(1), b = C(2), c = C(3);
    StdoutCapture out;
    out.start();
    const std::string complaints = stderr_of([&] {
        for (int32_t n : {0, -1, -100}) {
            cmatxl_(&a, &b, &c, &n);
            cmatxl_(nullptr, nullptr, nullptr, &n);
        }
    });
    EXPECT_EQ(out.stop(), "");
    EXPECT_EQ(complaints, "");
    EXPECT_TRUE(same_bits(c, C(3)));
}

}  // namespace
