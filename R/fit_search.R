# Fits run many times: a global search from many starts over the bounds, a
# map of the MSE over two parameters, and batch fits of many data sets with
# one model (a wafer map). The fits are independent of each other, so they
# are shared out among worker processes (forked on the cores) or computed
# in the futures of the plan the user has set (future::plan()); each fit
# depends on its own inputs alone, so the results have the same bits
# whatever the number of workers.

# Applies `f` to every element of `jobs`: in futures (`distribute`), on
# `cores` forked processes (where the system can fork), or in turn. Each
# worker computes its fit's library calls on one thread; in turn they use
# the threads of the option calvera.threads. An error in a job is raised
# here.
run_jobs <- function(jobs, f, cores, distribute, call) {
  if (!is.logical(distribute) || length(distribute) != 1 || is.na(distribute)) {
    argument_error("'distribute' must be TRUE or FALSE", call)
  }
  cores <- parallel_width(check_threads(cores, call))
  single <- function(job) withr_threads(f(job))
  out <- if (distribute) {
    if (!requireNamespace("future.apply", quietly = TRUE)) {
      argument_error(paste0("'distribute' needs the package future.apply (and a plan set ",
                            "with future::plan()): install it, or leave 'distribute' FALSE"),
                     call)
    }
    future.apply::future_lapply(jobs, single, future.seed = NULL, future.packages = "calvera")
  } else if (cores > 1 && length(jobs) > 1 && .Platform$OS.type == "unix") {
    parallel::mclapply(jobs, single, mc.cores = min(cores, length(jobs)),
                       mc.preschedule = TRUE)
  } else {
    lapply(jobs, f)
  }
  failed <- vapply(out, inherits, logical(1), "try-error")
  if (any(failed)) {
    argument_error(sprintf("a fit failed in a worker: %s",
                           conditionMessage(attr(out[[which(failed)[1]]], "condition"))), call)
  }
  # A forked worker that died (killed, out of memory) leaves NULL.
  if (length(out) != length(jobs) || (!distribute && cores > 1 &&
                                      any(vapply(out, is.null, logical(1))))) {
    argument_error("a worker process ended without sending back its fits", call)
  }
  out
}

# Evaluates `expr` with the library on one thread.
withr_threads <- function(expr) {
  old <- options(calvera.threads = 1L)
  on.exit(options(old))
  expr
}

# The first n points of the Halton sequence in d dimensions (bases the first
# d primes, the radical inverse of 1, 2, ..., n), a matrix n x d in [0, 1).
halton_points <- function(n, d) {
  primes <- c(2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71)
  if (d > length(primes)) stop("at most ", length(primes), " free parameters")
  sapply(primes[seq_len(d)], function(base) {
    vapply(seq_len(n), function(i) {
      f <- 1
      r <- 0
      while (i > 0) {
        f <- f / base
        r <- r + f * (i %% base)
        i <- i %/% base
      }
      r
    }, numeric(1))
  })
}

