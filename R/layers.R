# Layers that model real samples: a rough surface as a Bruggeman film, a
# graded film cut into sublayers along a profile of composition or
# permittivity, and a liquid-crystal cell cut along its director. The
# sublayer cuts and the count that meets a tolerance are the library's
# (calvera/layers.h); this file shapes arguments and results.

# The profile is sampled at the middles of this many slices (a power of 3,
# so that the middles of 1, 3, 9, ... sublayers are samples).
profile_samples <- 2187L

#' Layers that model real samples: roughness, graded films, liquid-crystal
#' cells
#'
#' @description
#' Builders of the films of a real sample, to be put between the two
#' half-spaces of a stack by `sample_stack()`. Each returns a
#' `calvera_layers` object: one or more uniform sublayers (permittivities
#' or materials, axis angles, thicknesses) in the order light crosses them.
#' Every argument is a plain number or material, so a builder called inside
#' the model function of [fit_stack()] makes its thickness, fraction or
#' angles fit parameters (see the examples).
#'
#' `roughness_layer()` is the usual model of a rough surface: a film of
#' thickness `thickness` whose permittivity is the Bruggeman effective
#' medium ([effective_medium()]) of the material below it, of volume
#' fraction `fraction`, and the ambient (void unless given), of fraction
#' `1 - fraction`. Fraction 1 makes the film the material below, fraction 0
#' the ambient.
#'
#' `film_layer()` is one uniform film, for the layers between the
#' builders' ones.
#'
#' `graded_layer()` is a film whose composition or permittivity varies
#' with the depth fraction \eqn{u = z/d}{u = z/d} (0 at the face the light
#' enters, 1 at the other). With `materials = list(a, b)` it is the mixture
#' of `a` and `b` by the rule `model` whose fraction of `b` is
#' \eqn{f(u)}{f(u)}: `fraction = "linear"` (\eqn{f = u}{f = u}, from pure
#' `a` to pure `b`) or a function of `u` returning fractions in \[0, 1\].
#' `model = "linear"` makes the permittivity itself linear in the fraction,
#' so `"linear"` fractions give a permittivity linear in depth. With `eps`,
#' a function of `u` returning (complex) permittivities, the film has that
#' permittivity profile at every wavelength.
#'
#' `lc_cell()` is a liquid-crystal cell of a uniaxial material: its
#' director has the tilt \eqn{p(u)}{p(u)} from the layer plane and the
#' azimuth \eqn{\phi(u)}{phi(u)}. The `"linear"` profile runs both linearly
#' from the first face (`pretilt[1]`, `azimuth`) to the second
#' (`pretilt[2]`, `azimuth + twist`); a positive twist turns the director
#' the way azimuths grow (see [calvera_conventions]). A function
#' `profile(u)` instead returns a list with `tilt` (from the layer plane)
#' and `twist` (the azimuth less `azimuth`), each one value per `u`, in
#' `angle_unit`, and `pretilt` and `twist` are not used. The tilt from the
#' normal of each sublayer is \eqn{\theta = \pi/2 - p}{theta = pi/2 - p}.
#'
#' **Sublayers.** A graded film and a cell are cut into `n` equal
#' sublayers, each uniform with the profile's value at its middle,
#' \eqn{u_j = (j - 1/2)/n}{u_j = (j - 1/2)/n} (the midpoint rule). With
#' `sublayers` given, `n` is that number. Otherwise the library chooses it:
#' it solves the film alone, between two vacuum half-spaces, at the
#' wavelengths `wavelength` and angles of incidence `angle` with
#' \eqn{n = 1, 3, 9, \ldots}{n = 1, 3, 9, ...} sublayers, and stops at the
#' first \eqn{n \ge 3}{n >= 3} whose estimated error is at most
#' `tolerance`. The midpoint rule's error falls as \eqn{1/n^2}{1/n^2} (the
#' Magnus expansion of a sublayer's transfer matrix leaves terms of order
#' \eqn{h^3}{h^3} per sublayer of thickness \eqn{h}{h}), so the error of
#' \eqn{n}{n} sublayers is estimated by Richardson's rule as the largest
#' change of the reflection and transmission Jones coefficients since
#' \eqn{n/3}{n/3}, divided by 8. A profile that does not vary (an untwisted
#' cell of equal pretilts, a constant fraction) is one layer. The profile is
#' sampled at 2187 slices; a film that needs more sublayers than that
#' warns and keeps 2187 (give `sublayers`, or a larger `tolerance`). The
#' count, the estimate and the tolerance are kept in the result (`count`,
#' `error`, `tolerance`).
#'
#' @param material_below The material under the rough surface (a material
#'   or a permittivity).
#' @param thickness Thickness of the film, in `unit` (or, without `unit`,
#'   in the unit of the wavelengths the solver is given).
#' @param fraction For `roughness_layer()`, the volume fraction of
#'   `material_below` (0.5 by default); for `graded_layer()`, `"linear"` or
#'   a function of the depth fraction `u` giving the fraction of the second
#'   material.
#' @param ambient The material above the surface, or `NULL` for void
#'   (permittivity 1).
#' @param material For `film_layer()`, a material or a permittivity; for
#'   `lc_cell()`, a uniaxial material ([uniaxial_material()],
#'   [builtin_material()]), or a complex vector `c(eps_o, eps_e)`.
#' @param theta,phi Tilt of the film's optic axis from the normal and its
#'   azimuth, in `angle_unit`.
#' @param materials For `graded_layer()`, a list of two materials: the one
#'   at the entrance face and the one at the other face.
#' @param model The mixing rule of `materials`, as for [effective_medium()].
#' @param eps Instead of `materials`: a function of `u` returning the
#'   permittivity at each depth fraction (one number per `u`). A profile of
#'   the complex refractive index `n(u)` is `eps = function(u) n(u)^2`.
#' @param pretilt Tilts of the director from the layer plane at the two
#'   faces, in `angle_unit` (one number for both).
#' @param twist The azimuth at the second face less that at the first, in
#'   `angle_unit` (several turns allowed).
#' @param azimuth The director's azimuth at the first face, in `angle_unit`.
#' @param profile `"linear"`, or a function of `u` returning
#'   `list(tilt = , twist = )` in `angle_unit`.
#' @param sublayers The number of sublayers, or `NULL` for the library's
#'   choice.
#' @param wavelength,angle Wavelengths (in `unit`) and angles of incidence
#'   (in `angle_unit`, 0 by default) at which the sublayer count is chosen;
#'   `wavelength` is needed only when `sublayers` is `NULL`.
#' @param tolerance The largest error of the reflection and transmission
#'   coefficients the sublayer count is chosen for (1e-4 by default).
#' @param unit Length unit of `thickness` and `wavelength`, `"nm"` or
#'   `"um"`; needed when materials are given and the count is chosen.
#' @param angle_unit Unit of the angles: `"rad"` or `"deg"` (default the
#'   option `calvera.angle_unit`, radians when unset).
#' @param incidence,exit The two half-spaces of `sample_stack()`: numbers
#'   or materials.
#' @param ... For `sample_stack()`, the films, `calvera_layers` objects, in
#'   the order light crosses them. For `print()`, not used.
#' @param x A `calvera_layers` object.
#' @return `calvera_layers` objects (lists with `eps_o`, `eps_e`, a number
#'   or material per sublayer, `theta`, `phi` in radians, `thickness`,
#'   `unit`, `kind`, and for the cut films `count`, `error`, `tolerance`);
#'   `sample_stack()` returns a `calvera_stack` ([uniaxial_stack()]).
#' @seealso [effective_medium()], [uniaxial_stack()], [fit_stack()]
#' @examples
#' # A 3 nm rough surface on a Tauc-Lorentz film on glass.
#' film <- tauc_lorentz_material(gap = 1.2, amplitude = 120, energy = 3.6,
#'                               broadening = 2.2)
#' stack <- sample_stack(1, roughness_layer(film, 3, unit = "nm"),
#'                       film_layer(film, 100, unit = "nm"), 2.25)
#' ellipsometry(solve_4x4(stack, angle = 70, wavelength = 600, unit = "nm",
#'                        angle_unit = "deg"), angle_unit = "deg")
#'
#' # The roughness thickness and fraction as fit parameters.
#' model <- function(p, wavelength) {
#'   sample_stack(1, roughness_layer(film, p$d_rough, p$f, unit = "nm"),
#'                film_layer(film, 100, unit = "nm"), 2.25)
#' }
#'
#' # A film graded linearly from silica-like to titania-like permittivity.
#' graded <- graded_layer(eps = function(u) 2.1 + 4 * u, thickness = 200,
#'                        wavelength = c(400, 800), tolerance = 1e-4,
#'                        unit = "nm")
#' graded$count
#'
#' # A 90 degree twisted nematic cell with 2 degree pretilts.
#' lc <- uniaxial_material(constant_material(n = 1.5), constant_material(n = 1.6))
#' cell <- lc_cell(lc, 5, pretilt = 2, twist = 90, wavelength = 0.55,
#'                 unit = "um", angle_unit = "deg")
#' cell$count
#' solve_4x4(sample_stack(1.5^2, cell, 1.5^2), angle = 0, wavelength = 0.55,
#'           unit = "um")$Tss
#' @name sample_layers
NULL

