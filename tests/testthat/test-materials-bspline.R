# The B-spline absorption model from R: Im eps against the B-spline basis of
# R's splines package, Re eps against R's own quadrature of the
# Kramers-Kronig integral and against the transform of a hat worked by hand,
# uniform knots, the energy range, sums, and the refusals.

hc <- 1.2398419843320026  # eV um

# Im eps of a spline by splines::splineDesign (zero outside the knots).
spline_eps2 <- function(knots, coefficients, degree, e) {
  inside <- e > knots[1] & e < knots[length(knots)]
  out <- numeric(length(e))
  if (any(inside)) {
    basis <- splines::splineDesign(knots, e[inside], ord = degree + 1, outer.ok = TRUE)
    out[inside] <- drop(basis %*% coefficients)
  }
  out
}

# eps1 - eps_inf by integrate(), the pole subtracted, split at the knots.
kramers_kronig <- function(knots, coefficients, degree, en) {
  top <- knots[length(knots)]
  s <- function(x) spline_eps2(knots, coefficients, degree, x)
  se <- s(en)
  f <- function(x) (x * s(x) - en * se) / (x^2 - en^2)
  cuts <- sort(unique(c(0, knots, if (en < top) en)))
  inner <- sum(vapply(seq_len(length(cuts) - 1), function(j) {
    integrate(f, cuts[j], cuts[j + 1], rel.tol = 1e-13, abs.tol = 1e-15,
              subdivisions = 1000L)$value
  }, numeric(1)))
  pole <- if (se != 0) se * log(abs((top - en) / (top + en))) / 2 else 0
  2 / pi * (inner + pole)
}

test_that("a cubic B-spline absorption has the basis's values and its transform", {
  knots <- c(0.8, 1.4, 1.9, 2.3, 3.1, 3.6, 4.4, 5.0)
  coefficients <- c(1.5, 0.2, 4.0, 0.0)
  m <- bspline_material(knots, coefficients, eps_inf = 2.2)
  e <- c(0.5, 0.8, 1.0, 1.4, 1.65, 2.3, 2.9, 3.6 + 1e-9, 4.7, 5.0, 6.5, 12.0)
  eps <- permittivity(m, hc / e, "um")
  expect_equal(Im(eps), spline_eps2(knots, coefficients, 3, e), tolerance = 1e-13)
  expect_true(all(Im(eps) >= 0))
  kk <- vapply(e, function(en) kramers_kronig(knots, coefficients, 3, en), numeric(1))
  expect_equal(Re(eps) - 2.2, kk, tolerance = 1e-10)
})

test_that("the transform of a hat is the closed form worked by hand", {
  # Degree 1 on a < b < c: P int s / (x - y) dx = (y - a)/(b - a) ln|(b - y)/(a - y)|
  # + (c - y)/(c - b) ln|(c - y)/(b - y)|, and eps1 = (A/pi) (F(E) + F(-E)).
  a <- 1.3
  b <- 2.1
  c <- 3.8
  m <- bspline_material(c(a, b, c), 2.5, eps_inf = 0, degree = 1)
  f <- function(y) {
    (y - a) / (b - a) * log(abs((b - y) / (a - y))) +
      (c - y) / (c - b) * log(abs((c - y) / (b - y)))
  }
  e <- c(0.2, 1.0, 1.7, 2.5, 3.5, 4.0, 9.0)
  expect_equal(Re(permittivity(m, hc / e, "um")), 2.5 / pi * (f(e) + f(-e)), tolerance = 1e-13)
})

test_that("two knots are the ends of a uniform knot vector", {
  coefficients <- c(0.3, 2.0, 1.0, 0.5, 0.0, 1.2)
  uniform <- bspline_material(c(1, 5.5), coefficients, degree = 2)
  knots <- seq(1, 5.5, length.out = length(coefficients) + 3)
  given <- bspline_material(knots, coefficients, degree = 2)
  l <- c(250, 300, 420, 600, 900, 1300, 2000)
  expect_equal(permittivity(uniform, l, "nm"), permittivity(given, l, "nm"), tolerance = 1e-14)
  expect_equal(Im(permittivity(uniform, l, "nm")),
               spline_eps2(knots, coefficients, 2, hc / (l / 1000)), tolerance = 1e-13)
})

test_that("the range is given in photon energies and sums add the permittivities", {
  m <- bspline_material(c(1, 5), c(1, 2, 1), range = c(1.5, 4.5))
  expect_equal(material_range(m, "um"), hc / c(4.5, 1.5))
  expect_error(permittivity(m, hc / 5, "um"), "outside")
  film <- bspline_material(c(2, 6), c(0.5, 3, 1, 0.2), eps_inf = 0)
  background <- sellmeier_material(strength = 1.1, resonance = 0.1, unit = "um")
  l <- c(0.3, 0.5, 0.8)
  expect_equal(permittivity(film + background, l, "um"),
               permittivity(film, l, "um") + permittivity(background, l, "um"),
               tolerance = 1e-15)
})

test_that("bad knots, coefficients and degrees are refused naming the argument", {
  cases <- list(
    list(quote(bspline_material(c(1, 2, 3, 4, 5, 6), c(1, -0.5))),
         "'coefficients' must be non-negative .* element 2 is -0.5"),
    list(quote(bspline_material(c(1, 2, 2, 4, 5), c(1, 1), degree = 2)),
         "'knots' must increase: element 3"),
    list(quote(bspline_material(c(1, 3, 2, 4, 5), c(1, 1), degree = 2)),
         "'knots' must increase: element 3"),
    list(quote(bspline_material(c(-1, 2, 3, 4, 5), 1)), "'knots' must not be negative"),
    list(quote(bspline_material(c(1, 2, 3, 4), 1)), "4 knots of degree 3 take 0 coefficients"),
    list(quote(bspline_material(c(1, 2, 3, 4, 5, 6), c(1, 1, 1))),
         "6 knots of degree 3 take 2 coefficients"),
    list(quote(bspline_material(1, 1)), "whole knot vector or its two ends"),
    list(quote(bspline_material(c(1, NA, 3), 1, degree = 1)), "'knots'"),
    list(quote(bspline_material(c(1, 4), c(1, Inf))), "'coefficients'"),
    list(quote(bspline_material(c(1, 4), 1, degree = 0)), "'degree' must be a whole number"),
    list(quote(bspline_material(c(1, 4), 1, degree = 2.5)), "'degree' must be a whole number"),
    list(quote(bspline_material(c(1, 4), 1, degree = 6)), "'degree' must be a whole number"),
    list(quote(bspline_material(c(1, 4), 1, unit = "nm")), "'unit' must be \"eV\""),
    list(quote(bspline_material(c(1, 4), 1, range = c(3, 2))), "'range' must be two photon"),
    list(quote(bspline_material(c(1, 4), 1, eps_inf = NA)), "'eps_inf'"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]]))
})

test_that("the library names the B-spline term it refuses in a sum", {
  good <- bspline_material(c(1, 4), c(1, 1))
  bad <- good
  # A block altered behind the constructor's back: the library's own check.
  bad$terms[[1]]$params[length(bad$terms[[1]]$params)] <- -1
  expect_error(constant_material(eps = 2) + bad, "term 2")
})
