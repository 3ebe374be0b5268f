# Largest number of media (half-spaces included) that the four-by-four
# solver's work tables hold.
max_media_4x4 <- 4096L

coefficient_names <- c("pp", "sp", "ps", "ss")
amplitude_names <- c(paste0("r", coefficient_names), paste0("t", coefficient_names))
power_names <- c(paste0("R", coefficient_names), paste0("T", coefficient_names))

#' Four-by-four scattering-matrix solver over a sweep of directions
#'
#' Finds the four plane-wave modes of every medium of `stack` and combines
#' them interface by interface in a scattering-matrix recursion, which
#' includes all multiple reflections. Returns, per sweep point, the complex
#' amplitude and the power coefficients of reflection and transmission.
#'
#' Layer 1 of the stack is the **incidence half-space** and the last layer
#' the **exit half-space**; the layers in between are the films (see
#' [uniaxial_stack()]). The angle of incidence is measured in the incidence
#' medium, whose index is `sqrt(Re(eps_o[1]))`.
#'
#' Coefficient names: the letter r or t (R or T for powers) for reflection or
#' transmission, then the outgoing and the incoming polarisation. So `rsp` is
#' the s-polarised reflected amplitude per unit p-polarised incident
#' amplitude, and the reflection Jones matrix is `[rpp, rps; rsp, rss]`. The
#' power coefficients are fractions of the incident power that include the
#' refraction and obliquity factors of the two outer media; beyond the
#' critical angle of the exit medium every transmission coefficient is 0.
#' Amplitudes are those of the solver's mode vectors (normalised over the
#' electric and magnetic components), with fields varying as
#' \eqn{\exp(+i k_z z)}; at normal incidence on a bare interface `rpp` and
#' `rss` both equal \eqn{(n_1 - n_2)/(n_1 + n_2)}. Amplitudes whose squared
#' modulus is at most about 1e-16 are returned as exactly 0.
#'
#' A sweep point at which the solver meets a singular interface matrix (for
#' example grazing incidence, a right angle) comes back as a row of `NA`,
#' with a warning naming its angle; the library also prints its own
#' diagnostic lines on the console. The other points are computed as usual.
#'
#' The solver takes the extraordinary (for isotropic media: the p) wave of
#' the two outer media on a fixed branch of a complex square root. For a
#' strongly absorbing or metallic half-space, such as a metal substrate, that
#' branch is the wave that grows away from the interface, and the p-wave
#' coefficients of those points are not physical (`Rpp` may exceed 1); the
#' function warns when this happens. A metal film in front of a transparent
#' exit medium is treated correctly, since the films' waves are ordered by
#' their decay.
#'
#' The solver keeps its work tables in one place in the process: do not call
#' it from several threads at once. It holds at most 4096 media; a larger
#' stack is refused with an error.
#'
#' @inheritParams solve_2x2
#' @param stack A stack made by [uniaxial_stack()]: incidence half-space,
#'   films, exit half-space; at most 4096 layers in all.
#' @return A data frame with one row per sweep point: `angle`, `psi` (the
#'   values given, recycled, in `angle_unit`), the complex amplitudes `rpp`,
#'   `rsp`, `rps`, `rss`, `tpp`, `tsp`, `tps`, `tss` and the power
#'   coefficients `Rpp`, `Rsp`, `Rps`, `Rss`, `Tpp`, `Tsp`, `Tps`, `Tss`. Its
#'   attribute `angle_unit` records the unit of the angle columns for
#'   [ellipsometry()] and [plot_power()].
#' @seealso [ellipsometry()], [plot_power()]
#' @examples
#' # Air onto glass: the Fresnel reflectances.
#' interface <- uniaxial_stack(eps_o = c(1, 2.25))
#' solve_4x4(interface, angle = c(0, 30, 56.31, 80), wavelength = 0.6328,
#'           angle_unit = "deg")
#'
#' # Glass half-space, a tilted uniaxial film, air; lengths in micrometres.
#' # The option sets the unit of every angle of the session.
#' old <- options(calvera.angle_unit = "deg")
#' film <- uniaxial_stack(eps_o = c(2.25, 2.25, 1), eps_e = c(2.25, 2.89, 1),
#'                        theta = c(0, 45, 0), phi = c(0, 30, 0),
#'                        thickness = c(0, 0.5, 0))
#' sweep <- solve_4x4(film, angle = seq(0, 80, 20), wavelength = 0.6328)
#' sweep[, c("angle", "Rpp", "Rsp", "Rss", "Tpp", "Tss")]
#' options(old)
#' @export
solve_4x4 <- function(stack, angle, psi = 0, wavelength,
                      angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  layers <- stack_layers(stack, call)
  if (nrow(layers) > max_media_4x4) {
    argument_error(sprintf(
      paste0("'stack' has %d layers; the four-by-four solver holds at most %d media, ",
             "half-spaces included"),
      nrow(layers), max_media_4x4), call)
  }
  points <- sweep_points(angle, psi, angle_unit, call)
  wavelength <- check_wavelength(wavelength, call)
  n <- length(points$angle)
  # Outputs start as NA: a point that the solver could not compute is left
  # as it was, and so can be told apart from computed NaN values.
  out <- .C(C_ainter_,
            n_layers = nrow(layers), n_angles = as.integer(n),
            eps_o = layers$eps_o, eps_e = layers$eps_e,
            phi = layers$phi, theta = layers$theta, thickness = layers$thickness,
            wavelength = wavelength,
            power = rep(NA_real_, 8 * n), amplitude = rep(NA_complex_, 8 * n),
            angles = points$angle, psi = points$psi,
            NAOK = TRUE)
  power <- matrix(out$power, nrow = 8, dimnames = list(power_names, NULL))
  amplitude <- matrix(out$amplitude, nrow = 8, dimnames = list(amplitude_names, NULL))
  unwritten <- which(colSums(is.na(power) & !is.nan(power)) == 8)
  if (length(unwritten) > 0) {
    warning(simpleWarning(singular_points_message(points, unwritten), call))
  }
  growing <- growing_outer_waves(layers, points)
  if (!is.null(growing)) warning(simpleWarning(growing, call))
  result <- data.frame(angle = points$given_angle, psi = points$given_psi,
                       t(amplitude), t(power))
  with_angle_unit(result, angle_unit)
}

