// Gauss-Legendre and Gauss-Hermite rules (see gauss_quadrature.h).
//
// Legendre: the zeros of P_n by Newton's method from the estimates
// cos(pi (i + 3/4) / (n + 1/2)), which lie closer to their own zero than
// to any other. Hermite: the zeros of He_n bracketed by a scan of (0,
// sqrt(4 n + 2)) (every zero lies below that bound) on a step far below
// the smallest spacing of the zeros, then bisected to full precision. Both
// polynomial families are even or odd, so the positive zeros are found and
// mirrored, and an odd rule has its middle node at exactly 0.
#include "kernels/gauss_quadrature.h"

#include <cmath>

#include "common/numbers.h"

namespace calvera {
namespace kernels {

namespace {

// P_n(x) and P_{n-1}(x) by the three-term recurrence.
void legendre_pair(int n, double x, double &pn, double &pn1) {
    double previous = 1.0, current = x;
    if (n == 0) {
        pn = 1.0;
        pn1 = 0.0;
        return;
    }
    for (int k = 1; k < n; ++k) {
        const double next = ((2 * k + 1) * x * current - k * previous) / (k + 1);
        previous = current;
        current = next;
    }
    pn = current;
    pn1 = previous;
}

// Christoffel number of the uniform density at x: 1 / sum (2k + 1) P_k^2.
double legendre_weight(int n, double x) {
    double previous = 1.0, current = x, sum = 1.0;
    for (int k = 1; k < n; ++k) {
        sum += (2 * k + 1) * current * current;
        const double next = ((2 * k + 1) * x * current - k * previous) / (k + 1);
        previous = current;
        current = next;
    }
    return 1.0 / sum;
}

// The orthonormal He_n(x) / sqrt(n!) of the standard normal density, and
// optionally the Christoffel sum of the first n of them.
double hermite_orthonormal(int n, double x, double *christoffel_sum = nullptr) {
    double previous = 0.0, current = 1.0, sum = 0.0;
    for (int k = 0; k < n; ++k) {
        sum += current * current;
        const double next = (x * current - std::sqrt(static_cast<double>(k)) * previous) /
                            std::sqrt(static_cast<double>(k + 1));
        previous = current;
        current = next;
    }
    if (christoffel_sum) *christoffel_sum = sum;
    return current;
}

// Mirrors the nodes of the positive half (written at x[n - 1 - i], i <
// n / 2) onto the negative half, with the middle node of an odd rule at 0.
void mirror(int n, double *x, double *w, double middle_weight) {
    for (int i = 0; i < n / 2; ++i) {
        x[i] = -x[n - 1 - i];
        w[i] = w[n - 1 - i];
    }
    if (n % 2 == 1) {
        x[n / 2] = 0.0;
        w[n / 2] = middle_weight;
    }
}

}  // namespace

void gauss_legendre(int n, double *x, double *w) {
    for (int i = 0; i < n / 2; ++i) {
        double root = std::cos(kPi * (i + 0.75) / (n + 0.5));
        for (int iteration = 0; iteration < 100; ++iteration) {
            double pn, pn1;
            legendre_pair(n, root, pn, pn1);
            const double derivative = n * (root * pn - pn1) / (root * root - 1.0);
            const double step = pn / derivative;
            root -= step;
            if (std::fabs(step) <= 1e-16 * std::fabs(root)) break;
        }
        x[n - 1 - i] = root;
        w[n - 1 - i] = legendre_weight(n, root);
    }
    mirror(n, x, w, legendre_weight(n, 0.0));
}

void gauss_hermite(int n, double *x, double *w) {
    const double top = std::sqrt(4.0 * n + 2.0);
    const int steps = 20 * n + 20;
    // The scan starts just above 0 so that the zero at 0 of an odd rule is
    // not counted among the positive ones.
    double lo = top / steps;
    double f_lo = hermite_orthonormal(n, lo);
    int found = 0;
    for (int s = 2; s <= steps && found < n / 2; ++s) {
        const double hi = top * s / steps;
        const double f_hi = hermite_orthonormal(n, hi);
        if ((f_lo < 0.0) != (f_hi < 0.0)) {
            double a = lo, b = hi, fa = f_lo;
            for (int iteration = 0; iteration < 200; ++iteration) {
                const double mid = 0.5 * (a + b);
                if (mid <= a || mid >= b) break;
                const double fm = hermite_orthonormal(n, mid);
                if ((fm < 0.0) == (fa < 0.0)) {
                    a = mid;
                    fa = fm;
                } else {
                    b = mid;
                }
            }
            const double root = 0.5 * (a + b);
            double sum;
            hermite_orthonormal(n, root, &sum);
            x[n / 2 + (n % 2) + found] = root;
            w[n / 2 + (n % 2) + found] = 1.0 / sum;
            ++found;
        }
        lo = hi;
        f_lo = f_hi;
    }
    double middle_sum = 1.0;
    if (n % 2 == 1) hermite_orthonormal(n, 0.0, &middle_sum);
    mirror(n, x, w, 1.0 / middle_sum);
}

}  // namespace kernels
}  // namespace calvera
