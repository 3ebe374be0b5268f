# The help pages as a reader sees them in a terminal: every page rendered to
# plain text must read as prose, without LaTeX left over from an equation
# that has no text form, nor a backslash that an escaped "%" left behind.

# Lines of the text rendering of the Rd object `rd` that hold a backslash
# outside code. The examples are code and are left out; code spans (quoted
# with \u2018...\u2019 in a UTF-8 session, '...' elsewhere) are blanked
# before the search.
stray_backslashes <- function(rd) {
  keep <- vapply(rd, function(part) !identical(attr(part, "Rd_tag"), "\\examples"),
                 logical(1))
  pruned <- rd[keep]
  attributes(pruned) <- attributes(rd)
  text <- utils::capture.output(tools::Rd2txt(pruned, out = stdout(),
                                              options = list(underline_titles = FALSE)))
  prose <- gsub("\u2018[^\u2019]*\u2019|'[^']*'", "''", text)
  text[grepl("\\", prose, fixed = TRUE)]
}

parse_rd_text <- function(lines) {
  file <- tempfile(fileext = ".Rd")
  on.exit(unlink(file))
  writeLines(lines, file)
  tools::parse_Rd(file)
}

test_that("the check finds the faults it looks for and passes code", {
  header <- c("\\name{probe}", "\\alias{probe}", "\\title{Probe}")
  cases <- list(
    # An escaped backslash before "%" starts an Rd comment: the rest of the
    # line is lost and the backslash shows.
    list(body = c("\\description{Agrees to 1 \\\\%; read a file", "of data.}"), stray = TRUE),
    list(body = "\\description{Fields vary as \\eqn{\\exp(i \\omega t)}.}", stray = TRUE),
    list(body = "\\description{Fields vary as \\eqn{\\exp(i \\omega t)}{exp(i omega t)}.}",
         stray = FALSE),
    list(body = "\\description{The angle \\eqn{\\Psi} in degrees, to 1\\%.}", stray = FALSE),
    list(body = "\\description{Give \\code{\"\\\\u00b5m\"} as the unit.}", stray = FALSE),
    list(body = c("\\description{Text.}", "\\examples{x <- \"a\\\\b\"}"), stray = FALSE)
  )
  for (case in cases) {
    found <- stray_backslashes(parse_rd_text(c(header, case$body)))
    expect_identical(length(found) > 0, case$stray, info = paste(case$body, collapse = " "))
  }
})

test_that("every installed help page renders to text without a stray backslash", {
  db <- tools::Rd_db("calvera")
  expect_true(length(db) > 0)
  faults <- unlist(lapply(names(db), function(page) {
    found <- stray_backslashes(db[[page]])
    if (length(found) > 0) paste0(page, ": ", trimws(found)) else character(0)
  }))
  expect_identical(faults, character(0))
})

test_that("the built-in gold's help quotes Johnson and Christy and what the model gives", {
  db <- tools::Rd_db("calvera")
  old <- options(useFancyQuotes = FALSE)
  on.exit(options(old))
  text <- paste(utils::capture.output(tools::Rd2txt(db[["builtin_material.Rd"]],
                                                    out = stdout())), collapse = " ")
  text <- gsub("\\s+", " ", text)
  # The measured pages' table cites the film data the model is compared with.
  expect_match(text, "'Au_Johnson1972' isotropic: gold, evaporated films", fixed = TRUE)
  expect_match(text, "P. B. Johnson and R. W. Christy, Phys. Rev. B 6, 4370-4379 (1972)",
               fixed = TRUE)
  expect_match(text, "less than 0.2%", fixed = TRUE)
  expect_match(text, "-11.74 + 1.26i", fixed = TRUE)
  # The value the page gives for the built-in table is the one it computes.
  eps <- permittivity(builtin_material("Au"), 632.8, unit = "nm")
  quoted <- sprintf("eps = %.2f + %.2fi", Re(eps), Im(eps))
  expect_match(text, quoted, fixed = TRUE)
})

test_that("a package installed from its built tarball lists its vignettes and help index", {
  # R CMD INSTALL of the source directory builds no vignettes; the README's
  # setup (tools/run-example.sh) and the full test script install from the
  # tarball that R CMD build makes, with them.
  skip_if_not(file.exists(system.file("Meta", "vignette.rds", package = "calvera")),
              "calvera installed from its source directory, without built vignettes")
  shown <- as.data.frame(vignette(package = "calvera")$results, stringsAsFactors = FALSE)
  expect_setequal(shown$Item, c("calvera", "ellipsometry", "twisted-nematic", "surface-plasmons"))
  # Each entry has its rendered page and its code.
  for (name in shown$Item) {
    entry <- vignette(name, package = "calvera")
    expect_true(file.exists(file.path(entry$Dir, "doc", entry$PDF)), info = name)
    expect_true(file.exists(file.path(entry$Dir, "doc", entry$R)), info = name)
  }
  topics <- help(package = "calvera")$info[[2]]
  expect_true(any(startsWith(topics, "solve_4x4")))
})
