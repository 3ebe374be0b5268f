# Fitting models of stacks to synthetic measurements: data computed from
# known parameters by the solvers directly, with Gaussian noise of known
# standard deviation, must give the parameters back within the standard
# errors the fit reports, and those errors must describe the scatter of
# the estimates over many noise draws.

# Synthetic data of the model at `truth`: ellipsometric angles when `sigma`
# names Psi and Delta, normalised Mueller-matrix elements (of `direction`)
# when it names m12 ..., else the power fractions it names; noise of
# standard deviation `sigma` (degrees, or fractions) drawn with `seed`.
simulate_measurements <- function(model, truth, wavelengths, angles, sigma, seed,
                                  direction = "reflection") {
  set.seed(seed)
  rows <- lapply(wavelengths, function(lambda) {
    sweep <- solve_4x4(model(as.list(truth), lambda), angle = angles, wavelength = lambda,
                       angle_unit = "deg")
    if (all(c("Psi", "Delta") %in% names(sigma))) {
      e <- ellipsometry(sweep, angle_unit = "deg")
      data.frame(wavelength = lambda, angle = angles, Psi = e$Psi_pp, Delta = e$Delta_pp)
    } else if (all(grepl("^m[1-4][1-4]$", names(sigma)))) {
      m <- mueller(sweep, direction = direction, normalise = TRUE)[[direction]]
      elements <- vapply(names(sigma), function(name) {
        m[as.integer(substr(name, 2, 2)), as.integer(substr(name, 3, 3)), ]
      }, numeric(length(angles)))
      data.frame(wavelength = lambda, angle = angles, matrix(elements, nrow = length(angles),
                                                             dimnames = list(NULL, names(sigma))))
    } else {
      data.frame(wavelength = lambda, angle = angles, sweep[names(sigma)])
    }
  })
  data <- do.call(rbind, rows)
  for (column in names(sigma)) {
    data[[column]] <- data[[column]] + stats::rnorm(nrow(data), sd = sigma[[column]])
  }
  data
}

substrate <- (3.9 + 0.02i)^2

# A Cauchy film (coefficients in micrometres) on an absorbing substrate.
cauchy_film <- function(p, wavelength) {
  film <- cauchy_material(c(p$A, p$B), unit = "um")
  uniaxial_stack(eps_o = c(1, permittivity(film, wavelength, "nm"), substrate),
                 thickness = c(0, p$d, 0))
}

# A uniaxial film with its optic axis tilted by theta at azimuth phi
# (degrees) on glass.
tilted_film <- function(p, wavelength) {
  uniaxial_stack(eps_o = c(1, 2.3, 2.25), eps_e = c(1, 2.9, 2.25), theta = c(0, p$theta, 0),
                 phi = c(0, p$phi, 0), thickness = c(0, p$d, 0), angle_unit = "deg")
}

# Two films of one index n and one thickness d (tied) around a silica
# spacer, on glass.
twin_films <- function(p, wavelength) {
  uniaxial_stack(eps_o = c(1, p$n^2, 1.46^2, p$n^2, 2.25), thickness = c(0, p$d, 200, p$d, 0))
}

# A film of index n and thickness d on the substrate.
plain_film <- function(p, wavelength) {
  uniaxial_stack(eps_o = c(1, p$n^2, substrate), thickness = c(0, p$d, 0))
}

ellipsometer <- c(Psi = 0.02, Delta = 0.05)

recovery_cases <- list(
  list(name = "Psi/Delta: thickness and Cauchy coefficients", model = cauchy_film,
       truth = c(d = 150, A = 1.46, B = 0.004), start = c(d = 140, A = 1.5, B = 0.002),
       lower = c(d = 0, A = 1, B = 0), upper = c(d = 400, A = 2, B = 0.05),
       wavelengths = c(400, 500, 600, 700, 800), angles = c(60, 70, 75), sigma = ellipsometer),
  list(name = "R/T: tilt, azimuth and thickness of a uniaxial film", model = tilted_film,
       truth = c(theta = 35, phi = 40, d = 800), start = c(theta = 30, phi = 45, d = 790),
       lower = c(theta = 0, phi = 0, d = 0), upper = c(theta = 90, phi = 90, d = 2000),
       wavelengths = c(550, 650), angles = c(0, 20, 40, 60),
       sigma = c(Rpp = 0.002, Rss = 0.002, Rsp = 0.002, Tpp = 0.002, Tss = 0.002)),
  list(name = "Psi/Delta: one index and one thickness tied across two films",
       model = twin_films, truth = c(n = 2, d = 120), start = c(n = 1.95, d = 115),
       lower = c(n = 1.3, d = 0), upper = c(n = 2.6, d = 300),
       wavelengths = c(450, 600, 750), angles = c(55, 70), sigma = ellipsometer)
)

# Every normalised Mueller-matrix element but m11, with one uncertainty.
mueller_sigma <- stats::setNames(rep(0.003, 15), setdiff(paste0("m", rep(1:4, each = 4),
                                                               rep(1:4, 4)), "m11"))

