# Measured data: the reader of plain CSV files and the checks that every
# table of measurements passes, whether it was read from a file or built in
# R. A table holds one kind of measurement (ellipsometric angles, power
# fractions or normalised Mueller-matrix elements) at points (wavelength,
# angle of incidence), with optional uncertainties; it records its units.

# (The same names as the power columns of solve_4x4(), written out because
# this file is loaded first.)
power_columns <- paste0(rep(c("R", "T"), each = 4), c("pp", "sp", "ps", "ss"))
mueller_columns <- as.vector(t(outer(1:4, 1:4, function(i, j) paste0("m", i, j))))

# The measured columns of each kind, in the order a table keeps them.
measured_columns <- list(ellipsometry = c("Psi", "Delta"), power = power_columns,
                         mueller = mueller_columns)

quantity_labels <- c(ellipsometry = "ellipsometric angles Psi and Delta",
                     power = "power fractions", mueller = "normalised Mueller-matrix elements")

#' Read measured data from a CSV file
#'
#' Reads a plain table of measurements for [fit_stack()]: one header line
#' naming the columns, then one row per measured point. The file is read by
#' the library (the same reader for every language). Fields may be quoted
#' (as [utils::write.csv()] writes them) and are separated by commas,
#' semicolons or tabs: `sep` gives the separator, or it is detected from
#' the header (the one it holds most often outside quotes); with semicolons
#' a field whose only punctuation is one comma reads it as the decimal mark
#' (`30,5` is 30.5), as spreadsheets of comma-decimal locales write them.
#' Blank lines and lines starting with `#` are skipped.
#'
#' The columns are `wavelength` and `angle` (the angle of incidence), then
#' one kind of measurement:
#' \describe{
#'   \item{ellipsometric angles}{`Psi` and `Delta`, optionally with their
#'     standard uncertainties `sigma_Psi` and `sigma_Delta`, all in the
#'     angle unit. `Psi` must lie between 0 and a right angle; `Delta`
#'     follows the convention of [ellipsometry()] and may be given on any
#'     branch (it is compared on the circle).}
#'   \item{power fractions}{any of `Rpp`, `Rsp`, `Rps`, `Rss`, `Tpp`, `Tsp`,
#'     `Tps`, `Tss` (as fractions, not percent; first letter of the pair the
#'     outgoing, second the incoming polarisation, as in [solve_4x4()]),
#'     each optionally with `sigma_` before its name.}
#'   \item{Mueller-matrix elements}{any of `m11` to `m44`, normalised so
#'     that \eqn{m_{11} = 1}{m11 = 1}, each optionally with `sigma_` before
#'     its name.}
#' }
#' Column names are matched without regard to case. A name may carry its
#' unit, as in `wavelength_nm`, `wavelength (nm)`, `angle [deg]` or
#' `Psi_deg`; `lambda` and `aoi` are accepted for `wavelength` and `angle`.
#'
#' The units must be stated, by the arguments, by the header or by both; a
#' unit in the header that disagrees with the argument, or a file with no
#' stated unit, is refused. A file that cannot be used gives an error that
#' names the file and the line: a field that is not a number (an empty
#' field or `NA` included; the column named as the header writes it), a row
#' with the wrong number of fields, an unknown or repeated column, a
#' missing column, a wavelength that is not positive, an angle of incidence
#' outside \[0, 90) degrees, a `Psi` outside \[0, 90\] degrees, an
#' uncertainty that is not positive.
#'
#' @section Limits:
#' Each is refused at once with a message naming it: a file of more than
#' 512 MiB (judged by its size before it is read; a spectroscopic map of a
#' whole wafer, 1000 sites by 1000 wavelengths by 4 angles with
#' uncertainties, is about 240 MB), more than 20,000,000 rows or more than
#' 64 columns. A file must be UTF-8 text (a byte-order mark is skipped): a
#' NUL byte, other control bytes (a binary file) and bytes that are not
#' UTF-8 (a header a spreadsheet saved as Latin-1, such as a one-byte
#' micro sign in `wavelength (um)`) are refused naming the line; a
#' directory or a device is refused as not a regular file.
#'
#' @param path Path of the file.
#' @param wavelength_unit Unit of the wavelengths, `"nm"` or `"um"` (also
#'   `"\u00b5m"`); may be left out when the header states it.
#' @param angle_unit Unit of the angles (angle of incidence, `Psi`, `Delta`
#'   and their uncertainties), `"deg"` or `"rad"`; may be left out when the
#'   header states it or when the file holds no angles but the angle of
#'   incidence and that column states its unit.
#' @param sep Separator of the fields, `","`, `";"` or `"\t"`; `NULL`
#'   (the default) detects it from the header line.
#' @return A data frame of class `calvera_measurements` with the columns
#'   `wavelength`, `angle`, the measured columns and their `sigma_` columns
#'   under the names above, and the attributes `wavelength_unit`,
#'   `angle_unit`, `quantity` (`"ellipsometry"`, `"power"` or `"mueller"`)
#'   and `source` (the file). `plot()` draws it.
#' @seealso [fit_stack()]
#' @examples
#' path <- tempfile(fileext = ".csv")
#' writeLines(c("# a film on a substrate, two wavelengths",
#'              "wavelength_nm, angle_deg, Psi, Delta, sigma_Psi, sigma_Delta",
#'              "500, 65, 31.2, 95.1, 0.02, 0.05",
#'              "600, 65, 25.4, 110.3, 0.02, 0.05"), path)
#' read_measurements(path, angle_unit = "deg")
#'
#' # As write.csv() writes it: quoted names.
#' write.csv(data.frame(wavelength_nm = 500, angle_deg = 70, Psi = 30, Delta = 100), path,
#'           row.names = FALSE)
#' read_measurements(path)
#' @export
read_measurements <- function(path, wavelength_unit = NULL, angle_unit = NULL, sep = NULL) {
  call <- sys.call()
  path <- one_string(path, "path", call, null_ok = FALSE)
  if (!is.null(wavelength_unit)) unit_to_um(wavelength_unit, call, "wavelength_unit")
  if (!is.null(angle_unit)) check_angle_unit(angle_unit, call)
  read <- .Call(C_calvera_r_read_measurements, path.expand(path), separator_code(sep, call))
  # The header is judged first; a fault in the rows comes after it.
  if (read$header_line == 0) argument_error(read$message, call)
  where_header <- sprintf("line %d (header)", read$header_line)
  fail_header <- function(what) file_error(path, where_header, what, call)
  header <- parse_measurement_header(read$names, fail_header)
  units <- header_units(header, wavelength_unit, angle_unit, fail_header)
  if (nzchar(read$message)) argument_error(read$message, call)
  values <- read$columns
  names(values) <- header$column
  table <- as.data.frame(values, optional = TRUE)
  checked_measurements(table, units$wavelength, units$angle, header$quantity[1],
                       where_row = function(i) sprintf("line %d", read$lines[i]),
                       fail = function(where, what) file_error(path, where, what, call),
                       source = sprintf("file '%s'", path))
}