#' Global search over the bounds of the parameters
#'
#' Runs a local fit of [fit_stack()] from each of many starts spread over
#' the bounds of the free parameters, and returns the distinct minima found,
#' best first. A thick film's thickness, for instance, has a local minimum
#' of the MSE about every half wavelength of optical path; a local fit finds
#' the one nearest its start, the global search the best of those its starts
#' reach.
#'
#' **Starts.** The free parameters' starts are the first `starts` points of
#' the Halton sequence (bases 2, 3, 5, ...) scaled to their bounds, `lower +
#' (upper - lower) * h`: a deterministic, low-discrepancy set, the same in
#' every run and in the Python package. Every free parameter needs finite
#' bounds. The values of `start` are kept for the fixed parameters.
#'
#' **Distinct minima.** Two local fits reach the same minimum when each of
#' their free parameters differs by at most `distinct` times the span of
#' its bounds; of each such group the fit with the lowest MSE is kept, and
#' the groups are ordered by it.
#'
#' @param model,data,start,lower,upper,fixed,quantity,unit,angle_unit,direction,uncertainty,control
#'   As for [fit_stack()].
#' @param starts Number of starts.
#' @param keep Number of distinct minima returned, at most.
#' @param distinct Tolerance of two fits' parameters, as a fraction of
#'   their bounds' span, within which they count as one minimum.
#' @param cores Number of worker processes sharing the local fits (forked;
#'   0 for every core); the results do not depend on it.
#' @param distribute Whether to compute the local fits in the futures of
#'   the plan set with `future::plan()` (needs the package future.apply).
#' @return An object of class `calvera_global_fit`: `fits`, the distinct
#'   minima's fits (class `calvera_fit`), best first; `table`, a data frame
#'   with one row per minimum (its MSE, parameters, convergence and the
#'   number of starts that reached it); `starts`, the matrix of starts;
#'   `best`, the first fit; `failed_starts`, the number of starts at which
#'   the model or the solver could not be evaluated (they are left out).
#'   `print()` shows the table, `coef()` the best fit's estimates.
#' @seealso [fit_stack()], [mse_map()]
#' @examples
#' model <- function(p, wavelength) {
#'   uniaxial_stack(eps_o = c(1, 1.46^2, (3.88 + 0.02i)^2), thickness = c(0, p$d, 0))
#' }
#' e <- ellipsometry(solve_4x4(model(list(d = 1500), NA), angle = 70,
#'                             wavelength = seq(500, 700, 10), angle_unit = "deg"),
#'                   angle_unit = "deg")
#' k <- seq_len(nrow(e))
#' data <- data.frame(wavelength = e$wavelength, angle = 70, Psi = e$Psi_pp + 0.02 * sin(k),
#'                    Delta = e$Delta_pp + 0.05 * cos(1.7 * k))
#' search <- fit_global(model, data, start = c(d = 1000), lower = c(d = 1000),
#'                      upper = c(d = 2000), unit = "nm", angle_unit = "deg",
#'                      uncertainty = c(Psi = 0.02, Delta = 0.05), starts = 12)
#' search
#' @export
fit_global <- function(model, data, start, lower, upper, fixed = NULL, quantity = NULL,
                       unit = NULL, angle_unit = NULL,
                       direction = c("reflection", "transmission"), uncertainty = NULL,
                       control = list(), starts = 32, keep = 5, distinct = 1e-3, cores = 1,
                       distribute = FALSE) {
  call <- sys.call()
  count <- function(x, name) {
    if (!is.numeric(x) || length(x) != 1 || !is.finite(x) || x < 1 || x != round(x)) {
      argument_error(sprintf("'%s' must be a whole number of at least 1", name), call)
    }
    as.integer(x)
  }
  starts <- count(starts, "starts")
  keep <- count(keep, "keep")
  if (!is.numeric(distinct) || length(distinct) != 1 || !(distinct > 0) || distinct >= 1) {
    argument_error("'distinct' must be a fraction of the bounds' span, above 0 and below 1",
                   call)
  }
  if (missing(lower) || missing(upper)) {
    argument_error("'lower' and 'upper' are needed: the starts are spread over the bounds", call)
  }
  params <- fit_parameters(start, lower, upper, fixed, call)
  unbounded <- params$free[!is.finite(params$lower) | !is.finite(params$upper)]
  if (length(unbounded) > 0) {
    argument_error(sprintf(paste0("free parameter '%s' needs finite bounds: the starts are ",
                                  "spread over them"), unbounded[1]), call)
  }
  span <- params$upper - params$lower
  points <- halton_points(starts, length(params$free))
  grid <- sweep(sweep(points, 2, span, `*`), 2, params$lower, `+`)
  colnames(grid) <- params$free
  jobs <- lapply(seq_len(starts), function(k) {
    values <- params$values
    values[params$free] <- grid[k, ]
    values
  })
  settings <- list(model = model, data = data, lower = lower, upper = upper, fixed = fixed,
                   quantity = quantity, unit = unit, angle_unit = angle_unit,
                   uncertainty = uncertainty, control = control)
  if (!missing(direction)) settings$direction <- direction
  # A start at which the model cannot be evaluated gives no fit (its
  # reason is kept); the others go on.
  local <- function(values) {
    tryCatch(suppressWarnings(do.call(fit_stack, c(settings, list(start = values)))),
             error = function(e) conditionMessage(e))
  }
  fits <- run_jobs(jobs, local, cores, distribute, call)
  usable <- vapply(fits, inherits, logical(1), "calvera_fit")
  if (!any(usable)) {
    argument_error(sprintf("no start could be fitted; the first: %s", fits[[1]]), call)
  }
  failed_starts <- sum(!usable)
  fits <- fits[usable]
  mse <- vapply(fits, `[[`, numeric(1), "mse")
  order_of <- order(mse, seq_along(mse))
  # Group the fits, best first: each fit joins the first kept one within
  # the tolerance.
  kept <- integer(0)
  reached <- integer(0)
  for (k in order_of) {
    near <- vapply(kept, function(j) {
      all(abs(fits[[k]]$coefficients - fits[[j]]$coefficients) <= distinct * span)
    }, logical(1))
    if (any(near)) {
      reached[which(near)[1]] <- reached[which(near)[1]] + 1L
    } else {
      kept <- c(kept, k)
      reached <- c(reached, 1L)
    }
  }
  shown <- seq_len(min(keep, length(kept)))
  best <- fits[kept[shown]]
  table <- data.frame(rank = shown, mse = vapply(best, `[[`, numeric(1), "mse"))
  for (name in params$free) {
    table[[name]] <- vapply(best, function(f) f$coefficients[[name]], numeric(1))
  }
  table$converged <- vapply(best, `[[`, logical(1), "converged")
  table$starts <- reached[shown]
  structure(list(fits = best, table = table, starts = grid, best = best[[1]],
                 n_minima = length(kept), failed_starts = failed_starts, call = match.call()),
            class = "calvera_global_fit")
}

