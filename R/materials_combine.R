# Materials that combine: sums of dispersion terms (`+`) and effective-medium
# mixtures. A sum is one term list, composed by the library like any
# material's terms; a mixture keeps its components and fractions, and the
# library mixes the components' permittivities at each wavelength.

# Mixing rules of the library (calvera/materials.h).
mixture_rule <- c(linear = 0L, bruggeman = 1L, maxwell_garnett = 2L, looyenga = 3L)
mixture_label <- c(linear = "linear", bruggeman = "Bruggeman",
                   maxwell_garnett = "Maxwell-Garnett", looyenga = "Looyenga")

is_mixture <- function(x) inherits(x, "calvera_material") && !is.null(x$mixture)

#' Materials that combine: sums and effective-medium mixtures
#'
#' @description
#' `a + b` adds two materials term by term: a transparent conductor is a
#' Tauc-Lorentz model plus a Drude term, a glass with an infrared pole a
#' Sellmeier model plus a Lorentz oscillator. The library composes the terms
#' of the sum as it composes the terms of any material: terms that give a
#' permittivity (Sellmeier, Drude, Lorentz, Tauc-Lorentz, tables of eps1,
#' eps2, constant permittivities) add their permittivities, terms that give
#' an index (Cauchy, tables of n and k, constant indices) add their indices,
#' and \eqn{\varepsilon = \varepsilon_\mathrm{sum} + N_\mathrm{sum}^2}{eps =
#' eps_sum + N_sum^2}. A sum of permittivity models is therefore the sum of
#' their permittivities; a sum of index models (a Cauchy `n` and a table of
#' `k`) the sum of their indices, \eqn{N = n + ik}{N = n + ik}.
#'
#' **The background permittivity is counted once per term.** Every model's
#' constant (`eps_inf` of the oscillator models, `constant` of Sellmeier)
#' is part of its permittivity and is added with it: `eps_inf` of the Drude,
#' Lorentz and Tauc-Lorentz models defaults to 1, so in a sum give the
#' background once, in one of the terms, and `eps_inf = 0` (or `constant =
#' 0`) in the others. For example
#' `tauc_lorentz_material(..., eps_inf = 2) + drude_material(..., eps_inf = 0)`
#' has the background 2.
#'
#' The sum is valid where both materials are (their ranges overlap, or the
#' sum is refused). A uniaxial material adds axis by axis; an isotropic
#' material added to a uniaxial one adds to both axes. A mixture made by
#' `effective_medium()` is not a list of terms and cannot be added to (mix
#' the summed materials instead).
#'
#' `effective_medium()` is the material of a medium of grains much smaller
#' than the wavelength, each component filling the volume fraction given in
#' `fractions` (each in \[0, 1\], adding up to 1 within 1e-12). At every
#' wavelength the library evaluates the components and mixes their
#' permittivities \eqn{\varepsilon_i}{eps_i} by the rule `model`:
#' \describe{
#'   \item{`"bruggeman"`}{\eqn{\sum_i f_i (\varepsilon_i - \varepsilon) /
#'     (\varepsilon_i + 2\varepsilon) = 0}{sum f_i (eps_i - eps) / (eps_i +
#'     2 eps) = 0}, spherical grains of every component, none of them the
#'     host (D. A. G. Bruggeman, "Berechnung verschiedener physikalischer
#'     Konstanten von heterogenen Substanzen. I. Dielektrizitätskonstanten
#'     und Leitfähigkeiten der Mischkörper aus isotropen Substanzen",
#'     Ann. Phys. (Leipzig) 416 (5. Folge 24), 636-664 (1935)). Of the roots
#'     of this equation the library takes the one with
#'     \eqn{\mathrm{Im}\,\varepsilon \ge 0}{Im eps >= 0} that is reached
#'     continuously from the linear mix (the root followed as the contrast
#'     of the components grows from zero), which is the physical one; for
#'     two components it solves the quadratic in closed form. The usual
#'     model of surface roughness (the film and void, half and half).}
#'   \item{`"maxwell_garnett"`}{spherical inclusions of the other components
#'     in the first one, the host \eqn{\varepsilon_h}{eps_h}:
#'     \eqn{(\varepsilon - \varepsilon_h)/(\varepsilon + 2\varepsilon_h) =
#'     \sum_{i \ge 2} f_i (\varepsilon_i - \varepsilon_h)/(\varepsilon_i +
#'     2\varepsilon_h)}{(eps - eps_h) / (eps + 2 eps_h) = sum over the
#'     inclusions of f_i (eps_i - eps_h) / (eps_i + 2 eps_h)} (J. C. Maxwell
#'     Garnett, "Colours in metal glasses and in metallic films", Phil.
#'     Trans. R. Soc. Lond. A 203, 385-420 (1904)).}
#'   \item{`"looyenga"`}{\eqn{\varepsilon^{1/3} = \sum_i f_i
#'     \varepsilon_i^{1/3}}{eps^(1/3) = sum f_i eps_i^(1/3)} with principal
#'     cube roots (H. Looyenga, "Dielectric constants of heterogeneous
#'     mixtures", Physica 31, 401-406 (1965)).}
#'   \item{`"linear"`}{\eqn{\varepsilon = \sum_i f_i \varepsilon_i}{eps =
#'     sum f_i eps_i}.}
#' }
#' A component whose fraction is 1 is the mixture under every rule.
#' Uniaxial components are mixed component by component: the ordinary
#' permittivities by the rule, and the extraordinary ones by the rule, an
#' isotropic component taking part in both; the result is then a uniaxial
#' material. The mixture is valid where every component is, and can be put
#' in a stack like any material (or mixed again).
#'
#' @param e1,e2 Materials (`calvera_material` or
#'   `calvera_uniaxial_material`) to add.
#' @param materials A list of two or more materials (isotropic or uniaxial).
#' @param fractions Their volume fractions, one per material, each in
#'   \[0, 1\], adding up to 1.
#' @param model The mixing rule: `"bruggeman"`, `"maxwell_garnett"` (the
#'   first material the host), `"looyenga"` or `"linear"`.
#' @param name A name for printing.
#' @return A `calvera_material`, or a `calvera_uniaxial_material` when a
#'   component is uniaxial.
#' @seealso [dispersion_models], [permittivity()], [uniaxial_stack()]
#' @examples
#' # A glass with an infrared pole: Sellmeier plus a Lorentz oscillator
#' # whose background is already in the Sellmeier constant.
#' glass <- sellmeier_material(strength = 1.1, resonance = 0.1, unit = "um") +
#'   lorentz_material(strength = 0.05, energy = 0.1, broadening = 0.01,
#'                    eps_inf = 0)
#' permittivity(glass, c(0.5, 1, 5), unit = "um")
#'
#' # A transparent conductor: Tauc-Lorentz with free carriers.
#' ito <- tauc_lorentz_material(gap = 3.5, amplitude = 60, energy = 5,
#'                              broadening = 1.5, eps_inf = 2) +
#'   drude_material(plasma_energy = 1.8, damping = 0.1, eps_inf = 0)
#' refractive_index(ito, c(400, 1500), unit = "nm")
#'
#' # Surface roughness: silicon-like film and void, half and half.
#' film <- tauc_lorentz_material(gap = 1.2, amplitude = 120, energy = 3.6,
#'                               broadening = 2.2)
#' rough <- effective_medium(list(film, constant_material(eps = 1)),
#'                           c(0.5, 0.5))
#' permittivity(rough, 600, unit = "nm")
#' @name combining_materials
NULL

