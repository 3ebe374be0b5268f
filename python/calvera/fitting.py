"""Fitting a model of a stack to measured data: the weighted residuals (one
spectral sweep of the four-by-four solver per evaluation), a bounded
least-squares search (scipy), and the statistics at the solution, as the R
package's fit_stack() computes them."""
import math
import re

import numpy as np
import pandas as pd

from . import _checks as ck
from .polarimetry import ellipsometry, mueller
from .solvers import POWERS_4X4, solve_4x4
from .layer_stack import LayerStack
from .stack import Stack

MUELLER = tuple("m%d%d" % (i, j) for i in range(1, 5) for j in range(1, 5))
MEASURED = {"ellipsometry": ("Psi", "Delta"), "power": POWERS_4X4, "mueller": MUELLER}
FAILED_RESIDUAL = 1e10


class FitResult:
    """The outcome of :func:`fit_stack`.

    Attributes
    ----------
    coef, std_error : dict
        Estimates and standard errors of the free parameters, by name.
    parameters : dict
        Every parameter at the solution (the fixed ones at their start).
    mse : float
        sqrt(sum of squared weighted residuals / degrees of freedom).
    correlation, vcov : pandas.DataFrame
        Correlations and covariances of the free parameters.
    converged : bool
    residuals, fitted : pandas.DataFrame
        Weighted residuals and the model's values, one row per measurement.
    """

    def __repr__(self):
        lines = ["<calvera fit: %s, %d values, %d free parameters, MSE %.6g, %s>"
                 % (self.quantity, self.n_values, len(self.coef), self.mse,
                    "converged" if self.converged else "not converged")]
        for name, value in self.coef.items():
            lines.append("  %-12s %.10g +/- %.3g" % (name, value, self.std_error[name]))
        return "\n".join(lines)


def _parameters(start, lower, upper, fixed):
    if not isinstance(start, dict) or not start:
        raise TypeError("'start' must be a non-empty dict of named starting values, for "
                        "example {'d': 100}")
    values = {}
    for k, v in start.items():
        if not isinstance(k, str) or not k:
            raise ValueError("'start' must name every parameter with a string")
        values[k] = float(ck.one_number(v, "start['%s']" % k))
    fixed = [] if fixed is None else list(fixed)
    for f in fixed:
        if f not in values:
            raise ValueError("'fixed' names '%s', which is not a parameter of 'start'" % f)
    free = [k for k in values if k not in fixed]
    if not free:
        raise ValueError("no free parameter: every parameter of 'start' is fixed, so there is "
                         "nothing to fit")

    def bounds(b, name, default):
        out = {k: default for k in free}
        if b is None:
            return out
        if not isinstance(b, dict):
            raise TypeError("'%s' must be a dict of bounds by parameter name" % name)
        for k, v in b.items():
            if k not in free:
                raise ValueError("'%s' names '%s', which is not a free parameter" % (name, k))
            if not ck.is_number(v) or math.isnan(v):
                raise ValueError("'%s' of '%s' must be a number" % (name, k))
            out[k] = float(v)
        return out
    lo, hi = bounds(lower, "lower", -math.inf), bounds(upper, "upper", math.inf)
    for k in free:
        if not lo[k] < hi[k]:
            raise ValueError("parameter '%s': lower bound %s is not below upper bound %s"
                             % (k, lo[k], hi[k]))
        if not lo[k] <= values[k] <= hi[k]:
            raise ValueError("parameter '%s' starts at %s, outside its bounds [%s, %s]"
                             % (k, values[k], lo[k], hi[k]))
    return values, free, np.array([lo[k] for k in free]), np.array([hi[k] for k in free])


