# What the plots show a reader: read back from the recorded display list of
# a null device, so that a curve joined across a wrap, a missing title or
# legend entry, or an axis without its unit is seen.

recorded <- function(draw) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  draw()
  entries <- grDevices::recordPlot()[[1]]
  name <- vapply(entries, function(e) {
    routine <- e[[2]][[1]]
    if (is.list(routine) && !is.null(routine$name)) routine$name else ""
  }, character(1))
  list(name = name, args = lapply(entries, function(e) e[[2]][-1]))
}

# The strings the plot wrote (titles, margin text, legends, axis labels).
written <- function(plot) {
  texts <- plot$args[plot$name %in% c("C_text", "C_mtext", "C_title")]
  unlist(lapply(texts, function(a) unlist(Filter(is.character, a))))
}

silica_on_silicon <- function(d) {
  uniaxial_stack(eps_o = list(1, builtin_material("fused_silica"), (3.88 + 0.02i)^2),
                 thickness = c(0, d, 0), unit = "nm")
}

test_that("Delta spectra are broken where Delta wraps and keep their tick labels", {
  for (unit in c("deg", "rad")) {
    angles <- if (unit == "deg") c(55, 70) else degrees_to_radians(c(55, 70))
    e <- ellipsometry(silica_on_silicon(300), angle = angles, wavelength = seq(300, 1000, 5),
                      unit = "nm", angle_unit = unit)
    turn <- if (unit == "deg") 360 else 2 * pi
    # The data wrap: neighbouring wavelengths more than half a turn apart.
    expect_gt(max(abs(diff(e$Delta_pp[e$angle == e$angle[1]]))), turn / 2)
    plot <- recorded(function() plot_spectrum(e))
    # The lines of the second panel (Delta), leaving out those of type "n"
    # (which draw nothing) and the legend's short samples: every drawn
    # segment spans less than half a turn, and both curves are broken.
    second <- max(which(plot$name == "C_plot_new"))
    lines_drawn <- which(plot$name == "C_plotXY")
    curves <- plot$args[lines_drawn[lines_drawn > second]]
    curves <- Filter(function(curve) !identical(curve[[2]], "n") && length(curve[[1]]$y) > 10,
                     curves)
    expect_length(curves, 2)
    for (curve in curves) {
      y <- curve[[1]]$y
      steps <- abs(diff(y))
      expect_lt(max(steps, na.rm = TRUE), turn / 2)
      expect_gt(sum(is.na(y)), 0)
      # Nothing is lost: the finite values are the data of the curve.
      expect_identical(sum(!is.na(y)), length(unique(e$wavelength)))
    }
    # The Delta axis: ticks at every quarter turn, each labelled.
    axes <- plot$args[plot$name == "C_axis"]
    delta_axis <- Filter(function(a) {
      a[[1]] == 2 && length(a[[2]]) == 5 &&
        isTRUE(all.equal(a[[2]], seq(-turn / 2, turn / 2, turn / 4)))
    }, axes)
    expect_length(delta_axis, 1)
    labels <- delta_axis[[1]][[3]]
    if (unit == "deg") {
      expect_identical(labels, c("-180", "-90", "0", "90", "180"))
    } else {
      expect_length(labels, 5)
    }
  }
  # The breaks by themselves: a gap where the values jump by more than half
  # a turn, and only there.
  broken <- calvera:::circle_breaks(1:6, c(170, 179, -179, -170, 10, 20), 360)
  expect_identical(broken$y, c(170, 179, NA, -179, -170, 10, 20))
  expect_identical(broken$x, c(1, 2, NA, 3, 4, 5, 6))
})

