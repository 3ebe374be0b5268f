# Benchmark of fit_stack(): a Cauchy silica film on silicon, Psi and Delta at
# 141 wavelengths (300 to 1000 nm) and three angles (65, 70, 75 degrees),
# three free parameters (thickness and two Cauchy coefficients). The cost of
# a fit is given as a ratio to the cost of one spectral sweep of its data
# set (solve_4x4() over the same wavelengths and angles), both timed in the
# same run, in alternation, round after round. Run from the repository root
# with the package installed:
#
#   R CMD INSTALL --library=.Rlib .
#   R_LIBS=.Rlib Rscript bench/r/fit.R [rounds]
#
# Two ways of writing the model are timed: the Cauchy material held in the
# stack (the model does not use its wavelength argument), and the
# permittivity computed by the model at each wavelength.
suppressPackageStartupMessages(library(calvera))
args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) > 0) as.integer(args[1]) else 7L

# Silicon as a substrate of fixed permittivity (n = 3.88, k = 0.02): the
# built-in table of silicon covers the infrared only.
silicon <- (3.88 + 0.02i)^2
wavelengths <- seq(300, 1000, 5)
angles <- c(65, 70, 75)
truth <- c(d = 102, A = 1.452, B = 0.0036)

held <- function(p, wavelength) {
  uniaxial_stack(eps_o = list(1, cauchy_material(c(p$A, p$B), unit = "um"), silicon),
                 thickness = c(0, p$d, 0), unit = "nm")
}
computed <- function(p, wavelength) {
  film <- cauchy_material(c(p$A, p$B), unit = "um")
  uniaxial_stack(eps_o = c(1, permittivity(film, wavelength, "nm"), silicon),
                 thickness = c(0, p$d, 0))
}

set.seed(1)
spectrum <- solve_4x4(held(as.list(truth), NA), angle = angles, wavelength = wavelengths,
                      unit = "nm", angle_unit = "deg")
e <- ellipsometry(spectrum, angle_unit = "deg")
data <- data.frame(wavelength = e$wavelength, angle = e$angle,
                   Psi = e$Psi_pp + stats::rnorm(nrow(e), sd = 0.02),
                   Delta = e$Delta_pp + stats::rnorm(nrow(e), sd = 0.05))
start <- c(d = 90, A = 1.5, B = 0.002)

fit_with <- function(model) {
  fit_stack(model, data, start = start, lower = c(d = 0, A = 1, B = 0),
            upper = c(d = 400, A = 2, B = 0.05), unit = "nm", angle_unit = "deg",
            uncertainty = c(Psi = 0.02, Delta = 0.05))
}
sweep_once <- function() {
  ellipsometry(solve_4x4(held(as.list(start), NA), angle = angles, wavelength = wavelengths,
                         unit = "nm", angle_unit = "deg"), angle_unit = "deg")
}

# Counts the model's calls in one fit. The counting model reads its
# wavelength exactly when the model it wraps does.
counted <- function(name) {
  calls <- 0
  wrapped <- if (name == "held") {
    function(p, wavelength) {
      calls <<- calls + 1
      held(p, NA)
    }
  } else {
    function(p, wavelength) {
      calls <<- calls + 1
      computed(p, wavelength)
    }
  }
  fit <- fit_with(wrapped)
  list(fit = fit, calls = calls)
}

# Seconds per call of each function of `fs` (`reps` calls of each per
# round), timed in alternation over the rounds: the medians, and the
# median over the rounds of each one's ratio to the first.
compare_calls <- function(fs, reps) {
  for (f in fs) f()
  times <- sapply(seq_len(rounds), function(i) {
    vapply(seq_along(fs), function(k) {
      system.time(for (r in seq_len(reps[k])) fs[[k]]())[["elapsed"]] / reps[k]
    }, numeric(1))
  })
  list(seconds = apply(times, 1, stats::median),
       ratio = apply(times, 1, function(t) stats::median(t / times[1, ])))
}

cat(sprintf("data: %d points (%d wavelengths x %d angles), %d cores\n", nrow(data),
            length(wavelengths), length(angles), parallel::detectCores()))
for (name in c("held", "computed")) {
  info <- counted(name)
  fit <- info$fit
  cat(sprintf(paste0("model %-8s: %d iterations, %d model calls; d = %.4f, A = %.5f, ",
                     "B = %.6f; errors %s; MSE %.4f\n"),
              name, fit$iterations, info$calls, coef(fit)[["d"]], coef(fit)[["A"]],
              coef(fit)[["B"]], paste(signif(fit$std_error, 4), collapse = ", "), fit$mse))
}
for (name in c("held", "computed")) {
  model <- get(name)
  m <- compare_calls(list(sweep_once, function() fit_with(model)),
                     reps = c(100, if (name == "held") 5 else 1))
  cat(sprintf(paste0("model %-8s: one spectral sweep %.3f ms, fit %.1f ms: %.1f sweeps ",
                     "(median ratio over %d rounds)\n"),
              name, 1000 * m$seconds[1], 1000 * m$seconds[2], m$ratio[2], rounds))
}
