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
from .solvers import check_outcome, entry_warning
from .stack import library_stack, stack_spectrum

POWER_NAMES = ("Rp", "Rs", "Tp", "Ts")
_NODE_LIMITS = {"radial": 256, "azimuth": 1024, "spectral": 256, "thickness": 256}
_NODE_DEFAULTS = {"radial": 8, "azimuth": 16, "spectral": 16, "thickness": 16}


def _run(routine, n, threads, progress, label, seconds, n_layers, spread=False):
    worst = _sweep.run_blocks(routine, n, threads, seconds, progress, label)
    if spread and worst == _core.BAD_ARGUMENT:
        # Every other argument the library refuses is checked before the sweep.
        raise ValueError("the thickness distribution reaches negative thicknesses at its outer "
                         "nodes: give a smaller 'thickness_sd' or fewer thickness nodes")
    check_outcome(worst, label, n_layers)


def _result(layers, wavelengths, points, out, angle_unit, label):
    m = out["mueller"]
    # 32 values per point: reflection then transmission, column by column.
    shape = m.shape[:2]
    mr = m[..., :16].reshape(shape + (4, 4)).swapaxes(-1, -2)
    mt = m[..., 16:].reshape(shape + (4, 4)).swapaxes(-1, -2)
    dims = ("wavelength", "point")
    data = {name: (dims, out["power"][..., k]) for k, name in enumerate(POWER_NAMES)}
    data["mr"] = (dims + ("out", "in"), mr)
    data["mt"] = (dims + ("out", "in"), mt)
    data["status"] = (dims, out["status"])
    entry_warning(out["status"], label)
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
    # Judged before anything is allocated: 36 doubles and a status per entry.
    bytes_needed = n_w * n_p * (36 * 8 + 4)
    if bytes_needed >= 2**28:
        ck.check_sweep_size(n_w * n_p, bytes_needed, "'wavelength', 'angle' and 'psi'")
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
    stack_arrays = library_stack(layers)
    mueller = out["mueller"].reshape(-1, 32)
    power = out["power"].reshape(-1, 4)
    status = out["status"].reshape(-1)

    def routine(first, count, threads):
        end = first + count
        return _core.grid_block(0, stack_arrays, layers["wavelength"], points["angle"],
                                points["psi"], first, count, mueller[first:end],
                                power[first:end], None, None, status[first:end], threads)
    _run(routine, n_w * n_p, threads, progress, label, 1.5e-6 * (stack.n_layers + 1),
         stack.n_layers)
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
    rules = _core.Average()
    rules.numerical_aperture = _non_negative(aperture, "aperture")
    n0 = math.sqrt(layers["eps_o"][0, 0].real)
    rules.n_radial = rules.n_azimuth = rules.n_spectral = rules.n_thickness = 1
    rules.thickness_layer = -1
    if rules.numerical_aperture > 0:
        if not rules.numerical_aperture < n0:
            raise ValueError("'aperture' %s must be below the index %s of the incidence medium"
                             % (rules.numerical_aperture, n0))
        rules.n_radial, rules.n_azimuth = counts["radial"], counts["azimuth"]
    bandwidth = _non_negative(bandwidth, "bandwidth")
    stack_layers = layers
    if bandwidth > 0:
        rules.line_shape = 1 if line_shape == "gaussian" else 2
        rules.bandwidth = bandwidth
        rules.n_spectral = counts["spectral"]
        code, band, _ = _core.line_shape_nodes(rules.line_shape, rules.n_spectral, float(lam),
                                               bandwidth)
        if code != 0:
            raise ValueError("'bandwidth' %s is too wide for the wavelength %s: the band would "
                             "reach wavelengths that are not positive" % (bandwidth, lam))
        if stack.materials is not None:
            # A stack with materials has its permittivities at every node of
            # the band, one set per node.
            stack_layers = stack_spectrum(stack, band, layers["unit"], incoherent_ok=True)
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
        rules.n_thickness = counts["thickness"]
    if rules.n_radial * rules.n_azimuth * rules.n_spectral * rules.n_thickness > 4194304:
        raise ValueError("'nodes' asks for more than 4194304 nodes per sweep point in all")
    points = _sweep.sweep_points(angle, psi, angle_unit)
    if rules.numerical_aperture > 0:
        widest = np.abs(points["angle"]).max() + math.asin(rules.numerical_aperture / n0)
        if not widest < math.pi / 2:
            raise ValueError("the cone of 'aperture' %s around the angles reaches grazing "
                             "incidence" % rules.numerical_aperture)
    threads = ck.threads(threads)
    progress = ck.flag(progress, "progress")
    out = _outputs(1, points["angle"].size)
    label = "four-by-four solver (averaged Mueller matrices)"
    stack_arrays = library_stack(stack_layers)
    mueller, power, status = out["mueller"][0], out["power"][0], out["status"][0]
    nodes = rules.n_radial * rules.n_azimuth * rules.n_spectral * rules.n_thickness

    def routine(first, count, threads):
        end = first + count
        return _core.average_block(stack_arrays, rules, float(lam), points["angle"],
                                   points["psi"], first, count, mueller[first:end],
                                   power[first:end], status[first:end], threads)
    _run(routine, points["angle"].size, threads, progress, label,
         1.5e-6 * (stack.n_layers + 1) * nodes, stack.n_layers, spread=sd > 0)
    return _result(layers, layers["wavelength"], points, out, angle_unit, label)
