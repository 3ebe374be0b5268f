# Fits whose model returns a stack of general layers (layer_stack()):
# principal values, Euler angles and thicknesses as fit parameters, the
# measured points of every parameter set solved by the tensor solver in one
# library call. Synthetic data come from solve_4x4() directly, with
# Gaussian noise of known standard deviation.

# Ellipsometric angles (sigma names Psi and Delta) or normalised Mueller
# elements in reflection (sigma names m12 ...) of the model at `truth`,
# noise of standard deviation `sigma` drawn with `seed`.
general_measurements <- function(model, truth, wavelengths, angles, sigma, seed) {
  set.seed(seed)
  rows <- lapply(wavelengths, function(lambda) {
    sweep <- solve_4x4(model(as.list(truth), lambda), angle = angles, wavelength = lambda,
                       unit = "nm", angle_unit = "deg")
    if (all(c("Psi", "Delta") %in% names(sigma))) {
      e <- ellipsometry(sweep, angle_unit = "deg")
      return(data.frame(wavelength = lambda, angle = angles, Psi = e$Psi_pp,
                        Delta = e$Delta_pp))
    }
    m <- mueller(sweep, direction = "reflection", normalise = TRUE)$reflection
    elements <- vapply(names(sigma), function(name) {
      m[as.integer(substr(name, 2, 2)), as.integer(substr(name, 3, 3)), ]
    }, numeric(length(angles)))
    data.frame(wavelength = lambda, angle = angles,
               matrix(elements, nrow = length(angles), dimnames = list(NULL, names(sigma))))
  })
  data <- do.call(rbind, rows)
  for (column in names(sigma)) {
    data[[column]] <- data[[column]] + stats::rnorm(nrow(data), sd = sigma[[column]])
  }
  data
}

# A biaxial film (principal indices n1, n2, n3) on glass, its principal
# frame turned by phi about the normal and tilted by theta (degrees).
biaxial_film <- function(p, wavelength) {
  phi <- if (is.null(p$phi)) 30 else p$phi
  d <- if (is.null(p$d)) 600 else p$d
  layer_stack(list(1, c(p$n1, p$n2, p$n3)^2, 2.25),
              euler = list(NULL, c(phi, p$theta, 0), NULL), thickness = c(0, d, 0),
              unit = "nm", angle_unit = "deg")
}

generalised_sigma <- stats::setNames(rep(0.003, 15),
                                     setdiff(paste0("m", rep(1:4, each = 4), rep(1:4, 4)),
                                             "m11"))

general_cases <- list(
  list(name = "Psi/Delta: three principal indices and the tilt",
       truth = c(n1 = 1.55, n2 = 1.60, n3 = 1.70, theta = 40),
       start = c(n1 = 1.53, n2 = 1.62, n3 = 1.67, theta = 35),
       lower = c(n1 = 1.3, n2 = 1.3, n3 = 1.3, theta = 0),
       upper = c(n1 = 2, n2 = 2, n3 = 2, theta = 90),
       wavelengths = c(450, 550, 650, 750), angles = c(45, 55, 65, 75),
       sigma = c(Psi = 0.02, Delta = 0.05)),
  list(name = "Mueller (off-diagonal blocks): indices, azimuth, tilt and thickness",
       truth = c(n1 = 1.55, n2 = 1.60, n3 = 1.70, phi = 25, theta = 40, d = 600),
       start = c(n1 = 1.54, n2 = 1.61, n3 = 1.69, phi = 28, theta = 37, d = 590),
       lower = c(n1 = 1.3, n2 = 1.3, n3 = 1.3, phi = 0, theta = 0, d = 0),
       upper = c(n1 = 2, n2 = 2, n3 = 2, phi = 90, theta = 90, d = 2000),
       wavelengths = c(500, 600, 700), angles = c(50, 65), sigma = generalised_sigma)
)

test_that("a tilted biaxial film's principal values and angles are recovered within errors", {
  for (case in general_cases) {
    for (seed in 1:3) {
      data <- general_measurements(biaxial_film, case$truth, case$wavelengths, case$angles,
                                   case$sigma, seed)
      fit <- fit_stack(biaxial_film, data, start = case$start, lower = case$lower,
                       upper = case$upper, unit = "nm", angle_unit = "deg",
                       uncertainty = case$sigma)
      label <- sprintf("%s, seed %d", case$name, seed)
      expect_true(fit$converged, label = label)
      expect_true(all(is.finite(fit$std_error)), label = label)
      z <- (coef(fit) - case$truth) / fit$std_error
      expect_true(all(abs(z) < 3.5), label = paste(label, ": z =", toString(round(z, 2))))
      expect_true(fit$mse > sqrt(stats::qchisq(5e-4, fit$dof) / fit$dof) &&
                    fit$mse < sqrt(stats::qchisq(1 - 5e-4, fit$dof) / fit$dof),
                  label = paste(label, ": MSE", signif(fit$mse, 3), "with", fit$dof, "dof"))
    }
  }
})

