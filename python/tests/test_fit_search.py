"""Fits of several samples, global searches, MSE maps and batch fits: known
parameters from synthetic data, and the R package's results on the same
data to 1e-6."""
import math

import numpy as np
import pandas as pd
import pytest

import calvera
from conftest import R

SUBSTRATE = (3.88 + 0.02j) ** 2


def model(p, wavelength):
    film = calvera.cauchy_material([p["A"], p["B"]], unit="um")
    return calvera.uniaxial_stack([1.0, film, SUBSTRATE], thickness=[0, p["d"], 0], unit="nm")


R_MODEL = ("model <- function(p, wavelength) uniaxial_stack(eps_o = list(1, "
           "cauchy_material(c(p$A, p$B), unit = 'um'), %s), thickness = c(0, p$d, 0), "
           "unit = 'nm')\n" % R(SUBSTRATE))


def synthetic(truth, wavelengths, angles, phase):
    """Psi and Delta of the film, perturbed by a deterministic pattern of
    about 0.02 and 0.05 degrees."""
    grid = calvera.ellipsometry(calvera.solve_4x4(model(truth, wavelengths), angle=angles,
                                                  wavelength=wavelengths, unit="nm",
                                                  angle_unit="deg"), angle_unit="deg")
    w, a = np.meshgrid(wavelengths, angles, indexing="ij")
    k = np.arange(w.size)
    return pd.DataFrame({"wavelength": w.ravel(), "angle": a.ravel(),
                         "Psi": grid.Psi_pp.values.ravel() + 0.02 * np.sin(1.7 * k + phase),
                         "Delta": grid.Delta_pp.values.ravel()
                         + 0.05 * np.cos(2.3 * k + phase)})


def r_frame(data):
    return "data.frame(wavelength = %s, angle = %s, Psi = %s, Delta = %s)" % (
        R(data.wavelength.values), R(data.angle.values), R(data.Psi.values),
        R(data.Delta.values))


SIGMA = {"Psi": 0.02, "Delta": 0.05}
THIN = synthetic({"A": 1.45, "B": 0.004, "d": 100.0}, np.arange(400.0, 801.0, 25.0),
                 np.array([65.0, 75.0]), 0.0)
THICK = synthetic({"A": 1.45, "B": 0.004, "d": 320.0}, np.arange(400.0, 801.0, 20.0),
                  np.array([70.0]), 1.0)


def test_two_samples_with_shared_coefficients(rscript):
    samples = {"thin": {"model": model, "data": THIN}, "thick": {"model": model, "data": THICK}}
    fit = calvera.fit_samples(samples, start={"A": 1.5, "B": 0.003, "d": 110.0,
                                              "d[thick]": 300.0},
                              per_sample=["d"], lower={"A": 1.0, "B": 0.0, "d": 0.0},
                              upper={"A": 2.0, "B": 0.05, "d": 1000.0}, unit="nm",
                              angle_unit="deg", uncertainty=SIGMA)
    assert fit.converged
    assert set(fit.coef) == {"A", "B", "d[thin]", "d[thick]"}
    assert fit.shared == ["A", "B"] and fit.per_sample == ["d"]
    for name, truth in [("A", 1.45), ("B", 0.004), ("d[thin]", 100.0), ("d[thick]", 320.0)]:
        assert abs(fit.coef[name] - truth) < 5 * fit.std_error[name]
    n = {"thin": THIN.shape[0] * 2, "thick": THICK.shape[0] * 2}
    assert fit.mse ** 2 == pytest.approx(
        sum(fit.sample_mse[s] ** 2 * n[s] for s in n) / sum(n.values()), rel=1e-12)
    alone = calvera.fit_stack(model, THIN, start={"A": 1.5, "B": 0.003, "d": 110.0},
                              lower={"A": 1.0, "B": 0.0, "d": 0.0}, unit="nm",
                              angle_unit="deg", uncertainty=SIGMA)
    assert fit.std_error["A"] < alone.std_error["A"]
    assert fit.std_error["B"] < alone.std_error["B"]

    r = rscript(
        R_MODEL + "samples <- list(thin = list(model = model, data = %s), thick = list(model = "
        "model, data = %s))\n"
        "fit <- fit_samples(samples, start = c(A = 1.5, B = 0.003, d = 110, 'd[thick]' = 300), "
        "per_sample = 'd', lower = c(A = 1, B = 0, d = 0), upper = c(A = 2, B = 0.05, "
        "d = 1000), unit = 'nm', angle_unit = 'deg', uncertainty = c(Psi = 0.02, Delta = 0.05),"
        " control = list(ftol = 1e-14, ptol = 1e-14))\n"
        "names <- c('A', 'B', 'd[thin]', 'd[thick]')\n"
        "hex('coef', fit$coefficients[names]); hex('se', fit$std_error[names])\n"
        "hex('mse', fit$mse); hex('sample_mse', fit$sample_mse)\n"
        % (r_frame(THIN), r_frame(THICK)))
    names = ["A", "B", "d[thin]", "d[thick]"]
    assert np.allclose([fit.coef[k] for k in names], r["coef"], rtol=1e-6, atol=0)
    assert np.allclose([fit.std_error[k] for k in names], r["se"], rtol=1e-6, atol=0)
    assert fit.mse == pytest.approx(r["mse"][0], rel=1e-6)
    assert np.allclose([fit.sample_mse["thin"], fit.sample_mse["thick"]], r["sample_mse"],
                       rtol=1e-6)


