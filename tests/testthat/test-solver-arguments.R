# Both solvers check their arguments the same way, before the library runs.
solvers <- list(solve_2x2 = solve_2x2, solve_4x4 = solve_4x4)

test_that("bad solver arguments stop with a message naming them", {
  s <- air_glass()
  threads_message <- paste0("'threads' must be one whole number: 1 or more threads, or 0 for one ",
                            "per core")
  distribute_message <- "'distribute' must be FALSE, TRUE (one piece per worker of the future plan)"
  billion <- seq_len(1e9)
  thousand <- seq_len(1000)
  three_billion <- seq_len(3e9)
  bad <- list(
    list(args = list(stack = list(), angle = 0, wavelength = 1),
         message = "'stack' must be a stack made by uniaxial_stack()"),
    list(args = list(stack = as.data.frame(s), angle = 0, wavelength = 1),
         message = "'stack' must be a stack made by uniaxial_stack()"),
    list(args = list(stack = uniaxial_stack(eps_o = c(-3 + 0.5i, 1)), angle = 0, wavelength = 1),
         message = paste0("'stack' layer 1, column 'eps_o': the medium of incidence needs ",
                          "Re(eps_o) > 0, so that the incident wave propagates")),
    list(args = list(stack = s, wavelength = 1),
         message = "'angle' is missing: give a numeric vector"),
    list(args = list(stack = s, angle = "0", wavelength = 1),
         message = "'angle' must be a numeric vector, not character"),
    list(args = list(stack = s, angle = c(0, NA), wavelength = 1),
         message = "'angle' must contain only finite numbers: element 2 is NA"),
    list(args = list(stack = s, angle = 0, psi = Inf, wavelength = 1),
         message = "'psi' must contain only finite numbers: element 1 is Inf"),
    list(args = list(stack = s, angle = numeric(0), wavelength = 1),
         message = "'angle' is empty: give at least one value"),
    list(args = list(stack = s, angle = c(0, 0.1, 0.2), psi = c(0, 1), wavelength = 1),
         message = "'angle' (3 values) and 'psi' (2 values) cannot be recycled to a common length"),
    list(args = list(stack = s, angle = 0),
         message = "'wavelength' is missing: give a numeric vector"),
    list(args = list(stack = s, angle = 0, wavelength = 0),
         message = "'wavelength' must be positive: element 1 is 0"),
    list(args = list(stack = s, angle = 0, wavelength = c(0.5, -0.5)),
         message = "'wavelength' must be positive: element 2 is -0.5"),
    list(args = list(stack = s, angle = 0, wavelength = NA_real_),
         message = "'wavelength' must contain only finite numbers: element 1 is NA"),
    list(args = list(stack = s, angle = 0, wavelength = "0.5"),
         message = "'wavelength' must be a numeric vector, not character"),
    list(args = list(stack = s, angle = 0, wavelength = 1e-308),
         message = paste0("'wavelength' 1e-308 (element 1) is so small that the wave number ",
                          "2 pi / wavelength overflows")),
    list(args = list(stack = s, angle = 0, wavelength = 0.5, unit = "mm"),
         message = "'unit' must be \"nm\" or \"um\" (also \"\u00b5m\"), not \"mm\""),
    list(args = list(stack = s, angle = 0, wavelength = 0.5, unit = c("nm", "um")),
         message = "'unit' must be one string, \"nm\" or \"um\""),
    # A spectrum's size counts every (wavelength, point) pair.
    list(args = list(stack = s, angle = quote(billion), wavelength = c(1, 2, 3)),
         message = paste0("'wavelength', 'angle' and 'psi' give a sweep of 3000000000 points; ",
                          "a result holds at most 2147483647 rows")),
    list(args = list(stack = s, angle = seq(0, 1, length.out = 1e6),
                     wavelength = quote(thousand)),
         message = paste0("'wavelength', 'angle' and 'psi' give a sweep of 1000000000 points, ",
                          "which needs ")),
    # Incidence from beyond the plane of the layers; 2 "radians" were most
    # likely meant as degrees.
    list(args = list(stack = s, angle = 2, wavelength = 1),
         message = paste0("'angle' must lie strictly between -pi/2 and pi/2 (radians): element 1 ",
                          "is 2; for angles in degrees give angle_unit = \"deg\"")),
    list(args = list(stack = s, angle = c(0.1, -pi / 2), wavelength = 1),
         message = "(radians): element 2 is -1.570796327; for angles in degrees"),
    list(args = list(stack = s, angle = c(10, 90), angle_unit = "deg", wavelength = 1),
         message = "'angle' must lie strictly between -90 and 90 (degrees): element 2 is 90"),
    # Sizes are judged from the lengths before anything is allocated: a
    # compact sequence of a billion angles is never expanded. (Passed by
    # name, so that the error's call does not hold the whole sequence.)
    list(args = list(stack = s, angle = quote(billion), wavelength = 1),
         message = "'angle' and 'psi' give a sweep of 1000000000 points, which needs "),
    list(args = list(stack = s, angle = quote(three_billion), wavelength = 1),
         message = paste0("'angle' and 'psi' give a sweep of 3000000000 points; a result holds ",
                          "at most 2147483647 rows"))
  )
  # Thread counts and pieces that are not whole numbers of the right range.
  for (threads in list(-1, 1.5, NA, "2", 1:2)) {
    bad[[length(bad) + 1]] <- list(args = list(stack = s, angle = 0, wavelength = 1,
                                               threads = threads), message = threads_message)
  }
  for (distribute in list(0.5, -2, "yes", NA)) {
    bad[[length(bad) + 1]] <- list(args = list(stack = s, angle = 0, wavelength = 1,
                                               distribute = distribute),
                                   message = distribute_message)
  }
  for (name in names(solvers)) {
    for (case in bad) {
      expect_error(do.call(solvers[[name]], case$args), case$message, fixed = TRUE,
                   info = paste(name, case$message))
    }
  }
})

