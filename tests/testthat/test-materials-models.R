# Materials built from dispersion models and tables in R: values against
# formulas evaluated independently here, the units of wavelengths and of
# wavelength-dependent coefficients, uniaxial materials, and the argument
# errors.

hc <- 1.2398419843320026  # eV um

test_that("each model gives its formula, evaluated independently here", {
  l <- c(0.25, 0.4, 0.6328, 1.0, 3.0)
  e <- hc / l
  drude <- drude_material(plasma_energy = 9.03, damping = 0.053, eps_inf = 1.2)
  expect_equal(permittivity(drude, l, unit = "um"), 1.2 - 9.03^2 / (e^2 + 1i * 0.053 * e),
               tolerance = 1e-13)
  s <- c(2, 30)
  e0 <- c(0, 4.3)
  g <- c(0.1, 1.5)
  lorentz <- lorentz_material(strength = s, energy = e0, broadening = g, eps_inf = 1.5)
  expected <- 1.5 + s[1] / (e0[1]^2 - e^2 - 1i * g[1] * e) + s[2] / (e0[2]^2 - e^2 - 1i * g[2] * e)
  expect_equal(permittivity(lorentz, l, unit = "um"), expected, tolerance = 1e-13)
  cauchy <- cauchy_material(c(1.5, 0.004, 2e-4), unit = "um")
  expect_equal(refractive_index(cauchy, l, unit = "um"),
               as.complex(1.5 + 0.004 / l^2 + 2e-4 / l^4), tolerance = 1e-15)
  sellmeier <- sellmeier_material(strength = c(0.7, 0.4), resonance = c(0.07, 9.9),
                                  unit = "um")
  expect_equal(permittivity(sellmeier, l, unit = "um"),
               as.complex(1 + 0.7 * l^2 / (l^2 - 0.07^2) + 0.4 * l^2 / (l^2 - 9.9^2)),
               tolerance = 1e-14)
  # Tauc-Lorentz absorption at 3 eV (A = 100, E0 = 3.5, C = 1.5, Eg = 1.5):
  # 100 * 3.5 * 1.5 * 1.5^2 / (((9 - 12.25)^2 + 2.25 * 9) * 3); none below the gap.
  tl <- tauc_lorentz_material(gap = 1.5, amplitude = 100, energy = 3.5, broadening = 1.5)
  expect_equal(Im(permittivity(tl, hc / 3, unit = "um")), 12.778904665314402,
               tolerance = 1e-13)
  expect_identical(Im(permittivity(tl, hc / c(0.5, 1.0, 1.5), unit = "um")), c(0, 0, 0))
  expect_identical(permittivity(constant_material(eps = -11.6 + 1.2i), c(400, 800), "nm"),
                   rep(-11.6 + 1.2i, 2))
  expect_identical(refractive_index(constant_material(n = 1.5 + 0.01i), 500, "nm"), 1.5 + 0.01i)
  # A metal's index: n, k > 0 and N^2 = eps.
  n <- refractive_index(drude, l, unit = "um")
  expect_true(all(Re(n) > 0 & Im(n) > 0))
  expect_equal(n^2, permittivity(drude, l, unit = "um"), tolerance = 1e-14)
})

