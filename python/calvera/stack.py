"""Stacks of uniaxial layers, and their permittivities at the wavelengths
of a solver call."""
import numpy as np
import pandas as pd

from . import _checks as ck
from . import _core
from .materials import BiaxialMaterial, Material, UniaxialMaterial, material_values


class Stack:
    """A planar stack of uniaxial layers: layer 0 is the incidence medium,
    the last layer the exit medium, the layers between them the films in the
    order light crosses them. Make it with :func:`uniaxial_stack`.

    Attributes
    ----------
    eps_o, eps_e : ndarray of complex
        Permittivities per layer (NaN where a material stands).
    theta, phi : ndarray
        Tilt and azimuth of each layer's optic axis, in radians.
    thickness : ndarray
        Thickness of each layer, in ``unit`` (or in the wavelengths' unit).
    coherent : ndarray of bool
        Coherence flag of each layer.
    materials : dict or None
        ``{"eps_o": [...], "eps_e": [...]}``, a Material or None per layer.
    unit : str or None
        Unit of the thicknesses, ``"nm"`` or ``"um"``.
    """

    def __init__(self, eps_o, eps_e, theta, phi, thickness, coherent, materials, unit):
        self.eps_o, self.eps_e = eps_o, eps_e
        self.theta, self.phi, self.thickness = theta, phi, thickness
        self.coherent, self.materials, self.unit = coherent, materials, unit

    @property
    def n_layers(self):
        return self.phi.size

    @property
    def has_incoherent_layers(self):
        return bool((~self.coherent[1:-1]).any()) if self.n_layers > 2 else False

    def to_dataframe(self, angle_unit="rad"):
        """The layers as a table, ``theta`` and ``phi`` in ``angle_unit``."""
        angle_unit = ck.angle_unit(angle_unit)
        frame = pd.DataFrame({"eps_o": self.eps_o, "eps_e": self.eps_e,
                              "theta": ck.from_radians(self.theta, angle_unit),
                              "phi": ck.from_radians(self.phi, angle_unit),
                              "thickness": self.thickness, "coherent": self.coherent})
        if self.materials is not None:
            for column, key in (("material_o", "eps_o"), ("material_e", "eps_e")):
                frame[column] = [None if m is None else m.name for m in self.materials[key]]
        return frame

    def __repr__(self):
        unit = "" if self.unit is None else "; thicknesses in %s" % self.unit
        return "<calvera stack of %d layers%s>\n%s" % (self.n_layers, unit,
                                                        self.to_dataframe().to_string())


def _permittivity_entries(x, name, wave):
    """Numbers, one material for every layer, or a list of numbers and
    materials: (values with NaN where a material stands, materials)."""
    if isinstance(x, (Material, UniaxialMaterial, BiaxialMaterial)):
        x = [x]
    if isinstance(x, (list, tuple)) and any(
            isinstance(v, (Material, UniaxialMaterial, BiaxialMaterial)) for v in x):
        values = np.full(len(x), np.nan + 0j)
        materials = [None] * len(x)
        for k, v in enumerate(x):
            if isinstance(v, BiaxialMaterial):
                raise TypeError("element %d of '%s' is a biaxial material (%s): a uniaxial "
                                "stack's layers are isotropic or uniaxial" % (k, name, v.name))
            if isinstance(v, UniaxialMaterial):
                materials[k] = getattr(v, wave)
            elif isinstance(v, Material):
                materials[k] = v
            elif ck.is_number(v, complex_ok=True) and np.isfinite(v):
                values[k] = complex(v)
            else:
                raise TypeError("element %d of '%s' must be one finite number or a material, "
                                "not %r" % (k, name, v))
        return values, materials
    values = ck.finite_array(x, name, complex_ok=True).astype(np.complex128)
    return values, [None] * values.size


