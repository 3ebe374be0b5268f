#' Two-by-two (extended Jones) solver over a sweep of directions
#'
#' Transmission of a stack by its forward waves alone: the fast
#' approximation for thick, weakly reflecting films (liquid-crystal cells,
#' retarders, polarisers) and conoscopic maps. Returns, per sweep point, the
#' electric-field Jones matrix of transmission and the power fractions.
#'
#' The stack is read as [solve_4x4()] reads it: layer 1 is the **incidence
#' medium**, the last layer the **exit medium**, the layers in between the
#' films in the order light crosses them (layer 2 first). The angle of
#' incidence is measured in the incidence medium, of index
#' `sqrt(Re(eps_o[1]))`.
#'
#' The treatment (extended Jones): at every interface (the entrance, every
#' interface between two films that differ in permittivity or optic axis,
#' the exit) the forward waves are transmitted exactly as by a single
#' interface between the media on either side; inside each film the
#' two-by-two solver carries them across its thickness with their own
#' phases (consecutive films of one medium, same permittivities and axis,
#' count as one film). The reflected waves are not followed: multiple
#' reflections are left out, so the results differ from [solve_4x4()] by
#' them (for thick films this is the transmission of incoherent light,
#' without Fabry-Perot fringes), and the power fractions of a passive stack
#' never exceed 1.
#'
#' Outputs are in Calvera's one basis ([calvera_conventions]), with the same
#' names as the transmission half of [solve_4x4()]: amplitudes `tpp`,
#' `tsp`, `tps`, `tss` (first letter the outgoing polarisation) and power
#' fractions `Tpp`, `Tsp`, `Tps`, `Tss`, ratios of the normal component of
#' the time-averaged Poynting vector of the transmitted wave (just behind
#' the last interface) to that of the incident one.
#'
#' `raw = TRUE` returns instead the exported routine's own results
#' (`lien_2x2_optics`, bit for bit), which read the stack differently: every
#' layer is a film, layer 1 also lends its index to the angle, and light
#' enters through the **last** layer; the Jones matrix `jpp`, `jsp`, `jps`,
#' `jss` has no interface factors, its s axis reversed against the basis
#' above and `jps` carrying a factor `1/cos(angle)`; `jpp2` ... `jss2` are
#' squared moduli, not power fractions.
#'
#' **Spectra.** Given several wavelengths, the solver computes every sweep
#' point at each of them, in one threaded sweep; the result is in long form,
#' one row per (wavelength, point), the wavelengths in the order given, the
#' points in their order within each. A stack's materials are evaluated
#' once per wavelength. Each row has exactly the bits of a call at that
#' wavelength alone. [plot_spectrum()] draws the results against the
#' wavelength.
#'
#' The sweep runs on several threads; long sweeps can be interrupted, report
#' progress and can be spread over several processes or machines (see
#' [calvera_sweeps]). The results have the same bits for every number of
#' threads.
#'
#' In every layer the forward waves are the ones that decay along the
#' direction of propagation (or, in a lossless layer, carry energy forward),
#' for any passive permittivities: metals, strongly absorbing semiconductors
#' and hyperbolic layers included.
#'
#' @param stack A stack made by [uniaxial_stack()]: incidence medium, films,
#'   exit medium.
#' @param angle Angles of incidence, in `angle_unit`.
#' @param psi Azimuthal rotation of the whole stack about its normal for each
#'   point, in `angle_unit`, added to every layer's `phi`. `angle` and `psi`
#'   are recycled to a common length (the longer length must be a multiple
#'   of the shorter).
#' @param wavelength Vacuum wavelengths, one or many (a spectrum), positive,
#'   in `unit`. Each sweep point is computed at every wavelength, with the
#'   permittivities of the stack's materials there.
#' @param unit Unit of `wavelength`: `"nm"` or `"um"` (also `"\u00b5m"`).
#'   Needed when the stack holds materials or gives its thicknesses in a unit
#'   (see [uniaxial_stack()]), which are then converted to it; for a stack of
#'   numbers without a unit it may be left out, and the wavelengths are then
#'   in the length unit of the thicknesses.
#' @param angle_unit Unit of `angle` and `psi`, and of the `angle` and `psi`
#'   columns of the result: `"rad"` or `"deg"`. Defaults to the option
#'   `calvera.angle_unit`, radians when unset.
#' @param threads Most threads the sweep runs on: a whole number, or 0 for
#'   one per hardware thread. Defaults to the option `calvera.threads`, 0
#'   when unset. The library never runs more threads than the sweep has
#'   points. The results have the same bits for every number of threads.
#' @param distribute `FALSE` (the default, the option `calvera.distribute`)
#'   computes the sweep in this R process. `TRUE` cuts it into one piece per
#'   worker of the plan set with [future::plan()] and computes the pieces
#'   as futures (package future.apply); a whole number cuts it into that
#'   many pieces. Each worker then uses `threads` threads of its own
#'   machine. See [calvera_sweeps].
#' @param raw `FALSE` (the default) for the extended-Jones outputs described
#'   above, `TRUE` for the raw results of the exported routine
#'   `lien_2x2_optics` (at one wavelength).
#' @return A data frame with one row per wavelength and sweep point:
#'   `wavelength` (as given, in `unit`), `angle`, `psi` (the
#'   values given, recycled, in `angle_unit`), the complex amplitudes `tpp`,
#'   `tsp`, `tps`, `tss` and the power fractions `Tpp`, `Tsp`, `Tps`, `Tss`
#'   (with `raw = TRUE`: `jpp`, `jsp`, `jps`, `jss` and `jpp2`, `jsp2`,
#'   `jps2`, `jss2`; one wavelength only). Its attributes `angle_unit` (the
#'   unit of the angle columns, for [plot_power()]), `wavelength_unit` (`unit`,
#'   `NULL` when none was given) and `outputs` (`"physical"` or `"raw"`)
#'   record how to read it.
#' @seealso [calvera_conventions], [conoscope()] for a map over directions,
#'   [solve_4x4()] for the full reflection and transmission treatment.
#' @examples
#' # A quarter-wave plate (axis in the layer plane at 45 degrees) in air, at
#' # normal incidence: p light comes out with equal p and s power, less the
#' # reflection losses of the plate's two faces.
#' plate <- uniaxial_stack(eps_o = c(1, 1.5^2, 1), eps_e = c(1, 1.6^2, 1),
#'                         theta = c(0, 90, 0), phi = c(0, 45, 0),
#'                         thickness = c(0, 0.55 / (4 * 0.1), 0), angle_unit = "deg")
#' solve_2x2(plate, angle = 0, wavelength = 0.55)[, c("tpp", "tsp", "Tpp", "Tsp")]
#'
#' # Rotation scan: one angle, the sample turned about its normal.
#' scan <- solve_2x2(plate, angle = 20, psi = seq(0, 90, 30),
#'                   wavelength = 0.55, angle_unit = "deg")
#' scan[, c("psi", "Tpp", "Tsp")]
#'
#' # The same plate through the four-by-four solver: multiple reflections
#' # between the faces add a few per cent of interference.
#' solve_4x4(plate, angle = 0, wavelength = 0.55)[, c("Tpp", "Tsp")]
#'
#' # A spectrum of the plate between 450 and 650 nm (thicknesses in um).
#' spectrum <- solve_2x2(plate, angle = 0, wavelength = seq(0.45, 0.65, 0.05), unit = "um")
#' spectrum[, c("wavelength", "Tpp", "Tsp")]
#' @export
solve_2x2 <- function(stack, angle, psi = 0, wavelength, unit = NULL,
                      angle_unit = getOption("calvera.angle_unit", "rad"),
                      threads = getOption("calvera.threads", 0L),
                      distribute = getOption("calvera.distribute", FALSE), raw = FALSE) {
  call <- sys.call()
  raw <- check_flag(raw, "raw", call)
  if (inherits(stack, "calvera_layer_stack")) {
    argument_error(paste0("the two-by-two solver takes stacks of uniaxial layers ",
                          "(uniaxial_stack()); solve a stack of general layers (layer_stack()) ",
                          "with solve_4x4()"), call)
  }
  # Per point: four complex amplitudes, four powers and a status.
  solver_sweep(stack, angle, psi, wavelength, unit, angle_unit, threads, distribute, raw, call,
               routine = if (raw) sweep_block_2x2 else physical_block_2x2,
               columns = if (raw) columns_2x2 else columns_2x2_physical,
               bytes_per_point = 4 * 16 + 4 * 8 + 4,
               seconds_per_work = if (raw) 1.5e-7 else 9e-7, label = "two-by-two solver")
}

