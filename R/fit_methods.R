# Methods of fits made by fit_stack(): printing, the summary table,
# coefficients and covariance, predictions and the plot of data against fit
# (shared with the plot of a table of measurements).

#' Results of a fit
#'
#' Methods of the objects that [fit_stack()] returns.
#'
#' `print()` shows the estimates with their standard errors and the MSE,
#' each estimate to the digits its standard error supports (the error to
#' two significant digits, the estimate to the same decimal place);
#' `summary()` adds the bounds, which estimates end on a bound, the
#' correlation matrix of the free parameters, the fixed parameters and the
#' weighting. `coef()` gives the estimates of the free parameters, `vcov()`
#' their covariance matrix (\eqn{(J^T J)^{-1} \mathrm{MSE}^2}{solve(t(J) J)
#' * MSE^2}, see [fit_stack()]). `predict()` gives the model's quantities at
#' the measured points or at new ones; `plot()` draws each measured column
#' (points) with the fitted model (lines) against wavelength, one series per
#' angle of incidence, or against the angle of incidence for data at one
#' wavelength.
#'
#' @param object,x A `calvera_fit` (for `print.summary.calvera_fit()`, its
#'   summary).
#' @param newdata Optional data frame of points with the columns
#'   `wavelength` and `angle`, in the fit's units (`unit` and `angle_unit`
#'   of the fit). Without it, the measured points.
#' @param digits Significant digits of the values shown without a standard
#'   error (the bounds, the fixed parameters, an estimate whose error is 0
#'   or not finite).
#' @param main Title of the plot; by default what was fitted and each
#'   estimate with its standard error.
#' @param ... Not used by `print()`, `summary()`, `coef()`, `vcov()` and
#'   `predict()`; passed to [graphics::plot.default()] by `plot()`.
#' @return `print()` and `plot()` return `x` invisibly; `summary()` an object
#'   of class `summary.calvera_fit` (a list with the table `coefficients`,
#'   `correlation`, `mse` and the counts); `coef()` a named vector;
#'   `vcov()` a matrix; `predict()` a data frame with the columns
#'   `wavelength`, `angle` and the measured quantities.
#' @seealso [fit_stack()]
#' @examples
#' model <- function(p, wavelength) {
#'   uniaxial_stack(eps_o = c(1, p$n^2, 2.25), thickness = c(0, p$d, 0))
#' }
#' truth <- solve_4x4(model(list(n = 1.6, d = 300), 600), angle = c(0, 30, 50),
#'                    wavelength = 600, angle_unit = "deg")
#' data <- data.frame(wavelength = 600, angle = c(0, 30, 50),
#'                    Rpp = truth$Rpp + c(1, -2, 1) * 1e-4, Rss = truth$Rss + c(-1, 1, 2) * 1e-4)
#' fit <- fit_stack(model, data, start = c(n = 1.55, d = 290),
#'                  lower = c(n = 1.3, d = 250), upper = c(n = 1.9, d = 350),
#'                  unit = "nm", angle_unit = "deg", uncertainty = 2e-4)
#' coef(fit)
#' summary(fit)
#' predict(fit, data.frame(wavelength = 600, angle = c(10, 20)))
#' plot(fit)
#' @name calvera_fit
NULL

#' @rdname calvera_fit
#' @export
print.calvera_fit <- function(x, digits = 5, ...) {
  cat(sprintf("<calvera fit of %s: %d points, %d values, %d free parameter%s>\n",
              quantity_labels[[x$quantity]], x$n_points, x$n_values, x$n_free,
              if (x$n_free == 1) "" else "s"))
  print(estimate_table(x$coefficients, x$std_error, digits))
  cat(sprintf("MSE %s (at the start %s); %s\n", format(signif(x$mse, 4)),
              format(signif(x$start_mse, 4)), convergence_line(x)))
  invisible(x)
}

