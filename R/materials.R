# Material objects: a list of terms in the layout of the library's
# calvera_material_permittivity (model code, role, parameter block, range in
# micrometres), with a name, a model label and a source for printing. Every
# formula is evaluated by the library; this file converts units, checks
# arguments and shapes results.

# Model codes and term roles of the library (calvera.h).
model_code <- c(constant_permittivity = 1L, constant_index = 2L, cauchy = 3L,
                sellmeier = 4L, sellmeier_squared = 5L, drude = 6L, lorentz = 7L,
                tauc_lorentz = 8L, tabulated_nk = 9L, tabulated_eps = 10L,
                tabulated_n = 11L, tabulated_k = 12L, cauchy_urbach = 13L, gaussian = 14L,
                cody_lorentz = 15L, bspline = 16L)
rii_formula_model <- function(number) 100L + as.integer(number)
term_role <- c(own = 0L, permittivity = 1L, index = 2L)

micro <- "\u00b5m"

# ---- wavelength units ----

# The factor that turns a length in `unit` into micrometres.
unit_to_um <- function(unit, call, name = "unit") {
  if (missing(unit) || is.null(unit)) {
    argument_error(sprintf(
      "'%s' is missing: say whether the wavelengths are in \"nm\" or \"um\"", name), call)
  }
  if (!is.character(unit) || length(unit) != 1 || is.na(unit)) {
    argument_error(sprintf("'%s' must be one string, \"nm\" or \"um\"", name), call)
  }
  switch(unit,
         nm = 1e-3,
         um = , "\u00b5m" = , "\u03bcm" = 1,
         argument_error(sprintf(
           "'%s' must be \"nm\" or \"um\" (also \"%s\"), not \"%s\"", name, micro, unit), call))
}

to_um <- function(x, unit, call) {
  scale <- unit_to_um(unit, call)
  if (scale == 1) x else x / 1000
}

from_um <- function(x, unit, call) {
  scale <- unit_to_um(unit, call)
  if (scale == 1) x else x * 1000
}

unit_label <- function(unit) if (identical(unit, "nm")) "nm" else micro

# Wavelengths: finite and positive.
positive_lengths <- function(x, name, call) {
  values <- finite_values(x, name, call)
  bad <- which(values <= 0)
  if (length(bad) > 0) {
    argument_error(sprintf("'%s' must be positive: element %d is %s", name, bad[1],
                           format(values[bad[1]])), call)
  }
  values
}

# An optional stated range of validity, in micrometres (c(0, Inf) if NULL).
range_in_um <- function(range, unit, call) {
  if (is.null(range)) return(c(0, Inf))
  if (!is.numeric(range) || length(range) != 2 || anyNA(range) || range[1] < 0 ||
      !(range[2] > range[1]) || is.infinite(range[1])) {
    argument_error(
      "'range' must be two wavelengths c(shortest, longest), 0 <= shortest < longest",
      call)
  }
  to_um(as.double(range), unit, call)
}

# ---- terms and the library call ----

material_term <- function(model, params, range_um = c(0, Inf), role = "own") {
  list(model = as.integer(model), role = term_role[[role]], params = as.double(params),
       range_um = as.double(range_um))
}

# Calls the library (calvera_material_evaluate) on a list of terms at
# wavelengths in micrometres: the permittivities, the indices and the
# per-wavelength statuses, the call's status (`outcome`) and the term at
# fault (`fault_term`, from 0, or -1).
run_material <- function(terms, wavelength_um) {
  blocks <- lapply(terms, `[[`, "params")
  .Call(C_calvera_r_material_evaluate,
        vapply(terms, `[[`, integer(1), "model"),
        vapply(terms, `[[`, integer(1), "role"),
        as.integer(c(0, cumsum(lengths(blocks)))),
        as.double(unlist(blocks)),
        as.double(unlist(lapply(terms, `[[`, "range_um"))),
        as.double(wavelength_um))
}

# The library's check of a description: NULL when it is accepted, else
# list(code, term) (the library's status and the term at fault, counted
# from 1, NA when no single term is).
description_fault <- function(terms) {
  result <- run_material(terms, numeric(0))
  if (result$outcome == status_code("ok")) return(NULL)
  list(code = result$outcome, term = if (result$fault_term >= 0) result$fault_term + 1L else NA)
}

# The words of a refused description: which term, and the library's reason.
description_words <- function(fault) {
  sprintf("%s%s", if (is.na(fault$term)) "" else sprintf("term %d: ", fault$term),
          status_sentence(fault$code))
}

# Builds a material object after the library has accepted its terms.
new_material <- function(terms, name, model, source, call) {
  fault <- description_fault(terms)
  if (!is.null(fault)) {
    argument_error(sprintf("the library refused the material description (%s)",
                           description_words(fault)), call)
  }
  ranges <- vapply(terms, `[[`, numeric(2), "range_um")
  structure(list(name = name, model = model, terms = terms,
                 range_um = c(max(ranges[1, ]), min(ranges[2, ])),
                 source = if (is.null(source)) "" else source),
            class = "calvera_material")
}

