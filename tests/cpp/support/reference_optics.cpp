// Reference planar-stack solver: Berreman matrix, numerical eigenmodes,
// scattering matrices combined by the Redheffer star product. See
// reference_optics.h for the frame, the conventions and the method.
#include "reference_optics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <eigen3/Eigen/Dense>
#include <eigen3/Eigen/Eigenvalues>

namespace calvera_test {
namespace reference {

namespace {

using M4 = Eigen::Matrix4cd;
using M2 = Eigen::Matrix2cd;
using V4 = Eigen::Vector4cd;
using V2 = Eigen::Vector2cd;

const cplx kI(0.0, 1.0);

// Berreman matrix D of d psi/dz = i k0 D psi, psi = (Ex, Ey, Hx, Hy), from
//   curl E = i k0 H,  curl H = -i k0 eps E  (H standing for Z0 H),
// with d/dx = i k0 xi, d/dy = 0:
//   Ex' = i k0 (Hy + xi Ez)          Ey' = -i k0 Hx
//   Hx' = i k0 (xi^2 Ey - (eps E)_y) Hy' = i k0 (eps E)_x
//   Hz = xi Ey,  (eps E)_z = -xi Hy.
M4 berreman_matrix(const Tensor &e, double xi) {
    const cplx ezz = e[2][2];
    // Ez = ax Ex + ay Ey + ah Hy.
    const cplx ax = -e[2][0] / ezz, ay = -e[2][1] / ezz, ah = -xi / ezz;
    M4 D = M4::Zero();
    D(0, 0) = xi * ax;
    D(0, 1) = xi * ay;
    D(0, 3) = 1.0 + xi * ah;
    D(1, 2) = -1.0;
    D(2, 0) = -(e[1][0] + e[1][2] * ax);
    D(2, 1) = xi * xi - (e[1][1] + e[1][2] * ay);
    D(2, 3) = -e[1][2] * ah;
    D(3, 0) = e[0][0] + e[0][2] * ax;
    D(3, 1) = e[0][1] + e[0][2] * ay;
    D(3, 3) = e[0][2] * ah;
    return D;
}

Mode make_mode(const Tensor &e, double xi, cplx q, V4 v) {
    // Fix the phase: the largest component real and positive.
    Eigen::Index k = 0;
    v.cwiseAbs().maxCoeff(&k);
    v *= std::abs(v(k)) / v(k);
    v.normalize();
    Mode m;
    m.q = q;
    for (int i = 0; i < 4; ++i) m.psi[static_cast<std::size_t>(i)] = v(i);
    const cplx Ex = v(0), Ey = v(1), Hx = v(2), Hy = v(3);
    const cplx Ez = -(xi * Hy + e[2][0] * Ex + e[2][1] * Ey) / e[2][2];
    m.E = {Ex, Ey, Ez};
    m.H = {Hx, Hy, xi * Ey};
    m.sz = poynting_z(m.E, m.H);
    return m;
}

// Null vectors of D - q I: the right singular vectors of its `count`
// smallest singular values.
std::vector<V4> null_vectors(const M4 &D, cplx q, int count) {
    Eigen::JacobiSVD<M4> svd(D - q * M4::Identity(), Eigen::ComputeFullV);
    std::vector<V4> out;
    for (int i = 0; i < count; ++i) out.push_back(svd.matrixV().col(3 - i));
    return out;
}

struct SMatrix {
    M2 s11, s12, s21, s22;
};

SMatrix identity_s() { return {M2::Identity(), M2::Zero(), M2::Zero(), M2::Identity()}; }

// Redheffer star product: A on the incidence side, B behind it. Each maps
// (forward in on its left, backward in on its right) to (forward out on its
// right, backward out on its left).
SMatrix star(const SMatrix &A, const SMatrix &B) {
    const M2 I = M2::Identity();
    const M2 X = (I - A.s12 * B.s21).inverse();
    const M2 Y = (I - B.s21 * A.s12).inverse();
    SMatrix S;
    S.s11 = B.s11 * X * A.s11;
    S.s12 = B.s12 + B.s11 * X * A.s12 * B.s22;
    S.s21 = A.s21 + A.s22 * B.s21 * X * A.s11;
    S.s22 = A.s22 * Y * B.s22;
    return S;
}

struct ModeMatrices {
    Eigen::Matrix<cplx, 4, 2> F, B;  // psi columns of forward / backward modes
};

ModeMatrices mode_matrices(const MediumModes &m) {
    ModeMatrices out;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i) {
            out.F(i, k) = m.forward[static_cast<std::size_t>(k)].psi[static_cast<std::size_t>(i)];
            out.B(i, k) = m.backward[static_cast<std::size_t>(k)].psi[static_cast<std::size_t>(i)];
        }
    return out;
}

// Interface between media a (left) and b (right), amplitudes on both sides
// at the interface plane: continuity of psi,
//   F_a f_a + B_a b_a = F_b f_b + B_b b_b,
// solved for the outgoing (f_b, b_a) from the incoming (f_a, b_b).
SMatrix interface_s(const MediumModes &a, const MediumModes &b) {
    const ModeMatrices ma = mode_matrices(a), mb = mode_matrices(b);
    M4 lhs, rhs;
    lhs << mb.F, -ma.B;
    rhs << ma.F, -mb.B;
    const M4 S = lhs.fullPivLu().solve(rhs);
    return {S.block<2, 2>(0, 0), S.block<2, 2>(0, 2), S.block<2, 2>(2, 0), S.block<2, 2>(2, 2)};
}

// A film of k0 d: forward amplitudes referred to its entry face, backward
// ones to its exit face. |exp(i k0 d q_f)| <= 1 and |exp(-i k0 d q_b)| <= 1.
SMatrix propagation_s(const MediumModes &m, double k0d) {
    SMatrix S{M2::Zero(), M2::Zero(), M2::Zero(), M2::Zero()};
    for (int k = 0; k < 2; ++k) {
        S.s11(k, k) = std::exp(kI * k0d * m.forward[static_cast<std::size_t>(k)].q);
        S.s22(k, k) = std::exp(-kI * k0d * m.backward[static_cast<std::size_t>(k)].q);
    }
    return S;
}

Wave combine(const Mode &m1, cplx a1, const Mode &m2, cplx a2) {
    Wave w;
    for (std::size_t i = 0; i < 3; ++i) {
        w.E[i] = a1 * m1.E[i] + a2 * m2.E[i];
        w.H[i] = a1 * m1.H[i] + a2 * m2.H[i];
    }
    return w;
}

Wave add(const Wave &a, const Wave &b) {
    Wave w;
    for (std::size_t i = 0; i < 3; ++i) {
        w.E[i] = a.E[i] + b.E[i];
        w.H[i] = a.H[i] + b.H[i];
    }
    return w;
}

Mat22 to_mat22(const M2 &m) {
    Mat22 out;
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t j = 0; j < 2; ++j)
            out[i][j] = m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
    return out;
}

bool is_isotropic(const Tensor &e) {
    const double scale = std::abs(e[0][0]);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            const cplx expected = i == j ? e[0][0] : cplx(0.0);
            if (std::abs(e[i][j] - expected) > 1e-14 * scale) return false;
        }
    return true;
}

}  // namespace