@pytest.mark.parametrize("changes, match", [
    (dict(start={"A": 1.45, "B": 0.004, "d": 100.0, "A[thin]": 1.4}), "per_sample"),
    (dict(start={"A": 1.45, "B": 0.004, "d": 100.0, "d[other]": 1.4}), "per_sample"),
    (dict(per_sample=["t"]), "'per_sample' names 't'"),
    (dict(start={"A": 1.45, "B": 0.004, "d[thin]": 100.0}), "no value of 'd\\[thick\\]'"),
    (dict(samples={"thin": {"data": THIN}}), "sample 'thin'"),
])
def test_bad_sample_fits(changes, match):
    args = dict(samples={"thin": {"model": model, "data": THIN},
                         "thick": {"model": model, "data": THICK}},
                start={"A": 1.45, "B": 0.004, "d": 100.0}, per_sample=["d"], unit="nm",
                angle_unit="deg")
    args.update(changes)
    with pytest.raises(ValueError, match=match):
        calvera.fit_samples(**args)


def test_global_search_finds_the_true_thickness_of_a_thick_film(rscript):
    data = synthetic({"A": 1.46, "B": 0.004, "d": 2000.0}, np.arange(500.0, 801.0, 10.0),
                     np.array([65.0, 75.0]), 2.0)
    settings = dict(fixed=["B"], lower={"A": 1.3, "d": 1000.0}, upper={"A": 1.7, "d": 3000.0},
                    unit="nm", angle_unit="deg", uncertainty=SIGMA)
    period = 650 / (2 * math.sqrt(1.47 ** 2 - math.sin(math.radians(70)) ** 2))
    local = calvera.fit_stack(model, data, start={"A": 1.46, "B": 0.004,
                                                  "d": 2000.0 + period}, **settings)
    assert abs(local.coef["d"] - 2000.0) > 50 and local.mse > 100
    search = calvera.fit_global(model, data, start={"A": 1.46, "B": 0.004, "d": 2000.0},
                                starts=24, workers=4, **settings)
    best = search.best
    assert abs(best.coef["d"] - 2000.0) < 5 * best.std_error["d"]
    assert best.mse < 2
    assert list(search.table.mse) == sorted(search.table.mse)
    assert np.allclose(search.starts.A.values[:3], 1.3 + 0.4 * np.array([1 / 2, 1 / 4, 3 / 4]))
    assert np.allclose(search.starts.d.values[:3], 1000 + 2000 * np.array([1 / 3, 2 / 3, 1 / 9]))
    serial = calvera.fit_global(model, data, start={"A": 1.46, "B": 0.004, "d": 2000.0},
                                starts=24, workers=1, **settings)
    assert serial.table.equals(search.table)

    r = rscript(
        R_MODEL + "data <- %s\n"
        "g <- fit_global(model, data, start = c(A = 1.46, B = 0.004, d = 2000), fixed = 'B', "
        "lower = c(A = 1.3, d = 1000), upper = c(A = 1.7, d = 3000), unit = 'nm', "
        "angle_unit = 'deg', uncertainty = c(Psi = 0.02, Delta = 0.05), starts = 24, "
        "control = list(ftol = 1e-14, ptol = 1e-14))\n"
        "hex('starts', g$starts); hex('best', g$best$coefficients); hex('mse', g$best$mse)\n"
        % r_frame(data))
    assert np.array_equal(search.starts.values.ravel(order="F"), r["starts"])
    assert np.allclose([best.coef["A"], best.coef["d"]], r["best"], rtol=1e-6, atol=0)
    assert best.mse == pytest.approx(r["mse"][0], rel=1e-6)