#' @rdname fit_global
#' @param x,object A `calvera_global_fit`.
#' @param ... Not used.
#' @export
print.calvera_global_fit <- function(x, ...) {
  cat(sprintf("<calvera global search: %d starts, %d distinct minim%s, best MSE %s>\n",
              nrow(x$starts), x$n_minima, if (x$n_minima == 1) "um" else "a",
              format(signif(x$table$mse[1], 4))))
  print(x$table, row.names = FALSE)
  if (x$failed_starts > 0) {
    cat(sprintf("%d start%s could not be fitted\n", x$failed_starts,
                if (x$failed_starts == 1) "" else "s"))
  }
  invisible(x)
}

#' @rdname fit_global
#' @export
coef.calvera_global_fit <- function(object, ...) object$best$coefficients

# The residual machinery of a fit made by fit_stack(), to evaluate its model
# at other parameter values.
fit_problem <- function(fit, call) {
  setup <- list(model = fit$model, data = fit$data, quantity = fit$quantity,
                columns = fit$columns, unit = fit$unit, angle_unit = fit$angle_unit,
                direction = fit$direction, sigma = fit$sigma,
                reads_wavelength = model_reads_wavelength(fit$model),
                points = fit_points(fit$data$wavelength, fit$data$angle, fit$angle_unit, call))
  list(setup = setup, params = list(values = fit$parameters, free = fit$free))
}