test_that("a fit is drawn under a title with a legend telling data from model", {
  model <- function(p, wavelength) {
    uniaxial_stack(eps_o = c(1, 1.46^2, (3.88 + 0.02i)^2), thickness = c(0, p$d, 0),
                   unit = "nm")
  }
  truth <- ellipsometry(model(list(d = 100)), angle = c(65, 75), wavelength = seq(400, 800, 50),
                        unit = "nm", angle_unit = "deg")
  data <- data.frame(wavelength = truth$wavelength, angle = truth$angle,
                     Psi = truth$Psi_pp + 0.01 * sin(seq_len(nrow(truth))),
                     Delta = truth$Delta_pp + 0.02 * cos(seq_len(nrow(truth))))
  fit <- fit_stack(model, data, start = c(d = 95), unit = "nm", angle_unit = "deg",
                   uncertainty = c(Psi = 0.01, Delta = 0.02))
  text <- written(recorded(function() plot(fit)))
  shown <- calvera:::estimate_table(coef(fit), fit$std_error, 5)
  expect_true(sprintf("Fit of ellipsometric angles Psi and Delta: d = %s \u00b1 %s",
                      shown$estimate, shown$std_error) %in% text)
  expect_true(all(c("measured", "fitted model", "angle 65 degrees", "angle 75 degrees") %in%
                    text))
  expect_true("custom" %in% written(recorded(function() plot(fit, main = "custom"))))
  # The measurements alone: no model in the legend.
  measured <- written(recorded(function() plot(fit$data)))
  expect_true("measured" %in% measured)
  expect_false("fitted model" %in% measured)
})

test_that("plot_power() draws the cross terms of a converting stack and names hidden curves", {
  film <- uniaxial_stack(eps_o = c(2.25, 2.25, 1), eps_e = c(2.25, 2.89, 1),
                         theta = c(0, 45, 0), phi = c(0, 30, 0), thickness = c(0, 0.5, 0),
                         angle_unit = "deg")
  glass <- uniaxial_stack(eps_o = c(2.25, 1))
  angles <- seq(0, 89, 1)
  converting <- solve_4x4(film, angle = angles, wavelength = 0.6328, angle_unit = "deg")
  isotropic <- solve_4x4(glass, angle = angles, wavelength = 0.6328, angle_unit = "deg")
  expect_identical(calvera:::power_defaults(converting),
                   c("Rpp", "Rss", "Tpp", "Tss", "Rsp", "Rps", "Tsp", "Tps"))
  expect_identical(calvera:::power_defaults(isotropic), c("Rpp", "Rss", "Tpp", "Tss"))
  # Beyond the critical angle of glass to air (41.8 degrees) Rpp = Rss = 1:
  # the plot says so under its title.
  text <- written(recorded(function() plot_power(isotropic)))
  hint <- grep("^Rpp = Rss = 1 from 42 to 89 degrees \\(total reflection\\)", text, value = TRUE)
  expect_length(hint, 1)
  legend <- written(recorded(function() plot_power(converting)))
  expect_true(all(c("Tsp", "Tps") %in% legend))
  # Below the critical angle nothing coincides and nothing is said.
  below <- solve_4x4(glass, angle = seq(0, 40, 1), wavelength = 0.6328, angle_unit = "deg")
  expect_false(any(grepl("drawn over each other", written(recorded(function() {
    plot_power(below)
  })))))
})

test_that("ggplot2 axes carry the units of the wavelengths and depths", {
  skip_if_not_installed("ggplot2")
  spectrum <- solve_4x4(silica_on_silicon(100), angle = 1, wavelength = c(400, 500, 600),
                        unit = "nm")
  expect_identical(ggplot2::autoplot(spectrum, against = "wavelength")$labels$x,
                   "wavelength (nm)")
  e <- ellipsometry(spectrum, angle_unit = "deg")
  expect_identical(ggplot2::autoplot(e, against = "wavelength")$labels$x, "wavelength (nm)")
  unitless <- solve_4x4(uniaxial_stack(eps_o = c(1, 2.25)), angle = 0, wavelength = c(0.5, 0.6))
  expect_identical(ggplot2::autoplot(unitless, against = "wavelength")$labels$x,
                   "wavelength (length unit of the thicknesses)")
  profile <- field_profile(silica_on_silicon(100), angle = 0, wavelength = 600, unit = "nm")
  expect_identical(ggplot2::autoplot(profile)$labels$x, "depth z from the first interface (nm)")
  expect_true("depth z from the first interface (nm)" %in%
                written(recorded(function() plot(profile))))
})

