# ggplot2 plots of every result, drawn from the long tables of
# calvera_long(): the help page, the helpers every plot uses, and the
# methods of the field, absorption, measurement and fit results (the other
# results' methods sit in the files of their classes). ggplot2 is
# suggested, not imported: the autoplot() methods are registered when
# ggplot2 is loaded.

#' Plots of results with ggplot2
#'
#' With ggplot2 installed, `ggplot2::autoplot()` draws any result of the
#' package and returns the plot, to which layers, scales, facets and themes
#' can be added as to any ggplot. Each plot is drawn from the result's long
#' table ([calvera_long()]), so its data are that table's columns.
#'
#' \describe{
#'   \item{solver sweeps ([solve_4x4()], [solve_2x2()])}{lines of the
#'     chosen quantities against the angle of incidence (or whatever point
#'     column varies: `psi` in a rotation scan), one colour per quantity.
#'     By default the power fractions [plot_power()] draws; complex
#'     amplitudes are drawn by their `part`, one panel per part.}
#'   \item{ellipsometric angles ([ellipsometry()])}{\eqn{\Psi} and
#'     \eqn{\Delta} in two panels; a \eqn{\Delta} curve that crosses the end
#'     of its interval is broken there, not joined across.}
#'   \item{generalised ellipsometry ([generalised_ellipsometry()])}{the six
#'     angles, or (`which = "mueller"`) the normalised Mueller-matrix
#'     entries on a 4 x 4 grid of panels.}
#'   \item{Mueller matrices ([mueller()])}{the sixteen entries on a 4 x 4
#'     grid of panels, one colour per direction.}
#'   \item{Mueller-level results ([calvera_incoherent])}{the power
#'     fractions `Rp`, `Rs`, `Tp`, `Ts`, or (`which = "mueller"`) the
#'     matrices' entries as for [mueller()].}
#'   \item{Stokes vectors ([stokes()])}{`S0` ... `S3` (or other
#'     quantities), one panel per direction.}
#'   \item{a conoscopic map ([conoscope()])}{the polar image of
#'     [plot.calvera_conoscope()]: distance from the centre the angle of
#'     incidence, polar angle the azimuth (counter-clockwise from the right),
#'     the polariser (P) and analyser (A) directions, a grey scale from 0 to
#'     1 or to the largest transmission where that is more.}
#'   \item{a field profile ([field_profile()])}{\eqn{|E|^2} (or other
#'     quantities) against depth, with the interfaces as dashed lines and
#'     the films shaded.}
#'   \item{absorbed fractions ([absorption()])}{each film's absorbed
#'     fraction with `R` and `T` against the angle of incidence.}
#'   \item{measurements ([read_measurements()]) and fits
#'     ([fit_stack()])}{each measured quantity in its own panel against
#'     wavelength (one colour per angle of incidence) or, for data at one
#'     wavelength, against the angle of incidence: the data as points (with
#'     their uncertainties as error bars), the fitted model as lines.}
#' }
#' Angles are drawn in the unit of the result; [calvera_long()] converts.
#'
#' @param object A result of the package, as listed above.
#' @param quantities Names of the quantities to draw (see
#'   [calvera_long()]); `NULL` for the defaults above.
#' @param part For complex quantities: which parts to draw, any of `"Re"`,
#'   `"Im"`, `"Mod"`, `"Arg"` (one panel each).
#' @param against The point column for the horizontal axis; `NULL` takes
#'   the first of `angle`, `psi` and `wavelength` whose values vary.
#' @param which For generalised ellipsometry: `"angles"` or `"mueller"`;
#'   for a Mueller-level result: `"power"` or `"mueller"`.
#' @param ... Not used.
#' @return A ggplot object; printing it draws it.
#' @seealso [calvera_long()] for the data of the plots; the base-graphics
#'   plots [plot_power()], [plot.calvera_conoscope()],
#'   [plot.calvera_field_profile()], [plot.calvera_fit()].
#' @examples
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   interface <- uniaxial_stack(eps_o = c(1, 2.25))
#'   sweep <- solve_4x4(interface, angle = 0:89, wavelength = 0.6328,
#'                      angle_unit = "deg")
#'   print(ggplot2::autoplot(sweep))
#'   print(ggplot2::autoplot(sweep, quantities = c("rpp", "rss"), part = c("Re", "Im")))
#'   print(ggplot2::autoplot(ellipsometry(sweep, angle_unit = "deg")))
#'
#'   cell <- uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1),
#'                          thickness = c(0, 25, 0))
#'   map <- conoscope(cell, wavelength = 0.55, n_angle = 20, n_azimuth = 48,
#'                    method = "2x2", angle_unit = "deg")
#'   print(ggplot2::autoplot(map))
#' }
#' @name calvera_autoplot
NULL

# The methods' names are those of S3 methods of ggplot2::autoplot().
# nolint start: object_name_linter, object_length_linter.

