# Readers of material files: refractiveindex.info database pages (YAML) and
# plain CSV tables. They parse and check the files and build the terms of a
# material; the library evaluates them. Every error names the file, the
# line or the YAML key, and what is wrong.

#' Read a material from a file
#'
#' Reads a page of the refractiveindex.info database (YAML) or a plain CSV
#' table, told apart by their content.
#'
#' \describe{
#'   \item{refractiveindex.info YAML}{top-level keys `REFERENCES`,
#'     `COMMENTS`, optionally `SPECS`, and `DATA`: a list of one or two
#'     entries, each with a `type`. `tabulated nk`, `tabulated n` and
#'     `tabulated k` entries carry a block of text `data`, one row per
#'     wavelength (wavelength, then n and k, n, or k); `formula 1` to
#'     `formula 9` entries carry `coefficients` and `wavelength_range` (or
#'     `range`). A formula for n and a `tabulated k` entry combine into
#'     \eqn{n + ik}{n + ik}, valid where both are. These files give
#'     wavelengths in micrometres: `unit` may be left out (or be `"um"`).
#'     The formulas are those of the database (formula 1 Sellmeier, 2
#'     Sellmeier with squared constants, 3 polynomial, 4 the database's own
#'     extended form, 5 Cauchy, 6 gases, 7 Herzberger, 8 retro, 9 exotic),
#'     evaluated by the library.}
#'   \item{CSV}{a header line naming the columns, then one row per
#'     wavelength: wavelength, `n` and optionally `k`, or wavelength,
#'     `eps1` and `eps2` (also `e1`/`e2`, `epsilon1`/`epsilon2`). Columns
#'     are separated by commas; blank lines and lines starting with `#` are
#'     skipped. The file does not carry its wavelength unit: give `unit`.
#'     If the header of the first column names a unit (`nm`, `um`,
#'     `"\u00b5m"`, `micron`) it must agree with `unit`.}
#' }
#'
#' Tables are interpolated linearly in wavelength (each column separately)
#' and are never extrapolated: wavelengths outside the table, or outside a
#' formula's `wavelength_range`, are refused by [permittivity()] and
#' [refractive_index()] with an error that gives the range.
#'
#' A file that cannot be read gives an error naming the file, the line (or
#' the YAML key, such as `DATA[1].coefficients`) and the fault: a value that
#' is not a number, a row with the wrong number of columns, wavelengths that
#' do not increase, a formula number outside 1-9, a coefficient list that
#' does not fit its formula, a missing range.
#'
#' @param path Path of the file.
#' @param unit Wavelength unit of a CSV file, `"nm"` or `"um"` (also
#'   `"\u00b5m"`); not needed for YAML files, which are in micrometres.
#' @param name A name for printing; defaults to the file name without its
#'   extension.
#' @return A `calvera_material`; its source is the file's `REFERENCES` (for
#'   YAML) or the file's path (for CSV).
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
read_material <- function(path, unit = NULL, name = NULL) {
  call <- sys.call()
  path <- one_string(path, "path", call, null_ok = FALSE)
  if (!file.exists(path) || dir.exists(path)) {
    argument_error(sprintf("file '%s' does not exist", path), call)
  }
  name <- one_string(name, "name", call) %||% sub("\\.[^.]*$", "", basename(path))
  lines <- readLines(path, warn = FALSE, encoding = "UTF-8")
  if (any(grepl("^(DATA|REFERENCES|COMMENTS|SPECS)[[:space:]]*:", lines))) {
    if (!is.null(unit) && unit_to_um(unit, call) != 1) {
      argument_error(sprintf(paste0(
        "file '%s' is a refractiveindex.info page, whose wavelengths are in micrometres: ",
        "leave out 'unit' or give \"um\""), path), call)
    }
    read_refractiveindex_yaml(path, lines, name, call)
  } else {
    read_csv_table(path, lines, unit, name, call)
  }
}

file_error <- function(path, where, what, call) {
  argument_error(sprintf("file '%s'%s: %s", path,
                         if (is.null(where)) "" else paste0(", ", where), what), call)
}

trim <- function(x) gsub("^[[:space:]]+|[[:space:]]+$", "", x)

# Numbers of one field list; NULL and the first bad field when one is not a
# finite number.
parse_numbers <- function(fields) {
  values <- suppressWarnings(as.numeric(fields))
  bad <- which(!is.finite(values))
  if (length(bad) > 0) list(values = NULL, bad = fields[bad[1]]) else list(values = values)
}

# ---- refractiveindex.info YAML ----

