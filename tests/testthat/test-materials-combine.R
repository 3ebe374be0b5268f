# Sums of materials and effective-medium mixtures: each against the sum of
# its parts or the mixing rule worked here from the components' own values,
# the limits at fractions 0 and 1, uniaxial components, mixtures in stacks,
# and the refusals.

hc <- 1.2398419843320026  # eV um

test_that("sums of permittivity models give the sum of the permittivities", {
  l <- c(0.3, 0.5, 1, 4, 12)
  glass <- sellmeier_material(strength = c(0.69, 0.41), resonance = c(0.068, 0.116),
                              unit = "um")
  pole <- lorentz_material(strength = 0.8, energy = 0.13, broadening = 0.01, eps_inf = 0)
  expect_equal(permittivity(glass + pole, l, "um"),
               permittivity(glass, l, "um") + permittivity(pole, l, "um"), tolerance = 1e-14)
  # The same, worked from the formulas: each constant counted once per term.
  e <- hc / l
  expect_equal(permittivity(glass + pole, l, "um"),
               1 + 0.69 * l^2 / (l^2 - 0.068^2) + 0.41 * l^2 / (l^2 - 0.116^2) +
                 0.8 / (0.13^2 - e^2 - 1i * 0.01 * e), tolerance = 1e-13)
  tl <- tauc_lorentz_material(gap = 3.4, amplitude = 80, energy = 5, broadening = 1.2,
                              eps_inf = 2.1)
  drude <- drude_material(plasma_energy = 1.9, damping = 0.12, eps_inf = 0)
  ito <- tl + drude
  expect_equal(permittivity(ito, l, "um"),
               permittivity(tl, l, "um") + (-1.9^2 / (e^2 + 1i * 0.12 * e)), tolerance = 1e-13)
  n <- refractive_index(ito, l, "um")
  expect_equal(n^2, permittivity(ito, l, "um"), tolerance = 1e-14)
  expect_true(all(Im(n) >= 0))
  # Three terms, in either order.
  three <- glass + pole + drude
  expect_equal(permittivity(three, l, "um"), permittivity(drude + (pole + glass), l, "um"),
               tolerance = 1e-14)
  expect_match(three$model, "Sellmeier.*Lorentz.*Drude")
})

test_that("index terms add as indices, and an index to a permittivity as its square", {
  l <- c(0.4, 0.6, 0.8)
  n_part <- cauchy_material(c(1.45, 0.004), unit = "um")
  k_part <- tabulated_material(wavelength = c(0.3, 0.9), n = c(0, 0), k = c(0.02, 0.05),
                               unit = "um")
  k <- 0.02 + (l - 0.3) / 0.6 * 0.03
  expect_equal(refractive_index(n_part + k_part, l, "um"), 1.45 + 0.004 / l^2 + 1i * k,
               tolerance = 1e-14)
  pole <- lorentz_material(strength = 0.5, energy = 0.1, broadening = 0.01, eps_inf = 0)
  expect_equal(permittivity(n_part + pole, l, "um"),
               permittivity(n_part, l, "um") + permittivity(pole, l, "um"), tolerance = 1e-14)
  # The sum is valid where both parts are.
  expect_equal(material_range(n_part + k_part, "um"), c(0.3, 0.9))
  expect_error(refractive_index(n_part + k_part, 1, "um"), "outside the range")
})

test_that("uniaxial materials add axis by axis", {
  lc <- uniaxial_material(cauchy_material(c(1.5, 0.007), unit = "um"),
                          cauchy_material(c(1.7, 0.008), unit = "um"))
  pole <- lorentz_material(strength = 0.2, energy = 8, broadening = 0.5, eps_inf = 0)
  both <- lc + pole
  expect_s3_class(both, "calvera_uniaxial_material")
  l <- c(0.45, 0.6)
  expect_equal(permittivity(both, l, "um"),
               permittivity(lc, l, "um") + permittivity(pole, l, "um"), tolerance = 1e-14)
  expect_equal(permittivity(pole + lc, l, "um"), permittivity(both, l, "um"),
               tolerance = 1e-14)
})

