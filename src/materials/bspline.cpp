// A B-spline absorption with its Kramers-Kronig dispersion, the model of
// B. Johs and J. S. Hale (Phys. Status Solidi A 205, 715 (2008)) for
// ellipsometric fits: Im eps is a non-negative combination of B-splines of
// degree d over a knot vector t_0 < t_1 < ... < t_K in photon energy,
//
//   eps2(E) = s(E) = sum_j c_j B_j(E)          (zero outside (t_0, t_K)),
//
// the B-splines B_j of de Boor's recursion (C. de Boor, A Practical Guide
// to Splines, Springer (1978)), and Re eps its transform
//
//   eps1(E) = eps_inf + (2/pi) P int_0^inf x s(x) / (x^2 - E^2) dx
//           = eps_inf + (1/pi) [F(E) + F(-E)],  F(y) = P int s(x) / (x - y) dx.
//
// s is a polynomial p_i on each knot interval, so F has a closed form. On
// interval i, of width w, with u = (x - t_i) / w in [0, 1] and
// z = (y - t_i) / w, p_i(x) = P(u) = sum_l a_l u^l and
//
//   int_{t_i}^{t_(i+1)} p_i(x) / (x - y) dx = int_0^1 P(u) / (u - z) du
//     = int_0^1 Q(u) du + p_i(y) [ln|t_(i+1) - y| - ln|t_i - y|],
//
// Q = (P(u) - P(z)) / (u - z), a polynomial by synthetic division. The
// intervals are described from their left knot and their width, never from
// a rounded midpoint, so that neighbouring intervals meet exactly at their
// common knot (a midpoint off by one rounding shifts the interval by 1e-16,
// which next to a narrow line costs 1e-13 of eps1). Three numerical
// precautions make the sum exact to rounding:
//  - At a knot t_k the logarithms of the two intervals that meet there
//    combine into (p_(k-1)(y) - p_k(y)) ln|t_k - y|, and since the spline is
//    d - 1 times continuously differentiable at every knot (simple knots,
//    zero beyond the ends), p_(k-1)(y) - p_k(y) = -(L_k - L_(k-1))
//    (y - t_k)^d with L_i the leading coefficient of p_i in x. That form
//    vanishes at the knot (0 ln 0 = 0): eps1 is finite and smooth there.
//  - An interval far from the pole (more than half its width away) is
//    summed as the series -sum_n mu_n / zc^(n+1) in the centred variable
//    v = 2u - 1, zc = 2z - 1, of its moments mu_n = int_{-1}^{1} P v^n dv
//    (exact), whose terms fall by 1/|zc| < 1/2 at least: no logarithm of a
//    ratio close to 1 and no cancellation of large polynomial values.
//  - Beyond twice the last knot the two poles are combined into the
//    series in 1/E^2 of the odd moments of s:
//      eps1 - eps_inf = -(2/pi) sum_n M_(2n+1) / E^(2n+2),
//    M_q = int x^q s(x) dx, all terms of one sign (s >= 0), the moments
//    exact (a recursion of non-negative terms over each interval). The
//    first term is the sum rule of the tail, -(2/pi) M_1 / E^2.
// eps1 is computed at |E|, so it is even in E to the last bit, and finite
// at E = 0.
#include <cmath>

#include "common/numbers.h"
#include "materials/materials.h"

namespace calvera {
namespace materials {

namespace {

constexpr int kMaxDegree = 5;
// Odd moments of the tail series: (1/4)^28 = 2^-56, below rounding.
constexpr int kMaxMoment = 57;

// int_{-1}^{1} v^q dv = 2 / (q + 1) for q even (0 for q odd), q < kPowers.
constexpr int kPowers = 2 * kMaxDegree + 220;
struct PowerIntegrals {
    double value[kPowers];
    constexpr PowerIntegrals() : value() {
        for (int q = 0; q < kPowers; ++q) value[q] = q % 2 == 0 ? 2.0 / (q + 1) : 0.0;
    }
};
constexpr PowerIntegrals kPowerIntegrals;
double power_integral(int q) { return kPowerIntegrals.value[q]; }

struct Spline {
    double eps_inf;
    int degree;
    int intervals;  // K: the knots are t_0 .. t_K
    const double *knots;
    double first, last;  // the ends, for uniform knots (knots == nullptr)
    const double *coef;  // K - degree coefficients

