# Stacks with incoherent layers and averaged Mueller matrices: the coherence
# flag of a stack, the Mueller-level results of solve_4x4() and
# average_mueller() against the closed-form incoherent sums of a glass slab
# and against the coherent solver's Jones matrices, mueller(), stokes() and
# ellipsometry() on them, sweeps cut into blocks, and the refusals.

# A film on a 1 mm glass slab in air; the slab incoherent unless told.
film_on_slab <- function(coherent = FALSE) {
  uniaxial_stack(eps_o = c(1, 2.1, 2.25, 1), thickness = c(0, 0.3, 1000, 0),
                 coherent = c(TRUE, TRUE, coherent, TRUE))
}

test_that("uniaxial_stack() stores one coherence flag per layer", {
  stack <- film_on_slab()
  expect_identical(stack$layers$coherent, c(TRUE, TRUE, FALSE, TRUE))
  expect_identical(uniaxial_stack(eps_o = c(1, 2, 3))$layers$coherent, rep(TRUE, 3))
  expect_identical(uniaxial_stack(eps_o = c(1, 2, 3), coherent = FALSE)$layers$coherent,
                   rep(FALSE, 3))
  expect_error(uniaxial_stack(eps_o = c(1, 2, 3), coherent = c(TRUE, NA, TRUE)),
               "'coherent' must be TRUE or FALSE")
  expect_error(uniaxial_stack(eps_o = c(1, 2, 3), coherent = 1), "'coherent' must be TRUE")
  expect_error(uniaxial_stack(eps_o = c(1, 2, 3), coherent = c(TRUE, FALSE)),
               "'coherent' has 2 values but the stack has 3 layers")
  expect_output(print(stack), "coherent")
  expect_identical(as.data.frame(stack)$coherent, c(TRUE, TRUE, FALSE, TRUE))
  # A stack of coherent layers shows no flags.
  expect_null(as.data.frame(uniaxial_stack(eps_o = c(1, 2)))$coherent)
})

test_that("a glass slab with its back side is the closed-form incoherent sum", {
  # R = R1 + T1^2 R2 / (1 - R1 R2) per polarisation, T = T1 T2 / (1 - R1 R2),
  # with the Fresnel reflectances of the two faces (equal for a slab in air).
  slab <- uniaxial_stack(eps_o = c(1, 2.25, 1), thickness = c(0, 1000, 0),
                         coherent = c(TRUE, FALSE, TRUE))
  angles <- c(0, 0.4, 0.9, 1.3)
  result <- solve_4x4(slab, angle = angles, wavelength = 0.6328)
  expect_identical(attr(result, "outputs"), "mueller")
  expect_named(result, c("wavelength", "angle", "psi", "Rp", "Rs", "Tp", "Ts",
                         paste0("mr", rep(1:4, each = 4), 1:4),
                         paste0("mt", rep(1:4, each = 4), 1:4)))
  f <- interface_amplitudes(1, 2.25, angles)
  for (p in c("pp", "ss")) {
    r1 <- Mod(f[[paste0("r", p)]])^2
    t1 <- 1 - r1
    expected_r <- r1 + t1^2 * r1 / (1 - r1^2)
    expected_t <- t1^2 / (1 - r1^2)
    column <- if (p == "pp") "p" else "s"
    expect_equal(result[[paste0("R", column)]], expected_r, tolerance = 1e-12)
    expect_equal(result[[paste0("T", column)]], expected_t, tolerance = 1e-12)
  }
  # m11 +- m12 are the power fractions of p and s light.
  expect_equal(result$mr11 + result$mr12, result$Rp, tolerance = 1e-14)
  expect_equal(result$mt11 - result$mt12, result$Ts, tolerance = 1e-14)
})

