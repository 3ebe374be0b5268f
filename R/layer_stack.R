#' A stack of general layers: biaxial, gyrotropic, any permittivity tensor
#'
#' Builds a planar stack whose films may be any non-magnetic medium: each
#' layer's relative permittivity is a complex 3 x 3 tensor, given as a
#' number (isotropic), a material, three principal values (biaxial, or
#' uniaxial when two are equal) or a 3 x 3 matrix (any tensor, gyrotropic
#' ones included). [solve_4x4()] takes it as it takes a stack of
#' [uniaxial_stack()], with the same outputs in the same basis
#' ([calvera_conventions]).
#'
#' Principal values are turned into the stack's frame by the Euler angles
#' \eqn{(\phi, \theta, \psi)}{(phi, theta, psi)} of `euler` in the
#' z-x'-z'' convention: \eqn{\epsilon = R\,\mathrm{diag}(\epsilon_1,
#' \epsilon_2, \epsilon_3)\,R^T}{epsilon = R diag(epsilon_1, epsilon_2, epsilon_3) R^T},
#' \eqn{R = R_z(\phi) R_x(\theta) R_z(\psi)}{R = Rz(phi) Rx(theta) Rz(psi)}
#' ([calvera_conventions]). The third principal axis is then the optic axis
#' of a uniaxial layer of tilt \eqn{\theta} and azimuth \eqn{\phi}: a
#' uniaxial material, taken as the principal values (o, o, e), gives with
#' `euler = c(phi, theta, 0)` the results of `uniaxial_stack()` with that
#' `theta` and `phi`. A matrix is taken as it stands, in the frame of the
#' stack; its `euler` must be 0. A gyration g along z is written
#' `eps[1, 2] = 1i * g`, `eps[2, 1] = -1i * g`.
#'
#' The two outer media must be isotropic (a number or a material). The
#' library judges every value: entries finite, no gain (the anti-Hermitian
#' part of every tensor positive semi-definite), inner thicknesses finite and
#' not negative, the medium of incidence transparent enough that the incident
#' wave propagates (Re eps > 0); an error names the layer and the argument.
#'
#' @param eps The permittivity of each layer: a list with one entry per
#'   layer (or a vector of numbers, one isotropic layer each). An entry is a
#'   number, a material ([builtin_material()], [sellmeier_material()], ...;
#'   a uniaxial material stands for its principal values (o, o, e), a
#'   biaxial one ([biaxial_material()]) for (alpha, beta, gamma)), three
#'   principal values (a vector of three numbers or a list of three numbers
#'   and materials), or a 3 x 3 numeric or complex matrix.
#' @param euler The Euler angles (phi, theta, psi) of each layer's principal
#'   frame, in `angle_unit`: `NULL` (all 0), three angles for every layer, or
#'   a list with three angles (or `NULL`) per layer.
#' @param thickness The thickness of each layer (one value, or one per
#'   layer), in `unit`; the outer media's are not used.
#' @param unit `NULL`, `"nm"` or `"um"`: the unit of the thicknesses (and
#'   then the solver's wavelengths need their unit too).
#' @param coherent `TRUE` or `FALSE`, one value or one per layer: `FALSE`
#'   marks an incoherent inner layer (a thick substrate or plate whose
#'   multiple reflections add by intensity). [solve_4x4()] of a stack with
#'   incoherent layers gives Mueller matrices and power fractions, as for
#'   [uniaxial_stack()] (see [calvera_incoherent]).
#' @param angle_unit `"rad"` or `"deg"`, the unit of `euler`.
#' @return A `calvera_layer_stack`.
#' @seealso [solve_4x4()], [uniaxial_stack()], [calvera_conventions]
#' @examples
#' # A biaxial plate (principal indices 1.50, 1.52, 1.55) on glass, its
#' # frame turned 30 degrees about the normal.
#' plate <- layer_stack(list(1, c(1.50, 1.52, 1.55)^2, 2.25),
#'                      euler = list(NULL, c(30, 0, 0), NULL),
#'                      thickness = c(0, 2, 0), angle_unit = "deg")
#' plate
#' solve_4x4(plate, angle = c(0, 45), wavelength = 0.6328,
#'           angle_unit = "deg")[, c("angle", "Rpp", "Rss", "Tpp", "Tsp")]
#'
#' # A Faraday slab: a gyration of 0.01 along the normal.
#' g <- 0.01
#' faraday <- layer_stack(list(1, matrix(c(2.4, -1i * g, 0, 1i * g, 2.4, 0, 0, 0, 2.4), 3),
#'                             1), thickness = c(0, 50, 0))
#' solve_4x4(faraday, angle = 0, wavelength = 0.6328)[, c("tpp", "tsp")]
#' @export
layer_stack <- function(eps, euler = NULL, thickness = 0, unit = NULL, coherent = TRUE,
                        angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  if (missing(eps)) {
    argument_error("'eps' is missing: give the permittivity of each layer, as a list", call)
  }
  angle_unit <- check_angle_unit(angle_unit, call)
  if (!is.null(unit)) unit <- if (unit_to_um(unit, call) == 1) "um" else "nm"
  if (is_any_material(eps) || inherits(eps, "calvera_biaxial_material") || is.matrix(eps)) {
    eps <- list(eps)
  }
  if (!is.list(eps)) eps <- as.list(finite_values(eps, "eps", call, complex_ok = TRUE))
  n <- length(eps)
  if (n == 0) argument_error("'eps' is empty: give at least one layer", call)
  layers <- lapply(seq_len(n), function(k) layer_entry(eps[[k]], k, call))
  angles <- euler_angles(euler, n, angle_unit, call)
  for (k in seq_len(n)) {
    if (layers[[k]]$kind == "tensor" && any(angles[, k] != 0)) {
      argument_error(sprintf(paste0("layer %d: a tensor given as a matrix stands in the frame ",
                                    "of the stack; its 'euler' must be 0"), k), call)
    }
  }
  thickness <- finite_values(thickness, "thickness", call)
  if (length(thickness) != 1 && length(thickness) != n) {
    argument_error(sprintf(paste0("'thickness' has %d values but the stack has %d layers: ",
                                  "give one value per layer or a single value"),
                           length(thickness), n), call)
  }
  if (!is.logical(coherent) || anyNA(coherent) || !(length(coherent) %in% c(1, n))) {
    argument_error("'coherent' must be TRUE or FALSE, one value or one per layer (no NA)", call)
  }
  stack <- structure(list(layers = layers, euler = angles, thickness = rep_len(thickness, n),
                          coherent = rep_len(as.vector(coherent, "logical"), n), unit = unit),
                     class = "calvera_layer_stack")
  # A stack of numbers is judged by the library at once; one with materials
  # at the wavelengths of each solution.
  if (!layer_stack_has_materials(stack)) {
    checked_tensor_stack(stack, layer_tensors(stack, 1, NULL, call), 1L, stack$thickness,
                         call)
  }
  stack
}

