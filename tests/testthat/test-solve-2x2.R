transmission_columns <- c("tpp", "tsp", "tps", "tss", "Tpp", "Tsp", "Tps", "Tss")

test_that("solve_2x2 returns exactly what a direct call of the library returns", {
  s <- glass_film_air()
  layers <- as.data.frame(s)
  angle <- degrees_to_radians(c(0, 15, 40, 70))
  psi <- degrees_to_radians(c(0, 10, -25, 200))
  n <- length(angle)
  # Arguments by position, in the library's own order.
  physical <- .C(calvera:::C_calvera_2x2_physical, 3L, as.integer(n), layers$eps_o,
                 layers$eps_e, layers$phi, layers$theta, layers$thickness, 0.6328, angle, psi,
                 complex(4 * n), double(4 * n), integer(n), 1L)
  result <- solve_2x2(s, angle = angle, psi = psi, wavelength = 0.6328)
  expect_named(result, c("wavelength", "angle", "psi", transmission_columns))
  expect_identical(attr(result, "outputs"), "physical")
  expect_identical(result$angle, angle)
  expect_identical(result$psi, psi)
  expect_identical(as.matrix(result[transmission_columns[1:4]]),
                   matrix(physical[[11]], ncol = 4, byrow = TRUE,
                          dimnames = list(NULL, transmission_columns[1:4])))
  expect_identical(as.matrix(result[transmission_columns[5:8]]),
                   matrix(physical[[12]], ncol = 4, byrow = TRUE,
                          dimnames = list(NULL, transmission_columns[5:8])))
  # The raw outputs: the exported two-by-two routine's bits.
  direct <- .C(calvera:::C_lien_2x2_optics,
               double(n), double(n), double(n), double(n),
               complex(n), complex(n), complex(n), complex(n),
               as.integer(n), angle, psi, 0.6328,
               3L, layers$thickness, layers$theta, layers$phi,
               layers$eps_o, layers$eps_e)
  raw <- solve_2x2(s, angle = angle, psi = psi, wavelength = 0.6328, raw = TRUE)
  expect_named(raw, c("wavelength", "angle", "psi", "jpp", "jsp", "jps", "jss",
                      "jpp2", "jsp2", "jps2", "jss2"))
  expect_identical(attr(raw, "outputs"), "raw")
  columns <- c("jpp2", "jsp2", "jps2", "jss2", "jpp", "jsp", "jps", "jss")
  for (k in seq_along(columns)) {
    expect_identical(raw[[columns[k]]], direct[[k]], info = columns[k])
  }
})

test_that("an isotropic film is its two interfaces and the phase of its thickness", {
  # Forward waves only: t = t12 exp(i k0 q2 d) t23 for p and s, with the
  # Fresnel coefficients of the two faces.
  eps <- c(1, 2.1, 2.25)
  d <- 1.7
  wavelength <- 0.5
  alpha <- degrees_to_radians(c(0, 20, 45, 60))
  result <- solve_2x2(uniaxial_stack(eps_o = eps, thickness = c(0, d, 0)), angle = alpha,
                      wavelength = wavelength)
  entrance <- interface_amplitudes(eps[1], eps[2], alpha)
  # The exit face seen from the film: the same tangential component.
  exit_angle <- asin(sqrt(eps[1] / eps[2]) * sin(alpha))
  leaving <- interface_amplitudes(eps[2], eps[3], exit_angle)
  phase <- exp(1i * 2 * pi / wavelength * d * sqrt(eps[2] - eps[1] * sin(alpha)^2))
  expect_equal(result$tpp, entrance$tpp * phase * leaving$tpp, tolerance = 1e-12)
  expect_equal(result$tss, entrance$tss * phase * leaving$tss, tolerance = 1e-12)
  expect_true(all(result$tsp == 0 & result$tps == 0))
  # The power fractions are the product of the two faces' transmittances.
  expect_equal(result$Tpp, entrance$Tpp * leaving$Tpp, tolerance = 1e-12)
  expect_equal(result$Tss, entrance$Tss * leaving$Tss, tolerance = 1e-12)
})

