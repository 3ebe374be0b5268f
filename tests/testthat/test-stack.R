test_that("uniaxial_stack recycles single values over the layers", {
  s <- uniaxial_stack(eps_o = c(1, 2.25 + 0.1i, 1.5), theta = degrees_to_radians(10),
                      thickness = c(0, 2, 0))
  layers <- as.data.frame(s)
  expect_equal(nrow(layers), 3)
  expect_identical(layers$eps_o, c(1 + 0i, 2.25 + 0.1i, 1.5 + 0i))
  # eps_e defaults to eps_o: isotropic layers.
  expect_identical(layers$eps_e, layers$eps_o)
  expect_identical(layers$theta, rep(degrees_to_radians(10), 3))
  expect_identical(layers$phi, c(0, 0, 0))
  expect_identical(layers$thickness, c(0, 2, 0))
  # The longest argument sets the number of layers, whichever it is.
  expect_equal(nrow(as.data.frame(uniaxial_stack(eps_o = 2, phi = c(0, 1, 2, 3)))), 4)
})

test_that("uniaxial_stack names the bad argument", {
  not_both <- paste0("give either 'theta' (tilt of the optic axis from the layer normal) or ",
                     "'pretilt' (its tilt from the layer plane), not both")
  bad <- list(
    list(args = list(),
         message = "'eps_o' is missing: give the ordinary permittivity of each layer"),
    list(args = list(eps_o = "2.25"),
         message = "'eps_o' must be a numeric or complex vector, not character"),
    list(args = list(eps_o = numeric(0)), message = "'eps_o' is empty: give at least one value"),
    list(args = list(eps_o = NULL),
         message = "'eps_o' is NULL: give a numeric or complex vector"),
    list(args = list(eps_o = c(1, NA)),
         message = "'eps_o' must contain only finite numbers: element 2 is NA"),
    list(args = list(eps_o = c(1, 2), eps_e = c(1, complex(real = 2, imaginary = Inf))),
         message = "'eps_e' must contain only finite numbers: element 2 is"),
    list(args = list(eps_o = 1, theta = 0.5i),
         message = "'theta' must be a numeric vector, not complex"),
    list(args = list(eps_o = 1, phi = NaN),
         message = "'phi' must contain only finite numbers: element 1 is NaN"),
    list(args = list(eps_o = c(1, 2, 3), theta = c(0, 0)),
         message = paste0("'theta' has 2 values but the stack has 3 layers: give one value ",
                          "per layer or a single value for all layers")),
    list(args = list(eps_o = c(1, 2), thickness = c(0, 1, 2)),
         message = "'eps_o' has 2 values but the stack has 3 layers"),
    list(args = list(eps_o = c(1, 2), thickness = c(0, -1)),
         message = "'thickness' must not be negative: element 2 is -1"),
    list(args = list(eps_o = 1, thickness = TRUE),
         message = "'thickness' must be a numeric vector, not logical"),
    list(args = list(eps_o = factor(1)),
         message = "'eps_o' must be a numeric or complex vector, not factor"),
    # The director given by its pretilt instead of its tilt.
    list(args = list(eps_o = 1, theta = 0, pretilt = 0.1), message = not_both),
    list(args = list(eps_o = 1, theta = 0.2, pretilt = 0.1, angle_unit = "deg"),
         message = not_both),
    list(args = list(eps_o = 1, pretilt = "2"),
         message = "'pretilt' must be a numeric vector, not character"),
    list(args = list(eps_o = 1, pretilt = c(0.1, Inf)),
         message = "'pretilt' must contain only finite numbers: element 2 is Inf"),
    list(args = list(eps_o = c(1, 2, 3), pretilt = c(0, 0)),
         message = "'pretilt' has 2 values but the stack has 3 layers"),
    list(args = list(eps_o = 1, angle_unit = "degrees"),
         message = "'angle_unit' must be \"rad\" or \"deg\"")
  )
  for (case in bad) {
    expect_error(do.call(uniaxial_stack, case$args), case$message, fixed = TRUE,
                 info = paste(deparse(case$args), collapse = " "))
  }
})

test_that("printing a stack shows its layers and how the solvers read them", {
  out <- capture.output(print(glass_film_air()))
  expect_match(out[1], "<calvera stack of 3 layers; angles in radians>", fixed = TRUE)
  expect_true(any(grepl("2.90+0.01i", out, fixed = TRUE)))
  expect_true(any(grepl(paste0("Both solvers: layer 1 is the incidence medium, layer 3 the ",
                               "exit medium, the layers between the films."), out, fixed = TRUE)))
  one <- capture.output(print(uniaxial_stack(eps_o = 2.25)))
  expect_true(any(grepl("layer 1 is both the incidence and the exit medium", one, fixed = TRUE)))
})

test_that("a pretilt from the layer plane is the tilt's complement", {
  pretilt <- c(0, 0.035, 1, pi / 2)
  by_pretilt <- as.data.frame(uniaxial_stack(eps_o = 2.3, eps_e = 2.9, pretilt = pretilt,
                                             phi = 0.4))
  by_theta <- as.data.frame(uniaxial_stack(eps_o = 2.3, eps_e = 2.9, theta = pi / 2 - pretilt,
                                           phi = 0.4))
  expect_identical(by_pretilt, by_theta)
  # Pretilt 0 lies in the layer plane, a right angle along the normal.
  expect_identical(by_pretilt$theta[c(1, 4)], c(pi / 2, 0))
  # In degrees: 2 degrees of pretilt is 88 degrees of tilt from the normal.
  in_degrees <- uniaxial_stack(eps_o = c(1, 2.3), eps_e = c(1, 2.9), pretilt = c(90, 2),
                               phi = c(0, 45), thickness = c(0, 4), angle_unit = "deg")
  expect_equal(as.data.frame(in_degrees, angle_unit = "deg")$theta, c(0, 88),
               tolerance = 1e-14)
  expect_equal(as.data.frame(in_degrees, angle_unit = "rad")$theta,
               c(0, degrees_to_radians(88)), tolerance = 1e-15)
  # Solving the two descriptions of one cell gives the same Jones matrices.
  cell <- uniaxial_stack(eps_o = c(1, 2.3), eps_e = c(1, 2.9),
                         theta = c(0, degrees_to_radians(88)), phi = c(0, degrees_to_radians(45)),
                         thickness = c(0, 4))
  angle <- degrees_to_radians(c(0, 20, 50))
  expect_equal(solve_2x2(in_degrees, angle = angle, wavelength = 0.55),
               solve_2x2(cell, angle = angle, wavelength = 0.55), tolerance = 1e-13)
})

test_that("a stack shows its angles in the unit asked for", {
  s <- uniaxial_stack(eps_o = c(1, 2.25), theta = c(0, 45), phi = c(0, 30), angle_unit = "deg")
  # Stored in radians, whatever unit they were given in.
  expect_equal(s$layers$theta, c(0, pi / 4), tolerance = 1e-15)
  expect_equal(as.data.frame(s, angle_unit = "deg")[c("theta", "phi")],
               data.frame(theta = c(0, 45), phi = c(0, 30)), tolerance = 1e-14)
  withr::local_options(calvera.angle_unit = "deg")
  expect_equal(as.data.frame(s)$phi, c(0, 30), tolerance = 1e-14)
  out <- capture.output(print(s))
  expect_match(out[1], "angles in degrees", fixed = TRUE)
  expect_match(out[4], "^ +2 +2.25\\+0i +2.25\\+0i +45 +30 +0$")
})
