"""Fields in depth and the power each film absorbs."""
import numpy as np
import xarray as xr

from . import _checks as ck
from . import _core
from . import _sweep
from .solvers import check_outcome, entry_warning
from .stack import library_stack, stack_spectrum


def _jones_vector(polarisation):
    if isinstance(polarisation, str):
        if polarisation == "p":
            return np.array([1, 0], np.complex128)
        if polarisation == "s":
            return np.array([0, 1], np.complex128)
        raise ValueError("'polarisation' must be \"p\", \"s\" or a Jones vector (E_p, E_s)")
    v = ck.finite_array(polarisation, "polarisation", complex_ok=True)
    if v.size != 2 or not (v != 0).any():
        raise ValueError("'polarisation' must be \"p\", \"s\" or a Jones vector (E_p, E_s) of "
                         "two finite numbers, not both zero")
    return v.astype(np.complex128)


def _one_stack(stack, wavelength, unit):
    lam = ck.one_number(wavelength, "wavelength")
    layers = stack_spectrum(stack, [lam], unit)
    return layers, float(lam)


def _interfaces(thickness):
    n = thickness.size
    if n < 2:
        return np.empty(0)
    return np.cumsum(np.concatenate([[0.0], thickness[1:-1]]))


def field_profile(stack, angle, psi=0.0, wavelength=None, polarisation="p", z=None, unit=None,
                  angle_unit="rad"):
    """The electric field through a stack for one direction of incidence.

    Parameters
    ----------
    stack : Stack or LayerStack
    angle, psi : float
        One direction, in ``angle_unit``.
    wavelength : float
        In ``unit`` (or the thicknesses' unit).
    polarisation : "p", "s" or (E_p, E_s)
        The incident wave's Jones vector.
    z : array, optional
        Depths from the first interface (negative in the incidence medium);
        by default 501 depths from half a wavelength before the stack to
        half a wavelength behind it, and the interfaces.

    Returns
    -------
    xarray.Dataset
        ``Ex, Ey, Ez`` (complex, in units of the incident field) and ``E2``
        = |E|^2 along dimension ``z``, with the ``layer`` of each depth.
    """
    from .layer_stack import LayerStack, fields_stack
    angle_unit = ck.angle_unit(angle_unit)
    general = isinstance(stack, LayerStack)
    if general:
        eps, thickness, lam = fields_stack(stack, wavelength, unit)
    else:
        layers, lam = _one_stack(stack, wavelength, unit)
        thickness = layers["thickness"]
    a = ck.finite_array(angle, "angle")
    p = ck.finite_array(psi, "psi")
    if a.size != 1:
        raise ValueError("'angle' must be one angle of incidence (a sweep belongs to "
                         "absorption())")
    if p.size != 1:
        raise ValueError("'psi' must be one azimuth offset")
    points = _sweep.sweep_points(a, p, angle_unit)
    jones = _jones_vector(polarisation)
    interfaces = _interfaces(thickness)
    if z is None:
        margin = lam / 2
        last = interfaces[-1] if interfaces.size else 0.0
        z = np.unique(np.concatenate([np.linspace(-margin, last + margin, 501), interfaces]))
    else:
        z = ck.finite_array(z, "z")
    field = np.empty((z.size, 3), np.complex128)
    intensity = np.empty(z.size)
    if general:
        status = _core.tensor_field_profile(eps, thickness, lam, float(points["angle"][0]),
                                            float(points["psi"][0]), jones, z, field, intensity)
    else:
        status = _core.field_profile(library_stack(layers), lam, float(points["angle"][0]),
                                     float(points["psi"][0]), jones, z, field, intensity)
    if status != _core.OK:
        raise ValueError("the field cannot be computed here: %s" % _core.status_string(status))
    layer = np.searchsorted(interfaces, z, side="left")
    return xr.Dataset({"Ex": ("z", field[:, 0]), "Ey": ("z", field[:, 1]),
                       "Ez": ("z", field[:, 2]), "E2": ("z", intensity)},
                      coords={"z": z, "layer": ("z", layer)},
                      attrs={"interfaces": interfaces, "wavelength": lam,
                             "angle": float(points["given_angle"][0]),
                             "psi": float(points["given_psi"][0]), "angle_unit": angle_unit,
                             "polarisation": jones})


def absorption(stack, angle, psi=0.0, wavelength=None, polarisation="p", unit=None,
               angle_unit="rad", threads=0, progress=False):
    """Fractions of the incident power absorbed by each film, reflected and
    transmitted, over a sweep of directions at one wavelength.

    Returns
    -------
    xarray.Dataset
        ``absorbed`` (point, layer: the films, counted from 0 with the
        incidence medium), ``R`` and ``T`` (point).
    """
    from .layer_stack import LayerStack, fields_stack
    angle_unit = ck.angle_unit(angle_unit)
    general = isinstance(stack, LayerStack)
    if general:
        eps, thickness, lam = fields_stack(stack, wavelength, unit)
        n_layers = thickness.size
    else:
        layers, lam = _one_stack(stack, wavelength, unit)
        n_layers = layers["phi"].size
    if n_layers < 3:
        raise ValueError("'stack' has no film between its two half-spaces, so nothing absorbs: "
                         "solve_4x4() gives its R and T")
    points = _sweep.sweep_points(angle, psi, angle_unit)
    jones = _jones_vector(polarisation)
    threads = ck.threads(threads)
    progress = ck.flag(progress, "progress")
    n = points["angle"].size
    films = n_layers - 2
    bytes_needed = n * (8 * (films + 2) + 4)
    if bytes_needed >= 2**28:
        ck.check_sweep_size(n, bytes_needed, "'angle' and 'psi'")
    absorbed = np.empty((n, films))
    reflected, transmitted = np.empty(n), np.empty(n)
    status = np.empty(n, np.int32)
    if general:
        worst = _core.tensor_absorption(eps, thickness, lam, points["angle"], points["psi"], jones,
                                        absorbed, reflected, transmitted, status, threads)
    else:
        stack_arrays = library_stack(layers)

        def routine(first, count, threads):
            return _core.absorption_block(stack_arrays, lam, points["angle"], points["psi"],
                                          jones, first, count, absorbed[first:first + count],
                                          reflected[first:first + count],
                                          transmitted[first:first + count],
                                          status[first:first + count], threads)
        worst = _sweep.run_blocks(routine, n, threads, 2e-6 * (n_layers + 1), progress,
                                  "absorption of the films")
    check_outcome(worst, "absorption of the films", n_layers)
    entry_warning(status, "absorption of the films")
    return xr.Dataset({"absorbed": (("point", "layer"), absorbed), "R": ("point", reflected),
                       "T": ("point", transmitted), "status": ("point", status)},
                      coords={"angle": ("point", points["given_angle"]),
                              "psi": ("point", points["given_psi"]),
                              "layer": np.arange(1, n_layers - 1)},
                      attrs={"angle_unit": angle_unit, "wavelength": lam,
                             "polarisation": jones})