# A retarder: a uniaxial plate with its optic axis in the layer plane at
# azimuth phi (degrees), in air.
retarder <- function(p, wavelength) {
  uniaxial_stack(eps_o = c(1, 2.25, 1), eps_e = c(1, 2.4, 1), theta = c(0, 90, 0),
                 phi = c(0, p$phi, 0), thickness = c(0, p$d, 0), angle_unit = "deg")
}

recovery_cases <- c(recovery_cases, list(
  list(name = "Mueller in reflection: tilt, azimuth and thickness", model = tilted_film,
       truth = c(theta = 35, phi = 40, d = 800), start = c(theta = 32, phi = 44, d = 795),
       lower = c(theta = 0, phi = 0, d = 0), upper = c(theta = 90, phi = 90, d = 2000),
       wavelengths = c(550, 650), angles = c(50, 65), sigma = mueller_sigma,
       direction = "reflection"),
  list(name = "Mueller in transmission: azimuth and thickness of a retarder", model = retarder,
       truth = c(phi = 25, d = 2000), start = c(phi = 20, d = 1950),
       lower = c(phi = -90, d = 0), upper = c(phi = 90, d = 5000),
       wavelengths = c(550, 600, 650), angles = c(0, 20), sigma = mueller_sigma,
       direction = "transmission")
))

test_that("known parameters are recovered within their standard errors for several seeds", {
  for (case in recovery_cases) {
    for (seed in 1:4) {
      direction <- if (is.null(case$direction)) "reflection" else case$direction
      data <- simulate_measurements(case$model, case$truth, case$wavelengths, case$angles,
                                    case$sigma, seed, direction)
      fit <- if (is.null(case$direction)) {
        fit_stack(case$model, data, start = case$start, lower = case$lower,
                  upper = case$upper, unit = "nm", angle_unit = "deg", uncertainty = case$sigma)
      } else {
        fit_stack(case$model, data, start = case$start, lower = case$lower, upper = case$upper,
                  unit = "nm", angle_unit = "deg", uncertainty = case$sigma,
                  direction = direction)
      }
      label <- sprintf("%s, seed %d", case$name, seed)
      expect_true(fit$converged, label = label)
      expect_named(coef(fit), names(case$truth))
      # 3.5 standard errors: a genuine estimate falls outside with a chance
      # of 5e-4, a biased one or an error several times too small does not.
      z <- (coef(fit) - case$truth) / fit$std_error
      expect_true(all(abs(z) < 3.5), label = paste(label, ": z =", toString(round(z, 2))))
      # Correct uncertainties and the true model: MSE^2 is chi-squared over
      # its degrees of freedom, within its central 99.9 percent.
      expect_true(fit$mse > sqrt(stats::qchisq(5e-4, fit$dof) / fit$dof) &&
                    fit$mse < sqrt(stats::qchisq(1 - 5e-4, fit$dof) / fit$dof),
                  label = paste(label, ": MSE", signif(fit$mse, 3), "with", fit$dof, "dof"))
    }
  }
})

test_that("standard errors and correlations describe the scatter of estimates over noise draws", {
  truth <- c(n = 1.6, d = 40)
  estimates <- t(vapply(1:40, function(seed) {
    data <- simulate_measurements(plain_film, truth, c(450, 550, 650), c(60, 65, 70),
                                  ellipsometer, 100 + seed)
    fit <- fit_stack(plain_film, data, start = c(n = 1.5, d = 45), lower = c(n = 1, d = 0),
                     unit = "nm", angle_unit = "deg", uncertainty = ellipsometer)
    c(coef(fit), fit$std_error, rho = fit$correlation["n", "d"], mse = fit$mse)
  }, numeric(6)))
  z <- sweep(estimates[, 1:2], 2, truth) / estimates[, 3:4]
  # Over 40 draws the spread of z has a standard deviation of about 0.11 and
  # the share within one error of about 0.07 around 0.68.
  expect_true(all(apply(z, 2, sd) > 0.7 & apply(z, 2, sd) < 1.35))
  expect_true(all(colMeans(abs(z) < 1) > 0.5 & colMeans(abs(z) < 1) < 0.86))
  # Thickness and index of a thin film trade off: the reported correlation
  # is the one the estimates show.
  expect_lt(mean(estimates[, "rho"]), -0.5)
  expect_equal(stats::cor(estimates[, 1], estimates[, 2]), mean(estimates[, "rho"]),
               tolerance = 0.1)
  # E[MSE^2] = 1 with 16 degrees of freedom; the mean of 40 has sd 0.06.
  expect_equal(mean(estimates[, "mse"]^2), 1, tolerance = 0.2)
})

