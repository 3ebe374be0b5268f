# The conoscope: the transmission of a stack between two polarisers over a
# cone of directions, as a polarising microscope with conoscopic
# illumination shows it. The solvers give the transmission Jones matrices
# of every direction, and the library their Mueller matrices and the power
# they pass between the polariser and the analyser; this file lays out the
# grid, shapes the map and holds the map's methods (printing, tables, base
# and ggplot2 plots).

#' Conoscopic map of a stack between polarisers
#'
#' Computes the fraction of light that a stack transmits between two linear
#' polarisers for every direction of a cone of incidence, as seen in a
#' polarising microscope with conoscopic illumination. Each direction is
#' given by its angle of incidence and by the azimuth of its plane of
#' incidence in the sample frame; the polariser and analyser directions are
#' fixed in that frame. `plot()` draws the map as a polar image: the
#' distance from the centre is the angle of incidence and the polar angle is
#' the azimuth.
#'
#' By default the map comes from the exact four-by-four solver
#' ([solve_4x4()], all multiple reflections, threaded); `method = "2x2"`
#' takes the extended-Jones approximation of [solve_2x2()] (forward waves
#' only: no interference between the plate's faces, the transmission of
#' incoherent light), faster for thick cells of many sublayers of one
#' medium. Both read the stack the same way: layer 1 is the medium of
#' incidence (in which the angles are measured), the last layer the exit
#' medium, the layers between them the films. Both outer media should be
#' isotropic (air, glass) for the polarisers' directions to mean what they
#' say.
#'
#' Azimuths are measured in the frame of the layers' `phi`: azimuth 0 is the
#' direction `phi = 0` of every layer, and azimuth \eqn{\pi/2} the direction
#' `phi = pi/2`. The direction with plane-of-incidence azimuth \eqn{\beta} is
#' computed as the sweep point `angle`, `psi = pi/2 - beta`; in the basis of
#' [calvera_conventions] its p direction lies along \eqn{\beta} and its s
#' direction along \eqn{\beta + \pi/2}. A polariser at azimuth \eqn{\chi}
#' sends the Jones vector \eqn{(\cos(\chi - \beta), \sin(\chi - \beta))}{(cos(chi - beta), sin(chi
#' - beta))} in
#' the p/s basis, and the analyser passes the component of the transmitted
#' field along its own direction. The transmission is the Poynting flux of
#' that component over the incident flux (from the solver's power fractions
#' `T` and amplitudes `t`), interface reflection losses included. Values are
#' never clamped: a transmission above 1 (which a passive stack cannot give)
#' would show in the printed range and in the colour key.
#'
#' A uniaxial plate with its optic axis along the normal, between crossed
#' polarisers, shows the dark cross (isogyres) along the polariser and
#' analyser directions and the rings of equal retardation (isochromates).
#'
#' @param stack A stack made by [uniaxial_stack()] or [layer_stack()] (general
#'   layers, `method = "4x4"` only): incidence medium,
#'   films, exit medium.
#' @param wavelength Vacuum wavelength, or several (one map each), in `unit`
#'   (or, without `unit`, in the length unit of the stack's thicknesses).
#' @param unit Unit of `wavelength`, `"nm"` or `"um"`: needed for a stack
#'   holding materials or a thickness unit (see [uniaxial_stack()]).
#' @param max_angle Largest angle of incidence of the map, in `angle_unit`,
#'   below a right angle; 60 degrees by default.
#' @param polarisers `"crossed"` (analyser at right angles to the polariser)
#'   or `"parallel"`.
#' @param polariser Azimuth of the polariser in `angle_unit`, in the frame of
#'   the layers' `phi`.
#' @param n_angle,n_azimuth Number of cells of the map along the angle of
#'   incidence and around the azimuth.
#' @param angle_unit Unit of `max_angle` and `polariser`, and of every angle
#'   of the result: `"rad"` or `"deg"`. Defaults to the option
#'   `calvera.angle_unit`, radians when unset.
#' @param method `"4x4"` (the default) for the four-by-four solver, `"2x2"`
#'   for the two-by-two extended-Jones approximation.
#' @param colour `TRUE` for the map's colour in white light: each cell's
#'   transmission spectrum over `wavelength` (a vector spanning the visible,
#'   say 380 to 780 nm; `unit` required) turned by the library into CIE 1931
#'   tristimulus values (2-degree observer, CIE 015:2004 tables at 5 nm, the
#'   spectrum interpolated linearly between the wavelengths given and held
#'   at its end values beyond them; Y = 1 for a cell that passes everything)
#'   and their sRGB encoding (IEC 61966-2-1, components clipped to 0..1, no
#'   chromatic adaptation). In `plot()`, for such a map, `TRUE` (the default
#'   there) draws one panel in the cells' colours and `FALSE` the grey maps
#'   of the single wavelengths.
#' @param illuminant The light source of `colour`: `"D65"` (daylight, the
#'   default), `"A"` (incandescent) or `"E"` (equal energy).
#' @inheritParams solve_2x2
#' @return An object of class `calvera_conoscope`: a list with `angle` and
#'   `azimuth` (cell centres), `angle_edges` and `azimuth_edges` (cell
#'   boundaries), `transmission` (a matrix with one row per angle and one
#'   column per azimuth; for several wavelengths an array with a third
#'   index, the wavelength), the settings `wavelength`, `unit`,
#'   `polarisers`, `polariser`, `analyser` and `method`, and `angle_unit`,
#'   the unit of all its angles (the one asked for); with `colour = TRUE`
#'   also `colour`, a list of the matrices `X`, `Y`, `Z`, `red`, `green`,
#'   `blue` (one entry per cell) and the `illuminant`. `as.data.frame()`
#'   gives one row per cell and wavelength.
#' @examples
#' # A 25 um nematic cell with the optic axis along the normal, in air.
#' cell <- uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1),
#'                        thickness = c(0, 25, 0))
#' map <- conoscope(cell, wavelength = 0.55, max_angle = 60,
#'                  n_angle = 30, n_azimuth = 72, angle_unit = "deg")
#' map
#' plot(map)
#' head(as.data.frame(map))
#'
#' # The extended-Jones approximation: no fringes from the faces.
#' conoscope(cell, wavelength = 0.55, max_angle = 60, n_angle = 30,
#'           n_azimuth = 72, angle_unit = "deg", method = "2x2")
#'
#' # Maps at three wavelengths (in um, the unit of the thicknesses), drawn
#' # side by side: the rings shrink towards the blue.
#' maps <- conoscope(cell, wavelength = c(0.45, 0.55, 0.65), unit = "um",
#'                   max_angle = 60, n_angle = 30, n_azimuth = 72, angle_unit = "deg")
#' plot(maps)
#'
#' # In white light: a quarter-wave film (axis in the plane of the film, at
#' # 45 degrees to the polarisers) shows the first-order grey at the centre.
#' plate <- uniaxial_stack(eps_o = c(1, 1.5^2, 1), eps_e = c(1, 1.51^2, 1),
#'                         theta = c(0, pi / 2, 0), phi = c(0, pi / 4, 0),
#'                         thickness = c(0, 13750, 0), unit = "nm")
#' white <- conoscope(plate, wavelength = seq(380, 780, by = 20), unit = "nm",
#'                    max_angle = 30, n_angle = 10, n_azimuth = 36,
#'                    angle_unit = "deg", method = "2x2", colour = TRUE)
#' plot(white)
#' head(as.data.frame(white)[, c("angle", "azimuth", "X", "Y", "Z", "red")])
#' @export
conoscope <- function(stack, wavelength, unit = NULL,
                      max_angle = if (angle_unit == "deg") 60 else pi / 3,
                      polarisers = c("crossed", "parallel"), polariser = 0,
                      n_angle = 60L, n_azimuth = 144L,
                      angle_unit = getOption("calvera.angle_unit", "rad"),
                      threads = getOption("calvera.threads", 0L),
                      distribute = getOption("calvera.distribute", FALSE),
                      method = c("4x4", "2x2"), colour = FALSE,
                      illuminant = c("D65", "A", "E")) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  if (!is.logical(colour) || length(colour) != 1 || is.na(colour)) {
    argument_error("'colour' must be TRUE or FALSE", call)
  }
  illuminant <- check_choice(illuminant, names(colour_illuminants), "illuminant", call)
  if (colour && is.null(unit)) {
    argument_error(paste0("'unit' is missing: colour = TRUE needs the wavelengths in ",
                          "\"nm\" or \"um\""), call)
  }
  polarisers <- check_choice(polarisers, c("crossed", "parallel"), "polarisers", call)
  method <- check_choice(method, c("4x4", "2x2"), "method", call)
  # The stack and the wavelengths are checked before the grid is built (the
  # solver checks them again).
  wavelength <- if (inherits(stack, "calvera_layer_stack")) {
    positive_lengths(wavelength, "wavelength", call)  # general layers: solve_4x4() checks them
  } else {
    stack_spectrum(stack, wavelength, unit, call)$wavelength
  }
  check_threads(threads, call)
  check_distribute(distribute, call)
  right_angle <- convert_angles(pi / 2, "rad", angle_unit)
  if (!is.numeric(max_angle) || length(max_angle) != 1 || !is.finite(max_angle) ||
      max_angle <= 0 || max_angle >= right_angle) {
    argument_error(sprintf("'max_angle' must be one number between 0 and %s",
                           if (angle_unit == "deg") "90 (degrees)" else "pi/2 (radians)"),
                   call)
  }
  if (!is.numeric(polariser) || length(polariser) != 1 || !is.finite(polariser)) {
    argument_error(sprintf("'polariser' must be one finite azimuth in %s",
                           if (angle_unit == "deg") "degrees" else "radians"), call)
  }
  n_angle <- cell_count(n_angle, "n_angle", 2, call)
  n_azimuth <- cell_count(n_azimuth, "n_azimuth", 8, call)

  # The grid is laid out in the unit asked for, so that its edges are the
  # round numbers given (0 to 60 degrees, say); the solver gets radians.
  angle_edges <- seq(0, max_angle, length.out = n_angle + 1)
  azimuth_edges <- seq(0, 4 * right_angle, length.out = n_azimuth + 1)
  angle <- (angle_edges[-1] + angle_edges[-(n_angle + 1)]) / 2
  azimuth <- (azimuth_edges[-1] + azimuth_edges[-(n_azimuth + 1)]) / 2
  analyser <- if (polarisers == "crossed") polariser + right_angle else polariser

  # One sweep over the whole grid, angle varying fastest.
  beta <- convert_angles(rep(azimuth, each = n_angle), angle_unit, "rad")
  polariser_rad <- convert_angles(polariser, angle_unit, "rad")
  analyser_rad <- convert_angles(analyser, angle_unit, "rad")
  incidence <- convert_angles(rep(angle, times = n_azimuth), angle_unit, "rad")
  solver <- if (method == "4x4") solve_4x4 else solve_2x2
  sweep <- solver(stack, angle = incidence, psi = pi / 2 - beta, wavelength = wavelength,
                  unit = unit, angle_unit = "rad", threads = threads, distribute = distribute)
  # The sweep's rows run over the grid at each wavelength in turn.
  passed <- between_polarisers(sweep, rep(beta, length(wavelength)), polariser_rad,
                               analyser_rad, call)
  transmission <- if (length(wavelength) == 1) {
    matrix(passed, nrow = n_angle, ncol = n_azimuth)
  } else {
    array(passed, dim = c(n_angle, n_azimuth, length(wavelength)))
  }

  map_unit <- attr(sweep, "wavelength_unit")
  structure(list(angle = angle, azimuth = azimuth, angle_edges = angle_edges,
                 azimuth_edges = azimuth_edges, transmission = transmission,
                 wavelength = wavelength, unit = map_unit,
                 polarisers = polarisers,
                 polariser = polariser, analyser = analyser, method = method,
                 angle_unit = angle_unit,
                 colour = if (colour) {
                   conoscope_colour(transmission, wavelength, map_unit, illuminant, call)
                 }),
            class = "calvera_conoscope")
}

