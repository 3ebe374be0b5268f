"""Properties that hold for every lossless stack: the power of each
incident polarisation is conserved by the four-by-four solver, and the
two-by-two solver, which drops the reflected waves, never transmits more
than it is given where every layer carries propagating waves. (Across a
film in which the waves are evanescent, frustrated total reflection, the
product of single-interface transmissions the two-by-two treatment takes
is no power fraction: for glass | zero-thickness air gap | glass at 57
degrees it gives Tpp = 3.08.)"""
import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import calvera

permittivity = st.floats(1.0, 6.0)
# Tilts and angles of incidence within 1e-3 of zero (but not zero) are left
# to the test of near-degenerate waves below.
tilt = st.one_of(st.just(0.0), st.floats(1e-3, np.pi / 2))
incidence = st.one_of(st.just(0.0), st.floats(1e-3, 1.5))
azimuth = st.floats(0.0, 2 * np.pi)
thickness = st.floats(0.0, 2.0)


@st.composite
def lossless_stacks(draw):
    films = draw(st.integers(1, 4))
    eps_o = [draw(permittivity) for _ in range(films + 2)]
    eps_e = [eps_o[0]] + [draw(permittivity) for _ in range(films)] + [eps_o[-1]]
    return calvera.uniaxial_stack(
        eps_o, eps_e, theta=[0] + [draw(tilt) for _ in range(films)] + [0],
        phi=[0] + [draw(azimuth) for _ in range(films)] + [0],
        thickness=[0] + [draw(thickness) for _ in range(films)] + [0])


@settings(max_examples=60, deadline=None)
@given(lossless_stacks(), incidence, st.floats(0.0, 6.3), st.floats(0.3, 1.5))
def test_lossless_stacks_conserve_power(stack, angle, psi, wavelength):
    r = calvera.solve_4x4(stack, angle=angle, psi=psi, wavelength=wavelength, threads=1)
    p = (r.Rpp + r.Rsp + r.Tpp + r.Tsp).values
    s = (r.Rps + r.Rss + r.Tps + r.Tss).values
    assert np.allclose(p, 1, atol=1e-9) and np.allclose(s, 1, atol=1e-9)
    smallest = min(stack.eps_o.real.min(), stack.eps_e.real.min())
    if stack.eps_o[0].real * np.sin(angle)**2 >= smallest:
        return  # evanescent waves in some layer: see the module's note
    t = calvera.solve_2x2(stack, angle=angle, psi=psi, wavelength=wavelength, threads=1)
    assert ((t.Tpp + t.Tsp).values <= 1 + 1e-12).all()
    assert ((t.Tps + t.Tss).values <= 1 + 1e-12).all()


@pytest.mark.xfail(strict=True, reason="the four-by-four solver finds no solution when the "
                   "optic axis is within about 1e-7 rad of the normal and the light within "
                   "about 1e-8 rad of it (nearly degenerate ordinary and extraordinary waves)")
def test_axis_a_hair_from_the_normal_at_normal_incidence():
    stack = calvera.uniaxial_stack([1.0056901462690084, 5.859052764005468, 6.0],
                                   [1.0056901462690084, 6.0, 6.0],
                                   theta=[0, 5.960464477539063e-08, 0],
                                   phi=[0, 5.283185307179586, 0],
                                   thickness=[0, 0.21862391570887502, 0])
    r = calvera.solve_4x4(stack, angle=[0.0, 1e-12, 1e-4], wavelength=1.1)
    assert (r.status.values == 0).all()
    assert np.allclose((r.Rpp + r.Rsp + r.Tpp + r.Tsp).values, 1, atol=1e-9)