def _measurements(data, quantity, uncertainty, unit, angle_unit):
    """The data judged by the library (columns, kind, units), the measured
    columns and the uncertainty of every value."""
    from .files import judge_measurements
    table = judge_measurements(data, unit, angle_unit)
    kind = table.attrs["quantity"]
    if quantity is not None and quantity != kind:
        raise ValueError("quantity = \"%s\" but 'data' holds %s" % (quantity, kind))
    # m11 of a normalised Mueller matrix is 1: nothing to fit.
    columns = [c for c in MEASURED[kind] if c in table.columns and c != "m11"]
    if not columns:
        raise ValueError("'data' holds only m11, which is 1 for normalised Mueller matrices")
    sigma = np.ones((len(table), len(columns)))
    given = ["sigma_" + c in table.columns for c in columns]
    if uncertainty is not None:
        u = uncertainty if isinstance(uncertainty, dict) else {c: uncertainty for c in columns}
        for c, v in u.items():
            if c not in columns:
                raise ValueError("'uncertainty' names '%s', which is not a measured column" % c)
            if not ck.is_number(v) or not v > 0 or not math.isfinite(v):
                raise ValueError("'uncertainty' must hold positive, finite numbers")
            sigma[:, columns.index(c)] = v
            given[columns.index(c)] = True
    if any(given) and not all(given):
        raise ValueError("every measured column needs an uncertainty, or none")
    for k, c in enumerate(columns):
        if "sigma_" + c in table.columns:
            sigma[:, k] = table["sigma_" + c].to_numpy()
    values = {c: table[c].to_numpy() for c in ["wavelength", "angle"] + columns}
    return kind, columns, values, sigma, table.attrs["wavelength_unit"], table.attrs["angle_unit"]


def fit_stack(model, data, start, lower=None, upper=None, fixed=None, quantity=None,
              unit=None, angle_unit=None, direction=None, uncertainty=None, max_nfev=None):
    """Fits the parameters of a model of a stack to measured data.

    Parameters
    ----------
    model : callable
        ``model(p, wavelength)`` with ``p`` a dict of parameter values and
        ``wavelength`` the array of the data's distinct wavelengths (in
        ``unit``), returning a :class:`Stack` (:func:`uniaxial_stack`) or a
        :class:`LayerStack` (:func:`layer_stack`: principal values, Euler
        angles and thicknesses may be parameters) valid at all of them (its
        wavelength dependence in materials). One spectral sweep computes
        every measured point of one evaluation.
    data : pandas.DataFrame
        Columns ``wavelength``, ``angle`` and ``Psi``, ``Delta``, power
        fractions ``Rpp ... Tss``, or normalised Mueller-matrix elements
        ``m12 ... m44``, optional ``sigma_<column>`` uncertainties (from
        :func:`read_measurements`, or any table the library accepts: units
        may end the column names, ``wavelength_nm``, ``angle (deg)``).
    start : dict
        Starting values of every parameter.
    lower, upper : dict, optional
        Bounds of free parameters.
    fixed : list of str, optional
        Parameters held at their start.
    quantity : {"ellipsometry", "power", "mueller"}, optional
        Checked against the data's columns.
    unit : {"nm", "um"}, optional
        Unit of the wavelengths, where the column names do not say it.
    angle_unit : {"deg", "rad"}, optional
        Unit of the angles, Psi and Delta, where the column names do not say
        it.
    direction : {"reflection", "transmission"}, optional
        The Mueller matrices measured (Mueller-matrix data only; reflection
        by default).
    uncertainty : float or dict, optional
        The uncertainty of every measured value (or per column).

    Returns
    -------
    FitResult
    """
    values, free, lo, hi = _parameters(start, lower, upper, fixed)
    problem = _Problem(model, data, quantity, unit, angle_unit, direction, uncertainty)
    return _fit(problem, values, free, lo, hi, max_nfev)


