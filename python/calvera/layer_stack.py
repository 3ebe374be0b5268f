"""Stacks of general layers (biaxial, gyrotropic, any permittivity tensor)
and their four-by-four solution, as the R package's ``layer_stack()``."""
import numpy as np
import xarray as xr

from . import _checks as ck
from . import _core
from . import _sweep
from .conventions import CONVENTION
from .materials import BiaxialMaterial, Material, UniaxialMaterial, material_values


class LayerStack:
    """A planar stack of general layers: layer 0 is the incidence medium,
    the last layer the exit medium (both isotropic). Make it with
    :func:`layer_stack`.

    Attributes
    ----------
    layers : list of dict
        Per layer its ``kind`` ("isotropic", "uniaxial", "biaxial",
        "tensor"), three principal ``values`` (NaN where a material stands)
        and ``materials``, or the 9 values of a ``tensor`` (column by
        column).
    euler : ndarray, shape (n_layers, 3)
        Euler angles (phi, theta, psi) of each principal frame, radians.
    thickness : ndarray
    coherent : ndarray of bool
    unit : str or None
    """

    def __init__(self, layers, euler, thickness, coherent, unit):
        self.layers, self.euler = layers, euler
        self.thickness, self.coherent, self.unit = thickness, coherent, unit

    @property
    def n_layers(self):
        return len(self.layers)

    @property
    def has_materials(self):
        return any(m is not None for layer in self.layers for m in layer.get("materials", ()))

    def __repr__(self):
        unit = "" if self.unit is None else "; thicknesses in %s" % self.unit
        lines = ["<calvera stack of %d general layers%s>" % (self.n_layers, unit)]
        for k, layer in enumerate(self.layers):
            flag = "" if self.coherent[k] or k in (0, self.n_layers - 1) else "  incoherent"
            lines.append("%d  %s  euler %s  thickness %s%s" % (
                k, _describe(layer), np.array2string(self.euler[k]), self.thickness[k], flag))
        return "\n".join(lines)


def _describe(layer):
    if layer["kind"] == "tensor":
        t = layer["tensor"].reshape(3, 3, order="F")
        if not np.any(t - np.diag(np.diag(t))):
            return "tensor, diagonal %s" % np.diag(t)
        return "tensor, %s" % ("symmetric" if np.array_equal(t, t.T) else "gyrotropic")
    shown = [m.name if m is not None else str(v)
             for v, m in zip(layer["values"], layer["materials"])]
    return "%s (%s)" % (layer["kind"], ", ".join(shown))


def _layer_entry(v, k):
    if isinstance(v, UniaxialMaterial):
        return {"kind": "uniaxial", "values": np.full(3, np.nan + 0j),
                "materials": [v.ordinary, v.ordinary, v.extraordinary]}
    if isinstance(v, BiaxialMaterial):
        # Its alpha, beta and gamma permittivities are the principal values,
        # along the axes of the layer's principal frame.
        return {"kind": "biaxial", "values": np.full(3, np.nan + 0j),
                "materials": [v.alpha, v.beta, v.gamma]}
    if isinstance(v, Material):
        return {"kind": "isotropic", "values": np.full(3, np.nan + 0j), "materials": [v, v, v]}
    if ck.is_number(v, complex_ok=True):
        return {"kind": "isotropic", "values": np.full(3, complex(v)),
                "materials": [None, None, None]}
    if isinstance(v, np.ndarray) and v.shape == (3, 3):
        if not (np.issubdtype(v.dtype, np.number)):
            raise TypeError("layer %d: a matrix in 'eps' must be numeric" % k)
        return {"kind": "tensor", "tensor": np.asarray(v, np.complex128).ravel(order="F")}
    if isinstance(v, (list, tuple, np.ndarray)) and len(v) == 3 and all(
            ck.is_number(x, complex_ok=True) or
            (isinstance(x, Material) and not isinstance(x, UniaxialMaterial)) for x in v):
        values = np.array([complex(x) if ck.is_number(x, complex_ok=True) else np.nan
                           for x in v], np.complex128)
        materials = [None if ck.is_number(x, complex_ok=True) else x for x in v]
        kind = "biaxial"
        if all(m is None for m in materials):
            kind = ("isotropic", "uniaxial", "biaxial")[len(set(values.tolist())) - 1]
        return {"kind": kind, "values": values, "materials": materials}
    raise TypeError("layer %d of 'eps' must be a number, a material, three principal values "
                    "(numbers or materials) or a 3 x 3 array, not %r" % (k, v))


def _euler(euler, n, angle_unit):
    if euler is None:
        return np.zeros((n, 3))

    def one(x, what):
        if x is None:
            return np.zeros(3)
        x = ck.finite_array(x, what)
        if x.size != 3:
            raise ValueError("'%s' must be three angles (phi, theta, psi), not %d values"
                             % (what, x.size))
        return ck.to_radians(x, angle_unit)
    if isinstance(euler, (list, tuple)) and len(euler) > 0 and (
            euler[0] is None or np.ndim(euler[0]) > 0):
        if len(euler) != n:
            raise ValueError("'euler' has %d entries but the stack has %d layers"
                             % (len(euler), n))
        return np.array([one(x, "euler[%d]" % k) for k, x in enumerate(euler)])
    return np.tile(one(euler, "euler"), (n, 1))