# One entry of layer_stack()'s `eps`: its kind ("isotropic", "uniaxial",
# "biaxial" or "tensor"), the three principal values (NA where a material
# stands) and materials (NULL where a number stands), or the 9 values of a
# tensor, column by column.
layer_entry <- function(v, k, call) {
  number <- function(x) (is.numeric(x) || is.complex(x)) && length(x) == 1
  if (inherits(v, "calvera_uniaxial_material")) {
    return(list(kind = "uniaxial", values = rep(NA_complex_, 3),
                materials = list(v$ordinary, v$ordinary, v$extraordinary), name = v$name))
  }
  # A biaxial material: its alpha, beta and gamma permittivities are the
  # principal values, along the axes of the layer's principal frame.
  if (inherits(v, "calvera_biaxial_material")) {
    return(list(kind = "biaxial", values = rep(NA_complex_, 3),
                materials = list(v$alpha, v$beta, v$gamma), name = v$name))
  }
  if (is_any_material(v)) {
    return(list(kind = "isotropic", values = rep(NA_complex_, 3), materials = list(v, v, v),
                name = v$name))
  }
  if (is.matrix(v)) {
    if (!(is.numeric(v) || is.complex(v)) || !identical(dim(v), c(3L, 3L))) {
      argument_error(sprintf("layer %d: a matrix in 'eps' must be a numeric or complex 3 x 3 one",
                             k), call)
    }
    return(list(kind = "tensor", tensor = as.vector(v, "complex")))
  }
  if (number(v)) {
    return(list(kind = "isotropic", values = rep(as.complex(v), 3),
                materials = list(NULL, NULL, NULL)))
  }
  if ((is.numeric(v) || is.complex(v)) && length(v) == 3) v <- as.list(v)
  principal_ok <- function(x) {
    number(x) || (is_any_material(x) && !inherits(x, "calvera_uniaxial_material"))
  }
  if (is.list(v) && length(v) == 3 && all(vapply(v, principal_ok, logical(1)))) {
    values <- vapply(v, function(x) if (number(x)) as.complex(x) else NA_complex_, complex(1))
    materials <- lapply(v, function(x) if (number(x)) NULL else x)
    kind <- "biaxial"
    if (all(vapply(materials, is.null, logical(1)))) {
      kind <- c("isotropic", "uniaxial", "biaxial")[length(unique(values))]
    }
    return(list(kind = kind, values = values, materials = materials))
  }
  argument_error(sprintf(paste0(
    "layer %d of 'eps' must be a number, a material, three principal values (numbers or ",
    "materials) or a 3 x 3 matrix, not %s"), k, describe_value(v)), call)
}

