"""fit_stack(): recovers known parameters from exact data, agrees with the
R package's fit_stack() on perturbed data (estimates, standard errors, MSE
and correlations to 1e-6), and refuses bad arguments naming them."""
import numpy as np
import pandas as pd
import pytest

import calvera
from conftest import R

SUBSTRATE = (3.88 + 0.02j) ** 2
TRUTH = {"d": 102.3, "A": 1.46}
WAVELENGTHS = np.arange(400.0, 801.0, 50.0)
ANGLES = np.array([55.0, 65.0, 75.0])


def model(p, wavelength):
    film = calvera.cauchy_material([p["A"], 0.004], unit="um")
    return calvera.uniaxial_stack([1.0, film, SUBSTRATE], thickness=[0, p["d"], 0], unit="nm")


def synthetic(perturbed):
    grid = calvera.ellipsometry(calvera.solve_4x4(model(TRUTH, WAVELENGTHS), angle=ANGLES,
                                                  wavelength=WAVELENGTHS, unit="nm",
                                                  angle_unit="deg"), angle_unit="deg")
    w, a = np.meshgrid(WAVELENGTHS, ANGLES, indexing="ij")
    data = pd.DataFrame({"wavelength": w.ravel(), "angle": a.ravel(),
                         "Psi": grid.Psi_pp.values.ravel(), "Delta": grid.Delta_pp.values.ravel()})
    if perturbed:
        k = np.arange(len(data))
        data["Psi"] += 0.05 * np.sin(1.7 * k)
        data["Delta"] += 0.2 * np.cos(2.3 * k)
    return data


def test_exact_data_give_back_the_parameters():
    fit = calvera.fit_stack(model, synthetic(False), start={"d": 90.0, "A": 1.45},
                            lower={"d": 0.0}, unit="nm", angle_unit="deg")
    assert fit.converged
    assert fit.coef["d"] == pytest.approx(TRUTH["d"], rel=1e-8)
    assert fit.coef["A"] == pytest.approx(TRUTH["A"], rel=1e-8)
    assert fit.mse < 1e-6
    # A fixed parameter stays at its start; the others still fit.
    held = calvera.fit_stack(model, synthetic(False), start={"d": 95.0, "A": 1.46},
                             fixed=["A"], unit="nm", angle_unit="deg")
    assert held.parameters["A"] == 1.46 and set(held.coef) == {"d"}
    assert held.coef["d"] == pytest.approx(TRUTH["d"], rel=1e-8)


def test_same_results_as_the_r_package(rscript):
    data = synthetic(True)
    fit = calvera.fit_stack(model, data, start={"d": 90.0, "A": 1.45}, lower={"d": 0.0},
                            unit="nm", angle_unit="deg")
    r = rscript(
        "model <- function(p, wavelength) uniaxial_stack(eps_o = list(1, "
        "cauchy_material(c(p$A, %s), unit = 'um'), %s), thickness = c(0, p$d, 0), unit = 'nm')\n"
        "data <- data.frame(wavelength = %s, angle = %s, Psi = %s, Delta = %s)\n"
        "fit <- fit_stack(model, data, start = c(d = 90, A = 1.45), lower = c(d = 0), "
        "unit = 'nm', angle_unit = 'deg', control = list(ftol = 1e-14, ptol = 1e-14))\n"
        "hex('coef', fit$coefficients); hex('se', fit$std_error); hex('mse', fit$mse)\n"
        "hex('cor', fit$correlation)\n"
        % (R(0.004), R(SUBSTRATE), R(data.wavelength.values), R(data.angle.values),
           R(data.Psi.values), R(data.Delta.values)))
    assert fit.converged
    assert np.allclose([fit.coef["d"], fit.coef["A"]], r["coef"], rtol=1e-6, atol=0)
    assert np.allclose([fit.std_error["d"], fit.std_error["A"]], r["se"], rtol=1e-6, atol=0)
    assert fit.mse == pytest.approx(r["mse"][0], rel=1e-6)
    assert np.allclose(fit.correlation.values.ravel(order="F"), r["cor"], rtol=1e-6, atol=1e-9)
    # The perturbation leaves a visible misfit and finite, small errors.
    assert fit.mse > 0.01 and 0 < fit.std_error["d"] < 1