formula_names <- c("Sellmeier", "Sellmeier-2", "polynomial", "RefractiveIndex.INFO", "Cauchy",
                   "gases", "Herzberger", "retro", "exotic")
formula_counts <- c(
  "C1 and complete pairs, an odd number",
  "C1 and complete pairs, an odd number",
  "C1 and complete pairs, an odd number",
  "1, 5, or an odd number from 9 on",
  "C1 and complete pairs, an odd number",
  "C1 and complete pairs, an odd number",
  "1 to 6",
  "1, 3 or 4",
  "1, 3 or 6")

read_refractiveindex_yaml <- function(path, lines, name, call) {
  doc <- tryCatch(yaml::yaml.load(paste(lines, collapse = "\n")),
                  error = function(e) {
                    file_error(path, NULL, sprintf("not valid YAML: %s", conditionMessage(e)),
                               call)
                  })
  if (!is.list(doc) || is.null(names(doc))) {
    file_error(path, NULL, "expected the keys REFERENCES, COMMENTS and DATA at the top level",
               call)
  }
  entries <- doc$DATA
  if (is.null(entries)) file_error(path, "key DATA", "missing", call)
  if (!is.list(entries) || !is.null(names(entries)) || !(length(entries) %in% 1:2) ||
      !all(vapply(entries, is.list, logical(1)))) {
    file_error(path, "key DATA", "must be a list of one or two entries, each with a 'type'",
               call)
  }
  # The file lines of the `data: |` blocks, in order, to report rows by line.
  block_lines <- grep("^[[:space:]]*(-[[:space:]]*)?data[[:space:]]*:[[:space:]]*\\|",
                      lines)
  has_data <- vapply(entries, function(e) !is.null(e$data), logical(1))
  if (length(block_lines) != sum(has_data)) block_lines <- NULL
  block_of <- cumsum(has_data)

  parts <- vector("list", length(entries))
  for (i in seq_along(entries)) {
    first_line <- if (is.null(block_lines) || !has_data[i]) NULL else block_lines[block_of[i]]
    parts[[i]] <- yaml_entry(entries[[i]], sprintf("DATA[%d]", i), first_line, path, call)
  }
  kinds <- vapply(parts, `[[`, character(1), "gives")
  terms <- lapply(parts, `[[`, "term")
  if (length(parts) == 1) {
    if (kinds == "k") {
      file_error(path, "key DATA",
                 "a 'tabulated k' entry alone gives no n: add a formula or 'tabulated n' entry",
                 call)
    }
  } else {
    if (!setequal(kinds, c("n", "k"))) {
      file_error(path, "key DATA", sprintf(paste0(
        "two entries must be one giving n (a formula or 'tabulated n') and one ",
        "'tabulated k'; found %s"), paste(vapply(parts, `[[`, character(1), "type"),
                                         collapse = " and ")), call)
    }
    terms <- lapply(terms, function(t) {
      t$role <- term_role[["index"]]
      t
    })
    ranges <- vapply(terms, `[[`, numeric(2), "range_um")
    if (max(ranges[1, ]) > min(ranges[2, ])) {
      file_error(path, "key DATA", sprintf(
        "the n entry (%s to %s um) and the k entry (%s to %s um) share no wavelength",
        ranges[1, kinds == "n"], ranges[2, kinds == "n"], ranges[1, kinds == "k"],
        ranges[2, kinds == "k"]), call)
    }
  }
  references <- if (is.character(doc$REFERENCES)) {
    trim(gsub("[[:space:]]+", " ", gsub("<[^>]+>", "", paste(doc$REFERENCES, collapse = " "))))
  } else {
    ""
  }
  model <- paste(vapply(parts, `[[`, character(1), "label"), collapse = " with ")
  new_material(terms, name, paste0("refractiveindex.info: ", model),
               if (nzchar(references)) references else sprintf("file '%s'", path), call)
}

# One DATA entry: list(term, gives = "n" / "nk" / "k", type, label).
yaml_entry <- function(entry, key, first_line, path, call) {
  type <- entry$type
  if (!is.character(type) || length(type) != 1) {
    file_error(path, paste0("key ", key, ".type"), "missing or not a string", call)
  }
  type <- trim(type)
  if (grepl("^formula", type)) {
    return(yaml_formula(entry, key, type, path, call))
  }
  columns <- switch(type, "tabulated nk" = 3L, "tabulated n" = 2L, "tabulated k" = 2L,
                    file_error(path, paste0("key ", key, ".type"), sprintf(paste0(
                      "unknown type '%s': expected 'tabulated nk', 'tabulated n', ",
                      "'tabulated k' or 'formula 1' to 'formula 9'"), type), call))
  table <- yaml_table(entry$data, columns, key, first_line, path, call)
  code <- switch(type, "tabulated nk" = model_code[["tabulated_nk"]],
                 "tabulated n" = model_code[["tabulated_n"]],
                 "tabulated k" = model_code[["tabulated_k"]])
  list(term = material_term(code, as.vector(table), range(table[, 1])),
       gives = switch(type, "tabulated nk" = "nk", "tabulated n" = "n", "tabulated k" = "k"),
       type = type, label = sprintf("%s (%d rows)", type, nrow(table)))
}

