// Four-by-four solution of a stack of general layers (general_solver.h).
#include "physical/general_solver.h"

#include <cmath>

#include <eigen3/Eigen/Core>
#include <eigen3/Eigen/Eigenvalues>

#include "common/status.h"
#include "four_by_four/general_modes.h"

namespace calvera {
namespace physical {

namespace {

using cplx = std::complex<double>;
using four_by_four::general::GeneralModes;
using four_by_four::general::Matrix4;
using four_by_four::general::Tensor3;
using four_by_four::general::Vector4;
using Block = Eigen::Matrix<cplx, 2, 2>;

// Computes how a stack of layers with full permittivity tensors reflects and transmits light.
// check_tensor_stack rejects bad input up front, and the solving functions do not repeat its
// tests. tensor_point and tensor_block both start from an identity Scattering and walk the layers
// from front to back: each inner layer supplies four waves, and fold joins it to the medium before
// it. The Scattering, the previous medium's waves and its forward factors are carried from step to
// step, so the order of the steps matters. medium_waves supplies the waves for tensor_block, while
// tensor_point builds its own.
int32_t broken(StackFault *fault, int32_t layer, const char *argument, const char *rule) {
    if (fault) *fault = StackFault{layer, argument, rule};
    return kBadStack;
}

bool finite(const calvera_complex &z) { return std::isfinite(z.re) && std::isfinite(z.im); }

Tensor3 tensor_at(const calvera_complex *eps) {
    Tensor3 e;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) e(i, j) = cplx(eps[3 * j + i].re, eps[3 * j + i].im);
    return e;
}

// The comparison is exact, with no tolerance: one tiny off-diagonal entry sends a layer to the
// general eigen-solver. The diagonal sits at indices 0, 4 and 8.
bool isotropic(const calvera_complex *eps) {
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const calvera_complex &z = eps[3 * j + i];
            if (i != j && (z.re != 0.0 || z.im != 0.0)) return false;
        }
    return eps[4].re == eps[0].re && eps[4].im == eps[0].im && eps[8].re == eps[0].re &&
           eps[8].im == eps[0].im;
}

// No gain: the smallest eigenvalue of (eps - eps^H) / 2i not below -1e-12
// times the largest modulus of an entry.
bool passive(const calvera_complex *eps) {
    const Tensor3 e = tensor_at(eps);
    // For eps = 2.25 + 0.1i times the identity this gives 0.1 times the identity, so loss is
    // positive. A real tensor passes only if it is symmetric to within the tolerance, since an
    // off-diagonal mismatch d adds eigenvalues of both signs.
    const Tensor3 loss = (e - e.adjoint()) / cplx(0.0, 2.0);
    const Eigen::SelfAdjointEigenSolver<Tensor3> solver(loss, Eigen::EigenvaluesOnly);
    // The solver sorts eigenvalues in increasing order, so entry 0 is the smallest. The comparison
    // includes equality, which lets an all-zero tensor pass.
    return solver.eigenvalues()(0) >= -1e-12 * e.cwiseAbs().maxCoeff();
}

// The four waves of an isotropic outer medium in the order forward p, s,
// backward p, s, and their Poynting z components.
struct OuterWaves {
    Matrix4 field;
    // Negative for waves that carry power towards -z, which is why the reflected fractions in
    // tensor_point change its sign.
    double flux[4];
};

void outer_waves(cplx eps, double xi, OuterWaves &w) {
    const cplx n = std::sqrt(eps);
    cplx q = std::sqrt(eps - xi * xi);
    // Picks the root that decays towards +z, or the positive one when q is real. For eps = 1 and
    // xi = 1.5, q^2 = -1.25 and q becomes +1.118i, whichever sign the square root returned.
    if (q.imag() < 0.0 || (q.imag() == 0.0 && q.real() < 0.0)) q = -q;
    w.field.setZero();
    // The scaling gives the p wave an electric field of unit length: eps = 2.25 and xi = 0.9 give
    // q = 1.2, Ex = 0.8 and Ez = -xi / n = -0.6. The division needs eps to be nonzero, so callers
    // send a zero inner tensor to the general modes instead.
    w.field(0, 0) = q / n;
    w.field(1, 0) = n;
    w.field(2, 1) = 1.0;
    w.field(3, 1) = q;
    w.field(0, 2) = -q / n;
    w.field(1, 2) = n;
    w.field(2, 3) = 1.0;
    w.field(3, 3) = -q;
    for (int k = 0; k < 4; ++k) w.flux[k] = four_by_four::general::flux_z(w.field.col(k));
}

// The scattering matrix of the media so far: a_j = S11 a_1 + S12 b_j,
// b_1 = S21 a_1 + S22 b_j, with a the forward amplitudes at the entry face
// of their medium and b the backward ones at its exit face.
struct Scattering {
    // The starting value describes no interface crossed: forward and backward amplitudes pass
    // unchanged and nothing is reflected. A stack of one layer keeps it to the end.
    Block s11 = Block::Identity(), s12 = Block::Zero(), s21 = Block::Zero(),
          s22 = Block::Identity();
};

bool inverse(const Block &a, Block &inv) {
    const cplx det = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
    // Only an exactly zero or non-finite determinant is refused here. A nearly singular block goes
    // through, and fold catches any overflow it causes in its final finiteness test.
    if (det == cplx(0.0, 0.0) || !std::isfinite(det.real()) || !std::isfinite(det.imag()))
        return false;
    const cplx scale = 1.0 / det;
    inv(0, 0) = a(1, 1) * scale;
    inv(0, 1) = -a(0, 1) * scale;
    inv(1, 0) = -a(1, 0) * scale;
    inv(1, 1) = a(0, 0) * scale;
    return true;
}

// 1 / z by one real division.
inline cplx reciprocal(cplx z) {
    const double n = z.real() * z.real() + z.imag() * z.imag();
    // Outside this range the squared modulus may overflow or lose digits to underflow, so the
    // library division takes over; a NaN also lands there. Inside it, 3 + 4i gives n = 25 and the
    // result 0.12 - 0.16i.
    if (!(n > 1e-280 && n < 1e280)) return 1.0 / z;
    return cplx(z.real() / n, -z.imag() / n);
}

// X = A^-1 X by Gaussian elimination with partial pivoting (pivots by
// |Re| + |Im|, which orders the candidates as their moduli do to within a
// factor sqrt 2, without a hypot each); false at a zero pivot.
bool solve_in_place(Matrix4 A, Matrix4 &X) {
    cplx inverse_pivot[4];
    for (int k = 0; k < 4; ++k) {
        int p = k;
        double best = std::fabs(A(k, k).real()) + std::fabs(A(k, k).imag());
        for (int i = k + 1; i < 4; ++i) {
            const double size = std::fabs(A(i, k).real()) + std::fabs(A(i, k).imag());
            if (size > best) {
                best = size;
                p = i;
            }
        }
        // Written as a negated comparison so that a NaN on the diagonal fails too. A NaN lower in
        // the column never wins the pivot search, so fold tests the solution for finite values as
        // well.
        if (!(best > 0.0)) return false;
        if (p != k) {
            A.row(k).swap(A.row(p));
            X.row(k).swap(X.row(p));
        }
        inverse_pivot[k] = reciprocal(A(k, k));
        for (int i = k + 1; i < 4; ++i) {
            const cplx l = A(i, k) * inverse_pivot[k];
            // Entries below the pivot are not cleared, because back substitution reads only the
            // part above the diagonal and the saved inverse pivots.
            for (int j = k + 1; j < 4; ++j) A(i, j) -= l * A(k, j);
            for (int j = 0; j < 4; ++j) X(i, j) -= l * X(k, j);
        }
    }
    for (int k = 3; k >= 0; --k) {
        for (int i = k + 1; i < 4; ++i)
            for (int j = 0; j < 4; ++j) X(k, j) -= A(k, i) * X(i, j);
        for (int j = 0; j < 4; ++j) X(k, j) *= inverse_pivot[k];
    }
    return true;
}

// Folds in the interface between medium V_prev (forward factors pf across
// its thickness) and medium V_cur (backward factors pb across its own).
// With I = V_prev^-1 V_cur, the interface reads
//   Pf a_prev = I11 a_cur + I12 Pb b_cur,   b_prev = I21 a_cur + I22 Pb b_cur.
bool fold(Scattering &s, const Matrix4 &V_prev, const cplx pf[2], const Matrix4 &V_cur,
          const cplx pb[2]) {
    Matrix4 I = V_cur;
    if (!solve_in_place(V_prev, I) || !I.allFinite()) return false;
    const Block i11 = I.block<2, 2>(0, 0), i12 = I.block<2, 2>(0, 2), i21 = I.block<2, 2>(2, 0),
                i22 = I.block<2, 2>(2, 2);
    const Eigen::DiagonalMatrix<cplx, 2> Pf(pf[0], pf[1]), Pb(pb[0], pb[1]);
    const Block pf_s12 = Pf * s.s12;
    Block a_inv;
    // Putting a_prev = S11 a_1 + S12 b_prev into the interface equations leaves (I11 - Pf S12 I21)
    // a_cur on one side, and this inverts that factor. It accounts for all repeated reflections
    // between the new interface and the stack before it.
    if (!inverse(i11 - pf_s12 * i21, a_inv)) return false;
    const Block s11 = a_inv * (Pf * s.s11);
    const Block s12 = a_inv * (pf_s12 * i22 - i12) * Pb;
    const Block s22_i21 = s.s22 * i21;
    // s21 and s22 need the old s22 together with the new s11 and s12, hence the local copies. For
    // an s wave at normal incidence from eps 1 to 2.25, I11 = 1.25 and I21 = -0.25, so s11 = 0.8
    // and s21 = -0.2.
    s.s21 = s.s21 + s22_i21 * s11;
    s.s22 = s22_i21 * s12 + s.s22 * i22 * Pb;
    s.s11 = s11;
    s.s12 = s12;
    return s.s11.allFinite() && s.s12.allFinite() && s.s21.allFinite() && s.s22.allFinite();
}

}  // namespace

