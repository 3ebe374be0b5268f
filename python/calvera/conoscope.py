"""Conoscopic maps: the power a stack passes between two linear polarisers
over a cone of directions, from either solver's transmission (its Mueller
matrices in units of power, by the library) and the library's transmission
between polarisers."""
import math

import numpy as np
import xarray as xr

from . import _checks as ck
from . import _core
from . import _sweep
from .solvers import check_outcome
from .stack import library_stack, stack_spectrum


def conoscope(stack, wavelength, unit=None, max_angle=None, polarisers="crossed", polariser=0.0,
              n_angle=60, n_azimuth=144, method="4x4", angle_unit="rad", threads=0,
              progress=False):
    """The transmission of a stack between a linear polariser (azimuth
    ``polariser`` in the laboratory frame) and an analyser (crossed or
    parallel) over a polar grid of directions: ``n_angle`` rings of angles
    of incidence up to ``max_angle`` (default 60 degrees) times
    ``n_azimuth`` planes of incidence, each cell at its centre, as the R
    package's conoscope() lays it out. ``method`` is ``"4x4"`` (the
    four-by-four solver, every reflection) or ``"2x2"`` (the two-by-two
    extended-Jones approximation, forward waves only, faster).

    Returns
    -------
    xarray.Dataset
        ``transmission`` (wavelength, angle, azimuth): the fraction of the
        power leaving the polariser that the analyser passes; cell edges in
        the attributes.
    """
    angle_unit = ck.angle_unit(angle_unit)
    ck.choice(polarisers, ("crossed", "parallel"), "polarisers")
    ck.choice(method, ("4x4", "2x2"), "method")
    threads = ck.threads(threads)
    progress = ck.flag(progress, "progress")
    right = math.pi / 2 if angle_unit == "rad" else 90.0
    if max_angle is None:
        max_angle = math.pi / 3 if angle_unit == "rad" else 60.0
    max_angle = ck.one_number(max_angle, "max_angle")
    if not 0 < max_angle < right:
        raise ValueError("'max_angle' must be one number between 0 and %s"
                         % ("pi/2 (radians)" if angle_unit == "rad" else "90 (degrees)"))
    polariser = float(ck.one_number(polariser, "polariser"))
    for name, value, smallest in (("n_angle", n_angle, 2), ("n_azimuth", n_azimuth, 8)):
        if not ck.is_number(value) or value != int(value) or not smallest <= value <= 100000:
            raise ValueError("'%s' must be a whole number from %d to 100000" % (name, smallest))
    n_angle, n_azimuth = int(n_angle), int(n_azimuth)
    layers = stack_spectrum(stack, wavelength, unit)
    angle_edges = np.linspace(0, max_angle, n_angle + 1)
    azimuth_edges = np.linspace(0, 4 * right, n_azimuth + 1)
    angle = (angle_edges[1:] + angle_edges[:-1]) / 2
    azimuth = (azimuth_edges[1:] + azimuth_edges[:-1]) / 2
    analyser = polariser + right if polarisers == "crossed" else polariser
    # One sweep over the grid, the angle varying fastest; the plane of
    # incidence at azimuth beta turns the stack by pi/2 - beta.
    beta = ck.to_radians(np.repeat(azimuth, n_angle), angle_unit)
    incidence = ck.to_radians(np.tile(angle, n_azimuth), angle_unit)
    psi = np.pi / 2 - beta
    n_w, n_p = layers["wavelength"].size, incidence.size
    bytes_needed = n_w * n_p * (4 * 16 + 4 * 8 + 16 * 8 + 4)
    if bytes_needed >= 2**28:
        ck.check_sweep_size(n_w * n_p, bytes_needed, "'n_angle', 'n_azimuth' and 'wavelength'")
    t = np.empty((n_w * n_p, 4), np.complex128)
    T = np.empty((n_w * n_p, 4))
    status = np.empty(n_w * n_p, np.int32)
    stack_arrays = library_stack(layers)
    kind = 4 if method == "4x4" else 2

    def routine(first, count, threads):
        end = first + count
        outputs = ([None, t[first:end], None, T[first:end]] if kind == 4
                   else [t[first:end], T[first:end], None, None])
        return _core.grid_block(kind, stack_arrays, layers["wavelength"], incidence, psi, first,
                                count, *outputs, status[first:end], threads)
    worst = _sweep.run_blocks(routine, n_w * n_p, threads, 2e-6 * (stack.n_layers + 1),
                              progress, "conoscope")
    check_outcome(worst, "conoscope", stack.n_layers)
    # The transmission's Mueller matrices in units of power, from the
    # solver's Jones matrices and power fractions.
    mueller = np.empty((n_w * n_p, 16))
    _core.mueller_of_transmission(t.ravel(), T.ravel(), mueller, np.empty(n_w * n_p, np.int32))
    transmitted = np.empty((n_w, n_azimuth, n_angle))
    chi_in, chi_out = ck.to_radians(polariser, angle_unit), ck.to_radians(analyser, angle_unit)
    # The polarisers' azimuths in each plane of incidence's own (p, s) basis.
    rings = ck.to_radians(azimuth, angle_unit)
    t_block = np.empty(n_angle)
    s_block = np.empty(n_angle, np.int32)
    for w in range(n_w):
        for j, b in enumerate(rings):
            first = w * n_p + j * n_angle
            block = np.ascontiguousarray(mueller[first:first + n_angle])
            _core.transmission_between_polarisers(block, chi_in - b, chi_out - b, t_block,
                                                  s_block)
            transmitted[w, j] = t_block
    return xr.Dataset(
        {"transmission": (("wavelength", "angle", "azimuth"), transmitted.transpose(0, 2, 1))},
        coords={"wavelength": layers["wavelength"], "angle": angle, "azimuth": azimuth},
        attrs={"angle_edges": angle_edges, "azimuth_edges": azimuth_edges,
               "angle_unit": angle_unit, "polarisers": polarisers, "polariser": polariser,
               "analyser": analyser, "method": method,
               "wavelength_unit": layers["unit"] or "length unit of the thicknesses"})


def plot_conoscope(cono, wavelength=0, ax=None, cmap="viridis"):
    """A polar map of a conoscope (radius the angle of incidence, the
    azimuth around), its colour key covering every value of the map."""
    import matplotlib.pyplot as plt
    if ax is None:
        ax = plt.subplots(subplot_kw={"projection": "polar"}, figsize=(6.4, 5.4))[1]
    t = cono["transmission"].values[wavelength]
    azimuth_edges = cono.attrs["azimuth_edges"]
    if cono.attrs["angle_unit"] == "deg":
        azimuth_edges = np.radians(azimuth_edges)
    mesh = ax.pcolormesh(azimuth_edges, cono.attrs["angle_edges"], t, cmap=cmap,
                         vmin=float(np.nanmin(t)), vmax=float(np.nanmax(t)), shading="flat")
    ax.figure.colorbar(mesh, ax=ax, label="transmission between the polarisers")
    return ax
