# Long sweeps: threads, blocks, progress, interrupts, futures and the
# library's working memory, each checked against one direct call of the
# library's routines.

# Air, a film at its critical angle for 0.5 rad (singular there), a tilted
# absorbing uniaxial film and glass: every coefficient is non-trivial.
four_media <- function() {
  uniaxial_stack(eps_o = c(1, sin(0.5)^2, 2.4, 2.25), eps_e = c(1, sin(0.5)^2, 2.9 + 0.01i, 2.25),
                 theta = c(0, 0, 0.8, 0), phi = c(0, 0, 0.4, 0),
                 thickness = c(0, 0.3, 0.45, 0))
}

# The sweep's points: angles with the singular 0.5 among them, and azimuths.
sweep_angles <- function(n) {
  angle <- seq(-1.4, 1.4, length.out = n)
  angle[c(3, n %/% 2, n - 1)] <- 0.5
  list(angle = angle, psi = seq(-3, 7, length.out = n))
}

# One call of ainter_, in the shape of a solve_4x4() result (the wavelength,
# the angles, the coefficients): the reference for the bits. Outputs start
# as NA, as a point the library leaves alone (a singular one) comes back
# from solve_4x4().
direct_4x4 <- function(stack, angle, psi, wavelength) {
  l <- as.data.frame(stack)
  n <- length(angle)
  out <- NULL
  capture.output(out <- .C(calvera:::C_ainter_, nrow(l), as.integer(n), l$eps_o, l$eps_e,
                           l$phi, l$theta, l$thickness, wavelength,
                           rep(NA_real_, 8 * n), rep(NA_complex_, 8 * n), angle, psi,
                           NAOK = TRUE))
  powers <- c("Rpp", "Rsp", "Rps", "Rss", "Tpp", "Tsp", "Tps", "Tss")
  c(list(wavelength = rep(wavelength, n), angle = angle, psi = psi),
    stats::setNames(split(out[[10]], rep(1:8, n)), tolower(powers)),
    stats::setNames(split(out[[9]], rep(1:8, n)), powers))
}

direct_2x2 <- function(stack, angle, psi, wavelength) {
  l <- as.data.frame(stack)
  n <- length(angle)
  out <- .C(calvera:::C_lien_2x2_optics, double(n), double(n), double(n), double(n),
            complex(n), complex(n), complex(n), complex(n), as.integer(n), angle, psi,
            wavelength, nrow(l), l$thickness, l$theta, l$phi, l$eps_o, l$eps_e)
  c(list(wavelength = rep(wavelength, n), angle = angle, psi = psi),
    stats::setNames(out[c(5:8, 1:4)], c("jpp", "jsp", "jps", "jss",
                                         "jpp2", "jsp2", "jps2", "jss2")))
}

# One call of the physical outputs (calvera_4x4_physical, with `per_point`
# 8, or calvera_2x2_physical, with 4) in the shape of a solver result.
direct_physical <- function(routine, per_point, names, stack, angle, psi, wavelength) {
  l <- as.data.frame(stack)
  n <- length(angle)
  out <- .C(routine, nrow(l), as.integer(n), l$eps_o, l$eps_e, l$phi, l$theta, l$thickness,
            wavelength, angle, psi, rep(NA_complex_, per_point * n),
            rep(NA_real_, per_point * n), integer(n), 1L, NAOK = TRUE)
  c(list(wavelength = rep(wavelength, n), angle = angle, psi = psi),
    stats::setNames(split(out[[11]], rep(seq_len(per_point), n)), tolower(names)),
    stats::setNames(split(out[[12]], rep(seq_len(per_point), n)), names))
}

