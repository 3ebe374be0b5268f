# Fitting a model of a stack to measured data: the parameters, the weighted
# residuals, the Levenberg-Marquardt search (minpack.lm) and the statistics
# at the solution. Every optical quantity comes from the solvers through one
# adapter, predict_quantities().

#' Fit a model of a stack to measured data
#'
#' Adjusts the free parameters of a model of a layer stack until the
#' quantities computed for it match measured ellipsometric angles, power
#' fractions or Mueller-matrix elements in the weighted least-squares sense,
#' by the Levenberg-Marquardt method of [minpack.lm::nls.lm()] with bounds.
#'
#' **The model** is a function `model(p, wavelength)` that returns a stack
#' made by [uniaxial_stack()] or, for films of any permittivity tensor
#' (biaxial, gyrotropic), by [layer_stack()] (four-by-four reading:
#' incidence half-space, films, exit half-space; the films of a
#' `layer_stack()` coherent). `p` is a named list of every parameter, free and
#' fixed; `wavelength` is one wavelength in `unit` (a model with an argument
#' `unit` is also given the unit). Any number the stack depends on can be a
#' parameter: a thickness, the tilt or azimuth of an optic axis, the
#' coefficients of a dispersion model built inside the model (for example
#' `cauchy_material(c(p$A, p$B), unit = "um")`). A parameter used in several
#' layers ties them. Thicknesses are in `unit`, the length unit of the
#' wavelength. A model that never reads its `wavelength` argument (its
#' stack holds materials, evaluated by the solver at every wavelength, or
#' no dispersion at all) is called once per parameter set; any other model
#' once per distinct wavelength of the data. Either way the stacks of every
#' parameter set the search needs at a time (the estimate, or the perturbed
#' sets of the Jacobian) are solved at every measured point in one call of
#' the library's four-by-four solver, the sets shared out among threads
#' (the option `calvera.threads`, as for [solve_4x4()]).
#'
#' **The measured quantities** are the columns of `data` (see
#' [read_measurements()] for the names): `Psi` and `Delta` as [ellipsometry()]
#' defines them (`Delta` compared on the circle: a residual is wrapped into
#' a half-turn either side); power fractions `Rpp` ... `Tss` as [solve_4x4()]
#' returns them; or normalised Mueller-matrix elements `m12` ... `m44` of
#' the reflected or the transmitted light (`direction`), as [mueller()] with
#' `normalise = TRUE` gives them. A column `m11` of normalised data holds no
#' information (it is 1) and is left out of the fit and of the counts.
#'
#' **Weights.** Each residual is divided by the standard uncertainty
#' \eqn{\sigma}{sigma} of its value: from the `sigma_` columns of `data`,
#' else from `uncertainty`, else 1 (in the unit of the column), which makes
#' the fit unweighted. Either every measured column has an uncertainty
#' (from either source) or none has.
#'
#' **Figure of merit.** The mean squared error that ellipsometry software
#' reports (J. A. Woollam Co.; C. M. Herzinger, B. Johs, W. A. McGahan,
#' J. A. Woollam and W. Paulson, J. Appl. Phys. 83, 3323 (1998)) is, for
#' \eqn{N} points of \eqn{\Psi}{Psi} and \eqn{\Delta}{Delta} and \eqn{M}
#' free parameters,
#' \deqn{\mathrm{MSE} = \sqrt{\frac{1}{2N - M} \sum_{i=1}^{N}
#'   \left[\left(\frac{\Psi_i^{mod} - \Psi_i^{exp}}{\sigma_{\Psi,i}}\right)^2 +
#'   \left(\frac{\Delta_i^{mod} - \Delta_i^{exp}}{\sigma_{\Delta,i}}\right)^2
#'   \right]}.}{MSE = sqrt( sum_i [((Psi_mod - Psi_exp)/sigma_Psi)^2 +
#'   ((Delta_mod - Delta_exp)/sigma_Delta)^2] / (2N - M) ).}
#' For power fractions and Mueller-matrix elements it is the same sum over
#' every measured value, divided by the number of measured values less
#' \eqn{M}{M}. With correct uncertainties and a correct model it is close
#' to 1.
#'
#' **Standard errors and correlations** come from the Jacobian \eqn{J}{J}
#' of the weighted residuals at the solution (central differences): the
#' covariance matrix is \eqn{(J^T J)^{-1} \mathrm{MSE}^2}{solve(t(J) J) *
#' MSE^2}. The factor \eqn{\mathrm{MSE}^2}{MSE^2} makes the errors hold when
#' the uncertainties are only nominal (or not given) or the model misses
#' part of the scatter: it replaces the assumed scale of the errors by the
#' one the residuals show. When the uncertainties are right it is close to
#' 1 and changes little; divide `vcov()` by `mse^2` for the covariance that
#' trusts the stated uncertainties alone. A parameter that ends on a bound
#' is flagged; its error describes the unconstrained curvature only.
#'
#' **Refused**: no free parameter; fewer measured values than free
#' parameters plus one; a start outside its bounds; `NA` or non-finite data;
#' a model that cannot be evaluated at a measured wavelength (for example a
#' wavelength outside a material's range), or whose stack the solver cannot
#' solve at a measured angle. During the search, a step to parameters for
#' which the model or the solver fails is rejected like a step that makes
#' the fit worse.
#'
#' A search that stops without meeting its convergence tests (too many
#' iterations or evaluations, tolerances too small) warns and gives
#' `converged = FALSE`; the estimates are then those of the last step.
#'
#' @param model A function `model(p, wavelength)` returning a
#'   `calvera_stack` ([uniaxial_stack()]) or a `calvera_layer_stack`
#'   ([layer_stack()]: principal values, Euler angles and thicknesses may be
#'   parameters).
#' @param data Measurements: a table from [read_measurements()], or a data
#'   frame with the columns `wavelength`, `angle` and the measured columns
#'   (optionally `sigma_` columns), named as in a file header.
#' @param start Named starting values of every parameter (numeric vector or
#'   list of single numbers), free and fixed.
#' @param lower,upper Named bounds of free parameters; those not named are
#'   unbounded.
#' @param fixed Names of parameters of `start` that keep their start value.
#' @param quantity What is fitted, `"ellipsometry"`, `"power"` or
#'   `"mueller"`; by default the kind of measurement `data` holds, which it
#'   must agree with when given.
#' @param unit Length unit of the model's wavelengths and thicknesses, `"nm"`
#'   or `"um"`. Defaults to the unit of `data`; a plain data frame must state
#'   it here or in its column names.
#' @param angle_unit Unit of the angles of the data and of the results,
#'   `"deg"` or `"rad"`; default as for `unit`. The data are converted when
#'   `unit` or `angle_unit` differ from theirs.
#' @param direction For Mueller-matrix data: measured in `"reflection"`
#'   (the default) or in `"transmission"`. Other data say it in their column
#'   names.
#' @param uncertainty Standard uncertainties for measured columns without a
#'   `sigma_` column: one number for all, or numbers named by column (such
#'   as `c(Psi = 0.02, Delta = 0.05)`), in the unit of the column.
#' @param control Settings of the search passed to
#'   [minpack.lm::nls.lm.control()] (for instance `maxiter`, default 100,
#'   `ftol`, `ptol`).
#' @return An object of class `calvera_fit`, a list holding among others
#'   `coefficients` (the free parameters), `parameters` (all of them),
#'   `std_error`, `vcov`, `correlation`, `mse`, `n_points`, `n_values`
#'   (measured values), `n_free`, `converged`, `iterations`, `message`,
#'   `at_bound`, `residuals` (weighted), `fitted` and `data` (in the fit's
#'   units). Methods: `print()`, `summary()`, `coef()`, `vcov()`,
#'   `predict()`, `plot()`.
#' @seealso [read_measurements()], [predict.calvera_fit()]; [fit_samples()] for several
#'   samples fitted together, [fit_global()] for a search over the bounds,
#'   [mse_map()] and [fit_batch()]
#' @examples
#' # A film of index 1.46 on a substrate of index 3.8 + 0.02i, thickness
#' # fitted to synthetic ellipsometric data.
#' model <- function(p, wavelength) {
#'   uniaxial_stack(eps_o = c(1, 1.46^2, (3.8 + 0.02i)^2), thickness = c(0, p$d, 0))
#' }
#' truth <- solve_4x4(model(list(d = 102), 600), angle = c(60, 70), wavelength = 600,
#'                    angle_unit = "deg")
#' measured <- ellipsometry(truth, angle_unit = "deg")
#' data <- data.frame(wavelength = 600, angle = c(60, 70),
#'                    Psi = measured$Psi_pp + c(0.01, -0.02),
#'                    Delta = measured$Delta_pp + c(-0.03, 0.02))
#' fit <- fit_stack(model, data, start = c(d = 80), lower = c(d = 0), upper = c(d = 200),
#'                  unit = "nm", angle_unit = "deg", uncertainty = c(Psi = 0.02, Delta = 0.03))
#' fit
#' summary(fit)
#' @export
fit_stack <- function(model, data, start, lower = NULL, upper = NULL, fixed = NULL,
                      quantity = NULL, unit = NULL, angle_unit = NULL,
                      direction = c("reflection", "transmission"), uncertainty = NULL,
                      control = list()) {
  call <- sys.call()
  if (missing(model) || !is.function(model)) {
    argument_error("'model' must be a function(p, wavelength) returning a stack", call)
  }
  if (missing(data)) argument_error("'data' is missing: give the measurements", call)
  setup <- fit_setup(model, data, quantity, unit, angle_unit, direction,
                     !missing(direction), uncertainty, call)
  check_control(control, call)
  params <- fit_parameters(start, lower, upper, fixed, call)
  data <- setup$data
  columns <- setup$columns
  kind <- setup$quantity
  unit <- setup$unit
  angle_unit <- setup$angle_unit
  direction <- setup$direction
  n_values <- nrow(data) * length(columns)
  n_free <- length(params$free)
  if (n_values <= n_free) {
    argument_error(sprintf(paste0("%d measured values cannot determine %d free parameters: ",
                                  "the fit needs more values than free parameters"),
                           n_values, n_free), call)
  }
  residuals_of <- fit_residuals(setup, params)
  # The start must be computable: here a failure is the user's to see.
  first <- model_quantities(setup, params$values, data$wavelength, data$angle, strict = TRUE,
                            call = call)
  start_residuals <- residuals_of$store(params$values[params$free], first)
  search <- least_squares_search(residuals_of$sets, params, control)
  values <- params$values
  values[params$free] <- search$par
  fitted <- model_quantities(setup, values, data$wavelength, data$angle, strict = TRUE,
                             call = call)
  residuals <- residuals_of$store(values[params$free], fitted)
  dof <- n_values - n_free
  mse <- sqrt(sum(residuals^2) / dof)
  jacobian <- residual_jacobian(residuals_of$sets, values[params$free], params$lower,
                                params$upper, 1e-5, central = TRUE)
  statistics <- parameter_statistics(jacobian, mse, call)
  converged <- search$info %in% 1:4
  if (!converged) {
    warning(simpleWarning(sprintf(
      paste0("the search did not converge after %d iterations: %s; the estimates are those ",
             "of its last step"),
      search$niter, search$message), call))
  }
  free <- values[params$free]
  span <- pmax(abs(free), 1) * 1e-10
  at_bound <- (free - params$lower <= span) | (params$upper - free <= span)
  names(at_bound) <- params$free
  structure(list(
    coefficients = free, parameters = values, free = params$free,
    fixed = setdiff(names(values), params$free),
    lower = stats::setNames(params$lower, params$free),
    upper = stats::setNames(params$upper, params$free),
    start = params$values, std_error = statistics$std_error, vcov = statistics$vcov,
    correlation = statistics$correlation, mse = mse, start_mse = sqrt(sum(start_residuals^2) / dof),
    n_points = nrow(data), n_values = n_values, n_free = n_free, dof = dof,
    converged = converged, iterations = search$niter, message = search$message,
    info = search$info, at_bound = at_bound,
    residuals = matrix(residuals, ncol = length(columns), dimnames = list(NULL, columns)),
    fitted = fitted, sigma = setup$sigma, weighted = isTRUE(attr(setup$sigma, "given")),
    data = data, quantity = kind, columns = columns, unit = unit, angle_unit = angle_unit,
    direction = direction, model = model, call = match.call()),
    class = "calvera_fit")
}