yaml_formula <- function(entry, key, type, path, call) {
  where <- paste0("key ", key, ".type")
  number <- suppressWarnings(as.numeric(trim(sub("^formula", "", type))))
  if (!is.finite(number) || number != round(number)) {
    file_error(path, where, sprintf("'%s' does not name a formula number", type), call)
  }
  if (!(number %in% 1:9)) {
    file_error(path, where, sprintf("formula number %s is outside 1-9", format(number)), call)
  }
  range_key <- if (!is.null(entry$wavelength_range)) "wavelength_range" else "range"
  range_text <- entry[[range_key]]
  if (is.null(range_text)) {
    file_error(path, paste0("key ", key, ".wavelength_range"),
               "missing: a formula needs the range over which it is valid", call)
  }
  range_fields <- strsplit(trim(paste(range_text, collapse = " ")), "[[:space:]]+")[[1]]
  parsed <- parse_numbers(range_fields)
  range_um <- parsed$values
  if (is.null(range_um) || length(range_um) != 2 || range_um[1] <= 0 ||
      range_um[2] <= range_um[1]) {
    file_error(path, paste0("key ", key, ".", range_key), sprintf(
      "'%s' is not two wavelengths 'shortest longest' (um), 0 < shortest < longest",
      paste(range_text, collapse = " ")), call)
  }
  coefficients <- entry$coefficients
  if (is.null(coefficients)) {
    file_error(path, paste0("key ", key, ".coefficients"), "missing", call)
  }
  fields <- strsplit(trim(paste(coefficients, collapse = " ")), "[[:space:]]+")[[1]]
  parsed <- parse_numbers(fields)
  if (is.null(parsed$values)) {
    file_error(path, paste0("key ", key, ".coefficients"),
               sprintf("'%s' is not a number", parsed$bad), call)
  }
  term <- material_term(rii_formula_model(number), parsed$values, range_um)
  fault <- description_fault(list(term))
  if (!is.null(fault)) {
    file_error(path, paste0("key ", key, ".coefficients"), sprintf(
      "%d coefficient%s do not fit formula %d (%s), which takes %s", length(parsed$values),
      if (length(parsed$values) == 1) "" else "s", number, formula_names[number],
      formula_counts[number]), call)
  }
  list(term = term, gives = "n", type = type,
       label = sprintf("formula %d (%s)", number, formula_names[number]))
}

# The rows of a tabulated entry as a matrix (wavelength first).
yaml_table <- function(data, columns, key, first_line, path, call) {
  where_key <- paste0("key ", key, ".data")
  if (!is.character(data) || length(data) != 1) {
    file_error(path, where_key, "missing or not a block of text rows", call)
  }
  rows <- strsplit(data, "\n", fixed = TRUE)[[1]]
  where_row <- function(r) {
    if (is.null(first_line)) sprintf("%s, row %d", where_key, r) else
      sprintf("line %d (%s, row %d)", first_line + r, key, r)
  }
  keep <- which(nzchar(trim(rows)))
  if (length(keep) == 0) file_error(path, where_key, "no rows", call)
  values <- matrix(NA_real_, length(keep), columns)
  for (j in seq_along(keep)) {
    r <- keep[j]
    fields <- strsplit(trim(rows[r]), "[[:space:]]+")[[1]]
    if (length(fields) != columns) {
      file_error(path, where_row(r), sprintf("%d values where %d are expected (%s)",
                                             length(fields), columns,
                                             if (columns == 3) "wavelength n k" else
                                               "wavelength and one value"), call)
    }
    parsed <- parse_numbers(fields)
    if (is.null(parsed$values)) {
      file_error(path, where_row(r), sprintf("'%s' is not a number", parsed$bad), call)
    }
    values[j, ] <- parsed$values
  }
  check_table_rows(values, keep, where_row, negative_k_column = if (columns == 3) 3 else NULL,
                   path, call)
  values
}

