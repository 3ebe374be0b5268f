# Stacks holding materials: the forms uniaxial_stack() takes, what print()
# and as.data.frame() show, the permittivities of every layer at many
# wavelengths with the thicknesses in the wavelengths' unit, and the errors.

# Malitson's fused silica written out here (J. Opt. Soc. Am. 55, 1205 (1965)),
# lambda in um.
silica_eps <- function(lambda) {
  b <- c(0.6961663, 0.4079426, 0.8974794)
  l <- c(0.0684043, 0.1162414, 9.896161)
  1 + colSums(b * outer(rep(1, 3), lambda^2) / outer(l^2, lambda^2, function(a, x) x - a))
}

test_that("a stack takes materials wherever it takes permittivities", {
  silica <- builtin_material("fused_silica")
  e7 <- builtin_material("E7")
  cases <- list(
    list(args = list(eps_o = list(1, silica, 2.25)),
         material_o = c(NA, "fused_silica", NA), material_e = c(NA, "fused_silica", NA)),
    # One material for every layer, recycled like a single number.
    list(args = list(eps_o = silica, thickness = c(0, 1, 0)),
         material_o = rep("fused_silica", 3), material_e = rep("fused_silica", 3)),
    # A uniaxial material is its ordinary part in eps_o, its extraordinary
    # part in eps_e: with the default eps_e it fills both.
    list(args = list(eps_o = list(2.25, e7, 2.25)),
         material_o = c(NA, "E7 ordinary", NA), material_e = c(NA, "E7 extraordinary", NA)),
    # Numbers for eps_o, materials for eps_e only.
    list(args = list(eps_o = c(2.25, 2.3, 2.25), eps_e = list(2.25, silica, 2.25)),
         material_o = NULL, material_e = c(NA, "fused_silica", NA))
  )
  for (case in cases) {
    layers <- as.data.frame(do.call(uniaxial_stack, case$args))
    info <- paste(deparse(names(case$args)), collapse = "")
    expect_identical(nrow(layers), 3L, info = info)
    expect_identical(layers$material_o, case$material_o %||% rep(NA_character_, 3), info = info)
    expect_identical(layers$material_e, case$material_e, info = info)
    # Where a material stands the number is NA; elsewhere it is the number.
    expect_identical(is.na(layers$eps_o), !is.na(layers$material_o), info = info)
    expect_identical(is.na(layers$eps_e), !is.na(layers$material_e), info = info)
  }
  # A stack of numbers keeps its old table: no material columns.
  expect_named(as.data.frame(uniaxial_stack(eps_o = c(1, 2.25))),
               c("eps_o", "eps_e", "theta", "phi", "thickness"))
  out <- capture.output(print(uniaxial_stack(eps_o = list(1, silica, 15 + 0.2i),
                                             thickness = c(0, 100, 0), unit = "nm")))
  expect_match(out[1], "<calvera stack of 3 layers; angles in radians; thicknesses in nm>",
               fixed = TRUE)
  expect_match(out[4], "^ +2 +fused_silica +fused_silica +0 +0 +100$")
  expect_match(out[5], "15\\+0.2i +15\\+0.2i")
})

