"""Stacks with incoherent layers and Mueller matrices averaged over an
aperture, a spectral band and a thickness spread: Mueller-level results,
computed by the library's four-by-four Mueller sweep."""
import math

import numpy as np
import xarray as xr

from . import _checks as ck
from . import _core
from . import _sweep
from .conventions import CONVENTION
from .polarimetry import STOKES
from .stack import stack_spectrum

POWER_NAMES = ("Rp", "Rs", "Tp", "Ts")
_NODE_LIMITS = {"radial": 256, "azimuth": 1024, "spectral": 256, "thickness": 256}
_NODE_DEFAULTS = {"radial": 8, "azimuth": 16, "spectral": 16, "thickness": 16}


def _mueller_sweep(layers, w, points, rules, nodes_eps, threads, progress, label, out, k):
    """Points of the Mueller-level sweep at wavelength index w into row k
    of the outputs ``out`` (mueller (n_w, n_p, 32), power (n_w, n_p, 4),
    status (n_w, n_p))."""
    eps_o = np.ascontiguousarray(layers["eps_o"][w])
    eps_e = np.ascontiguousarray(layers["eps_e"][w])
    coherent = np.ascontiguousarray(layers["coherent"], dtype=np.int32)
    n_sets = 0
    nodes_o = nodes_e = np.zeros(1, np.complex128)
    if nodes_eps is not None:
        nodes_o, nodes_e, n_sets = nodes_eps
    mueller, power, status = out["mueller"][k], out["power"][k], out["status"][k]
    normalised = np.empty((points["angle"].size, 32))
    wavelength = float(layers["wavelength"][w])

    def routine(first, count, threads):
        return _core.mueller_average_block(
            eps_o, eps_e, layers["phi"], layers["theta"], layers["thickness"], coherent,
            wavelength, points["angle"], points["psi"], rules, n_sets, nodes_o, nodes_e, first,
            count, mueller[first:first + count], normalised[first:first + count],
            power[first:first + count], status[first:first + count], threads)
    nodes = rules.radial * rules.azimuth * rules.spectral * rules.thickness
    worst = _sweep.run_blocks(routine, points["angle"].size, threads,
                              1.5e-6 * (layers["eps_o"].shape[1] + 1) * nodes, progress, label)
    if worst == 2:
        raise MemoryError("the %s could not allocate its working memory" % label)
    if worst == 4:
        raise ValueError("the thickness distribution reaches negative thicknesses at its outer "
                         "nodes: give a smaller 'thickness_sd' or fewer thickness nodes")
    if worst == 3:
        raise ValueError("the %s refused the stack" % label)


def _result(layers, wavelengths, points, out, angle_unit, label):
    m = out["mueller"]
    failed = out["status"] != 0
    m[failed] = np.nan
    out["power"][failed] = np.nan
    # 32 values per point: reflection then transmission, column by column.
    shape = m.shape[:2]
    mr = m[..., :16].reshape(shape + (4, 4)).swapaxes(-1, -2)
    mt = m[..., 16:].reshape(shape + (4, 4)).swapaxes(-1, -2)
    dims = ("wavelength", "point")
    data = {name: (dims, out["power"][..., k]) for k, name in enumerate(POWER_NAMES)}
    data["mr"] = (dims + ("out", "in"), mr)
    data["mt"] = (dims + ("out", "in"), mt)
    data["status"] = (dims, out["status"])
    if (out["status"] == 1).any():
        _sweep.singular_warning(out["status"], label)
    coords = {"wavelength": ("wavelength", wavelengths),
              "angle": ("point", points["given_angle"]), "psi": ("point", points["given_psi"]),
              "out": list(STOKES), "in": list(STOKES)}
    return xr.Dataset(data, coords=coords, attrs={
        "solver": label, "outputs": "mueller", "angle_unit": angle_unit,
        "wavelength_unit": layers["unit"] or "length unit of the thicknesses",
        "convention": CONVENTION,
        "units": "Stokes vectors of the normal Poynting flux: m11 is the power fraction of "
                 "unpolarised light"})


def _outputs(n_w, n_p):
    return {"mueller": np.empty((n_w, n_p, 32)), "power": np.empty((n_w, n_p, 4)),
            "status": np.empty((n_w, n_p), np.int32)}


def incoherent_sweep(stack, angle, psi, wavelength, unit, angle_unit, threads, progress,
                     client):
    """solve_4x4() of a stack with incoherent layers: the Mueller-level
    sweep at each wavelength."""
    angle_unit = ck.angle_unit(angle_unit)
    threads = ck.threads(threads)
    progress = ck.flag(progress, "progress")
    if client is not None:
        raise ValueError("'client': stacks with incoherent layers are computed locally")
    layers = stack_spectrum(stack, wavelength, unit, incoherent_ok=True)
    points = _sweep.sweep_points(angle, psi, angle_unit)
    n_w, n_p = layers["wavelength"].size, points["angle"].size
    out = _outputs(n_w, n_p)
    label = "four-by-four solver (incoherent layers)"
    for w in range(n_w):
        _mueller_sweep(layers, w, points, _core.AverageRules(), None, threads, progress, label,
                       out, w)
    return _result(layers, layers["wavelength"], points, out, angle_unit, label)


