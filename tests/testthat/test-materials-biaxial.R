# Biaxial materials: three principal components, each any material, read
# from the database's alpha, beta and gamma pages or made from models. The
# test pages are LiB3O5 (LBO) from the Sellmeier equations of K. Kato, IEEE
# J. Quantum Electron. 26, 1173 (1990): n^2 = A + B / (lambda^2 - C) -
# D lambda^2 (lambda in um); alpha and gamma as formulas, beta as a table
# of the equation at 0.3, 0.4, ..., 1.5 um.

lbo_page <- function(axis) test_path("fixtures", "materials", sprintf("biaxial_LBO_%s.yml", axis))

kato <- rbind(alpha = c(2.4542, 0.01125, 0.01135, 0.01388),
              beta = c(2.5390, 0.01277, 0.01189, 0.01848),
              gamma = c(2.5865, 0.01310, 0.01223, 0.01861))
kato_index <- function(axis, l) {
  k <- kato[axis, ]
  sqrt(k[1] + k[2] / (l^2 - k[3]) - k[4] * l^2)
}

read_lbo <- function(...) {
  read_material(lbo_page("alpha"), beta = lbo_page("beta"), gamma = lbo_page("gamma"),
                name = "LBO", ...)
}

test_that("three pages make one biaxial material valid where all three are", {
  expect_message(lbo <- read_lbo(),
                 paste("the alpha page is valid from 0.2 to 2 .*the beta page from 0.3 to 1.5",
                       ".*the gamma page from 0.25 to 2.2 .*valid where all three are,",
                       "from 0.3 to 1.5"))
  expect_s3_class(lbo, "calvera_biaxial_material")
  expect_identical(material_range(lbo, "um"), c(0.3, 1.5))
  expect_identical(material_range(lbo, "nm"), c(300, 1500))
  # Each page keeps its own texts and conditions.
  expect_identical(lbo$gamma$conditions, c(temperature = "293"))
  expect_match(lbo$beta$comments, "beta axis")
  expect_match(lbo$alpha$source, "Kato")
  # The principal indices against the equations: at the table's rows the
  # table is exact to its 12 decimals, the formulas at any wavelength.
  rows <- c(0.3, 0.5, 1.0, 1.5)
  n <- refractive_index(lbo, rows * 1000, "nm")
  expect_identical(colnames(n), c("n_alpha", "n_beta", "n_gamma"))
  for (axis in rownames(kato)) {
    expect_equal(Re(n[, paste0("n_", axis)]), kato_index(axis, rows), tolerance = 1e-11,
                 info = axis)
    expect_identical(Im(n[, paste0("n_", axis)]), rep(0, length(rows)))
  }
  between <- c(0.35, 0.5321, 1.0642)
  eps <- permittivity(lbo, between, "um")
  expect_identical(colnames(eps), c("eps_alpha", "eps_beta", "eps_gamma"))
  for (axis in c("alpha", "gamma")) {
    expect_equal(Re(eps[, paste0("eps_", axis)]), kato_index(axis, between)^2,
                 tolerance = 1e-14, info = axis)
  }
  # The three differ as a biaxial crystal's do: n_alpha < n_beta < n_gamma.
  expect_true(all(n[, "n_alpha"] != n[, "n_beta"]))
  expect_true(all(Re(n[, "n_alpha"]) < Re(n[, "n_beta"]) & Re(n[, "n_beta"]) < Re(n[, "n_gamma"])))
  # Outside the common range, even where one page is valid.
  expect_error(refractive_index(lbo, 0.25, "um"), "outside the range")
  expect_error(refractive_index(lbo, 1500 * (1 + .Machine$double.eps), "nm"), "outside the range")
  out <- capture.output(print(lbo))
  expect_match(out[1], "calvera biaxial material.*LBO")
  expect_true(any(grepl("gamma: LBO gamma; .*formula 4", out)))
  expect_true(any(grepl("conditions: temperature = 293", out)))
  expect_true(any(grepl("note: the alpha page", out)))
})

test_that("pages read with options are extrapolated together, with one warning", {
  warnings <- character(0)
  lbo <- withCallingHandlers(suppressMessages(read_lbo(extrapolate = TRUE)),
                             warning = function(w) {
                               warnings <<- c(warnings, conditionMessage(w))
                               invokeRestart("muffleWarning")
                             })
  expect_length(warnings, 1)
  expect_match(warnings, "biaxial_LBO_alpha.yml.*biaxial_LBO_gamma.yml")
  # The table still bounds the material.
  expect_identical(material_range(lbo, "um"), c(0.3, 1.5))
  expect_identical(material_range(lbo$alpha, "um"), c(0, Inf))
})

test_that("biaxial_material() joins any three materials over their common range", {
  table <- tabulated_material(c(400, 600, 800), n = c(1.62, 1.60, 1.59), unit = "nm")
  a <- cauchy_material(c(1.55, 0.005), unit = "um", range = c(0.35, 0.9))
  b <- cauchy_material(c(1.58, 0.006), unit = "um")
  film <- biaxial_material(a, b, table, name = "film")
  expect_identical(film$range_um, c(0.4, 0.8))
  expect_match(film$notes,
               "the alpha material is valid from 0.35 to 0.9 .*all three are, from 0.4 to 0.8")
  l <- c(400, 500, 800)
  n <- refractive_index(film, l, "nm")
  expect_identical(unname(n[, "n_alpha"]), refractive_index(a, l, "nm"))
  expect_identical(unname(n[, "n_beta"]), refractive_index(b, l, "nm"))
  expect_identical(unname(n[, "n_gamma"]), refractive_index(table, l, "nm"))
  # A mixture is a component like any other.
  mix <- effective_medium(list(a, constant_material(n = 1)), c(0.8, 0.2), model = "bruggeman")
  expect_identical(biaxial_material(mix, b, table)$range_um, c(0.4, 0.8))
  # Same ranges: nothing to say.
  expect_null(biaxial_material(b, b, b)$notes)
  expect_null(uniaxial_material(b, b)$notes)
})

