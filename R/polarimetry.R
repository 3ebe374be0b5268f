# Mueller matrices, Stokes vectors and generalised ellipsometry of solver
# results. Every quantity is computed by the library's public routines
# (calvera_mueller_of_jones, calvera_stokes_of_mueller,
# calvera_stokes_of_ellipses, calvera_ellipsometry_of_jones, through the
# .Call shims of src/r/calls.c); the functions here pick the Jones columns
# of a result, check arguments and shape what comes back.

direction_prefix <- c(reflection = "r", transmission = "t")

#' Mueller matrices of a solver result
#'
#' Turns the Jones matrices of a sweep, reflection and transmission, into
#' real 4 x 4 Mueller matrices, one per sweep point and direction, raw or
#' normalised by their first entry \eqn{m_{11}}.
#'
#' The Jones matrices are those of the result's complex columns `rpp`,
#' `rsp`, `rps`, `rss` (reflection) and `tpp`, `tsp`, `tps`, `tss`
#' (transmission): \eqn{J = [j_{pp}, j_{ps}; j_{sp}, j_{ss}]}, first letter
#' the outgoing polarisation, in the package's one basis (see
#' `?calvera_conventions` and docs/conventions.md): \eqn{s = \hat y}{s = y^} for every
#' wave, \eqn{p = s \times \hat k}{p = s x k^} for each wave's own direction, fields
#' \eqn{\exp(i(k \cdot r - \omega t))}{exp(i(k . r - omega t))}.
#'
#' Stokes convention, with that basis:
#' \deqn{S_0 = |E_p|^2 + |E_s|^2,\quad S_1 = |E_p|^2 - |E_s|^2,}{S_0 = |E_p|^2 + |E_s|^2,
#'   S_1 = |E_p|^2 - |E_s|^2,}
#' \deqn{S_2 = 2\,\mathrm{Re}(E_p E_s^*),\quad S_3 = 2\,\mathrm{Im}(E_p E_s^*).}{
#'   S_2 = 2 Re(E_p E_s^*),
#'   S_3 = 2 Im(E_p E_s^*).}
#' Since \eqn{(p, s, \hat k)}{(p, s, k^)} is right-handed, an observer looking towards
#' the source sees \eqn{p} and \eqn{s} as the x and y axes of a right-handed
#' frame; with \eqn{\exp(-i\omega t)}{exp(-i omega t)}, \eqn{S_3 > 0} is a field turning
#' clockwise for that observer: right-handed light in the sense of Born and
#' Wolf (Principles of Optics, section 1.4.2).
#'
#' The Mueller matrix maps incident to outgoing Stokes vectors,
#' \eqn{S_{out} = M S_{in}}, with \eqn{m_{kl} = \frac{1}{2}
#' \mathrm{tr}(\sigma_k J \sigma_l J^H)}{m_kl = 1/2 tr(sigma_k J sigma_l J^H)}, that is \eqn{M = A
#' (J \otimes J^*)
#' A^{-1}}{M = A (J (x) J^*) A^-1} (Azzam and Bashara, Ellipsometry and Polarized Light,
#' North-Holland 1977). The Stokes parameters are those of the electric
#' field amplitudes: for reflection into a transparent incidence medium
#' \eqn{m_{11}} is the reflectance of unpolarised light, for transmission
#' it is a ratio of squared field amplitudes, not of powers (the `T*`
#' columns give the power fractions).
#'
#' The result of a stack with incoherent layers, or of [average_mueller()],
#' holds Mueller matrices already (in units of power, see
#' [calvera_incoherent]); they are returned as they are.
#'
#' A matrix of a single coherent computation is non-depolarising: it maps
#' fully polarised light to fully polarised light. Averages over angles,
#' wavelengths or thicknesses are weighted sums of such matrices, for
#' example `apply(m, 1:2, weighted.mean, w)` over the points of a sweep.
#'
#' @param result A data frame from a solver ([solve_4x4()], [solve_2x2()])
#'   or made by hand, with complex Jones columns named as above for each
#'   direction wanted. Its columns other than the amplitudes and the power
#'   fractions (`angle`, `psi`, ...) describe the sweep points.
#' @param direction Which Jones matrices: `"reflection"`, `"transmission"`
#'   or both. By default every direction whose columns `result` has.
#' @param normalise `FALSE` for the raw matrices, `TRUE` to divide each by
#'   its \eqn{m_{11}}, as Mueller-matrix ellipsometers report them (then
#'   \eqn{m_{11} = 1}; a point with no outgoing light, \eqn{m_{11} = 0}, gives
#'   a matrix of `NaN` and a warning).
#' @return A list with one element per direction (named `reflection`,
#'   `transmission`), each an array of dimension `c(4, 4, n)` for the `n`
#'   sweep points: `m[, , i]` is the Mueller matrix of point `i`, rows the
#'   outgoing and columns the incoming Stokes components (dimnames `S0` to
#'   `S3`). Its attribute `points` holds the point columns of `result`. A
#'   point whose Jones matrix is `NA` (a point the solver could not compute)
#'   has an `NA` matrix. The list has the class `calvera_mueller`:
#'   `as.data.frame()` gives one row per direction and point,
#'   [calvera_long()] one row per entry, `ggplot2::autoplot()` draws the
#'   entries ([calvera_autoplot]).
#' @seealso [stokes()] for the light leaving the stack,
#'   [generalised_ellipsometry()] for Psi and Delta.
#' @examples
#' film <- uniaxial_stack(eps_o = c(1, 2.4, 2.25), eps_e = c(1, 2.9, 2.25),
#'                        theta = c(0, 50, 0), phi = c(0, 30, 0),
#'                        thickness = c(0, 0.45, 0), angle_unit = "deg")
#' sweep <- solve_4x4(film, angle = c(30, 60), wavelength = 0.6328,
#'                    angle_unit = "deg")
#' m <- mueller(sweep, normalise = TRUE)
#' round(m$reflection[, , 2], 4)
#'
#' # A quarter-wave plate with its fast axis at 45 degrees, by hand:
#' qwp <- data.frame(tpp = 0.5 + 0.5i, tsp = 0.5 - 0.5i, tps = 0.5 - 0.5i,
#'                   tss = 0.5 + 0.5i)
#' mueller(qwp)$transmission[, , 1]
#' @export
mueller <- function(result, direction = c("reflection", "transmission"), normalise = FALSE) {
  call <- sys.call()
  directions <- result_directions(result, direction, missing(direction), call)
  if (!is.logical(normalise) || length(normalise) != 1 || is.na(normalise)) {
    argument_error("'normalise' must be TRUE or FALSE", call)
  }
  if (is_mueller_sweep(result)) {
    return(mueller_of_result(result, directions, FALSE, normalise, call))
  }
  out <- lapply(directions, function(d) {
    computed <- mueller_of_jones(jones_matrices(result, d, call), normalise)
    dark <- sum(computed$status == status_code("no_light"))
    if (dark > 0) {
      warning(simpleWarning(sprintf(
        paste0("no light leaves in %s at %d sweep point%s (m11 = 0): the normalised ",
               "Mueller matrix is NaN there"),
        d, dark, if (dark == 1) "" else "s"),
        call))
    }
    m <- array(computed$mueller, dim = c(4L, 4L, nrow(result)),
               dimnames = list(paste0("S", 0:3), paste0("S", 0:3), NULL))
    attr(m, "points") <- point_columns(result)
    m
  })
  names(out) <- directions
  structure(out, class = "calvera_mueller")
}

