# Reading measured data: good files give their rows back under the
# canonical column names with their units; broken files give errors that
# name the file, the line and the fault; data frames given to fit_stack()
# pass the same checks.

measurement_file <- function(name) test_path("fixtures", "measurements", name)

test_that("a file of ellipsometric angles gives its rows, units and uncertainties back", {
  m <- read_measurements(measurement_file("good_ellipsometry.csv"))
  expect_s3_class(m, "calvera_measurements")
  # Comment lines, a blank line and a comment between rows are skipped.
  expect_identical(as.data.frame(unclass(m), optional = TRUE), data.frame(
    wavelength = c(450, 450, 600), angle = c(65, 70, 70), Psi = c(30.25, 25.10, 18.5),
    Delta = c(101.5, 115.25, -170), sigma_Psi = c(0.02, 0.02, 0.03),
    sigma_Delta = c(0.05, 0.05, 0.08)))
  expect_identical(attr(m, "wavelength_unit"), "nm")
  expect_identical(attr(m, "angle_unit"), "deg")
  expect_identical(attr(m, "quantity"), "ellipsometry")
  # Units given as arguments agree with those of the header.
  expect_identical(read_measurements(measurement_file("good_ellipsometry.csv"),
                                     wavelength_unit = "nm", angle_unit = "deg"), m)
  expect_output(print(m), "3 points of ellipsometric angles .* nm, angles in degrees")
})

test_that("column names are matched without case, with aliases, and units come from arguments", {
  m <- read_measurements(measurement_file("good_power.csv"), angle_unit = "deg")
  expect_named(m, c("wavelength", "angle", "Rpp", "Rss", "sigma_Rpp", "sigma_Rss"))
  expect_identical(m$wavelength, c(0.5, 0.5, 0.6))
  expect_identical(m$Rss, c(0.04, 0.092, 0.094))
  expect_identical(attr(m, "wavelength_unit"), "um")
  expect_identical(attr(m, "quantity"), "power")
  plain <- read_measurements(measurement_file("no_units.csv"), wavelength_unit = "\u00b5m",
                             angle_unit = "deg")
  expect_identical(plain$wavelength, c(500, 600))
  expect_identical(attr(plain, "wavelength_unit"), "um")
  expect_identical(attr(plain, "angle_unit"), "deg")
})

test_that("broken files name the file, the line and the fault", {
  cases <- list(
    c("bad_number.csv", "bad_number.csv', line 3: 'abc' is not a number \\(column Psi\\)"),
    c("bad_na.csv", "line 2: 'NA' is not a number \\(column Psi\\)"),
    c("bad_empty_field.csv", "line 2: an empty field where a number belongs \\(column Psi\\)"),
    c("bad_field_count.csv", "line 4: 3 fields where the header names 4 columns"),
    c("bad_unknown_column.csv", "line 1 \\(header\\): column 'Chi' is not one of"),
    c("bad_repeated_column.csv", "line 1 \\(header\\): column 'Psi' appears twice"),
    c("bad_no_delta.csv", "line 1 \\(header\\): .*both a 'Psi' and a 'Delta' column"),
    c("bad_mixed.csv", "line 1 \\(header\\): the columns mix ellipsometric .* and power"),
    c("bad_orphan_sigma.csv", "line 1 \\(header\\): column 'sigma_Rss' has no column 'Rss'"),
    c("bad_unit_on_fraction.csv", "column 'Rpp_deg' is a dimensionless fraction"),
    c("bad_units_disagree.csv", "columns 'angle_deg' and 'Psi_rad' state different units"),
    c("bad_no_header.csv", "line 1 \\(header\\): the first line must name the columns"),
    c("bad_wavelength.csv", "line 2: wavelength = -500 is not positive"),
    c("bad_angle_range.csv", "line 2: angle = 90 is outside \\[0, 90\\) degrees"),
    c("bad_psi_range.csv", "line 3: Psi = 95 is outside \\[0, 90\\] degrees"),
    # Only the angle of incidence says radians, so Psi is read in radians too.
    c("bad_psi_in_radians.csv", "line 2: Psi = 30 is outside \\[0, 1.570796\\] radians"),
    c("bad_sigma.csv", "line 3: sigma_Psi = 0 is not a positive uncertainty"),
    c("bad_header_only.csv", "bad_header_only.csv': no rows after the header"),
    c("bad_empty.csv", "bad_empty.csv': empty"),
    c("no_units.csv", "line 1 \\(header\\): the wavelength unit is stated nowhere")
  )
  for (case in cases) {
    expect_error(read_measurements(measurement_file(case[1])), case[2], info = case[1])
  }
  expect_error(read_measurements(measurement_file("good_ellipsometry.csv"),
                                 wavelength_unit = "um"),
               "line 3 \\(header\\): column 'wavelength \\(nm\\)' says nm but wavelength_unit")
  expect_error(read_measurements(measurement_file("good_ellipsometry.csv"), angle_unit = "rad"),
               "column 'angle \\(deg\\)' says deg but angle_unit = \"rad\"")
  expect_error(read_measurements(measurement_file("no_units.csv"), wavelength_unit = "nm"),
               "the angle unit is stated nowhere")
  expect_error(read_measurements(measurement_file("no_such_file.csv")),
               "no_such_file.csv' does not exist")
  expect_error(read_measurements(measurement_file("good_power.csv"), wavelength_unit = "mm"),
               "'wavelength_unit' must be \"nm\" or \"um\"")
})

