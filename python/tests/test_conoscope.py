"""Conoscopic maps: the R package's map of a uniaxial plate, and, for an
isotropic stack, no light between crossed polarisers where the polariser
lies in the plane of incidence, the p transmittance between parallel ones."""
import matplotlib
import numpy as np
import pytest

import calvera
from conftest import R

matplotlib.use("Agg")


@pytest.mark.parametrize("method", ["4x4", "2x2"])
def test_map_of_a_plate_has_the_bits_of_the_r_package(rscript, method):
    plate = dict(eps_o=[1.0, 1.52**2, 1.0], eps_e=[1.0, 1.72**2, 1.0], thickness=[0, 25.0, 0])
    py = calvera.conoscope(calvera.uniaxial_stack(**plate), wavelength=0.55, max_angle=60,
                           n_angle=12, n_azimuth=24, polariser=10, angle_unit="deg",
                           method=method)
    r = rscript("m <- conoscope(uniaxial_stack(eps_o = %s, eps_e = %s, thickness = %s), "
                "wavelength = %s, max_angle = 60, n_angle = 12, n_azimuth = 24, polariser = 10, "
                "angle_unit = 'deg', method = '%s')\nhex('t', m$transmission)\nhex('a', m$angle)"
                % (R(plate["eps_o"]), R(plate["eps_e"]), R(plate["thickness"]), R(0.55), method))
    # The same cells; R's matrix is angle by azimuth, column by column.
    assert np.array_equal(r["a"], py.angle.values)
    assert np.array_equal(py.transmission.values[0].ravel(order="F"), r["t"])
    assert py.transmission.values.max() > 0.5
    assert py.attrs["method"] == method


def test_two_by_two_map_approximates_the_four_by_four_one():
    # A plate in air: the two solvers differ by the faces' multiple
    # reflections, a few per cent of the transmission.
    plate = calvera.uniaxial_stack(eps_o=[1.0, 1.52**2, 1.0], eps_e=[1.0, 1.72**2, 1.0],
                                   thickness=[0, 25.0, 0])
    kwargs = dict(wavelength=0.55, max_angle=40, n_angle=6, n_azimuth=16, angle_unit="deg")
    exact = calvera.conoscope(plate, **kwargs).transmission.values
    forward = calvera.conoscope(plate, method="2x2", **kwargs).transmission.values
    assert np.max(np.abs(exact - forward)) < 0.1
    assert not np.array_equal(exact, forward)


def test_isotropic_stack_keeps_p_light_p():
    stack = calvera.uniaxial_stack([1.0, 2.4, 2.25], thickness=[0, 0.3, 0])
    kwargs = dict(wavelength=0.6, max_angle=60, n_angle=5, n_azimuth=8, polariser=22.5,
                  angle_unit="deg")
    crossed = calvera.conoscope(stack, polarisers="crossed", **kwargs)
    parallel = calvera.conoscope(stack, polarisers="parallel", **kwargs)
    # The cells of azimuth 22.5 degrees have the polariser along p.
    j = int(np.flatnonzero(crossed.azimuth.values == 22.5)[0])
    assert np.allclose(crossed.transmission.values[0, :, j], 0, atol=1e-15)
    sweep = calvera.solve_4x4(stack, angle=crossed.angle.values, wavelength=0.6,
                              angle_unit="deg")
    assert np.allclose(parallel.transmission.values[0, :, j], sweep.Tpp.values[0], atol=1e-13)
    ax = calvera.plot_conoscope(crossed)
    low, high = ax.collections[0].get_clim()
    values = crossed.transmission.values
    assert low == values.min() and high == values.max()


@pytest.mark.parametrize("changes, match", [
    (dict(max_angle=90), "max_angle"), (dict(n_angle=1), "n_angle"),
    (dict(polarisers="perpendicular"), "polarisers"), (dict(polariser=np.nan), "polariser"),
    (dict(method="exact"), "method"),
])
def test_bad_maps(changes, match):
    args = dict(stack=calvera.uniaxial_stack([1.0, 2.25]), wavelength=0.5, angle_unit="deg")
    args.update(changes)
    with pytest.raises(ValueError, match=match):
        calvera.conoscope(**args)
