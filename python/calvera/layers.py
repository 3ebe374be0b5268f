"""Layers that model real samples: a rough surface as a Bruggeman film, a
graded film cut into sublayers along a profile of composition or
permittivity, and a liquid-crystal cell cut along its director, put
between two half-spaces by :func:`sample_stack`. The sublayer cuts, the
count that meets a tolerance and the mixtures (:func:`effective_medium`)
are the library's (``calvera/layers.h``, ``calvera_effective_permittivity``);
this module shapes arguments and results as the R package does, to the same
bits."""
import math

import numpy as np

from . import _checks as ck
from . import _core
from .combine import MIXTURE_LABEL, MIXTURE_RULE, effective_medium
from .materials import Material, UniaxialMaterial, constant_material, material_values
from .stack import uniaxial_stack

# The profile is sampled at the middles of this many slices (a power of 3,
# so that the middles of 1, 3, 9, ... sublayers are samples).
PROFILE_SAMPLES = 2187

class Layers:
    """Films between two half-spaces: one or more uniform sublayers in the
    order light crosses them. ``eps_o``, ``eps_e``: a number or material
    per sublayer; ``theta``, ``phi`` in radians; ``thickness``; ``unit``;
    ``kind``; for cut films ``count``, ``error`` and ``tolerance``."""

    def __init__(self, eps_o, eps_e, theta, phi, thickness, unit, kind, count=None, error=None,
                 tolerance=None):
        self.eps_o, self.eps_e = list(eps_o), list(eps_e)
        self.theta = np.asarray(theta, np.float64)
        self.phi = np.asarray(phi, np.float64)
        self.thickness = np.asarray(thickness, np.float64)
        self.unit, self.kind = unit, kind
        self.count, self.error, self.tolerance = count, error, tolerance

    def __repr__(self):
        unit = "" if self.unit is None else " %s" % self.unit
        text = "<calvera layers: %s, %d sublayer%s, %s%s thick>" % (
            self.kind, self.thickness.size, "" if self.thickness.size == 1 else "s",
            self.thickness.sum(), unit)
        if self.tolerance is not None:
            text += ("\nSublayers chosen for a tolerance of %g on r and t (estimated error "
                     "%.3g)." % (self.tolerance, self.error))
        return text


def _material(x, name):
    if isinstance(x, (Material, UniaxialMaterial)):
        return x
    if ck.is_number(x, complex_ok=True) and np.isfinite(x):
        return constant_material(eps=x)
    raise TypeError("'%s' must be a material or one finite permittivity" % name)


def _axis(m, wave):
    return getattr(m, wave) if isinstance(m, UniaxialMaterial) else m


def _thickness(thickness):
    d = float(ck.one_number(thickness, "thickness"))
    if d < 0:
        raise ValueError("'thickness' must not be negative, not %r" % d)
    return d


def _unit(unit):
    return None if unit is None else ck.length_unit(unit)


def _uniform(m, thickness, theta, phi, unit, kind):
    return Layers([_axis(m, "ordinary")], [_axis(m, "extraordinary")], [theta], [phi],
                  [_thickness(thickness)], _unit(unit), kind)


def roughness_layer(material_below, thickness, fraction=0.5, ambient=None, unit=None):
    """A rough surface: a film whose permittivity is the Bruggeman effective
    medium of the material below (volume fraction ``fraction``) and the
    ambient (void unless given; fraction ``1 - fraction``). Fraction 1
    makes it the material below, 0 the ambient. Called in a fit's model,
    its thickness and fraction are fit parameters."""
    below = _material(material_below, "material_below")
    above = constant_material(eps=1, name="void") if ambient is None else \
        _material(ambient, "ambient")
    f = float(ck.one_number(fraction, "fraction"))
    mixture = effective_medium([below, above], [f, 1 - f], "bruggeman",
                               "roughness of %s (%g) and %s" % (below.name, f, above.name))
    layers = _uniform(mixture, thickness, 0.0, 0.0, unit, "roughness")
    layers.fraction = f
    return layers