# The estimates and their standard errors as text, each estimate to the
# digits its error supports: the error rounded to two significant digits
# and the estimate to the same decimal place (99.99973 and 0.00076). An
# estimate without a usable error (0, NA or infinite, a parameter the data
# do not determine) is shown to `digits` significant digits. Magnitudes
# that would need more than eight decimals or places before the point are
# written with an exponent, the estimate keeping the same digits.
estimate_table <- function(estimate, std_error, digits) {
  names <- names(estimate)
  estimate <- unname(estimate)
  std_error <- unname(std_error)
  shown_estimate <- character(length(estimate))
  shown_error <- character(length(estimate))
  for (k in seq_along(estimate)) {
    value <- estimate[k]
    error <- signif(std_error[k], 2)
    if (!is.finite(value) || !is.finite(error) || error <= 0) {
      shown_estimate[k] <- format(signif(value, digits))
      shown_error[k] <- format(std_error[k])
      next
    }
    # The decimal place of the error's second significant digit.
    place <- 1 - floor(log10(error))
    scale <- max(abs(value), error)
    if (place <= 8 && scale < 1e8) {
      decimals <- max(place, 0)
      shown_estimate[k] <- formatC(round(value, place), format = "f", digits = decimals)
      shown_error[k] <- formatC(error, format = "f", digits = decimals)
    } else {
      exponent <- floor(log10(scale))
      mantissa <- exponent - floor(log10(error)) + 1
      shown_estimate[k] <- formatC(value, format = "e", digits = mantissa)
      shown_error[k] <- formatC(error, format = "e", digits = 1)
    }
  }
  data.frame(estimate = shown_estimate, std_error = shown_error, row.names = names)
}

convergence_line <- function(x) {
  if (x$converged) {
    sprintf("converged in %d iteration%s", x$iterations, if (x$iterations == 1) "" else "s")
  } else {
    sprintf("NOT converged after %d iterations (%s)", x$iterations, x$message)
  }
}

#' @rdname calvera_fit
#' @export
summary.calvera_fit <- function(object, ...) {
  coefficients <- data.frame(estimate = object$coefficients, std_error = object$std_error,
                             lower = object$lower, upper = object$upper,
                             at_bound = object$at_bound)
  structure(list(coefficients = coefficients, correlation = object$correlation,
                 fixed = object$parameters[object$fixed], mse = object$mse,
                 start_mse = object$start_mse, n_points = object$n_points,
                 n_values = object$n_values, n_free = object$n_free, dof = object$dof,
                 converged = object$converged, iterations = object$iterations,
                 message = object$message, quantity = object$quantity,
                 direction = object$direction,
                 columns = object$columns, weighted = object$weighted,
                 unit = object$unit, angle_unit = object$angle_unit),
            class = "summary.calvera_fit")
}

#' @rdname calvera_fit
#' @export
print.summary.calvera_fit <- function(x, digits = 5, ...) {
  cat(sprintf(paste0("Fit of %s (%s) at %d points: %d values, %d free parameter%s, ",
                     "%d degrees of freedom\n"),
              paste0(quantity_labels[[x$quantity]],
                     if (x$quantity == "mueller") paste(" in", x$direction) else ""),
              paste(x$columns, collapse = ", "), x$n_points,
              x$n_values, x$n_free, if (x$n_free == 1) "" else "s", x$dof))
  cat(sprintf("Wavelengths and thicknesses in %s, angles in %s; residuals %s\n\n",
              unit_label(x$unit), angle_words_long(x$angle_unit),
              if (x$weighted) "divided by the measurement uncertainties" else
                "unweighted (no uncertainties given)"))
  shown <- x$coefficients
  estimates <- estimate_table(shown$estimate, shown$std_error, digits)
  shown$estimate <- estimates$estimate
  shown$std_error <- estimates$std_error
  shown[c("lower", "upper")] <- signif(shown[c("lower", "upper")], digits)
  shown$at_bound <- ifelse(shown$at_bound, "at bound", "")
  print(shown)
  if (length(x$fixed) > 0) {
    cat(sprintf("\nFixed: %s\n", paste(sprintf("%s = %s", names(x$fixed),
                                                format(signif(x$fixed, digits))),
                                        collapse = ", ")))
  }
  if (x$n_free > 1) {
    cat("\nCorrelation of the free parameters:\n")
    print(round(x$correlation, 3))
  }
  cat(sprintf("\nMSE %s (at the start %s); %s\n", format(signif(x$mse, 4)),
              format(signif(x$start_mse, 4)), convergence_line(x)))
  cat("Standard errors: sqrt(diag(solve(t(J) %*% J))) * MSE, J the Jacobian of the residuals\n")
  invisible(x)
}