one_string <- function(x, name, call, null_ok = TRUE) {
  if (is.null(x) && null_ok) return(NULL)
  if (!is.character(x) || length(x) != 1 || is.na(x)) {
    argument_error(sprintf("'%s' must be one string", name), call)
  }
  x
}

# ---- constructors ----

#' Materials from dispersion models
#'
#' Each function returns a material, an object of class `calvera_material`
#' that [permittivity()] and [refractive_index()] evaluate at any wavelength
#' (the library computes every formula). Wavelength-dependent coefficients
#' are given in the length unit named by `unit` (`"nm"` or `"um"`, also
#' `"\u00b5m"`); the oscillator models take photon energies in electronvolts,
#' \eqn{E = hc/\lambda}{E = hc/lambda} with \eqn{hc = 1.2398419843}{hc =
#' 1.2398419843} eV \eqn{\mu}{u}m.
#'
#' Conventions: fields vary as \eqn{\exp(-i\omega t)}{exp(-i omega t)} and
#' \eqn{\exp(+i k_z z)}{exp(+i kz z)}, so absorbing media have
#' \eqn{\mathrm{Im}\,\varepsilon > 0}{Im eps > 0} and a refractive index
#' \eqn{N = n + ik}{N = n + ik} with \eqn{k > 0}; \eqn{\varepsilon = N^2}{eps
#' = N^2}.
#'
#' \describe{
#'   \item{`constant_material()`}{a permittivity `eps` or an index `n`
#'     (complex `n + ik` for absorbing media) that is the same at every
#'     wavelength.}
#'   \item{`cauchy_material()`}{\eqn{n = A_0 + A_1/\lambda^2 +
#'     A_2/\lambda^4 + \dots}{n = A0 + A1/lambda^2 + A2/lambda^4 + ...}, the
#'     coefficients `c(A0, A1, A2, ...)` in powers of `unit`. Three
#'     coefficients is the common form for liquid crystals.}
#'   \item{`sellmeier_material()`}{\eqn{\varepsilon = n^2 = A + \sum_i B_i
#'     \lambda^2/(\lambda^2 - C_i^2)}{eps = n^2 = A + sum Bi lambda^2 /
#'     (lambda^2 - Ci^2)} with `form = "wavelength"` (resonance
#'     wavelengths \eqn{C_i}{Ci} in `unit`, as in Malitson's fused-silica
#'     formula), or \eqn{A + \sum_i B_i \lambda^2/(\lambda^2 - C_i)}{A + sum
#'     Bi lambda^2 / (lambda^2 - Ci)} with `form = "squared"` (\eqn{C_i}{Ci}
#'     in `unit` squared, as in the Schott glass catalogue); `strength` holds
#'     the \eqn{B_i}{Bi}, `resonance` the \eqn{C_i}{Ci} and `constant`
#'     \eqn{A}{A}. The usual formula \eqn{n^2 - 1 = \sum \dots}{n^2 - 1 =
#'     sum ...} has `constant = 1`.}
#'   \item{`drude_material()`}{free carriers,
#'     \eqn{\varepsilon = \varepsilon_\infty - E_p^2/(E^2 + i\Gamma
#'     E)}{eps = eps_inf - Ep^2 / (E^2 + i Gamma E)}: plasma energy
#'     \eqn{E_p}{Ep} and damping \eqn{\Gamma \ge 0}{Gamma >= 0} in eV.}
#'   \item{`lorentz_material()`}{a sum of damped oscillators,
#'     \eqn{\varepsilon = \varepsilon_\infty + \sum_j S_j/(E_j^2 - E^2 -
#'     i\Gamma_j E)}{eps = eps_inf + sum Sj / (Ej^2 - E^2 - i Gj E)}:
#'     strengths \eqn{S_j \ge 0}{Sj >= 0} in eV\eqn{^2}{^2}, resonance
#'     energies \eqn{E_j \ge 0}{Ej >= 0} and broadenings \eqn{\Gamma_j \ge
#'     0}{Gj >= 0} in eV. \eqn{E_j = 0}{Ej = 0} is a Drude term with
#'     \eqn{S_j = E_p^2}{Sj = Ep^2}; the Lorentz-Drude parameters of Rakić et
#'     al. (plasma energy \eqn{\omega_p}{wp}, weights \eqn{f_j}{fj}) give
#'     \eqn{S_j = f_j \omega_p^2}{Sj = fj wp^2}.}
#'   \item{`tauc_lorentz_material()`}{the Tauc-Lorentz model of amorphous
#'     semiconductors and dielectrics (Jellison and Modine, Appl. Phys. Lett.
#'     69, 371 (1996), and its erratum, Appl. Phys. Lett. 69, 2137 (1996)),
#'     one or more oscillators sharing the gap \eqn{E_g}{Eg}:
#'     \eqn{\mathrm{Im}\,\varepsilon = \sum A E_0 C (E - E_g)^2 /
#'     ((E^2 - E_0^2)^2 + C^2E^2) / E}{Im eps = sum A E0 C (E - Eg)^2 /
#'     ((E^2 - E0^2)^2 + C^2 E^2) / E} above the gap and 0 below it;
#'     \eqn{\mathrm{Re}\,\varepsilon}{Re eps} is \eqn{\varepsilon_\infty}{eps_inf}
#'     plus the closed-form Kramers-Kronig transform of the absorption.
#'     Amplitude `amplitude` (eV), resonance `energy` \eqn{E_0}{E0} (eV),
#'     broadening `broadening` \eqn{C}{C} (eV, \eqn{0 < C < 2E_0}{0 < C <
#'     2 E0}), gap \eqn{E_g \ge 0}{Eg >= 0} (eV).}
#' }
#'
#' A `range` (in `unit`) states where the model is valid: evaluating a
#' material outside it is an error, never an extrapolation. Without one,
#' the model is evaluated at any wavelength.
#'
#' @param eps,n For `constant_material()`: the relative permittivity, or
#'   the refractive index `n + ik` (numeric or complex); give one of them.
#' @param coefficients Cauchy coefficients `c(A0, A1, ...)`; `A1` in `unit`
#'   squared, `A2` in `unit` to the fourth, and so on.
#' @param constant Sellmeier constant term \eqn{A}{A}.
#' @param resonance Sellmeier resonance constants \eqn{C_i}{Ci}, one per
#'   resonance: wavelengths in `unit`, or their squares (see `form`).
#' @param form `"wavelength"` (`resonance` holds resonance wavelengths) or
#'   `"squared"` (their squares).
#' @param eps_inf Permittivity at high photon energy.
#' @param plasma_energy,damping Drude plasma energy and damping (eV).
#' @param strength Sellmeier strengths \eqn{B_i}{Bi} (dimensionless), or
#'   Lorentz oscillator strengths \eqn{S_j}{Sj} (eV^2); one per resonance.
#' @param energy,broadening Oscillator resonance energies and broadenings
#'   (eV), one value per oscillator.
#' @param amplitude,gap Tauc-Lorentz amplitudes (eV, one per oscillator) and
#'   the common optical gap (eV).
#' @param unit Length unit of the wavelengths and of the wavelength-dependent
#'   coefficients and `range`: `"nm"` or `"um"` (also `"\u00b5m"`).
#' @param range Optional wavelengths `c(shortest, longest)`, in `unit`,
#'   between which the model is valid.
#' @param name A name for printing.
#' @param source Where the parameters come from (authors, year, journal).
#' @return A `calvera_material`.
#' @seealso [permittivity()], [tabulated_material()], [read_material()],
#'   [builtin_material()], [uniaxial_material()]
#' @examples
#' # Malitson's fused silica (lambda in um).
#' silica <- sellmeier_material(strength = c(0.6961663, 0.4079426, 0.8974794),
#'                              resonance = c(0.0684043, 0.1162414, 9.896161),
#'                              unit = "um", range = c(0.21, 6.7))
#' refractive_index(silica, 587.6, unit = "nm")
#'
#' # The same glass with the coefficients in nanometres.
#' silica_nm <- sellmeier_material(strength = c(0.6961663, 0.4079426, 0.8974794),
#'                                 resonance = c(68.4043, 116.2414, 9896.161),
#'                                 unit = "nm")
#' refractive_index(silica_nm, 0.5876, unit = "um")
#'
#' # A three-coefficient Cauchy model and free electrons.
#' cauchy_material(c(1.6933, 0.0078, 0.0028), unit = "um")
#' gold_drude <- drude_material(plasma_energy = 9.03, damping = 0.053)
#' permittivity(gold_drude, c(600, 800), unit = "nm")
#'
#' # Amorphous silicon-like Tauc-Lorentz film.
#' asi <- tauc_lorentz_material(gap = 1.2, amplitude = 120, energy = 3.6,
#'                              broadening = 2.2)
#' permittivity(asi, 0.5, unit = "um")
#' @name dispersion_models
NULL