# What a fit needs to know of one data set and its model: the measurements
# in the fit's units, the kind of quantity and its columns, the
# uncertainties, the points of the library call and whether the model
# reads its wavelength. `direction_given`: whether the caller gave
# `direction`.
fit_setup <- function(model, data, quantity, unit, angle_unit, direction, direction_given,
                      uncertainty, call) {
  if (!is.null(unit)) unit <- if (unit_to_um(unit, call) == 1) "um" else "nm"
  if (!is.null(angle_unit)) angle_unit <- check_angle_unit(angle_unit, call)
  data <- as_measurements(data, unit, angle_unit, call)
  unit <- attr(data, "wavelength_unit")
  angle_unit <- attr(data, "angle_unit")
  kind <- attr(data, "quantity")
  if (!is.null(quantity)) {
    quantity <- check_choice(quantity, names(measured_columns), "quantity", call)
    if (quantity != kind) {
      argument_error(sprintf("quantity = \"%s\" but 'data' holds %s", quantity,
                             quantity_labels[[kind]]), call)
    }
  }
  if (direction_given && kind != "mueller") {
    argument_error(paste0("'direction' is for Mueller-matrix data; the columns of power ",
                          "fractions name theirs and ellipsometric angles are of reflection"),
                   call)
  }
  direction <- check_choice(direction, c("reflection", "transmission"), "direction", call)
  columns <- setdiff(intersect(measured_columns[[kind]], names(data)), "m11")
  if (length(columns) == 0) {
    argument_error("'data' holds only m11, which is 1 for normalised Mueller matrices", call)
  }
  list(model = model, data = data, quantity = kind, columns = columns, unit = unit,
       angle_unit = angle_unit, direction = direction,
       sigma = measurement_sigmas(data, columns, uncertainty, call),
       reads_wavelength = model_reads_wavelength(model),
       points = fit_points(data$wavelength, data$angle, angle_unit, call))
}