test_that("without incoherent layers the Mueller matrices are the Jones matrices'", {
  stack <- glass_film_air()
  angles <- c(0.1, 0.3, 0.6)  # below the critical angle of glass onto air
  jones <- solve_4x4(stack, angle = angles, psi = 0.3, wavelength = 0.6328)
  plain <- average_mueller(stack, angle = angles, psi = 0.3, wavelength = 0.6328)
  # Reflection into the transparent incidence medium: power and amplitude
  # Mueller matrices agree.
  expect_equal(as.vector(mueller(plain)$reflection), as.vector(mueller(jones)$reflection),
               tolerance = 1e-12)
  expect_equal(plain$Rp, jones$Rpp + jones$Rsp, tolerance = 1e-12)
  expect_equal(plain$Ts, jones$Tps + jones$Tss, tolerance = 1e-12)
  expect_equal(as.vector(mueller(plain, normalise = TRUE)$transmission),
               as.vector(mueller(jones, normalise = TRUE)$transmission), tolerance = 1e-12)
})

test_that("mueller(), stokes() and ellipsometry() read Mueller-level results", {
  result <- solve_4x4(film_on_slab(), angle = c(50, 70), wavelength = 0.6328,
                      angle_unit = "deg")
  m <- mueller(result)
  expect_s3_class(m, "calvera_mueller")
  expect_named(m, c("reflection", "transmission"))
  expect_identical(dim(m$reflection), c(4L, 4L, 2L))
  expect_identical(m$reflection["S0", "S1", 2], result$mr12[2])
  expect_identical(m$transmission["S3", "S2", 1], result$mt43[1])
  expect_named(attr(m$reflection, "points"), c("wavelength", "angle", "psi"))
  normalised <- mueller(result, direction = "reflection", normalise = TRUE)
  expect_named(normalised, "reflection")
  expect_identical(unname(normalised$reflection[1, 1, ]), c(1, 1))

  s <- stokes(result, "+45", direction = "reflection")
  expect_equal(s$S0, result$mr11 + result$mr13, tolerance = 1e-14)
  expect_true(all(s$dop < 1 - 1e-4))

  # Psi from the intensities, tan^2 Psi = Rp / Rs; the back side's light
  # depolarises the reflection a little.
  e <- ellipsometry(result, angle_unit = "deg")
  expect_named(e, c("wavelength", "angle", "psi", "Psi_pp", "Delta_pp", "P"))
  expect_equal(tan(degrees_to_radians(e$Psi_pp))^2, result$Rp / result$Rs, tolerance = 1e-12)
  expect_true(all(e$P < 1 - 1e-4))
  # A bare half-space has the coherent solution's angles and no
  # depolarisation.
  half_space <- uniaxial_stack(eps_o = c(1, complex(real = 15.1, imaginary = 0.15)))
  coherent <- ellipsometry(half_space, angle = c(60, 75), wavelength = 0.6328, angle_unit = "deg")
  from_mueller <- ellipsometry(average_mueller(half_space, angle = c(60, 75),
                                               wavelength = 0.6328, angle_unit = "deg"),
                               angle_unit = "deg")
  expect_equal(from_mueller$Psi_pp, coherent$Psi_pp, tolerance = 1e-10)
  expect_equal(from_mueller$Delta_pp, coherent$Delta_pp, tolerance = 1e-10)
  expect_equal(from_mueller$P, c(1, 1), tolerance = 1e-12)
  # An anisotropic film converts p and s: no single Psi and Delta.
  anisotropic <- average_mueller(glass_film_air(), angle = 0.5, wavelength = 0.6328)
  expect_true(is.nan(ellipsometry(anisotropic)$Psi_pp))
  expect_error(generalised_ellipsometry(result), "holds Mueller matrices")
  # The long form: one row per point and quantity.
  long <- calvera_long(result)
  expect_identical(nrow(long), 2L * 36L)
  # A spectrum: one sweep per wavelength, in the order given.
  spectrum <- solve_4x4(film_on_slab(), angle = c(50, 70), wavelength = c(0.5, 0.6, 0.7),
                        angle_unit = "deg")
  expect_identical(spectrum$wavelength, rep(c(0.5, 0.6, 0.7), each = 2))
  expect_identical(spectrum[3:4, "mr12"], solve_4x4(film_on_slab(), angle = c(50, 70),
                                                    wavelength = 0.6, angle_unit = "deg")$mr12)
  expect_identical(long$value[long$quantity == "mr12"], result$mr12)
})

