# Constructors of further dispersion models: the Cauchy index with an Urbach
# absorption tail and Kramers-Kronig-consistent Gaussian oscillators. The
# library evaluates and checks them; R converts units and shapes arguments.

#' @rdname dispersion_models
#' @section Cauchy with an Urbach tail:
#' `cauchy_urbach_material()` is the Cauchy index with an exponential
#' absorption tail below a band edge, as ellipsometry software commonly
#' fits transparent films: \eqn{n = A_0 + A_1/\lambda^2 + A_2/\lambda^4 +
#' \dots}{n = A0 + A1/lambda^2 + A2/lambda^4 + ...} (as
#' `cauchy_material()`) and \eqn{k = \alpha \exp(\beta (E - E_b))}{k = alpha
#' exp(beta (E - Eb))} with \eqn{E}{E} the photon energy in eV: `extinction`
#' \eqn{\alpha \ge 0}{alpha >= 0} the extinction at the band edge `edge`
#' \eqn{E_b}{Eb} (eV), `exponent` \eqn{\beta \ge 0}{beta >= 0} in 1/eV (the
#' exponential edge of F. Urbach, "The long-wavelength edge of photographic
#' sensitivity and of the electronic absorption of solids", Phys. Rev. 92,
#' 1324 (1953)). The index is
#' \eqn{N = n + ik}{N = n + ik} itself. The tail is not Kramers-Kronig
#' consistent with the Cauchy dispersion: a model of weak absorption only.
#' @section Gaussian oscillators:
#' `gaussian_material()` sums Gaussian absorption lines made consistent with
#' the Kramers-Kronig relations (the causal Gaussian of D. De Sousa Meneses,
#' M. Malki and P. Echegut, J. Non-Cryst. Solids 352, 769 (2006)):
#' \eqn{\mathrm{Im}\,\varepsilon = \sum A (e^{-((E - E_0)/s)^2} -
#' e^{-((E + E_0)/s)^2})}{Im eps = sum A (exp(-((E - E0)/s)^2) - exp(-((E +
#' E0)/s)^2))} with \eqn{s = B_r / (2\sqrt{\ln 2})}{s = Br / (2 sqrt(ln 2))},
#' `broadening` \eqn{B_r > 0}{Br > 0} the full width at half maximum (eV),
#' `energy` \eqn{E_0 \ge 0}{E0 >= 0} (eV), `amplitude` \eqn{A \ge 0}{A >=
#' 0}; \eqn{\mathrm{Re}\,\varepsilon = \varepsilon_\infty + \sum (2A /
#' \sqrt\pi) (D((E + E_0)/s) - D((E - E_0)/s))}{Re eps = eps_inf + sum (2 A
#' / sqrt(pi)) (D((E + E0)/s) - D((E - E0)/s))}, its Kramers-Kronig
#' transform, with \eqn{D}{D} Dawson's integral.
#' @param extinction,exponent,edge Urbach tail: extinction at the band edge,
#'   exponent (1/eV) and band-edge energy (eV).
#' @export
cauchy_urbach_material <- function(coefficients, extinction, exponent, edge, unit,
                                   range = NULL, name = NULL, source = NULL) {
  call <- sys.call()
  a <- finite_values(coefficients, "coefficients", call)
  scale <- unit_to_um(unit, call)
  a_um <- a * scale^(2 * (seq_along(a) - 1))
  tail <- c(one_number(edge, "edge", call), one_number(extinction, "extinction", call),
            one_number(exponent, "exponent", call))
  for (what in c("extinction", "exponent")) {
    value <- get(what)
    if (value < 0) {
      argument_error(sprintf("'%s' must not be negative (%s)", what,
                             if (what == "extinction") "a negative k is gain" else
                               "the Urbach tail rises towards the band edge"), call)
    }
  }
  new_material(list(material_term(model_code[["cauchy_urbach"]], c(tail, a_um),
                                  range_in_um(range, unit, call))),
               one_string(name, "name", call) %||% "Cauchy model with an Urbach tail",
               sprintf("Cauchy, %d coefficient%s, Urbach tail below %s eV", length(a),
                       if (length(a) == 1) "" else "s", format(tail[1])),
               one_string(source, "source", call), call)
}