def film_layer(material, thickness, theta=0.0, phi=0.0, unit=None, angle_unit="rad"):
    """One uniform film (a material or a permittivity), axis tilt ``theta``
    from the normal and azimuth ``phi`` in ``angle_unit``."""
    angle_unit = ck.angle_unit(angle_unit)
    m = material if isinstance(material, (Material, UniaxialMaterial)) else \
        complex(ck.one_number(material, "material", complex_ok=True))
    return _uniform(m, thickness, ck.to_radians(float(ck.one_number(theta, "theta")), angle_unit),
                    ck.to_radians(float(ck.one_number(phi, "phi")), angle_unit), unit, "film")


def _library(status, what):
    if status != _core.OK:
        raise ValueError("the library refused %s (%s)" % (what, _core.status_string(status)))


def _cut(d, sublayers, wavelength, angle, tolerance, unit, angle_unit, sampled):
    """The cut of a film of thickness d: ``sublayers`` sublayers, or the
    count the library chooses from the profile ``sampled(u, lambda)``
    returns (eps_o, eps_e sample fastest per wavelength, theta, phi)."""
    if sublayers is not None:
        if not ck.is_number(sublayers) or isinstance(sublayers, complex) or \
                not math.isfinite(sublayers) or sublayers < 1 or sublayers != int(sublayers) \
                or sublayers > 2**24:
            raise ValueError("'sublayers' must be one whole number from 1 to 2^24, or None")
        count, error, tolerance = int(sublayers), None, None
    else:
        if wavelength is None:
            raise ValueError("'wavelength' is missing: the sublayer count is chosen for the "
                             "wavelengths given (or give 'sublayers')")
        lam = ck.finite_array(wavelength, "wavelength")
        if (lam <= 0).any():
            raise ValueError("'wavelength' must be positive")
        angles = ck.to_radians(ck.finite_array(angle, "angle"), angle_unit)
        if not ck.is_number(tolerance) or not math.isfinite(tolerance) or tolerance <= 0:
            raise ValueError("'tolerance' must be one positive number")
        status, u, _ = _core.sublayer_midpoints(PROFILE_SAMPLES, 1.0)
        eps_o, eps_e, theta, phi = sampled(u, lam)
        status, count, error = _core.profile_sublayers(
            np.asarray(eps_o, np.complex128), np.asarray(eps_e, np.complex128),
            np.asarray(theta, np.float64), np.asarray(phi, np.float64), d, lam,
            np.asarray(angles, np.float64), float(tolerance), 0)
        _library(status, "the sublayer count")
        if error > tolerance:
            import warnings
            warnings.warn("%d sublayers, the most the profile's samples allow, miss the "
                          "tolerance %g (estimated error %.3g): give 'sublayers' or a larger "
                          "'tolerance'" % (count, tolerance, error), stacklevel=3)
    status, depth, thickness = _core.sublayer_midpoints(count, d)
    _library(status, "the sublayers")
    return count, depth, thickness, error, tolerance


