#' Convert between degrees and radians
#'
#' Every angle that calvera takes or returns is in radians. `deg()` turns
#' degrees into radians, so angles can be written the way they are usually
#' quoted (`deg(45)`); `in_degrees()` turns radians into degrees.
#'
#' @param x A numeric vector of angles: in degrees for `deg()`, in radians
#'   for `in_degrees()`.
#' @return A numeric vector of the same length: radians for `deg()`, degrees
#'   for `in_degrees()`.
#' @examples
#' deg(c(0, 30, 90))
#' in_degrees(pi / 4)
#' @export
deg <- function(x) {
  if (!is.numeric(x)) stop("'x' must be numeric (angles in degrees)")
  # Dividing first keeps the common angles exact: deg(90) is pi/2 to the bit.
  x / 180 * pi
}

#' @rdname deg
#' @export
in_degrees <- function(x) {
  if (!is.numeric(x)) stop("'x' must be numeric (angles in radians)")
  x / pi * 180
}

# The sweep points of a solver call: angle and psi recycled to a common
# length with R's usual rule (the shorter repeated a whole number of times).
sweep_points <- function(angle, psi, call) {
  angle <- finite_values(angle, "angle", call)
  psi <- finite_values(psi, "psi", call)
  n <- max(length(angle), length(psi))
  if (n %% length(angle) != 0 || n %% length(psi) != 0) {
    argument_error(sprintf(
      "'angle' (%d values) and 'psi' (%d values) cannot be recycled to a common length: the longer length must be a multiple of the shorter",
      length(angle), length(psi)), call)
  }
  # Each point's slice of the four-by-four outputs has 8 values, so 8 * n
  # must still be a valid R vector length for .C.
  if (n > .Machine$integer.max %/% 8) {
    argument_error(sprintf("the sweep has %.0f points, more than %d", n,
                           .Machine$integer.max %/% 8), call)
  }
  list(angle = rep_len(angle, n), psi = rep_len(psi, n))
}

check_wavelength <- function(wavelength, call) {
  if (missing(wavelength) || !is.numeric(wavelength) || length(wavelength) != 1 ||
      !is.finite(wavelength) || wavelength <= 0) {
    argument_error(
      "'wavelength' must be one finite, positive number (in the length unit of the thicknesses)",
      call)
  }
  as.double(wavelength)
}
