import numpy as np
import pytest


def same_bits(a, b):
    """True when two arrays hold the same bits, NaN where either is NaN at
    the same places (real and imaginary parts apart)."""
    a = np.asarray(a)
    b = np.asarray(b)
    if a.shape != b.shape:
        return False
    if np.iscomplexobj(a) or np.iscomplexobj(b):
        a = np.asarray(a, np.complex128)
        b = np.asarray(b, np.complex128)
        return same_bits(a.real, b.real) and same_bits(a.imag, b.imag)
    a = np.asarray(a, np.float64)
    b = np.asarray(b, np.float64)
    nan = np.isnan(a)
    if not np.array_equal(nan, np.isnan(b)):
        return False
    return np.array_equal(a[~nan].view(np.int64), b[~nan].view(np.int64))


@pytest.fixture
def film():
    """Glass, a tilted uniaxial film, air: every Jones entry nonzero."""
    import calvera
    return calvera.uniaxial_stack(eps_o=[2.25, 1.52**2, 1], eps_e=[2.25, 1.72**2, 1],
                                  theta=[0, 45, 0], phi=[0, 30, 0], thickness=[0, 0.5, 0],
                                  angle_unit="deg")
