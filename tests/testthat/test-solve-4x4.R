test_that("solve_4x4 returns exactly what a direct call of the library returns", {
  s <- glass_film_air()
  layers <- as.data.frame(s)
  angle <- degrees_to_radians(c(0, 20, 35, 60))
  psi <- degrees_to_radians(c(0, 15, 90, -40))
  n <- length(angle)
  # Arguments by position, in the library's own order.
  direct <- .C(calvera:::C_ainter_,
               3L, as.integer(n), layers$eps_o, layers$eps_e,
               layers$phi, layers$theta, layers$thickness, 0.6328,
               double(8 * n), complex(8 * n), angle, psi)
  result <- solve_4x4(s, angle = angle, psi = psi, wavelength = 0.6328)
  amplitudes <- c("rpp", "rsp", "rps", "rss", "tpp", "tsp", "tps", "tss")
  powers <- c("Rpp", "Rsp", "Rps", "Rss", "Tpp", "Tsp", "Tps", "Tss")
  expect_named(result, c("angle", "psi", amplitudes, powers))
  expect_identical(result$angle, angle)
  expect_identical(result$psi, psi)
  # Each point's eight values are contiguous in the library's arrays.
  expect_identical(as.matrix(result[powers]),
                   matrix(direct[[9]], ncol = 8, byrow = TRUE, dimnames = list(NULL, powers)))
  expect_identical(as.matrix(result[amplitudes]),
                   matrix(direct[[10]], ncol = 8, byrow = TRUE, dimnames = list(NULL, amplitudes)))
  # The film is tilted out of the plane of incidence, so it converts p to s.
  expect_true(all(result$Rsp[-1] > 1e-8))
})

test_that("a bare interface gives the Fresnel coefficients", {
  r <- solve_4x4(air_glass(), angle = c(0.4, 0), wavelength = 0.6328)
  powers_at_0_4 <- unlist(r[1, c("Rpp", "Rss", "Tpp", "Tss")])
  # The published figures are rounded to seven decimals.
  expect_lt(max(abs(powers_at_0_4 - c(0.0313902, 0.0495562, 0.9686182, 0.9504522))), 5e-8)
  # Isotropic media convert no polarisation: exactly zero cross terms.
  cross <- c("rsp", "rps", "tsp", "tps", "Rsp", "Rps", "Tsp", "Tps")
  for (column in cross) expect_true(all(r[[column]] == 0), info = column)
  # Normal incidence: (1 - n) / (1 + n) for both polarisations.
  expect_equal(r$rpp[2], -0.2 + 0i, tolerance = 1e-14)
  expect_equal(r$rss[2], -0.2 + 0i, tolerance = 1e-14)
})

test_that("reflection amplitudes of an absorbing substrate follow the interface formulas", {
  eps2 <- (1.8 + 0.6i)^2
  alpha <- degrees_to_radians(c(5, 30, 55, 75))
  r <- solve_4x4(uniaxial_stack(eps_o = c(1, eps2)), angle = alpha, wavelength = 0.5)
  expected <- interface_amplitudes(1, eps2, alpha)
  expect_equal(r$rpp, expected$rpp, tolerance = 1e-12)
  expect_equal(r$rss, expected$rss, tolerance = 1e-12)
  expect_equal(r$Rss, Mod(expected$rss)^2, tolerance = 1e-12)
})

test_that("beyond the critical angle nothing is transmitted", {
  r <- solve_4x4(uniaxial_stack(eps_o = c(2.25, 1)), angle = degrees_to_radians(c(30, 50, 70)),
                 wavelength = 0.6)
  transmitted <- c("tpp", "tsp", "tps", "tss", "Tpp", "Tsp", "Tps", "Tss")
  expect_true(all(unlist(r[2:3, transmitted]) == 0))
  expect_true(all(r$Tss[1] > 0.5))
  expect_equal(r$Rpp[2:3], c(1, 1), tolerance = 1e-12)
  expect_equal(r$Rss[2:3], c(1, 1), tolerance = 1e-12)
})