test_that("a stack's permittivities come per layer and wavelength, thicknesses in the unit", {
  silica <- builtin_material("fused_silica")
  e7 <- builtin_material("E7")
  stack <- uniaxial_stack(eps_o = list(1, silica, e7, 2.1 + 0.01i), theta = c(0, 0, 1, 0),
                          thickness = c(0, 0.1, 2, 0), unit = "um")
  lambda <- c(480, 550, 633)
  spectrum <- calvera:::stack_spectrum(stack, lambda, "nm", quote(test()))
  expect_identical(dim(spectrum$eps_o), c(4L, 3L))
  expect_identical(spectrum$eps_o[1, ], rep(1 + 0i, 3))
  expect_identical(spectrum$eps_e[4, ], rep(2.1 + 0.01i, 3))
  expect_equal(Re(spectrum$eps_o[2, ]), silica_eps(lambda / 1000), tolerance = 1e-14)
  expect_identical(spectrum$eps_e[2, ], spectrum$eps_o[2, ])
  expect_identical(spectrum$eps_o[3, ], permittivity(e7, lambda, unit = "nm")[, "eps_o"])
  expect_identical(spectrum$eps_e[3, ], permittivity(e7, lambda, unit = "nm")[, "eps_e"])
  expect_identical(spectrum$wavelength, lambda)
  # Thicknesses given in um come out in the unit of the wavelengths.
  expect_identical(spectrum$thickness, c(0, 100, 2000, 0))
  units <- list(
    list(stack = "nm", solve = "um", given = c(0, 250, 0), want = c(0, 0.25, 0)),
    list(stack = "um", solve = "nm", given = c(0, 0.25, 0), want = c(0, 250, 0)),
    list(stack = "nm", solve = "nm", given = c(0, 250, 0), want = c(0, 250, 0)),
    list(stack = NULL, solve = "um", given = c(0, 0.25, 0), want = c(0, 0.25, 0)),
    list(stack = NULL, solve = NULL, given = c(0, 0.25, 0), want = c(0, 0.25, 0))
  )
  for (u in units) {
    s <- uniaxial_stack(eps_o = c(1, 2.1, 2.25), thickness = u$given, unit = u$stack)
    got <- calvera:::stack_spectrum(s, c(0.5, 0.6), u$solve, quote(test()))
    expect_equal(got$thickness, u$want, tolerance = 1e-15,
                 info = paste(u$stack %||% "none", "to", u$solve %||% "none"))
    # Numbers are the same at every wavelength.
    expect_identical(got$eps_o, matrix(c(1, 2.1, 2.25) + 0i, 3, 2))
  }
})

test_that("stacks with materials name what is wrong", {
  silica <- builtin_material("fused_silica")
  stack <- uniaxial_stack(eps_o = list(1, silica, 2.25), thickness = c(0, 100, 0), unit = "nm")
  spectrum <- function(s, lambda, unit) calvera:::stack_spectrum(s, lambda, unit, quote(test()))
  damaged <- stack
  damaged$materials$eps_o <- damaged$materials$eps_o[1:2]
  metal_first <- uniaxial_stack(eps_o = list(constant_material(eps = -10 + 1i), 2.25))
  bad <- list(
    list(quote(uniaxial_stack(eps_o = list(1, "SiO2", 2))),
         "element 2 of 'eps_o' must be one finite number or a material"),
    list(quote(uniaxial_stack(eps_o = list(1, c(2, 3)))),
         paste0("element 2 of 'eps_o' must be one finite number or a material (made by ",
                "builtin_material(), sellmeier_material(), ...), not 2 values")),
    list(quote(uniaxial_stack(eps_o = list(1, NA_real_))),
         "element 2 of 'eps_o' must be one finite number or a material"),
    list(quote(uniaxial_stack(eps_o = list())), "'eps_o' is empty"),
    list(quote(uniaxial_stack(eps_o = list(1, silica), eps_e = list(1, 2, 3))),
         "'eps_o' has 2 values but the stack has 3 layers"),
    list(quote(uniaxial_stack(eps_o = 2, unit = "mm")), "'unit' must be \"nm\" or \"um\""),
    list(quote(spectrum(stack, 500, NULL)),
         "'unit' is missing: the stack holds materials, so say whether the wavelengths"),
    list(quote(spectrum(uniaxial_stack(eps_o = c(1, 2), unit = "nm"), 500, NULL)),
         "'unit' is missing: the stack has its thicknesses in nm"),
    list(quote(spectrum(stack, c(500, 150, 100), "nm")),
         paste0("layer 2 ('eps_o'): wavelength 150 nm (element 2) is outside the range of ",
                "fused_silica: 210 to 6700 nm (2 of 3 wavelengths outside)")),
    list(quote(spectrum(stack, c(0.5, -1), "um")),
         "'wavelength' must be positive: element 2 is -1"),
    list(quote(spectrum(metal_first, 0.5, "um")),
         "layer 1 sets the incidence medium and needs Re(eps_o) > 0, but its material gives"),
    list(quote(spectrum(damaged, 0.5, "um")), "'stack' has no valid table of materials"),
    # Fields and absorption read materials as the solvers do, with the unit.
    list(quote(absorption(stack, angle = 0.5, wavelength = 500)),
         "'unit' is missing: the stack holds materials"),
    list(quote(field_profile(stack, angle = 0.5, wavelength = 500)),
         "'unit' is missing: the stack holds materials")
  )
  for (case in bad) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})
