// Independent reference for the optics tests: a general anisotropic
// planar-stack solver written from Maxwell's equations (Berreman's 4x4
// differential form, numerical eigenmodes, scattering-matrix composition),
// closed forms to check it, and plain E-field Jones matrices in one stated
// p/s basis. It shares no code with the library and uses std::complex and
// Eigen only.
//
// ---------------------------------------------------------------------------
// Frame and units
// ---------------------------------------------------------------------------
// z is the stack normal, pointing from the incidence medium into the stack;
// the plane of incidence is x-z with the tangential wave vector along +x.
// Time dependence exp(-i omega t); a plane wave varies as
// exp(i k0 (xi x + q z)), so absorbing media have Im eps > 0 and a wave that
// decays towards +z has Im q > 0. xi = n_in sin(alpha) is the tangential
// wave-vector component in units of the vacuum wave number k0, q the normal
// one. Magnetic fields are given as Z0 H (Z0 = sqrt(mu0/eps0), the vacuum
// impedance), so for a plane wave H = kappa x E with kappa = (xi, 0, q),
// and the time-averaged Poynting vector is S = Re(E x conj(H)) / 2 in units
// of 1/Z0. Only ratios of fluxes are ever used. Non-magnetic media
// (mu = mu0); the permittivity tensor is complex symmetric.
//
// A uniaxial medium has eps = eps_o I + (eps_e - eps_o) c c^T for a unit
// optic axis c (a 3-vector in this frame; uniaxial() normalises it).
//
// ---------------------------------------------------------------------------
// Method
// ---------------------------------------------------------------------------
// With d/dx -> i k0 xi and d/dy -> 0, Maxwell's curl equations reduce to
// d psi / dz = i k0 D psi for psi = (Ex, Ey, Hx, Hy) (Ez and Hz eliminated:
// eps_zz Ez = -(xi Hy + eps_zx Ex + eps_zy Ey), Hz = xi Ey). The four
// eigenvalues of the Berreman matrix D are the normal components q of the
// medium's plane waves and its eigenvectors their tangential fields.
// Eigen::ComplexEigenSolver gives them; a (nearly) double eigenvalue, as in
// every isotropic medium, gets its two vectors from the two-dimensional
// null space of D - q I (singular value decomposition), since the
// eigensolver's vectors need not be independent there.
//
// Forward / backward classification of the four modes (forward = carries
// energy towards +z, or decays towards +z):
//   - |Im q| <= 1e-9 (1 + |q|) (a propagating wave of a transparent
//     medium): forward when the z component of its time-averaged Poynting
//     vector is positive. The sign of Re q does not decide: in a hyperbolic
//     medium (Re eps_o, Re eps_e of opposite signs) a forward-flux wave may
//     have Re q < 0 (negative refraction).
//   - otherwise (evanescent waves beyond a critical angle, absorbing media,
//     metals with Re eps < 0): forward when Im q > 0, the wave that decays
//     towards +z. In a passive medium that is also the direction of its
//     energy flow.
// Exactly two modes must come out forward; otherwise solve() throws
// std::runtime_error (for instance exactly at a critical angle of a lossless
// medium, where two modes merge at q = 0).
//
// Stack: every interface is a 4x4 scattering matrix between the mode
// amplitudes on its two sides (no exponentials), every film a diagonal
// propagation matrix with forward amplitudes referred to the film's entry
// face and backward amplitudes to its exit face, so that every factor
// exp(i k0 q d) that occurs has modulus <= 1. They are combined with the
// Redheffer star product. Nothing grows, so opaque films and thick
// absorbing stacks are fine.
//
// Outputs refer to the first interface (z = 0, incident and reflected waves,
// on the incidence side) and to the last interface (z = total thickness, the
// transmitted wave just behind it). For an absorbing exit medium the
// transmitted flux is therefore the flux just behind the last interface.
// Absorbing incidence medium: the incident and reflected waves are then not
// separately conserved, the total flux contains cross terms between them
// (Re of E_i x conj(H_r) + E_r x conj(H_i) does not vanish), and "R" has no
// unique meaning; the fluxes reported are those of each wave alone at
// z = 0, and the tests keep to transparent incidence media.
//
// ---------------------------------------------------------------------------
// p/s basis of the Jones convenience (isotropic outer media)
// ---------------------------------------------------------------------------
// For every wave (incident, reflected, transmitted) with unit propagation
// direction k = (sin, 0, cos) (cos = q / n, sin = xi / n, n = sqrt(eps),
// complex where the medium absorbs or the wave is evanescent):
//   s = y                          (same for all waves)
//   p = s x k                      so that (p, s, k) is right-handed:
//     incident    p_i = ( cos_i, 0, -sin_i)
//     reflected   p_r = (-cos_i, 0, -sin_i)
//     transmitted p_t = ( cos_t, 0, -sin_t)
// and for every wave Z0 H_y = n E_p (the p amplitude is H_y / n). The
// projections use the bilinear product (p.p = 1), so complex angles are fine.
// Jones matrices are stored J[out][in] with index 0 = p, 1 = s: J[0][1] is
// "ps", p out per unit s in. In this basis the Fresnel coefficients are
//   r_s = (q1 - q2) / (q1 + q2),               t_s = 2 q1 / (q1 + q2),
//   r_p = (e2 q1 - e1 q2) / (e2 q1 + e1 q2),   t_p = 2 n1 n2 q1 / (e2 q1 + e1 q2),
// so r_p = -r_s at normal incidence. Power fractions R[i][j], T[i][j] are
// ratios of the z component of the time-averaged Poynting vector of the
// outgoing i-polarised part to that of the incoming j-polarised wave.
//
// ---------------------------------------------------------------------------
// Conventions of the library's solvers, verified in test_reference_optics.cpp
// (on dielectric, lossless or weakly absorbing stacks)
// ---------------------------------------------------------------------------
// Optic axis. Both solvers put the axis of a layer with tilt theta and
// azimuth phi (plus the sweep point's offset psi) at, in the frame above,
//   c = ( sin(theta) sin(phi + psi), -sin(theta) cos(phi + psi), cos(theta) ).
// phi = 0 puts the axis's projection across the plane of incidence (along
// -y), phi = pi/2 in it (along +x); theta = 0 is the normal +z. For the
// two-by-two this is its own (sin theta cos phi, sin theta sin phi,
// cos theta) with its x = -y and its y = +x of this frame.
//
// Four-by-four amplitudes A[0..7] (r pp, sp, ps, ss, t pp, sp, ps, ss; first
// letter outgoing). A[k] = sqrt(f_k) z_k, z the raw blocks between
// outer-medium modes of unit Euclidean norm of (Ex, Hy_SI, Ey, -Hx_SI),
// Hy_SI = Y0 Hy (H of this file being Z0 H), Y0 = 1 / (c mu0) with the
// library's c = 299792448 and mu0 = 4 pi 1e-7 (Y0 ~ 1 / 376.7). f = (1,
// cos_i^2, 1 / cos_i^2, 1, rho cos_i / cos_t, rho cos_t cos_i,
// rho / (cos_i cos_t), rho cos_t / cos_i), rho = n2 / n1, n = sqrt(Re eps_o)
// of the outer media, cos_t = sqrt(1 - (n1 sin(alpha) / n2)^2).
// Isotropic outer media: the unit-norm p modes have Ex = +a_p and the s
// modes Ey = +a_s (forward and backward alike), real, with
//   a_p(n, cos) = 1 / sqrt(1 + (Y0 n / cos)^2),
//   a_s(n, cos) = 1 / sqrt(1 + (Y0 n cos)^2).
// So the library's reflected p direction is k x s = (cos_i, 0, sin_i),
// opposite to p_r above, and in the basis above (a_1 = a(n1, cos_i),
// a_2 = a(n2, cos_t)):
//   r_pp = -A[0]                      r_ps = -A[2] a_p1 / a_s1
//   r_sp =  A[1] a_s1 / a_p1          r_ss =  A[3]
//   t_ij =  A[4 + k] (a_i2 / a_j1) sqrt(cos_i / (rho cos_t)),
//           (ij, k) = (pp, 0), (sp, 1), (ps, 2), (ss, 3);
//   R_ij = power[k] (a_i1 / a_j1)^2,  T_ij = power[4 + k] (a_i2 / a_j1)^2
// (R, T the Poynting fractions above). The shares a differ from 1 by
// ~ (Y0 n)^2 / 2 ~ 1e-5: the library's power outputs deviate from the
// Fresnel values by that much.
// Uniaxial outer media: slot 1 (the "p" entries) is the library's mode 3,
// the extraordinary wave, slot 2 (the "s" entries) its mode 1, the
// ordinary wave, in both outer media and in both directions. z_ij = A / sqrt(f)
// is the amplitude of the unit-norm outgoing mode i per unit-norm incoming
// mode j, so for that incident mode E_r = sum_i z_ij e_i, e_i the field of
// the library's unit-norm mode i, and the flux fractions are
// R_ij = |z_ij|^2 |Sz(e_i)| / Sz(e_j) (likewise T), not the library's power
// outputs, whose f assume isotropic outer media of index sqrt(Re eps_o).
// When the axis of an outer medium has no component across the plane of
// incidence (theta = 0 or phi + psi = +-pi/2) its modes are pure (Ex, Hy)
// (extraordinary) and (Ey, -Hx) (ordinary) waves with Ex > 0, Ey > 0 real
// as in the isotropic case; otherwise their phase is the library's own
// (moduli and the cross ratios z11 z22 / (z12 z21) are verified there).
//
// Two-by-two Jones outputs (jpp, jsp, jps, jss). The solver carries the
// tangential field (its (E_y, E_x)) = (E_x, -E_y) of this frame for forward
// light only (no reflections), its layer 0 being the LAST layer crossed:
// its layers (L0, ..., L(n-1)) are films met in the order L(n-1), ..., L0,
// and xi = sqrt(Re eps_o[0]) sin(alpha). With M = T(L0) ... T(L(n-1)) the
// product of forward transfer matrices of (Ex, Ey) of this frame
// (forward_transfer) and c = cos(alpha),
//   jpp = M11,  jps = -M12 / c,  jsp = -M21 c,  jss = M22,
// that is J_2x2 = S (M11, M12 / c; M21 c, M22) S, S = diag(1, -1): the
// E-field transmission Jones matrix of the basis above with the s axis
// reversed, for outer media of index sqrt(Re eps_o[0]) on both sides and
// reflections neglected. Against the four-by-four between index-matched
// outer media: jpp = A[4], jsp = -A[5], jps = -A[6], jss = A[7] up to the
// two-by-two's neglect of reflections, an error of first order in the
// films' index mismatch (~2e-4 for eps_e - eps_o = 0.002 at oblique
// incidence) that cancels at normal incidence.
// up to second order).
#ifndef CALVERA_TEST_REFERENCE_OPTICS_H
#define CALVERA_TEST_REFERENCE_OPTICS_H

