# Mueller matrices, Stokes vectors and generalised ellipsometry of solver
# results and of hand-made data frames of Jones columns.

# Transmission Jones columns of ideal elements, one element per row, and
# their textbook Mueller matrices (entries exact in binary).
ideal_elements <- function() {
  h <- 0.5
  list(
    jones = data.frame(
      name = c("polariser p", "polariser +45", "quarter-wave, fast axis +45",
               "half-wave, fast axis p", "rotator 90"),
      tpp = c(1, h, h + h * 1i, 1, 0) + 0i,
      tsp = c(0, h, h - h * 1i, 0, 1) + 0i,
      tps = c(0, h, h - h * 1i, 0, -1) + 0i,
      tss = c(0, h, h + h * 1i, -1, 0) + 0i),
    mueller = list(
      matrix(c(h, h, 0, 0, h, h, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 4, byrow = TRUE),
      matrix(c(h, 0, h, 0, 0, 0, 0, 0, h, 0, h, 0, 0, 0, 0, 0), 4, byrow = TRUE),
      matrix(c(1, 0, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0), 4, byrow = TRUE),
      diag(c(1, 1, -1, -1)),
      diag(c(1, -1, -1, 1))))
}

test_that("Mueller matrices of ideal elements are exact", {
  elements <- ideal_elements()
  m <- mueller(elements$jones)
  expect_named(m, "transmission")
  expect_identical(dim(m$transmission), c(4L, 4L, 5L))
  expect_identical(dimnames(m$transmission)[1:2], rep(list(paste0("S", 0:3)), 2))
  expect_identical(attr(m$transmission, "points")$name, elements$jones$name)
  for (i in seq_along(elements$mueller)) {
    expect_identical(unname(m$transmission[, , i]), elements$mueller[[i]],
                     label = elements$jones$name[i])
  }
})

test_that("the Mueller matrix of two elements in turn is the product of theirs", {
  # Light crosses element a, then element b: J = Jb Ja, M = Mb Ma.
  a <- c(tpp = 0.3 + 0.2i, tsp = -0.1 + 0.5i, tps = 0.7 - 0.2i, tss = 0.4 + 0.1i)
  b <- c(tpp = -0.6 + 0.1i, tsp = 0.2 + 0.2i, tps = 0.1 - 0.9i, tss = 0.5 - 0.3i)
  matrix_of <- function(j) matrix(j[c("tpp", "tsp", "tps", "tss")], 2)
  jb_ja <- matrix_of(b) %*% matrix_of(a)
  frame <- data.frame(tpp = c(a[["tpp"]], b[["tpp"]], jb_ja[1, 1]),
                      tsp = c(a[["tsp"]], b[["tsp"]], jb_ja[2, 1]),
                      tps = c(a[["tps"]], b[["tps"]], jb_ja[1, 2]),
                      tss = c(a[["tss"]], b[["tss"]], jb_ja[2, 2]))
  m <- mueller(frame)$transmission
  expect_equal(m[, , 3], m[, , 2] %*% m[, , 1], tolerance = 1e-14)
})

test_that("Mueller matrices of a four-by-four sweep, raw and normalised", {
  sweep <- solve_4x4(glass_film_air(), angle = degrees_to_radians(c(0, 20, 40)),
                     psi = c(0, 0.4, 1.1), wavelength = 0.6328)
  raw <- mueller(sweep)
  normalised <- mueller(sweep, normalise = TRUE)
  expect_named(raw, c("reflection", "transmission"))
  expect_identical(names(attr(raw$reflection, "points")), c("wavelength", "angle", "psi"))
  for (d in names(raw)) {
    m11 <- raw[[d]][1, 1, ]
    expect_true(all(m11 > 0))
    expect_identical(normalised[[d]][1, 1, ], rep(1, 3))
    expect_equal(normalised[[d]], sweep(raw[[d]], 3, m11, "/"), tolerance = 1e-15)
    # A non-depolarising matrix has |m_ij| <= m11.
    expect_true(all(abs(normalised[[d]]) <= 1 + 1e-14))
  }
  # Reflectance of unpolarised light, from the amplitudes.
  expect_equal(raw$reflection[1, 1, ],
               (Mod(sweep$rpp)^2 + Mod(sweep$rsp)^2 + Mod(sweep$rps)^2 + Mod(sweep$rss)^2) / 2,
               tolerance = 1e-14)
  expect_identical(mueller(sweep, "transmission"), raw["transmission"])
})

test_that("points without a result or without light are marked", {
  frame <- data.frame(angle = 1:3, rpp = c(0.2 + 0i, NA, 0), rsp = 0i, rps = 0i,
                      rss = c(-0.2 + 0i, 0.1, 0))
  raw <- mueller(frame)$reflection
  expect_true(all(is.na(raw[, , 2]) & !is.nan(raw[, , 2])))
  expect_identical(raw[, , 3], matrix(0, 4, 4, dimnames = dimnames(raw)[1:2]))
  expect_warning(normalised <- mueller(frame, normalise = TRUE)$reflection,
                 "no light leaves in reflection at 1 sweep point (m11 = 0)", fixed = TRUE)
  expect_true(all(is.nan(normalised[, , 3])))
  s <- stokes(frame, "p")
  expect_true(all(is.na(s[2, c("S0", "S1", "S2", "S3", "dop")])))
  # No light leaves: the library's failure rule makes every output of that
  # point NaN (not NA, which marks a point the solver did not compute).
  expect_true(all(is.nan(unlist(s[3, c("S0", "S1", "S2", "S3", "dop", "azimuth",
                                       "ellipticity")]))))
  ge <- generalised_ellipsometry(frame, angle_unit = "deg")
  expect_true(all(is.na(ge[2, -1])))
  # A data frame without an angle_unit attribute is read in radians (the
  # option unset), and Psi, Delta and angle come back in the unit asked for.
  expect_equal(ge$angle, radians_to_degrees(1:3))
})

test_that("a quarter-wave plate makes circular light of the stated handedness", {
  # Fast axis at +45 degrees: p light comes out right-handed (S3 = 1,
  # turning clockwise for an observer looking towards the source), s light
  # left-handed.
  qwp <- ideal_elements()$jones[3, ]
  rows <- list(p = c(1, 0, 0, 1), s = c(1, 0, 0, -1), rcp = c(1, -1, 0, 0),
               lcp = c(1, 1, 0, 0), "+45" = c(1, 0, 1, 0), "-45" = c(1, 0, -1, 0))
  for (input in names(rows)) {
    s <- stokes(qwp, input, angle_unit = "deg")
    expect_identical(unlist(s[c("S0", "S1", "S2", "S3")], use.names = FALSE), rows[[input]],
                     label = input)
    expect_identical(s$dop, 1)
  }
  circular <- stokes(qwp, "p", angle_unit = "deg")
  expect_identical(circular$ellipticity, 45)
  expect_true(is.nan(circular$azimuth))
  expect_identical(stokes(qwp, "s", angle_unit = "deg")$ellipticity, -45)
})

test_that("every input gives fully polarised light out of a coherent computation", {
  sweep <- solve_4x4(glass_film_air(), angle = degrees_to_radians(seq(0, 40, 10)),
                     psi = 0.3, wavelength = 0.6328)
  inputs <- list("p", "s", "+45", "-45", "rcp", "lcp", list(azimuth = 0.4, ellipticity = -0.2),
                 c(1, 0.6, 0, 0.8))
  for (input in inputs) {
    s <- stokes(sweep, input)
    expect_identical(nrow(s), 10L)
    expect_equal(s$dop, rep(1, 10), tolerance = 1e-13, label = deparse(input))
  }
  # Unpolarised light reflected by a bare transparent substrate is partly
  # polarised towards s, by (Rs - Rp) / (Rs + Rp).
  angle <- degrees_to_radians(c(20, 50, 70))
  bare <- solve_4x4(air_glass(), angle = angle, wavelength = 0.6328)
  s <- stokes(bare, "unpolarised", direction = "reflection")
  rp <- Mod(bare$rpp)^2
  rs <- Mod(bare$rss)^2
  expect_equal(s$dop, (rs - rp) / (rs + rp), tolerance = 1e-13)
  expect_equal(s$azimuth, rep(pi / 2, 3))
  expect_identical(s$direction, rep("reflection", 3))
})

test_that("ellipse inputs take angle_unit, and come back as given through a neutral element", {
  neutral <- data.frame(angle = 30, tpp = 1 + 0i, tsp = 0i, tps = 0i, tss = 1 + 0i)
  attr(neutral, "angle_unit") <- "deg"
  in_degrees <- stokes(neutral, list(azimuth = 30, ellipticity = -10), angle_unit = "deg")
  in_radians <- stokes(neutral, list(azimuth = pi / 6, ellipticity = -pi / 18),
                       angle_unit = "rad")
  expect_equal(in_degrees$azimuth, 30, tolerance = 1e-14)
  expect_equal(in_degrees$ellipticity, -10, tolerance = 1e-14)
  expect_equal(in_radians$angle, pi / 6)
  expect_equal(in_degrees[c("S0", "S1", "S2", "S3")], in_radians[c("S0", "S1", "S2", "S3")],
               tolerance = 1e-15)
  linear <- stokes(neutral, list(azimuth = 60), angle_unit = "deg")
  expect_equal(unlist(linear[c("S1", "S2", "S3")], use.names = FALSE),
               c(cos(2 * pi / 3), sin(2 * pi / 3), 0), tolerance = 1e-15)
})

test_that("generalised ellipsometry of an isotropic sample has no cross ratios", {
  angle <- degrees_to_radians(c(10, 45, 70))
  ge <- generalised_ellipsometry(solve_4x4(uniaxial_stack(eps_o = c(1, (1.8 + 0.6i)^2)),
                                           angle = angle, wavelength = 0.5),
                                 angle_unit = "deg")
  expect_named(ge, c("wavelength", "angle", "psi", "Psi_pp", "Delta_pp", "Psi_ps", "Delta_ps",
                     "Psi_sp",
                     "Delta_sp", as.vector(outer(1:4, 1:4, function(i, j) {
                       paste0("m", j, i)
                     }))[-1]))
  expect_equal(ge$angle, c(10, 45, 70))
  expect_identical(attr(ge, "angle_unit"), "deg")
  expect_identical(ge$Psi_ps, rep(0, 3))
  expect_identical(ge$Psi_sp, rep(0, 3))
  expect_true(all(is.nan(ge$Delta_ps) & is.nan(ge$Delta_sp)))
  # The normalised Mueller matrix of an isotropic sample from Psi and Delta.
  psi <- degrees_to_radians(ge$Psi_pp)
  delta <- degrees_to_radians(ge$Delta_pp)
  expect_equal(ge$m12, -cos(2 * psi), tolerance = 1e-13)
  expect_equal(ge$m33, sin(2 * psi) * cos(delta), tolerance = 1e-13)
  expect_equal(ge$m34, -sin(2 * psi) * sin(delta), tolerance = 1e-13)
  expect_equal(ge$m43, sin(2 * psi) * sin(delta), tolerance = 1e-13)
  expect_identical(ge$m13, rep(0, 3))
})

test_that("the two Delta conventions differ by half a turn in Delta_pp of reflection only", {
  sweep <- solve_4x4(glass_film_air(), angle = degrees_to_radians(c(0, 30, 60)),
                     wavelength = 0.6328)
  a <- generalised_ellipsometry(sweep, angle_unit = "deg")
  b <- generalised_ellipsometry(sweep, delta_convention = "normal_0", angle_unit = "deg")
  turn <- (b$Delta_pp - a$Delta_pp) %% 360
  expect_equal(turn, rep(180, 3), tolerance = 1e-12)
  expect_identical(a[setdiff(names(a), "Delta_pp")], b[setdiff(names(b), "Delta_pp")])
  expect_identical(generalised_ellipsometry(sweep, "transmission"),
                   generalised_ellipsometry(sweep, "transmission", delta_convention = "normal_0"))
  # Normal incidence on glass, in the basis: rpp = -rss.
  glass <- data.frame(rpp = 0.2 + 0i, rsp = 0i, rps = 0i, rss = -0.2 + 0i)
  expect_identical(generalised_ellipsometry(glass, angle_unit = "deg")$Delta_pp, 180)
  expect_identical(generalised_ellipsometry(glass, delta_convention = "normal_0",
                                            angle_unit = "deg")$Delta_pp, 0)
  # Its default unit is the option's, radians when unset.
  withr::with_options(list(calvera.angle_unit = NULL),
                      expect_identical(generalised_ellipsometry(glass)$Delta_pp, pi))
  withr::with_options(list(calvera.angle_unit = "deg"),
                      expect_identical(generalised_ellipsometry(glass)$Delta_pp, 180))
  expect_identical(generalised_ellipsometry(glass, angle_unit = "rad")$Psi_pp, pi / 4)
})

test_that("cross ratios follow the definitions on an anisotropic sample", {
  sweep <- solve_4x4(glass_film_air(), angle = degrees_to_radians(c(20, 50)),
                     wavelength = 0.6328)
  ge <- generalised_ellipsometry(sweep, angle_unit = "rad")
  ratio <- function(psi, delta) tan(psi) * exp(1i * delta)
  expect_equal(ratio(ge$Psi_pp, ge$Delta_pp), sweep$rpp / sweep$rss, tolerance = 1e-13)
  expect_equal(ratio(ge$Psi_ps, ge$Delta_ps), sweep$rps / sweep$rpp, tolerance = 1e-13)
  expect_equal(ratio(ge$Psi_sp, ge$Delta_sp), sweep$rsp / sweep$rss, tolerance = 1e-13)
  normalised <- mueller(sweep, "reflection", normalise = TRUE)$reflection
  expect_equal(ge$m23, normalised[2, 3, ])
  expect_equal(ge$m41, normalised[4, 1, ])
  # A result with transmission columns only is read in transmission.
  only_t <- sweep[c("wavelength", "angle", "psi", "tpp", "tsp", "tps", "tss")]
  expect_identical(generalised_ellipsometry(only_t),
                   generalised_ellipsometry(sweep, "transmission"))
})

test_that("arguments are checked", {
  sweep <- solve_4x4(air_glass(), angle = 0.2, wavelength = 0.6328)
  only_t <- data.frame(tpp = 1i, tsp = 0i, tps = 0i, tss = 1i)
  expect_error(mueller(1:3), "'result' must be a data frame", fixed = TRUE)
  expect_error(mueller(data.frame(a = 1)), "'result' has no Jones columns", fixed = TRUE)
  expect_error(mueller(only_t, "reflection"),
               "'result' has no reflection Jones columns (rpp, rsp, rps, rss)", fixed = TRUE)
  expect_error(mueller(sweep, "sideways"), "'direction' must be", fixed = TRUE)
  expect_error(mueller(sweep, normalise = NA), "'normalise' must be TRUE or FALSE", fixed = TRUE)
  expect_error(mueller(data.frame(tpp = 1, tsp = 0, tps = 0, tss = 1)),
               "the Jones columns tpp, tsp, tps, tss of 'result' must be complex", fixed = TRUE)
  expect_error(stokes(sweep), "'input' is missing", fixed = TRUE)
  expect_error(stokes(sweep, "circular"), "'input' \"circular\" is not a polarisation state",
               fixed = TRUE)
  expect_error(stokes(sweep, c(1, 1, 1, 0)), "'input' is not a Stokes vector of light",
               fixed = TRUE)
  expect_error(stokes(sweep, c(1, 0, 0)), "'input' must be", fixed = TRUE)
  expect_error(stokes(sweep, list(azimuth = 0, ellipticity = 50), angle_unit = "deg"),
               "the ellipticity must lie between -45 and 45 degrees", fixed = TRUE)
  expect_error(stokes(sweep, list(ellipticity = 0.1)), "'input' as a list names the ellipse",
               fixed = TRUE)
  expect_error(stokes(sweep, list(azimuth = NA_real_)), "single finite numbers", fixed = TRUE)
  expect_error(generalised_ellipsometry(sweep, delta_convention = "nebraska"),
               "'delta_convention' must be one of \"normal_180\", \"normal_0\"", fixed = TRUE)
  expect_error(generalised_ellipsometry(only_t, "reflection"), "has no reflection",
               fixed = TRUE)
})