test_that("a quarter-wave plate at 45 degrees splits p light equally into p and s", {
  delta_n <- 1.6 - 1.5
  # Glass of the ordinary index on both sides: the faces reflect only the
  # extraordinary wave, weakly.
  plate <- uniaxial_stack(eps_o = c(1.5^2, 1.5^2, 1.5^2), eps_e = c(1.5^2, 1.6^2, 1.5^2),
                          theta = c(0, 90, 0), phi = c(0, 45, 0),
                          thickness = c(0, 0.55 / (4 * delta_n), 0), angle_unit = "deg")
  result <- solve_2x2(plate, angle = 0, wavelength = 0.55)
  # Each face passes the extraordinary half of the power with the Fresnel
  # transmittance of the index step 1.5 | 1.6.
  step <- 1 - ((1.6 - 1.5) / (1.6 + 1.5))^2
  expect_equal(result$Tpp + result$Tsp, (1 + step^2) / 2, tolerance = 1e-12)
  expect_equal(result$Tpp / result$Tsp, 1, tolerance = 1e-3)
  # Quarter-wave: p and s outputs a quarter period apart.
  expect_equal(abs(Arg(result$tsp / result$tpp)), pi / 2, tolerance = 1e-3)
})

test_that("light crosses the films in the order of the stack", {
  # A dichroic polariser that absorbs p (its axis along the plane of
  # incidence) and then a half-wave plate at 22.5 degrees: only s passes the
  # polariser and the plate turns it, so Tsp = 0 and Tps > 0; the other way
  # round Tps = 0 and Tsp > 0. The four-by-four solver agrees.
  polariser <- list(eps_o = 2.25 + 0.0005i, eps_e = 2.25 + 0.3i, theta = 90, phi = 90,
                    thickness = 20)
  dn <- sqrt(2.26) - 1.5
  plate <- list(eps_o = 2.25, eps_e = 2.26, theta = 90, phi = 22.5, thickness = 0.55 / (2 * dn))
  stack_of <- function(first, second) {
    uniaxial_stack(eps_o = c(2.25, first$eps_o, second$eps_o, 2.25),
                   eps_e = c(2.25, first$eps_e, second$eps_e, 2.25),
                   theta = c(0, first$theta, second$theta, 0),
                   phi = c(0, first$phi, second$phi, 0),
                   thickness = c(0, first$thickness, second$thickness, 0), unit = "um",
                   angle_unit = "deg")
  }
  forward <- stack_of(polariser, plate)
  backward <- stack_of(plate, polariser)
  f <- solve_2x2(forward, angle = 0, wavelength = 0.55, unit = "um")
  b <- solve_2x2(backward, angle = 0, wavelength = 0.55, unit = "um")
  expect_lt(f$Tsp, 1e-9)
  expect_gt(f$Tps, 0.2)
  expect_lt(b$Tps, 1e-9)
  expect_gt(b$Tsp, 0.2)
  four <- solve_4x4(forward, angle = 0, wavelength = 0.55, unit = "um")
  expect_equal(f$Tps, four$Tps, tolerance = 5e-3)
  expect_lt(four$Tsp, 1e-9)
})

test_that("one stack serves both solvers: a thin film between matched media", {
  # A weakly birefringent film whose ordinary index matches the glass
  # outside: the reflections the two-by-two treatment leaves out are of
  # the order of the index step and cancel at normal incidence.
  s <- uniaxial_stack(eps_o = 2.25, eps_e = c(2.25, 2.252, 2.25), theta = c(0, 0.9, 0),
                      phi = c(0, 0.7, 0), thickness = c(0, 40, 0))
  for (angle in c(0, degrees_to_radians(20))) {
    two <- solve_2x2(s, angle = angle, psi = 0.1, wavelength = 0.55)
    four <- solve_4x4(s, angle = angle, psi = 0.1, wavelength = 0.55)
    tolerance <- if (angle == 0) 1e-6 else 1e-3
    for (column in transmission_columns) {
      expect_lt(Mod(two[[column]] - four[[column]]), tolerance, label = column)
    }
    expect_gt(Mod(two$tsp) + Mod(two$tps), 0.1)
  }
})

