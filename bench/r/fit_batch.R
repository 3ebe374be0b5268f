# Benchmark of fit_batch(): a wafer map of 100 sites, each a Cauchy silica
# film on silicon of its own thickness (90 to 110 nm), Psi and Delta at 71
# wavelengths (400 to 1100 nm) and three angles (65, 70, 75 degrees), three
# free parameters per site (thickness and two Cauchy coefficients). The
# batch is timed on one core (the sites in turn, the library on one thread)
# and on every core (worker processes forked by fit_batch(), each on one
# thread), in alternation, round after round, and
# the figures are the medians and the median of the per-round ratios. Run
# from the repository root with the package installed:
#
#   R CMD INSTALL --library=.Rlib .
#   R_LIBS=.Rlib Rscript bench/r/fit_batch.R [rounds] [cores]
suppressPackageStartupMessages(library(calvera))
args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) > 0) as.integer(args[1]) else 5L
cores <- if (length(args) > 1) as.integer(args[2]) else parallel::detectCores()

silicon <- (3.88 + 0.02i)^2
wavelengths <- seq(400, 1100, 10)
angles <- c(65, 70, 75)
model <- function(p, wavelength) {
  uniaxial_stack(eps_o = list(1, cauchy_material(c(p$A, p$B), unit = "um"), silicon),
                 thickness = c(0, p$d, 0), unit = "nm")
}
set.seed(1)
thickness <- stats::runif(100, 90, 110)
sites <- do.call(rbind, lapply(seq_along(thickness), function(k) {
  e <- ellipsometry(solve_4x4(model(list(A = 1.452, B = 0.0036, d = thickness[k]), NA),
                              angle = angles, wavelength = wavelengths, unit = "nm",
                              angle_unit = "deg"), angle_unit = "deg")
  data.frame(site = sprintf("site%03d", k), wavelength = e$wavelength, angle = e$angle,
             Psi = e$Psi_pp + stats::rnorm(nrow(e), sd = 0.02),
             Delta = e$Delta_pp + stats::rnorm(nrow(e), sd = 0.05))
}))
# One core: the sites in turn, the library on one thread.
batch <- function(n) {
  old <- options(calvera.threads = if (n == 1) 1L else 0L)
  on.exit(options(old))
  fit_batch(model, sites, start = c(d = 100, A = 1.5, B = 0.002),
            lower = c(d = 0, A = 1, B = 0), upper = c(d = 400, A = 2, B = 0.05),
            unit = "nm", angle_unit = "deg", uncertainty = c(Psi = 0.02, Delta = 0.05),
            cores = n)
}

one <- batch(1)
all <- batch(cores)
cat(sprintf("%d sites x %d points, %d cores; every site converged: %s; same table on 1 and %d ",
            nrow(one), nrow(sites) / nrow(one), parallel::detectCores(), all(one$converged),
            cores))
cat(sprintf("cores: %s\n", identical(one, all)))
cat(sprintf("thickness error: max |d - truth| / d_se = %.2f\n",
            max(abs(one$d - thickness) / one$d_se)))
times <- sapply(seq_len(rounds), function(r) {
  c(system.time(batch(1))[["elapsed"]], system.time(batch(cores))[["elapsed"]])
})
cat(sprintf(paste0("1 core %.2f s, %d cores %.2f s (medians of %d rounds): speed-up %.1f ",
                   "(median of the per-round ratios)\n"),
            stats::median(times[1, ]), cores, stats::median(times[2, ]), rounds,
            stats::median(times[1, ] / times[2, ])))
