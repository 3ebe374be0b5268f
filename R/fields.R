# The electric field through a stack and the power its films absorb. Both
# are computed by the library's public routines (calvera_field_profile,
# calvera_absorption, through src/r/calls.c and src/r/sweep_blocks.c); the
# functions here check arguments, lay out the default depths and shape and
# draw the results.

#' Electric field through a stack
#'
#' Computes the complex electric field vector and its squared modulus
#' \eqn{|E|^2} at chosen depths through a stack, for one direction of
#' incidence and one incident polarisation, with every multiple reflection:
#' the standing waves in front of the stack and inside its films, and the
#' transmitted wave behind it.
#'
#' The stack is read as by [solve_4x4()]: layer 1 is the incidence
#' half-space, the last layer the exit half-space, the layers between them
#' the films. Depths `z` are measured along the normal from the first
#' interface, in the unit of the wavelengths (`unit`; the thicknesses' own
#' unit when neither the stack nor the call states one):
#' `z < 0` lies in the incidence medium (incident plus reflected waves),
#' the films follow one after the other from `z = 0`, and beyond the last
#' interface lies the exit medium. A depth exactly on an interface is taken
#' in the layer before it. The thicknesses of the two half-spaces are not
#' used.
#'
#' The frame and the basis are the package's (see `?calvera_conventions`
#' and docs/conventions.md): \eqn{z} along the normal into the stack, the
#' plane of incidence \eqn{x}-\eqn{z}, fields
#' \eqn{\exp(i(k \cdot r - \omega t))}{exp(i(k . r - omega t))}, so absorbing media have
#' \eqn{\mathrm{Im}\,\epsilon > 0}{Im epsilon > 0}. The incident wave has the Jones vector
#' \eqn{(E_p, E_s)} with \eqn{s = \hat y}{s = y^} and
#' \eqn{p = s \times \hat k = (\cos a, 0, -\sin a)}{p = s x k^ = (cos a, 0, -sin a)} for the angle
#' of
#' incidence \eqn{a}: it is the combination of the incidence medium's two
#' forward waves whose electric field at \eqn{z = 0} has the component
#' \eqn{E_p} along \eqn{p} and \eqn{E_s} along \eqn{s}. In an isotropic
#' incidence medium that is the p wave with a field of length \eqn{E_p}
#' plus the s wave with a field of length \eqn{E_s}, so a Jones vector of
#' unit length gives the incident wave \eqn{|E|^2 = 1}, and the standing
#' wave in front of a perfect mirror reaches 4. In a uniaxial incidence
#' medium the two forward waves are its extraordinary and ordinary waves.
#'
#' \eqn{E_x} and \eqn{E_y} are continuous across every interface;
#' \eqn{E_z} follows from the constitutive relation and jumps where
#' \eqn{\epsilon_{zz}} does. The amplitudes are found without ever
#' multiplying by a growing exponential, so the fields stay finite in and
#' behind films that are many absorption lengths thick.
#'
#' @inheritParams solve_4x4
#' @param wavelength Vacuum wavelength in `unit`, or several: the profile
#'   at each, with the bits of a call at that wavelength alone. A stack
#'   holding materials is evaluated at every wavelength, as by the solvers.
#' @param unit Unit of `wavelength` and `z`, `"nm"` or `"um"`; needed for a
#'   stack with materials or a thickness unit (which is then converted), as
#'   for [solve_4x4()].
#' @param angle One angle of incidence, in `angle_unit`, measured in the
#'   incidence medium (index `sqrt(Re(eps_o[1]))`).
#' @param psi One azimuth offset of every layer's optic axis, in
#'   `angle_unit`, as in [solve_4x4()].
#' @param polarisation The incident polarisation: `"p"`, `"s"`, or a Jones
#'   vector `c(E_p, E_s)` (numeric or complex, not both zero) in the basis
#'   above, for example `c(1, 1i) / sqrt(2)` for circular light.
#' @param z Depths at which to compute the field, in the unit of the
#'   wavelengths. By default 501 depths from half the longest wavelength in
#'   front of the first interface to as far behind the last one, and the
#'   interfaces themselves.
#' @return A data frame of class `calvera_field_profile`, one row per
#'   depth (per wavelength and depth, with a first column `wavelength`, for
#'   several wavelengths): `z`, `layer` (the stack's layer that holds the depth, 1 for the
#'   incidence medium), the complex components `Ex`, `Ey`, `Ez` and
#'   `E2`, the squared modulus \eqn{|E_x|^2 + |E_y|^2 + |E_z|^2}, all in
#'   units of the incident field. Attributes: `interfaces` (the depths of
#'   the interfaces, from 0), `wavelength`, `wavelength_unit`, `angle`,
#'   `psi` (in `angle_unit`), `polarisation` (the Jones vector) and
#'   `angle_unit`.
#'   `plot()` draws \eqn{|E|^2} against depth with the interfaces.
#' @seealso [absorption()] for the power each film absorbs.
#' @examples
#' # Air on a silver-like mirror at 30 degrees: the s standing wave in front
#' # of it and its decay inside the metal.
#' mirror <- uniaxial_stack(eps_o = c(1, -18 + 0.5i))
#' s_wave <- field_profile(mirror, angle = 30, wavelength = 0.6328,
#'                         polarisation = "s", angle_unit = "deg")
#' plot(s_wave)
#'
#' # A tilted uniaxial absorbing film between glass and air, circular light.
#' film <- uniaxial_stack(eps_o = c(2.25, 2.3 + 0.05i, 1),
#'                        eps_e = c(2.25, 2.9 + 0.1i, 1),
#'                        theta = c(0, 50, 0), phi = c(0, 30, 0),
#'                        thickness = c(0, 0.8, 0), angle_unit = "deg")
#' profile <- field_profile(film, angle = 20, wavelength = 0.6328,
#'                          polarisation = c(1, 1i) / sqrt(2),
#'                          angle_unit = "deg")
#' head(profile)
#' plot(profile)
#' @export
field_profile <- function(stack, angle, psi = 0, wavelength, polarisation = "p", z = NULL,
                          angle_unit = getOption("calvera.angle_unit", "rad"), unit = NULL) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  direction <- one_direction(angle, psi, angle_unit, call)
  jones <- jones_vector(polarisation, call)
  # The stack at every wavelength (its materials evaluated by the library,
  # its thicknesses in the wavelengths' unit).
  general <- inherits(stack, "calvera_layer_stack")
  layers <- if (general) {
    tensor_fields_spectrum(stack, wavelength, unit, call)
  } else {
    stack_spectrum(stack, wavelength, unit, call)
  }
  lambda <- layers$wavelength
  interfaces <- interface_depths(layers)
  if (is.null(z)) {
    margin <- max(lambda) / 2
    last <- if (length(interfaces) > 0) interfaces[length(interfaces)] else 0
    z <- sort(unique(c(seq(-margin, last + margin, length.out = 501), interfaces)))
  } else {
    # About 130 bytes per depth and wavelength: the depths, the field, its
    # modulus, the layer numbers and the data frame's columns.
    rows <- as.double(length(z)) * length(lambda)
    what <- if (length(lambda) == 1) {
      sprintf("'z' gives %.0f depths", rows)
    } else {
      sprintf("'z' and 'wavelength' give %.0f (depth, wavelength) pairs", rows)
    }
    check_length_size(rows, rows * 130, what, call)
    z <- finite_values(z, "z", call)
  }
  n <- length(z)
  profiles <- lapply(seq_along(lambda), function(k) {
    out <- if (general) {
      .Call(C_calvera_r_tensor_field_profile, layers$eps_at(k), as.double(layers$thickness),
            lambda[k], direction$angle, direction$psi, jones, as.double(z))
    } else {
      at <- layers_at(layers, k)
      .Call(C_calvera_r_field_profile, at$eps_o, at$eps_e, at$theta, at$phi,
            at$thickness, lambda[k], direction$angle, direction$psi, jones, z)
    }
    if (out$status != status_code("ok")) {
      what <- if (length(lambda) > 1) {
        sprintf("the field at %s", format_wavelengths(lambda[k], layers$unit))
      } else {
        "the field"
      }
      argument_error(fields_failure(out$status, what), call)
    }
    field <- matrix(out$field, nrow = 3)
    data.frame(z = z, layer = findInterval(z, interfaces, left.open = TRUE) + 1L,
               Ex = field[1, ], Ey = field[2, ], Ez = field[3, ], E2 = out$intensity)
  })
  profile <- if (length(lambda) == 1) {
    profiles[[1]]
  } else {
    cbind(wavelength = rep(lambda, each = n), do.call(rbind, profiles))
  }
  structure(profile, class = c("calvera_field_profile", "data.frame"),
            interfaces = interfaces, wavelength = lambda, wavelength_unit = layers$unit,
            angle = direction$given_angle, psi = direction$given_psi,
            polarisation = jones, angle_unit = angle_unit)
}

