// C++ core of the four-by-four scattering-matrix solver. The exported C
// routines smat_, model_, cinter_ and ainter_ only unpack their by-reference
// arguments and forward to these.
//
// Frame: z is the stack normal, x-z the plane of incidence; a mode's fields
// vary as exp(i(kx x + q z - w t)) with kx = k0 xi. Every medium carries four
// modes, described by the field vector (Ex, Hy, Ey, -Hx). Complex arithmetic
// is the plain convention of common/complex_plain.h throughout.
//
// All module-level storage of the solver (the per-call layer constants, the
// permittivity, trigonometric and mode tables, and the LU row-scale store)
// lives in one Workspace. The exported routines use the one static
// workspace of capacity 4096 layers; each thread of the parallel sweep owns
// an OwnedWorkspace sized to its stack and gets the same bits from the same
// core routines.
//
// The stack model reads only the layer constants: it computes each layer's
// modes at the moment the recursion takes the layer in, so the mode tables
// are filled only by fill_layer_modes, for callers that want the modes of a
// whole stack (smat_ reads them from its arguments).
#ifndef CALVERA_FOUR_BY_FOUR_FOUR_BY_FOUR_H
#define CALVERA_FOUR_BY_FOUR_FOUR_BY_FOUR_H

#include <cstdint>
#include <memory>
#include <vector>

#include "calvera.h"
#include "common/complex_functions.h"
#include "kernels/lu.h"

namespace calvera {
namespace four_by_four {

// Capacity of the static tables, and the largest stack cinter_ accepts.
constexpr int32_t kLayerCapacity = 4096;

// Everything about one layer that the modes need and that does not change
// with the angle of incidence: the permittivities and their combinations,
// the axis trigonometry, the xi-free coupling terms of the general
// construction (for one omega_eps0), and the xi-free parts of the choice of
// construction. Computed once per call and azimuth offset, read at every
// angle; the values are exactly those the per-angle formulas would compute.
struct LayerConstants {
    Complex eps_o;
    Complex eps_e;
    Complex delta_eps;         // eps_e - eps_o
    Complex eps_zz;            // zz element of the permittivity tensor
    Complex inv_eps_zz;        // 1 / eps_zz
    Complex one_minus_across;  // 1 - cos^2 f sin^2 t delta / eps_e
    Complex sigma;             // general construction, xz coupling
    Complex tau;               // general construction, Ey coupling
    Complex zz_minus_o;        // eps_zz - eps_o, what the (Ex, Hy) waves see per unit xi
    double sin_phi, cos_phi;
    double sin_theta, cos_theta;
    double across_modulus;  // |cos^2 f sin^2 t delta|
    double along_modulus;   // |sin^2 f sin^2 t delta|
};

// ---------------------------------------------------------------------------
// Workspace
// ---------------------------------------------------------------------------

// Views of the solver's tables; entry j (from 0) belongs to layer j + 1.
// Nothing here owns memory: the static instance points at fixed arrays, an
// OwnedWorkspace at heap arrays it allocated once.
struct Workspace {
    int32_t capacity;  // layers every table below holds

    // Per-call trigonometric tables of the optic axis (capacity doubles each).
    double *sin_phi;
    double *cos_phi;
    double *sin2_phi;
    double *cos2_phi;
    double *sin_theta;
    double *cos_theta;

    // Per-call permittivity combinations (capacity values each).
    Complex *delta_eps;   // eps_e - eps_o
    Complex *eps_zz;      // zz element of the permittivity tensor
    Complex *inv_eps_zz;  // 1 / eps_zz

    // Per-angle mode tables (fill_layer_modes).
    Complex *mode_kz;  // 4 * capacity: q1..q4 of layer j at 4j..4j+3
    Mat4 *mode_field;  // capacity unit field matrices, column k = mode k

    kernels::LuScaleStore *lu_scale;  // row scales of the 4x4 inversions

    // Per-call constants of every layer (capacity entries), one record per
    // layer in the order the stack model walks them.
    struct LayerConstants *constants;
};

// The one static workspace of the exported routines (capacity 4096, sharing
// the row-scale store of the exported ludcmp_). Not reentrant.
Workspace &static_workspace();

// A heap workspace for `capacity` layers with its own row-scale store. All
// allocation happens in the constructor.
class OwnedWorkspace {
  public:
    // Which tables to allocate: all of them, or only what the stack model
    // and the sweeps read (the layer constants and the row-scale store);
    // the trigonometric, permittivity and mode tables of prepare_layers and
    // fill_layer_modes are then null.
    enum class Tables { all, model_only };
    explicit OwnedWorkspace(int32_t capacity, Tables tables = Tables::all);
    Workspace &view() { return view_; }