#' @rdname sample_layers
#' @export
roughness_layer <- function(material_below, thickness, fraction = 0.5, ambient = NULL,
                            unit = NULL) {
  call <- sys.call()
  below <- as_layer_material(material_below, "material_below", call)
  above <- if (is.null(ambient)) {
    constant_material(eps = 1, name = "void")
  } else {
    as_layer_material(ambient, "ambient", call)
  }
  if (!is.numeric(fraction) || length(fraction) != 1 || !is.finite(fraction)) {
    argument_error("'fraction' must be one number in [0, 1]", call)
  }
  mixture <- effective_medium(list(below, above), c(fraction, 1 - fraction), "bruggeman",
                              name = sprintf("roughness of %s (%s) and %s", below$name,
                                             format(fraction), above$name))
  layers <- uniform_layers(mixture, thickness, 0, 0, unit, "roughness", call)
  layers$fraction <- fraction
  layers
}

#' @rdname sample_layers
#' @export
film_layer <- function(material, thickness, theta = 0, phi = 0, unit = NULL,
                       angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  m <- if (is_any_material(material)) material else layer_number(material, "material", call)
  uniform_layers(m, thickness, convert_angles(one_number(theta, "theta", call), angle_unit, "rad"),
                 convert_angles(one_number(phi, "phi", call), angle_unit, "rad"), unit, "film",
                 call)
}

