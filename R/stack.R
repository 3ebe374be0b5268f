#' A planar stack of uniaxial layers
#'
#' Describes the layers of a stack, from the side the light comes from to the
#' side it leaves by. Each layer has an ordinary and an extraordinary relative
#' permittivity, the tilt and azimuth of its optic axis and a thickness. The
#' same stack serves both solvers, [solve_4x4()] and [solve_2x2()] (and
#' [conoscope()], [ellipsometry()]), which read it the same way: layer 1 is
#' the **incidence medium** and the last layer the **exit medium**; the
#' layers between them are the films, in the order light crosses them. The
#' angles of incidence are measured in the incidence medium, of index
#' `sqrt(Re(eps_o[1]))`, which should be transparent for the power
#' fractions to mean what they say; an isotropic outer medium (`eps_e`
#' equal to `eps_o`) has p and s waves, a uniaxial one its extraordinary
#' and ordinary waves in the p and s slots (see [calvera_conventions]). The
#' thickness of the exit medium has no effect; the thickness of the
#' incidence medium moves the reference plane of the reflection phases that
#' far before the first interface, so give 0 for both unless you want that
#' shift.
#'
#' Arguments of length 1 are used for every layer; all others must have one
#' value per layer, and the longest argument sets the number of layers.
#'
#' **Materials.** A layer's permittivity can be a material instead of a
#' number: give `eps_o` (or `eps_e`) as a list with one element per layer,
#' each either one number or a material ([dispersion_models],
#' [tabulated_material()], [read_material()], [builtin_material()]), or as
#' one material for every layer. A uniaxial material ([uniaxial_material()])
#' stands for its ordinary material in `eps_o` and for its extraordinary one
#' in `eps_e`, so with the default `eps_e = eps_o` it fills both. The solvers
#' evaluate every material at each wavelength they are given, and then
#' need the wavelengths' unit (their argument `unit`); numbers stay the same
#' at every wavelength.
#'
#' **Lengths.** With `unit` (`"nm"` or `"um"`) the thicknesses are in that
#' unit and the solvers convert them to the unit of their wavelengths. Without
#' it they are in whatever length unit the wavelengths given to the solver
#' are in.
#'
#' A layer with `coherent = FALSE` is **incoherent**: far thicker than the
#' coherence length of the light (a millimetre glass or sapphire substrate,
#' say), so that the waves crossing it different numbers of times add by
#' intensity and its fringes, finer than any instrument resolves, are
#' gone. [solve_4x4()] and [average_mueller()] then return Mueller
#' matrices and power fractions instead of Jones matrices (see
#' [calvera_incoherent]); the other functions refuse such a stack. The
#' flag of the two half-spaces is not used.
#'
#' @param eps_o Ordinary relative permittivity of each layer: numbers
#'   (numeric or complex), a material, or a list of numbers and materials
#'   (see **Materials**). Absorbing media have a positive imaginary part.
#' @param eps_e Extraordinary relative permittivity of each layer, in the same
#'   forms. Defaults to `eps_o` (isotropic layers, or a uniaxial material's
#'   two permittivities).
#' @param theta Tilt of each layer's optic axis from the layer normal, in
#'   `angle_unit`: 0 puts the axis along the normal (homeotropic), a right
#'   angle in the layer plane. Give either `theta` or `pretilt`, not both.
#' @param phi Azimuth of each layer's optic axis, in `angle_unit`, measured
#'   from the normal to the plane of incidence towards the plane of
#'   incidence; the solvers add their sweep offset `psi` to it.
#' @param thickness Thickness of each layer, not negative, in `unit` (or,
#'   without `unit`, in the length unit of the wavelengths given to the
#'   solver).
#' @param pretilt Instead of `theta`: the tilt of each layer's optic axis
#'   from the layer plane, in `angle_unit`, as the pretilt of a
#'   liquid-crystal director is usually quoted. A pretilt \eqn{p} is the
#'   tilt \eqn{\theta = \pi/2 - p} from the normal (90 degrees less `p` in
#'   degrees), so pretilt 0 lies in the layer plane and a right angle along
#'   the normal.
#' @param unit Length unit of `thickness`, `"nm"` or `"um"` (also
#'   `"\u00b5m"`); `NULL` (the default) leaves it to the solver's wavelengths:
#'   the thicknesses are then read in the unit of the wavelengths, whatever
#'   it is. A stack without a unit whose thickest coherent film is 100
#'   wavelengths or more, or less than a thousandth of a wavelength, warns
#'   once per session (class `calvera_unit_warning`) that the two may be in
#'   different units (`thickness = c(0, 100, 0)` meant in nm with
#'   `wavelength = 0.633` meant in um is a 100 um film); a stated unit
#'   silences it.
#' @param coherent `TRUE` (the default) for a coherent layer, `FALSE` for an
#'   incoherent one, per layer (see above).
#' @param angle_unit Unit of `theta`, `phi` and `pretilt` (for `print()` and
#'   `as.data.frame()`, of the `theta` and `phi` they show): `"rad"` or
#'   `"deg"`. Defaults to the option `calvera.angle_unit`, radians when
#'   unset.
#' @return An object of class `calvera_stack`: a list whose element `layers`
#'   is a data frame with one row per layer and the columns `eps_o`, `eps_e`
#'   (complex; `NA` where a material stands), `theta`, `phi` and
#'   `thickness`, angles in radians whatever unit they were given in; with
#'   materials, `materials` holds them (`eps_o` and `eps_e`, a list of one
#'   material or `NULL` per layer); `unit` is the unit of the thicknesses or
#'   `NULL`. The column `coherent` (logical) holds the coherence flags.
#'   `as.data.frame()` and `print()` show `theta` and `phi` in the
#'   unit they are asked for, and the names of the materials (for
#'   `as.data.frame()` in the columns `material_o` and `material_e`).
#' @seealso [solve_4x4()], [solve_2x2()], [calvera_conventions]
#' @examples
#' # Glass half-space, a 0.5 um uniaxial film, air half-space (four-by-four
#' # solver reading); lengths in micrometres.
#' film <- uniaxial_stack(eps_o = c(2.25, 2.25, 1), eps_e = c(2.25, 2.89, 1),
#'                        theta = c(0, 45, 0), phi = c(0, 30, 0),
#'                        thickness = c(0, 0.5, 0), angle_unit = "deg")
#' print(film, angle_unit = "deg")
#'
#' # A nematic cell in air with a 2 degree pretilt from the layer plane.
#' uniaxial_stack(eps_o = c(1, 1.52^2), eps_e = c(1, 1.72^2),
#'                pretilt = c(90, 2), thickness = c(0, 5), angle_unit = "deg")
#'
#' # An absorbing metal film between glass and air.
#' uniaxial_stack(eps_o = c(2.25, -11.8 + 1.2i, 1), thickness = c(0, 0.05, 0))
#'
#' # Materials: 100 nm of fused silica on a substrate of fixed permittivity,
#' # and a liquid-crystal layer of E7 (both of its permittivities).
#' uniaxial_stack(eps_o = list(1, builtin_material("fused_silica"), 15.1 + 0.15i),
#'                thickness = c(0, 100, 0), unit = "nm")
#' uniaxial_stack(eps_o = list(2.25, builtin_material("E7"), 2.25),
#'                theta = c(0, 90, 0), thickness = c(0, 5, 0), unit = "um",
#'                angle_unit = "deg")
#'
#' # A film on a 1 mm glass substrate whose back side reflects too.
#' uniaxial_stack(eps_o = c(1, 2.1, 2.25, 1), thickness = c(0, 0.3, 1000, 0),
#'                coherent = c(TRUE, TRUE, FALSE, TRUE))
#' @export
uniaxial_stack <- function(eps_o, eps_e = eps_o, theta = 0, phi = 0, thickness = 0,
                           pretilt = NULL, unit = NULL, coherent = TRUE,
                           angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  if (missing(eps_o)) {
    argument_error("'eps_o' is missing: give the ordinary permittivity of each layer",
                   call)
  }
  angle_unit <- check_angle_unit(angle_unit, call)
  # The number of layers from the lengths alone, before any column is made:
  # about 200 bytes per layer (the permittivities, angles, thicknesses and
  # flags, the layer table and the values on their way into it).
  layers <- max(as.double(lengths(list(eps_o, if (!missing(eps_e)) eps_e, theta, phi, thickness,
                                       pretilt, coherent))))
  check_length_size(layers, layers * 200, sprintf("the columns give %.0f layers", layers), call)
  if (!is.null(unit)) unit <- if (unit_to_um(unit, call) == 1) "um" else "nm"
  tilt_name <- "theta"
  if (!is.null(pretilt)) {
    if (!missing(theta)) {
      argument_error(paste0("give either 'theta' (tilt of the optic axis from the layer ",
                            "normal) or 'pretilt' (its tilt from the layer plane), not both"),
                     call)
    }
    tilt_name <- "pretilt"
    theta <- pretilt
  }
  entries <- list(eps_o = permittivity_entries(eps_o, "eps_o", "ordinary", call),
                  eps_e = permittivity_entries(eps_e, "eps_e", "extraordinary", call))
  values <- list(
    eps_o = entries$eps_o$values,
    eps_e = entries$eps_e$values,
    theta = finite_values(theta, tilt_name, call),
    phi = finite_values(phi, "phi", call),
    thickness = finite_values(thickness, "thickness", call)
  )
  values$theta <- convert_angles(values$theta, angle_unit, "rad")
  if (tilt_name == "pretilt") values$theta <- pi / 2 - values$theta
  values$phi <- convert_angles(values$phi, angle_unit, "rad")
  if (!is.logical(coherent) || length(coherent) == 0 || anyNA(coherent)) {
    argument_error("'coherent' must be TRUE or FALSE for each layer (no NA)", call)
  }
  values$coherent <- as.vector(coherent, "logical")
  n <- max(lengths(values))
  for (name in names(values)) {
    k <- length(values[[name]])
    if (k != 1 && k != n) {
      argument_error(sprintf(
        paste0("'%s' has %d values but the stack has %d layers: give one value per layer ",
               "or a single value for all layers"),
        if (name == "theta") tilt_name else name, k, n), call)
    }
  }
  negative <- which(values$thickness < 0)
  if (length(negative) > 0) {
    argument_error(sprintf("'thickness' must not be negative: element %d is %s",
                           negative[1], format(values$thickness[negative[1]])), call)
  }
  # The columns have their final types and lengths: the table is built
  # without data.frame()'s checks, which a model called at every step of a
  # fit would pay for each time.
  layers <- new_data_frame(list(
    eps_o = rep_len(as.complex(values$eps_o), n),
    eps_e = rep_len(as.complex(values$eps_e), n),
    theta = rep_len(values$theta, n),
    phi = rep_len(values$phi, n),
    thickness = rep_len(values$thickness, n),
    coherent = rep_len(values$coherent, n)
  ), n)
  materials <- lapply(entries, function(e) rep_len(e$materials, n))
  has_material <- any(vapply(c(materials$eps_o, materials$eps_e), Negate(is.null), logical(1)))
  structure(list(layers = layers, materials = if (has_material) materials, unit = unit),
            class = "calvera_stack")
}

