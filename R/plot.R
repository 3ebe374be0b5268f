#' Plot power fractions against the angle of incidence
#'
#' Draws chosen columns of a sweep result (the power fractions of
#' [solve_4x4()] or [solve_2x2()]) as lines against the angle of incidence,
#' or against the azimuth offset `psi` for a rotation scan, with labelled
#' axes and a legend. The vertical axis covers 0 to 1 and every value drawn:
#' nothing is clamped. Curves that lie on one another over a stretch of the
#' sweep (`Rpp` under `Rss` beyond the critical angle, where both are 1)
#' are named in a line under the title.
#'
#' @param x A data frame from [solve_4x4()] or [solve_2x2()].
#' @param which Names of the columns to draw. The default draws the four
#'   co-polarised power fractions `Rpp`, `Rss`, `Tpp`, `Tss` of a
#'   [solve_4x4()] result and, for a stack that converts p and s light
#'   (some cross term above 1e-6 in the sweep), its cross terms `Rsp`,
#'   `Rps`, `Tsp`, `Tps`; the four transmitted ones `Tpp`, `Tsp`, `Tps`,
#'   `Tss` of a [solve_2x2()] result, or the four squared moduli of a raw
#'   two-by-two result.
#' @param against `"angle"` (the default) to draw against the angle of
#'   incidence, or `"psi"` to draw against the azimuth offset.
#' @param col,lty Line colours and types, recycled over `which`.
#' @param main Title of the plot.
#' @param legend_position Where the legend goes, as for [graphics::legend()].
#' @param ... Further graphical parameters passed to [graphics::matplot()].
#' @param angle_unit Unit of the abscissa: `"deg"` or `"rad"`. Defaults to
#'   the option `calvera.angle_unit` and, when that is unset, to degrees,
#'   the unit a plot is most easily read in. The angles of `x` are converted
#'   from the unit its attribute `angle_unit` records (a data frame without
#'   it is taken to be in the unit the solvers return by default).
#' @return `x`, invisibly.
#' @seealso [calvera_conventions] for what the power fractions are.
#' @examples
#' interface <- uniaxial_stack(eps_o = c(1, 2.25))
#' sweep <- solve_4x4(interface, angle = seq(0, 89, 1), wavelength = 0.6328,
#'                    angle_unit = "deg")
#' plot_power(sweep)
#' plot_power(sweep, which = c("Rpp", "Rss"), main = "Air onto glass")
#' @export
plot_power <- function(x, which = NULL, against = c("angle", "psi"),
                       col = c("#1b5e9e", "#c0392b", "#1b5e9e", "#c0392b",
                               "#2e8b57", "#8e44ad", "#2e8b57", "#8e44ad"),
                       lty = c(1, 1, 2, 2, 3, 3, 4, 4),
                       main = "Power fractions", legend_position = "right", ...,
                       angle_unit = getOption("calvera.angle_unit", "deg")) {
  call <- sys.call()
  against <- check_choice(against, c("angle", "psi"), "against", call)
  angle_unit <- check_angle_unit(angle_unit, call)
  if (!is.data.frame(x) || !(against %in% names(x))) {
    argument_error(sprintf(paste0("'x' must be a data frame from solve_4x4() or solve_2x2() ",
                                  "with a column '%s'"), against), call)
  }
  if (is.numeric(x$wavelength) && length(unique(x$wavelength)) > 1) {
    argument_error(paste0("'x' holds several wavelengths: draw them against the wavelength ",
                          "with plot_spectrum(), or pass the rows of one wavelength"), call)
  }
  if (is.null(which)) which <- power_defaults(x)
  if (!is.character(which) || length(which) == 0 || !all(which %in% names(x)) ||
      !all(vapply(x[which], is.double, logical(1)))) {
    argument_error("'which' must name numeric columns of 'x'", call)
  }
  power_columns <- all(grepl("^[RT]", which))
  raw <- identical(attr(x, "outputs", exact = TRUE), "raw")
  ylab <- if (power_columns && !raw) {
    "power fraction (Poynting flux over incident flux)"
  } else if (power_columns) {
    "raw power coefficient of the exported routine"
  } else {
    "squared modulus of Jones amplitude"
  }
  unit_name <- if (angle_unit == "deg") "degrees" else "radians"
  quantity <- if (against == "angle") "angle of incidence" else "azimuth offset psi"
  xlab <- sprintf("%s (%s)", quantity, unit_name)
  abscissa <- convert_angles(x[[against]], result_angle_unit(x), angle_unit)
  order_of_points <- order(abscissa)
  col <- rep_len(col, length(which))
  lty <- rep_len(lty, length(which))
  values <- as.matrix(x[order_of_points, which, drop = FALSE])
  ylim <- range(c(0, 1, values), finite = TRUE)
  graphics::matplot(abscissa[order_of_points], values, type = "l", col = col, lty = lty,
                    lwd = 2, xlab = xlab, ylab = ylab, main = main, ylim = ylim, ...)
  graphics::grid(col = "grey85", lty = 1)
  graphics::legend(legend_position, legend = which, col = col, lty = lty, lwd = 2,
                   bg = "white", inset = 0.02)
  # Curves that lie on one another (Rpp under Rss beyond the critical
  # angle, where both are 1) are named under the title.
  hint <- coinciding_curves(abscissa[order_of_points], values, angle_unit)
  if (length(hint) > 0) {
    graphics::mtext(paste(hint, collapse = "; "), side = 3, line = 0.3, cex = 0.8,
                    col = "grey25")
  }
  invisible(x)
}