class _Problem:
    """One data set and its model: the measurements, their uncertainties and
    the model's quantities at the measured points from one spectral sweep."""

    def __init__(self, model, data, quantity, unit, angle_unit, direction, uncertainty):
        if not callable(model):
            raise TypeError("'model' must be a function(p, wavelength) returning a stack")
        if unit is not None:
            unit = ck.length_unit(unit)
        if angle_unit is not None:
            angle_unit = ck.angle_unit(angle_unit)
        kind, columns, table, sigma, unit, angle_unit = _measurements(data, quantity,
                                                                      uncertainty, unit,
                                                                      angle_unit)
        if direction is not None and kind != "mueller":
            raise ValueError("'direction' is for Mueller-matrix data; the columns of power "
                             "fractions name theirs and ellipsometric angles are of reflection")
        self.direction = ck.choice(direction or "reflection", ("reflection", "transmission"),
                                   "direction")
        self.model, self.kind, self.columns, self.table = model, kind, columns, table
        self.sigma, self.unit, self.angle_unit = sigma, unit, angle_unit
        self.n_values = sigma.size
        self.wavelengths, self.w_index = np.unique(table["wavelength"], return_inverse=True)
        self.angles, self.a_index = np.unique(table["angle"], return_inverse=True)
        self.measured = np.column_stack([table[c] for c in columns])
        self.half = 180.0 if angle_unit == "deg" else math.pi

    def quantities(self, p, strict):
        kind, columns = self.kind, self.columns
        try:
            stack = self.model(dict(p), self.wavelengths)
            if not isinstance(stack, (Stack, LayerStack)):
                raise TypeError("it returned %s, not a stack made by uniaxial_stack() or "
                                "layer_stack()" % type(stack).__name__)
            sweep = solve_4x4(stack, angle=self.angles, wavelength=self.wavelengths,
                              unit=self.unit, angle_unit=self.angle_unit)
            if kind == "ellipsometry":
                e = ellipsometry(sweep, angle_unit=self.angle_unit)
                grids = [e["Psi_pp"].values, e["Delta_pp"].values]
            elif kind == "power":
                grids = [sweep[c].values for c in columns]
            else:
                m = mueller(sweep, direction=self.direction,
                            normalise=True)[self.direction].values
                grids = [m[..., int(c[1]) - 1, int(c[2]) - 1] for c in columns]
        except Exception as e:  # the model or the solver fails at these values
            if strict:
                raise ValueError("the model cannot be evaluated: %s" % e) from None
            return None
        computed = np.column_stack([g[self.w_index, self.a_index] for g in grids])
        if not np.isfinite(computed).all():
            if strict:
                raise ValueError("the solver gives no finite values for the model at some "
                                 "measured points")
            return None
        return computed

    def weighted(self, computed):
        d = computed - self.measured
        if "Delta" in self.columns:
            k = self.columns.index("Delta")
            half = self.half
            d[:, k] = d[:, k] - 2 * half * np.ceil((d[:, k] - half) / (2 * half))
        return (d / self.sigma).ravel(order="F")

    def residuals(self, p):
        """Weighted residuals at the parameters p (a dict), FAILED_RESIDUAL
        throughout where the model or the solver fails."""
        computed = self.quantities(p, strict=False)
        if computed is None:
            return np.full(self.n_values, FAILED_RESIDUAL)
        return self.weighted(computed)


def _search(residuals, x0, lo, hi, max_nfev):
    from scipy.optimize import least_squares
    bounded = np.isfinite(lo).any() or np.isfinite(hi).any()
    return least_squares(residuals, x0, bounds=(lo, hi), method="trf" if bounded else "lm",
                         x_scale="jac", xtol=1e-12, ftol=1e-12, gtol=1e-12, max_nfev=max_nfev)


