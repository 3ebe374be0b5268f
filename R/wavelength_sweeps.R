# Spectra drawn against the wavelength: plot_spectrum() and its labels.

#' Spectra: power fractions or ellipsometric angles against wavelength
#'
#' Draws the columns of a result of [solve_4x4()] or [solve_2x2()] (power
#' fractions, or squared Jones moduli), or of [ellipsometry()] (\eqn{\Psi}
#' and \eqn{\Delta}), against the wavelength, one curve per column and
#' direction of incidence (angle and azimuth offset). The axes carry their
#' units: the wavelengths' unit of the solver call, the angle unit of the
#' ellipsometric angles.
#'
#' @param x A data frame from [solve_4x4()], [solve_2x2()] or
#'   [ellipsometry()] with a `wavelength` column.
#' @param which Names of the columns to draw. The default draws `Rpp`, `Rss`,
#'   `Tpp`, `Tss` of [solve_4x4()], the four `T` of [solve_2x2()], or
#'   `Psi_pp` and `Delta_pp` of [ellipsometry()] (in two panels, each with
#'   its own axis).
#' @param col,lty Line colours and types, one per curve (recycled).
#' @param main Title of the plot.
#' @param legend_position Where the legend goes, as for [graphics::legend()];
#'   `NULL` for none.
#' @param ... Further graphical parameters passed to [graphics::matplot()].
#' @return `x`, invisibly.
#' @seealso [plot_power()] for the same columns against the angle.
#' @examples
#' # 100 nm of fused silica on a substrate of fixed index, 400 to 800 nm,
#' # at two angles.
#' sample <- uniaxial_stack(eps_o = list(1, builtin_material("fused_silica"),
#'                                       (3.9 + 0.02i)^2),
#'                          thickness = c(0, 100, 0), unit = "nm")
#' spectrum <- solve_4x4(sample, angle = c(60, 70), wavelength = seq(400, 800, 10),
#'                       unit = "nm", angle_unit = "deg")
#' plot_spectrum(spectrum, which = c("Rpp", "Rss"))
#' plot_spectrum(ellipsometry(spectrum, angle_unit = "deg"))
#' @export
plot_spectrum <- function(x, which = NULL,
                          col = c("#1b5e9e", "#c0392b", "#2e8b57", "#8e44ad", "#e67e22"),
                          lty = c(1, 2, 3, 4), main = NULL, legend_position = "topright",
                          ...) {
  call <- sys.call()
  if (!is.data.frame(x) || !("wavelength" %in% names(x)) || !is.numeric(x$wavelength)) {
    argument_error(paste0("'x' must be a data frame from solve_4x4(), solve_2x2() or ",
                          "ellipsometry() with a column 'wavelength'"), call)
  }
  ellipsometric <- all(c("Psi_pp", "Delta_pp") %in% names(x))
  if (is.null(which)) {
    defaults <- list(c("Psi_pp", "Delta_pp"), c("Rpp", "Rss", "Tpp", "Tss"),
                     c("Tpp", "Tsp", "Tps", "Tss"), c("jpp2", "jsp2", "jps2", "jss2"))
    which <- Find(function(columns) all(columns %in% names(x)), defaults)
  }
  if (!is.character(which) || length(which) == 0 || !all(which %in% names(x)) ||
      !all(vapply(x[which], is.double, logical(1)))) {
    argument_error("'which' must name numeric columns of 'x'", call)
  }
  empty <- which(!vapply(x[which], function(column) any(is.finite(column)), logical(1)))
  if (length(empty) > 0) {
    argument_error(sprintf(paste0("column '%s' of 'x' holds no finite value to draw (all NA, ",
                                  "NaN or infinite); leave it out of 'which'"),
                           which[empty[1]]), call)
  }
  panels <- if (ellipsometric && all(which %in% c("Psi_pp", "Delta_pp"))) as.list(which) else
    list(which)
  if (length(panels) > 1) {
    old <- graphics::par(mfrow = c(length(panels), 1), mar = c(4.5, 4.5, 2.5, 1))
    on.exit(graphics::par(old))
  }
  directions <- spectrum_directions(x)
  for (k in seq_along(panels)) {
    columns <- panels[[k]]
    curves <- expand.grid(column = columns, direction = seq_along(directions$label),
                          stringsAsFactors = FALSE)
    curve_col <- rep_len(col, nrow(curves))
    curve_lty <- rep_len(lty, nrow(curves))
    lambda <- sort(unique(x$wavelength))
    values <- matrix(NA_real_, length(lambda), nrow(curves))
    for (j in seq_len(nrow(curves))) {
      rows <- which(directions$row == curves$direction[j])
      rows <- rows[order(x$wavelength[rows])]
      values[match(x$wavelength[rows], lambda), j] <- x[[curves$column[j]]][rows]
    }
    labels <- spectrum_labels(x, columns)
    # Delta lives on a circle: on its interval (-180, 180] degrees, with
    # ticks at every quarter turn, and each curve broken where it wraps
    # round instead of joined by a vertical line across the panel.
    circular <- all(columns == "Delta_pp")
    turn <- if (result_angle_unit(x) == "deg") 360 else 2 * pi
    given <- list(...)
    ylim <- given$ylim %||% if (circular) c(-turn / 2, turn / 2) else NULL
    given$ylim <- NULL
    do.call(graphics::matplot, c(list(lambda, values, type = "n", xlab = labels[["x"]],
                                      ylab = labels[["y"]], ylim = ylim, las = 1,
                                      yaxt = if (circular) "n" else "s",
                                      main = if (k == 1) main %||% spectrum_title(columns)),
                                 given))
    if (circular) {
      ticks <- seq(-turn / 2, turn / 2, by = turn / 4)
      tick_labels <- if (turn == 360) {
        format(ticks, trim = TRUE)
      } else {
        expression(-pi, -pi / 2, 0, pi / 2, pi)
      }
      graphics::axis(2, at = ticks, labels = tick_labels, las = 1)
      graphics::grid(ny = NA, col = "grey85", lty = 1)
      graphics::abline(h = ticks, col = "grey85", lty = 1)
    } else {
      graphics::grid(col = "grey85", lty = 1)
    }
    for (j in seq_len(ncol(values))) {
      curve <- if (circular) circle_breaks(lambda, values[, j], turn) else
        list(x = lambda, y = values[, j])
      graphics::lines(curve$x, curve$y, col = curve_col[j], lty = curve_lty[j], lwd = 2)
    }
    if (!is.null(legend_position)) {
      labels <- if (length(directions$label) > 1) {
        paste0(curves$column, ", ", directions$label[curves$direction])
      } else {
        curves$column
      }
      graphics::legend(legend_position, legend = labels, col = curve_col, lty = curve_lty,
                       lwd = 2, bg = "white", inset = 0.02, cex = 0.8)
    }
  }
  invisible(x)
}

