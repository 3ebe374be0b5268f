#' Convert angles between degrees and radians
#'
#' `degrees_to_radians()` turns degrees into radians and
#' `radians_to_degrees()` turns radians into degrees. Most users need neither:
#' every function of calvera that takes or returns angles has an `angle_unit`
#' argument (`"rad"` or `"deg"`), whose default is the option
#' `calvera.angle_unit` (radians when unset), so
#' `options(calvera.angle_unit = "deg")` puts a whole session in degrees.
#'
#' @param x A numeric vector of angles: in degrees for
#'   `degrees_to_radians()`, in radians for `radians_to_degrees()`.
#' @return A numeric vector of the same length, in the other unit.
#' @seealso [deg()] and [in_degrees()], the earlier names of these helpers.
#' @examples
#' degrees_to_radians(c(0, 30, 90))
#' radians_to_degrees(pi / 4)
#'
#' # The same sweep, angles given and returned in degrees:
#' glass <- uniaxial_stack(eps_o = c(1, 2.25))
#' solve_4x4(glass, angle = c(0, 56.31), wavelength = 0.6328,
#'           angle_unit = "deg")[, c("angle", "Rpp", "Rss")]
#' @export
degrees_to_radians <- function(x) {
  convert_angles(numeric_angles(x, "degrees", sys.call()), "deg", "rad")
}

#' @rdname degrees_to_radians
#' @export
radians_to_degrees <- function(x) {
  convert_angles(numeric_angles(x, "radians", sys.call()), "rad", "deg")
}

#' Earlier names of the angle conversions
#'
#' `deg()` is [degrees_to_radians()] and `in_degrees()` is
#' [radians_to_degrees()]. They keep working, with the same results, so that
#' existing scripts run unchanged; the first call of each in a session warns
#' (class `deprecatedWarning`) and names its replacement. The old names did
#' not say which way they convert: `deg(45)` returns radians.
#'
#' @param x A numeric vector of angles: in degrees for `deg()`, in radians
#'   for `in_degrees()`.
#' @return A numeric vector of the same length: radians for `deg()`, degrees
#'   for `in_degrees()`.
#' @examples
#' suppressWarnings(deg(90)) == degrees_to_radians(90)
#' @export
deg <- function(x) {
  warn_deprecated_once("deg", "degrees_to_radians")
  convert_angles(numeric_angles(x, "degrees", sys.call()), "deg", "rad")
}

#' @rdname deg
#' @export
in_degrees <- function(x) {
  warn_deprecated_once("in_degrees", "radians_to_degrees")
  convert_angles(numeric_angles(x, "radians", sys.call()), "rad", "deg")
}

# Names of the old helpers that have already warned in this session. A
# warning on every call would flood loops and sapply() over angles.
deprecation_state <- new.env(parent = emptyenv())

warn_deprecated_once <- function(old, new) {
  if (isTRUE(deprecation_state[[old]])) return(invisible())
  deprecation_state[[old]] <- TRUE
  .Deprecated(new, package = "calvera",
              msg = sprintf(paste0("calvera: %s() is deprecated; use %s(), which does the ",
                                   "same (this warning is shown once per session)"),
                            old, new))
}

numeric_angles <- function(x, unit, call) {
  if (!is.numeric(x)) {
    argument_error(sprintf("'x' must be numeric (angles in %s)", unit), call)
  }
  x
}

# The one place where angles change unit. Dividing first keeps the common
# angles exact: 90 degrees is pi/2 to the bit.
convert_angles <- function(x, from, to) {
  if (from == to) return(x)
  if (to == "rad") x / 180 * pi else x / pi * 180
}

# Checks an `angle_unit` argument: "rad" or "deg". Its default in every
# function is the option calvera.angle_unit, which the message names too.
check_angle_unit <- function(angle_unit, call) {
  if (!is.character(angle_unit) || length(angle_unit) != 1 || is.na(angle_unit) ||
      !(angle_unit %in% c("rad", "deg"))) {
    argument_error(paste0("'angle_unit' must be \"rad\" or \"deg\" (its default is the ",
                          "option calvera.angle_unit, \"rad\" when unset)"), call)
  }
  angle_unit
}