  private:
    std::vector<double> trig_;
    std::vector<Complex> permittivity_;
    std::vector<Complex> mode_kz_;
    std::vector<Mat4> mode_field_;
    std::vector<LayerConstants> constants_;
    std::unique_ptr<kernels::LuScaleStore> lu_scale_;
    Workspace view_;
};

// ---------------------------------------------------------------------------
// Uniaxial layer modes
// ---------------------------------------------------------------------------

// Everything the mode construction needs about one layer: the host's two
// permittivities, their combinations and the axis trigonometry.
struct LayerOptics {
    Complex eps_o;
    Complex eps_e;
    Complex delta_eps;
    Complex eps_zz;
    Complex inv_eps_zz;
    double sin_phi, cos_phi, sin2_phi, cos2_phi;
    double sin_theta, cos_theta;
};

// Axis trigonometry and permittivity combinations of one layer, with the
// azimuth offset psi added to phi and every angle multiplied by angle_unit.
LayerOptics prepare_layer(Complex eps_o, Complex eps_e, double phi, double theta, double psi,
                          double angle_unit);

// Which field-vector construction a layer takes.
enum class Construction {
    // Axis with no component across the plane of incidence: (Ey, -Hx)
    // ordinary waves in columns 1-2, (Ex, Hy) extraordinary in 3-4.
    simple_ordinary_first,
    // Axis across the plane of incidence with the (Ex, Hy) waves seeing no
    // anisotropy: (Ey, -Hx) extraordinary waves in 1-2, (Ex, Hy) ordinary in 3-4.
    simple_extraordinary_first,
    // Coupled waves: ordinary pair in columns 1-2, extraordinary in 3-4.
    general,
};

Construction choose_construction(const LayerOptics &layer, double xi);

// The angle-independent constants of a layer for one omega_eps0.
LayerConstants layer_constants(const LayerOptics &layer, double omega_eps0);

// The four modes of a layer from its constants; uniaxial_modes is
// layer_constants followed by this, so both give the same bits.
Construction layer_modes(const LayerConstants &layer, double xi, double k0, double omega_mu0,
                         Complex q[4], Mat4 &field);

// The four modes of one layer at tangential component xi: normal components
// q[0..3] (in 1/length) and unit field vectors, column k of `field` for q[k].
// Modes 1 and 3 carry the + roots, modes 2 and 4 the matching - roots.
// Returns the construction used.
Construction uniaxial_modes(const LayerOptics &layer, double xi, double k0, double omega_mu0,
                            double omega_eps0, Complex q[4], Mat4 &field);

// Fills the trigonometric and permittivity tables of layers 1..n_layers
// (n_layers <= ws.capacity, caller's duty).
void prepare_layers(Workspace &ws, int32_t n_layers, const Complex *eps_o, const Complex *eps_e,
                    const double *phi, const double *theta, double psi, double angle_unit);

// Writes mode_kz and mode_field of layer index j (from 0) from the tables.
void fill_layer_modes(Workspace &ws, int32_t j, const Complex *eps_o, const Complex *eps_e,
                      double xi, double k0, double omega_mu0, double omega_eps0);

// ---------------------------------------------------------------------------
// Mode order, interface matrix, scattering recursion
// ---------------------------------------------------------------------------

// Fixed mode order of the medium of incidence and the exit medium: modes 3
// and 1 (the + roots) forward, 4 and 2 backward.
extern const int32_t kOuterModeOrder[4];

// Mode order of an inner medium from its eigenvalues q[0..3]: the eigenvalue
// ordering kernels (decreasing Im q, then the pair refinement), then one
// correction: a forward slot holding a wave that grows towards +z while the
// backward pair holds one that decays towards +z is exchanged with it (see
// mode_order.cpp). order[] receives indices from 1.
void inner_mode_order(const Complex q[4], int32_t order[4]);

// The same without that correction: the kernels' result as such.
void inner_mode_order_uncorrected(const Complex q[4], int32_t order[4]);

// V = the columns order(1..4) of W.
inline void ordered_modes(const Mat4 &W, const int32_t order[4], Mat4 &V) {
    for (int j = 0; j < 4; ++j) {
        const Complex *src = &W.m[4 * (order[j] - 1)];
        for (int i = 0; i < 4; ++i) V.m[4 * j + i] = src[i];
    }
}

// p(j) = exp(i thickness q(order(j))).
inline void propagation_factors(const Complex q[4], const int32_t order[4], double thickness,
                                Complex p[4]) {
    for (int j = 0; j < 4; ++j) {
        const Complex qj = q[order[j] - 1];
        // i * thickness * q: the phase thickness * Re q, the decay thickness * Im q.
        p[j] = cexp(Complex{-thickness * qj.im, thickness * qj.re});
    }
}

// G = (V_prev diag(p_prev))^-1 V_cur. On a singular matrix ierr becomes
// nonzero (and "Singular matrix." is written) and G is not formed.
void interface_matrix(const Mat4 &V_prev, const Complex p_prev[4], const Mat4 &V_cur, Mat4 &G,
                      int32_t &ierr, kernels::LuScaleStore &lu_scale);

// Reflection block r and transmission block t (2x2, column-major) of the
// whole stack from the modes of every medium. q holds 4 * n_layers values,
// W n_layers matrices; neither is read when n_layers <= 1. r and t are
// written only at the end of a successful run.
void scattering_recursion(const double *thickness, int32_t n_layers, Complex r[4], Complex t[4],
                          const Complex *q, const Mat4 *W, int32_t &ierr,
                          kernels::LuScaleStore &lu_scale);

// ---------------------------------------------------------------------------
// Stack model and entry points
// ---------------------------------------------------------------------------

// The host's description of a stack (arrays of n_layers values).
struct Stack {
    int32_t n_layers;
    const Complex *eps_o;
    const Complex *eps_e;
    const double *phi;
    const double *theta;
    const double *thickness;
};

// Eight power and eight amplitude coefficients per angle. Rejects, without
// reading or writing anything, n_layers < 1 and n_layers > ws.capacity.
void stack_model(Workspace &ws, const Stack &stack, int32_t n_angles, double psi, double angle_unit,
                 double k0, double omega_mu0, double omega_eps0, double *power, Complex *amplitude,
                 const double *angles, int32_t &ierr);

// Writes the constants of layers 1..n_layers (n_layers <= ws.capacity) for
// one azimuth offset, angle unit and omega_eps0.
void prepare_constants(Workspace &ws, const Stack &stack, double psi, double angle_unit,
                       double omega_eps0);

// The angle loop of stack_model on prepared constants (n_angles >= 1). On a
// singular interface ierr becomes nonzero, the "Singular matrix." and
// "Angle = " lines are written when `report` is set, and the angle and all
// later ones are left unwritten.
void model_angles(Workspace &ws, const Stack &stack, int32_t n_angles, double angle_unit, double k0,
                  double omega_mu0, double *power, Complex *amplitude, const double *angles,
                  int32_t &ierr, bool report);

// Points 1..count of a sweep, each a complete computation with its own error
// flag, the bits of one cinter_ call per point; the layer constants are
// shared by consecutive points with the same offset. Needs
// 1 <= n_layers <= ws.capacity (otherwise nothing happens). status, when
// not null, receives 0 (computed) or 1 (singular, outputs untouched) per
// point; the diagnostic lines are written only when `report` is set.
void sweep_points(Workspace &ws, const Stack &stack, int32_t count, double wavelength,
                  double *power, Complex *amplitude, const double *angles, const double *psi,
                  int32_t *status, bool report);

// Status of a point of parallel_sweep (calvera_4x4_sweep).
constexpr int32_t kSweepStatusOk = 0;        // computed
constexpr int32_t kSweepStatusSingular = 1;  // singular interface matrix; outputs untouched
constexpr int32_t kSweepStatusNoMemory = 2;  // workspaces not allocated; nothing computed
constexpr int32_t kSweepStatusNoStack = 3;   // n_layers < 1; nothing read or computed

// The sweep of `sweep` on up to requested_threads threads (0: one per
// hardware thread; negative: 1; never more than the points or 256), each
// point with exactly the bits of ainter_, for any number of layers. Every
// thread gets a workspace sized to the stack, allocated before any point is
// computed; nothing is printed, status[i] tells what happened to point i
// (codes above). The points go out in contiguous blocks to whichever thread
// is free, which balances cores of unequal speed without changing a bit.
// n_points <= 0 touches nothing. Outputs that overlap an
// input make the points depend on each other: the sweep then runs on one
// thread in ainter_'s order.
void parallel_sweep(const Stack &stack, int32_t n_points, double wavelength, double *power,
                    Complex *amplitude, const double *angles, const double *psi, int32_t *status,
                    int32_t requested_threads);

// Vacuum wave number and the two material constants for one wavelength.
struct WaveConstants {
    double k0;
    double omega_mu0;
    double omega_eps0;
};
WaveConstants wave_constants(double wavelength);

// One azimuth offset and a list of angles; at most kLayerCapacity layers
// (more: the "rebuild fortran with more layers" line and nothing else).
void single_offset(Workspace &ws, const Stack &stack, int32_t n_angles, double wavelength,
                   double *power, Complex *amplitude, const double *angles, double psi);

// A sweep of (angle, offset) points, one single_offset call per point.
void sweep(Workspace &ws, const Stack &stack, int32_t n_angles, double wavelength, double *power,
           Complex *amplitude, const double *angles, const double *psi);

}  // namespace four_by_four
}  // namespace calvera

#endif