test_that("a lossless plate never transmits more than it receives", {
  plate <- uniaxial_stack(eps_o = c(1, 2.31, 1), eps_e = c(1, 2.89, 1), theta = c(0, 0.4, 0),
                          phi = c(0, 0.3, 0), thickness = c(0, 25, 0))
  angle <- degrees_to_radians(rep(seq(0, 85, 5), each = 12))
  psi <- degrees_to_radians(rep(seq(0, 330, 30), times = 18))
  r <- solve_2x2(plate, angle = angle, psi = psi, wavelength = 0.55)
  expect_lte(max(r$Tpp + r$Tsp, r$Tps + r$Tss), 1)
  expect_gt(max(r$Tpp + r$Tsp, r$Tps + r$Tss), 0.9)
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

test_that("a metal film attenuates both waves as it should, without a warning", {
  metal <- (0.2 + 3.5i)^2
  d <- 0.02
  s <- uniaxial_stack(eps_o = c(1, metal, 1), thickness = c(0, d, 0))
  alpha <- degrees_to_radians(c(0, 30))
  expect_silent(r <- solve_2x2(s, angle = alpha, wavelength = 0.6, raw = TRUE))
  # Both waves decay across the film: exp(-2 k0 d Im kz) with the decaying
  # root; at normal incidence the p and s waves of an isotropic film agree.
  kz <- sqrt(metal - sin(alpha)^2)
  decay <- exp(-2 * 2 * pi / 0.6 * d * Im(kz))
  expect_equal(r$jss2, decay, tolerance = 1e-12)
  expect_equal(r$jpp2[1], decay[1], tolerance = 1e-12)
  expect_true(all(r$jpp2 < 1))
  # The extended-Jones outputs: the two faces' Fresnel coefficients and that
  # decay, for p and s alike.
  t <- solve_2x2(s, angle = alpha, wavelength = 0.6)
  entrance <- interface_amplitudes(1, metal, alpha)
  q_air <- cos(alpha)
  phase <- exp(1i * 2 * pi / 0.6 * d * kz)
  expect_equal(t$tpp, entrance$tpp * phase * 2 * sqrt(metal) * kz / (kz + metal * q_air),
               tolerance = 1e-10)
  expect_equal(t$tss, entrance$tss * phase * 2 * kz / (kz + q_air), tolerance = 1e-10)
  expect_equal(t$Tpp[1], t$Tss[1], tolerance = 1e-12)
  # A lossy dielectric raises nothing.
  expect_silent(solve_2x2(uniaxial_stack(eps_o = c(1, 2.25 + 0.3i, 1),
                                         eps_e = c(1, 2.6 + 0.4i, 1),
                                         theta = c(0, 0.6, 0), phi = c(0, 0.3, 0),
                                         thickness = c(0, 2, 0)),
                          angle = degrees_to_radians(c(0, 40, 80)),
                          psi = degrees_to_radians(c(0, 70, 150)), wavelength = 0.6))
})

test_that("a film with its optic axis in the plane of incidence does not couple s and p", {
  # theta = phi = 90 degrees entered as pi/2: the ordinary wave is s, the
  # extraordinary one p; the cross terms are zero to rounding (they were
  # hundreds before the ordinary ratio's denominator was taken in its
  # factorised form), as the four-by-four solver gives them.
  film <- uniaxial_stack(eps_o = c(1, 2.4, 1), eps_e = c(1, 2.7, 1), theta = c(0, pi / 2, 0),
                         phi = c(0, pi / 2, 0), thickness = c(0, 1000, 0))
  angles <- c(0.53777957577075275, 0.2, 1.0)
  two <- solve_2x2(film, angle = angles, wavelength = 633)
  four <- solve_4x4(film, angle = angles, wavelength = 633)
  expect_true(all(two$Tps < 1e-20 & two$Tsp < 1e-20))
  expect_true(all(four$Tps < 1e-20 & four$Tsp < 1e-20))
  expect_true(all(two$Tss > 0.5 & two$Tss <= 1 & two$Tpp > 0.5 & two$Tpp <= 1))
})