test_that("a singular sweep point comes back as an NA row with a warning", {
  # Isotropic incidence medium eps 4 at grazing incidence: all its normal
  # wave-vector components vanish and the first interface matrix is singular.
  s <- uniaxial_stack(eps_o = c(4, 2.25, 1), thickness = c(0, 0.3, 0))
  angle <- c(0.3, pi / 2, 0.5)
  printed <- capture.output(
    expect_warning(r <- solve_4x4(s, angle = angle, wavelength = 0.6),
                   "singular matrix at angle 1.570796327 (psi 0, point 2); that row is NA",
                   fixed = TRUE))
  # The library's own diagnostics reach the R console.
  expect_true(any(grepl("^ Singular matrix\\.", printed)))
  expect_true(any(grepl("^ Angle =  +1\\.5707963267948966", printed)))
  values <- as.matrix(r[, -(1:2)])
  expect_true(all(is.na(values[2, ])))
  expect_false(any(is.na(values[-2, ])))
  # The other points are computed as if on their own.
  expect_identical(as.list(r[-2, ]),
                   as.list(solve_4x4(s, angle = angle[-2], wavelength = 0.6)))
})

test_that("solve_4x4 refuses more than 4096 media before calling the library", {
  big <- uniaxial_stack(eps_o = rep(c(2.25, 2.0), length.out = 4097), thickness = 0.01)
  out <- capture.output(
    expect_error(solve_4x4(big, angle = 0, wavelength = 0.6),
                 paste0("'stack' has 4097 layers; the four-by-four solver holds at most ",
                        "4096 media, half-spaces included"),
                 fixed = TRUE))
  # The library's own "rebuild" line would show that it was called.
  expect_identical(out, character(0))
  # 4096 media are within the solver's tables.
  fits <- uniaxial_stack(eps_o = rep(c(2.25, 2.0), length.out = 4096), thickness = 0.01)
  r <- solve_4x4(fits, angle = degrees_to_radians(10), wavelength = 0.6)
  expect_true(all(is.finite(unlist(r[, c("Rpp", "Rss", "Tpp", "Tss")]))))
})

test_that("solve_4x4 recycles angle and psi with R's rule", {
  s <- glass_film_air()
  angle <- degrees_to_radians(c(0, 10, 20, 30))
  psi <- degrees_to_radians(c(0, 60))
  r <- solve_4x4(s, angle = angle, psi = psi, wavelength = 0.6328)
  expect_identical(r$angle, angle)
  expect_identical(r$psi, psi[c(1, 2, 1, 2)])
  one_by_one <- do.call(rbind, Map(function(a, p) solve_4x4(s, a, p, 0.6328),
                                   angle, psi[c(1, 2, 1, 2)]))
  expect_identical(r, one_by_one)
  # A rotation scan: one angle, many azimuth offsets.
  scan <- solve_4x4(s, angle = degrees_to_radians(25), psi = degrees_to_radians(seq(0, 180, 45)),
                    wavelength = 0.6328)
  expect_identical(scan$angle, rep(degrees_to_radians(25), 5))
  expect_identical(scan$psi, degrees_to_radians(seq(0, 180, 45)))
})

test_that("a metal half-space is flagged where the p wave takes the growing branch", {
  metal <- (0.2 + 3.5i)^2
  alpha <- degrees_to_radians(c(10, 45, 70))
  expect_warning(
    r <- solve_4x4(uniaxial_stack(eps_o = c(1, metal)), angle = alpha, wavelength = 0.6),
    paste0("the exit medium (layer 2, eps_e -12.21+1.4i) carries its extraordinary/p wave ",
           "on the growing branch at 3 sweep points (first at angle 0.1745329252)"),
    fixed = TRUE)
  # The s wave is unaffected and follows the interface formula.
  expect_equal(r$rss, interface_amplitudes(1, metal, alpha)$rss, tolerance = 1e-12)
  # The same metal as a film before a transparent half-space raises nothing.
  film <- uniaxial_stack(eps_o = c(1, metal, 2.25), thickness = c(0, 0.02, 0))
  expect_silent(f <- solve_4x4(film, angle = alpha, wavelength = 0.6))
  expect_true(all(f$Rpp + f$Tpp < 1 & f$Rss + f$Tss < 1))
})
