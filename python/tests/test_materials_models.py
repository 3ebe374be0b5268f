"""The newer dispersion models, sums and effective-medium mixtures from
Python: the R package's bits for the same inputs (when R is available),
closed forms evaluated here (the B-spline basis of scipy, the transform of
a hat, the two-component mixing rules), mixtures inside stacks, and the
refusals."""
import math

import numpy as np
import pytest

import calvera
from conftest import R, same_bits

HC = 1.2398419843320026  # eV um
LAMBDA_NM = np.array([260.0, 333.3, 420.0, 515.5, 633.0, 800.0, 1310.0, 2200.0])

# Each case: the Python material and the R expression of the same material.
CASES = {
    "bspline": (lambda: calvera.bspline_material([0.8, 1.4, 1.9, 2.3, 3.1, 3.6, 4.4, 5.0],
                                                 [1.5, 0.2, 4.0, 0.0], eps_inf=2.2),
                "bspline_material(%s, %s, eps_inf = %s)"
                % (R([0.8, 1.4, 1.9, 2.3, 3.1, 3.6, 4.4, 5.0]), R([1.5, 0.2, 4.0, 0.0]),
                   R(2.2))),
    "bspline uniform": (lambda: calvera.bspline_material([1.2, 6.0], [0.3, 2, 1, 0.5, 0, 1.2],
                                                         degree=2, range=[0.5, 5.0]),
                        "bspline_material(%s, %s, degree = 2, range = %s)"
                        % (R([1.2, 6.0]), R([0.3, 2, 1, 0.5, 0, 1.2]), R([0.5, 5.0]))),
    "cody lorentz": (lambda: calvera.cody_lorentz_material(80, 3.7, 2.4, 1.6, 1.2, 1.8, 0.05,
                                                           eps_inf=1.2),
                     "cody_lorentz_material(80, 3.7, 2.4, 1.6, 1.2, 1.8, 0.05, eps_inf = %s)"
                     % R(1.2)),
    "gaussian": (lambda: calvera.gaussian_material([2.0, 0.7], [4.1, 5.3], [0.6, 1.1],
                                                   eps_inf=1.9),
                 "gaussian_material(%s, %s, %s, eps_inf = %s)"
                 % (R([2.0, 0.7]), R([4.1, 5.3]), R([0.6, 1.1]), R(1.9))),
    "cauchy urbach": (lambda: calvera.cauchy_urbach_material([1.9, 2e4, 1e9], 0.01, 1.5, 3.2,
                                                             unit="nm"),
                      "cauchy_urbach_material(%s, %s, %s, %s, unit = 'nm')"
                      % (R([1.9, 2e4, 1e9]), R(0.01), R(1.5), R(3.2))),
    "sum": (lambda: calvera.tauc_lorentz_material(3.5, 60, 5, 1.5, eps_inf=2)
            + calvera.drude_material(1.8, 0.1, eps_inf=0)
            + calvera.bspline_material([1, 6], [0.5, 1, 0.2], eps_inf=0),
            "tauc_lorentz_material(3.5, 60, 5, 1.5, eps_inf = 2) + "
            "drude_material(1.8, 0.1, eps_inf = 0) + "
            "bspline_material(c(1, 6), c(0.5, 1, 0.2), eps_inf = 0)"),
    "index sum": (lambda: calvera.cauchy_material([1.5, 0.004], unit="um")
                  + calvera.cauchy_urbach_material([0.1], 0.02, 2.0, 3.0, unit="um"),
                  "cauchy_material(%s, unit = 'um') + "
                  "cauchy_urbach_material(%s, 0.02, 2, 3, unit = 'um')"
                  % (R([1.5, 0.004]), R([0.1]))),
}
for rule in ("bruggeman", "maxwell_garnett", "looyenga", "linear"):
    CASES["mixture " + rule] = (
        (lambda rule=rule: calvera.effective_medium(
            [calvera.tauc_lorentz_material(1.2, 120, 3.6, 2.2),
             calvera.constant_material(eps=1),
             calvera.drude_material(4.0, 0.2)], [0.5, 0.3, 0.2], model=rule)),
        "effective_medium(list(tauc_lorentz_material(1.2, 120, 3.6, 2.2), "
        "constant_material(eps = 1), drude_material(4, 0.2)), %s, model = '%s')"
        % (R([0.5, 0.3, 0.2]), rule))