# Transmission between a polariser and an analyser at azimuths chi_in and
# chi_out (sample frame), for sweep points whose plane of incidence lies at
# azimuth beta, so that the polarisers lie at chi - beta from each point's
# p direction. The library gives the Mueller matrices of the transmission in
# units of power from its Jones matrices and power fractions
# (calvera_mueller_of_transmission) and the power they pass between the
# polarisers (calvera_transmission_between_polarisers), one call per plane
# of incidence.
between_polarisers <- function(sweep, beta, chi_in, chi_out, call) {
  t <- jones_matrices(sweep, "transmission", call)
  power <- as.vector(do.call(rbind, unname(as.list(sweep[jones_columns("T")]))))
  m <- .Call(C_calvera_r_mueller_of_transmission, t, as.double(power))$mueller
  passed <- double(length(beta))
  for (plane in unique(beta)) {
    rows <- which(beta == plane)
    entries <- rep(16 * (rows - 1), each = 16) + 1:16
    passed[rows] <- .Call(C_calvera_r_transmission_between_polarisers, m[entries],
                          chi_in - plane, chi_out - plane)$transmitted
  }
  passed
}

# The solver of a map; maps made before it was recorded came from the
# two-by-two solver.
conoscope_method <- function(x) {
  if (is.null(x$method)) "2x2" else x$method
}