#include <array>
#include <complex>
#include <vector>

namespace calvera_test {
namespace reference {

using cplx = std::complex<double>;
using Vec3 = std::array<cplx, 3>;
using Tensor = std::array<std::array<cplx, 3>, 3>;  // eps[row][column]
using Mat22 = std::array<std::array<cplx, 2>, 2>;   // [out][in], 0 = p, 1 = s
using Real22 = std::array<std::array<double, 2>, 2>;

Tensor isotropic(cplx eps);
// eps_o I + (eps_e - eps_o) c c^T with c = axis / |axis|.
Tensor uniaxial(cplx eps_o, cplx eps_e, const std::array<double, 3> &axis);

// Time-averaged Poynting z component Re(Ex conj(Hy) - Ey conj(Hx)) / 2.
double poynting_z(const Vec3 &E, const Vec3 &H);

// One plane-wave mode of a homogeneous medium at a given xi.
struct Mode {
    cplx q;                   // normal wave-vector component / k0
    std::array<cplx, 4> psi;  // (Ex, Ey, Hx, Hy), unit Euclidean norm
    Vec3 E, H;                // full fields of that amplitude (H as Z0 H)
    double sz;                // poynting_z(E, H)
};

struct MediumModes {
    std::array<Mode, 2> forward;   // towards +z (flux or decay)
    std::array<Mode, 2> backward;  // towards -z
};

// The four modes of a medium, classified as described above. Throws
// std::runtime_error when the classification does not give two and two.
MediumModes medium_modes(const Tensor &eps, double xi);

// Tangential-E transfer matrix of forward light across a film of
// thickness d: (Ex, Ey) at z + d = M (Ex, Ey) at z, built from the film's
// two forward modes only (no reflections). k0 d in one argument.
Mat22 forward_transfer(const Tensor &eps, double xi, double k0d);

struct Layer {
    Tensor eps;
    double thickness;
};

struct Stack {
    Tensor incidence;
    std::vector<Layer> films;  // in the order light meets them
    Tensor exit;
};

struct Wave {
    Vec3 E{}, H{};
};

struct Solution {
    std::array<cplx, 2> incident{}, reflected{}, transmitted{};  // mode amplitudes
    Wave incident_wave, reflected_wave;                          // at z = 0 (incidence side)
    Wave transmitted_wave;                                       // just behind the last interface
    double sz_incident = 0, sz_reflected = 0, sz_transmitted = 0;
};

// The stack at one xi and k0 (lengths in the unit of 1/k0's length).
class StackSolver {
  public:
    StackSolver(const Stack &stack, double xi, double k0);