#' Map of a fit's MSE over two parameters
#'
#' Evaluates the MSE of a fit made by [fit_stack()] on a grid of two of its
#' free parameters, the others held at their fitted values (or refitted at
#' every node, `refit = TRUE`), for a picture of the minimum's shape, its
#' correlations and any other minima nearby.
#'
#' The MSE at a node is the fit's: the root of the sum of squared weighted
#' residuals over the fit's degrees of freedom, so the map at the fit's own
#' parameters is the fit's MSE. Without refitting, the models of many nodes
#' are solved together, in library calls shared out among threads (the
#' option `calvera.threads`); refitted nodes are fits of their own, shared
#' out among `cores` worker processes or futures as in [fit_global()]. A
#' node at which the model cannot be evaluated has MSE `NA`.
#'
#' @param fit A `calvera_fit`.
#' @param x,y Names of two free parameters of the fit (for `plot()`, `x` is
#'   the map).
#' @param x_range,y_range Ranges of the grid; by default the estimate plus
#'   and minus five standard errors (or 10 % of the estimate, or 1, where
#'   the error is not finite), within the fit's bounds.
#' @param n Nodes along each parameter: one number, or two (along `x`,
#'   `y`).
#' @param refit Whether the other free parameters are refitted at every
#'   node (starting from their fitted values).
#' @param cores,distribute As for [fit_global()], for refitted nodes.
#' @return A data frame of class `calvera_mse_map` with one row per node:
#'   the columns named by `x` and `y` and `mse` (`x` fastest), the fit's
#'   estimates in the attribute `estimate`. `plot()` draws it as an image
#'   with contours and the fit's estimate marked; with ggplot2 installed
#'   `ggplot2::autoplot()` draws it as a raster.
#' @seealso [fit_stack()], [fit_global()]
#' @examples
#' model <- function(p, wavelength) {
#'   uniaxial_stack(eps_o = c(1, p$n^2, (3.88 + 0.02i)^2), thickness = c(0, p$d, 0))
#' }
#' e <- ellipsometry(solve_4x4(model(list(n = 1.46, d = 100), NA), angle = c(60, 70),
#'                             wavelength = seq(400, 800, 50), angle_unit = "deg"),
#'                   angle_unit = "deg")
#' data <- data.frame(wavelength = e$wavelength, angle = e$angle,
#'                    Psi = e$Psi_pp + 0.01, Delta = e$Delta_pp - 0.02)
#' fit <- fit_stack(model, data, start = c(n = 1.5, d = 90), unit = "nm", angle_unit = "deg",
#'                  uncertainty = c(Psi = 0.02, Delta = 0.05))
#' map <- mse_map(fit, "d", "n", n = 15)
#' plot(map)
#' @export
mse_map <- function(fit, x, y, x_range = NULL, y_range = NULL, n = 21, refit = FALSE,
                    cores = 1, distribute = FALSE) {
  call <- sys.call()
  if (!inherits(fit, "calvera_fit")) argument_error("'fit' must be a fit made by fit_stack()",
                                                    call)
  for (name in c("x", "y")) {
    v <- get(name)
    if (!is.character(v) || length(v) != 1 || !(v %in% fit$free)) {
      argument_error(sprintf("'%s' must name a free parameter of the fit (%s)", name,
                             paste(fit$free, collapse = ", ")), call)
    }
  }
  if (x == y) argument_error("'x' and 'y' must name two different parameters", call)
  if (!is.numeric(n) || !(length(n) %in% 1:2) || any(!is.finite(n)) || any(n < 2) ||
      any(n != round(n))) {
    argument_error("'n' must be one or two whole numbers of at least 2", call)
  }
  n <- rep_len(as.integer(n), 2)
  if (!is.logical(refit) || length(refit) != 1 || is.na(refit)) {
    argument_error("'refit' must be TRUE or FALSE", call)
  }
  axis <- function(name, range, what, count) {
    estimate <- fit$coefficients[[name]]
    if (is.null(range)) {
      error <- fit$std_error[[name]]
      half <- if (is.finite(error) && error > 0) 5 * error else
        max(abs(estimate) * 0.1, if (estimate == 0) 1 else 0)
      range <- c(max(estimate - half, fit$lower[[name]]), min(estimate + half, fit$upper[[name]]))
    }
    if (!is.numeric(range) || length(range) != 2 || any(!is.finite(range)) ||
        !(range[1] < range[2])) {
      argument_error(sprintf("'%s' must be two increasing finite numbers", what), call)
    }
    seq(range[1], range[2], length.out = count)
  }
  xs <- axis(x, x_range, "x_range", n[1])
  ys <- axis(y, y_range, "y_range", n[2])
  nodes <- expand.grid(x = xs, y = ys)
  names(nodes) <- c(x, y)
  mse <- if (!refit) {
    map_nodes(fit, nodes, call)
  } else {
    others <- setdiff(fit$free, c(x, y))
    if (length(others) == 0) {
      map_nodes(fit, nodes, call)
    } else {
      jobs <- lapply(seq_len(nrow(nodes)), function(k) {
        values <- fit$parameters
        values[c(x, y)] <- unlist(nodes[k, ])
        values
      })
      problem <- fit_problem(fit, call)
      refitted <- function(values) {
        params <- list(values = values, free = others, lower = unname(fit$lower[others]),
                       upper = unname(fit$upper[others]))
        residuals_of <- fit_residuals(problem$setup, params)
        search <- least_squares_search(residuals_of$sets, params, list())
        r <- residuals_of$sets(list(search$par))[[1]]
        if (any(r == failed_residual)) NA_real_ else sqrt(sum(r^2) / fit$dof)
      }
      unlist(run_jobs(jobs, refitted, cores, distribute, call))
    }
  }
  out <- nodes
  out$mse <- mse
  structure(out, class = c("calvera_mse_map", "data.frame"),
            estimate = fit$coefficients[c(x, y)], parameters = c(x, y), refit = refit)
}

# The MSE of the fit at every node, the other parameters at their fitted
# values: the nodes' models solved some hundred at a time in one library
# call each.
map_nodes <- function(fit, nodes, call) {
  problem <- fit_problem(fit, call)
  setup <- problem$setup
  chunk <- 128L
  mse <- numeric(nrow(nodes))
  for (first in seq(1L, nrow(nodes), by = chunk)) {
    rows <- first:min(nrow(nodes), first + chunk - 1L)
    sets <- lapply(rows, function(k) {
      values <- fit$parameters
      values[names(nodes)] <- unlist(nodes[k, ])
      values
    })
    computed <- model_quantity_sets(setup, sets, setup$points, strict = FALSE)
    mse[rows] <- vapply(computed, function(q) {
      if (is.null(q)) NA_real_ else sqrt(sum(weighted_residuals(setup, q)^2) / fit$dof)
    }, numeric(1))
  }
  mse
}

