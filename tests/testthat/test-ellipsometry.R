test_that("Psi and Delta of a transparent substrate switch at the Brewster angle", {
  brewster <- atan(1.5)
  alpha <- c(degrees_to_radians(c(0, 30, 50)), brewster, degrees_to_radians(c(60, 80)))
  e <- ellipsometry(solve_4x4(air_glass(), angle = alpha, wavelength = 0.6328))
  expect_named(e, c("angle", "psi", "Psi", "Delta", "rho", "Aps", "Asp"))
  reference <- interface_amplitudes(1, 2.25, alpha)
  expect_equal(e$Psi, atan(Mod(reference$rpp / reference$rss)), tolerance = 1e-12)
  expect_equal(e$Psi[1], pi / 4, tolerance = 1e-14)
  # Same sign below the Brewster angle, opposite above; undefined at it,
  # where the p amplitude is exactly zero.
  expect_identical(e$Delta[c(1:3, 5:6)], c(0, 0, 0, pi, pi))
  expect_true(is.nan(e$Delta[4]))
  expect_identical(e$Psi[4], 0)
  expect_identical(e$Aps[-4], complex(5))
})

test_that("Psi and Delta of an absorbing substrate follow the interface formulas", {
  eps2 <- (1.8 + 0.6i)^2
  alpha <- degrees_to_radians(c(10, 45, 65, 80))
  e <- ellipsometry(solve_4x4(uniaxial_stack(eps_o = c(1, eps2)), angle = alpha,
                              wavelength = 0.5))
  reference <- interface_amplitudes(1, eps2, alpha)
  rho <- reference$rpp / reference$rss
  expect_equal(e$Psi, atan(Mod(rho)), tolerance = 1e-12)
  expect_equal(e$Delta, Arg(rho), tolerance = 1e-12)
  expect_equal(e$rho, rho, tolerance = 1e-12)
  # With fields as exp(+i kz z), Delta climbs from 0 towards pi.
  expect_true(all(diff(e$Delta) > 0) && all(e$Delta > 0 & e$Delta < pi))
})

test_that("the generalised ratios change sign with the mirror image of the optic axis", {
  # Mirroring the sample in the plane of incidence turns the axis azimuth
  # phi into pi - phi and reverses the s direction: rps and rsp change sign,
  # rpp and rss do not.
  alpha <- degrees_to_radians(c(20, 45, 70))
  one <- ellipsometry(solve_4x4(glass_film_air(phi = degrees_to_radians(25)), alpha,
                                wavelength = 0.6))
  mirror <- ellipsometry(solve_4x4(glass_film_air(phi = pi - degrees_to_radians(25)), alpha,
                                   wavelength = 0.6))
  expect_true(all(Mod(one$Aps) > 1e-3 & Mod(one$Asp) > 1e-3))
  expect_equal(mirror$Aps, -one$Aps, tolerance = 1e-10)
  expect_equal(mirror$Asp, -one$Asp, tolerance = 1e-10)
  expect_equal(mirror$Psi, one$Psi, tolerance = 1e-10)
  expect_equal(mirror$Delta, one$Delta, tolerance = 1e-10)
  # With the axis in the plane of incidence no polarisation is converted.
  in_plane <- ellipsometry(solve_4x4(glass_film_air(phi = pi / 2), alpha, wavelength = 0.6))
  expect_equal(Mod(in_plane$Aps), rep(0, 3), tolerance = 1e-12)
  expect_equal(Mod(in_plane$Asp), rep(0, 3), tolerance = 1e-12)
})

test_that("ellipsometry wants a four-by-four result", {
  message <- "'x' must be a data frame from solve_4x4() (complex columns rpp, rsp, rps, rss)"
  expect_error(ellipsometry(1:3), message, fixed = TRUE)
  two <- solve_2x2(air_glass(), angle = 0.1, wavelength = 0.6)
  expect_error(ellipsometry(two), message, fixed = TRUE)
})