#' @rdname dispersion_models
#' @export
constant_material <- function(eps = NULL, n = NULL, range = NULL, unit = NULL,
                              name = NULL, source = NULL) {
  call <- sys.call()
  if (is.null(eps) == is.null(n)) {
    argument_error("give either 'eps' (a permittivity) or 'n' (a refractive index n + ik)",
                   call)
  }
  value <- if (is.null(eps)) n else eps
  what <- if (is.null(eps)) "n" else "eps"
  value <- finite_values(value, what, call, complex_ok = TRUE)
  if (length(value) != 1) argument_error(sprintf("'%s' must be one value", what), call)
  value <- as.complex(value)
  # One rule for every material: with fields exp(+i kz z) an absorbing
  # medium has k >= 0 and Im eps >= 0; a negative part would be gain.
  if (Im(value) < 0) {
    argument_error(sprintf(paste0("'%s' = %s has a negative imaginary part: absorbing media ",
                                  "have %s >= 0 (fields exp(+i kz z))"), what, format(value),
                           if (what == "n") "k" else "Im(eps)"), call)
  }
  range_um <- if (is.null(range)) c(0, Inf) else range_in_um(range, unit, call)
  model <- if (is.null(eps)) "constant index" else "constant permittivity"
  code <- if (is.null(eps)) model_code[["constant_index"]] else
    model_code[["constant_permittivity"]]
  label <- sprintf("%s %s = %s", model, what, format(value))
  new_material(list(material_term(code, c(Re(value), Im(value)), range_um)),
               one_string(name, "name", call) %||% label, label,
               one_string(source, "source", call), call)
}

