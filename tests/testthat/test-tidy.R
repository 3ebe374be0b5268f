# Long tables of every result (calvera_long()) and as.data.frame() of the
# results that are not data frames.

# The part of a complex column a long table holds, phases in `unit`.
complex_part <- function(z, part, unit) {
  switch(part, Re = Re(z), Im = Im(z), Mod = Mod(z),
         Arg = if (unit == "deg") Arg(z) * 180 / pi else Arg(z))
}

in_unit <- function(x, from, to) {
  if (from == to) x else if (to == "deg") x * 180 / pi else x * pi / 180
}

# Checks a long table against the wide result it came from: every
# (quantity, part) block holds the point columns and the values of the
# wide column, in the order of the wide rows; angles converted from
# `from` to `to`.
expect_long_matches <- function(long, wide, points, quantities, from, to,
                                angle_points = character(0), angle_quantities = character(0),
                                label = "") {
  expect_identical(levels(long$quantity), quantities, info = label)
  expect_identical(names(long), c(points, "quantity", "part", "value"), info = label)
  expect_true(is.double(long$value), info = label)
  expect_identical(attr(long, "angle_unit"), to, info = label)
  blocks <- 0L
  for (q in quantities) {
    column <- wide[[q]]
    parts <- if (is.complex(column)) c("Re", "Im", "Mod", "Arg") else "value"
    for (p in parts) {
      rows <- long$quantity == q & long$part == p
      expect_identical(sum(rows), nrow(wide), info = paste(label, q, p))
      expected <- if (is.complex(column)) complex_part(column, p, to) else
        if (q %in% angle_quantities) in_unit(column, from, to) else column
      expect_equal(long$value[rows], as.double(expected), tolerance = 1e-14,
                   info = paste(label, q, p))
      for (a in points) {
        given <- wide[[a]]
        if (a %in% angle_points) given <- in_unit(given, from, to)
        expect_equal(long[[a]][rows], given, tolerance = 1e-14, info = paste(label, q, p, a))
      }
      blocks <- blocks + 1L
    }
  }
  expect_identical(nrow(long), blocks * nrow(wide), info = label)
}