test_that("errors do not depend on a common scale of the stated uncertainties", {
  truth <- c(n = 1.6, d = 40)
  data <- simulate_measurements(plain_film, truth, c(450, 650), c(60, 70), ellipsometer, 7)
  fit_for <- function(...) {
    fit_stack(plain_film, data, start = c(n = 1.55, d = 42), unit = "nm", angle_unit = "deg",
              ...)
  }
  stated <- fit_for(uncertainty = c(Psi = 0.02, Delta = 0.02))
  unweighted <- fit_for()
  tenfold <- fit_for(uncertainty = 0.2)
  expect_equal(coef(unweighted), coef(stated), tolerance = 1e-6)
  # Unweighted, MSE is the rms deviation in degrees: 1/0.02 times the
  # weighted one; the errors, scaled by MSE, are the same.
  expect_equal(unweighted$mse, stated$mse * 0.02, tolerance = 1e-6)
  expect_equal(tenfold$mse, stated$mse / 10, tolerance = 1e-6)
  expect_equal(unweighted$std_error, stated$std_error, tolerance = 1e-5)
  expect_equal(tenfold$std_error, stated$std_error, tolerance = 1e-5)
  expect_equal(vcov(stated), outer(stated$std_error, stated$std_error) * stated$correlation,
               tolerance = 1e-12)
  # Psi and Delta weighted differently move the estimate.
  skewed <- fit_for(uncertainty = c(Psi = 0.02, Delta = 2))
  expect_false(isTRUE(all.equal(coef(skewed), coef(stated), tolerance = 1e-6)))
})

test_that("the MSE is the root of the weighted sum of squares over values less parameters", {
  data <- simulate_measurements(plain_film, c(n = 1.6, d = 40), c(500, 600), c(60, 70),
                                ellipsometer, 3)
  data$sigma_Psi <- c(0.01, 0.02, 0.03, 0.04)
  data$sigma_Delta <- c(0.05, 0.04, 0.06, 0.05)
  fit <- fit_stack(plain_film, data, start = c(n = 1.55, d = 42), unit = "nm",
                   angle_unit = "deg")
  # The sum from the solver at the estimate, computed here from scratch.
  at <- lapply(c(500, 600), function(lambda) {
    ellipsometry(solve_4x4(plain_film(as.list(coef(fit)), lambda), angle = c(60, 70),
                           wavelength = lambda, angle_unit = "deg"), angle_unit = "deg")
  })
  psi <- unlist(lapply(at, `[[`, "Psi_pp"))
  delta <- unlist(lapply(at, `[[`, "Delta_pp"))
  chi2 <- sum(((psi - data$Psi) / data$sigma_Psi)^2 + ((delta - data$Delta) / data$sigma_Delta)^2)
  expect_equal(fit$mse, sqrt(chi2 / (2 * 4 - 2)), tolerance = 1e-10)
  expect_identical(c(fit$n_points, fit$n_values, fit$n_free, fit$dof), c(4L, 8L, 2L, 6L))
  expect_equal(predict(fit)$Psi, psi, tolerance = 1e-12)
})

test_that("Delta is compared on the circle, whatever branch the data are given on", {
  truth <- c(n = 1.6, d = 40)
  data <- simulate_measurements(plain_film, truth, c(450, 650), c(60, 70), ellipsometer, 11)
  reference <- fit_stack(plain_film, data, start = c(n = 1.55, d = 42), unit = "nm",
                         angle_unit = "deg", uncertainty = ellipsometer)
  shifted <- data
  shifted$Delta <- data$Delta + 360 * c(1, -1, 2, 0)
  moved <- fit_stack(plain_film, shifted, start = c(n = 1.55, d = 42), unit = "nm",
                     angle_unit = "deg", uncertainty = ellipsometer)
  expect_equal(coef(moved), coef(reference), tolerance = 1e-9)
  expect_equal(moved$mse, reference$mse, tolerance = 1e-9)
  # Near 180 degrees noise carries a measured Delta across the end of the
  # interval: a bare substrate below its Brewster angle has Delta = 180.
  bare <- function(p, wavelength) uniaxial_stack(eps_o = c(1, p$n^2))
  e <- ellipsometry(solve_4x4(bare(list(n = 1.5), 600), angle = c(30, 35, 40, 45),
                              wavelength = 600, angle_unit = "deg"), angle_unit = "deg")
  expect_identical(e$Delta_pp, rep(180, 4))
  measured <- data.frame(wavelength = 600, angle = c(30, 35, 40, 45), Psi = e$Psi_pp,
                         Delta = c(179.9, -179.95, 179.97, -179.9))
  fit <- fit_stack(bare, measured, start = c(n = 1.4), unit = "nm", angle_unit = "deg",
                   uncertainty = c(Psi = 0.01, Delta = 0.1))
  expect_equal(coef(fit), c(n = 1.5), tolerance = 1e-8)
  expect_equal(fit$mse, sqrt(sum((c(0.1, 0.05, 0.03, 0.1) / 0.1)^2) / 7), tolerance = 1e-6)
})

