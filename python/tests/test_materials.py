"""Materials: dispersion models against their formulas, files read by the
library (good and broken), the built-in library, and the R package's bits."""

import numpy as np
import pytest

import calvera
from conftest import R, same_bits

PAGE = """REFERENCES: "I. H. Malitson, J. Opt. Soc. Am. 55, 1205 (1965)"
COMMENTS: "three-term Sellmeier formula"
DATA:
  - type: formula 1
    wavelength_range: 0.21 6.7
    coefficients: 0 0.6961663 0.0684043 0.4079426 0.1162414 0.8974794 9.896161
CONDITIONS:
  temperature: 293
"""
B = np.array([0.6961663, 0.4079426, 0.8974794])
C = np.array([0.0684043, 0.1162414, 9.896161])


def malitson(lam_um):
    l2 = np.asarray(lam_um)[:, None] ** 2
    return np.sqrt(1 + (B * l2 / (l2 - C**2)).sum(axis=1))


def write(tmp_path, name, text, mode="w"):
    path = tmp_path / name
    with open(path, mode) as f:
        f.write(text)
    return str(path)


def test_models_follow_their_formulas():
    lam = np.array([0.3, 0.5876, 1.2, 2.0])
    silica = calvera.sellmeier_material(B, C, unit="um")
    assert np.allclose(calvera.refractive_index(silica, lam * 1000, unit="nm"), malitson(lam),
                       rtol=0, atol=1e-14)
    cauchy = calvera.cauchy_material([1.5, 4000.0, 1e8], unit="nm")
    lam_nm = lam * 1000
    assert np.allclose(calvera.refractive_index(cauchy, lam, unit="um"),
                       1.5 + 4000 / lam_nm**2 + 1e8 / lam_nm**4, rtol=0, atol=1e-14)
    e = 1.2398419843320026 / lam
    drude = calvera.drude_material(9.0, 0.07, eps_inf=1.2)
    assert np.allclose(calvera.permittivity(drude, lam, unit="um"),
                       1.2 - 81 / (e**2 + 0.07j * e), rtol=1e-14)
    lorentz = calvera.lorentz_material([2.0, 5.0], [3.0, 6.0], [0.1, 0.4], eps_inf=1.5)
    assert np.allclose(calvera.permittivity(lorentz, lam, unit="um"),
                       1.5 + 2 / (9 - e**2 - 0.1j * e) + 5 / (36 - e**2 - 0.4j * e),
                       rtol=1e-14)
    table = calvera.tabulated_material([400, 500, 600], n=[1.6, 1.5, 1.45], k=[0.1, 0, 0],
                                       unit="nm")
    n = calvera.refractive_index(table, [400, 450, 550, 600], unit="nm")
    assert np.allclose(n, [1.6 + 0.1j, 1.55 + 0.05j, 1.475, 1.45], rtol=0, atol=1e-15)
    lc = calvera.builtin_material("E7")
    both = calvera.refractive_index(lc, [589.0], unit="nm")
    assert both.shape == (1, 2) and both[0, 1].real > both[0, 0].real + 0.2


@pytest.mark.parametrize("call, error, match", [
    (lambda: calvera.cauchy_material([1.5, np.nan], unit="um"), ValueError, "coefficients"),
    (lambda: calvera.cauchy_material([1.5], unit="mm"), ValueError, "unit"),
    (lambda: calvera.sellmeier_material([1, 2], [0.1], unit="um"), ValueError, "resonance"),
    (lambda: calvera.drude_material(-1, 0.1), ValueError, "plasma_energy"),
    (lambda: calvera.lorentz_material([1, 2], [3], [0.1, 0.1]), ValueError, "oscillator"),
    (lambda: calvera.tauc_lorentz_material(1.0, [10], [3.0], [7.0]), ValueError, "broadening"),
    (lambda: calvera.tabulated_material([500, 400], n=[1, 1], unit="nm"), ValueError,
     "increasing"),
    (lambda: calvera.tabulated_material([400, 500], n=[1, 1], k=[0, -0.1], unit="nm"),
     ValueError, "'k'"),
    (lambda: calvera.constant_material(eps=1, n=2), ValueError, "either"),
    (lambda: calvera.permittivity("glass", 500, unit="nm"), TypeError, "material"),
    (lambda: calvera.permittivity(calvera.builtin_material("BK7"), 200, unit="nm"), ValueError,
     "outside the range of BK7: 300 to 2500 nm"),
    (lambda: calvera.permittivity(calvera.builtin_material("BK7"), -5, unit="nm"), ValueError,
     "positive"),
    (lambda: calvera.builtin_material("unobtainium"), ValueError, "no built-in material"),
])
def test_bad_materials(call, error, match):
    with pytest.raises(error, match=match):
        call()


def test_database_page_and_csv_tables(tmp_path):
    page = calvera.read_material(write(tmp_path, "silica.yml", PAGE))
    lam = np.array([0.25, 0.6328, 3.0])
    assert np.allclose(calvera.refractive_index(page, lam, unit="um"), malitson(lam), rtol=0,
                       atol=1e-14)
    assert page.name == "silica" and "Malitson" in page.references
    assert page.conditions == {"temperature": "293"}
    assert list(page.range_um) == [0.21, 6.7]
    # A CSV table as spreadsheets write it: quoted header fields.
    csv = calvera.read_material(write(tmp_path, "film.csv",
                                      '"wavelength (nm)","n","k"\n400,2.1,0.05\n500,2.0,0.0\n'),
                                unit="nm")
    assert np.allclose(calvera.refractive_index(csv, [450], unit="nm"), [2.05 + 0.025j])
    semicolon = calvera.read_material(write(tmp_path, "film2.csv",
                                            "wavelength;n\n0,4;1,5\n0,6;1,4\n"), unit="um")
    assert np.allclose(calvera.refractive_index(semicolon, [0.5], unit="um"), [1.45])