# The unit of a conoscope's angles; maps made before it was recorded are in
# radians.
conoscope_unit <- function(x) {
  if (identical(x$angle_unit, "deg")) "deg" else "rad"
}

cell_count <- function(value, name, smallest, call) {
  if (!is.numeric(value) || length(value) != 1 || !is.finite(value) ||
      value != round(value) || value < smallest || value > 2000) {
    argument_error(sprintf("'%s' must be a whole number from %d to 2000", name, smallest),
                   call)
  }
  as.integer(value)
}

#' @describeIn conoscope Prints the size and range of the map, angles in the
#'   map's unit.
#' @param x A `calvera_conoscope`.
#' @param ... Not used by `print()` and `as.data.frame()`; for `plot()`,
#'   further graphical parameters passed to [graphics::plot.default()].
#' @export
print.calvera_conoscope <- function(x, ...) {
  unit_name <- if (conoscope_unit(x) == "deg") "degrees" else "radians"
  cat(sprintf(paste0("<calvera conoscopic map: %d angles up to %.4g %s x %d azimuths, ",
                     "%s polarisers (polariser at %.4g %s), %s solver>\n"),
              length(x$angle), max(x$angle_edges), unit_name, length(x$azimuth),
              x$polarisers, x$polariser, unit_name, conoscope_method(x)))
  if (length(x$wavelength) > 1) {
    cat(sprintf("%d maps, %s\n", length(x$wavelength),
                paste(format_wavelengths(range(x$wavelength), x$unit), collapse = " to ")))
  }
  cat(sprintf("transmission from %.4g to %.4g, mean %.4g\n", min(x$transmission),
              max(x$transmission), mean(x$transmission)))
  if (!is.null(x$colour)) {
    cat(sprintf("white-light colour: CIE 1931 XYZ under %s, sRGB\n", x$colour$illuminant))
  }
  invisible(x)
}