def test_the_r_packages_bits(rscript):
    """Every case's permittivity and index, computed by R and by Python from
    the same doubles, agree to the last bit."""
    lines = []
    for k, (_, r_expr) in enumerate(CASES.values()):
        lines.append("m <- %s\nhex('eps%d', permittivity(m, %s, 'nm'))\n"
                     "hex('n%d', refractive_index(m, %s, 'nm'))"
                     % (r_expr, k, R(LAMBDA_NM), k, R(LAMBDA_NM)))
    r = rscript("\n".join(lines))
    for k, (what, (make, _)) in enumerate(CASES.items()):
        m = make()
        eps = calvera.permittivity(m, LAMBDA_NM, "nm")
        index = calvera.refractive_index(m, LAMBDA_NM, "nm")
        assert same_bits(r["eps%d.re" % k], eps.real), what
        assert same_bits(r["eps%d.im" % k], eps.imag), what
        assert same_bits(r["n%d.re" % k], index.real), what
        assert same_bits(r["n%d.im" % k], index.imag), what


def test_bspline_absorption_is_the_spline_and_its_transform_the_hats():
    interpolate = pytest.importorskip("scipy.interpolate")
    knots = np.array([0.8, 1.4, 1.9, 2.3, 3.1, 3.6, 4.4, 5.0])
    coef = np.array([1.5, 0.2, 4.0, 0.0])
    m = calvera.bspline_material(knots, coef, eps_inf=2.2)
    e = np.linspace(0.9, 4.9, 41)
    eps = calvera.permittivity(m, HC / e, "um")
    # Each B-spline from its own d + 2 knots (zero, not NaN, off its support).
    reference = sum(cj * np.nan_to_num(interpolate.BSpline.basis_element(
        knots[j:j + 5], extrapolate=False)(e)) for j, cj in enumerate(coef))
    np.testing.assert_allclose(eps.imag, reference, rtol=1e-13, atol=1e-14)
    # Outside the knots no absorption; below them Re eps lies above eps_inf
    # (the static contribution (2/pi) int eps2 / x dx), far above them below
    # it (the tail -(2/pi) int x eps2 dx / E^2).
    outside = calvera.permittivity(m, HC / np.array([0.3, 40.0]), "um")
    assert np.all(outside.imag == 0)
    assert outside[0].real > 2.2 > outside[1].real

    # A hat (degree 1) on a < b < c: P int s / (x - y) dx worked by hand.
    a, b, c = 1.3, 2.1, 3.8
    hat = calvera.bspline_material([a, b, c], [2.5], eps_inf=0, degree=1)

    def f(y):
        return ((y - a) / (b - a) * np.log(np.abs((b - y) / (a - y)))
                + (c - y) / (c - b) * np.log(np.abs((c - y) / (b - y))))

    e = np.array([0.2, 1.0, 1.7, 2.5, 3.5, 4.0, 9.0])
    np.testing.assert_allclose(calvera.permittivity(hat, HC / e, "um").real,
                               2.5 / math.pi * (f(e) + f(-e)), rtol=1e-13)


def test_the_range_is_in_photon_energies():
    m = calvera.bspline_material([1, 5], [1, 2, 1], range=[1.5, 4.5])
    np.testing.assert_array_equal(m.range_um, [HC / 4.5, HC / 1.5])
    calvera.permittivity(m, HC / 4.5, "um")
    with pytest.raises(ValueError, match="outside the range"):
        calvera.permittivity(m, HC / 5, "um")


def bruggeman_two(e1, e2, f1):
    """The root of f1 (e1 - e)/(e1 + 2e) + f2 (e2 - e)/(e2 + 2e) = 0, that is
    of 2e^2 - b e - e1 e2 = 0, with the larger imaginary part."""
    b = (3 * f1 - 1) * e1 + (2 - 3 * f1) * e2
    roots = [(b + s * np.sqrt(b * b + 8 * e1 * e2)) / 4 for s in (1, -1)]
    return np.where(roots[0].imag >= roots[1].imag, roots[0], roots[1])


