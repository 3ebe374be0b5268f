"""Layers of real samples from Python: each builder gives the R package's
stack, sublayer count and solver results bit for bit; the rough surface
against its Bruggeman root worked here; a twisted nematic against Gooch and
Tarry's transmission; refused arguments."""
import numpy as np
import pytest

import calvera
from conftest import same_bits

COLUMNS = ["rpp", "rsp", "rps", "rss", "tpp", "tsp", "tps", "tss"]

# Each case: the Python stack, the same stack in R, and the grid.
CASES = {
    "roughness on a film": (
        lambda: calvera.sample_stack(
            1, calvera.roughness_layer(calvera.tauc_lorentz_material(
                gap=1.1, amplitude=150, energy=3.5, broadening=1.8), 4, 0.35, unit="nm"),
            calvera.film_layer(1.46**2, 50, unit="nm"), 2.25),
        "sample_stack(1, roughness_layer(tauc_lorentz_material(gap = 1.1, amplitude = 150, "
        "energy = 3.5, broadening = 1.8), 4, 0.35, unit = 'nm'), "
        "film_layer(1.46^2, 50, unit = 'nm'), 2.25)",
        dict(wavelength=[350.0, 600.0], angle=[55.0, 70.0], unit="nm")),
    "graded permittivity": (
        lambda: calvera.sample_stack(
            1, calvera.graded_layer(eps=lambda u: 2.1 + 4 * u, thickness=200,
                                    wavelength=[400, 800], unit="nm"), 2.25),
        "sample_stack(1, graded_layer(eps = function(u) 2.1 + 4 * u, thickness = 200, "
        "wavelength = c(400, 800), unit = 'nm'), 2.25)",
        dict(wavelength=[400.0, 550.0], angle=[0.0, 60.0], unit="nm")),
    "graded Bruggeman composition": (
        lambda: calvera.sample_stack(
            1, calvera.graded_layer(
                [calvera.constant_material(eps=6.2 + 0.3j), calvera.constant_material(eps=1)],
                60, fraction=lambda u: 0.1 + 0.8 * u, model="bruggeman", wavelength=500,
                angle=[0, 50], tolerance=1e-5, unit="nm", angle_unit="deg"), 2.25),
        "sample_stack(1, graded_layer(list(constant_material(eps = 6.2+0.3i), "
        "constant_material(eps = 1)), 60, fraction = function(u) 0.1 + 0.8 * u, "
        "model = 'bruggeman', wavelength = 500, angle = c(0, 50), tolerance = 1e-5, "
        "unit = 'nm', angle_unit = 'deg'), 2.25)",
        dict(wavelength=[500.0, 700.0], angle=[30.0], unit="nm")),
    "twisted nematic": (
        lambda: calvera.sample_stack(
            1.53**2, calvera.lc_cell(
                calvera.uniaxial_material(calvera.constant_material(n=1.51),
                                          calvera.constant_material(n=1.62)),
                5, pretilt=[2, 6], twist=90, azimuth=10, wavelength=0.55, unit="um",
                angle_unit="deg"), 1.53**2),
        "sample_stack(1.53^2, lc_cell(uniaxial_material(constant_material(n = 1.51), "
        "constant_material(n = 1.62)), 5, pretilt = c(2, 6), twist = 90, azimuth = 10, "
        "wavelength = 0.55, unit = 'um', angle_unit = 'deg'), 1.53^2)",
        dict(wavelength=[0.5, 0.6], angle=[0.0, 20.0], unit="um")),
    "director profile": (
        lambda: calvera.sample_stack(
            2.25, calvera.lc_cell(
                (1.5**2, 1.7**2), 3,
                profile=lambda u: {"tilt": 5 + 40 * u * (1 - u), "twist": 45 * u},
                sublayers=25, unit="um", angle_unit="deg"), 2.25),
        "sample_stack(2.25, lc_cell(c(1.5^2, 1.7^2), 3, profile = function(u) "
        "list(tilt = 5 + 40 * u * (1 - u), twist = 45 * u), sublayers = 25, unit = 'um', "
        "angle_unit = 'deg'), 2.25)",
        dict(wavelength=[0.55], angle=[0.0, 35.0], unit="um")),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_builders_give_the_r_packages_bits(rscript, name):
    build, r_code, grid = CASES[name]
    stack = build()
    py = calvera.solve_4x4(stack, angle=grid["angle"], wavelength=grid["wavelength"],
                           unit=grid["unit"], angle_unit="deg")
    r = rscript("st <- %s\nres <- solve_4x4(st, angle = c(%s), wavelength = c(%s), "
                "unit = '%s', angle_unit = 'deg')\nhex('n', nrow(st$layers))\n"
                "hex('theta', st$layers$theta)\nhex('thickness', st$layers$thickness)\n%s"
                % (r_code, ", ".join(map(repr, grid["angle"])),
                   ", ".join(map(repr, grid["wavelength"])), grid["unit"],
                   "\n".join("hex('%s', res$%s)" % (c, c) for c in COLUMNS)))
    assert same_bits(r["n"], [stack.n_layers]), "layer count"
    assert same_bits(r["theta"], stack.theta), "tilts"
    assert same_bits(r["thickness"], stack.thickness), "thicknesses"
    for c in COLUMNS:
        value = py[c].values.ravel()
        assert same_bits(r[c + ".re"], value.real), c
        assert same_bits(r[c + ".im"], value.imag), c


def bruggeman(e1, e2, f1):
    """The two-component Bruggeman root: 2 e^2 - b e - e1 e2 = 0 with b =
    (3 f1 - 1) e1 + (3 f2 - 1) e2, the root with Im e >= 0."""
    b = (3 * f1 - 1) * e1 + (3 * (1 - f1) - 1) * e2
    root = np.sqrt(b * b + 8 * e1 * e2)
    roots = [(b + root) / 4, (b - root) / 4]
    return max(roots, key=lambda e: (e.imag, e.real))


def test_roughness_is_the_thin_bruggeman_film():
    below = 15.1 + 0.15j
    for f in (0.0, 0.3, 0.5, 1.0):
        rough = calvera.sample_stack(1, calvera.roughness_layer(below, 5, f, unit="nm"), below)
        eps = bruggeman(below, 1.0, f)
        by_hand = calvera.uniaxial_stack(eps_o=[1, eps, below], thickness=[0, 5, 0], unit="nm")
        a = calvera.solve_4x4(rough, angle=[60, 70], wavelength=600, unit="nm",
                              angle_unit="deg")
        b = calvera.solve_4x4(by_hand, angle=[60, 70], wavelength=600, unit="nm",
                              angle_unit="deg")
        for c in ("rpp", "rss"):
            np.testing.assert_allclose(a[c].values, b[c].values, rtol=0, atol=1e-12)


def test_ninety_degree_cell_between_parallel_polarisers():
    # Gooch and Tarry: T = sin^2(Phi sqrt(1 + u^2)) / (1 + u^2), u = pi dn d
    # / (lambda Phi), for light along the entrance director (s, azimuth 0).
    n_o, n_e, d = 1.51, 1.55, 6.0
    lam = np.array([0.45, 0.55, 0.7])
    cell = calvera.lc_cell((n_o**2, n_e**2), d, twist=90, wavelength=lam, tolerance=1e-5,
                           unit="um", angle_unit="deg")
    out = calvera.solve_4x4(calvera.sample_stack(1.53**2, cell, 1.53**2), angle=0,
                            wavelength=lam, unit="um")
    u = np.pi * (n_e - n_o) * d / (lam * np.pi / 2)
    expected = np.sin(np.pi / 2 * np.sqrt(1 + u**2))**2 / (1 + u**2)
    np.testing.assert_allclose(out["Tss"].values.ravel(), expected, rtol=0, atol=1e-3)


@pytest.mark.parametrize("call, message", [
    (lambda: calvera.roughness_layer(4.0, 3, fraction=1.2), "fraction"),
    (lambda: calvera.roughness_layer(4.0, -1), "thickness"),
    (lambda: calvera.graded_layer([4.0, 2.0], 10, fraction=lambda u: u + 0.5,
                                  wavelength=500, unit="nm"), "fraction"),
    (lambda: calvera.graded_layer([4.0, 2.0], 10, unit="nm"), "wavelength"),
    (lambda: calvera.graded_layer(eps=lambda u: 2.0, thickness=10, sublayers=3), "eps"),
    (lambda: calvera.lc_cell((2.25, 2.6), 5, pretilt=[1, 2, 3], sublayers=3), "pretilt"),
    (lambda: calvera.lc_cell((2.25, 2.6), 5, twist=1, wavelength=0.5, tolerance=0),
     "tolerance"),
    (lambda: calvera.lc_cell((2.25, 2.6), 5, twist=1, sublayers=3,
                             profile=lambda u: {"tilt": u, "twist": u}), "without 'pretilt'"),
    (lambda: calvera.sample_stack(1, 4.0, 2.0), "film 0"),
])
def test_refused_arguments_name_the_argument(call, message):
    with pytest.raises((ValueError, TypeError), match=message):
        call()


def test_roughness_thickness_and_fraction_are_fit_parameters():
    import pandas as pd
    substrate = calvera.tauc_lorentz_material(gap=1.1, amplitude=150, energy=3.5,
                                              broadening=1.8)

    def model(p, wavelength):
        return calvera.sample_stack(1, calvera.roughness_layer(substrate, p["d"], p["f"],
                                                               unit="nm"),
                                    calvera.film_layer(1.46**2, 50, unit="nm"), substrate)

    wavelengths = np.array([300.0, 400.0, 550.0, 700.0])
    angles = np.array([60.0, 70.0])
    grid = calvera.ellipsometry(calvera.solve_4x4(model({"d": 4.0, "f": 0.35}, wavelengths),
                                                  angle=angles, wavelength=wavelengths,
                                                  unit="nm", angle_unit="deg"),
                                angle_unit="deg")
    w, a = np.meshgrid(wavelengths, angles, indexing="ij")
    data = pd.DataFrame({"wavelength": w.ravel(), "angle": a.ravel(),
                         "Psi": grid.Psi_pp.values.ravel(),
                         "Delta": grid.Delta_pp.values.ravel()})
    fit = calvera.fit_stack(model, data, start={"d": 2.0, "f": 0.5},
                            lower={"d": 0.0, "f": 0.0}, upper={"d": 20.0, "f": 1.0},
                            unit="nm", angle_unit="deg")
    assert fit.coef["d"] == pytest.approx(4.0, rel=1e-6)
    assert fit.coef["f"] == pytest.approx(0.35, rel=1e-6)