#' @describeIn field_profile Draws \eqn{|E|^2} against depth, with the
#'   interfaces as vertical lines and the films shaded.
#' @param x A `calvera_field_profile`.
#' @param main Title of the plot; by default the angle, offset and
#'   polarisation.
#' @param col Colour of the curve (of a profile at one wavelength; the
#'   curves of several wavelengths get a palette and a legend).
#' @param ... Further graphical parameters passed to
#'   [graphics::plot.default()].
#' @export
plot.calvera_field_profile <- function(x, main = NULL, col = "#1b5e9e", ...) {
  interfaces <- attr(x, "interfaces", exact = TRUE)
  if (is.null(main)) {
    unit <- if (identical(attr(x, "angle_unit", exact = TRUE), "deg")) "\u00b0" else " rad"
    jones <- attr(x, "polarisation", exact = TRUE)
    main <- sprintf("|E|\u00b2 at angle %g%s, psi %g%s, (E_p, E_s) = (%s, %s)",
                    attr(x, "angle", exact = TRUE), unit, attr(x, "psi", exact = TRUE), unit,
                    format(jones[1], digits = 3), format(jones[2], digits = 3))
  }
  ylim <- c(0, max(c(x$E2, 1e-300), na.rm = TRUE) * 1.08)
  wavelength_unit <- attr(x, "wavelength_unit", exact = TRUE)
  graphics::plot.default(range(x$z), ylim, type = "n", ylim = ylim,
                         xlab = axis_label("z", "rad", wavelength_unit),
                         ylab = "|E|\u00b2 (incident field = 1)", main = main, ...)
  # The films between consecutive interfaces, shaded alternately.
  if (length(interfaces) >= 2) {
    films <- seq_len(length(interfaces) - 1)
    shade <- ifelse(films %% 2 == 1, "grey90", "grey80")
    graphics::rect(interfaces[films], ylim[1], interfaces[films + 1], ylim[2],
                   col = shade, border = NA)
  }
  graphics::abline(v = interfaces, col = "grey40", lty = 2)
  # One curve per wavelength.
  lambda <- if ("wavelength" %in% names(x)) x$wavelength else rep(0, nrow(x))
  waves <- unique(lambda)
  colours <- if (length(waves) == 1) col else grDevices::hcl.colors(length(waves), "Dark 3")
  for (k in seq_along(waves)) {
    rows <- which(lambda == waves[k])
    rows <- rows[order(x$z[rows])]
    graphics::lines(x$z[rows], x$E2[rows], col = colours[k], lwd = 2)
  }
  if (length(waves) > 1) {
    graphics::legend("topright", legend = format_wavelengths(waves, wavelength_unit),
                     col = colours, lwd = 2, bg = "white", cex = 0.8)
  }
  # Layer numbers at the top of each layer's stretch of the plot.
  in_view <- range(x$z)
  edges <- c(in_view[1], pmin(pmax(interfaces, in_view[1]), in_view[2]), in_view[2])
  middle <- (edges[-1] + edges[-length(edges)]) / 2
  wide <- diff(edges) > 0.04 * diff(in_view)
  graphics::text(middle[wide], ylim[2], labels = sprintf("layer %d", seq_along(middle))[wide],
                 pos = 1, cex = 0.75, col = "grey30")
  invisible(x)
}