#' @rdname mse_map
#' @param ... Passed to [graphics::image()] by `plot()`; not used by
#'   `autoplot()`.
#' @export
plot.calvera_mse_map <- function(x, ...) {
  names <- attr(x, "parameters")
  xs <- sort(unique(x[[names[1]]]))
  ys <- sort(unique(x[[names[2]]]))
  z <- matrix(x$mse, length(xs), length(ys))
  args <- utils::modifyList(list(x = xs, y = ys, z = z, xlab = names[1], ylab = names[2],
                                 col = grDevices::hcl.colors(64, "viridis"),
                                 main = sprintf("MSE over %s and %s%s", names[1], names[2],
                                                if (isTRUE(attr(x, "refit")))
                                                  " (others refitted)" else "")),
                            list(...))
  do.call(graphics::image, args)
  if (any(is.finite(z))) graphics::contour(xs, ys, z, add = TRUE)
  estimate <- attr(x, "estimate")
  graphics::points(estimate[1], estimate[2], pch = 3, cex = 1.5, lwd = 2)
  invisible(x)
}

# The name is that of an S3 method of ggplot2::autoplot().
# nolint start: object_name_linter.
#' @rdname mse_map
#' @param object A `calvera_mse_map`.
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_mse_map <- function(object, ...) {
  names <- attr(object, "parameters")
  estimate <- attr(object, "estimate")
  ggplot2::ggplot(as.data.frame(object),
                  ggplot2::aes(x = .data[[names[1]]], y = .data[[names[2]]],
                               fill = .data$mse)) +
    ggplot2::geom_raster() +
    ggplot2::geom_contour(ggplot2::aes(z = .data$mse), colour = "white") +
    ggplot2::annotate("point", x = estimate[[1]], y = estimate[[2]], shape = 3, size = 3) +
    ggplot2::labs(x = names[1], y = names[2], fill = "MSE")
}
# nolint end