singular_points_message <- function(points, rows) {
  shown <- utils::head(rows, 5)
  where <- sprintf("angle %s (psi %s, point %d)",
                   format_angles(points$given_angle[shown], points$unit),
                   format_angles(points$given_psi[shown], points$unit), shown)
  more <- ""
  if (length(rows) > length(shown)) {
    more <- sprintf(" and %d more", length(rows) - length(shown))
  }
  sprintf("the four-by-four solver met a singular matrix at %s%s; %s NA",
          paste(where, collapse = ", "), more,
          if (length(rows) == 1) "that row is" else "those rows are")
}

# The solver takes the extraordinary (for isotropic outer media: the p) wave
# of the two outer media as qe+ = k0 (sqrt(eps_e X eps_o) - K) / eps_zz, a
# principal root of a product. For a strongly absorbing or metallic outer
# medium that root lies on the other branch: the "forward" wave then grows
# along +z and every p coefficient of the point is unphysical (for example
# Rpp > 1 off a metal). The same expression, evaluated here for layer 1 and
# the last layer, finds those points so the user is told.
growing_outer_waves <- function(layers, points) {
  n <- nrow(layers)
  n_in <- sqrt(Re(layers$eps_o[1]))
  xi <- n_in * sin(points$angle)
  outer <- unique(c(1L, n))
  role <- c("incidence medium", "exit medium")[seq_along(outer)]
  if (n == 1) role <- "incidence and exit medium"
  found <- character(0)
  for (k in seq_along(outer)) {
    layer <- layers[outer[k], ]
    eps_o <- layer$eps_o
    eps_e <- layer$eps_e
    delta <- eps_e - eps_o
    s_theta <- sin(layer$theta)
    c_theta <- cos(layer$theta)
    s_phi <- sin(layer$phi + points$psi)
    c_phi <- cos(layer$phi + points$psi)
    eps_zz <- eps_e - s_theta^2 * delta
    coupling <- xi * s_phi * s_theta * c_theta * delta
    radicand_x <- eps_zz - xi^2 * (1 - c_phi^2 * (s_theta^2 * delta) / eps_e)
    q_forward <- (sqrt(eps_e * (radicand_x * eps_o)) - coupling) / eps_zz
    bad <- which(Im(q_forward) < -1e-12 * (1 + Mod(q_forward)))
    if (length(bad) > 0) {
      found <- c(found, sprintf(
        paste0("the %s (layer %d, eps_e %s) carries its extraordinary/p wave on the ",
               "growing branch at %d sweep point%s (first at angle %s)"),
        role[k], outer[k], format(eps_e), length(bad), if (length(bad) == 1) "" else "s",
        format_angles(points$given_angle[bad[1]], points$unit)))
    }
  }
  if (length(found) == 0) return(NULL)
  paste0(paste(found, collapse = "; "),
         ": the p-wave coefficients there are not physical. This happens for strongly ",
         "absorbing or metallic outer media; use such a material as a film before a ",
         "transparent half-space, or trust only the s-wave results.")
}
