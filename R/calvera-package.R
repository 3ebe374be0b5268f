#' calvera: polarised light in planar stacks of uniaxial layers
#'
#' calvera computes how polarised light is reflected by and transmitted
#' through a planar stack of homogeneous layers whose materials may be
#' optically uniaxial (liquid-crystal cells, birefringent films, ellipsometry
#' samples). Each layer has a complex ordinary and a complex extraordinary
#' relative permittivity, an optic axis given by its tilt \eqn{\theta} from the
#' layer normal and its azimuth \eqn{\phi}, and a thickness.
#'
#' Two independent solvers are offered:
#' \describe{
#'   \item{[solve_2x2()]}{the two-by-two (Jones-type) solver: it carries the
#'     tangential electric field of forward-travelling light through the
#'     stack and returns the stack's Jones matrix in the p/s basis. It treats
#'     no reflected waves and no interface transmission factors; every layer is
#'     a film, and the real part of layer 1's `eps_o` sets the index of the
#'     medium the angles of incidence refer to.}
#'   \item{[solve_4x4()]}{the four-by-four scattering-matrix solver: layer 1 is
#'     the medium of incidence and the last layer the exit medium (both
#'     half-spaces); it returns the eight complex amplitude coefficients and the
#'     eight power coefficients of reflection and transmission.}
#' }
#' Both take a stack made by [uniaxial_stack()]. [ellipsometry()] turns the
#' four-by-four amplitudes into ellipsometric angles, [plot_power()] draws
#' power coefficients against angle, and [conoscope()] computes a conoscopic
#' map.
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
#' as \eqn{\exp(+i k_z z)} along the layer normal, so an absorbing medium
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
#' Every library routine that takes all its arguments by reference is
#' registered for `.C` and reachable as `calvera:::C_<name>`, for example
#' `calvera:::C_ainter_` or `calvera:::C_ludcmp_`, or by its name, as in
#' `.C("ainter_", ..., PACKAGE = "calvera")`. The R functions above compute
#' their sweeps through the threaded routines `calvera_4x4_sweep` and
#' `calvera_2x2_sweep`, block by block.
#'
#' @importFrom grDevices gray.colors
#' @useDynLib calvera, .registration = TRUE, .fixes = "C_"
"_PACKAGE"
