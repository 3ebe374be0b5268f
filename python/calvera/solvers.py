"""The two solvers over sweeps of (wavelength, direction of incidence):
results as xarray Datasets with dimensions ``wavelength`` and ``point``."""
import functools
import warnings

import numpy as np
import xarray as xr

from . import _checks as ck
from . import _core
from . import _sweep
from .conventions import CONVENTION
from .stack import library_stack, stack_spectrum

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


def _outputs(solver, shape):
    """New output arrays of a sweep: for the four-by-four solver r, t
    (complex) and R, T, 4 values per entry each; for the two-by-two t and
    T."""
    names = ("r", "t", "R", "T") if solver == 4 else ("t", "T")
    return {n: np.empty(shape + (4,), np.complex128 if n.islower() else np.float64)
            for n in names}


def _grid_piece(solver, stack, wavelengths, angles, azimuths, first, count, threads):
    """Entries [first, first + count) of a sweep into new arrays (a piece
    of a distributed sweep, computed on a worker)."""
    out = _outputs(solver, (count,))
    status = np.empty(count, np.int32)
    arrays = list(out.values()) + [None] * (4 - len(out))
    _core.grid_block(solver, library_stack(stack), wavelengths, angles, azimuths, first, count,
                     *arrays, status, threads)
    return out, status


def check_outcome(worst, label, n_layers):
    """Errors for the codes that concern a whole call."""
    if worst == _core.NO_MEMORY:
        raise MemoryError("the %s could not allocate its working memory for a stack of %d "
                          "layers: free memory or use fewer threads ('threads')"
                          % (label, n_layers))
    if worst >= _core.BAD_STACK:
        raise ValueError("the %s refused the call: %s" % (label, _core.status_string(worst)))


def entry_warning(status, label):
    """One warning for the entries the library could not compute (NaN)."""
    bad = status != _core.OK
    if bad.any():
        codes = [int(c) for c in np.unique(status[bad])[:3]]
        warnings.warn("the %s could not compute %d entr%s of the sweep (%s); %s NaN"
                      % (label, bad.sum(), "y" if bad.sum() == 1 else "ies",
                         "; ".join(_core.status_string(c) for c in codes),
                         "it is" if bad.sum() == 1 else "they are"),
                      RuntimeWarning, stacklevel=4)


def _check_common(threads, progress, client):
    threads = ck.threads(threads)
    progress = ck.flag(progress, "progress")
    client = _sweep.check_client(client)
    return threads, progress, client


def _solver_sweep(solver, stack, angle, psi, wavelength, unit, angle_unit, threads, progress,
                  client):
    angle_unit = ck.angle_unit(angle_unit)
    threads, progress, client = _check_common(threads, progress, client)
    solver_info = _SOLVERS[solver]
    per = solver_info["per"]
    layers = stack_spectrum(stack, wavelength, unit)
    points = _sweep.sweep_points(angle, psi, angle_unit)
    n_w, n_p = layers["wavelength"].size, points["angle"].size
    entries = n_w * n_p
    if entries > 2**31 - 1:
        raise ValueError("'wavelength', 'angle' and 'psi' give a sweep of %d entries; at most "
                         "2147483647 are computed in one call" % entries)
    bytes_needed = entries * (per * 24 + 4)  # amplitudes, powers, status
    if bytes_needed >= 2**28:
        ck.check_sweep_size(entries, bytes_needed, "'wavelength', 'angle' and 'psi'")
    out = _outputs(solver, (n_w, n_p))
    status = np.empty((n_w, n_p), np.int32)
    flat = {n: a.reshape(-1, 4) for n, a in out.items()}
    flat_s = status.reshape(-1)
    args = (layers["wavelength"], points["angle"], points["psi"])
    if client is not None:
        piece = functools.partial(_grid_piece, solver, layers, *args)
        worst = 0
        for first, (values, s) in _sweep.run_pieces(client, piece, entries, None, threads):
            for n in flat:
                flat[n][first:first + s.size] = values[n]
            flat_s[first:first + s.size] = s
            worst = max(worst, int(s.max(initial=0)))
    else:
        stack_arrays = library_stack(layers)

        def routine(first, count, threads):
            block = [flat[n][first:first + count] for n in flat]
            return _core.grid_block(solver, stack_arrays, *args, first, count,
                                    *(block + [None] * (4 - len(block))),
                                    flat_s[first:first + count], threads)
        worst = _sweep.run_blocks(routine, entries, threads,
                                  _sweep.seconds_guess(stack.n_layers, solver_info["seconds"]),
                                  progress, solver_info["label"])
    check_outcome(worst, solver_info["label"], stack.n_layers)
    entry_warning(status, solver_info["label"])
    amplitude_names, power_names = solver_info["names"]
    data = {}
    for k, name in enumerate(amplitude_names):
        data[name] = (("wavelength", "point"), out[name[0]][:, :, k % 4])
    for k, name in enumerate(power_names):
        data[name] = (("wavelength", "point"), out[name[0]][:, :, k % 4])
    data["status"] = (("wavelength", "point"), status)
    coords = {"wavelength": ("wavelength", layers["wavelength"]),
              "angle": ("point", points["given_angle"]),
              "psi": ("point", points["given_psi"])}
    attrs = {"solver": solver_info["label"], "angle_unit": angle_unit,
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
    ds["status"].attrs["meaning"] = ("the library's status of each entry: 0 computed; "
                                     "otherwise its outputs are NaN")
    return ds


def solve_4x4(stack, angle, psi=0.0, wavelength=None, unit=None, angle_unit="rad", threads=0,
              progress=False, client=None):
    """Four-by-four scattering-matrix solver (all multiple reflections).

    Parameters
    ----------
    stack : Stack or LayerStack
        Made by :func:`uniaxial_stack` or :func:`layer_stack` (general
        layers: biaxial, gyrotropic, any tensor; ``client`` and
        ``progress`` are not used for them): incidence medium, films, exit
        medium.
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
    from .layer_stack import LayerStack, tensor_sweep
    if isinstance(stack, LayerStack):
        return tensor_sweep(stack, angle, psi, wavelength, unit, angle_unit, threads)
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
    ``Tpp ... Tss`` only. Stacks of general layers (:func:`layer_stack`)
    are refused: solve them with :func:`solve_4x4`."""
    from .layer_stack import LayerStack
    if isinstance(stack, LayerStack):
        raise TypeError("the two-by-two solver takes stacks of uniaxial layers "
                        "(uniaxial_stack()); solve a stack of general layers (layer_stack()) "
                        "with solve_4x4()")
    return _solver_sweep(2, stack, angle, psi, wavelength, unit, angle_unit, threads, progress,
                         client)