#' Power absorbed in each film of a stack
#'
#' Computes, over a sweep of directions of incidence, the fraction of the
#' incident power that each film absorbs, with the reflected and
#' transmitted fractions of the same computation.
#'
#' The stack is read as by [solve_4x4()] (layer 1 the incidence
#' half-space, the last layer the exit half-space), and the incident
#' polarisation as by [field_profile()]. Every fraction is a ratio of the
#' normal component of the time-averaged Poynting vector to that of the
#' incident wave: a film absorbs the difference between the power flux
#' entering it and the flux leaving it, `R` is the flux of the reflected
#' waves and `T` the flux of the transmitted waves just behind the last
#' interface (for an absorbing exit medium, the power entering it, which
#' that medium then absorbs). With a transparent incidence medium the
#' absorbed fractions, `R` and `T` add up to 1; in an absorbing incidence
#' medium the incident and reflected waves exchange power and `R` is the
#' flux of the reflected waves alone. The fractions carry rounding errors of
#' order 1e-16: beyond the critical angle of a transparent exit medium, where
#' no power leaves, `T` may come out as, say, -1e-17.
#'
#' A point whose incident wave carries no power into the stack or at which
#' the amplitudes have no solution (a medium whose forward and backward
#' waves coincide) comes back as `NA`, with a warning.
#'
#' The sweep runs as the solvers' sweeps do (see [calvera_sweeps]): on
#' several threads, in blocks of about a tenth of a second between which a
#' user interrupt stops it and progress is reported, its size checked
#' against the available memory before anything is allocated, and with
#' `distribute` spread over the workers of a [future::plan()]. The results
#' have the same bits whatever the number of threads, blocks or pieces.
#'
#' @inheritParams solve_4x4
#' @param wavelength Vacuum wavelength in `unit`, or several: one sweep per
#'   wavelength, each with the bits of a call at that wavelength alone, a
#'   stack with materials evaluated at every wavelength.
#' @param unit Unit of `wavelength`, `"nm"` or `"um"`; needed for a stack
#'   with materials or a thickness unit, as for [solve_4x4()].
#' @param angle,psi Angles of incidence and azimuth offsets of the sweep
#'   points, in `angle_unit`, recycled to a common length as in
#'   [solve_4x4()].
#' @param polarisation The incident polarisation, `"p"`, `"s"` or a Jones
#'   vector `c(E_p, E_s)`, the same at every point (see [field_profile()]).
#'   The fractions do not depend on its length. For unpolarised light
#'   average the results of `"p"` and `"s"` (in an isotropic incidence
#'   medium both carry the same power).
#' @param threads Most threads to compute on; 0 (the default unless the
#'   option `calvera.threads` says otherwise) means one per core. Every
#'   number of threads gives the same bits.
#' @return A data frame with one row per sweep point and film (the films of
#'   a point in their order; for several wavelengths a first column
#'   `wavelength`, the wavelengths one after the other): `angle`, `psi`
#'   (in `angle_unit`), `layer` (the film's layer number in the stack, from
#'   2), `absorbed` (its fraction of
#'   the incident power) and, repeated on the rows of a point, `R` and `T`.
#'   Its attributes `angle_unit` and `wavelength_unit` record the units; its
#'   class `calvera_absorption` (before `data.frame`) gives it a long form
#'   ([calvera_long()]) and a ggplot2 plot ([calvera_autoplot]).
#' @seealso [field_profile()] for the field behind these fluxes.
#' @examples
#' # A thin gold film between glass and air: absorption against the angle
#' # of incidence for p and s light.
#' gold <- uniaxial_stack(eps_o = c(2.25, -11.6 + 1.2i, 1),
#'                        thickness = c(0, 0.045, 0))
#' p <- absorption(gold, angle = seq(0, 80, 10), wavelength = 0.6328,
#'                 polarisation = "p", angle_unit = "deg")
#' s <- absorption(gold, angle = seq(0, 80, 10), wavelength = 0.6328,
#'                 polarisation = "s", angle_unit = "deg")
#' cbind(p[, c("angle", "absorbed", "R", "T")], absorbed_s = s$absorbed)
#' @export
absorption <- function(stack, angle, psi = 0, wavelength, polarisation = "p",
                       threads = getOption("calvera.threads", 0L),
                       angle_unit = getOption("calvera.angle_unit", "rad"),
                       distribute = getOption("calvera.distribute", FALSE), unit = NULL) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  general <- inherits(stack, "calvera_layer_stack")
  layers <- if (general) {
    tensor_fields_spectrum(stack, wavelength, unit, call)
  } else {
    stack_spectrum(stack, wavelength, unit, call)
  }
  n_layers <- layers$n
  if (n_layers < 3) {
    argument_error(paste0("'stack' has no film between its two half-spaces, so nothing ",
                          "absorbs: solve_4x4() gives its R and T"), call)
  }
  n_films <- n_layers - 2L
  lambda <- layers$wavelength
  # Per point: the sweep's columns (the films' absorbed fractions, R, T)
  # and its status, then the rows of the long result (angle, psi,
  # absorbed, R and T doubles and the layer number of each film), at every
  # wavelength.
  per_point <- 8 * (n_films + 2) + 4 + n_films * (8 * 6 + 4)
  points <- sweep_points(angle, psi, angle_unit, call,
                         bytes_per_point = per_point * length(lambda))
  jones <- jones_vector(polarisation, call)
  threads <- check_threads(threads, call)
  distribute <- check_distribute(distribute, call)
  n <- length(points$angle)
  if (as.double(n) * n_films * length(lambda) > .Machine$integer.max) {
    argument_error(sprintf(paste0("%.0f points of %d films at %d wavelength%s give more ",
                                  "absorbed fractions than a data frame holds"), n, n_films,
                           length(lambda), if (length(lambda) == 1) "" else "s"), call)
  }
  # One column per film, then R and T (the order of the block routine).
  columns <- structure(rep("double", n_films + 2),
                       names = c(sprintf("layer_%d", seq(2L, n_layers - 1L)), "R", "T"))
  pieces <- lapply(seq_along(lambda), function(k) {
    sweep <- if (general) {
      tensor_absorption_sweep(layers, k, points, jones, threads, n_films)
    } else {
      uniaxial_absorption_sweep(layers, k, points, jones, columns, threads, distribute, call)
    }
    status <- sweep$status
    if (sweep$singular > 0) {
      failed <- which(status != status_code("ok"))
      message <- failed_points_message(points, failed, status[failed])
      if (length(lambda) > 1) {
        message <- paste0(format_wavelengths(lambda[k], layers$unit), ": ", message)
      }
      warning(simpleWarning(message, call))
    }
    # The long form, the films of a point on consecutive rows: the film
    # columns become the rows of an n_films x n matrix, read column by
    # column.
    absorbed <- do.call(rbind, sweep$columns[seq_len(n_films)])
    dim(absorbed) <- NULL
    data.frame(angle = rep(points$given_angle, each = n_films),
               psi = rep(points$given_psi, each = n_films),
               layer = rep(seq(2L, n_layers - 1L), times = n),
               absorbed = absorbed,
               R = rep(sweep$columns$R, each = n_films),
               T = rep(sweep$columns$T, each = n_films))
  })
  result <- if (length(lambda) == 1) {
    pieces[[1]]
  } else {
    cbind(wavelength = rep(lambda, each = n * n_films), do.call(rbind, pieces))
  }
  class(result) <- c("calvera_absorption", "data.frame")
  attr(result, "wavelength_unit") <- layers$unit
  with_angle_unit(result, angle_unit)
}

