# Readers of material files: refractiveindex.info database pages (YAML) and
# plain CSV tables. The library reads and checks the files and builds the
# terms of a material (calvera_material_file_read); this file passes the
# arguments and shapes the result. Every error names the file, the line or
# the YAML key, and what is wrong.

#' Read a material from a file
#'
#' Reads a page of the refractiveindex.info database (YAML) or a plain CSV
#' table, told apart by their content. The file is read by the library,
#' the same reader for every language.
#'
#' \describe{
#'   \item{refractiveindex.info YAML}{top-level keys `REFERENCES`,
#'     `COMMENTS`, optionally a block of measurement conditions, and `DATA`: a list of
#'     one or two entries, each with a `type`. `tabulated nk`, `tabulated n`
#'     and `tabulated k` entries carry a block of text `data`, one row per
#'     wavelength (wavelength, then n and k, n, or k); `formula 1` to
#'     `formula 9` entries carry `coefficients` and `wavelength_range` (or
#'     `range`). A formula for n and a `tabulated k` entry combine into
#'     \eqn{n + ik}{n + ik}, valid where both are. These files give
#'     wavelengths in micrometres: `unit` may be left out (or be `"um"`).
#'     The formulas are those of the database (formula 1 Sellmeier, 2
#'     Sellmeier with squared constants, 3 polynomial, 4 the database's own
#'     extended form, 5 Cauchy, 6 gases, 7 Herzberger, 8 retro, 9 exotic),
#'     evaluated by the library. The page's references, comments and
#'     conditions are kept in the material and printed.
#'     Nothing in a file is ever evaluated: a YAML tag other than the core
#'     schema's (`!!str`, `!!float`, ...), such as `!expr`, is refused
#'     whatever the session's options, and so are aliases (`*name`).}
#'   \item{CSV}{a header line naming the columns, then one row per
#'     wavelength: wavelength, `n` and optionally `k`, or wavelength,
#'     `eps1` and `eps2` (also `e1`/`e2`, `epsilon1`/`epsilon2`). Fields may
#'     be quoted (as [utils::write.csv()] writes them) and are separated by
#'     commas, semicolons or tabs: `sep` gives the separator, or it is
#'     detected from the header (the one it holds most often outside
#'     quotes). With semicolons a field whose only punctuation is one comma
#'     reads it as the decimal mark (`1,5` is 1.5), as spreadsheets of
#'     comma-decimal locales write them. Blank lines and lines starting
#'     with `#` are skipped. The file does not carry its wavelength unit:
#'     give `unit`. If the header of the first column names a unit (`nm`,
#'     `um`, `"\u00b5m"`, `micron`) it must agree with `unit`.}
#' }
#'
#' Tables are interpolated linearly in wavelength (each column separately)
#' and are never extrapolated: wavelengths outside the table, or outside a
#' formula's `wavelength_range` (unless `extrapolate = TRUE`), are refused by [permittivity()] and
#' [refractive_index()] with an error that gives the range. A range end as
#' [material_range()] reports it is accepted in the unit it was reported in
#' (1688.47 nm for a table ending at 1.68847 um, although 1688.47 / 1000 is
#' not 1.68847 in floating point); a wavelength past it, by however little,
#' is not.
#'
#' One rule for a negative k (or `eps2`) on every kind of table: a value
#' no more negative than \eqn{-10^{-12}}{-1e-12} is the rounding of a zero
#' (pages computed from models hold values such as -3.2e-17); it is taken
#' as zero and a message says so (the material keeps it in `notes`). A more
#' negative value would make a medium with gain and is refused, naming the
#' row.
#'
#' A file that cannot be read gives an error naming the file, the line (or
#' the YAML key, such as `DATA[1].coefficients`) and the fault: a value that
#' is not a number, a row with the wrong number of columns, wavelengths that
#' do not increase, a formula number outside 1-9, a coefficient list that
#' does not fit its formula, a missing range.
#'
#' @section Limits:
#' Each is refused at once with a message naming it: a file of more than
#' 16 MiB (judged by its size before it is read: the largest page of the
#' database is well under 1 MiB), a table of more than 1,000,000 rows, YAML
#' nested deeper than 32 levels (a page nests four) or holding more than
#' 100,000 nodes. A file must be UTF-8 text (a byte-order mark is skipped):
#' a NUL byte, other control bytes (a binary file) and bytes that are not
#' UTF-8 (text a spreadsheet saved as Latin-1, such as a one-byte
#' micro sign in `wavelength (um)`) are refused naming the line; a
#' directory or a device is refused as not a regular file.
#'
#' @param path Path of the file.
#' @param unit Wavelength unit of a CSV file, `"nm"` or `"um"` (also
#'   `"\u00b5m"`); not needed for YAML files, which are in micrometres.
#' @param name A name for printing; defaults to the file name without its
#'   extension.
#' @param sep Separator of a CSV file, `","`, `";"` or `"\t"`; `NULL`
#'   (the default) detects it from the header line.
#' @param extraordinary Path of the page of the extraordinary ray, read
#'   like `path` (the page of the ordinary ray): the two make one uniaxial
#'   material, valid where both pages are. When the two pages state
#'   different ranges a message gives both and the common one (kept in the
#'   material's `notes`); pages with no wavelength in common are refused.
#' @param beta,gamma Paths of the pages of the beta and gamma principal
#'   axes of a biaxial crystal, read like `path` (the page of the alpha
#'   axis): the three make one biaxial material ([biaxial_material()]),
#'   valid where all three pages are, each page keeping its references,
#'   comments and conditions. Give both or neither, and not with
#'   `extraordinary`. Different ranges are stated as for `extraordinary`;
#'   pages measured in different conditions (another temperature) are
#'   accepted with a message that gives them.
#' @param k_outside `NULL` (the default): a page whose `tabulated k` entry
#'   covers less than its n entry is valid only where both are. `0`: k is
#'   taken as zero over the rest of the n range (the k table is kept over its
#'   own rows); a note in the material says so, with both ranges.
#' @param extrapolate `FALSE` (the default): a dispersion formula is valid
#'   over the range its page states. `TRUE`: it is evaluated at any
#'   wavelength, with one warning when the material is read and a note in
#'   the material giving the stated range. Tables are never extrapolated: a
#'   page of a formula for n and a table of k stays within the table.
#' @return A `calvera_material` (a `calvera_uniaxial_material` when
#'   `extraordinary` is given, holding the two materials read; a
#'   `calvera_biaxial_material` when `beta` and `gamma` are); its
#'   source is the file's `REFERENCES`
#'   without markup (for YAML) or the file's path (for CSV). It also holds
#'   `references` and `comments` (the page's texts as written), `conditions`
#'   (a named character vector of the page's measurement conditions,
#'   nested keys joined by `.`) and `notes` (what the reader did to the
#'   data).
#' @seealso [permittivity()], [tabulated_material()], [builtin_material()]
#' @examples
#' path <- tempfile(fileext = ".yml")
#' writeLines(c(
#'   "REFERENCES: \"I. H. Malitson, J. Opt. Soc. Am. 55, 1205 (1965)\"",
#'   "DATA:",
#'   "  - type: formula 1",
#'   "    wavelength_range: 0.21 6.7",
#'   "    coefficients: 0 0.6961663 0.0684043 0.4079426 0.1162414 0.8974794 9.896161"),
#'   path)
#' silica <- read_material(path, name = "fused silica")
#' silica
#' refractive_index(silica, 587.6, unit = "nm")
#'
#' csv <- tempfile(fileext = ".csv")
#' writeLines(c("wavelength_nm,n,k", "400,1.60,0.010", "600,1.55,0.002", "800,1.53,0"), csv)
#' refractive_index(read_material(csv, unit = "nm"), 500, unit = "nm")
#' @export
read_material <- function(path, unit = NULL, name = NULL, sep = NULL, extraordinary = NULL,
                          k_outside = NULL, extrapolate = FALSE, beta = NULL, gamma = NULL) {
  call <- sys.call()
  path <- one_string(path, "path", call, null_ok = FALSE)
  unit <- one_string(unit, "unit", call)
  name <- one_string(name, "name", call) %||% sub("\\.[^.]*$", "", basename(path))
  separator <- separator_code(sep, call)
  if (!is.null(k_outside) && !identical(k_outside, 0) && !identical(k_outside, 0L)) {
    argument_error("'k_outside' must be NULL (the material ends with its k table) or 0", call)
  }
  if (!is.logical(extrapolate) || length(extrapolate) != 1 || is.na(extrapolate)) {
    argument_error("'extrapolate' must be TRUE or FALSE", call)
  }
  # The library's CALVERA_MATERIAL_READ_ options: 1 extrapolate, 2 k_outside = 0.
  options <- as.integer(extrapolate) + if (is.null(k_outside)) 0L else 2L
  if (xor(is.null(beta), is.null(gamma))) {
    argument_error(sprintf("'%s' is missing: a biaxial material needs the beta and the gamma page",
                           if (is.null(beta)) "beta" else "gamma"), call)
  }
  if (!is.null(beta) && !is.null(extraordinary)) {
    argument_error(paste("give 'extraordinary' (a uniaxial material) or 'beta' and 'gamma'",
                         "(a biaxial one), not both"), call)
  }
  if (is.null(extraordinary) && is.null(beta)) {
    return(read_material_file(path, unit, separator, options, name, NULL, call))
  }
  arguments <- if (is.null(beta)) c("path", "extraordinary") else c("path", "beta", "gamma")
  waves <- if (is.null(beta)) c("ordinary", "extraordinary") else c("alpha", "beta", "gamma")
  paths <- c(path, vapply(arguments[-1], function(a) {
    one_string(get(a), a, call, null_ok = FALSE)
  }, character(1)))
  read <- .Call(C_calvera_r_read_axes, path.expand(paths), unit, separator, options)
  if (!is.null(read$message)) {
    argument_error(if (read$fault >= 0) sprintf("'%s': %s", arguments[read$fault + 1], read$message)
                   else read$message, call)
  }
  # Extrapolated formulas of the pages: one warning for the material.
  warned <- character(0)
  materials <- withCallingHandlers(
    Map(function(file, p, wave) {
      file_material(file, p, paste(name, wave), call)
    }, read$files, paths, waves),
    warning = function(w) {
      warned <<- c(warned, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  if (length(warned) > 0) warning(simpleWarning(paste(warned, collapse = "; "), call))
  names(materials) <- waves
  for (note in read$notes) message(sprintf("read_material(): %s", note))
  notes <- if (length(read$notes) > 0) read$notes else NULL
  kind <- if (is.null(beta)) "uniaxial" else "biaxial"
  structure(c(list(name = name), materials, list(range_um = read$range_um, notes = notes)),
            class = sprintf("calvera_%s_material", kind))
}

# Reads one file through the library; `argument` names the argument that
# gave it when two files are read together. The notes of a file read with
# a formula extrapolated are one warning, the others messages.
read_material_file <- function(path, unit, separator, options, name, argument, call) {
  read <- .Call(C_calvera_r_read_material, path.expand(path), unit, separator, options)
  if (!is.null(read$message)) {
    argument_error(if (is.null(argument)) read$message
                   else sprintf("'%s': %s", argument, read$message), call)
  }
  file_material(read, path, name, call)
}

# A material of what the library read from one file. The notes of a file
# read with a formula extrapolated are one warning, the others messages.
file_material <- function(read, path, name, call) {
  notes <- sprintf("file '%s', %s", path, read$notes)
  if (bitwAnd(read$applied, 1L) != 0L) {
    warning(simpleWarning(paste(notes, collapse = "; "), call))
  } else {
    for (note in notes) message(note)
  }
  material <- new_material(read$terms, name, read$model, read$source, call)
  material$references <- read$references
  material$comments <- read$comments
  material$conditions <- read$conditions
  material$notes <- read$notes
  material
}

# The library's code of a CSV separator (0: detect it).
separator_code <- function(sep, call) {
  if (is.null(sep)) return(0L)
  if (!is.character(sep) || length(sep) != 1 || is.na(sep) || !(sep %in% c(",", ";", "\t"))) {
    argument_error("'sep' must be \",\", \";\" or \"\\t\", or NULL to detect it from the header",
                   call)
  }
  utf8ToInt(sep)
}

file_error <- function(path, where, what, call) {
  argument_error(sprintf("file '%s'%s: %s", path,
                         if (is.null(where)) "" else paste0(", ", where), what), call)
}

trim <- function(x) gsub("^[[:space:]]+|[[:space:]]+$", "", x)