test_that("a data frame given to fit_stack() passes the same checks, naming the row", {
  model <- function(p, wavelength) uniaxial_stack(eps_o = c(1, p$n^2))
  good <- data.frame(wavelength = c(500, 600, 700), angle = 60, Psi = 10, Delta = 180)
  cases <- list(
    list(data = transform(good, Psi = c(10, NA, 10)), error = "'data', row 2: column Psi holds NA"),
    list(data = transform(good, angle = c(60, 95, 60)),
         error = "'data', row 2: angle = 95 is outside \\[0, 90\\) degrees"),
    list(data = transform(good, Delta = c("a", "b", "c")),
         error = "'data': column 'Delta' is not numeric"),
    list(data = good[c("wavelength", "angle", "Psi")],
         error = "both a 'Psi' and a 'Delta' column"),
    list(data = good[0, ], error = "'data' has no rows"),
    list(data = as.list(good), error = "'data' must be a data frame of measurements")
  )
  for (case in cases) {
    expect_error(fit_stack(model, case$data, start = c(n = 1.5), unit = "nm", angle_unit = "deg"),
                 case$error)
  }
  expect_error(fit_stack(model, good, start = c(n = 1.5), angle_unit = "deg"),
               "the wavelength unit is stated nowhere: give unit =")
})

test_that("files as write.csv(), spreadsheets and tab-separated exports write them read alike", {
  dir <- withr::local_tempdir()
  table <- data.frame(wavelength_nm = c(500, 600), angle_deg = 70, Psi = c(30, 25.5),
                      Delta = c(100, 120))
  writers <- list(
    csv = function(p) utils::write.csv(table, p, row.names = FALSE),
    csv2 = function(p) utils::write.csv2(table, p, row.names = FALSE),
    tab = function(p) utils::write.table(table, p, sep = "\t", row.names = FALSE)
  )
  for (kind in names(writers)) {
    path <- file.path(dir, paste0(kind, ".csv"))
    writers[[kind]](path)
    m <- read_measurements(path)
    expect_identical(as.data.frame(unclass(m), optional = TRUE),
                     data.frame(wavelength = c(500, 600), angle = 70, Psi = c(30, 25.5),
                                Delta = c(100, 120)), info = kind)
    expect_identical(attr(m, "wavelength_unit"), "nm", info = kind)
  }
  expect_identical(read_measurements(file.path(dir, "tab.csv"), sep = "\t"),
                   read_measurements(file.path(dir, "tab.csv")))
  # A header is judged before the rows: an unknown column is named even
  # when a row is broken too.
  both <- file.path(dir, "both.csv")
  writeLines(c("wavelength_nm,angle_deg,Psi,Chi", "500,65,abc,1"), both)
  expect_error(read_measurements(both), "line 1 \\(header\\): column 'Chi' is not one of")
})

test_that("hostile measurement files are refused naming the line or the limit", {
  dir <- withr::local_tempdir()
  nul <- file.path(dir, "nul.csv")
  writeBin(c(charToRaw("wavelength_nm,angle_deg,Psi,Delta\n500,65,30"), as.raw(0),
             charToRaw(",9\n")), nul)
  expect_error(read_measurements(nul), "nul.csv', line 2: holds a NUL byte (column 10)",
               fixed = TRUE)
  latin1 <- file.path(dir, "latin1.csv")
  writeBin(c(charToRaw("wavelength ("), as.raw(0xb5), charToRaw("m),angle_deg,Psi,Delta\n")),
           latin1)
  expect_error(read_measurements(latin1), "line 1: byte 0xB5 (column 13) is not UTF-8 text",
               fixed = TRUE)
  expect_error(read_measurements(dir), "is a directory, not a file", fixed = TRUE)
  huge <- file.path(dir, "map.csv")
  skip_if_not(system2("truncate", c("-s", "517M", shQuote(huge))) == 0, "no truncate")
  err <- tryCatch(read_measurements(huge), error = conditionMessage)
  expect_match(err, paste0("map.csv': is 542113792 bytes (517 MiB), more than the limit of ",
                           "536870912 bytes (512 MiB) for a measurement file"), fixed = TRUE)
})