# Points [first, first + count) of the films' absorbed fractions, R and T
# (sweep_blocks.c, calvera_4x4_absorption).
absorption_block <- function(inputs, columns, status, first, count, threads) {
  .Call(C_calvera_r_absorption_block, inputs$eps_o, inputs$eps_e, inputs$phi, inputs$theta,
        inputs$thickness, inputs$wavelength, inputs$angle, inputs$psi, inputs$polarisation,
        columns, status, first, count, threads)
}

# Depths of the interfaces of a four-by-four stack: 0, then the end of each
# film; none for a single medium.
interface_depths <- function(layers) {
  n <- layers$n
  if (n < 2) return(numeric(0))
  films <- layers$thickness[-c(1, n)]
  cumsum(c(0, films))
}

# One sweep point: a single angle and a single offset.
one_direction <- function(angle, psi, angle_unit, call) {
  if (!is.numeric(angle) || length(angle) != 1) {
    argument_error("'angle' must be one angle of incidence (a sweep belongs to absorption())",
                   call)
  }
  if (!is.numeric(psi) || length(psi) != 1) {
    argument_error("'psi' must be one azimuth offset", call)
  }
  sweep_points(angle, psi, angle_unit, call)
}

# The incident Jones vector c(E_p, E_s) as a complex pair.
jones_vector <- function(polarisation, call) {
  if (is.character(polarisation) && length(polarisation) == 1 && !is.na(polarisation) &&
      polarisation %in% c("p", "s")) {
    return(if (polarisation == "p") c(1 + 0i, 0i) else c(0i, 1 + 0i))
  }
  if ((is.numeric(polarisation) || is.complex(polarisation)) && length(polarisation) == 2 &&
      all(is.finite(polarisation)) && any(polarisation != 0)) {
    return(as.vector(polarisation, "complex"))
  }
  argument_error(paste0("'polarisation' must be \"p\", \"s\" or a Jones vector c(E_p, E_s) ",
                        "of two finite numbers, not both zero"), call)
}

