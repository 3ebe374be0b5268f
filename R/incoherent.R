# Incoherent layers and averaged Mueller matrices. The Mueller matrices, the
# power fractions and the ellipsometric angles of Mueller matrices are
# computed by the library's public routines (calvera_solve_incoherent,
# calvera_average_mueller, calvera_line_shape_nodes,
# calvera_ellipsometry_of_mueller, through the .Call shims of
# src/r/calls.c) and the sweep runner; the functions here check arguments
# and shape the results.

#' Incoherent layers and averaged Mueller matrices
#'
#' What [solve_4x4()] returns for a stack with incoherent layers
#' (`uniaxial_stack(..., coherent = FALSE)` or `layer_stack(..., coherent =
#' FALSE)`), and [average_mueller()] for
#' any stack: Mueller matrices and power fractions, with the light that
#' no longer interferes added by intensity.
#'
#' @section Incoherent layers:
#' The stack is cut at every incoherent layer into coherent blocks (each
#' from one incoherent layer, or the incidence medium, to the next, or the
#' exit medium). The four-by-four solver gives every block's Jones matrices
#' for light from the front and from the back, which become Mueller
#' matrices, and the blocks are added by intensities: the series of passes
#' back and forth through each incoherent layer is summed in closed form.
#' Crossing an isotropic incoherent layer of thickness \eqn{d}, both
#' polarisations keep their phase relation and lose the intensity factor
#' \eqn{\exp(-2\,\mathrm{Im}(k_z) d)}{exp(-2 Im(k_z) d)} (so the oblique path is in it). A
#' uniaxial incoherent layer (sapphire, quartz) passes the intensities of
#' its two eigenwaves, each with its own attenuation, and loses their
#' coherence, as a thick retarder averaged over its retardation does;
#' except in a direction in which the two waves share their \eqn{k_z}
#' (along the optic axis), where it acts as an isotropic layer. Near the
#' optic axis a real plate keeps part of that coherence, which this
#' treatment does not. In a stack of general layers ([layer_stack()]) a
#' biaxial or gyrotropic incoherent layer is treated in the same way: the
#' intensities of its two eigenwaves pass, each with its own attenuation.
#' The lateral offset of rays crossing a thick layer obliquely is ignored:
#' the spots of the passes are taken to overlap.
#'
#' @section Averages:
#' [average_mueller()] sums the Mueller matrices of Gauss quadrature nodes
#' (a tensor product of the rules used; each rule's weights add up to 1):
#' \describe{
#'   \item{aperture}{a uniformly filled pupil of numerical aperture
#'     \eqn{NA = n_0 \sin\rho_{max}}{NA = n_0 sin rho_max} around the nominal direction
#'     (\eqn{n_0 = \sqrt{\mathrm{Re}\,\epsilon_o}}{n_0 = sqrt(Re epsilon_o)} of the incidence
#'     medium):
#'     Gauss-Legendre nodes in the pupil radius \eqn{\sin\rho}{sin rho} with the
#'     uniform pupil's density, times equally spaced azimuths around the
#'     axis. Each ray is solved at its own angle and plane of incidence, and
#'     its Mueller matrices are turned to the instrument's frame, whose
#'     \eqn{s} vector for every ray is the nominal \eqn{s} with its
#'     component along the ray removed (exact for isotropic outer media; a
#'     transmitted ray's direction takes the exit medium's ordinary
#'     index);}
#'   \item{band}{a Gaussian line of full width at half maximum `bandwidth`
#'     (Gauss-Hermite nodes) or a top-hat of full width `bandwidth`
#'     (Gauss-Legendre nodes) in wavelength; the permittivities are the
#'     stack's at every node, its materials evaluated at every node;}
#'   \item{thickness}{a Gaussian distribution (standard deviation
#'     `thickness_sd`) of one layer's thickness, by Gauss-Hermite nodes,
#'     none of which may be negative.}
#' }
#' An \eqn{n}-node Gauss rule is exact for polynomials of degree
#' \eqn{2n - 1} in its variable. The fringes of a thick coherent layer
#' oscillate fast across a band, and a rule converges only once it has
#' enough nodes to follow them: check by doubling `nodes`. A thick layer
#' whose fringes no instrument resolves is better marked incoherent.
#'
#' @section The result:
#' A data frame with one row per wavelength and sweep point: `wavelength`,
#' `angle`, `psi` (as given, in `unit` and `angle_unit`), the power
#' fractions `Rp`, `Rs`, `Tp`, `Ts` of p and s incident light, then the
#' Mueller matrices of reflection, `mr11`, `mr12`,
#' ..., `mr44` (row, then column), and of transmission, `mt11` ... `mt44`.
#' Its attributes `angle_unit`, `wavelength_unit` and `outputs`
#' (`"mueller"`) record how to read it, and its class
#' `calvera_mueller_sweep` (before `data.frame`) tells it from a sweep of
#' Jones matrices: `print()` shows the points and the power fractions,
#' `as.data.frame()` gives the plain wide table, [calvera_long()] one row
#' per point and quantity, and `ggplot2::autoplot()` draws the power
#' fractions or (`which = "mueller"`) the matrices' entries. Selecting
#' columns that leave out some of the matrices' entries gives a plain data
#' frame. [solve_4x4()] gives one such sweep
#' per wavelength it is given; [average_mueller()] one at the centre of its
#' band. The Mueller matrices are in units of power: Stokes vectors of
#' the normal component of the time-averaged Poynting flux, in the basis
#' and Stokes convention of [mueller()], so \eqn{m_{11}} is the power
#' fraction of unpolarised light and \eqn{m_{11} \pm m_{12}}{m_11 +/- m_12} those of p and
#' s light. For isotropic transparent outer media they are the Mueller
#' matrices of the Jones matrices times the ratio of the flux per squared
#' amplitude, which is 1 for reflection, so a stack without incoherent
#' layers gives the Mueller matrices that [mueller()] gives for the
#' reflection of its [solve_4x4()] result. A point the solver could not
#' compute is a row of `NA`, with one warning per call.
#'
#' [mueller()] and [stokes()] read the result as they read Jones columns;
#' [ellipsometry()] gives \eqn{\Psi} and \eqn{\Delta} of the reflection
#' where its Mueller matrix has the block form of a sample that does not
#' convert p and s.
#'
#' @examples
#' # A 0.3 um film on 1 mm of glass, 70 degrees: the back side's light adds
#' # to the reflection and depolarises it a little.
#' old <- options(calvera.angle_unit = "deg")
#' sample <- uniaxial_stack(eps_o = c(1, 2.1, 2.25, 1), thickness = c(0, 0.3, 1000, 0),
#'                          coherent = c(TRUE, TRUE, FALSE, TRUE))
#' result <- solve_4x4(sample, angle = c(50, 70), wavelength = 0.6328)
#' result[, c("angle", "Rp", "Rs", "Tp", "Ts")]
#' ellipsometry(result, angle_unit = "deg")
#' options(old)
#' @name calvera_incoherent
NULL