def _fit(problem, values, free, lo, hi, max_nfev):
    n_values = problem.n_values
    if n_values <= len(free):
        raise ValueError("%d measured values cannot determine %d free parameters"
                         % (n_values, len(free)))

    def at(free_values):
        p = dict(values)
        p.update(zip(free, free_values))
        return p

    def residuals(free_values):
        return problem.residuals(at(free_values))

    x0 = np.array([values[k] for k in free])
    start_residuals = problem.weighted(problem.quantities(values, strict=True))
    search = _search(residuals, x0, lo, hi, max_nfev)
    solution = at(search.x)
    fitted = problem.quantities(solution, strict=True)
    res = problem.weighted(fitted)
    dof = n_values - len(free)
    mse = math.sqrt(float(res @ res) / dof)
    jacobian = _jacobian(residuals, search.x, lo, hi)
    std_error, vcov, correlation = _statistics(jacobian, mse, free)
    columns = problem.columns
    out = FitResult()
    out.coef = {k: float(v) for k, v in zip(free, search.x)}
    out.parameters = solution
    out.std_error = std_error
    out.vcov = vcov
    out.correlation = correlation
    out.mse = mse
    out.start_mse = math.sqrt(float(start_residuals @ start_residuals) / dof)
    out.converged = bool(search.status > 0)
    out.message = search.message
    out.iterations = int(search.nfev)
    out.n_values, out.dof, out.quantity, out.columns = n_values, dof, problem.kind, columns
    if isinstance(problem, _Problem):
        out.residuals = pd.DataFrame(res.reshape(len(columns), -1).T, columns=columns)
        out.fitted = pd.DataFrame(fitted, columns=columns)
    out.unit, out.angle_unit = problem.unit, problem.angle_unit
    out.lower = dict(zip(free, lo))
    out.upper = dict(zip(free, hi))
    out._problem = problem
    return out


def _jacobian(residuals, x, lo, hi):
    """Central differences (one-sided at a bound or where the model fails),
    steps of 1e-5 of each parameter (1e-7 for a zero)."""
    base = residuals(x)
    jac = np.full((base.size, x.size), np.nan)
    for j in range(x.size):
        h = 1e-5 * abs(x[j]) if x[j] != 0 else 1e-7

        def side(step):
            moved = x.copy()
            moved[j] = x[j] + step
            if moved[j] > hi[j] or moved[j] < lo[j]:
                return None
            r = residuals(moved)
            return None if (r == FAILED_RESIDUAL).any() else r
        up, down = side(h), side(-h)
        if up is not None and down is not None:
            jac[:, j] = (up - down) / (2 * h)
        elif up is not None:
            jac[:, j] = (up - base) / h
        elif down is not None:
            jac[:, j] = (base - down) / h
    return jac


def _statistics(jacobian, mse, names):
    m = len(names)
    empty = pd.DataFrame(np.full((m, m), np.nan), index=names, columns=names)
    if not np.isfinite(jacobian).all() or np.linalg.matrix_rank(jacobian) < m:
        import warnings
        warnings.warn("the data do not determine every free parameter at the solution: no "
                      "standard errors or correlations", RuntimeWarning, stacklevel=3)
        return {k: math.nan for k in names}, empty, empty.copy()
    r = np.linalg.qr(jacobian, mode="r")
    unscaled = np.linalg.inv(r.T @ r)
    covariance = unscaled * mse**2
    se = np.sqrt(np.diag(covariance))
    with np.errstate(invalid="ignore", divide="ignore"):  # exact data: zero errors
        correlation = covariance / np.outer(se, se)
    return ({k: float(v) for k, v in zip(names, se)},
            pd.DataFrame(covariance, index=names, columns=names),
            pd.DataFrame(correlation, index=names, columns=names))


def _workers_map(f, jobs, workers):
    """f over jobs, on `workers` threads (the library's calls release the
    interpreter), results in the order of the jobs."""
    if workers is None or workers <= 1 or len(jobs) <= 1:
        return [f(job) for job in jobs]
    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(max_workers=int(workers)) as pool:
        return list(pool.map(f, jobs))


class SamplesFitResult(FitResult):
    """The outcome of :func:`fit_samples`: the attributes of
    :class:`FitResult` over every sample, and ``shared``, ``per_sample``
    (parameter names), ``sample_mse`` (by sample), ``estimates`` (a
    DataFrame, one row per sample: its own parameters, their errors and
    MSE) and ``fits`` (per sample: ``fitted`` and ``residuals``)."""

    def __repr__(self):
        lines = ["<calvera fit of %d samples: %d values, %d free parameters, MSE %.6g, %s>"
                 % (len(self.sample_mse), self.n_values, len(self.coef), self.mse,
                    "converged" if self.converged else "not converged")]
        for name in self.shared:
            if name in self.coef:
                lines.append("  %-12s %.10g +/- %.3g" % (name, self.coef[name],
                                                         self.std_error[name]))
        lines.append(self.estimates.to_string(index=False))
        return "\n".join(lines)