BROKEN = [
    ("not_increasing.csv", "wavelength,n\n500,1.5\n400,1.4\n", "um", "increasing"),
    ("word.csv", "wavelength,n\n500,1.5\n600,abc\n", "nm", "line 3"),
    ("no_rows.csv", "wavelength,n\n", "nm", "no.*row|rows"),
    ("bad.yml", "DATA:\n  - type: formula 1\n    coefficients: 0 1\n", None, "range"),
    ("expr.yml", "DATA: !expr system('true')\n", None, "expr|tag"),
    ("nul.csv", "wavelength,n\n500,1.5\x00\n", "nm", "NUL|control"),
]


@pytest.mark.parametrize("name, text, unit, match", BROKEN)
def test_broken_files_are_refused_naming_file_and_fault(tmp_path, name, text, unit, match):
    path = write(tmp_path, name, text)
    with pytest.raises(ValueError, match=match) as error:
        calvera.read_material(path, unit=unit)
    assert name in str(error.value)


def test_unreadable_paths(tmp_path):
    with pytest.raises(ValueError, match="missing.yml"):
        calvera.read_material(str(tmp_path / "missing.yml"))
    with pytest.raises(ValueError, match="regular file|directory"):
        calvera.read_material(str(tmp_path))
    with pytest.raises(TypeError, match="path"):
        calvera.read_material(3)
    with pytest.raises(ValueError, match="sep"):
        calvera.read_material(str(tmp_path / "x.csv"), sep="|")


def test_measurements_file(tmp_path):
    path = write(tmp_path, "data.csv", "# ellipsometer export\n\"wavelength_nm\",angle (deg),"
                 "psi,Delta,sigma_Psi,sigma_Delta\n500,65,20.5,100.25,0.1,0.2\n\n"
                 "600,65,22,98,0.1,0.2\n")
    data = calvera.read_measurements(path)
    assert list(data.columns) == ["wavelength", "angle", "Psi", "Delta", "sigma_Psi",
                                  "sigma_Delta"]
    assert data["Delta"].tolist() == [100.25, 98.0]
    assert list(data.attrs["lines"]) == [3, 5]
    assert (data.attrs["quantity"], data.attrs["wavelength_unit"],
            data.attrs["angle_unit"]) == ("ellipsometry", "nm", "deg")
    # A host's table is judged by the same rules; units fill in the open ones.
    judged = calvera.judge_measurements(data.rename(columns={"wavelength": "lambda"}),
                                        unit="nm", angle_unit="deg")
    assert judged.equals(data) and "lines" not in judged.attrs
    bad = [("wavelength,angle\n1,2\n3\n", "line 2|measured|column"),
           ("wavelength_nm,angle_deg,Psi,Delta\n500,65,20,100\n600,65,x,98\n", "line 3"),
           ("wavelength_nm,angle_deg,Psi,Delta\n500,95,20,100\n", "angle"),
           ("wavelength_nm,angle_deg,Psi,Rpp\n500,65,20,0.1\n", "one kind|mix")]
    for k, (text, match) in enumerate(bad):
        with pytest.raises(ValueError, match=match):
            calvera.read_measurements(write(tmp_path, "bad%d.csv" % k, text))
    with pytest.raises(ValueError, match="unit"):
        calvera.read_measurements(write(tmp_path, "nounit.csv",
                                        "wavelength,angle,Psi,Delta\n500,65,20,100\n"))


def test_builtin_library():
    table = calvera.builtin_materials()
    assert set(table.name) >= {"Au", "E7", "BK7", "vacuum", "Si_Green2008", "Au_Johnson1972"}
    assert set(table.kind) == {"isotropic", "uniaxial"}
    assert (table.shortest_nm < table.longest_nm).all()
    # N-BK7 at the helium d line, 1.5168 in the SCHOTT catalogue.
    assert abs(calvera.refractive_index(calvera.builtin_material("bk7"), [587.56], unit="nm")[0]
               - 1.5168) < 1e-4
    assert calvera.permittivity(calvera.builtin_material("vacuum"), [1, 1e5], unit="nm")[0] == 1


def test_builtin_materials_have_the_r_packages_bits(rscript):
    lam = np.array([450.0, 589.3, 632.8])
    names = ["air", "water", "fused_silica", "BK7", "SiO2", "Au", "Ag", "Al", "Si_Green2008",
             "Au_Johnson1972", "GaAs_Aspnes1986"]
    r = rscript("\n".join("hex('%s', permittivity(builtin_material('%s'), %s, unit = 'nm'))"
                          % (n, n, R(lam)) for n in names) +
                "\nhex('E7', permittivity(builtin_material('E7'), %s, unit = 'nm'))\n"
                "hex('Si', refractive_index(builtin_material('Si'), %s, unit = 'um'))"
                % (R(lam), R([1.5, 4.0, 10.0])))
    for n in names:
        v = calvera.permittivity(calvera.builtin_material(n), lam, unit="nm")
        assert same_bits(r[n + ".re"], v.real) and same_bits(r[n + ".im"], v.imag), n
    e7 = calvera.permittivity(calvera.builtin_material("E7"), lam, unit="nm")
    assert same_bits(r["E7.re"], e7.real.T.ravel())
    si = calvera.refractive_index(calvera.builtin_material("Si"), [1.5, 4.0, 10.0], unit="um")
    assert same_bits(r["Si.re"], si.real)
