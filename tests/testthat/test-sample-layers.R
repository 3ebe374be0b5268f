# Layers of real samples: a rough surface against a film whose permittivity
# is the two-component Bruggeman root worked here, its limits, a fit of its
# thickness and fraction; graded films against finely cut ones; twisted
# nematic cells against the Gooch-Tarry transmission; cells that must equal
# one uniaxial layer; refused arguments.

# The two-component Bruggeman permittivity: f1 (e1 - e) / (e1 + 2 e) +
# f2 (e2 - e) / (e2 + 2 e) = 0 is the quadratic 2 e^2 - b e - e1 e2 = 0 with
# b = (3 f1 - 1) e1 + (3 f2 - 1) e2; of its two roots the passive one
# (Im e >= 0; for lossless components the positive one).
bruggeman_by_hand <- function(e1, e2, f1) {
  f2 <- 1 - f1
  b <- (3 * f1 - 1) * e1 + (3 * f2 - 1) * e2
  root <- sqrt(b^2 + 8 * e1 * e2)
  roots <- cbind((b + root) / 4, (b - root) / 4)
  pick <- ifelse(Im(roots[, 1]) > Im(roots[, 2]) |
                   (Im(roots[, 1]) == Im(roots[, 2]) & Re(roots[, 1]) > 0), 1, 2)
  roots[cbind(seq_along(pick), pick)]
}

psi_delta <- function(stack, wavelength, angle) {
  e <- ellipsometry(solve_4x4(stack, angle = angle, wavelength = wavelength, unit = "nm",
                              angle_unit = "deg"), angle_unit = "deg")
  cbind(e$Psi_pp, e$Delta_pp)
}

test_that("a rough surface is the thin Bruggeman film of the material below and void", {
  substrate <- tauc_lorentz_material(gap = 1.1, amplitude = 150, energy = 3.5, broadening = 1.8)
  wavelength <- c(350, 500, 800)
  angle <- c(55, 70, 75)
  eps_below <- permittivity(substrate, wavelength, unit = "nm")
  for (case in list(list(f = 0.5, d = 3), list(f = 0.27, d = 6.5), list(f = 0.8, d = 1.2))) {
    rough <- sample_stack(1, roughness_layer(substrate, case$d, case$f, unit = "nm"), substrate)
    eps_film <- bruggeman_by_hand(eps_below, 1, case$f)
    for (k in seq_along(wavelength)) {
      by_hand <- uniaxial_stack(eps_o = c(1, eps_film[k], eps_below[k]),
                                thickness = c(0, case$d, 0), unit = "nm")
      expect_equal(psi_delta(rough, wavelength[k], angle), psi_delta(by_hand, wavelength[k], angle),
                   tolerance = 1e-10, info = sprintf("f = %g, %g nm", case$f, wavelength[k]))
    }
  }
  # The layer changes Psi/Delta visibly: the comparison above is not idle.
  bare <- uniaxial_stack(eps_o = c(1, eps_below[2]), unit = "nm")
  rough <- sample_stack(1, roughness_layer(substrate, 3, unit = "nm"), substrate)
  expect_gt(max(abs(psi_delta(rough, 500, 70) - psi_delta(bare, 500, 70))), 0.5)
})

test_that("roughness of fraction 1 is the material below and of fraction 0 the ambient", {
  substrate <- constant_material(eps = 15.1 + 0.15i)
  glass <- constant_material(eps = 2.25)
  angles <- c(45, 70)
  bare <- psi_delta(uniaxial_stack(eps_o = list(glass, substrate), unit = "nm"), 600, angles)
  full <- sample_stack(glass, roughness_layer(substrate, 5, 1, ambient = glass, unit = "nm"),
                       substrate)
  none <- sample_stack(glass, roughness_layer(substrate, 5, 0, ambient = glass, unit = "nm"),
                       substrate)
  expect_equal(psi_delta(full, 600, angles), bare, tolerance = 1e-12)
  expect_equal(psi_delta(none, 600, angles), bare, tolerance = 1e-12)
  # Half and half with that ambient is a film of its own.
  half <- sample_stack(glass, roughness_layer(substrate, 5, 0.5, ambient = glass, unit = "nm"),
                       substrate)
  expect_gt(max(abs(psi_delta(half, 600, angles) - bare)), 0.1)
})

