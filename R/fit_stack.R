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
#' made by [uniaxial_stack()] (four-by-four reading: incidence half-space,
#' films, exit half-space). `p` is a named list of every parameter, free and
#' fixed; `wavelength` is one wavelength in `unit` (a model with an argument
#' `unit` is also given the unit). Any number the stack depends on can be a
#' parameter: a thickness, the tilt or azimuth of an optic axis, the
#' coefficients of a dispersion model built inside the model (for example
#' `cauchy_material(c(p$A, p$B), unit = "um")`). A parameter used in several
#' layers ties them. Thicknesses are in `unit`, the length unit of the
#' wavelength. The model is called once per distinct wavelength of the
#' data, and each stack is solved at every angle of incidence measured at
#' that wavelength in one call of [solve_4x4()].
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
#'   `calvera_stack`.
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
#' @seealso [read_measurements()], [predict.calvera_fit()]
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
  if (!missing(direction) && kind != "mueller") {
    argument_error(paste0("'direction' is for Mueller-matrix data; the columns of power ",
                          "fractions name theirs and ellipsometric angles are of reflection"),
                   call)
  }
  direction <- check_choice(direction, c("reflection", "transmission"), "direction", call)
  if (!is.list(control) || (length(control) > 0 &&
                            (is.null(names(control)) || any(names(control) == "")))) {
    argument_error(paste0("'control' must be a named list of settings of ",
                          "minpack.lm::nls.lm.control(), for instance list(maxiter = 200)"),
                   call)
  }
  params <- fit_parameters(start, lower, upper, fixed, call)
  columns <- setdiff(intersect(measured_columns[[kind]], names(data)), "m11")
  if (length(columns) == 0) {
    argument_error("'data' holds only m11, which is 1 for normalised Mueller matrices", call)
  }
  setup <- list(model = model, data = data, quantity = kind, columns = columns, unit = unit,
                angle_unit = angle_unit, direction = direction,
                sigma = measurement_sigmas(data, columns, uncertainty, call))
  n_values <- nrow(data) * length(columns)
  n_free <- length(params$free)
  if (n_values <= n_free) {
    argument_error(sprintf(paste0("%d measured values cannot determine %d free parameters: ",
                                  "the fit needs more values than free parameters"),
                           n_values, n_free), call)
  }
  # The start must be computable: here a failure is the user's to see.
  first <- model_quantities(setup, params$values, data$wavelength, data$angle, strict = TRUE,
                            call = call)
  residual_at <- function(free) {
    values <- params$values
    values[params$free] <- free
    computed <- model_quantities(setup, values, data$wavelength, data$angle, strict = FALSE)
    if (is.null(computed)) return(rep(failed_residual, n_values))
    weighted_residuals(setup, computed)
  }
  start_residuals <- weighted_residuals(setup, first)
  settings <- utils::modifyList(list(maxiter = 100), control)
  # nls.lm warns when it stops on its iteration limit; that case is reported
  # below, in the words of this function.
  search <- suppressWarnings(minpack.lm::nls.lm(par = params$values[params$free],
                                                lower = params$lower, upper = params$upper,
                                                fn = residual_at, control = settings))
  search$message <- sub("[.[:space:]]+$", "", search$message)
  values <- params$values
  values[params$free] <- search$par
  fitted <- model_quantities(setup, values, data$wavelength, data$angle, strict = TRUE,
                             call = call)
  residuals <- weighted_residuals(setup, fitted)
  dof <- n_values - n_free
  mse <- sqrt(sum(residuals^2) / dof)
  jacobian <- residual_jacobian(residual_at, values[params$free], params$lower, params$upper)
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

# Residual value of a step at which the model or the solver fails: large
# enough that the search never accepts such a step.
failed_residual <- 1e10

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
# is an error that names the wavelength (and a warning of the solver is
# passed on once); otherwise it gives NULL.
model_quantities <- function(setup, values, wavelength, angle, strict, call = NULL) {
  p <- as.list(values)
  result <- matrix(NA_real_, length(wavelength), length(setup$columns),
                   dimnames = list(NULL, setup$columns))
  groups <- split(seq_along(wavelength), wavelength)
  takes_unit <- "unit" %in% names(formals(setup$model))
  where <- function(lambda) {
    sprintf("wavelength %s %s", format(lambda, digits = 10), unit_label(setup$unit))
  }
  fail <- function(lambda, what) {
    if (strict) {
      argument_error(sprintf("the model cannot be evaluated at the measured %s: %s",
                             where(lambda), what), call)
    }
    NULL
  }
  for (rows in groups) {
    lambda <- wavelength[rows[1]]
    warned <- NULL
    computed <- withCallingHandlers(
      tryCatch({
        stack <- if (takes_unit) setup$model(p, lambda, unit = setup$unit) else
          setup$model(p, lambda)
        if (!inherits(stack, "calvera_stack")) {
          stop("it returned ", class(stack)[1], ", not a stack made by uniaxial_stack()")
        }
        predict_quantities(stack, lambda, setup$unit, angle[rows], setup$quantity,
                           setup$angle_unit,
                           setup$direction)
      }, error = function(e) structure(conditionMessage(e), class = "model_failure")),
      warning = function(w) {
        warned <<- c(warned, conditionMessage(w))
        invokeRestart("muffleWarning")
      })
    if (inherits(computed, "model_failure")) return(fail(lambda, unclass(computed)))
    values_here <- computed[, setup$columns, drop = FALSE]
    bad <- which(!is.finite(values_here), arr.ind = TRUE)
    if (length(bad) > 0) {
      return(fail(lambda, sprintf(
        "the solver gives no finite %s at angle %s%s", setup$columns[bad[1, 2]],
        format_angles(angle[rows][bad[1, 1]], setup$angle_unit),
        if (length(warned) > 0) paste0(" (", warned[1], ")") else "")))
    }
    if (strict && length(warned) > 0) {
      warning(simpleWarning(sprintf("at %s: %s", where(lambda), unique(warned)[1]), call))
    }
    result[rows, ] <- values_here
  }
  result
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

# Jacobian of the residuals by central differences, one-sided where a step
# would cross a bound or reach parameters the model cannot be evaluated at
# (NA where neither side can be).
residual_jacobian <- function(residual_at, free, lower, upper) {
  base <- residual_at(free)
  jacobian <- matrix(NA_real_, length(base), length(free))
  failed <- function(r) any(r == failed_residual)
  for (j in seq_along(free)) {
    h <- if (free[j] != 0) 1e-5 * abs(free[j]) else 1e-7
    side <- function(step) {
      moved <- free
      moved[j] <- free[j] + step
      if (moved[j] > upper[j] || moved[j] < lower[j]) return(NULL)
      r <- residual_at(moved)
      if (failed(r)) NULL else r
    }
    up <- side(h)
    down <- side(-h)
    jacobian[, j] <- if (!is.null(up) && !is.null(down)) {
      (up - down) / (2 * h)
    } else if (!is.null(up)) {
      (up - base) / h
    } else if (!is.null(down)) {
      (base - down) / h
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
