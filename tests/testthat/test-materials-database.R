# The measured pages of the built-in library, and database pages read as
# users find them: every shipped page gives its own rows (read here from the
# file text, not through the reader), the o/e pages pair into uniaxial
# materials, the range ends reported in either unit are accepted in that
# unit, and bad pairings are refused naming the argument.

shipped <- function(...) system.file("extdata", "materials", ..., package = "calvera")

# The page's own numbers, from its text: the rows of a tabulated nk block,
# or the type, coefficients and range of a formula.
page_text <- function(path) {
  lines <- readLines(path, encoding = "UTF-8", warn = FALSE)
  type <- sub("^\\s*- type:\\s*", "", grep("^\\s*- type:", lines, value = TRUE))
  stopifnot(length(type) == 1)
  if (type == "tabulated nk") {
    start <- grep("^\\s*data:\\s*\\|", lines)
    body <- lines[-seq_len(start)]
    body <- body[seq_len(min(c(which(!grepl("^\\s+[0-9.eE+-]", body)) - 1, length(body))))]
    rows <- do.call(rbind, lapply(strsplit(trimws(body), "\\s+"), as.numeric))
    return(list(type = type, rows = rows))
  }
  field <- function(key) {
    as.numeric(strsplit(trimws(sub(sprintf("^\\s*%s:", key), "",
                                   grep(sprintf("^\\s*%s:", key), lines, value = TRUE))),
                        "\\s+")[[1]])
  }
  list(type = type, coefficients = field("coefficients"), range = field("wavelength_range"))
}

# The database's dispersion formulas (lambda in um), written out here from
# their definitions so that the reader is checked against an independent
# evaluation.
formula_index <- function(type, c, l) {
  # The sum over the pairs (c[i], c[i + 1]) from c[from] on.
  sum_pairs <- function(from, term) {
    total <- 0
    for (i in seq(from, length(c) - 1, by = 2)) total <- total + term(c[i], c[i + 1])
    total
  }
  switch(type,
         "formula 1" = sqrt(1 + c[1] + sum_pairs(2, function(b, r) b * l^2 / (l^2 - r^2))),
         "formula 2" = sqrt(1 + c[1] + sum_pairs(2, function(b, r) b * l^2 / (l^2 - r))),
         "formula 4" = {
           c <- c(c, rep(0, 17 - length(c)))
           sqrt(c[1] + c[2] * l^c[3] / (l^2 - c[4]^c[5]) + c[6] * l^c[7] / (l^2 - c[8]^c[9]) +
                  sum_pairs(10, function(a, p) a * l^p))
         },
         "formula 5" = c[1] + sum_pairs(2, function(a, p) a * l^p),
         stop("no check written for ", type))
}

# Wavelengths (um) and the index the page itself gives there.
page_values <- function(path) {
  page <- page_text(path)
  if (page$type == "tabulated nk") {
    rows <- page$rows
    pick <- unique(round(seq(1, nrow(rows), length.out = 7)))
    return(list(lambda = rows[pick, 1], index = complex(real = rows[pick, 2],
                                                        imaginary = rows[pick, 3])))
  }
  r <- page$range
  l <- c(r[1], exp(seq(log(r[1]), log(r[2]), length.out = 6))[2:5], r[2])
  list(lambda = l, index = complex(real = formula_index(page$type, page$coefficients, l)))
}

index <- utils::read.csv(shipped("index.csv"), colClasses = "character",
                         na.strings = character(0), encoding = "UTF-8")
database <- index[startsWith(index$file, "database/"), ]

test_that("every shipped page gives its own rows and formulas", {
  pages <- c(database$file, database$extraordinary_file[nzchar(database$extraordinary_file)])
  expect_length(unique(pages), length(pages))
  expect_setequal(pages, file.path("database", list.files(shipped("database"),
                                                          recursive = TRUE)))
  for (i in seq_len(nrow(database))) {
    entry <- database[i, ]
    m <- builtin_material(entry$name)
    uniaxial <- nzchar(entry$extraordinary_file)
    expect_identical(entry$kind, if (uniaxial) "uniaxial" else "isotropic")
    rays <- if (uniaxial) c(n_o = entry$file, n_e = entry$extraordinary_file) else c(n = entry$file)
    for (ray in names(rays)) {
      path <- shipped(rays[[ray]])
      text <- readLines(path, n = 3, encoding = "UTF-8")
      expect_match(text[3], "CC0 1.0", info = rays[[ray]])
      expected <- page_values(path)
      got <- refractive_index(m, expected$lambda, "um")
      if (uniaxial) got <- unname(got[, ray])
      expect_equal(got, expected$index, tolerance = 1e-12, info = rays[[ray]])
    }
  }
})