#' @rdname calvera_fit
#' @export
coef.calvera_fit <- function(object, ...) object$coefficients

#' @rdname calvera_fit
#' @export
vcov.calvera_fit <- function(object, ...) object$vcov

#' @rdname calvera_fit
#' @export
predict.calvera_fit <- function(object, newdata = NULL, ...) {
  call <- sys.call()
  if (is.null(newdata)) {
    points <- data.frame(wavelength = object$data$wavelength, angle = object$data$angle)
  } else {
    if (!is.data.frame(newdata) || !all(c("wavelength", "angle") %in% names(newdata))) {
      argument_error("'newdata' must be a data frame with the columns wavelength and angle", call)
    }
    points <- data.frame(wavelength = positive_lengths(newdata$wavelength, "wavelength", call),
                         angle = finite_values(newdata$angle, "angle", call))
  }
  values <- model_quantities(object, object$parameters, points$wavelength, points$angle,
                             strict = TRUE, call = call)
  cbind(points, as.data.frame(values))
}

#' @rdname calvera_fit
#' @export
plot.calvera_fit <- function(x, main = NULL, ...) {
  draw_measurements(x$data, x, main = main, ...)
  invisible(x)
}

# The title of the plot of a fit: what was fitted and the estimates with
# their standard errors, to the digits the errors support.
fit_title <- function(fit) {
  shown <- estimate_table(fit$coefficients, fit$std_error, 5)
  errors <- ifelse(shown$std_error == "NA", "", paste0(" \u00b1 ", shown$std_error))
  sprintf("Fit of %s: %s", quantity_labels[[fit$quantity]],
          paste0(rownames(shown), " = ", shown$estimate, errors, collapse = ", "))
}

