amplitudes_4x4 <- c("rpp", "rsp", "rps", "rss", "tpp", "tsp", "tps", "tss")
powers_4x4 <- c("Rpp", "Rsp", "Rps", "Rss", "Tpp", "Tsp", "Tps", "Tss")

test_that("solve_4x4 returns exactly what a direct call of the library returns", {
  s <- glass_film_air()
  layers <- as.data.frame(s)
  angle <- degrees_to_radians(c(0, 20, 35, 60))
  psi <- degrees_to_radians(c(0, 15, 90, -40))
  n <- length(angle)
  # Arguments by position, in the library's own order.
  physical <- .C(calvera:::C_calvera_4x4_physical, 3L, as.integer(n), layers$eps_o,
                 layers$eps_e, layers$phi, layers$theta, layers$thickness, 0.6328, angle, psi,
                 complex(8 * n), double(8 * n), integer(n), 1L)
  raw <- .C(calvera:::C_ainter_, 3L, as.integer(n), layers$eps_o, layers$eps_e,
            layers$phi, layers$theta, layers$thickness, 0.6328,
            double(8 * n), complex(8 * n), angle, psi)
  cases <- list(list(result = solve_4x4(s, angle = angle, psi = psi, wavelength = 0.6328),
                     amplitude = physical[[11]], power = physical[[12]], outputs = "physical"),
                list(result = solve_4x4(s, angle = angle, psi = psi, wavelength = 0.6328,
                                        raw = TRUE),
                     amplitude = raw[[10]], power = raw[[9]], outputs = "raw"))
  for (case in cases) {
    result <- case$result
    expect_named(result, c("wavelength", "angle", "psi", amplitudes_4x4, powers_4x4))
    expect_identical(attr(result, "outputs"), case$outputs)
    expect_identical(result$angle, angle)
    expect_identical(result$psi, psi)
    # Each point's eight values are contiguous in the library's arrays.
    expect_identical(as.matrix(result[powers_4x4]),
                     matrix(case$power, ncol = 8, byrow = TRUE,
                            dimnames = list(NULL, powers_4x4)))
    expect_identical(as.matrix(result[amplitudes_4x4]),
                     matrix(case$amplitude, ncol = 8, byrow = TRUE,
                            dimnames = list(NULL, amplitudes_4x4)))
    # The film is tilted out of the plane of incidence, so it converts p to s.
    expect_true(all(result$Rsp[-1] > 1e-8))
  }
  expect_identical(physical[[13]], integer(n))
})

test_that("a bare interface gives the Fresnel coefficients", {
  critical <- asin(1 / 1.5)
  cases <- list(
    list(eps = c(1, 2.25), alpha = c(0, 0.4, degrees_to_radians(c(56.31, 80, 89)))),
    list(eps = c(2.25, 1), alpha = c(0, 0.5, critical - c(1e-4, 1e-8, 1e-12)))
  )
  for (case in cases) {
    r <- solve_4x4(uniaxial_stack(eps_o = case$eps), angle = case$alpha, wavelength = 0.6328)
    expected <- interface_amplitudes(case$eps[1], case$eps[2], case$alpha)
    for (column in c("rpp", "rss", "tpp", "tss")) {
      expect_equal(r[[column]], expected[[column]], tolerance = 1e-12, info = column)
    }
    expect_equal(r$Rpp, Mod(expected$rpp)^2, tolerance = 1e-12)
    expect_equal(r$Rss, Mod(expected$rss)^2, tolerance = 1e-12)
    expect_equal(r$Tpp, expected$Tpp, tolerance = 1e-12)
    expect_equal(r$Tss, expected$Tss, tolerance = 1e-12)
    # Lossless: the fluxes balance to rounding.
    expect_lt(max(abs(r$Rpp + r$Tpp - 1), abs(r$Rss + r$Tss - 1)), 1e-13)
    # Isotropic media convert no polarisation: exactly zero cross terms.
    cross <- c("rsp", "rps", "tsp", "tps", "Rsp", "Rps", "Tsp", "Tps")
    for (column in cross) expect_true(all(r[[column]] == 0), info = column)
  }
  # The basis: at normal incidence onto glass rpp = -rss = +0.2.
  r <- solve_4x4(air_glass(), angle = c(0.4, 0), wavelength = 0.6328)
  expect_equal(r$rpp[2], 0.2 + 0i, tolerance = 1e-14)
  expect_equal(r$rss[2], -0.2 + 0i, tolerance = 1e-14)
  expect_equal(r$Tss[2], 0.96, tolerance = 1e-14)
  # The raw coefficients of the exported routine: mode amplitudes, with their
  # published figures (rounded to seven decimals) at 0.4 rad.
  raw <- solve_4x4(air_glass(), angle = c(0.4, 0), wavelength = 0.6328, raw = TRUE)
  powers_at_0_4 <- unlist(raw[1, c("Rpp", "Rss", "Tpp", "Tss")])
  expect_lt(max(abs(powers_at_0_4 - c(0.0313902, 0.0495562, 0.9686182, 0.9504522))), 5e-8)
  expect_equal(raw$rpp[2], -0.2 + 0i, tolerance = 1e-14)
  expect_equal(raw$rss[2], -0.2 + 0i, tolerance = 1e-14)
})

