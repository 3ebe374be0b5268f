/*
 * Registration of the library's routines with R. Dynamic symbol lookup is
 * switched off: only the routines listed here can be called from R.
 *
 * The legacy by-reference routines (include/calvera_legacy.h) are
 * registered for .C, as native symbol objects (C_lien_2x2_optics,
 * C_ainter_, ...) with the type of every argument, and by name, as a host
 * written against the library's routine names calls them:
 * .C("ainter_", ..., PACKAGE = "calvera").
 *
 * The package's R code itself calls the library only through the .Call
 * routines of the one table below: the shims over the public API
 * (calls.c) and the sweep runner's block routines (sweep_blocks.c), which
 * fill preallocated result columns block by block.
 *
 * The inner steps of the two-by-two solver (_lien_2x2_stack and friends)
 * take scalars by value and cannot be called through .C; they are not
 * registered.
 */
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "calvera.h"
#include "r/calls.h"
#include "r/colour.h"
#include "r/fit_sets.h"
#include "r/layers.h"
#include "r/material_files.h"
#include "r/registration.h"
#include "r/sweep_blocks.h"
#include "r/tensor.h"

/* Complex and Mat4 arrays arrive as R complex vectors (same layout as
 * Rcomplex), 32-bit counts as integer vectors, everything else as doubles.
 *
 * The first arguments of the four-by-four sweeps, of the physical outputs
 * and of the absorption sweep: n_layers, the count of points (n_angles or
 * n_points), eps_o eps_e phi theta thickness wavelength. */
#define LAYER_SWEEP_TYPES INTSXP, INTSXP, CPLXSXP, CPLXSXP, REALSXP, REALSXP, REALSXP, REALSXP

static R_NativePrimitiveArgType lien_2x2_optics_types[18] = {
    REALSXP, REALSXP, REALSXP, REALSXP, /* jpp2 jsp2 jps2 jss2 */
    CPLXSXP, CPLXSXP, CPLXSXP, CPLXSXP, /* jpp jsp jps jss */
    INTSXP,  REALSXP, REALSXP, REALSXP, /* n_angles angles psi wavelength */
    INTSXP,  REALSXP, REALSXP, REALSXP, /* n_layers thickness theta phi */
    CPLXSXP, CPLXSXP                    /* eps_o eps_e */
};

/* ainter_ and cinter_ share one argument list. */
static R_NativePrimitiveArgType inter_types[12] = {
    /* ..., power amplitude angles psi */
    LAYER_SWEEP_TYPES, REALSXP, CPLXSXP, REALSXP, REALSXP};

static R_NativePrimitiveArgType model_types[17] = {
    INTSXP,  CPLXSXP, CPLXSXP, /* n_layers eps_o eps_e */
    REALSXP, REALSXP, REALSXP, /* phi theta thickness */
    INTSXP,  INTSXP,           /* (unused) n_angles */
    REALSXP, REALSXP, REALSXP, /* psi angle_unit k0 */
    REALSXP, REALSXP,          /* omega_mu0 omega_eps0 */
    REALSXP, CPLXSXP, REALSXP, /* power amplitude angles */
    INTSXP                     /* ierr */
};

static R_NativePrimitiveArgType smat_types[7] = {
    REALSXP, INTSXP,  CPLXSXP, CPLXSXP,
    CPLXSXP, CPLXSXP, INTSXP
    /* thickness n_layers r t q W ierr */
};

static R_NativePrimitiveArgType ludcmp_types[5] = {
    CPLXSXP, INTSXP, INTSXP, INTSXP, INTSXP /* a n lda perm ierr */
};
static R_NativePrimitiveArgType lubksb_types[5] = {
    CPLXSXP, INTSXP, INTSXP, INTSXP, CPLXSXP /* a n lda perm b */
};
static R_NativePrimitiveArgType invmat_types[4] = {
    CPLXSXP, CPLXSXP, CPLXSXP, INTSXP /* a work ainv ierr */
};
static R_NativePrimitiveArgType cmatx_types[4] = {
    CPLXSXP, CPLXSXP, CPLXSXP, INTSXP /* a b c n */
};
static R_NativePrimitiveArgType sort_types[3] = {
    REALSXP, INTSXP, INTSXP /* keys n order */
};
static R_NativePrimitiveArgType sort2_types[4] = {
    REALSXP, REALSXP, INTSXP, INTSXP /* re im n order */
};

