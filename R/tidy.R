# Long forms of the package's results, one row per point and quantity with
# every value a number, for ggplot2 and every other tool that takes tidy
# tables: the generic calvera_long(), its help page and the helpers that
# build the tables, and the methods of the field, absorption, measurement
# and fit results (with a fit's as.data.frame()). The other results' methods
# sit in the files of their classes (sweep.R, ellipsometry.R,
# polarimetry.R, incoherent.R, conoscope.R).

#' Results as long tables of numbers
#'
#' `calvera_long()` turns a result of the package into a long data frame:
#' one row per sweep point (depth, map cell, measured point) and quantity,
#' every value in the numeric column `value`. Complex quantities (the Jones
#' amplitudes `rpp` ... `tss`, the ratios `rho`, `Aps`, `Asp`, the field
#' components `Ex`, `Ey`, `Ez`) give one row per part asked for: `Re`,
#' `Im`, `Mod` (the modulus) and `Arg` (the phase, in `angle_unit`, in
#' \eqn{(-\pi, \pi]}). Real quantities have the part `"value"`. Such a
#' table goes straight into ggplot2, `aggregate()` or a CSV file; the wide
#' results themselves keep their complex columns, which plotting packages
#' reject.
#'
#' The columns of the long table are the result's point columns, then
#' `quantity` (a factor whose levels keep the order of the result's
#' columns), `part` (a factor) and `value`:
#'
#' \describe{
#'   \item{[solve_4x4()], [solve_2x2()]}{points `angle`, `psi`; quantities
#'     `rpp` ... `tss`, `Rpp` ... `Tss` (with `raw = TRUE`: `jpp` ...
#'     `jss2`).}
#'   \item{[ellipsometry()]}{points `angle`, `psi`; quantities `Psi_pp`,
#'     `Delta_pp`, `rho`, `Aps`, `Asp`.}
#'   \item{[conoscope()]}{points `angle`, `azimuth` and the cell's bounds
#'     `angle_min`, `angle_max`, `azimuth_min`, `azimuth_max`; quantity
#'     `transmission`.}
#'   \item{[field_profile()]}{points `z`, `layer`; quantities `Ex`, `Ey`,
#'     `Ez`, `E2`.}
#'   \item{[absorption()]}{points `angle`, `psi`, `layer`; quantities
#'     `absorbed` (one row per film and point), `R` and `T` (one row per
#'     point, `layer` `NA`).}
#'   \item{[stokes()]}{points `direction`, `angle`, `psi`; quantities `S0`
#'     ... `S3`, `dop`, `azimuth`, `ellipticity`.}
#'   \item{[generalised_ellipsometry()]}{points `angle`, `psi`; quantities
#'     `Psi_pp` ... `Delta_sp`, `m12` ... `m44`.}
#'   \item{Mueller-level results ([average_mueller()], [solve_4x4()] of a
#'     stack with incoherent layers)}{points `wavelength`, `angle`, `psi`;
#'     quantities `Rp`, `Rs`, `Tp`, `Ts`, `mr11` ... `mt44`.}
#'   \item{[mueller()]}{points `direction`, `angle`, `psi`, then `row` and
#'     `column` of the entry; quantities `m11` ... `m44`.}
#'   \item{any other data frame}{points the columns `points`; quantities
#'     every other numeric or complex column.}
#' }
#'
#' Any further point column of a result (a `wavelength` column, say) is
#' kept like `angle` and `psi`. Two results differ:
#' \describe{
#'   \item{measurements ([read_measurements()])}{`wavelength`, `angle`,
#'     `quantity`, `value` and `sigma`, the uncertainty (`NA` where the
#'     table has none).}
#'   \item{a fit ([fit_stack()])}{data against the fit: `wavelength`,
#'     `angle`, `quantity`, then `measured`, `fitted` (the model at the
#'     measured point), `sigma` (the uncertainty of the fit's weights, `NA`
#'     for an unweighted fit) and `residual`, the fit's residual
#'     (fitted - measured) / sigma with `Delta` taken on the circle (for an
#'     unweighted fit the difference itself).}
#' }
#'
#' Angles (the point columns `angle`, `psi`, `azimuth` and the cell bounds
#' of a map, the quantities `Psi_*`, `Delta_*`, the ellipse `azimuth` and
#' `ellipticity` of [stokes()], phases `Arg`) come out in `angle_unit`, by
#' default the unit the result records. The long table records it in its
#' attribute `angle_unit`; wavelengths and depths keep the result's length
#' unit.
#'
#' `as.data.frame()` works on every result too: the data frames among them
#' lose their class and keep their wide columns (complex ones included);
#' a conoscopic map gives one row per cell (see [conoscope()]), Mueller
#' matrices one row per direction and point with the columns `m11` ...
#' `m44`, a fit its data with the columns `fitted_` and `residual_` of each
#' measured quantity.
#'
#' `ggplot2::autoplot()` draws every result from its long table: see
#' [calvera_autoplot].
#'
#' @param x A result: a data frame from [solve_4x4()], [solve_2x2()],
#'   [ellipsometry()], [field_profile()], [absorption()], [stokes()] or
#'   [generalised_ellipsometry()]; a conoscopic map from [conoscope()];
#'   Mueller matrices from [mueller()]; measurements from
#'   [read_measurements()]; a fit from [fit_stack()]; or any data frame.
#' @param quantities Names of the quantities to keep, in the order wanted;
#'   `NULL` (the default) keeps every quantity of the result.
#' @param parts Parts of the complex quantities: any of `"Re"`, `"Im"`,
#'   `"Mod"`, `"Arg"` (all four by default).
#' @param angle_unit `"rad"` or `"deg"`: the unit of every angle of the
#'   long table. `NULL` (the default) keeps the unit of `x` (its attribute
#'   `angle_unit`; the option `calvera.angle_unit` for a data frame without
#'   it).
#' @param points For a data frame of your own: the names of its columns
#'   that describe the points. By default those of `direction`,
#'   `wavelength`, `angle`, `psi`, `z` and `layer` that it has.
#' @param ... Not used.
#' @return A data frame as described above, with the attribute
#'   `angle_unit`.
#' @seealso [calvera_autoplot] for the plots drawn from it.
#' @examples
#' interface <- uniaxial_stack(eps_o = c(1, 2.25))
#' sweep <- solve_4x4(interface, angle = c(0, 30, 60), wavelength = 0.6328,
#'                    angle_unit = "deg")
#' # Power fractions, one row per angle and quantity.
#' calvera_long(sweep, quantities = c("Rpp", "Rss"))
#' # The reflected amplitudes as modulus and phase, phases in degrees.
#' calvera_long(sweep, quantities = c("rpp", "rss"), parts = c("Mod", "Arg"))
#'
#' # A conoscopic map, one row per cell.
#' cell <- uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1),
#'                        thickness = c(0, 25, 0))
#' map <- conoscope(cell, wavelength = 0.55, n_angle = 5, n_azimuth = 8,
#'                  method = "2x2", angle_unit = "deg")
#' head(calvera_long(map))
#'
#' # Mueller matrices as a wide and as a long table.
#' m <- mueller(sweep)
#' as.data.frame(m)[, c("direction", "angle", "m11", "m12", "m33")]
#' head(calvera_long(m))
#' @export
calvera_long <- function(x, ...) UseMethod("calvera_long")