test_that("every thread count and block size gives the bits of one library call", {
  s <- four_media()
  p <- sweep_angles(1500)
  powers <- c("Rpp", "Rsp", "Rps", "Rss", "Tpp", "Tsp", "Tps", "Tss")
  reference <- list(
    solve_4x4 = direct_physical(calvera:::C_calvera_4x4_physical, 8, powers, s, p$angle, p$psi,
                                0.6),
    solve_2x2 = direct_physical(calvera:::C_calvera_2x2_physical, 4, powers[5:8], s, p$angle,
                                p$psi, 0.6),
    raw_4x4 = direct_4x4(s, p$angle, p$psi, 0.6),
    raw_2x2 = direct_2x2(s, p$angle, p$psi, 0.6))
  solvers <- list(solve_4x4 = solve_4x4, solve_2x2 = solve_2x2,
                  raw_4x4 = function(...) solve_4x4(..., raw = TRUE),
                  raw_2x2 = function(...) solve_2x2(..., raw = TRUE))
  for (name in names(solvers)) {
    for (threads in c(1L, 2L, 0L)) {
      for (block_points in list(NULL, 7L, 1499L)) {
        withr::local_options(calvera.block_points = block_points)
        label <- sprintf("%s, threads %d, blocks of %s points", name, threads,
                         if (is.null(block_points)) "timed" else block_points)
        r <- suppressWarnings(solvers[[name]](s, p$angle, p$psi, 0.6, threads = threads))
        expect_identical(unclass(r)[names(r)], reference[[name]], info = label)
      }
    }
  }
  # The singular points stay NA rows of the four-by-four sweep in every block.
  withr::local_options(calvera.block_points = 7L)
  expect_warning(r <- solve_4x4(s, p$angle, p$psi, 0.6),
                 sprintf("at 3 sweep points: angle 0.5 (psi %s, point 3), angle 0.5 (psi %s, ",
                         format(p$psi[3], digits = 10), format(p$psi[750], digits = 10)),
                 fixed = TRUE)
  expect_identical(which(is.na(r$rpp)), c(3L, 750L, 1499L))
})

test_that("a sweep of many timed blocks has the bits of the library's sweep", {
  # Some tenths of a second of work on two threads: several blocks of about
  # 0.1 s, each sized from the time of the ones before.
  s <- uniaxial_stack(eps_o = c(1, rep(c(2.4, 2.1), 100), 2.25),
                      eps_e = c(1, rep(c(2.9, 2.2), 100), 2.25),
                      theta = c(0, rep(c(0.8, 0.3), 100), 0), thickness = c(0, rep(0.05, 200), 0))
  n <- 3000L
  angle <- seq(0, 1.3, length.out = n)
  psi <- seq(0, 6, length.out = n)
  l <- as.data.frame(s)
  direct <- .C(calvera:::C_calvera_4x4_physical, nrow(l), n, l$eps_o, l$eps_e, l$phi, l$theta,
               l$thickness, 0.6, angle, psi, complex(8 * n), double(8 * n), integer(n), 0L)
  # progressr reports only in interactive sessions unless told otherwise.
  withr::local_options(progressr.enable = TRUE)
  steps <- numeric(0)
  output <- NULL
  messages <- capture.output(type = "message", output <- capture.output(
    r <- withCallingHandlers(solve_4x4(s, angle, psi, 0.6, threads = 2),
                             progression = function(p) {
                               if (p$type == "update") steps <<- c(steps, p$amount)
                             })))
  # No handler is set, so nothing shows.
  expect_identical(c(output, messages), character(0))
  expect_identical(as.vector(t(as.matrix(r[c("Rpp", "Rsp", "Rps", "Rss",
                                             "Tpp", "Tsp", "Tps", "Tss")]))), direct[[12]])
  expect_identical(as.vector(t(as.matrix(r[c("rpp", "rsp", "rps", "rss",
                                             "tpp", "tsp", "tps", "tss")]))), direct[[11]])
  # Progress comes block by block and adds up to the whole sweep.
  if (requireNamespace("progressr", quietly = TRUE)) {
    expect_gt(length(steps), 1)
    expect_identical(sum(steps), as.double(n))
  }
})

test_that("a sweep that fits one block reports no progress", {
  withr::local_options(progressr.enable = TRUE)
  steps <- 0
  withCallingHandlers(solve_2x2(four_media(), angle = c(0, 0.2), wavelength = 0.6),
                      progression = function(p) steps <<- steps + 1)
  expect_identical(steps, 0)
})