# Angles for messages, with the unit when it is not radians.
format_angles <- function(x, angle_unit) {
  shown <- vapply(x, format, character(1), digits = 10)
  paste0(shown, if (angle_unit == "deg") " degrees" else "")
}

# Solver results record the unit of their angle columns in this attribute,
# so that ellipsometry() and plot_power() can convert them. A data frame
# without it (a column subset drops it) is taken to be in the unit the
# solvers return by default.
result_angle_unit <- function(x) {
  unit <- attr(x, "angle_unit", exact = TRUE)
  if (is.character(unit) && length(unit) == 1 && unit %in% c("rad", "deg")) return(unit)
  unit <- getOption("calvera.angle_unit", "rad")
  if (identical(unit, "deg")) "deg" else "rad"
}

with_angle_unit <- function(x, angle_unit) {
  attr(x, "angle_unit") <- angle_unit
  x
}

# The sweep points of a solver call: angle and psi recycled to a common
# length with R's usual rule (the shorter repeated a whole number of times),
# in radians for the library and as given for the result. The size of the
# sweep is checked first, from the lengths alone, so that a sweep too large
# to hold is refused before any of its vectors exists; `bytes_per_point` is
# what the solver allocates per point besides these vectors.
sweep_points <- function(angle, psi, angle_unit, call, bytes_per_point = 0) {
  right_angle <- if (angle_unit == "deg") 90 else pi / 2
  # Finite angles in front of the stack pass one quick test in C; anything
  # else is checked below, to say what is wrong.
  checked <- !missing(angle) && is.numeric(angle) && is.numeric(psi) &&
    .Call(C_calvera_r_angles_pass, angle, psi, right_angle)
  if (!checked && (missing(angle) || length(angle) == 0 || length(psi) == 0)) {
    angle <- finite_values(angle, "angle", call)
    psi <- finite_values(psi, "psi", call)
  }
  n <- max(length(angle), length(psi))
  if (n %% length(angle) != 0 || n %% length(psi) != 0) {
    argument_error(sprintf(
      paste0("'angle' (%.0f values) and 'psi' (%.0f values) cannot be recycled to a common ",
             "length: the longer length must be a multiple of the shorter"),
      length(angle), length(psi)), call)
  }
  # The size of the sweep is judged from the lengths alone, before any of
  # its vectors exists (or a compact sequence given as angles is expanded):
  # two vectors of n doubles for the given angles and, in degrees, two more
  # for the library's radians, besides what the solver allocates.
  bytes <- n * (bytes_per_point + if (angle_unit == "rad") 16 else 32)
  if (bytes >= 2^28) check_sweep_size(n, bytes, call)
  if (!checked) {
    angle <- finite_values(angle, "angle", call)
    psi <- finite_values(psi, "psi", call)
  }
  # A vector that has the sweep's length already is used as it is.
  given_angle <- if (length(angle) == n) angle else rep_len(angle, n)
  given_psi <- if (length(psi) == n) psi else rep_len(psi, n)
  radians <- if (angle_unit == "rad") given_angle else convert_angles(given_angle, "deg", "rad")
  # Directions of incidence lie in front of the stack: |angle| < pi/2.
  # Larger values are most often degrees given as radians.
  if (!checked && !all(abs(radians) < pi / 2)) {
    bad <- which(!(abs(radians) < pi / 2))[1]
    argument_error(sprintf(
      "'angle' must lie strictly between %s: element %d is %s%s",
      if (angle_unit == "deg") "-90 and 90 (degrees)" else "-pi/2 and pi/2 (radians)",
      bad, format(given_angle[bad], digits = 10),
      if (angle_unit == "rad" && abs(given_angle[bad]) <= 90) {
        "; for angles in degrees give angle_unit = \"deg\""
      } else {
        ""
      }), call)
  }
  list(angle = radians,
       psi = if (angle_unit == "rad") given_psi else convert_angles(given_psi, "deg", "rad"),
       given_angle = given_angle, given_psi = given_psi, unit = angle_unit)
}