# Names of the entries of the Mueller matrices, row by row.
mueller_entry_names <- function(prefix) {
  as.vector(t(outer(1:4, 1:4, function(i, j) paste0(prefix, i, j))))
}
incoherent_power_names <- c("Rp", "Rs", "Tp", "Ts")
incoherent_columns <- structure(rep("double", 36),
                                names = c(incoherent_power_names, mueller_entry_names("mr"),
                                          mueller_entry_names("mt")))

# Where each named entry sits in the library's 32 values of a point
# (reflection, then transmission, each column by column), from 1.
incoherent_entry_rows <- local({
  i <- rep(1:4, each = 4)
  j <- rep(1:4, times = 4)
  within <- 4 * (j - 1) + i
  c(within, 16 + within)
})

# Whether `x` is a Mueller-level result (solve_4x4() of a stack with
# incoherent layers, average_mueller()).
is_mueller_sweep <- function(x) inherits(x, "calvera_mueller_sweep")

# The one constructor of a Mueller-level result: the named columns
# wavelength, angle, psi, then those of incoherent_columns, of n rows each,
# in the given units. The columns become those of the result as they are.
new_calvera_mueller_sweep <- function(columns, n, angle_unit, wavelength_unit) {
  result <- new_data_frame(columns, n)
  attr(result, "angle_unit") <- angle_unit
  attr(result, "wavelength_unit") <- wavelength_unit
  attr(result, "outputs") <- "mueller"
  class(result) <- c("calvera_mueller_sweep", "data.frame")
  result
}

