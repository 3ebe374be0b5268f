"""Materials of principal components and the range ends in the hosts'
units, through the library's entry points: the uniaxial pair and the
biaxial test pages of LiB3O5 (LBO), from the Sellmeier equations of
K. Kato, IEEE J. Quantum Electron. 26, 1173 (1990), n^2 = A + B /
(lambda^2 - C) - D lambda^2 (alpha and gamma as formulas, beta as a table
of the equation at 0.3, 0.4, ..., 1.5 um)."""

import os
import subprocess
import warnings

import numpy as np
import pytest

import calvera
from conftest import R, same_bits

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                        "testthat", "fixtures", "materials")
KATO = {"alpha": (2.4542, 0.01125, 0.01135, 0.01388),
        "beta": (2.5390, 0.01277, 0.01189, 0.01848),
        "gamma": (2.5865, 0.01310, 0.01223, 0.01861)}


def lbo_page(axis):
    return os.path.join(FIXTURES, "biaxial_LBO_%s.yml" % axis)


def kato_index(axis, lam):
    a, b, c, d = KATO[axis]
    lam = np.asarray(lam, dtype=float)
    return np.sqrt(a + b / (lam**2 - c) - d * lam**2)


def write(tmp_path, name, text):
    path = tmp_path / name
    path.write_text(text)
    return str(path)


def table_page(tmp_path, last_um):
    return calvera.read_material(write(
        tmp_path, "t%s.yml" % last_um, "REFERENCES: test table\nDATA:\n  - type: tabulated nk\n"
        "    data: |\n        0.3 1.5 0.1\n        %.5f 1.6 0.2\n" % last_um))


@pytest.mark.parametrize("last", [1.68847, 4.30467, 0.7])
@pytest.mark.parametrize("unit", ["nm", "um"])
def test_reported_range_ends_are_accepted_and_nothing_past_them(tmp_path, last, unit):
    m = table_page(tmp_path, last)
    ends = calvera.material_range(m, unit)
    assert ends[1] == (last * 1000 if unit == "nm" else last)
    np.testing.assert_array_equal(calvera.refractive_index(m, ends, unit), [1.5 + 0.1j, 1.6 + 0.2j])
    for past in (ends[1] * (1 + np.finfo(float).eps), ends[0] * (1 - np.finfo(float).eps)):
        with pytest.raises(ValueError, match="outside the range"):
            calvera.refractive_index(m, [past], unit)
    # The same ends through a uniaxial and a biaxial material.
    u = calvera.uniaxial_material(m, m)
    b = calvera.biaxial_material(m, m, m)
    for x in (u, b):
        np.testing.assert_array_equal(calvera.material_range(x, unit), ends)
        assert np.isfinite(calvera.refractive_index(x, ends, unit)).all()


def test_biaxial_pages_give_the_principal_indices_over_the_common_range():
    lbo = calvera.read_material(lbo_page("alpha"), beta=lbo_page("beta"),
                                gamma=lbo_page("gamma"), name="LBO")
    assert isinstance(lbo, calvera.BiaxialMaterial)
    np.testing.assert_array_equal(calvera.material_range(lbo, "um"), [0.3, 1.5])
    assert len(lbo.notes) == 1 and "valid where all three are, from 0.3 to 1.5" in lbo.notes[0]
    assert lbo.gamma.conditions == {"temperature": "293"}
    assert "Kato" in lbo.alpha.source
    rows = np.array([0.3, 0.5, 1.0, 1.5])
    n = calvera.refractive_index(lbo, rows * 1000, "nm")
    assert n.shape == (4, 3)
    for j, axis in enumerate(("alpha", "beta", "gamma")):
        np.testing.assert_allclose(n[:, j].real, kato_index(axis, rows), rtol=1e-11)
        assert (n[:, j].imag == 0).all()
    between = np.array([0.35, 0.5321, 1.0642])
    eps = calvera.permittivity(lbo, between, "um")
    for j in (0, 2):
        axis = ("alpha", "beta", "gamma")[j]
        np.testing.assert_allclose(eps[:, j].real, kato_index(axis, between)**2, rtol=1e-14)
    assert (n[:, 0].real < n[:, 1].real).all() and (n[:, 1].real < n[:, 2].real).all()
    with pytest.raises(ValueError, match="outside the range"):
        calvera.refractive_index(lbo, [0.25], "um")