test_that("Mueller-level results are told apart by their class, however they are made", {
  made <- list(
    incoherent = solve_4x4(film_on_slab(), angle = c(0.2, 0.9), wavelength = 0.6328),
    spectrum = solve_4x4(film_on_slab(), angle = c(0.2, 0.9), wavelength = c(0.5, 0.6)),
    average = average_mueller(glass_film_air(), angle = c(0.2, 0.9), wavelength = 0.6328,
                              aperture = 0.1, nodes = list(radial = 2, azimuth = 4)))
  for (name in names(made)) {
    result <- made[[name]]
    expect_identical(class(result), c("calvera_mueller_sweep", "data.frame"), info = name)
    expect_identical(attr(result, "angle_unit"), "rad", info = name)
    # Rows picked keep the class, and mueller() reads them as before.
    first <- result[1, ]
    expect_s3_class(first, "calvera_mueller_sweep")
    expect_identical(mueller(first)$reflection[, , 1], mueller(result)$reflection[, , 1],
                     info = name)
    # Columns picked without the matrices give a plain data frame, which
    # has no Jones columns either.
    powers <- result[, c("angle", "Rp", "Rs")]
    expect_identical(class(powers), "data.frame", info = name)
    expect_error(mueller(powers), "has no Jones columns")
    # The plain wide table: the same columns and values, no class.
    plain <- as.data.frame(result)
    expect_identical(class(plain), "data.frame")
    expect_identical(unclass(plain), unclass(result))
    # The long table: one row per point and quantity, the values as they are.
    long <- calvera_long(result, quantities = c("Rs", "mt23"))
    expect_identical(long$value, c(result$Rs, result$mt23), info = name)
    expect_identical(levels(long$quantity), c("Rs", "mt23"))
  }
  # A spectrum is the sweeps of its wavelengths one after the other.
  at_06 <- solve_4x4(film_on_slab(), angle = c(0.2, 0.9), wavelength = 0.6)
  expect_identical(unclass(made$spectrum[3:4, ])[-1], unclass(at_06)[-1])
  # A data frame of the same columns made by hand is not a Mueller-level
  # result: the class, not the column names, decides.
  by_hand <- as.data.frame(made$incoherent)
  expect_error(mueller(by_hand), "has no Jones columns")
  expect_error(ellipsometry(by_hand), "must be a data frame from solve_4x4")
})

test_that("a Mueller-level result prints its points and power fractions", {
  result <- solve_4x4(film_on_slab(), angle = c(0.2, 0.9), wavelength = c(0.5, 0.6))
  printed <- capture.output(print(result))
  expect_match(printed[1], "4 sweep points at 2 wavelengths", fixed = TRUE)
  expect_true(any(grepl("^ +wavelength +angle +psi +Rp +Rs +Tp +Ts$", printed)))
  # The entries of the matrices are named in the first line, not shown.
  expect_false(any(grepl("mr11", printed[-1], fixed = TRUE)))
  # The values shown are the result's.
  expect_true(any(grepl(format(result$Rp[4], digits = 7), printed, fixed = TRUE)))
  capture.output(expect_invisible(print(result)))
})