# One permittivity argument of uniaxial_stack(): numbers, one material for
# every layer, or a list of numbers and materials. `wave` picks the part of a
# uniaxial material. Returns `values` (complex, NA where a material stands)
# and `materials` (a material or NULL per element).
permittivity_entries <- function(x, name, wave, call) {
  if (is_any_material(x) || inherits(x, "calvera_biaxial_material")) x <- list(x)
  if (!is.list(x) || is.data.frame(x)) {
    values <- finite_values(x, name, call, complex_ok = TRUE)
    return(list(values = as.complex(values), materials = vector("list", length(values))))
  }
  if (length(x) == 0) {
    argument_error(sprintf("'%s' is empty: give at least one value", name), call)
  }
  values <- rep(NA_complex_, length(x))
  materials <- vector("list", length(x))
  for (k in seq_along(x)) {
    v <- x[[k]]
    if (inherits(v, "calvera_biaxial_material")) {
      argument_error(sprintf(paste(
        "element %d of '%s' is a biaxial material (%s): a uniaxial stack's layers are",
        "isotropic or uniaxial"), k, name, v$name), call)
    } else if (is_any_material(v)) {
      materials[k] <- list(if (inherits(v, "calvera_uniaxial_material")) v[[wave]] else v)
    } else if ((is.numeric(v) || is.complex(v)) && length(v) == 1 && is.finite(v)) {
      values[k] <- as.complex(v)
    } else {
      argument_error(sprintf(paste0(
        "element %d of '%s' must be one finite number or a material ",
        "(made by builtin_material(), sellmeier_material(), ...), not %s"),
        k, name, describe_value(v)), call)
    }
  }
  list(values = values, materials = materials)
}

