# Fits run as ellipsometry software runs them: several samples with shared
# and per-sample parameters, a global search over the bounds, a map of the
# MSE over two parameters and batch fits of many sites. The data are
# synthetic, computed by the solver from known parameters with Gaussian
# noise of known standard deviation.

# A Cauchy film (coefficients in micrometres) on an absorbing substrate,
# the material held in the stack.
cauchy_on_silicon <- function(p, wavelength) {
  uniaxial_stack(eps_o = list(1, cauchy_material(c(p$A, p$B), unit = "um"), (3.88 + 0.02i)^2),
                 thickness = c(0, p$d, 0), unit = "nm")
}

# Psi and Delta (degrees) of `model` at `truth`, noise of 0.02 and 0.05
# degrees drawn with `seed`.
ellipsometric_data <- function(model, truth, wavelengths, angles, seed) {
  set.seed(seed)
  e <- ellipsometry(solve_4x4(model(as.list(truth), NA), angle = angles,
                              wavelength = wavelengths, unit = "nm", angle_unit = "deg"),
                    angle_unit = "deg")
  data.frame(wavelength = e$wavelength, angle = e$angle,
             Psi = e$Psi_pp + stats::rnorm(nrow(e), sd = 0.02),
             Delta = e$Delta_pp + stats::rnorm(nrow(e), sd = 0.05))
}

sigma <- c(Psi = 0.02, Delta = 0.05)

# Psi and Delta of the film at `p` at the rows of `data`, from one sweep of
# the solver over the data's wavelengths and angles.
direct_angles <- function(p, data) {
  e <- ellipsometry(solve_4x4(cauchy_on_silicon(p, NA), angle = unique(data$angle),
                              wavelength = unique(data$wavelength), unit = "nm",
                              angle_unit = "deg"), angle_unit = "deg")
  at <- match(paste(data$wavelength, data$angle), paste(e$wavelength, e$angle))
  list(Psi = e$Psi_pp[at], Delta = e$Delta_pp[at])
}

two_films <- function() {
  list(thin = list(model = cauchy_on_silicon,
                   data = ellipsometric_data(cauchy_on_silicon,
                                             c(A = 1.45, B = 0.004, d = 100),
                                             seq(400, 800, 20), c(65, 75), 11)),
       thick = list(model = cauchy_on_silicon,
                    data = ellipsometric_data(cauchy_on_silicon,
                                              c(A = 1.45, B = 0.004, d = 320),
                                              seq(400, 800, 10), 70, 12)))
}