test_that("amplitudes and powers of an absorbing substrate follow the interface formulas", {
  eps2 <- (1.8 + 0.6i)^2
  alpha <- degrees_to_radians(c(5, 30, 55, 75))
  r <- solve_4x4(uniaxial_stack(eps_o = c(1, eps2)), angle = alpha, wavelength = 0.5)
  expected <- interface_amplitudes(1, eps2, alpha)
  for (column in c("rpp", "rss", "tpp", "tss")) {
    expect_equal(r[[column]], expected[[column]], tolerance = 1e-12, info = column)
  }
  expect_equal(r$Rss, Mod(expected$rss)^2, tolerance = 1e-12)
  # The flux just behind the interface, from the complex permittivity.
  expect_equal(r$Tpp, expected$Tpp, tolerance = 1e-12)
  expect_equal(r$Tss, expected$Tss, tolerance = 1e-12)
  expect_equal(r$Rpp + r$Tpp, rep(1, 4), tolerance = 1e-12)
})

test_that("beyond the critical angle nothing is transmitted", {
  r <- solve_4x4(uniaxial_stack(eps_o = c(2.25, 1)), angle = degrees_to_radians(c(30, 50, 70)),
                 wavelength = 0.6)
  powers <- c("Tpp", "Tsp", "Tps", "Tss")
  expect_true(all(unlist(r[2:3, powers]) == 0))
  # The evanescent field behind the interface is there all the same.
  expect_true(all(Mod(r$tss[2:3]) > 0.5 & Mod(r$tpp[2:3]) > 0.5))
  expect_true(all(r$Tss[1] > 0.5))
  expect_equal(r$Rpp[2:3], c(1, 1), tolerance = 1e-12)
  expect_equal(r$Rss[2:3], c(1, 1), tolerance = 1e-12)
  raw <- solve_4x4(uniaxial_stack(eps_o = c(2.25, 1)), angle = degrees_to_radians(c(50, 70)),
                   wavelength = 0.6, raw = TRUE)
  expect_true(all(unlist(raw[, c(tolower(powers), powers)]) == 0))
})

test_that("a singular sweep point comes back as an NA row with a warning", {
  # The film is at its critical angle for the second point.
  s <- critical_film(0.5)
  angle <- c(0.3, 0.5, 0.7)
  printed <- capture.output(
    expect_warning(r <- solve_4x4(s, angle = angle, wavelength = 0.6),
                   "singular matrix at angle 0.5 (psi 0, point 2); that row is NA",
                   fixed = TRUE))
  # The R function reports through the warning only, never on the console.
  expect_identical(printed, character(0))
  values <- as.matrix(r[, -(1:3)])
  expect_true(all(is.na(values[2, ])))
  expect_false(any(is.na(values[-2, ])))
  # The other points are computed as if on their own.
  expect_identical(as.list(r[-2, ]),
                   as.list(solve_4x4(s, angle = angle[-2], wavelength = 0.6)))
  # The library routine called directly keeps its diagnostic lines for the
  # hosts that read them.
  layers <- as.data.frame(s)
  printed <- capture.output(.C(calvera:::C_ainter_, 3L, 1L, layers$eps_o, layers$eps_e,
                               layers$phi, layers$theta, layers$thickness, 0.6,
                               double(8), complex(8), 0.5, 0))
  expect_true(any(grepl("^ Singular matrix\\.", printed)))
  expect_true(any(grepl("^ Angle =  +0\\.5", printed)))
})