is_any_material <- function(x) {
  inherits(x, c("calvera_material", "calvera_uniaxial_material"))
}

describe_value <- function(v) {
  if ((is.numeric(v) || is.complex(v)) && length(v) == 1) return(format(v))
  if (is.atomic(v) && length(v) != 1) return(sprintf("%d values", length(v)))
  class(v)[1]
}

#' @describeIn uniaxial_stack Prints the layers, angles in `angle_unit` (the
#'   coherence flags when some layer is incoherent), and how the solvers read
#'   them.
#' @param x A `calvera_stack`.
#' @param ... Further arguments, passed to [print.data.frame()] by `print()`;
#'   not used by `as.data.frame()`.
#' @export
print.calvera_stack <- function(x, ..., angle_unit = getOption("calvera.angle_unit", "rad")) {
  angle_unit <- check_angle_unit(angle_unit, sys.call())
  layers <- layers_in_unit(x$layers, angle_unit)
  n <- nrow(layers)
  lengths_in <- if (is.null(x$unit)) "" else sprintf("; thicknesses in %s", unit_label(x$unit))
  cat(sprintf("<calvera stack of %d layer%s; angles in %s%s>\n", n,
              if (n == 1) "" else "s", if (angle_unit == "deg") "degrees" else "radians",
              lengths_in))
  for (column in c("eps_o", "eps_e")) {
    names <- material_names(x$materials[[column]])
    if (!is.null(names)) {
      layers[[column]] <- ifelse(is.na(names), format(layers[[column]]), names)
    }
  }
  shown <- data.frame(layer = seq_len(n), layers)
  # The coherence flags are shown when some layer is incoherent.
  if (!is.null(shown$coherent) && all(shown$coherent)) shown$coherent <- NULL
  print(shown, row.names = FALSE, ...)
  if (n >= 2) {
    cat(sprintf(paste0("Both solvers: layer 1 is the incidence medium, layer %d the exit ",
                       "medium%s.\n"), n, if (n > 2) ", the layers between the films" else ""))
  } else {
    cat("Both solvers: layer 1 is both the incidence and the exit medium.\n")
  }
  invisible(x)
}