def _non_negative(x, name):
    v = ck.one_number(x, name)
    if v < 0:
        raise ValueError("'%s' must be one finite number, not negative" % name)
    return float(v)


def average_mueller(stack, angle, psi=0.0, wavelength=None, unit=None, aperture=0.0,
                    bandwidth=0.0, line_shape="gaussian", thickness_sd=0.0,
                    thickness_layer=None, nodes=None, angle_unit="rad", threads=0,
                    progress=False):
    """Mueller matrices and power fractions averaged over a uniformly filled
    aperture (numerical aperture ``aperture``), a spectral band (full width
    ``bandwidth`` of a "gaussian" or "top_hat" line) and a Gaussian spread
    ``thickness_sd`` of the thickness of inner layer ``thickness_layer``
    (counted from 0), by Gauss quadrature (``nodes``: a dict of radial,
    azimuth, spectral, thickness counts). One wavelength, in ``unit``.

    Returns
    -------
    xarray.Dataset
        A Mueller-level result: ``Rp, Rs, Tp, Ts`` and the raw Mueller
        matrices ``mr`` and ``mt`` (out, in), dimensions (wavelength, point).
    """
    angle_unit = ck.angle_unit(angle_unit)
    ck.choice(line_shape, ("gaussian", "top_hat"), "line_shape")
    lam = ck.one_number(wavelength, "wavelength")
    if not lam > 0:
        raise ValueError("'wavelength' must be one finite, positive number")
    layers = stack_spectrum(stack, [lam], unit, incoherent_ok=True)
    counts = dict(_NODE_DEFAULTS)
    if nodes is not None:
        if not isinstance(nodes, dict) or set(nodes) - set(counts):
            raise ValueError("'nodes' must be a dict of radial, azimuth, spectral, thickness "
                             "(any of them)")
        for name, value in nodes.items():
            if not ck.is_number(value) or value != int(value) or not \
                    1 <= value <= _NODE_LIMITS[name]:
                raise ValueError("'nodes' %s must be a whole number from 1 to %d"
                                 % (name, _NODE_LIMITS[name]))
            counts[name] = int(value)
    rules = _core.AverageRules()
    rules.aperture = _non_negative(aperture, "aperture")
    n0 = math.sqrt(layers["eps_o"][0, 0].real)
    if rules.aperture > 0:
        if not rules.aperture < n0:
            raise ValueError("'aperture' %s must be below the index %s of the incidence medium"
                             % (rules.aperture, n0))
        rules.radial, rules.azimuth = counts["radial"], counts["azimuth"]
    bandwidth = _non_negative(bandwidth, "bandwidth")
    nodes_eps = None
    if bandwidth > 0:
        rules.line_shape = 1 if line_shape == "gaussian" else 2
        rules.bandwidth = bandwidth
        rules.spectral = counts["spectral"]
        code, band, _ = _core.spectral_nodes(rules.line_shape, rules.spectral, float(lam),
                                             bandwidth)
        if code != 0:
            raise ValueError("'bandwidth' %s is too wide for the wavelength %s: the band would "
                             "reach wavelengths that are not positive" % (bandwidth, lam))
        if stack.materials is not None:
            at = stack_spectrum(stack, band, layers["unit"], incoherent_ok=True)
            nodes_eps = (np.ascontiguousarray(at["eps_o"]).ravel(),
                         np.ascontiguousarray(at["eps_e"]).ravel(), rules.spectral)
    sd = _non_negative(thickness_sd, "thickness_sd")
    if sd > 0:
        n = stack.n_layers
        if not (ck.is_number(thickness_layer) and thickness_layer == int(thickness_layer)
                and 1 <= thickness_layer <= n - 2):
            raise ValueError("'thickness_layer' must name one inner layer of the stack (1 to %d)"
                             " when 'thickness_sd' is given" % (n - 2))
        if stack.unit is not None and stack.unit != layers["unit"]:
            sd = ck.from_um(ck.to_um(sd, stack.unit), layers["unit"])
        rules.thickness_layer = int(thickness_layer)
        rules.thickness_sd = sd
        rules.thickness = counts["thickness"]
    if rules.radial * rules.azimuth * rules.spectral * rules.thickness > 4194304:
        raise ValueError("'nodes' asks for more than 4194304 nodes per sweep point in all")
    points = _sweep.sweep_points(angle, psi, angle_unit)
    if rules.aperture > 0:
        widest = np.abs(points["angle"]).max() + math.asin(rules.aperture / n0)
        if not widest < math.pi / 2:
            raise ValueError("the cone of 'aperture' %s around the angles reaches grazing "
                             "incidence" % rules.aperture)
    threads = ck.threads(threads)
    progress = ck.flag(progress, "progress")
    out = _outputs(1, points["angle"].size)
    label = "four-by-four solver (averaged Mueller matrices)"
    _mueller_sweep(layers, 0, points, rules, nodes_eps, threads, progress, label, out, 0)
    return _result(layers, layers["wavelength"], points, out, angle_unit, label)
