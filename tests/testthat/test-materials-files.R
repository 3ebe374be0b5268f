# Reading refractiveindex.info YAML pages and CSV tables: good files give
# the materials they describe (formula and table combined as n + ik, rows
# given back exactly, units applied), and broken files give errors that
# name the file, the line or key, and the fault.

fixture <- function(name) test_path("fixtures", "materials", name)

test_that("a formula for n and a table of k combine into n + ik where both are valid", {
  m <- read_material(fixture("good_formula_with_k.yml"))
  expect_s3_class(m, "calvera_material")
  # Formula 2 with C1 = 0.5, one pair (1, 0.01): n^2 = 1.5 + l^2/(l^2 - 0.01);
  # k from the table, linear in wavelength.
  l <- c(0.4, 0.5, 0.65, 0.8)
  n <- sqrt(1.5 + l^2 / (l^2 - 0.01))
  k <- approx(c(0.3, 0.5, 0.8), c(0.05, 0.03, 0), l)$y
  expect_equal(refractive_index(m, l, unit = "um"), complex(real = n, imaginary = k),
               tolerance = 1e-14)
  expect_equal(permittivity(m, l, unit = "um"), complex(real = n, imaginary = k)^2,
               tolerance = 1e-14)
  # The formula's range starts at 0.4 um, the table's ends at 0.8 um.
  expect_equal(material_range(m, unit = "nm"), c(400, 800))
  expect_error(refractive_index(m, 0.35, unit = "um"), "outside the range .*0.4 to 0.8")
  expect_error(refractive_index(m, 900, unit = "nm"), "900 nm .* 400 to 800 nm")
  # HTML tags of the references are dropped.
  expect_equal(m$source, "Made up for the tests: Example film")
})

test_that("tabulated files give their rows back and interpolate linearly between them", {
  nk <- read_material(fixture("good_nk.yml"))  # a blank line inside the block
  expect_identical(refractive_index(nk, c(0.4, 0.5, 0.6), unit = "um"),
                   complex(real = c(1.6, 1.55, 1.52), imaginary = c(0.02, 0.01, 0)))
  expect_equal(refractive_index(nk, 0.45, unit = "um"), complex(real = 1.575, imaginary = 0.015),
               tolerance = 1e-15)
  csv <- read_material(fixture("good_nk_nm.csv"), unit = "nm")
  expect_identical(refractive_index(csv, c(400, 500, 600), unit = "nm"),
                   refractive_index(nk, c(400, 500, 600), unit = "nm"))
  expect_equal(material_range(csv, "um"), c(0.4, 0.6))
  n_yaml <- read_material(fixture("good_n.yml"))
  n_csv <- read_material(fixture("good_n.csv"), unit = "um")
  expect_identical(refractive_index(n_yaml, c(1, 1.5, 2), "um"),
                   refractive_index(n_csv, c(1, 1.5, 2), "um"))
  expect_equal(refractive_index(n_csv, 1.5, "um"), 3.475 + 0i, tolerance = 1e-15)
  eps <- read_material(fixture("good_eps.csv"), unit = "um")
  expect_equal(permittivity(eps, c(0.5, 0.6, 0.7), unit = "um"),
               complex(real = c(-10, -15, -20), imaginary = c(1, 1.5, 2)), tolerance = 1e-14)
})

test_that("a formula file reproduces its published index and a named unit in a header is checked", {
  silica <- read_material(fixture("good_formula_1.yml"))
  # Malitson (1965): n = 1.45846 at 587.6 nm.
  expect_equal(Re(refractive_index(silica, 587.6, unit = "nm")), 1.45846, tolerance = 5e-6)
  expect_match(paste(capture.output(print(silica)), collapse = "\n"),
               "formula 1 \\(Sellmeier\\).*0.21 to 6.7.*Malitson")
  expect_equal(Re(refractive_index(read_material(fixture("unit_nm.csv"), unit = "nm"), 450,
                                   unit = "nm")), 1.575)
  expect_error(read_material(fixture("unit_nm.csv"), unit = "um"),
               paste0("unit_nm.csv', line 1 \\(header\\): ",
                      "the wavelength column says 'wavelength \\(nm\\)'"))
  expect_error(read_material(fixture("good_n.csv")), "good_n.csv': .*give unit = \"nm\" or \"um\"")
  expect_error(read_material(fixture("good_n.yml"), unit = "nm"), "micrometres")
  expect_error(read_material(fixture("no_such_file.yml")), "no_such_file.yml' does not exist")
})

test_that("broken files name the file, the line or key, and the fault", {
  cases <- list(
    c("bad_not_yaml.yml", "not valid YAML"),
    c("bad_no_data.yml", "key DATA: missing"),
    c("bad_formula_number.yml", "key DATA\\[1\\]\\.type: formula number 12 is outside 1-9"),
    c("bad_short_coefficients.yml",
      "DATA\\[1\\]\\.coefficients: 4 coefficients do not fit formula 1 \\(Sellmeier\\)"),
    c("bad_formula_9_count.yml", "5 coefficients do not fit formula 9 .*1, 3 or 6"),
    c("bad_coefficient_text.yml", "DATA\\[1\\]\\.coefficients: 'zero' is not a number"),
    c("bad_no_range.yml", "DATA\\[1\\]\\.wavelength_range: missing"),
    c("bad_range_order.yml", "DATA\\[1\\]\\.wavelength_range: '6.7 0.21' is not two wavelengths"),
    c("bad_nk_number.yml", "line 6 \\(DATA\\[1\\], row 2\\): 'abc' is not a number"),
    c("bad_nk_columns.yml", "line 7 \\(DATA\\[1\\], row 3\\): 2 values where 3 are expected"),
    c("bad_not_increasing.yml", "line 8 .*strictly increasing: 0.5 follows 0.5"),
    c("bad_negative_k.yml", "line 6 .*k = -0.01 is negative"),
    c("bad_k_alone.yml", "key DATA: a 'tabulated k' entry alone gives no n"),
    c("bad_two_formulas.yml", "key DATA: two entries must be .* found formula 5 and formula 5"),
    c("bad_disjoint.yml", "share no wavelength"),
    c("bad_unknown_type.yml", "DATA\\[1\\]\\.type: unknown type 'tabulated nkx'"),
    c("bad_no_header.csv", "line 1 \\(header\\): the first line must name the columns"),
    c("bad_header.csv", "line 1 \\(header\\): columns 'wavelength, x, y'"),
    c("bad_number.csv", "line 3: 'abc' is not a number"),
    c("bad_columns.csv", "line 4: 2 columns where the header names 3"),
    c("bad_not_increasing.csv", "line 4: wavelengths must be strictly increasing: 450 follows 500"),
    c("bad_negative_k.csv", "line 3: k = -0.01 is negative"),
    c("bad_header_only.csv", "no rows after the header")
  )
  for (case in cases) {
    path <- fixture(case[1])
    err <- tryCatch(read_material(path, unit = if (grepl("csv$", path)) "nm"),
                    error = function(e) conditionMessage(e))
    expect_match(err, sprintf("file '%s'", path), fixed = TRUE, info = case[1])
    expect_match(err, case[2], info = case[1])
  }
})