#' Stokes vectors of the light leaving a stack
#'
#' For a given incident polarisation, the Stokes vector of the reflected or
#' transmitted light at every sweep point, its degree of polarisation and
#' its polarisation ellipse.
#'
#' Conventions (basis and the sign of \eqn{S_3}) as in [mueller()]:
#' \eqn{S_3 > 0} is right-handed light, whose field turns clockwise as seen
#' by an observer looking towards the source. The ellipse of the polarised
#' part is given by the azimuth of its major axis, measured from \eqn{p}
#' towards \eqn{s} (counter-clockwise for that observer), in
#' \eqn{(-\pi/2, \pi/2]}, and the ellipticity angle \eqn{\epsilon} in
#' \eqn{[-\pi/4, \pi/4]}, \eqn{\tan\epsilon}{tan epsilon} the signed ratio of the minor
#' to the major axis, positive for right-handed light. The azimuth is `NaN`
#' for circular light (no major axis), both are `NaN` for unpolarised
#' light.
#'
#' Incident light of unit intensity (\eqn{S_0 = 1}) is one of:
#' \describe{
#'   \item{`"p"`, `"s"`}{linear along \eqn{p} or \eqn{s}: (1, 1, 0, 0),
#'     (1, -1, 0, 0);}
#'   \item{`"+45"`, `"-45"`}{linear at 45 degrees from \eqn{p} towards
#'     \eqn{s}, or away from it: (1, 0, 1, 0), (1, 0, -1, 0);}
#'   \item{`"rcp"`, `"lcp"`}{right- and left-handed circular: (1, 0, 0, 1),
#'     (1, 0, 0, -1);}
#'   \item{`"unpolarised"`}{(1, 0, 0, 0) (`"unpolarized"` is accepted too);}
#'   \item{`list(azimuth = a, ellipticity = e)`}{any ellipse, angles in
#'     `angle_unit` (`ellipticity` 0 when left out: linear at `azimuth`);}
#'   \item{a numeric vector of length 4}{a Stokes vector of your own,
#'     partially polarised or not (\eqn{S_0 \ge \sqrt{S_1^2 + S_2^2 +
#'     S_3^2}}{S_0 >= sqrt(S_1^2 + S_2^2 + S_3^2)}).}
#' }
#' The outgoing \eqn{S_0} is in the units of the incident one; like the
#' Mueller matrices it counts squared field amplitudes (see [mueller()]).
#'
#' @inheritParams mueller
#' @param input The incident polarisation, as listed above.
#' @param angle_unit Unit of the ellipse angles given in `input` and
#'   returned (`azimuth`, `ellipticity`), and of the `angle` and `psi`
#'   columns carried over: `"rad"` or `"deg"`. Defaults to the option
#'   `calvera.angle_unit`, radians when unset.
#' @return A data frame with one row per sweep point and direction: the
#'   column `direction`, the point columns of `result` (`angle`, `psi`,
#'   ...), then `S0`, `S1`, `S2`, `S3`, `dop` (the degree of polarisation,
#'   1 for fully polarised input to a single coherent computation),
#'   `azimuth` and `ellipticity`. Its attribute `angle_unit` records the
#'   unit of its angle columns, its class `calvera_stokes` (before
#'   `data.frame`) gives it a long form ([calvera_long()]) and a ggplot2
#'   plot ([calvera_autoplot]).
#' @seealso [mueller()]
#' @examples
#' film <- uniaxial_stack(eps_o = c(1, 2.4, 2.25), eps_e = c(1, 2.9, 2.25),
#'                        theta = c(0, 50, 0), phi = c(0, 30, 0),
#'                        thickness = c(0, 0.45, 0), angle_unit = "deg")
#' sweep <- solve_4x4(film, angle = c(0, 30, 60), wavelength = 0.6328,
#'                    angle_unit = "deg")
#' stokes(sweep, "+45", direction = "transmission", angle_unit = "deg")
#' stokes(sweep, list(azimuth = 20, ellipticity = 10), angle_unit = "deg")
#' @export
stokes <- function(result, input, direction = c("reflection", "transmission"),
                   angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  directions <- result_directions(result, direction, missing(direction), call)
  incident <- incident_stokes(input, angle_unit, call)
  n <- nrow(result)
  points <- carried_point_columns(result, angle_unit)
  rows <- lapply(directions, function(d) {
    computed <- direction_mueller(result, d, call)
    out <- .Call(C_calvera_r_stokes_of_mueller, computed$mueller, incident)
    s <- matrix(out$stokes, nrow = 4)
    pol <- matrix(out$polarisation, nrow = 3)
    frame <- data.frame(direction = rep(d, n), points,
                        S0 = s[1, ], S1 = s[2, ], S2 = s[3, ], S3 = s[4, ],
                        dop = pol[1, ],
                        azimuth = convert_angles(pol[2, ], "rad", angle_unit),
                        ellipticity = convert_angles(pol[3, ], "rad", angle_unit),
                        stringsAsFactors = FALSE)
    missing_points <- computed$status == status_code("not_finite")
    frame[missing_points, c("S0", "S1", "S2", "S3", "dop", "azimuth", "ellipticity")] <- NA_real_
    frame
  })
  frame <- do.call(rbind, rows)
  rownames(frame) <- NULL
  class(frame) <- c("calvera_stokes", "data.frame")
  with_angle_unit(frame, angle_unit)
}

