# Both solvers check their arguments the same way, before the library runs.
solvers <- list(solve_2x2 = solve_2x2, solve_4x4 = solve_4x4)

test_that("bad solver arguments stop with a message naming them", {
  s <- air_glass()
  wavelength_message <-
    "'wavelength' must be one finite, positive number (in the length unit of the thicknesses)"
  bad <- list(
    list(args = list(stack = list(), angle = 0, wavelength = 1),
         message = "'stack' must be a stack made by uniaxial_stack()"),
    list(args = list(stack = as.data.frame(s), angle = 0, wavelength = 1),
         message = "'stack' must be a stack made by uniaxial_stack()"),
    list(args = list(stack = uniaxial_stack(eps_o = c(-3 + 0.5i, 1)), angle = 0, wavelength = 1),
         message = "'stack': layer 1 sets the incidence medium and needs Re(eps_o) > 0"),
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
    list(args = list(stack = s, angle = 0), message = wavelength_message),
    list(args = list(stack = s, angle = 0, wavelength = 0), message = wavelength_message),
    list(args = list(stack = s, angle = 0, wavelength = -0.5), message = wavelength_message),
    list(args = list(stack = s, angle = 0, wavelength = c(0.5, 0.6)), message = wavelength_message),
    list(args = list(stack = s, angle = 0, wavelength = NA_real_), message = wavelength_message),
    list(args = list(stack = s, angle = 0, wavelength = "0.5"), message = wavelength_message)
  )
  for (name in names(solvers)) {
    for (case in bad) {
      expect_error(do.call(solvers[[name]], case$args), case$message, fixed = TRUE,
                   info = paste(name, case$message))
    }
  }
})

test_that("a stack altered by hand to hold NA is refused", {
  s <- air_glass()
  s$layers$theta[2] <- NA
  for (solve in solvers) {
    expect_error(solve(s, angle = 0, wavelength = 1),
                 "'stack' has non-finite values in 'theta'", fixed = TRUE)
  }
})

test_that("the error shows the user's call", {
  err <- tryCatch(solve_4x4(air_glass(), angle = 0, wavelength = -1), error = identity)
  expect_identical(conditionCall(err)[[1]], as.name("solve_4x4"))
})