def layer_stack(eps, euler=None, thickness=0.0, unit=None, coherent=True, angle_unit="rad"):
    """A planar stack of general layers.

    Parameters
    ----------
    eps : list
        One entry per layer: a number (isotropic), a material (a uniaxial
        one stands for its principal values (o, o, e), a biaxial one for
        (alpha, beta, gamma)), three principal
        values (numbers or materials), or a 3 x 3 array (any tensor, in the
        stack's frame; a gyration g along z is ``eps[0, 1] = 1j * g``,
        ``eps[1, 0] = -1j * g``). The outer media must be isotropic.
    euler : None, three angles, or a list of three angles (or None) per layer
        Euler angles (phi, theta, psi) of the principal frame in the
        z-x'-z'' convention (``calvera_conventions``), in ``angle_unit``; 0
        for a tensor given as an array.
    thickness : float or array
        In ``unit`` (the outer media's are not used).
    unit : {"nm", "um"}, optional
    coherent : bool or array of bool
        False marks an incoherent inner layer (a thick substrate or plate
        whose multiple reflections add by intensity): solve_4x4() of such a
        stack gives Mueller matrices and power fractions, as for a stack of
        uniaxial layers with incoherent layers.
    angle_unit : {"rad", "deg"}
    """
    angle_unit = ck.angle_unit(angle_unit)
    if unit is not None:
        unit = ck.length_unit(unit)
    if isinstance(eps, (Material, UniaxialMaterial, BiaxialMaterial)) or \
            ck.is_number(eps, complex_ok=True):
        eps = [eps]
    if isinstance(eps, np.ndarray) and eps.ndim == 1:
        eps = list(eps)
    if not isinstance(eps, (list, tuple)) or len(eps) == 0:
        raise TypeError("'eps' must be a non-empty list with one entry per layer")
    n = len(eps)
    layers = [_layer_entry(v, k) for k, v in enumerate(eps)]
    angles = _euler(euler, n, angle_unit)
    for k, layer in enumerate(layers):
        if layer["kind"] == "tensor" and np.any(angles[k] != 0):
            raise ValueError("layer %d: a tensor given as an array stands in the frame of the "
                             "stack; its 'euler' must be 0" % k)
    thickness = ck.finite_array(thickness, "thickness")
    if thickness.size not in (1, n):
        raise ValueError("'thickness' has %d values but the stack has %d layers"
                         % (thickness.size, n))
    coherent = np.asarray(coherent, bool)
    if coherent.size not in (1, n):
        raise ValueError("'coherent' must be one flag or one per layer")
    stack = LayerStack(layers, angles, np.ascontiguousarray(np.broadcast_to(thickness, n),
                                                            np.float64),
                       np.broadcast_to(coherent, n).copy(), unit)
    if not stack.has_materials:
        _checked(stack, _tensors(stack, np.ones(1), None), 1, stack.thickness)
    return stack


def _tensors(stack, lam, unit):
    """The tensors of every layer at the wavelengths lam: shape (sets,
    n_layers, 9), one set when the stack holds no material."""
    sets = lam.size if stack.has_materials else 1
    eps = np.empty((sets, stack.n_layers, 9), np.complex128)
    for k, layer in enumerate(stack.layers):
        if layer["kind"] == "tensor":
            eps[:, k, :] = layer["tensor"]
            continue
        principal = np.empty((sets, 3), np.complex128)
        principal[:] = layer["values"]
        for slot, m in enumerate(layer["materials"]):
            if m is None:
                continue
            try:
                principal[:, slot] = material_values(m, lam, unit)[0]
            except ValueError as e:
                raise ValueError("layer %d ('eps'): %s" % (k, e)) from None
        turned, status = _core.tensor_of_principal(principal,
                                                   np.tile(stack.euler[k], (sets, 1)))
        if np.any(status != _core.OK):
            raise ValueError("layer %d ('eps'): the principal values must be finite" % k)
        eps[:, k, :] = turned
    return eps


def _incoherent(stack):
    """Whether an inner layer of the stack is incoherent."""
    return stack.n_layers > 2 and not bool(np.all(stack.coherent[1:-1]))


def _checked(stack, eps, sets, thickness):
    # The flags of a stack with incoherent layers (booleans by construction)
    # are judged by the incoherent solver, which takes them.
    flags = None if _incoherent(stack) else stack.coherent.astype(np.int32)
    status, layer, argument, rule = _core.tensor_stack_check(eps.ravel(), thickness, flags, sets)
    if status != _core.OK:
        where = " layer %d, '%s'" % (layer, argument) if layer >= 0 else ""
        raise ValueError("'stack'%s: %s" % (where, rule))