#' @describeIn conoscope The map as a data frame with one row per cell (and
#'   wavelength, the wavelength varying slowest), the
#'   angle varying fastest: the cell centre `angle` and `azimuth`, the
#'   `transmission`, the cell's bounds `angle_min`, `angle_max`,
#'   `azimuth_min` and `azimuth_max`, and the map's settings `wavelength`,
#'   `polarisers`, `polariser`, `analyser` and `method` repeated on every row (so that
#'   the rows of several maps can be bound together); for a map made with
#'   `colour = TRUE` also the cell's white-light colour `X`, `Y`, `Z`, `red`,
#'   `green`, `blue` (the same on each wavelength's row). Angles are in the
#'   map's unit, which the attribute `angle_unit` records.
#' @export
as.data.frame.calvera_conoscope <- function(x, ...) {
  n_angle <- length(x$angle)
  n_azimuth <- length(x$azimuth)
  maps <- length(x$wavelength)
  row_of_cell <- rep(seq_len(n_angle), times = n_azimuth * maps)
  column_of_cell <- rep(rep(seq_len(n_azimuth), each = n_angle), times = maps)
  cells <- data.frame(
    angle = x$angle[row_of_cell], azimuth = x$azimuth[column_of_cell],
    transmission = as.vector(x$transmission),
    angle_min = x$angle_edges[row_of_cell], angle_max = x$angle_edges[row_of_cell + 1],
    azimuth_min = x$azimuth_edges[column_of_cell],
    azimuth_max = x$azimuth_edges[column_of_cell + 1],
    wavelength = rep(x$wavelength, each = n_angle * n_azimuth), polarisers = x$polarisers,
    polariser = x$polariser, analyser = x$analyser, method = conoscope_method(x)
  )
  if (!is.null(x$colour)) cells <- cbind(cells, colour_columns(x$colour, maps))
  with_angle_unit(cells, conoscope_unit(x))
}

