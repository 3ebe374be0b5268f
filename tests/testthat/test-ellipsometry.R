test_that("Psi and Delta of a transparent substrate switch at the Brewster angle", {
  brewster <- atan(1.5)
  alpha <- c(degrees_to_radians(c(0, 30, 50)), brewster, degrees_to_radians(c(60, 80)))
  sweep <- solve_4x4(air_glass(), angle = alpha, wavelength = 0.6328)
  e <- ellipsometry(sweep, angle_unit = "deg")
  expect_named(e, c("wavelength", "angle", "psi", "Psi_pp", "Delta_pp", "rho", "Aps", "Asp"))
  expect_identical(attr(e, "angle_unit"), "deg")
  expect_identical(attr(e, "delta_convention"), "normal_180")
  reference <- interface_amplitudes(1, 2.25, alpha)
  expect_equal(e$Psi_pp, radians_to_degrees(atan(Mod(reference$rpp / reference$rss))),
               tolerance = 1e-12)
  expect_equal(e$Psi_pp[1], 45, tolerance = 1e-14)
  # rpp = -rss at normal incidence: 180 degrees below the Brewster angle,
  # 0 above it. At the angle itself rpp is a rounding error away from 0.
  expect_identical(e$Delta_pp[c(1:3, 5:6)], c(180, 180, 180, 0, 0))
  expect_lt(e$Psi_pp[4], 1e-10)
  expect_identical(e$Aps[-4], complex(5))
  # The other convention: the reflected p amplitude reversed.
  e0 <- ellipsometry(sweep, delta_convention = "normal_0", angle_unit = "deg")
  expect_identical(e0$Delta_pp[c(1:3, 5:6)], c(0, 0, 0, 180, 180))
  expect_identical(e0$Psi_pp, e$Psi_pp)
  expect_equal(e0$rho, -e$rho)
  expect_identical(e0$Aps, e$Aps)
  # Radians on request.
  rad <- ellipsometry(sweep, angle_unit = "rad")
  expect_identical(rad$Delta_pp[1], pi)
  expect_equal(rad$Psi_pp, degrees_to_radians(e$Psi_pp), tolerance = 1e-15)
})

test_that("Psi and Delta of an absorbing substrate follow the interface formulas", {
  eps2 <- (1.8 + 0.6i)^2
  alpha <- degrees_to_radians(c(10, 45, 65, 80))
  sweep <- solve_4x4(uniaxial_stack(eps_o = c(1, eps2)), angle = alpha, wavelength = 0.5)
  reference <- interface_amplitudes(1, eps2, alpha)
  rho <- reference$rpp / reference$rss
  for (convention in c("normal_180", "normal_0")) {
    e <- ellipsometry(sweep, delta_convention = convention, angle_unit = "rad")
    ratio <- if (convention == "normal_180") rho else -rho
    expect_equal(e$Psi_pp, atan(Mod(ratio)), tolerance = 1e-12)
    expect_equal(e$Delta_pp, Arg(ratio), tolerance = 1e-12)
    expect_equal(e$rho, ratio, tolerance = 1e-12)
  }
  # With exp(-i omega t) an absorbing substrate has Delta between -180 and 0
  # degrees, falling from near -180 towards 0 as the angle grows.
  e <- ellipsometry(sweep)
  expect_true(all(e$Delta_pp > -180 & e$Delta_pp < 0))
  expect_true(all(diff(e$Delta_pp) > 0))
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
  expect_equal(mirror$Psi_pp, one$Psi_pp, tolerance = 1e-10)
  expect_equal(mirror$Delta_pp, one$Delta_pp, tolerance = 1e-10)
  # With the axis in the plane of incidence no polarisation is converted.
  in_plane <- ellipsometry(solve_4x4(glass_film_air(phi = pi / 2), alpha, wavelength = 0.6))
  expect_equal(Mod(in_plane$Aps), rep(0, 3), tolerance = 1e-12)
  expect_equal(Mod(in_plane$Asp), rep(0, 3), tolerance = 1e-12)
})

test_that("ellipsometry agrees with generalised_ellipsometry", {
  sweep <- solve_4x4(glass_film_air(), angle = degrees_to_radians(c(30, 55, 70)),
                     wavelength = 0.6)
  for (convention in c("normal_180", "normal_0")) {
    e <- ellipsometry(sweep, delta_convention = convention)
    g <- generalised_ellipsometry(sweep, delta_convention = convention)
    expect_identical(e$Psi_pp, g$Psi_pp)
    expect_identical(e$Delta_pp, g$Delta_pp)
  }
})

test_that("ellipsometry wants the physical outputs of a four-by-four result", {
  message <- "'x' must be a data frame from solve_4x4() (complex columns rpp, rsp, rps, rss)"
  expect_error(ellipsometry(1:3), message, fixed = TRUE)
  two <- solve_2x2(air_glass(), angle = 0.1, wavelength = 0.6)
  expect_error(ellipsometry(two), message, fixed = TRUE)
  raw <- solve_4x4(air_glass(), angle = 0.1, wavelength = 0.6, raw = TRUE)
  expect_error(ellipsometry(raw), "raw coefficients of solve_4x4(raw = TRUE)", fixed = TRUE)
  sweep <- solve_4x4(air_glass(), angle = 0.1, wavelength = 0.6)
  expect_error(ellipsometry(sweep, delta_convention = "tangential"),
               "'delta_convention' must be one of \"normal_180\", \"normal_0\"", fixed = TRUE)
})