class _Samples:
    """Several problems with shared and per-sample parameters: the residuals
    of every sample, one after the other."""

    def __init__(self, problems, maps):
        self.problems, self.maps = problems, maps
        self.n_values = sum(p.n_values for p in problems)
        self.columns = problems[0].columns
        self.kind, self.unit, self.angle_unit = (problems[0].kind, problems[0].unit,
                                                 problems[0].angle_unit)

    def values_of(self, p, s):
        return {name: p[full] for name, full in self.maps[s].items()}

    def quantities(self, p, strict):
        out = [pr.quantities(self.values_of(p, s), strict)
               for s, pr in enumerate(self.problems)]
        return None if any(q is None for q in out) else out

    def weighted(self, computed):
        return np.concatenate([pr.weighted(q) for pr, q in zip(self.problems, computed)])

    def residuals(self, p):
        computed = self.quantities(p, strict=False)
        if computed is None:
            return np.full(self.n_values, FAILED_RESIDUAL)
        return self.weighted(computed)


def _sample_parameters(start, per_sample, lower, upper, fixed, names):
    """The per-sample parameters expanded to ``name[sample]``: starts,
    bounds and fixing from the plain name unless given for the sample."""
    if not isinstance(start, dict) or not start:
        raise TypeError("'start' must be a non-empty dict of named starting values")
    per_sample = list(per_sample or [])
    pattern = re.compile(r"^(.*)\[([^]]*)\]$")
    plain = [pattern.sub(r"\1", k) for k in start]
    for name in per_sample:
        if name not in plain:
            raise ValueError("'per_sample' names '%s', which is not a parameter of 'start'"
                             % name)
    for k in start:
        m = pattern.match(k)
        if m and (m.group(1) not in per_sample or m.group(2) not in names):
            raise ValueError("'start' names '%s', but only a parameter of 'per_sample' may be "
                             "given for one sample, by a sample's name" % k)
    base = list(dict.fromkeys(plain))

    def full(name):
        return ["%s[%s]" % (name, s) for s in names] if name in per_sample else [name]
    expanded = [f for name in base for f in full(name)]

    def spread(d, what):
        if d is None:
            return {}
        out = {}
        for name in base:
            if name in d:
                for f in full(name):
                    out[f] = d[name]
        for k, v in d.items():
            if k in expanded:
                out[k] = v
            elif k not in base:
                raise ValueError("'%s' names '%s', which is not a parameter" % (what, k))
        return out
    values = spread(start, "start")
    for f in expanded:
        if f not in values:
            raise ValueError("'start' gives no value of '%s'" % f)
    values = {f: values[f] for f in expanded}
    fixed_out = []
    for name in fixed or []:
        if name not in base and name not in expanded:
            raise ValueError("'fixed' names '%s', which is not a parameter of 'start'" % name)
        fixed_out += full(name) if name in base else [name]
    free = [f for f in expanded if f not in fixed_out]
    lo = {k: v for k, v in spread(lower, "lower").items() if k in free}
    hi = {k: v for k, v in spread(upper, "upper").items() if k in free}
    maps = [{name: ("%s[%s]" % (name, s) if name in per_sample else name) for name in base}
            for s in names]
    return values, fixed_out, lo, hi, maps, base