#' Batch fits of many data sets with one model
#'
#' Fits one model to each of many data sets, the sites of a wafer map or
#' the spots of a line scan, each from the same start, and returns one row
#' per site with its parameters, standard errors, MSE and convergence.
#'
#' The sites are independent fits of [fit_stack()], shared out among
#' `cores` worker processes (forked, each computing on one thread) or
#' computed in the futures of the plan set with `future::plan()`
#' (`distribute = TRUE`); each site's result depends on its data alone, so
#' the table has the same bits whatever `cores` and with futures. A site
#' whose fit fails (its model cannot be evaluated at its data) has `NA`
#' parameters and its reason in `message`; a site that does not converge
#' says so in `converged` (no warning is given per site).
#'
#' @param model,start,lower,upper,fixed,quantity,unit,angle_unit,direction,uncertainty,control
#'   As for [fit_stack()], the same for every site.
#' @param data The measurements of every site: a list of data sets (its
#'   names name the sites), or one data frame with a column naming each
#'   row's site.
#' @param site The column of `data` that names the sites, when `data` is
#'   one data frame.
#' @param cores,distribute As for [fit_global()].
#' @param keep_fits Whether to keep each site's `calvera_fit` (in the
#'   attribute `fits`).
#' @return A data frame of class `calvera_batch_fit`: `site`, each free
#'   parameter and its standard error (`name_se`), `mse`, `converged`,
#'   `iterations` and `message`, one row per site in the order of the sites.
#' @seealso [fit_stack()]
#' @examples
#' model <- function(p, wavelength) {
#'   uniaxial_stack(eps_o = c(1, 1.46^2, (3.88 + 0.02i)^2), thickness = c(0, p$d, 0))
#' }
#' site_data <- function(d) {
#'   e <- ellipsometry(solve_4x4(model(list(d = d), NA), angle = 70,
#'                               wavelength = seq(400, 800, 50), angle_unit = "deg"),
#'                     angle_unit = "deg")
#'   k <- seq_len(nrow(e)) + d
#'   data.frame(wavelength = e$wavelength, angle = 70, Psi = e$Psi_pp + 0.02 * sin(k),
#'              Delta = e$Delta_pp + 0.05 * cos(1.7 * k))
#' }
#' sites <- lapply(c(a = 95, b = 100, c = 105), site_data)
#' fit_batch(model, sites, start = c(d = 90), lower = c(d = 0), upper = c(d = 300),
#'           unit = "nm", angle_unit = "deg", uncertainty = c(Psi = 0.02, Delta = 0.05))
#' @export
fit_batch <- function(model, data, start, lower = NULL, upper = NULL, fixed = NULL,
                      quantity = NULL, unit = NULL, angle_unit = NULL,
                      direction = c("reflection", "transmission"), uncertainty = NULL,
                      control = list(), site = "site", cores = 1, distribute = FALSE,
                      keep_fits = FALSE) {
  call <- sys.call()
  if (missing(data)) argument_error("'data' is missing: give the sites' measurements", call)
  if (is.data.frame(data)) {
    if (!is.character(site) || length(site) != 1 || !(site %in% names(data))) {
      argument_error(sprintf("'data' has no column '%s' naming the sites", site), call)
    }
    key <- data[[site]]
    sets <- lapply(split(seq_len(nrow(data)), factor(key, levels = unique(key))), function(rows) {
      d <- data[rows, setdiff(names(data), site), drop = FALSE]
      for (a in c("wavelength_unit", "angle_unit", "quantity")) attr(d, a) <- attr(data, a)
      d
    })
  } else if (is.list(data) && length(data) > 0) {
    sets <- data
    if (is.null(names(sets))) names(sets) <- as.character(seq_along(sets))
  } else {
    argument_error("'data' must be a list of data sets or a data frame with a site column",
                   call)
  }
  params <- fit_parameters(start, lower, upper, fixed, call)
  settings <- list(model = model, start = start, lower = lower, upper = upper, fixed = fixed,
                   quantity = quantity, unit = unit, angle_unit = angle_unit,
                   uncertainty = uncertainty, control = control)
  if (!missing(direction)) settings$direction <- direction
  # A worker sends back the figures of its site's row only (unless the
  # fits are kept): a whole fit holds its data and model.
  one <- function(d) {
    fit <- tryCatch(suppressWarnings(do.call(fit_stack, c(settings, list(data = d)))),
                    error = function(e) conditionMessage(e))
    if (keep_fits || !inherits(fit, "calvera_fit")) return(fit)
    structure(fit[c("coefficients", "std_error", "mse", "converged", "iterations", "message")],
              class = "calvera_fit")
  }
  fits <- run_jobs(unname(sets), one, cores, distribute, call)
  table <- data.frame(site = names(sets), stringsAsFactors = FALSE)
  ok <- vapply(fits, inherits, logical(1), "calvera_fit")
  pick <- function(f, default) {
    vapply(seq_along(fits), function(k) if (ok[k]) f(fits[[k]]) else default, default)
  }
  for (name in params$free) {
    table[[name]] <- pick(function(f) f$coefficients[[name]], NA_real_)
    table[[paste0(name, "_se")]] <- pick(function(f) f$std_error[[name]], NA_real_)
  }
  table$mse <- pick(function(f) f$mse, NA_real_)
  table$converged <- pick(function(f) f$converged, FALSE)
  table$iterations <- pick(function(f) as.integer(f$iterations), NA_integer_)
  table$message <- vapply(seq_along(fits), function(k) {
    if (ok[k]) fits[[k]]$message else fits[[k]]
  }, character(1))
  if (any(!ok)) {
    warning(simpleWarning(sprintf("%d of %d sites could not be fitted (first, site '%s': %s)",
                                  sum(!ok), length(ok), table$site[!ok][1],
                                  table$message[!ok][1]), call))
  }
  class(table) <- c("calvera_batch_fit", "data.frame")
  if (keep_fits) attr(table, "fits") <- stats::setNames(fits, names(sets))
  table
}

#' @rdname fit_batch
#' @param x A `calvera_batch_fit`.
#' @param ... Passed to [print.data.frame()].
#' @export
print.calvera_batch_fit <- function(x, ...) {
  cat(sprintf("<calvera batch fit: %d sites, %d converged>\n", nrow(x), sum(x$converged)))
  shown <- as.data.frame(x)
  # The search's stopping message only where it did not converge.
  shown$message <- ifelse(x$converged, "", x$message)
  if (all(x$converged)) shown$message <- NULL
  print(shown, ...)
  invisible(x)
}