# Unit words a column name may end with, and what they mean.
length_words <- c(nm = "nm", um = "um", "\u00b5m" = "um", "\u03bcm" = "um", micron = "um",
                  microns = "um")
angle_words <- c(deg = "deg", degree = "deg", degrees = "deg", rad = "rad", radian = "rad",
                 radians = "rad")

# One column name of a header or a data frame: the column it names, its
# kind of measurement (NA for wavelength and angle), whether it is an
# uncertainty, and the unit it states (NA when none).
parse_column_name <- function(name) {
  text <- tolower(trim(name))
  unit <- NA_character_
  words <- paste(c(names(length_words), names(angle_words)), collapse = "|")
  pattern <- sprintf("^(.*[^[:space:]_(\\[])[[:space:]_]*[(\\[]?[[:space:]]*(%s)[[:space:]]*[])]?$",
                     words)
  if (grepl(pattern, text)) {
    unit <- sub(pattern, "\\2", text)
    text <- sub(pattern, "\\1", text)
  }
  sigma <- grepl("^sigma_", text)
  base <- sub("^sigma_", "", text)
  base <- switch(base, lambda = "wavelength", aoi = "angle", base)
  known <- c("wavelength", "angle", unlist(measured_columns, use.names = FALSE))
  column <- known[match(base, tolower(known))]
  quantity <- NA_character_
  if (!is.na(column)) {
    for (kind in names(measured_columns)) {
      if (column %in% measured_columns[[kind]]) quantity <- kind
    }
  }
  if (!is.na(column) && sigma) {
    if (is.na(quantity)) column <- NA_character_ else column <- paste0("sigma_", column)
  }
  list(column = column, quantity = quantity, sigma = sigma, unit = unit)
}