test_that("data-frame results give long tables of their values, angles in either unit", {
  film <- glass_film_air()
  angles <- degrees_to_radians(c(0, 25, 50, 70))
  sweep <- solve_4x4(film, angle = angles, psi = c(0, 0.4), wavelength = 0.6328)
  # Two metal films: Ez differs from Ex, the field is complex in depth.
  metal <- uniaxial_stack(eps_o = c(2.25, -11.6 + 1.2i, 2.1, 1),
                          eps_e = c(2.25, -11.6 + 1.2i, 2.6 + 0.02i, 1),
                          theta = c(0, 0, 0.7, 0), phi = c(0, 0, 0.3, 0),
                          thickness = c(0, 0.04, 0.1, 0))
  profile <- field_profile(metal, angle = 0.7, wavelength = 0.6328, z = c(-0.2, 0.02, 0.1, 0.3))
  sweep_columns <- c("rpp", "rsp", "rps", "rss", "tpp", "tsp", "tps", "tss",
                     "Rpp", "Rsp", "Rps", "Rss", "Tpp", "Tsp", "Tps", "Tss")
  ge_angles <- c("Psi_pp", "Delta_pp", "Psi_ps", "Delta_ps", "Psi_sp", "Delta_sp")
  mueller_entries <- as.vector(t(outer(1:4, 1:4, function(i, j) paste0("m", i, j))))[-1]
  cases <- list(
    list(label = "solve_4x4", x = sweep, points = c("wavelength", "angle", "psi"),
         quantities = sweep_columns,
         angle_points = c("angle", "psi")),
    list(label = "solve_2x2, raw", x = solve_2x2(film, angles, wavelength = 0.6328, raw = TRUE),
         points = c("wavelength", "angle", "psi"),
         quantities = c("jpp", "jsp", "jps", "jss", "jpp2", "jsp2", "jps2", "jss2"),
         angle_points = c("angle", "psi")),
    list(label = "ellipsometry", x = ellipsometry(sweep), points = c("wavelength", "angle", "psi"),
         quantities = c("Psi_pp", "Delta_pp", "rho", "Aps", "Asp"),
         angle_points = c("angle", "psi"), angle_quantities = c("Psi_pp", "Delta_pp")),
    list(label = "field_profile", x = profile, points = c("z", "layer"),
         quantities = c("Ex", "Ey", "Ez", "E2")),
    list(label = "stokes", x = stokes(sweep, list(azimuth = 0.3, ellipticity = 0.2)),
         points = c("direction", "wavelength", "angle", "psi"),
         quantities = c("S0", "S1", "S2", "S3", "dop", "azimuth", "ellipticity"),
         angle_points = c("angle", "psi"), angle_quantities = c("azimuth", "ellipticity")),
    list(label = "generalised_ellipsometry", x = generalised_ellipsometry(sweep),
         points = c("wavelength", "angle", "psi"), quantities = c(ge_angles, mueller_entries),
         angle_points = c("angle", "psi"), angle_quantities = ge_angles),
    list(label = "plain data frame", x = data.frame(wavelength = c(0.5, 0.6), angle = c(0.1, 0.2),
                                                   ratio = c(1 + 2i, -3i), count = c(4L, 5L)),
         points = c("wavelength", "angle"), quantities = c("ratio", "count"),
         angle_points = "angle"))
  for (case in cases) {
    from <- calvera:::result_angle_unit(case$x)
    for (to in c("rad", "deg")) {
      expect_long_matches(calvera_long(case$x, angle_unit = to), case$x, case$points,
                          case$quantities, from, to, case$angle_points,
                          if (is.null(case$angle_quantities)) character(0) else
                            case$angle_quantities,
                          label = paste(case$label, "in", to))
    }
  }
  # By default the long table keeps the unit the result records.
  expect_identical(attr(calvera_long(ellipsometry(sweep, angle_unit = "deg")), "angle_unit"),
                   "deg")
  expect_identical(attr(calvera_long(sweep), "angle_unit"), "rad")
})

test_that("the quantities and parts asked for come in the order asked for", {
  sweep <- solve_4x4(air_glass(), angle = c(0.1, 1.2), wavelength = 0.6)
  long <- calvera_long(sweep, quantities = c("Tss", "rpp"), parts = c("Arg", "Mod"))
  expect_identical(as.character(long$quantity), rep(c("Tss", "rpp", "rpp"), each = 2))
  expect_identical(as.character(long$part), rep(c("value", "Arg", "Mod"), each = 2))
  # Beyond the Brewster angle rpp changes sign: its phase is a half turn.
  expect_equal(long$value[3:6], c(0, pi, Mod(sweep$rpp)), tolerance = 1e-15)
  # A point the solver could not compute stays NA in every part.
  singular <- suppressWarnings(solve_4x4(critical_film(0.6), angle = c(0.3, 0.6),
                                         wavelength = 0.6))
  long <- calvera_long(singular, quantities = c("rss", "Rss"))
  expect_identical(is.na(long$value), rep(c(FALSE, TRUE), 5))
  # A column the user adds to a result is kept as a point column.
  sweep$wavelength <- c(0.6, 0.7)
  long <- calvera_long(sweep[c("wavelength", "angle", "Rpp")], angle_unit = "deg")
  expect_identical(names(long), c("wavelength", "angle", "quantity", "part", "value"))
  expect_identical(long$wavelength, c(0.6, 0.7))
})

