# Benchmarks of the R package's sweeps: the R overhead of solve_4x4() and
# solve_2x2() over the bare library call, the threaded speed-up seen from R,
# how fast an interrupt stops a long sweep, and the peak memory of a long
# sweep. Run from the repository root with the package installed:
#
#   R CMD INSTALL --library=/tmp/rs-lib .
#   R_LIBS=/tmp/rs-lib Rscript bench/r/sweeps.R [overhead] [threads] [interrupt] [memory]
#
# With no argument every part runs (a few minutes on a 15-core machine).
# Times are wall-clock medians over rounds; the machine's other load shows
# in them.
suppressPackageStartupMessages(library(calvera))
parts <- commandArgs(trailingOnly = TRUE)
if (length(parts) == 0) parts <- c("overhead", "threads", "interrupt", "memory")
cores <- parallel::detectCores()

# Median seconds per call of f over `rounds` rounds of `reps` calls.
per_call <- function(f, reps, rounds = 7) {
  f()
  stats::median(vapply(seq_len(rounds), function(i) {
    system.time(for (k in seq_len(reps)) f())[["elapsed"]] / reps
  }, numeric(1)))
}

# Seconds per call of each function of `fs`, measured in alternation, round
# after round, so that a change of the machine's load affects all alike;
# the medians over the rounds, and the median of the per-round ratios of
# each function to the first.
compare_calls <- function(fs, reps, rounds = 15) {
  for (f in fs) f()
  times <- sapply(seq_len(rounds), function(i) {
    vapply(fs, function(f) system.time(for (k in seq_len(reps)) f())[["elapsed"]] / reps,
           numeric(1))
  })
  list(seconds = apply(times, 1, stats::median),
       ratio = apply(times, 1, function(t) stats::median(t / times[1, ])))
}

film <- function(n_films) {
  uniaxial_stack(eps_o = c(2.25, rep(c(2.4, 2.1), length.out = n_films), 1),
                 eps_e = c(2.25, rep(c(2.9, 2.3), length.out = n_films), 1),
                 theta = c(0, rep(0.7, n_films), 0), phi = c(0, rep(0.3, n_films), 0),
                 thickness = c(0, rep(0.1, n_films), 0))
}

if ("overhead" %in% parts) {
  cat("== R overhead per call: one film, angles from 0 to 80 degrees\n")
  s <- film(1)
  l <- as.data.frame(s)
  cat(sprintf("%8s %14s %14s %8s %14s %8s\n", "angles", "bare .C (ms)", "solve, 1 thr",
              "ratio", "solve, default", "ratio"))
  for (n in c(100L, 1000L, 10000L)) {
    a <- seq(0, 1.4, length.out = n)
    m <- compare_calls(list(
      function() {
        .C(calvera:::C_ainter_, 3L, n, l$eps_o, l$eps_e, l$phi, l$theta, l$thickness, 0.6,
           double(8 * n), complex(8 * n), a, double(n))
      },
      function() solve_4x4(s, a, 0, 0.6, threads = 1),
      function() solve_4x4(s, a, 0, 0.6)), reps = max(3, round(1e5 / n)))
    cat(sprintf("%8d %14.4f %14.4f %8.3f %14.4f %8.3f   solve_4x4\n", n, m$seconds[1] * 1e3,
                m$seconds[2] * 1e3, m$ratio[2], m$seconds[3] * 1e3, m$ratio[3]))
  }
  for (n in c(100L, 1000L, 10000L)) {
    a <- seq(0, 1.4, length.out = n)
    m <- compare_calls(list(
      function() {
        .C(calvera:::C_lien_2x2_optics, double(n), double(n), double(n), double(n),
           complex(n), complex(n), complex(n), complex(n), n, a, double(n), 0.6, 3L,
           l$thickness, l$theta, l$phi, l$eps_o, l$eps_e)
      },
      function() solve_2x2(s, a, 0, 0.6, threads = 1),
      function() solve_2x2(s, a, 0, 0.6)), reps = max(3, round(4e5 / n)))
    cat(sprintf("%8d %14.4f %14.4f %8.3f %14.4f %8.3f   solve_2x2\n", n, m$seconds[1] * 1e3,
                m$seconds[2] * 1e3, m$ratio[2], m$seconds[3] * 1e3, m$ratio[3]))
  }
}

if ("threads" %in% parts) {
  cat(sprintf("== Threaded speed-up from R: 1000 layers x 10000 points, %d cores\n", cores))
  cat("   (direct: the library's threaded routine through .C, for comparison)\n")
  s <- film(998)
  l <- as.data.frame(s)
  n <- 10000L
  a <- seq(0, 1.4, length.out = n)
  psi <- seq(0, 3, length.out = n)
  direct <- list(
    solve_4x4 = function(threads) {
      .C(calvera:::C_calvera_4x4_sweep, 1000L, n, l$eps_o, l$eps_e, l$phi, l$theta,
         l$thickness, 0.6, double(8 * n), complex(8 * n), a, psi, integer(n), threads)
    },
    solve_2x2 = function(threads) {
      .C(calvera:::C_calvera_2x2_sweep, double(n), double(n), double(n), double(n),
         complex(n), complex(n), complex(n), complex(n), n, a, psi, 0.6, 1000L,
         l$thickness, l$theta, l$phi, l$eps_o, l$eps_e, threads)
    })
  for (solver in c("solve_4x4", "solve_2x2")) {
    solve <- get(solver)
    rounds <- if (solver == "solve_4x4") 3 else 5
    one <- per_call(function() solve(s, a, psi, 0.6, threads = 1), 1, rounds)
    m <- compare_calls(list(function() direct[[solver]](as.integer(cores)),
                            function() solve(s, a, psi, 0.6, threads = cores)),
                       reps = 1, rounds = 4 * rounds)
    same <- identical(solve(s, a, psi, 0.6, threads = 1), solve(s, a, psi, 0.6))
    cat(sprintf(paste0("%s: 1 thread %.3f s, %d threads %.3f s, speed-up %.2f (%.2f x cores); ",
                       "direct %.3f s (speed-up %.2f); %s\n"),
                solver, one, cores, m$seconds[2], one / m$seconds[2],
                one / m$seconds[2] / cores, m$seconds[1], one / m$seconds[1],
                if (same) "same bits" else "BITS DIFFER"))
  }
}

