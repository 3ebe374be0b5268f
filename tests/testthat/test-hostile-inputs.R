# Hostile and careless inputs across the R functions: each row is a call
# (with the options it runs under) and the start of the refusal it must
# give, which names the argument or option at fault and what it takes.

hostile_stack <- function() {
  uniaxial_stack(eps_o = c(1, 2.4, 2.25), eps_e = c(1, 2.6, 2.25), theta = c(0, 0.4, 0),
                 thickness = c(0, 0.5, 0))
}

expect_refusals <- function(rows, env) {
  for (row in rows) {
    withr::with_options(row$options %||% list(), {
      expect_error(eval(row$input, env), row$message, fixed = TRUE,
                   info = paste(deparse(row$input), collapse = " "))
    })
  }
}

test_that("options that are not what they must be are refused, naming the option", {
  env <- environment()
  s <- hostile_stack()
  sweep <- quote(solve_4x4(s, angle = seq(0, 1, length.out = 50), wavelength = 0.6))
  block <- "option calvera.block_points must be one whole number of points per block, 1 or more"
  memory <- "option calvera.memory_limit must be one number of bytes, 0 or more"
  rows <- list(
    # 0 points per block never advanced: the sweep looped for ever.
    list(options = list(calvera.block_points = 0), input = sweep, message = block),
    list(options = list(calvera.block_points = -1), input = sweep, message = block),
    list(options = list(calvera.block_points = 0.5), input = sweep, message = block),
    list(options = list(calvera.block_points = NA), input = sweep, message = block),
    list(options = list(calvera.block_points = "100"), input = sweep, message = block),
    list(options = list(calvera.block_points = 0),
         input = quote(solve_2x2(s, angle = 0.1, wavelength = 0.6)), message = block),
    list(options = list(calvera.block_points = 0),
         input = quote(absorption(s, angle = 0.1, wavelength = 0.6)), message = block),
    # The limit is read for sweeps above 256 MiB.
    list(options = list(calvera.memory_limit = "a"),
         input = quote(solve_4x4(s, angle = rep(0.1, 3e6), wavelength = 0.6)), message = memory),
    list(options = list(calvera.memory_limit = -1),
         input = quote(solve_4x4(s, angle = rep(0.1, 3e6), wavelength = 0.6)), message = memory),
    list(options = list(calvera.memory_limit = NA_real_),
         input = quote(solve_2x2(s, angle = rep(0.1, 3e6), wavelength = 0.6)), message = memory),
    list(options = list(calvera.memory_limit = c(1e9, 2e9)),
         input = quote(solve_2x2(s, angle = rep(0.1, 3e6), wavelength = 0.6)), message = memory)
  )
  expect_refusals(rows, env)
  # Whole numbers and NULL are taken, and a fixed block size gives the bits of
  # blocks sized by time.
  by_time <- eval(sweep)
  withr::with_options(list(calvera.block_points = 7), expect_identical(eval(sweep), by_time))
  withr::with_options(list(calvera.block_points = NULL), expect_identical(eval(sweep), by_time))
})

test_that("arguments of the wrong kind are refused, naming the argument", {
  env <- environment()
  s <- hostile_stack()
  measured <- data.frame(wavelength = 600, angle = c(60, 70), Psi = c(30, 35),
                         Delta = c(100, 110))
  model <- function(p, wavelength) {
    uniaxial_stack(eps_o = c(1, 2.25, 2.25), thickness = c(0, p$d, 0), unit = "nm")
  }
  not_a_stack <- "'stack' must be a stack made by uniaxial_stack()"
  rows <- list(
    list(input = quote(solve_4x4(2.25, angle = 0, wavelength = 0.6)), message = not_a_stack),
    list(input = quote(solve_4x4(list(layers = 1), angle = 0, wavelength = 0.6)),
         message = not_a_stack),
    list(input = quote(solve_2x2(list(layers = 1), angle = 0, wavelength = 0.6)),
         message = not_a_stack),
    list(input = quote(solve_4x4(s, angle = NULL, wavelength = 0.6)),
         message = "'angle' is NULL: give a numeric vector"),
    list(input = quote(solve_2x2(s, angle = NULL, wavelength = 0.6)),
         message = "'angle' is NULL: give a numeric vector"),
    list(input = quote(solve_4x4(s, angle = 0, psi = NULL, wavelength = 0.6)),
         message = "'psi' is NULL: give a numeric vector"),
    list(input = quote(absorption(s, angle = NULL, wavelength = 0.6)),
         message = "'angle' is NULL: give a numeric vector"),
    list(input = quote(average_mueller(s, angle = NULL, wavelength = 0.6)),
         message = "'angle' is NULL: give a numeric vector"),
    list(input = quote(sellmeier_material(1, 0.1, unit = "um", form = "x")),
         message = "'form' must be one of \"wavelength\", \"squared\""),
    list(input = quote(fit_stack(model, measured, start = c(d = 100), quantity = "psi",
                                 unit = "nm", angle_unit = "deg")),
         message = "'quantity' must be one of \"ellipsometry\", \"power\", \"mueller\""),
    list(input = quote(fit_stack(model, measured, start = c(d = 100), control = 5,
                                 unit = "nm", angle_unit = "deg")),
         message = "'control' must be a named list of settings of minpack.lm::nls.lm.control()"),
    list(input = quote(fit_stack(model, measured, start = c(d = 100), control = list(200),
                                 unit = "nm", angle_unit = "deg")),
         message = "'control' must be a named list"),
    list(input = quote(plot_spectrum(data.frame(wavelength = 1:3, Rpp = NA_real_),
                                     which = "Rpp")),
         message = "column 'Rpp' of 'x' holds no finite value to draw"),
    # One sign rule for every material: k >= 0 and Im(eps) >= 0.
    list(input = quote(constant_material(n = 1.5 - 0.1i)),
         message = "'n' = 1.5-0.1i has a negative imaginary part: absorbing media have k >= 0"),
    list(input = quote(constant_material(eps = 2.25 - 0.01i)),
         message = "'eps' = 2.25-0.01i has a negative imaginary part"),
    list(input = quote(tabulated_material(c(0.5, 0.6), n = c(1.5, 1.5), k = c(0.1, -0.1),
                                          unit = "um")),
         message = "'k' must not be negative (absorbing media have k > 0): element 2"),
    list(input = quote(tabulated_material(c(0.5, 0.6), eps1 = c(2, 2), eps2 = c(-0.1, 0),
                                          unit = "um")),
         message = "'eps2' must not be negative (absorbing media have eps2 > 0): element 1")
  )
  expect_refusals(rows, env)
  # The same arguments in their right form are taken.
  expect_s3_class(sellmeier_material(1, 0.1, unit = "um", form = "squared"), "calvera_material")
  expect_identical(permittivity(constant_material(n = 1.5 + 0.1i), 0.5, unit = "um"),
                   (1.5 + 0.1i)^2)
  fit <- fit_stack(model, measured, start = c(d = 100), quantity = "ellip", unit = "nm",
                   angle_unit = "deg", control = list(maxiter = 3))
  expect_lte(fit$iterations, 3)
})