#' @rdname dispersion_models
#' @export
cauchy_material <- function(coefficients, unit, range = NULL, name = NULL, source = NULL) {
  call <- sys.call()
  a <- finite_values(coefficients, "coefficients", call)
  scale <- unit_to_um(unit, call)
  # A_i multiplies lambda^(-2i): in micrometres it is A_i * scale^(2i).
  a_um <- a * scale^(2 * (seq_along(a) - 1))
  new_material(list(material_term(model_code[["cauchy"]], a_um, range_in_um(range, unit, call))),
               one_string(name, "name", call) %||% "Cauchy model",
               sprintf("Cauchy, %d coefficient%s", length(a), if (length(a) == 1) "" else "s"),
               one_string(source, "source", call), call)
}

#' @rdname dispersion_models
#' @export
sellmeier_material <- function(strength, resonance, constant = 1, unit,
                               form = c("wavelength", "squared"), range = NULL, name = NULL,
                               source = NULL) {
  call <- sys.call()
  form <- check_choice(form, c("wavelength", "squared"), "form", call)
  b <- finite_values(strength, "strength", call)
  c_unit <- finite_values(resonance, "resonance", call)
  a <- one_number(constant, "constant", call)
  if (length(b) != length(c_unit)) {
    argument_error(sprintf(
      "'strength' has %d values and 'resonance' %d: give one of each per resonance",
      length(b), length(c_unit)), call)
  }
  scale <- unit_to_um(unit, call)
  c_um <- if (form == "wavelength") c_unit * scale else c_unit * scale^2
  code <- if (form == "wavelength") model_code[["sellmeier"]] else
    model_code[["sellmeier_squared"]]
  new_material(list(material_term(code, c(a, rbind(b, c_um)), range_in_um(range, unit, call))),
               one_string(name, "name", call) %||% "Sellmeier model",
               sprintf("Sellmeier (%s), %d resonance%s",
                       if (form == "wavelength") "resonance wavelengths" else "squared constants",
                       length(b), if (length(b) == 1) "" else "s"),
               one_string(source, "source", call), call)
}

# Oscillator vectors: finite, equal lengths, not negative.
oscillator_values <- function(values, call, positive = character(0)) {
  values <- Map(function(x, name) finite_values(x, name, call), values, names(values))
  lens <- lengths(values)
  if (length(unique(lens)) != 1) {
    argument_error(sprintf("%s must have one value per oscillator (lengths %s)",
                           paste0("'", names(values), "'", collapse = ", "),
                           paste(lens, collapse = ", ")), call)
  }
  for (name in names(values)) {
    bad <- if (name %in% positive) which(!(values[[name]] > 0)) else which(values[[name]] < 0)
    if (length(bad) > 0) {
      argument_error(sprintf("'%s' must be %s: element %d is %s", name,
                             if (name %in% positive) "positive" else "non-negative",
                             bad[1], format(values[[name]][bad[1]])), call)
    }
  }
  values
}

one_number <- function(x, name, call) {
  x <- finite_values(x, name, call)
  if (length(x) != 1) argument_error(sprintf("'%s' must be one number", name), call)
  x
}

#' @rdname dispersion_models
#' @export
drude_material <- function(plasma_energy, damping, eps_inf = 1, range = NULL, unit = NULL,
                           name = NULL, source = NULL) {
  call <- sys.call()
  values <- oscillator_values(list(plasma_energy = plasma_energy, damping = damping), call)
  if (length(values$damping) != 1) argument_error("the Drude model has one plasma energy", call)
  range_um <- if (is.null(range)) c(0, Inf) else range_in_um(range, unit, call)
  new_material(list(material_term(model_code[["drude"]],
                                  c(one_number(eps_inf, "eps_inf", call), values$plasma_energy,
                                    values$damping), range_um)),
               one_string(name, "name", call) %||% "Drude model",
               "Drude (free carriers; energies in eV)", one_string(source, "source", call),
               call)
}

#' @rdname dispersion_models
#' @export
lorentz_material <- function(strength, energy, broadening, eps_inf = 1, range = NULL,
                             unit = NULL, name = NULL, source = NULL) {
  call <- sys.call()
  oscillator_material("lorentz", "Lorentz",
                      list(strength = strength, energy = energy, broadening = broadening),
                      eps_inf, range, unit, name, source, call)
}