#' Generalised ellipsometry of a solver result
#'
#' The ellipsometric angles of the three ratios of generalised ellipsometry
#' and the normalised Mueller matrix, as spectroscopic and Mueller-matrix
#' ellipsometers report them for anisotropic samples.
#'
#' With the Jones matrix of the chosen direction (see [mueller()] for the
#' basis), following M. Schubert, Phys. Rev. B 53, 4265 (1996):
#' \deqn{\tan\Psi_{pp} e^{i\Delta_{pp}} = r_{pp}/r_{ss},\quad
#'       \tan\Psi_{ps} e^{i\Delta_{ps}} = r_{ps}/r_{pp},\quad
#'       \tan\Psi_{sp} e^{i\Delta_{sp}} = r_{sp}/r_{ss},}{tan Psi_pp e^(i Delta_pp) = r_pp/r_ss,
#'       tan Psi_ps e^(i Delta_ps) = r_ps/r_pp, tan Psi_sp e^(i Delta_sp) = r_sp/r_ss,}
#' first letter the outgoing polarisation. \eqn{\Psi} lies in
#' \eqn{[0, 90]} degrees and \eqn{\Delta} in \eqn{(-180, 180]}; \eqn{\Delta}
#' is `NaN` where the numerator or the denominator is exactly zero (no
#' phase: for instance \eqn{\Delta_{ps}} and \eqn{\Delta_{sp}} of an
#' isotropic sample, whose \eqn{\Psi_{ps}} and \eqn{\Psi_{sp}} are 0, or
#' \eqn{\Delta_{pp}} at the Brewster angle). The fields vary as
#' \eqn{\exp(-i\omega t)}{exp(-i omega t)}, so an absorbing isotropic substrate has
#' \eqn{\Delta_{pp}} between -180 and 0 degrees in the `"normal_180"`
#' convention (texts writing \eqn{\exp(+i\omega t)}{exp(+i omega t)} have the opposite sign).
#'
#' Two conventions for \eqn{\Delta} of reflection (`delta_convention`):
#' \describe{
#'   \item{`"normal_180"`}{the ratios in the package's basis, whose
#'     reflected \eqn{p} vector is \eqn{s \times \hat k_r}{s x k_r^}: at normal incidence
#'     on a bare isotropic substrate \eqn{r_{pp} = -r_{ss}}, so
#'     \eqn{\Delta_{pp} = 180} degrees, falling to 0 beyond the Brewster
#'     angle of a transparent one.}
#'   \item{`"normal_0"`}{the reflected \eqn{p} amplitude taken with the
#'     opposite sign, as in earlier versions of this package (a reflected
#'     \eqn{p} direction with the same tangential component as the incident
#'     one): \eqn{\Delta_{pp}} is 180 degrees more, 0 at normal incidence.
#'     \eqn{\Delta_{ps}} and \eqn{\Delta_{sp}} have \eqn{r_{pp}} or
#'     \eqn{r_{ss}} on both sides of their ratio and do not change.}
#' }
#' For transmission the two conventions agree.
#'
#' The normalised Mueller matrix is that of [mueller()] with
#' `normalise = TRUE`, its fifteen entries other than \eqn{m_{11} = 1} in
#' the columns `m12` to `m44` (row, then column). For an isotropic sample
#' it is
#' \eqn{[1, -N, 0, 0; -N, 1, 0, 0; 0, 0, C, -S; 0, 0, S, C]} with
#' \eqn{N = \cos 2\Psi}{N = cos 2 Psi}, \eqn{C = \sin 2\Psi \cos\Delta}{C = sin 2 Psi cos Delta},
#' \eqn{S = \sin 2\Psi \sin\Delta}{S = sin 2 Psi sin Delta} (\eqn{\Psi = \Psi_{pp}},
#' \eqn{\Delta = \Delta_{pp}} in the `"normal_180"` convention).
#'
#' @inheritParams mueller
#' @param direction `"reflection"` or `"transmission"`. By default
#'   reflection, or transmission for a result that has only transmission
#'   columns.
#' @param delta_convention `"normal_180"` (the default) or `"normal_0"`, as
#'   described above.
#' @param angle_unit Unit of the angles returned: `"rad"` or `"deg"`,
#'   by default the option `calvera.angle_unit` (radians when unset), as
#'   for every function of the package; the `angle` and `psi` columns
#'   of `result` are converted from the unit its attribute `angle_unit`
#'   records.
#' @return A data frame with one row per sweep point: the point columns of
#'   `result`, `Psi_pp`, `Delta_pp`, `Psi_ps`, `Delta_ps`, `Psi_sp`,
#'   `Delta_sp`, then `m12`, `m13`, `m14`, `m21`, ..., `m44`. Its attribute
#'   `angle_unit` records the unit of its angle columns, its class
#'   `calvera_generalised_ellipsometry` (before `data.frame`) gives it a
#'   long form ([calvera_long()]) and a ggplot2 plot ([calvera_autoplot]).
#' @seealso [mueller()], [stokes()]
#' @examples
#' film <- uniaxial_stack(eps_o = c(1, 2.4, 2.25), eps_e = c(1, 2.9, 2.25),
#'                        theta = c(0, 50, 0), phi = c(0, 30, 0),
#'                        thickness = c(0, 0.45, 0), angle_unit = "deg")
#' sweep <- solve_4x4(film, angle = c(45, 55, 65, 75), wavelength = 0.6328,
#'                    angle_unit = "deg")
#' ge <- generalised_ellipsometry(sweep, angle_unit = "deg")
#' ge[, c("angle", "Psi_pp", "Delta_pp", "Psi_ps", "Psi_sp", "m34")]
#' @export
generalised_ellipsometry <- function(result, direction = c("reflection", "transmission"),
                                     delta_convention = c("normal_180", "normal_0"),
                                     angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  delta_convention <- choice(delta_convention, c("normal_180", "normal_0"),
                             "delta_convention", call)
  if (is_mueller_sweep(result)) {
    argument_error(paste0("'result' holds Mueller matrices (incoherent layers or averages), ",
                          "no Jones matrices: ellipsometry() gives Psi and Delta, mueller() ",
                          "the Mueller matrices"), call)
  }
  if (missing(direction)) {
    present <- result_directions(result, direction, TRUE, call)
    direction <- present[1]
  } else {
    direction <- choice(direction, names(direction_prefix), "direction", call)
    result_directions(result, direction, FALSE, call)
  }
  jones <- jones_matrices(result, direction, call)
  n <- nrow(result)
  # Reversing the reflected p amplitude is a convention of reflection only.
  reversed <- as.integer(delta_convention == "normal_0" && direction == "reflection")
  out <- .Call(C_calvera_r_ellipsometry_of_jones, jones, reversed)
  psi <- matrix(convert_angles(out$psi, "rad", angle_unit), nrow = 3)
  delta <- matrix(convert_angles(out$delta, "rad", angle_unit), nrow = 3)
  angles <- data.frame(Psi_pp = psi[1, ], Delta_pp = delta[1, ],
                       Psi_ps = psi[2, ], Delta_ps = delta[2, ],
                       Psi_sp = psi[3, ], Delta_sp = delta[3, ])
  normalised <- mueller_of_jones(jones, TRUE)
  entries <- t(matrix(normalised$mueller, nrow = 16))
  # Column-major storage: entry (i, j) is column (j - 1) * 4 + i.
  labels <- outer(1:4, 1:4, function(i, j) paste0("m", i, j))
  colnames(entries) <- as.vector(labels)
  order_by_row <- as.vector(t(labels))[-1]
  entries <- entries[, order_by_row, drop = FALSE]
  missing_points <- out$status == status_code("not_finite")
  angles[missing_points, ] <- NA_real_
  entries[missing_points, ] <- NA_real_
  frame <- data.frame(carried_point_columns(result, angle_unit), angles, entries)
  class(frame) <- c("calvera_generalised_ellipsometry", "data.frame")
  with_angle_unit(frame, angle_unit)
}