test_that("absorbed fractions give one row per film and R and T once per point", {
  two_films <- uniaxial_stack(eps_o = c(2.25, -11.6 + 1.2i, 2.3 + 0.1i, 1),
                              thickness = c(0, 0.03, 0.2, 0))
  a <- absorption(two_films, angle = c(10, 40, 70), psi = 5, wavelength = 0.6328,
                  angle_unit = "deg")
  long <- calvera_long(a, angle_unit = "rad")
  expect_identical(names(long), c("angle", "psi", "layer", "quantity", "part", "value"))
  expect_identical(as.character(long$quantity), rep(c("absorbed", "R", "T"), c(6, 3, 3)))
  absorbed <- long[long$quantity == "absorbed", ]
  expect_identical(absorbed$layer, a$layer)
  expect_identical(absorbed$value, a$absorbed)
  expect_equal(absorbed$angle, a$angle * pi / 180)
  for (q in c("R", "T")) {
    rows <- long[long$quantity == q, ]
    expect_identical(rows$layer, rep(NA_integer_, 3))
    expect_identical(rows$value, a[[q]][a$layer == 2])
    expect_equal(rows$angle, c(10, 40, 70) * pi / 180)
    expect_equal(rows$psi, rep(5 * pi / 180, 3))
  }
  # The long table still balances: per point, R, T and what the films
  # absorb add up to the incident power.
  total <- tapply(long$value, long$angle, sum)
  expect_equal(as.vector(total), rep(1, 3), tolerance = 1e-12)
  expect_identical(as.character(calvera_long(a, quantities = "T")$quantity), rep("T", 3))
})

test_that("a conoscopic map gives one row per cell with its bounds", {
  tilted <- uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1),
                           theta = c(0, 0.4, 0), phi = c(0, 1, 0), thickness = c(0, 10, 0))
  map <- conoscope(tilted, wavelength = 0.55, n_angle = 4, n_azimuth = 8, method = "2x2",
                   angle_unit = "deg")
  cells <- as.data.frame(map)
  long <- calvera_long(map, angle_unit = "rad")
  bounds <- c("angle", "azimuth", "angle_min", "angle_max", "azimuth_min", "azimuth_max")
  expect_identical(names(long), c("wavelength", bounds, "quantity", "part", "value"))
  expect_identical(long$value, cells$transmission)
  for (b in bounds) expect_equal(long[[b]], cells[[b]] * pi / 180, info = b)
  expect_identical(attr(long, "angle_unit"), "rad")
})

test_that("Mueller matrices give wide and long tables with entry m_ij in row i, column j", {
  # An anisotropic film: its matrices are not symmetric, so a transposed
  # entry would show.
  sweep <- solve_4x4(glass_film_air(), angle = c(0.2, 0.7, 1.1), wavelength = 0.6328)
  m <- mueller(sweep, normalise = TRUE)
  expect_s3_class(m, "calvera_mueller")
  expect_gt(max(abs(m$reflection[1, 2, ] - m$reflection[2, 1, ])), 1e-3)
  wide <- as.data.frame(m)
  expect_identical(class(wide), "data.frame")
  expect_identical(names(wide)[1:4], c("direction", "wavelength", "angle", "psi"))
  expect_identical(wide$direction, rep(c("reflection", "transmission"), each = 3))
  long <- calvera_long(m, angle_unit = "deg")
  expect_identical(names(long), c("direction", "wavelength", "angle", "psi", "row", "column",
                                  "quantity", "part", "value"))
  for (d in c("reflection", "transmission")) {
    for (i in 1:4) {
      for (j in 1:4) {
        name <- paste0("m", i, j)
        expect_identical(wide[[name]][wide$direction == d], m[[d]][i, j, ], info = name)
        rows <- long$direction == d & long$quantity == name
        expect_identical(long$row[rows], rep(i, 3))
        expect_identical(long$column[rows], rep(j, 3))
        expect_identical(long$value[rows], m[[d]][i, j, ])
        expect_equal(long$angle[rows], c(0.2, 0.7, 1.1) * 180 / pi)
      }
    }
  }
  # Matrices of Jones columns made by hand have no point columns.
  qwp <- mueller(data.frame(tpp = 0.5 + 0.5i, tsp = 0.5 - 0.5i, tps = 0.5 - 0.5i,
                            tss = 0.5 + 0.5i))
  expect_identical(names(as.data.frame(qwp)), c("direction", colnames(wide)[-(1:4)]))
  expect_identical(nrow(calvera_long(qwp)), 16L)
  expect_output(print(qwp), "transmission")
})