#' @describeIn uniaxial_stack The layers as a data frame, `theta` and `phi`
#'   in `angle_unit` (`coherent` when some layer is incoherent); for a stack
#'   with materials also `material_o` and
#'   `material_e`, the names of the materials (`NA` where a number stands).
#' @export
as.data.frame.calvera_stack <- function(x, ...,
                                        angle_unit = getOption("calvera.angle_unit", "rad")) {
  angle_unit <- check_angle_unit(angle_unit, sys.call())
  layers <- layers_in_unit(x$layers, angle_unit)
  # The coherence flags, as print() shows them, when some layer is incoherent.
  if (!is.null(layers$coherent) && all(layers$coherent)) layers$coherent <- NULL
  if (!is.null(x$materials)) {
    layers$material_o <- material_names(x$materials$eps_o)
    layers$material_e <- material_names(x$materials$eps_e)
  }
  layers
}

# The names of a list of materials (NA where none stands), NULL for NULL.
material_names <- function(materials) {
  if (is.null(materials)) return(NULL)
  vapply(materials, function(m) if (is.null(m)) NA_character_ else m$name, character(1))
}

layers_in_unit <- function(layers, angle_unit) {
  layers$theta <- convert_angles(layers$theta, "rad", angle_unit)
  layers$phi <- convert_angles(layers$phi, "rad", angle_unit)
  layers
}