Tensor isotropic(cplx eps) {
    Tensor t{};
    for (std::size_t i = 0; i < 3; ++i) t[i][i] = eps;
    return t;
}

Tensor uniaxial(cplx eps_o, cplx eps_e, const std::array<double, 3> &axis) {
    const double norm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    Tensor t{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            t[i][j] = (i == j ? eps_o : cplx(0.0)) +
                      (eps_e - eps_o) * (axis[i] / norm) * (axis[j] / norm);
    return t;
}

double poynting_z(const Vec3 &E, const Vec3 &H) {
    return 0.5 * std::real(E[0] * std::conj(H[1]) - E[1] * std::conj(H[0]));
}

MediumModes medium_modes(const Tensor &eps, double xi) {
    const M4 D = berreman_matrix(eps, xi);
    Eigen::ComplexEigenSolver<M4> solver(D, true);
    if (solver.info() != Eigen::Success) throw std::runtime_error("eigensolver failed");
    std::array<cplx, 4> q;
    for (int i = 0; i < 4; ++i) q[static_cast<std::size_t>(i)] = solver.eigenvalues()(i);
    const double scale = 1.0 + D.cwiseAbs().maxCoeff();

    // Eigenvectors; a pair of (nearly) equal eigenvalues takes its two
    // vectors from the null space of D - q I at their mean.
    std::array<V4, 4> vec;
    std::array<bool, 4> done{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (done[i]) continue;
        std::size_t partner = 4;
        for (std::size_t j = i + 1; j < 4; ++j)
            if (!done[j] && std::abs(q[i] - q[j]) < 1e-8 * scale) partner = j;
        if (partner < 4) {
            const cplx mean = 0.5 * (q[i] + q[partner]);
            const std::vector<V4> ns = null_vectors(D, mean, 2);
            q[i] = q[partner] = mean;
            vec[i] = ns[0];
            vec[partner] = ns[1];
            done[i] = done[partner] = true;
        } else {
            vec[i] = solver.eigenvectors().col(static_cast<Eigen::Index>(i));
            done[i] = true;
        }
    }

    MediumModes out;
    int n_forward = 0, n_backward = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Mode m = make_mode(eps, xi, q[i], vec[i]);
        const bool propagating = std::abs(m.q.imag()) <= 1e-9 * (1.0 + std::abs(m.q));
        const bool forward = propagating ? m.sz > 0.0 : m.q.imag() > 0.0;
        if (forward) {
            if (n_forward == 2) throw std::runtime_error("more than two forward modes");
            out.forward[static_cast<std::size_t>(n_forward++)] = m;
        } else {
            if (n_backward == 2) throw std::runtime_error("more than two backward modes");
            out.backward[static_cast<std::size_t>(n_backward++)] = m;
        }
    }
    return out;
}

