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

test_that("sizes are judged from the input lengths before anything is allocated", {
  env <- environment()
  s <- hostile_stack()
  glass <- builtin_material("BK7")
  # Compact sequences: no vector of their length exists unless something
  # expands them. (Named, so that an error's call does not hold them.)
  three_billion <- seq_len(3e9)
  ten_million <- seq_len(1e7)
  hundred_thousand <- seq_len(1e5)
  most <- "; at most 2147483647 are taken"
  limit <- list(calvera.memory_limit = 1e8)
  rows <- list(
    list(input = quote(field_profile(s, angle = 0.1, wavelength = 0.6, z = three_billion)),
         message = paste0("'z' gives 3000000000 depths", most)),
    list(options = limit,
         input = quote(field_profile(s, angle = 0.1, wavelength = 0.6, z = ten_million)),
         message = "'z' gives 10000000 depths, which need 1.3 GB of memory; 100 MB are available"),
    list(input = quote(permittivity(glass, three_billion, "nm")),
         message = paste0("'wavelength' gives 3000000000 wavelengths", most)),
    list(input = quote(refractive_index(glass, three_billion, "nm")),
         message = paste0("'wavelength' gives 3000000000 wavelengths", most)),
    list(options = limit, input = quote(permittivity(glass, ten_million, "nm")),
         message = "'wavelength' gives 10000000 wavelengths, which need 800 MB of memory"),
    list(input = quote(uniaxial_stack(eps_o = three_billion)),
         message = paste0("the columns give 3000000000 layers", most)),
    list(input = quote(uniaxial_stack(eps_o = 2.25, thickness = three_billion)),
         message = paste0("the columns give 3000000000 layers", most)),
    list(options = limit, input = quote(uniaxial_stack(eps_o = ten_million)),
         message = "the columns give 10000000 layers, which need 2 GB of memory"),
    list(input = quote(solve_4x4(s, angle = 0.1, wavelength = three_billion)),
         message = "give a sweep of 3000000000 points; a result holds at most 2147483647 rows"),
    list(options = limit, input = quote(solve_2x2(s, angle = 0.1, wavelength = ten_million)),
         message = "'wavelength', 'angle' and 'psi' give a sweep of 10000000 points, which needs"),
    # 1e10 pairs overflowed an integer product.
    list(input = quote(solve_4x4(s, angle = 0.1, psi = hundred_thousand,
                                 wavelength = hundred_thousand)),
         message = paste0("'wavelength', 'angle' and 'psi' give a sweep of 10000000000 points; ",
                          "a result holds at most 2147483647 rows")),
    list(input = quote(solve_2x2(s, angle = 0.1, psi = hundred_thousand,
                                 wavelength = hundred_thousand)),
         message = "give a sweep of 10000000000 points"),
    list(input = quote(average_mueller(s, angle = 0.1, wavelength = 0.6, aperture = 0.3,
                                       bandwidth = 0.01, thickness_sd = 0.01,
                                       thickness_layer = 2,
                                       nodes = list(radial = 256, azimuth = 1024,
                                                    spectral = 256, thickness = 256))),
         message = "'nodes' asks for 17179869184 nodes per sweep point in all")
  )
  expect_refusals(rows, env)
})

test_that("under an address-space limit the refusals come before any allocation", {
  skip_if(Sys.which("prlimit") == "" || !file.exists("/proc/self/limits"),
          "needs prlimit and Linux /proc")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "library(calvera)",
    "s <- uniaxial_stack(eps_o = c(1, 2.4, 2.25), thickness = c(0, 0.5, 0))",
    "glass <- builtin_material('BK7')",
    "calls <- list(",
    "  quote(field_profile(s, angle = 0.1, wavelength = 0.6, z = 1:3e9)),",
    "  quote(field_profile(s, angle = 0.1, wavelength = 0.6, z = seq(0, 1, length.out = 3e7))),",
    "  quote(permittivity(glass, 1:3e9, 'nm')),",
    "  quote(permittivity(glass, seq(500, 600, length.out = 4e7), 'nm')),",
    "  quote(uniaxial_stack(eps_o = 1:3e9)),",
    "  quote(uniaxial_stack(eps_o = 1:2e7)),",
    "  quote(solve_4x4(s, angle = 0.1, wavelength = 1:3e9)),",
    "  quote(solve_4x4(s, angle = seq(0, 1, length.out = 2e7), wavelength = 0.6)),",
    "  quote(solve_4x4(s, angle = 0.1, psi = 1:1e5, wavelength = 1:1e5)))",
    "for (e in calls) cat(tryCatch({eval(e); 'computed'},",
    "                              error = function(x) conditionMessage(x)), '\\n')"), script)
  output <- system2("prlimit", c("--as=2000000000", file.path(R.home("bin"), "Rscript"),
                                 "--vanilla", script), stdout = TRUE, stderr = TRUE,
                    env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  expected <- c("'z' gives 3000000000 depths; at most",
                "'z' gives 30000000 depths, which need 3.9 GB of memory",
                "'wavelength' gives 3000000000 wavelengths; at most",
                "'wavelength' gives 40000000 wavelengths, which need 3.2 GB of memory",
                "the columns give 3000000000 layers; at most",
                "the columns give 20000000 layers, which need 4 GB of memory",
                "'wavelength', 'angle' and 'psi' give a sweep of 3000000000 points; a result",
                "'angle' and 'psi' give a sweep of 20000000 points, which needs 4.24 GB",
                "'wavelength', 'angle' and 'psi' give a sweep of 10000000000 points; a result")
  expect_length(output, length(expected))
  for (k in seq_along(expected)) {
    expect_true(startsWith(output[k], expected[k]), info = output[k])
  }
})