# A curve of an angle on a circle of period `turn`, with an NA between two
# neighbours that are more than half a turn apart (where the angle wraps
# round), so that lines() leaves a gap there.
circle_breaks <- function(x, y, turn) {
  jumps <- which(abs(diff(y)) > turn / 2)
  if (length(jumps) == 0) return(list(x = x, y = y))
  at <- sort(c(seq_along(x), jumps + 0.5))
  gap <- at != round(at)
  list(x = ifelse(gap, NA_real_, x[pmax(1, floor(at))]),
       y = ifelse(gap, NA_real_, y[pmax(1, floor(at))]))
}

# The directions of incidence of a long-form result: for every row the
# number of its (angle, psi) pair (`row`) and a label per pair.
spectrum_directions <- function(x) {
  angle <- if ("angle" %in% names(x)) x$angle else rep(NA_real_, nrow(x))
  psi <- if ("psi" %in% names(x)) x$psi else rep(NA_real_, nrow(x))
  key <- paste(angle, psi)
  first <- !duplicated(key)
  unit <- result_angle_unit(x)
  symbol <- if (unit == "deg") "\u00b0" else " rad"
  label <- sprintf("angle %s%s", format(angle[first], digits = 6), symbol)
  if (length(unique(psi)) > 1) {
    label <- paste0(label, sprintf(", psi %s%s", format(psi[first], digits = 6), symbol))
  }
  list(row = match(key, key[first]), label = label)
}

# The axis labels of a panel of `columns`, with their units: the
# wavelengths' unit of the solver call, the unit of the ellipsometric angles.
spectrum_labels <- function(x, columns) {
  unit <- attr(x, "wavelength_unit", exact = TRUE)
  xlab <- if (is.null(unit)) "wavelength (length unit of the thicknesses)" else
    sprintf("wavelength (%s)", unit_label(unit))
  ylab <- if (all(columns %in% c("Psi_pp", "Delta_pp"))) {
    names <- c(Psi_pp = "Psi", Delta_pp = "Delta")[columns]
    sprintf("%s (%s)", paste(names, collapse = ", "),
            if (result_angle_unit(x) == "deg") "degrees" else "radians")
  } else if (all(grepl("^[RT]", columns))) {
    if (identical(attr(x, "outputs", exact = TRUE), "raw")) {
      "raw power coefficient of the exported routine"
    } else {
      "power fraction (Poynting flux over incident flux)"
    }
  } else {
    paste(columns, collapse = ", ")
  }
  c(x = xlab, y = ylab)
}

spectrum_title <- function(columns) {
  if (all(columns %in% c("Psi_pp", "Delta_pp"))) return("Ellipsometric angles")
  if (all(grepl("^[RT]", columns))) return("Power fractions")
  "Spectrum"
}
