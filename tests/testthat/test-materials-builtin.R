# The built-in materials: every entry loads with the range its help page
# states; formula entries give published indices; the tables are the
# parameterisations they were evaluated from (at their rows and between
# them); the metals fall near published film data.

test_that("every entry loads, with the range of its help page", {
  listing <- builtin_materials()
  documented <- data.frame(
    name = c("vacuum", "air", "water", "fused_silica", "BK7", "SiO2", "Si", "Au", "Ag", "Al",
             "E7"),
    shortest_nm = c(0, 230, 182, 210, 300, 210, 1360, 206.64, 206.64, 206.64, 450),
    longest_nm = c(Inf, 1690, 1129, 6700, 2500, 6700, 11000, 12398.4, 12398.4, 12398.4, 650))
  listing <- listing[seq_len(nrow(documented)), ]
  expect_identical(listing$name, documented$name)
  expect_equal(listing$shortest_nm, documented$shortest_nm, tolerance = 1e-4)
  expect_equal(listing$longest_nm, documented$longest_nm, tolerance = 1e-5)
  expect_true(all(nzchar(listing$source)))
  expect_match(listing$source[listing$name == "Au"], "Rakic et al. 1998, Appl. Opt. 37")
  expect_match(builtin_material("Au")$source, "Rakic.*Appl. Opt. 37, 5271")
  expect_s3_class(builtin_material("e7"), "calvera_uniaxial_material")
  expect_identical(permittivity(builtin_material("vacuum"), c(1, 1e4), unit = "nm"), c(1 + 0i, 1))
})

test_that("formula entries give published indices", {
  # Malitson (1965) and the Schott N-BK7 data sheet at 587.6 nm.
  expect_equal(Re(refractive_index(builtin_material("fused_silica"), 587.6, "nm")), 1.45846,
               tolerance = 5e-6)
  expect_equal(Re(refractive_index(builtin_material("BK7"), 0.5876, "um")), 1.51680,
               tolerance = 5e-6)
  # Air: n - 1 = 2.77e-4 in the visible.
  expect_equal(Re(refractive_index(builtin_material("air"), 589.3, "nm")) - 1, 2.77e-4,
               tolerance = 2e-3)
  # Water at 20 C against the IAPWS formulation (Harvey, Gallagher and
  # Levelt Sengers, J. Phys. Chem. Ref. Data 27, 761 (1998)), 998.2071 kg/m^3.
  iapws <- function(lambda_um) {
    a <- c(0.244257733, 9.74634476e-3, -3.73234996e-3, 2.68678472e-4, 1.58920570e-3,
           2.45934259e-3, 0.900704920, -1.66626219e-2)
    t <- 293.15 / 273.15
    rho <- 0.9982071
    l2 <- (lambda_um / 0.589)^2
    s <- rho * (a[1] + a[2] * rho + a[3] * t + a[4] * l2 * t + a[5] / l2 +
                  a[6] / (l2 - 0.2292020^2) + a[7] / (l2 - 5.432937^2) + a[8] * rho^2)
    sqrt((1 + 2 * s) / (1 - s))
  }
  l <- c(0.3, 0.4861, 0.5893, 0.6563, 1.0)
  expect_equal(Re(refractive_index(builtin_material("water"), l, "um")), iapws(l),
               tolerance = 3e-5)
  # E7: the three-coefficient Cauchy models of Li and Wu (2004), and a
  # birefringence of about 0.22 in the visible.
  l <- c(0.45, 0.55, 0.65)
  n <- refractive_index(builtin_material("E7"), l * 1000, "nm")
  expect_equal(Re(unname(n[, "n_o"])), 1.4994 + 0.0070 / l^2 + 0.0004 / l^4, tolerance = 1e-14)
  expect_equal(Re(unname(n[, "n_e"])), 1.6933 + 0.0078 / l^2 + 0.0028 / l^4, tolerance = 1e-14)
  expect_true(all(abs(Re(n[, "n_e"] - n[, "n_o"]) - 0.22) < 0.04))
})