# Residual value of a step at which the model or the solver fails: large
# enough that the search never accepts such a step.
failed_residual <- 1e10

# The Levenberg-Marquardt search of minpack.lm::nls.lm() over the free
# parameters of `params` (fit_parameters()), the residuals of parameter sets
# given by `residual_sets` (a list of sets in, a list of residual vectors
# out, as fit_residuals() makes it), with the settings `control` (maxiter
# 100 unless given). Its Jacobian: forward differences with the step of
# minpack's own (the root of epsfcn, at least that of the machine epsilon,
# times the parameter), every column from one call of residual_sets().
least_squares_search <- function(residual_sets, params, control) {
  settings <- utils::modifyList(list(maxiter = 100), control)
  relative_step <- sqrt(max(settings$epsfcn %||% 0, .Machine$double.eps))
  search_jacobian <- function(free) {
    j <- residual_jacobian(residual_sets, free, params$lower, params$upper, relative_step,
                           central = FALSE)
    # A parameter the model cannot be moved in does not move the search.
    j[!is.finite(j)] <- 0
    j
  }
  # nls.lm warns when it stops on its iteration limit; the callers report
  # that case in their own words.
  search <- suppressWarnings(minpack.lm::nls.lm(par = params$values[params$free],
                                                lower = params$lower, upper = params$upper,
                                                fn = function(free) {
                                                  residual_sets(list(free))[[1]]
                                                }, jac = search_jacobian, control = settings))
  search$message <- sub("[.[:space:]]+$", "", search$message)
  search
}

