amplitudes <- c("rpp", "rsp", "rps", "rss", "tpp", "tsp", "tps", "tss")
powers <- c("Rpp", "Rsp", "Rps", "Rss", "Tpp", "Tsp", "Tps", "Tss")

test_that("uniaxial layers of layer_stack() give the results of uniaxial_stack()", {
  # Numbers as principal values (o, o, e) with Euler angles (phi, theta,
  # any psi), an absorbing exit medium, a spectrum of two wavelengths.
  u <- uniaxial_stack(eps_o = c(1.2, 2.3 + 0.02i, 2.0, 2.25 + 0.1i),
                      eps_e = c(1.2, 2.8 + 0.01i, 2.6, 2.25 + 0.1i),
                      theta = c(0, 0.7, 1.3, 0), phi = c(0, 0.4, -2.1, 0),
                      thickness = c(0, 0.5, 0.31, 0))
  l <- layer_stack(list(1.2, c(2.3 + 0.02i, 2.3 + 0.02i, 2.8 + 0.01i), c(2.0, 2.0, 2.6),
                        2.25 + 0.1i),
                   euler = list(NULL, c(0.4, 0.7, 1.9), c(-2.1, 1.3, -0.5), NULL),
                   thickness = c(0, 0.5, 0.31, 0))
  a <- solve_4x4(u, angle = c(0, 0.5, 1.2), psi = c(0, 1, 2.5), wavelength = c(0.5, 0.71))
  b <- solve_4x4(l, angle = c(0, 0.5, 1.2), psi = c(0, 1, 2.5), wavelength = c(0.5, 0.71))
  expect_identical(names(a), names(b))
  expect_identical(a[, c("wavelength", "angle", "psi")], b[, c("wavelength", "angle", "psi")])
  expect_lt(max(abs(as.matrix(a[, amplitudes]) - as.matrix(b[, amplitudes]))), 1e-12)
  expect_lt(max(abs(as.matrix(a[, powers]) - as.matrix(b[, powers]))), 1e-12)
  expect_identical(attributes(a)[c("angle_unit", "outputs", "class")],
                   attributes(b)[c("angle_unit", "outputs", "class")])

  # A uniaxial material stands for (o, o, e); thicknesses in nm.
  e7 <- builtin_material("E7")
  mu <- uniaxial_stack(eps_o = list(1, e7, 2.25), theta = c(0, 0.7, 0), phi = c(0, 0.4, 0),
                       thickness = c(0, 500, 0), unit = "nm")
  ml <- layer_stack(list(1, e7, 2.25), euler = list(NULL, c(0.4, 0.7, 0), NULL),
                    thickness = c(0, 500, 0), unit = "nm")
  x <- solve_4x4(mu, angle = 0.3, wavelength = c(500, 600), unit = "nm")
  y <- solve_4x4(ml, angle = 0.3, wavelength = c(0.5, 0.6), unit = "um")
  expect_lt(max(abs(as.matrix(x[, amplitudes]) - as.matrix(y[, amplitudes]))), 1e-12)
})

test_that("materials are evaluated once per wavelength: the same bits as their numbers", {
  e7 <- builtin_material("E7")
  silica <- builtin_material("fused_silica")
  wl <- c(0.5, 0.65)
  m <- layer_stack(list(1, list(silica, 2.2, e7$ordinary), 2.25),
                   euler = c(0.3, 1.1, -0.4), thickness = c(0, 0.4, 0), unit = "um")
  with_materials <- solve_4x4(m, angle = c(0.2, 0.9), wavelength = wl, unit = "um")
  for (w in seq_along(wl)) {
    n <- layer_stack(list(1, c(permittivity(silica, wl[w], "um"), 2.2,
                               permittivity(e7$ordinary, wl[w], "um")), 2.25),
                     euler = c(0.3, 1.1, -0.4), thickness = c(0, 0.4, 0), unit = "um")
    numbers <- solve_4x4(n, angle = c(0.2, 0.9), wavelength = wl[w], unit = "um")
    rows <- with_materials$wavelength == wl[w]
    expect_identical(unname(as.matrix(with_materials[rows, amplitudes])),
                     unname(as.matrix(numbers[, amplitudes])))
  }
})

