# The library's status codes, as the library itself names them: every
# routine of the public API gives one per entry, and the R code reads them
# by name (status_code("singular")), never by a number of its own. The
# table comes from the library once per session.

status_state <- new.env(parent = emptyenv())

# The named codes ("ok", "singular", "no_light", "out_of_range",
# "not_finite", "bad_value", "bad_stack", "bad_argument", "no_memory"), with
# the library's sentence for each in the attribute "sentences".
status_codes <- function() {
  codes <- status_state$codes
  if (is.null(codes)) {
    codes <- .Call(C_calvera_r_status_codes)
    status_state$codes <- codes
  }
  codes
}

# The code of one status name.
status_code <- function(name) status_codes()[[name]]

# The library's sentence for each code of `code`.
status_sentence <- function(code) {
  codes <- status_codes()
  attr(codes, "sentences", exact = TRUE)[match(code, codes)]
}