# Refuses a `control` that is not a named list.
check_control <- function(control, call) {
  if (!is.list(control) || (length(control) > 0 &&
                            (is.null(names(control)) || any(names(control) == "")))) {
    argument_error(paste0("'control' must be a named list of settings of ",
                          "minpack.lm::nls.lm.control(), for instance list(maxiter = 200)"),
                   call)
  }
}

# The parameters: every value of `start`, the names of the free ones and
# their bounds (in the order of `start`).
fit_parameters <- function(start, lower, upper, fixed, call) {
  if (missing(start) || is.null(start) || length(start) == 0) {
    argument_error("'start' is missing: give named starting values of the parameters", call)
  }
  if (is.list(start)) {
    single <- vapply(start, function(v) is.numeric(v) && length(v) == 1, logical(1))
    if (!all(single)) {
      argument_error(sprintf("'start' element '%s' must be one number",
                             names(start)[!single][1] %||% "1"), call)
    }
    start <- unlist(start)
  }
  values <- finite_values(start, "start", call)
  names(values) <- names(start)
  if (is.null(names(start)) || any(!nzchar(names(start))) || anyDuplicated(names(start))) {
    argument_error("'start' must name every parameter once (for example c(d = 100))", call)
  }
  if (!is.null(fixed)) {
    if (!is.character(fixed)) {
      argument_error("'fixed' must be the names of the parameters to hold at their start value",
                     call)
    }
    unknown <- setdiff(fixed, names(values))
    if (length(unknown) > 0) {
      argument_error(sprintf("'fixed' names '%s', which is not a parameter of 'start'",
                             unknown[1]), call)
    }
  }
  free <- setdiff(names(values), fixed)
  if (length(free) == 0) {
    argument_error(paste0("no free parameter: every parameter of 'start' is fixed, so there is ",
                          "nothing to fit"), call)
  }
  bound <- function(b, name, default) {
    result <- stats::setNames(rep(default, length(free)), free)
    if (is.null(b)) return(result)
    if (!is.numeric(b) || is.null(names(b)) || any(!nzchar(names(b))) || anyNA(b)) {
      argument_error(sprintf("'%s' must be a named numeric vector of bounds (for example c(d = 0))",
                             name), call)
    }
    misplaced <- setdiff(names(b), free)
    if (length(misplaced) > 0) {
      argument_error(sprintf("'%s' names '%s', which is not a free parameter", name,
                             misplaced[1]), call)
    }
    result[names(b)] <- b
    result
  }
  lower <- bound(lower, "lower", -Inf)
  upper <- bound(upper, "upper", Inf)
  crossed <- which(!(lower < upper))
  if (length(crossed) > 0) {
    argument_error(sprintf("parameter '%s': lower bound %s is not below upper bound %s",
                           free[crossed[1]], format(lower[crossed[1]]),
                           format(upper[crossed[1]])), call)
  }
  outside <- which(values[free] < lower | values[free] > upper)
  if (length(outside) > 0) {
    k <- outside[1]
    argument_error(sprintf("parameter '%s' starts at %s, outside its bounds [%s, %s]", free[k],
                           format(values[[free[k]]]), format(lower[k]), format(upper[k])), call)
  }
  list(values = values, free = free, lower = unname(lower), upper = unname(upper))
}

# The uncertainty of every measured value, a matrix like the measured
# columns.
measurement_sigmas <- function(data, columns, uncertainty, call) {
  from_data <- paste0("sigma_", columns) %in% names(data)
  if (!is.null(uncertainty)) {
    if (!is.numeric(uncertainty) || anyNA(uncertainty) || any(!(uncertainty > 0)) ||
        any(!is.finite(uncertainty))) {
      argument_error("'uncertainty' must hold positive, finite numbers", call)
    }
    if (is.null(names(uncertainty))) {
      if (length(uncertainty) != 1) {
        argument_error("'uncertainty' must be one number or numbers named by column", call)
      }
      uncertainty <- stats::setNames(rep(uncertainty, length(columns)), columns)
    }
    unknown <- setdiff(names(uncertainty), columns)
    if (length(unknown) > 0) {
      argument_error(sprintf("'uncertainty' names '%s', which is not a measured column (%s)",
                             unknown[1], paste(columns, collapse = ", ")), call)
    }
  }
  given <- from_data | columns %in% names(uncertainty)
  if (any(given) && !all(given)) {
    argument_error(sprintf(paste0("column '%s' has no uncertainty while '%s' has one: give ",
                                  "every measured column an uncertainty, or none"),
                           columns[!given][1], columns[given][1]), call)
  }
  sigma <- matrix(1, nrow(data), length(columns), dimnames = list(NULL, columns))
  attr(sigma, "given") <- any(given)
  for (k in seq_along(columns)) {
    if (from_data[k]) {
      sigma[, k] <- data[[paste0("sigma_", columns[k])]]
    } else if (columns[k] %in% names(uncertainty)) {
      sigma[, k] <- uncertainty[[columns[k]]]
    }
  }
  sigma
}

# The model's quantities at the points (wavelength, angle), a matrix with
# one row per point and the measured columns. With strict = TRUE a failure
# is an error that names the wavelength (and a warning of the model is
# passed on once); otherwise it gives NULL.
model_quantities <- function(setup, values, wavelength, angle, strict, call = NULL) {
  points <- setup$points
  if (is.null(points) || !identical(points$given_wavelength, wavelength) ||
      !identical(points$given_angle, angle)) {
    points <- fit_points(wavelength, angle, setup$angle_unit, call)
  }
  # A fit object keeps its model but not the model's reading of the
  # wavelength.
  if (is.null(setup$reads_wavelength)) setup$reads_wavelength <- model_reads_wavelength(setup$model)
  model_quantity_sets(setup, list(values), points, strict, call)[[1]]
}