#' @export
calvera_long.default <- function(x, ...) {
  argument_error(sprintf(paste0("calvera_long() takes a result of calvera (a solver sweep, ",
                                "ellipsometry(), conoscope(), mueller(), fit_stack(), ...) or a ",
                                "data frame, not an object of class '%s'"), class(x)[1]),
                 sys.call())
}

#' @rdname calvera_long
#' @export
calvera_long.data.frame <- function(x, quantities = NULL, parts = complex_parts,
                                    angle_unit = NULL, points = NULL, ...) {
  call <- sys.call()
  if (is.null(points)) {
    points <- intersect(c("direction", "wavelength", "angle", "psi", "z", "layer"), names(x))
  } else if (!is.character(points) || anyNA(points) || !all(points %in% names(x))) {
    argument_error("'points' must name columns of 'x'", call)
  }
  others <- setdiff(names(x), points)
  numbers <- others[vapply(x[others], function(v) is.numeric(v) || is.complex(v), logical(1))]
  frame_long(x, points, numbers, quantities, parts, angle_unit, call,
             angle_points = intersect(c("angle", "psi"), points))
}

#' @rdname calvera_long
#' @export
calvera_long.calvera_field_profile <- function(x, quantities = NULL, parts = complex_parts,
                                               angle_unit = NULL, ...) {
  points <- intersect(c("wavelength", "z", "layer"), names(x))
  frame_long(x, points, setdiff(names(x), points), quantities, parts, angle_unit, sys.call())
}

