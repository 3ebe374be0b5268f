# A homeotropic nematic cell (optic axis along the normal) in air.
homeotropic_cell <- function(d = 25) {
  uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1), thickness = c(0, d, 0))
}

# The solver's transmission at the cells of a map: the sweep points
# angle, psi = pi/2 - azimuth, angle varying fastest.
at_cells <- function(solver, stack, map, wavelength) {
  solver(stack, angle = rep(map$angle, times = length(map$azimuth)),
         psi = pi / 2 - rep(map$azimuth, each = length(map$angle)), wavelength = wavelength)
}

test_that("the conoscopic map of a homeotropic plate matches its retardation", {
  wavelength <- 0.55
  max_angle <- degrees_to_radians(50)
  for (method in c("4x4", "2x2")) {
    map <- conoscope(homeotropic_cell(), wavelength = wavelength, max_angle = max_angle,
                     n_angle = 12, n_azimuth = 24, method = method)
    expect_s3_class(map, "calvera_conoscope")
    expect_identical(map$method, method)
    expect_equal(dim(map$transmission), c(12, 24))
    # With the axis along the normal p and s are the plate's own waves: the
    # plate is diagonal in the p/s basis, and between crossed polarisers at
    # 0 and 90 degrees it passes sin^2(2 beta) |tss - tpp|^2 / 4 (air on
    # both sides: the flux per squared amplitude is the same out as in).
    t <- at_cells(if (method == "4x4") solve_4x4 else solve_2x2, homeotropic_cell(), map,
                  wavelength)
    expect_lt(max(Mod(t$tsp), Mod(t$tps)), 1e-12)
    beta <- rep(map$azimuth, each = 12)
    expected <- matrix(sin(2 * beta)^2 * Mod(t$tss - t$tpp)^2 / 4, 12, 24)
    expect_equal(map$transmission, expected, tolerance = 1e-12)
    # Parallel polarisers pass what crossed ones block.
    parallel <- conoscope(homeotropic_cell(), wavelength = wavelength, max_angle = max_angle,
                          polarisers = "parallel", n_angle = 12, n_azimuth = 24, method = method)
    incident <- matrix(cos(beta)^2 * t$Tpp + sin(beta)^2 * t$Tss, 12, 24)
    expect_equal(parallel$transmission + map$transmission, incident, tolerance = 1e-12)
    expect_lte(max(parallel$transmission, map$transmission), 1)
  }
  # Forward waves alone: the phase between the two waves is the plate's
  # retardation, q_e and q_o the normal components for the axis along z.
  map <- conoscope(homeotropic_cell(), wavelength = wavelength, max_angle = max_angle,
                   n_angle = 12, n_azimuth = 24, method = "2x2")
  t <- at_cells(solve_2x2, homeotropic_cell(), map, wavelength)
  xi <- sin(rep(map$angle, 24))
  q_o <- sqrt(1.52^2 - xi^2)
  q_e <- 1.52 / 1.72 * sqrt(1.72^2 - xi^2)
  retardation <- 2 * pi / wavelength * 25 * (q_e - q_o)
  expect_equal(Mod(t$tpp / t$tss - exp(1i * retardation) * Mod(t$tpp / t$tss)), rep(0, 288),
               tolerance = 1e-9)
})

test_that("the map counts power, not squared amplitudes, between different media", {
  # A homeotropic plate from glass into air: p and s are its own waves, so
  # parallel and crossed polarisers together pass each wave's power
  # fraction, T = (flux per squared amplitude) |t|^2, which differs from
  # |t|^2 here (by n cos of the angles of the two media).
  plate <- uniaxial_stack(eps_o = c(1.5^2, 1.52^2, 1), eps_e = c(1.5^2, 1.72^2, 1),
                          thickness = c(0, 20, 0))
  max_angle <- degrees_to_radians(35)  # below glass's critical angle onto air
  for (method in c("4x4", "2x2")) {
    crossed <- conoscope(plate, wavelength = 0.55, max_angle = max_angle, n_angle = 6,
                         n_azimuth = 16, method = method)
    parallel <- conoscope(plate, wavelength = 0.55, max_angle = max_angle, n_angle = 6,
                          n_azimuth = 16, method = method, polarisers = "parallel")
    t <- at_cells(if (method == "4x4") solve_4x4 else solve_2x2, plate, crossed, 0.55)
    beta <- rep(crossed$azimuth, each = 6)
    expect_equal(crossed$transmission + parallel$transmission,
                 matrix(cos(beta)^2 * t$Tpp + sin(beta)^2 * t$Tss, 6, 16), tolerance = 1e-12,
                 info = method)
    expect_gt(max(abs(t$Tpp - Mod(t$tpp)^2)), 0.05)
  }
})