# A material of one term of oscillators, the model's parameter block being
# eps_inf and then one triple per oscillator (`triples`, three named
# vectors of one value per oscillator; those named in `positive` must be
# positive, the others non-negative).
oscillator_material <- function(model, label, triples, eps_inf, range, unit, name, source, call,
                                positive = character(0)) {
  values <- oscillator_values(triples, call, positive = positive)
  range_um <- if (is.null(range)) c(0, Inf) else range_in_um(range, unit, call)
  q <- length(values[[1]])
  new_material(list(material_term(model_code[[model]],
                                  c(one_number(eps_inf, "eps_inf", call),
                                    do.call(rbind, unname(values))),
                                  range_um)),
               one_string(name, "name", call) %||% paste(label, "oscillators"),
               sprintf("%s, %d oscillator%s (energies in eV)", label, q, if (q == 1) "" else "s"),
               one_string(source, "source", call), call)
}

#' @rdname dispersion_models
#' @export
tauc_lorentz_material <- function(gap, amplitude, energy, broadening, eps_inf = 1, range = NULL,
                                  unit = NULL, name = NULL, source = NULL) {
  call <- sys.call()
  gap <- one_number(gap, "gap", call)
  if (gap < 0) argument_error("'gap' must not be negative", call)
  values <- oscillator_values(list(amplitude = amplitude, energy = energy,
                                   broadening = broadening), call,
                              positive = c("energy", "broadening"))
  wide <- which(values$broadening >= 2 * values$energy)
  if (length(wide) > 0) {
    argument_error(sprintf(
      "oscillator %d: 'broadening' (%s eV) must be less than twice 'energy' (%s eV)",
      wide[1], format(values$broadening[wide[1]]), format(values$energy[wide[1]])), call)
  }
  range_um <- if (is.null(range)) c(0, Inf) else range_in_um(range, unit, call)
  q <- length(values$amplitude)
  new_material(list(material_term(model_code[["tauc_lorentz"]],
                                  c(one_number(eps_inf, "eps_inf", call), gap,
                                    rbind(values$amplitude, values$energy, values$broadening)),
                                  range_um)),
               one_string(name, "name", call) %||% "Tauc-Lorentz model",
               sprintf("Tauc-Lorentz, %d oscillator%s, gap %s eV", q, if (q == 1) "" else "s",
                       format(gap)),
               one_string(source, "source", call), call)
}

#' Materials from tables of optical constants
#'
#' A table of the refractive index `n` (and the extinction coefficient `k`)
#' or of the permittivity `eps1 + i eps2` against wavelength. Between two
#' rows each column is interpolated linearly in wavelength (n and k, or
#' eps1 and eps2, separately), which keeps every value between its
#' neighbours and gives the tabulated rows back exactly. Outside the table
#' the material refuses to be evaluated, with an error that gives its range:
#' there is no extrapolation.
#'
#' @param wavelength Wavelengths of the rows, strictly increasing, in `unit`.
#' @param n,k Refractive index and extinction coefficient (`k` defaults to
#'   0; \eqn{k \ge 0}{k >= 0} for absorbing media).
#' @param eps1,eps2 Real and imaginary parts of the permittivity, instead of
#'   `n` and `k`.
#' @param unit `"nm"` or `"um"` (also `"\u00b5m"`).
#' @param name A name for printing.
#' @param source Where the data come from (authors, year, journal).
#' @return A `calvera_material`.
#' @seealso [read_material()] for CSV and refractiveindex.info files.
#' @examples
#' film <- tabulated_material(wavelength = c(400, 500, 600, 700),
#'                            n = c(2.10, 2.05, 2.02, 2.00),
#'                            k = c(0.02, 0.01, 0, 0), unit = "nm")
#' refractive_index(film, c(450, 650), unit = "nm")
#' try(refractive_index(film, 800, unit = "nm"))  # outside the table
#' @export
tabulated_material <- function(wavelength, n = NULL, k = NULL, eps1 = NULL, eps2 = NULL, unit,
                               name = NULL, source = NULL) {
  call <- sys.call()
  lambda <- positive_lengths(wavelength, "wavelength", call)
  by_index <- !is.null(n)
  if (by_index == (!is.null(eps1) || !is.null(eps2))) {
    argument_error("give either 'n' (and optionally 'k') or 'eps1' and 'eps2'", call)
  }
  columns <- if (by_index) {
    list(n = n, k = if (is.null(k)) rep(0, length(lambda)) else k)
  } else {
    if (is.null(eps1) || is.null(eps2)) argument_error("give both 'eps1' and 'eps2'", call)
    list(eps1 = eps1, eps2 = eps2)
  }
  columns <- Map(function(x, column) finite_values(x, column, call), columns, names(columns))
  for (column in names(columns)) {
    if (length(columns[[column]]) != length(lambda)) {
      argument_error(sprintf("'%s' has %d values but 'wavelength' has %d", column,
                             length(columns[[column]]), length(lambda)), call)
    }
  }
  step <- which(diff(lambda) <= 0)
  if (length(step) > 0) {
    argument_error(sprintf(
      "'wavelength' must be strictly increasing: element %d (%s) follows %s",
      step[1] + 1, format(lambda[step[1] + 1]), format(lambda[step[1]])), call)
  }
  if (by_index && any(columns$k < 0)) {
    argument_error(sprintf("'k' must not be negative (absorbing media have k > 0): element %d",
                           which(columns$k < 0)[1]), call)
  }
  if (!by_index && any(columns$eps2 < 0)) {
    argument_error(sprintf(paste0("'eps2' must not be negative (absorbing media have ",
                                  "eps2 > 0): element %d"), which(columns$eps2 < 0)[1]), call)
  }
  lambda_um <- to_um(lambda, unit, call)
  code <- if (by_index) model_code[["tabulated_nk"]] else model_code[["tabulated_eps"]]
  term <- material_term(code, c(lambda_um, columns[[1]], columns[[2]]),
                        range(lambda_um))
  label <- sprintf("table of %s, %d rows, linear interpolation",
                   if (by_index) "n, k" else "eps1, eps2", length(lambda))
  new_material(list(term), one_string(name, "name", call) %||% "tabulated material", label,
               one_string(source, "source", call), call)
}