test_that("two films of one material fitted together give back the shared and own parameters", {
  samples <- two_films()
  fit <- fit_samples(samples, start = c(A = 1.5, B = 0.002, d = 110, "d[thick]" = 300),
                     per_sample = "d", lower = c(A = 1, B = 0, d = 0),
                     upper = c(A = 2, B = 0.05, d = 1000), unit = "nm", angle_unit = "deg",
                     uncertainty = sigma)
  expect_true(fit$converged)
  expect_setequal(names(coef(fit)), c("A", "B", "d[thin]", "d[thick]"))
  truth <- c(A = 1.45, B = 0.004, "d[thin]" = 100, "d[thick]" = 320)
  z <- (coef(fit)[names(truth)] - truth) / fit$std_error[names(truth)]
  expect_true(all(abs(z) < 4), info = paste(format(z), collapse = " "))
  # Noise of the stated size: the MSEs are near 1, and the fit's MSE
  # squared is the samples' squares weighted by their numbers of values.
  expect_true(all(fit$sample_mse > 0.7 & fit$sample_mse < 1.4))
  n <- vapply(samples, function(s) 2 * nrow(s$data), numeric(1))
  expect_equal(fit$mse^2, sum(fit$sample_mse^2 * n) / sum(n), tolerance = 1e-12)
  expect_equal(fit$estimates$d, unname(coef(fit)[c("d[thin]", "d[thick]")]))

  # The joint fit determines the shared coefficients better than either
  # sample alone.
  for (s in names(samples)) {
    alone <- fit_stack(cauchy_on_silicon, samples[[s]]$data,
                       start = c(A = 1.5, B = 0.002, d = if (s == "thin") 110 else 300),
                       lower = c(A = 1, B = 0, d = 0), upper = c(A = 2, B = 0.05, d = 1000),
                       unit = "nm", angle_unit = "deg", uncertainty = sigma)
    expect_true(all(fit$std_error[c("A", "B")] < alone$std_error[c("A", "B")]), info = s)
  }

  # Residuals: each sample's against its own model, computed directly.
  for (s in names(samples)) {
    p <- as.list(c(fit$parameters[c("A", "B")], d = fit$parameters[[sprintf("d[%s]", s)]]))
    data <- samples[[s]]$data
    e <- direct_angles(p, data)
    expect_equal(fit$fits[[s]]$residuals[, "Psi"], (e$Psi - data$Psi) / 0.02,
                 tolerance = 1e-9)
  }
  # The same bits on one thread and on several.
  for (threads in c(1, 4)) {
    again <- withr::with_options(list(calvera.threads = threads), fit_samples(
      samples, start = c(A = 1.5, B = 0.002, d = 110, "d[thick]" = 300), per_sample = "d",
      lower = c(A = 1, B = 0, d = 0), upper = c(A = 2, B = 0.05, d = 1000), unit = "nm",
      angle_unit = "deg", uncertainty = sigma))
    expect_identical(again[c("coefficients", "std_error", "sample_mse")],
                     fit[c("coefficients", "std_error", "sample_mse")])
  }
  shown <- capture.output(print(fit))
  expect_true(any(grepl("Shared parameters", shown)))
  expect_true(any(grepl("^thick ", shown)) && any(grepl("^thin ", shown)))
})

test_that("per-sample parameters take plain and per-sample settings, and bad ones are named", {
  samples <- two_films()
  fit <- fit_samples(samples, start = c(A = 1.45, B = 0.004, d = 100, "d[thick]" = 320),
                     per_sample = "d", fixed = c("B", "d[thick]"), unit = "nm",
                     angle_unit = "deg", uncertainty = sigma)
  expect_setequal(fit$free, c("A", "d[thin]"))
  expect_identical(fit$parameters[["d[thick]"]], 320)
  expect_true(any(grepl("(fixed)", capture.output(print(fit)), fixed = TRUE)))

  bad <- list(
    list(start = c(A = 1.45, B = 0.004, d = 100, "A[thin]" = 1.4), per_sample = "d",
         "only a parameter of 'per_sample'"),
    list(start = c(A = 1.45, B = 0.004, d = 100, "d[other]" = 1.4), per_sample = "d",
         "only a parameter of 'per_sample'"),
    list(start = c(A = 1.45, B = 0.004, d = 100), per_sample = "t",
         "'per_sample' names 't'"),
    list(start = c(A = 1.45, B = 0.004, "d[thin]" = 100), per_sample = "d",
         "'start' gives no value of 'd[thick]'"))
  for (case in bad) {
    expect_error(fit_samples(samples, start = case$start, per_sample = case$per_sample,
                             unit = "nm", angle_unit = "deg"), case[[3]], fixed = TRUE)
  }
  expect_error(fit_samples(list(list(data = samples$thin$data)), start = c(d = 1)),
               "sample '1' must be a list with 'model'", fixed = TRUE)
  expect_error(fit_samples(samples$thin$data, start = c(d = 1)), "list of samples")
})

