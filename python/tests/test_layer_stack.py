"""Stacks of general layers: the R package's bits on the same inputs,
uniaxial layers against the uniaxial stack, and refusals."""
import numpy as np
import pytest

import calvera
from conftest import R, same_bits

AMPLITUDES = ("rpp", "rsp", "rps", "rss", "tpp", "tsp", "tps", "tss")
POWERS = ("Rpp", "Rsp", "Rps", "Rss", "Tpp", "Tsp", "Tps", "Tss")


def test_same_bits_as_r_for_biaxial_gyrotropic_and_material_layers(rscript):
    g = 0.03
    tensor = np.array([[2.4, 1j * g, 0], [-1j * g, 2.4, 0], [0, 0, 2.3]])
    silica = calvera.sellmeier_material(strength=[0.6961663, 0.4079426, 0.8974794],
                                        resonance=[0.0684043, 0.1162414, 9.896161], unit="um")
    angle = np.linspace(0, 80, 9)
    psi = np.linspace(0, 300, 9)
    wavelengths = np.array([450.0, 633.0])
    py = calvera.solve_4x4(
        calvera.layer_stack([1.0, [2.1, 2.5 + 0.01j, silica], tensor, 2.25],
                            euler=[None, [10, 50, -30], None, None],
                            thickness=[0, 0.3, 0.8, 0], unit="um", angle_unit="deg"),
        angle=angle, psi=psi, wavelength=wavelengths, unit="nm", angle_unit="deg")
    r_tensor = "matrix(c(%s), 3)" % ", ".join(
        "complex(real = %s, imaginary = %s)" % (R(z.real), R(z.imag))
        for z in tensor.ravel(order="F"))
    r = rscript(
        "silica <- sellmeier_material(strength = %s, resonance = %s, unit = 'um')\n"
        "s <- layer_stack(list(1, list(2.1, complex(real = 2.5, imaginary = %s), silica), %s,"
        " 2.25), euler = list(NULL, %s, NULL, NULL), thickness = %s, unit = 'um',"
        " angle_unit = 'deg')\n"
        "res <- solve_4x4(s, angle = %s, psi = %s, wavelength = %s, unit = 'nm',"
        " angle_unit = 'deg')\n%s"
        % (R([0.6961663, 0.4079426, 0.8974794]), R([0.0684043, 0.1162414, 9.896161]), R(0.01),
           r_tensor, R([10.0, 50.0, -30.0]), R([0.0, 0.3, 0.8, 0.0]), R(angle), R(psi),
           R(wavelengths), "\n".join("hex('%s', res$%s)" % (n, n)
                                      for n in AMPLITUDES + POWERS)))
    for name in AMPLITUDES + POWERS:
        value = py[name].values.ravel()  # wavelength-major, as R's rows
        if np.iscomplexobj(value):
            assert same_bits(r[name + ".re"], value.real), name
            assert same_bits(r[name + ".im"], value.imag), name
        else:
            assert same_bits(r[name], value), name


def test_uniaxial_layers_match_the_uniaxial_stack():
    u = calvera.uniaxial_stack(eps_o=[1.0, 2.3 + 0.02j, 2.25], eps_e=[1.0, 2.8, 2.25],
                               theta=[0, 0.7, 0], phi=[0, 0.4, 0], thickness=[0, 0.5, 0])
    layered = calvera.layer_stack([1.0, [2.3 + 0.02j, 2.3 + 0.02j, 2.8], 2.25],
                                  euler=[None, [0.4, 0.7, 1.1], None], thickness=[0, 0.5, 0])
    kwargs = dict(angle=[0, 0.5, 1.2], psi=[0, 1, 2.5], wavelength=[0.5, 0.7])
    a, b = calvera.solve_4x4(u, **kwargs), calvera.solve_4x4(layered, **kwargs)
    for name in AMPLITUDES + POWERS:
        assert np.max(np.abs(a[name].values - b[name].values)) < 1e-12, name
    assert (b["status"].values == 0).all()