#' @rdname sample_layers
#' @export
graded_layer <- function(materials = NULL, thickness, fraction = "linear",
                         model = c("linear", "bruggeman", "maxwell_garnett", "looyenga"),
                         eps = NULL, sublayers = NULL, wavelength = NULL, angle = 0,
                         tolerance = 1e-4, unit = NULL,
                         angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  model <- check_choice(model, names(mixture_rule)[c(1, 2, 3, 4)], "model", call)
  d <- layer_thickness(thickness, call)
  unit <- length_unit(unit, call)
  if (is.null(materials) == is.null(eps)) {
    argument_error(paste0("give either 'materials' (a list of two materials mixed along the ",
                          "depth) or 'eps' (a function of the depth fraction), not both"), call)
  }
  if (!is.null(eps)) {
    if (!is.function(eps)) argument_error("'eps' must be a function of the depth fraction u",
                                          call)
    profile_eps <- function(u) {
      values <- eps(u)
      if (!(is.numeric(values) || is.complex(values)) || length(values) != length(u) ||
          !all(is.finite(values))) {
        argument_error(sprintf(paste0("'eps' must return %d finite numbers for %d depth ",
                                      "fractions"), length(u), length(u)), call)
      }
      as.complex(values)
    }
    cut <- profile_cut(d, sublayers, wavelength, angle, tolerance, unit, angle_unit, call,
                       function(u, lambda) {
                         e <- profile_eps(u)
                         list(eps_o = rep(e, length(lambda)), eps_e = rep(e, length(lambda)),
                              theta = rep(0, length(u)), phi = rep(0, length(u)))
                       })
    e <- profile_eps(cut$depth)
    return(cut_layers(as.list(e), as.list(e), rep(0, cut$count), rep(0, cut$count), cut,
                      unit, "graded"))
  }
  if (!is.list(materials) || is_any_material(materials) || length(materials) != 2) {
    argument_error("'materials' must be a list of two materials, e.g. list(glass, titania)",
                   call)
  }
  components <- lapply(seq_along(materials), function(k) {
    as_layer_material(materials[[k]], sprintf("materials[[%d]]", k), call)
  })
  fraction_of <- profile_fraction(fraction, call)
  rule <- mixture_rule[[model]]
  cut <- profile_cut(d, sublayers, wavelength, angle, tolerance, unit, angle_unit, call,
                     function(u, lambda) {
                       f <- fraction_of(u)
                       axes <- mixture_axes(components, f, rule, lambda, unit, call)
                       list(eps_o = axes$eps_o, eps_e = axes$eps_e, theta = rep(0, length(u)),
                            phi = rep(0, length(u)))
                     })
  f <- fraction_of(cut$depth)
  mixed <- lapply(f, function(x) {
    effective_medium(components, c(1 - x, x), model,
                     name = sprintf("%s of %s (%s) and %s (%s)", mixture_label[[model]],
                                    components[[1]]$name, format(1 - x), components[[2]]$name,
                                    format(x)))
  })
  cut_layers(lapply(mixed, axis_of, "ordinary"), lapply(mixed, axis_of, "extraordinary"),
             rep(0, cut$count), rep(0, cut$count), cut, unit, "graded")
}