# The coherence flags of a stack's layers (NULL for a stack without them:
# all coherent) and whether an inner layer is incoherent; such a layer is
# refused unless `incoherent_ok`. A stack with only coherent layers costs no
# copy of its flags, however many layers it has.
layer_coherence <- function(stack, n, incoherent_ok, call) {
  flags <- .subset2(.subset2(stack, "layers"), "coherent")
  if (is.null(flags)) return(list(flags = NULL, incoherent = FALSE))
  if (!is.logical(flags) || length(flags) != n || anyNA(flags)) {
    argument_error(paste0("'stack' has a damaged column 'coherent' (one TRUE or FALSE per ",
                          "layer): make it with uniaxial_stack()"), call)
  }
  if (all(flags)) return(list(flags = flags, incoherent = FALSE))
  # The flags of the two half-spaces are not used.
  incoherent <- setdiff(which(!flags), c(1L, n))
  if (length(incoherent) > 0 && !incoherent_ok) {
    argument_error(sprintf(paste0("'stack' has incoherent layers (coherent = FALSE: layer ",
                                  "%d): only solve_4x4() and average_mueller() treat them"),
                           incoherent[1]), call)
  }
  list(flags = flags, incoherent = length(incoherent) > 0)
}

has_incoherent_layers <- function(layers) layers$incoherent

# Whether a stack handed to solve_4x4() has an incoherent inner layer, from
# its flags alone (the full checks come with its layers); no copy of the
# flags of a stack whose layers are all coherent.
stack_has_incoherent_layers <- function(stack) {
  if (missing(stack) || !is.list(stack)) return(FALSE)
  layers <- .subset2(stack, "layers")
  if (!is.list(layers)) return(FALSE)
  flags <- .subset2(layers, "coherent")
  n <- length(flags)
  if (!is.logical(flags) || n < 3 || isTRUE(all(flags))) return(FALSE)
  !isTRUE(all(flags[2:(n - 1)]))
}

# solve_4x4() of a stack with incoherent layers: the Mueller-level sweep at
# each wavelength, one row per (wavelength, point) as solve_4x4() orders
# them.
incoherent_sweep <- function(stack, angle, psi, wavelength, unit, angle_unit, threads,
                             distribute, raw, call) {
  if (isTRUE(raw)) {
    argument_error(paste0("a stack with incoherent layers has no raw coefficients: solve it ",
                          "with raw = FALSE"), call)
  }
  angle_unit <- check_angle_unit(angle_unit, call)
  layers <- stack_spectrum(stack, wavelength, unit, call, incoherent_ok = TRUE)
  points <- sweep_points(angle, psi, angle_unit, call, bytes_per_point = 36 * 8 + 4 + 76 * 8)
  threads <- check_threads(threads, call)
  distribute <- check_distribute(distribute, call)
  pieces <- lapply(seq_along(layers$wavelength), function(k) {
    mueller_sweep(layers_at(layers, k), points, layers$wavelength[k], no_average, NULL,
                  threads, distribute, "four-by-four solver (incoherent layers)", call)
  })
  mueller_sweep_result(pieces, angle_unit, layers$unit)
}

# The layer table of stack_spectrum() at its k-th wavelength.
layers_at <- function(layers, k) {
  at <- layers
  at$eps_o <- layers$eps_o[, k]
  at$eps_e <- layers$eps_e[, k]
  at
}

# The result of Mueller-level sweeps of one wavelength each (the columns of
# mueller_sweep()), one after the other.
mueller_sweep_result <- function(pieces, angle_unit, wavelength_unit) {
  columns <- pieces[[1]]
  if (length(pieces) > 1) {
    columns <- stats::setNames(lapply(names(columns), function(name) {
      unlist(lapply(pieces, `[[`, name), use.names = FALSE)
    }), names(columns))
  }
  new_calvera_mueller_sweep(columns, length(columns$angle), angle_unit, wavelength_unit)
}