Mat22 forward_transfer(const Tensor &eps, double xi, double k0d) {
    const MediumModes m = medium_modes(eps, xi);
    M2 W, P = M2::Zero();
    for (int k = 0; k < 2; ++k) {
        const Mode &f = m.forward[static_cast<std::size_t>(k)];
        W(0, k) = f.E[0];
        W(1, k) = f.E[1];
        P(k, k) = std::exp(kI * k0d * f.q);
    }
    return to_mat22(W * P * W.inverse());
}

StackSolver::StackSolver(const Stack &stack, double xi, double k0)
    : stack_(stack), xi_(xi), k0_(k0) {
    modes_.push_back(medium_modes(stack.incidence, xi));
    for (const Layer &l : stack.films) modes_.push_back(medium_modes(l.eps, xi));
    modes_.push_back(medium_modes(stack.exit, xi));
    SMatrix S = identity_s();
    for (std::size_t j = 0; j + 1 < modes_.size(); ++j) {
        if (j > 0) S = star(S, propagation_s(modes_[j], k0_ * stack_.films[j - 1].thickness));
        S = star(S, interface_s(modes_[j], modes_[j + 1]));
    }
    r_ = to_mat22(S.s21);
    t_ = to_mat22(S.s11);
}

double StackSolver::total_thickness() const {
    double d = 0.0;
    for (const Layer &l : stack_.films) d += l.thickness;
    return d;
}