# Wavelengths positive and strictly increasing; k not negative.
check_table_rows <- function(values, row_ids, where_row, negative_k_column, path, call) {
  if (values[1, 1] <= 0) {
    file_error(path, where_row(row_ids[1]), sprintf("wavelength %s is not positive",
                                                   format(values[1, 1])), call)
  }
  step <- which(diff(values[, 1]) <= 0)
  if (length(step) > 0) {
    j <- step[1] + 1
    file_error(path, where_row(row_ids[j]), sprintf(
      "wavelengths must be strictly increasing: %s follows %s", format(values[j, 1]),
      format(values[j - 1, 1])), call)
  }
  if (!is.null(negative_k_column)) {
    negative <- which(values[, negative_k_column] < 0)
    if (length(negative) > 0) {
      file_error(path, where_row(row_ids[negative[1]]), sprintf(
        "k = %s is negative (absorbing media have k > 0)",
        format(values[negative[1], negative_k_column])), call)
    }
  }
}

# ---- CSV ----

read_csv_table <- function(path, lines, unit, name, call) {
  if (is.null(unit)) {
    file_error(path, NULL, paste0(
      "a plain table does not state its wavelength unit: give unit = \"nm\" or \"um\""), call)
  }
  scale <- unit_to_um(unit, call)
  content <- which(nzchar(trim(lines)) & !grepl("^[[:space:]]*#", lines))
  if (length(content) == 0) file_error(path, NULL, "empty: no header and no rows", call)
  header_line <- content[1]
  header <- tolower(trim(strsplit(lines[header_line], ",", fixed = TRUE)[[1]]))
  where_header <- sprintf("line %d (header)", header_line)
  if (!is.null(parse_numbers(header[1])$values)) {
    file_error(path, where_header, paste0(
      "the first line must name the columns (wavelength, n[, k] or wavelength, eps1, eps2), ",
      "not hold numbers"), call)
  }
  eps_names <- list(c("eps1", "e1", "epsilon1"), c("eps2", "e2", "epsilon2"))
  by_index <- length(header) %in% 2:3 && header[2] == "n" &&
    (length(header) == 2 || header[3] == "k")
  by_eps <- length(header) == 3 && header[2] %in% eps_names[[1]] && header[3] %in% eps_names[[2]]
  if (!by_index && !by_eps) {
    file_error(path, where_header, sprintf(paste0(
      "columns '%s': expected wavelength, n; wavelength, n, k; or wavelength, eps1, eps2"),
      paste(header, collapse = ", ")), call)
  }
  stated <- regmatches(header[1], regexpr(
    "(^|[^a-z])(nm|um|\u00b5m|\u03bcm|microns?)([^a-z]|$)", header[1]))
  if (length(stated) == 1 && grepl("nm", stated) != (scale != 1)) {
    file_error(path, where_header, sprintf(
      "the wavelength column says '%s' but unit = \"%s\"", header[1], unit), call)
  }
  rows <- content[-1]
  if (length(rows) == 0) file_error(path, NULL, "no rows after the header", call)
  where_row <- function(r) sprintf("line %d", r)
  values <- matrix(NA_real_, length(rows), length(header))
  for (j in seq_along(rows)) {
    fields <- trim(strsplit(lines[rows[j]], ",", fixed = TRUE)[[1]])
    if (grepl(",[[:space:]]*$", lines[rows[j]])) fields <- c(fields, "")
    if (length(fields) != length(header)) {
      file_error(path, where_row(rows[j]), sprintf(
        "%d columns where the header names %d", length(fields), length(header)), call)
    }
    parsed <- parse_numbers(fields)
    if (is.null(parsed$values)) {
      file_error(path, where_row(rows[j]), sprintf("'%s' is not a number", parsed$bad), call)
    }
    values[j, ] <- parsed$values
  }
  check_table_rows(values, rows, where_row,
                   negative_k_column = if (by_index && length(header) == 3) 3 else NULL,
                   path, call)
  lambda_um <- to_um(values[, 1], unit, call)
  if (by_index) {
    k <- if (length(header) == 3) values[, 3] else rep(0, nrow(values))
    term <- material_term(model_code[["tabulated_nk"]], c(lambda_um, values[, 2], k),
                          range(lambda_um))
  } else {
    term <- material_term(model_code[["tabulated_eps"]], c(lambda_um, values[, 2], values[, 3]),
                          range(lambda_um))
  }
  label <- sprintf("CSV table of %s, %d rows, linear interpolation",
                   if (by_index) paste(header[-1], collapse = ", ") else "eps1, eps2",
                   nrow(values))
  new_material(list(term), name, label, sprintf("file '%s'", path), call)
}