def tensor_sweep(stack, angle, psi, wavelength, unit, angle_unit, threads):
    """solve_4x4() for a LayerStack: an xarray Dataset as for a stack of
    uniaxial layers."""
    from .solvers import AMPLITUDES_4X4, POWERS_4X4, check_outcome, entry_warning
    angle_unit = ck.angle_unit(angle_unit)
    threads = ck.threads(threads)
    if unit is None and (stack.has_materials or stack.unit is not None):
        raise ValueError("'unit' is missing: the stack holds materials or states its thickness "
                         "unit, so say whether the wavelengths are in \"nm\" or \"um\"")
    if unit is not None:
        unit = ck.length_unit(unit)
    lam = ck.finite_array(wavelength, "wavelength")
    bad = np.flatnonzero(~(lam > 0))
    if bad.size:
        raise ValueError("'wavelength' must be positive: element %d is %s" % (bad[0],
                                                                             lam[bad[0]]))
    points = _sweep.sweep_points(angle, psi, angle_unit)
    thickness = stack.thickness
    if stack.unit is not None and stack.unit != unit:
        thickness = np.ascontiguousarray(ck.from_um(ck.to_um(thickness, stack.unit), unit))
    eps = _tensors(stack, lam, unit)
    sets = eps.shape[0]
    _checked(stack, eps, sets, thickness)
    n_w, n_p = lam.size, points["angle"].size
    if _incoherent(stack):
        return _incoherent_sweep(stack, eps, thickness, lam, unit, points, angle_unit, threads)
    out = {n: np.empty((n_w, n_p, 4), np.complex128 if n.islower() else np.float64)
           for n in ("r", "t", "R", "T")}
    status = np.empty((n_w, n_p), np.int32)
    worst = _core.solve_tensor(eps.ravel(), thickness, lam, points["angle"], points["psi"],
                               out["r"], out["t"], out["R"], out["T"], status, threads)
    label = "four-by-four solver"
    check_outcome(worst, label, stack.n_layers)
    entry_warning(status, label)
    data = {}
    for k, name in enumerate(AMPLITUDES_4X4 + POWERS_4X4):
        data[name] = (("wavelength", "point"), out[name[0]][:, :, k % 4])
    data["status"] = (("wavelength", "point"), status)
    coords = {"wavelength": ("wavelength", lam), "angle": ("point", points["given_angle"]),
              "psi": ("point", points["given_psi"])}
    attrs = {"solver": label, "angle_unit": angle_unit,
             "wavelength_unit": unit or "length unit of the thicknesses",
             "outputs": "physical", "convention": CONVENTION}
    return xr.Dataset(data, coords=coords, attrs=attrs)


def _incoherent_sweep(stack, eps, thickness, lam, unit, points, angle_unit, threads):
    """solve_4x4() of a LayerStack with incoherent layers: the Mueller-level
    Dataset of a stack of uniaxial layers with incoherent layers."""
    from .incoherent import _outputs, _result
    from .solvers import check_outcome
    n_w, n_p = lam.size, points["angle"].size
    out = _outputs(n_w, n_p)
    label = "four-by-four solver (incoherent layers)"
    worst = _core.solve_tensor_incoherent(eps.ravel(), thickness, stack.coherent.astype(np.int32),
                                          lam, points["angle"], points["psi"],
                                          out["mueller"].reshape(-1), out["power"].reshape(-1),
                                          out["status"].reshape(-1), threads)
    check_outcome(worst, label, stack.n_layers)
    return _result({"unit": unit}, lam, points, out, angle_unit, label)


def fields_stack(stack, wavelength, unit):
    """field_profile() and absorption() of a LayerStack at one wavelength:
    the checked tensors (one set, flattened) and the thicknesses in the
    wavelength's unit."""
    if _incoherent(stack):
        raise ValueError("'stack' has incoherent layers (coherent=False): only solve_4x4() "
                         "treats them")
    if unit is None and (stack.has_materials or stack.unit is not None):
        raise ValueError("'unit' is missing: the stack holds materials or states its thickness "
                         "unit, so say whether the wavelengths are in \"nm\" or \"um\"")
    if unit is not None:
        unit = ck.length_unit(unit)
    lam = np.array([ck.one_number(wavelength, "wavelength")], np.float64)
    if not lam[0] > 0:
        raise ValueError("'wavelength' must be positive, not %s" % lam[0])
    thickness = stack.thickness
    if stack.unit is not None and stack.unit != unit:
        thickness = np.ascontiguousarray(ck.from_um(ck.to_um(thickness, stack.unit), unit))
    eps = _tensors(stack, lam, unit)
    _checked(stack, eps, 1, thickness)
    return np.ascontiguousarray(eps[0].ravel()), np.ascontiguousarray(thickness, np.float64), \
        float(lam[0])