    const MediumModes &incidence_modes() const { return modes_.front(); }
    const MediumModes &exit_modes() const { return modes_.back(); }
    const MediumModes &film_modes(std::size_t j) const { return modes_[j + 1]; }

    // Incident wave given by the amplitudes of the incidence medium's two
    // forward modes.
    Solution solve_amplitudes(const std::array<cplx, 2> &a) const;
    // Incident wave given by its electric field vector at z = 0: it must be
    // a superposition of the two forward modes (checked; throws
    // std::invalid_argument otherwise).
    Solution solve_field(const Vec3 &E_incident) const;

    // Total field (E, H) at depth z (0 = first interface, total_thickness()
    // = last one) for incident forward amplitudes a: incident plus reflected
    // for z < 0, the transmitted wave beyond the last interface.
    Wave field_at(const std::array<cplx, 2> &a, double z) const;
    double total_thickness() const;

    // Mode amplitude reflection and transmission matrices [out][in].
    Mat22 reflection_modes() const { return r_; }
    Mat22 transmission_modes() const { return t_; }

  private:
    Stack stack_;
    double xi_, k0_;
    std::vector<MediumModes> modes_;  // incidence, films..., exit
    Mat22 r_{}, t_{};
};

// p unit vector of the basis above for the forward wave of normal
// component q (q = sqrt(eps - xi^2), Im q >= 0) in the isotropic medium eps,
// or for the wave reflected back into it (reflected = true); s is y.
Vec3 p_vector(cplx eps, double xi, cplx q, bool reflected);
Vec3 s_vector();

struct IsotropicJones {
    Mat22 r{}, t{};   // E-field Jones matrices, basis above
    Real22 R{}, T{};  // Poynting power fractions [out][in]
};

// Jones matrices of a stack whose outer media are isotropic (checked),
// incidence medium transparent (real eps > 0), at angle alpha in it.
IsotropicJones isotropic_jones(const Stack &stack, double alpha, double k0);

// ---------------------------------------------------------------------------
// Closed forms (basis above)
// ---------------------------------------------------------------------------
namespace closed_form {

// Normal component of the forward wave in an isotropic medium: the root of
// eps - xi^2 with Im q > 0, or q > 0 when it is real.
cplx forward_q(cplx eps, double xi);

struct Coefficients {
    cplx rp, rs, tp, ts;
};

// One interface between isotropic media eps1 (incidence) and eps2.
Coefficients fresnel(cplx eps1, cplx eps2, double xi);

// Film eps2 of thickness k0d between eps1 and eps3 (Airy sums).
Coefficients airy(cplx eps1, cplx eps2, double k0d, cplx eps3, double xi);

// Isotropic eps1 against a uniaxial half-space whose optic axis is along
// the normal z (Re eo > 0). rp, rs, ts as for fresnel(); tp is the ratio
// of transmitted to incident H_y, the p field of the uniaxial medium not
// being transverse.
Coefficients uniaxial_normal_axis(cplx eps1, cplx eps_o, cplx eps_e, double xi);

}  // namespace closed_form

}  // namespace reference
}  // namespace calvera_test

#endif