#' @rdname dispersion_models
#' @export
gaussian_material <- function(amplitude, energy, broadening, eps_inf = 1, range = NULL,
                              unit = NULL, name = NULL, source = NULL) {
  call <- sys.call()
  oscillator_material("gaussian", "Gaussian",
                      list(amplitude = amplitude, energy = energy, broadening = broadening),
                      eps_inf, range, unit, name, source, call, positive = "broadening")
}

#' @rdname dispersion_models
#' @section Cody-Lorentz:
#' `cody_lorentz_material()` is the model of amorphous semiconductors of
#' A. S. Ferlauto et al. (J. Appl. Phys. 92, 2424 (2002)): a Lorentz
#' oscillator with the Cody band edge above the transition energy
#' \eqn{E_t}{Et} and an Urbach tail below it,
#' \eqn{\mathrm{Im}\,\varepsilon = G(E) L(E)}{Im eps = G(E) L(E)} for
#' \eqn{E > E_t}{E > Et} and \eqn{(E_1/E) \exp((E - E_t)/E_u)}{(E1/E)
#' exp((E - Et)/Eu)} below, with \eqn{G(E) = (E - E_g)^2 / ((E - E_g)^2 +
#' E_p^2)}{G(E) = (E - Eg)^2 / ((E - Eg)^2 + Ep^2)}, \eqn{L(E) = A E_0
#' \Gamma E / ((E^2 - E_0^2)^2 + \Gamma^2 E^2)}{L(E) = A E0 Gamma E / ((E^2
#' - E0^2)^2 + Gamma^2 E^2)} and \eqn{E_1 = E_t G(E_t) L(E_t)}{E1 = Et
#' G(Et) L(Et)} (the absorption continuous at \eqn{E_t}{Et}).
#' \eqn{\mathrm{Re}\,\varepsilon}{Re eps} is \eqn{\varepsilon_\infty}{eps_inf}
#' plus the Kramers-Kronig transform of the absorption, integrated
#' numerically by the library (a fixed Gauss-Legendre rule, about 1e-10
#' relative). `amplitude` \eqn{A \ge 0}{A >= 0} (eV), `energy`
#' \eqn{E_0 > 0}{E0 > 0}, `broadening` \eqn{\Gamma > 0}{Gamma > 0}, `gap`
#' \eqn{E_g \ge 0}{Eg >= 0}, `edge_width` \eqn{E_p > 0}{Ep > 0},
#' `transition` \eqn{E_t \ge E_g}{Et >= Eg} and `urbach_energy`
#' \eqn{E_u > 0}{Eu > 0}, all in eV.
#' @param edge_width,transition,urbach_energy Cody-Lorentz: the width of the
#'   band edge \eqn{E_p}{Ep}, the transition energy \eqn{E_t}{Et} to the
#'   Urbach tail and the tail's energy \eqn{E_u}{Eu} (eV).
#' @export
cody_lorentz_material <- function(amplitude, energy, broadening, gap, edge_width, transition,
                                  urbach_energy, eps_inf = 1, range = NULL, unit = NULL,
                                  name = NULL, source = NULL) {
  call <- sys.call()
  values <- oscillator_values(list(amplitude = amplitude, energy = energy,
                                   broadening = broadening), call,
                              positive = c("energy", "broadening"))
  if (length(values$amplitude) != 1) {
    argument_error("the Cody-Lorentz model has one oscillator", call)
  }
  edge <- oscillator_values(list(gap = gap, edge_width = edge_width, transition = transition,
                                 urbach_energy = urbach_energy), call,
                            positive = c("edge_width", "urbach_energy"))
  if (length(edge$gap) != 1) argument_error("'gap' must be one number", call)
  if (edge$transition < edge$gap) {
    argument_error(sprintf("'transition' (%s eV) must not be below 'gap' (%s eV)",
                           format(edge$transition), format(edge$gap)), call)
  }
  range_um <- if (is.null(range)) c(0, Inf) else range_in_um(range, unit, call)
  new_material(list(material_term(model_code[["cody_lorentz"]],
                                  c(one_number(eps_inf, "eps_inf", call), values$amplitude,
                                    values$energy, values$broadening, edge$gap,
                                    edge$edge_width, edge$transition, edge$urbach_energy),
                                  range_um)),
               one_string(name, "name", call) %||% "Cody-Lorentz model",
               sprintf("Cody-Lorentz, gap %s eV, Urbach tail below %s eV", format(edge$gap),
                       format(edge$transition)),
               one_string(source, "source", call), call)
}
