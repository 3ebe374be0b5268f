# Several samples fitted together: parameters shared by every sample or
# given to each, the residuals of all samples from one library call per
# evaluation, and the statistics of the joint solution.

#' Fit several samples together
#'
#' Fits models of several samples to their measured data at once, some
#' parameters shared by every sample (a film material's dispersion
#' coefficients, an angle offset of the instrument) and others given to
#' each sample (its thickness), by the search and the statistics of
#' [fit_stack()] applied to the residuals of every sample together.
#'
#' **Samples.** `samples` is a list of samples, each a list with `model`
#' (a function `model(p, wavelength)` returning a stack, as for
#' [fit_stack()]) and `data` (its measurements), and optionally
#' `uncertainty` (as in [fit_stack()], for that sample's data). The names of
#' the list name the samples (`"1"`, `"2"`, ... when unnamed). Every sample
#' is fitted in the same units (`unit`, `angle_unit`; by default those of
#' the first sample's data); the samples may hold different kinds of
#' measurement.
#'
#' **Shared and per-sample parameters.** Every parameter of `start` is
#' shared unless named in `per_sample`. A per-sample parameter `d` of
#' samples `thin` and `thick` becomes the parameters `d[thin]` and
#' `d[thick]` of the fit; each sample's model sees its own value as `p$d`.
#' `start`, `lower`, `upper` and `fixed` take either the plain name (the
#' same for every sample) or the names with the sample (for one sample:
#' `start = c(A = 1.45, d = 100, "d[thick]" = 300)`).
#'
#' **Computation.** At each evaluation of the residuals, the stacks of
#' every sample (for the estimate, or all the perturbed sets of the
#' Jacobian) are solved in one call of the library's four-by-four solver,
#' each at its own sample's measured points, the stacks shared out among
#' threads (the option `calvera.threads`).
#'
#' **Figures of merit.** The MSE of the fit is that of [fit_stack()] over
#' every measured value of every sample, \eqn{N}{N} values and
#' \eqn{M}{M} free parameters. The MSE of sample \eqn{s}{s} with
#' \eqn{N_s}{N_s} values divides its own sum of squared weighted residuals
#' by \eqn{N_s (1 - M/N)}{N_s (1 - M/N)}, so that the square of the fit's
#' MSE is the mean of the samples' squares weighted by their numbers of
#' values. Standard errors and correlations are those of [fit_stack()],
#' from the Jacobian of all the residuals.
#'
#' @param samples A list of samples, each `list(model = , data = )` with
#'   an optional `uncertainty`.
#' @param start Named starting values of every parameter (shared ones,
#'   per-sample ones by plain name or with the sample).
#' @param per_sample Names of the parameters that each sample has its own
#'   value of.
#' @param lower,upper,fixed,quantity,unit,angle_unit,direction,control As
#'   for [fit_stack()]; bounds and `fixed` by plain or per-sample name.
#' @param uncertainty As for [fit_stack()], for every sample that gives no
#'   `uncertainty` of its own.
#' @return An object of class `calvera_samples_fit`: `coefficients`,
#'   `std_error`, `vcov`, `correlation` of the free parameters (per-sample
#'   ones named `name[sample]`), `parameters` (all), `shared` and
#'   `per_sample` (the names of each kind), `estimates` (a data frame, one
#'   row per sample: its per-sample parameters and their errors), `mse`,
#'   `sample_mse`, `n_values`, `n_free`, `converged`, `iterations`,
#'   `message` and `fits` (per sample: its `data`, `fitted` values and
#'   weighted `residuals`). Methods: `print()`, `coef()`, `vcov()`.
#' @seealso [fit_stack()], [fit_global()], [fit_batch()]
#' @examples
#' # Two films of one Cauchy material, 100 and 300 nm, on a substrate of
#' # index 3.88 + 0.02i: the coefficients shared, the thicknesses per
#' # sample.
#' model <- function(p, wavelength) {
#'   uniaxial_stack(eps_o = list(1, cauchy_material(c(p$A, p$B), unit = "um"),
#'                               (3.88 + 0.02i)^2),
#'                  thickness = c(0, p$d, 0), unit = "nm")
#' }
#' measure <- function(d) {
#'   e <- ellipsometry(solve_4x4(model(list(A = 1.45, B = 0.004, d = d), NA),
#'                               angle = c(65, 75), wavelength = seq(400, 800, 50),
#'                               unit = "nm", angle_unit = "deg"), angle_unit = "deg")
#'   # A deterministic stand-in for an instrument's noise.
#'   k <- seq_len(nrow(e))
#'   data.frame(wavelength = e$wavelength, angle = e$angle, Psi = e$Psi_pp + 0.02 * sin(k),
#'              Delta = e$Delta_pp + 0.05 * cos(1.7 * k))
#' }
#' samples <- list(thin = list(model = model, data = measure(100)),
#'                 thick = list(model = model, data = measure(300)))
#' fit <- fit_samples(samples, start = c(A = 1.5, B = 0.003, d = 110, "d[thick]" = 290),
#'                    per_sample = "d", lower = c(A = 1, B = 0, d = 0),
#'                    upper = c(A = 2, B = 0.05, d = 1000), unit = "nm", angle_unit = "deg",
#'                    uncertainty = c(Psi = 0.02, Delta = 0.05))
#' fit
#' @export
fit_samples <- function(samples, start, per_sample = NULL, lower = NULL, upper = NULL,
                        fixed = NULL, quantity = NULL, unit = NULL, angle_unit = NULL,
                        direction = c("reflection", "transmission"), uncertainty = NULL,
                        control = list()) {
  call <- sys.call()
  if (missing(samples) || !is.list(samples) || length(samples) == 0 ||
      inherits(samples, "data.frame")) {
    argument_error("'samples' must be a list of samples, each list(model = , data = )", call)
  }
  names_of <- names(samples) %||% rep("", length(samples))
  names_of[!nzchar(names_of)] <- as.character(seq_along(samples))[!nzchar(names_of)]
  if (anyDuplicated(names_of)) {
    argument_error(sprintf("sample name '%s' is given twice", names_of[anyDuplicated(names_of)]),
                   call)
  }
  setups <- vector("list", length(samples))
  for (s in seq_along(samples)) {
    sample <- samples[[s]]
    if (!is.list(sample) || !is.function(sample$model) || is.null(sample$data)) {
      argument_error(sprintf(paste0("sample '%s' must be a list with 'model' (a function(p, ",
                                    "wavelength) returning a stack) and 'data'"), names_of[s]),
                     call)
    }
    setups[[s]] <- fit_setup(sample$model, sample$data, quantity, unit, angle_unit, direction,
                             !missing(direction), sample$uncertainty %||% uncertainty, call)
    # Every sample in the units of the first.
    unit <- setups[[1]]$unit
    angle_unit <- setups[[1]]$angle_unit
  }
  names(setups) <- names_of
  check_control(control, call)
  expanded <- sample_parameters(start, per_sample, lower, upper, fixed, names_of, call)
  params <- fit_parameters(expanded$start, expanded$lower, expanded$upper, expanded$fixed, call)
  maps <- expanded$maps
  counts <- vapply(setups, function(setup) nrow(setup$data) * length(setup$columns), numeric(1))
  n_values <- sum(counts)
  n_free <- length(params$free)
  if (n_values <= n_free) {
    argument_error(sprintf(paste0("%d measured values cannot determine %d free parameters: ",
                                  "the fit needs more values than free parameters"),
                           n_values, n_free), call)
  }
  residuals_of <- samples_residuals(setups, maps, params)
  # The start must be computable: a failure here is the user's to see.
  start_fitted <- samples_quantities(setups, maps, params$values, strict = TRUE, call = call)
  start_residuals <- residuals_of$store(params$values[params$free], start_fitted)
  found <- search_and_errors(residuals_of, params, control, n_values - n_free, call,
                             function(values) {
                               samples_quantities(setups, maps, values, strict = TRUE,
                                                  call = call)
                             })
  values <- found$values
  fitted <- found$fitted
  residuals <- found$residuals
  dof <- found$dof
  mse <- found$mse
  statistics <- found$statistics
  converged <- found$converged
  search <- found$search
  ends <- cumsum(counts)
  fits <- lapply(seq_along(setups), function(s) {
    setup <- setups[[s]]
    r <- residuals[(ends[s] - counts[s] + 1):ends[s]]
    list(data = setup$data, fitted = fitted[[s]], quantity = setup$quantity,
         columns = setup$columns,
         residuals = matrix(r, ncol = length(setup$columns),
                            dimnames = list(NULL, setup$columns)),
         mse = sqrt(sum(r^2) / (counts[s] * dof / n_values)))
  })
  names(fits) <- names_of
  free <- values[params$free]
  shared <- setdiff(expanded$base, per_sample)
  estimates <- data.frame(sample = names_of, stringsAsFactors = FALSE)
  for (name in per_sample) {
    full <- sprintf("%s[%s]", name, names_of)
    estimates[[name]] <- unname(values[full])
    estimates[[paste0(name, "_se")]] <- unname(statistics$std_error[full])
  }
  estimates$mse <- vapply(fits, `[[`, numeric(1), "mse")
  structure(list(
    coefficients = free, parameters = values, free = params$free,
    fixed = setdiff(names(values), params$free), shared = shared,
    per_sample = as.character(per_sample),
    lower = stats::setNames(params$lower, params$free),
    upper = stats::setNames(params$upper, params$free),
    start = params$values, std_error = statistics$std_error, vcov = statistics$vcov,
    correlation = statistics$correlation, mse = mse,
    start_mse = sqrt(sum(start_residuals^2) / dof),
    sample_mse = stats::setNames(estimates$mse, names_of), estimates = estimates,
    n_values = n_values, n_free = n_free, dof = dof, converged = converged,
    iterations = search$niter, message = search$message, info = search$info, fits = fits,
    unit = unit, angle_unit = angle_unit, call = match.call()),
    class = "calvera_samples_fit")
}