# The measured points as one library call computes them: the distinct
# wavelengths in increasing order, the angles (radians) and the blocks of
# the call (calvera_r_fit_4x4 in fit_sets.c: runs of consecutive
# wavelengths measured at the same angles), and `row`, the point of the
# data that each computed point is. A data set measured at the same angles
# at every wavelength is one block.
fit_points <- function(wavelength, angle, angle_unit, call) {
  waves <- sort(unique(wavelength))
  wave <- match(wavelength, waves)
  row <- order(wave, seq_along(wave))
  per_wave <- split(angle[row], wave[row])
  opens <- c(TRUE, !mapply(identical, per_wave[-1], per_wave[-length(per_wave)]))
  block_angles <- per_wave[opens]
  counts <- lengths(block_angles)
  first <- which(opens)
  radians <- sweep_points(unlist(block_angles, use.names = FALSE), 0, angle_unit, call)$angle
  blocks <- rbind(first - 1L, diff(c(first, length(waves) + 1L)),
                  c(0L, cumsum(counts))[seq_along(counts)], counts)
  list(wavelength = waves, angle = radians, blocks = as.vector(blocks, "integer"), row = row,
       wave = wave, given_wavelength = wavelength, given_angle = angle)
}

# Whether the model may read its wavelength argument: its second argument
# is named in its body or its defaults, or the body reaches its arguments
# by other means. A model that cannot read it gives one stack for every
# wavelength (its materials, if any, carry the dispersion), so it is called
# once per parameter set instead of once per wavelength.
model_reads_wavelength <- function(model) {
  if (is.primitive(model)) return(TRUE)
  arguments <- names(formals(model))
  if (length(arguments) < 2) return(TRUE)
  indirect <- c("...", "..1", "...length", "...elt", "environment", "sys.call", "sys.function",
                "sys.frame", "sys.frames", "match.call", "parent.frame", "get", "get0", "mget",
                "exists", "eval", "evalq", "substitute", "as.list", "ls", "missing", "nargs",
                "do.call", "Recall", "local", "with", "within")
  used <- unique(c(all.names(body(model)),
                   unlist(lapply(formals(model), all.names), use.names = FALSE)))
  arguments[2] == "..." || any(c(arguments[2], indirect) %in% used)
}

# Calls the model for the values of one parameter set and gives the layers
# of its stack at the data's wavelengths `waves` (in the form fit_sets.c
# takes: eps_o, eps_e, phi, theta, thickness, one column of layers per
# wavelength; for a stack of layer_stack(), eps, the 9 entries of every
# layer's tensor, and thickness), a stack with incoherent layers (`incoherent`, one per
# wavelength, solved by predict_quantities()), or a failure: the reason and
# the wavelength it concerns. Warnings of the model are collected in
# `warned`.
model_layers <- function(setup, values, waves) {
  p <- as.list(values)
  takes_unit <- "unit" %in% names(formals(setup$model))
  warned <- NULL
  failure <- function(message, lambda) {
    structure(list(message = message, wavelength = lambda, warned = warned),
              class = "model_failure")
  }
  attempt <- function(expr) {
    withCallingHandlers(
      tryCatch(expr, error = function(e) structure(conditionMessage(e), class = "error_text")),
      warning = function(w) {
        warned <<- c(warned, conditionMessage(w))
        invokeRestart("muffleWarning")
      })
  }
  build <- function(lambda) {
    stack <- if (takes_unit) setup$model(p, lambda, unit = setup$unit) else
      setup$model(p, lambda)
    if (!inherits(stack, c("calvera_stack", "calvera_layer_stack"))) {
      stop("it returned ", class(stack)[1],
           ", not a stack made by uniaxial_stack() or layer_stack()")
    }
    stack
  }
  spectrum <- function(stack, lambda) {
    if (inherits(stack, "calvera_layer_stack")) {
      return(layer_stack_spectrum(stack, lambda, setup$unit))
    }
    if (stack_has_incoherent_layers(stack)) return(structure(list(stack), class = "incoherent"))
    table <- stack_spectrum(stack, lambda, setup$unit, NULL)
    list(eps_o = as.vector(table$eps_o), eps_e = as.vector(table$eps_e),
         phi = rep(table$phi, length(lambda)), theta = rep(table$theta, length(lambda)),
         thickness = rep(table$thickness, length(lambda)))
  }
  if (!setup$reads_wavelength) {
    stack <- attempt(build(waves[1]))
    if (inherits(stack, "error_text")) return(failure(unclass(stack), waves[1]))
    layers <- attempt(spectrum(stack, waves))
    if (!inherits(layers, "error_text")) {
      if (inherits(layers, "incoherent")) {
        layers <- list(incoherent = rep(unclass(layers), length(waves)))
      }
      attr(layers, "warned") <- warned
      return(layers)
    }
    # The first wavelength at which the stack cannot be solved.
    for (lambda in waves) {
      at <- attempt(spectrum(stack, lambda))
      if (inherits(at, "error_text")) return(failure(unclass(at), lambda))
    }
    return(failure(unclass(layers), waves[1]))
  }
  tables <- vector("list", length(waves))
  for (w in seq_along(waves)) {
    table <- attempt(spectrum(build(waves[w]), waves[w]))
    if (inherits(table, "error_text")) return(failure(unclass(table), waves[w]))
    tables[[w]] <- table
  }
  incoherent <- vapply(tables, inherits, logical(1), "incoherent")
  if (any(incoherent)) {
    if (!all(incoherent)) {
      return(failure("its stack has incoherent layers at some wavelengths only", waves[1]))
    }
    layers <- list(incoherent = lapply(tables, unclass))
    layers$incoherent <- lapply(layers$incoherent, `[[`, 1)
  } else {
    kinds <- vapply(tables, function(table) paste(names(table), collapse = " "), character(1))
    if (any(kinds != kinds[1])) {
      return(failure(paste("its stack is of uniaxial layers at some wavelengths and of general",
                           "layers at others"), waves[which(kinds != kinds[1])[1]]))
    }
    layers <- lapply(stats::setNames(nm = names(tables[[1]])),
                     function(name) unlist(lapply(tables, `[[`, name), use.names = FALSE))
    n <- lengths(lapply(tables, `[[`, "thickness"))
    if (any(n != n[1])) {
      k <- which(n != n[1])[1]
      return(failure(sprintf("its stack has %d layers here but %d at wavelength %s", n[k],
                             n[1], format(waves[1], digits = 10)), waves[k]))
    }
  }
  attr(layers, "warned") <- warned
  layers
}