/* The threaded sweeps: the argument lists of lien_2x2_optics and ainter_,
 * plus (for the four-by-four one) a per-point status vector, and a thread
 * count. */
static R_NativePrimitiveArgType sweep_2x2_types[19] = {
    REALSXP, REALSXP, REALSXP, REALSXP, /* jpp2 jsp2 jps2 jss2 */
    CPLXSXP, CPLXSXP, CPLXSXP, CPLXSXP, /* jpp jsp jps jss */
    INTSXP,  REALSXP, REALSXP, REALSXP, /* n_angles angles psi wavelength */
    INTSXP,  REALSXP, REALSXP, REALSXP, /* n_layers thickness theta phi */
    CPLXSXP, CPLXSXP,                   /* eps_o eps_e */
    INTSXP                              /* n_threads */
};
static R_NativePrimitiveArgType sweep_4x4_types[14] = {
    /* ..., power amplitude angles psi status n_threads */
    LAYER_SWEEP_TYPES, REALSXP, CPLXSXP, REALSXP, REALSXP, INTSXP, INTSXP};

/* The spectral sweeps of the physical outputs: permittivities per layer and
 * wavelength, the same points at every wavelength, outputs and a status per
 * (wavelength, point) pair, a thread count. */
static R_NativePrimitiveArgType spectral_types[15] = {
    INTSXP,  INTSXP,  INTSXP,         /* n_layers n_wavelengths n_points */
    CPLXSXP, CPLXSXP,                 /* eps_o eps_e */
    REALSXP, REALSXP, REALSXP,        /* phi theta thickness */
    REALSXP, REALSXP, REALSXP,        /* wavelengths angles psi */
    CPLXSXP, REALSXP, INTSXP,  INTSXP /* amplitude power status n_threads */
};

/* Evaluation of a material description over a vector of wavelengths. */
static R_NativePrimitiveArgType material_types[12] = {
    INTSXP,  INTSXP,  INTSXP, INTSXP, /* n_terms model role param_offset */
    REALSXP, REALSXP,                 /* params range_um */
    INTSXP,  REALSXP,                 /* n_points wavelength_um */
    CPLXSXP, CPLXSXP, INTSXP, INTSXP  /* eps index status outcome */
};

/* The polarimetry routines: Jones matrices as complex vectors, Mueller
 * matrices, Stokes vectors and angles as doubles, counts, switches and
 * per-point statuses as integer vectors. */
static R_NativePrimitiveArgType mueller_types[5] = {
    INTSXP, CPLXSXP, REALSXP, INTSXP, INTSXP /* n_points jones mueller normalise status */
};
static R_NativePrimitiveArgType stokes_types[7] = {
    INTSXP,  REALSXP, INTSXP, REALSXP, /* n_points mueller n_inputs stokes_in */
    REALSXP, REALSXP, INTSXP           /* stokes_out polarisation status */
};
static R_NativePrimitiveArgType ellipse_types[5] = {
    INTSXP, REALSXP, REALSXP, REALSXP, INTSXP /* n_states azimuth ellipticity stokes status */
};
static R_NativePrimitiveArgType ellipsometry_types[6] = {
    INTSXP,  CPLXSXP, INTSXP, /* n_points jones delta_convention */
    REALSXP, REALSXP, INTSXP  /* psi delta status */
};

/* Fields and absorption in depth: the layer arrays as for the sweeps, one
 * direction or a sweep of points, the incident Jones vector as a complex
 * pair, the outputs and the per-point statuses. */
static R_NativePrimitiveArgType field_profile_types[15] = {
    INTSXP,  CPLXSXP, CPLXSXP,          /* n_layers eps_o eps_e */
    REALSXP, REALSXP, REALSXP, REALSXP, /* phi theta thickness wavelength */
    REALSXP, REALSXP, CPLXSXP,          /* angle psi polarisation */
    INTSXP,  REALSXP, CPLXSXP, REALSXP, /* n_depths z field intensity */
    INTSXP                              /* status */
};
static R_NativePrimitiveArgType absorption_types[16] = {
    /* ..., angles psi polarisation absorbed reflected transmitted status n_threads */
    LAYER_SWEEP_TYPES, REALSXP, REALSXP, CPLXSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP};