# The materials of a stack (list(eps_o, eps_e), a material or NULL per
# layer), or NULL when it holds none; a table altered by hand is refused.
stack_materials <- function(stack, n, call) {
  materials <- stack$materials
  if (is.null(materials)) return(NULL)
  valid <- is.list(materials) && all(c("eps_o", "eps_e") %in% names(materials)) &&
    all(vapply(materials[c("eps_o", "eps_e")], function(m) {
      is.list(m) && length(m) == n &&
        all(vapply(m, function(x) is.null(x) || inherits(x, "calvera_material"), logical(1)))
    }, logical(1)))
  if (!valid) {
    argument_error("'stack' has no valid table of materials: make it with uniaxial_stack()",
                   call)
  }
  materials
}

# The stack at the wavelengths `wavelength` (in `unit`) for a solver: the
# layer columns of solver_layers() with eps_o and eps_e as complex matrices
# (one row per layer, one column per wavelength: each material evaluated
# once, at every wavelength, by the library; numbers the same in every
# column), the thicknesses in `unit`, and the wavelengths. `unit` may be NULL
# only for a stack of numbers without a thickness unit, whose thicknesses are
# in the wavelengths' unit, whatever it is.
stack_spectrum <- function(stack, wavelength, unit, call, incoherent_ok = FALSE) {
  if (missing(stack) || !inherits(stack, "calvera_stack")) {
    argument_error("'stack' must be a stack made by uniaxial_stack()", call)
  }
  layers <- stack$layers
  materials <- if (is.data.frame(layers)) stack_materials(stack, nrow(layers), call)
  length_unit <- stack$unit
  if (!is.null(length_unit) && !identical(length_unit, "nm") && !identical(length_unit, "um")) {
    argument_error("'stack' has no valid thickness unit: make it with uniaxial_stack()", call)
  }
  if (is.null(unit) && (!is.null(materials) || !is.null(length_unit))) {
    argument_error(sprintf(paste0(
      "'unit' is missing: the stack %s, so say whether the wavelengths are in ",
      "\"nm\" or \"um\""),
      if (is.null(materials)) sprintf("has its thicknesses in %s", unit_label(length_unit))
      else "holds materials"), call)
  }
  if (!is.null(unit)) unit <- if (unit_to_um(unit, call) == 1) "um" else "nm"
  # The stack at every wavelength takes two permittivities per layer and
  # wavelength, judged from the lengths before anything is evaluated.
  if (!missing(wavelength)) {
    n <- as.double(length(wavelength))
    per_wavelength <- 80 + 32 * (if (is.data.frame(layers)) nrow(layers) else 1)
    check_length_size(n, n * per_wavelength, sprintf("'wavelength' gives %.0f wavelengths", n),
                      call)
  }
  lambda <- positive_lengths(wavelength, "wavelength", call)
  # The solvers work with the vacuum wave number 2 pi / wavelength, which
  # must be a finite number too.
  tiny <- which(!is.finite(2 * pi / lambda))
  if (length(tiny) > 0) {
    argument_error(sprintf(paste0("'wavelength' %s (element %d) is so small that the wave ",
                                  "number 2 pi / wavelength overflows"),
                           format(lambda[tiny[1]]), tiny[1]), call)
  }
  if (is.null(materials)) {
    table <- solver_layers(stack, call, incoherent_ok)
    eps <- list(eps_o = matrix(table$eps_o, table$n, length(lambda)),
                eps_e = matrix(table$eps_e, table$n, length(lambda)))
  } else {
    eps <- material_columns(layers, materials, lambda, unit, call)
    low <- which(!(Re(eps$eps_o[1, ]) > 0))
    if (length(low) > 0) {
      argument_error(sprintf(paste0(
        "'stack': layer 1 sets the incidence medium and needs Re(eps_o) > 0, but its ",
        "material gives %s at wavelength %s %s"),
        format(eps$eps_o[1, low[1]]), format(lambda[low[1]]), unit_label(unit)), call)
    }
    # The stack at the first wavelength is a stack of numbers: every check of
    # the solvers applies to it.
    first <- stack
    first$layers$eps_o <- eps$eps_o[, 1]
    first$layers$eps_e <- eps$eps_e[, 1]
    first$materials <- NULL
    table <- solver_layers(first, call, incoherent_ok)
  }
  table$eps_o <- eps$eps_o
  table$eps_e <- eps$eps_e
  if (is.null(length_unit)) check_length_scales(table, lambda, call)
  if (!is.null(length_unit) && length_unit != unit) {
    table$thickness <- from_um(to_um(table$thickness, length_unit, call), unit, call)
  }
  table$wavelength <- lambda
  table$unit <- unit
  table
}

