"""Both solvers against closed forms: Fresnel's interface, Airy's thin film
(dielectric and gold), and the Kretschmann surface-plasmon dip."""
import cmath

import numpy as np
import pytest

import calvera

# Gold at 632.8 nm: n = 0.1834, k = 3.4332 (Johnson and Christy, Phys. Rev.
# B 6, 4370 (1972)).
N_GOLD = 0.1834 + 3.4332j


def cosines(n1, n2, angle):
    c1 = cmath.cos(angle)
    s2 = n1 * cmath.sin(angle) / n2
    c2 = cmath.sqrt(1 - s2 * s2)
    if c2.imag < 0:
        c2 = -c2
    return c1, c2


def fresnel(n1, n2, angle):
    """r_p, r_s, t_p, t_s of one interface in the package's basis (r_p > 0
    at normal incidence on a denser medium), E-field amplitudes."""
    c1, c2 = cosines(n1, n2, angle)
    rp = (n2 * c1 - n1 * c2) / (n2 * c1 + n1 * c2)
    rs = (n1 * c1 - n2 * c2) / (n1 * c1 + n2 * c2)
    tp = 2 * n1 * c1 / (n2 * c1 + n1 * c2)
    ts = 2 * n1 * c1 / (n1 * c1 + n2 * c2)
    return rp, rs, tp, ts


def airy(n, d, wavelength, angle):
    """Reflection amplitudes (p, s) of a stack of isotropic layers of
    indices n (outer media included) and thicknesses d (inner layers), by
    the recursion of Airy's formula from the back."""
    sines = n[0] * np.sin(angle) / np.asarray(n, complex)
    cos = np.sqrt(1 - sines**2 + 0j)
    cos = np.where(cos.imag < 0, -cos, cos)
    out = []
    for pol in ("p", "s"):
        r = 0j
        for j in range(len(n) - 2, -1, -1):
            a, b = n[j], n[j + 1]
            ca, cb = cos[j], cos[j + 1]
            if pol == "p":
                rij = (b * ca - a * cb) / (b * ca + a * cb)
            else:
                rij = (a * ca - b * cb) / (a * ca + b * cb)
            if j == len(n) - 2:
                r = rij
            else:
                phase = np.exp(2j * 2 * np.pi / wavelength * b * cb * d[j + 1])
                r = (rij + r * phase) / (1 + rij * r * phase)
        out.append(r)
    return out


@pytest.mark.parametrize("n1, n2", [(1.0, 1.5), (1.5, 1.0), (1.0, 3.9 + 0.02j),
                                    (1.33, N_GOLD)])
def test_fresnel_interface(n1, n2):
    angles = np.array([0.0, 10.0, 30.0, 45.0, 60.0, 75.0, 89.0])
    r = calvera.solve_4x4(calvera.uniaxial_stack([n1**2, n2**2]), angle=angles,
                          wavelength=0.6328, angle_unit="deg").isel(wavelength=0)
    for k, a in enumerate(np.radians(angles)):
        rp, rs, tp, ts = fresnel(n1, n2, a)
        assert r.rpp.values[k] == pytest.approx(rp, abs=1e-13)
        assert r.rss.values[k] == pytest.approx(rs, abs=1e-13)
        assert r.Rpp.values[k] == pytest.approx(abs(rp)**2, abs=1e-13)
        assert r.Rss.values[k] == pytest.approx(abs(rs)**2, abs=1e-13)
        assert r.rsp.values[k] == 0 and r.rps.values[k] == 0
        if isinstance(n2, float) and n1 * np.sin(a) < n2:
            # Transparent media: amplitudes and the flux ratio of the
            # transmitted wave.
            c1, c2 = cosines(n1, n2, a)
            assert r.tpp.values[k] == pytest.approx(tp, abs=1e-13)
            assert r.tss.values[k] == pytest.approx(ts, abs=1e-13)
            ratio = (n2 * c2 / (n1 * c1)).real
            assert r.Tss.values[k] == pytest.approx(abs(ts)**2 * ratio, abs=1e-13)
            assert r.Tpp.values[k] == pytest.approx(abs(tp)**2 * ratio, abs=1e-13)
            assert r.Rpp.values[k] + r.Tpp.values[k] == pytest.approx(1, abs=1e-13)


def test_total_internal_reflection_carries_no_flux():
    r = calvera.solve_4x4(calvera.uniaxial_stack([2.25, 1.0]), angle=[50, 70],
                          wavelength=0.5, angle_unit="deg")
    assert np.all(r.Tpp.values == 0) and np.all(r.Tss.values == 0)
    assert np.allclose(r.Rpp.values, 1, atol=1e-14) and np.allclose(r.Rss.values, 1,
                                                                    atol=1e-14)
    # The evanescent field behind the interface is not zero.
    assert np.all(np.abs(r.tss.values) > 0.5)