test_that("measurements and fits give long tables of data, model and residuals", {
  measured <- read_measurements(test_path("fixtures", "measurements", "good_ellipsometry.csv"))
  long <- calvera_long(measured)
  expect_identical(names(long), c("wavelength", "angle", "quantity", "value", "sigma"))
  expect_identical(long$value, c(measured$Psi, measured$Delta))
  expect_identical(long$sigma, c(measured$sigma_Psi, measured$sigma_Delta))
  in_rad <- calvera_long(measured, angle_unit = "rad")
  expect_equal(in_rad$value, long$value * pi / 180)
  expect_equal(in_rad$sigma, long$sigma * pi / 180)
  expect_equal(in_rad$angle, long$angle * pi / 180)
  expect_identical(in_rad$wavelength, long$wavelength)

  # A film on a silicon-like substrate; some measured Delta are given a
  # full turn away from the model's interval.
  model <- function(p, wavelength) {
    uniaxial_stack(eps_o = c(1, 1.46^2, (3.88 + 0.02i)^2), thickness = c(0, p$d, 0))
  }
  angles <- c(60, 65, 70, 75)
  truth <- ellipsometry(solve_4x4(model(list(d = 160), 633), angle = angles, wavelength = 633,
                                  angle_unit = "deg"), angle_unit = "deg")
  data <- data.frame(wavelength = 633, angle = angles,
                     Psi = truth$Psi_pp + c(0.02, -0.01, 0.01, -0.02),
                     Delta = truth$Delta_pp + c(-0.04, 0.03, 0.05, -0.02) + c(0, 360, 0, -360))
  sigma <- c(Psi = 0.02, Delta = 0.05)
  fits <- list(weighted = fit_stack(model, data, start = c(d = 150), unit = "nm",
                                    angle_unit = "deg", uncertainty = sigma),
               unweighted = fit_stack(model, data, start = c(d = 150), unit = "nm",
                                      angle_unit = "deg"))
  wrap <- function(d) d - 360 * ceiling((d - 180) / 360)
  for (kind in names(fits)) {
    fit <- fits[[kind]]
    long <- calvera_long(fit)
    expect_identical(names(long), c("wavelength", "angle", "quantity", "measured", "fitted",
                                    "sigma", "residual"), info = kind)
    expect_identical(long$measured, c(data$Psi, data$Delta), info = kind)
    predicted <- predict(fit)
    expect_equal(long$fitted, c(predicted$Psi, predicted$Delta), tolerance = 1e-12, info = kind)
    scale <- if (kind == "weighted") rep(sigma, each = 4) else 1
    expect_equal(long$sigma, if (kind == "weighted") unname(scale) else rep(NA_real_, 8),
                 info = kind)
    difference <- long$fitted - long$measured
    difference[5:8] <- wrap(difference[5:8])
    expect_equal(long$residual, unname(difference / scale), tolerance = 1e-9, info = kind)
    expect_lt(max(abs(difference)), 0.1)
    # In radians the residuals of the unweighted fit, differences of
    # angles, are converted with the data; weighted ones have no unit.
    in_rad <- calvera_long(fit, angle_unit = "rad")
    expect_equal(in_rad$residual,
                 if (kind == "weighted") long$residual else long$residual * pi / 180,
                 info = kind)
    expect_equal(in_rad$fitted, long$fitted * pi / 180, info = kind)
    wide <- as.data.frame(fit)
    expect_identical(class(wide), "data.frame")
    expect_identical(wide$fitted_Delta, long$fitted[5:8])
    expect_identical(wide$residual_Psi, long$residual[1:4])
    expect_identical(wide$Delta, data$Delta)
  }
})