def test_options_and_pairs_read_like_r(tmp_path):
    page = write(tmp_path, "partial_k.yml",
                 "REFERENCES: made up\nDATA:\n  - type: formula 5\n"
                 "    wavelength_range: 0.4 1.0\n    coefficients: 1.5 0.01 -2\n"
                 "  - type: tabulated k\n    data: |\n        0.5 0.05\n        0.7 0.02\n")
    np.testing.assert_array_equal(calvera.material_range(calvera.read_material(page), "um"),
                                  [0.5, 0.7])
    zero = calvera.read_material(page, k_outside=0)
    np.testing.assert_array_equal(calvera.material_range(zero, "nm"), [400, 1000])
    assert any("taken as 0 over the rest of the n range" in n for n in zero.notes)
    np.testing.assert_allclose(calvera.refractive_index(zero, [0.45, 0.6], "um"),
                               [1.5 + 0.01 / 0.45**2, 1.5 + 0.01 / 0.36 + 0.035j], rtol=1e-15)
    # Formulas beyond their range only when asked, with one warning; the
    # pages of an LBO pair extrapolated together warn once.
    with pytest.warns(UserWarning, match="evaluated beyond"):
        wide = calvera.read_material(page, extrapolate=True)
    np.testing.assert_array_equal(calvera.material_range(wide, "um"), [0.5, 0.7])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        pair = calvera.read_material(lbo_page("alpha"), extraordinary=lbo_page("gamma"),
                                     extrapolate=True)
    assert len(caught) == 1 and "biaxial_LBO_gamma.yml" in str(caught[0].message)
    assert isinstance(pair, calvera.UniaxialMaterial)
    np.testing.assert_allclose(calvera.refractive_index(pair, [3.0], "um")[0].real,
                               [kato_index("alpha", 3.0), kato_index("gamma", 3.0)], rtol=1e-14)


def test_bad_pairs_and_triples_name_the_argument_and_the_file(tmp_path):
    far = write(tmp_path, "far.yml", "REFERENCES: far\nDATA:\n  - type: tabulated n\n"
                "    data: |\n        5 1.5\n        6 1.6\n")
    nowhere = str(tmp_path / "nowhere.yml")
    b = calvera.cauchy_material([1.58, 0.006], unit="um")
    cases = [
        (lambda: calvera.read_material(lbo_page("alpha"), extraordinary=nowhere),
         "'extraordinary': the extraordinary page: file '.*nowhere.yml' does not exist"),
        (lambda: calvera.read_material(nowhere, beta=lbo_page("beta"), gamma=lbo_page("gamma")),
         "'path': the alpha page: file '.*nowhere.yml'"),
        (lambda: calvera.read_material(lbo_page("alpha"), extraordinary=far),
         "the ordinary and extraordinary pages have no wavelength in common"),
        (lambda: calvera.read_material(lbo_page("alpha"), beta=lbo_page("beta")),
         "'gamma' is missing"),
        (lambda: calvera.read_material(lbo_page("alpha"), extraordinary=far, beta=far, gamma=far),
         "not both"),
        (lambda: calvera.read_material(lbo_page("alpha"), k_outside=1), "'k_outside'"),
        (lambda: calvera.biaxial_material(
            b, calvera.cauchy_material([1.5], unit="um", range=[5, 6]),
            calvera.cauchy_material([1.6], unit="um", range=[0.4, 0.9])),
         "the alpha, beta and gamma materials have no wavelength in common: the alpha material "
         "is valid at any wavelength, the beta material from 5 to 6"),
        (lambda: calvera.uniaxial_stack(eps_o=[1, calvera.biaxial_material(b, b, b), 1],
                                        thickness=[0, 0.1, 0]),
         "element 1 of 'eps_o' is a biaxial material"),
    ]
    for call, match in cases:
        with pytest.raises((ValueError, TypeError), match=match):
            call()
    with pytest.raises(TypeError, match="'gamma' must be a Material"):
        calvera.biaxial_material(b, b, 1.5)


def test_biaxial_materials_have_the_r_packages_bits(rscript):
    lam = np.array([300.0, 532.1, 1064.2, 1500.0])
    pages = [lbo_page(a) for a in ("alpha", "beta", "gamma")]
    r = rscript("m <- suppressMessages(read_material(%s, beta = %s, gamma = %s))\n"
                "hex('eps', permittivity(m, %s, unit = 'nm'))\n"
                "hex('range', material_range(m, 'nm'))"
                % (R(pages[0]), R(pages[1]), R(pages[2]), R(lam)))
    m = calvera.read_material(pages[0], beta=pages[1], gamma=pages[2])
    eps = calvera.permittivity(m, lam, "nm")
    assert same_bits(r["eps.re"], eps.real.T.ravel())
    assert same_bits(r["range"], calvera.material_range(m, "nm"))