def test_global_search_leaves_out_starts_where_the_model_fails():
    def film(p, wavelength):
        if p["d"] > 400:
            raise ValueError("no film thicker than 400 nm in this model")
        return calvera.uniaxial_stack([1.0, 1.46 ** 2, SUBSTRATE], thickness=[0, p["d"], 0],
                                      unit="nm")
    e = calvera.ellipsometry(calvera.solve_4x4(film({"d": 105.0}, None), angle=[65, 70, 75],
                                               wavelength=632.8, unit="nm", angle_unit="deg"),
                             angle_unit="deg")
    data = pd.DataFrame({"wavelength": 632.8, "angle": [65.0, 70.0, 75.0],
                         "Psi": e.Psi_pp.values.ravel() + [0.01, -0.02, 0.01],
                         "Delta": e.Delta_pp.values.ravel() + [-0.03, 0.02, 0.04]})
    search = calvera.fit_global(film, data, start={"d": 100.0}, lower={"d": 0.0},
                                upper={"d": 600.0}, unit="nm", angle_unit="deg",
                                uncertainty=SIGMA, starts=8)
    assert search.failed_starts == 2
    assert abs(search.best.coef["d"] - 105) < 0.5
    with pytest.raises(ValueError, match="no start could be fitted"):
        calvera.fit_global(film, data, start={"d": 500.0}, lower={"d": 450.0},
                           upper={"d": 600.0}, unit="nm", angle_unit="deg", starts=3)


def test_mse_map_and_its_minimum(rscript):
    fit = calvera.fit_stack(model, THIN, start={"A": 1.5, "B": 0.003, "d": 90.0}, unit="nm",
                            angle_unit="deg", uncertainty=SIGMA)
    grid = calvera.mse_map(fit, "d", "A", n=(9, 7), workers=3)
    assert list(grid.columns) == ["d", "A", "mse"] and len(grid) == 63
    lowest = grid.loc[grid.mse.idxmin()]
    assert abs(lowest.d - fit.coef["d"]) <= (grid.d.max() - grid.d.min()) / 8
    assert abs(lowest.A - fit.coef["A"]) <= (grid.A.max() - grid.A.min()) / 6
    refitted = calvera.mse_map(fit, "d", "A", n=3, refit=True)
    held = calvera.mse_map(fit, "d", "A", n=3)
    assert (refitted.mse.values <= held.mse.values * (1 + 1e-9)).all()
    # The map is the fit's MSE function: R's map at the same nodes.
    r = rscript(
        R_MODEL + "data <- %s\n"
        "fit <- fit_stack(model, data, start = c(A = 1.5, B = 0.003, d = 90), unit = 'nm', "
        "angle_unit = 'deg', uncertainty = c(Psi = 0.02, Delta = 0.05))\n"
        "fit$parameters[['B']] <- %s\n"
        "m <- mse_map(fit, 'd', 'A', x_range = %s, y_range = %s, n = c(9, 7))\n"
        "hex('d', m$d); hex('A', m$A); hex('mse', m$mse)\n"
        % (r_frame(THIN), R(fit.parameters["B"]), R([grid.d.min(), grid.d.max()]),
           R([grid.A.min(), grid.A.max()])))
    assert np.allclose(grid.d.values, r["d"], rtol=1e-14)
    assert np.allclose(grid.A.values, r["A"], rtol=1e-14)
    assert np.allclose(grid.mse.values, r["mse"], rtol=1e-9)
    with pytest.raises(ValueError, match="two different"):
        calvera.mse_map(fit, "d", "d")