#' @describeIn mueller The matrices as a data frame: one row per direction
#'   and sweep point, the column `direction`, the point columns and the
#'   sixteen entries `m11`, `m12`, ..., `m44` (row, then column);
#'   [calvera_long()] gives the long form.
#' @param x Mueller matrices from `mueller()`.
#' @param ... Not used.
#' @export
as.data.frame.calvera_mueller <- function(x, ...) {
  frame <- do.call(rbind, lapply(names(x), function(d) mueller_frame(x[[d]], d)))
  rownames(frame) <- NULL
  with_angle_unit(frame, result_angle_unit(mueller_points(x[[1]])))
}

#' @describeIn mueller Picks directions, as a list of the same class.
#' @param i Names or positions of directions.
#' @export
`[.calvera_mueller` <- function(x, i) {
  structure(unclass(x)[i], class = "calvera_mueller")
}

#' @describeIn mueller Prints the matrices of each direction.
#' @export
print.calvera_mueller <- function(x, ...) {
  print(unclass(x), ...)
  invisible(x)
}

# ---------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------

# One value out of `allowed` (the first by default, as match.arg gives).
choice <- function(value, allowed, name, call) {
  if (identical(value, allowed)) return(allowed[1])
  if (!is.character(value) || length(value) != 1 || is.na(value) || !(value %in% allowed)) {
    argument_error(sprintf("'%s' must be one of %s", name,
                           paste0("\"", allowed, "\"", collapse = ", ")), call)
  }
  value
}