#' @rdname combining_materials
#' @export
Ops.calvera_material <- function(e1, e2) {
  call <- sys.call()
  call[[1]] <- as.name(.Generic)
  if (.Generic != "+") {
    argument_error(sprintf(
      "materials can be added ('+') but not combined with '%s'", .Generic), call)
  }
  if (missing(e2)) return(e1)
  add_materials(e1, e2, call)
}

#' @rdname combining_materials
#' @export
Ops.calvera_uniaxial_material <- Ops.calvera_material

add_materials <- function(a, b, call) {
  for (x in list(a, b)) {
    if (!is_any_material(x)) {
      argument_error(sprintf(paste0(
        "'+' adds materials to materials, not %s (a constant is constant_material(eps = ...))"),
        describe_value(x)), call)
    }
    if (is_mixture(x)) {
      argument_error(sprintf(paste0(
        "%s is a mixture (effective_medium()), not a list of terms, and cannot be added ",
        "to: mix the summed materials instead"), x$name), call)
    }
  }
  uniaxial <- vapply(list(a, b), inherits, logical(1), "calvera_uniaxial_material")
  if (any(uniaxial)) {
    axis <- function(x, wave) if (inherits(x, "calvera_uniaxial_material")) x[[wave]] else x
    return(uniaxial_material(add_materials(axis(a, "ordinary"), axis(b, "ordinary"), call),
                             add_materials(axis(a, "extraordinary"),
                                           axis(b, "extraordinary"), call),
                             name = sprintf("%s + %s", a$name, b$name)))
  }
  if (!(min(a$range_um[2], b$range_um[2]) >= max(a$range_um[1], b$range_um[1]))) {
    argument_error(sprintf("%s and %s have no wavelength in common: they cannot be added",
                           a$name, b$name), call)
  }
  sources <- c(a$source, b$source)
  new_material(c(a$terms, b$terms), sprintf("%s + %s", a$name, b$name),
               sprintf("%s + %s", a$model, b$model),
               paste(unique(sources[nzchar(sources)]), collapse = "; "), call)
}

