# The Cauchy model with an Urbach tail and Gaussian oscillators from R:
# values against their formulas evaluated here (Dawson's integral by R's
# own quadrature), units, sums with other models, and the refusals.

hc <- 1.2398419843320026  # eV um

test_that("the Cauchy model with an Urbach tail gives its formula", {
  l <- c(300, 450, 800)
  m <- cauchy_urbach_material(c(1.9, 0.02, 0.001), extinction = 0.01, exponent = 1.5,
                              edge = 3.2, unit = "um")
  lu <- l / 1000
  expected <- 1.9 + 0.02 / lu^2 + 0.001 / lu^4 + 1i * 0.01 * exp(1.5 * (hc / lu - 3.2))
  expect_equal(refractive_index(m, l, "nm"), expected, tolerance = 1e-14)
  expect_equal(permittivity(m, l, "nm"), expected^2, tolerance = 1e-14)
  # The coefficients in nm describe the same film.
  in_nm <- cauchy_urbach_material(c(1.9, 0.02e6, 0.001e12), extinction = 0.01,
                                  exponent = 1.5, edge = 3.2, unit = "nm")
  expect_equal(refractive_index(in_nm, l, "nm"), expected, tolerance = 1e-14)
})

dawson_integral <- function(x) {
  vapply(x, function(v) {
    integrate(function(t) exp(t^2 - v^2), 0, v, rel.tol = 1e-13)$value
  }, numeric(1))
}

test_that("Gaussian oscillators give their absorption and its transform", {
  e <- c(0.5, 2.5, 4, 4.3, 6)
  a <- c(5, 1.2)
  e0 <- c(4, 6.5)
  br <- c(1, 0.6)
  m <- gaussian_material(amplitude = a, energy = e0, broadening = br, eps_inf = 1.8)
  s <- br / (2 * sqrt(log(2)))
  expected <- 1.8
  for (j in 1:2) {
    u <- (e - e0[j]) / s[j]
    v <- (e + e0[j]) / s[j]
    expected <- expected + a[j] * (2 / sqrt(pi) * (dawson_integral(v) - dawson_integral(u)) +
                                     1i * (exp(-u^2) - exp(-v^2)))
  }
  expect_equal(permittivity(m, hc / e, "um"), expected, tolerance = 1e-11)
  expect_true(all(Im(refractive_index(m, hc / e, "um")) >= 0))
  # With a Tauc-Lorentz film: the sum of the two permittivities.
  tl <- tauc_lorentz_material(gap = 1.5, amplitude = 50, energy = 3.5, broadening = 1.5)
  g0 <- gaussian_material(amplitude = a, energy = e0, broadening = br, eps_inf = 0)
  expect_equal(permittivity(tl + g0, hc / e, "um"),
               permittivity(tl, hc / e, "um") + permittivity(g0, hc / e, "um"),
               tolerance = 1e-14)
})

test_that("non-physical parameters are refused naming the argument", {
  cases <- list(
    list(quote(gaussian_material(amplitude = -1, energy = 4, broadening = 1)),
         "'amplitude' must be non-negative"),
    list(quote(gaussian_material(amplitude = 1, energy = -4, broadening = 1)),
         "'energy' must be non-negative"),
    list(quote(gaussian_material(amplitude = 1, energy = 4, broadening = 0)),
         "'broadening' must be positive"),
    list(quote(gaussian_material(amplitude = c(1, 2), energy = 4, broadening = 1)),
         "one value per oscillator"),
    list(quote(cauchy_urbach_material(1.5, extinction = -0.1, exponent = 1, edge = 3,
                                      unit = "um")), "'extinction' must not be negative"),
    list(quote(cauchy_urbach_material(1.5, extinction = 0.1, exponent = -1, edge = 3,
                                      unit = "um")), "'exponent' must not be negative"),
    list(quote(cauchy_urbach_material(1.5, extinction = 0.1, exponent = 1, edge = NA,
                                      unit = "um")), "'edge'"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]]))
})

test_that("the Cody-Lorentz model gives its absorption and the transform of it", {
  p <- list(amplitude = 80, energy = 3.7, broadening = 2.4, gap = 1.6, edge_width = 1.2,
            transition = 1.8, urbach_energy = 0.05)
  m <- do.call(cody_lorentz_material, c(p, eps_inf = 1.2))
  band <- function(e) {
    g <- (e - p$gap)^2 / ((e - p$gap)^2 + p$edge_width^2)
    g * p$amplitude * p$energy * p$broadening * e /
      ((e^2 - p$energy^2)^2 + p$broadening^2 * e^2)
  }
  e1 <- p$transition * band(p$transition)
  eps2 <- function(e) {
    ifelse(e > p$transition, band(e), e1 / e * exp((e - p$transition) / p$urbach_energy))
  }
  e <- c(1.0, 1.75, 2.5, 3.7, 5.5)
  eps <- permittivity(m, hc / e, "um")
  expect_equal(Im(eps), eps2(e), tolerance = 1e-13)
  # Re eps by R's own adaptive quadrature of the Kramers-Kronig integral,
  # the pole subtracted; split at the kink.
  kk <- vapply(e, function(en) {
    f <- function(x) (x * eps2(x) - en * eps2(en)) / (x^2 - en^2)
    pieces <- sort(unique(c(0, p$transition, en, 50)))
    inner <- sum(vapply(seq_len(length(pieces) - 1), function(j) {
      integrate(f, pieces[j], pieces[j + 1], rel.tol = 1e-12, subdivisions = 1000L)$value
    }, numeric(1)))
    outer <- integrate(function(x) x * eps2(x) / (x^2 - en^2), 50, Inf, rel.tol = 1e-12)$value
    1.2 + 2 / pi * (inner + outer + en * eps2(en) * log((50 - en) / (50 + en)) / (2 * en))
  }, numeric(1))
  expect_equal(Re(eps), kk, tolerance = 1e-8)
})

test_that("non-physical Cody-Lorentz parameters are refused naming the argument", {
  good <- list(amplitude = 80, energy = 3.7, broadening = 2.4, gap = 1.6, edge_width = 1.2,
               transition = 1.8, urbach_energy = 0.05)
  cases <- list(list("amplitude", -1, "'amplitude' must be non-negative"),
                list("energy", 0, "'energy' must be positive"),
                list("broadening", -2, "'broadening' must be positive"),
                list("gap", -0.1, "'gap' must be non-negative"),
                list("edge_width", 0, "'edge_width' must be positive"),
                list("transition", 1.5, "'transition' .* must not be below 'gap'"),
                list("urbach_energy", 0, "'urbach_energy' must be positive"))
  for (case in cases) {
    args <- good
    args[[case[[1]]]] <- case[[2]]
    expect_error(do.call(cody_lorentz_material, args), case[[3]], info = case[[1]])
  }
})