def uniaxial_stack(eps_o, eps_e=None, theta=None, phi=0.0, thickness=0.0, pretilt=None,
                   unit=None, coherent=True, angle_unit="rad"):
    """A planar stack of uniaxial layers.

    Parameters
    ----------
    eps_o : number, array, Material or list of numbers and materials
        Ordinary relative permittivity of each layer (absorbing media have a
        positive imaginary part).
    eps_e : same forms, optional
        Extraordinary permittivity; defaults to ``eps_o`` (isotropic layers,
        or a uniaxial material's two permittivities).
    theta : float or array, optional
        Tilt of each layer's optic axis from the layer normal, in
        ``angle_unit`` (0 when neither it nor ``pretilt`` is given). Give
        either ``theta`` or ``pretilt``.
    phi : float or array
        Azimuth of each optic axis, in ``angle_unit``; the solvers add their
        sweep offset ``psi``.
    thickness : float or array
        Thickness of each layer, not negative, in ``unit`` (or, without
        ``unit``, in the length unit of the solver's wavelengths).
    pretilt : float or array, optional
        The tilt from the layer plane instead of ``theta``
        (theta = pi/2 - pretilt).
    unit : {"nm", "um"}, optional
        Length unit of the thicknesses.
    coherent : bool or array of bool
        False for incoherent (thick) layers, whose passes add by intensity.
    angle_unit : {"rad", "deg"}
        Unit of ``theta``, ``phi`` and ``pretilt``.

    Returns
    -------
    Stack

    Examples
    --------
    >>> film = uniaxial_stack(eps_o=[2.25, 2.25, 1], eps_e=[2.25, 2.89, 1],
    ...                       theta=[0, 45, 0], phi=[0, 30, 0],
    ...                       thickness=[0, 0.5, 0], angle_unit="deg")
    >>> film.n_layers
    3
    """
    angle_unit = ck.angle_unit(angle_unit)
    if unit is not None:
        unit = ck.length_unit(unit)
    tilt_name = "theta"
    if pretilt is not None:
        if theta is not None:
            raise ValueError("give either 'theta' (tilt of the optic axis from the layer "
                             "normal) or 'pretilt' (its tilt from the layer plane), not both")
        tilt_name, theta = "pretilt", pretilt
    elif theta is None:
        theta = 0.0
    values = {}
    values["eps_o"], materials_o = _permittivity_entries(eps_o, "eps_o", "ordinary")
    values["eps_e"], materials_e = _permittivity_entries(eps_o if eps_e is None else eps_e,
                                                         "eps_e", "extraordinary")
    values["theta"] = ck.to_radians(ck.finite_array(theta, tilt_name), angle_unit)
    if tilt_name == "pretilt":
        values["theta"] = np.pi / 2 - values["theta"]
    values["phi"] = ck.to_radians(ck.finite_array(phi, "phi"), angle_unit)
    values["thickness"] = ck.finite_array(thickness, "thickness")
    c = np.atleast_1d(np.asarray(coherent))
    if c.dtype != bool or c.ndim != 1 or c.size == 0:
        raise TypeError("'coherent' must be True or False for each layer")
    values["coherent"] = c
    n = max(v.size for v in values.values())
    for name, v in values.items():
        if v.size not in (1, n):
            raise ValueError("'%s' has %d values but the stack has %d layers: give one value "
                             "per layer or a single value for all layers"
                             % (tilt_name if name == "theta" else name, v.size, n))
    negative = np.flatnonzero(values["thickness"] < 0)
    if negative.size:
        raise ValueError("'thickness' must not be negative: element %d is %s"
                         % (negative[0], values["thickness"][negative[0]]))
    full = {k: np.ascontiguousarray(np.broadcast_to(v, (n,))) for k, v in values.items()}
    materials = None
    if any(m is not None for m in materials_o + materials_e):
        materials = {"eps_o": materials_o * (n if len(materials_o) == 1 else 1),
                     "eps_e": materials_e * (n if len(materials_e) == 1 else 1)}
    return Stack(full["eps_o"], full["eps_e"], full["theta"], full["phi"], full["thickness"],
                 full["coherent"], materials, unit)


