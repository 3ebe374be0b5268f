test_that("citation() gives a dated entry and prints without warnings", {
  expect_no_warning(entry <- citation("calvera"))
  expect_no_warning(shown <- c(capture.output(print(entry)),
                               capture.output(print(entry, style = "bibtex"))))
  date <- utils::packageDescription("calvera")$Date
  expect_match(date, "^[0-9]{4}-[0-9]{2}-[0-9]{2}$")
  expect_identical(entry$year, substr(date, 1, 4))
  text <- paste(shown, collapse = "\n")
  expect_false(grepl("????", text, fixed = TRUE))
  expect_match(text, paste("R package version", utils::packageVersion("calvera")), fixed = TRUE)
  expect_match(text, "@Manual{", fixed = TRUE)
})