# The model's quantities for every parameter set of `value_sets` at the
# points of fit_points(): a list with a matrix per set (one row per point of
# the data, the measured columns), NULL for a set at which the model or the
# solver fails; with strict = TRUE such a failure is an error naming the
# wavelength and a warning of the model is passed on once. The stacks of
# all sets are solved in one library call, the sets shared out among
# threads (the option calvera.threads).
model_quantity_sets <- function(setup, value_sets, points, strict, call = NULL) {
  tasks <- lapply(value_sets, function(values) {
    list(setup = setup, values = values, points = points, group = 1L)
  })
  quantity_tasks(tasks, strict, call)
}

# The quantities of several evaluations, each a task: list(setup, values,
# points, group), the model of `setup` at the parameter values `values` and
# the points `points` of its data set, `group` numbering the data sets
# (tasks of one data set share it). Every coherent stack of every task is
# solved in one library call, whatever its data set; the result is as for
# model_quantity_sets(), one entry per task.
quantity_tasks <- function(tasks, strict, call = NULL) {
  where <- function(setup, lambda) {
    sprintf("wavelength %s %s", format(lambda, digits = 10), unit_label(setup$unit))
  }
  fail <- function(setup, lambda, what) {
    if (strict) {
      argument_error(sprintf("the model cannot be evaluated at the measured %s: %s",
                             where(setup, lambda), what), call)
    }
    NULL
  }
  n_sets <- length(tasks)
  results <- vector("list", n_sets)
  layers <- lapply(tasks, function(task) {
    model_layers(task$setup, task$values, task$points$wavelength)
  })
  for (k in seq_len(n_sets)) {
    if (inherits(layers[[k]], "model_failure")) {
      failure <- layers[[k]]
      fail(tasks[[k]]$setup, failure$wavelength, failure$message)
      layers[k] <- list(NULL)
    }
  }
  coherent <- which(vapply(layers, function(l) !is.null(l) && is.null(l$incoherent),
                           logical(1)))
  computed <- vector("list", n_sets)
  if (length(coherent) > 0) {
    stacks <- layers[coherent]
    groups <- vapply(tasks[coherent], function(task) as.integer(task$group), integer(1))
    used <- sort(unique(groups))
    first <- tasks[coherent][match(used, groups)]
    sizes <- vapply(first, function(task) length(task$points$row), integer(1))
    lengths_of <- vapply(seq_along(stacks), function(j) {
      task <- tasks[[coherent[j]]]
      length(task$points$row) * length(stacks[[j]]$thickness) / length(task$points$wavelength)
    }, numeric(1))
    work <- mean(lengths_of)
    threads <- parallel_width(check_threads(getOption("calvera.threads", 0L), call))
    outer <- min(threads, length(stacks))
    # Starting a thread costs about as much as computing 150 (point, layer)
    # pairs, and the threads of one sweep wait for its slowest: a sweep of
    # a stack is split only where each of its threads gets some hundreds of
    # pairs, and fewer when the stacks themselves share the threads.
    inner <- max(1L, min(threads %/% outer, floor(work / if (outer > 1) 2000 else 350)))
    out <- if (length(used) == 1) {
      points <- first[[1]]$points
      .Call(C_calvera_r_fit_4x4, stacks, points$wavelength, points$angle, points$blocks,
            as.integer(outer * inner), NULL)
    } else {
      .Call(C_calvera_r_fit_4x4, stacks, lapply(first, function(t) t$points$wavelength),
            lapply(first, function(t) t$points$angle), lapply(first, function(t) t$points$blocks),
            as.integer(outer * inner), match(groups, used))
    }
    n <- sizes[match(groups, used)]
    ends <- cumsum(n)
    for (j in seq_along(coherent)) {
      span <- ends[j] - n[j] + seq_len(n[j])
      entries <- (4 * (ends[j] - n[j]) + 1):(4 * ends[j])
      computed[[coherent[j]]] <- list(r = out$r[entries], t = out$t[entries],
                                      power = rbind(matrix(out$R[entries], nrow = 4),
                                                    matrix(out$T[entries], nrow = 4)),
                                      status = out$status[span])
    }
  }
  for (k in seq_len(n_sets)) {
    if (is.null(layers[[k]])) next
    setup <- tasks[[k]]$setup
    points <- tasks[[k]]$points
    warned <- attr(layers[[k]], "warned")
    values <- if (is.null(layers[[k]]$incoherent)) {
      fit_quantities(computed[[k]], setup)
    } else {
      incoherent_quantities(setup, layers[[k]]$incoherent, points)
    }
    bad <- which(!is.finite(values), arr.ind = TRUE)
    if (length(bad) > 0) {
      at <- points$row[bad[1, 1]]
      why <- c(warned, attr(values, "why")[bad[1, 1]])
      why <- why[!is.na(why)]
      fail(setup, points$given_wavelength[at], sprintf(
        "the solver gives no finite %s at angle %s%s", setup$columns[bad[1, 2]],
        format_angles(points$given_angle[at], setup$angle_unit),
        if (length(why) > 0) paste0(" (", why[1], ")") else ""))
      next
    }
    if (strict && length(warned) > 0) {
      warning(simpleWarning(sprintf("at %s: %s", where(setup, points$given_wavelength[1]),
                                    unique(warned)[1]), call))
    }
    result <- matrix(NA_real_, length(points$row), length(setup$columns),
                     dimnames = list(NULL, setup$columns))
    result[points$row, ] <- values[, setup$columns, drop = FALSE]
    results[k] <- list(result)
  }
  results
}