#' @rdname combining_materials
#' @export
effective_medium <- function(materials, fractions,
                             model = c("bruggeman", "maxwell_garnett", "looyenga", "linear"),
                             name = NULL) {
  call <- sys.call()
  model <- check_choice(model, names(mixture_rule)[c(2, 3, 4, 1)], "model", call)
  if (is_any_material(materials) || !is.list(materials)) {
    argument_error("'materials' must be a list of materials, e.g. list(film, void)", call)
  }
  for (k in seq_along(materials)) {
    if (!is_any_material(materials[[k]])) {
      argument_error(sprintf(paste0(
        "element %d of 'materials' must be a material (made by builtin_material(), ",
        "sellmeier_material(), ...), not %s"), k, describe_value(materials[[k]])), call)
    }
  }
  f <- finite_fractions(fractions, length(materials), call)
  check_mixture(mixture_rule[[model]], f, length(materials), call)
  name <- one_string(name, "name", call) %||%
    sprintf("%s mixture of %s", mixture_label[[model]],
            paste(sprintf("%s (%s)", vapply(materials, `[[`, character(1), "name"),
                          format(f)), collapse = ", "))
  uniaxial <- vapply(materials, inherits, logical(1), "calvera_uniaxial_material")
  if (any(uniaxial)) {
    axis <- function(wave) {
      lapply(materials, function(x) {
        if (inherits(x, "calvera_uniaxial_material")) x[[wave]] else x
      })
    }
    return(uniaxial_material(mixture_material(axis("ordinary"), f, model, name, call),
                             mixture_material(axis("extraordinary"), f, model, name, call),
                             name = name))
  }
  mixture_material(materials, f, model, name, call)
}

# Fractions: numbers, one per material (their values are the library's to
# judge).
finite_fractions <- function(fractions, k, call) {
  if (missing(fractions) || !is.numeric(fractions) || length(fractions) != k) {
    argument_error(sprintf("'fractions' must be %d numbers, one per material", k), call)
  }
  as.double(fractions)
}

# The library's judgement of the rule, the count and the fractions.
check_mixture <- function(rule, f, k, call) {
  result <- .Call(C_calvera_r_effective_permittivity, rule, f, complex(0))
  if (result$outcome == status_code("ok")) return(invisible(NULL))
  if (result$fault >= 0 && result$fault < k) {
    i <- result$fault + 1L
    argument_error(sprintf("'fractions' must each lie in [0, 1]: element %d is %s", i,
                           format(f[i])), call)
  }
  if (result$fault == k) {
    argument_error(sprintf("'fractions' must add up to 1 (within 1e-12): they add up to %.15g",
                           sum(f)), call)
  }
  if (k < 2) {
    argument_error(sprintf("'materials' must hold at least two materials, not %d", k), call)
  }
  argument_error(sprintf("the library refused the mixture (%s)",
                         status_sentence(result$outcome)), call)
}

mixture_material <- function(components, f, model, name, call) {
  ranges <- vapply(components, `[[`, numeric(2), "range_um")
  range_um <- c(max(ranges[1, ]), min(ranges[2, ]))
  if (!(range_um[2] >= range_um[1])) {
    argument_error("the materials of the mixture have no wavelength in common", call)
  }
  structure(list(name = name,
                 model = sprintf("%s effective medium of %d materials", mixture_label[[model]],
                                 length(components)),
                 terms = NULL,
                 mixture = list(rule = mixture_rule[[model]], model = model,
                                components = components, fractions = f),
                 range_um = range_um, source = ""),
            class = "calvera_material")
}

# The permittivities and indices of a mixture at wavelengths in `unit`:
# each component through its own evaluation, then the library's mixing.
mixture_values <- function(material, lambda, unit, call) {
  mix <- material$mixture
  eps <- do.call(rbind, lapply(mix$components, function(m) {
    material_values(m, lambda, unit, call)$eps
  }))
  result <- .Call(C_calvera_r_effective_permittivity, mix$rule, mix$fractions,
                  as.complex(eps))
  bad <- which(result$status != status_code("ok"))
  if (length(bad) > 0) {
    i <- bad[1]
    argument_error(sprintf("%s cannot be mixed at wavelength %s %s (element %d): %s",
                           material$name, format(lambda[i]), unit_label(unit), i,
                           status_sentence(result$status[i])), call)
  }
  list(eps = result$eps, index = result$index)
}
