"""The two solvers over sweeps of (wavelength, direction of incidence):
results as xarray Datasets with dimensions ``wavelength`` and ``point``."""
import functools

import numpy as np
import xarray as xr

from . import _checks as ck
from . import _core
from . import _sweep
from .conventions import CONVENTION
from .stack import stack_spectrum

AMPLITUDES_4X4 = ("rpp", "rsp", "rps", "rss", "tpp", "tsp", "tps", "tss")
POWERS_4X4 = ("Rpp", "Rsp", "Rps", "Rss", "Tpp", "Tsp", "Tps", "Tss")
AMPLITUDES_2X2 = AMPLITUDES_4X4[4:]
POWERS_2X2 = POWERS_4X4[4:]

_SOLVERS = {
    4: {"label": "four-by-four solver", "per": 8, "seconds": 1e-6,
        "names": (AMPLITUDES_4X4, POWERS_4X4)},
    2: {"label": "two-by-two solver", "per": 4, "seconds": 9e-7,
        "names": (AMPLITUDES_2X2, POWERS_2X2)},
}


def _library_inputs(layers, points):
    return (np.ascontiguousarray(layers["eps_o"]), np.ascontiguousarray(layers["eps_e"]),
            layers["phi"], layers["theta"], layers["thickness"], layers["wavelength"],
            points["angle"], points["psi"])


def _grid_piece(solver, inputs, first, count, threads):
    """Entries [first, first + count) of a sweep into new arrays (the piece
    of a distributed sweep, computed on a worker)."""
    per = _SOLVERS[solver]["per"]
    amplitude = np.empty((count, per), np.complex128)
    power = np.empty((count, per), np.float64)
    status = np.empty(count, np.int32)
    _core.spectral_block(solver, *inputs, first, count, amplitude, power, status, threads)
    return amplitude, power, status


def _check_common(threads, progress, client):
    threads = ck.threads(threads)
    progress = ck.flag(progress, "progress")
    client = _sweep.check_client(client)
    return threads, progress, client


def _solver_sweep(solver, stack, angle, psi, wavelength, unit, angle_unit, threads, progress,
                  client):
    angle_unit = ck.angle_unit(angle_unit)
    threads, progress, client = _check_common(threads, progress, client)
    spec = _SOLVERS[solver]
    per = spec["per"]
    layers = stack_spectrum(stack, wavelength, unit)
    points = _sweep.sweep_points(angle, psi, angle_unit)
    n_w, n_p = layers["wavelength"].size, points["angle"].size
    entries = n_w * n_p
    if entries > 2**31 - 1:
        raise ValueError("'wavelength', 'angle' and 'psi' give a sweep of %d entries; at most "
                         "2147483647 are computed in one call" % entries)
    bytes_needed = entries * (per * 24 + 4)
    if bytes_needed >= 2**28:
        ck.check_sweep_size(entries, bytes_needed, "'wavelength', 'angle' and 'psi'")
    amplitude = np.empty((n_w, n_p, per), np.complex128)
    power = np.empty((n_w, n_p, per), np.float64)
    status = np.empty((n_w, n_p), np.int32)
    flat_a = amplitude.reshape(-1, per)
    flat_p = power.reshape(-1, per)
    flat_s = status.reshape(-1)
    inputs = _library_inputs(layers, points)
    if client is not None:
        piece = functools.partial(_grid_piece, solver, inputs)
        worst = 0
        for first, (a, p, s) in _sweep.run_pieces(client, piece, entries, None, threads):
            flat_a[first:first + s.size] = a
            flat_p[first:first + s.size] = p
            flat_s[first:first + s.size] = s
            worst = max(worst, int(s.max(initial=0)))
    else:
        def routine(first, count, threads):
            return _core.spectral_block(solver, *inputs, first, count,
                                        flat_a[first:first + count],
                                        flat_p[first:first + count],
                                        flat_s[first:first + count], threads)
        worst = _sweep.run_blocks(routine, entries, threads,
                                  _sweep.seconds_guess(stack.n_layers, spec["seconds"]),
                                  progress, spec["label"])
    if worst >= 2:
        if worst == 2:
            raise MemoryError("the %s could not allocate its working memory for a stack of %d "
                              "layers: free memory or use fewer threads ('threads')"
                              % (spec["label"], stack.n_layers))
        raise ValueError("the %s refused the stack" % spec["label"])
    failed = status != 0
    if failed.any():
        amplitude[failed] = np.nan + 1j * np.nan
        power[failed] = np.nan
        _sweep.singular_warning(status, spec["label"])
    amplitude_names, power_names = spec["names"]
    data = {}
    for k, name in enumerate(amplitude_names):
        data[name] = (("wavelength", "point"), amplitude[:, :, k])
    for k, name in enumerate(power_names):
        data[name] = (("wavelength", "point"), power[:, :, k])
    data["status"] = (("wavelength", "point"), status)
    coords = {"wavelength": ("wavelength", layers["wavelength"]),
              "angle": ("point", points["given_angle"]),
              "psi": ("point", points["given_psi"])}
    attrs = {"solver": spec["label"], "angle_unit": angle_unit,
             "wavelength_unit": layers["unit"] or "length unit of the thicknesses",
             "outputs": "physical", "convention": CONVENTION}
    ds = xr.Dataset(data, coords=coords, attrs=attrs)
    ds["wavelength"].attrs["units"] = layers["unit"] or "length unit of the thicknesses"
    ds["angle"].attrs["units"] = angle_unit
    ds["psi"].attrs["units"] = angle_unit
    for name in power_names:
        ds[name].attrs["units"] = "fraction of the incident power (normal Poynting flux)"
    for name in amplitude_names:
        ds[name].attrs["units"] = "ratio of electric-field amplitudes"
    ds["status"].attrs["meaning"] = "0 computed; 1 singular matrix (outputs NaN)"
    return ds