# The Euler angles of n layers in radians, a 3 x n matrix.
euler_angles <- function(euler, n, angle_unit, call) {
  if (is.null(euler)) return(matrix(0, 3, n))
  one <- function(x, what) {
    if (is.null(x)) return(c(0, 0, 0))
    x <- finite_values(x, what, call)
    if (length(x) != 3) {
      argument_error(sprintf("'%s' must be three angles (phi, theta, psi), not %d values", what,
                             length(x)), call)
    }
    convert_angles(x, angle_unit, "rad")
  }
  if (!is.list(euler)) return(matrix(one(euler, "euler"), 3, n))
  if (length(euler) != n) {
    argument_error(sprintf("'euler' has %d entries but the stack has %d layers", length(euler),
                           n), call)
  }
  vapply(seq_len(n), function(k) one(euler[[k]], sprintf("euler[[%d]]", k)), double(3))
}

layer_stack_has_materials <- function(stack) {
  any(vapply(stack$layers, function(l) {
    !is.null(l$materials) && any(!vapply(l$materials, is.null, logical(1)))
  }, logical(1)))
}

# The tensors of every layer at the wavelengths lambda (in `unit`; one set
# when the stack holds no material): 9 values per layer and set, layer
# fastest, as the library takes them. The principal values are turned into
# the stack's frame by the library.
layer_tensors <- function(stack, lambda, unit, call) {
  n <- length(stack$layers)
  sets <- if (layer_stack_has_materials(stack)) length(lambda) else 1L
  eps <- array(0i, c(9, n, sets))
  for (k in seq_len(n)) {
    l <- stack$layers[[k]]
    if (l$kind == "tensor") {
      eps[, k, ] <- l$tensor
      next
    }
    principal <- matrix(l$values, 3, sets)
    for (slot in 1:3) {
      m <- l$materials[[slot]]
      if (is.null(m)) next
      principal[slot, ] <- tryCatch(material_values(m, lambda, unit, call)$eps,
                                    error = function(e) {
                                      argument_error(sprintf("layer %d ('eps'): %s", k,
                                                             conditionMessage(e)), call)
                                    })
    }
    turned <- .Call(C_calvera_r_tensor_of_principal, as.vector(principal),
                    rep(stack$euler[, k], sets))
    if (any(turned$status != status_code("ok"))) {
      argument_error(sprintf("layer %d ('eps'): the principal values must be finite", k), call)
    }
    eps[, k, ] <- turned$eps
  }
  as.vector(eps)
}

