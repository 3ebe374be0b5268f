// One layer step of the sweep for two entries at once, on packed SSE2
// doubles: for two entries whose layer takes the general mode rule, the
// field ratios, the mode matrix Q = [[1, 1/R_e], [R_o, 1]], its inverse and
// the three products M <- Q (P (Q^-1 M)), each lane performing exactly the
// IEEE operations of the scalar code (mode_matrix, advance_unit_diagonal)
// on its own entry, in the same order and on the same operands. Smith's
// branch is chosen per lane by selecting operands, never by reordering an
// operation, so a lane's bits are those of the scalar step.
//
// What the packed step does not do is the recovering arithmetic's second
// chance, taken where a product or quotient comes out NaN in both parts.
// Every value the step forms reaches its result X through sums, products
// and quotients, which all carry a NaN on (a factor NaN in one part
// leaves a NaN in a part of the product, whatever the other factor), and
// the one value dropped, the ordinary denominator of the form a lane does
// not take, is one the scalar step never forms. So wherever the scalar
// step would recover, X holds a NaN in that lane. The packed step
// therefore gives up, before anything is stored, when X holds a NaN in
// either lane or Q is exactly singular in either, and the caller takes
// both entries through the scalar step, which recovers exactly as it
// always has (and gives the same NaN where nothing is to recover). SSE2
// belongs to every x86-64 processor; elsewhere pair_step_available is
// false and the caller keeps the scalar step.
#ifndef CALVERA_TWO_BY_TWO_PAIR_STEP_H
#define CALVERA_TWO_BY_TWO_PAIR_STEP_H