# The Mueller-level sweep of solve_4x4() and average_mueller() at one
# wavelength, as the named columns of its result. `rules` holds the
# averaging settings in the library's terms, `eps_nodes` the per-node
# permittivities (NULL: the stack's at every node).
mueller_sweep <- function(layers, points, wavelength, rules, eps_nodes, threads, distribute,
                          label, call) {
  inputs <- list(eps_o = layers$eps_o, eps_e = layers$eps_e, phi = layers$phi,
                 theta = layers$theta, thickness = layers$thickness,
                 coherent = if (is.null(layers$coherent)) NULL else as.integer(layers$coherent),
                 wavelength = wavelength,
                 angle = points$angle, psi = points$psi, rules = rules, eps_nodes = eps_nodes,
                 call = call)
  # A point solves the blocks from the front and most of them from the
  # back, at every node.
  nodes <- rules$radial * rules$azimuth * rules$spectral * rules$thickness
  kernel <- sweep_kernel(
    routine = mueller_block, inputs = inputs, per_point = c("angle", "psi"),
    columns = incoherent_columns, layers = layers$n,
    work_per_point = 1.5 * (layers$n + 1) * nodes, seconds_per_work = 1e-6, label = label)
  sweep <- run_sweep(kernel, threads, distribute, call)
  if (sweep$singular > 0) singular_points_warning(points, sweep$status, label, call)
  c(list(wavelength = rep(wavelength, length(points$angle)), angle = points$given_angle,
         psi = points$given_psi), sweep$columns)
}

# Points [first, first + count) of a Mueller-level sweep (the library's
# calvera_solve_incoherent without an average, calvera_average_mueller with
# one), copied into the runner's columns and statuses.
mueller_block <- function(inputs, columns, status, first, count, threads) {
  rows <- first + seq_len(count)
  nodes <- !is.null(inputs$eps_nodes)
  out <- .Call(C_calvera_r_mueller_points,
               if (nodes) inputs$eps_nodes$eps_o else inputs$eps_o,
               if (nodes) inputs$eps_nodes$eps_e else inputs$eps_e,
               inputs$theta, inputs$phi, inputs$thickness, inputs$coherent,
               if (nodes) inputs$eps_nodes$sets else 1L, inputs$wavelength,
               inputs$angle[rows], inputs$psi[rows], library_average(inputs$rules), threads)
  if (inputs$rules$thickness_sd > 0 && any(out$status == status_code("bad_argument"))) {
    # Every other setting the library refuses is checked before the sweep.
    stop(simpleError(paste0("the thickness distribution reaches negative thicknesses at its ",
                            "outer nodes: give a smaller 'thickness_sd' or fewer thickness ",
                            "nodes"), inputs$call))
  }
  entries <- matrix(out$mueller, nrow = 32)[incoherent_entry_rows, , drop = FALSE]
  power <- matrix(out$power, nrow = 4)
  values <- rbind(power, entries)
  values[is.nan(values)] <- NA_real_
  piece <- lapply(seq_len(nrow(values)), function(k) values[k, ])
  .Call(C_calvera_r_copy_points, columns, piece, first)
  .Call(C_calvera_r_copy_points, list(status), list(out$status), first)
  block_tally(out$status)
}

# The averaging settings as the library's calvera_average takes them, in
# the order of its members, a rule not used all zero; NULL for no average.
library_average <- function(rules) {
  if (identical(rules, no_average)) return(NULL)
  aperture <- rules$aperture > 0
  band <- rules$bandwidth > 0
  spread <- rules$thickness_sd > 0
  c(if (aperture) c(rules$aperture, rules$radial, rules$azimuth) else c(0, 0, 0),
    if (band) c(rules$line_shape, rules$bandwidth, rules$spectral) else c(0, 0, 0),
    if (spread) c(rules$thickness_layer, rules$thickness_sd, rules$thickness) else c(0, 0, 0))
}

# The library's settings for no average at all.
no_average <- list(aperture = 0, radial = 1L, azimuth = 1L, line_shape = 0L, bandwidth = 0,
                   spectral = 1L, thickness_layer = -1L, thickness_sd = 0, thickness = 1L)

