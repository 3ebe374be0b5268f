#' Two-by-two (Jones) solver over a sweep of directions
#'
#' Carries the tangential electric field of forward-travelling light through
#' every layer of `stack` and returns, for each direction of incidence, the
#' stack's Jones matrix in the p/s basis. Each layer contributes its ordinary
#' and extraordinary forward wave with its own phase; reflected waves and
#' interface transmission factors are not part of this model, so it suits
#' thick, weakly reflecting films (liquid-crystal cells, retarders) and
#' conoscopic maps.
#'
#' Every layer of the stack is a film. The angle of incidence refers to a
#' medium whose index is the square root of `Re(eps_o)` of layer 1: the
#' tangential wave-vector component is `sqrt(Re(eps_o[1])) * sin(angle)`. To
#' give angles in air, make layer 1 an air layer of thickness 0.
#'
#' The amplitudes map the incident p and s amplitudes onto the outgoing ones:
#' \deqn{(p_{out}, s_{out}) = [jpp, jps; jsp, jss] (p_{in}, s_{in}),}
#' with the first letter naming the outgoing and the second the incoming
#' polarisation; p lies in the plane of incidence and s normal to it.
#' `jps` carries a factor `1/cos(angle)`, so it grows without bound towards
#' grazing incidence.
#'
#' The sweep runs on several threads; long sweeps can be interrupted, report
#' progress and can be spread over several processes or machines (see
#' [calvera_sweeps]).
#'
#' The solver takes each layer's extraordinary wave on a fixed branch of a
#' complex square root. For a strongly absorbing or metallic layer that
#' branch is a wave that grows across the layer, and the results are not
#' physical (squared moduli above 1); the function warns when this happens.
#'
#' @param stack A stack made by [uniaxial_stack()].
#' @param angle Angles of incidence, in `angle_unit`.
#' @param psi Azimuthal rotation of the whole stack about its normal for each
#'   point, in `angle_unit`, added to every layer's `phi`. `angle` and `psi`
#'   are recycled to a common length (the longer length must be a multiple
#'   of the shorter).
#' @param wavelength Vacuum wavelength, one positive number in the length
#'   unit of the stack's thicknesses.
#' @param angle_unit Unit of `angle` and `psi`, and of the `angle` and `psi`
#'   columns of the result: `"rad"` or `"deg"`. Defaults to the option
#'   `calvera.angle_unit`, radians when unset.
#' @param threads Most threads the sweep runs on: a whole number, or 0 for
#'   one per core. Defaults to the option `calvera.threads`, 0 when unset.
#'   Small sweeps use fewer threads than allowed, since starting a thread
#'   would cost more than it saves. The results have the same bits for
#'   every number of threads.
#' @param distribute `FALSE` (the default, the option `calvera.distribute`)
#'   computes the sweep in this R process. `TRUE` cuts it into one piece per
#'   worker of the plan set with [future::plan()] and computes the pieces
#'   as futures (package future.apply); a whole number cuts it into that
#'   many pieces. Each worker then uses `threads` threads of its own
#'   machine. See [calvera_sweeps].
#' @return A data frame with one row per sweep point: `angle`, `psi` (the
#'   values given, recycled, in `angle_unit`), the complex Jones amplitudes
#'   `jpp`, `jsp`, `jps`, `jss` and their squared moduli `jpp2`, `jsp2`,
#'   `jps2`, `jss2`. Its attribute `angle_unit` records the unit of the angle
#'   columns for [ellipsometry()] and [plot_power()].
#' @seealso [conoscope()] for a map over directions, [solve_4x4()] for the
#'   full reflection and transmission treatment.
#' @examples
#' # A quarter-wave plate (axis in the layer plane at 45 degrees) in air,
#' # at normal incidence: p light comes out with equal p and s power.
#' plate <- uniaxial_stack(eps_o = c(1, 1.5^2), eps_e = c(1, 1.6^2),
#'                         theta = c(0, 90), phi = c(0, 45),
#'                         thickness = c(0, 0.55 / (4 * 0.1)), angle_unit = "deg")
#' solve_2x2(plate, angle = 0, wavelength = 0.55)
#'
#' # Rotation scan: one angle, the sample turned about its normal.
#' scan <- solve_2x2(plate, angle = 20, psi = seq(0, 90, 30),
#'                   wavelength = 0.55, angle_unit = "deg")
#' scan[, c("psi", "jpp2", "jsp2")]
#' @export
solve_2x2 <- function(stack, angle, psi = 0, wavelength,
                      angle_unit = getOption("calvera.angle_unit", "rad"),
                      threads = getOption("calvera.threads", 0L),
                      distribute = getOption("calvera.distribute", FALSE)) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  layers <- solver_layers(stack, call)
  # Per point: four complex amplitudes, four squared moduli and a status.
  points <- sweep_points(angle, psi, angle_unit, call, bytes_per_point = 4 * 16 + 4 * 8 + 4)
  wavelength <- check_wavelength(wavelength, call)
  threads <- check_threads(threads, call)
  distribute <- check_distribute(distribute, call)
  kernel <- sweep_kernel(
    routine = sweep_block_2x2,
    inputs = list(eps_o = layers$eps_o, eps_e = layers$eps_e, phi = layers$phi,
                  theta = layers$theta, thickness = layers$thickness, wavelength = wavelength,
                  angle = points$angle, psi = points$psi),
    per_point = c("angle", "psi"), columns = columns_2x2, layers = layers$n,
    work_per_point = layers$n + 1, seconds_per_work = 1.5e-7, label = "two-by-two solver")
  sweep <- run_sweep(kernel, threads, distribute, call)
  growing <- growing_film_waves(layers, points)
  if (!is.null(growing)) warning(simpleWarning(growing, call))
  result <- new_data_frame(c(list(angle = points$given_angle, psi = points$given_psi),
                             sweep$columns), length(points$angle))
  attr(result, "angle_unit") <- angle_unit
  result
}

