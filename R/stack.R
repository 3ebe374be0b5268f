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
#' A layer with `coherent = FALSE` is **incoherent**: far thicker than the
#' coherence length of the light (a millimetre glass or sapphire substrate,
#' say), so that the waves crossing it different numbers of times add by
#' intensity and its fringes, finer than any instrument resolves, are
#' gone. [solve_4x4()] and [average_mueller()] then return Mueller
#' matrices and power fractions instead of Jones matrices (see
#' [calvera_incoherent]); the other functions refuse such a stack. The
#' flag of the two half-spaces is not used.
#'
#' @param eps_o Ordinary relative permittivity of each layer, numeric or
#'   complex. Absorbing media have a positive imaginary part.
#' @param eps_e Extraordinary relative permittivity of each layer, numeric or
#'   complex. Defaults to `eps_o` (isotropic layers).
#' @param theta Tilt of each layer's optic axis from the layer normal, in
#'   `angle_unit`: 0 puts the axis along the normal (homeotropic), a right
#'   angle in the layer plane. Give either `theta` or `pretilt`, not both.
#' @param phi Azimuth of each layer's optic axis, in `angle_unit`, measured
#'   from the normal to the plane of incidence towards the plane of
#'   incidence; the solvers add their sweep offset `psi` to it.
#' @param thickness Thickness of each layer, not negative, in the length unit
#'   of the wavelength given to the solver.
#' @param pretilt Instead of `theta`: the tilt of each layer's optic axis
#'   from the layer plane, in `angle_unit`, as the pretilt of a
#'   liquid-crystal director is usually quoted. A pretilt \eqn{p} is the
#'   tilt \eqn{\theta = \pi/2 - p} from the normal (90 degrees less `p` in
#'   degrees), so pretilt 0 lies in the layer plane and a right angle along
#'   the normal.
#' @param coherent `TRUE` (the default) for a coherent layer, `FALSE` for an
#'   incoherent one, per layer (see above).
#' @param angle_unit Unit of `theta`, `phi` and `pretilt` (for `print()` and
#'   `as.data.frame()`, of the `theta` and `phi` they show): `"rad"` or
#'   `"deg"`. Defaults to the option `calvera.angle_unit`, radians when
#'   unset.
#' @return An object of class `calvera_stack`: a list with one element,
#'   `layers`, a data frame with one row per layer and the columns `eps_o`,
#'   `eps_e` (complex), `theta`, `phi`, `thickness` and `coherent`
#'   (logical), angles in radians
#'   whatever unit they were given in. `as.data.frame()` and `print()` show
#'   `theta` and `phi` in the unit they are asked for.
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
#' # A film on a 1 mm glass substrate whose back side reflects too.
#' uniaxial_stack(eps_o = c(1, 2.1, 2.25, 1), thickness = c(0, 0.3, 1000, 0),
#'                coherent = c(TRUE, TRUE, FALSE, TRUE))
#' @export
uniaxial_stack <- function(eps_o, eps_e = eps_o, theta = 0, phi = 0, thickness = 0,
                           pretilt = NULL, coherent = TRUE,
                           angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  if (missing(eps_o)) {
    argument_error("'eps_o' is missing: give the ordinary permittivity of each layer",
                   call)
  }
  angle_unit <- check_angle_unit(angle_unit, call)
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
  values <- list(
    eps_o = finite_values(eps_o, "eps_o", call, complex_ok = TRUE),
    eps_e = finite_values(eps_e, "eps_e", call, complex_ok = TRUE),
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
  layers <- data.frame(
    eps_o = rep_len(as.complex(values$eps_o), n),
    eps_e = rep_len(as.complex(values$eps_e), n),
    theta = rep_len(values$theta, n),
    phi = rep_len(values$phi, n),
    thickness = rep_len(values$thickness, n),
    coherent = rep_len(values$coherent, n)
  )
  structure(list(layers = layers), class = "calvera_stack")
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
  cat(sprintf("<calvera stack of %d layer%s; angles in %s>\n", n,
              if (n == 1) "" else "s", if (angle_unit == "deg") "degrees" else "radians"))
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
#'   in `angle_unit`.
#' @export
as.data.frame.calvera_stack <- function(x, ...,
                                        angle_unit = getOption("calvera.angle_unit", "rad")) {
  angle_unit <- check_angle_unit(angle_unit, sys.call())
  layers_in_unit(x$layers, angle_unit)
}

layers_in_unit <- function(layers, angle_unit) {
  layers$theta <- convert_angles(layers$theta, "rad", angle_unit)
  layers$phi <- convert_angles(layers$phi, "rad", angle_unit)
  layers
}