def solve_4x4(stack, angle, psi=0.0, wavelength=None, unit=None, angle_unit="rad", threads=0,
              progress=False, client=None):
    """Four-by-four scattering-matrix solver (all multiple reflections).

    Parameters
    ----------
    stack : Stack
        Made by :func:`uniaxial_stack`: incidence medium, films, exit medium.
    angle : float or array
        Angles of incidence in the incidence medium, in ``angle_unit``,
        strictly between -90 and 90 degrees.
    psi : float or array
        Azimuthal rotation of the whole stack for each point, added to every
        layer's ``phi``. ``angle`` and ``psi`` are broadcast to a common
        length (the longer a whole multiple of the shorter).
    wavelength : float or array
        Vacuum wavelengths, positive, in ``unit``; every point is computed at
        every wavelength.
    unit : {"nm", "um"}, optional
        Unit of the wavelengths; needed when the stack holds materials or has
        a thickness unit.
    angle_unit : {"rad", "deg"}
    threads : int
        Most threads (0: one per core); the same bits for every count.
    progress : bool
        Show a tqdm progress bar.
    client : dask.distributed.Client, optional
        Cut the sweep into one piece per worker, computed on the workers;
        the same bits as a local sweep.

    Returns
    -------
    xarray.Dataset
        Dimensions ``wavelength`` and ``point`` (coordinates ``angle`` and
        ``psi`` on ``point``); complex ``rpp ... tss`` (E-field Jones
        amplitudes, first letter the outgoing polarisation) and ``Rpp ...
        Tss`` (power fractions), ``status``; units and the convention in the
        attributes. ``.to_dataframe()`` gives the long table.
    """
    if stack is not None and getattr(stack, "has_incoherent_layers", False):
        from .incoherent import incoherent_sweep
        return incoherent_sweep(stack, angle, psi, wavelength, unit, angle_unit, threads,
                                progress, client)
    return _solver_sweep(4, stack, angle, psi, wavelength, unit, angle_unit, threads, progress,
                         client)


def solve_2x2(stack, angle, psi=0.0, wavelength=None, unit=None, angle_unit="rad", threads=0,
              progress=False, client=None):
    """Two-by-two extended-Jones solver: transmission by the forward waves
    alone (no multiple reflections). Arguments and result as
    :func:`solve_4x4`, with the transmission variables ``tpp ... tss`` and
    ``Tpp ... Tss`` only."""
    return _solver_sweep(2, stack, angle, psi, wavelength, unit, angle_unit, threads, progress,
                         client)