test_that("turning the polarisers turns the isogyre cross with them", {
  turned <- conoscope(homeotropic_cell(), wavelength = 0.55, polariser = degrees_to_radians(30),
                      n_angle = 10, n_azimuth = 36, method = "2x2")
  # The azimuth cell centres lie 5 degrees off the grid lines; the dark arms
  # now sit at 30 and 120 degrees (between cells 6/7 and 24/25).
  t <- at_cells(solve_2x2, homeotropic_cell(), turned, 0.55)
  beta <- rep(turned$azimuth, each = 10)
  expected <- matrix(sin(2 * (beta - degrees_to_radians(30)))^2 * Mod(t$tss - t$tpp)^2 / 4,
                     10, 36)
  expect_equal(turned$transmission, expected, tolerance = 1e-12)
  # The cells next to the dark arm at 30 degrees (centres 25 and 35) are
  # the darkest of their ring.
  expect_true(all(apply(turned$transmission[-1, ], 1, which.min) %in% c(3, 4, 12, 13, 21, 22,
                                                                         30, 31)))
})

test_that("the map is drawn in the frame of the layers' azimuths", {
  # An in-plane retarder (axis at 20 degrees, retardation 2 pi / 3) near
  # normal incidence, immersed in glass of its ordinary index: between
  # polarisers at 10 and 100 degrees it passes sin^2(2 (20 - 10) degrees)
  # sin^2(pi / 3) whatever the azimuth, less the small reflection of the
  # extraordinary wave at its faces.
  eps_o <- 1.5^2
  eps_e <- 1.6^2
  d <- 0.55 / 3 / (1.6 - 1.5)
  plate <- uniaxial_stack(eps_o = eps_o, eps_e = c(eps_o, eps_e, eps_o),
                          theta = c(0, pi / 2, 0), phi = c(0, degrees_to_radians(20), 0),
                          thickness = c(0, d, 0))
  for (method in c("4x4", "2x2")) {
    map <- conoscope(plate, wavelength = 0.55, max_angle = degrees_to_radians(0.01),
                     polariser = degrees_to_radians(10), n_angle = 2, n_azimuth = 12,
                     method = method)
    expect_equal(map$transmission,
                 matrix(sin(degrees_to_radians(20))^2 * sin(pi / 3)^2, 2, 12),
                 tolerance = 5e-3, info = method)
  }

  # A plate whose axis leans 20 degrees from the normal towards azimuth
  # 22.5 degrees, in glass of its ordinary index: light along the axis
  # (angle of incidence 20 degrees, plane of incidence at 22.5 degrees)
  # meets no birefringence and no index step, so parallel polarisers pass
  # all of it.
  tilted <- uniaxial_stack(eps_o = 1.52^2, eps_e = c(1.52^2, 1.72^2, 1.52^2),
                           theta = c(0, degrees_to_radians(20), 0),
                           phi = c(0, degrees_to_radians(22.5), 0), thickness = c(0, 25, 0))
  melatope <- degrees_to_radians(20)
  map <- conoscope(tilted, wavelength = 0.55, max_angle = 4 / 3 * melatope,
                   polarisers = "parallel", n_angle = 2, n_azimuth = 8, method = "2x2")
  expect_equal(map$angle[2], melatope)
  expect_equal(map$azimuth[1], degrees_to_radians(22.5))
  expect_equal(map$transmission[2, 1], 1, tolerance = 1e-12)
  # The opposite direction crosses the axis at 40 degrees and is retarded.
  expect_lt(map$transmission[2, 5], 0.99)
})

test_that("a thick plate's map from the four-by-four solver shows its faces' fringes", {
  # The two solvers agree up to the interference of the reflections between
  # the plate's faces, which only the four-by-four solver has: a few per
  # cent in air for an index of about 1.5.
  plate <- uniaxial_stack(eps_o = c(1, 2.31, 1), eps_e = c(1, 2.89, 1), theta = c(0, 0.4, 0),
                          phi = c(0, 0.3, 0), thickness = c(0, 25, 0))
  exact <- conoscope(plate, wavelength = 0.55, n_angle = 20, n_azimuth = 24,
                     polarisers = "parallel")
  forward <- conoscope(plate, wavelength = 0.55, n_angle = 20, n_azimuth = 24,
                       polarisers = "parallel", method = "2x2")
  difference <- exact$transmission - forward$transmission
  expect_lt(max(abs(difference)), 0.2)
  expect_gt(max(abs(difference)), 1e-3)
  expect_lte(max(exact$transmission, forward$transmission), 1)
})