test_that("the stacks of samples of different shapes are solved together", {
  # A bare substrate (two media) and a film: different numbers of layers,
  # different points, the substrate's index shared.
  bare <- function(p, wavelength) uniaxial_stack(eps_o = c(1, p$n^2), thickness = c(0, 0))
  film <- function(p, wavelength) {
    uniaxial_stack(eps_o = c(1, 1.46^2, p$n^2), thickness = c(0, p$d, 0))
  }
  samples <- list(bare = list(model = bare,
                              data = ellipsometric_data(bare, c(n = 3.5), seq(500, 700, 50),
                                                        c(60, 70, 75), 21)),
                  film = list(model = film,
                              data = ellipsometric_data(film, c(n = 3.5, d = 200),
                                                        seq(450, 750, 25), 70, 22)))
  fit <- fit_samples(samples, start = c(n = 3.3, d = 180), unit = "nm", angle_unit = "deg",
                     uncertainty = sigma, lower = c(n = 2, d = 100), upper = c(n = 5, d = 300))
  expect_true(fit$converged)
  expect_lt(abs(coef(fit)[["n"]] - 3.5), 4 * fit$std_error[["n"]])
  expect_lt(abs(coef(fit)[["d"]] - 200), 4 * fit$std_error[["d"]])
  expect_identical(fit$per_sample, character(0))
})

# A film several periods thick: the MSE has a local minimum in the
# thickness about every half wavelength of optical path.
thick_film_data <- function() {
  ellipsometric_data(cauchy_on_silicon, c(A = 1.46, B = 0.004, d = 2000), seq(500, 800, 5),
                     c(65, 75), 3)
}

test_that("the global search finds the true minimum that a local fit from a period away misses", {
  data <- thick_film_data()
  settings <- list(model = cauchy_on_silicon, data = data, fixed = "B",
                   lower = c(A = 1.3, d = 1000), upper = c(A = 1.7, d = 3000), unit = "nm",
                   angle_unit = "deg", uncertainty = sigma)
  # One period of the thickness: half a wavelength (650 nm) of the optical
  # path at 70 degrees, lambda / (2 sqrt(n^2 - sin^2 70)).
  period <- 650 / (2 * sqrt(1.47^2 - sin(70 * pi / 180)^2))
  local <- do.call(fit_stack, c(settings, list(start = c(A = 1.46, B = 0.004,
                                                         d = 2000 + period))))
  # It ends in another minimum, far from the true thickness (whose error is
  # some hundredths of a nanometre).
  expect_gt(abs(coef(local)[["d"]] - 2000), 50)
  expect_true(local$converged)
  expect_gt(local$mse, 100)

  search <- do.call(fit_global, c(settings, list(start = c(A = 1.46, B = 0.004,
                                                           d = 2000 + period), starts = 24)))
  best <- search$best
  expect_lt(abs(coef(best)[["d"]] - 2000), 4 * best$std_error[["d"]])
  expect_lt(abs(coef(best)[["A"]] - 1.46), 4 * best$std_error[["A"]])
  expect_lt(best$mse, 1.5)
  expect_identical(coef(search), coef(best))
  # Distinct minima, best first, each a local fit's own.
  expect_false(is.unsorted(search$table$mse))
  expect_gt(nrow(search$table), 1)
  expect_equal(search$table$d[2], search$fits[[2]]$coefficients[["d"]])
  expect_lte(sum(search$table$starts), 24)
  # The starts: Halton points over the bounds, the fixed parameter kept.
  expect_equal(search$starts[1:3, "A"], 1.3 + 0.4 * c(1 / 2, 1 / 4, 3 / 4))
  expect_equal(search$starts[1:3, "d"], 1000 + 2000 * c(1 / 3, 2 / 3, 1 / 9))

  # The same results on several worker processes.
  again <- do.call(fit_global, c(settings, list(start = c(A = 1.46, B = 0.004, d = 2000),
                                                starts = 24, cores = 3)))
  expect_identical(again$table, search$table)
  expect_identical(again$best$coefficients, search$best$coefficients)

  expect_error(fit_global(cauchy_on_silicon, data, start = c(A = 1.46, B = 0.004, d = 2000),
                          lower = c(A = 1.3), upper = c(A = 1.7, d = 3000), fixed = "B",
                          unit = "nm", angle_unit = "deg"),
               "free parameter 'd' needs finite bounds", fixed = TRUE)
  expect_error(do.call(fit_global, c(settings, list(start = c(A = 1.46, B = 0.004, d = 2000),
                                                    starts = 0))),
               "'starts' must be a whole number", fixed = TRUE)
})