#' @rdname sample_layers
#' @export
lc_cell <- function(material, thickness, pretilt = c(0, 0), twist = 0, azimuth = 0,
                    profile = "linear", sublayers = NULL, wavelength = NULL, angle = 0,
                    tolerance = 1e-4, unit = NULL,
                    angle_unit = getOption("calvera.angle_unit", "rad")) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  d <- layer_thickness(thickness, call)
  unit <- length_unit(unit, call)
  if (inherits(material, "calvera_uniaxial_material")) {
    axes <- list(ordinary = material$ordinary, extraordinary = material$extraordinary)
  } else if ((is.numeric(material) || is.complex(material)) && length(material) == 2 &&
             all(is.finite(material))) {
    axes <- list(ordinary = as.complex(material[1]), extraordinary = as.complex(material[2]))
  } else {
    argument_error(paste0("'material' must be a uniaxial material (uniaxial_material(), ",
                          "builtin_material()) or two permittivities c(eps_o, eps_e)"), call)
  }
  to_rad <- function(x) convert_angles(x, angle_unit, "rad")
  start_azimuth <- to_rad(one_number(azimuth, "azimuth", call))
  if (is.function(profile)) {
    if (!missing(pretilt) || !missing(twist)) {
      argument_error(paste0("a director 'profile' function gives the tilt and twist at every ",
                            "depth: give it without 'pretilt' and 'twist'"), call)
    }
    director <- function(u) {
      value <- profile(u)
      ok <- is.list(value) && all(c("tilt", "twist") %in% names(value)) &&
        all(vapply(value[c("tilt", "twist")], function(v) {
          is.numeric(v) && length(v) == length(u) && all(is.finite(v))
        }, logical(1)))
      if (!ok) {
        argument_error(sprintf(paste0("'profile' must return list(tilt = , twist = ) with %d ",
                                      "finite numbers each"), length(u)), call)
      }
      list(theta = pi / 2 - to_rad(value$tilt), phi = start_azimuth + to_rad(value$twist))
    }
  } else if (identical(profile, "linear")) {
    tilt <- finite_values(pretilt, "pretilt", call)
    if (length(tilt) == 1) tilt <- c(tilt, tilt)
    if (length(tilt) != 2) {
      argument_error("'pretilt' must be one number or two, at the first and second faces", call)
    }
    theta_faces <- pi / 2 - to_rad(tilt)
    phi_faces <- start_azimuth + c(0, to_rad(one_number(twist, "twist", call)))
    director <- function(u) {
      # The library's midpoint angles for n sublayers, or at given depths
      # (the samples, the middles of their slices).
      n <- length(u)
      result <- .Call(C_calvera_r_director_linear, n, theta_faces, phi_faces, 1)
      library_outcome(result$status, "the director", call)
      list(theta = result$theta, phi = result$phi)
    }
  } else {
    argument_error("'profile' must be \"linear\" or a function of the depth fraction u", call)
  }
  cut <- profile_cut(d, sublayers, wavelength, angle, tolerance, unit, angle_unit, call,
                     function(u, lambda) {
                       angles <- director(u)
                       eps <- lapply(axes, function(a) {
                         if (is.complex(a)) rep(a, length(lambda))
                         else material_values(a, lambda, unit, call)$eps
                       })
                       list(eps_o = rep(eps$ordinary, each = length(u)),
                            eps_e = rep(eps$extraordinary, each = length(u)),
                            theta = angles$theta, phi = angles$phi)
                     })
  angles <- director(cut$depth)
  cut_layers(rep(list(axes$ordinary), cut$count), rep(list(axes$extraordinary), cut$count),
             angles$theta, angles$phi, cut, unit, "lc_cell")
}