# The directions to compute: those asked for, or by default every
# direction whose Jones columns the result has.
result_directions <- function(result, direction, by_default, call) {
  if (!is.data.frame(result)) {
    argument_error(paste0("'result' must be a data frame of a solver result (complex Jones ",
                          "columns rpp, rsp, rps, rss and/or tpp, tsp, tps, tss)"), call)
  }
  known <- names(direction_prefix)
  if (!is.character(direction) || length(direction) == 0 || anyNA(direction) ||
      !all(direction %in% known) || anyDuplicated(direction) > 0) {
    argument_error("'direction' must be \"reflection\", \"transmission\" or both", call)
  }
  # A Mueller-level result (incoherent.R) holds both directions.
  if (is_mueller_sweep(result)) return(if (by_default) known else direction)
  present <- known[vapply(known, function(d) {
    all(paste0(direction_prefix[[d]], jones_suffixes) %in% names(result))
  }, logical(1))]
  if (by_default) {
    if (length(present) == 0) {
      argument_error(paste0("'result' has no Jones columns: it needs rpp, rsp, rps, rss ",
                            "(reflection) or tpp, tsp, tps, tss (transmission)"), call)
    }
    return(present)
  }
  absent <- setdiff(direction, present)
  if (length(absent) > 0) {
    argument_error(sprintf("'result' has no %s Jones columns (%s)", absent[1],
                           paste(paste0(direction_prefix[[absent[1]]], jones_suffixes),
                                 collapse = ", ")), call)
  }
  direction
}