test_that("fixed parameters keep their value and a model may take the wavelength unit", {
  data <- simulate_measurements(cauchy_film, c(d = 150, A = 1.46, B = 0.004),
                                c(400, 600, 800), c(65, 70), ellipsometer, 5)
  fit <- fit_stack(cauchy_film, data, start = c(d = 140, A = 1.5, B = 0.004), fixed = "B",
                   unit = "nm", angle_unit = "deg", uncertainty = ellipsometer)
  expect_named(coef(fit), c("d", "A"))
  expect_identical(fit$parameters[["B"]], 0.004)
  expect_identical(dimnames(vcov(fit)), list(c("d", "A"), c("d", "A")))
  # The same fit with B written into the model, which takes its unit.
  with_unit <- function(p, wavelength, unit) {
    film <- cauchy_material(c(p$A, 0.004), unit = "um")
    uniaxial_stack(eps_o = c(1, permittivity(film, wavelength, unit), substrate),
                   thickness = c(0, p$d, 0))
  }
  same <- fit_stack(with_unit, data, start = list(d = 140, A = 1.5), unit = "nm",
                    angle_unit = "deg", uncertainty = ellipsometer)
  expect_equal(coef(same), coef(fit), tolerance = 1e-10)
  expect_equal(same$std_error, fit$std_error, tolerance = 1e-6)
  # The same again with the material itself in the stack: the solver then
  # evaluates it at the fit's wavelengths, in the fit's unit.
  with_material <- function(p, wavelength) {
    uniaxial_stack(eps_o = list(1, cauchy_material(c(p$A, 0.004), unit = "um"), substrate),
                   thickness = c(0, p$d, 0))
  }
  held <- fit_stack(with_material, data, start = list(d = 140, A = 1.5), unit = "nm",
                    angle_unit = "deg", uncertainty = ellipsometer)
  expect_equal(coef(held), coef(fit), tolerance = 1e-10)
})

test_that("data in other units are converted to the model's", {
  truth <- c(n = 1.6, d = 40)
  data <- simulate_measurements(plain_film, truth, c(450, 650), c(60, 70), ellipsometer, 9)
  in_nm <- fit_stack(plain_film, data, start = c(n = 1.55, d = 42), unit = "nm",
                     angle_unit = "deg", uncertainty = ellipsometer)
  # Micrometres and radians, named in the columns; the model stays in nm.
  other <- data.frame(wavelength_um = data$wavelength / 1000, angle_rad = data$angle * pi / 180,
                      Psi_rad = data$Psi * pi / 180, Delta_rad = data$Delta * pi / 180)
  converted <- fit_stack(plain_film, other, start = c(n = 1.55, d = 42), unit = "nm",
                         angle_unit = "deg", uncertainty = ellipsometer)
  expect_equal(coef(converted), coef(in_nm), tolerance = 1e-8)
  expect_equal(converted$data$wavelength, data$wavelength, tolerance = 1e-14)
  # The same data read in radians, uncertainties too.
  radians <- fit_stack(plain_film, other, start = c(n = 1.55, d = 42), unit = "nm",
                       angle_unit = "rad", uncertainty = ellipsometer * pi / 180)
  expect_equal(coef(radians), coef(in_nm), tolerance = 1e-8)
  expect_equal(radians$mse, in_nm$mse, tolerance = 1e-8)
  expect_equal(predict(radians)$Delta, predict(in_nm)$Delta * pi / 180, tolerance = 1e-10)
})

test_that("a far start converges inside the bounds, and a search cut short says so", {
  film <- recovery_cases[[2]]
  data <- simulate_measurements(film$model, film$truth, film$wavelengths, film$angles,
                                film$sigma, 1)
  far_starts <- list(c(theta = 80, phi = 5, d = 200), c(theta = 5, phi = 85, d = 1900),
                     c(theta = 45, phi = 45, d = 1000))
  for (start in far_starts) {
    warned <- FALSE
    fit <- withCallingHandlers(
      fit_stack(film$model, data, start = start, lower = film$lower, upper = film$upper,
                unit = "nm", angle_unit = "deg", uncertainty = film$sigma),
      warning = function(w) {
        warned <<- grepl("did not converge", conditionMessage(w))
        invokeRestart("muffleWarning")
      })
    label <- toString(start)
    expect_true(all(coef(fit) >= film$lower & coef(fit) <= film$upper), label = label)
    expect_true(fit$converged || warned, label = label)
    expect_true(fit$mse <= fit$start_mse, label = label)
  }
  expect_warning(short <- fit_stack(film$model, data, start = film$start, lower = film$lower,
                                    upper = film$upper, unit = "nm", angle_unit = "deg",
                                    uncertainty = film$sigma, control = list(maxiter = 1)),
                 "did not converge after 1 iteration")
  expect_false(short$converged)
  expect_output(print(short), "NOT converged after 1 iterations")
  # A thin film from a start eight times too thin reaches the answer.
  thin <- simulate_measurements(plain_film, c(n = 1.6, d = 40), c(450, 650), c(60, 70),
                                ellipsometer, 2)
  fit <- fit_stack(plain_film, thin, start = c(n = 1.45, d = 5), lower = c(n = 1.2, d = 0),
                   upper = c(n = 2.2, d = 200), unit = "nm", angle_unit = "deg",
                   uncertainty = ellipsometer)
  expect_true(fit$converged)
  expect_true(all(abs(coef(fit) - c(1.6, 40)) / fit$std_error < 3.5))
})