#' Uniaxial materials
#'
#' A uniaxial material has an ordinary and an extraordinary permittivity,
#' each a material of its own (any model, table or file). [permittivity()]
#' and [refractive_index()] evaluate both and return a two-column complex
#' matrix (`eps_o`, `eps_e` or `n_o`, `n_e`); its range of validity is where
#' both are valid.
#'
#' @param ordinary,extraordinary Materials (`calvera_material`) of the
#'   ordinary and the extraordinary wave.
#' @param name A name for printing.
#' @return An object of class `calvera_uniaxial_material`.
#' @examples
#' # The nematic liquid crystal E7 at 25 C as two three-coefficient Cauchy
#' # models (the built-in entry "E7" holds the same).
#' e7 <- uniaxial_material(cauchy_material(c(1.4994, 0.0070, 0.0004), unit = "um"),
#'                         cauchy_material(c(1.6933, 0.0078, 0.0028), unit = "um"),
#'                         name = "E7")
#' refractive_index(e7, c(450, 589, 633), unit = "nm")
#' @export
uniaxial_material <- function(ordinary, extraordinary, name = NULL) {
  call <- sys.call()
  components <- list(ordinary = ordinary, extraordinary = extraordinary)
  joined <- join_components(components, call)
  structure(list(name = one_string(name, "name", call) %||%
                   sprintf("uniaxial (%s / %s)", ordinary$name, extraordinary$name),
                 ordinary = ordinary, extraordinary = extraordinary,
                 range_um = joined$range_um, notes = joined$notes),
            class = "calvera_uniaxial_material")
}

#' Biaxial materials
#'
#' A biaxial material has three principal permittivities, along the three
#' axes of its principal frame, each a material of its own (any model,
#' table or file): the alpha, beta and gamma permittivities, as the
#' refractiveindex.info database names its pages of biaxial crystals
#' (usually with n_alpha < n_beta < n_gamma; the order is not enforced).
#' [permittivity()] and
#' [refractive_index()] evaluate the three and return a three-column
#' complex matrix (`eps_alpha`, `eps_beta`, `eps_gamma` or `n_alpha`,
#' `n_beta`, `n_gamma`); the material is valid where all three are. When
#' the components' ranges differ, `notes` gives each and the common one.
#' [read_material()] reads the database's three pages into one biaxial
#' material (`beta` and `gamma`).
#'
#' @param alpha,beta,gamma Materials (`calvera_material`) of the three
#'   principal axes.
#' @param name A name for printing.
#' @return An object of class `calvera_biaxial_material`.
#' @examples
#' # A biaxial film of illustrative Cauchy coefficients, one model per axis.
#' film <- biaxial_material(cauchy_material(c(1.55, 0.005), unit = "um"),
#'                          cauchy_material(c(1.58, 0.006), unit = "um"),
#'                          cauchy_material(c(1.62, 0.008), unit = "um"), name = "film")
#' refractive_index(film, c(450, 633), unit = "nm")
#' @export
biaxial_material <- function(alpha, beta, gamma, name = NULL) {
  call <- sys.call()
  components <- list(alpha = alpha, beta = beta, gamma = gamma)
  joined <- join_components(components, call)
  structure(list(name = one_string(name, "name", call) %||%
                   sprintf("biaxial (%s / %s / %s)", alpha$name, beta$name, gamma$name),
                 alpha = alpha, beta = beta, gamma = gamma,
                 range_um = joined$range_um, notes = joined$notes),
            class = "calvera_biaxial_material")
}