#' @rdname calvera_long
#' @export
calvera_long.calvera_absorption <- function(x, quantities = NULL, angle_unit = NULL, ...) {
  call <- sys.call()
  quantities <- chosen_quantities(quantities, c("absorbed", "R", "T"), call)
  to <- long_angle_unit(angle_unit, result_angle_unit(x), call)
  from <- result_angle_unit(x)
  points <- setdiff(names(x), c("layer", "absorbed", "R", "T"))
  # R and T are repeated on the rows of every film of a point: the rows of
  # the first film hold each point once.
  once <- if (nrow(x) > 0) x$layer == x$layer[1] else logical(0)
  pieces <- lapply(quantities, function(q) {
    rows <- if (q == "absorbed") rep(TRUE, nrow(x)) else once
    frame <- as.list(x[rows, points, drop = FALSE])
    for (a in intersect(c("angle", "psi"), points)) {
      frame[[a]] <- convert_angles(frame[[a]], from, to)
    }
    c(frame, list(layer = if (q == "absorbed") x$layer else rep(NA_integer_, sum(rows)),
                  quantity = rep(q, sum(rows)), value = as.double(x[[q]][rows])))
  })
  columns <- lapply(stats::setNames(names(pieces[[1]]), names(pieces[[1]])),
                    function(name) unlist(lapply(pieces, `[[`, name), use.names = FALSE))
  columns$quantity <- factor(columns$quantity, levels = quantities)
  columns$part <- factor(rep("value", length(columns$value)), levels = "value")
  columns <- columns[c(points, "layer", "quantity", "part", "value")]
  with_angle_unit(new_data_frame(columns, length(columns$value)), to)
}

#' @rdname calvera_long
#' @export
calvera_long.calvera_measurements <- function(x, quantities = NULL, angle_unit = NULL, ...) {
  call <- sys.call()
  measured <- intersect(measured_columns[[attr(x, "quantity")]], names(x))
  quantities <- chosen_quantities(quantities, measured, call)
  from <- attr(x, "angle_unit")
  to <- long_angle_unit(angle_unit, from, call)
  n <- nrow(x)
  k <- length(quantities)
  in_unit <- function(values, q) {
    if (q %in% c("Psi", "Delta")) convert_angles(values, from, to) else values
  }
  sigma <- unlist(lapply(quantities, function(q) {
    s <- x[[paste0("sigma_", q)]]
    if (is.null(s)) rep(NA_real_, n) else in_unit(s, q)
  }))
  long <- new_data_frame(list(
    wavelength = rep(x$wavelength, k), angle = rep(convert_angles(x$angle, from, to), k),
    quantity = factor(rep(quantities, each = n), levels = quantities),
    value = unlist(lapply(quantities, function(q) in_unit(x[[q]], q))), sigma = sigma), n * k)
  attr(long, "wavelength_unit") <- attr(x, "wavelength_unit")
  with_angle_unit(long, to)
}

#' @rdname calvera_long
#' @export
calvera_long.calvera_fit <- function(x, quantities = NULL, angle_unit = NULL, ...) {
  call <- sys.call()
  quantities <- chosen_quantities(quantities, x$columns, call)
  from <- x$angle_unit
  to <- long_angle_unit(angle_unit, from, call)
  n <- nrow(x$data)
  k <- length(quantities)
  in_unit <- function(values, q) {
    if (q %in% c("Psi", "Delta")) convert_angles(values, from, to) else values
  }
  column <- function(get) unlist(lapply(quantities, function(q) in_unit(get(q), q)))
  long <- new_data_frame(list(
    wavelength = rep(x$data$wavelength, k),
    angle = rep(convert_angles(x$data$angle, from, to), k),
    quantity = factor(rep(quantities, each = n), levels = quantities),
    measured = column(function(q) x$data[[q]]),
    fitted = column(function(q) x$fitted[, q]),
    sigma = if (x$weighted) column(function(q) x$sigma[, q]) else rep(NA_real_, n * k),
    # Weighted residuals have no unit; the residuals of an unweighted fit
    # are differences in the unit of their quantity.
    residual = if (x$weighted) as.vector(x$residuals[, quantities]) else
      column(function(q) x$residuals[, q])), n * k)
  attr(long, "wavelength_unit") <- x$unit
  with_angle_unit(long, to)
}

#' @rdname calvera_fit
#' @export
as.data.frame.calvera_fit <- function(x, ...) {
  data <- as.data.frame(unclass(x$data), optional = TRUE)
  for (q in x$columns) {
    data[[paste0("fitted_", q)]] <- x$fitted[, q]
    data[[paste0("residual_", q)]] <- x$residuals[, q]
  }
  attr(data, "wavelength_unit") <- x$unit
  with_angle_unit(data, x$angle_unit)
}

# ---------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------