#' @describeIn conoscope Draws the map as a polar image with a colour key;
#'   maps at several wavelengths side by side, one panel each.
#' @param main Title of the plot.
#' @param palette Colours from zero to full transmission (to the largest
#'   value of the map where that is more than 1: nothing is clamped).
#' @param smooth `TRUE` (the default) draws the map as an image of 400 x 400
#'   pixels, each interpolated bilinearly in incidence angle and azimuth
#'   between the computed cells, so that isogyres and rings are drawn
#'   smooth; `FALSE` draws every computed cell as its own patch.
#' @export
plot.calvera_conoscope <- function(x, main = NULL, palette = gray.colors(64, 0, 1),
                                   colour = !is.null(x$colour), smooth = TRUE, ...) {
  if (is.null(main)) {
    main <- sprintf("Conoscopic map, %s polarisers", x$polarisers)
  }
  if (isTRUE(colour) && !is.null(x$colour)) {
    draw_conoscope(x, x$transmission, x$wavelength, main, palette, colours = x$colour,
                   smooth = smooth, ...)
    return(invisible(x))
  }
  maps <- length(x$wavelength)
  if (maps == 1) {
    draw_conoscope(x, x$transmission, x$wavelength, main, palette, smooth = smooth, ...)
    return(invisible(x))
  }
  old <- graphics::par(mfrow = grDevices::n2mfrow(maps))
  on.exit(graphics::par(old))
  for (w in seq_len(maps)) {
    draw_conoscope(x, x$transmission[, , w], x$wavelength[w],
                   paste0(main, "\n", format_wavelengths(x$wavelength[w], x$unit)), palette,
                   smooth = smooth, ...)
  }
  invisible(x)
}

# One map: `transmission` (angle x azimuth) at `wavelength`; `colours` the
# map's white-light colour (channels red, green, blue per cell) or NULL.
draw_conoscope <- function(x, transmission, wavelength, main, palette, colours = NULL,
                           smooth = TRUE, ...) {
  # Drawn in degrees (radii and labels) from the map's own unit; the polar
  # angles of the drawing are in radians.
  in_deg <- function(a) convert_angles(a, conoscope_unit(x), "deg")
  in_rad <- function(a) convert_angles(a, conoscope_unit(x), "rad")
  polariser <- in_rad(x$polariser)
  analyser <- in_rad(x$analyser)
  radius <- in_deg(max(x$angle_edges))
  old <- graphics::par(mar = c(5.5, 1, 3, 1))
  on.exit(graphics::par(old))
  graphics::plot.default(NA, xlim = c(-1.12, 1.55) * radius, ylim = c(-1.12, 1.12) * radius,
                         asp = 1, axes = FALSE, xlab = "", ylab = "", main = main, ...)

  # The colour scale runs from 0 to 1, or to the largest value where that
  # is more: no value is clamped.
  top <- max(1, transmission, na.rm = TRUE)
  if (smooth) {
    draw_conoscope_image(x, transmission / top, colours, palette, radius, in_deg, in_rad)
  } else {
    draw_conoscope_cells(x, transmission / top, colours, palette, in_deg, in_rad)
  }
  draw_conoscope_frame(x, radius, polariser, analyser)
  caption <- if (!is.null(colours)) {
    sprintf("white light %s, CIE 1931 colour under %s (sRGB)",
            paste(format_wavelengths(range(wavelength), x$unit), collapse = " to "),
            colours$illuminant)
  } else {
    draw_conoscope_key(palette, radius, top)
    wavelength_words(wavelength, x$unit)
  }
  conoscope_caption(c("distance from centre: angle of incidence (degrees)",
                      "polar angle: azimuth of the plane of incidence", caption,
                      sprintf("polariser P at %g\u00b0, analyser A at %g\u00b0",
                              in_deg(x$polariser), in_deg(x$analyser)),
                      sprintf("%s solver", conoscope_method(x))))
  invisible()
}

