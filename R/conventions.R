#' Conventions of Calvera's outputs
#'
#' The one basis and the meaning of every physical output of the package:
#' [solve_4x4()], [solve_2x2()], [ellipsometry()], [conoscope()],
#' [plot_power()], [mueller()], [stokes()] and [generalised_ellipsometry()]
#' (and the library's C entry points `calvera_4x4_physical` and
#' `calvera_2x2_physical`). Both solvers use it, so the same film gives the
#' same Jones matrix in both. The same statement is in the file
#' `docs/conventions.md` of the sources.
#'
#' @section Frame, time and stack:
#' \itemize{
#'   \item z is the stack normal, pointing from the medium of incidence into
#'     the stack; the plane of incidence is x-z and the tangential wave
#'     vector \eqn{k_0 \xi} points along +x, \eqn{\xi = n_{in} \sin\alpha}{xi = n_in sin alpha}
#'     with \eqn{n_{in} = \sqrt{\mathrm{Re}\,\epsilon_o}}{n_in = sqrt(Re epsilon_o)} of the
#'     incidence
#'     medium.
#'   \item Fields vary as \eqn{\exp(i(k \cdot r - \omega t))}{exp(i(k . r - omega t))}: absorbing
#'     media have \eqn{\mathrm{Im}\,\epsilon > 0}{Im epsilon > 0}, a wave decaying towards +z
#'     has \eqn{\mathrm{Im}\,k_z > 0}{Im k_z > 0}.
#'   \item Both solvers read a stack the same way: layer 1 is the medium of
#'     incidence, the last layer the exit medium, the layers between them
#'     the films in the order light crosses them. The thickness of the exit
#'     medium has no effect; that of the incidence medium moves the
#'     reference plane of the reflected phases that far before the first
#'     interface.
#'   \item The optic axis of a layer with tilt \eqn{\theta} and azimuth
#'     \eqn{\phi}, with the sweep point's offset \eqn{\psi}, is
#'     \eqn{c = (\sin\theta \sin(\phi + \psi), -\sin\theta \cos(\phi + \psi),
#'     \cos\theta)}{c = (sin theta sin(phi + psi), -sin theta cos(phi + psi), cos theta)}:
#'     \eqn{\phi + \psi = 0} puts its projection across the
#'     plane of incidence (along -y), 90 degrees in it (along +x).
#'   \item A general layer ([layer_stack()]) has the permittivity tensor
#'     \eqn{\epsilon = R\,\mathrm{diag}(\epsilon_1, \epsilon_2, \epsilon_3)\,R^T}{epsilon =
#'     R diag(epsilon_1, epsilon_2, epsilon_3) R^T} of its principal values
#'     and Euler angles \eqn{(\phi, \theta, \psi)}{(phi, theta, psi)} in the
#'     z-x'-z'' convention: \eqn{R = R_z(\phi) R_x(\theta) R_z(\psi)}{R =
#'     Rz(phi) Rx(theta) Rz(psi)}, the principal frame turned by
#'     \eqn{\phi} about z, then by \eqn{\theta} about the new x, then by
#'     \eqn{\psi} about the new z (here the third Euler angle, not the sweep
#'     offset; \eqn{R_z}{Rz} turns x towards y). Its third
#'     principal axis is the optic axis above, so a uniaxial layer is
#'     \eqn{\epsilon_1 = \epsilon_2 = \epsilon_o}{epsilon_1 = epsilon_2 = epsilon_o},
#'     \eqn{\epsilon_3 = \epsilon_e}{epsilon_3 = epsilon_e} with the same
#'     \eqn{\theta} and \eqn{\phi}. The sweep point's azimuth offset turns
#'     every layer's tensor about z.
#'   \item Gyrotropic media: a gyration g along z is
#'     \eqn{\epsilon_{xy} = i g}{epsilon_xy = i g}, \eqn{\epsilon_{yx} = -i g}{epsilon_yx = -i g}.
#'     With \eqn{\exp(-i\omega t)}{exp(-i omega t)}, a wave along +z with the field
#'     \eqn{(1, i)/\sqrt 2}{(1, i)/sqrt(2)} (turning from x towards y in time)
#'     sees \eqn{n^2 = \epsilon - g}{n^2 = epsilon - g}, the field
#'     \eqn{(1, -i)/\sqrt 2}{(1, -i)/sqrt(2)} sees \eqn{n^2 = \epsilon + g}{n^2 = epsilon + g};
#'     a real g is lossless.
#' }
#'
#' @section Basis of the Jones matrices:
#' Isotropic outer medium (`eps_e` equal to `eps_o`): \eqn{s = \hat y}{s = y^} for
#' every wave and \eqn{p = s \times \hat k}{p = s x k^} for the wave's own direction,
#' \describe{
#'   \item{incident}{\eqn{p = (\cos\alpha, 0, -\sin\alpha)}{p = (cos alpha, 0, -sin alpha)},}
#'   \item{reflected}{\eqn{p = (-\cos\alpha, 0, -\sin\alpha)}{p = (-cos alpha, 0, -sin alpha)},}
#'   \item{transmitted}{\eqn{p = (\cos\beta, 0, -\sin\beta)}{p = (cos beta, 0, -sin beta)},}
#' }
#' with complex cosines \eqn{\cos = k_z / (k_0 n)}{cos = k_z / (k_0 n)} (\eqn{n = \sqrt\epsilon}{n
#' = sqrt(epsilon)}
#' the principal root, \eqn{k_z} on the forward branch) and sines
#' \eqn{\xi / n} for absorbing media and evanescent waves. A wave's p
#' amplitude is the coefficient of this vector (\eqn{Z_0 H_y / n}), its s
#' amplitude \eqn{E_y}. So
#' \eqn{r_p = (n_2 \cos\alpha - n_1 \cos\beta) / (n_2 \cos\alpha + n_1
#' \cos\beta)}{r_p = (n_2 cos alpha - n_1 cos beta) / (n_2 cos alpha + n_1 cos beta)}, \eqn{r_s =
#' (n_1 \cos\alpha - n_2 \cos\beta) / (n_1
#' \cos\alpha + n_2 \cos\beta)}{r_s = (n_1 cos alpha - n_2 cos beta) / (n_1 cos alpha + n_2 cos
#' beta)}, `rpp = -rss` at normal incidence (0.2 and
#' -0.2 from air onto glass), and reflection is reciprocal as
#' \eqn{r(-\alpha) = D r(\alpha)^T D}, \eqn{D = \mathrm{diag}(1, -1)}{D = diag(1, -1)}.
#'
#' Uniaxial outer medium (`eps_e` differs from `eps_o`): the "p" slot is its
#' extraordinary and the "s" slot its ordinary wave. A slot's amplitude is
#' the coefficient of the wave's electric field on a unit vector (Hermitian
#' length 1) that is a positive multiple of \eqn{c \times \kappa}{c x kappa}
#' (ordinary) or \eqn{\epsilon^{-1} (\kappa \times (\kappa \times c))}{epsilon^-1 (kappa x (kappa x
#' c))}
#' (extraordinary), \eqn{\kappa = (\xi, 0, k_z / k_0)} the wave's own
#' normalised wave vector. Where a wave travels along the optic axis both
#' waves see \eqn{\epsilon_o} alone and the isotropic p and s of index
#' \eqn{\sqrt{\epsilon_o}}{sqrt(epsilon_o)} stand in. For an axis along the normal these are
#' the isotropic p and s at \eqn{\xi > 0}; \eqn{c \times \kappa}{c x kappa} changes
#' sign with \eqn{\xi} there.
#'
#' @section Coefficients:
#' \itemize{
#'   \item Names: r or t for reflection or transmission amplitudes, R or T
#'     for power fractions, then the outgoing and the incoming polarisation:
#'     `rsp` is the s reflected amplitude per unit p incident amplitude, the
#'     reflection Jones matrix is `[rpp, rps; rsp, rss]`. Both solvers use
#'     the same names for the same quantities.
#'   \item The incident wave has unit amplitude at the reference plane of
#'     the incidence medium; the transmitted wave is taken just behind the
#'     last interface.
#'   \item Power fractions are ratios of the normal component of the
#'     time-averaged Poynting vector, \eqn{\mathrm{Re}(E \times H^*)_z / 2}{Re(E x H^*)_z / 2},
#'     of the outgoing wave to that of the incident wave. For an absorbing
#'     exit medium the transmitted flux is the one just behind the last
#'     interface, before the medium absorbs any of it.
#'   \item Nothing is cut to zero. A power fraction is exactly 0 only where
#'     the outgoing wave carries no flux (total internal reflection into a
#'     lossless exit medium), where its amplitude can still be nonzero.
#'   \item For lossless stacks R + T = 1 to rounding for each incident wave
#'     (summed over both outgoing slots); for passive ones it never exceeds
#'     1. In an absorbing anisotropic exit medium the two transmitted waves
#'     also exchange flux through cross terms, so only each wave's own
#'     fraction is given.
#'   \item The incidence medium should be transparent; in an absorbing one
#'     each wave's own flux at the reference plane is used.
#' }
#'
#' @section The two solvers:
#' [solve_4x4()]: the scattering-matrix solution with all multiple
#' reflections. [solve_2x2()] (extended Jones): transmission by forward
#' waves only; at every interface (the entrance, every interface between
#' two films that differ in permittivity or optic axis, the exit) the
#' forward waves are transmitted exactly as by a single interface, inside
#' each film they are carried across it by the two-by-two solver's forward
#' transfer. The reflected waves are not followed: no multiple reflections
#' (for thick films, the transmission of incoherent light), and T never
#' exceeds 1 for passive films.
#'
#' @section Ellipsometry:
#' \eqn{\tan\Psi e^{i\Delta} = \rho}{tan Psi e^(i Delta) = rho} with \eqn{\rho = r_{pp}/r_{ss}} in
#' the
#' basis above (`delta_convention = "normal_180"`, the default: 180 degrees
#' at normal incidence on glass) or \eqn{\rho = -r_{pp}/r_{ss}}
#' (`"normal_0"`, Calvera's earlier convention: 0 at normal incidence). With
#' \eqn{\exp(-i\omega t)}{exp(-i omega t)} an absorbing substrate has \eqn{\Delta} between
#' -180 and 0 degrees in the default convention; texts and instruments that
#' write \eqn{\exp(+i\omega t)}{exp(+i omega t)} report \eqn{-\Delta}.
#'
#' @section Mueller matrices:
#' [mueller()] and [stokes()] use \eqn{S_0 = |E_p|^2 + |E_s|^2},
#' \eqn{S_1 = |E_p|^2 - |E_s|^2}, \eqn{S_2 + i S_3 = 2 E_p E_s^*} in the
#' basis above; the Mueller matrices of Jones matrices count squared field
#' amplitudes. Stacks with incoherent layers and [average_mueller()] give
#' Mueller matrices in units of power instead, Stokes vectors of the
#' Poynting flux through the layer plane (the same for reflection into a
#' transparent incidence medium), see [calvera_incoherent].
#'
#' @section Raw outputs:
#' `solve_4x4(raw = TRUE)` and `solve_2x2(raw = TRUE)` return the exported
#' routines' own coefficients (`ainter_`, `lien_2x2_optics`), bit for bit:
#' four-by-four amplitudes of mode vectors normalised over electric and
#' magnetic components, power coefficients with factors meant for field
#' amplitudes, a small-value cut; a two-by-two Jones matrix of light entering
#' through the last layer, with its s axis reversed and no interface
#' factors. They are not in the basis above and are not energy fluxes.
#'
#' @name calvera_conventions
#' @seealso [solve_4x4()], [solve_2x2()], [ellipsometry()]
NULL

# The four entries of a Jones matrix and of the power fractions that go with
# them, first letter the outgoing polarisation, second the incoming one, in
# the order the library stores a Jones matrix (column by column:
# J = [jpp, jps; jsp, jss]). Every column name of the package's results is
# built from these.
jones_suffixes <- c("pp", "sp", "ps", "ss")

# Column names of the four entries with a prefix ("r", "t", "R", "T", "j")
# and an optional suffix ("2" for the squared moduli of the raw outputs).
jones_columns <- function(prefix, suffix = "") paste0(prefix, jones_suffixes, suffix)
