test_that("the angle helpers convert both ways, common angles exactly", {
  expect_identical(degrees_to_radians(c(0, 45, 90, 180, -360)), c(0, pi / 4, pi / 2, pi, -2 * pi))
  expect_identical(radians_to_degrees(c(pi / 4, pi / 2, pi, -2 * pi)), c(45, 90, 180, -360))
  x <- c(-30, 12.5, 41.5, 720, 1e-7)
  expect_equal(radians_to_degrees(degrees_to_radians(x)), x, tolerance = 1e-15)
  expect_error(degrees_to_radians("90"), "'x' must be numeric (angles in degrees)", fixed = TRUE)
  expect_error(radians_to_degrees(list(1)), "'x' must be numeric (angles in radians)",
               fixed = TRUE)
})

test_that("deg() and in_degrees() still work and warn once per session", {
  state <- calvera:::deprecation_state
  rm(list = ls(state), envir = state)
  aliases <- list(
    list(old = deg, new = degrees_to_radians, name = "deg", x = c(0, 30, 90)),
    list(old = in_degrees, new = radians_to_degrees, name = "in_degrees", x = c(0, 1, pi))
  )
  for (alias in aliases) {
    expect_warning(value <- alias$old(alias$x),
                   sprintf("%s() is deprecated; use", alias$name), fixed = TRUE,
                   class = "deprecatedWarning")
    expect_identical(value, alias$new(alias$x))
    # Later calls in the same session are quiet: loops over angles stay readable.
    expect_silent(again <- alias$old(alias$x[2]))
    expect_identical(again, alias$new(alias$x[2]))
  }
})

# One sweep given once in degrees and once in radians.
angle_deg <- c(0, 15, 40, 70)
psi_deg <- c(0, 10, -25, 200)

test_that("the solvers give the same results for angles in degrees and in radians", {
  s <- glass_film_air()
  for (solve in list(solve_2x2 = solve_2x2, solve_4x4 = solve_4x4)) {
    in_rad <- solve(s, angle = degrees_to_radians(angle_deg), psi = degrees_to_radians(psi_deg),
                    wavelength = 0.6328)
    in_deg <- solve(s, angle = angle_deg, psi = psi_deg, wavelength = 0.6328,
                    angle_unit = "deg")
    # The angles come back as given; everything else is the same to the bit.
    expect_identical(in_deg$angle, angle_deg)
    expect_identical(in_deg$psi, psi_deg)
    expect_identical(in_deg[-(2:3)], in_rad[-(2:3)])
    expect_identical(attr(in_deg, "angle_unit"), "deg")
    expect_identical(attr(in_rad, "angle_unit"), "rad")
    # The option sets the default unit.
    withr::with_options(list(calvera.angle_unit = "deg"), {
      expect_identical(solve(s, angle = angle_deg, psi = psi_deg, wavelength = 0.6328), in_deg)
    })
  }
})

test_that("ellipsometry converts the angles it carries and the ones it computes", {
  s <- glass_film_air()
  in_rad <- solve_4x4(s, angle = degrees_to_radians(angle_deg), psi = degrees_to_radians(psi_deg),
                      wavelength = 0.6328)
  in_deg <- solve_4x4(s, angle = angle_deg, psi = psi_deg, wavelength = 0.6328,
                      angle_unit = "deg")
  reference <- ellipsometry(in_rad, angle_unit = "rad")
  e <- ellipsometry(in_deg, angle_unit = "deg")
  expect_identical(e$angle, angle_deg)
  expect_identical(e$psi, psi_deg)
  expect_identical(e$Psi_pp, radians_to_degrees(reference$Psi_pp))
  expect_identical(e$Delta_pp, radians_to_degrees(reference$Delta_pp))
  expect_identical(e$rho, reference$rho)
  expect_identical(attr(e, "angle_unit"), "deg")
  # A degree sweep asked for in radians (rows picked out keep their unit).
  back <- ellipsometry(in_deg[2:3, ], angle_unit = "rad")
  expect_identical(back$angle, in_rad$angle[2:3])
  expect_identical(back$Psi_pp, reference$Psi_pp[2:3])
  # Delta of a bare transparent substrate is 180 or 0 degrees, Psi at most 90.
  glass <- ellipsometry(solve_4x4(air_glass(), angle = c(0, 30, 70, 89), wavelength = 0.6,
                                  angle_unit = "deg"), angle_unit = "deg")
  expect_identical(glass$Delta_pp, c(180, 180, 0, 0))
  expect_equal(glass$Psi_pp[1], 45, tolerance = 1e-14)
  # The option sets ellipsometry's unit as every other function's: radians
  # when unset, for the angles it is given and those it returns.
  withr::with_options(list(calvera.angle_unit = NULL), {
    expect_identical(ellipsometry(in_deg)$Psi_pp, reference$Psi_pp)
    expect_identical(ellipsometry(s, angle = degrees_to_radians(angle_deg),
                                  psi = degrees_to_radians(psi_deg), wavelength = 0.6328)$Psi_pp,
                     reference$Psi_pp)
  })
  withr::with_options(list(calvera.angle_unit = "deg"), {
    expect_identical(ellipsometry(in_rad)$Psi_pp, e$Psi_pp)
    expect_identical(ellipsometry(s, angle = angle_deg, psi = psi_deg, wavelength = 0.6328)$Psi_pp,
                     e$Psi_pp)
  })
})

