#' Ellipsometric angles and generalised ellipsometry ratios
#'
#' Turns the reflection amplitudes of a four-by-four sweep into the
#' quantities an ellipsometer measures.
#'
#' \describe{
#'   \item{`Psi`, `Delta`}{the standard ellipsometric angles, defined by
#'     \deqn{\tan\Psi \, e^{i\Delta} = r_{pp} / r_{ss},}
#'     with `Psi` in \eqn{[0, \pi/2]} and `Delta` in \eqn{(-\pi, \pi]}, both in
#'     radians ([in_degrees()] converts them). `Delta` is `NaN` where `rpp`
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
#'   `rpp`, `rsp`, `rps` and `rss`; `angle` and `psi` are carried over).
#' @return A data frame with one row per sweep point and the columns `angle`,
#'   `psi`, `Psi`, `Delta`, `rho`, `Aps` and `Asp`.
#' @examples
#' substrate <- uniaxial_stack(eps_o = c(1, 2.25))
#' e <- ellipsometry(solve_4x4(substrate, angle = deg(c(30, 50, 70)),
#'                             wavelength = 0.6328))
#' data.frame(angle = in_degrees(e$angle), Psi = in_degrees(e$Psi),
#'            Delta = in_degrees(e$Delta))
#' @export
ellipsometry <- function(x) {
  call <- sys.call()
  needed <- c("rpp", "rsp", "rps", "rss")
  if (!is.data.frame(x) || !all(needed %in% names(x)) ||
      !all(vapply(x[needed], is.complex, logical(1)))) {
    argument_error("'x' must be a data frame from solve_4x4() (complex columns rpp, rsp, rps, rss)",
                   call)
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
  data.frame(angle = if (is.null(x$angle)) NA_real_ else x$angle,
             psi = if (is.null(x$psi)) NA_real_ else x$psi,
             Psi = psi_ellipsometric, Delta = delta, rho = rpp / rss,
             Aps = x$rps / rpp, Asp = x$rsp / rss)
}