test_that("a stack altered by hand is checked again when solved", {
  # Each case alters a good stack; the solvers read as many values from
  # every column as the layer table claims rows.
  damaged <- list(
    # Values the library refuses.
    list(alter = function(l) within(l, theta[2] <- NA),
         message = "'stack' layer 2, column 'theta': must be finite"),
    list(alter = function(l) within(l, eps_e[1] <- complex(real = 1, imaginary = Inf)),
         message = "'stack' layer 1, column 'eps_e': must be finite"),
    # The thickness of a half-space is not read.
    list(alter = function(l) within(l, thickness[2] <- -0.5), message = NULL),
    list(alter = function(l) within(l, phi <- as.character(phi)),
         message = "'stack' column 'phi' must be numeric, not character"),
    list(alter = function(l) within(l, eps_o <- list(1, 2.25)),
         message = "'stack' column 'eps_o' must be numeric or complex, not list"),
    list(alter = function(l) l[c("eps_o", "eps_e", "theta", "thickness")],
         message = "'stack' has no valid layer table: make it with uniaxial_stack()"),
    list(alter = function(l) structure(l, row.names = c(NA_integer_, -3L)),
         message = "'stack' is damaged: its layer table has 3 rows but column 'eps_o' holds 2"),
    list(alter = function(l) structure(l, row.names = c(NA_integer_, -4096L)),
         message = "its layer table has 4096 rows but column 'eps_o' holds 2 values"),
    list(alter = function(l) structure(l, row.names = c(NA_integer_, -1000000L)),
         message = "its layer table has 1000000 rows but column 'eps_o' holds 2 values"),
    list(alter = function(l) within(l, theta <- c(0, 0.1, 0.2)[1:2])[1:2, ][c(1, 2), ],
         message = NULL)
  )
  for (case in damaged) {
    s <- air_glass()
    s$layers <- case$alter(s$layers)
    for (name in names(solvers)) {
      if (is.null(case$message)) {
        expect_silent(solvers[[name]](s, angle = 0, wavelength = 1))
      } else {
        expect_error(solvers[[name]](s, angle = 0, wavelength = 1), case$message, fixed = TRUE,
                     info = paste(name, case$message))
      }
    }
  }
  # Columns of other numeric types are taken as the library's types.
  s <- air_glass()
  s$layers$eps_o <- c(1L, 2L)
  s$layers$theta <- c(0L, 0L)
  expect_identical(solve_4x4(s, angle = 0.3, wavelength = 1),
                   solve_4x4(uniaxial_stack(eps_o = c(1, 2), eps_e = c(1, 2.25)), angle = 0.3,
                             wavelength = 1))
})

test_that("every routine that takes a stack has it judged by the library first", {
  # Values uniaxial_stack() would have refused, set by hand: a negative
  # inner thickness, an incidence medium without a real index.
  # The library names the layer and the column of the first rule broken.
  refused <- list(
    thickness = "'stack' layer 2, column 'thickness': must be finite and not negative",
    incidence = "'stack' layer 1, column 'eps_o': the medium of incidence needs Re(eps_o) > 0",
    not_finite = "'stack' layer 3, column 'phi': must be finite")
  alterations <- list(
    thickness = function(l) within(l, thickness[2] <- -0.5),
    incidence = function(l) within(l, eps_o[1] <- -1 + 0.1i),
    not_finite = function(l) within(l, phi[3] <- NaN))
  calls <- list(
    solve_4x4 = function(s) solve_4x4(s, angle = 0.2, wavelength = 0.6),
    raw_4x4 = function(s) solve_4x4(s, angle = 0.2, wavelength = 0.6, raw = TRUE),
    solve_2x2 = function(s) solve_2x2(s, angle = 0.2, wavelength = 0.6),
    raw_2x2 = function(s) solve_2x2(s, angle = 0.2, wavelength = 0.6, raw = TRUE),
    ellipsometry = function(s) ellipsometry(s, angle = 50, wavelength = 0.6),
    conoscope = function(s) conoscope(s, 0.6, n_angle = 2, n_azimuth = 8),
    field_profile = function(s) field_profile(s, angle = 0.2, wavelength = 0.6),
    absorption = function(s) absorption(s, angle = 0.2, wavelength = 0.6),
    average_mueller = function(s) average_mueller(s, angle = 0.2, wavelength = 0.6, aperture = 0.1))
  for (alteration in names(alterations)) {
    s <- glass_film_air()
    s$layers <- alterations[[alteration]](s$layers)
    for (name in names(calls)) {
      expect_error(calls[[name]](s), refused[[alteration]], fixed = TRUE,
                   info = paste(alteration, name))
    }
  }
})

test_that("a sweep larger than the memory allowed is refused before it starts", {
  withr::local_options(calvera.memory_limit = 1e8)
  for (solve in solvers) {
    expect_error(solve(air_glass(), angle = rep(0.1, 3e6), wavelength = 1),
                 "give a sweep of 3000000 points, which needs ", fixed = TRUE)
  }
  # 212 bytes per point: 16 result columns, a status and the angles.
  expect_error(solve_4x4(air_glass(), angle = rep(0.1, 3e6), wavelength = 1),
               "which needs 636 MB of memory for its results; 100 MB are available", fixed = TRUE)
})

test_that("the error shows the user's call", {
  err <- tryCatch(solve_4x4(air_glass(), angle = 0, wavelength = -1), error = identity)
  expect_identical(conditionCall(err)[[1]], as.name("solve_4x4"))
})