test_that("a global search leaves out the starts at which the model fails", {
  film <- function(p, wavelength) {
    if (p$d > 400) stop("no film thicker than 400 nm in this model")
    uniaxial_stack(eps_o = c(1, 1.46^2, (3.88 + 0.02i)^2), thickness = c(0, p$d, 0))
  }
  e <- ellipsometry(solve_4x4(film(list(d = 105), NA), angle = c(65, 70, 75),
                              wavelength = 632.8, angle_unit = "deg"), angle_unit = "deg")
  data <- data.frame(wavelength = 632.8, angle = e$angle, Psi = e$Psi_pp + c(0.01, -0.02, 0.01),
                     Delta = e$Delta_pp + c(-0.03, 0.02, 0.04))
  # Halton starts 300, 150, 450, 75, 375, 225, 525, 37.5 nm: two beyond 400.
  search <- fit_global(film, data, start = c(d = 100), lower = c(d = 0), upper = c(d = 600),
                       unit = "nm", angle_unit = "deg", uncertainty = c(Psi = 0.02, Delta = 0.05),
                       starts = 8)
  expect_identical(search$failed_starts, 2L)
  expect_lt(abs(coef(search)[["d"]] - 105), 0.5)
  expect_true(any(grepl("2 starts could not be fitted", capture.output(print(search)))))
  expect_error(fit_global(film, data, start = c(d = 500), lower = c(d = 450), upper = c(d = 600),
                          unit = "nm", angle_unit = "deg", starts = 3),
               "no start could be fitted; the first: ", fixed = TRUE)
})

test_that("the MSE map has its minimum at the fit and the fit's MSE at its nodes", {
  data <- ellipsometric_data(cauchy_on_silicon, c(A = 1.45, B = 0.004, d = 100),
                             seq(400, 800, 20), c(65, 75), 5)
  fit <- fit_stack(cauchy_on_silicon, data, start = c(A = 1.5, B = 0.003, d = 90),
                   unit = "nm", angle_unit = "deg", uncertainty = sigma)
  map <- mse_map(fit, "d", "A", n = c(15, 11))
  expect_s3_class(map, "calvera_mse_map")
  expect_identical(names(map), c("d", "A", "mse"))
  expect_identical(nrow(map), 165L)
  step <- c(d = diff(range(map$d)) / 14, A = diff(range(map$A)) / 10)
  lowest <- map[which.min(map$mse), ]
  expect_lte(abs(lowest$d - coef(fit)[["d"]]), step[["d"]])
  expect_lte(abs(lowest$A - coef(fit)[["A"]]), step[["A"]])
  # A few nodes against the MSE computed from the solver's own sweep, B at
  # its fitted value.
  for (k in c(1, 37, 165)) {
    p <- list(A = map$A[k], B = coef(fit)[["B"]], d = map$d[k])
    e <- direct_angles(p, data)
    delta <- e$Delta - data$Delta
    delta <- delta - 360 * round(delta / 360)
    mse <- sqrt(sum(((e$Psi - data$Psi) / 0.02)^2 + (delta / 0.05)^2) / fit$dof)
    expect_equal(map$mse[k], mse, tolerance = 1e-9)
  }
  # Refitting B at every node can only lower the MSE, and gives the same
  # values on several processes.
  refitted <- mse_map(fit, "d", "A", n = 4, refit = TRUE)
  held <- mse_map(fit, "d", "A", n = 4)
  expect_true(all(refitted$mse <= held$mse * (1 + 1e-9)))
  expect_identical(mse_map(fit, "d", "A", n = 4, refit = TRUE, cores = 2)$mse, refitted$mse)

  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(map), map)
  if (requireNamespace("ggplot2", quietly = TRUE)) {
    expect_s3_class(ggplot2::autoplot(map), "ggplot")
  }
  expect_error(mse_map(fit, "d", "B0"), "'y' must name a free parameter", fixed = TRUE)
  expect_error(mse_map(fit, "d", "d"), "two different parameters", fixed = TRUE)
  expect_error(mse_map(fit, "d", "A", x_range = c(2, 1)), "'x_range' must be two increasing",
               fixed = TRUE)
})

