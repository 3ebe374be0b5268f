// Effective-medium mixtures (effective_medium.h).
//
// Bruggeman's equation has several roots; the physical one is the root
// with Im eps >= 0 that the mixture reaches continuously from the linear
// mix. It is found by continuation in the contrast of the components:
// e_i(t) = L + t (e_i - L), L = sum f_i e_i, whose mixture at t = 0 is L
// itself (every grain alike); the root is followed in steps of t to t = 1,
// each step taking the root nearest the last. For two components the
// equation is the quadratic 2 eps^2 - b eps - e1 e2 = 0 with
// b = (3 f1 - 1) e1 + (3 f2 - 1) e2, solved in closed form: when exactly
// one root is passive it is the physical one (a lossless pair has real
// roots of opposite signs or a conjugate pair), and only when both or
// neither are is the root followed. For more components Newton's method on
// F(eps) = sum f_i (e_i - eps) / (e_i + 2 eps) starts from L, with the
// continuation as its fallback and, for real positive components (where F
// is real and decreasing between the smallest and largest e_i), bisection.
#include "materials/effective_medium.h"

#include <cmath>
#include <limits>

#include "common/complex_functions.h"
#include "common/complex_plain.h"

namespace calvera {
namespace materials {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kContinuationSteps = 64;
constexpr int32_t kNewtonIterations = 60;

double distance(Complex a, Complex b) { return plain::modulus(plain::sub(a, b)); }

Complex linear_mix(int32_t k, const double *f, const Complex *e) {
    Complex s{0.0, 0.0};
    for (int32_t i = 0; i < k; ++i) s = plain::add(s, plain::scale(e[i], f[i]));
    return s;
}

// Principal cube root: modulus^(1/3), argument / 3.
Complex cube_root(Complex z) {
    if (z.im == 0.0 && z.re >= 0.0) return Complex{std::cbrt(z.re), 0.0};
    const double r = std::cbrt(plain::modulus(z));
    const double a = std::atan2(z.im, z.re) / 3.0;
    return Complex{r * std::cos(a), r * std::sin(a)};
}

Complex looyenga(int32_t k, const double *f, const Complex *e) {
    Complex s{0.0, 0.0};
    for (int32_t i = 0; i < k; ++i) s = plain::add(s, plain::scale(cube_root(e[i]), f[i]));
    return plain::mul(plain::mul(s, s), s);
}

Complex maxwell_garnett(int32_t k, const double *f, const Complex *e) {
    const Complex host = e[0];
    Complex s{0.0, 0.0};
    for (int32_t i = 1; i < k; ++i) {
        const Complex ratio =
            plain::div(plain::sub(e[i], host), plain::add(e[i], plain::scale(host, 2.0)));
        s = plain::add(s, plain::scale(ratio, f[i]));
    }
    const Complex num = plain::add(Complex{1.0, 0.0}, plain::scale(s, 2.0));
    const Complex den = plain::sub(Complex{1.0, 0.0}, s);
    return plain::mul(host, plain::div(num, den));
}

// The components at contrast t: L + t (e_i - L); t = 1 gives e_i itself.
Complex at_contrast(Complex lin, Complex e, double t) {
    if (t == 1.0) return e;
    return plain::add(lin, plain::scale(plain::sub(e, lin), t));
}

Complex nearest(Complex a, Complex b, Complex to) {
    return distance(a, to) <= distance(b, to) ? a : b;
}

Complex bruggeman_two(const double *f, const Complex *e, bool *ok) {
    *ok = true;
    Complex r1, r2;
    bruggeman_two_roots(e[0], e[1], f[0], f[1], &r1, &r2);
    const bool p1 = r1.im >= 0.0, p2 = r2.im >= 0.0;
    if (p1 != p2) return p1 ? r1 : r2;
    // Two lossless dielectrics: the roots are real with the product
    // -e1 e2 / 2 < 0, and the mixture is the positive one.
    if (e[0].im == 0.0 && e[1].im == 0.0 && e[0].re > 0.0 && e[1].re > 0.0 && r1.im == 0.0 &&
        r2.im == 0.0)
        return r1.re > 0.0 ? r1 : r2;
    const Complex lin = linear_mix(2, f, e);
    Complex root = lin;
    for (int32_t j = 1; j <= kContinuationSteps; ++j) {
        const double t = static_cast<double>(j) / kContinuationSteps;
        bruggeman_two_roots(at_contrast(lin, e[0], t), at_contrast(lin, e[1], t), f[0], f[1], &r1,
                            &r2);
        root = nearest(r1, r2, root);
    }
    return root;
}

// F(eps) and F'(eps) of the Bruggeman equation for components c.
void bruggeman_function(int32_t k, const double *f, const Complex *c, Complex x, Complex *F,
                        Complex *dF) {
    *F = Complex{0.0, 0.0};
    *dF = Complex{0.0, 0.0};
    for (int32_t i = 0; i < k; ++i) {
        if (f[i] == 0.0) continue;
        const Complex den = plain::add(c[i], plain::scale(x, 2.0));
        const Complex q = plain::div(plain::sub(c[i], x), den);
        *F = plain::add(*F, plain::scale(q, f[i]));
        const Complex d = plain::div(c[i], plain::mul(den, den));
        *dF = plain::add(*dF, plain::scale(d, -3.0 * f[i]));
    }
}

// Damped Newton iteration from x; false when it does not converge.
bool newton(int32_t k, const double *f, const Complex *c, Complex *x) {
    Complex F, dF;
    bruggeman_function(k, f, c, *x, &F, &dF);
    for (int32_t it = 0; it < kNewtonIterations; ++it) {
        if (!(plain::modulus(dF) > 0.0)) return false;
        Complex step = plain::div(F, dF);
        const double size = plain::modulus(F);
        Complex next = plain::sub(*x, step), Fn, dFn;
        bruggeman_function(k, f, c, next, &Fn, &dFn);
        for (int32_t h = 0; h < 30 && !(plain::modulus(Fn) <= size); ++h) {
            step = plain::scale(step, 0.5);
            next = plain::sub(*x, step);
            bruggeman_function(k, f, c, next, &Fn, &dFn);
        }
        const double moved = plain::modulus(step);
        *x = next;
        F = Fn;
        dF = dFn;
        if (!std::isfinite(x->re) || !std::isfinite(x->im)) return false;
        if (moved <= 4.0 * std::numeric_limits<double>::epsilon() * plain::modulus(*x) ||
            plain::modulus(F) == 0.0)
            return true;
    }
    return plain::modulus(F) <= 1e-13;
}

bool passive(Complex x) { return x.im >= -1e-12 * plain::modulus(x); }

Complex bruggeman_many(int32_t k, const double *f, const Complex *e, bool *ok) {
    *ok = true;
    const Complex lin = linear_mix(k, f, e);
    Complex x = lin;
    if (newton(k, f, e, &x) && passive(x)) return x;

    // Continuation in the contrast, Newton at each step from the last root.
    constexpr int32_t kMaxComponents = 64;
    if (k <= kMaxComponents) {
        Complex c[kMaxComponents];
        x = lin;
        bool followed = true;
        for (int32_t j = 1; j <= kContinuationSteps && followed; ++j) {
            const double t = static_cast<double>(j) / kContinuationSteps;
            for (int32_t i = 0; i < k; ++i) c[i] = at_contrast(lin, e[i], t);
            followed = newton(k, f, c, &x);
        }
        if (followed && passive(x)) return x;
    }

    // Real positive components: F is real, positive at the smallest e_i
    // and negative at the largest; bisect.
    double lo = e[0].re, hi = e[0].re;
    for (int32_t i = 0; i < k; ++i) {
        if (e[i].im != 0.0 || !(e[i].re > 0.0)) {
            *ok = false;
            return Complex{kNaN, kNaN};
        }
        lo = std::fmin(lo, e[i].re);
        hi = std::fmax(hi, e[i].re);
    }
    for (int32_t it = 0; it < 200 && hi - lo > 2.0 * std::numeric_limits<double>::epsilon() * hi;
         ++it) {
        const double mid = 0.5 * (lo + hi);
        Complex F, dF;
        bruggeman_function(k, f, e, Complex{mid, 0.0}, &F, &dF);
        if (F.re > 0.0)
            lo = mid;
        else
            hi = mid;
    }
    return Complex{0.5 * (lo + hi), 0.0};
}

}  // namespace

void bruggeman_two_roots(Complex e1, Complex e2, double f1, double f2, Complex *r1, Complex *r2) {
    const Complex b =
        plain::add(plain::scale(e1, 3.0 * f1 - 1.0), plain::scale(e2, 3.0 * f2 - 1.0));
    const Complex disc = plain::add(plain::mul(b, b), plain::scale(plain::mul(e1, e2), 8.0));
    const Complex s = csqrt(disc);
    *r1 = plain::scale(plain::add(b, s), 0.25);
    *r2 = plain::scale(plain::sub(b, s), 0.25);
}

int32_t check_fractions(const double *fractions, int32_t k) {
    double sum = 0.0;
    for (int32_t i = 0; i < k; ++i) {
        if (!(fractions[i] >= 0.0 && fractions[i] <= 1.0)) return 1 + i;
        sum += fractions[i];
    }
    return std::fabs(sum - 1.0) <= kFractionSumTolerance ? 0 : -1;
}

int32_t effective_permittivity(int32_t rule, int32_t k, const double *f, const Complex *eps,
                               Complex *out) {
    *out = Complex{kNaN, kNaN};
    for (int32_t i = 0; i < k; ++i)
        if (!std::isfinite(eps[i].re) || !std::isfinite(eps[i].im)) return CALVERA_NOT_FINITE;
    for (int32_t i = 0; i < k; ++i)
        if (eps[i].im < 0.0) return CALVERA_BAD_VALUE;
    // A component that fills the whole volume is the medium, under every rule.
    for (int32_t i = 0; i < k; ++i) {
        if (f[i] == 1.0) {
            *out = Complex{eps[i].re, eps[i].im + 0.0};
            return CALVERA_OK;
        }
    }
    Complex e{kNaN, kNaN};
    bool ok = true;
    switch (rule) {
        case CALVERA_MIXTURE_LINEAR:
            e = linear_mix(k, f, eps);
            break;
        case CALVERA_MIXTURE_LOOYENGA:
            e = looyenga(k, f, eps);
            break;
        case CALVERA_MIXTURE_MAXWELL_GARNETT:
            e = maxwell_garnett(k, f, eps);
            break;
        default:
            e = k == 2 ? bruggeman_two(f, eps, &ok) : bruggeman_many(k, f, eps, &ok);
            break;
    }
    if (!ok) return CALVERA_SINGULAR;
    if (!std::isfinite(e.re) || !std::isfinite(e.im)) return CALVERA_NOT_FINITE;
    // Every rule mixes passive components into a passive medium; a negative
    // imaginary part within rounding of |eps| is that rounding, and beyond
    // it there is no passive value to give.
    if (!passive(e)) return CALVERA_SINGULAR;
    if (e.im < 0.0) e.im = 0.0;
    // A lossless result's zero imaginary part is +0 whatever the signs of
    // the components' zeros, so that its index lies on the branch k >= 0.
    e.im += 0.0;
    *out = e;
    return CALVERA_OK;
}

}  // namespace materials
}  // namespace calvera
