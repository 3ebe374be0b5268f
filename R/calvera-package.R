#' calvera: polarised light in planar stacks of uniaxial layers
#'
#' calvera computes how polarised light is reflected by and transmitted
#' through a planar stack of homogeneous layers whose materials may be
#' optically uniaxial (liquid-crystal cells, birefringent films, ellipsometry
#' samples). Each layer has a complex ordinary and a complex extraordinary
#' relative permittivity, an optic axis given by its tilt \eqn{\theta} from the
#' layer normal and its azimuth \eqn{\phi}, and a thickness.
#'
#' Two independent solvers are offered, reading a stack the same way
#' (layer 1 the medium of incidence, the last layer the exit medium) and
#' giving their results in one basis ([calvera_conventions]):
#' \describe{
#'   \item{[solve_4x4()]}{the four-by-four scattering-matrix solver, with all
#'     multiple reflections: the Jones amplitudes and power fractions of
#'     reflection and transmission.}
#'   \item{[solve_2x2()]}{the two-by-two extended-Jones solver: the forward
#'     waves alone, the fast approximation for thick cells, transmission
#'     only.}
#' }
#' Both take a stack made by [uniaxial_stack()]. [ellipsometry()] turns the
#' four-by-four amplitudes into ellipsometric angles, [plot_power()] draws
#' power fractions against angle, and [conoscope()] computes a conoscopic
#' map; [mueller()], [stokes()] and [generalised_ellipsometry()] give the
#' polarimetry of a result, [field_profile()] and [absorption()] the field
#' inside a stack and the power each film absorbs, [fit_stack()] fits a
#' model to measured data. Materials come from dispersion models, files or
#' the built-in library ([builtin_material()]).
#'
#' Every result becomes a long table of numbers with [calvera_long()] and,
#' with ggplot2 installed, a plot with `ggplot2::autoplot()`
#' ([calvera_autoplot]). The vignettes show the package at work:
#' `vignette("calvera")` to start, then `vignette("ellipsometry")`,
#' `vignette("twisted-nematic")` and `vignette("surface-plasmons")`.
#'
#' @section Units and conventions:
#' Angles are in radians unless asked otherwise: every function that takes
#' or returns angles has an argument `angle_unit`, `"rad"` or `"deg"`, whose
#' default is the option `calvera.angle_unit` (radians when unset), so
#' `options(calvera.angle_unit = "deg")` gives and returns every angle of a
#' session in degrees. Results come back in the unit asked for. For
#' conversions by hand, [degrees_to_radians()] and [radians_to_degrees()]
#' say which way they go. The optic axis of a layer is given by its tilt
#' `theta` from the layer normal or, for a liquid-crystal director, by its
#' `pretilt` from the layer plane (see [uniaxial_stack()]).
#'
#' The wavelength and the thicknesses share one length unit of your choice;
#' results do not depend on it. Permittivities are relative. Fields vary
#' as \eqn{\exp(+i k_z z)}{exp(+i k_z z)} along the layer normal, so an absorbing medium
#' has permittivities with positive imaginary parts.
#' The azimuth \eqn{\phi} (plus the sweep offset \eqn{\psi}) is measured from
#' the normal to the plane of incidence towards the plane of incidence:
#' \eqn{\phi + \psi = 0} puts the optic axis's projection across the plane of
#' incidence (along the s direction), \eqn{\phi + \psi = \pi/2} in it.
#'
#' @section Long sweeps:
#' The solvers run on several threads, stop promptly on a user interrupt,
#' report progress through progressr, hold their results once in memory and
#' can spread a sweep over several processes or machines through the future
#' framework: see [calvera_sweeps].
#'
#' @section Native routines:
#' Every legacy library routine that takes all its arguments by reference
#' (`ainter_`, `lien_2x2_optics`, the kernels and the `calvera_*` routines
#' of release 0.1) is registered for `.C` and reachable as
#' `calvera:::C_<name>`, for example `calvera:::C_ainter_` or
#' `calvera:::C_ludcmp_`, or by its name, as in
#' `.C("ainter_", ..., PACKAGE = "calvera")`. The R functions above call the
#' library's public API through `.Call`: the physical outputs, Mueller
#' matrices, materials, fields and averages through its `calvera_` entry
#' points, block by block for long sweeps; only `raw = TRUE` reads the
#' legacy threaded sweeps `calvera_4x4_sweep` and `calvera_2x2_sweep`,
#' whose coefficients it returns bit for bit.
#'
#' @importFrom grDevices gray.colors
#' @useDynLib calvera, .registration = TRUE, .fixes = "C_"
"_PACKAGE"