#' Mueller matrices averaged over an aperture, a band and a thickness spread
#'
#' The Mueller matrices and power fractions of a stack as an instrument sees
#' them when the light is not one plane wave of one wavelength: averaged
#' over a cone of directions (the numerical aperture of focusing optics), a
#' spectral band, and a spread of one layer's thickness over the spot. The
#' sum of non-depolarising matrices depolarises: the degree of polarisation
#' of the light leaving the stack ([stokes()]) falls below 1 where the
#' stack's response varies across the average. Incoherent layers
#' (`uniaxial_stack(..., coherent = FALSE)`) may take part. The rules are
#' described in [calvera_incoherent], as is the result.
#'
#' @inheritParams solve_4x4
#' @param stack A stack made by [uniaxial_stack()]; its materials, if it
#'   holds any, are evaluated at every wavelength node of the band.
#' @param wavelength The (centre) vacuum wavelength in `unit`, or several:
#'   one average per wavelength (each with the bits of a call at that
#'   wavelength alone), one row per (wavelength, sweep point) as
#'   [solve_4x4()] orders them.
#' @param unit The unit of `wavelength` and `bandwidth`, `"nm"` or `"um"`;
#'   needed for a stack with materials or a thickness unit, as for
#'   [solve_4x4()].
#' @param aperture The numerical aperture \eqn{n_0 \sin\rho_{max}}{n_0 sin rho_max} of the
#'   cone of rays around each sweep direction (0: none); below the index
#'   \eqn{n_0} of the incidence medium, and the cone must stay in front of
#'   the stack.
#' @param bandwidth The width of the spectral band (0: none), in the unit of
#'   the wavelength: full width at half maximum of a Gaussian line, or full
#'   width of a top-hat one.
#' @param line_shape `"gaussian"` (the default) or `"top_hat"`.
#' @param thickness_sd The standard deviation of the thickness of layer
#'   `thickness_layer` (0: none), in the unit of the stack's thicknesses.
#' @param thickness_layer The inner layer (counted from 1, the incidence
#'   medium) whose thickness varies.
#' @param nodes The number of quadrature nodes of each rule, a named list
#'   or vector: `radial` (pupil radii, default 8), `azimuth` (default 16),
#'   `spectral` and `thickness` (default 16 each), up to 256 each (1024
#'   azimuths) and 4194304 in all.
#' @return A data frame as described in [calvera_incoherent].
#' @seealso [calvera_incoherent], [mueller()], [stokes()], [ellipsometry()]
#' @examples
#' old <- options(calvera.angle_unit = "deg")
#' # A 500 um quartz-like plate, its axis in the layer plane at 45 degrees,
#' # in a medium matched to its ordinary index: p light through it over a
#' # 20 nm wide band, and over a cone of NA 0.3.
#' plate <- uniaxial_stack(eps_o = 2.39, eps_e = c(2.39, 2.42, 2.39), theta = c(0, 90, 0),
#'                         phi = c(0, 45, 0), thickness = c(0, 500, 0), unit = "um")
#' band <- average_mueller(plate, angle = 0, wavelength = 0.6328, unit = "um",
#'                         bandwidth = 0.02)
#' stokes(band, "p", direction = "transmission")[, c("S0", "dop")]
#' cone <- average_mueller(plate, angle = 0, wavelength = 0.6328, unit = "um", aperture = 0.3)
#' stokes(cone, "p", direction = "transmission")[, c("S0", "dop")]
#' # Twice the nodes change it by a few parts in a million (the plate's faint
#' # fringes, which no rule of this size follows).
#' twice <- average_mueller(plate, angle = 0, wavelength = 0.6328, unit = "um",
#'                          bandwidth = 0.02, nodes = list(spectral = 32))
#' max(abs(unlist(twice[-(1:2)]) - unlist(band[-(1:2)])))
#' options(old)
#' @export
average_mueller <- function(stack, angle, psi = 0, wavelength, unit = NULL, aperture = 0,
                            bandwidth = 0, line_shape = c("gaussian", "top_hat"),
                            thickness_sd = 0, thickness_layer = NULL, nodes = list(),
                            angle_unit = getOption("calvera.angle_unit", "rad"),
                            threads = getOption("calvera.threads", 0L),
                            distribute = getOption("calvera.distribute", FALSE)) {
  call <- sys.call()
  angle_unit <- check_angle_unit(angle_unit, call)
  line_shape <- check_choice(line_shape, c("gaussian", "top_hat"), "line_shape", call)
  spectrum <- stack_spectrum(stack, wavelength, unit, call, incoherent_ok = TRUE)
  lambda <- spectrum$wavelength
  counts <- average_node_counts(nodes, call)
  rules <- no_average
  rules$aperture <- check_non_negative(aperture, "aperture", call)
  # The incidence index at every wavelength; the aperture must stay below
  # the smallest.
  n0 <- sqrt(Re(spectrum$eps_o[1, ]))
  if (rules$aperture > 0) {
    lowest <- which.min(n0)
    if (!(rules$aperture < n0[lowest])) {
      argument_error(sprintf(paste0("'aperture' %s must be below the index %s of the ",
                                    "incidence medium%s"), format(rules$aperture),
                             format(n0[lowest]),
                             if (length(lambda) > 1) {
                               paste0(" at ", format_wavelengths(lambda[lowest], spectrum$unit))
                             } else {
                               ""
                             }), call)
    }
    rules$radial <- counts[["radial"]]
    rules$azimuth <- counts[["azimuth"]]
  }
  bandwidth <- check_non_negative(bandwidth, "bandwidth", call)
  if (bandwidth > 0) {
    rules$line_shape <- if (line_shape == "gaussian") 1L else 2L
    rules$bandwidth <- bandwidth
    rules$spectral <- counts[["spectral"]]
  }
  thickness_sd <- check_non_negative(thickness_sd, "thickness_sd", call)
  if (thickness_sd > 0) {
    n_layers <- spectrum$n
    if (!is.numeric(thickness_layer) || length(thickness_layer) != 1 ||
        !(thickness_layer %in% seq_len(n_layers)[-c(1, n_layers)])) {
      argument_error(sprintf(paste0("'thickness_layer' must name one inner layer of the ",
                                    "stack (2 to %d) when 'thickness_sd' is given"),
                             n_layers - 1L), call)
    }
    # In the unit of the wavelengths, as stack_spectrum() gives the
    # thicknesses.
    length_unit <- stack$unit
    if (!is.null(length_unit) && length_unit != spectrum$unit) {
      thickness_sd <- from_um(to_um(thickness_sd, length_unit, call), spectrum$unit, call)
    }
    rules$thickness_layer <- as.integer(thickness_layer) - 1L
    rules$thickness_sd <- thickness_sd
    rules$thickness <- counts[["thickness"]]
  }
  # Counted in doubles: the product of the largest counts overflows an integer.
  per_point <- prod(as.double(c(rules$radial, rules$azimuth, rules$spectral, rules$thickness)))
  if (per_point > 4194304) {
    argument_error(sprintf(paste0("'nodes' asks for %.0f nodes per sweep point in all (radial ",
                                  "x azimuth x spectral x thickness of the averages used); ",
                                  "at most 4194304"), per_point), call)
  }
  points <- sweep_points(angle, psi, angle_unit, call,
                         bytes_per_point = (36 * 8 + 4 + 76 * 8) * length(lambda))
  if (rules$aperture > 0) {
    widest <- max(abs(points$angle)) + asin(rules$aperture / min(n0))
    if (!(widest < pi / 2)) {
      argument_error(sprintf(paste0("the cone of 'aperture' %s around the angle %s reaches ",
                                    "grazing incidence"), format(rules$aperture),
                             format_angles(points$given_angle[which.max(abs(points$angle))],
                                           angle_unit)), call)
    }
  }
  threads <- check_threads(threads, call)
  distribute <- check_distribute(distribute, call)
  # One average per wavelength, each through the library as a call at that
  # wavelength alone would make it.
  pieces <- lapply(seq_along(lambda), function(k) {
    layers <- layers_at(spectrum, k)
    eps_nodes <- NULL
    if (bandwidth > 0) {
      band <- .Call(C_calvera_r_line_shape_nodes, rules$line_shape, rules$spectral, lambda[k],
                    bandwidth)
      if (band$status != status_code("ok")) {
        argument_error(sprintf(paste0("'bandwidth' %s is too wide for the wavelength %s: the ",
                                      "band would reach wavelengths that are not positive"),
                               format(bandwidth), format(lambda[k])), call)
      }
      # A stack with materials has its permittivities at every node, layer
      # by layer within each node.
      if (!is.null(stack$materials)) {
        at_nodes <- stack_spectrum(stack, band$nodes, spectrum$unit, call, incoherent_ok = TRUE)
        eps_nodes <- list(eps_o = as.vector(at_nodes$eps_o), eps_e = as.vector(at_nodes$eps_e),
                          sets = rules$spectral)
      }
    }
    mueller_sweep(layers, points, lambda[k], rules, eps_nodes, threads, distribute,
                  "four-by-four solver (averaged Mueller matrices)", call)
  })
  mueller_sweep_result(pieces, angle_unit, spectrum$unit)
}