# Independent closed forms of the two-component rules.
bruggeman_two <- function(e1, e2, f1) {
  f2 <- 1 - f1
  b <- (3 * f1 - 1) * e1 + (3 * f2 - 1) * e2
  roots <- (b + c(1, -1) * sqrt(b^2 + 8 * e1 * e2)) / 4
  roots[Im(roots) >= 0 & (Im(roots) > 0 | Re(roots) > 0)][1]
}
maxwell_garnett_two <- function(host, inclusion, f) {
  host * (inclusion + 2 * host + 2 * f * (inclusion - host)) /
    (inclusion + 2 * host - f * (inclusion - host))
}

test_that("effective media follow their rules at every wavelength", {
  l <- c(0.4, 0.55, 0.7, 1.2)
  metal <- drude_material(plasma_energy = 8, damping = 0.1)
  film <- tauc_lorentz_material(gap = 1.2, amplitude = 120, energy = 3.6, broadening = 2.2)
  void <- constant_material(eps = 1)
  em <- permittivity(metal, l, "um")
  ef <- permittivity(film, l, "um")
  for (f in c(0.1, 0.5, 0.85)) {
    br <- permittivity(effective_medium(list(film, metal), c(1 - f, f)), l, "um")
    expect_equal(br, vapply(seq_along(l), function(i) bruggeman_two(ef[i], em[i], 1 - f),
                            complex(1)), tolerance = 1e-12)
    expect_true(all(Im(br) >= 0))
    mg <- effective_medium(list(void, metal), c(1 - f, f), model = "maxwell_garnett")
    expect_equal(permittivity(mg, l, "um"), maxwell_garnett_two(1, em, f), tolerance = 1e-12)
    lo <- effective_medium(list(film, void), c(1 - f, f), model = "looyenga")
    expect_equal(permittivity(lo, l, "um"), ((1 - f) * ef^(1 / 3) + f)^3, tolerance = 1e-12)
    li <- effective_medium(list(film, metal), c(1 - f, f), model = "linear")
    expect_equal(permittivity(li, l, "um"), (1 - f) * ef + f * em, tolerance = 1e-14)
  }
  # The index is the root of the permittivity with n, k >= 0.
  rough <- effective_medium(list(film, void), c(0.5, 0.5))
  n <- refractive_index(rough, l, "um")
  expect_equal(n^2, permittivity(rough, l, "um"), tolerance = 1e-14)
  expect_true(all(Re(n) > 0 & Im(n) >= 0))
})

test_that("a component filling the whole volume is the mixture", {
  l <- c(0.45, 0.8)
  film <- tauc_lorentz_material(gap = 1.2, amplitude = 120, energy = 3.6, broadening = 2.2)
  metal <- drude_material(plasma_energy = 8, damping = 0.1)
  for (model in c("bruggeman", "maxwell_garnett", "looyenga", "linear")) {
    expect_identical(permittivity(effective_medium(list(film, metal), c(1, 0), model), l, "um"),
                     permittivity(film, l, "um"), label = model)
    expect_identical(permittivity(effective_medium(list(film, metal), c(0, 1), model), l, "um"),
                     permittivity(metal, l, "um"), label = model)
  }
})