test_that("an answer beyond a bound ends on the bound, flagged", {
  data <- simulate_measurements(plain_film, c(n = 1.6, d = 40), c(450, 650), c(60, 70),
                                ellipsometer, 4)
  fit <- fit_stack(plain_film, data, start = c(n = 1.6, d = 30), lower = c(d = 10),
                   upper = c(d = 35), fixed = "n", unit = "nm", angle_unit = "deg",
                   uncertainty = ellipsometer)
  expect_equal(coef(fit), c(d = 35))
  expect_identical(fit$at_bound, c(d = TRUE))
  expect_output(print(summary(fit)), "d .* at bound")
})

test_that("what cannot be fitted is refused with a reason", {
  data <- simulate_measurements(plain_film, c(n = 1.6, d = 40), c(450, 650), c(60, 70),
                                ellipsometer, 1)
  try_fit <- function(..., model = plain_film, measured = data) {
    fit_stack(model, measured, unit = "nm", angle_unit = "deg", ...)
  }
  silicon <- builtin_material("Si")
  on_silicon <- function(p, wavelength) {
    uniaxial_stack(eps_o = c(1, p$n^2, permittivity(silicon, wavelength, "nm")),
                   thickness = c(0, p$d, 0))
  }
  cases <- list(
    list(args = list(start = c(n = 1.6, d = 40), fixed = c("n", "d")),
         error = "no free parameter"),
    list(args = list(start = c(n = 1.6, d = 40), lower = c(d = 50)),
         error = "parameter 'd' starts at 40, outside its bounds \\[50, Inf\\]"),
    list(args = list(start = c(n = 1.6, d = 40), lower = c(n = 2), upper = c(n = 1)),
         error = "parameter 'n': lower bound 2 is not below upper bound 1"),
    list(args = list(start = c(n = 1.6, d = 40), fixed = "k"),
         error = "'fixed' names 'k', which is not a parameter"),
    list(args = list(start = c(n = 1.6, d = 40), fixed = "n", upper = c(n = 2)),
         error = "'upper' names 'n', which is not a free parameter"),
    list(args = list(start = c(1.6, 40)), error = "'start' must name every parameter"),
    list(args = list(start = list(n = 1.6, d = "40")), error = "'start' element 'd'"),
    list(args = list(start = c(n = 1.6, d = NA)), error = "'start' must contain only finite"),
    list(args = list(start = c(n = 1.6, d = 40), quantity = "power"),
         error = "quantity = \"power\" but 'data' holds ellipsometric angles"),
    list(args = list(start = c(n = 1.6, d = 40), uncertainty = c(Psi = 0.02)),
         error = "column 'Delta' has no uncertainty while 'Psi' has one"),
    list(args = list(start = c(n = 1.6, d = 40), uncertainty = c(Rpp = 0.02)),
         error = "'uncertainty' names 'Rpp', which is not a measured column"),
    list(args = list(start = c(n = 1.6, d = 40), model = on_silicon),
         error = paste0("the model cannot be evaluated at the measured wavelength 450 nm: ",
                        ".*outside the range of Si: 1360 to 11000 nm")),
    list(args = list(start = c(n = 1.6, d = 40), model = function(p, wavelength) {
      if (wavelength > 500) plain_film(p, wavelength) else twin_films(p, wavelength)
    }), error = "at the measured wavelength 650 nm: its stack has 3 layers here but 5"),
    list(args = list(start = c(n = 1.6, d = 40), model = function(p, wavelength) p$n),
         error = "at the measured wavelength 450 nm: it returned numeric, not a stack"),
    list(args = list(start = c(n = 1.6, d = 40, k = 1, m = 2), measured = data[1:2, ]),
         error = "4 measured values cannot determine 4 free parameters"),
    list(args = list(start = c(n = 1.6, d = 40), model = "plain_film"),
         error = "'model' must be a function"),
    list(args = list(start = c(n = 1.6, d = 40), direction = "transmission"),
         error = "'direction' is for Mueller-matrix data")
  )
  for (case in cases) {
    expect_error(do.call(try_fit, case$args), case$error, info = case$error)
  }
})

test_that("parameters the data cannot tell apart get no errors, with a warning", {
  data <- simulate_measurements(plain_film, c(n = 1.6, d = 40), c(450, 650), c(60, 70),
                                ellipsometer, 8)
  # Only the sum of the two thicknesses reaches the stack.
  split_film <- function(p, wavelength) plain_film(list(n = p$n, d = p$d1 + p$d2), wavelength)
  expect_warning(fit <- fit_stack(split_film, data, start = c(n = 1.55, d1 = 20, d2 = 25),
                                  unit = "nm", angle_unit = "deg", uncertainty = ellipsometer),
                 "do not determine every free parameter")
  expect_true(all(is.na(fit$std_error)) && all(is.na(vcov(fit))))
  expect_equal(sum(coef(fit)[c("d1", "d2")]), 40, tolerance = 0.05)
})

