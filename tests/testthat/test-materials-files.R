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

test_that("a page keeps its references, comments and conditions, and prints them", {
  path <- withr::local_tempfile(fileext = ".yml")
  writeLines(c(
    "REFERENCES: |",
    "    A. Author. <a href=\"x\"><i>J. Made Up</i> <b>1</b>, 2 (2020)</a>",
    "COMMENTS: |",
    "    25 \u00b0C. Ordinary ray (o).",
    "DATA:",
    "  - type: formula 5",
    "    wavelength_range: 0.45 0.65",
    "    coefficients: 1.5 0.0072 -2",
    "CONDITIONS:",
    "    temperature: 298",
    "    direction: o"), path, useBytes = TRUE)
  m <- read_material(path)
  expect_identical(m$source, "A. Author. J. Made Up 1, 2 (2020)")
  expect_match(m$references, "<a href=", fixed = TRUE)
  expect_identical(m$comments, "25 \u00b0C. Ordinary ray (o).")
  expect_identical(m$conditions, c(temperature = "298", direction = "o"))
  printed <- paste(capture.output(print(m)), collapse = "\n")
  expect_match(printed, "comments: 25 \u00b0C. Ordinary ray (o).", fixed = TRUE)
  expect_match(printed, "conditions: temperature = 298, direction = o", fixed = TRUE)
})

test_that("negative k follows one rule: rounding-level values are zero and said so", {
  dir <- withr::local_tempdir()
  page <- file.path(dir, "nk.yml")
  writeLines(c("REFERENCES: x", "DATA:", "  - type: tabulated nk", "    data: |",
               "        0.4 1.5 -3.2e-17", "        0.5 1.4 0.1"), page)
  expect_message(m <- read_material(page),
                 "nk.yml', line 5 \\(DATA\\[1\\], row 1\\): k = -3.2e-17 taken as 0")
  expect_identical(refractive_index(m, 0.4, "um"), 1.5 + 0i)
  expect_length(m$notes, 1)
  expect_output(print(m), "note: line 5")
  cases <- list(
    list(name = "k.yml", unit = NULL, lines = c(
      "REFERENCES: x", "DATA:", "  - type: formula 5", "    wavelength_range: 0.4 1",
      "    coefficients: 1.5", "  - type: tabulated k", "    data: |", "        0.4 0.1",
      "        0.6 -0.5"),
      error = "k.yml', line 9 \\(DATA\\[2\\], row 2\\): k = -0.5 is negative"),
    list(name = "eps.csv", unit = "nm",
         lines = c("wavelength,eps1,eps2", "400,2.25,0.1", "500,2.2,-0.5"),
         error = "eps.csv', line 3: eps2 = -0.5 is negative \\(absorbing media have eps2 > 0\\)")
  )
  for (case in cases) {
    path <- file.path(dir, case$name)
    writeLines(case$lines, path)
    expect_error(read_material(path, unit = case$unit), case$error, info = case$name)
  }
})

test_that("CSV tables as R, spreadsheets and tab-separated exports write them", {
  dir <- withr::local_tempdir()
  table <- data.frame(wavelength_nm = c(400, 500, 600), n = c(1.6, 1.55, 1.52),
                      k = c(0.02, 0.01, 0))
  expected <- complex(real = table$n, imaginary = table$k)
  files <- list(
    r = function(p) utils::write.csv(table, p, row.names = FALSE),
    r2 = function(p) utils::write.csv2(table, p, row.names = FALSE),
    tab = function(p) utils::write.table(table, p, sep = "\t", row.names = FALSE, quote = FALSE),
    crlf = function(p) {
      writeBin(c(as.raw(c(0xef, 0xbb, 0xbf)), charToRaw(paste0(
        "wavelength (nm);n;k\r\n400;1,6;0,02\r\n500;1,55;0,01\r\n600;1,52;0\r\n"))), p)
    }
  )
  for (kind in names(files)) {
    path <- file.path(dir, paste0(kind, ".csv"))
    files[[kind]](path)
    m <- read_material(path, unit = "nm")
    expect_identical(refractive_index(m, table$wavelength_nm, "nm"), expected, info = kind)
  }
  tab <- file.path(dir, "tab.csv")
  expect_identical(refractive_index(read_material(tab, unit = "nm", sep = "\t"), 500, "nm"),
                   1.55 + 0.01i)
  expect_error(read_material(tab, unit = "nm", sep = ";"), "line 1 \\(header\\): columns")
  expect_error(read_material(tab, unit = "nm", sep = "|"), "'sep' must be")
})

test_that("hostile files are refused at once, saying what is wrong", {
  dir <- withr::local_tempdir()
  # 517 MB, sparse: refused by its size before it is read.
  huge <- file.path(dir, "huge.csv")
  skip_if_not(system2("truncate", c("-s", "517M", shQuote(huge))) == 0, "no truncate")
  err <- tryCatch(read_material(huge, unit = "nm"), error = conditionMessage)
  expect_match(err, paste0("huge.csv': is 542113792 bytes (517 MiB), more than the limit of ",
                           "16777216 bytes (16 MiB) for a material file"), fixed = TRUE)
  deep <- file.path(dir, "deep.yml")
  writeLines(paste0("DATA: ", strrep("[", 1e5), strrep("]", 1e5)), deep)
  err <- tryCatch(read_material(deep), error = conditionMessage)
  expect_match(err, "deep.yml', line 1: YAML nested deeper than 32 levels", fixed = TRUE)
  cases <- list(
    list(name = "nul.csv", bytes = c(charToRaw("wavelength,n\n400,1.5"), as.raw(0),
                                     charToRaw(",9\n")),
         error = "nul.csv', line 2: holds a NUL byte (column 8)"),
    list(name = "latin1.csv", bytes = c(charToRaw("wavelength ("), as.raw(0xb5),
                                        charToRaw("m),n\n0.4,1.5\n")),
         error = paste0("latin1.csv', line 1: byte 0xB5 (column 13) is not UTF-8 text: ",
                        "save the file as UTF-8")),
    list(name = "garbage.bin", bytes = as.raw(c(0x7f, 0x45, 0x4c, 0x46, 0x02, 0x01, 0x01, 0x00)),
         error = paste0("garbage.bin', line 1: holds the control byte 0x02 (column 5): ",
                        "this is not a text file"))
  )
  for (case in cases) {
    path <- file.path(dir, case$name)
    writeBin(case$bytes, path)
    expect_error(read_material(path, unit = "um"), case$error, fixed = TRUE, info = case$name)
  }
  expect_error(read_material(dir), sprintf("file '%s': is a directory, not a file", dir),
               fixed = TRUE)
})

test_that("a page never runs code, whatever the session's options", {
  dir <- withr::local_tempdir()
  marker <- file.path(dir, "pwned.txt")
  page <- file.path(dir, "expr.yml")
  writeLines(c(sprintf("REFERENCES: !expr writeLines('PWNED', '%s')", marker), "DATA:",
               "  - type: formula 5", "    wavelength_range: 0.4 1", "    coefficients: 1.5"),
             page)
  withr::local_options(yaml.eval.expr = TRUE)
  expect_error(read_material(page),
               paste0("expr.yml', line 1: the YAML tag '!expr' is refused: ",
                      "a material page holds data only"),
               fixed = TRUE)
  expect_false(file.exists(marker))
})