fields_failure <- function(status, what) {
  if (status == status_code("singular")) {
    return(sprintf(paste0("%s has no solution here: a mode matrix or an interface block of ",
                          "the stack is singular at this direction"), what))
  }
  if (status == status_code("no_memory")) {
    return(sprintf("%s needs more memory than could be allocated", what))
  }
  if (status == status_code("no_light")) {
    return(sprintf(paste0("%s cannot be computed: the incidence medium's forward waves ",
                          "cannot carry this polarisation"), what))
  }
  sprintf("%s cannot be computed: %s", what, status_sentence(status))
}

failed_points_message <- function(points, rows, status) {
  shown <- utils::head(rows, 5)
  where <- sprintf("angle %s (psi %s, point %d)",
                   format_angles(points$given_angle[shown], points$unit),
                   format_angles(points$given_psi[shown], points$unit), shown)
  more <- if (length(rows) > length(shown)) sprintf(" and %d more", length(rows) -
                                                       length(shown)) else ""
  reasons <- c(if (any(status == status_code("singular"))) "the amplitudes have no solution",
               if (any(status == status_code("no_light"))) "the incident wave carries no power")
  sprintf("%s at %s%s; %s NA", paste(reasons, collapse = " or "),
          paste(where, collapse = ", "), more,
          if (length(rows) == 1) "that point is" else "those points are")
}

