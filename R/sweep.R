# The solvers' sweep over wavelengths and directions of incidence: the stack
# at every wavelength (stack_spectrum(): each material evaluated once, at all
# wavelengths, by the library), the sweep points, one sweep through the
# runner over every (wavelength, point) pair, and the result in long form,
# one row per pair with the wavelength in its first column. The pairs run
# wavelength by wavelength, the points in their order within each (pair
# k = (w - 1) * n_points + i, from 1), as the library's spectral sweeps
# number them.

# One solver's sweep. `routine` is the block routine of the runner (for
# several wavelengths it reads the input `pair`, the grid position of each
# point of the sweep), `columns` its result columns, `bytes_per_point` what a
# point of its result and status takes, `seconds_per_work` the runner's
# first guess.
solver_sweep <- function(stack, angle, psi, wavelength, unit, angle_unit, threads, distribute,
                         raw, call, routine, columns, bytes_per_point, seconds_per_work,
                         label) {
  angle_unit <- check_angle_unit(angle_unit, call)
  # The size of a spectrum from the lengths alone, before the stack is
  # evaluated at its wavelengths or any sweep vector exists.
  if (!missing(wavelength) && !missing(angle) && length(wavelength) > 1) {
    pairs <- as.double(length(wavelength)) * max(as.double(length(angle)), length(psi))
    bytes <- pairs * (bytes_per_point + 32)
    if (bytes >= 2^28 || pairs > .Machine$integer.max) {
      check_sweep_size(pairs, bytes, call, given = "'wavelength', 'angle' and 'psi'")
    }
  }
  layers <- stack_spectrum(stack, wavelength, unit, call)
  points <- sweep_points(angle, psi, angle_unit, call, bytes_per_point = bytes_per_point)
  n_wavelengths <- length(layers$wavelength)
  pairs <- as.double(n_wavelengths) * length(points$angle)
  if (n_wavelengths > 1) {
    if (raw) {
      argument_error(paste0("'raw = TRUE' gives the exported routine's own coefficients at one ",
                            "wavelength: give one 'wavelength', or use raw = FALSE"), call)
    }
    # The long form besides the result: the wavelength, angle and psi
    # columns and the pairs' positions, 8 bytes each per row.
    bytes <- pairs * (bytes_per_point + 32)
    if (bytes >= 2^28 || pairs > .Machine$integer.max) {
      check_sweep_size(pairs, bytes, call, given = "'wavelength', 'angle' and 'psi'")
    }
  }
  threads <- check_threads(threads, call)
  distribute <- check_distribute(distribute, call)
  inputs <- list(eps_o = as.vector(layers$eps_o), eps_e = as.vector(layers$eps_e),
                 phi = layers$phi, theta = layers$theta, thickness = layers$thickness,
                 wavelength = layers$wavelength, angle = points$angle, psi = points$psi)
  per_point <- c("angle", "psi")
  if (n_wavelengths > 1) {
    # The pieces of a distributed sweep carry the pairs' positions only; the
    # grid's angles and offsets go to every worker once.
    inputs$pair <- as.double(seq_len(pairs) - 1)
    per_point <- "pair"
  }
  kernel <- sweep_kernel(routine = routine, inputs = inputs, per_point = per_point,
                         columns = columns, layers = layers$n, work_per_point = layers$n + 1,
                         seconds_per_work = seconds_per_work, label = label)
  sweep <- run_sweep(kernel, threads, distribute, call)
  grid <- grid_points(points, layers)
  if (sweep$singular > 0) singular_points_warning(grid, sweep$status, label, call)
  result <- new_data_frame(c(list(wavelength = grid$given_wavelength, angle = grid$given_angle,
                                  psi = grid$given_psi), sweep$columns), pairs)
  attr(result, "angle_unit") <- angle_unit
  attr(result, "wavelength_unit") <- layers$unit
  attr(result, "outputs") <- if (raw) "raw" else "physical"
  class(result) <- c("calvera_sweep", "data.frame")
  result
}

# The sweep points of every (wavelength, point) pair, as sweep_points() gives
# them for one wavelength (angle and psi in radians, the given values, their
# unit), with the wavelength of each pair as given (given_wavelength), the
# wavelengths' unit, and the column of the stack's permittivities each pair
# reads (column, from 1).
grid_points <- function(points, layers) {
  n_wavelengths <- length(layers$wavelength)
  n <- length(points$angle)
  grid <- points
  grid$given_wavelength <- rep(layers$wavelength, each = n)
  grid$wavelength_unit <- layers$unit
  grid$column <- rep(seq_len(n_wavelengths), each = n)
  if (n_wavelengths > 1) {
    for (name in c("angle", "psi", "given_angle", "given_psi")) {
      grid[[name]] <- rep(points[[name]], times = n_wavelengths)
    }
  }
  grid
}

# "wavelength 633 nm" (or without a unit) for messages.
format_wavelengths <- function(wavelength, unit) {
  sprintf("wavelength %s%s", format(wavelength, digits = 10),
          if (is.null(unit)) "" else paste0(" ", unit_label(unit)))
}


# The names of S3 methods of calvera_long() and ggplot2::autoplot():
# nolint start: object_name_linter, object_length_linter.
#' @rdname calvera_long
#' @export
calvera_long.calvera_sweep <- function(x, quantities = NULL, parts = complex_parts,
                                       angle_unit = NULL, ...) {
  frame_long(x, setdiff(names(x), sweep_quantities), intersect(names(x), sweep_quantities),
             quantities, parts, angle_unit, sys.call(), angle_points = c("angle", "psi"))
}

#' @rdname calvera_autoplot
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_sweep <- function(object, quantities = NULL, part = "Mod", against = NULL,
                                   ...) {
  if (is.null(quantities)) quantities <- default_power_columns(object)
  long <- calvera_long(object, quantities = quantities, parts = part)
  powers <- all(grepl("^[RT]", quantities))
  raw <- identical(attr(object, "outputs", exact = TRUE), "raw")
  ylab <- if (powers && !raw) {
    "power fraction (Poynting flux over incident flux)"
  } else if (powers) {
    "raw power coefficient of the exported routine"
  } else {
    "value"
  }
  line_plot(long, against, ylab, sys.call())
}
# nolint end