# The library's check of the tensor stack; an error names the layer and the
# argument. The flags of a stack with incoherent layers (TRUE or FALSE by
# construction) are judged by the incoherent solver, which takes them.
checked_tensor_stack <- function(stack, eps, sets, thickness, call) {
  flags <- if (tensor_stack_incoherent(stack)) NULL else as.integer(stack$coherent)
  checked <- .Call(C_calvera_r_tensor_stack_check, eps, as.double(thickness), flags,
                   as.integer(sets))
  if (checked$status != status_code("ok")) {
    where <- if (checked$layer > 0) sprintf(" layer %d, '%s'", checked$layer,
                                            checked$argument) else ""
    argument_error(sprintf("'stack'%s: %s", where, checked$rule), call)
  }
  invisible()
}

# What a layer is, for print().
layer_description <- function(l) {
  show <- function(values, materials) {
    vapply(1:3, function(s) {
      if (is.null(materials[[s]])) format(values[s], digits = 6) else materials[[s]]$name
    }, character(1))
  }
  switch(l$kind,
         tensor = {
           offdiagonal <- l$tensor[c(2, 3, 4, 6, 7, 8)]
           antisymmetric <- any(l$tensor[c(4, 7, 8)] != l$tensor[c(2, 3, 6)])
           if (all(offdiagonal == 0)) {
             sprintf("tensor, diagonal (%s)", paste(format(l$tensor[c(1, 5, 9)], digits = 6),
                                                     collapse = ", "))
           } else if (antisymmetric) {
             "tensor, gyrotropic (not symmetric)"
           } else {
             "tensor, symmetric"
           }
         },
         isotropic = if (!is.null(l$name)) {
           sprintf("isotropic, %s", l$name)
         } else {
           sprintf("isotropic, eps %s", show(l$values, l$materials)[1])
         },
         uniaxial = if (!is.null(l$name)) {
           sprintf("uniaxial, %s (o, o, e)", l$name)
         } else {
           sprintf("uniaxial, principal (%s)", paste(show(l$values, l$materials), collapse = ", "))
         },
         biaxial = if (!is.null(l$name)) {
           sprintf("biaxial, %s (alpha, beta, gamma)", l$name)
         } else {
           sprintf("biaxial, principal (%s)", paste(show(l$values, l$materials), collapse = ", "))
         })
}

#' @describeIn layer_stack Prints what each layer is (isotropic, uniaxial,
#'   principal values, a symmetric or gyrotropic tensor), its Euler angles in
#'   `angle_unit`, its thickness and, for a stack with incoherent layers,
#'   each layer's coherence flag.
#' @param x A `calvera_layer_stack`.
#' @param ... Not used.
#' @export
print.calvera_layer_stack <- function(x, ...,
                                      angle_unit = getOption("calvera.angle_unit", "rad")) {
  angle_unit <- check_angle_unit(angle_unit, sys.call())
  n <- length(x$layers)
  lengths_in <- if (is.null(x$unit)) "" else sprintf("; thicknesses in %s", unit_label(x$unit))
  cat(sprintf("<calvera stack of %d general layer%s; angles in %s%s>\n", n,
              if (n == 1) "" else "s", if (angle_unit == "deg") "degrees" else "radians",
              lengths_in))
  angles <- convert_angles(x$euler, "rad", angle_unit)
  shown <- data.frame(layer = seq_len(n),
                      eps = vapply(x$layers, layer_description, character(1)),
                      phi = angles[1, ], theta = angles[2, ], psi = angles[3, ],
                      thickness = x$thickness)
  if (!all(x$coherent[-c(1, n)])) shown$coherent <- x$coherent
  print(shown, row.names = FALSE)
  if (n >= 2) {
    cat(sprintf("Layer 1 is the incidence medium, layer %d the exit medium%s.\n", n,
                if (n > 2) ", the layers between the films" else ""))
  }
  invisible(x)
}

