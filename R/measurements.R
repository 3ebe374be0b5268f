# Measured data: read_measurements() and the tables given to fit_stack().
# The library reads the files and judges every table (its columns, kind,
# units and values: calvera_measurements_read and _judge); this file passes
# the arguments and shapes the results. A table holds one kind of
# measurement (ellipsometric angles, power fractions or normalised
# Mueller-matrix elements) at points (wavelength, angle of incidence), with
# optional uncertainties; it records its units.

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
#' field or `NA` included), a row with the wrong number of fields, an unknown or repeated column, a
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
  read <- .Call(C_calvera_r_read_measurements, path.expand(path), separator_code(sep, call),
                wavelength_unit, angle_unit)
  measurements_object(read, sprintf("file '%s'", path), call)
}

# The library's judgement of a table (read from a file or given to a fit)
# as a calvera_measurements object, or its refusal as an error.
measurements_object <- function(judged, source, call) {
  if (nzchar(judged$message)) argument_error(judged$message, call)
  table <- judged$columns
  names(table) <- judged$names
  structure(as.data.frame(table, optional = TRUE),
            class = c("calvera_measurements", "data.frame"),
            wavelength_unit = judged$wavelength_unit, angle_unit = judged$angle_unit,
            quantity = judged$quantity, source = source)
}

angle_words_long <- function(angle_unit) if (angle_unit == "deg") "degrees" else "radians"

# A data frame given to fit_stack(): a calvera_measurements object keeps its
# units; a plain data frame is judged by the library as a file's table is
# (its column names matched as in a file header), the fit's units filling
# in those the names leave open. The result is in `wavelength_unit` and
# `angle_unit`.
as_measurements <- function(data, wavelength_unit, angle_unit, call) {
  if (!is.data.frame(data)) {
    argument_error(paste0("'data' must be a data frame of measurements (from ",
                          "read_measurements(), or with the columns wavelength, angle, Psi, ",
                          "Delta, ...)"), call)
  }
  if (nrow(data) == 0) argument_error("'data' has no rows", call)
  given_length <- wavelength_unit
  given_angle <- angle_unit
  source <- attr(data, "source") %||% "a data frame"
  if (inherits(data, "calvera_measurements")) {
    # A table read or judged before keeps its units.
    given_length <- attr(data, "wavelength_unit")
    given_angle <- attr(data, "angle_unit")
    data <- as.data.frame(unclass(data), optional = TRUE)
  }
  numeric_columns <- vapply(data, is.numeric, logical(1))
  if (!all(numeric_columns)) {
    argument_error(sprintf("'data': column '%s' is not numeric",
                           names(data)[!numeric_columns][1]), call)
  }
  judged <- .Call(C_calvera_r_judge_measurements, names(data),
                  lapply(unname(as.list(data)), as.double), given_length, given_angle)
  table <- measurements_object(judged, source, call)
  convert_measurements(table, wavelength_unit %||% attr(table, "wavelength_unit"),
                       angle_unit %||% attr(table, "angle_unit"), call)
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
#' @param main Title of the plot; by default the measured quantity.
#' @export
plot.calvera_measurements <- function(x, main = NULL, ...) {
  draw_measurements(x, NULL, main = main, ...)
  invisible(x)
}