@pytest.mark.parametrize("n_film, d", [(2.0, 0.15), (1.38, 0.1146), (N_GOLD, 0.045)])
def test_airy_film(n_film, d):
    """A film on glass, air incidence: dielectric and gold films, several
    wavelengths in one call, in nm with the thickness in um."""
    wavelengths = np.array([450.0, 550.0, 632.8, 700.0])
    stack = calvera.uniaxial_stack([1, n_film**2, 1.5**2], thickness=[0, d, 0], unit="um")
    angles = np.radians([0, 20, 40, 65])
    r = calvera.solve_4x4(stack, angle=angles, wavelength=wavelengths, unit="nm")
    for w, lam in enumerate(wavelengths / 1000):
        for k, a in enumerate(angles):
            rp, rs = airy([1, n_film, 1.5], [0, d, 0], lam, a)
            assert r.rpp.values[w, k] == pytest.approx(rp, abs=1e-12)
            assert r.rss.values[w, k] == pytest.approx(rs, abs=1e-12)
    if isinstance(n_film, float):
        # A lossless film: reflected and transmitted powers add up to one.
        total = r.Rpp + r.Tpp
        assert np.allclose(total.values, 1, atol=1e-13)
    else:
        absorbed = 1 - (r.Rss + r.Tss).values
        assert np.all(absorbed > 0.01)


def test_kretschmann_dip():
    """Glass prism, 50 nm of gold, air: the p reflectance dips at the
    surface-plasmon angle, and nowhere else; s light shows no dip."""
    n_prism, d = 1.515, 0.050
    stack = calvera.uniaxial_stack([n_prism**2, N_GOLD**2, 1.0], thickness=[0, d, 0])
    angles = np.linspace(38, 50, 1201)
    r = calvera.solve_4x4(stack, angle=angles, wavelength=0.6328, angle_unit="deg")
    closed = np.array([airy([n_prism, N_GOLD, 1.0], [0, d, 0], 0.6328, a)[0]
                       for a in np.radians(angles)])
    assert np.allclose(r.Rpp.values[0], np.abs(closed)**2, atol=1e-12)
    k = int(np.argmin(r.Rpp.values[0]))
    eps_m = N_GOLD**2
    # The plasmon's wave vector on a gold-air surface, matched by the prism.
    spp = np.degrees(np.arcsin((cmath.sqrt(eps_m / (eps_m + 1))).real / n_prism))
    assert abs(angles[k] - spp) < 0.6
    assert r.Rpp.values[0, k] < 0.05
    assert r.Rss.values[0, k] > 0.85


def test_two_by_two_matches_single_interfaces():
    """Without films the two-by-two treatment is the Fresnel transmission."""
    angles = np.radians([0, 25, 50])
    r = calvera.solve_2x2(calvera.uniaxial_stack([1.0, 2.25]), angle=angles, wavelength=0.5)
    for k, a in enumerate(angles):
        _, _, tp, ts = fresnel(1.0, 1.5, a)
        assert r.tpp.values[0, k] == pytest.approx(tp, abs=1e-13)
        assert r.tss.values[0, k] == pytest.approx(ts, abs=1e-13)


def test_quarter_wave_plate_two_by_two():
    """A quarter-wave plate at 45 degrees between media of its ordinary
    index, at normal incidence: the ordinary wave crosses without loss, the
    extraordinary one loses at its two interfaces (amplitude t_e), and p
    light leaves with p and s powers (1 + t_e^2) / 4 each, a quarter wave
    apart (|tsp| = |tpp|)."""
    no, ne, lam = 1.5, 1.6, 0.55
    d = lam / (4 * (ne - no))
    plate = calvera.uniaxial_stack([no**2, no**2, no**2], [no**2, ne**2, no**2],
                                   theta=[0, 90, 0], phi=[0, 45, 0], thickness=[0, d, 0],
                                   angle_unit="deg")
    r = calvera.solve_2x2(plate, angle=0, wavelength=lam)
    t_e = 2 * no / (no + ne) * 2 * ne / (no + ne)
    assert r.Tpp.values[0, 0] == pytest.approx((1 + t_e**2) / 4, abs=1e-12)
    assert r.Tsp.values[0, 0] == pytest.approx((1 + t_e**2) / 4, abs=1e-12)
    assert abs(r.tsp.values[0, 0]) == pytest.approx(abs(r.tpp.values[0, 0]), abs=1e-12)
    # A half-wave plate turns p into s entirely, less the same losses.
    half = calvera.uniaxial_stack([no**2, no**2, no**2], [no**2, ne**2, no**2],
                                  theta=[0, 90, 0], phi=[0, 45, 0], thickness=[0, 2 * d, 0],
                                  angle_unit="deg")
    h = calvera.solve_2x2(half, angle=0, wavelength=lam)
    assert h.Tpp.values[0, 0] == pytest.approx((1 - t_e)**2 / 4, abs=1e-12)
    assert h.Tsp.values[0, 0] == pytest.approx((1 + t_e)**2 / 4, abs=1e-12)


def test_package_and_library_versions_agree():
    assert calvera.__version__ == calvera.library_version()