def fit_samples(samples, start, per_sample=None, lower=None, upper=None, fixed=None,
                quantity=None, unit=None, angle_unit=None, direction=None, uncertainty=None,
                max_nfev=None):
    """Fits several samples together, some parameters shared by all and others
    (``per_sample``) given to each, as the R package's fit_samples() does.

    ``samples`` is a dict of samples by name (or a list, named "1", "2",
    ...), each a dict with ``model`` and ``data`` (and optionally
    ``uncertainty``) as for :func:`fit_stack`. A per-sample parameter ``d``
    becomes ``d[name]`` for each sample; each sample's model sees its own
    value as ``p["d"]``. ``start``, ``lower``, ``upper`` and ``fixed`` take
    the plain name (every sample) or the per-sample name. The MSE of a
    sample divides its sum of squares by N_s (1 - M / N), so that the fit's
    MSE squared is the samples' squares weighted by their numbers of values.

    Returns
    -------
    SamplesFitResult
    """
    if isinstance(samples, dict):
        names, items = [str(k) for k in samples], list(samples.values())
    elif isinstance(samples, (list, tuple)) and samples:
        names, items = [str(k + 1) for k in range(len(samples))], list(samples)
    else:
        raise TypeError("'samples' must be a dict or list of samples, each a dict with "
                        "'model' and 'data'")
    problems = []
    for name, sample in zip(names, items):
        if not isinstance(sample, dict) or not callable(sample.get("model")) \
                or sample.get("data") is None:
            raise ValueError("sample '%s' must be a dict with 'model' (a function(p, "
                             "wavelength) returning a stack) and 'data'" % name)
        problems.append(_Problem(sample["model"], sample["data"], quantity, unit, angle_unit,
                                 direction, sample.get("uncertainty", uncertainty)))
        unit, angle_unit = problems[0].unit, problems[0].angle_unit
    values, fixed_out, lo, hi, maps, base = _sample_parameters(start, per_sample, lower,
                                                               upper, fixed, names)
    values, free, lo, hi = _parameters(values, lo, hi, fixed_out)
    joint = _Samples(problems, maps)
    fit = _fit(joint, values, free, lo, hi, max_nfev)
    out = SamplesFitResult()
    out.__dict__.update(fit.__dict__)
    computed = joint.quantities(fit.parameters, strict=True)
    out.fits, out.sample_mse = {}, {}
    per = list(per_sample or [])
    rows = []
    for s, (name, pr) in enumerate(zip(names, problems)):
        r = pr.weighted(computed[s])
        mse = math.sqrt(float(r @ r) / (pr.n_values * fit.dof / joint.n_values))
        out.sample_mse[name] = mse
        out.fits[name] = {"fitted": pd.DataFrame(computed[s], columns=pr.columns),
                          "residuals": pd.DataFrame(r.reshape(len(pr.columns), -1).T,
                                                    columns=pr.columns)}
        row = {"sample": name}
        for p in per:
            key = "%s[%s]" % (p, name)
            row[p] = fit.parameters[key]
            row[p + "_se"] = fit.std_error.get(key, math.nan)
        row["mse"] = mse
        rows.append(row)
    out.estimates = pd.DataFrame(rows)
    out.shared = [b for b in base if b not in per]
    out.per_sample = per
    out.residuals = out.fitted = None
    return out


def _halton(n, d):
    """The first n points of the Halton sequence in d dimensions (bases the
    first d primes), as the R package's fit_global() spreads its starts."""
    primes = [2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71]
    if d > len(primes):
        raise ValueError("at most %d free parameters" % len(primes))
    out = np.empty((n, d))
    for j in range(d):
        base = primes[j]
        for i in range(1, n + 1):
            f, r, k = 1.0, 0.0, i
            while k > 0:
                f = f / base
                r = r + f * (k % base)
                k = k // base
            out[i - 1, j] = r
    return out


class GlobalFitResult:
    """The outcome of :func:`fit_global`: ``fits`` (the distinct minima's
    :class:`FitResult`, best first), ``table`` (a DataFrame of them: rank,
    MSE, parameters, convergence and the number of starts that reached
    each), ``starts`` (the starts of the free parameters), ``best``,
    ``n_minima`` and ``failed_starts`` (starts at which the model could not
    be evaluated, left out)."""

    def __repr__(self):
        return ("<calvera global search: %d starts, %d distinct minima, best MSE %.6g>\n%s"
                % (len(self.starts), self.n_minima, self.best.mse,
                   self.table.to_string(index=False)))