# Result columns of the two-by-two extended-Jones outputs, in the order of
# their block routine.
columns_2x2_physical <- structure(rep(c("complex", "double"), each = 4),
                                  names = c(jones_columns("t"), jones_columns("T")))

# Points [first, first + count) of the two-by-two extended-Jones outputs
# over the wavelengths and the sweep points (sweep_blocks.c,
# calvera_2x2_spectral); `pair` as for physical_block_4x4().
physical_block_2x2 <- function(inputs, columns, status, first, count, threads) {
  .Call(C_calvera_r_physical_2x2_block, inputs$eps_o, inputs$eps_e, inputs$phi, inputs$theta,
        inputs$thickness, inputs$wavelength, inputs$angle, inputs$psi, inputs$pair, columns,
        status, first, count, threads)
}

# Result columns of the raw two-by-two sweep, in the order of its block routine.
columns_2x2 <- structure(rep(c("complex", "double"), each = 4),
                         names = c(jones_columns("j"), jones_columns("j", "2")))

# Points [first, first + count) of a two-by-two sweep (sweep_blocks.c).
sweep_block_2x2 <- function(inputs, columns, status, first, count, threads) {
  .Call(C_calvera_r_sweep_2x2_block, inputs$eps_o, inputs$eps_e, inputs$phi, inputs$theta,
        inputs$thickness, inputs$wavelength, inputs$angle, inputs$psi, columns, status,
        first, count, threads)
}