# The thicknesses of a stack of general layers in the solver's `unit`,
# which must be given when the stack holds materials or states its own unit.
layer_stack_thickness <- function(stack, unit, call) {
  if (is.null(unit) && (layer_stack_has_materials(stack) || !is.null(stack$unit))) {
    argument_error(paste0("'unit' is missing: the stack holds materials or states its ",
                          "thickness unit, so say whether the wavelengths are in \"nm\" or ",
                          "\"um\""), call)
  }
  if (!is.null(stack$unit) && stack$unit != unit) {
    return(from_um(to_um(stack$thickness, stack$unit, call), unit, call))
  }
  stack$thickness
}

# A stack of general layers at the wavelengths lambda (in `unit`) in the
# form the fits' library call takes (fit_sets.c): eps, the 9 entries of
# every layer's tensor at every wavelength (layer fastest, then
# wavelength), and thickness, one column of layers per wavelength. The
# library judges the tensors here, so a model whose stack it refuses fails
# with the layer and the argument named.
layer_stack_spectrum <- function(stack, lambda, unit, call = NULL) {
  if (!all(stack$coherent)) {
    argument_error("a fit takes stacks of general layers with coherent layers only", call)
  }
  thickness <- layer_stack_thickness(stack, unit, call)
  eps <- layer_tensors(stack, lambda, unit, call)
  sets <- if (layer_stack_has_materials(stack)) length(lambda) else 1L
  checked_tensor_stack(stack, eps, sets, thickness, call)
  if (sets == 1L) eps <- rep(eps, length(lambda))
  list(eps = eps, thickness = rep(thickness, length(lambda)))
}

# solve_4x4() for a stack of general layers: the tensors at every
# wavelength, the library's check and solution over the grid in one call.
tensor_sweep <- function(stack, angle, psi, wavelength, unit, angle_unit, threads, raw, call) {
  if (raw) {
    argument_error(paste0("'raw = TRUE' gives the uniaxial routine's own coefficients: a stack ",
                          "of general layers has the physical outputs only"), call)
  }
  angle_unit <- check_angle_unit(angle_unit, call)
  if (!is.null(unit)) unit <- if (unit_to_um(unit, call) == 1) "um" else "nm"
  thickness <- layer_stack_thickness(stack, unit, call)
  lambda <- positive_lengths(wavelength, "wavelength", call)
  points <- sweep_points(angle, psi, angle_unit, call)
  threads <- check_threads(threads, call)
  spectrum <- tensor_spectrum(stack, lambda, unit, call, thickness)
  eps <- spectrum$eps
  sets <- spectrum$sets
  if (tensor_stack_incoherent(stack)) {
    return(tensor_incoherent_sweep(stack, eps, sets, thickness, lambda, unit, points,
                                   angle_unit, threads, call))
  }
  out <- .Call(C_calvera_r_solve_tensor_4x4, eps, as.integer(sets), as.double(thickness),
               as.double(lambda), points$angle, points$psi, threads)
  entries <- length(out$status)
  failed <- out$status != status_code("ok")
  columns <- list()
  for (block in c("r", "t", "R", "T")) {
    values <- matrix(out[[block]], 4, entries)
    values[, failed] <- NA
    for (m in 1:4) columns[[jones_columns(block)[m]]] <- values[m, ]
  }
  n_points <- length(points$angle)
  grid <- points
  grid$given_wavelength <- rep(lambda, each = n_points)
  grid$wavelength_unit <- unit
  grid$column <- rep(seq_along(lambda), each = n_points)
  for (name in c("given_angle", "given_psi")) grid[[name]] <- rep(points[[name]], length(lambda))
  if (any(out$status == status_code("singular"))) {
    singular_points_warning(grid, out$status, "four-by-four solver", call)
  }
  result <- new_data_frame(c(list(wavelength = grid$given_wavelength, angle = grid$given_angle,
                                  psi = grid$given_psi), columns), entries)
  attr(result, "angle_unit") <- angle_unit
  attr(result, "wavelength_unit") <- unit
  attr(result, "outputs") <- "physical"
  class(result) <- c("calvera_sweep", "data.frame")
  result
}