def test_mixtures_join_by_their_range():
    # A mixture is not a list of terms: a uniaxial one (mixed axis by axis)
    # and a biaxial material of mixtures are valid where their components are.
    glass = calvera.cauchy_material([1.5, 0.004], unit="um", range=[0.4, 0.9])
    table = calvera.tabulated_material([500, 700, 1000], n=[1.6, 1.59, 1.58], unit="nm")
    void = calvera.constant_material(n=1)
    mix = calvera.effective_medium([calvera.uniaxial_material(glass, table), void], [0.7, 0.3])
    assert isinstance(mix, calvera.UniaxialMaterial)
    np.testing.assert_array_equal(mix.range_um, [0.5, 0.9])
    assert "valid where both are, from 0.5 to 0.9" in mix.notes[0]
    b = calvera.biaxial_material(calvera.effective_medium([glass, void], [0.5, 0.5]), table, glass)
    np.testing.assert_array_equal(b.range_um, [0.5, 0.9])
    with pytest.raises(ValueError, match="outside the range"):
        calvera.permittivity(b, [950], "nm")


def test_a_biaxial_material_is_a_layer_of_layer_stack():
    lbo = calvera.read_material(lbo_page("alpha"), beta=lbo_page("beta"),
                                gamma=lbo_page("gamma"), name="LBO")
    lam = np.array([0.5, 0.8, 1.2])
    d = 2.0
    n = calvera.refractive_index(lbo, lam, "um").real

    # A slab in air at normal incidence, light along a principal axis:
    # T = 1 / (1 + (n - 1/n)^2 sin^2(2 pi n d / lambda) / 4); p along x (alpha
    # with euler 0, beta when the frame is turned 90 degrees about z).
    def slab(index):
        return 1 / (1 + 0.25 * (index - 1 / index)**2 * np.sin(2 * np.pi * index * d / lam)**2)
    for phi, (x, y) in ((0.0, (0, 1)), (90.0, (1, 0))):
        s = calvera.layer_stack([1, lbo, 1], euler=[None, [phi, 0, 0], None],
                                thickness=[0, d, 0], unit="um", angle_unit="deg")
        r = calvera.solve_4x4(s, angle=0.0, wavelength=lam, unit="um")
        np.testing.assert_allclose(np.ravel(r["Tpp"]), slab(n[:, x]), rtol=1e-12)
        np.testing.assert_allclose(np.ravel(r["Tss"]), slab(n[:, y]), rtol=1e-12)
    assert "biaxial" in repr(calvera.layer_stack([1, lbo, 1], thickness=[0, d, 0], unit="um"))


def test_printing_says_the_pages_conditions_and_the_notes_of_the_reading(rscript):
    # Two E7 pages of different sources (Li: 25 C stated; Tkachenko: no
    # temperature), paired: the pair's notes say the conditions differ.
    db = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "inst",
                      "extdata", "materials", "database", "E7")
    o, e = os.path.join(db, "Li-o.yml"), os.path.join(db, "Tkachenko-e.yml")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        pair = calvera.read_material(o, extraordinary=e, name="E7 pair")
    single = calvera.read_material(o, name="E7 o")
    text, text_single = str(pair), str(single)
    assert text.startswith("<calvera uniaxial material> E7 pair")
    assert any(line.startswith("  note: ") and "conditions" in line
               for line in text.splitlines())
    assert "  conditions: " in text_single and "  comments: " in text_single
    script = """
        suppressPackageStartupMessages(library(calvera, lib.loc = "%s"))
        suppressMessages({
          m <- read_material("%s", extraordinary = "%s", name = "E7 pair")
          s <- read_material("%s", name = "E7 o")
        })
        cat(paste(capture.output(print(m)), collapse = "\\n"), "\\n---\\n", sep = "")
        cat(paste(capture.output(print(s)), collapse = "\\n"))
    """ % (rscript.lib, o, e, o)
    out = subprocess.run(["Rscript", "-e", script], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr[-3000:]
    r_pair, r_single = out.stdout.split("\n---\n")
    assert text == r_pair.rstrip("\n")
    assert text_single == r_single.rstrip("\n")
