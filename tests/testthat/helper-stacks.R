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

# Reference amplitudes of a bare interface in the library's convention
# (tangential-field amplitudes, fields as exp(+i kz z)), from the
# continuity of the tangential fields: kz in units of k0 is
# sqrt(eps - eps1 sin^2 alpha) with the root of non-negative imaginary part.
interface_amplitudes <- function(eps1, eps2, alpha) {
  tangential <- eps1 * sin(alpha)^2
  k1 <- sqrt(as.complex(eps1 - tangential))
  k2 <- sqrt(as.complex(eps2 - tangential))
  list(rpp = (eps1 * k2 - eps2 * k1) / (eps1 * k2 + eps2 * k1),
       rss = (k1 - k2) / (k1 + k2))
}

# Air, an isotropic film exactly at its critical angle for light incident at
# `alpha` (film eps = sin^2 alpha, computed as the solver computes the
# tangential component), glass. The film's forward and backward waves
# coincide there, so the four-by-four solver meets a singular matrix at that
# angle and at no other.
critical_film <- function(alpha) {
  uniaxial_stack(eps_o = c(1, sin(alpha)^2, 2.25), thickness = c(0, 0.3, 0))
}
