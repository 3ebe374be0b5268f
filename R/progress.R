# Progress of long sweeps goes through progressr, and shows where the user
# asks for it: `progressr::handlers(global = TRUE)` once per session, or
# `progressr::with_progress()` around one call. progressr itself renders
# nothing outside interactive sessions unless its option progressr.enable
# is TRUE, which it reads when a handler is made, before any sweep runs
# (with_progress() makes its handlers on entry). So that the documented
# ways work in a script run by Rscript as in a console, loading calvera
# sets that option to TRUE when the session has not set it: progress then
# shows wherever handlers have been asked for, and nowhere else. A session
# that sets progressr.enable = FALSE keeps it.

.onLoad <- function(libname, pkgname) {
  if (is.null(getOption("progressr.enable"))) options(progressr.enable = TRUE)
  invisible()
}