# The principal components of a material (ordinary, extraordinary or
# alpha, beta, gamma) joined by the library: their common range and notes
# on their differences. A mixture is not a list of terms: it enters by its
# range (as a constant term over it).
join_components <- function(components, call) {
  descriptions <- lapply(names(components), function(what) {
    value <- components[[what]]
    if (!inherits(value, "calvera_material")) {
      argument_error(sprintf("'%s' must be a material (a calvera_material), not %s", what,
                             class(value)[1]), call)
    }
    terms <- value$terms %||% list(material_term(model_code[["constant_permittivity"]],
                                                 c(1, 0), value$range_um))
    blocks <- lapply(terms, `[[`, "params")
    list(vapply(terms, `[[`, integer(1), "model"), vapply(terms, `[[`, integer(1), "role"),
         as.integer(c(0, cumsum(lengths(blocks)))), as.double(unlist(blocks)),
         as.double(unlist(lapply(terms, `[[`, "range_um"))))
  })
  joined <- .Call(C_calvera_r_join_axes, descriptions)
  if (!is.null(joined$message)) argument_error(joined$message, call)
  joined$notes <- if (length(joined$notes) > 0) joined$notes else NULL
  joined
}

# The principal components of a uniaxial or biaxial material, named by the
# columns of its values; NULL for an isotropic material.
principal_components <- function(material) {
  if (inherits(material, "calvera_uniaxial_material")) {
    return(list(o = material$ordinary, e = material$extraordinary))
  }
  if (inherits(material, "calvera_biaxial_material")) {
    return(list(alpha = material$alpha, beta = material$beta, gamma = material$gamma))
  }
  NULL
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# ---- printing ----

format_range <- function(range_um) {
  if (range_um[1] == 0 && is.infinite(range_um[2])) return("any wavelength (no range stated)")
  ends <- function(x, unit) {
    paste(vapply(x, function(v) if (is.infinite(v)) "Inf" else format(signif(v, 7)),
                 character(1)), collapse = " to ")
  }
  sprintf("%s %s (%s nm)", ends(range_um), micro, ends(range_um * 1000))
}

#' @rdname dispersion_models
#' @param x A material, for `print()`: its model, range of validity and
#'   source.
#' @param ... Not used.
#' @export
print.calvera_material <- function(x, ...) {
  cat(sprintf("<calvera material> %s\n", x$name))
  cat(sprintf("  model:  %s\n", x$model))
  cat(sprintf("  valid:  %s\n", format_range(x$range_um)))
  if (nzchar(x$source)) cat(sprintf("  source: %s\n", x$source))
  if (length(x$comments) == 1 && nzchar(x$comments)) {
    cat(sprintf("  comments: %s\n", gsub("[[:space:]]+", " ", x$comments)))
  }
  if (length(x$conditions) > 0) {
    cat(sprintf("  conditions: %s\n",
                paste(names(x$conditions), x$conditions, sep = " = ", collapse = ", ")))
  }
  for (note in x$notes) cat(sprintf("  note: %s\n", note))
  invisible(x)
}

#' @describeIn uniaxial_material Prints both materials.
#' @param x A uniaxial material.
#' @param ... Not used.
#' @export
print.calvera_uniaxial_material <- function(x, ...) {
  print_components(x, "uniaxial", c("ordinary", "extraordinary"))
}

#' @describeIn biaxial_material Prints the three materials.
#' @param x A biaxial material.
#' @param ... Not used.
#' @export
print.calvera_biaxial_material <- function(x, ...) {
  print_components(x, "biaxial", c("alpha", "beta", "gamma"))
}

print_components <- function(x, kind, waves) {
  cat(sprintf("<calvera %s material> %s\n", kind, x$name))
  cat(sprintf("  valid:  %s\n", format_range(x$range_um)))
  for (wave in waves) {
    m <- x[[wave]]
    cat(sprintf("  %s: %s; %s\n", wave, m$name, m$model))
    if (nzchar(m$source)) cat(sprintf("    source: %s\n", m$source))
    if (length(m$conditions) > 0) {
      cat(sprintf("    conditions: %s\n",
                  paste(names(m$conditions), m$conditions, sep = " = ", collapse = ", ")))
    }
  }
  for (note in x$notes) cat(sprintf("  note: %s\n", note))
  invisible(x)
}

# ---- evaluation ----

#' Permittivity and refractive index of a material
#'
#' Evaluates a material at a vector of wavelengths. The unit of the
#' wavelengths must be named: `"nm"` or `"um"` (also `"\u00b5m"`). A
#' wavelength outside the material's range of validity (a table's first and
#' last rows, a formula's stated range) is an error that gives the range;
#' nothing is extrapolated.
#'
#' The refractive index is \eqn{N = n + ik}{N = n + ik} with
#' \eqn{\varepsilon = N^2}{eps = N^2}: for tabulated n, k it is the table
#' itself, otherwise the square root of the permittivity with
#' \eqn{n \ge 0}{n >= 0} (and \eqn{k \ge 0}{k >= 0} for absorbing media,
#' which have \eqn{\mathrm{Im}\,\varepsilon > 0}{Im eps > 0}).
#'
#' @param material A material (`calvera_material`, from [dispersion_models],
#'   [tabulated_material()], [read_material()], [builtin_material()]) or a
#'   uniaxial material ([uniaxial_material()]).
#' @param wavelength Wavelengths, positive, in `unit`.
#' @param unit `"nm"` or `"um"` (also `"\u00b5m"`).
#' @return A complex vector, one value per wavelength; for a uniaxial
#'   material a complex matrix with one row per wavelength and the columns
#'   `eps_o`, `eps_e` (`permittivity()`) or `n_o`, `n_e`
#'   (`refractive_index()`).
#' @examples
#' water <- builtin_material("water")
#' refractive_index(water, c(400, 589.3, 700), unit = "nm")
#' permittivity(builtin_material("Au"), 0.6328, unit = "um")
#' refractive_index(builtin_material("E7"), 589, unit = "nm")
#' @export
permittivity <- function(material, wavelength, unit) {
  call <- sys.call()
  components <- principal_components(material)
  if (!is.null(components)) {
    values <- lapply(components, function(m) material_values(m, wavelength, unit, call)$eps)
    return(do.call(cbind, stats::setNames(values, paste0("eps_", names(components)))))
  }
  material_values(checked_material(material, call), wavelength, unit, call)$eps
}

#' @rdname permittivity
#' @export
refractive_index <- function(material, wavelength, unit) {
  call <- sys.call()
  components <- principal_components(material)
  if (!is.null(components)) {
    values <- lapply(components, function(m) material_values(m, wavelength, unit, call)$index)
    return(do.call(cbind, stats::setNames(values, paste0("n_", names(components)))))
  }
  material_values(checked_material(material, call), wavelength, unit, call)$index
}

checked_material <- function(material, call) {
  if (missing(material) || !inherits(material, "calvera_material")) {
    argument_error(sprintf(paste0(
      "'material' must be a material (made by builtin_material(), read_material(), ",
      "tabulated_material(), sellmeier_material(), ...), not %s"),
      if (missing(material)) "missing" else class(material)[1]), call)
  }
  material
}

#' Range of validity of a material
#'
#' @param material A material or a uniaxial material.
#' @param unit `"nm"` or `"um"` (also `"\u00b5m"`).
#' @return The shortest and the longest wavelength at which the material may
#'   be evaluated, in `unit` (`0` and `Inf` when no range is stated).
#' @examples
#' material_range(builtin_material("BK7"), unit = "nm")
#' @export
material_range <- function(material, unit) {
  call <- sys.call()
  if (is.null(principal_components(material))) checked_material(material, call)
  range_in_unit(material$range_um, unit, call)
}

# A range (um) as it is reported in `unit`, and wavelengths in `unit` to
# micrometres with a reported end taken as the end itself (a table ending
# at 1.68847 um ends at 1688.47 nm, although 1688.47 / 1000 is not 1.68847
# in floating point): the library's one definition of both.
range_in_unit <- function(range_um, unit, call) {
  unit_to_um(unit, call)
  .Call(C_calvera_r_range_in_unit, as.double(range_um), unit)
}

wavelengths_um <- function(lambda, unit, range_um, call) {
  unit_to_um(unit, call)
  .Call(C_calvera_r_wavelengths_um, as.double(lambda), unit, as.double(range_um))
}

# Evaluates a material at wavelengths given in `unit`; an error names the
# first wavelength that cannot be evaluated and why.
material_values <- function(material, wavelength, unit, call) {
  # About 80 bytes per wavelength: the wavelengths in two units, the
  # permittivities, the indices and the statuses.
  if (!missing(wavelength)) {
    n <- as.double(length(wavelength))
    check_length_size(n, n * 80, sprintf("'wavelength' gives %.0f wavelengths", n), call)
  }
  lambda <- positive_lengths(wavelength, "wavelength", call)
  if (is_mixture(material)) return(mixture_values(material, lambda, unit, call))
  lambda_um <- wavelengths_um(lambda, unit, material$range_um, call)
  result <- run_material(material$terms, lambda_um)
  # A refusal of the whole call is a fault of the description.
  if (result$outcome >= status_code("bad_stack")) {
    fault <- list(code = result$outcome,
                  term = if (result$fault_term >= 0) result$fault_term + 1L else NA)
    argument_error(sprintf("'material' is not a valid material description (%s)",
                           description_words(fault)), call)
  }
  outside <- result$status == status_code("out_of_range")
  bad <- which(result$status != status_code("ok"))
  if (length(bad) > 0) {
    i <- bad[1]
    shown <- sprintf("%s %s", format(lambda[i]), unit_label(unit))
    if (outside[i]) {
      r <- range_in_unit(material$range_um, unit, call)
      # A wavelength a rounding error past an end would print as the end.
      ends <- c(format(signif(r[1], 7)), format(signif(r[2], 7)))
      if (format(signif(lambda[i], 7)) %in% ends) {
        shown <- sprintf("%.17g %s", lambda[i], unit_label(unit))
      }
      argument_error(sprintf(paste(
        "wavelength %s (element %d) is outside the range of %s: %s to %s %s",
        "(%d of %d wavelengths outside)"), shown, i, material$name, ends[1], ends[2],
        unit_label(unit), sum(outside), length(lambda)), call)
    }
    argument_error(sprintf("%s cannot be evaluated at wavelength %s (element %d): %s",
                           material$name, shown, i,
                           "its formula has a pole or gives no finite value there"), call)
  }
  list(eps = result$eps, index = result$index)
}