# Draws every measured column of `data` (points) and, for a fit, the model
# (lines on a fine grid between the measured points), one panel per column,
# under a title; a legend tells data from model and names the angles of the
# series.
draw_measurements <- function(data, fit, main = NULL, ...) {
  quantity <- attr(data, "quantity")
  columns <- if (is.null(fit)) intersect(measured_columns[[quantity]], names(data)) else
    fit$columns
  angle_unit <- attr(data, "angle_unit")
  unit <- attr(data, "wavelength_unit")
  against_wavelength <- length(unique(data$wavelength)) > 1
  x_name <- if (against_wavelength) "wavelength" else "angle"
  x_label <- if (against_wavelength) sprintf("wavelength (%s)", unit_label(unit)) else
    sprintf("angle of incidence (%s)", angle_unit)
  series <- if (against_wavelength) split(seq_len(nrow(data)), data$angle) else
    list(seq_len(nrow(data)))
  colours <- if (length(series) == 1) "black" else
    grDevices::hcl.colors(length(series), "Dark 3")
  curves <- if (is.null(fit)) NULL else fit_curves(fit, data, against_wavelength)
  half <- convert_angles(180, "deg", angle_unit)
  on_circle <- function(d) d - 2 * half * ceiling((d - half) / (2 * half))
  rows <- ceiling(sqrt(length(columns)))
  # Many panels (a Mueller matrix) get narrow margins to fit the device; the
  # title goes in the outer margin above all of them.
  old <- if (length(columns) > 4) {
    graphics::par(mfrow = c(rows, ceiling(length(columns) / rows)), mar = c(3, 3, 0.5, 0.5),
                  mgp = c(1.8, 0.6, 0), oma = c(0, 0, 2, 0))
  } else {
    graphics::par(mfrow = c(rows, ceiling(length(columns) / rows)), oma = c(0, 0, 2, 0))
  }
  on.exit(graphics::par(old))
  if (is.null(main)) {
    main <- if (is.null(fit)) sprintf("Measured %s", quantity_labels[[quantity]]) else
      fit_title(fit)
  }
  for (column in columns) {
    y <- data[[column]]
    fitted <- if (is.null(curves)) NULL else curves$values[, column]
    if (column == "Delta" && !is.null(fit)) {
      y <- on_circle(y)
      fitted <- on_circle(fitted)
    }
    y_label <- if (column %in% c("Psi", "Delta")) sprintf("%s (%s)", column, angle_unit) else
      column
    graphics::plot(range(data[[x_name]]), range(c(y, fitted)), type = "n", xlab = x_label,
                   ylab = y_label, ...)
    for (k in seq_along(series)) {
      members <- series[[k]]
      graphics::points(data[[x_name]][members], y[members], col = colours[k], pch = 1)
      if (!is.null(curves)) {
        on_line <- which(curves$series == k)
        line <- fitted[on_line]
        # A Delta curve that crosses the end of its interval jumps by a full
        # turn: break the line there rather than draw the jump.
        if (column == "Delta") line[c(FALSE, abs(diff(line)) > half)] <- NA
        graphics::lines(curves$x[on_line], line, col = colours[k])
      }
    }
    if (column == columns[1]) {
      # Points are the data, lines the model; then the colour of each series.
      kinds <- if (is.null(fit)) "measured" else c("measured", "fitted model")
      angles <- if (length(series) > 1) {
        paste("angle", format_angles(as.numeric(names(series)), angle_unit))
      } else {
        character(0)
      }
      graphics::legend("topright", legend = c(kinds, angles),
                       col = c(rep("black", length(kinds)), if (length(angles)) colours),
                       pch = c(1, if (!is.null(fit)) NA, rep(NA, length(angles))),
                       lty = c(0, if (!is.null(fit)) 1, rep(if (is.null(fit)) 0 else 1,
                                                             length(angles))),
                       pt.cex = 1, bg = grDevices::adjustcolor("white", 0.8), box.col = NA,
                       cex = 0.8)
    }
  }
  graphics::mtext(main, side = 3, outer = TRUE, line = 0.5, font = 2, cex = 0.9)
}

# The fitted model on a grid of 100 points across the measured range of the
# plot's abscissa, per series; the fitted values at the measured points if
# the model cannot be evaluated between them.
fit_curves <- function(fit, data, against_wavelength) {
  if (against_wavelength) {
    angles <- sort(unique(data$angle))
    grid <- seq(min(data$wavelength), max(data$wavelength), length.out = 100)
    points <- expand.grid(wavelength = grid, series = seq_along(angles))
    points$angle <- angles[points$series]
    points$x <- points$wavelength
  } else {
    grid <- seq(min(data$angle), max(data$angle), length.out = 100)
    points <- data.frame(wavelength = data$wavelength[1], angle = grid, series = 1, x = grid)
  }
  values <- tryCatch(
    suppressWarnings(model_quantities(fit, fit$parameters, points$wavelength, points$angle,
                                      strict = FALSE)),
    error = function(e) NULL)
  if (is.null(values)) {
    series <- if (against_wavelength) match(data$angle, sort(unique(data$angle))) else
      rep(1, nrow(data))
    x <- if (against_wavelength) data$wavelength else data$angle
    order <- order(series, x)
    return(list(x = x[order], series = series[order], values = fit$fitted[order, , drop = FALSE]))
  }
  list(x = points$x, series = points$series, values = values)
}