test_that("wavelengths and coefficients in nm or um describe the same material", {
  lambda_nm <- c(300, 587.6, 1000, 1550)
  silica_um <- sellmeier_material(strength = c(0.6961663, 0.4079426, 0.8974794),
                                  resonance = c(0.0684043, 0.1162414, 9.896161), unit = "um",
                                  range = c(0.21, 6.7))
  silica_nm <- sellmeier_material(strength = c(0.6961663, 0.4079426, 0.8974794),
                                  resonance = c(68.4043, 116.2414, 9896.161), unit = "nm",
                                  range = c(210, 6700))
  squared_um <- sellmeier_material(strength = c(0.6961663, 0.4079426, 0.8974794),
                                   resonance = c(0.0684043, 0.1162414, 9.896161)^2,
                                   unit = "\u00b5m", form = "squared")
  reference <- refractive_index(silica_um, lambda_nm / 1000, unit = "um")
  expect_equal(Re(reference[2]), 1.45846, tolerance = 5e-6)  # Malitson (1965)
  expect_equal(refractive_index(silica_um, lambda_nm, unit = "nm"), reference, tolerance = 1e-15)
  expect_equal(refractive_index(silica_nm, lambda_nm, unit = "nm"), reference, tolerance = 1e-14)
  expect_equal(refractive_index(squared_um, lambda_nm, unit = "nm"), reference, tolerance = 1e-14)
  expect_equal(material_range(silica_nm, "um"), c(0.21, 6.7))
  cauchy_nm <- cauchy_material(c(1.6933, 0.0078e6, 0.0028e12), unit = "nm")
  cauchy_um <- cauchy_material(c(1.6933, 0.0078, 0.0028), unit = "um")
  expect_equal(refractive_index(cauchy_nm, lambda_nm, "nm"),
               refractive_index(cauchy_um, lambda_nm, "nm"), tolerance = 1e-14)
  table_nm <- tabulated_material(c(400, 600), n = c(1.6, 1.5), unit = "nm")
  table_um <- tabulated_material(c(0.4, 0.6), n = c(1.6, 1.5), unit = "um")
  expect_identical(refractive_index(table_nm, c(400, 500, 600), "nm"),
                   refractive_index(table_um, c(0.4, 0.5, 0.6), "um"))
})

test_that("tables give their rows exactly, interpolate linearly and refuse to extrapolate", {
  film <- tabulated_material(c(400, 500, 700), n = c(2.1, 2.0, 1.9), k = c(0.2, 0.1, 0),
                             unit = "nm", name = "film")
  expect_identical(refractive_index(film, c(400, 500, 700), "nm"),
                   complex(real = c(2.1, 2.0, 1.9), imaginary = c(0.2, 0.1, 0)))
  expect_equal(refractive_index(film, c(450, 600), "nm"),
               complex(real = c(2.05, 1.95), imaginary = c(0.15, 0.05)), tolerance = 1e-15)
  expect_error(refractive_index(film, c(500, 399.9, 800), "nm"),
               paste("wavelength 399.9 nm \\(element 2\\) is outside the range of film:",
                     "400 to 700 nm \\(2 of 3"))
  expect_error(permittivity(film, 0.71, "um"), "0.71 \u00b5m .*0.4 to 0.7 \u00b5m")
  eps <- tabulated_material(c(1, 2), eps1 = c(-10, -30), eps2 = c(1, 3), unit = "um")
  expect_equal(permittivity(eps, 1.25, "um"), -15 + 1.5i, tolerance = 1e-15)
  bounded <- cauchy_material(c(1.5, 0.004), unit = "nm", range = c(400, 800))
  expect_error(refractive_index(bounded, 300, "nm"), "outside the range")
  expect_error(refractive_index(sellmeier_material(1, 0.5, unit = "um"), 0.5, "um"), "pole")
})

test_that("a uniaxial material gives ordinary and extraordinary columns over their common range", {
  o <- cauchy_material(c(1.4994, 0.0070, 0.0004), unit = "um", range = c(0.4, 1.0))
  e <- tabulated_material(c(0.45, 0.7), n = c(1.80, 1.72), unit = "um")
  lc <- uniaxial_material(o, e, name = "test LC")
  l <- c(0.45, 0.5, 0.7)
  n <- refractive_index(lc, l * 1000, unit = "nm")
  expect_identical(colnames(n), c("n_o", "n_e"))
  expect_equal(n[, "n_o"], refractive_index(o, l, "um"))
  expect_equal(n[, "n_e"], refractive_index(e, l, "um"))
  eps <- permittivity(lc, l, "um")
  expect_identical(colnames(eps), c("eps_o", "eps_e"))
  expect_equal(eps, n^2, tolerance = 1e-15, ignore_attr = TRUE)
  expect_equal(material_range(lc, "um"), c(0.45, 0.7))
  expect_error(refractive_index(lc, 0.8, "um"), "outside the range")
  expect_match(paste(capture.output(print(lc)), collapse = "\n"),
               "test LC.*0.45 to 0.7.*ordinary: Cauchy model.*extraordinary: tabulated material")
  expect_error(uniaxial_material(o, 1.5), "'extraordinary' must be a material")
  expect_error(uniaxial_material(o, cauchy_material(1.6, "um", range = c(2, 3))), "no wavelength")
})