#include "calvera.h"
#include "two_by_two/layer_matrix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace calvera {
namespace two_by_two {

#if defined(__SSE2__)

constexpr bool pair_step_available = true;

namespace pair {

// One real quantity of two entries (lane 0: the first entry).
using V = __m128d;

// One complex quantity of two entries, parts apart.
struct Z {
    V re, im;
};

inline V both(double x) { return _mm_set1_pd(x); }
inline V lanes(double x0, double x1) { return _mm_set_pd(x1, x0); }
inline Z lanes(Complex a, Complex b) { return Z{lanes(a.re, b.re), lanes(a.im, b.im)}; }
inline Z both(Complex a) { return Z{both(a.re), both(a.im)}; }

inline Complex lane0(const Z &z) { return Complex{_mm_cvtsd_f64(z.re), _mm_cvtsd_f64(z.im)}; }
inline Complex lane1(const Z &z) {
    return Complex{_mm_cvtsd_f64(_mm_unpackhi_pd(z.re, z.re)),
                   _mm_cvtsd_f64(_mm_unpackhi_pd(z.im, z.im))};
}

// Lane by lane: where mask is all ones, x; elsewhere y.
inline V select(V mask, V x, V y) { return _mm_or_pd(_mm_and_pd(mask, x), _mm_andnot_pd(mask, y)); }

inline V mask_of(bool b0, bool b1) {
    return _mm_castsi128_pd(_mm_set_epi64x(b1 ? -1 : 0, b0 ? -1 : 0));
}

inline V absolute(V x) { return _mm_andnot_pd(both(-0.0), x); }

// A NaN in either part, lane by lane.
inline V has_nan(const Z &z) {
    return _mm_or_pd(_mm_cmpunord_pd(z.re, z.re), _mm_cmpunord_pd(z.im, z.im));
}

inline Z add(const Z &a, const Z &b) { return Z{_mm_add_pd(a.re, b.re), _mm_add_pd(a.im, b.im)}; }
inline Z sub(const Z &a, const Z &b) { return Z{_mm_sub_pd(a.re, b.re), _mm_sub_pd(a.im, b.im)}; }
inline Z neg(const Z &a) {
    const V sign = both(-0.0);
    return Z{_mm_xor_pd(a.re, sign), _mm_xor_pd(a.im, sign)};
}
inline Z scale(const Z &a, V s) { return Z{_mm_mul_pd(a.re, s), _mm_mul_pd(a.im, s)}; }

// The product (ac - bd) + i(ad + bc).
inline Z mul(const Z &x, const Z &y) {
    const V ac = _mm_mul_pd(x.re, y.re), bd = _mm_mul_pd(x.im, y.im);
    const V ad = _mm_mul_pd(x.re, y.im), bc = _mm_mul_pd(x.im, y.re);
    return Z{_mm_sub_pd(ac, bd), _mm_add_pd(ad, bc)};
}

// Smith's scaling of a divisor d, lane by lane: with |Im d| > |Re d| the
// ratio Re d / Im d and the scale Im d + Re d r, else Im d / Re d and
// Re d + Im d r; both written as small / big and big + small r.
struct Divisor {
    V im_larger;
    V r, s;
};

inline Divisor divisor(const Z &d) {
    Divisor q;
    q.im_larger = _mm_cmpgt_pd(absolute(d.im), absolute(d.re));
    const V big = select(q.im_larger, d.im, d.re);
    const V small = select(q.im_larger, d.re, d.im);
    q.r = _mm_div_pd(small, big);
    q.s = _mm_add_pd(big, _mm_mul_pd(small, q.r));
    return q;
}

// Smith's quotient: with |Im d| larger ((p.re r + p.im) / s, (p.im r -
// p.re) / s), else ((p.re + p.im r) / s, (p.im - p.re r) / s), each sum and
// difference with its operands in that order.
inline Z divide(const Z &p, const Divisor &q) {
    const V re_r = _mm_mul_pd(p.re, q.r), im_r = _mm_mul_pd(p.im, q.r);
    const V sum = _mm_add_pd(select(q.im_larger, re_r, p.re), select(q.im_larger, p.im, im_r));
    const V diff = _mm_sub_pd(select(q.im_larger, im_r, p.im), select(q.im_larger, p.re, re_r));
    return Z{_mm_div_pd(sum, q.s), _mm_div_pd(diff, q.s)};
}

inline Z div(const Z &p, const Z &d) { return divide(p, divisor(d)); }

struct Mat {
    Z m[4];
};

// x = a b, as matrix_product forms it.
inline Mat product(const Mat &a, const Mat &b) {
    Mat x;
    x.m[0] = add(mul(a.m[0], b.m[0]), mul(a.m[1], b.m[2]));
    x.m[1] = add(mul(a.m[0], b.m[1]), mul(a.m[1], b.m[3]));
    x.m[2] = add(mul(a.m[2], b.m[0]), mul(a.m[3], b.m[2]));
    x.m[3] = add(mul(a.m[2], b.m[1]), mul(a.m[3], b.m[3]));
    return x;
}

}  // namespace pair

// The running products of two entries, packed (lane 0: the first entry).
// They stay packed from one layer to the next while both entries take the
// packed step.
struct PackedProduct {
    pair::Mat m;
};

inline void pack(PackedProduct &M, const Mat2 &M0, const Mat2 &M1) {
    for (int e = 0; e < 4; ++e) M.m.m[e] = pair::lanes(M0.m[e], M1.m[e]);
}

inline void unpack(const PackedProduct &M, Mat2 &M0, Mat2 &M1) {
    for (int e = 0; e < 4; ++e) {
        M0.m[e] = pair::lane0(M.m.m[e]);
        M1.m[e] = pair::lane1(M.m.m[e]);
    }
}

// The step of mode_matrix (general rule) followed by advance_unit_diagonal
// for the two entries of M at one layer L, each with its own azimuth terms,
// tangential component and waves. Both t0.rule and t1.rule must be
// general. Returns false, leaving M as it was, where the scalar step would
// take a recovery branch or find Q singular in either entry.
inline bool pair_step(PackedProduct &M, const LayerConstants &L, const AzimuthTerms &t0,
                      const AzimuthTerms &t1, double xi_0, double xi_1, double xi2_0, double xi2_1,
                      const Waves &w0, const Waves &w1) {
    using namespace pair;
    const V xi = lanes(xi_0, xi_1);
    const Z zero = both(Complex{0.0, 0.0});
    const Z one = both(Complex{1.0, 0.0});

    // field_ratio_terms
    const Z f_xi2{lanes(xi2_0, xi2_1), _mm_setzero_pd()};
    const Z xi2_minus_zz = sub(f_xi2, both(L.eps_zz));
    const Z eps_xy = lanes(t0.eps_xy, t1.eps_xy);
    const Z n_common = mul(xi2_minus_zz, eps_xy);

    const Z eps_yz = lanes(t0.eps_yz, t1.eps_yz);
    const Z eps_xz = lanes(t0.eps_xz, t1.eps_xz);
    const Z eps_xx = lanes(t0.eps_xx, t1.eps_xx);
    const Z eps_xz2 = lanes(t0.eps_xz2, t1.eps_xz2);
    const Z q_o = lanes(w0.q_o, w1.q_o);
    const Z w_o = lanes(w0.w_o, w1.w_o);
    const Z q_e = lanes(w0.q_e, w1.q_e);

    // The ordinary ratio: the numerator is common to both forms, the
    // denominator factorised near the plane of incidence.
    const Z n_o = add(n_common, mul(add(scale(q_o, xi), eps_yz), eps_xz));
    const V near = mask_of(near_incidence_plane(L, t0, xi2_0), near_incidence_plane(L, t1, xi2_1));
    const Z d_general = sub(mul(xi2_minus_zz, sub(add(w_o, f_xi2), eps_xx)), eps_xz2);
    Z d_o = d_general;
    if (_mm_movemask_pd(near) != 0) {
        const Z d_near = mul(lanes(t0.delta_a2, t1.delta_a2), w_o);
        d_o = Z{select(near, d_near.re, d_general.re), select(near, d_near.im, d_general.im)};
    }
    const Z ratio_o = div(n_o, d_o);

    // The extraordinary ratio, w = q_e^2.
    const Z n_e = add(n_common, mul(add(scale(q_e, xi), eps_yz), eps_xz));
    const Z w_e = mul(q_e, q_e);
    const Z d_e = sub(mul(xi2_minus_zz, sub(add(w_e, f_xi2), eps_xx)), eps_xz2);
    const Z ratio_e = div(n_e, d_e);

    Mat Q;
    Q.m[0] = one;
    Q.m[1] = div(one, ratio_e);
    Q.m[2] = ratio_o;
    Q.m[3] = one;

    // advance_unit_diagonal: the inverse from the one determinant.
    const Z det = sub(one, mul(Q.m[1], Q.m[2]));
    const V singular =
        _mm_and_pd(_mm_cmpeq_pd(det.re, _mm_setzero_pd()), _mm_cmpeq_pd(det.im, _mm_setzero_pd()));
    const Divisor by_det = divisor(det);
    Mat R;
    R.m[0] = divide(one, by_det);
    R.m[1] = divide(neg(Q.m[1]), by_det);
    R.m[2] = divide(neg(Q.m[2]), by_det);
    R.m[3] = R.m[0];

    Mat P;
    P.m[0] = lanes(w0.p11, w1.p11);
    P.m[1] = zero;
    P.m[2] = zero;
    P.m[3] = lanes(w0.p22, w1.p22);

    const Mat T = product(R, M.m);
    const Mat U = product(P, T);
    const Mat X = product(Q, U);
    const V nan = _mm_or_pd(_mm_or_pd(has_nan(X.m[0]), has_nan(X.m[1])),
                            _mm_or_pd(has_nan(X.m[2]), has_nan(X.m[3])));
    if (_mm_movemask_pd(_mm_or_pd(nan, singular)) != 0) return false;
    M.m = X;
    return true;
}

#else

constexpr bool pair_step_available = false;

struct PackedProduct {};
inline void pack(PackedProduct &, const Mat2 &, const Mat2 &) {}
inline void unpack(const PackedProduct &, Mat2 &, Mat2 &) {}
inline bool pair_step(PackedProduct &, const LayerConstants &, const AzimuthTerms &,
                      const AzimuthTerms &, double, double, double, double, const Waves &,
                      const Waves &) {
    return false;
}

#endif

}  // namespace two_by_two
}  // namespace calvera

#endif