# The Jones matrices of one direction as the library stores them: jpp,
# jsp, jps, jss of point 1, then of point 2, ...
jones_matrices <- function(result, direction, call) {
  columns <- paste0(direction_prefix[[direction]], jones_suffixes)
  values <- result[columns]
  if (!all(vapply(values, is.complex, logical(1)))) {
    argument_error(sprintf("the Jones columns %s of 'result' must be complex",
                           paste(columns, collapse = ", ")), call)
  }
  if (nrow(result) > .Machine$integer.max %/% 16) {
    argument_error(sprintf("'result' has %d points, more than %d", nrow(result),
                           .Machine$integer.max %/% 16), call)
  }
  as.vector(do.call(rbind, unname(as.list(values))))
}

# The raw Mueller matrices of one direction of a result, as mueller_of_jones()
# gives them: from its Jones columns, or as they are in a Mueller-level
# result (NA where the point was not computed, with the status of NA Jones
# entries).
direction_mueller <- function(result, direction, call) {
  if (is_mueller_sweep(result)) {
    m <- as.vector(result_mueller_array(result, direction))
    missing_points <- apply(matrix(is.na(m), nrow = 16), 2, any)
    return(list(mueller = m, status = ifelse(missing_points, status_code("not_finite"),
                                             status_code("ok"))))
  }
  mueller_of_jones(jones_matrices(result, direction, call), FALSE)
}

mueller_of_jones <- function(jones, normalise) {
  out <- .Call(C_calvera_r_mueller_of_jones, jones, as.integer(normalise))
  m <- out$mueller
  # A point the solver could not compute (NA Jones entries) stays NA.
  not_computed <- rep(out$status == status_code("not_finite"), each = 16)
  m[not_computed] <- NA_real_
  list(mueller = m, status = out$status)
}