test_that("the listing gives kind, source and range in nm; today's names are unchanged", {
  listing <- builtin_materials()
  expect_identical(listing$name, index$name)
  expect_identical(listing$kind, index$kind)
  expect_true(all(nzchar(listing$source)))
  expect_identical(anyDuplicated(tolower(listing$name)), 0L)
  # A measured table's range is its first and last row, in nm.
  green <- page_text(shipped("database", "Si", "Green-2008.yml"))$rows
  row <- listing[listing$name == "Si_Green2008", ]
  expect_identical(c(row$shortest_nm, row$longest_nm), green[c(1, nrow(green)), 1] * 1000)
  expect_match(row$source, "Green 2008")
  # Uniaxial entries are valid where both rays are.
  expect_s3_class(builtin_material("ZnO_Bond1965"), "calvera_uniaxial_material")
  expect_s3_class(builtin_material("si_green2008"), "calvera_material")
  expect_error(builtin_material("Si_Green2009"), "no built-in material 'Si_Green2009'")
})

test_that("a range end reported in nm or um is accepted in that unit, and nothing past it", {
  table_page <- function(last_um) {
    path <- tempfile(fileext = ".yml")
    writeLines(c("REFERENCES: test table", "DATA:", "  - type: tabulated nk", "    data: |",
                 "        0.3 1.5 0.1", sprintf("        %.5f 1.6 0.2", last_um)), path)
    read_material(path)
  }
  # 1688.47 / 1000 != 1.68847 in floating point; so for 4.30467.
  for (last in c(1.68847, 4.30467, 0.7)) {
    m <- table_page(last)
    for (unit in c("nm", "um", "\u00b5m")) {
      ends <- material_range(m, unit)
      expect_equal(refractive_index(m, ends, unit), c(1.5 + 0.1i, 1.6 + 0.2i),
                   tolerance = 1e-15, info = paste(last, unit))
      past <- ends[2] * (1 + .Machine$double.eps)
      expect_error(refractive_index(m, past, unit), "outside the range", info = paste(last, unit))
      before <- ends[1] * (1 - .Machine$double.eps)
      expect_error(refractive_index(m, before, unit), "outside the range",
                   info = paste(last, unit))
    }
  }
  # Every built-in entry at both of its ends, in both units.
  for (name in index$name[-1]) {
    m <- builtin_material(name)
    for (unit in c("nm", "um")) {
      values <- refractive_index(m, material_range(m, unit), unit)
      expect_true(all(is.finite(Re(values))), info = paste(name, unit))
    }
  }
})

test_that("read_material pairs an ordinary and an extraordinary page into a uniaxial material", {
  e7 <- function(file) file.path(shipped("database", "E7"), file)
  pair <- read_material(e7("Li-o.yml"), extraordinary = e7("Li-e.yml"), name = "E7")
  expect_s3_class(pair, "calvera_uniaxial_material")
  l <- c(0.45, 0.55, 0.656)
  expect_identical(refractive_index(pair, l, "um"),
                   refractive_index(builtin_material("E7_Li2005"), l, "um"))
  expect_match(pair$extraordinary$comments, "Extraordinary")
  expect_null(pair$notes)

  # Pages with different ranges: the pair keeps the common range, and says so.
  expect_message(mixed <- read_material(e7("Li-o.yml"), extraordinary = e7("Tkachenko-e.yml")),
                 paste("ordinary page is valid from 0.45 to 0.656 .*",
                       "extraordinary page from 0.532 to 1.7"))
  expect_identical(material_range(mixed, "um"), c(0.532, 0.656))
  expect_match(mixed$notes, "valid where both are, from 0.532 to 0.656", all = FALSE)
  # Li et al. state 298 K, Tkachenko et al. no temperature: said too.
  expect_match(mixed$notes, "different conditions: temperature 298 \\(ordinary\\), not stated",
               all = FALSE)
  expect_error(refractive_index(mixed, 0.5, "um"), "outside the range")

  # Pages with no wavelength in common.
  far <- tempfile(fileext = ".yml")
  writeLines(c("REFERENCES: far infrared", "DATA:", "  - type: tabulated n", "    data: |",
               "        5 1.5", "        6 1.6"), far)

  bad <- list(
    list(args = list(e7("Li-o.yml"), extraordinary = e7("missing.yml")),
         error = "'extraordinary': the extraordinary page: file .*missing.yml' does not exist"),
    list(args = list(e7("missing.yml"), extraordinary = e7("Li-e.yml")),
         error = "'path': the ordinary page: file .*missing.yml' does not exist"),
    list(args = list(e7("Li-o.yml"), extraordinary = NA_character_), error = "'extraordinary'"),
    list(args = list(e7("Li-o.yml"), extraordinary = c(e7("Li-e.yml"), e7("Li-e.yml"))),
         error = "'extraordinary'"),
    list(args = list(e7("Li-o.yml"), extraordinary = far), error = "no wavelength in common"))
  for (case in bad) {
    expect_error(do.call(function(...) read_material(...), case$args), case$error,
                 info = case$error)
  }
})