def fit_global(model, data, start, lower, upper, fixed=None, quantity=None, unit=None,
               angle_unit=None, direction=None, uncertainty=None, starts=32, keep=5,
               distinct=1e-3, workers=1, max_nfev=None):
    """Global search: a local :func:`fit_stack` from each of ``starts``
    Halton points over the bounds of the free parameters (every free
    parameter needs finite bounds), the distinct minima returned best first.
    Two fits are one minimum when every free parameter differs by at most
    ``distinct`` times its bounds' span. ``workers`` threads share the local
    fits; the results do not depend on their number."""
    if not isinstance(starts, (int, np.integer)) or starts < 1:
        raise ValueError("'starts' must be a whole number of at least 1")
    if not isinstance(keep, (int, np.integer)) or keep < 1:
        raise ValueError("'keep' must be a whole number of at least 1")
    if not 0 < distinct < 1:
        raise ValueError("'distinct' must be a fraction of the bounds' span, above 0 and "
                         "below 1")
    values, free, lo, hi = _parameters(start, lower, upper, fixed)
    for k, name in enumerate(free):
        if not (math.isfinite(lo[k]) and math.isfinite(hi[k])):
            raise ValueError("free parameter '%s' needs finite bounds: the starts are spread "
                             "over them" % name)
    problem = _Problem(model, data, quantity, unit, angle_unit, direction, uncertainty)
    span = hi - lo
    grid = lo + span * _halton(int(starts), len(free))

    def local(row):
        # A start at which the model cannot be evaluated gives no fit.
        v = dict(values)
        v.update(zip(free, row))
        try:
            return _fit(problem, v, free, lo, hi, max_nfev)
        except ValueError as e:
            return str(e)
    fits = _workers_map(local, list(grid), workers)
    usable = [f for f in fits if isinstance(f, FitResult)]
    if not usable:
        raise ValueError("no start could be fitted; the first: %s" % fits[0])
    failed_starts = len(fits) - len(usable)
    fits = usable
    mse = np.array([f.mse for f in fits])
    kept, reached = [], []
    for k in np.argsort(mse, kind="stable"):
        x = np.array([fits[k].coef[n] for n in free])
        for i, j in enumerate(kept):
            y = np.array([fits[j].coef[n] for n in free])
            if np.all(np.abs(x - y) <= distinct * span):
                reached[i] += 1
                break
        else:
            kept.append(k)
            reached.append(1)
    shown = kept[:keep]
    best = [fits[k] for k in shown]
    table = pd.DataFrame({"rank": np.arange(1, len(shown) + 1),
                          "mse": [f.mse for f in best]})
    for n in free:
        table[n] = [f.coef[n] for f in best]
    table["converged"] = [f.converged for f in best]
    table["starts"] = reached[:keep]
    out = GlobalFitResult()
    out.fits, out.table, out.best, out.n_minima = best, table, best[0], len(kept)
    out.failed_starts = failed_starts
    out.starts = pd.DataFrame(grid, columns=free)
    out.coef = best[0].coef
    return out


