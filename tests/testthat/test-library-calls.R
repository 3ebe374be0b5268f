# The package's .Call routines over the library's public API: the status
# vocabulary R reads from the library, the failure rule as it reaches R,
# and the refusal of vectors of the wrong type or length before the library
# reads them (a call by hand must never read past a vector).

call_library <- function(name, ...) .Call(get(name, envir = asNamespace("calvera")), ...)

test_that("the status codes and their sentences come from the library", {
  codes <- calvera:::status_codes()
  # The library's documented vocabulary, worst outcome last.
  expect_identical(codes[seq_along(codes)],
                   c(ok = 0L, singular = 1L, no_light = 2L, out_of_range = 3L, not_finite = 4L,
                     bad_value = 5L, bad_stack = 6L, bad_argument = 7L, no_memory = 8L))
  sentences <- attr(codes, "sentences")
  expect_identical(calvera:::status_sentence(c(0L, 6L)),
                   c("computed", "the stack is not valid: nothing computed"))
  expect_false(anyDuplicated(sentences) > 0)
  expect_identical(calvera:::status_code("no_light"), 2L)
  expect_true(is.na(calvera:::status_sentence(99L)))
})

test_that("failed entries come back NaN with their status, computed ones as they are", {
  ok <- calvera:::status_code("ok")
  # A Jones matrix with an NA entry, a dark one normalised, an identity.
  jones <- c(NA, 0i, 0i, 1 + 0i, 0i, 0i, 0i, 0i, 1 + 0i, 0i, 0i, 1 + 0i)
  out <- call_library("C_calvera_r_mueller_of_jones", jones, 1L)
  expect_identical(out$status, c(calvera:::status_code("not_finite"),
                                 calvera:::status_code("no_light"), ok))
  expect_true(all(is.nan(out$mueller[1:32])))
  expect_identical(out$mueller[33:48], as.vector(diag(4)))
  # Stokes vectors: one input for every matrix, a vector that is not light.
  m <- c(as.vector(diag(4)), as.vector(diag(c(0.5, 0.5, -0.5, -0.5))))
  s <- call_library("C_calvera_r_stokes_of_mueller", m, c(1, 0, 1, 0))
  expect_identical(s$stokes, c(1, 0, 1, 0, 0.5, 0, -0.5, 0))
  expect_identical(s$status, c(ok, ok))
  bad <- call_library("C_calvera_r_stokes_of_mueller", m, c(1, 1, 1, 0))
  expect_identical(bad$status, rep(calvera:::status_code("bad_value"), 2))
  expect_true(all(is.nan(bad$stokes)))
  # Crossed ideal polarisers pass nothing through the identity, parallel
  # ones all of it, and half at 45 degrees.
  identity <- as.vector(diag(4))
  passed <- vapply(c(pi / 2, 0, pi / 4), function(a) {
    call_library("C_calvera_r_transmission_between_polarisers", identity, 0, a)$transmitted
  }, double(1))
  expect_equal(passed, c(0, 1, 0.5), tolerance = 1e-15)
  # A band too wide for its centre is refused by the line-shape rule.
  wide <- call_library("C_calvera_r_line_shape_nodes", 1L, 5L, 0.5, 2)
  expect_false(wide$status == ok)
  narrow <- call_library("C_calvera_r_line_shape_nodes", 2L, 5L, 0.6, 0.1)
  expect_identical(narrow$status, ok)
  expect_equal(sum(narrow$weights), 1, tolerance = 1e-15)
  expect_true(all(narrow$nodes > 0.55 & narrow$nodes < 0.65))
})