test_that("conoscope and ellipsometry take threads and give the same maps", {
  cell <- uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1),
                         theta = c(0, 0.3, 0), thickness = c(0, 10, 0))
  for (method in c("4x4", "2x2")) {
    withr::local_options(calvera.block_points = NULL)
    one <- conoscope(cell, 0.55, n_angle = 20, n_azimuth = 40, threads = 1, method = method)
    withr::local_options(calvera.block_points = 33L)
    expect_identical(conoscope(cell, 0.55, n_angle = 20, n_azimuth = 40, threads = 3,
                               method = method), one)
  }
  s <- four_media()
  from_sweep <- ellipsometry(suppressWarnings(solve_4x4(s, c(0.2, 0.9), 0, 0.6)),
                             angle_unit = "rad")
  expect_identical(ellipsometry(s, angle = c(0.2, 0.9), wavelength = 0.6, threads = 2,
                                angle_unit = "rad"),
                   from_sweep)
  expect_error(ellipsometry(from_sweep, angle = 0.3),
               "further arguments ('...') describe the sweep of a stack", fixed = TRUE)
})

test_that("a sweep cut into pieces for futures has the bits of a local sweep", {
  skip_if_not_installed("future.apply")
  s <- four_media()
  p <- sweep_angles(600)
  local_4x4 <- suppressWarnings(solve_4x4(s, p$angle, p$psi, 0.6))
  # The film at its critical angle is singular for both solvers.
  local_2x2 <- suppressWarnings(solve_2x2(s, p$angle, p$psi, 0.6))

  # Background R sessions, and a socket cluster of this machine, both with
  # this session's library paths so that they find the package.
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan), add = TRUE)
  expect_warning(r <- solve_4x4(s, p$angle, p$psi, 0.6, distribute = TRUE, threads = 1),
                 "the four-by-four solver met a singular matrix at 3 sweep points", fixed = TRUE)
  expect_identical(r, local_4x4)
  expect_warning(r <- solve_2x2(s, p$angle, p$psi, 0.6, distribute = 5),
                 "the two-by-two solver met a singular matrix at 3 sweep points", fixed = TRUE)
  expect_identical(r, local_2x2)

  cluster <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  parallel::clusterCall(cluster, function(paths) invisible(.libPaths(paths)), .libPaths())
  future::plan(future::cluster, workers = cluster)
  expect_identical(suppressWarnings(solve_4x4(s, p$angle, p$psi, 0.6, distribute = 3)),
                   local_4x4)
  withr::local_options(calvera.distribute = TRUE)
  expect_identical(suppressWarnings(solve_2x2(s, p$angle, p$psi, 0.6)), local_2x2)
})

# Air, the film singular at 0.5 rad, a thin metal and a tilted absorbing
# uniaxial film on glass: three films that all absorb but the first.
three_films <- function() {
  uniaxial_stack(eps_o = c(1, sin(0.5)^2, -11.6 + 1.2i, 2.4 + 0.02i, 2.25),
                 eps_e = c(1, sin(0.5)^2, -11.6 + 1.2i, 2.9 + 0.05i, 2.25),
                 theta = c(0, 0, 0, 0.8, 0), phi = c(0, 0, 0, 0.4, 0),
                 thickness = c(0, 0.3, 0.02, 0.45, 0))
}

# One call of calvera_4x4_absorption in the shape of an absorption()
# result: the films of a point on consecutive rows, NaN read as NA.
direct_absorption <- function(stack, angle, psi, wavelength, jones) {
  l <- as.data.frame(stack)
  n <- length(angle)
  films <- nrow(l) - 2L
  out <- .C(calvera:::C_calvera_4x4_absorption, nrow(l), as.integer(n), l$eps_o, l$eps_e,
            l$phi, l$theta, l$thickness, wavelength, angle, psi, jones, double(films * n),
            double(n), double(n), integer(n), 1L)
  na <- function(x) replace(x, is.nan(x), NA_real_)
  list(angle = rep(angle, each = films), psi = rep(psi, each = films),
       layer = rep(seq(2L, films + 1L), times = n), absorbed = na(out[[12]]),
       R = rep(na(out[[13]]), each = films), T = rep(na(out[[14]]), each = films))
}