test_that("a sweep has the same bits for every thread count and split into calls", {
  s <- layer_stack(list(1, c(2.1, 2.5 + 0.01i, 2.9), matrix(c(2.4, -0.05i, 0, 0.05i, 2.4, 0,
                                                              0, 0, 2.3), 3), 1.5),
                   euler = list(NULL, c(0.2, 0.9, 1.4), NULL, NULL), thickness = c(0, 0.3, 0.6, 0))
  angle <- seq(0, 1.4, length.out = 23)
  psi <- seq(-3, 3, length.out = 23)
  one <- solve_4x4(s, angle = angle, psi = psi, wavelength = c(0.45, 0.8), threads = 1)
  four <- solve_4x4(s, angle = angle, psi = psi, wavelength = c(0.45, 0.8), threads = 4)
  expect_identical(one, four)
  part <- solve_4x4(s, angle = angle[12:23], psi = psi[12:23], wavelength = 0.8, threads = 2)
  rows <- 23 + 12:23
  expect_identical(unname(as.matrix(one[rows, c(amplitudes, powers)])),
                   unname(as.matrix(part[, c(amplitudes, powers)])))
})

test_that("a lossless biaxial stack conserves energy and a gyrotropic slab rotates light", {
  s <- layer_stack(list(1, c(2.2, 2.6, 3.1), 2.25), euler = c(0.5, 0.8, 0.2),
                   thickness = c(0, 1.3, 0))
  r <- solve_4x4(s, angle = c(0, 0.6, 1.2), psi = 0.4, wavelength = 0.6)
  expect_equal(r$Rpp + r$Rsp + r$Tpp + r$Tsp, rep(1, 3), tolerance = 1e-12)
  expect_equal(r$Rps + r$Rss + r$Tps + r$Tss, rep(1, 3), tolerance = 1e-12)

  # Faraday rotation at normal incidence in a slab between media of its
  # mean index: the circular waves see eps - g and eps + g, so x light
  # turns by k0 d (n+ - n-) / 2 towards +y (to within the 1e-6 of the faint
  # reflections at the faces; the C++ tests take the full Airy sums).
  g <- 0.01
  eps <- 2.25
  faraday <- layer_stack(list(eps, matrix(c(eps, -1i * g, 0, 1i * g, eps, 0, 0, 0, eps), 3),
                              eps), thickness = c(0, 40, 0))
  f <- solve_4x4(faraday, angle = 0, wavelength = 0.6)
  turn <- 2 * pi / 0.6 * 40 * (sqrt(eps + g) - sqrt(eps - g)) / 2
  expect_lt(abs(Arg(f$tsp / f$tpp)), 1e-5)
  expect_lt(abs(atan(Re(f$tsp / f$tpp)) - atan(tan(turn))), 1e-5)
  expect_gt(turn, 1)
  expect_equal(f$Rpp + f$Rsp + f$Tpp + f$Tsp, 1, tolerance = 1e-12)
})

test_that("printing says what each layer is", {
  e7 <- builtin_material("E7")
  s <- layer_stack(list(1, e7, c(2, 2.1, 2.2), c(2, 2, 2.4),
                        matrix(c(2, -0.1i, 0, 0.1i, 2, 0, 0, 0, 2), 3), 2.25),
                   thickness = c(0, 1, 1, 1, 1, 0), unit = "um")
  out <- capture.output(print(s))
  expect_match(out[1], "6 general layers.*thicknesses in")
  expect_true(any(grepl("isotropic, eps 1", out)))
  expect_true(any(grepl("uniaxial, E7 \\(o, o, e\\)", out)))
  expect_true(any(grepl("biaxial, principal \\(2\\+0i, 2.1\\+0i, 2.2\\+0i\\)", out)))
  expect_true(any(grepl("uniaxial, principal", out)))
  expect_true(any(grepl("gyrotropic", out)))
  expect_match(out[length(out)], "Layer 1 is the incidence medium, layer 6 the exit medium")
})