def test_batch_of_sites_recovers_each_thickness():
    rng = np.random.default_rng(7)
    truth = 100 + rng.uniform(-8, 8, 20)
    frames = []
    for k, d in enumerate(truth):
        site = synthetic({"A": 1.45, "B": 0.004, "d": d}, np.arange(450.0, 751.0, 50.0),
                         np.array([70.0]), float(k))
        site.insert(0, "site", "s%02d" % k)
        frames.append(site)
    sites = pd.concat(frames, ignore_index=True)
    settings = dict(start={"A": 1.45, "B": 0.004, "d": 90.0}, fixed=["A", "B"],
                    lower={"d": 0.0}, upper={"d": 300.0}, unit="nm", angle_unit="deg",
                    uncertainty=SIGMA)
    batch = calvera.fit_batch(model, sites, workers=4, **settings)
    assert list(batch.site) == ["s%02d" % k for k in range(20)]
    assert batch.converged.all()
    assert (np.abs(batch.d.values - truth) < 5 * batch.d_se.values).all()
    serial = calvera.fit_batch(model, {s: g.drop(columns="site")
                                       for s, g in sites.groupby("site")}, **settings)
    assert serial.equals(batch)
    one = calvera.fit_stack(model, frames[3].drop(columns="site"), **settings)
    assert batch.d[3] == one.coef["d"]
    bad = dict(frames[0].drop(columns="site"))
    bad = pd.DataFrame(bad)
    bad.loc[1, "Psi"] = np.nan
    with pytest.warns(RuntimeWarning, match="1 of 2 sites"):
        mixed = calvera.fit_batch(model, {"good": frames[1].drop(columns="site"), "bad": bad},
                                  **settings)
    assert math.isnan(mixed.d[1]) and not mixed.converged[1]


def test_batch_agrees_with_the_r_package(rscript):
    sites = {"s%d" % k: synthetic({"A": 1.45, "B": 0.004, "d": d}, np.arange(400.0, 801.0, 50.0),
                                  np.array([65.0, 75.0]), float(k))
             for k, d in enumerate([96.0, 101.0, 107.0])}
    batch = calvera.fit_batch(model, sites, start={"A": 1.5, "B": 0.003, "d": 90.0},
                              lower={"A": 1.0, "B": 0.0, "d": 0.0}, unit="nm", angle_unit="deg",
                              uncertainty=SIGMA, workers=3)
    r = rscript(
        R_MODEL + "sites <- list(s0 = %s, s1 = %s, s2 = %s)\n"
        "b <- fit_batch(model, sites, start = c(A = 1.5, B = 0.003, d = 90), lower = c(A = 1, "
        "B = 0, d = 0), unit = 'nm', angle_unit = 'deg', uncertainty = c(Psi = 0.02, "
        "Delta = 0.05), control = list(ftol = 1e-14, ptol = 1e-14), cores = 2)\n"
        "hex('d', b$d); hex('d_se', b$d_se); hex('A', b$A); hex('mse', b$mse)\n"
        % tuple(r_frame(sites[s]) for s in ("s0", "s1", "s2")))
    for column in ("d", "d_se", "A", "mse"):
        assert np.allclose(batch[column].values, r[column], rtol=1e-6, atol=0), column