def mse_map(fit, x, y, x_range=None, y_range=None, n=21, refit=False, workers=1):
    """The MSE of a fit made by :func:`fit_stack` on a grid of two of its free
    parameters (``x`` fastest), the others at their fitted values or
    refitted at every node (``refit``), as a tidy DataFrame with the columns
    ``x``, ``y`` and ``mse``. The MSE at a node is the fit's own (sum of
    squared weighted residuals over the fit's degrees of freedom); ranges
    default to the estimate plus and minus five standard errors within the
    bounds."""
    if not isinstance(fit, FitResult) or isinstance(fit, SamplesFitResult):
        raise TypeError("'fit' must be a fit made by fit_stack()")
    for what, name in (("x", x), ("y", y)):
        if name not in fit.coef:
            raise ValueError("'%s' must name a free parameter of the fit (%s)"
                             % (what, ", ".join(fit.coef)))
    if x == y:
        raise ValueError("'x' and 'y' must name two different parameters")
    counts = [n, n] if np.isscalar(n) else list(n)
    if len(counts) != 2 or any(int(c) != c or c < 2 for c in counts):
        raise ValueError("'n' must be one or two whole numbers of at least 2")

    def axis(name, given, what, count):
        estimate = fit.coef[name]
        if given is None:
            error = fit.std_error[name]
            half = 5 * error if math.isfinite(error) and error > 0 else \
                max(abs(estimate) * 0.1, 1.0 if estimate == 0 else 0.0)
            given = (max(estimate - half, fit.lower[name]), min(estimate + half, fit.upper[name]))
        if len(given) != 2 or not given[0] < given[1]:
            raise ValueError("'%s' must be two increasing finite numbers" % what)
        return np.linspace(given[0], given[1], int(count))
    xs = axis(x, x_range, "x_range", counts[0])
    ys = axis(y, y_range, "y_range", counts[1])
    gx, gy = np.meshgrid(xs, ys, indexing="xy")
    nodes = list(zip(gx.ravel(), gy.ravel()))
    problem = fit._problem
    others = [k for k in fit.coef if k not in (x, y)]

    def node_mse(node):
        p = dict(fit.parameters)
        p[x], p[y] = node
        if refit and others:
            lo = np.array([fit.lower[k] for k in others])
            hi = np.array([fit.upper[k] for k in others])

            def residuals(free_values):
                q = dict(p)
                q.update(zip(others, free_values))
                return problem.residuals(q)
            search = _search(residuals, np.array([p[k] for k in others]), lo, hi, None)
            p.update(zip(others, search.x))
        r = problem.residuals(p)
        return math.nan if (r == FAILED_RESIDUAL).any() else math.sqrt(float(r @ r) / fit.dof)
    mse = _workers_map(node_mse, nodes, workers)
    return pd.DataFrame({x: gx.ravel(), y: gy.ravel(), "mse": mse})


def fit_batch(model, data, start, lower=None, upper=None, fixed=None, quantity=None, unit=None,
              angle_unit=None, direction=None, uncertainty=None, site="site", workers=1,
              max_nfev=None):
    """Fits one model to each of many data sets (a wafer map's sites), each
    from the same start: a DataFrame with one row per site (``site``, each
    free parameter and its error ``name_se``, ``mse``, ``converged``,
    ``message``). ``data`` is a dict of data sets by site or one DataFrame
    with a column ``site``. A site that cannot be fitted has NaN parameters
    and its reason in ``message``. ``workers`` threads share the sites; the
    results do not depend on their number."""
    if isinstance(data, pd.DataFrame):
        if site not in data.columns:
            raise ValueError("'data' has no column '%s' naming the sites" % site)
        keys = list(dict.fromkeys(data[site]))
        sets = [(str(k), data[data[site] == k].drop(columns=site).reset_index(drop=True))
                for k in keys]
    elif isinstance(data, dict) and data:
        sets = [(str(k), v) for k, v in data.items()]
    else:
        raise TypeError("'data' must be a dict of data sets or a DataFrame with a site column")
    values, free, lo, hi = _parameters(start, lower, upper, fixed)

    def one(item):
        try:
            problem = _Problem(model, item[1], quantity, unit, angle_unit, direction,
                               uncertainty)
            return _fit(problem, values, free, lo, hi, max_nfev)
        except (ValueError, TypeError) as e:
            return str(e)
    fits = _workers_map(one, sets, workers)
    rows = []
    for (name, _), f in zip(sets, fits):
        row = {"site": name}
        ok = isinstance(f, FitResult)
        for k in free:
            row[k] = f.coef[k] if ok else math.nan
            row[k + "_se"] = f.std_error[k] if ok else math.nan
        row["mse"] = f.mse if ok else math.nan
        row["converged"] = f.converged if ok else False
        row["message"] = f.message if ok else f
        rows.append(row)
    failed = [r for r, f in zip(rows, fits) if not isinstance(f, FitResult)]
    if failed:
        import warnings
        warnings.warn("%d of %d sites could not be fitted (first, site '%s': %s)"
                      % (len(failed), len(rows), failed[0]["site"], failed[0]["message"]),
                      RuntimeWarning, stacklevel=2)
    return pd.DataFrame(rows)