test_that("mixtures of mixtures, uniaxial components and mixtures in stacks", {
  film <- cauchy_material(c(2.0, 0.02), unit = "um")
  void <- constant_material(eps = 1)
  l <- c(0.5, 0.6)
  inner <- effective_medium(list(film, void), c(0.6, 0.4), model = "linear")
  outer <- effective_medium(list(inner, void), c(0.5, 0.5), model = "linear")
  expect_equal(permittivity(outer, l, "um"), 0.3 * permittivity(film, l, "um") + 0.7,
               tolerance = 1e-14)
  # Three components, Bruggeman: the equation holds.
  metal <- drude_material(plasma_energy = 8, damping = 0.1)
  three <- effective_medium(list(film, void, metal), c(0.5, 0.3, 0.2))
  e <- permittivity(three, l, "um")
  parts <- cbind(permittivity(film, l, "um"), 1, permittivity(metal, l, "um"))
  residual <- rowSums(sweep((parts - e) / (parts + 2 * e), 2, c(0.5, 0.3, 0.2), `*`))
  expect_lt(max(Mod(residual)), 1e-12)

  # A nematic and void: each axis mixed on its own, the void in both.
  lc <- uniaxial_material(cauchy_material(c(1.5, 0.007), unit = "um"),
                          cauchy_material(c(1.7, 0.008), unit = "um"))
  porous <- effective_medium(list(lc, void), c(0.7, 0.3))
  expect_s3_class(porous, "calvera_uniaxial_material")
  eo <- permittivity(lc, l, "um")
  expect_equal(unname(permittivity(porous, l, "um")[, "eps_o"]),
               vapply(eo[, 1], bruggeman_two, complex(1), e2 = 1, f1 = 0.7), tolerance = 1e-12)
  expect_equal(unname(permittivity(porous, l, "um")[, "eps_e"]),
               vapply(eo[, 2], bruggeman_two, complex(1), e2 = 1, f1 = 0.7), tolerance = 1e-12)

  # In a stack the mixture is the number it evaluates to.
  rough <- effective_medium(list(film, void), c(0.5, 0.5))
  value <- permittivity(rough, 0.6, "um")
  a <- solve_4x4(uniaxial_stack(eps_o = list(1, rough, 2.25), thickness = c(0, 0.05, 0),
                                unit = "um"), angle = 1.2, wavelength = 0.6, unit = "um")
  b <- solve_4x4(uniaxial_stack(eps_o = list(1, value, 2.25), thickness = c(0, 0.05, 0),
                                unit = "um"), angle = 1.2, wavelength = 0.6, unit = "um")
  expect_equal(a$Rp, b$Rp, tolerance = 1e-14)
  expect_equal(a$Rs, b$Rs, tolerance = 1e-14)
  # The mixture's range is where every component is valid.
  table <- tabulated_material(wavelength = c(0.4, 0.7), n = c(2, 2), unit = "um")
  expect_equal(material_range(effective_medium(list(table, void), c(0.5, 0.5)), "um"),
               c(0.4, 0.7))
  expect_error(permittivity(effective_medium(list(table, void), c(0.5, 0.5)), 0.8, "um"),
               "outside the range")
})

test_that("bad sums and mixtures are refused naming the argument", {
  film <- cauchy_material(c(2.0, 0.02), unit = "um")
  void <- constant_material(eps = 1)
  rough <- effective_medium(list(film, void), c(0.5, 0.5))
  cases <- list(
    list(quote(effective_medium(list(film, void), c(0.5, 0.6))), "'fractions' must add up to 1"),
    list(quote(effective_medium(list(film, void), c(0.5, 0.5 + 1e-11))),
         "'fractions' must add up to 1"),
    list(quote(effective_medium(list(film, void), c(-0.2, 1.2))),
         "'fractions' must each lie in \\[0, 1\\]: element 1 is -0.2"),
    list(quote(effective_medium(list(film, void), c(0.5, NA))),
         "'fractions' must each lie in \\[0, 1\\]: element 2"),
    list(quote(effective_medium(list(film, void), 1)), "'fractions' must be 2 numbers"),
    list(quote(effective_medium(list(film), 1)), "'materials' must hold at least two"),
    list(quote(effective_medium(film, 1)), "'materials' must be a list of materials"),
    list(quote(effective_medium(list(film, 2.25), c(0.5, 0.5))),
         "element 2 of 'materials' must be a material"),
    list(quote(effective_medium(list(film, void), c(0.5, 0.5), model = "wiener")),
         "'model' must be one of"),
    list(quote(film + 2.25), "'\\+' adds materials to materials"),
    list(quote(film * film), "not combined with '\\*'"),
    list(quote(rough + film), "is a mixture .* cannot be added"),
    list(quote(tabulated_material(wavelength = c(0.4, 0.5), n = c(2, 2), unit = "um") +
                 tabulated_material(wavelength = c(0.6, 0.7), n = c(2, 2), unit = "um")),
         "no wavelength in common"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]]))
  # Within 1e-12 of 1 is accepted.
  expect_s3_class(effective_medium(list(film, void), c(0.5, 0.5 + 1e-13)), "calvera_material")
  # Maxwell-Garnett at its pole (an inclusion at eps = -2 eps_host).
  pole <- effective_medium(list(void, constant_material(eps = -2)), c(0.7, 0.3),
                           model = "maxwell_garnett")
  expect_error(permittivity(pole, 500, "nm"), "cannot be mixed at wavelength 500 nm")
})