test_that("the dielectric tables are the Sellmeier formulas they were evaluated from", {
  silica <- builtin_material("fused_silica")
  l <- c(0.21, exp(seq(log(0.21), log(6.7), length.out = 4001))[2:4000], 6.7)
  expect_equal(refractive_index(builtin_material("SiO2"), l, "um"),
               refractive_index(silica, l, "um"), tolerance = 1e-5)
  # Tatian's fit to Salzberg and Villa; n = 3.4777 at 1.55 um.
  si_formula <- sellmeier_material(strength = c(10.6684293, 0.0030434748, 1.54133408),
                                   resonance = c(0.301516485, 1.13475115, 1104), unit = "um")
  si <- builtin_material("Si")
  l <- c(1.36, exp(seq(log(1.36), log(11), length.out = 4001))[2:4000], 11)
  expect_equal(refractive_index(si, l, "um"), refractive_index(si_formula, l, "um"),
               tolerance = 1e-5)
  expect_equal(Re(refractive_index(si, 1550, "nm")), 3.4777, tolerance = 1e-4)
  expect_error(refractive_index(si, 633, "nm"), "outside the range of Si: 1360 to 11000 nm")
  # A wavelength one rounding error past the end is refused, and shown with
  # the digits that tell it from the end.
  expect_error(refractive_index(builtin_material("SiO2"), exp(log(6.7)), "um"),
               "wavelength 6.70000000000000[0-9]+ \u00b5m .* 0.21 to 6.7 \u00b5m")
})

test_that("the metal tables are the Rakic Lorentz-Drude model and lie near film data", {
  # Rakic, Djurisic, Elazar and Majewski, Appl. Opt. 37, 5271 (1998):
  # plasma energy, weights f, dampings, resonance energies (eV).
  parameters <- list(
    Au = list(9.03, c(0.760, 0.024, 0.010, 0.071, 0.601, 4.384),
              c(0.053, 0.241, 0.345, 0.870, 2.494, 2.214), c(0, 0.415, 0.830, 2.969, 4.304, 13.32)),
    Ag = list(9.01, c(0.845, 0.065, 0.124, 0.011, 0.840, 5.646),
              c(0.048, 3.886, 0.452, 0.065, 0.916, 2.419), c(0, 0.816, 4.481, 8.185, 9.083, 20.29)),
    Al = list(14.98, c(0.523, 0.227, 0.050, 0.166, 0.030), c(0.047, 0.333, 0.312, 1.351, 3.382),
              c(0, 0.162, 1.544, 1.808, 3.473)))
  energies <- seq(0.1, 6, by = 0.02)
  midpoints <- 1.2398419843320026 / (energies[-1] - 0.01)
  for (metal in names(parameters)) {
    p <- parameters[[metal]]
    model <- lorentz_material(strength = p[[2]] * p[[1]]^2, energy = p[[4]], broadening = p[[3]])
    table <- builtin_material(metal)
    rows <- table$terms[[1]]$params[seq_len(length(energies))]
    expect_equal(refractive_index(table, rows, "um"), refractive_index(model, rows, "um"),
                 tolerance = 1e-6, info = metal)
    expect_equal(refractive_index(table, midpoints, "um"),
                 refractive_index(model, midpoints, "um"), tolerance = 2e-3, info = metal)
  }
  # At 632.8 nm, against film data: gold about -9.5 + 1.1i (Johnson and
  # Christy, Phys. Rev. B 6, 4370 (1972)) to -11.8 + 1.2i; silver about
  # -18 + 0.5i (Johnson and Christy); aluminium about -56 + 21i (the data
  # Rakic et al. fitted). The model is within the spread of such data for
  # Re eps of gold and aluminium, and some 20 % off for silver.
  eps <- vapply(c("Au", "Ag", "Al"),
                function(m) permittivity(builtin_material(m), 632.8, "nm"), complex(1))
  expect_true(Re(eps["Au"]) > -12 && Re(eps["Au"]) < -9 && Im(eps["Au"]) > 1 &&
                Im(eps["Au"]) < 2.2)
  expect_true(Re(eps["Ag"]) > -19 && Re(eps["Ag"]) < -14 && Im(eps["Ag"]) > 0.3 &&
                Im(eps["Ag"]) < 1.5)
  expect_true(Re(eps["Al"]) > -60 && Re(eps["Al"]) < -48 && Im(eps["Al"]) > 17 &&
                Im(eps["Al"]) < 24)
  # Metals absorb: k > 0 over the whole table.
  for (metal in names(parameters)) {
    table <- builtin_material(metal)
    k <- Im(refractive_index(table, table$terms[[1]]$params[seq_len(296)], "um"))
    expect_true(all(k > 0), info = metal)
  }
})