def graded_layer(materials=None, thickness=None, fraction="linear", model="linear", eps=None,
                 sublayers=None, wavelength=None, angle=0.0, tolerance=1e-4, unit=None,
                 angle_unit="rad"):
    """A film whose composition or permittivity varies with the depth
    fraction u = z/d (0 at the face the light enters). With ``materials =
    [a, b]``: the mixture by ``model`` whose fraction of ``b`` is
    ``fraction(u)`` (``"linear"``: u). With ``eps``: a function of u
    returning permittivities (a profile of the complex refractive index
    ``n(u)`` is ``eps=lambda u: n(u)**2``). Cut into midpoint sublayers: ``sublayers``, or
    the count the library chooses for ``tolerance`` on the film's r and t
    at ``wavelength`` and ``angle`` (as in R's ``graded_layer()``)."""
    angle_unit = ck.angle_unit(angle_unit)
    model = ck.choice(model, list(MIXTURE_RULE), "model")
    d = _thickness(thickness)
    unit = _unit(unit)
    if (materials is None) == (eps is None):
        raise ValueError("give either 'materials' (a list of two materials mixed along the "
                         "depth) or 'eps' (a function of the depth fraction), not both")
    if eps is not None:
        if not callable(eps):
            raise TypeError("'eps' must be a function of the depth fraction u")

        def profile_eps(u):
            values = np.asarray(eps(u))
            if values.shape != u.shape or not np.isfinite(values).all():
                raise ValueError("'eps' must return %d finite numbers for %d depth fractions"
                                 % (u.size, u.size))
            return values.astype(np.complex128)

        def sampled(u, lam):
            e = profile_eps(u)
            return np.tile(e, lam.size), np.tile(e, lam.size), np.zeros(u.size), \
                np.zeros(u.size)

        count, depth, h, error, tol = _cut(d, sublayers, wavelength, angle, tolerance, unit,
                                           angle_unit, sampled)
        e = list(profile_eps(depth))
        return Layers(e, e, np.zeros(count), np.zeros(count), h, unit, "graded", count, error,
                      tol)
    if not isinstance(materials, (list, tuple)) or len(materials) != 2:
        raise ValueError("'materials' must be a list of two materials, e.g. [glass, titania]")
    components = [_material(m, "materials[%d]" % k) for k, m in enumerate(materials)]
    if isinstance(fraction, str) and fraction == "linear":
        def fraction_of(u):
            return u
    elif callable(fraction):
        def fraction_of(u):
            f = np.asarray(fraction(u), np.float64)
            if f.shape != u.shape or not np.isfinite(f).all():
                raise ValueError("'fraction' must return %d finite numbers for %d depth "
                                 "fractions" % (u.size, u.size))
            bad = np.flatnonzero((f < 0) | (f > 1))
            if bad.size:
                raise ValueError("'fraction' must lie in [0, 1]: it is %r at u = %r"
                                 % (f[bad[0]], u[bad[0]]))
            return f
    else:
        raise ValueError("'fraction' must be \"linear\" or a function of the depth fraction u")
    rule = MIXTURE_RULE[model]

    def sampled(u, lam):
        f = fraction_of(u)
        axes = []
        for wave in ("ordinary", "extraordinary"):
            eps_c = [material_values(_axis(m, wave), lam, unit)[0] for m in components]
            pairs = np.ascontiguousarray(np.column_stack(eps_c)).ravel()
            out = np.empty((lam.size, u.size), np.complex128)
            mixed = np.empty(lam.size, np.complex128)
            index = np.empty(lam.size, np.complex128)
            codes = np.empty(lam.size, np.int32)
            for i, x in enumerate(f):
                status, _ = _core.effective_permittivity(rule, np.array([1 - x, x]), pairs,
                                                         mixed, index, codes)
                _library(status, "the mixture")
                out[:, i] = mixed
            axes.append(out.ravel())
        return axes[0], axes[1], np.zeros(u.size), np.zeros(u.size)

    count, depth, h, error, tol = _cut(d, sublayers, wavelength, angle, tolerance, unit,
                                       angle_unit, sampled)
    f = fraction_of(depth)
    mixed = [effective_medium(components, [1 - x, x], model, "%s of %s (%g) and %s (%g)"
                              % (MIXTURE_LABEL[model], components[0].name, 1 - x,
                                 components[1].name, x)) for x in f]
    return Layers([_axis(m, "ordinary") for m in mixed], [_axis(m, "extraordinary")
                                                          for m in mixed],
                  np.zeros(count), np.zeros(count), h, unit, "graded", count, error, tol)