@pytest.mark.parametrize("args, error, message", [
    (dict(eps=[1, 2 - 0.1j, 2], thickness=[0, 1, 0]), ValueError, "gain medium"),
    (dict(eps=[1, [2, 2.1, 2.2]]), ValueError, "outer media must be isotropic"),
    (dict(eps=[1, 2, 2], thickness=[0, -1, 0]), ValueError, "'thickness'"),
    (dict(eps=[1, "glass", 2]), TypeError, "layer 1 of 'eps'"),
    (dict(eps=[1, np.eye(3) * 2, 2], euler=[0, 1, 0]), ValueError, "its 'euler' must be 0"),
])
def test_bad_layers_are_refused(args, error, message):
    with pytest.raises(error, match=message):
        calvera.layer_stack(**args)


def test_two_by_two_solver_refuses_general_layers():
    s = calvera.layer_stack([1, [2, 2.1, 2.2], 1], thickness=[0, 1, 0])
    with pytest.raises(TypeError, match="two-by-two solver takes stacks of uniaxial layers"):
        calvera.solve_2x2(s, angle=0, wavelength=0.6)


def test_incoherent_layers_give_the_mueller_result_of_the_uniaxial_stack():
    # A tilted film on a thick glass substrate and an incoherent absorbing
    # uniaxial plate, as uniaxial layers and as general ones.
    coherent = [True, True, False, False, True]
    u = calvera.uniaxial_stack(eps_o=[1.0, 2.3 + 0.002j, 2.25, 2.2 + 1e-5j, 1.44],
                               eps_e=[1.0, 2.6 + 0.004j, 2.25, 2.5 + 2e-5j, 1.44],
                               theta=[0, 0.6, 0, 0.8, 0], phi=[0, 0.3, 0, -0.5, 0],
                               thickness=[0, 0.21, 1000, 400, 0], coherent=coherent)
    g = calvera.layer_stack([1.0, [2.3 + 0.002j, 2.3 + 0.002j, 2.6 + 0.004j], 2.25,
                             [2.2 + 1e-5j, 2.2 + 1e-5j, 2.5 + 2e-5j], 1.44],
                            euler=[None, [0.3, 0.6, 0], None, [-0.5, 0.8, 0], None],
                            thickness=[0, 0.21, 1000, 400, 0], coherent=coherent)
    assert "incoherent" in repr(g)
    kwargs = dict(angle=[0, 0.4, 1.1], psi=[0, 0.7, -2], wavelength=[0.5, 0.63])
    a, b = calvera.solve_4x4(u, **kwargs), calvera.solve_4x4(g, **kwargs)
    assert b.attrs["outputs"] == "mueller"
    assert set(a.data_vars) == set(b.data_vars)
    # The two solvers' normal wave numbers differ by rounding, which 1e4
    # wavelengths of substrate turn into some 1e-12 in the coherences.
    for name in ("Rp", "Rs", "Tp", "Ts", "mr", "mt"):
        assert np.max(np.abs(a[name].values - b[name].values)) < 1e-11, name
    assert (b["status"].values == 0).all()
    # The Mueller-level functions take it as they take the uniaxial result.
    sa = calvera.stokes(a, [1, 0, 1, 0])
    sb = calvera.stokes(b, [1, 0, 1, 0])
    for name in sa.data_vars:
        if np.issubdtype(sa[name].dtype, np.floating):
            np.testing.assert_allclose(sb[name].values, sa[name].values, rtol=1e-9, atol=1e-11)


