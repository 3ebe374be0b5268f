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
    # Each film isotropic or clearly uniaxial: eps_e within 1e-3 of eps_o
    # (but not equal) is left to the test of near-degenerate waves below.
    eps_e = [eps_o[0]]
    for k in range(1, films + 1):
        e = draw(st.one_of(st.just(eps_o[k]), permittivity))
        eps_e.append(e if e == eps_o[k] or abs(e - eps_o[k]) >= 1e-3 else eps_o[k])
    eps_e.append(eps_o[-1])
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


NEAR_DEGENERATE = [
    # An axis 6e-8 rad from the normal, light at and near normal incidence.
    (dict(eps_o=[1.0056901462690084, 5.859052764005468, 6.0],
          eps_e=[1.0056901462690084, 6.0, 6.0], theta=[0, 5.960464477539063e-08, 0],
          phi=[0, 5.283185307179586, 0], thickness=[0, 0.21862391570887502, 0]),
     [0.0, 1e-12, 1e-4], 0.0, 1.1),
    # A film whose two permittivities differ in their last bit, axis tilted.
    (dict(eps_o=[1.2080599424372342, 6.0, 1.1, 3.6070583919637573],
          eps_e=[1.2080599424372342, 5.999999999999999, 6.0, 3.6070583919637573],
          theta=[0, 0.99999, 0, 0], thickness=[0, 1.192092896e-07, 1.1754943508222875e-38, 0]),
     [0.99999], 5.3, 1.1),
]


@pytest.mark.xfail(strict=True, reason="the four-by-four solver finds no solution where a "
                   "layer's ordinary and extraordinary waves nearly coincide (its axis within "
                   "about 1e-7 rad of the light's direction, or its two permittivities a "
                   "rounding error apart)")
@pytest.mark.parametrize("layers, angles, psi, wavelength", NEAR_DEGENERATE)
def test_nearly_degenerate_waves(layers, angles, psi, wavelength):
    r = calvera.solve_4x4(calvera.uniaxial_stack(**layers), angle=angles, psi=psi,
                          wavelength=wavelength)
    assert (r.status.values == 0).all()
    assert np.allclose((r.Rpp + r.Rsp + r.Tpp + r.Tsp).values, 1, atol=1e-9)


numbers = st.one_of(st.floats(allow_nan=True, allow_infinity=True), st.integers(-10, 10),
                    st.complex_numbers(allow_nan=True), st.booleans(), st.text(max_size=2),
                    st.none())
arguments = st.one_of(numbers, st.lists(numbers, max_size=4))


@settings(max_examples=300, deadline=None)
@given(arguments, arguments, arguments, arguments, arguments)
def test_any_arguments_give_a_result_or_a_named_error(eps, thickness, angle, psi, wavelength):
    """Whatever the values, the solvers return a result or raise ValueError
    or TypeError naming an argument: never another exception, never a
    crash of the interpreter."""
    names = ("eps_o", "eps_e", "thickness", "angle", "psi", "wavelength", "stack", "unit",
             "theta", "phi", "coherent", "incidence")
    for solver in (calvera.solve_4x4, calvera.solve_2x2):
        try:
            stack = calvera.uniaxial_stack([1.0, eps, 2.25] if not isinstance(eps, list)
                                           else eps, thickness=thickness)
            solver(stack, angle=angle, psi=psi, wavelength=wavelength, threads=1)
        except (ValueError, TypeError) as error:
            assert any(name in str(error) for name in names), str(error)