#' @rdname calvera_autoplot
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_absorption <- function(object, against = NULL, ...) {
  long <- calvera_long(object)
  label <- ifelse(is.na(long$layer), as.character(long$quantity),
                  sprintf("absorbed in layer %d", long$layer))
  long$quantity <- factor(label, levels = unique(label))
  line_plot(long, against, "fraction of the incident power", sys.call(), others = "layer")
}

#' @rdname calvera_autoplot
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_field_profile <- function(object, quantities = "E2", part = "Mod", ...) {
  long <- calvera_long(object, quantities = quantities, parts = part)
  interfaces <- attr(object, "interfaces", exact = TRUE)
  plot <- ggplot2::ggplot(long, ggplot2::aes(x = .data$z, y = .data$value,
                                             colour = .data$quantity))
  if (length(interfaces) >= 2) {
    films <- seq_len(length(interfaces) - 1)
    plot <- plot + ggplot2::annotate("rect", xmin = interfaces[films],
                                     xmax = interfaces[films + 1], ymin = -Inf, ymax = Inf,
                                     fill = ifelse(films %% 2 == 1, "#e8c47a", "#b9cde0"),
                                     alpha = 0.35)
  }
  if (length(interfaces) > 0) {
    plot <- plot + ggplot2::geom_vline(xintercept = interfaces, colour = "grey40",
                                       linetype = 2)
  }
  plot <- plot + ggplot2::geom_line() +
    ggplot2::labs(x = axis_label("z", "rad", attr(object, "wavelength_unit", exact = TRUE)),
                  y = if (identical(quantities, "E2")) "|E|\u00b2 (incident field = 1)" else
                    "field (incident field = 1)", colour = NULL)
  if (nlevels(long$quantity) == 1) plot <- plot + ggplot2::guides(colour = "none")
  if (nlevels(long$part) > 1) plot <- plot + ggplot2::facet_wrap(~part, scales = "free_y")
  plot
}

#' @rdname calvera_autoplot
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_measurements <- function(object, ...) {
  measured_plot(calvera_long(object), NULL, sys.call())
}

#' @rdname calvera_autoplot
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_fit <- function(object, ...) {
  long <- calvera_long(object)
  names(long)[names(long) == "measured"] <- "value"
  against_wavelength <- length(unique(object$data$wavelength)) > 1
  curves <- fit_curves(object, object$data, against_wavelength)
  series_value <- if (against_wavelength) sort(unique(object$data$angle)) else
    object$data$wavelength[1]
  n <- length(curves$x)
  model <- data.frame(
    x = rep(curves$x, length(object$columns)),
    series = rep(series_value[curves$series], length(object$columns)),
    quantity = factor(rep(object$columns, each = n), levels = object$columns),
    value = as.vector(curves$values[, object$columns, drop = FALSE]))
  names(model)[1:2] <- if (against_wavelength) c("wavelength", "angle") else
    c("angle", "wavelength")
  measured_plot(long, model, sys.call())
}

# nolint end

# ---------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------

# ggplot2's aesthetics name columns through the .data pronoun of the data
# mask in which they are evaluated.
utils::globalVariables(".data")

# The power columns plot_power() draws by default.
default_power_columns <- function(x) {
  if (all(c("Rpp", "Rss", "Tpp", "Tss") %in% names(x))) return(c("Rpp", "Rss", "Tpp", "Tss"))
  if (all(c("Tpp", "Tsp", "Tps", "Tss") %in% names(x))) return(c("Tpp", "Tsp", "Tps", "Tss"))
  intersect(c("jpp2", "jsp2", "jps2", "jss2"), names(x))
}

angle_unit_words <- function(unit) if (identical(unit, "deg")) "degrees" else "radians"

# The label of a point column on an axis, with its unit: the angle unit of
# the result, the unit of its wavelengths (NULL when the call gave none: the
# thicknesses' own length unit).
axis_label <- function(column, angle_unit, wavelength_unit = NULL) {
  unit <- angle_unit_words(angle_unit)
  length_unit <- if (is.null(wavelength_unit)) "length unit of the thicknesses" else
    unit_label(wavelength_unit)
  switch(column,
         angle = sprintf("angle of incidence (%s)", unit),
         psi = sprintf("azimuth offset psi (%s)", unit),
         wavelength = sprintf("wavelength (%s)", length_unit),
         z = sprintf("depth z from the first interface (%s)", length_unit),
         column)
}

# The point column drawn along the horizontal axis: the one asked for, or
# the first of angle, psi and wavelength whose values vary.
horizontal_column <- function(long, against, call) {
  points <- setdiff(names(long), c("quantity", "part", "value", "sigma"))
  if (!is.null(against)) {
    if (!is.character(against) || length(against) != 1 || !(against %in% points)) {
      argument_error(sprintf("'against' must name one point column of the result: %s",
                             paste(points, collapse = ", ")), call)
    }
    return(against)
  }
  candidates <- intersect(c("angle", "psi", "wavelength"), points)
  if (length(candidates) == 0) {
    argument_error("the result has no angle, psi or wavelength column to draw against", call)
  }
  varying <- candidates[vapply(candidates, function(p) length(unique(long[[p]])) > 1,
                               logical(1))]
  if (length(varying) > 0) varying[1] else candidates[1]
}