@pytest.mark.parametrize("changes, error, match", [
    (dict(model="not callable"), TypeError, "model"),
    (dict(data=[1, 2, 3]), TypeError, "data"),
    (dict(start={}), TypeError, "start"),
    (dict(start={"d": np.nan, "A": 1.45}), ValueError, "start"),
    (dict(fixed=["thickness"]), ValueError, "fixed"),
    (dict(fixed=["d", "A"]), ValueError, "no free parameter"),
    (dict(lower={"d": 95.0}), ValueError, "outside its bounds"),
    (dict(lower={"q": 0.0}), ValueError, "lower"),
    (dict(upper={"d": -1.0}, lower={"d": 0.0}), ValueError, "not below"),
    (dict(unit="inch"), ValueError, "unit"),
    (dict(quantity="power"), ValueError, "quantity"),
    (dict(uncertainty=-1.0), ValueError, "uncertainty"),
    (dict(angle_unit=None), ValueError, "angle unit"),
    (dict(data=pd.DataFrame({"wavelength": [500.0, 600.0, 700.0], "angle": [65.0] * 3,
                             "Psi": [20.0, 95.0, 30.0], "Delta": [1.0, 2.0, 3.0]})),
     ValueError, "Psi"),
    (dict(data=pd.DataFrame({"wavelength": [500.0, 600.0, 700.0], "angle": [65.0] * 3,
                             "Psi": [20.0, 25.0, 30.0], "Rpp": [0.1, 0.2, 0.3]})),
     ValueError, "one kind|mix"),
])
def test_bad_fit_arguments(changes, error, match):
    args = dict(model=model, data=synthetic(False).iloc[:6], start={"d": 90.0, "A": 1.45},
                unit="nm", angle_unit="deg")
    args.update(changes)
    with pytest.raises(error, match=match):
        calvera.fit_stack(**args)


def test_model_failure_at_the_start_is_reported():
    def broken(p, wavelength):
        return "not a stack"
    with pytest.raises(ValueError, match="not a stack"):
        calvera.fit_stack(broken, synthetic(False), start={"d": 90.0}, unit="nm",
                          angle_unit="deg")


def test_mueller_matrix_data_of_a_uniaxial_film(rscript):
    """A tilted uniaxial film's normalised reflection Mueller matrix (it
    converts p and s): the film's thickness and tilt come back from exact
    data, and the R package finds the same from perturbed data."""
    def film(p, wavelength):
        return calvera.uniaxial_stack([1.0, 2.3, 2.25], [1.0, 2.8, 2.25],
                                      theta=[0, p["tilt"], 0], phi=[0, 0.6, 0],
                                      thickness=[0, p["d"], 0], unit="nm")
    truth = {"d": 310.0, "tilt": 0.8}
    lam = np.array([450.0, 550.0, 650.0])
    m = calvera.mueller(calvera.solve_4x4(film(truth, lam), angle=ANGLES, wavelength=lam,
                                          unit="nm", angle_unit="deg"),
                        direction="reflection", normalise=True).reflection.values
    w, a = np.meshgrid(lam, ANGLES, indexing="ij")
    data = pd.DataFrame({"wavelength": w.ravel(), "angle": a.ravel()})
    for i in range(4):
        for j in range(4):
            data["m%d%d" % (i + 1, j + 1)] = m[..., i, j].ravel()
    exact = calvera.fit_stack(film, data, start={"d": 300.0, "tilt": 0.7}, unit="nm",
                              angle_unit="deg", quantity="mueller")
    assert exact.coef["d"] == pytest.approx(310.0, rel=1e-8)
    assert exact.coef["tilt"] == pytest.approx(0.8, rel=1e-8)
    assert "m11" not in exact.columns and len(exact.columns) == 15
    noisy = data.copy()
    noisy["m12"] += 0.002 * np.sin(np.arange(len(data)))
    noisy["m34"] += 0.003 * np.cos(np.arange(len(data)))
    fit = calvera.fit_stack(film, noisy, start={"d": 300.0, "tilt": 0.7}, unit="nm",
                            angle_unit="deg")
    columns = ", ".join("%s = %s" % (c, R(noisy[c].values)) for c in noisy.columns)
    r = rscript(
        "film <- function(p, wavelength) uniaxial_stack(eps_o = %s, eps_e = %s, "
        "theta = c(0, p$tilt, 0), phi = %s, thickness = c(0, p$d, 0), unit = 'nm')\n"
        "data <- data.frame(%s)\n"
        "fit <- fit_stack(film, data, start = c(d = 300, tilt = 0.7), unit = 'nm', "
        "angle_unit = 'deg', control = list(ftol = 1e-14, ptol = 1e-14))\n"
        "hex('coef', fit$coefficients); hex('se', fit$std_error); hex('mse', fit$mse)\n"
        % (R([1.0, 2.3, 2.25]), R([1.0, 2.8, 2.25]), R([0, 0.6, 0]), columns))
    assert np.allclose([fit.coef["d"], fit.coef["tilt"]], r["coef"], rtol=1e-6, atol=0)
    assert np.allclose([fit.std_error["d"], fit.std_error["tilt"]], r["se"], rtol=1e-6)
    assert fit.mse == pytest.approx(r["mse"][0], rel=1e-6)
    with pytest.raises(ValueError, match="direction"):
        calvera.fit_stack(model, synthetic(False), start={"d": 90.0, "A": 1.45}, unit="nm",
                          angle_unit="deg", direction="reflection")