#' @rdname sample_layers
#' @export
sample_stack <- function(incidence, ..., exit, unit = NULL) {
  call <- sys.call()
  films <- list(...)
  if (missing(exit) && length(films) > 0 && !inherits(films[[length(films)]], "calvera_layers")) {
    exit <- films[[length(films)]]
    films <- films[-length(films)]
  }
  if (missing(incidence) || missing(exit)) {
    argument_error("give the incidence half-space, the films and the exit half-space", call)
  }
  units <- character(0)
  for (k in seq_along(films)) {
    if (!inherits(films[[k]], "calvera_layers")) {
      argument_error(sprintf(paste0(
        "film %d must be made by roughness_layer(), film_layer(), graded_layer() or ",
        "lc_cell(), not %s"), k, describe_value(films[[k]])), call)
    }
    if (!is.null(films[[k]]$unit)) units <- c(units, films[[k]]$unit)
  }
  if (!is.null(unit)) units <- c(units, length_unit(unit, call))
  if (length(unique(units)) > 1) {
    argument_error(sprintf("the films' thicknesses are in different units (%s)",
                           paste(unique(units), collapse = ", ")), call)
  }
  half <- function(x, wave) {
    if (inherits(x, "calvera_uniaxial_material")) x[[wave]] else x
  }
  eps_o <- c(list(half(incidence, "ordinary")), unlist(lapply(films, `[[`, "eps_o"),
                                                       recursive = FALSE),
             list(half(exit, "ordinary")))
  eps_e <- c(list(half(incidence, "extraordinary")), unlist(lapply(films, `[[`, "eps_e"),
                                                            recursive = FALSE),
             list(half(exit, "extraordinary")))
  column <- function(name) c(0, unlist(lapply(films, `[[`, name)), 0)
  uniaxial_stack(eps_o = eps_o, eps_e = eps_e, theta = column("theta"), phi = column("phi"),
                 thickness = column("thickness"), unit = if (length(units)) units[1])
}

#' @rdname sample_layers
#' @export
print.calvera_layers <- function(x, ...) {
  n <- length(x$thickness)
  lengths_in <- if (is.null(x$unit)) "" else sprintf(" %s", unit_label(x$unit))
  cat(sprintf("<calvera layers: %s, %d sublayer%s, %s%s thick>\n", x$kind, n,
              if (n == 1) "" else "s", format(sum(x$thickness)), lengths_in))
  if (!is.null(x$count) && !is.null(x$tolerance)) {
    cat(sprintf("Sublayers chosen for a tolerance of %s on r and t (estimated error %s).\n",
                format(x$tolerance), format(x$error, digits = 3)))
  }
  invisible(x)
}

# --- helpers ---------------------------------------------------------------

as_layer_material <- function(x, name, call) {
  if (is_any_material(x)) return(x)
  constant_material(eps = layer_number(x, name, call))
}

layer_number <- function(x, name, call) {
  if (!(is.numeric(x) || is.complex(x)) || length(x) != 1 || !is.finite(x)) {
    argument_error(sprintf("'%s' must be a material or one finite permittivity", name), call)
  }
  x
}

one_number <- function(x, name, call) {
  if (!is.numeric(x) || length(x) != 1 || !is.finite(x)) {
    argument_error(sprintf("'%s' must be one finite number", name), call)
  }
  as.double(x)
}

layer_thickness <- function(thickness, call) {
  if (missing(thickness)) argument_error("'thickness' is missing", call)
  d <- one_number(thickness, "thickness", call)
  if (d < 0) argument_error(sprintf("'thickness' must not be negative, not %s", format(d)), call)
  d
}

length_unit <- function(unit, call) {
  if (is.null(unit)) return(NULL)
  if (unit_to_um(unit, call) == 1) "um" else "nm"
}

axis_of <- function(m, wave) if (inherits(m, "calvera_uniaxial_material")) m[[wave]] else m

# One uniform film as layers.
uniform_layers <- function(m, thickness, theta, phi, unit, kind, call) {
  d <- layer_thickness(thickness, call)
  structure(list(eps_o = list(axis_of(m, "ordinary")), eps_e = list(axis_of(m, "extraordinary")),
                 theta = theta, phi = phi, thickness = d, unit = length_unit(unit, call),
                 kind = kind),
            class = "calvera_layers")
}

cut_layers <- function(eps_o, eps_e, theta, phi, cut, unit, kind) {
  structure(list(eps_o = eps_o, eps_e = eps_e, theta = theta, phi = phi,
                 thickness = cut$thickness, unit = unit, kind = kind, count = cut$count,
                 error = cut$error, tolerance = cut$tolerance),
            class = "calvera_layers")
}