test_that("bad layers are refused with the layer and the argument the library names", {
  bad <- list(
    list(args = list(eps = list(1, 2 - 0.1i, 2), thickness = c(0, 1, 0)),
         message = "'stack' layer 2, 'eps': must not be a gain medium"),
    list(args = list(eps = list(1, c(2, 2.1, 2.2))),
         message = "'stack' layer 2, 'eps': the outer media must be isotropic"),
    list(args = list(eps = list(1, 2, 2), thickness = c(0, -1, 0)),
         message = "'stack' layer 2, 'thickness': must be finite and not negative"),
    list(args = list(eps = list(1, matrix(1:4, 2), 2)),
         message = "layer 2: a matrix in 'eps' must be a numeric or complex 3 x 3 one"),
    list(args = list(eps = list(1, "glass", 2)),
         message = "layer 2 of 'eps' must be a number, a material"),
    list(args = list(eps = list(1, diag(3) * 2, 2), euler = c(0, 1, 0)),
         message = "layer 2: a tensor given as a matrix stands in the frame of the stack"),
    list(args = list(eps = list(1, 2, 2), euler = list(NULL, c(1, 2), NULL)),
         message = "'euler\\[\\[2\\]\\]' must be three angles")
  )
  for (case in bad) {
    expect_error(do.call(layer_stack, case$args), case$message)
  }
  s <- layer_stack(list(1, c(2, 2.1, 2.2), 1), thickness = c(0, 1, 0))
  expect_error(solve_2x2(s, angle = 0, wavelength = 0.6),
               "the two-by-two solver takes stacks of uniaxial layers")
  expect_error(solve_4x4(s, angle = 0, wavelength = 0.6, raw = TRUE), "physical outputs only")
})

test_that("ellipsometry() takes a stack of general layers as it takes its sweep", {
  s <- layer_stack(list(1, c(2.1, 2.5 + 0.02i, 2.9), 2.25), euler = c(0.3, 0.8, 0.1),
                   thickness = c(0, 0.4, 0))
  direct <- ellipsometry(s, angle = c(0.5, 1), psi = 0.2, wavelength = 0.6)
  via <- ellipsometry(solve_4x4(s, angle = c(0.5, 1), psi = 0.2, wavelength = 0.6))
  expect_identical(direct, via)
  # Off-diagonal Jones terms of a tilted biaxial film: generalised
  # ellipsometry sees them.
  expect_true(all(abs(via$Aps) > 1e-3))
})

test_that("conoscope() of a uniaxial plate as general layers is that of uniaxial_stack()", {
  u <- uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1), theta = c(0, 0.3, 0),
                      phi = c(0, 0.5, 0), thickness = c(0, 5, 0))
  l <- layer_stack(list(1, c(1.52^2, 1.52^2, 1.72^2), 1), euler = list(NULL, c(0.5, 0.3, 0), NULL),
                   thickness = c(0, 5, 0))
  a <- conoscope(u, wavelength = 0.55, n_angle = 6, n_azimuth = 12)
  b <- conoscope(l, wavelength = 0.55, n_angle = 6, n_azimuth = 12)
  expect_lt(max(abs(a$transmission - b$transmission)), 1e-12)
  expect_gt(max(a$transmission), 0.01)
  expect_error(conoscope(l, wavelength = 0.55, method = "2x2"),
               "the two-by-two solver takes stacks of uniaxial layers")
})