# Columns of a result that describe its points: everything but the Jones
# amplitudes and the power fractions.
point_columns <- function(result) {
  amplitudes <- as.vector(outer(c("r", "t", "j"), jones_suffixes, paste0))
  powers <- as.vector(outer(c("R", "T"), jones_suffixes, paste0))
  kept <- setdiff(names(result), c(amplitudes, powers, paste0(amplitudes, "2"),
                                   names(incoherent_columns)))
  points <- result[kept]
  attr(points, "angle_unit") <- attr(result, "angle_unit", exact = TRUE)
  points
}

# The point columns with `angle` and `psi` in angle_unit.
carried_point_columns <- function(result, angle_unit) {
  points <- point_columns(result)
  given_unit <- result_angle_unit(result)
  for (column in intersect(c("angle", "psi"), names(points))) {
    points[[column]] <- convert_angles(points[[column]], given_unit, angle_unit)
  }
  attr(points, "angle_unit") <- NULL
  points
}

# The incident Stokes vector (S0 = 1 for the named states and ellipses).
incident_stokes <- function(input, angle_unit, call) {
  named <- list(p = c(0, 0), s = c(pi / 2, 0), "+45" = c(pi / 4, 0), "-45" = c(-pi / 4, 0),
                rcp = c(0, pi / 4), lcp = c(0, -pi / 4))
  if (missing(input)) {
    argument_error(paste0("'input' is missing: give the incident polarisation (\"p\", \"s\", ",
                          "\"+45\", \"-45\", \"rcp\", \"lcp\", \"unpolarised\", a Stokes ",
                          "vector or list(azimuth =, ellipticity =))"), call)
  }
  if (is.character(input) && length(input) == 1 && !is.na(input)) {
    if (input %in% c("unpolarised", "unpolarized")) return(c(1, 0, 0, 0))
    if (!(input %in% names(named))) {
      argument_error(sprintf(paste0("'input' \"%s\" is not a polarisation state: use \"p\", ",
                                    "\"s\", \"+45\", \"-45\", \"rcp\", \"lcp\" or ",
                                    "\"unpolarised\""), input), call)
    }
    return(ellipse_stokes(named[[input]][1], named[[input]][2], call))
  }
  if (is.list(input)) {
    if (is.null(input$azimuth) || !all(names(input) %in% c("azimuth", "ellipticity"))) {
      argument_error(paste0("'input' as a list names the ellipse: list(azimuth = , ",
                            "ellipticity = ), ellipticity 0 when left out"), call)
    }
    ellipticity <- if (is.null(input$ellipticity)) 0 else input$ellipticity
    for (value in list(input$azimuth, ellipticity)) {
      if (!is.numeric(value) || length(value) != 1 || !is.finite(value)) {
        argument_error("'input': azimuth and ellipticity must be single finite numbers", call)
      }
    }
    return(ellipse_stokes(convert_angles(input$azimuth, angle_unit, "rad"),
                          convert_angles(ellipticity, angle_unit, "rad"), call,
                          angle_unit))
  }
  if (is.numeric(input) && length(input) == 4 && all(is.finite(input))) {
    stokes_in <- as.double(input)
    check <- .Call(C_calvera_r_stokes_of_mueller, as.double(diag(4)), stokes_in)
    if (check$status == status_code("bad_value")) {
      argument_error(paste0("'input' is not a Stokes vector of light: it needs S0 >= ",
                            "sqrt(S1^2 + S2^2 + S3^2)"), call)
    }
    return(stokes_in)
  }
  argument_error(paste0("'input' must be \"p\", \"s\", \"+45\", \"-45\", \"rcp\", \"lcp\", ",
                        "\"unpolarised\", a numeric Stokes vector of length 4 or ",
                        "list(azimuth =, ellipticity =)"), call)
}

ellipse_stokes <- function(azimuth, ellipticity, call, angle_unit = "rad") {
  out <- .Call(C_calvera_r_stokes_of_ellipses, as.double(azimuth), as.double(ellipticity))
  if (out$status != status_code("ok")) {
    argument_error(sprintf("'input': the ellipticity must lie between -%s and %s",
                           if (angle_unit == "deg") "45" else "pi/4",
                           if (angle_unit == "deg") "45 degrees" else "pi/4"), call)
  }
  out$stokes
}