Solution StackSolver::solve_amplitudes(const std::array<cplx, 2> &a) const {
    Solution s;
    s.incident = a;
    for (std::size_t i = 0; i < 2; ++i) {
        s.reflected[i] = r_[i][0] * a[0] + r_[i][1] * a[1];
        s.transmitted[i] = t_[i][0] * a[0] + t_[i][1] * a[1];
    }
    const MediumModes &in = modes_.front(), &out = modes_.back();
    s.incident_wave = combine(in.forward[0], a[0], in.forward[1], a[1]);
    s.reflected_wave = combine(in.backward[0], s.reflected[0], in.backward[1], s.reflected[1]);
    s.transmitted_wave =
        combine(out.forward[0], s.transmitted[0], out.forward[1], s.transmitted[1]);
    s.sz_incident = poynting_z(s.incident_wave.E, s.incident_wave.H);
    s.sz_reflected = poynting_z(s.reflected_wave.E, s.reflected_wave.H);
    s.sz_transmitted = poynting_z(s.transmitted_wave.E, s.transmitted_wave.H);
    return s;
}

Solution StackSolver::solve_field(const Vec3 &E) const {
    const MediumModes &in = modes_.front();
    // The tangential components fix the two forward amplitudes ...
    M2 W;
    for (int k = 0; k < 2; ++k) {
        W(0, k) = in.forward[static_cast<std::size_t>(k)].E[0];
        W(1, k) = in.forward[static_cast<std::size_t>(k)].E[1];
    }
    const V2 a = W.fullPivLu().solve(V2(E[0], E[1]));
    // ... and Ez must then agree.
    const cplx ez = a(0) * in.forward[0].E[2] + a(1) * in.forward[1].E[2];
    const double size = std::abs(E[0]) + std::abs(E[1]) + std::abs(E[2]);
    if (std::abs(ez - E[2]) > 1e-10 * size)
        throw std::invalid_argument("field is not a forward wave of the incidence medium");
    return solve_amplitudes({a(0), a(1)});
}

Wave StackSolver::field_at(const std::array<cplx, 2> &a, double z) const {
    const Solution s = solve_amplitudes(a);
    const MediumModes &in = modes_.front(), &out = modes_.back();
    const double D = total_thickness();
    auto phase = [&](const Mode &m, double dz) { return std::exp(kI * k0_ * m.q * dz); };
    if (z <= 0.0) {
        const Wave inc = combine(in.forward[0], a[0] * phase(in.forward[0], z), in.forward[1],
                                 a[1] * phase(in.forward[1], z));
        const Wave ref = combine(in.backward[0], s.reflected[0] * phase(in.backward[0], z),
                                 in.backward[1], s.reflected[1] * phase(in.backward[1], z));
        return add(inc, ref);
    }
    if (z >= D) {
        return combine(out.forward[0], s.transmitted[0] * phase(out.forward[0], z - D),
                       out.forward[1], s.transmitted[1] * phase(out.forward[1], z - D));
    }
    // Film j holding z, with faces zl < z <= zr.
    std::size_t j = 0;
    double zl = 0.0;
    while (j + 1 < stack_.films.size() && z > zl + stack_.films[j].thickness) {
        zl += stack_.films[j].thickness;
        ++j;
    }
    const double zr = zl + stack_.films[j].thickness;
    const std::size_t m = j + 1;  // index of the film in modes_
    // Partial scattering matrices: everything before the film's entry face,
    // everything after it; then the same around the exit face.
    auto range = [&](std::size_t first_medium, bool with_first_film, std::size_t last_medium) {
        SMatrix S = identity_s();
        for (std::size_t k = first_medium; k < last_medium; ++k) {
            if (k > 0 && (k > first_medium || with_first_film))
                S = star(S, propagation_s(modes_[k], k0_ * stack_.films[k - 1].thickness));
            S = star(S, interface_s(modes_[k], modes_[k + 1]));
        }
        return S;
    };
    const V2 a0(a[0], a[1]);
    const M2 I = M2::Identity();
    // Entry face: forward amplitudes inside the film.
    const SMatrix before = range(0, false, m);
    SMatrix after = propagation_s(modes_[m], k0_ * stack_.films[j].thickness);
    after = star(after, range(m, false, modes_.size() - 1));
    const V2 f = (I - before.s12 * after.s21).inverse() * before.s11 * a0;
    // Exit face: backward amplitudes inside the film.
    const SMatrix before2 = star(before, propagation_s(modes_[m], k0_ * stack_.films[j].thickness));
    const SMatrix after2 = range(m, false, modes_.size() - 1);
    const V2 f2 = (I - before2.s12 * after2.s21).inverse() * before2.s11 * a0;
    const V2 b = after2.s21 * f2;
    const MediumModes &fm = modes_[m];
    const Wave fw = combine(fm.forward[0], f(0) * phase(fm.forward[0], z - zl), fm.forward[1],
                            f(1) * phase(fm.forward[1], z - zl));
    const Wave bw = combine(fm.backward[0], b(0) * phase(fm.backward[0], z - zr), fm.backward[1],
                            b(1) * phase(fm.backward[1], z - zr));
    return add(fw, bw);
}