# The names of `start` (a named vector or list), checked for a name each.
start_names <- function(start, call) {
  if (missing(start) || is.null(start) || length(start) == 0) {
    argument_error("'start' is missing: give named starting values of the parameters", call)
  }
  if (is.null(names(start)) || any(!nzchar(names(start)))) {
    argument_error("'start' must name every parameter once (for example c(d = 100))", call)
  }
  stats::setNames(seq_along(start), names(start))
}

# The fit's parameters of several samples: the per-sample parameters
# expanded into one per sample (`name[sample]`), their starts, bounds and
# fixing taken from the plain name unless given for the sample, and `maps`,
# for each sample the fit's parameter each of the model's names reads.
sample_parameters <- function(start, per_sample, lower, upper, fixed, samples, call) {
  given <- names(start_names(start, call))
  if (is.list(start)) start <- unlist(start)
  full <- function(name) sprintf("%s[%s]", name, samples)
  pattern <- "^(.*)\\[([^]]*)\\]$"
  plain <- ifelse(grepl(pattern, given), sub(pattern, "\\1", given), given)
  if (!is.null(per_sample)) {
    if (!is.character(per_sample) || anyNA(per_sample)) {
      argument_error("'per_sample' must be the names of parameters of 'start'", call)
    }
    unknown <- setdiff(per_sample, plain)
    if (length(unknown) > 0) {
      argument_error(sprintf("'per_sample' names '%s', which is not a parameter of 'start'",
                             unknown[1]), call)
    }
  }
  specific <- given[grepl(pattern, given)]
  wrong <- specific[!(sub(pattern, "\\1", specific) %in% per_sample) |
                      !(sub(pattern, "\\2", specific) %in% samples)]
  if (length(wrong) > 0) {
    argument_error(sprintf(paste0("'start' names '%s', but only a parameter of 'per_sample' ",
                                  "may be given for one sample, by a sample's name"), wrong[1]),
                   call)
  }
  base <- unique(plain)
  names_out <- unlist(lapply(base, function(name) {
    if (name %in% per_sample) full(name) else name
  }), use.names = FALSE)
  # A value for each of the fit's names: its own, else the plain name's.
  spread <- function(v, what, keep_missing) {
    if (is.null(v)) return(NULL)
    if (!is.numeric(v) || is.null(names(v)) || any(!nzchar(names(v)))) {
      argument_error(sprintf(paste0("'%s' must be a named numeric vector of bounds ",
                                    "(for example c(d = 0))"), what), call)
    }
    out <- stats::setNames(rep(NA_real_, length(names_out)), names_out)
    for (name in base) {
      targets <- if (name %in% per_sample) full(name) else name
      if (name %in% names(v)) out[targets] <- v[[name]]
    }
    own <- intersect(names(v), names_out)
    out[own] <- v[own]
    stray <- setdiff(names(v), c(names_out, base))
    if (length(stray) > 0) {
      argument_error(sprintf("'%s' names '%s', which is not a parameter", what, stray[1]), call)
    }
    if (keep_missing) out else out[!is.na(out)]
  }
  start_values <- spread(start, "start", TRUE)
  if (anyNA(start_values)) {
    argument_error(sprintf("'start' gives no value of '%s'",
                           names(start_values)[is.na(start_values)][1]), call)
  }
  fixed_out <- NULL
  if (!is.null(fixed)) {
    if (!is.character(fixed)) {
      argument_error("'fixed' must be the names of the parameters to hold at their start value",
                     call)
    }
    unknown <- setdiff(fixed, c(names_out, base))
    if (length(unknown) > 0) {
      argument_error(sprintf("'fixed' names '%s', which is not a parameter of 'start'",
                             unknown[1]), call)
    }
    fixed_out <- unique(unlist(lapply(fixed, function(name) {
      if (name %in% per_sample) full(name) else name
    }), use.names = FALSE))
  }
  free_out <- setdiff(names_out, fixed_out)
  bounds <- function(v, what) {
    b <- spread(v, what, FALSE)
    if (is.null(b)) NULL else b[intersect(names(b), free_out)]
  }
  maps <- lapply(samples, function(sample) {
    stats::setNames(vapply(base, function(name) {
      if (name %in% per_sample) sprintf("%s[%s]", name, sample) else name
    }, character(1)), base)
  })
  list(start = start_values, lower = bounds(lower, "lower"), upper = bounds(upper, "upper"),
       fixed = fixed_out, maps = maps, base = base)
}

