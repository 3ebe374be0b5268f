#' Ellipsometric angles and generalised ellipsometry ratios
#'
#' Turns the reflection amplitudes of a four-by-four sweep into the
#' quantities an ellipsometer reports: \eqn{\Psi} and \eqn{\Delta}, in the
#' angle unit of every function of the package (the option
#' `calvera.angle_unit`, radians when unset; `options(calvera.angle_unit =
#' "deg")` gives degrees, as ellipsometers report them), with the choice
#' of the \eqn{\Delta} convention.
#'
#' \describe{
#'   \item{`Psi_pp`, `Delta_pp`}{the ellipsometric angles \eqn{\Psi} and
#'     \eqn{\Delta}, defined by \deqn{\tan\Psi \, e^{i\Delta} = \rho,}{tan Psi e^(i Delta) = rho,}
#'     with
#'     \eqn{\Psi} in \eqn{[0, 90]} degrees and \eqn{\Delta} in
#'     \eqn{(-180, 180]} degrees (\eqn{[0, \pi/2]} and \eqn{(-\pi, \pi]} in
#'     radians). `Delta_pp` is `NaN` where `rpp` or `rss` is exactly zero
#'     (for instance `rpp` at the Brewster angle), since the phase is
#'     undefined there. The names are those of [generalised_ellipsometry()],
#'     which computes them the same way; `psi` remains the sweep's azimuth
#'     offset.}
#'   \item{`rho`}{the complex ratio \eqn{\rho} itself.}
#'   \item{`Aps`, `Asp`}{the normalised off-diagonal ratios of generalised
#'     ellipsometry for anisotropic samples, \eqn{A_{ps} = r_{ps}/r_{pp}} and
#'     \eqn{A_{sp} = r_{sp}/r_{ss}}; both are 0 for an isotropic sample or an
#'     optic axis along a symmetry direction, and `NaN` or infinite where the
#'     denominator is zero. The first letter names the outgoing, the second
#'     the incoming polarisation.}
#' }
#'
#' The amplitudes are those of [solve_4x4()], in Calvera's one basis
#' ([calvera_conventions]): fields \eqn{\exp(i(k \cdot r - \omega t))}{exp(i(k . r - omega t))},
#' \eqn{s = \hat y}{s = y^} for every wave, \eqn{p = s \times \hat k}{p = s x k^}. Two
#' conventions for \eqn{\Delta} (`delta_convention`), as in
#' [generalised_ellipsometry()]:
#' \describe{
#'   \item{`"normal_180"`}{(the default) \eqn{\rho = r_{pp}/r_{ss}} in that
#'     basis, as in most texts and instruments: \eqn{\Delta} = 180 degrees at
#'     normal incidence on glass and below the Brewster angle of a bare
#'     transparent substrate, 0 above it.}
#'   \item{`"normal_0"`}{\eqn{\rho = -r_{pp}/r_{ss}}: the reflected p
#'     amplitude taken with the opposite sign, as in earlier versions of this
#'     package, so \eqn{\Delta} = 0 at normal incidence and 180 degrees more
#'     (modulo 360) than in the other convention.}
#' }
#' With the time dependence \eqn{\exp(-i\omega t)}{exp(-i omega t)} an absorbing substrate has
#' \eqn{\Delta} between -180 and 0 degrees in the `"normal_180"` convention;
#' instruments and texts that write \eqn{\exp(+i\omega t)}{exp(+i omega t)} (and
#' \eqn{N = n - ik}) report \eqn{-\Delta}. `Aps` and `Asp` are the same in
#' both conventions.
#'
#' For the Mueller-level result of a stack with incoherent layers or of
#' [average_mueller()] (see [calvera_incoherent]), whose reflection has no
#' Jones matrix, \eqn{\Psi} and \eqn{\Delta} come from its Mueller matrix
#' \eqn{M}, where that has the block form of a sample that does not
#' convert p and s: with \eqn{N = -m_{12}/m_{11}}, \eqn{C = m_{33}/m_{11}},
#' \eqn{S = m_{43}/m_{11}}, \eqn{\cos 2\Psi = N}{cos 2 Psi = N} and
#' \eqn{\Delta = \mathrm{atan2}(S, C)}{Delta = atan2(S, C)} (both sign conventions as above),
#' and the column `P` \eqn{= \sqrt{N^2 + C^2 + S^2}}{= sqrt(N^2 + C^2 + S^2)}, 1 for light that
#' stays polarised, below 1 where the back side's light or an average
#' depolarises it. Points whose matrix converts p and s (anisotropic
#' samples), or that send no light back, have `NaN` angles; the columns
#' `rho`, `Aps` and `Asp` are not defined there.
#'
#' @param x A data frame returned by [solve_4x4()] (at least the complex
#'   columns `rpp`, `rsp`, `rps` and `rss`; `wavelength`, `angle` and `psi`
#'   are carried over), or a stack made by [uniaxial_stack()], which is then solved
#'   first with `solve_4x4(x, ..., angle_unit = angle_unit)`. The raw
#'   coefficients of `solve_4x4(raw = TRUE)` are refused: they are not in
#'   the basis above.
#' @param ... For a stack `x`: the sweep, passed to [solve_4x4()]
#'   (`angle`, `psi`, `wavelength` (one or many, a spectrum) and its `unit`,
#'   and `threads` and `distribute` for long sweeps, see [calvera_sweeps]),
#'   angles in `angle_unit`. Nothing for a data frame.
#' @param delta_convention `"normal_180"` (the default) or `"normal_0"`, as
#'   described above.
#' @param angle_unit Unit of the angles of the result, `Psi_pp`, `Delta_pp`,
#'   `angle` and `psi` (and of the sweep's angles when `x` is a stack):
#'   `"rad"` or `"deg"`; its default is the option `calvera.angle_unit`
#'   (radians when unset), as for every function of the package. The
#'   `angle` and `psi` of a data frame `x` are converted from the unit its
#'   attribute `angle_unit` records.
#' @return A data frame with one row per sweep point and the columns
#'   `wavelength` (when `x` has it), `angle`, `psi`, `Psi_pp`, `Delta_pp`,
#'   `rho`, `Aps` and `Asp`, angles in `angle_unit` (recorded in its
#'   attribute `angle_unit`), the convention in its attribute
#'   `delta_convention`, the wavelengths' unit in `wavelength_unit`
#'   ([plot_spectrum()] draws a spectrum of \eqn{\Psi} and \eqn{\Delta});
#'   its class `calvera_ellipsometry` (before `data.frame`) gives it a long
#'   form ([calvera_long()]) and a ggplot2 plot ([calvera_autoplot]).
#'   For a Mueller-level result: `wavelength`, `angle`, `psi`, `Psi_pp`,
#'   `Delta_pp` and `P`, a plain data frame.
#' @seealso [generalised_ellipsometry()] for the three ratios of anisotropic
#'   samples and the Mueller matrix, [calvera_conventions]
#' @examples
#' substrate <- uniaxial_stack(eps_o = c(1, 2.25))
#' sweep <- solve_4x4(substrate, angle = c(0, 30, 50, 70), wavelength = 0.6328,
#'                    angle_unit = "deg")
#' ellipsometry(sweep, angle_unit = "deg")[, c("angle", "Psi_pp", "Delta_pp")]
#' ellipsometry(sweep, delta_convention = "normal_0",
#'              angle_unit = "deg")[, c("angle", "Delta_pp")]
#'
#' # The same from the stack, in one call; the option sets the unit of every
#' # angle of the session, given and returned.
#' old <- options(calvera.angle_unit = "deg")
#' ellipsometry(substrate, angle = c(30, 50, 70), wavelength = 0.6328)
#'
#' # A spectrum: 100 nm of fused silica on a substrate of fixed index.
#' sample <- uniaxial_stack(eps_o = list(1, builtin_material("fused_silica"),
#'                                       (3.9 + 0.02i)^2),
#'                          thickness = c(0, 100, 0), unit = "nm")
#' head(ellipsometry(sample, angle = c(65, 75), wavelength = seq(400, 800, 50),
#'                   unit = "nm"))
#' options(old)
#' @export
ellipsometry <- function(x, ..., delta_convention = c("normal_180", "normal_0"),
                         angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  delta_convention <- check_choice(delta_convention, c("normal_180", "normal_0"),
                                   "delta_convention", call)
  if (inherits(x, c("calvera_stack", "calvera_layer_stack"))) {
    x <- solve_4x4(x, ..., angle_unit = angle_unit)
  } else if (...length() > 0) {
    argument_error(paste0("further arguments ('...') describe the sweep of a stack; 'x' is ",
                          "not a stack"), call)
  }
  if (is_mueller_sweep(x)) {
    return(mueller_result_ellipsometry(x, delta_convention, angle_unit, call))
  }
  needed <- c("rpp", "rsp", "rps", "rss")
  if (!is.data.frame(x) || !all(needed %in% names(x)) ||
      !all(vapply(x[needed], is.complex, logical(1)))) {
    argument_error(paste0("'x' must be a data frame from solve_4x4() (complex columns rpp, ",
                          "rsp, rps, rss)"), call)
  }
  if (identical(attr(x, "outputs", exact = TRUE), "raw")) {
    argument_error(paste0("'x' holds the raw coefficients of solve_4x4(raw = TRUE), which are ",
                          "not in the basis of ellipsometry: solve with raw = FALSE"), call)
  }
  reversed <- delta_convention == "normal_0"
  n <- nrow(x)
  out <- .Call(C_calvera_r_ellipsometry_of_jones, jones_matrices(x, "reflection", call),
               as.integer(reversed))
  missing_points <- out$status == status_code("not_finite")
  psi_pp <- out$psi[3 * seq_len(n) - 2]
  delta_pp <- out$delta[3 * seq_len(n) - 2]
  psi_pp[missing_points] <- NA_real_
  delta_pp[missing_points] <- NA_real_
  given_unit <- result_angle_unit(x)
  carried <- function(column) {
    if (is.null(column)) NA_real_ else convert_angles(column, given_unit, angle_unit)
  }
  result <- data.frame(angle = carried(x$angle), psi = carried(x$psi),
                       Psi_pp = convert_angles(psi_pp, "rad", angle_unit),
                       Delta_pp = convert_angles(delta_pp, "rad", angle_unit),
                       rho = (if (reversed) -x$rpp else x$rpp) / x$rss,
                       Aps = x$rps / x$rpp, Asp = x$rsp / x$rss)
  if ("wavelength" %in% names(x)) result <- cbind(wavelength = x$wavelength, result)
  attr(result, "wavelength_unit") <- attr(x, "wavelength_unit", exact = TRUE)
  attr(result, "delta_convention") <- delta_convention
  class(result) <- c("calvera_ellipsometry", "data.frame")
  with_angle_unit(result, angle_unit)
}


# The names of S3 methods of calvera_long() and ggplot2::autoplot():
# nolint start: object_name_linter, object_length_linter.
#' @rdname calvera_long
#' @export
calvera_long.calvera_ellipsometry <- function(x, quantities = NULL, parts = complex_parts,
                                              angle_unit = NULL, ...) {
  known <- c("Psi_pp", "Delta_pp", "rho", "Aps", "Asp")
  frame_long(x, setdiff(names(x), known), intersect(names(x), known), quantities, parts,
             angle_unit, sys.call(), angle_points = c("angle", "psi"),
             angle_quantities = c("Psi_pp", "Delta_pp"))
}

#' @rdname calvera_autoplot
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_ellipsometry <- function(object, against = NULL, ...) {
  long <- calvera_long(object, quantities = c("Psi_pp", "Delta_pp"))
  unit <- angle_unit_words(attr(long, "angle_unit"))
  line_plot(long, against, sprintf("angle (%s)", unit), sys.call(), colour = NULL) +
    ggplot2::facet_wrap(~quantity, ncol = 1, scales = "free_y")
}
# nolint end