test_that("vectors of the wrong type or length are refused before the library reads them", {
  l <- as.data.frame(glass_film_air())
  eps <- as.complex(l$eps_o)
  cases <- list(
    list(quote(call_library("C_calvera_r_mueller_of_jones", 1:4, 0L)),
         "'jones' must be a complex vector"),
    list(quote(call_library("C_calvera_r_mueller_of_jones", complex(5), 0L)),
         "'jones' must hold 4 values per entry"),
    list(quote(call_library("C_calvera_r_mueller_of_jones", complex(4), 0)),
         "'normalise' must be one integer"),
    list(quote(call_library("C_calvera_r_stokes_of_mueller", double(48), double(8))),
         "'stokes_in' must hold one Stokes vector or one per Mueller matrix"),
    list(quote(call_library("C_calvera_r_stokes_of_ellipses", 0, c(0, 0))),
         "'ellipticity' must have 1 elements, not 2"),
    list(quote(call_library("C_calvera_r_transmission_between_polarisers", double(16), 0,
                            c(0, 1))), "'analyser' must be one double"),
    list(quote(call_library("C_calvera_r_material_evaluate", 1L, 0L, c(0L, 9L), double(2),
                            c(0, Inf), 0.5)), "'param_offset' points outside 'params'"),
    list(quote(call_library("C_calvera_r_material_evaluate", 1L, 0L, 0L, double(2),
                            c(0, Inf), 0.5)), "'param_offset' must have 2 elements"),
    list(quote(call_library("C_calvera_r_stack_check", eps[1:2], eps, l$theta, l$phi,
                            l$thickness)), "'eps_o' must have 3 elements, not 2"),
    list(quote(call_library("C_calvera_r_field_profile", eps, eps, l$theta, l$phi, l$thickness,
                            0.6, 0.1, 0, c(1, 0), 0)), "'polarisation' must be a complex vector"),
    list(quote(call_library("C_calvera_r_mueller_points", eps, eps, l$theta, l$phi, l$thickness,
                            NULL, 1L, 0.6, 0.1, 0, double(8), 1L)),
         "'average' must have 9 elements, not 8"),
    list(quote(call_library("C_calvera_r_mueller_points", eps, eps, l$theta, l$phi, l$thickness,
                            c(1L, 1L), 1L, 0.6, 0.1, 0, NULL, 1L)),
         "'coherent' must have 3 elements, not 2"),
    list(quote(call_library("C_calvera_r_mueller_points", rep(eps, 2), rep(eps, 2), l$theta,
                            l$phi, l$thickness, NULL, 1L, 0.6, 0.1, 0, NULL, 1L)),
         "'eps_o' must have 3 elements, not 6"),
    list(quote(call_library("C_calvera_r_mueller_points", eps, eps, l$theta, l$phi, l$thickness,
                            NULL, 1L, 0.6, 0.1, 0, NULL, -1L)),
         "'threads' must be a whole number from 0")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = case[[2]])
})

test_that("a stack the library refuses gives a status for every entry, not a crash", {
  l <- as.data.frame(glass_film_air())
  eps <- as.complex(l$eps_o)
  thickness <- c(0, -0.1, 0)
  expect_identical(call_library("C_calvera_r_stack_check", eps, eps, l$theta, l$phi, thickness),
                   list(status = calvera:::status_code("bad_stack"), layer = 2L,
                        argument = "thickness", rule = "must be finite and not negative"))
  expect_identical(call_library("C_calvera_r_stack_check", eps, eps, l$theta, l$phi,
                                l$thickness)$status, calvera:::status_code("ok"))
  profile <- call_library("C_calvera_r_field_profile", eps, eps, l$theta, l$phi, thickness, 0.6,
                          0.1, 0, c(1 + 0i, 0i), c(-0.1, 0.2))
  expect_identical(profile$status, calvera:::status_code("bad_stack"))
  expect_true(all(is.nan(profile$intensity)))
  points <- call_library("C_calvera_r_mueller_points", eps, eps, l$theta, l$phi, thickness, NULL,
                         1L, 0.6, c(0.1, 0.2), c(0, 0), NULL, 1L)
  expect_identical(points$status, rep(calvera:::status_code("bad_stack"), 2))
  expect_true(all(is.nan(points$mueller)) && all(is.nan(points$power)))
})
