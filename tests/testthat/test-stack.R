test_that("uniaxial_stack recycles single values over the layers", {
  s <- uniaxial_stack(eps_o = c(1, 2.25 + 0.1i, 1.5), theta = deg(10), thickness = c(0, 2, 0))
  layers <- as.data.frame(s)
  expect_equal(nrow(layers), 3)
  expect_identical(layers$eps_o, c(1 + 0i, 2.25 + 0.1i, 1.5 + 0i))
  # eps_e defaults to eps_o: isotropic layers.
  expect_identical(layers$eps_e, layers$eps_o)
  expect_identical(layers$theta, rep(deg(10), 3))
  expect_identical(layers$phi, c(0, 0, 0))
  expect_identical(layers$thickness, c(0, 2, 0))
  # The longest argument sets the number of layers, whichever it is.
  expect_equal(nrow(as.data.frame(uniaxial_stack(eps_o = 2, phi = c(0, 1, 2, 3)))), 4)
})

test_that("uniaxial_stack names the bad argument", {
  bad <- list(
    list(args = list(), message = "'eps_o' is missing: give the ordinary permittivity of each layer"),
    list(args = list(eps_o = "2.25"), message = "'eps_o' must be a numeric or complex vector, not character"),
    list(args = list(eps_o = numeric(0)), message = "'eps_o' is empty: give at least one value"),
    list(args = list(eps_o = NULL), message = "'eps_o' is missing: give a numeric or complex vector"),
    list(args = list(eps_o = c(1, NA)), message = "'eps_o' must contain only finite numbers: element 2 is NA"),
    list(args = list(eps_o = c(1, 2), eps_e = c(1, complex(real = 2, imaginary = Inf))),
         message = "'eps_e' must contain only finite numbers: element 2 is"),
    list(args = list(eps_o = 1, theta = 0.5i), message = "'theta' must be a numeric vector, not complex"),
    list(args = list(eps_o = 1, phi = NaN), message = "'phi' must contain only finite numbers: element 1 is NaN"),
    list(args = list(eps_o = c(1, 2, 3), theta = c(0, 0)),
         message = "'theta' has 2 values but the stack has 3 layers: give one value per layer or a single value for all layers"),
    list(args = list(eps_o = c(1, 2), thickness = c(0, 1, 2)),
         message = "'eps_o' has 2 values but the stack has 3 layers"),
    list(args = list(eps_o = c(1, 2), thickness = c(0, -1)),
         message = "'thickness' must not be negative: element 2 is -1"),
    list(args = list(eps_o = 1, thickness = TRUE), message = "'thickness' must be a numeric vector, not logical"),
    list(args = list(eps_o = factor(1)), message = "'eps_o' must be a numeric or complex vector, not factor")
  )
  for (case in bad) {
    expect_error(do.call(uniaxial_stack, case$args), case$message, fixed = TRUE,
                 info = paste(deparse(case$args), collapse = " "))
  }
})

test_that("printing a stack shows its layers and how each solver reads them", {
  out <- capture.output(print(glass_film_air()))
  expect_match(out[1], "<calvera stack of 3 layers; angles in radians>", fixed = TRUE)
  expect_true(any(grepl("2.90+0.01i", out, fixed = TRUE)))
  expect_true(any(grepl("layer 1 is the incidence half-space, layer 3 the exit half-space",
                        out, fixed = TRUE)))
  expect_true(any(grepl("every layer is a film", out, fixed = TRUE)))
})

test_that("deg and in_degrees convert both ways", {
  expect_identical(deg(90), pi / 2)
  expect_identical(deg(c(0, 180)), c(0, pi))
  expect_equal(in_degrees(deg(c(-30, 12.5, 720))), c(-30, 12.5, 720), tolerance = 1e-14)
  expect_error(deg("90"), "'x' must be numeric")
})