# The header of a table: one row per column (column, quantity, sigma,
# unit). `fail` is called with the fault.
parse_measurement_header <- function(names, fail) {
  parsed <- lapply(names, parse_column_name)
  header <- data.frame(given = names,
                       column = vapply(parsed, `[[`, "", "column"),
                       quantity = vapply(parsed, `[[`, "", "quantity"),
                       sigma = vapply(parsed, `[[`, TRUE, "sigma"),
                       unit = vapply(parsed, `[[`, "", "unit"),
                       stringsAsFactors = FALSE)
  if (all(!is.na(suppressWarnings(as.numeric(names))))) {
    fail(paste0("the first line must name the columns (wavelength, angle, Psi, Delta, ...), ",
                "not hold numbers"))
  }
  unknown <- which(is.na(header$column))
  if (length(unknown) > 0) {
    fail(sprintf(paste0("column '%s' is not one of wavelength, angle, Psi, Delta, Rpp ... Tss, ",
                        "m11 ... m44, or one of those with 'sigma_' before it"),
                 names[unknown[1]]))
  }
  repeated <- which(duplicated(header$column))
  if (length(repeated) > 0) {
    fail(sprintf("column '%s' appears twice", header$column[repeated[1]]))
  }
  for (needed in c("wavelength", "angle")) {
    if (!(needed %in% header$column)) fail(sprintf("no '%s' column", needed))
  }
  kinds <- unique(stats::na.omit(header$quantity))
  if (length(kinds) == 0) {
    fail("no measured column: give Psi and Delta, power fractions Rpp ... Tss, or m11 ... m44")
  }
  if (length(kinds) > 1) {
    fail(sprintf("the columns mix %s; a table holds one kind of measurement",
                 paste(quantity_labels[kinds], collapse = " and ")))
  }
  measured <- header$column[!header$sigma & !is.na(header$quantity)]
  header$quantity <- kinds
  orphan <- setdiff(sub("^sigma_", "", header$column[header$sigma]), measured)
  if (length(orphan) > 0) {
    fail(sprintf("column 'sigma_%s' has no column '%s' to go with", orphan[1], orphan[1]))
  }
  if (kinds == "ellipsometry" && length(measured) != 2) {
    fail("ellipsometric data need both a 'Psi' and a 'Delta' column")
  }
  header
}