/* Incoherent layers and averaged Mueller matrices. Both routines take the
 * counts, the layer arrays with the per-layer coherence flags and the
 * points first (n_layers n_points eps_o eps_e phi theta thickness coherent
 * wavelength angles psi) and the Mueller matrices, power fractions and
 * statuses last (mueller normalised power status n_threads); between them
 * the averages take their rules' settings, counts and switches as integers,
 * widths as doubles, per-node permittivities as complex vectors
 * (numerical_aperture n_radial n_azimuth line_shape bandwidth n_spectral
 * n_eps_sets eps_o_nodes eps_e_nodes thickness_layer thickness_sd
 * n_thickness). */
#define INCOHERENT_INPUT_TYPES \
    INTSXP, INTSXP, CPLXSXP, CPLXSXP, REALSXP, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP, REALSXP
#define AVERAGE_SETTING_TYPES                                                                    \
    REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, INTSXP, INTSXP, CPLXSXP, CPLXSXP, INTSXP, REALSXP, \
        INTSXP
#define INCOHERENT_OUTPUT_TYPES REALSXP, REALSXP, REALSXP, INTSXP, INTSXP
static R_NativePrimitiveArgType incoherent_types[16] = {INCOHERENT_INPUT_TYPES,
                                                        INCOHERENT_OUTPUT_TYPES};
static R_NativePrimitiveArgType mueller_average_types[28] = {
    INCOHERENT_INPUT_TYPES, AVERAGE_SETTING_TYPES, INCOHERENT_OUTPUT_TYPES};
static R_NativePrimitiveArgType mueller_ellipsometry_types[5] = {
    INTSXP, REALSXP, INTSXP, REALSXP, INTSXP /* n_points mueller delta_convention angles status */
};
static R_NativePrimitiveArgType spectral_nodes_types[6] = {
    INTSXP,  INTSXP,  /* line_shape n_nodes */
    REALSXP, REALSXP, /* wavelength bandwidth */
    REALSXP, REALSXP  /* nodes weights */
};