# Whether a stack of general layers has an incoherent inner layer.
tensor_stack_incoherent <- function(stack) {
  n <- length(stack$coherent)
  n > 2 && !all(stack$coherent[2:(n - 1)])
}

# solve_4x4() of a stack of general layers with incoherent layers: the
# library's Mueller matrices and power fractions over the grid, as the
# Mueller-level result of a uniaxial stack with incoherent layers.
tensor_incoherent_sweep <- function(stack, eps, sets, thickness, lambda, unit, points,
                                    angle_unit, threads, call) {
  out <- .Call(C_calvera_r_solve_tensor_incoherent, eps, as.integer(sets),
               as.double(thickness), as.integer(stack$coherent), as.double(lambda),
               points$angle, points$psi, threads)
  entries <- length(out$status)
  values <- rbind(matrix(out$power, nrow = 4),
                  matrix(out$mueller, nrow = 32)[incoherent_entry_rows, , drop = FALSE])
  values[is.nan(values)] <- NA_real_
  columns <- stats::setNames(lapply(seq_len(nrow(values)), function(k) values[k, ]),
                             names(incoherent_columns))
  n_points <- length(points$angle)
  grid <- points
  for (name in c("given_angle", "given_psi")) grid[[name]] <- rep(points[[name]], length(lambda))
  grid$given_wavelength <- rep(lambda, each = n_points)
  grid$wavelength_unit <- unit
  grid$column <- rep(seq_along(lambda), each = n_points)
  if (any(out$status == status_code("singular"))) {
    singular_points_warning(grid, out$status, "four-by-four solver (incoherent layers)", call)
  }
  new_calvera_mueller_sweep(c(list(wavelength = grid$given_wavelength, angle = grid$given_angle,
                                   psi = grid$given_psi), columns),
                            entries, angle_unit, unit)
}

# The tensors of a stack of general layers at the wavelengths lambda (in
# `unit`), checked by the library: eps (9 per layer and set), the set count,
# the thicknesses in the unit of the wavelengths (layer_stack_thickness()).
tensor_spectrum <- function(stack, lambda, unit, call,
                            thickness = layer_stack_thickness(stack, unit, call)) {
  eps <- layer_tensors(stack, lambda, unit, call)
  sets <- if (layer_stack_has_materials(stack)) length(lambda) else 1L
  checked_tensor_stack(stack, eps, sets, thickness, call)
  list(eps = eps, sets = sets, thickness = thickness)
}

# field_profile() and absorption() of a stack of general layers: the
# tensors at every wavelength, in the layout of the uniaxial stacks'
# stack_spectrum() where the fields functions read it.
tensor_fields_spectrum <- function(stack, wavelength, unit, call) {
  if (tensor_stack_incoherent(stack)) {
    argument_error(paste0("'stack' has incoherent layers (coherent = FALSE): only solve_4x4() ",
                          "treats them"), call)
  }
  if (is.null(unit) && (layer_stack_has_materials(stack) || !is.null(stack$unit))) {
    argument_error(paste0("'unit' is missing: the stack holds materials or states its ",
                          "thickness unit, so say whether the wavelengths are in \"nm\" or ",
                          "\"um\""), call)
  }
  if (!is.null(unit)) unit <- if (unit_to_um(unit, call) == 1) "um" else "nm"
  lambda <- positive_lengths(wavelength, "wavelength", call)
  spectrum <- tensor_spectrum(stack, lambda, unit, call)
  n <- length(stack$layers)
  eps <- matrix(spectrum$eps, ncol = spectrum$sets)
  list(n = n, wavelength = lambda, unit = unit, thickness = spectrum$thickness,
       eps_at = function(k) eps[, if (spectrum$sets == 1) 1 else k])
}