test_that("bad biaxial input is refused naming the argument or the file", {
  far <- tempfile(fileext = ".yml")
  writeLines(c("REFERENCES: far infrared", "DATA:", "  - type: tabulated n", "    data: |",
               "        5 1.5", "        6 1.6"), far)
  b <- cauchy_material(c(1.58, 0.006), unit = "um")
  cases <- list(
    list(quote(read_material(lbo_page("alpha"), beta = lbo_page("beta"))),
         "'gamma' is missing"),
    list(quote(read_material(lbo_page("alpha"), gamma = lbo_page("gamma"))), "'beta' is missing"),
    list(quote(read_material(lbo_page("alpha"), extraordinary = lbo_page("beta"),
                             beta = lbo_page("beta"), gamma = lbo_page("gamma"))),
         "not both"),
    list(quote(read_material(lbo_page("alpha"), beta = lbo_page("beta"),
                             gamma = file.path(tempdir(), "nowhere.yml"))),
         "'gamma': the gamma page: file .*nowhere.yml' does not exist"),
    list(quote(read_material(lbo_page("alpha"), beta = far, gamma = lbo_page("gamma"))),
         "the alpha, beta and gamma pages have no wavelength in common"),
    list(quote(read_material(lbo_page("alpha"), beta = NA_character_, gamma = far)), "'beta'"),
    list(quote(biaxial_material(b, b, 1.5)), "'gamma' must be a material"),
    list(quote(biaxial_material(b, cauchy_material(1.5, unit = "um", range = c(5, 6)),
                                cauchy_material(1.6, unit = "um", range = c(0.4, 0.9)))),
         paste("the alpha, beta and gamma materials have no wavelength in common: the alpha",
               "material is valid at any wavelength, the beta material from 5 to 6")),
    list(quote(uniaxial_stack(eps_o = list(1, biaxial_material(b, b, b), 1), thickness = 100,
                              unit = "nm")),
         "element 2 of 'eps_o' is a biaxial material"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], info = case[[2]])
})

test_that("a biaxial material is a layer of layer_stack(), its principal values along its frame", {
  lbo <- suppressMessages(read_lbo())
  l <- c(0.5, 0.8, 1.2)
  d <- 2
  # A slab in air at normal incidence: light polarised along a principal
  # axis sees that axis's index alone, T = 1 / (1 + (n - 1/n)^2 sin^2(2 pi n d
  # / lambda) / 4). p is along x (the first principal axis with euler = 0),
  # s along y; turned 90 degrees about z, beta is along x.
  slab <- function(n) 1 / (1 + 0.25 * (n - 1 / n)^2 * sin(2 * pi * n * d / l)^2)
  n <- refractive_index(lbo, l, "um")
  for (phi in c(0, 90)) {
    s <- layer_stack(list(1, lbo, 1), euler = list(NULL, c(phi, 0, 0), NULL),
                     thickness = c(0, d, 0), unit = "um", angle_unit = "deg")
    r <- solve_4x4(s, angle = 0, wavelength = l, unit = "um")
    along_x <- if (phi == 0) "n_alpha" else "n_beta"
    along_y <- if (phi == 0) "n_beta" else "n_alpha"
    expect_equal(r$Tpp, slab(Re(n[, along_x])), tolerance = 1e-12, info = phi)
    expect_equal(r$Tss, slab(Re(n[, along_y])), tolerance = 1e-12, info = phi)
    expect_equal(r$Tsp, rep(0, 3), tolerance = 1e-12)
  }
  # Off normal, in a tilted frame: the same bits as its three principal
  # permittivities given as numbers at each wavelength.
  euler <- c(0.3, 0.7, -0.2)
  with_material <- solve_4x4(layer_stack(list(1, lbo, 2.25), euler = list(NULL, euler, NULL),
                                         thickness = c(0, d, 0), unit = "um"),
                             angle = 0.4, wavelength = l, unit = "um")
  eps <- permittivity(lbo, l, "um")
  for (i in seq_along(l)) {
    by_value <- solve_4x4(layer_stack(list(1, eps[i, ], 2.25), euler = list(NULL, euler, NULL),
                                      thickness = c(0, d, 0), unit = "um"),
                          angle = 0.4, wavelength = l[i], unit = "um")
    for (column in c("Rpp", "Rsp", "Tpp", "Tss", "Tps")) {
      expect_identical(with_material[[column]][i], by_value[[column]], info = column)
    }
  }
  expect_match(capture.output(print(layer_stack(list(1, lbo, 1), thickness = c(0, d, 0),
                                                unit = "um"))),
               "biaxial, LBO \\(alpha, beta, gamma\\)", all = FALSE)
  # Outside the material's common range: refused naming the layer.
  expect_error(solve_4x4(layer_stack(list(1, lbo, 1), thickness = c(0, d, 0), unit = "um"),
                         angle = 0, wavelength = 1.8, unit = "um"),
               "layer 2 .*outside the range")
})