test_that("the averages depolarise, and a sweep cut into blocks has the same bits", {
  # A plate in a medium matched to its ordinary index: p light splits into
  # its two waves, whose phase difference spreads over the band and the
  # cone; a thickness spread of the film on the slab depolarises too.
  plate <- uniaxial_stack(eps_o = 2.39, eps_e = c(2.39, 2.42, 2.39), theta = c(0, pi / 2, 0),
                          phi = c(0, pi / 4, 0), thickness = c(0, 500, 0), unit = "um")
  band <- average_mueller(plate, angle = 0, wavelength = 0.6328, unit = "um", bandwidth = 0.02)
  cone <- average_mueller(plate, angle = 0, wavelength = 0.6328, unit = "um", aperture = 0.3)
  single <- solve_4x4(plate, angle = 0, wavelength = 0.6328, unit = "um")
  expect_lt(stokes(band, "p", direction = "transmission")$dop, 0.95)
  expect_lt(stokes(cone, "p", direction = "transmission")$dop, 0.95)
  expect_equal(stokes(single, "p", direction = "transmission")$dop, 1, tolerance = 1e-12)
  film <- uniaxial_stack(eps_o = c(1, 3.2, 2.25), thickness = c(0, 0.3, 0))
  spread <- average_mueller(film, angle = 1, wavelength = 0.6328, thickness_sd = 0.03,
                            thickness_layer = 2)
  expect_lt(stokes(spread, "+45", direction = "reflection")$dop, 0.995)

  angles <- seq(0, 1.2, length.out = 23)
  whole <- average_mueller(film_on_slab(), angle = angles, wavelength = 0.6328,
                           aperture = 0.05, nodes = list(radial = 2, azimuth = 3))
  withr::local_options(calvera.block_points = 4L)
  blocks <- average_mueller(film_on_slab(), angle = angles, wavelength = 0.6328,
                            aperture = 0.05, nodes = list(radial = 2, azimuth = 3), threads = 2)
  expect_identical(blocks, whole)
})

test_that("a stack's materials are evaluated at the band's nodes", {
  # A constant material is the number it stands for.
  numbers <- film_on_slab()
  with_material <- uniaxial_stack(eps_o = list(1, 2.1, constant_material(eps = 2.25), 1),
                                  thickness = c(0, 0.3, 1000, 0),
                                  coherent = c(TRUE, TRUE, FALSE, TRUE))
  a <- average_mueller(with_material, angle = 0.6, wavelength = 0.6, unit = "um",
                       bandwidth = 0.01)
  b <- average_mueller(numbers, angle = 0.6, wavelength = 0.6, bandwidth = 0.01)
  expect_identical(unname(lapply(a, identity)), unname(lapply(b, identity)))
  expect_identical(attr(a, "wavelength_unit"), "um")
  # A dispersive substrate: the average is the weighted mean of the
  # results at the band's nodes (the library's rule), each with the
  # substrate's permittivity at that node, and differs from the centre's.
  glass <- cauchy_material(c(1.5, 0.004), unit = "um")
  dispersive <- uniaxial_stack(eps_o = list(1, 2.1, glass, 1), thickness = c(0, 0.3, 1000, 0),
                               coherent = c(TRUE, TRUE, FALSE, TRUE))
  band <- average_mueller(dispersive, angle = 0.6, wavelength = 0.6, unit = "um",
                          bandwidth = 0.1, line_shape = "top_hat", nodes = list(spectral = 5))
  rule <- .C(calvera:::C_calvera_spectral_nodes, 2L, 5L, 0.6, 0.1, nodes = double(5),
             weights = double(5))
  at_nodes <- solve_4x4(dispersive, angle = 0.6, wavelength = rule$nodes, unit = "um")
  expect_equal(band$Rp, sum(rule$weights * at_nodes$Rp), tolerance = 1e-13)
  expect_equal(band$mr34, sum(rule$weights * at_nodes$mr34), tolerance = 1e-13)
  expect_gt(abs(band$Rp - solve_4x4(dispersive, angle = 0.6, wavelength = 0.6,
                                    unit = "um")$Rp), 1e-6)
  # Thicknesses in nm, wavelengths in um: the spread converts with them.
  in_nm <- uniaxial_stack(eps_o = c(1, 3.2, 2.25), thickness = c(0, 300, 0), unit = "nm")
  in_um <- uniaxial_stack(eps_o = c(1, 3.2, 2.25), thickness = c(0, 0.3, 0), unit = "um")
  expect_equal(average_mueller(in_nm, angle = 1, wavelength = 0.6328, unit = "um",
                               thickness_sd = 30, thickness_layer = 2)$mr33,
               average_mueller(in_um, angle = 1, wavelength = 0.6328, unit = "um",
                               thickness_sd = 0.03, thickness_layer = 2)$mr33,
               tolerance = 1e-12)
})