# The units of a table from its header and the arguments: each stated unit
# must agree with the argument and with the other columns of its kind. A
# unit neither stated nor given is NULL, or an error when `required`;
# `argument_names` name the arguments in messages.
header_units <- function(header, wavelength_unit, angle_unit, fail, required = TRUE,
                         argument_names = c("wavelength_unit", "angle_unit")) {
  angle_columns <- c("angle", "Psi", "Delta", "sigma_Psi", "sigma_Delta")
  resolve <- function(columns, words, argument, what, argument_name) {
    rows <- which(header$column %in% columns & !is.na(header$unit))
    stated <- unname(words[header$unit[rows]])
    misplaced <- which(is.na(stated))
    if (length(misplaced) > 0) {
      fail(sprintf("column '%s' states the unit '%s', which is not a unit of %s",
                   header$given[rows[misplaced[1]]], header$unit[rows[misplaced[1]]], what))
    }
    if (length(unique(stated)) > 1) {
      fail(sprintf("columns '%s' and '%s' state different units of %s",
                   header$given[rows[1]], header$given[rows[which(stated != stated[1])[1]]],
                   what))
    }
    if (!is.null(argument)) {
      given <- if (what == "length") length_words[[argument]] else argument
      if (length(stated) > 0 && stated[1] != given) {
        fail(sprintf("column '%s' says %s but %s = \"%s\"", header$given[rows[1]],
                     header$unit[rows[1]], argument_name, argument))
      }
      return(given)
    }
    if (length(stated) == 0) return(NULL)
    stated[[1]]
  }
  wavelength <- resolve("wavelength", length_words, wavelength_unit, "length",
                        argument_names[1])
  angle <- resolve(angle_columns, angle_words, angle_unit, "angle", argument_names[2])
  other <- which(!(header$column %in% c("wavelength", angle_columns)) & !is.na(header$unit))
  if (length(other) > 0) {
    fail(sprintf("column '%s' is a dimensionless fraction and takes no unit",
                 header$given[other[1]]))
  }
  if (required && is.null(wavelength)) {
    fail(sprintf(paste0("the wavelength unit is stated nowhere: give %s = \"nm\" or \"um\", ",
                        "or name it in the header (wavelength_nm)"), argument_names[1]))
  }
  if (required && is.null(angle)) {
    fail(sprintf(paste0("the angle unit is stated nowhere: give %s = \"deg\" or \"rad\", ",
                        "or name it in the header (angle_deg)"), argument_names[2]))
  }
  list(wavelength = wavelength, angle = angle)
}

# Checks the values of a table whose columns have their canonical names and
# returns it as a calvera_measurements object. `where_row(i)` names row i
# for messages (a file line or a row of a data frame); `fail(where, what)`
# raises the error.
checked_measurements <- function(table, wavelength_unit, angle_unit, quantity, where_row, fail,
                                 source) {
  measured <- intersect(measured_columns[[quantity]], names(table))
  sigmas <- intersect(paste0("sigma_", measured), names(table))
  right_angle <- convert_angles(90, "deg", angle_unit)
  rules <- list(
    list(column = "wavelength", bad = function(x) !(x > 0), what = "is not positive"),
    list(column = "angle", bad = function(x) !(x >= 0 & x < right_angle),
         what = sprintf("is outside [0, %s) %s", format(right_angle),
                        angle_words_long(angle_unit))),
    list(column = "Psi", bad = function(x) !(x >= 0 & x <= right_angle),
         what = sprintf("is outside [0, %s] %s", format(right_angle), angle_words_long(angle_unit)))
  )
  for (s in sigmas) {
    rules[[length(rules) + 1]] <- list(column = s, bad = function(x) !(x > 0),
                                       what = "is not a positive uncertainty")
  }
  for (column in names(table)) {
    bad <- which(!is.finite(table[[column]]))
    if (length(bad) > 0) {
      fail(where_row(bad[1]), sprintf("column %s holds %s, not a finite number", column,
                                      format(table[[column]][bad[1]])))
    }
  }
  for (rule in rules) {
    if (!(rule$column %in% names(table))) next
    bad <- which(rule$bad(table[[rule$column]]))
    if (length(bad) > 0) {
      fail(where_row(bad[1]), sprintf("%s = %s %s", rule$column,
                                      format(table[[rule$column]][bad[1]]), rule$what))
    }
  }
  columns <- c("wavelength", "angle", measured, paste0("sigma_", measured)[
    paste0("sigma_", measured) %in% sigmas])
  result <- table[columns]
  rownames(result) <- NULL
  structure(result, class = c("calvera_measurements", "data.frame"),
            wavelength_unit = wavelength_unit, angle_unit = angle_unit, quantity = quantity,
            source = source)
}

angle_words_long <- function(angle_unit) if (angle_unit == "deg") "degrees" else "radians"