# The fill colours of `level` (transmission over the scale's top, 0 to 1).
conoscope_fill <- function(level, palette) {
  fill <- palette[1 + floor(level * (length(palette) - 1) + 0.5)]
  fill[is.na(level)] <- NA
  fill
}

# The map drawn as a square image of n x n pixels: each pixel inside the
# outer ring takes the value at its own angle of incidence and azimuth,
# interpolated bilinearly between the centres of the computed cells
# (periodically in azimuth when the cells go round the whole circle, held
# at the first and last rows of angles).
draw_conoscope_image <- function(x, level, colours, palette, radius, in_deg, in_rad, n = 400) {
  centre <- (seq_len(n) - 0.5) / n * 2 - 1
  px <- rep(centre, times = n) * radius
  py <- rep(rev(centre), each = n) * radius
  r <- sqrt(px^2 + py^2)
  b <- atan2(py, px) %% (2 * pi)
  inside <- r <= radius
  weights <- polar_weights(in_deg(x$angle), in_rad(x$azimuth), in_rad(x$azimuth_edges),
                           r[inside], b[inside])
  at <- function(values) {
    v <- as.vector(values)
    out <- rep(NA_real_, n * n)
    out[inside] <- Reduce(`+`, Map(function(w, i) w * v[i], weights$weight, weights$index))
    out
  }
  fill <- if (is.null(colours)) {
    conoscope_fill(at(level), palette)
  } else {
    red <- at(colours$red)
    green <- at(colours$green)
    blue <- at(colours$blue)
    known <- !is.na(red) & !is.na(green) & !is.na(blue)
    out <- rep(NA_character_, n * n)
    clip <- function(v) pmin(pmax(v, 0), 1)
    out[known] <- grDevices::rgb(clip(red[known]), clip(green[known]), clip(blue[known]))
    out
  }
  fill[!inside] <- "transparent"
  fill[is.na(fill)] <- "#FFFFFF"
  graphics::rasterImage(grDevices::as.raster(matrix(fill, n, n, byrow = TRUE)),
                        -radius, -radius, radius, radius, interpolate = TRUE)
}

# Bilinear weights of the four cells around each point (r, b) on the grid of
# cell centres (angles `a`, azimuths `z`, both increasing; `edges` the
# azimuth edges, to tell whether the map goes round the whole circle).
polar_weights <- function(a, z, edges, r, b) {
  na <- length(a)
  nz <- length(z)
  # Along the angle: held at the first and last centres.
  i <- findInterval(r, a)
  i0 <- pmax(i, 1)
  i1 <- pmin(i + 1, na)
  fa <- ifelse(i0 == i1, 0, (r - a[i0]) / (a[i1] - a[i0]))
  full <- abs(edges[length(edges)] - edges[1] - 2 * pi) < 1e-9
  if (full && nz > 1) {
    # Periodic: the cells after the last centre and before the first wrap.
    zz <- c(z[nz] - 2 * pi, z, z[1] + 2 * pi)
    j <- findInterval(b, zz)
    fz <- (b - zz[j]) / (zz[j + 1] - zz[j])
    j0 <- (j - 2) %% nz + 1
    j1 <- (j - 1) %% nz + 1
  } else {
    j <- findInterval(b, z)
    j0 <- pmax(j, 1)
    j1 <- pmin(j + 1, nz)
    fz <- ifelse(j0 == j1, 0, (b - z[j0]) / (z[j1] - z[j0]))
  }
  cell <- function(ii, jj) (jj - 1) * na + ii
  list(index = list(cell(i0, j0), cell(i1, j0), cell(i0, j1), cell(i1, j1)),
       weight = list((1 - fa) * (1 - fz), fa * (1 - fz), (1 - fa) * fz, fa * fz))
}