# Segments of each series: a new one wherever an angle on the circle
# (Delta) jumps by more than a half turn between neighbouring points, so
# that the line is broken there instead of drawn across the plot.
circle_segments <- function(long, against, keys) {
  half <- convert_angles(180, "deg", attr(long, "angle_unit") %||% "rad")
  on_circle <- grepl("^Delta", as.character(long$quantity))
  # One key per series; NA (the layer of R and T rows) is a key like others.
  key <- do.call(paste, c(lapply(long[keys], as.character), sep = "\r"))
  key <- match(key, unique(key))
  order <- order(key, long[[against]])
  n <- length(order)
  jump <- rep(TRUE, n)
  if (n > 1) {
    step <- abs(diff(long$value[order])) > half
    jump[-1] <- key[order][-1] != key[order][-n] | (on_circle[order][-1] & step %in% TRUE)
  }
  segment <- integer(n)
  segment[order] <- cumsum(jump)
  segment
}

# Lines of the long table's values against one point column: one colour
# per quantity (or per the column `colour`), one line per series of the
# other point columns that vary, one panel per part of complex values.
line_plot <- function(long, against, ylab, call, colour = "quantity", others = character(0)) {
  against <- horizontal_column(long, against, call)
  points <- setdiff(names(long), c("quantity", "part", "value", against))
  varying <- points[vapply(points, function(p) length(unique(long[[p]])) > 1, logical(1))]
  keys <- unique(c("quantity", "part", varying, intersect(others, points)))
  long$segment <- circle_segments(long, against, keys)
  mapping <- if (is.null(colour)) {
    ggplot2::aes(x = .data[[against]], y = .data$value, group = .data$segment)
  } else {
    ggplot2::aes(x = .data[[against]], y = .data$value, colour = .data[[colour]],
                 group = .data$segment)
  }
  plot <- ggplot2::ggplot(long, mapping) +
    ggplot2::geom_line(na.rm = TRUE) +
    ggplot2::labs(x = axis_label(against, attr(long, "angle_unit"),
                                 attr(long, "wavelength_unit", exact = TRUE)),
                  y = ylab, colour = NULL)
  if (nlevels(long$part) > 1) plot <- plot + ggplot2::facet_wrap(~part, scales = "free_y")
  plot
}

# Measured points (with error bars where there are uncertainties) and, for
# a fit, the model's lines; one panel per quantity, one colour per angle of
# incidence when drawn against wavelength.
measured_plot <- function(long, model, call) {
  against_wavelength <- length(unique(long$wavelength)) > 1
  against <- if (against_wavelength) "wavelength" else "angle"
  series <- if (against_wavelength) "angle" else "wavelength"
  unit <- attr(long, "angle_unit")
  # Delta on the circle, (-half turn, half turn], in the data and the model.
  half <- convert_angles(180, "deg", unit)
  on_circle <- function(d) d - 2 * half * ceiling((d - half) / (2 * half))
  long$series <- factor(sprintf("%g", long[[series]]))
  x_label <- if (against_wavelength) {
    sprintf("wavelength (%s)", unit_label(attr(long, "wavelength_unit")))
  } else {
    axis_label("angle", unit)
  }
  colour_label <- if (against_wavelength) "angle of incidence" else NULL
  if (!is.null(model)) {
    # As plot.calvera_fit() draws them: data and model on one branch.
    delta <- long$quantity == "Delta"
    long$value[delta] <- on_circle(long$value[delta])
    delta <- model$quantity == "Delta"
    model$value[delta] <- on_circle(model$value[delta])
    model$series <- factor(sprintf("%g", model[[series]]), levels = levels(long$series))
    attr(model, "angle_unit") <- unit
    model$segment <- circle_segments(model, against, c("quantity", "series"))
  }
  plot <- ggplot2::ggplot(long, ggplot2::aes(x = .data[[against]], y = .data$value))
  if (!is.null(model)) {
    plot <- plot + ggplot2::geom_line(data = model,
                                      ggplot2::aes(colour = .data$series, group = .data$segment))
  }
  if (!all(is.na(long$sigma))) {
    plot <- plot + ggplot2::geom_errorbar(
      ggplot2::aes(ymin = .data$value - .data$sigma, ymax = .data$value + .data$sigma,
                   colour = .data$series), na.rm = TRUE, width = 0)
  }
  plot <- plot + ggplot2::geom_point(ggplot2::aes(colour = .data$series), shape = 1) +
    ggplot2::facet_wrap(~quantity, scales = "free_y") +
    ggplot2::labs(x = x_label, y = if (is.null(model)) "measured" else
      "measured (points), fitted model (lines)", colour = colour_label)
  if (!against_wavelength) {
    plot <- plot + ggplot2::scale_colour_manual(values = "black", guide = "none")
  }
  plot
}