test_that("incoherent layers: solve_4x4() gives the Mueller-level result of the uniaxial path", {
  # A tilted uniaxial film on a thick glass substrate, an absorbing uniaxial
  # plate behind it, both incoherent: the same stack as uniaxial layers and
  # as general ones (principal values (o, o, e), Euler angles (phi, theta,
  # 0)).
  coherent <- c(TRUE, TRUE, FALSE, FALSE, TRUE)
  u <- uniaxial_stack(eps_o = c(1, 2.3 + 0.002i, 2.25, 2.2 + 1e-5i, 1.44),
                      eps_e = c(1, 2.6 + 0.004i, 2.25, 2.5 + 2e-5i, 1.44),
                      theta = c(0, 0.6, 0, 0.8, 0), phi = c(0, 0.3, 0, -0.5, 0),
                      thickness = c(0, 0.21, 1000, 400, 0), coherent = coherent)
  g <- layer_stack(list(1, c(2.3 + 0.002i, 2.3 + 0.002i, 2.6 + 0.004i), 2.25,
                        c(2.2 + 1e-5i, 2.2 + 1e-5i, 2.5 + 2e-5i), 1.44),
                   euler = list(NULL, c(0.3, 0.6, 0), NULL, c(-0.5, 0.8, 0), NULL),
                   thickness = c(0, 0.21, 1000, 400, 0), coherent = coherent)
  expect_true(any(grepl("coherent", capture.output(print(g)))))
  a <- solve_4x4(u, angle = c(0, 0.4, 1.1), psi = c(0, 0.7, -2), wavelength = c(0.5, 0.63))
  b <- solve_4x4(g, angle = c(0, 0.4, 1.1), psi = c(0, 0.7, -2), wavelength = c(0.5, 0.63))
  expect_s3_class(b, "calvera_mueller_sweep")
  expect_identical(names(b), names(a))
  expect_identical(b[, c("wavelength", "angle", "psi")], a[, c("wavelength", "angle", "psi")])
  # The two solvers' normal wave numbers differ by rounding, which a
  # thickness of 1e4 wavelengths turns into some 1e-12 in the coherences.
  expect_lt(max(abs(as.matrix(a) - as.matrix(b))), 1e-11)
  # The Mueller-level functions take the result as they take the uniaxial one.
  expect_lt(max(abs(mueller(b)$transmission - mueller(a)$transmission)), 1e-11)
  expect_equal(stokes(b, c(1, 0, 1, 0)), stokes(a, c(1, 0, 1, 0)), tolerance = 1e-10)
  expect_equal(ellipsometry(b), ellipsometry(a), tolerance = 1e-9)
  expect_error(solve_4x4(g, angle = 0, wavelength = 0.6, raw = TRUE), "physical outputs only")
})

test_that("an incoherent biaxial plate passes its two waves' intensities", {
  # Normal incidence, principal axes in the plane turned by 0.5 rad: each
  # wave's power is the incoherent sum of the multiple reflections in the
  # plate, and p light carries cos^2 of its power on the first axis.
  n1 <- sqrt(2.25 + 2e-5i)
  n2 <- sqrt(2.89 + 5e-5i)
  d <- 1000
  lambda <- 0.6
  sums <- function(n) {
    r1 <- Mod((n - 1) / (n + 1))^2
    a <- exp(-2 * 2 * pi / lambda * d * Im(n))
    loop <- 1 - r1^2 * a^2
    c(R = r1 + (1 - r1)^2 * r1 * a^2 / loop, T = (1 - r1)^2 * a / loop)
  }
  x <- sums(n1)
  y <- sums(n2)
  plate <- layer_stack(list(1, c(2.25 + 2e-5i, 2.89 + 5e-5i, 2.6), 1),
                       euler = list(NULL, c(0.5, 0, 0), NULL), thickness = c(0, d, 0),
                       coherent = c(TRUE, FALSE, TRUE))
  out <- solve_4x4(plate, angle = 0, wavelength = lambda)
  c2 <- cos(0.5)^2
  expected <- c(Rp = c2 * x[["R"]] + (1 - c2) * y[["R"]], Rs = (1 - c2) * x[["R"]] + c2 * y[["R"]],
                Tp = c2 * x[["T"]] + (1 - c2) * y[["T"]], Ts = (1 - c2) * x[["T"]] + c2 * y[["T"]])
  # The attenuation over 1e4 wavelengths turns the eigen-solver's rounding of
  # the wave numbers into some 1e-10.
  expect_lt(max(abs(unlist(out[1, names(expected)]) - expected)), 2e-10)
  expect_lt(abs(out$mt44), 1e-15)
})