test_that("absorption() in blocks and on threads has the bits of one library call", {
  s <- three_films()
  p <- sweep_angles(300)
  jones <- c(0.6 + 0.3i, -0.2 + 0.7i)
  reference <- direct_absorption(s, p$angle, p$psi, 0.6, jones)
  # The singular points are NA on every row of theirs, and only they are.
  expect_identical(which(is.na(reference$R)), rep((c(3L, 150L, 299L) - 1L) * 3L, each = 3) + 1:3)
  withr::local_options(progressr.enable = TRUE)
  for (threads in c(1L, 2L)) {
    for (block_points in list(NULL, 1L, 7L, 299L)) {
      withr::local_options(calvera.block_points = block_points)
      label <- sprintf("threads %d, blocks of %s points", threads,
                       if (is.null(block_points)) "one sweep" else block_points)
      steps <- numeric(0)
      expect_warning(
        r <- withCallingHandlers(
          absorption(s, p$angle, p$psi, 0.6, polarisation = jones, threads = threads),
          progression = function(e) if (e$type == "update") steps <<- c(steps, e$amount)),
        sprintf(paste0("the amplitudes have no solution at angle 0.5 (psi %s, point 3), ",
                       "angle 0.5 (psi %s, point 150), angle 0.5 (psi %s, point 299); ",
                       "those points are NA"),
                format(p$psi[3], digits = 10), format(p$psi[150], digits = 10),
                format(p$psi[299], digits = 10)),
        fixed = TRUE, info = label)
      expect_identical(unclass(r)[names(r)], reference, info = label)
      if (!is.null(block_points) && requireNamespace("progressr", quietly = TRUE)) {
        expect_identical(steps, as.double(diff(unique(c(seq(0, 300, by = block_points), 300)))),
                         info = label)
      }
    }
  }
})

test_that("absorption() cut into pieces for futures has the bits of a local sweep", {
  skip_if_not_installed("future.apply")
  s <- three_films()
  p <- sweep_angles(120)
  local <- suppressWarnings(absorption(s, p$angle, p$psi, 0.6, polarisation = "s"))
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan), add = TRUE)
  for (block_points in list(NULL, 11L)) {
    withr::local_options(calvera.block_points = block_points)
    expect_warning(r <- absorption(s, p$angle, p$psi, 0.6, polarisation = "s", distribute = 2),
                   "the amplitudes have no solution at angle 0.5 (psi", fixed = TRUE)
    expect_identical(r, local)
  }
  withr::local_options(calvera.distribute = 3)
  expect_identical(suppressWarnings(absorption(s, p$angle, p$psi, 0.6, polarisation = "s")),
                   local)
})