# Every computed cell as its own quadrilateral, corners on the cell's edge
# angles; polygon() draws them all in one call, separated by NA.
draw_conoscope_cells <- function(x, level, colours, palette, in_deg, in_rad) {
  r0 <- in_deg(x$angle_edges[-length(x$angle_edges)])
  r1 <- in_deg(x$angle_edges[-1])
  b0 <- in_rad(x$azimuth_edges[-length(x$azimuth_edges)])
  b1 <- in_rad(x$azimuth_edges[-1])
  cells <- expand.grid(i = seq_along(r0), j = seq_along(b0))
  inner <- r0[cells$i]
  outer <- r1[cells$i]
  from <- b0[cells$j]
  to <- b1[cells$j]
  px <- rbind(inner * cos(from), outer * cos(from), outer * cos(to), inner * cos(to), NA)
  py <- rbind(inner * sin(from), outer * sin(from), outer * sin(to), inner * sin(to), NA)
  fill <- if (is.null(colours)) conoscope_fill(as.vector(level), palette) else colour_fill(colours)
  graphics::polygon(as.vector(px), as.vector(py), col = fill, border = fill, lwd = 0.3)
}

# Rings of equal incidence angle and the polariser/analyser directions.
draw_conoscope_frame <- function(x, radius, polariser, analyser) {
  # About two to five rings, at round angles, inside the outer one.
  step <- if (radius > 45) 20 else if (radius > 20) 10 else if (radius > 10) 5 else
    signif(radius / 3, 1)
  rings <- step * seq_len(floor(radius / step + 1e-9))
  around <- seq(0, 2 * pi, length.out = 181)
  for (r in rings) graphics::lines(r * cos(around), r * sin(around), col = "#e67e22", lty = 3)
  graphics::text(rings * cos(pi / 4), rings * sin(pi / 4),
                 sprintf("%g\u00b0", rings), col = "#e67e22", cex = 0.75, adj = c(-0.1, -0.2))
  graphics::lines(radius * cos(around), radius * sin(around))
  for (a in c(polariser, analyser)) {
    graphics::segments(-1.05 * radius * cos(a), -1.05 * radius * sin(a),
                       1.05 * radius * cos(a), 1.05 * radius * sin(a), col = "#2980b9", lty = 2)
  }
  graphics::text(1.1 * radius * cos(polariser), 1.1 * radius * sin(polariser), "P",
                 col = "#2980b9", font = 2)
  if (analyser != polariser) {
    graphics::text(1.1 * radius * cos(analyser), 1.1 * radius * sin(analyser), "A",
                   col = "#2980b9", font = 2)
  }

}

# The colour key beside the map, from 0 to `top`.
draw_conoscope_key <- function(palette, radius, top) {
  # Colour key.
  key_left <- 1.25 * radius
  key_right <- 1.35 * radius
  key_levels <- seq(0, 1, length.out = length(palette) + 1)
  graphics::rect(key_left, (2 * key_levels[-length(key_levels)] - 1) * radius,
                 key_right, (2 * key_levels[-1] - 1) * radius, col = palette, border = NA)
  graphics::rect(key_left, -radius, key_right, radius)
  ticks <- pretty(c(0, top))
  ticks <- ticks[ticks <= top]
  graphics::text(key_right, (2 * ticks / top - 1) * radius, format(ticks), pos = 4, cex = 0.8)
  graphics::text((key_left + key_right) / 2, 1.08 * radius,
                 if (top > 1) "transmission (above 1!)" else "transmission", cex = 0.8)
}