complex_parts <- c("Re", "Im", "Mod", "Arg")

# Every quantity column a solver sweep can have: amplitudes and power
# fractions of the physical outputs, the raw two-by-two Jones entries and
# their squared moduli.
sweep_quantities <- c(amplitude_names, power_names, jones_columns("j"), jones_columns("j", "2"))

# The point columns of one direction's Mueller array as a plain data frame
# (none when the result had none), with their angle unit.
mueller_points <- function(m) {
  points <- attr(m, "points", exact = TRUE)
  n <- dim(m)[3]
  if (is.null(points) || ncol(points) == 0) {
    return(with_angle_unit(new_data_frame(list(), n), result_angle_unit(points)))
  }
  with_angle_unit(as.data.frame(points), result_angle_unit(points))
}

# One direction's matrices as a data frame: direction, the point columns,
# m11 ... m44 (row, then column).
mueller_frame <- function(m, direction) {
  points <- mueller_points(m)
  entries <- t(matrix(m, nrow = 16))
  # Entry (i, j) of a matrix is element i + 4 (j - 1) of its column.
  colnames(entries) <- paste0("m", rep(1:4, 4), rep(1:4, each = 4))
  frame <- data.frame(direction = rep(direction, dim(m)[3]), points,
                      entries[, mueller_columns, drop = FALSE], stringsAsFactors = FALSE)
  with_angle_unit(frame, result_angle_unit(points))
}

long_angle_unit <- function(angle_unit, from, call) {
  if (is.null(angle_unit)) from else check_angle_unit(angle_unit, call)
}

chosen_quantities <- function(quantities, available, call) {
  if (is.null(quantities)) return(available)
  if (!is.character(quantities) || length(quantities) == 0 || anyNA(quantities) ||
      !all(quantities %in% available) || anyDuplicated(quantities) > 0) {
    argument_error(sprintf("'quantities' must name quantities of 'x' once each: %s",
                           paste(available, collapse = ", ")), call)
  }
  quantities
}

# The long table of a data frame result after checking the arguments.
frame_long <- function(x, points, available, quantities, parts, angle_unit, call,
                       angle_points = character(0), angle_quantities = character(0)) {
  quantities <- chosen_quantities(quantities, available, call)
  if (!is.character(parts) || length(parts) == 0 || anyNA(parts) ||
      !all(parts %in% complex_parts) || anyDuplicated(parts) > 0) {
    argument_error("'parts' must be one or more of \"Re\", \"Im\", \"Mod\", \"Arg\"", call)
  }
  from <- result_angle_unit(x)
  to <- long_angle_unit(angle_unit, from, call)
  long <- long_table(x, points, quantities, parts, from, to, intersect(angle_points, points),
                     angle_quantities)
  # The unit of the wavelengths (and lengths) goes with the values, for the
  # axes of the plots.
  attr(long, "wavelength_unit") <- attr(x, "wavelength_unit", exact = TRUE)
  long
}

# The point columns of `frame` repeated for every quantity (and part of a
# complex quantity), then the columns quantity, part and value. The angles
# among the point columns (`angle_points`) and the angle-valued quantities
# are converted from `from` to `to`, phases from radians to `to`.
long_table <- function(frame, points, quantities, parts, from, to,
                       angle_points = character(0), angle_quantities = character(0)) {
  n <- nrow(frame)
  values <- list()
  quantity <- character(0)
  part <- character(0)
  for (q in quantities) {
    column <- frame[[q]]
    if (is.complex(column)) {
      for (p in parts) {
        values[[length(values) + 1]] <- switch(p, Re = Re(column), Im = Im(column),
                                               Mod = Mod(column),
                                               Arg = convert_angles(Arg(column), "rad", to))
      }
      quantity <- c(quantity, rep(q, length(parts)))
      part <- c(part, parts)
    } else {
      value <- as.double(column)
      if (q %in% angle_quantities) value <- convert_angles(value, from, to)
      values[[length(values) + 1]] <- value
      quantity <- c(quantity, q)
      part <- c(part, "value")
    }
  }
  k <- length(values)
  columns <- lapply(stats::setNames(points, points), function(p) {
    column <- frame[[p]]
    if (p %in% angle_points) column <- convert_angles(column, from, to)
    rep(column, times = k)
  })
  columns$quantity <- factor(rep(quantity, each = n), levels = unique(quantity))
  columns$part <- factor(rep(part, each = n), levels = intersect(c("value", complex_parts), part))
  columns$value <- unlist(values, use.names = FALSE) %||% double(0)
  with_angle_unit(new_data_frame(columns, n * k), to)
}