# A data frame given to fit_stack(): a calvera_measurements object keeps its
# units; a plain data frame is read with the units given (its column names
# matched as in a file header). The result is in `wavelength_unit` and
# `angle_unit`.
as_measurements <- function(data, wavelength_unit, angle_unit, call) {
  if (!is.data.frame(data)) {
    argument_error(paste0("'data' must be a data frame of measurements (from ",
                          "read_measurements(), or with the columns wavelength, angle, Psi, ",
                          "Delta, ...)"), call)
  }
  if (nrow(data) == 0) argument_error("'data' has no rows", call)
  fail <- function(where, what) {
    argument_error(sprintf("'data'%s: %s", if (is.null(where)) "" else paste0(", ", where), what),
                   call)
  }
  if (inherits(data, "calvera_measurements")) {
    given_length <- attr(data, "wavelength_unit")
    given_angle <- attr(data, "angle_unit")
    quantity <- attr(data, "quantity")
    table <- as.data.frame(unclass(data), optional = TRUE)
  } else {
    header <- parse_measurement_header(names(data), function(what) fail(NULL, what))
    # Units stated in the column names are the data's own; the fit's units
    # stand in for those not stated.
    stated <- header_units(header, NULL, NULL, function(what) fail(NULL, what), required = FALSE)
    units <- header_units(header, stated$wavelength %||% wavelength_unit,
                          stated$angle %||% angle_unit, function(what) fail(NULL, what),
                          argument_names = c("unit", "angle_unit"))
    given_length <- units$wavelength
    given_angle <- units$angle
    quantity <- header$quantity[1]
    table <- data
    names(table) <- header$column
    numeric_columns <- vapply(table, is.numeric, logical(1))
    if (!all(numeric_columns)) {
      fail(NULL, sprintf("column '%s' is not numeric", names(table)[!numeric_columns][1]))
    }
  }
  table <- checked_measurements(table, given_length, given_angle, quantity,
                                where_row = function(i) sprintf("row %d", i), fail = fail,
                                source = attr(data, "source") %||% "a data frame")
  convert_measurements(table, wavelength_unit %||% given_length, angle_unit %||% given_angle, call)
}

# The same measurements in other units.
convert_measurements <- function(data, wavelength_unit, angle_unit, call) {
  from_length <- attr(data, "wavelength_unit")
  from_angle <- attr(data, "angle_unit")
  if (unit_to_um(wavelength_unit, call) != unit_to_um(from_length, call)) {
    data$wavelength <- from_um(to_um(data$wavelength, from_length, call), wavelength_unit, call)
  }
  angle_columns <- intersect(c("angle", "Psi", "Delta", "sigma_Psi", "sigma_Delta"), names(data))
  for (column in angle_columns) {
    data[[column]] <- convert_angles(data[[column]], from_angle, angle_unit)
  }
  attr(data, "wavelength_unit") <- if (unit_to_um(wavelength_unit, call) == 1) "um" else "nm"
  attr(data, "angle_unit") <- angle_unit
  data
}

#' @describeIn read_measurements Prints the units, the kind of measurement
#'   and the table.
#' @param x A `calvera_measurements` table.
#' @param ... Passed to [print.data.frame()] by `print()`, to
#'   [graphics::plot.default()] by `plot()`.
#' @export
print.calvera_measurements <- function(x, ...) {
  cat(sprintf("<calvera measurements: %d points of %s; wavelengths in %s, angles in %s; %s>\n",
              nrow(x), quantity_labels[[attr(x, "quantity")]],
              unit_label(attr(x, "wavelength_unit")), angle_words_long(attr(x, "angle_unit")),
              attr(x, "source")))
  print(as.data.frame(unclass(x), optional = TRUE), ...)
  invisible(x)
}

#' @describeIn read_measurements Draws each measured column against
#'   wavelength (one series per angle of incidence) or, for data at one
#'   wavelength, against the angle of incidence.
#' @export
plot.calvera_measurements <- function(x, ...) {
  draw_measurements(x, NULL, ...)
  invisible(x)
}