def biaxial_film(p, wavelength):
    """A biaxial film on glass, its principal frame turned 30 degrees about
    the normal and tilted by theta."""
    return calvera.layer_stack([1.0, [p["n1"] ** 2, p["n2"] ** 2, p["n3"] ** 2], 2.25],
                               euler=[None, [30.0, p["theta"], 0.0], None],
                               thickness=[0, 600.0, 0], unit="nm", angle_unit="deg")


def ellipsometric_data(model, p, wavelengths, angles):
    grid = calvera.ellipsometry(calvera.solve_4x4(model(p, wavelengths), angle=angles,
                                                  wavelength=wavelengths, unit="nm",
                                                  angle_unit="deg"), angle_unit="deg")
    w, a = np.meshgrid(wavelengths, angles, indexing="ij")
    return pd.DataFrame({"wavelength": w.ravel(), "angle": a.ravel(),
                         "Psi": grid.Psi_pp.values.ravel(),
                         "Delta": grid.Delta_pp.values.ravel()})


def test_general_layers_principal_values_and_tilt_from_exact_data():
    truth = {"n1": 1.55, "n2": 1.60, "n3": 1.70, "theta": 40.0}
    data = ellipsometric_data(biaxial_film, truth, np.array([450.0, 550.0, 650.0, 750.0]),
                              np.array([45.0, 55.0, 65.0, 75.0]))
    fit = calvera.fit_stack(biaxial_film, data,
                            start={"n1": 1.53, "n2": 1.62, "n3": 1.67, "theta": 35.0},
                            lower={"n1": 1.3, "n2": 1.3, "n3": 1.3, "theta": 0.0},
                            upper={"n1": 2.0, "n2": 2.0, "n3": 2.0, "theta": 90.0},
                            unit="nm", angle_unit="deg")
    assert fit.converged
    for name, value in truth.items():
        assert fit.coef[name] == pytest.approx(value, rel=1e-7), name
    assert fit.mse < 1e-5


def test_uniaxial_film_as_general_layers_fits_as_the_uniaxial_stack():
    def as_uniaxial(p, wavelength):
        return calvera.uniaxial_stack([1.0, p["no"] ** 2, 2.25], [1.0, p["ne"] ** 2, 2.25],
                                      theta=[0, p["theta"], 0], phi=[0, 20.0, 0],
                                      thickness=[0, p["d"], 0], unit="nm", angle_unit="deg")

    def as_general(p, wavelength):
        return calvera.layer_stack([1.0, [p["no"] ** 2, p["no"] ** 2, p["ne"] ** 2], 2.25],
                                   euler=[None, [20.0, p["theta"], 0.0], None],
                                   thickness=[0, p["d"], 0], unit="nm", angle_unit="deg")

    truth = {"no": 1.52, "ne": 1.68, "theta": 30.0, "d": 700.0}
    data = ellipsometric_data(as_uniaxial, truth, np.array([450.0, 550.0, 650.0, 750.0]),
                              np.array([50.0, 60.0, 70.0]))
    k = np.arange(len(data))
    data["Psi"] += 0.02 * np.sin(1.7 * k)
    data["Delta"] += 0.05 * np.cos(2.3 * k)
    start = {"no": 1.5, "ne": 1.7, "theta": 26.0, "d": 690.0}
    fits = [calvera.fit_stack(m, data, start=start, unit="nm", angle_unit="deg")
            for m in (as_uniaxial, as_general)]
    assert fits[0].converged and fits[1].converged
    for name in truth:
        assert abs(fits[1].coef[name] - fits[0].coef[name]) < 1e-3 * fits[0].std_error[name]
        assert fits[1].std_error[name] == pytest.approx(fits[0].std_error[name], rel=1e-4)
    assert fits[1].mse == pytest.approx(fits[0].mse, rel=1e-6)
