# The B-spline absorption model: knots and coefficients shaped into the
# library's parameter block; the library builds the splines, checks them and
# computes the Kramers-Kronig dispersion.

# hc in eV um, the constant of the library's photon energies
# (calvera/materials.h): a range given in eV becomes wavelengths with it.
hc_ev_um <- 1.2398419843320026

#' A B-spline absorption with its Kramers-Kronig dispersion
#'
#' `bspline_material()` models the absorption of a film as a smooth,
#' non-negative curve, a combination of B-splines in the photon energy, and
#' its refraction as the Kramers-Kronig transform of that absorption, so the
#' model stays causal whatever the fitted coefficients (the B-spline model
#' of B. Johs and J. S. Hale, Phys. Status Solidi A 205, 715 (2008)):
#' \deqn{\mathrm{Im}\,\varepsilon(E) = \sum_j c_j B_j(E), \qquad
#'   \mathrm{Re}\,\varepsilon(E) = \varepsilon_\infty + \frac{2}{\pi}
#'   \,\mathrm{P}\!\int_0^\infty \frac{x\,\mathrm{Im}\,\varepsilon(x)}{x^2 -
#'   E^2}\,dx.}{Im eps(E) = sum_j c_j B_j(E), Re eps(E) = eps_inf + (2/pi)
#'   P int_0^Inf x Im eps(x) / (x^2 - E^2) dx.}
#' The \eqn{B_j}{B_j} are the B-splines of degree \eqn{d}{d} (`degree`)
#' over the knots \eqn{t_0 < t_1 < \dots < t_K}{t_0 < t_1 < ... < t_K}
#' (`knots`, photon energies in eV), defined by de Boor's recursion (C. de
#' Boor, A Practical Guide to Splines, Springer, 1978):
#' \eqn{B_{j,0}(E) = 1}{B_j,0(E) = 1} on \eqn{[t_j, t_{j+1})}{[t_j,
#' t_j+1)} and 0 elsewhere, and
#' \deqn{B_{j,k}(E) = \frac{E - t_j}{t_{j+k} - t_j} B_{j,k-1}(E) +
#'   \frac{t_{j+k+1} - E}{t_{j+k+1} - t_{j+1}} B_{j+1,k-1}(E).}{B_j,k(E) =
#'   (E - t_j) / (t_j+k - t_j) B_j,k-1(E) + (t_j+k+1 - E) / (t_j+k+1 -
#'   t_j+1) B_j+1,k-1(E).}
#' There are \eqn{K - d}{K - d} coefficients (`length(knots) - degree - 1`).
#' Each \eqn{B_j}{B_j} is non-negative, covers \eqn{d + 1}{d + 1} knot
#' intervals and has the integral \eqn{(t_{j+d+1} - t_j)/(d + 1)}{(t_j+d+1
#' - t_j) / (d + 1)}; between \eqn{t_d}{t_d} and \eqn{t_{K-d}}{t_K-d} they
#' add up to 1. The absorption is zero below the first knot and above the
#' last one, and continuous with \eqn{d - 1}{d - 1} continuous derivatives
#' everywhere. The coefficients must not be negative (a negative absorption
#' would be gain), so \eqn{\mathrm{Im}\,\varepsilon \ge 0}{Im eps >= 0}.
#'
#' Two knots `c(first, last)` stand for the uniform knot vector from `first`
#' to `last` with as many knots as the coefficients need
#' (`length(coefficients) + degree + 1`, computed by the library).
#'
#' The library integrates the transform in closed form: on each knot
#' interval the absorption is a polynomial \eqn{p_i}{p_i}, and
#' \deqn{\mathrm{P}\!\int_{t_i}^{t_{i+1}} \frac{p_i(x)}{x - y}\,dx =
#'   \int_{t_i}^{t_{i+1}} \frac{p_i(x) - p_i(y)}{x - y}\,dx + p_i(y)
#'   \ln\left|\frac{t_{i+1} - y}{t_i - y}\right|}{P int_t_i^t_i+1 p_i(x) /
#'   (x - y) dx = int_t_i^t_i+1 (p_i(x) - p_i(y)) / (x - y) dx + p_i(y)
#'   ln|(t_i+1 - y) / (t_i - y)|}
#' at \eqn{y = \pm E}{y = E and y = -E} (a polynomial and logarithms);
#' \eqn{x/(x^2 - E^2)}{x / (x^2 - E^2)} is half the sum of
#' \eqn{1/(x - E)}{1 / (x - E)} and \eqn{1/(x + E)}{1 / (x + E)}. The
#' logarithms of two intervals meeting at a knot are combined with the
#' difference of their polynomials, which vanishes there as \eqn{(y -
#' t_k)^d}{(y - t_k)^d}, so \eqn{\mathrm{Re}\,\varepsilon}{Re eps} is finite
#' and smooth at the knots; intervals far from the pole are summed as series
#' of their moments, and beyond twice the last knot the transform is the
#' series \eqn{-(2/\pi) \sum_n M_{2n+1}/E^{2n+2}}{-(2/pi) sum_n M_2n+1 /
#' E^(2n+2)} of the moments \eqn{M_q = \int x^q\,\mathrm{Im}\,\varepsilon\,
#' dx}{M_q = int x^q Im eps dx}, whose first term is the sum rule of the
#' tail. The result is the transform of the spline to rounding, even in
#' \eqn{E}{E} and finite at \eqn{E \to 0}{E -> 0}.
#'
#' `eps_inf` is the background of this term: in a sum of materials (`+`)
#' every term adds its own, so give it once (see [combining_materials]).
#'
#' @param knots Knot energies in eV, strictly increasing and not negative:
#'   the whole knot vector, or its two ends for uniform knots.
#' @param coefficients The B-spline coefficients \eqn{c_j \ge 0}{c_j >= 0},
#'   `length(knots) - degree - 1` of them (any number for two knots).
#' @param eps_inf The background permittivity \eqn{\varepsilon_\infty}{eps_inf}.
#' @param degree The degree of the B-splines, a whole number from 1 to 5 (3:
#'   cubic splines).
#' @param unit The unit of `knots` and `range`: `"eV"` (photon energies).
#' @param range Optional photon energies `c(lowest, highest)` (in `unit`)
#'   between which the model is valid.
#' @param name A name for printing.
#' @param source Where the coefficients come from (authors, year, journal).
#' @return A `calvera_material`.
#' @seealso [dispersion_models], [combining_materials], [permittivity()]
#' @examples
#' # A film absorbing from 2 to 5 eV, cubic splines on uniform knots.
#' film <- bspline_material(knots = c(1.5, 5.5), coefficients = c(0, 1, 3, 5, 2, 0.5),
#'                          eps_inf = 2.1)
#' permittivity(film, c(300, 450, 600, 900), unit = "nm")
#' @export
bspline_material <- function(knots, coefficients, eps_inf = 1, degree = 3, unit = "eV",
                             range = NULL, name = NULL, source = NULL) {
  call <- sys.call()
  if (!identical(unit, "eV")) {
    argument_error("'unit' must be \"eV\": the knots are photon energies", call)
  }
  t <- finite_values(knots, "knots", call)
  c <- finite_values(coefficients, "coefficients", call)
  d <- one_number(degree, "degree", call)
  if (!(d >= 1 && d <= 5 && d == round(d))) {
    argument_error(sprintf("'degree' must be a whole number from 1 to 5, not %s", format(d)),
                   call)
  }
  if (t[1] < 0) {
    argument_error(sprintf("'knots' must not be negative: element 1 is %s", format(t[1])), call)
  }
  flat <- which(diff(t) <= 0)
  if (length(flat) > 0) {
    argument_error(sprintf("'knots' must increase: element %d (%s) is not above element %d (%s)",
                           flat[1] + 1L, format(t[flat[1] + 1]), flat[1], format(t[flat[1]])),
                   call)
  }
  if (length(t) == 1) {
    argument_error("'knots' must hold the whole knot vector or its two ends", call)
  }
  if (length(t) > 2 && length(c) != length(t) - d - 1) {
    argument_error(sprintf(paste0("%d knots of degree %d take %d coefficients ",
                                  "(length(knots) - degree - 1), not %d"),
                           length(t), d, length(t) - d - 1, length(c)), call)
  }
  bad <- which(c < 0)
  if (length(bad) > 0) {
    argument_error(sprintf(paste0("'coefficients' must be non-negative (a negative ",
                                  "absorption is gain): element %d is %s"),
                           bad[1], format(c[bad[1]])), call)
  }
  range_um <- c(0, Inf)
  if (!is.null(range)) {
    if (!is.numeric(range) || length(range) != 2 || anyNA(range) || !(range[1] > 0) ||
        !(range[2] > range[1])) {
      argument_error("'range' must be two photon energies c(lowest, highest), 0 < lowest < highest",
                     call)
    }
    range_um <- hc_ev_um / as.double(rev(range))
  }
  new_material(list(material_term(model_code[["bspline"]],
                                  c(one_number(eps_inf, "eps_inf", call), d, length(t), t, c),
                                  range_um)),
               one_string(name, "name", call) %||% "B-spline model",
               sprintf("B-spline, degree %d, %d coefficient%s, knots %s to %s eV%s", d, length(c),
                       if (length(c) == 1) "" else "s", format(t[1]), format(t[length(t)]),
                       if (length(t) == 2) " (uniform)" else ""),
               one_string(source, "source", call), call)
}