# The node counts of average_mueller(), defaults filled in.
average_node_counts <- function(nodes, call) {
  counts <- c(radial = 8L, azimuth = 16L, spectral = 16L, thickness = 16L)
  if (length(nodes) == 0) return(counts)
  given <- names(nodes)
  limits <- c(radial = 256, azimuth = 1024, spectral = 256, thickness = 256)
  if (is.null(given) || any(given == "") || !all(given %in% names(counts))) {
    argument_error(paste0("'nodes' must be named: radial, azimuth, spectral, thickness ",
                          "(any of them)"), call)
  }
  for (name in given) {
    value <- nodes[[name]]
    if (!is.numeric(value) || length(value) != 1 || !is.finite(value) ||
        value != round(value) || value < 1 || value > limits[[name]]) {
      argument_error(sprintf("'nodes' %s must be a whole number from 1 to %d", name,
                             limits[[name]]), call)
    }
    counts[[name]] <- as.integer(value)
  }
  counts
}

check_non_negative <- function(x, name, call) {
  if (!is.numeric(x) || length(x) != 1 || !is.finite(x) || x < 0) {
    argument_error(sprintf("'%s' must be one finite number, not negative", name), call)
  }
  as.double(x)
}

# The Mueller matrices of a Mueller-level result in the form mueller()
# returns them.
mueller_of_result <- function(result, direction, by_default, normalise, call) {
  if (!is.character(direction) || length(direction) == 0 || anyNA(direction) ||
      !all(direction %in% names(direction_prefix)) || anyDuplicated(direction) > 0) {
    argument_error("'direction' must be \"reflection\", \"transmission\" or both", call)
  }
  if (by_default) direction <- names(direction_prefix)
  out <- lapply(direction, function(d) {
    m <- result_mueller_array(result, d)
    if (normalise) {
      m11 <- m[1, 1, ]
      dark <- !is.na(m11) & !(m11 > 0)
      if (any(dark)) {
        warning(simpleWarning(sprintf(
          paste0("no light leaves in %s at %d sweep point%s (m11 = 0): the normalised ",
                 "Mueller matrix is NaN there"), d, sum(dark), if (sum(dark) == 1) "" else "s"),
          call))
      }
      # m11 itself becomes exactly 1; a dark point NaN throughout.
      m <- sweep(m, 3, ifelse(dark, NaN, m11), "/")
    }
    attr(m, "points") <- point_columns(result)
    m
  })
  names(out) <- direction
  structure(out, class = "calvera_mueller")
}

