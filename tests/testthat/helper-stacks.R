# Small stacks used by several test files.

# Air onto glass: one interface between isotropic lossless media.
air_glass <- function() uniaxial_stack(eps_o = c(1, 2.25))

# Glass half-space, a tilted uniaxial film (axis neither in nor across the
# plane of incidence), air half-space; lengths in micrometres.
glass_film_air <- function(phi = degrees_to_radians(30)) {
  uniaxial_stack(eps_o = c(2.25, 2.4, 1), eps_e = c(2.25, 2.9 + 0.01i, 1),
                 theta = c(0, degrees_to_radians(50), 0), phi = c(0, phi, 0),
                 thickness = c(0, 0.45, 0))
}

# Fresnel coefficients of a bare interface in the package's basis (s = y,
# p = s x k for every wave, fields exp(i(k.r - omega t))), written from the
# continuity of the tangential fields: kz in units of k0 is
# q = sqrt(eps - xi^2) with the root of non-negative imaginary part,
# xi = sqrt(eps1) sin(alpha) as the solvers form it (near a critical angle
# q depends on the last bits of xi^2), n = sqrt(eps). The transmittances are
# the Poynting fluxes just behind the interface over the incident flux.
interface_amplitudes <- function(eps1, eps2, alpha) {
  tangential <- (sqrt(Re(eps1)) * sin(alpha))^2
  q1 <- sqrt(as.complex(eps1 - tangential))
  q2 <- sqrt(as.complex(eps2 - tangential))
  n1 <- sqrt(as.complex(eps1))
  n2 <- sqrt(as.complex(eps2))
  tpp <- 2 * n1 * n2 * q1 / (eps2 * q1 + eps1 * q2)
  tss <- 2 * q1 / (q1 + q2)
  list(rpp = (eps2 * q1 - eps1 * q2) / (eps2 * q1 + eps1 * q2),
       rss = (q1 - q2) / (q1 + q2), tpp = tpp, tss = tss,
       Tpp = Re(q2 / eps2) * Mod(n2 * tpp)^2 / (Re(q1 / eps1) * Mod(n1)^2),
       Tss = Re(q2) / Re(q1) * Mod(tss)^2)
}

# Air, an isotropic film exactly at its critical angle for light incident at
# `alpha` (film eps = sin^2 alpha, computed as the solver computes the
# tangential component), glass. The film's forward and backward waves
# coincide there, so the four-by-four solver meets a singular matrix at that
# angle and at no other.
critical_film <- function(alpha) {
  uniaxial_stack(eps_o = c(1, sin(alpha)^2, 2.25), thickness = c(0, 0.3, 0))
}