test_that("Mueller matrices and generalised ellipsometry of a turned biaxial film", {
  s <- layer_stack(list(1, c(2.1, 2.5 + 0.02i, 2.9), 2.25), euler = c(0.6, 0.9, 0.2),
                   thickness = c(0, 0.4, 0))
  out <- solve_4x4(s, angle = c(0.3, 1), psi = 0.4, wavelength = 0.55)
  expect_true(all(Mod(out$rsp) > 1e-3) && all(Mod(out$rps) > 1e-3))
  m <- mueller(out)$reflection
  # M = A (J x conj(J)) A^-1 (A: to_stokes) for J = [[rpp, rps], [rsp, rss]],
  # A taking (Ep Ep*, Ep Es*, Es Ep*, Es Es*) to the Stokes vector with
  # S2 = 2 Re(Ep Es*), S3 = 2 Im(Ep Es*).
  to_stokes <- matrix(c(1, 0, 0, 1, 1, 0, 0, -1, 0, 1, 1, 0, 0, -1i, 1i, 0), 4, byrow = TRUE)
  for (k in 1:2) {
    jones <- matrix(c(out$rpp[k], out$rsp[k], out$rps[k], out$rss[k]), 2)
    expected <- Re(to_stokes %*% kronecker(jones, Conj(jones)) %*% solve(to_stokes))
    expect_lt(max(abs(m[, , k] - expected)), 1e-14)
  }
  # The cross-polarised ratios are there, and the normalised Mueller
  # entries are those of the same Jones matrices.
  ge <- generalised_ellipsometry(out)
  expect_true(all(ge$Psi_ps > 1e-3 & ge$Psi_sp > 1e-3))
  expect_equal(ge$m34, m[3, 4, ] / m[1, 1, ], tolerance = 1e-12)
  expect_equal(ge$m23, m[2, 3, ] / m[1, 1, ], tolerance = 1e-12)
})

test_that("field_profile() and absorption() take a stack of general layers", {
  # Uniaxial and isotropic absorbing films as general layers give the
  # uniaxial stack's fields and absorbed fractions, with the same columns.
  u <- uniaxial_stack(eps_o = c(1, 2.3 + 0.05i, 1.9 + 0.2i, 2.25),
                      eps_e = c(1, 2.7 + 0.1i, 1.9 + 0.2i, 2.25), theta = c(0, 0.6, 0, 0),
                      phi = c(0, 0.3, 0, 0), thickness = c(0, 0.21, 0.1, 0))
  g <- layer_stack(list(1, c(2.3 + 0.05i, 2.3 + 0.05i, 2.7 + 0.1i), 1.9 + 0.2i, 2.25),
                   euler = list(NULL, c(0.3, 0.6, 0), NULL, NULL),
                   thickness = c(0, 0.21, 0.1, 0))
  a <- field_profile(u, angle = 0.5, psi = 0.2, wavelength = c(0.5, 0.6), polarisation = "s")
  b <- field_profile(g, angle = 0.5, psi = 0.2, wavelength = c(0.5, 0.6), polarisation = "s")
  expect_identical(attributes(b), attributes(a))
  expect_identical(b$layer, a$layer)
  for (name in c("Ex", "Ey", "Ez", "E2")) expect_lt(max(Mod(b[[name]] - a[[name]])), 1e-12)
  x <- absorption(u, angle = c(0, 0.5), psi = c(0, 1), wavelength = c(0.5, 0.6),
                  polarisation = c(0.6, 0.8i))
  y <- absorption(g, angle = c(0, 0.5), psi = c(0, 1), wavelength = c(0.5, 0.6),
                  polarisation = c(0.6, 0.8i))
  expect_identical(attributes(y), attributes(x))
  expect_lt(max(abs(as.matrix(y) - as.matrix(x))), 1e-12)

  # A turned absorbing biaxial film and a gyrotropic one: the films' absorbed
  # fractions, R and T add up to 1.
  s <- layer_stack(list(1.2, c(2.1 + 0.1i, 2.5, 2.9 + 0.05i),
                        matrix(c(2.4 + 0.02i, -0.1i, 0, 0.1i, 2.4 + 0.02i, 0, 0, 0, 2.3), 3),
                        2.25),
                   euler = list(NULL, c(0.6, 0.9, 0.2), NULL, NULL),
                   thickness = c(0, 0.3, 0.2, 0))
  out <- absorption(s, angle = c(0, 0.7), psi = 0.4, wavelength = 0.55, polarisation = "p")
  total <- tapply(out$absorbed, out$angle, sum) + tapply(out$R, out$angle, mean) +
    tapply(out$T, out$angle, mean)
  expect_lt(max(abs(total - 1)), 1e-12)
  expect_true(all(out$absorbed > 0))

  inc <- layer_stack(list(1, 2.25, 1), thickness = c(0, 1000, 0), coherent = c(TRUE, FALSE, TRUE))
  expect_error(absorption(inc, angle = 0, wavelength = 0.6), "only solve_4x4\\(\\) treats them")
  expect_error(field_profile(inc, angle = 0, wavelength = 0.6), "incoherent layers")
})