test_that("the conoscope lays out its grid in the unit asked for", {
  cell <- uniaxial_stack(eps_o = c(1, 1.52^2), eps_e = c(1, 1.72^2), theta = c(0, 0.3),
                         phi = c(0, 0.7), thickness = c(0, 20))
  in_deg <- conoscope(cell, 0.55, max_angle = 50, polariser = 30, n_angle = 10, n_azimuth = 24,
                      angle_unit = "deg")
  in_rad <- conoscope(cell, 0.55, max_angle = degrees_to_radians(50),
                      polariser = degrees_to_radians(30), n_angle = 10, n_azimuth = 24)
  expect_identical(in_deg$angle_edges, seq(0, 50, length.out = 11))
  expect_identical(in_deg$azimuth_edges, seq(0, 360, length.out = 25))
  expect_identical(c(in_deg$polariser, in_deg$analyser), c(30, 120))
  expect_identical(in_deg$angle_unit, "deg")
  expect_equal(degrees_to_radians(in_deg$angle), in_rad$angle, tolerance = 1e-15)
  expect_equal(in_deg$transmission, in_rad$transmission, tolerance = 1e-12)
  expect_match(capture.output(print(in_deg))[1],
               paste("10 angles up to 50 degrees x 24 azimuths, crossed polarisers",
                     "(polariser at 30 degrees)"), fixed = TRUE)
})

test_that("plot_power draws its abscissa in the unit asked for", {
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit({
    grDevices::dev.off()
    unlink(path)
  })
  degrees <- seq(0, 85, 5)
  in_rad <- solve_4x4(air_glass(), angle = degrees_to_radians(degrees), wavelength = 0.6)
  in_deg <- solve_4x4(air_glass(), angle = degrees, wavelength = 0.6, angle_unit = "deg")
  # matplot widens the range of the data by 4 % on each side.
  drawn_range <- function() graphics::par("usr")[1:2]
  cases <- list(
    list(x = in_rad, unit = NULL, range = c(0, 85)),
    list(x = in_deg, unit = NULL, range = c(0, 85)),
    list(x = in_deg, unit = "rad", range = degrees_to_radians(c(0, 85))),
    list(x = in_rad, unit = "rad", range = degrees_to_radians(c(0, 85)))
  )
  for (case in cases) {
    if (is.null(case$unit)) plot_power(case$x) else plot_power(case$x, angle_unit = case$unit)
    expect_equal(drawn_range(), grDevices::extendrange(case$range, f = 0.04), tolerance = 1e-12,
                 info = paste(attr(case$x, "angle_unit"), "drawn in", case$unit))
  }
  # The option sets the abscissa's unit as well.
  withr::with_options(list(calvera.angle_unit = "rad"), plot_power(in_deg))
  expect_equal(drawn_range(), grDevices::extendrange(degrees_to_radians(c(0, 85)), f = 0.04),
               tolerance = 1e-12)
})

test_that("every function with angles refuses an unknown unit, naming the argument", {
  s <- air_glass()
  sweep <- solve_4x4(s, angle = 0.2, wavelength = 0.6)
  map <- conoscope(s, 0.6, n_angle = 2, n_azimuth = 8)
  calls <- list(
    uniaxial_stack = function(unit) uniaxial_stack(eps_o = 1, angle_unit = unit),
    as.data.frame = function(unit) as.data.frame(s, angle_unit = unit),
    print = function(unit) print(s, angle_unit = unit),
    solve_2x2 = function(unit) solve_2x2(s, angle = 0, wavelength = 0.6, angle_unit = unit),
    solve_4x4 = function(unit) solve_4x4(s, angle = 0, wavelength = 0.6, angle_unit = unit),
    ellipsometry = function(unit) ellipsometry(sweep, angle_unit = unit),
    plot_power = function(unit) plot_power(sweep, angle_unit = unit),
    conoscope = function(unit) conoscope(s, 0.6, angle_unit = unit)
  )
  message <- paste0("'angle_unit' must be \"rad\" or \"deg\" (its default is the option ",
                    "calvera.angle_unit, \"rad\" when unset)")
  for (name in names(calls)) {
    for (unit in list("degrees", "RAD", NA_character_, c("rad", "deg"), 1, NULL)) {
      expect_error(calls[[name]](unit), message, fixed = TRUE,
                   info = paste(name, deparse(unit)))
    }
  }
  # A bad option is caught the same way.
  withr::with_options(list(calvera.angle_unit = "grad"), {
    expect_error(solve_2x2(s, angle = 0, wavelength = 0.6), message, fixed = TRUE)
  })
})

test_that("messages give angles in the unit they were given in", {
  cell <- air_glass()
  deg_cases <- list(
    list(call = quote(conoscope(cell, 0.55, max_angle = 90, angle_unit = "deg")),
         message = "'max_angle' must be one number between 0 and 90 (degrees)"),
    list(call = quote(conoscope(cell, 0.55, max_angle = 1.6, angle_unit = "rad")),
         message = "'max_angle' must be one number between 0 and pi/2 (radians)"),
    list(call = quote(conoscope(cell, 0.55, polariser = NA, angle_unit = "deg")),
         message = "'polariser' must be one finite azimuth in degrees")
  )
  for (case in deg_cases) {
    expect_error(eval(case$call), case$message, fixed = TRUE, info = case$message)
  }
  # A film at its critical angle for 30 degrees makes that point singular.
  s <- critical_film(degrees_to_radians(30))
  expect_warning(solve_4x4(s, angle = c(20, 30), psi = 15, wavelength = 0.6,
                           angle_unit = "deg"),
                 "singular matrix at angle 30 degrees (psi 15 degrees, point 2)", fixed = TRUE)
})