def stack_spectrum(stack, wavelength, unit, incoherent_ok=False):
    """The stack at the wavelengths of a solver call: eps_o and eps_e of
    shape (n_wavelengths, n_layers) (each material evaluated once, at every
    wavelength, by the library), the thicknesses in ``unit``, and the
    wavelengths (as given, in ``unit``)."""
    if not isinstance(stack, Stack):
        raise TypeError("'stack' must be a Stack made by uniaxial_stack(), not %s"
                        % type(stack).__name__)
    if unit is None and (stack.materials is not None or stack.unit is not None):
        raise ValueError("'unit' is missing: the stack %s, so say whether the wavelengths are "
                         "in \"nm\" or \"um\"" % ("holds materials" if stack.materials
                                                  is not None else
                                                  "has its thicknesses in %s" % stack.unit))
    if unit is not None:
        unit = ck.length_unit(unit)
    lam = ck.finite_array(wavelength, "wavelength")
    bad = np.flatnonzero(~(lam > 0))
    if bad.size:
        raise ValueError("'wavelength' must be positive: element %d is %s" % (bad[0],
                                                                             lam[bad[0]]))
    with np.errstate(over="ignore", divide="ignore"):
        tiny = np.flatnonzero(~np.isfinite(2 * np.pi / lam))
    if tiny.size:
        raise ValueError("'wavelength' %s (element %d) is so small that the wave number "
                         "2 pi / wavelength overflows" % (lam[tiny[0]], tiny[0]))
    if not incoherent_ok and stack.has_incoherent_layers:
        raise ValueError("'stack' has incoherent layers: this function takes coherent stacks "
                         "only (solve_4x4() and average_mueller() take them)")
    n = stack.n_layers
    # One set of permittivities serves every wavelength of a stack of
    # numbers; a stack with materials has one set per wavelength.
    sets = 1 if stack.materials is None else lam.size
    eps = {}
    for key in ("eps_o", "eps_e"):
        eps[key] = np.empty((sets, n), np.complex128)
        eps[key][:] = getattr(stack, key)
    if stack.materials is not None:
        evaluated = []
        for key in ("eps_o", "eps_e"):
            for j, m in enumerate(stack.materials[key]):
                if m is None:
                    continue
                seen = next((e for mm, e in evaluated if mm is m), None)
                if seen is None:
                    try:
                        seen = material_values(m, lam, unit)[0]
                    except ValueError as e:
                        raise ValueError("layer %d ('%s'): %s" % (j, key, e)) from None
                    evaluated.append((m, seen))
                eps[key][:, j] = seen
    # The library judges the stack, once, by the rules every entry point
    # applies, and names the layer and the field of the first one broken.
    status, layer, argument, rule = _core.stack_check(
        library_stack({"eps_o": eps["eps_o"], "eps_e": eps["eps_e"], "theta": stack.theta,
                       "phi": stack.phi, "thickness": stack.thickness,
                       "coherent": stack.coherent}), sets, int(incoherent_ok))
    if status != _core.OK:
        where = " layer %d, '%s'" % (layer, argument) if layer >= 0 else ""
        raise ValueError("'stack'%s: %s" % (where, rule))
    thickness = stack.thickness
    if stack.unit is not None and stack.unit != unit:
        thickness = ck.from_um(ck.to_um(thickness, stack.unit), unit)
    return {"eps_o": eps["eps_o"], "eps_e": eps["eps_e"], "theta": stack.theta,
            "phi": stack.phi, "thickness": np.ascontiguousarray(thickness, np.float64),
            "wavelength": lam, "unit": unit, "coherent": stack.coherent}


def library_stack(layers, sets=None):
    """The stack's arrays as the library's stack struct takes them."""
    eps_o, eps_e = layers["eps_o"], layers["eps_e"]
    if sets is not None:
        eps_o, eps_e = eps_o[sets], eps_e[sets]
    coherent = layers.get("coherent")
    flags = None if coherent is None or coherent.all() else coherent.astype(np.int32)
    return _core.StackArrays(np.ascontiguousarray(eps_o).ravel(),
                             np.ascontiguousarray(eps_e).ravel(), layers["theta"],
                             layers["phi"], layers["thickness"], flags)