test_that("stacks with incoherent layers and bad averages are refused", {
  stack <- film_on_slab()
  expect_error(solve_2x2(stack, angle = 0, wavelength = 0.6), "incoherent layers")
  expect_error(conoscope(stack, wavelength = 0.6), "incoherent layers")
  expect_error(absorption(stack, angle = 0, wavelength = 0.6), "incoherent layers")
  expect_error(solve_4x4(stack, angle = 0, wavelength = 0.6, raw = TRUE), "raw coefficients")
  expect_error(average_mueller(stack, angle = 0, wavelength = 0.6, aperture = 1),
               "below the index")
  expect_error(average_mueller(stack, angle = 1.4, wavelength = 0.6, aperture = 0.3),
               "reaches grazing incidence")
  expect_error(average_mueller(stack, angle = 0, wavelength = 0.6, aperture = -0.1),
               "'aperture' must be one finite number")
  expect_error(average_mueller(stack, angle = 0, wavelength = 0.6, bandwidth = 2),
               "too wide for the wavelength")
  expect_error(average_mueller(stack, angle = 0, wavelength = 0.6, line_shape = "square",
                               bandwidth = 0.01), "'line_shape'")
  expect_error(average_mueller(stack, angle = 0, wavelength = 0.6, thickness_sd = 0.01),
               "'thickness_layer' must name one inner layer")
  expect_error(average_mueller(stack, angle = 0, wavelength = 0.6, thickness_sd = 0.01,
                               thickness_layer = 4), "'thickness_layer' must name")
  expect_error(average_mueller(stack, angle = 0, wavelength = 0.6, thickness_sd = 0.2,
                               thickness_layer = 2), "negative thicknesses")
  expect_error(average_mueller(stack, angle = 0, wavelength = 0.6, nodes = list(rings = 3)),
               "'nodes' must be named")
  expect_error(average_mueller(stack, angle = 0, wavelength = 0.6, nodes = list(radial = 0)),
               "'nodes' radial must be a whole number from 1 to 256")
  expect_error(average_mueller(stack, angle = 0, wavelength = 0.6, aperture = 0.1,
                               bandwidth = 0.01, nodes = c(radial = 256, azimuth = 1024,
                                                           spectral = 20)),
               "asks for 5242880 nodes per sweep point in all")
})

test_that("average_mueller() takes several wavelengths, each averaged as on its own", {
  glass <- cauchy_material(c(1.5, 0.004), unit = "um")
  slab <- uniaxial_stack(eps_o = list(1, 2.1, glass, 1), thickness = c(0, 0.3, 1000, 0),
                         coherent = c(TRUE, TRUE, FALSE, TRUE), unit = "um")
  lambda <- c(0.45, 0.55, 0.65)
  angles <- c(0.1, 0.5)
  all <- average_mueller(slab, angle = angles, wavelength = lambda, unit = "um",
                         aperture = 0.1, bandwidth = 0.005, thickness_sd = 0.01,
                         thickness_layer = 2, nodes = list(radial = 2, azimuth = 4,
                                                           spectral = 3, thickness = 3))
  expect_identical(all$wavelength, rep(lambda, each = length(angles)))
  expect_identical(attr(all, "wavelength_unit"), "um")
  for (k in seq_along(lambda)) {
    one <- average_mueller(slab, angle = angles, wavelength = lambda[k], unit = "um",
                           aperture = 0.1, bandwidth = 0.005, thickness_sd = 0.01,
                           thickness_layer = 2, nodes = list(radial = 2, azimuth = 4,
                                                             spectral = 3, thickness = 3))
    rows <- all$wavelength == lambda[k]
    expect_identical(unname(lapply(all[rows, names(one)], identity)),
                     unname(lapply(one, identity)), info = k)
  }
  # The glass disperses: the averages differ from one wavelength to the next.
  expect_gt(abs(all$Tp[1] - all$Tp[5]), 1e-4)
  # The aperture is judged against the incidence index at every wavelength.
  thin_air <- uniaxial_stack(eps_o = list(constant_material(n = 1), 2.25), unit = "um")
  expect_error(average_mueller(thin_air, angle = 0, wavelength = lambda, unit = "um",
                               aperture = 1),
               "'aperture' 1 must be below the index 1 of the incidence medium at wavelength",
               fixed = TRUE)
})