# Starts Rscript on `code` with a pid file and a start file; after the
# sweep has run `wait` seconds sends SIGINT and returns the seconds from the
# signal to the child's interrupt handler.
interrupt_latency <- function(code, wait = 1.5) {
  dir <- tempfile("calvera-interrupt")
  dir.create(dir)
  script <- file.path(dir, "child.R")
  writeLines(c(
    "suppressPackageStartupMessages(library(calvera))",
    sprintf("dir <- %s", deparse(dir)),
    "writeLines(as.character(Sys.getpid()), file.path(dir, 'pid'))",
    code[1],
    "writeLines('started', file.path(dir, 'started'))",
    "tryCatch({",
    code[2],
    "  writeLines('finished', file.path(dir, 'finished'))",
    "}, interrupt = function(e) {",
    "  writeLines(format(as.numeric(Sys.time()), digits = 17), file.path(dir, 'stopped'))",
    "})"), script)
  system2(file.path(R.home("bin"), "Rscript"), script, wait = FALSE)
  started <- file.path(dir, "started")
  for (i in 1:600) if (!file.exists(started)) Sys.sleep(0.05)
  Sys.sleep(wait)
  pid <- as.integer(readLines(file.path(dir, "pid")))
  sent <- as.numeric(Sys.time())
  tools::pskill(pid, tools::SIGINT)
  stopped <- file.path(dir, "stopped")
  for (i in 1:1200) if (!file.exists(stopped)) Sys.sleep(0.05)
  latency <- if (file.exists(stopped)) as.numeric(readLines(stopped)) - sent else NA
  unlink(dir, recursive = TRUE)
  latency
}

if ("interrupt" %in% parts) {
  cat(paste0("== Interrupt latency: SIGINT 1.5 s into a 4000-layer sweep of 20000 points ",
             "(two-by-two: 200000)\n"))
  make <- paste0("s <- uniaxial_stack(eps_o = c(2.25, rep(c(2.4, 2.1), 1999), 1), ",
                 "thickness = c(0, rep(0.1, 3998), 0)); a <- seq(0, 1.4, length.out = 20000)")
  # The two-by-two sweep, much faster, gets ten times the points, so that
  # it is still running when the signal comes.
  for (case in list(c("solve_4x4", "1"), c("solve_4x4", "8"), c("solve_4x4", "0"),
                    c("solve_2x2", "1"), c("solve_2x2", "0"))) {
    points <- if (case[1] == "solve_2x2") "rep(a, 10)" else "a"
    run <- sprintf("  r <- %s(s, %s, 0, 0.6, threads = %s)", case[1], points, case[2])
    latencies <- vapply(1:3, function(i) interrupt_latency(c(make, run)), numeric(1))
    cat(sprintf("%s, threads = %s: %s s\n", case[1], case[2],
                paste(sprintf("%.3f", latencies), collapse = ", ")))
  }
}

if ("memory" %in% parts) {
  cat("== Peak memory of a 1e7-point four-by-four sweep (one film)\n")
  code <- c(
    "suppressPackageStartupMessages(library(calvera))",
    "peak <- function() as.double(sub('[^0-9]*([0-9]+).*', '\\\\1',",
    "  grep('^VmHWM', readLines('/proc/self/status'), value = TRUE))) * 1024",
    "s <- uniaxial_stack(eps_o = c(2.25, 2.4, 1), thickness = c(0, 0.5, 0))",
    "a <- seq(0, 1.4, length.out = 1e7)",
    "invisible(gc()); before <- peak()",
    "t <- system.time(r <- solve_4x4(s, a, 0, 0.6))[['elapsed']]",
    "size <- as.double(object.size(r))",
    "cat(sprintf('result %.2f GB, peak growth %.2f GB (%.2f x result), %.1f s\\n',",
    "  size / 1e9, (peak() - before) / 1e9, (peak() - before) / size, t))",
    "rm(r); invisible(gc())",
    "billion <- seq_len(1e9)  # a compact sequence: no memory until expanded",
    "t <- system.time(e <- tryCatch(solve_4x4(s, billion, 0, 0.6),",
    "  error = conditionMessage))[['elapsed']]",
    "cat(sprintf('1e9 points refused after %.3f s: %s\\n', t, e))")
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  system2(file.path(R.home("bin"), "Rscript"), script)
  unlink(script)
}