# A film whose optic axis turns with the wavelength: the layers' axes
# differ from one wavelength to the next.
turning_film <- function(p, wavelength) {
  uniaxial_stack(eps_o = c(1, 2.3, 2.25), eps_e = c(1, 2.9, 2.25),
                 theta = c(0, p$theta + (wavelength - 550) / 20, 0), phi = c(0, 30, 0),
                 thickness = c(0, p$d, 0), angle_unit = "deg")
}

# The Cauchy film again, its wavelength reached only by name.
indirect_film <- function(p, wavelength) {
  lambda <- get("wavelength")
  cauchy_film(p, lambda)
}

test_that("every measured point gets its own quantities, in any order and at any angles", {
  cases <- list(
    list(model = plain_film, truth = c(n = 1.6, d = 40), start = c(n = 1.55, d = 42)),
    list(model = cauchy_film, truth = c(d = 150, A = 1.46, B = 0.004),
         start = c(d = 140, A = 1.5, B = 0.003)),
    list(model = indirect_film, truth = c(d = 150, A = 1.46, B = 0.004),
         start = c(d = 140, A = 1.5, B = 0.003)),
    list(model = turning_film, truth = c(theta = 35, d = 800), start = c(theta = 33, d = 790)))
  for (case in cases) {
    # Two wavelengths at the same angles, two more at angles of their own.
    data <- rbind(
      simulate_measurements(case$model, case$truth, c(450, 500), c(60, 70), ellipsometer, 1),
      simulate_measurements(case$model, case$truth, 600, c(55, 65, 75), ellipsometer, 2),
      simulate_measurements(case$model, case$truth, 700, c(50, 72), ellipsometer, 3))
    shuffled <- data[c(9, 2, 7, 1, 4, 6, 3, 5, 8), ]
    fit_of <- function(measured) {
      fit_stack(case$model, measured, start = case$start, unit = "nm", angle_unit = "deg",
                uncertainty = ellipsometer)
    }
    fit <- fit_of(data)
    moved <- fit_of(shuffled)
    label <- toString(names(case$truth))
    expect_equal(coef(moved), coef(fit), tolerance = 1e-8, label = label)
    expect_equal(moved$std_error, fit$std_error, tolerance = 1e-6, label = label)
    # Each row of the shuffled data predicted as the solver gives it alone.
    at <- predict(moved)
    for (i in seq_len(nrow(shuffled))) {
      lambda <- shuffled$wavelength[i]
      alone <- ellipsometry(solve_4x4(case$model(as.list(coef(moved)), lambda),
                                      angle = shuffled$angle[i], wavelength = lambda,
                                      angle_unit = "deg"), angle_unit = "deg")
      expect_identical(c(at$Psi[i], at$Delta[i]), c(alone$Psi_pp, alone$Delta_pp),
                       label = paste(label, "row", i))
    }
  }
})

test_that("standard errors are those of a Jacobian taken by hand from the solver", {
  truth <- c(d = 150, A = 1.46, B = 0.004)
  data <- simulate_measurements(cauchy_film, truth, c(420, 560, 700), c(60, 70), ellipsometer, 12)
  fit <- fit_stack(cauchy_film, data, start = c(d = 140, A = 1.5, B = 0.003), unit = "nm",
                   angle_unit = "deg", uncertainty = ellipsometer)
  residuals_at <- function(p) {
    unlist(lapply(c(420, 560, 700), function(lambda) {
      e <- ellipsometry(solve_4x4(cauchy_film(as.list(p), lambda), angle = c(60, 70),
                                  wavelength = lambda, angle_unit = "deg"), angle_unit = "deg")
      rows <- data$wavelength == lambda
      rbind((e$Psi_pp - data$Psi[rows]) / 0.02, (e$Delta_pp - data$Delta[rows]) / 0.05)
    }))
  }
  # Rows in the order of the data: Psi of every point, then Delta.
  order <- c(seq(1, 12, 2), seq(2, 12, 2))
  jacobian <- vapply(names(truth), function(name) {
    h <- 1e-5 * abs(coef(fit)[[name]])
    up <- down <- coef(fit)
    up[[name]] <- up[[name]] + h
    down[[name]] <- down[[name]] - h
    (residuals_at(up) - residuals_at(down))[order] / (2 * h)
  }, numeric(12))
  expect_equal(sqrt(sum(residuals_at(coef(fit))^2) / fit$dof), fit$mse, tolerance = 1e-12)
  covariance <- solve(crossprod(jacobian)) * fit$mse^2
  expect_equal(fit$std_error, sqrt(diag(covariance)), tolerance = 1e-6)
  expect_equal(unname(fit$correlation), unname(stats::cov2cor(covariance)), tolerance = 1e-6)
})