@pytest.mark.parametrize("f", [0.0, 0.15, 0.5, 0.85, 1.0])
def test_two_component_mixtures_follow_their_closed_forms(f):
    film = calvera.tauc_lorentz_material(1.2, 120, 3.6, 2.2)
    void = calvera.constant_material(eps=1)
    lam = np.array([300.0, 450.0, 700.0, 1200.0])
    e1 = calvera.permittivity(film, lam, "nm")
    e2 = np.full(lam.size, 1.0 + 0j)
    expected = {
        "linear": f * e1 + (1 - f) * e2,
        "bruggeman": bruggeman_two(e1, e2, f),
        "maxwell_garnett": e1 * (1 + 2 * (1 - f) * (e2 - e1) / (e2 + 2 * e1))
        / (1 - (1 - f) * (e2 - e1) / (e2 + 2 * e1)),
        "looyenga": (f * e1 ** (1 / 3) + (1 - f) * e2 ** (1 / 3)) ** 3,
    }
    for rule, value in expected.items():
        mix = calvera.effective_medium([film, void], [f, 1 - f], model=rule)
        got = calvera.permittivity(mix, lam, "nm")
        np.testing.assert_allclose(got, value, rtol=1e-12, err_msg=rule)
        if f == 1.0:
            assert same_bits(got, e1), rule
        if f == 0.0:
            assert same_bits(got, e2), rule
        assert np.all(got.imag >= 0), rule


def test_mixtures_and_sums_enter_stacks_as_their_permittivities():
    film = calvera.tauc_lorentz_material(1.2, 120, 3.6, 2.2)
    rough = calvera.effective_medium([film, calvera.constant_material(eps=1)], [0.5, 0.5])
    lam = 633.0
    eps = complex(calvera.permittivity(rough, lam, "nm")[0])
    by_material = calvera.solve_4x4(
        calvera.uniaxial_stack([1.0, rough, 2.25], thickness=[0, 0.02, 0], unit="um"),
        angle=np.array([0.0, 0.6, 1.1]), wavelength=lam, unit="nm")
    by_value = calvera.solve_4x4(
        calvera.uniaxial_stack([1.0, eps, 2.25], thickness=[0, 0.02, 0], unit="um"),
        angle=np.array([0.0, 0.6, 1.1]), wavelength=lam, unit="nm")
    for name in by_value.data_vars:
        assert same_bits(by_material[name].values, by_value[name].values), name


def test_uniaxial_components_mix_and_add_axis_by_axis():
    lc = calvera.uniaxial_material(calvera.cauchy_material([1.5, 0.005], unit="um"),
                                   calvera.cauchy_material([1.7, 0.008], unit="um"))
    void = calvera.constant_material(eps=1)
    mix = calvera.effective_medium([lc, void], [0.7, 0.3], model="linear")
    assert isinstance(mix, calvera.UniaxialMaterial)
    lam = np.array([450.0, 600.0])
    np.testing.assert_allclose(calvera.permittivity(mix, lam, "nm"),
                               0.7 * calvera.permittivity(lc, lam, "nm") + 0.3, rtol=1e-15)
    shifted = lc + calvera.constant_material(n=0.1)
    np.testing.assert_allclose(calvera.refractive_index(shifted, lam, "nm"),
                               calvera.refractive_index(lc, lam, "nm") + 0.1, rtol=1e-15)