# The quantities of kind setup$quantity from the library's outputs of one
# stack (the Jones matrices r and t, four entries per point, and the eight
# power fractions Rpp .. Tss per point), one row per computed point; the
# attribute `why` says why a point has none.
fit_quantities <- function(computed, setup) {
  status <- computed$status
  why <- ifelse(status == status_code("singular"),
                "the four-by-four solver met a singular matrix there", NA)
  jones <- function(direction) if (direction == "reflection") computed$r else computed$t
  values <- switch(setup$quantity,
    ellipsometry = {
      n <- length(status)
      out <- .Call(C_calvera_r_ellipsometry_of_jones, jones("reflection"), 0L)
      angles <- cbind(Psi = out$psi[3 * seq_len(n) - 2], Delta = out$delta[3 * seq_len(n) - 2])
      angles[out$status == status_code("not_finite"), ] <- NA_real_
      convert_angles(angles, "rad", setup$angle_unit)
    },
    power = {
      p <- t(computed$power)
      colnames(p) <- power_columns
      p
    },
    mueller = {
      m <- mueller_of_jones(jones(setup$direction), normalise = TRUE)
      dark <- m$status == status_code("no_light")
      why[dark & is.na(why)] <- sprintf("no light leaves in %s (m11 = 0)", setup$direction)
      flat <- matrix(m$mueller, nrow = 16)
      rownames(flat) <- paste0("m", rep(1:4, 4), rep(1:4, each = 4))
      t(flat)
    })
  values[status != status_code("ok"), ] <- NA_real_
  attr(values, "why") <- why
  values
}

# The quantities of a stack with incoherent layers (one stack per
# wavelength of the points), wavelength by wavelength through
# predict_quantities(), in the order of the computed points.
incoherent_quantities <- function(setup, stacks, points) {
  rows <- split(points$row, points$wave[points$row])
  values <- lapply(seq_along(stacks), function(w) {
    predict_quantities(stacks[[w]], points$wavelength[w], setup$unit,
                       points$given_angle[rows[[w]]], setup$quantity, setup$angle_unit,
                       setup$direction)
  })
  do.call(rbind, values)
}

# The one adapter between the fit and the solvers: the quantities of kind
# `quantity` of `stack` at one wavelength (in `unit`, which its thicknesses
# and materials share)
# and the angles of incidence `angle` (in `angle_unit`), one row per angle;
# `direction` chooses the Mueller matrices of reflection or transmission.
predict_quantities <- function(stack, wavelength, unit, angle, quantity, angle_unit,
                               direction = "reflection") {
  sweep <- solve_4x4(stack, angle = angle, psi = 0, wavelength = wavelength, unit = unit,
                     angle_unit = angle_unit)
  switch(quantity,
         ellipsometry = {
           angles <- ellipsometry(sweep, angle_unit = angle_unit)
           cbind(Psi = angles$Psi_pp, Delta = angles$Delta_pp)
         },
         power = as.matrix(sweep[power_columns]),
         mueller = {
           m <- mueller(sweep, direction = direction, normalise = TRUE)[[direction]]
           # Entry (i, j) of point k is element i + 4 (j - 1) of column k.
           flat <- matrix(m, nrow = 16)
           rownames(flat) <- paste0("m", rep(1:4, 4), rep(1:4, each = 4))
           t(flat)
         })
}

# Residuals (model - measured) / sigma, column after column; Delta on the
# circle, wrapped into (-half turn, half turn].
weighted_residuals <- function(setup, computed) {
  difference <- computed - as.matrix(setup$data[setup$columns])
  if ("Delta" %in% setup$columns) {
    half <- convert_angles(180, "deg", setup$angle_unit)
    d <- difference[, "Delta"]
    difference[, "Delta"] <- d - 2 * half * ceiling((d - half) / (2 * half))
  }
  as.vector(difference / setup$sigma)
}