# A stack without a length unit takes its thicknesses in the unit of the
# wavelengths, whatever it is, so `thickness = c(0, 100, 0)` meant as
# nanometres with `wavelength = 0.633` meant as micrometres is a 100 um
# film. Such a slip shows as films whose thickness is far out of the range
# of the wavelengths: the thickest coherent film 100 or more times the
# longest wavelength, or at most a thousandth of the shortest one (thinner
# than any real film: 0.6 nm at 600 nm). A warning says so, once per
# session (class `calvera_unit_warning`); giving the stack a unit silences
# it. Thick plates of 100 wavelengths and more, given without units, warn
# too: their unit is the one to state. Incoherent layers (thick substrates)
# are not weighed.
unit_state <- new.env(parent = emptyenv())

check_length_scales <- function(table, lambda, call) {
  if (isTRUE(unit_state$warned)) return(invisible())
  n <- table$n
  if (n < 3) return(invisible())
  inner <- 2:(n - 1)
  if (!is.null(table$coherent)) inner <- inner[table$coherent[inner]]
  films <- table$thickness[inner]
  films <- films[films > 0]
  if (length(films) == 0) return(invisible())
  thickest <- max(films)
  longest <- max(lambda)
  shortest <- min(lambda)
  if (thickest < 100 * longest && thickest > shortest / 1000) return(invisible())
  unit_state$warned <- TRUE
  in_waves <- thickest / (if (thickest >= 100 * longest) longest else shortest)
  warning(structure(class = c("calvera_unit_warning", "warning", "condition"), list(
    message = sprintf(paste0(
      "the stack states no length unit, so its thicknesses are taken in the unit of the ",
      "wavelengths: its thickest film, %s, is %s wavelengths (%s) thick. If the thicknesses ",
      "and the wavelengths are in different units, state both: uniaxial_stack(..., ",
      "unit = \"nm\") and the solver's unit = \"um\" (this warning is shown once per ",
      "session)"), format(thickest, digits = 6), format(signif(in_waves, 3)),
      format(if (thickest >= 100 * longest) longest else shortest, digits = 6)),
    call = call)))
  invisible()
}

# The permittivity matrices of a layer table whose slots in `materials` hold
# materials, at the wavelengths lambda (in `unit`). A material standing in
# several slots is evaluated once; an error names the layer.
material_columns <- function(layers, materials, lambda, unit, call) {
  n <- nrow(layers)
  eps <- list(eps_o = matrix(layers$eps_o, n, length(lambda)),
              eps_e = matrix(layers$eps_e, n, length(lambda)))
  evaluated <- list()
  for (column in c("eps_o", "eps_e")) {
    for (j in which(!vapply(materials[[column]], is.null, logical(1)))) {
      m <- materials[[column]][[j]]
      seen <- Position(function(e) identical(e$material, m), evaluated)
      if (is.na(seen)) {
        values <- tryCatch(
          material_values(m, lambda, unit, call)$eps,
          error = function(e) {
            argument_error(sprintf("layer %d ('%s'): %s", j, column, conditionMessage(e)),
                           call)
          })
        evaluated[[length(evaluated) + 1]] <- list(material = m, eps = values)
        seen <- length(evaluated)
      }
      eps[[column]][j, ] <- evaluated[[seen]]$eps
    }
  }
  eps
}
