"""Fitting a model of a stack to measured data: the weighted residuals (one
spectral sweep of the four-by-four solver per evaluation), a bounded
least-squares search (scipy), and the statistics at the solution, as the R
package's fit_stack() computes them."""
import math

import numpy as np
import pandas as pd

from . import _checks as ck
from .polarimetry import ellipsometry, mueller
from .solvers import POWERS_4X4, solve_4x4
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
        ``unit``), returning a :class:`Stack` valid at all of them (its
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
    from scipy.optimize import least_squares
    if not callable(model):
        raise TypeError("'model' must be a function(p, wavelength) returning a stack")
    if unit is not None:
        unit = ck.length_unit(unit)
    if angle_unit is not None:
        angle_unit = ck.angle_unit(angle_unit)
    kind, columns, table, sigma, unit, angle_unit = _measurements(data, quantity, uncertainty,
                                                                  unit, angle_unit)
    if direction is not None and kind != "mueller":
        raise ValueError("'direction' is for Mueller-matrix data; the columns of power fractions "
                         "name theirs and ellipsometric angles are of reflection")
    direction = ck.choice(direction or "reflection", ("reflection", "transmission"),
                          "direction")
    values, free, lo, hi = _parameters(start, lower, upper, fixed)
    n_values = sigma.size
    if n_values <= len(free):
        raise ValueError("%d measured values cannot determine %d free parameters"
                         % (n_values, len(free)))
    wavelengths, w_index = np.unique(table["wavelength"], return_inverse=True)
    angles, a_index = np.unique(table["angle"], return_inverse=True)
    measured = np.column_stack([table[c] for c in columns])
    half = 180.0 if angle_unit == "deg" else math.pi

    def quantities(p, strict):
        try:
            stack = model(dict(p), wavelengths)
            if not isinstance(stack, Stack):
                raise TypeError("it returned %s, not a stack made by uniaxial_stack()"
                                % type(stack).__name__)
            sweep = solve_4x4(stack, angle=angles, wavelength=wavelengths, unit=unit,
                              angle_unit=angle_unit)
            if kind == "ellipsometry":
                e = ellipsometry(sweep, angle_unit=angle_unit)
                grids = [e["Psi_pp"].values, e["Delta_pp"].values]
            elif kind == "power":
                grids = [sweep[c].values for c in columns]
            else:
                m = mueller(sweep, direction=direction, normalise=True)[direction].values
                grids = [m[..., int(c[1]) - 1, int(c[2]) - 1] for c in columns]
        except Exception as e:  # the model or the solver fails at these values
            if strict:
                raise ValueError("the model cannot be evaluated: %s" % e) from None
            return None
        computed = np.column_stack([g[w_index, a_index] for g in grids])
        if not np.isfinite(computed).all():
            if strict:
                raise ValueError("the solver gives no finite values for the model at some "
                                 "measured points")
            return None
        return computed

    def weighted(computed):
        d = computed - measured
        if "Delta" in columns:
            k = columns.index("Delta")
            d[:, k] = d[:, k] - 2 * half * np.ceil((d[:, k] - half) / (2 * half))
        return (d / sigma).ravel(order="F")

    def at(free_values):
        p = dict(values)
        p.update(zip(free, free_values))
        return p

    def residuals(free_values):
        computed = quantities(at(free_values), strict=False)
        return np.full(n_values, FAILED_RESIDUAL) if computed is None else weighted(computed)

    x0 = np.array([values[k] for k in free])
    start_residuals = weighted(quantities(values, strict=True))
    bounded = np.isfinite(lo).any() or np.isfinite(hi).any()
    search = least_squares(residuals, x0, bounds=(lo, hi), method="trf" if bounded else "lm",
                           x_scale="jac", xtol=1e-12, ftol=1e-12, gtol=1e-12,
                           max_nfev=max_nfev)
    solution = at(search.x)
    fitted = quantities(solution, strict=True)
    res = weighted(fitted)
    dof = n_values - len(free)
    mse = math.sqrt(float(res @ res) / dof)
    jacobian = _jacobian(residuals, search.x, lo, hi)
    std_error, vcov, correlation = _statistics(jacobian, mse, free)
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
    out.n_values, out.dof, out.quantity, out.columns = n_values, dof, kind, columns
    out.residuals = pd.DataFrame(res.reshape(len(columns), -1).T, columns=columns)
    out.fitted = pd.DataFrame(fitted, columns=columns)
    out.unit, out.angle_unit = unit, angle_unit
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