test_that("k beyond its table and formulas beyond their range only when asked", {
  page <- tempfile(fileext = ".yml")
  writeLines(c("REFERENCES: made up", "DATA:", "  - type: formula 5",
               "    wavelength_range: 0.4 1.0", "    coefficients: 1.5 0.01 -2",
               "  - type: tabulated k", "    data: |", "        0.5 0.05", "        0.7 0.02"),
             page)
  n <- function(l) 1.5 + 0.01 / l^2
  # Default: the overlap of n and k; k_outside = 0: the n range, k = 0 outside
  # its rows, stated in the material.
  expect_identical(material_range(read_material(page), "um"), c(0.5, 0.7))
  expect_message(zero <- read_material(page, k_outside = 0), "k is tabulated from 0.5 to 0.7 um")
  expect_identical(material_range(zero, "nm"), c(400, 1000))
  expect_match(zero$notes, "taken as 0 over the rest of the n range")
  l <- c(0.4, 0.45, 0.5, 0.6, 0.7, 0.9, 1.0)
  expect_equal(refractive_index(zero, l, "um"),
               complex(real = n(l), imaginary = c(0, 0, 0.05, 0.035, 0.02, 0, 0)),
               tolerance = 1e-15)
  # Tables are never extrapolated: the k table still bounds the formula.
  expect_warning(wide <- read_material(page, extrapolate = TRUE), "evaluated beyond")
  expect_identical(material_range(wide, "um"), c(0.5, 0.7))

  # E7 of Li et al. (2005), stated for 450-656 nm: 400-800 nm on request,
  # with one warning, the Cauchy formulas of the pages evaluated there.
  e7 <- function(file) file.path(shipped("database", "E7"), file)
  expect_error(refractive_index(builtin_material("E7_Li2005"), 400, "nm"), "outside the range")
  warnings <- character(0)
  spectrum <- withCallingHandlers(
    read_material(e7("Li-o.yml"), extraordinary = e7("Li-e.yml"), extrapolate = TRUE),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  expect_length(warnings, 1)
  expect_match(warnings, "Li-o.yml.*stated for 0.45 to 0.656 um.*Li-e.yml")
  l <- seq(0.4, 0.8, by = 0.1)
  rays <- c(n_o = "Li-o.yml", n_e = "Li-e.yml")
  values <- refractive_index(spectrum, l, "um")
  for (ray in names(rays)) {
    coefficients <- page_text(e7(rays[[ray]]))$coefficients
    expect_equal(unname(values[, ray]), complex(real = formula_index("formula 5", coefficients, l)),
                 tolerance = 1e-14, info = ray)
  }

  bad <- list(list(args = list(page, k_outside = 0.1), error = "'k_outside' must be NULL"),
              list(args = list(page, k_outside = NA), error = "'k_outside' must be NULL"),
              list(args = list(page, extrapolate = NA), error = "'extrapolate' must be TRUE"),
              list(args = list(page, extrapolate = "yes"), error = "'extrapolate' must be TRUE"))
  for (case in bad) {
    expect_error(do.call(function(...) read_material(...), case$args), case$error,
                 info = case$error)
  }
})