# Result columns of the two-by-two sweep, in the order of its block routine.
columns_2x2 <- structure(rep(c("complex", "double"), each = 4),
                         names = c("jpp", "jsp", "jps", "jss", "jpp2", "jsp2", "jps2", "jss2"))

# Points [first, first + count) of a two-by-two sweep (sweep_blocks.c).
sweep_block_2x2 <- function(inputs, columns, status, first, count, threads) {
  .Call(C_calvera_r_sweep_2x2_block, inputs$eps_o, inputs$eps_e, inputs$phi, inputs$theta,
        inputs$thickness, inputs$wavelength, inputs$angle, inputs$psi, columns, status,
        first, count, threads)
}

# The solver's extraordinary wave of each layer is
#   q_e = -(eps_yz / eps_zz) xi + (sqrt(eps_o eps_e) / eps_zz) sqrt(u),
# with the root of the product eps_o eps_e. For a strongly absorbing or
# metallic layer that root is on the other branch and q_e has a negative
# imaginary part: the wave grows across the layer instead of decaying, and
# the squared moduli can exceed 1. The same expression, evaluated here, finds
# the layers and points concerned so the user is told.
growing_film_waves <- function(layers, points) {
  # Transparent layers (real positive permittivities) have no growing wave:
  # see transparent().
  if (layers$transparent) return(NULL)
  xi <- NULL
  found <- character(0)
  for (j in seq_len(layers$n)) {
    eps_o <- layers$eps_o[j]
    eps_e <- layers$eps_e[j]
    if (transparent(c(eps_o, eps_e))) next
    if (is.null(xi)) xi <- sin(points$angle) * sqrt(Re(layers$eps_o[1]))
    delta <- eps_e - eps_o
    phi <- layers$phi[j] + points$psi
    a <- sin(layers$theta[j]) * cos(phi)
    b <- sin(layers$theta[j]) * sin(phi)
    c <- cos(layers$theta[j])
    eps_zz <- eps_o + delta * c^2
    eps_yz <- delta * b * c
    u <- eps_zz - xi^2 * (1 - a^2 * (delta / eps_e))
    q_e <- -(eps_yz / eps_zz) * xi + (sqrt(eps_o * eps_e) / eps_zz) * sqrt(u)
    bad <- which(Im(q_e) < -1e-12 * (1 + Mod(q_e)))
    if (length(bad) > 0) {
      found <- c(found, sprintf(
        paste0("layer %d (eps_e %s) carries its extraordinary wave on the growing branch ",
               "at %d sweep point%s (first at angle %s)"),
        j, format(eps_e), length(bad), if (length(bad) == 1) "" else "s",
        format_angles(points$given_angle[bad[1]], points$unit)))
    }
  }
  if (length(found) == 0) return(NULL)
  paste0(paste(found, collapse = "; "),
         ": that wave grows across the layer, so the two-by-two results there are not ",
         "physical. This happens for strongly absorbing or metallic layers.")
}
