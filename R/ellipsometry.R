#' Ellipsometric angles and generalised ellipsometry ratios
#'
#' Turns the reflection amplitudes of a four-by-four sweep into the
#' quantities an ellipsometer measures.
#'
#' \describe{
#'   \item{`Psi`, `Delta`}{the standard ellipsometric angles, defined by
#'     \deqn{\tan\Psi \, e^{i\Delta} = r_{pp} / r_{ss},}
#'     with `Psi` in \eqn{[0, \pi/2]} and `Delta` in \eqn{(-\pi, \pi]} (from 0 to
#'     90 and above -180 up to 180 in degrees), both in `angle_unit`. `Delta`
#'     is `NaN` where `rpp`
#'     or `rss` is exactly zero (for instance `rpp` at the Brewster angle),
#'     since the phase is undefined there.}
#'   \item{`rho`}{the complex ratio \eqn{r_{pp}/r_{ss}} itself.}
#'   \item{`Aps`, `Asp`}{the normalised off-diagonal ratios of generalised
#'     ellipsometry for anisotropic samples, \eqn{A_{ps} = r_{ps}/r_{pp}} and
#'     \eqn{A_{sp} = r_{sp}/r_{ss}}; both are 0 for an isotropic sample or an
#'     optic axis along a symmetry direction, and `NaN` or infinite where the
#'     denominator is zero.}
#' }
#'
#' Sign conventions: the amplitudes are used exactly as [solve_4x4()]
#' returns them. Its fields vary as \eqn{\exp(+i k_z z)} (time dependence
#' \eqn{\exp(-i\omega t)}), and its p and s amplitudes are those of the
#' tangential fields, so at normal incidence on an isotropic sample `rpp`
#' equals `rss` and `Delta` is 0 (not \eqn{\pi} as in conventions that
#' reverse the reflected p direction). For a bare transparent substrate
#' `Delta` is 0 below the Brewster angle and \eqn{\pi} above it; absorbing
#' samples move it in between with the sign that the \eqn{\exp(+i k_z z)}
#' convention gives. The first letter of `rps` and `rsp` names the outgoing,
#' the second the incoming polarisation.
#'
#' @param x A data frame returned by [solve_4x4()] (at least the columns
#'   `rpp`, `rsp`, `rps` and `rss`; `angle` and `psi` are carried over), or
#'   a stack made by [uniaxial_stack()], which is then solved first with
#'   `solve_4x4(x, ..., angle_unit = angle_unit)`.
#' @param ... For a stack `x`: the sweep, passed to [solve_4x4()]
#'   (`angle`, `psi`, `wavelength`, and `threads` and `distribute` for long
#'   sweeps, see [calvera_sweeps]). Nothing for a data frame.
#' @param angle_unit Unit of the angles of the result, `Psi`, `Delta`,
#'   `angle` and `psi`: `"rad"` or `"deg"`. Defaults to the option
#'   `calvera.angle_unit`, radians when unset. The `angle` and `psi` of `x`
#'   are converted from the unit its attribute `angle_unit` records (a data
#'   frame without it is taken to be in the option's unit).
#' @return A data frame with one row per sweep point and the columns `angle`,
#'   `psi`, `Psi`, `Delta`, `rho`, `Aps` and `Asp`, angles in `angle_unit`
#'   (recorded in its attribute `angle_unit`).
#' @examples
#' substrate <- uniaxial_stack(eps_o = c(1, 2.25))
#' sweep <- solve_4x4(substrate, angle = c(30, 50, 70), wavelength = 0.6328,
#'                    angle_unit = "deg")
#' ellipsometry(sweep, angle_unit = "deg")[, c("angle", "Psi", "Delta")]
#'
#' # The same from the stack, in one call.
#' ellipsometry(substrate, angle = c(30, 50, 70), wavelength = 0.6328,
#'              angle_unit = "deg")[, c("angle", "Psi", "Delta")]
#' @export
ellipsometry <- function(x, ..., angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  if (inherits(x, "calvera_stack")) {
    x <- solve_4x4(x, ..., angle_unit = angle_unit)
  } else if (...length() > 0) {
    argument_error(paste0("further arguments ('...') describe the sweep of a stack; 'x' is ",
                          "not a stack"), call)
  }
  needed <- c("rpp", "rsp", "rps", "rss")
  if (!is.data.frame(x) || !all(needed %in% names(x)) ||
      !all(vapply(x[needed], is.complex, logical(1)))) {
    argument_error(paste0("'x' must be a data frame from solve_4x4() (complex columns rpp, ",
                          "rsp, rps, rss)"), call)
  }
  rpp <- x$rpp
  rss <- x$rss
  # Psi from the two moduli and Delta from a product, so that a zero rss
  # gives Psi = pi/2 rather than an overflowing quotient.
  psi_ellipsometric <- atan2(Mod(rpp), Mod(rss))
  delta <- Arg(rpp * Conj(rss))
  # A negative real ratio whose imaginary part is -0 has Arg -pi; keep the
  # documented interval (-pi, pi].
  delta[which(delta == -pi)] <- pi
  delta[which(rpp == 0 | rss == 0)] <- NaN
  given_unit <- result_angle_unit(x)
  carried <- function(column) {
    if (is.null(column)) NA_real_ else convert_angles(column, given_unit, angle_unit)
  }
  result <- data.frame(angle = carried(x$angle), psi = carried(x$psi),
                       Psi = convert_angles(psi_ellipsometric, "rad", angle_unit),
                       Delta = convert_angles(delta, "rad", angle_unit),
                       rho = rpp / rss, Aps = x$rps / rpp, Asp = x$rsp / rss)
  with_angle_unit(result, angle_unit)
}