test_that("a fit gives the same bits on one thread as on several", {
  case <- recovery_cases[[1]]
  data <- simulate_measurements(case$model, case$truth, case$wavelengths, case$angles,
                                case$sigma, 2)
  fit_on <- function(threads) {
    old <- options(calvera.threads = threads)
    on.exit(options(old))
    fit_stack(case$model, data, start = case$start, lower = case$lower, upper = case$upper,
              unit = "nm", angle_unit = "deg", uncertainty = case$sigma)
  }
  one <- fit_on(1)
  for (threads in c(2, 3, 8)) {
    several <- fit_on(threads)
    expect_identical(coef(several), coef(one), label = paste(threads, "threads"))
    expect_identical(several$std_error, one$std_error)
    expect_identical(several$fitted, one$fitted)
  }
})

test_that("a model that may read its wavelength is called at every wavelength", {
  reads <- list(
    plain_film = FALSE, tilted_film = FALSE, cauchy_film = TRUE, indirect_film = TRUE,
    helper = function(p, wavelength) plain_film(p, wavelength),
    by_dots = function(p, ...) plain_film(p, ..1),
    in_default = function(p, wavelength, eps = 2 + wavelength / 1e4) plain_film(p, 0),
    through_call = function(p, wavelength) plain_film(p, sys.call()[[3]]),
    single = function(p) plain_film(p, 0))
  expected <- c(plain_film = FALSE, tilted_film = FALSE, cauchy_film = TRUE,
                indirect_film = TRUE, helper = TRUE, by_dots = TRUE, in_default = TRUE,
                through_call = TRUE, single = TRUE)
  for (name in names(expected)) {
    model <- if (is.function(reads[[name]])) reads[[name]] else get(name)
    expect_identical(calvera:::model_reads_wavelength(model), expected[[name]], label = name)
  }
  # One that cannot is called once per parameter set, not per wavelength.
  calls <- 0
  counted <- function(p, wavelength) {
    calls <<- calls + 1
    uniaxial_stack(eps_o = list(1, cauchy_material(c(p$A, p$B), unit = "um"), substrate),
                   thickness = c(0, p$d, 0), unit = "nm")
  }
  data <- simulate_measurements(cauchy_film, c(d = 150, A = 1.46, B = 0.004),
                                seq(400, 800, 20), c(60, 70), ellipsometer, 4)
  fit <- fit_stack(counted, data, start = c(d = 140, A = 1.5, B = 0.003), unit = "nm",
                   angle_unit = "deg", uncertainty = ellipsometer)
  per_wavelength <- fit_stack(cauchy_film, data, start = c(d = 140, A = 1.5, B = 0.003),
                              unit = "nm", angle_unit = "deg", uncertainty = ellipsometer)
  expect_equal(coef(fit), coef(per_wavelength), tolerance = 1e-10)
  # Each iteration evaluates the estimate and the three columns of the
  # Jacobian; the errors take six more sets.
  expect_lte(calls, 4 * (fit$iterations + 2) + 6)
})

test_that("predictions are the solver's quantities at the estimate, at old and new points", {
  film <- recovery_cases[[2]]
  data <- simulate_measurements(film$model, film$truth, film$wavelengths, film$angles,
                                film$sigma, 3)
  fit <- fit_stack(film$model, data, start = film$start, lower = film$lower, upper = film$upper,
                   unit = "nm", angle_unit = "deg", uncertainty = film$sigma)
  at_data <- predict(fit)
  expect_named(at_data, c("wavelength", "angle", "Rpp", "Rsp", "Rss", "Tpp", "Tss"))
  new_points <- data.frame(wavelength = c(600, 600, 700), angle = c(10, 50, 30))
  at_new <- predict(fit, new_points)
  for (i in seq_len(nrow(new_points))) {
    direct <- solve_4x4(tilted_film(as.list(coef(fit)), new_points$wavelength[i]),
                        angle = new_points$angle[i], wavelength = new_points$wavelength[i],
                        angle_unit = "deg")
    expect_equal(unlist(at_new[i, c("Rpp", "Rsp", "Rss", "Tpp", "Tss")]),
                 unlist(direct[c("Rpp", "Rsp", "Rss", "Tpp", "Tss")]), tolerance = 1e-13)
  }
  columns <- names(at_data)[-(1:2)]
  expect_equal(fit$residuals[, columns],
               (as.matrix(at_data[columns]) - as.matrix(data[columns])) / 0.002,
               tolerance = 1e-10, ignore_attr = TRUE)
  expect_error(predict(fit, data.frame(wavelength = 600)), "columns wavelength and angle")
})