# Runs `sweep` (R code) in a child R process and sends it SIGINT once the
# sweep has run for a second. Returns the seconds from the signal to the
# child's interrupt handler, and whether the package still gave the right
# result after it.
interrupted_child <- function(setup, sweep) {
  dir <- withr::local_tempdir()
  file <- function(name) file.path(dir, name)
  writeLines(c(
    "suppressPackageStartupMessages(library(calvera))",
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(file("pid"))),
    setup,
    sprintf("writeLines('started', %s)", deparse(file("started"))),
    "tryCatch({",
    sweep,
    sprintf("  writeLines('finished', %s)", deparse(file("finished"))),
    "}, interrupt = function(e) {",
    sprintf("  writeLines(format(as.numeric(Sys.time()), digits = 17), %s)",
            deparse(file("stopped"))),
    "})",
    "after <- solve_4x4(uniaxial_stack(eps_o = c(1, 2.25)), angle = 0.3, wavelength = 0.6)",
    sprintf("saveRDS(after, %s)", deparse(file("after.rds")))), file("child.R"))
  system2(file.path(R.home("bin"), "Rscript"), file("child.R"), wait = FALSE,
          env = paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)))
  wait_for <- function(name, seconds) {
    for (i in seq_len(seconds * 20)) {
      if (file.exists(file(name))) return(TRUE)
      Sys.sleep(0.05)
    }
    FALSE
  }
  if (!wait_for("started", 60)) stop("the child R process did not start its sweep")
  Sys.sleep(1)
  sent <- as.numeric(Sys.time())
  tools::pskill(as.integer(readLines(file("pid"))), tools::SIGINT)
  wait_for("after.rds", 60)
  Sys.sleep(0.2)
  list(latency = if (file.exists(file("stopped"))) as.numeric(readLines(file("stopped"))) - sent,
       finished = file.exists(file("finished")),
       after = if (file.exists(file("after.rds"))) readRDS(file("after.rds")))
}

test_that("an interrupt stops a long sweep within half a second and leaves the package usable", {
  skip_on_os("windows")
  # Two threads each: a sweep of seconds to tens of seconds that the signal
  # cuts short.
  setup <- paste0("s <- uniaxial_stack(eps_o = c(2.25, rep(c(2.4, 2.1), 1999), 1), ",
                  "thickness = c(0, rep(0.1, 3998), 0)); a <- seq(0, 1.4, length.out = 20000)")
  expected <- solve_4x4(uniaxial_stack(eps_o = c(1, 2.25)), angle = 0.3, wavelength = 0.6)
  for (sweep in c("  solve_4x4(s, a, 0, 0.6, threads = 2)",
                  "  solve_2x2(s, rep(a, 10), 0, 0.6, threads = 2)",
                  "  absorption(s, a[1:3000], 0, 0.6, threads = 2)")) {
    child <- interrupted_child(setup, sweep)
    expect_false(child$finished, info = sweep)
    expect_false(is.null(child$latency), info = sweep)
    if (!is.null(child$latency)) expect_lt(child$latency, 0.5)
    expect_identical(child$after, expected, info = sweep)
  }
})

test_that("the library's failure to get working memory is an error, never a result", {
  skip_if_not(file.exists("/proc/self/status") && nzchar(Sys.which("prlimit")),
              "needs Linux and prlimit to limit a child's memory")
  # A child R process builds a stack of millions of layers, solves it once,
  # then limits its own address space to what it uses plus a margin too
  # small for the library's working memory for so many layers (the two-by-
  # two solver falls back on a table of one double per layer, so its margin
  # is below that too) and solves again.
  cases <- list(
    list(solver = "solve_4x4", layers = 1e6, margin = 64e6,
         message = "the four-by-four solver could not allocate its working memory"),
    list(solver = "solve_2x2", layers = 2e6, margin = 4e6,
         message = "the two-by-two solver could not allocate its working memory"),
    list(solver = "absorption", layers = 1e6, margin = 64e6,
         message = "the absorption of the films could not allocate its working memory"))
  dir <- withr::local_tempdir()
  for (case in cases) {
    script <- file.path(dir, "child.R")
    writeLines(c(
      "suppressPackageStartupMessages(library(calvera))",
      sprintf("s <- uniaxial_stack(eps_o = rep(c(2.25, 2.1), length.out = %.0f),", case$layers),
      "                    thickness = 0.001)",
      sprintf("r <- %s(s, angle = 0.1, wavelength = 0.6, threads = 1)", case$solver),
      "used <- as.double(sub('[^0-9]*([0-9]+).*', '\\\\1',",
      "  grep('^VmSize', readLines('/proc/self/status'), value = TRUE))) * 1024",
      sprintf("system(sprintf('prlimit --pid %%d --as=%%.0f', Sys.getpid(), used + %.0f))",
              case$margin),
      sprintf("message(tryCatch({ %s(s, angle = 0.1, wavelength = 0.6, threads = 1); 'computed' },",
              case$solver),
      "                 error = conditionMessage))"), script)
    out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE, stderr = TRUE,
                   env = paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)))
    expect_match(paste(out, collapse = "\n"),
                 sprintf("%s for a stack of %.0f layers on 1 thread", case$message, case$layers),
                 fixed = TRUE, info = case$solver)
  }
})

