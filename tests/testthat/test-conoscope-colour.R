# White-light conoscopes: the colour of each cell from its transmission
# spectrum, computed by the library (CIE 1931 XYZ under an illuminant, sRGB).

# A plate of retardation `retardation_nm` (optic axis in the plane of the
# plate at 45 degrees to the polarisers), index-matched to its surroundings
# for the ordinary wave.
retarder_plate <- function(retardation_nm) {
  uniaxial_stack(eps_o = c(2.25, 2.25, 2.25), eps_e = c(2.25, 1.51^2, 2.25),
                 theta = c(0, pi / 2, 0), phi = c(0, pi / 4, 0),
                 thickness = c(0, retardation_nm / 0.01, 0), unit = "nm")
}

white_map <- function(stack, ...) {
  conoscope(stack, wavelength = seq(380, 780, by = 10), unit = "nm", max_angle = 2,
            n_angle = 2, n_azimuth = 8, angle_unit = "deg", method = "2x2", colour = TRUE, ...)
}

test_that("retarders between crossed polarisers show their interference colours", {
  # Near the centre of the map: a quarter-wave plate for 550 nm gives the
  # first-order grey (half the light, nearly neutral, a little bluish); a
  # full-wave plate extinguishes the green and leaves the purple-red tint of
  # first order.
  quarter <- as.data.frame(white_map(retarder_plate(137.5)))[1, ]
  full <- as.data.frame(white_map(retarder_plate(550)))[1, ]
  expect_equal(quarter$Y, 0.5, tolerance = 0.02)
  expect_lt(max(quarter$red, quarter$green, quarter$blue) -
              min(quarter$red, quarter$green, quarter$blue), 0.25)
  expect_gt(quarter$blue, quarter$red)
  expect_lt(full$Y, 0.1)
  expect_gt(full$red, 0.3)
  expect_gt(full$blue, 0.3)
  expect_lt(full$green, 0.1 * min(full$red, full$blue))
})

test_that("the colour columns sit on every wavelength's rows and follow the map", {
  map <- white_map(retarder_plate(250))
  cells <- as.data.frame(map)
  expect_true(all(c("X", "Y", "Z", "red", "green", "blue") %in% names(cells)))
  n_cells <- length(map$angle) * length(map$azimuth)
  expect_equal(nrow(cells), n_cells * length(map$wavelength))
  # The same colour on the first and the last wavelength's rows of a cell.
  last <- (length(map$wavelength) - 1) * n_cells + 1
  expect_identical(cells$Y[1], cells$Y[last])
  expect_identical(cells$Y[1], map$colour$Y[1, 1])
  # Transmission spectrum from the map itself: Y is its average weighted by
  # the eye's response, so it lies between the spectrum's extremes.
  spectrum <- map$transmission[1, 1, ]
  expect_true(cells$Y[1] > min(spectrum) && cells$Y[1] < max(spectrum))
  # The wavelength unit does not change the colour.
  in_um <- conoscope(retarder_plate(250), wavelength = seq(0.38, 0.78, by = 0.01), unit = "um",
                     max_angle = 2, n_angle = 2, n_azimuth = 8, angle_unit = "deg",
                     method = "2x2", colour = TRUE)
  expect_equal(in_um$colour$Y, map$colour$Y, tolerance = 1e-9)
  expect_equal(in_um$colour$red, map$colour$red, tolerance = 1e-9)
  # A map without colour has no colour columns.
  plain <- conoscope(retarder_plate(250), wavelength = 550, unit = "nm", max_angle = 2,
                     n_angle = 2, n_azimuth = 8, angle_unit = "deg", method = "2x2")
  expect_false("Y" %in% names(as.data.frame(plain)))
})

test_that("the illuminant changes the colour of white", {
  # A cell with nothing but glass passes everything: under D65 its sRGB is
  # white, under A (incandescent, without chromatic adaptation) orange.
  glass <- uniaxial_stack(eps_o = c(2.25, 2.25), thickness = c(0, 0), unit = "nm")
  d65 <- conoscope(glass, wavelength = seq(380, 780, by = 20), unit = "nm",
                   polarisers = "parallel", max_angle = 1, n_angle = 2, n_azimuth = 8,
                   angle_unit = "deg", colour = TRUE)
  a <- conoscope(glass, wavelength = seq(380, 780, by = 20), unit = "nm",
                 polarisers = "parallel", max_angle = 1, n_angle = 2, n_azimuth = 8,
                 angle_unit = "deg", colour = TRUE, illuminant = "A")
  expect_equal(c(d65$colour$red[1], d65$colour$green[1], d65$colour$blue[1]), c(1, 1, 1),
               tolerance = 1e-3)
  expect_equal(d65$colour$X[1], 0.9504, tolerance = 1e-3)
  expect_equal(a$colour$X[1], 1.0985, tolerance = 1e-3)
  expect_gt(a$colour$red[1], a$colour$blue[1] + 0.3)
})

test_that("colour requests that cannot be met are refused naming the argument", {
  plate <- retarder_plate(137.5)
  unitless <- uniaxial_stack(eps_o = c(1, 2.25, 1), thickness = c(0, 100, 0))
  expect_error(conoscope(unitless, wavelength = c(400, 500, 600), colour = TRUE), "'unit'")
  expect_error(white_map(plate, illuminant = "F11"), "'illuminant'")
  expect_error(conoscope(plate, wavelength = c(500, 500, 600), unit = "nm", colour = TRUE,
                         n_angle = 2, n_azimuth = 8),
               "'wavelength'")
  expect_error(conoscope(plate, wavelength = 550, unit = "nm", colour = NA), "'colour'")
})

test_that("plot() draws the colours, or the single wavelengths on request", {
  map <- conoscope(retarder_plate(550), wavelength = seq(400, 700, by = 50), unit = "nm",
                   max_angle = 20, n_angle = 4, n_azimuth = 16, angle_unit = "deg",
                   method = "2x2", colour = TRUE)
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  on.exit({
    grDevices::dev.off()
    unlink(file)
  })
  expect_invisible(plot(map))
  expect_invisible(plot(map, colour = FALSE))
  # The fill colours are the sRGB of the cells.
  fill <- colour_fill(map$colour)
  expect_identical(fill[1], grDevices::rgb(map$colour$red[1], map$colour$green[1],
                                           map$colour$blue[1]))
})