# The names of S3 methods of calvera_long() and ggplot2::autoplot():
# nolint start: object_name_linter, object_length_linter.
#' @rdname calvera_long
#' @export
calvera_long.calvera_stokes <- function(x, quantities = NULL, angle_unit = NULL, ...) {
  known <- c("S0", "S1", "S2", "S3", "dop", "azimuth", "ellipticity")
  frame_long(x, setdiff(names(x), known), intersect(names(x), known), quantities,
             complex_parts, angle_unit, sys.call(), angle_points = c("angle", "psi"),
             angle_quantities = c("azimuth", "ellipticity"))
}

#' @rdname calvera_long
#' @export
calvera_long.calvera_generalised_ellipsometry <- function(x, quantities = NULL,
                                                          angle_unit = NULL, ...) {
  angles <- paste0(rep(c("Psi_", "Delta_"), 3), rep(c("pp", "ps", "sp"), each = 2))
  known <- c(angles, mueller_columns[-1])
  frame_long(x, setdiff(names(x), known), intersect(names(x), known), quantities,
             complex_parts, angle_unit, sys.call(), angle_points = c("angle", "psi"),
             angle_quantities = angles)
}

#' @rdname calvera_long
#' @export
calvera_long.calvera_mueller <- function(x, angle_unit = NULL, ...) {
  call <- sys.call()
  if (length(x) == 0) argument_error("'x' holds no Mueller matrices", call)
  from <- result_angle_unit(mueller_points(x[[1]]))
  to <- long_angle_unit(angle_unit, from, call)
  pieces <- lapply(names(x), function(d) {
    frame <- mueller_frame(x[[d]], d)
    points <- setdiff(names(frame), mueller_columns)
    long <- long_table(frame, points, mueller_columns, complex_parts, from, to,
                       angle_points = c("angle", "psi"))
    # Element m_ij is quantity number 4 (i - 1) + j of mueller_columns.
    element <- as.integer(long$quantity)
    long$row <- (element - 1L) %/% 4L + 1L
    long$column <- (element - 1L) %% 4L + 1L
    long[c(points, "row", "column", "quantity", "part", "value")]
  })
  long <- do.call(rbind, pieces)
  rownames(long) <- NULL
  with_angle_unit(long, to)
}

#' @rdname calvera_autoplot
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_generalised_ellipsometry <- function(object, which = c("angles", "mueller"),
                                                      against = NULL, ...) {
  call <- sys.call()
  which <- check_choice(which, c("angles", "mueller"), "which", call)
  if (which == "angles") {
    angles <- paste0(rep(c("Psi_", "Delta_"), 3), rep(c("pp", "ps", "sp"), each = 2))
    long <- calvera_long(object, quantities = intersect(angles, names(object)))
    return(line_plot(long, against, angle_unit_words(attr(long, "angle_unit")), call,
                     colour = NULL) +
             ggplot2::facet_wrap(~quantity, ncol = 2, scales = "free_y"))
  }
  long <- calvera_long(object, quantities = intersect(mueller_columns, names(object)))
  long$quantity <- factor(long$quantity, levels = mueller_columns)
  line_plot(long, against, "normalised Mueller-matrix entry", call, colour = NULL) +
    ggplot2::facet_wrap(~quantity, ncol = 4, drop = FALSE)
}

#' @rdname calvera_autoplot
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_mueller <- function(object, against = NULL, ...) {
  long <- calvera_long(object)
  normalised <- all(abs(long$value) <= 1 + 1e-12, na.rm = TRUE)
  line_plot(long, against, "Mueller-matrix entry", sys.call(), colour = "direction") +
    ggplot2::facet_wrap(~quantity, ncol = 4, scales = if (normalised) "fixed" else "free_y")
}

#' @rdname calvera_autoplot
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_stokes <- function(object, quantities = c("S0", "S1", "S2", "S3"),
                                    against = NULL, ...) {
  long <- calvera_long(object, quantities = quantities)
  plot <- line_plot(long, against, "Stokes parameter (incident S0 = 1)", sys.call(),
                    others = "direction")
  if (length(unique(long$direction)) > 1) plot <- plot + ggplot2::facet_wrap(~direction)
  plot
}
# nolint end