test_that("every registered routine can be called by its name", {
  routines <- getDLLRegisteredRoutines("calvera")$.C
  expect_true(all(c("ainter_", "cinter_", "sort_", "lien_2x2_optics", "calvera_4x4_sweep")
                  %in% names(routines)))
  for (name in names(routines)) {
    expect_true(is.loaded(name, PACKAGE = "calvera", type = "C"), info = name)
  }
  # Dynamic lookup stays off: an exported library symbol that is not
  # registered is not reachable.
  expect_false(is.loaded("_lien_2x2_stack", PACKAGE = "calvera"))
  keys <- c(0.3, 2.5, -1, 7, 0.9)
  sorted <- .C("sort_", keys, 5L, integer(5), PACKAGE = "calvera")[[3]]
  expect_identical(sorted, order(keys, decreasing = TRUE))
  s <- glass_film_air()
  l <- as.data.frame(s)
  by_name <- .C("ainter_", 3L, 2L, l$eps_o, l$eps_e, l$phi, l$theta, l$thickness, 0.6328,
                double(16), complex(16), c(0.2, 0.7), c(0, 1), PACKAGE = "calvera")
  r <- solve_4x4(s, angle = c(0.2, 0.7), psi = c(0, 1), wavelength = 0.6328, raw = TRUE)
  powers <- c("Rpp", "Rsp", "Rps", "Rss", "Tpp", "Tsp", "Tps", "Tss")
  expect_identical(by_name[[9]], as.vector(t(as.matrix(r[powers]))))
  physical <- .C("calvera_4x4_physical", 3L, 2L, l$eps_o, l$eps_e, l$phi, l$theta,
                 l$thickness, 0.6328, c(0.2, 0.7), c(0, 1), complex(16), double(16),
                 integer(2), 1L, PACKAGE = "calvera")
  r <- solve_4x4(s, angle = c(0.2, 0.7), psi = c(0, 1), wavelength = 0.6328)
  expect_identical(physical[[12]], as.vector(t(as.matrix(r[powers]))))
})

test_that("a script run by Rscript shows a progress bar where it asks for one", {
  skip_if_not_installed("progressr")
  rscript <- file.path(R.home("bin"), "Rscript")
  sweep <- paste0("s <- uniaxial_stack(eps_o = c(1, 2.4, 2.25), thickness = c(0, 0.5, 0)); ",
                  "x <- solve_4x4(s, angle = seq(0, 1.4, length.out = 20000), ",
                  "wavelength = 0.6, threads = 1)")
  cases <- list(
    list(setup = "progressr::handlers(global = TRUE)", run = sweep, bar = TRUE),
    list(setup = "", run = sprintf("progressr::with_progress({%s})", sweep), bar = TRUE),
    list(setup = "", run = sweep, bar = FALSE),
    list(setup = "options(progressr.enable = FALSE); progressr::handlers(global = TRUE)",
         run = sweep, bar = FALSE)
  )
  for (case in cases) {
    script <- tempfile(fileext = ".R")
    # Blocks of a fixed size, so that the sweep has ten of them whatever the
    # machine's speed.
    writeLines(c("library(calvera)", "options(calvera.block_points = 2000)", case$setup,
                 case$run, "cat('finished\\n')"), script)
    output <- system2(rscript, c("--vanilla", script), stdout = TRUE, stderr = TRUE,
                      env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
    unlink(script)
    lines <- unlist(strsplit(output, "\r", fixed = TRUE))
    expect_true("finished" %in% lines, info = case$run)
    expect_identical(any(grepl("\\|=+\\| *100%", lines)), case$bar,
                     info = paste(case$setup, case$run))
  }
})