int32_t check_tensor_stack(const calvera_tensor_stack *stack, int32_t n_sets, StackFault *fault,
                           bool incoherent) {
    if (stack == nullptr) return broken(fault, -1, "stack", "the stack must not be NULL");
    const calvera_tensor_stack &s = *stack;
    const int32_t n = s.n_layers;
    if (n < 1) return broken(fault, -1, "n_layers", "a stack needs at least one layer");
    // One shared set is accepted whatever n_sets is. More than one must match a positive n_sets
    // exactly.
    if (s.n_sets != 1 && !(n_sets > 0 && s.n_sets == n_sets))
        return broken(fault, -1, "n_sets",
                      n_sets > 0 ? "one permittivity set, or one per wavelength"
                                 : "this function takes one permittivity set");
    if (!s.eps || !s.thickness)
        return broken(fault, -1, "stack", "eps and thickness must not be NULL");
    // The product is formed in 64 bits, since the layer count times the set count can exceed the
    // 32-bit range.
    const int64_t tensors = static_cast<int64_t>(n) * s.n_sets;
    for (int64_t k = 0; k < tensors; ++k) {
        // The fault names the layer within its set: with three layers, tensor 4 is layer 1 of the
        // second set.
        const int32_t layer = static_cast<int32_t>(k % n);
        const calvera_complex *e = s.eps + 9 * k;
        // Finiteness comes first, so that the eigenvalue test in passive never sees a NaN or an
        // infinity.
        for (int m = 0; m < 9; ++m)
            if (!finite(e[m])) return broken(fault, layer, "eps", "every entry must be finite");
        if ((layer == 0 || layer == n - 1) && !isotropic(e))
            return broken(fault, layer, "eps",
                          "the outer media must be isotropic (a multiple of the identity)");
        if (!passive(e))
            return broken(fault, layer, "eps",
                          "must not be a gain medium: the anti-Hermitian part (eps - eps^H) / 2i "
                          "must be positive semi-definite");
        if (layer == 0 && !(e[0].re > 0.0))
            return broken(fault, 0, "eps",
                          "the medium of incidence needs Re(eps) > 0, so that the incident wave "
                          "propagates");
    }
    for (int32_t j = 0; j < n; ++j) {
        // Outer media have no thickness to cross, so their entries are not tested. Their coherent
        // flags must still be 0 or 1, but a 0 is accepted there.
        const bool inner = j > 0 && j < n - 1;
        if (inner && !(std::isfinite(s.thickness[j]) && s.thickness[j] >= 0.0))
            return broken(fault, j, "thickness", "must be finite and not negative");
        if (s.coherent) {
            const int32_t flag = s.coherent[j];
            if (flag != 0 && flag != 1) return broken(fault, j, "coherent", "must be 0 or 1");
            if (flag == 0 && inner && !incoherent)
                return broken(fault, j, "coherent",
                              "this function takes coherent layers only (flag 1)");
        }
    }
    return kOk;
}