test_that("the roughness thickness and fraction are fit parameters", {
  substrate <- tauc_lorentz_material(gap = 1.1, amplitude = 150, energy = 3.5, broadening = 1.8)
  model <- function(p, wavelength) {
    sample_stack(1, roughness_layer(substrate, p$d, p$f, unit = "nm"),
                 film_layer(1.46^2, 50, unit = "nm"), substrate)
  }
  grid <- expand.grid(wavelength = c(300, 400, 550, 700), angle = c(60, 70))
  truth <- ellipsometry(solve_4x4(model(list(d = 4, f = 0.35), NA), angle = unique(grid$angle),
                                  wavelength = unique(grid$wavelength), unit = "nm",
                                  angle_unit = "deg"), angle_unit = "deg")
  data <- data.frame(wavelength = truth$wavelength, angle = truth$angle, Psi = truth$Psi_pp,
                     Delta = truth$Delta_pp)
  fit <- fit_stack(model, data, start = c(d = 2, f = 0.5), lower = c(d = 0, f = 0),
                   upper = c(d = 20, f = 1), unit = "nm", angle_unit = "deg")
  expect_equal(unname(coef(fit)), c(4, 0.35), tolerance = 1e-5)
})

test_that("a graded film meets its tolerance against a finely cut one", {
  profile <- function(u) 2.1 + 3.5 * u^2 + 0.05i * u
  wavelength <- c(400, 650)
  angle <- c(0, 65)
  fine <- sample_stack(1, graded_layer(eps = profile, thickness = 300, sublayers = 6561,
                                       unit = "nm"), 2.25)
  r_fine <- solve_4x4(fine, angle = angle, wavelength = wavelength, unit = "nm",
                      angle_unit = "deg")
  for (tolerance in c(1e-3, 1e-5)) {
    graded <- graded_layer(eps = profile, thickness = 300, wavelength = wavelength,
                           angle = angle, tolerance = tolerance, unit = "nm", angle_unit = "deg")
    expect_lte(graded$error, tolerance)
    expect_equal(sum(graded$thickness), 300, tolerance = 1e-14)
    # The middles of the sublayers carry the profile.
    u <- (seq_len(graded$count) - 0.5) / graded$count
    expect_equal(unlist(graded$eps_o), profile(u), tolerance = 1e-15)
    r <- solve_4x4(sample_stack(1, graded, 2.25), angle = angle, wavelength = wavelength,
                   unit = "nm", angle_unit = "deg")
    columns <- c("rpp", "rss", "tpp", "tss")
    worst <- max(abs(as.matrix(r[columns]) - as.matrix(r_fine[columns])))
    # Chosen in vacuum, the count serves the film between other media too.
    expect_lte(worst, 2 * tolerance)
  }
})

test_that("a linear mixture graded linearly is the linear permittivity profile", {
  a <- constant_material(eps = 2.1)
  b <- constant_material(eps = 6.2 + 0.3i)
  by_mixture <- graded_layer(list(a, b), 150, wavelength = 500, unit = "nm")
  by_eps <- graded_layer(eps = function(u) 2.1 + u * (4.1 + 0.3i), thickness = 150,
                         wavelength = 500, unit = "nm")
  expect_identical(by_mixture$count, by_eps$count)
  eps_mixture <- vapply(by_mixture$eps_o, permittivity, complex(1), 500, unit = "nm")
  expect_equal(eps_mixture, unlist(by_eps$eps_o), tolerance = 1e-14)
  # A Bruggeman composition profile: the middles mixed by that rule.
  void <- constant_material(eps = 1)
  step <- graded_layer(list(b, void), 40, fraction = function(u) 0.2 + 0.6 * u,
                       model = "bruggeman", sublayers = 4, unit = "nm")
  f <- 0.2 + 0.6 * (seq_len(4) - 0.5) / 4
  expect_equal(vapply(step$eps_o, permittivity, complex(1), 500, unit = "nm"),
               bruggeman_by_hand(6.2 + 0.3i, 1, 1 - f), tolerance = 1e-12)
})

