# Argument checks shared by the constructor and the solvers. Every message
# names the argument at fault; `call` is the user's call, shown with it.

argument_error <- function(message, call) {
  stop(simpleError(message, call))
}

# A non-empty vector of finite numbers (complex ones too when allowed).
finite_values <- function(x, name, call, complex_ok = FALSE) {
  kind <- if (complex_ok) "numeric or complex" else "numeric"
  if (missing(x) || is.null(x)) {
    argument_error(sprintf("'%s' is missing: give a %s vector", name, kind), call)
  }
  if (!(is.numeric(x) || (complex_ok && is.complex(x)))) {
    argument_error(sprintf("'%s' must be a %s vector, not %s", name, kind,
                           class(x)[1]), call)
  }
  if (length(x) == 0) {
    argument_error(sprintf("'%s' is empty: give at least one value", name), call)
  }
  bad <- which(!is.finite(x))
  if (length(bad) > 0) {
    argument_error(sprintf("'%s' must contain only finite numbers: element %d is %s",
                           name, bad[1], format(x[bad[1]])), call)
  }
  if (is.complex(x)) as.vector(x, "complex") else as.vector(x, "double")
}