test_that("conoscopes are drawn as a smooth image interpolating the cells, captions inside", {
  plate <- uniaxial_stack(eps_o = c(1, 1.544^2, 1), eps_e = c(1, 1.553^2, 1), theta = 0,
                          thickness = c(0, 2000, 0), unit = "um")
  map <- conoscope(plate, wavelength = 0.55, max_angle = degrees_to_radians(40), unit = "um",
                   n_angle = 12, n_azimuth = 48)
  smooth <- recorded(function() plot(map))
  cells <- recorded(function() plot(map, smooth = FALSE))
  expect_true("C_raster" %in% smooth$name)
  expect_false("C_polygon" %in% smooth$name)
  expect_true("C_polygon" %in% cells$name)
  expect_false("C_raster" %in% cells$name)
  # Every line of the caption fits the width of the device it was drawn on,
  # a narrow one here, where the whole caption does not fit on one line.
  grDevices::pdf(NULL, width = 4, height = 4)
  grDevices::dev.control("enable")
  plot(map)
  lines <- unlist(lapply(grDevices::recordPlot()[[1]], function(e) {
    routine <- e[[2]][[1]]
    if (is.list(routine) && identical(routine$name, "C_mtext")) Filter(is.character, e[[2]][-1])
  }))
  widths <- graphics::strwidth(lines, units = "inches", cex = 0.8)
  whole <- graphics::strwidth(paste(lines, collapse = " "), units = "inches", cex = 0.8)
  grDevices::dev.off()
  expect_true(any(grepl("solver", lines)))
  expect_gt(length(lines), 2)
  expect_gt(whole, 4)
  expect_true(all(widths <= 4))
  # A map a few degrees wide gets rings at round angles inside it.
  narrow <- recorded(function() {
    plot(conoscope(plate, wavelength = 0.55, max_angle = degrees_to_radians(3), unit = "um",
                   n_angle = 4, n_azimuth = 8))
  })
  expect_true(all(c("1\u00b0", "2\u00b0", "3\u00b0") %in% written(narrow)))
})

test_that("the image's bilinear weights reproduce the cells and wrap round the circle", {
  angle <- c(1, 2, 4)
  azimuth <- (seq_len(8) - 0.5) * pi / 4
  edges <- (0:8) * pi / 4
  values <- outer(angle^2, sin(azimuth) + 2)
  interpolate <- function(r, b) {
    w <- calvera:::polar_weights(angle, azimuth, edges, r, b)
    Reduce(`+`, Map(function(weight, index) weight * as.vector(values)[index], w$weight, w$index))
  }
  # At the cell centres the image takes the cells' own values.
  grid <- expand.grid(i = seq_along(angle), j = seq_along(azimuth))
  expect_equal(interpolate(angle[grid$i], azimuth[grid$j]), values[cbind(grid$i, grid$j)],
               tolerance = 1e-14)
  # Halfway between two centres, the mean of the two; across azimuth 0 the
  # last and the first cells are neighbours.
  expect_equal(interpolate(3, azimuth[2]), mean(values[2:3, 2]), tolerance = 1e-14)
  expect_equal(interpolate(2, 0), mean(values[2, c(1, 8)]), tolerance = 1e-14)
  expect_equal(interpolate(2, 2 * pi - 1e-12), mean(values[2, c(1, 8)]), tolerance = 1e-9)
  # Inside the first ring and beyond the last, held at the nearest ring.
  expect_equal(interpolate(0.2, azimuth[3]), values[1, 3], tolerance = 1e-14)
  expect_equal(interpolate(5, azimuth[3]), values[3, 3], tolerance = 1e-14)
})