# The raw matrices of one direction as an array c(4, 4, n).
result_mueller_array <- function(result, direction) {
  prefix <- if (direction == "reflection") "mr" else "mt"
  values <- as.matrix(result[mueller_entry_names(prefix)])
  # Rows of `values` are points, its columns the entries row by row.
  m <- array(t(values)[as.vector(t(matrix(1:16, 4))), ], dim = c(4L, 4L, nrow(result)),
             dimnames = list(paste0("S", 0:3), paste0("S", 0:3), NULL))
  m
}

# Psi, Delta and the degree of polarisation of a Mueller-level result's
# reflection, for ellipsometry().
mueller_result_ellipsometry <- function(x, delta_convention, angle_unit, call) {
  n <- nrow(x)
  m <- result_mueller_array(x, "reflection")
  out <- .Call(C_calvera_r_ellipsometry_of_mueller, as.vector(m),
               as.integer(delta_convention == "normal_0"))
  angles <- matrix(out$angles, nrow = 3)
  angles[, out$status == status_code("not_finite")] <- NA_real_
  given_unit <- result_angle_unit(x)
  carried <- function(column) {
    if (is.null(column)) NA_real_ else convert_angles(column, given_unit, angle_unit)
  }
  result <- data.frame(angle = carried(x$angle), psi = carried(x$psi),
                       Psi_pp = convert_angles(angles[1, ], "rad", angle_unit),
                       Delta_pp = convert_angles(angles[2, ], "rad", angle_unit),
                       P = angles[3, ])
  if ("wavelength" %in% names(x)) result <- cbind(wavelength = x$wavelength, result)
  attr(result, "wavelength_unit") <- attr(x, "wavelength_unit", exact = TRUE)
  attr(result, "delta_convention") <- delta_convention
  with_angle_unit(result, angle_unit)
}