profile_fraction <- function(fraction, call) {
  if (identical(fraction, "linear")) return(function(u) u)
  if (!is.function(fraction)) {
    argument_error("'fraction' must be \"linear\" or a function of the depth fraction u", call)
  }
  function(u) {
    f <- fraction(u)
    if (!is.numeric(f) || length(f) != length(u) || !all(is.finite(f))) {
      argument_error(sprintf("'fraction' must return %d finite numbers for %d depth fractions",
                             length(u), length(u)), call)
    }
    bad <- which(f < 0 | f > 1)
    if (length(bad) > 0) {
      argument_error(sprintf("'fraction' must lie in [0, 1]: it is %s at u = %s",
                             format(f[bad[1]]), format(u[bad[1]])), call)
    }
    as.double(f)
  }
}

# The ordinary and extraordinary permittivities of the mixture of two
# components with fraction f[i] of the second at each sample, at each
# wavelength (sample fastest), mixed by the library.
mixture_axes <- function(components, f, rule, lambda, unit, call) {
  lapply(c(eps_o = "ordinary", eps_e = "extraordinary"), function(wave) {
    eps <- lapply(components, function(m) {
      material_values(axis_of(m, wave), lambda, unit, call)$eps
    })
    pairs <- as.vector(rbind(eps[[1]], eps[[2]]))
    out <- matrix(0i, length(f), length(lambda))
    for (i in seq_along(f)) {
      result <- .Call(C_calvera_r_effective_permittivity, rule, c(1 - f[i], f[i]), pairs)
      library_outcome(result$outcome, "the mixture", call)
      out[i, ] <- result$eps
    }
    as.vector(out)
  })
}

library_outcome <- function(code, what, call) {
  if (code != status_code("ok")) {
    argument_error(sprintf("the library refused %s (%s)", what, status_sentence(code)), call)
  }
}

# The cut of a film of thickness d into sublayers: `sublayers` of them, or
# the count the library chooses from the profile sampled by
# `sampled(u, lambda)` (list(eps_o, eps_e, theta, phi), permittivities
# sample fastest per wavelength). Returns the count, the middles' depth
# fractions, the sublayer thicknesses, the estimated error and tolerance.
profile_cut <- function(d, sublayers, wavelength, angle, tolerance, unit, angle_unit, call,
                        sampled) {
  if (!is.null(sublayers)) {
    if (!is.numeric(sublayers) || length(sublayers) != 1 || !is.finite(sublayers) ||
        sublayers < 1 || sublayers != round(sublayers) || sublayers > 2^24) {
      argument_error("'sublayers' must be one whole number from 1 to 2^24, or NULL", call)
    }
    count <- as.integer(sublayers)
    error <- NA_real_
    tolerance <- NULL
  } else {
    if (is.null(wavelength)) {
      argument_error(paste0("'wavelength' is missing: the sublayer count is chosen for the ",
                            "wavelengths given (or give 'sublayers')"), call)
    }
    lambda <- positive_lengths(wavelength, "wavelength", call)
    angles <- convert_angles(finite_values(angle, "angle", call), angle_unit, "rad")
    if (!is.numeric(tolerance) || length(tolerance) != 1 || !is.finite(tolerance) ||
        tolerance <= 0) {
      argument_error("'tolerance' must be one positive number", call)
    }
    u <- .Call(C_calvera_r_sublayer_midpoints, profile_samples, 1)$depth
    s <- sampled(u, lambda)
    result <- .Call(C_calvera_r_profile_sublayers, s$eps_o, s$eps_e, as.double(s$theta),
                    as.double(s$phi), d, lambda, angles, as.double(tolerance),
                    getOption("calvera.threads", 0L))
    library_outcome(result$status, "the sublayer count", call)
    count <- result$count
    error <- result$error
    if (error > tolerance) {
      warning(simpleWarning(sprintf(paste0(
        "%d sublayers, the most the profile's samples allow, miss the tolerance %s ",
        "(estimated error %s): give 'sublayers' or a larger 'tolerance'"), count,
        format(tolerance), format(error, digits = 3)), call))
    }
  }
  cut <- .Call(C_calvera_r_sublayer_midpoints, count, d)
  library_outcome(cut$status, "the sublayers", call)
  list(count = count, depth = cut$depth, thickness = cut$thickness, error = error,
       tolerance = tolerance)
}