BAD = [
    (lambda: calvera.bspline_material([1, 2, 3, 4, 5, 6], [1, -0.5]), ValueError,
     "'coefficients' must be non-negative .* element 1 is -0.5"),
    (lambda: calvera.bspline_material([1, 2, 2, 4, 5], [1, 1], degree=2), ValueError,
     "'knots' must increase: element 2"),
    (lambda: calvera.bspline_material([1, 2, 3, 4], [1]), ValueError,
     "4 knots of degree 3 take 0 coefficients"),
    (lambda: calvera.bspline_material([-1, 2, 3, 4, 5], [1]), ValueError,
     "'knots' must not be negative"),
    (lambda: calvera.bspline_material([1, 4], [1], degree=2.5), ValueError,
     "'degree' must be a whole number"),
    (lambda: calvera.bspline_material([1, 4], [1], degree=0), ValueError,
     "'degree' must be a whole number"),
    (lambda: calvera.bspline_material([1, 4], [1], unit="nm"), ValueError,
     "'unit' must be \"eV\""),
    (lambda: calvera.bspline_material([1, float("nan"), 4], [1], degree=1), ValueError,
     "'knots' must contain only finite"),
    (lambda: calvera.bspline_material([1, 4], [1], range=[3, 2]), ValueError,
     "'range' must be two photon energies"),
    (lambda: calvera.cody_lorentz_material(80, 3.7, 2.4, 1.6, 1.2, 1.5, 0.05), ValueError,
     "'transition' .* must not be below 'gap'"),
    (lambda: calvera.cody_lorentz_material(80, 3.7, 2.4, 1.6, 0, 1.8, 0.05), ValueError,
     "'edge_width' must be positive"),
    (lambda: calvera.cody_lorentz_material([80, 1], [3.7, 4], [2.4, 1], 1.6, 1.2, 1.8, 0.05),
     ValueError, "one oscillator"),
    (lambda: calvera.gaussian_material([1, 2], [4, 5], [0.5, 0]), ValueError,
     "'broadening' must be positive: element 1"),
    (lambda: calvera.gaussian_material([-1], [4], [0.5]), ValueError,
     "'amplitude' must be non-negative"),
    (lambda: calvera.cauchy_urbach_material([1.5], -0.1, 1, 3, unit="um"), ValueError,
     "'extinction' must not be negative"),
    (lambda: calvera.cauchy_urbach_material([1.5], 0.1, -1, 3, unit="um"), ValueError,
     "'exponent' must not be negative"),
    (lambda: calvera.cauchy_urbach_material([1.5], 0.1, 1, 3, unit=None), ValueError,
     "'unit' is missing"),
    (lambda: calvera.constant_material(eps=2) + 2.0, TypeError, "'\\+' adds materials"),
    (lambda: calvera.constant_material(eps=2) + calvera.constant_material(eps=1, range=[1, 2],
                                                                           unit="um")
     + calvera.constant_material(eps=1, range=[3, 4], unit="um"), ValueError,
     "no wavelength in common"),
    (lambda: calvera.effective_medium([calvera.constant_material(eps=2),
                                       calvera.constant_material(eps=1)], [0.5, 0.6]),
     ValueError, "must add up to 1"),
    (lambda: calvera.effective_medium([calvera.constant_material(eps=2),
                                       calvera.constant_material(eps=1)], [1.2, -0.2]),
     ValueError, "must each lie in \\[0, 1\\]: element 0"),
    (lambda: calvera.effective_medium([calvera.constant_material(eps=2)], [1.0]),
     ValueError, "at least two materials"),
    (lambda: calvera.effective_medium([calvera.constant_material(eps=2), 1.0], [0.5, 0.5]),
     TypeError, "element 1 of 'materials'"),
    (lambda: calvera.effective_medium([calvera.constant_material(eps=2),
                                       calvera.constant_material(eps=1)], [0.5, 0.5],
                                      model="wiener"), ValueError, "'model' must be one of"),
    (lambda: calvera.effective_medium([calvera.constant_material(eps=2),
                                       calvera.constant_material(eps=1)], [0.5, 0.5])
     + calvera.constant_material(eps=1), ValueError, "is a mixture"),
]


@pytest.mark.parametrize("make, error, message", BAD)
def test_bad_arguments_are_refused_naming_them(make, error, message):
    with pytest.raises(error, match=message):
        make()


def test_the_library_names_the_bspline_term_it_refuses():
    # A block altered behind the constructor's back: the library's own check.
    term = calvera.bspline_material([1, 4], [1, 1]).terms[0]
    params = term.params.copy()
    params[-1] = -1.0
    with pytest.raises(ValueError, match="term 1"):
        calvera.Material([calvera.materials.Term(2, [1.5, 0.0]),
                          calvera.materials.Term(term.model, params)], "bad", "bad")