# The columns plot_power() draws by default: the co-polarised power
# fractions of a four-by-four result (Rpp, Rss, Tpp, Tss) and its cross
# terms (Rsp, Rps, Tsp, Tps) where the stack converts p and s light
# anywhere in the sweep; the four transmissions of a two-by-two result; the
# four squared moduli of a raw two-by-two result.
power_defaults <- function(x) {
  if (all(c("Rpp", "Rss", "Tpp", "Tss") %in% names(x))) {
    cross <- intersect(c("Rsp", "Rps", "Tsp", "Tps"), names(x))
    converts <- vapply(cross, function(column) {
      values <- x[[column]]
      is.double(values) && any(is.finite(values)) && max(abs(values), na.rm = TRUE) > 1e-6
    }, logical(1))
    return(c("Rpp", "Rss", "Tpp", "Tss", cross[converts]))
  }
  if (all(c("Tpp", "Tsp", "Tps", "Tss") %in% names(x))) return(c("Tpp", "Tsp", "Tps", "Tss"))
  c("jpp2", "jsp2", "jps2", "jss2")
}

# Pairs of drawn columns that coincide (to 1e-9) over a stretch of at least
# three consecutive points, where the one drawn first disappears under the
# other: "Rpp = Rss = 1 from 41.81 to 89 degrees (total reflection)".
coinciding_curves <- function(abscissa, values, angle_unit) {
  names <- colnames(values)
  hints <- character(0)
  hidden <- character(0)
  for (a in seq_len(ncol(values) - 1)) {
    for (b in seq(a + 1, ncol(values))) {
      if (names[a] %in% hidden) next
      same <- abs(values[, a] - values[, b]) <= 1e-9 & is.finite(values[, a]) &
        abs(values[, a]) > 1e-9
      same[is.na(same)] <- FALSE
      runs <- rle(same)
      ends <- cumsum(runs$lengths)
      long <- which(runs$values & runs$lengths >= 3)
      if (length(long) == 0) next
      k <- long[which.max(runs$lengths[long])]
      first <- ends[k] - runs$lengths[k] + 1
      last <- ends[k]
      stretch <- values[first:last, a]
      total <- all(abs(stretch - 1) <= 1e-9)
      hints <- c(hints, sprintf("%s = %s%s from %s to %s %s%s, drawn over each other",
                                names[a], names[b], if (total) " = 1" else "",
                                format(abscissa[first], digits = 4),
                                format(abscissa[last], digits = 4),
                                if (angle_unit == "deg") "degrees" else "rad",
                                if (total) " (total reflection)" else ""))
      hidden <- c(hidden, names[a])
    }
  }
  hints
}