def test_mueller_of_a_turned_biaxial_film_is_that_of_its_jones_matrices():
    s = calvera.layer_stack([1.0, [2.1, 2.5 + 0.02j, 2.9], 2.25], euler=[None, [0.6, 0.9, 0.2],
                                                                         None],
                            thickness=[0, 0.4, 0])
    out = calvera.solve_4x4(s, angle=[0.3, 1.0], psi=0.4, wavelength=0.55)
    assert (np.abs(out["rsp"].values) > 1e-3).all() and (np.abs(out["rps"].values) > 1e-3).all()
    m = calvera.mueller(out)["reflection"].values
    # M = A (J x conj J) A^-1, A taking (Ep Ep*, Ep Es*, Es Ep*, Es Es*) to the
    # Stokes vector with S2 = 2 Re(Ep Es*), S3 = 2 Im(Ep Es*).
    a = np.array([[1, 0, 0, 1], [1, 0, 0, -1], [0, 1, 1, 0], [0, -1j, 1j, 0]])
    for k in range(2):
        j = np.array([[out["rpp"].values[0, k], out["rps"].values[0, k]],
                      [out["rsp"].values[0, k], out["rss"].values[0, k]]])
        expected = (a @ np.kron(j, j.conj()) @ np.linalg.inv(a)).real
        assert np.max(np.abs(m[0, k] - expected)) < 1e-14
    # The cross-polarised ratios are there, and the normalised Mueller
    # entries are those of the same Jones matrices.
    ge = calvera.generalised_ellipsometry(out)
    assert (ge["Psi_ps"].values > 1e-3).all() and (ge["Psi_sp"].values > 1e-3).all()
    np.testing.assert_allclose(ge["m34"].values[0], m[0, :, 2, 3] / m[0, :, 0, 0], rtol=1e-12)
    np.testing.assert_allclose(ge["m23"].values[0], m[0, :, 1, 2] / m[0, :, 0, 0], rtol=1e-12)


def test_fields_and_absorption_of_general_layers():
    # Uniaxial and isotropic absorbing films as general layers give the
    # uniaxial stack's field and absorbed fractions.
    u = calvera.uniaxial_stack(eps_o=[1.0, 2.3 + 0.05j, 1.9 + 0.2j, 2.25],
                               eps_e=[1.0, 2.7 + 0.1j, 1.9 + 0.2j, 2.25], theta=[0, 0.6, 0, 0],
                               phi=[0, 0.3, 0, 0], thickness=[0, 0.21, 0.1, 0])
    g = calvera.layer_stack([1.0, [2.3 + 0.05j, 2.3 + 0.05j, 2.7 + 0.1j], 1.9 + 0.2j, 2.25],
                            euler=[None, [0.3, 0.6, 0], None, None], thickness=[0, 0.21, 0.1, 0])
    a = calvera.field_profile(u, angle=0.5, psi=0.2, wavelength=0.5, polarisation="s")
    b = calvera.field_profile(g, angle=0.5, psi=0.2, wavelength=0.5, polarisation="s")
    np.testing.assert_array_equal(a["layer"].values, b["layer"].values)
    for name in ("Ex", "Ey", "Ez", "E2"):
        assert np.max(np.abs(a[name].values - b[name].values)) < 1e-12, name
    x = calvera.absorption(u, angle=[0, 0.5], psi=[0, 1], wavelength=0.6, polarisation=[0.6, 0.8j])
    y = calvera.absorption(g, angle=[0, 0.5], psi=[0, 1], wavelength=0.6, polarisation=[0.6, 0.8j])
    for name in ("absorbed", "R", "T"):
        assert np.max(np.abs(x[name].values - y[name].values)) < 1e-12, name
    # A gyrotropic film: absorbed, R and T add up to 1.
    s = calvera.layer_stack([1.2, [2.1 + 0.1j, 2.5, 2.9 + 0.05j],
                             np.array([[2.4 + 0.02j, 0.1j, 0], [-0.1j, 2.4 + 0.02j, 0],
                                       [0, 0, 2.3]]), 2.25],
                            euler=[None, [0.6, 0.9, 0.2], None, None], thickness=[0, 0.3, 0.2, 0])
    out = calvera.absorption(s, angle=[0, 0.7], psi=0.4, wavelength=0.55)
    total = out["absorbed"].sum("layer") + out["R"] + out["T"]
    assert np.max(np.abs(total.values - 1)) < 1e-12
    incoherent = calvera.layer_stack([1, 2.25, 1], thickness=[0, 1000, 0],
                                     coherent=[True, False, True])
    with pytest.raises(ValueError, match="only solve_4x4"):
        calvera.absorption(incoherent, angle=0, wavelength=0.6)
