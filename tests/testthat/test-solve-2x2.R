test_that("solve_2x2 returns exactly what a direct call of the library returns", {
  s <- glass_film_air()
  layers <- as.data.frame(s)
  angle <- degrees_to_radians(c(0, 15, 40, 70))
  psi <- degrees_to_radians(c(0, 10, -25, 200))
  n <- length(angle)
  # Arguments by position, in the library's own order.
  direct <- .C(calvera:::C_lien_2x2_optics,
               double(n), double(n), double(n), double(n),
               complex(n), complex(n), complex(n), complex(n),
               as.integer(n), angle, psi, 0.6328,
               3L, layers$thickness, layers$theta, layers$phi,
               layers$eps_o, layers$eps_e)
  result <- solve_2x2(s, angle = angle, psi = psi, wavelength = 0.6328)
  expect_named(result, c("angle", "psi", "jpp", "jsp", "jps", "jss",
                         "jpp2", "jsp2", "jps2", "jss2"))
  expect_identical(result$angle, angle)
  expect_identical(result$psi, psi)
  columns <- c("jpp2", "jsp2", "jps2", "jss2", "jpp", "jsp", "jps", "jss")
  for (k in seq_along(columns)) {
    expect_identical(result[[columns[k]]], direct[[k]], info = columns[k])
  }
})

test_that("an isotropic film gives the phase of its own thickness and nothing else", {
  # Layer 1 sets the incidence index, so the film is its own incidence medium
  # and kz = k0 sqrt(eps) cos(alpha).
  eps <- 2.1
  d <- 1.7
  wavelength <- 0.5
  alpha <- degrees_to_radians(c(0, 20, 45, 60))
  result <- solve_2x2(uniaxial_stack(eps_o = eps, thickness = d), angle = alpha,
                      wavelength = wavelength)
  expected <- exp(1i * 2 * pi / wavelength * d * sqrt(eps) * cos(alpha))
  expect_equal(result$jpp, expected, tolerance = 1e-12)
  expect_equal(result$jss, expected, tolerance = 1e-12)
  expect_equal(result$jsp, complex(4), tolerance = 1e-12)
  expect_equal(result$jps, complex(4), tolerance = 1e-12)
  expect_equal(result$jpp2, rep(1, 4), tolerance = 1e-12)
})

test_that("a quarter-wave plate at 45 degrees splits p light equally into p and s", {
  delta_n <- 1.6 - 1.5
  plate <- uniaxial_stack(eps_o = c(1, 1.5^2), eps_e = c(1, 1.6^2),
                          theta = c(0, degrees_to_radians(90)), phi = c(0, degrees_to_radians(45)),
                          thickness = c(0, 0.55 / (4 * delta_n)))
  result <- solve_2x2(plate, angle = 0, wavelength = 0.55)
  expect_equal(c(result$jpp2, result$jsp2, result$jps2, result$jss2), rep(0.5, 4),
               tolerance = 1e-12)
  # Quarter-wave: p and s outputs a quarter period apart.
  expect_equal(abs(Arg(result$jsp / result$jpp)), pi / 2, tolerance = 1e-12)
})

test_that("solve_2x2 recycles angle and psi to a common length", {
  s <- glass_film_air()
  psi <- degrees_to_radians(c(0, 45, 90))
  scan <- solve_2x2(s, angle = degrees_to_radians(30), psi = psi, wavelength = 0.6)
  expect_identical(scan$angle, rep(degrees_to_radians(30), 3))
  one_by_one <- do.call(rbind, lapply(psi, function(p) {
    solve_2x2(s, angle = degrees_to_radians(30), psi = p, wavelength = 0.6)
  }))
  expect_identical(scan, one_by_one)
})

test_that("a metal film is flagged where its extraordinary wave grows", {
  metal <- (0.2 + 3.5i)^2
  d <- 0.02
  s <- uniaxial_stack(eps_o = c(1, metal), thickness = c(0, d))
  expect_warning(r <- solve_2x2(s, angle = c(0, degrees_to_radians(30)), wavelength = 0.6),
                 paste0("layer 2 (eps_e -12.21+1.4i) carries its extraordinary wave on the ",
                        "growing branch at 2 sweep points (first at angle 0)"),
                 fixed = TRUE)
  # The ordinary (s) wave decays as it should: exp(-2 k0 d Im kz).
  kz <- sqrt(metal - sin(c(0, degrees_to_radians(30)))^2)
  expect_equal(r$jss2, exp(-2 * 2 * pi / 0.6 * d * Im(kz)), tolerance = 1e-12)
  # A lossy dielectric raises nothing.
  expect_silent(solve_2x2(uniaxial_stack(eps_o = c(1, 2.25 + 0.3i), eps_e = c(1, 2.6 + 0.4i),
                                         theta = c(0, 0.6), phi = c(0, 0.3), thickness = c(0, 2)),
                          angle = degrees_to_radians(c(0, 40, 80)),
                          psi = degrees_to_radians(c(0, 70, 150)), wavelength = 0.6))
})