Vec3 p_vector(cplx eps, double xi, cplx q, bool reflected) {
    const cplx n = std::sqrt(eps);
    const cplx c = q / n, s = xi / n;
    if (reflected) return {-c, 0.0, -s};
    return {c, 0.0, -s};
}

Vec3 s_vector() { return {0.0, 1.0, 0.0}; }

IsotropicJones isotropic_jones(const Stack &stack, double alpha, double k0) {
    if (!is_isotropic(stack.incidence) || !is_isotropic(stack.exit))
        throw std::invalid_argument("outer media must be isotropic");
    const cplx e1 = stack.incidence[0][0], e2 = stack.exit[0][0];
    if (e1.imag() != 0.0 || e1.real() <= 0.0)
        throw std::invalid_argument("incidence medium must be transparent");
    const double xi = std::sqrt(e1.real()) * std::sin(alpha);
    const StackSolver solver(stack, xi, k0);
    const cplx q1 = solver.incidence_modes().forward[0].q;
    const cplx q2 = solver.exit_modes().forward[0].q;
    const Vec3 pi = p_vector(e1, xi, q1, false), pr = p_vector(e1, xi, q1, true);
    const Vec3 pt = p_vector(e2, xi, q2, false), s = s_vector();
    auto dot = [](const Vec3 &u, const Vec3 &v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    // Flux of a plane wave E of normal component q (H = kappa x E).
    auto flux = [xi](const Vec3 &E, cplx q) {
        const Vec3 H = {-q * E[1], q * E[0] - xi * E[2], xi * E[1]};
        return poynting_z(E, H);
    };
    auto scaled = [](const Vec3 &v, cplx a) { return Vec3{a * v[0], a * v[1], a * v[2]}; };
    IsotropicJones out;
    const std::array<Vec3, 2> incident = {pi, s};
    for (std::size_t j = 0; j < 2; ++j) {
        const Solution sol = solver.solve_field(incident[j]);
        out.r[0][j] = dot(sol.reflected_wave.E, pr);
        out.r[1][j] = dot(sol.reflected_wave.E, s);
        out.t[0][j] = dot(sol.transmitted_wave.E, pt);
        out.t[1][j] = dot(sol.transmitted_wave.E, s);
        const double in = flux(incident[j], q1);
        out.R[0][j] = -flux(scaled(pr, out.r[0][j]), -q1) / in;
        out.R[1][j] = -flux(scaled(s, out.r[1][j]), -q1) / in;
        out.T[0][j] = flux(scaled(pt, out.t[0][j]), q2) / in;
        out.T[1][j] = flux(scaled(s, out.t[1][j]), q2) / in;
    }
    return out;
}

namespace closed_form {

cplx forward_q(cplx eps, double xi) {
    cplx q = std::sqrt(eps - xi * xi);
    if (q.imag() < 0.0 || (q.imag() == 0.0 && q.real() < 0.0)) q = -q;
    return q;
}

// Fresnel's equations, derived from the continuity of Ey, Hx (s) and of
// Hy, Ex (p) with Ex = q Hy / eps for a forward and -q Hy / eps for a
// backward p wave (Born & Wolf, Principles of Optics, 7th ed., Cambridge
// University Press 1999, ch. 1), with complex q for absorbing media and
// beyond the critical angle.
Coefficients fresnel(cplx e1, cplx e2, double xi) {
    const cplx q1 = forward_q(e1, xi), q2 = forward_q(e2, xi);
    const cplx n1 = std::sqrt(e1), n2 = std::sqrt(e2);
    Coefficients c;
    c.rs = (q1 - q2) / (q1 + q2);
    c.ts = 2.0 * q1 / (q1 + q2);
    c.rp = (e2 * q1 - e1 * q2) / (e2 * q1 + e1 * q2);
    c.tp = 2.0 * n1 * n2 * q1 / (e2 * q1 + e1 * q2);
    return c;
}

// Airy's summation of the multiple reflections in a film (Born & Wolf
// 1999, ch. 1 and 7): r = (r12 + r23 e^{2i b}) / (1 + r12 r23 e^{2i b}),
// t = t12 t23 e^{i b} / (1 + r12 r23 e^{2i b}), b = k0 d q2. It holds for p
// as well in this basis because p amplitudes are H_y / n, and H_y obeys the
// same scalar problem as E_y with q / eps in place of q.
Coefficients airy(cplx e1, cplx e2, double k0d, cplx e3, double xi) {
    const Coefficients a = fresnel(e1, e2, xi), b = fresnel(e2, e3, xi);
    const cplx ph = std::exp(kI * k0d * forward_q(e2, xi));
    Coefficients c;
    c.rs = (a.rs + b.rs * ph * ph) / (1.0 + a.rs * b.rs * ph * ph);
    c.rp = (a.rp + b.rp * ph * ph) / (1.0 + a.rp * b.rp * ph * ph);
    c.ts = a.ts * b.ts * ph / (1.0 + a.rs * b.rs * ph * ph);
    c.tp = a.tp * b.tp * ph / (1.0 + a.rp * b.rp * ph * ph);
    return c;
}

// Uniaxial half-space, optic axis along z: eps = diag(eo, eo, ee). The s
// wave sees eo alone, q_o = sqrt(eo - xi^2). For the p wave, Hy' = i k0 eo Ex
// and Ex' = i k0 (1 - xi^2 / ee) Hy give q_e^2 = eo (1 - xi^2 / ee) and
// Ex = q_e Hy / eo, so the isotropic formulas hold with q2 -> q_e and
// e2 -> eo in the admittance q / eps. Derived here from Maxwell's
// equations; the same extraordinary-wave result is in Yeh, "Optical Waves
// in Layered Media" (Wiley 1988), and Azzam & Bashara, "Ellipsometry and
// Polarized Light" (North-Holland 1977), chapters on anisotropic media.
// tp here is the ratio of transmitted to incident H_y (both as Z0 H).
Coefficients uniaxial_normal_axis(cplx e1, cplx eo, cplx ee, double xi) {
    const cplx q1 = forward_q(e1, xi), qo = forward_q(eo, xi);
    cplx qe = std::sqrt(eo * (1.0 - xi * xi / ee));
    if (qe.imag() < 0.0 || (qe.imag() == 0.0 && qe.real() < 0.0)) qe = -qe;
    Coefficients c;
    c.rs = (q1 - qo) / (q1 + qo);
    c.ts = 2.0 * q1 / (q1 + qo);
    c.rp = (q1 / e1 - qe / eo) / (q1 / e1 + qe / eo);
    c.tp = 2.0 * (q1 / e1) / (q1 / e1 + qe / eo);
    return c;
}

}  // namespace closed_form

}  // namespace reference
}  // namespace calvera_test