test_that("a batch of 50 sites gives each site's thickness, the same on every worker count", {
  film <- function(p, wavelength) {
    uniaxial_stack(eps_o = c(1, 1.46^2, (3.88 + 0.02i)^2), thickness = c(0, p$d, 0))
  }
  set.seed(50)
  truth <- 100 + stats::runif(50, -8, 8)
  sites <- do.call(rbind, lapply(seq_along(truth), function(k) {
    d <- ellipsometric_data(film, c(d = truth[k]), seq(450, 750, 50), 70, 100 + k)
    cbind(site = sprintf("s%02d", k), d)
  }))
  batch <- fit_batch(film, sites, start = c(d = 90), lower = c(d = 0), upper = c(d = 300),
                     unit = "nm", angle_unit = "deg", uncertainty = sigma)
  expect_s3_class(batch, "calvera_batch_fit")
  expect_identical(batch$site, sprintf("s%02d", 1:50))
  expect_true(all(batch$converged))
  z <- (batch$d - truth) / batch$d_se
  expect_true(all(abs(z) < 4.5))
  # The errors describe the scatter: z has a standard deviation near 1.
  expect_gt(stats::sd(z), 0.6)
  expect_lt(stats::sd(z), 1.5)
  # Each row is that site's own fit.
  one <- fit_stack(film, sites[sites$site == "s07", -1], start = c(d = 90), lower = c(d = 0),
                   upper = c(d = 300), unit = "nm", angle_unit = "deg", uncertainty = sigma)
  expect_identical(batch$d[7], coef(one)[["d"]])
  expect_identical(batch$mse[7], one$mse)

  as_list <- split(sites[-1], sites$site)
  on_cores <- fit_batch(film, as_list, start = c(d = 90), lower = c(d = 0), upper = c(d = 300),
                        unit = "nm", angle_unit = "deg", uncertainty = sigma, cores = 4)
  expect_identical(as.data.frame(on_cores), as.data.frame(batch))
  withr::with_options(list(calvera.threads = 3), {
    threaded <- fit_batch(film, sites, start = c(d = 90), lower = c(d = 0), upper = c(d = 300),
                          unit = "nm", angle_unit = "deg", uncertainty = sigma)
  })
  expect_identical(threaded, batch)
  skip_if_not_installed("future.apply")
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan), add = TRUE)
  distributed <- fit_batch(film, as_list[1:6], start = c(d = 90), lower = c(d = 0),
                           upper = c(d = 300), unit = "nm", angle_unit = "deg",
                           uncertainty = sigma, distribute = TRUE)
  expect_identical(as.data.frame(distributed), as.data.frame(batch[1:6, ]))
})

test_that("a site that cannot be fitted is a row of NA with its reason", {
  film <- function(p, wavelength) {
    if (p$d > 500) stop("no film that thick here")
    uniaxial_stack(eps_o = c(1, 1.46^2, 2.25), thickness = c(0, p$d, 0))
  }
  good <- data.frame(wavelength = c(500, 600, 700), angle = 60, Psi = c(10, 11, 12),
                     Delta = c(100, 120, 140))
  bad <- good
  bad$Psi[2] <- NA
  expect_warning(batch <- fit_batch(film, list(good = good, bad = bad), start = c(d = 100),
                                    unit = "nm", angle_unit = "deg"),
                 "1 of 2 sites could not be fitted (first, site 'bad'", fixed = TRUE)
  expect_true(is.finite(batch$d[1]))
  expect_true(is.na(batch$d[2]) && !batch$converged[2])
  expect_match(batch$message[2], "NA")
  expect_error(fit_batch(film, good, start = c(d = 100), unit = "nm", angle_unit = "deg"),
               "'data' has no column 'site'", fixed = TRUE)
})