test_that("print states the model, the range and the source", {
  m <- cauchy_material(c(1.5, 0.004), unit = "nm", range = c(400, 800), name = "glass",
                       source = "A. Author, J. Test 1, 1 (2000)")
  out <- paste(capture.output(print(m)), collapse = "\n")
  expect_match(out, "<calvera material> glass")
  expect_match(out, "model:  Cauchy, 2 coefficients")
  expect_match(out, "valid:  0.4 to 0.8 \u00b5m \\(400 to 800 nm\\)")
  expect_match(out, "source: A. Author, J. Test 1, 1 \\(2000\\)")
  expect_match(paste(capture.output(print(drude_material(9, 0.1))), collapse = "\n"),
               "Drude.*any wavelength")
})

test_that("arguments are checked with messages that name them", {
  glass <- cauchy_material(1.5, unit = "um")
  cases <- list(
    list(quote(permittivity(glass, 500)), "'unit' is missing"),
    list(quote(permittivity(glass, 500, unit = "mm")), "'unit' must be \"nm\" or \"um\""),
    list(quote(permittivity(glass, c(500, -1), unit = "nm")), "'wavelength' must be positive"),
    list(quote(permittivity(glass, NA_real_, unit = "nm")),
         "'wavelength' must contain only finite"),
    list(quote(permittivity(1.5, 500, unit = "nm")), "'material' must be a material"),
    list(quote(refractive_index(list(), 500, unit = "nm")), "'material' must be a material"),
    list(quote(material_range("x", "nm")), "'material' must be a material"),
    list(quote(cauchy_material(c(1.5, 0.01))), "'unit' is missing"),
    list(quote(sellmeier_material(c(1, 2), 0.1, unit = "um")),
         "'strength' has 2 values and 'resonance' 1"),
    list(quote(constant_material(eps = 2, n = 1.4)), "either 'eps'"),
    list(quote(constant_material(n = c(1.4, 1.5))), "'n' must be one value"),
    list(quote(drude_material(9, -0.1)), "'damping' must be non-negative"),
    list(quote(lorentz_material(c(1, 2), 3, 0.1)), "one value per oscillator"),
    list(quote(tauc_lorentz_material(1.5, 100, 3, 6)), "less than twice 'energy'"),
    list(quote(tauc_lorentz_material(-1, 100, 3, 1)), "'gap' must not be negative"),
    list(quote(tabulated_material(c(500, 400), n = c(1.5, 1.6), unit = "nm")),
         "strictly increasing: element 2 \\(400\\) follows 500"),
    list(quote(tabulated_material(c(400, 500), n = c(1.5, 1.6), k = c(0, -1), unit = "nm")),
         "'k' must not be negative"),
    list(quote(tabulated_material(c(400, 500), n = 1.5, unit = "nm")),
         "'n' has 1 values but 'wavelength' has 2"),
    list(quote(tabulated_material(c(400, 500), eps1 = c(1, 2), unit = "nm")), "both 'eps1'"),
    list(quote(cauchy_material(1.5, unit = "nm", range = c(800, 400))), "'range' must be"),
    list(quote(builtin_material("unobtainium")), "no built-in material 'unobtainium'")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]]))
  }
})

test_that("a description the library refuses is named by its term and the library's reason", {
  # The second term names a model the library does not know; the library
  # judges the description, R only words its answer.
  terms <- list(calvera:::material_term(calvera:::model_code[["cauchy"]], 1.5),
                calvera:::material_term(99L, c(1.5, 2)))
  fault <- calvera:::description_fault(terms)
  expect_identical(fault$term, 2L)
  expect_identical(fault$code, calvera:::status_code("bad_argument"))
  expect_error(calvera:::new_material(terms, "two terms", "test", NULL, NULL),
               paste0("the library refused the material description (term 2: ",
                      "an argument outside its values: nothing computed)"), fixed = TRUE)
  expect_null(calvera:::description_fault(terms[1]))
  # A material damaged by hand is refused when evaluated.
  glass <- cauchy_material(1.5, unit = "um")
  glass$terms[[1]]$params <- numeric(0)
  expect_error(permittivity(glass, 0.5, unit = "um"),
               "'material' is not a valid material description (term 1: ", fixed = TRUE)
})
