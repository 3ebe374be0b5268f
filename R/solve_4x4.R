# The complex amplitudes and the power fractions of reflection and
# transmission, in the order of the four-by-four sweep's columns.
amplitude_names <- c(jones_columns("r"), jones_columns("t"))
power_names <- c(jones_columns("R"), jones_columns("T"))

#' Four-by-four scattering-matrix solver over a sweep of directions
#'
#' Finds the four plane-wave modes of every medium of `stack` and combines
#' them interface by interface in a scattering-matrix recursion, which
#' includes all multiple reflections. Returns, per sweep point, the
#' electric-field Jones matrices of reflection and transmission and the
#' power fractions of every outgoing wave.
#'
#' Layer 1 of the stack is the **incidence medium** and the last layer the
#' **exit medium**; the layers in between are the films, in the order light
#' crosses them (see [uniaxial_stack()]; [solve_2x2()] reads a stack the
#' same way). The angle of incidence is measured in the incidence medium,
#' whose index is `sqrt(Re(eps_o[1]))`.
#'
#' Every output is in Calvera's one basis ([calvera_conventions]): fields
#' \eqn{\exp(i(k \cdot r - \omega t))}{exp(i(k . r - omega t))}, \eqn{s = \hat y}{s = y^} for every
#' wave and
#' \eqn{p = s \times \hat k}{p = s x k^} for each wave's own direction, so at normal
#' incidence `rpp = -rss` (0.2 and -0.2 from air onto glass). For a
#' uniaxial incidence or exit medium the "p" and "s" slots are its
#' extraordinary and ordinary waves.
#'
#' Coefficient names: the letter r or t (R or T for powers) for reflection or
#' transmission, then the outgoing and the incoming polarisation. So `rsp` is
#' the s-polarised reflected amplitude per unit p-polarised incident
#' amplitude, and the reflection Jones matrix is `[rpp, rps; rsp, rss]`. The
#' power fractions are ratios of the normal component of the time-averaged
#' Poynting vector of the outgoing wave to that of the incident wave; the
#' transmitted flux is taken just behind the last interface (for an
#' absorbing exit medium: before it absorbs anything). For a lossless stack
#' `Rpp + Rsp + Tpp + Tsp` and `Rps + Rss + Tps + Tss` are 1 to rounding.
#' Nothing is cut to zero: beyond the critical angle of a lossless exit
#' medium every `T` is exactly 0 while the evanescent field's `t` is not.
#'
#' `raw = TRUE` returns instead the exported routine's own coefficients
#' (those of `ainter_`, bit for bit): amplitudes of mode vectors normalised
#' over the electric and magnetic components, power coefficients with
#' factors meant for isotropic outer media, values of squared modulus below
#' about 1e-16 cut to 0; there `rpp = rss` at normal incidence. They are
#' not energy fluxes (see [calvera_conventions]).
#'
#' A sweep point at which the solver meets a singular matrix (a medium whose
#' forward and backward waves coincide, as a film exactly at its critical
#' angle) comes back as a row of `NA`; one warning per call names up to five
#' such points and how many there were. The other points are computed as
#' usual. Nothing is printed on the console.
#'
#' In every medium the forward waves are the ones that decay along +z (or,
#' in a lossless medium, carry energy along +z) and the backward waves those
#' that decay along -z, for any passive permittivities: metal substrates,
#' strongly absorbing semiconductors, hyperbolic and absorbing uniaxial media
#' included; opaque films of any thickness settle to the half-space values.
#'
#' A stack with incoherent layers (`uniaxial_stack(..., coherent = FALSE)`,
#' a thick substrate whose back side reflects) has no Jones matrices: its
#' result holds Mueller matrices and power fractions instead, as described
#' in [calvera_incoherent].
#'
#' `stack` may also be a stack of general layers ([layer_stack()]: biaxial,
#' gyrotropic, any tensor): it is solved from the eigenmodes of each film's four-by-four
#' differential matrix, with the same outputs in the same basis; its sweep
#' runs in one call of the library (threaded; `distribute` is not used).
#'
#' **Spectra.** Given several wavelengths (`wavelength` and its `unit`), the
#' solver computes every sweep point at each of them in one threaded sweep:
#' one row per (wavelength, point), the wavelengths in the order given, the
#' points in their order within each. The stack's materials are evaluated
#' once per wavelength; each row has exactly the bits of a call at that
#' wavelength alone. [ellipsometry()] and [plot_spectrum()] take such results
#' as they are.
#'
#' The sweep runs on several threads and takes any number of layers; long
#' sweeps can be interrupted, report progress and can be spread over
#' several processes or machines (see [calvera_sweeps]). The results have
#' the same bits whatever the number of threads or pieces.
#'
#' @inheritParams solve_2x2
#' @param stack A stack made by [uniaxial_stack()] or [layer_stack()]:
#'   incidence medium, films, exit medium.
#' @param raw `FALSE` (the default) for the physical outputs described
#'   above, `TRUE` for the raw coefficients of the exported routine
#'   `ainter_` (at one wavelength).
#' @return A data frame with one row per wavelength and sweep point:
#'   `wavelength` (as given, in `unit`), `angle`, `psi` (the
#'   values given, recycled, in `angle_unit`), the complex amplitudes `rpp`,
#'   `rsp`, `rps`, `rss`, `tpp`, `tsp`, `tps`, `tss` and the power fractions
#'   `Rpp`, `Rsp`, `Rps`, `Rss`, `Tpp`, `Tsp`, `Tps`, `Tss`. Its attributes
#'   `angle_unit` (the unit of the angle columns, for [ellipsometry()] and
#'   [plot_power()]), `wavelength_unit` (`unit`, `NULL` when none was given)
#'   and `outputs` (`"physical"` or `"raw"`) record how to read it. For a
#'   stack with incoherent layers, the Mueller-level result of
#'   [calvera_incoherent].
#' @seealso [calvera_conventions], [ellipsometry()], [plot_power()],
#'   [solve_2x2()], [calvera_incoherent]
#' @examples
#' # Air onto glass: the Fresnel reflectances and transmittances.
#' interface <- uniaxial_stack(eps_o = c(1, 2.25))
#' solve_4x4(interface, angle = c(0, 30, 56.31, 80), wavelength = 0.6328,
#'           angle_unit = "deg")[, c("angle", "rpp", "rss", "Rpp", "Rss", "Tpp", "Tss")]
#'
#' # Glass half-space, a tilted uniaxial film, air; lengths in micrometres.
#' # The option sets the unit of every angle of the session.
#' old <- options(calvera.angle_unit = "deg")
#' film <- uniaxial_stack(eps_o = c(2.25, 2.25, 1), eps_e = c(2.25, 2.89, 1),
#'                        theta = c(0, 45, 0), phi = c(0, 30, 0),
#'                        thickness = c(0, 0.5, 0))
#' sweep <- solve_4x4(film, angle = seq(0, 80, 20), wavelength = 0.6328)
#' sweep[, c("angle", "Rpp", "Rsp", "Rss", "Tpp", "Tss")]
#' # Energy balance of each incident polarisation.
#' with(sweep, cbind(p = Rpp + Rsp + Tpp + Tsp, s = Rps + Rss + Tps + Tss))
#' options(old)
#'
#' # A spectrum: 100 nm of fused silica on a substrate of fixed index, 141
#' # wavelengths from 300 to 1000 nm at three angles, one row per pair.
#' sample <- uniaxial_stack(eps_o = list(1, builtin_material("fused_silica"),
#'                                       (3.88 + 0.02i)^2),
#'                          thickness = c(0, 100, 0), unit = "nm")
#' spectrum <- solve_4x4(sample, angle = c(55, 65, 75), wavelength = seq(300, 1000, 5),
#'                       unit = "nm", angle_unit = "deg")
#' head(spectrum[, c("wavelength", "angle", "Rpp", "Rss")])
#' plot_spectrum(spectrum, which = c("Rpp", "Rss"))
#' @export
solve_4x4 <- function(stack, angle, psi = 0, wavelength, unit = NULL,
                      angle_unit = getOption("calvera.angle_unit", "rad"),
                      threads = getOption("calvera.threads", 0L),
                      distribute = getOption("calvera.distribute", FALSE), raw = FALSE) {
  call <- sys.call()
  raw <- check_flag(raw, "raw", call)
  if (inherits(stack, "calvera_layer_stack")) {
    # General layers (layer_stack.R).
    return(tensor_sweep(stack, angle, psi, wavelength, unit, angle_unit, threads, raw, call))
  }
  if (stack_has_incoherent_layers(stack)) {
    # Mueller matrices and power fractions (incoherent.R).
    return(incoherent_sweep(stack, angle, psi, wavelength, unit, angle_unit, threads,
                            distribute, raw, call))
  }
  # Per point: eight complex amplitudes, eight powers and a status.
  solver_sweep(stack, angle, psi, wavelength, unit, angle_unit, threads, distribute, raw, call,
               routine = if (raw) sweep_block_4x4 else physical_block_4x4,
               columns = columns_4x4, bytes_per_point = 8 * 16 + 8 * 8 + 4,
               seconds_per_work = 1e-6, label = "four-by-four solver")
}

# Points [first, first + count) of the four-by-four physical outputs over
# the wavelengths and the sweep points (sweep_blocks.c, calvera_4x4_spectral);
# `pair`, when present, holds each point's position in that grid.
physical_block_4x4 <- function(inputs, columns, status, first, count, threads) {
  .Call(C_calvera_r_physical_4x4_block, inputs$eps_o, inputs$eps_e, inputs$phi, inputs$theta,
        inputs$thickness, inputs$wavelength, inputs$angle, inputs$psi, inputs$pair, columns,
        status, first, count, threads)
}

# Result columns of the four-by-four sweep, in the order of its block routine.
columns_4x4 <- structure(rep(c("complex", "double"), each = 8),
                         names = c(amplitude_names, power_names))

# Points [first, first + count) of a four-by-four sweep (sweep_blocks.c).
sweep_block_4x4 <- function(inputs, columns, status, first, count, threads) {
  .Call(C_calvera_r_sweep_4x4_block, inputs$eps_o, inputs$eps_e, inputs$phi, inputs$theta,
        inputs$thickness, inputs$wavelength, inputs$angle, inputs$psi, columns, status,
        first, count, threads)
}