# The quantities of every sample at the parameter values `values` (the
# fit's names), one matrix per sample (NULL where the model or the solver
# fails, or an error with strict = TRUE), from one library call.
samples_quantities <- function(setups, maps, values, strict, call = NULL) {
  tasks <- lapply(seq_along(setups), function(s) {
    list(setup = setups[[s]], values = sample_values(values, maps[[s]]),
         points = setups[[s]]$points, group = s)
  })
  quantity_tasks(tasks, strict, call)
}

# A sample's parameters under the model's names.
sample_values <- function(values, map) stats::setNames(values[map], names(map))

# The weighted residuals of parameter sets of several samples, as
# fit_residuals() gives them for one: every sample of every set requested
# at a time from one library call, the residuals of the samples one after
# the other.
samples_residuals <- function(setups, maps, params) {
  counts <- vapply(setups, function(setup) nrow(setup$data) * length(setup$columns), numeric(1))
  memory <- residual_memory()
  remember <- memory$remember
  recalled <- memory$recalled
  joined <- function(computed) {
    if (any(vapply(computed, is.null, logical(1)))) return(rep(failed_residual, sum(counts)))
    unlist(lapply(seq_along(setups), function(s) weighted_residuals(setups[[s]], computed[[s]])),
           use.names = FALSE)
  }
  list(
    store = function(free, computed) remember(free, joined(computed)),
    sets = function(sets) {
      out <- lapply(sets, recalled)
      missing <- which(vapply(out, is.null, logical(1)))
      if (length(missing) > 0) {
        tasks <- list()
        for (j in missing) {
          values <- params$values
          values[params$free] <- sets[[j]]
          for (s in seq_along(setups)) {
            tasks[[length(tasks) + 1]] <- list(setup = setups[[s]],
                                               values = sample_values(values, maps[[s]]),
                                               points = setups[[s]]$points, group = s)
          }
        }
        computed <- quantity_tasks(tasks, strict = FALSE)
        n <- length(setups)
        for (i in seq_along(missing)) {
          j <- missing[i]
          out[[j]] <- remember(sets[[j]], joined(computed[(i - 1) * n + seq_len(n)]))
        }
      }
      out
    })
}