def lc_cell(material, thickness, pretilt=None, twist=None, azimuth=0.0, profile="linear",
            sublayers=None, wavelength=None, angle=0.0, tolerance=1e-4, unit=None,
            angle_unit="rad"):
    """A liquid-crystal cell of a uniaxial material (or ``(eps_o,
    eps_e)``): the director's tilt from the layer plane and its azimuth run
    linearly from the first face (``pretilt[0]``, ``azimuth``) to the
    second (``pretilt[1]``, ``azimuth + twist``; both 0 when not given),
    or follow ``profile(u)`` returning ``{"tilt": ..., "twist": ...}`` in
    ``angle_unit`` (then without ``pretilt`` and ``twist``). Cut into
    midpoint sublayers as :func:`graded_layer` is."""
    angle_unit = ck.angle_unit(angle_unit)
    d = _thickness(thickness)
    unit = _unit(unit)
    if isinstance(material, UniaxialMaterial):
        axes = {"ordinary": material.ordinary, "extraordinary": material.extraordinary}
    else:
        values = np.asarray(material) if not isinstance(material, Material) else None
        if values is None or values.size != 2 or not np.isfinite(values).all() or \
                values.dtype.kind not in "ifc":
            raise TypeError("'material' must be a uniaxial material or two permittivities "
                            "(eps_o, eps_e)")
        axes = {"ordinary": complex(values[0]), "extraordinary": complex(values[1])}
    start = ck.to_radians(float(ck.one_number(azimuth, "azimuth")), angle_unit)
    if callable(profile):
        if pretilt is not None or twist is not None:
            raise ValueError("a director 'profile' function gives the tilt and twist at every "
                             "depth: give it without 'pretilt' and 'twist'")

        def director(u):
            value = profile(u)
            ok = isinstance(value, dict) and all(
                k in value and np.asarray(value[k]).shape == u.shape and
                np.isfinite(np.asarray(value[k], np.float64)).all() for k in ("tilt", "twist"))
            if not ok:
                raise ValueError("'profile' must return {'tilt': ..., 'twist': ...} with %d "
                                 "finite numbers each" % u.size)
            tilt = np.asarray(value["tilt"], np.float64)
            turn = np.asarray(value["twist"], np.float64)
            return np.pi / 2 - ck.to_radians(tilt, angle_unit), \
                start + ck.to_radians(turn, angle_unit)
    elif isinstance(profile, str) and profile == "linear":
        tilt = ck.finite_array(0.0 if pretilt is None else pretilt, "pretilt")
        if tilt.size == 1:
            tilt = np.repeat(tilt, 2)
        if tilt.size != 2:
            raise ValueError("'pretilt' must be one number or two, at the first and second "
                             "faces")
        theta_faces = np.pi / 2 - ck.to_radians(tilt, angle_unit)
        turn = float(ck.one_number(0.0 if twist is None else twist, "twist"))
        phi_faces = start + np.array([0.0, ck.to_radians(turn, angle_unit)])

        def director(u):
            # The library's midpoint angles of u.size sublayers (u are the
            # middles of the samples' slices or of the sublayers).
            status, theta, phi, _ = _core.director_linear(u.size, theta_faces[0], theta_faces[1],
                                                          phi_faces[0], phi_faces[1], 1.0)
            _library(status, "the director")
            return theta, phi
    else:
        raise ValueError("'profile' must be \"linear\" or a function of the depth fraction u")

    def sampled(u, lam):
        theta, phi = director(u)
        eps = {}
        for wave, a in axes.items():
            eps[wave] = np.full(lam.size, a) if isinstance(a, complex) else \
                material_values(a, lam, unit)[0]
        return np.repeat(eps["ordinary"], u.size), np.repeat(eps["extraordinary"], u.size), \
            theta, phi

    count, depth, h, error, tol = _cut(d, sublayers, wavelength, angle, tolerance, unit,
                                       angle_unit, sampled)
    theta, phi = director(depth)
    return Layers([axes["ordinary"]] * count, [axes["extraordinary"]] * count, theta, phi, h,
                  unit, "lc_cell", count, error, tol)


def sample_stack(incidence, *films, exit=None, unit=None):
    """A stack of the incidence half-space, the films (:class:`Layers`, in
    the order light crosses them) and the exit half-space; without
    ``exit`` the last positional argument is the exit half-space."""
    films = list(films)
    if exit is None and films and not isinstance(films[-1], Layers):
        exit = films.pop()
    if exit is None:
        raise ValueError("give the incidence half-space, the films and the exit half-space")
    units = []
    for k, f in enumerate(films):
        if not isinstance(f, Layers):
            raise TypeError("film %d must be made by roughness_layer(), film_layer(), "
                            "graded_layer() or lc_cell(), not %s" % (k, type(f).__name__))
        if f.unit is not None:
            units.append(f.unit)
    if unit is not None:
        units.append(ck.length_unit(unit))
    if len(set(units)) > 1:
        raise ValueError("the films' thicknesses are in different units (%s)"
                         % ", ".join(sorted(set(units))))
    eps_o = [_axis(incidence, "ordinary")] + [e for f in films for e in f.eps_o] + \
        [_axis(exit, "ordinary")]
    eps_e = [_axis(incidence, "extraordinary")] + [e for f in films for e in f.eps_e] + \
        [_axis(exit, "extraordinary")]

    def column(name):
        return np.concatenate([[0.0]] + [getattr(f, name) for f in films] + [[0.0]])

    return uniaxial_stack(eps_o=eps_o, eps_e=eps_e, theta=column("theta"), phi=column("phi"),
                          thickness=column("thickness"), unit=units[0] if units else None)