test_that("a uniaxial film written as general layers fits as the uniaxial stack does", {
  # A dispersive ordinary index (a Cauchy material, one tensor set per
  # wavelength) and a tilted optic axis: the third principal axis of
  # Euler angles (phi, theta, 0) is the optic axis of tilt theta, azimuth phi.
  ordinary <- function(p) cauchy_material(c(p$A, 0.006), unit = "um")
  as_uniaxial <- function(p, wavelength) {
    uniaxial_stack(eps_o = list(1, ordinary(p), 2.25), eps_e = list(1, p$ne^2, 2.25),
                   theta = c(0, p$theta, 0), phi = c(0, 20, 0), thickness = c(0, p$d, 0),
                   unit = "nm", angle_unit = "deg")
  }
  as_general <- function(p, wavelength) {
    layer_stack(list(1, list(ordinary(p), ordinary(p), p$ne^2), 2.25),
                euler = list(NULL, c(20, p$theta, 0), NULL), thickness = c(0, p$d, 0),
                unit = "nm", angle_unit = "deg")
  }
  truth <- c(A = 1.52, ne = 1.68, theta = 30, d = 700)
  sigma <- c(Psi = 0.02, Delta = 0.05)
  data <- general_measurements(as_uniaxial, truth, c(450, 550, 650, 750), c(50, 60, 70),
                               sigma, 11)
  fit_with <- function(model) {
    fit_stack(model, data, start = c(A = 1.5, ne = 1.7, theta = 26, d = 690),
              lower = c(A = 1.3, ne = 1.3, theta = 0, d = 0),
              upper = c(A = 2, ne = 2, theta = 90, d = 2000), unit = "nm", angle_unit = "deg",
              uncertainty = sigma)
  }
  uniaxial <- fit_with(as_uniaxial)
  general <- fit_with(as_general)
  expect_true(uniaxial$converged && general$converged)
  # The two solvers agree to about 1e-12; the fits stop within their own
  # tolerance, far below a standard error.
  expect_true(all(abs(coef(general) - coef(uniaxial)) < 1e-3 * uniaxial$std_error),
              label = toString(signif((coef(general) - coef(uniaxial)) / uniaxial$std_error, 3)))
  expect_equal(general$std_error, uniaxial$std_error, tolerance = 1e-4)
  expect_equal(general$mse, uniaxial$mse, tolerance = 1e-6)
  expect_equal(predict(general), predict(uniaxial), tolerance = 1e-8)
})

test_that("fits over general layers give the same bits on one thread as on several", {
  truth <- c(n1 = 1.55, n2 = 1.60, n3 = 1.70, theta = 40)
  sigma <- c(Psi = 0.02, Delta = 0.05)
  data <- general_measurements(biaxial_film, truth, c(450, 550, 650), c(50, 60, 70), sigma, 5)
  fit_on <- function(threads) {
    withr::with_options(list(calvera.threads = threads), {
      fit_stack(biaxial_film, data, start = c(n1 = 1.53, n2 = 1.62, n3 = 1.67, theta = 35),
                lower = c(n1 = 1.3, n2 = 1.3, n3 = 1.3, theta = 0),
                upper = c(n1 = 2, n2 = 2, n3 = 2, theta = 90), unit = "nm", angle_unit = "deg",
                uncertainty = sigma)
    })
  }
  one <- fit_on(1L)
  four <- fit_on(4L)
  expect_true(one$converged)
  expect_identical(coef(four), coef(one))
  expect_identical(four$std_error, one$std_error)
})

test_that("several samples of general layers are fitted together", {
  # Two films of one biaxial material, each of its own thickness.
  truth <- c(n1 = 1.55, n2 = 1.60, n3 = 1.70, theta = 40)
  sigma <- c(Psi = 0.02, Delta = 0.05)
  thin <- general_measurements(biaxial_film, c(truth, d = 400), c(450, 550, 650, 750),
                               c(50, 60, 70), sigma, 21)
  thick <- general_measurements(biaxial_film, c(truth, d = 900), c(500, 600, 700),
                                c(45, 55, 65, 75), sigma, 22)
  fit <- fit_samples(list(thin = list(model = biaxial_film, data = thin),
                          thick = list(model = biaxial_film, data = thick)),
                     start = c(n1 = 1.54, n2 = 1.61, n3 = 1.69, theta = 37, d = 410,
                               "d[thick]" = 890),
                     per_sample = "d", lower = c(n1 = 1.3, n2 = 1.3, n3 = 1.3, theta = 0, d = 0),
                     upper = c(n1 = 2, n2 = 2, n3 = 2, theta = 90, d = 2000), unit = "nm",
                     angle_unit = "deg", uncertainty = sigma)
  expect_true(fit$converged)
  estimate <- coef(fit)
  errors <- fit$std_error
  expected <- c(truth, "d[thin]" = 400, "d[thick]" = 900)
  z <- (estimate[names(expected)] - expected) / errors[names(expected)]
  expect_true(all(abs(z) < 3.5), label = toString(round(z, 2)))
})

test_that("a general stack the library refuses fails the fit with the layer named", {
  data <- general_measurements(biaxial_film, c(n1 = 1.55, n2 = 1.60, n3 = 1.70, theta = 40),
                               c(500, 600), c(55, 70), c(Psi = 0.02, Delta = 0.05), 1)
  gain <- function(p, wavelength) {
    layer_stack(list(1, c(p$n^2, 2.4, 2.5 - 0.1i), 2.25), thickness = c(0, 600, 0),
                unit = "nm")
  }
  expect_error(fit_stack(gain, data, start = c(n = 1.5), unit = "nm", angle_unit = "deg"),
               "layer 2")
  # Uniaxial at one wavelength and general at another is no stack of one kind.
  mixed <- function(p, wavelength) {
    if (wavelength < 550) return(uniaxial_stack(eps_o = c(1, p$n^2, 2.25),
                                                thickness = c(0, 600, 0), unit = "nm"))
    layer_stack(list(1, p$n^2, 2.25), thickness = c(0, 600, 0), unit = "nm")
  }
  expect_error(fit_stack(mixed, data, start = c(n = 1.5), unit = "nm", angle_unit = "deg"),
               "uniaxial layers at some wavelengths and of general layers at others")
})