    double knot(int k) const {
        if (knots) return knots[k];
        if (k == intervals) return last;
        return first + (last - first) * k / intervals;
    }

    // The polynomial of interval i in u = (x - t_i) / w, w = t_(i+1) - t_i,
    // u in [0, 1]: a[0 .. degree]. The interval's ends are the knots
    // themselves (no rounded midpoint), so neighbouring intervals meet
    // exactly where their integrals and logarithms say.
    void local(int i, double a[kMaxDegree + 1], double *w) const {
        const double lo = knot(i);
        *w = knot(i + 1) - lo;
        // The Cox-de Boor triangle with polynomial entries: b[r] holds
        // B_(i-k+r, k) on the interval (zero for B-splines that the knot
        // vector does not hold).
        double b[kMaxDegree + 1][kMaxDegree + 1];
        b[0][0] = 1.0;
        for (int k = 1; k <= degree; ++k) {
            // Row k from row k - 1 (polynomials of degree k - 1), written
            // from the right so that b[r - 1] is still row k - 1's.
            for (int r = k; r >= 0; --r) {
                double next[kMaxDegree + 1];
                for (int l = 0; l <= k; ++l) next[l] = 0.0;
                const int j = i - k + r;
                if (j >= 0 && j + k + 1 <= intervals) {
                    if (r >= 1) {
                        // (x - t_j) / (t_(j+k) - t_j) B_(j, k-1).
                        const double tj = knot(j), span = knot(j + k) - tj;
                        const double c0 = (lo - tj) / span, c1 = *w / span;
                        for (int l = 0; l < k; ++l) {
                            next[l] += c0 * b[r - 1][l];
                            next[l + 1] += c1 * b[r - 1][l];
                        }
                    }
                    if (r <= k - 1) {
                        // (t_(j+k+1) - x) / (t_(j+k+1) - t_(j+1)) B_(j+1, k-1).
                        const double te = knot(j + k + 1), span = te - knot(j + 1);
                        const double c0 = (te - lo) / span, c1 = -*w / span;
                        for (int l = 0; l < k; ++l) {
                            next[l] += c0 * b[r][l];
                            next[l + 1] += c1 * b[r][l];
                        }
                    }
                }
                for (int l = 0; l <= k; ++l) b[r][l] = next[l];
            }
        }
        for (int l = 0; l <= degree; ++l) a[l] = 0.0;
        for (int r = 0; r <= degree; ++r) {
            const int j = i - degree + r;
            if (j < 0 || j + degree + 1 > intervals) continue;
            for (int l = 0; l <= degree; ++l) a[l] += coef[j] * b[r][l];
        }
    }
};

Spline spline_of(const double *p, int32_t n_p) {
    Spline s{};
    s.eps_inf = p[0];
    s.degree = static_cast<int>(p[1]);
    const int n_knots = static_cast<int>(p[2]);
    if (n_knots == 2) {
        s.knots = nullptr;
        s.first = p[3];
        s.last = p[4];
        s.coef = p + 5;
        s.intervals = (n_p - 5) + s.degree;
    } else {
        s.knots = p + 3;
        s.first = p[3];
        s.last = p[3 + n_knots - 1];
        s.coef = p + 3 + n_knots;
        s.intervals = n_knots - 1;
    }
    return s;
}

double horner(const double *a, int degree, double u) {
    double v = a[degree];
    for (int l = degree - 1; l >= 0; --l) v = v * u + a[l];
    return v;
}

double ipow(double x, int n) {
    double v = 1.0;
    for (int k = 0; k < n; ++k) v *= x;
    return v;
}

// One interval's share of F(y) = P int_{t_0}^{t_K} s(x) / (x - y) dx, and
// what it leaves to the logarithms at its two knots.
struct Share {
    bool near;     // integrated in closed form (its knots carry logarithms)
    double value;  // p_i(y), when near
};

Share interval_share(const double *a, int d, double lo, double w, double y, double *sum) {
    const double z = (y - lo) / w;  // the pole in u
    // Near: |2z - 1| <= 2, the pole within half an interval's width of it.
    if (z >= -0.5 && z <= 1.5) {
        // Synthetic division P(u) = P(z) + (u - z) Q(u); int_0^1 u^l du = 1/(l+1).
        double q = a[d], integral = 0.0;
        for (int l = d - 1; l >= 0; --l) {
            integral += q / (l + 1);
            q = a[l] + z * q;
        }
        *sum += integral;
        return Share{true, q};
    }
    // Far: P in v = 2u - 1 in [-1, 1] (Horner on polynomials, u = (1 + v)/2),
    // then -sum_n mu_n zc^-(n+1), zc = 2z - 1, until |zc|^-n is below 2^-56.
    double c[kMaxDegree + 1] = {};
    c[0] = a[d];
    for (int l = d - 1; l >= 0; --l) {
        for (int k = d - l; k >= 1; --k) c[k] = 0.5 * (c[k] + c[k - 1]);
        c[0] = 0.5 * c[0] + a[l];
    }
    const double inv = w / (2.0 * (y - lo) - w);
    double wn = inv, series = 0.0;
    for (int n = 0; n < 200; ++n) {
        double mu = 0.0;
        for (int l = (n % 2); l <= d; l += 2) mu += c[l] * power_integral(l + n);
        series += mu * wn;
        if (std::fabs(wn) < 1.4e-17 * std::fabs(inv)) break;
        wn *= inv;
    }
    *sum -= series;
    return Share{false, 0.0};
}

// The logarithm at knot k (value t) between the shares of intervals k - 1
// (left) and k (right), lead the leading coefficients of their polynomials
// in x.
void knot_log(const Spline &s, int k, double t, const Share &left, double left_lead,
              const Share &right, double right_lead, double y, double *sum) {
    if (!left.near && !right.near) return;
    const double dist = y - t;
    if (dist == 0.0) return;  // (p_(k-1) - p_k)(y) vanishes there
    const int d = s.degree;
    double c;
    if (k == 0)
        c = -right_lead * ipow(dist, d);
    else if (k == s.intervals)
        c = left_lead * ipow(dist, d);
    else if (left.near && right.near)
        c = -(right_lead - left_lead) * ipow(dist, d);
    else
        c = (left.near ? left.value : 0.0) - (right.near ? right.value : 0.0);
    *sum += c * std::log(std::fabs(dist));
}

// F(E) + F(-E), both poles in one pass over the intervals.
double both_poles(const Spline &s, double E) {
    const int d = s.degree;
    double plus = 0.0, minus = 0.0;
    Share prev_plus{false, 0.0}, prev_minus{false, 0.0};
    double prev_lead = 0.0;
    for (int i = 0; i <= s.intervals; ++i) {
        const double t = s.knot(i);
        Share here_plus{false, 0.0}, here_minus{false, 0.0};
        double lead = 0.0;
        if (i < s.intervals) {
            double a[kMaxDegree + 1], w;
            s.local(i, a, &w);
            lead = a[d] / ipow(w, d);
            here_plus = interval_share(a, d, t, w, E, &plus);
            here_minus = interval_share(a, d, t, w, -E, &minus);
        }
        knot_log(s, i, t, prev_plus, prev_lead, here_plus, lead, E, &plus);
        knot_log(s, i, t, prev_minus, prev_lead, here_minus, lead, -E, &minus);
        prev_plus = here_plus;
        prev_minus = here_minus;
        prev_lead = lead;
    }
    return plus + minus;
}

// eps1 - eps_inf for E >= 2 t_K: -(2/pi) (T/E^2) sum_n mu_(2n+1) (T/E)^(2n),
// mu_q = int (x/T)^q s(x) dx. On interval i, x/T = alpha + beta u (u in
// [0, 1], alpha = t_i/T, beta = w/T, both >= 0), and
// G_q^l = int_0^1 (alpha + beta u)^q u^l du follows
// G_q^l = alpha G_(q-1)^l + beta G_(q-1)^(l+1): non-negative terms.
double tail_series(const Spline &s, double E) {
    const int d = s.degree;
    const double T = s.knot(s.intervals);
    const double r = (T / E) * (T / E);
    int terms = 1;
    for (double rn = r; rn >= 1.4e-17 && terms < (kMaxMoment + 1) / 2; rn *= r) ++terms;
    const int top = 2 * terms - 1;  // the highest moment
    double sum = 0.0;
    for (int i = 0; i < s.intervals; ++i) {
        double a[kMaxDegree + 1], w;
        s.local(i, a, &w);
        const double alpha = s.knot(i) / T, beta = w / T;
        double g[kMaxMoment + kMaxDegree + 2];
        for (int l = 0; l <= top + d; ++l) g[l] = 1.0 / (l + 1);
        double rn = 1.0, part = 0.0;
        for (int q = 1; q <= top; ++q) {
            for (int l = 0; l <= top + d - q; ++l) g[l] = alpha * g[l] + beta * g[l + 1];
            if (q % 2 == 1) {
                double mu = 0.0;
                for (int l = 0; l <= d; ++l) mu += a[l] * g[l];
                part += rn * mu;
                rn *= r;
            }
        }
        sum += w * part;
    }
    return -2.0 / kPi * T / (E * E) * sum;
}

}  // namespace

int32_t bspline_check(const double *p, int32_t n_p) {
    if (n_p < 6) return CALVERA_MATERIAL_ERROR_PARAM_COUNT;
    for (int32_t k = 0; k < n_p; ++k)
        if (!std::isfinite(p[k])) return CALVERA_MATERIAL_ERROR_PARAM_VALUE;
    const double d = p[1], n_knots = p[2];
    if (!(d >= 1.0 && d <= kMaxDegree && d == std::floor(d)))
        return CALVERA_MATERIAL_ERROR_PARAM_VALUE;
    if (!(n_knots >= 2.0 && n_knots == std::floor(n_knots) && n_knots <= n_p - 3))
        return CALVERA_MATERIAL_ERROR_PARAM_COUNT;
    const int degree = static_cast<int>(d), count = static_cast<int>(n_knots);
    int n_coef;
    if (count == 2) {
        // The ends of a uniform knot vector, as many knots as the
        // coefficients need.
        n_coef = n_p - 5;
    } else {
        if (count < degree + 2) return CALVERA_MATERIAL_ERROR_PARAM_COUNT;
        n_coef = count - degree - 1;
        if (n_p != 3 + count + n_coef) return CALVERA_MATERIAL_ERROR_PARAM_COUNT;
    }
    const double *t = p + 3;
    if (!(t[0] >= 0.0)) return CALVERA_MATERIAL_ERROR_PARAM_VALUE;
    for (int k = 1; k < count; ++k)
        if (!(t[k] > t[k - 1])) return CALVERA_MATERIAL_ERROR_PARAM_VALUE;
    const double *c = p + 3 + count;
    for (int j = 0; j < n_coef; ++j)
        if (!(c[j] >= 0.0)) return CALVERA_MATERIAL_ERROR_PARAM_VALUE;
    return CALVERA_MATERIAL_ERROR_NONE;
}

double bspline_eps2(const double *p, int32_t n_p, double energy) {
    const Spline s = spline_of(p, n_p);
    if (!(energy > s.first && energy < s.last)) return 0.0;
    // The interval holding the energy: t_i <= E < t_(i+1).
    int lo = 0, hi = s.intervals;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (s.knot(mid) <= energy)
            lo = mid;
        else
            hi = mid;
    }
    double a[kMaxDegree + 1], w;
    s.local(lo, a, &w);
    // Non-negative coefficients give a non-negative spline; rounding near
    // the ends of the span must not make it a gain.
    const double v = horner(a, s.degree, (energy - s.knot(lo)) / w);
    return v > 0.0 ? v : 0.0;
}

double bspline_eps1(const double *p, int32_t n_p, double energy) {
    const Spline s = spline_of(p, n_p);
    const double E = std::fabs(energy);
    if (E >= 2.0 * s.last) return tail_series(s, E);
    return both_poles(s, E) / kPi;
}

Complex bspline_permittivity(const double *p, int32_t n_p, double energy) {
    return Complex{p[0] + bspline_eps1(p, n_p, energy), bspline_eps2(p, n_p, energy)};
}

}  // namespace materials
}  // namespace calvera