#define ROUTINE(name, types) \
    { #name, (DL_FUNC)&name, (int)(sizeof(types) / sizeof(types[0])), types }

/* The physical outputs of both solvers (their return value, the largest
 * status, is not seen through .C; the status vector holds it all). */
static R_NativePrimitiveArgType physical_types[14] = {
    /* ..., angles psi amplitude power status n_threads */
    LAYER_SWEEP_TYPES, REALSXP, REALSXP, CPLXSXP, REALSXP, INTSXP, INTSXP};

static const R_CMethodDef c_methods[] = {
    ROUTINE(lien_2x2_optics, lien_2x2_optics_types),
    ROUTINE(calvera_2x2_sweep, sweep_2x2_types),
    ROUTINE(calvera_4x4_sweep, sweep_4x4_types),
    ROUTINE(ainter_, inter_types),
    ROUTINE(cinter_, inter_types),
    ROUTINE(model_, model_types),
    ROUTINE(smat_, smat_types),
    ROUTINE(ludcmp_, ludcmp_types),
    ROUTINE(lubksb_, lubksb_types),
    ROUTINE(invmat_, invmat_types),
    ROUTINE(cmatx1_, cmatx_types),
    ROUTINE(cmatxl_, cmatx_types),
    ROUTINE(sort_, sort_types),
    ROUTINE(sort2_, sort2_types),
    ROUTINE(calvera_4x4_spectral, spectral_types),
    ROUTINE(calvera_2x2_spectral, spectral_types),
    ROUTINE(calvera_material_permittivity, material_types),
    ROUTINE(calvera_mueller, mueller_types),
    ROUTINE(calvera_stokes, stokes_types),
    ROUTINE(calvera_stokes_of_ellipse, ellipse_types),
    ROUTINE(calvera_generalised_ellipsometry, ellipsometry_types),
    ROUTINE(calvera_4x4_field_profile, field_profile_types),
    ROUTINE(calvera_4x4_absorption, absorption_types),
    ROUTINE(calvera_4x4_physical, physical_types),
    ROUTINE(calvera_2x2_physical, physical_types),
    ROUTINE(calvera_incoherent_4x4, incoherent_types),
    ROUTINE(calvera_mueller_average, mueller_average_types),
    ROUTINE(calvera_spectral_nodes, spectral_nodes_types),
    ROUTINE(calvera_mueller_ellipsometry, mueller_ellipsometry_types),
    {NULL, NULL, 0, NULL}};

#define CALL_ROUTINE(name, n_args) \
    { #name, (DL_FUNC)&name, n_args }

static const R_CallMethodDef call_methods[] = {
    /* The public API (calls.c). */
    CALL_ROUTINE(calvera_r_status_codes, 0),
    CALL_ROUTINE(calvera_r_stack_check, 5),
    CALL_ROUTINE(calvera_r_mueller_of_jones, 2),
    CALL_ROUTINE(calvera_r_mueller_of_transmission, 2),
    CALL_ROUTINE(calvera_r_stokes_of_mueller, 2),
    CALL_ROUTINE(calvera_r_stokes_of_ellipses, 2),
    CALL_ROUTINE(calvera_r_ellipsometry_of_jones, 2),
    CALL_ROUTINE(calvera_r_ellipsometry_of_mueller, 2),
    CALL_ROUTINE(calvera_r_transmission_between_polarisers, 3),
    CALL_ROUTINE(calvera_r_material_evaluate, 6),
    CALL_ROUTINE(calvera_r_effective_permittivity, 3),
    CALL_ROUTINE(calvera_r_field_profile, 10),
    CALL_ROUTINE(calvera_r_line_shape_nodes, 4),
    CALL_ROUTINE(calvera_r_mueller_points, 12),
    /* The sweep runner (sweep_blocks.c). */
    CALL_ROUTINE(calvera_r_sweep_4x4_block, 13),
    CALL_ROUTINE(calvera_r_sweep_2x2_block, 13),
    CALL_ROUTINE(calvera_r_physical_4x4_block, 14),
    CALL_ROUTINE(calvera_r_physical_2x2_block, 14),
    CALL_ROUTINE(calvera_r_absorption_block, 14),
    CALL_ROUTINE(calvera_r_angles_pass, 3),
    CALL_ROUTINE(calvera_r_new_columns, 2),
    CALL_ROUTINE(calvera_r_copy_points, 3),
    /* Fits (fit_sets.c). */
    CALL_ROUTINE(calvera_r_fit_4x4, 6),
    /* The file readers (material_files.c). */
    CALL_ROUTINE(calvera_r_read_material, 4),
    CALL_ROUTINE(calvera_r_read_axes, 4),
    CALL_ROUTINE(calvera_r_join_axes, 1),
    CALL_ROUTINE(calvera_r_wavelengths_um, 3),
    CALL_ROUTINE(calvera_r_range_in_unit, 2),
    CALL_ROUTINE(calvera_r_read_measurements, 4),
    CALL_ROUTINE(calvera_r_judge_measurements, 4),
    /* The sublayer cuts of graded films and cells (layers.c). */
    CALL_ROUTINE(calvera_r_sublayer_midpoints, 2),
    CALL_ROUTINE(calvera_r_director_linear, 4),
    CALL_ROUTINE(calvera_r_profile_sublayers, 9),
    /* The white-light colour of conoscopes (colour.c). */
    CALL_ROUTINE(calvera_r_colour, 3),
    /* Tensor stacks (tensor.c). */
    CALL_ROUTINE(calvera_r_tensor_of_principal, 2),
    CALL_ROUTINE(calvera_r_tensor_stack_check, 4),
    CALL_ROUTINE(calvera_r_solve_tensor_4x4, 7),
    CALL_ROUTINE(calvera_r_solve_tensor_incoherent, 8),
    CALL_ROUTINE(calvera_r_tensor_field_profile, 7),
    CALL_ROUTINE(calvera_r_tensor_absorption, 7),
    {NULL, NULL, 0},
};

void calvera_register_routines(DllInfo *dll) {
    R_registerRoutines(dll, c_methods, call_methods, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}