int32_t tensor_point(int32_t n_layers, const calvera_complex *eps, const double *thickness,
                     double k0, double alpha, double azimuth, cplx r[4], cplx t[4], double R[4],
                     double T[4]) {
    const cplx eps_in(eps[0].re, eps[0].im);
    const calvera_complex *last = eps + 9 * (n_layers - 1);
    const cplx eps_out(last[0].re, last[0].im);
    // The tangential component is the same in every layer. It stays real even when the medium of
    // incidence absorbs, because only the real part of its permittivity is used.
    const double xi = std::sqrt(eps_in.real()) * std::sin(alpha);

    OuterWaves in, out;
    outer_waves(eps_in, xi, in);
    if (n_layers == 1) {
        out = in;
    } else {
        outer_waves(eps_out, xi, out);
    }
    Scattering s;
    // The turn of every film's tensor by the point's azimuth offset.
    const Eigen::Matrix3d turn = four_by_four::general::rotation_about_z(azimuth);
    if (n_layers > 1) {
        const cplx one(1.0, 0.0);
        const cplx unit[2] = {one, one};
        Matrix4 previous = in.field;
        // The incident medium is not crossed, so its forward factors start at one. With two layers
        // the loop below is skipped and the last fold joins the outer media directly.
        cplx pf[2] = {one, one};
        for (int32_t j = 1; j + 1 < n_layers; ++j) {
            GeneralModes m;
            const calvera_complex *layer = eps + 9 * j;
            if (isotropic(layer) && !(layer[0].re == 0.0 && layer[0].im == 0.0)) {
                // An isotropic film needs no eigen-solver: its p and s waves,
                // as for the outer media.
                OuterWaves w;
                outer_waves(cplx(layer[0].re, layer[0].im), xi, w);
                // Scaling a film's column only rescales its internal amplitude, so r and t do not
                // change.
                for (int k = 0; k < 4; ++k) m.field.col(k) = w.field.col(k).normalized();
                m.q[0] = m.q[1] = w.field(3, 1);
                m.q[2] = m.q[3] = -w.field(3, 1);
            } else {
                const Tensor3 e = four_by_four::general::turned(tensor_at(layer), turn);
                if (!four_by_four::general::general_modes(e, xi, m)) return kSingular;
            }
            const double d = k0 * thickness[j];
            cplx pb[2];
            // Backward waves are followed from the exit face to the entry face, hence the minus
            // sign. With d = 2 and q = -0.5i the factor is exp(-1), about 0.37, not a growing one.
            for (int k = 0; k < 2; ++k) pb[k] = std::exp(cplx(0.0, -d) * m.q[2 + k]);
            if (!fold(s, previous, pf, m.field, pb)) return kSingular;
            // Set only after the fold, which still needs the forward factors of the previous
            // medium.
            for (int k = 0; k < 2; ++k) pf[k] = std::exp(cplx(0.0, d) * m.q[k]);
            previous = m.field;
        }
        if (!fold(s, previous, pf, out.field, unit)) return kSingular;
    }

    // Amplitudes on the outer waves are the Jones coefficients; (out, in)
    // column by column: pp, sp, ps, ss.
    for (int c = 0; c < 2; ++c)
        for (int o = 0; o < 2; ++o) {
            const int k = 2 * c + o;
            r[k] = s.s21(o, c);
            t[k] = s.s11(o, c);
            const double incident = in.flux[c];
            // The backward flux is negated to make R positive for a propagating wave. In the
            // example of eps 1 to 2.25, R = 0.04 and T = 0.64 * 1.5 = 0.96, which add up to one.
            R[k] = std::norm(r[k]) * -in.flux[2 + o] / incident;
            T[k] = std::norm(t[k]) * out.flux[o] / incident;
        }
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(r[k].real()) || !std::isfinite(r[k].imag()) ||
            !std::isfinite(t[k].real()) || !std::isfinite(t[k].imag()) || !std::isfinite(R[k]) ||
            !std::isfinite(T[k]))
            return kSingular;
    return kOk;
}