#' @rdname fit_samples
#' @param x,object A `calvera_samples_fit`.
#' @param digits Significant digits of values shown without a standard error.
#' @param ... Not used.
#' @export
print.calvera_samples_fit <- function(x, digits = 5, ...) {
  cat(sprintf("<calvera fit of %d samples: %d values, %d free parameter%s>\n",
              length(x$fits), x$n_values, x$n_free, if (x$n_free == 1) "" else "s"))
  shared <- intersect(x$shared, x$free)
  if (length(shared) > 0) {
    cat("Shared parameters:\n")
    print(estimate_table(x$coefficients[shared], x$std_error[shared], digits))
  }
  cat("Per sample:\n")
  table <- data.frame(row.names = x$estimates$sample)
  for (name in x$per_sample) {
    full <- sprintf("%s[%s]", name, x$estimates$sample)
    free <- full %in% x$free
    shown <- estimate_table(x$parameters[full], x$std_error[full] %||% NA, digits)
    table[[name]] <- ifelse(free, paste(shown$estimate, "+/-", shown$std_error),
                            paste(format(signif(x$parameters[full], digits)), "(fixed)"))
  }
  table$MSE <- format(signif(x$sample_mse, 4))
  print(table)
  cat(sprintf("MSE %s (at the start %s); %s\n", format(signif(x$mse, 4)),
              format(signif(x$start_mse, 4)), convergence_line(x)))
  invisible(x)
}

#' @rdname fit_samples
#' @export
coef.calvera_samples_fit <- function(object, ...) object$coefficients

#' @rdname fit_samples
#' @export
vcov.calvera_samples_fit <- function(object, ...) object$vcov