test_that("many singular points give one warning naming five and counting the rest", {
  s <- critical_film(0.5)
  angle <- rep(c(0.5, 0.2), 4000)
  warnings <- character(0)
  printed <- capture.output(withCallingHandlers(
    r <- solve_4x4(s, angle = angle, psi = seq_along(angle) / 1000, wavelength = 0.6),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    }))
  expect_identical(printed, character(0))
  expect_length(warnings, 1)
  expect_match(warnings, paste0("singular matrix at 4000 sweep points: angle 0.5 (psi 0.001, ",
                                "point 1), angle 0.5 (psi 0.003, point 3), "), fixed = TRUE)
  expect_match(warnings, "(psi 0.009, point 9) and 3995 more; those rows are NA", fixed = TRUE)
  expect_identical(which(is.na(r$Rpp)), seq(1L, 7999L, by = 2L))
  expect_silent(suppressWarnings(solve_4x4(s, angle = angle, wavelength = 0.6)))
})

test_that("solve_4x4 takes stacks of more than 4096 media", {
  # 4095 films of one glass between air and glass: the stack of one film of
  # their summed thickness, up to the rounding of 4095 interfaces.
  n_films <- 4095
  many <- uniaxial_stack(eps_o = c(1, rep(2.1, n_films), 2.25),
                         thickness = c(0, rep(0.001, n_films), 0))
  one <- uniaxial_stack(eps_o = c(1, 2.1, 2.25), thickness = c(0, n_films * 0.001, 0))
  angle <- degrees_to_radians(c(0, 25, 50))
  r <- solve_4x4(many, angle = angle, wavelength = 0.6)
  expected <- solve_4x4(one, angle = angle, wavelength = 0.6)
  for (column in c("rpp", "rss", "tpp", "tss", "Rpp", "Rss", "Tpp", "Tss")) {
    expect_equal(r[[column]], expected[[column]], tolerance = 1e-9, info = column)
  }
  # And the bits of the library's routines called directly.
  layers <- as.data.frame(many)
  physical <- .C(calvera:::C_calvera_4x4_physical, nrow(layers), 3L, layers$eps_o,
                 layers$eps_e, layers$phi, layers$theta, layers$thickness, 0.6, angle,
                 c(0, 0, 0), complex(24), double(24), integer(3), 1L)
  expect_identical(as.vector(t(as.matrix(r[powers_4x4]))), physical[[12]])
  expect_identical(as.vector(t(as.matrix(r[amplitudes_4x4]))), physical[[11]])
  raw <- solve_4x4(many, angle = angle, wavelength = 0.6, raw = TRUE)
  direct <- .C(calvera:::C_calvera_4x4_sweep, nrow(layers), 3L, layers$eps_o, layers$eps_e,
               layers$phi, layers$theta, layers$thickness, 0.6, double(24), complex(24),
               angle, c(0, 0, 0), integer(3), 1L)
  expect_identical(as.vector(t(as.matrix(raw[powers_4x4]))), direct[[9]])
  expect_identical(as.vector(t(as.matrix(raw[amplitudes_4x4]))), direct[[10]])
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

test_that("a metal half-space reflects both polarisations as the Fresnel formulas say", {
  # A Drude-like metal, gold and silver near 633 nm (Johnson & Christy,
  # Phys. Rev. B 6, 4370 (1972)), aluminium (Rakic, Appl. Opt. 34, 4755
  # (1995)) and silicon at 300 nm (Aspnes & Studna, Phys. Rev. B 27, 985
  # (1983)).
  metals <- c(drude = (0.2 + 3.5i)^2, gold = -11.6 + 1.2i, silver = (0.056 + 4.28i)^2,
              aluminium = -56 + 21i, silicon_300nm = 7.4 + 42i)
  alpha <- degrees_to_radians(c(0, 10, 45, 70, 85))
  for (name in names(metals)) {
    metal <- metals[[name]]
    expect_silent(r <- solve_4x4(uniaxial_stack(eps_o = c(1, metal)), angle = alpha,
                                 wavelength = 0.6))
    fresnel <- interface_amplitudes(1, metal, alpha)
    expect_equal(r$Rpp, Mod(fresnel$rpp)^2, tolerance = 1e-12, info = name)
    expect_equal(r$Rss, Mod(fresnel$rss)^2, tolerance = 1e-12, info = name)
    # At normal incidence p and s are the same wave.
    expect_equal(r$Rpp[1], r$Rss[1], tolerance = 1e-12, info = name)
    expect_true(all(r$Rpp < 1 & r$Rss < 1), info = name)
    # The amplitudes themselves, in the package's basis, and the flux just
    # behind the interface: what the reflection leaves.
    for (column in c("rpp", "rss", "tpp", "tss", "Tpp", "Tss")) {
      expect_equal(r[[column]], fresnel[[column]], tolerance = 1e-12,
                   info = paste(name, column))
    }
    expect_equal(r$Rpp + r$Tpp, rep(1, 5), tolerance = 1e-12, info = name)
  }
  # The same metal as a film before a transparent half-space.
  metal <- metals[["drude"]]
  film <- uniaxial_stack(eps_o = c(1, metal, 2.25), thickness = c(0, 0.02, 0))
  expect_silent(f <- solve_4x4(film, angle = alpha, wavelength = 0.6))
  expect_true(all(f$Rpp + f$Tpp < 1 & f$Rss + f$Tss < 1))
})

test_that("lossless stacks with uniaxial outer media conserve energy", {
  # Uniaxial incidence and exit media (their extraordinary and ordinary
  # waves in the p and s slots), tilted films; each incident wave's power
  # goes into the four outgoing waves, none lost or gained.
  s <- uniaxial_stack(eps_o = c(2.25, 2.4, 2.1, 2.0), eps_e = c(2.6, 2.9, 2.3, 2.4),
                      theta = c(0.6, 0.8, 1.3, 1.1), phi = c(0.3, -0.5, 2, -0.7),
                      thickness = c(0, 0.45, 0.3, 0))
  angle <- seq(-1.4, 1.4, length.out = 29)
  r <- solve_4x4(s, angle = angle, psi = 0.15, wavelength = 0.6328)
  expect_equal(r$Rpp + r$Rsp + r$Tpp + r$Tsp, rep(1, 29), tolerance = 1e-12)
  expect_equal(r$Rps + r$Rss + r$Tps + r$Tss, rep(1, 29), tolerance = 1e-12)
  expect_true(all(unlist(r[powers_4x4]) >= 0))
  # The raw power coefficients are no such fractions.
  raw <- solve_4x4(s, angle = angle, psi = 0.15, wavelength = 0.6328, raw = TRUE)
  expect_gt(max(abs(raw$Rpp + raw$Rsp + raw$Tpp + raw$Tsp - 1)), 1e-3)
})

test_that("near grazing incidence both solvers give the limit R = 1, T = 0", {
  # From 1e-6 degrees short of grazing down to 1e-12 degrees: glass onto
  # air (total reflection) and air onto glass.
  offsets <- c(1e-6, 1e-7, 1e-9, 1e-12)
  for (eps in list(c(2, 1), c(1, 2.25))) {
    s <- uniaxial_stack(eps_o = eps)
    four <- solve_4x4(s, angle = 90 - offsets, angle_unit = "deg", wavelength = 0.6)
    two <- solve_2x2(s, angle = 90 - offsets, angle_unit = "deg", wavelength = 0.6)
    expect_false(anyNA(four[c("Rpp", "Rss", "Tpp", "Tss")]))
    expect_equal(four$Rpp, rep(1, length(offsets)), tolerance = 1e-6)
    expect_equal(four$Rss, rep(1, length(offsets)), tolerance = 1e-6)
    expect_true(all(four$Tpp < 1e-6 & four$Tss < 1e-6))
    expect_false(anyNA(two[c("Tpp", "Tss")]))
    expect_true(all(two$Tpp < 1e-6 & two$Tss < 1e-6))
  }
})

test_that("an exit medium of permittivity 1e150 is a mirror, not NaN", {
  # Normal incidence from eps 2: R = 1 and T = 4 n1 / n2 to first order.
  s <- uniaxial_stack(eps_o = c(2, 1e150))
  four <- solve_4x4(s, angle = c(0, 0.5), wavelength = 0.6)
  two <- solve_2x2(s, angle = c(0, 0.5), wavelength = 0.6)
  expect_false(anyNA(four[c("Rpp", "Rss", "Tpp", "Tss")]))
  expect_equal(four$Rpp, c(1, 1), tolerance = 1e-12)
  expect_equal(four$Tpp[1], 4 * sqrt(2) / 1e75, tolerance = 1e-9)
  expect_equal(two$Tpp[1], 4 * sqrt(2) / 1e75, tolerance = 1e-9)
})