# The caption under the map: its parts joined by "; " and broken into lines
# that fit the plot's width.
conoscope_caption <- function(parts, cex = 0.8) {
  width <- graphics::par("pin")[1] + sum(graphics::par("mai")[c(2, 4)])
  lines <- character()
  line <- ""
  for (part in parts) {
    candidate <- if (nzchar(line)) paste0(line, "; ", part) else part
    if (nzchar(line) && graphics::strwidth(candidate, units = "inches", cex = cex) > 0.95 * width) {
      lines <- c(lines, paste0(line, ";"))
      line <- part
    } else {
      line <- candidate
    }
  }
  lines <- c(lines, line)
  graphics::mtext(rev(lines), side = 1, line = 4.2 - 0.9 * (seq_along(lines) - 1), cex = cex)
}

# "wavelength 550 nm", or in the thicknesses' unit when the map has none.
wavelength_words <- function(wavelength, unit) {
  if (is.null(unit)) {
    return(sprintf("wavelength %s (unit of the thicknesses)", format(wavelength, digits = 10)))
  }
  format_wavelengths(wavelength, unit)
}

# The names of S3 methods of calvera_long() and ggplot2::autoplot():
# nolint start: object_name_linter, object_length_linter.
#' @rdname calvera_long
#' @export
calvera_long.calvera_conoscope <- function(x, angle_unit = NULL, ...) {
  call <- sys.call()
  from <- conoscope_unit(x)
  to <- long_angle_unit(angle_unit, from, call)
  cells <- as.data.frame(x)
  angles <- c("angle", "azimuth", "angle_min", "angle_max", "azimuth_min", "azimuth_max")
  # Maps at several wavelengths keep each cell's wavelength.
  long_table(cells, c("wavelength", angles), "transmission", complex_parts, from, to,
             angle_points = angles)
}

#' @rdname calvera_autoplot
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_conoscope <- function(object, ...) {
  cells <- calvera_long(object, angle_unit = "deg")
  top <- max(1, cells$value, na.rm = TRUE)
  radius <- max(cells$angle_max)
  polariser <- convert_angles(object$polariser, conoscope_unit(object), "deg")
  analyser <- convert_angles(object$analyser, conoscope_unit(object), "deg")
  # The polariser and analyser as diameters: radial segments both ways.
  directions <- data.frame(azimuth = c(polariser, polariser + 180, analyser, analyser + 180) %%
                             360,
                           label = c("P", "", "A", ""))
  if (analyser == polariser) directions$label[3] <- ""
  ggplot2::ggplot(cells) +
    ggplot2::geom_rect(ggplot2::aes(xmin = .data$azimuth_min, xmax = .data$azimuth_max,
                                    ymin = .data$angle_min, ymax = .data$angle_max,
                                    fill = .data$value)) +
    ggplot2::geom_segment(data = directions,
                          ggplot2::aes(x = .data$azimuth, xend = .data$azimuth, y = 0,
                                       yend = radius),
                          colour = "#2980b9", linetype = 2) +
    ggplot2::geom_text(data = directions,
                       ggplot2::aes(x = .data$azimuth, y = 1.08 * radius, label = .data$label),
                       colour = "#2980b9", fontface = "bold") +
    ggplot2::coord_polar(theta = "x", start = -pi / 2, direction = -1) +
    ggplot2::scale_x_continuous(limits = c(0, 360), breaks = seq(0, 315, 45),
                                labels = function(b) sprintf("%g\u00b0", b)) +
    ggplot2::scale_y_continuous(limits = c(0, 1.1 * radius),
                                breaks = pretty(c(0, radius), 3)[pretty(c(0, radius), 3) <=
                                                                   radius]) +
    ggplot2::scale_fill_gradient(low = "black", high = "white", limits = c(0, top),
                                 name = if (top > 1) "transmission\n(above 1!)" else
                                   "transmission") +
    ggplot2::labs(x = NULL, y = "angle of incidence (degrees)",
                  title = sprintf("Conoscopic map, %s polarisers", object$polarisers),
                  caption = sprintf("wavelength %g; %s solver", object$wavelength,
                                    conoscope_method(object)))
}
# nolint end