test_that("every result becomes a plain data frame, solver results keep data-frame behaviour", {
  sweep <- solve_4x4(glass_film_air(), angle = c(0.1, 0.5), wavelength = 0.6328)
  expect_s3_class(sweep, c("calvera_sweep", "data.frame"), exact = TRUE)
  expect_identical(sweep[2, "Rpp"], sweep$Rpp[2])
  expect_identical(names(sweep[c("angle", "Rss")]), c("angle", "Rss"))
  cell <- uniaxial_stack(eps_o = c(1, 2.3, 1), eps_e = c(1, 2.9, 1), thickness = c(0, 5, 0))
  film <- function(p, wavelength) {
    uniaxial_stack(eps_o = c(1, p$n^2, 2.25), thickness = c(0, 0.3, 0))
  }
  truth <- solve_4x4(film(list(n = 1.8), 0.6), angle = c(0, 0.5, 1), wavelength = 0.6)
  fit <- fit_stack(film, data.frame(wavelength = 0.6, angle = c(0, 0.5, 1), Rpp = truth$Rpp,
                                    Rss = truth$Rss + c(1e-3, -1e-3, 0)),
                   start = c(n = 1.7), unit = "um", angle_unit = "rad")
  results <- list(
    solve_4x4 = list(sweep, 2), solve_2x2 = list(solve_2x2(cell, c(0, 0.2, 0.4), 0, 0.55), 3),
    ellipsometry = list(ellipsometry(sweep), 2),
    conoscope = list(conoscope(cell, 0.55, n_angle = 2, n_azimuth = 8, method = "2x2"), 16),
    field_profile = list(field_profile(glass_film_air(), 0.2, 0, 0.6328, z = c(0, 0.1)), 2),
    absorption = list(absorption(glass_film_air(), c(0.1, 0.2, 0.3), 0, 0.6328), 3),
    stokes = list(stokes(sweep, "s"), 4), mueller = list(mueller(sweep), 4),
    generalised_ellipsometry = list(generalised_ellipsometry(sweep), 2),
    measurements = list(read_measurements(test_path("fixtures", "measurements",
                                                    "good_power.csv"), angle_unit = "deg"), 3),
    fit = list(fit, 3))
  for (name in names(results)) {
    frame <- as.data.frame(results[[name]][[1]])
    expect_identical(class(frame), "data.frame", info = name)
    expect_identical(nrow(frame), as.integer(results[[name]][[2]]), info = name)
    long <- calvera_long(results[[name]][[1]])
    numeric_columns <- setdiff(names(long), c("direction", "quantity", "part"))
    expect_true(all(vapply(long[numeric_columns], is.numeric, logical(1))), info = name)
  }
})

test_that("calvera_long refuses what it cannot turn into a long table", {
  sweep <- solve_4x4(air_glass(), angle = 0.2, wavelength = 0.6)
  expect_error(calvera_long(1:3), "not an object of class 'integer'", fixed = TRUE)
  expect_error(calvera_long(sweep, quantities = "Rxx"),
               "'quantities' must name quantities of 'x' once each: rpp, rsp", fixed = TRUE)
  expect_error(calvera_long(sweep, quantities = c("Rpp", "Rpp")), "once each", fixed = TRUE)
  expect_error(calvera_long(sweep, parts = "Phase"),
               "'parts' must be one or more of \"Re\", \"Im\", \"Mod\", \"Arg\"", fixed = TRUE)
  expect_error(calvera_long(sweep, angle_unit = "grad"), "'angle_unit' must be \"rad\" or",
               fixed = TRUE)
  expect_error(calvera_long(data.frame(a = 1), points = "b"), "'points' must name columns",
               fixed = TRUE)
})