# ---------------------------------------------------------------------------
# Methods of the Mueller-level result
# ---------------------------------------------------------------------------

#' @rdname calvera_incoherent
#' @param x A Mueller-level result (class `calvera_mueller_sweep`).
#' @param ... Passed on to `print()` of the data frame shown; not used by the
#'   other methods.
#' @export
print.calvera_mueller_sweep <- function(x, ...) {
  n <- nrow(x)
  wavelengths <- length(unique(x$wavelength))
  cat(sprintf(paste0("<calvera Mueller matrices: %d sweep point%s at %d wavelength%s; ",
                     "reflection mr11 ... mr44 and transmission mt11 ... mt44, in units of ",
                     "power>\n"),
              n, if (n == 1) "" else "s", wavelengths, if (wavelengths == 1) "" else "s"))
  shown <- intersect(c("wavelength", "angle", "psi", incoherent_power_names), names(x))
  print(as.data.frame(x)[shown], ...)
  cat("mueller() gives the matrices as 4 x 4 arrays, as.data.frame() every column\n")
  invisible(x)
}

# The arguments of the generic as.data.frame():
# nolint start: object_name_linter.
#' @rdname calvera_incoherent
#' @param row.names,optional Not used.
#' @export
as.data.frame.calvera_mueller_sweep <- function(x, row.names = NULL, optional = FALSE, ...) {
  class(x) <- "data.frame"
  x
}
# nolint end

#' @rdname calvera_incoherent
#' @param i,j Rows and columns, as for a data frame.
#' @param drop As for a data frame.
#' @export
`[.calvera_mueller_sweep` <- function(x, i, j, drop) {
  out <- NextMethod()
  # A selection without every entry of the matrices is no longer a
  # Mueller-level result.
  if (is.data.frame(out) && !all(names(incoherent_columns) %in% names(out))) {
    class(out) <- "data.frame"
  }
  out
}

# The name of an S3 method of calvera_long():
# nolint start: object_name_linter, object_length_linter.
#' @rdname calvera_long
#' @export
calvera_long.calvera_mueller_sweep <- function(x, quantities = NULL, angle_unit = NULL, ...) {
  known <- names(incoherent_columns)
  frame_long(x, setdiff(names(x), known), intersect(names(x), known), quantities,
             complex_parts, angle_unit, sys.call(), angle_points = c("angle", "psi"))
}
#' @rdname calvera_autoplot
#' @param direction For a Mueller-level result drawn with
#'   `which = "mueller"`: `"reflection"`, `"transmission"` or both.
#' @exportS3Method ggplot2::autoplot
autoplot.calvera_mueller_sweep <- function(object, which = c("power", "mueller"),
                                           direction = c("reflection", "transmission"),
                                           against = NULL, ...) {
  call <- sys.call()
  which <- check_choice(which, c("power", "mueller"), "which", call)
  if (which == "mueller") {
    matrices <- mueller(object, direction = direction)
    return(autoplot.calvera_mueller(matrices, against = against))
  }
  long <- calvera_long(object, quantities = incoherent_power_names)
  line_plot(long, against, "power fraction (Poynting flux over incident flux)", call)
}
# nolint end