# The weighted residuals of parameter sets of the free parameters: `sets`
# takes a list of sets and gives a list of residual vectors (failed_residual
# throughout for a set at which the model or the solver fails), the model
# evaluated for all sets not met before in one call of
# model_quantity_sets(); `store` records the residuals of a set from its
# computed quantities and returns them. The last sets met are remembered by
# their exact values, so the search's repeated requests for one set (its
# residuals and then its Jacobian) cost one evaluation.
fit_residuals <- function(setup, params) {
  memory <- new.env(parent = emptyenv())
  memory$sets <- list()
  memory$residuals <- list()
  n_values <- nrow(setup$data) * length(setup$columns)
  remember <- function(free, r) {
    keep <- utils::tail(seq_along(memory$sets), 15)
    memory$sets <- c(memory$sets[keep], list(unname(free)))
    memory$residuals <- c(memory$residuals[keep], list(r))
    r
  }
  recalled <- function(free) {
    free <- unname(free)
    for (k in rev(seq_along(memory$sets))) {
      if (identical(memory$sets[[k]], free)) return(memory$residuals[[k]])
    }
    NULL
  }
  list(
    store = function(free, computed) remember(free, weighted_residuals(setup, computed)),
    sets = function(sets) {
      out <- lapply(sets, recalled)
      missing <- which(vapply(out, is.null, logical(1)))
      if (length(missing) > 0) {
        value_sets <- lapply(sets[missing], function(free) {
          values <- params$values
          values[params$free] <- free
          values
        })
        computed <- model_quantity_sets(setup, value_sets, setup$points, strict = FALSE)
        for (j in seq_along(missing)) {
          r <- if (is.null(computed[[j]])) rep(failed_residual, n_values) else
            weighted_residuals(setup, computed[[j]])
          out[[missing[j]]] <- remember(sets[[missing[j]]], r)
        }
      }
      out
    })
}

# Jacobian of the residuals by finite differences, all columns from one
# evaluation of the perturbed sets (`residual_sets` as fit_residuals()
# gives it): central differences with steps `relative` times each
# parameter (1e-7 for a parameter at 0) when `central`, forward ones (steps
# `relative` times the parameter, or `relative`) otherwise; one-sided where
# a step would cross a bound or reach parameters the model cannot be
# evaluated at (NA where neither side can be).
residual_jacobian <- function(residual_sets, free, lower, upper, relative, central) {
  m <- length(free)
  h <- ifelse(free != 0, relative * abs(free), if (central) 1e-7 else relative)
  moved <- function(j, step) {
    x <- free
    x[j] <- free[j] + step
    if (x[j] > upper[j] || x[j] < lower[j]) NULL else x
  }
  up <- lapply(seq_len(m), function(j) moved(j, h[j]))
  down <- lapply(seq_len(m), function(j) if (central || is.null(up[[j]])) moved(j, -h[j]))
  wanted <- c(list(free), up, down)
  given <- which(!vapply(wanted, is.null, logical(1)))
  r <- vector("list", length(wanted))
  r[given] <- residual_sets(wanted[given])
  usable <- function(x) if (is.null(x) || any(x == failed_residual)) NULL else x
  base <- r[[1]]
  jacobian <- matrix(NA_real_, length(base), m)
  for (j in seq_len(m)) {
    forward <- usable(r[[1 + j]])
    backward <- usable(r[[1 + m + j]])
    if (!central && is.null(forward) && is.null(backward) && is.null(down[[j]])) {
      # A forward step the model cannot take: the backward one instead.
      other <- moved(j, -h[j])
      backward <- if (is.null(other)) NULL else usable(residual_sets(list(other))[[1]])
    }
    jacobian[, j] <- if (!is.null(forward) && !is.null(backward)) {
      (forward - backward) / (2 * h[j])
    } else if (!is.null(forward)) {
      (forward - base) / h[j]
    } else if (!is.null(backward)) {
      (base - backward) / h[j]
    } else {
      NA_real_
    }
  }
  colnames(jacobian) <- names(free)
  jacobian
}

# Covariance, standard errors and correlations from the Jacobian: NA (with
# a warning) when the data do not determine every parameter.
parameter_statistics <- function(jacobian, mse, call) {
  names <- colnames(jacobian)
  m <- length(names)
  empty <- matrix(NA_real_, m, m, dimnames = list(names, names))
  decomposition <- if (all(is.finite(jacobian))) qr(jacobian) else NULL
  if (is.null(decomposition) || decomposition$rank < m) {
    warning(simpleWarning(paste0(
      if (is.null(decomposition)) {
        "the model cannot be evaluated on either side of the solution in some parameter"
      } else {
        paste0("the data do not determine every free parameter at the solution (the ",
               "Jacobian of the residuals is singular)")
      }, ": no standard errors or correlations"), call))
    return(list(std_error = stats::setNames(rep(NA_real_, m), names), vcov = empty,
                correlation = empty))
  }
  unscaled <- chol2inv(qr.R(decomposition))
  order <- decomposition$pivot
  unscaled[order, order] <- unscaled
  covariance <- unscaled * mse^2
  dimnames(covariance) <- list(names, names)
  std_error <- sqrt(diag(covariance))
  correlation <- covariance / outer(std_error, std_error)
  list(std_error = std_error, vcov = covariance, correlation = correlation)
}