# One wavelength's absorption sweep of a uniaxial stack (the block routine
# over the sweep runner).
uniaxial_absorption_sweep <- function(layers, k, points, jones, columns, threads, distribute,
                                      call) {
  at <- layers_at(layers, k)
  kernel <- sweep_kernel(
    routine = absorption_block,
    inputs = list(eps_o = at$eps_o, eps_e = at$eps_e, phi = at$phi,
                  theta = at$theta, thickness = at$thickness, wavelength = layers$wavelength[k],
                  polarisation = jones, angle = points$angle, psi = points$psi),
    per_point = c("angle", "psi"), columns = columns, layers = layers$n,
    work_per_point = layers$n + 1, seconds_per_work = 2e-6, label = "absorption of the films")
  run_sweep(kernel, threads, distribute, call)
}

# One wavelength's absorption of a stack of general layers, in the shape of
# run_sweep()'s result: the library's call over every point.
tensor_absorption_sweep <- function(layers, k, points, jones, threads, n_films) {
  out <- .Call(C_calvera_r_tensor_absorption, layers$eps_at(k), as.double(layers$thickness),
               layers$wavelength[k], points$angle, points$psi, jones, threads)
  absorbed <- matrix(out$absorbed, nrow = n_films)
  columns <- c(lapply(seq_len(n_films), function(j) absorbed[j, ]),
               list(R = out$reflected, T = out$transmitted))
  columns <- lapply(columns, function(v) {
    v[is.nan(v)] <- NA_real_
    v
  })
  list(columns = columns, status = out$status,
       singular = sum(out$status != status_code("ok")))
}