test_that("conoscope checks its settings", {
  cell <- homeotropic_cell()
  expect_error(conoscope(cell, 0.55, method = "exact"),
               "'method' must be one of \"4x4\", \"2x2\"", fixed = TRUE)
  expect_error(conoscope(cell, 0.55, max_angle = pi / 2),
               "'max_angle' must be one number between 0 and pi/2 (radians)", fixed = TRUE)
  expect_error(conoscope(cell, 0.55, n_angle = 1.5),
               "'n_angle' must be a whole number from 2 to 2000", fixed = TRUE)
  expect_error(conoscope(cell, 0.55, n_azimuth = 4),
               "'n_azimuth' must be a whole number from 8 to 2000", fixed = TRUE)
  expect_error(conoscope(cell, 0.55, polariser = NA),
               "'polariser' must be one finite azimuth in radians", fixed = TRUE)
  expect_error(conoscope(cell, 0.55, polarisers = "circular"),
               "'polarisers' must be one of \"crossed\", \"parallel\"", fixed = TRUE)
  expect_identical(conoscope(cell, 0.55, polarisers = "par", n_angle = 2, n_azimuth = 8)$polarisers,
                   "parallel")
  expect_error(conoscope(cell, -1), "'wavelength' must be positive: element 1 is -1",
               fixed = TRUE)
})

test_that("the plot helpers draw without warnings and reject unknown columns", {
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit({
    grDevices::dev.off()
    unlink(path)
  })
  sweep <- solve_4x4(air_glass(), angle = degrees_to_radians(seq(0, 85, 5)), wavelength = 0.6)
  expect_silent(plot_power(sweep))
  expect_silent(plot_power(sweep, which = c("Rpp", "Rss")))
  scan <- solve_2x2(homeotropic_cell(), angle = degrees_to_radians(30),
                    psi = degrees_to_radians(seq(0, 90, 10)), wavelength = 0.55)
  expect_silent(plot_power(scan, against = "psi"))
  map <- conoscope(homeotropic_cell(), 0.55, n_angle = 6, n_azimuth = 16)
  expect_silent(plot(map))
  # Values above 1 are drawn on a scale that reaches them, not clamped, and
  # the printed range shows them.
  map$transmission[1, 1] <- 1.5
  expect_silent(plot(map))
  expect_match(capture.output(print(map))[2], "transmission from .* to 1.5", fixed = FALSE)
  expect_error(plot_power(sweep, which = "Rxx"), "'which' must name numeric columns of 'x'",
               fixed = TRUE)
  expect_error(plot_power(sweep, which = "rpp"), "'which' must name numeric columns of 'x'",
               fixed = TRUE)
  expect_error(plot_power(1:3), "'x' must be a data frame", fixed = TRUE)
  expect_error(plot_power(sweep, against = "azimuth"),
               "'against' must be one of \"angle\", \"psi\"", fixed = TRUE)
})

test_that("as.data.frame gives one row per conoscope cell", {
  tilted <- uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1),
                           theta = c(0, 0.4, 0), phi = c(0, 1, 0), thickness = c(0, 10, 0))
  for (unit in c("rad", "deg")) {
    map <- conoscope(tilted, wavelength = 0.55, polarisers = "parallel", polariser = 0.25,
                     n_angle = 3, n_azimuth = 8, angle_unit = unit)
    cells <- as.data.frame(map)
    expect_identical(names(cells), c("angle", "azimuth", "transmission", "angle_min",
                                     "angle_max", "azimuth_min", "azimuth_max", "wavelength",
                                     "polarisers", "polariser", "analyser", "method"))
    expect_identical(nrow(cells), 24L)
    expect_identical(attr(cells, "angle_unit"), unit)
    # Each row carries its own cell's transmission and bounds.
    i <- match(cells$angle, map$angle)
    j <- match(cells$azimuth, map$azimuth)
    expect_false(anyNA(i) || anyNA(j))
    expect_identical(sort(i + 3L * (j - 1L)), 1:24)
    expect_identical(cells$transmission, map$transmission[cbind(i, j)])
    expect_identical(cells$angle_min, map$angle_edges[i])
    expect_identical(cells$angle_max, map$angle_edges[i + 1])
    expect_identical(cells$azimuth_min, map$azimuth_edges[j])
    expect_identical(cells$azimuth_max, map$azimuth_edges[j + 1])
    expect_true(all(cells$angle > cells$angle_min & cells$angle < cells$angle_max))
    expect_identical(unique(cells[c("wavelength", "polarisers", "polariser", "analyser",
                                    "method")]),
                     data.frame(wavelength = 0.55, polarisers = "parallel", polariser = 0.25,
                                analyser = 0.25, method = "4x4"))
  }
  # The transmission varies over the cells of a tilted plate, so a wrong
  # pairing of rows with cells would show.
  expect_gt(stats::sd(cells$transmission), 0.01)
})