bool medium_waves(const calvera_complex *eps, double xi, double azimuth, bool unit,
                  MediumWaves &waves) {
    if (isotropic(eps) && !(eps[0].re == 0.0 && eps[0].im == 0.0)) {
        OuterWaves w;
        outer_waves(cplx(eps[0].re, eps[0].im), xi, w);
        for (int k = 0; k < 4; ++k)
            waves.field.col(k) = unit ? Vector4(w.field.col(k).normalized()) : w.field.col(k);
        // p and s share one normal component in an isotropic medium, and it is read from the s
        // column before any normalisation.
        waves.q[0] = waves.q[1] = w.field(3, 1);
        waves.q[2] = waves.q[3] = -w.field(3, 1);
    } else {
        GeneralModes m;
        const Tensor3 e = four_by_four::general::turned_about_z(tensor_at(eps), azimuth);
        if (!four_by_four::general::general_modes(e, xi, m)) return false;
        waves.field = m.field;
        for (int k = 0; k < 4; ++k) waves.q[k] = m.q[k];
    }
    // Taken from the stored columns, so the flux matches their scaling, whether normalised or not.
    for (int k = 0; k < 4; ++k) waves.flux[k] = four_by_four::general::flux_z(waves.field.col(k));
    return true;
}

bool tensor_block(int32_t n_layers, const calvera_complex *eps, const double *thickness, double k0,
                  double xi, double azimuth, const MediumWaves &front, const MediumWaves &back,
                  BlockScattering &out) {
    Scattering s;
    const cplx one(1.0, 0.0);
    const cplx unit[2] = {one, one};
    // A block of one layer has no interface: s11 and s22 stay the identity, s12 and s21 stay zero,
    // and the waves in back are not used.
    if (n_layers > 1) {
        Matrix4 previous = front.field;
        cplx pf[2] = {one, one};
        for (int32_t j = 1; j + 1 < n_layers; ++j) {
            MediumWaves m;
            // Inner waves are normalised as in tensor_point. The amplitudes of the result refer to
            // front and back as the caller scaled them.
            if (!medium_waves(eps + 9 * j, xi, azimuth, true, m)) return false;
            const double d = k0 * thickness[j];
            cplx pb[2];
            for (int k = 0; k < 2; ++k) pb[k] = std::exp(cplx(0.0, -d) * m.q[2 + k]);
            if (!fold(s, previous, pf, m.field, pb)) return false;
            for (int k = 0; k < 2; ++k) pf[k] = std::exp(cplx(0.0, d) * m.q[k]);
            previous = m.field;
        }
        if (!fold(s, previous, pf, back.field, unit)) return false;
    }
    for (int c = 0; c < 2; ++c)
        for (int o = 0; o < 2; ++o) {
            // Reached only after every fold has succeeded, so a false return leaves out untouched.
            // Index 1 is the second wave out for the first wave in.
            out.s11[2 * c + o] = s.s11(o, c);
            out.s12[2 * c + o] = s.s12(o, c);
            out.s21[2 * c + o] = s.s21(o, c);
            out.s22[2 * c + o] = s.s22(o, c);
        }
    return true;
}

}  // namespace physical
}  // namespace calvera
