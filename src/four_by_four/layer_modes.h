// The four plane-wave modes of a homogeneous uniaxial layer at a fixed
// tangential wave vector, for the four-by-four scattering-matrix solver.
//
// Frame: z is the stack normal, x-z the plane of incidence; a mode's fields
// vary as exp(i(kx x + q z - w t)) with kx = k0 xi. Every medium carries four
// modes, described by the field vector (Ex, Hy, Ey, -Hx). Complex arithmetic
// is the plain convention of common/complex_plain.h throughout.
//
// The work splits by what it depends on: prepare_layer (the layer and its
// azimuth offset: the axis trigonometry and permittivity combinations),
// mode_constants (and omega eps0: what does not change with the angle of
// incidence), layer_modes (the tangential component xi of one angle).
#ifndef CALVERA_FOUR_BY_FOUR_LAYER_MODES_H
#define CALVERA_FOUR_BY_FOUR_LAYER_MODES_H

#include "calvera.h"

namespace calvera {
namespace four_by_four {

// Everything the mode construction needs about one layer: the host's two
// permittivities, their combinations and the axis trigonometry.
struct LayerOptics {
    Complex eps_o;
    Complex eps_e;
    Complex delta_eps;   // eps_e - eps_o
    Complex eps_zz;      // zz element of the permittivity tensor
    Complex inv_eps_zz;  // 1 / eps_zz
    double sin_phi, cos_phi, sin2_phi, cos2_phi;
    double sin_theta, cos_theta;
};

// Axis trigonometry and permittivity combinations of one layer, with the
// azimuth offset psi added to phi and every angle multiplied by angle_unit.
LayerOptics prepare_layer(Complex eps_o, Complex eps_e, double phi, double theta, double psi,
                          double angle_unit);

// The same layer with other permittivities: the axis trigonometry of
// `geometry` kept, every permittivity combination formed afresh (the bits of
// prepare_layer with the same angles).
LayerOptics with_permittivities(const LayerOptics &geometry, Complex eps_o, Complex eps_e);

// Everything about one layer that the modes need and that does not change
// with the angle of incidence: the prepared layer, the xi-free coupling
// terms of the general construction (for one omega_eps0), and the xi-free
// parts of the choice of construction. Computed once per call and azimuth
// offset, read at every angle; the values are exactly those the per-angle
// formulas would compute.
struct ModeConstants {
    LayerOptics layer;
    Complex one_minus_across;  // 1 - cos^2 f sin^2 t delta / eps_e
    Complex sigma;             // general construction, xz coupling
    Complex tau;               // general construction, Ey coupling
    Complex zz_minus_o;        // eps_zz - eps_o, what the (Ex, Hy) waves see per unit xi
    Complex cos2_delta;        // cos^2 t delta, the same anisotropy without the rounding of eps_zz
    Complex flux_weight;       // eps_zz / (eps_o eps_e), for the forward extraordinary root
    bool passive;              // no gain: the extraordinary pair is ordered forward first
    double across_modulus;     // |cos^2 f sin^2 t delta|
    double along_modulus;      // |sin^2 f sin^2 t delta|
};

// The angle-independent constants of a layer for one omega_eps0.
ModeConstants mode_constants(const LayerOptics &layer, double omega_eps0);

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

// How the modes' two complex square roots are taken: by the mathematics
// library's csqrt (the bits of the exported routines), or from real square
// roots (cheaper, within a few units of the last place; the road of the
// physical outputs, whose bits are the library's own), which also scales
// the field vectors to unit length by a reciprocal.
enum class SquareRoots { library, arithmetic };

// The four modes of one layer at tangential component xi from its
// constants: normal components q[0..3] (in 1/length) and unit field
// vectors, column k of `field` for q[k]. Modes 1 and 3 carry the + roots,
// modes 2 and 4 the matching - roots; in a passive layer the + roots are the
// forward waves (decaying towards +z, or carrying energy towards +z where
// they do not decay). Returns the construction used. With coupled_vectors
// false the general construction leaves `field` as it is (for callers that
// build those vectors from the waves' polarisations instead).
Construction layer_modes(const ModeConstants &constants, double xi, double k0, double omega_mu0,
                         Complex q[4], Mat4 &field, bool coupled_vectors = true,
                         SquareRoots roots = SquareRoots::library);

}  // namespace four_by_four
}  // namespace calvera

#endif