test_that("print and summary show the estimates, errors, correlations and fit quality", {
  data <- simulate_measurements(cauchy_film, c(d = 150, A = 1.46, B = 0.004), c(400, 600, 800),
                                c(65, 70), ellipsometer, 6)
  fit <- fit_stack(cauchy_film, data, start = c(d = 140, A = 1.5, B = 0.004), fixed = "B",
                   lower = c(d = 0), unit = "nm", angle_unit = "deg", uncertainty = ellipsometer)
  shown <- paste(capture.output(print(fit)), collapse = "\n")
  expect_match(shown, "6 points, 12 values, 2 free parameters")
  expect_match(shown, sprintf("MSE %s", format(signif(fit$mse, 4))), fixed = TRUE)
  expect_match(shown, "converged in [0-9]+ iteration")
  s <- summary(fit)
  expect_s3_class(s, "summary.calvera_fit")
  expect_identical(s$coefficients$estimate, unname(coef(fit)))
  expect_identical(s$coefficients$std_error, unname(fit$std_error))
  expect_identical(s$correlation, fit$correlation)
  text <- paste(capture.output(print(s)), collapse = "\n")
  expect_match(text, "10 degrees of freedom")
  expect_match(text, "Fixed: B = 0.004")
  expect_match(text, "Correlation of the free parameters")
  expect_match(text, "divided by the measurement uncertainties")
  # Each estimate with the decimals of its error's second significant digit,
  # in print() and in summary().
  error <- signif(fit$std_error[["d"]], 2)
  place <- 1 - floor(log10(error))
  row <- sprintf("d +%s +%s", formatC(round(coef(fit)[["d"]], place), format = "f",
                                      digits = max(place, 0)),
                 formatC(error, format = "f", digits = max(place, 0)))
  expect_match(shown, row)
  expect_match(text, row)
})

test_that("estimates are shown to the digits their standard errors support", {
  cases <- data.frame(
    estimate = c(99.99973, 1.462318, 150.43, 12345.6, -0.0123456, 2.5e-9, 3.1e9, 1.5, 1.5,
                 0.0012345),
    error = c(0.00075708, 0.00996, 3.2, 230, 0.00012, 3.3e-12, 4.4e6, 0, NA, 0.0012345),
    shown = c("99.99973", "1.462", "150.4", "12350", "-0.01235", "2.5000e-09", "3.1000e+09",
              "1.5", "1.5", "0.0012"),
    error_shown = c("0.00076", "0.010", "3.2", "230", "0.00012", "3.3e-12", "4.4e+06", "0",
                    "NA", "0.0012"),
    stringsAsFactors = FALSE)
  table <- calvera:::estimate_table(stats::setNames(cases$estimate, paste0("p", 1:10)),
                                    cases$error, digits = 5)
  expect_identical(table$estimate, cases$shown)
  expect_identical(table$std_error, cases$error_shown)
  expect_identical(rownames(table), paste0("p", 1:10))
})

test_that("every plot method draws: fits against wavelength and angle, and measurements", {
  ellipsometric <- simulate_measurements(plain_film, c(n = 1.6, d = 40), c(450, 550, 650),
                                         c(60, 70), ellipsometer, 1)
  film <- recovery_cases[[2]]
  power <- simulate_measurements(film$model, film$truth, 550, c(0, 20, 40, 60), film$sigma, 1)
  plate <- recovery_cases[[5]]
  polarimetric <- simulate_measurements(plate$model, plate$truth, plate$wavelengths, 0,
                                        plate$sigma, 1, "transmission")
  fits <- list(
    fit_stack(plain_film, ellipsometric, start = c(n = 1.55, d = 42), unit = "nm",
              angle_unit = "deg", uncertainty = ellipsometer),
    fit_stack(film$model, power, start = film$start, lower = film$lower, upper = film$upper,
              unit = "nm", angle_unit = "deg", uncertainty = film$sigma),
    fit_stack(plate$model, polarimetric, start = plate$start, lower = plate$lower,
              upper = plate$upper, unit = "nm", angle_unit = "deg", uncertainty = 0.003,
              direction = "transmission"))
  path <- tempfile(fileext = ".png")
  on.exit(unlink(path))
  for (drawn in c(fits, list(read_measurements(test_path("fixtures", "measurements",
                                                         "good_ellipsometry.csv"))))) {
    grDevices::png(path)
    expect_no_error(plot(drawn))
    grDevices::dev.off()
    expect_gt(file.size(path), 0)
  }
})

test_that("a column m11 of normalised Mueller data is left out of the fit and its counts", {
  plate <- recovery_cases[[5]]
  data <- simulate_measurements(plate$model, plate$truth, plate$wavelengths, c(0, 20),
                                plate$sigma, 2, "transmission")
  fit_of <- function(measured) {
    fit_stack(plate$model, measured, start = plate$start, lower = plate$lower,
              upper = plate$upper, unit = "nm", angle_unit = "deg", uncertainty = 0.003,
              direction = "transmission")
  }
  without <- fit_of(data)
  with_m11 <- fit_of(cbind(data, m11 = 1))
  expect_identical(with_m11$columns, without$columns)
  expect_identical(with_m11$n_values, 6L * 15L)
  expect_equal(coef(with_m11), coef(without), tolerance = 1e-12)
  # Read in reflection, the same data fit far worse.
  reflected <- fit_stack(plate$model, data, start = plate$start, lower = plate$lower,
                         upper = plate$upper, unit = "nm", angle_unit = "deg",
                         uncertainty = 0.003)
  expect_gt(reflected$mse, 10 * without$mse)
})