# The transmission of a twisted nematic between polarisers (Gooch and
# Tarry, J. Phys. D 8, 1575 (1975)), for a director in the layer plane
# twisting uniformly by Phi through the cell, at normal incidence, light
# polarised along the entrance director, reflections neglected. With the
# retardation Gamma = 2 pi dn d / lambda and X = sqrt(Phi^2 + (Gamma/2)^2)
# (X = Phi sqrt(1 + u^2), u = pi dn d / (lambda Phi)) the light leaves with
#   along the exit director:   T_par  = cos^2 X + (Gamma / 2X)^2 sin^2 X,
#   across the exit director:  T_perp = (Phi / X)^2 sin^2 X,
# whatever the handedness of the twist. For Phi = 90 degrees between
# parallel polarisers the analyser is across the exit director:
# T = sin^2(Phi sqrt(1 + u^2)) / (1 + u^2).
gooch_tarry <- function(twist, dn, d, lambda) {
  gamma <- 2 * pi * dn * d / lambda
  x <- sqrt(twist^2 + (gamma / 2)^2)
  list(along = cos(x)^2 + (gamma / (2 * x))^2 * sin(x)^2, across = (twist / x)^2 * sin(x)^2)
}

test_that("twisted nematic cells transmit as Gooch and Tarry's formula says, both solvers", {
  n_o <- 1.51
  n_e <- 1.55
  n_glass <- 1.53 # between the two: reflections of order 1e-5
  lc <- uniaxial_material(constant_material(n = n_o), constant_material(n = n_e))
  wavelength <- c(0.45, 0.55, 0.7)
  for (case in list(list(twist = 90, d = 6), list(twist = 90, d = 2.5), list(twist = 60, d = 8),
                    list(twist = -240, d = 5))) {
    # Director along s (azimuth 0) at the entrance, s-polarised light.
    cell <- lc_cell(lc, case$d, pretilt = 0, twist = case$twist, wavelength = wavelength,
                    tolerance = 1e-5, unit = "um", angle_unit = "deg")
    stack <- sample_stack(n_glass^2, cell, n_glass^2)
    expected <- gooch_tarry(case$twist * pi / 180, n_e - n_o, case$d, wavelength)
    phi <- case$twist * pi / 180
    for (solver in c("solve_4x4", "solve_2x2")) {
      out <- get(solver)(stack, angle = 0, wavelength = wavelength, unit = "um")
      # The exit director, c = (sin phi, -cos phi, 0) in the frame whose x
      # is p and y is s at normal incidence (calvera_conventions).
      along <- Mod(-sin(phi) * out$tps + cos(phi) * out$tss)^2
      across <- Mod(cos(phi) * out$tps + sin(phi) * out$tss)^2
      info <- sprintf("%s, twist %g, %g um", solver, case$twist, case$d)
      expect_lt(max(abs(along - expected$along)), 1e-3, label = info)
      expect_lt(max(abs(across - expected$across)), 1e-3, label = info)
      if (case$twist == 90) {
        u <- pi * (n_e - n_o) * case$d / (wavelength * pi / 2)
        expect_lt(max(abs(out$Tss - sin(pi / 2 * sqrt(1 + u^2))^2 / (1 + u^2))), 1e-3,
                  label = info)
      }
    }
  }
})

test_that("an untwisted cell of equal pretilts is one uniaxial layer, bit for bit", {
  eps <- c(1.52^2, 1.74^2 + 0.001i)
  for (pretilt in c(0, 7)) {
    cell <- lc_cell(eps, 4, pretilt = pretilt, azimuth = 30, wavelength = c(0.5, 0.6),
                    angle = c(0, 40), unit = "um", angle_unit = "deg")
    expect_identical(cell$count, 1L)
    one <- uniaxial_stack(eps_o = c(2.25, eps[1], 1), eps_e = c(2.25, eps[2], 1),
                          theta = c(0, 90 - pretilt, 0), phi = c(0, 30, 0),
                          thickness = c(0, 4, 0), unit = "um", angle_unit = "deg")
    grid <- list(angle = c(0, 20, 35), wavelength = c(0.5, 0.63), unit = "um",
                 angle_unit = "deg")
    from_cell <- do.call(solve_4x4, c(list(sample_stack(2.25, cell, 1)), grid))
    expect_identical(from_cell, do.call(solve_4x4, c(list(one), grid)))
  }
})

test_that("a user-given director profile is read as tilt from the plane and twist", {
  eps <- c(1.5^2, 1.7^2)
  flat <- function(u) list(tilt = rep(12, length(u)), twist = rep(0, length(u)))
  constant <- lc_cell(eps, 3, profile = flat,
                      azimuth = 15, wavelength = 0.55, unit = "um", angle_unit = "deg")
  uniform <- lc_cell(eps, 3, pretilt = 12, azimuth = 15, wavelength = 0.55, unit = "um",
                     angle_unit = "deg")
  expect_identical(constant$count, 1L)
  expect_identical(constant[c("theta", "phi", "thickness")], uniform[c("theta", "phi",
                                                                       "thickness")])
  # A linear profile given as a function is the built-in linear one.
  linear <- lc_cell(eps, 5, pretilt = c(2, 8), twist = 90, wavelength = 0.55, unit = "um",
                    angle_unit = "deg")
  given <- lc_cell(eps, 5, profile = function(u) list(tilt = 2 + 6 * u, twist = 90 * u),
                   wavelength = 0.55, unit = "um", angle_unit = "deg")
  expect_identical(given$count, linear$count)
  expect_equal(given$theta, linear$theta, tolerance = 1e-14)
  expect_equal(given$phi, linear$phi, tolerance = 1e-14)
  expect_gt(linear$count, 1)
  expect_equal(linear$theta[1], pi / 2 - (2 + 6 / (2 * linear$count)) * pi / 180,
               tolerance = 1e-14)
})

test_that("bad layer arguments are refused naming the argument", {
  film <- constant_material(eps = 4)
  cases <- list(
    list(quote(roughness_layer(film, 3, fraction = 1.2)), "fractions"),
    list(quote(roughness_layer(film, -1)), "thickness"),
    list(quote(roughness_layer("Si", 3)), "material_below"),
    list(quote(graded_layer(list(film, film), 10, fraction = function(u) u + 0.5,
                            wavelength = 500, unit = "nm")), "fraction"),
    list(quote(graded_layer(list(film, film), 10, unit = "nm")), "wavelength"),
    list(quote(graded_layer(eps = function(u) 2, thickness = 10, sublayers = 3)), "eps"),
    list(quote(graded_layer(list(film), 10, sublayers = 3)), "materials"),
    list(quote(graded_layer(eps = function(u) 2 + u, thickness = 10, sublayers = 0)),
         "sublayers"),
    list(quote(lc_cell(film, 5, sublayers = 3)), "material"),
    list(quote(lc_cell(c(2.25, 2.6), 5, pretilt = c(1, 2, 3), sublayers = 3)), "pretilt"),
    list(quote(lc_cell(c(2.25, 2.6), 5, profile = function(u) list(tilt = u), sublayers = 3)),
         "profile"),
    list(quote(lc_cell(c(2.25, 2.6), 5, twist = 1, wavelength = 0.5, tolerance = 0)),
         "tolerance"),
    list(quote(lc_cell(c(2.25, 2.6), 5, twist = 1, sublayers = 3,
                       profile = function(u) list(tilt = u, twist = u))), "without 'pretilt'"),
    list(quote(sample_stack(1, film, 2)), "film 1")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
  expect_warning(graded_layer(eps = function(u) 2 + 8 * u, thickness = 50, wavelength = 0.4,
                              tolerance = 1e-15),
                 "miss the tolerance")
})
