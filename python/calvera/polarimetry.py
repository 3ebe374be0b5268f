"""Mueller matrices, Stokes vectors and (generalised) ellipsometry of solver
results. Every quantity is computed by the library; this module picks the
Jones variables of a result, checks arguments and shapes what comes back."""
import numpy as np
import xarray as xr

from . import _checks as ck
from . import _core

SUFFIXES = ("pp", "sp", "ps", "ss")
PREFIX = {"reflection": "r", "transmission": "t"}
STOKES = ("S0", "S1", "S2", "S3")


def is_mueller_result(x):
    return isinstance(x, xr.Dataset) and x.attrs.get("outputs") == "mueller"


def _check_result(result):
    if not isinstance(result, xr.Dataset):
        raise TypeError("'result' must be an xarray.Dataset from solve_4x4() or solve_2x2(), "
                        "not %s" % type(result).__name__)


def _directions(result, direction):
    """The directions asked for, or every direction the result holds."""
    _check_result(result)
    if direction is None:
        if is_mueller_result(result):
            return ["reflection", "transmission"]
        present = [d for d, p in PREFIX.items()
                   if all(p + s in result.data_vars for s in SUFFIXES)]
        if not present:
            raise ValueError("'result' has no Jones variables: it needs rpp, rsp, rps, rss "
                             "(reflection) or tpp, tsp, tps, tss (transmission)")
        return present
    asked = [direction] if isinstance(direction, str) else list(direction)
    if not asked or any(d not in PREFIX for d in asked) or len(set(asked)) != len(asked):
        raise ValueError("'direction' must be \"reflection\", \"transmission\" or both")
    if not is_mueller_result(result):
        for d in asked:
            if not all(PREFIX[d] + s in result.data_vars for s in SUFFIXES):
                raise ValueError("'result' has no %s Jones variables (%s)"
                                 % (d, ", ".join(PREFIX[d] + s for s in SUFFIXES)))
    return asked


def _jones(result, direction):
    """The Jones matrices of one direction as the library stores them
    (jpp, jsp, jps, jss of each entry), shape (..., 4)."""
    names = [PREFIX[direction] + s for s in SUFFIXES]
    values = [result[n].values for n in names]
    if not all(np.iscomplexobj(v) for v in values):
        raise TypeError("the Jones variables %s of 'result' must be complex" % ", ".join(names))
    return np.ascontiguousarray(np.stack(values, axis=-1))


def _mueller_of_jones(jones, normalise):
    shape = jones.shape[:-1]
    n = int(np.prod(shape))
    m = np.empty((n, 16))
    status = np.empty(n, np.int32)
    _core.mueller_of_jones(jones.reshape(-1), int(normalise), m, status)
    # Column by column: entry (i, j) at 4 j + i, so a C-ordered (4, 4) view
    # is the transpose; swap to (row = outgoing, column = incoming).
    m = m.reshape(shape + (4, 4)).swapaxes(-1, -2)
    return m, status.reshape(shape)


def _point_coords(result, angle_unit=None):
    coords = {}
    given = result.attrs.get("angle_unit", "rad")
    for name in ("wavelength", "angle", "psi"):
        if name in result.coords:
            c = result.coords[name]
            values = c.values
            if angle_unit is not None and name != "wavelength":
                values = ck.from_radians(ck.to_radians(values, given), angle_unit) \
                    if given != angle_unit else values
            coords[name] = (c.dims, values)
    return coords


def _dims(result):
    return tuple(d for d in ("wavelength", "point") if d in result.dims)


def _mueller_arrays(result, direction):
    """The raw Mueller matrices (..., 4, 4), row = outgoing Stokes
    component, and the entries' status (2 where not computed)."""
    if is_mueller_result(result):
        m = result["m" + PREFIX[direction]].values
        status = np.where(np.isnan(m).any(axis=(-1, -2)), _core.NOT_FINITE,
                          _core.OK).astype(np.int32)
        return m, status
    return _mueller_of_jones(_jones(result, direction), False)


def mueller(result, direction=None, normalise=False):
    """Mueller matrices of a solver result.

    Parameters
    ----------
    result : xarray.Dataset
        From :func:`solve_4x4` or :func:`solve_2x2` (Jones matrices), or a
        Mueller-level result (incoherent layers, :func:`average_mueller`).
    direction : {"reflection", "transmission"} or list, optional
        By default every direction the result holds.
    normalise : bool
        Divide each matrix by its m11 (NaN where no light leaves).

    Returns
    -------
    xarray.Dataset
        One variable per direction, dimensions (wavelength, point, out, in):
        ``S_out = M S_in`` with Stokes components S0..S3 (S3 > 0 right-handed
        in the sense of Born and Wolf).
    """
    normalise = ck.flag(normalise, "normalise")
    directions = _directions(result, direction)
    data = {}
    for d in directions:
        if is_mueller_result(result):
            m, status = _mueller_arrays(result, d)
            if normalise:
                m11 = m[..., 0, 0]
                dark = ~np.isnan(m11) & ~(m11 > 0)
                m = m / np.where(dark, np.nan, m11)[..., None, None]
        else:
            m, status = _mueller_of_jones(_jones(result, d), normalise)
            m[status == _core.NOT_FINITE] = np.nan
        data[d] = (_dims(result) + ("out", "in"), m)
    return xr.Dataset(data, coords={**_point_coords(result), "out": list(STOKES),
                                    "in": list(STOKES)},
                      attrs={"normalised": int(normalise),
                             "convention": result.attrs.get("convention", "")})


_NAMED_STATES = {"p": (0.0, 0.0), "s": (np.pi / 2, 0.0), "+45": (np.pi / 4, 0.0),
                 "-45": (-np.pi / 4, 0.0), "rcp": (0.0, np.pi / 4), "lcp": (0.0, -np.pi / 4)}


def _ellipse_stokes(azimuth, ellipticity, angle_unit="rad"):
    s = np.empty(4)
    status = np.empty(1, np.int32)
    _core.stokes_of_ellipses(np.array([azimuth], float), np.array([ellipticity], float), s, status)
    if status[0] != 0:
        raise ValueError("'input': the ellipticity must lie between -%s and %s"
                         % (("45", "45 degrees") if angle_unit == "deg" else ("pi/4", "pi/4")))
    return s


def incident_stokes(input, angle_unit):
    """The incident Stokes vector of a named state, an ellipse or a vector."""
    if isinstance(input, str):
        if input in ("unpolarised", "unpolarized"):
            return np.array([1.0, 0, 0, 0])
        if input not in _NAMED_STATES:
            raise ValueError("'input' %r is not a polarisation state: use \"p\", \"s\", "
                             "\"+45\", \"-45\", \"rcp\", \"lcp\" or \"unpolarised\"" % input)
        return _ellipse_stokes(*_NAMED_STATES[input])
    if isinstance(input, dict):
        if "azimuth" not in input or set(input) - {"azimuth", "ellipticity"}:
            raise ValueError("'input' as a dict names the ellipse: {'azimuth': ..., "
                             "'ellipticity': ...}")
        az = ck.one_number(input["azimuth"], "input")
        el = ck.one_number(input.get("ellipticity", 0.0), "input")
        return _ellipse_stokes(ck.to_radians(az, angle_unit), ck.to_radians(el, angle_unit),
                               angle_unit)
    s = ck.finite_array(input, "input")
    if s.size != 4:
        raise ValueError("'input' as a Stokes vector must have 4 values, not %d" % s.size)
    out, pol, status = np.empty(4), np.empty(3), np.empty(1, np.int32)
    _core.stokes_of_mueller(np.eye(4).ravel(), s, out, pol, status)
    if status[0] == _core.BAD_VALUE:
        raise ValueError("'input' is not a Stokes vector of light: it needs S0 >= "
                         "sqrt(S1^2 + S2^2 + S3^2)")
    return s


def stokes(result, input, direction=None, angle_unit="rad"):
    """Stokes vectors of the light leaving the stack for an incident state.

    Parameters
    ----------
    result : xarray.Dataset
        A solver result (Jones or Mueller level).
    input : str, dict or array
        "p", "s", "+45", "-45", "rcp", "lcp", "unpolarised", a Stokes vector
        of four numbers, or ``{"azimuth": a, "ellipticity": e}`` in
        ``angle_unit``.
    direction : str or list, optional
    angle_unit : {"rad", "deg"}
        Unit of the ellipse's angles in and out.

    Returns
    -------
    xarray.Dataset
        ``S0 ... S3``, the degree of polarisation ``dop``, ``azimuth`` and
        ``ellipticity`` of the outgoing light, dimensions (direction,
        wavelength, point).
    """
    angle_unit = ck.angle_unit(angle_unit)
    directions = _directions(result, direction)
    incident = incident_stokes(input, angle_unit)
    parts = {name: [] for name in STOKES + ("dop", "azimuth", "ellipticity")}
    for d in directions:
        m, status = _mueller_arrays(result, d)
        shape = status.shape
        n = status.size
        # Back to the library's layout, column by column.
        flat = np.ascontiguousarray(m.swapaxes(-1, -2)).reshape(-1)
        out, pol, st = np.empty((n, 4)), np.empty((n, 3)), np.empty(n, np.int32)
        _core.stokes_of_mueller(flat, incident, out, pol, st)
        missing = status.reshape(-1) == _core.NOT_FINITE
        out[missing] = np.nan
        pol[missing] = np.nan
        for k, name in enumerate(STOKES):
            parts[name].append(out[:, k].reshape(shape))
        parts["dop"].append(pol[:, 0].reshape(shape))
        parts["azimuth"].append(ck.from_radians(pol[:, 1], angle_unit).reshape(shape))
        parts["ellipticity"].append(ck.from_radians(pol[:, 2], angle_unit).reshape(shape))
    dims = ("direction",) + _dims(result)
    data = {name: (dims, np.stack(v)) for name, v in parts.items()}
    ds = xr.Dataset(data, coords={**_point_coords(result, angle_unit), "direction": directions},
                    attrs={"angle_unit": angle_unit, "input": incident})
    return ds


def _divide(a, b):
    """Complex quotients a / b by the C runtime's complex division, as R's
    complex arithmetic takes them, so that the ratios have the same bits as
    the R package's."""
    a = np.asarray(a, np.complex128)
    return _core.complex_divide(a.ravel(), np.asarray(b, np.complex128).ravel()).reshape(
        a.shape)


def _convention_code(delta_convention):
    ck.choice(delta_convention, ("normal_180", "normal_0"), "delta_convention")
    return int(delta_convention == "normal_0")


def ellipsometry(x, delta_convention="normal_180", angle_unit="rad", **sweep):
    """Ellipsometric angles of reflection: tan Psi e^(i Delta) = rpp / rss.

    Parameters
    ----------
    x : xarray.Dataset or Stack
        A result of :func:`solve_4x4`, or a stack, solved first with the
        further keyword arguments (``angle``, ``wavelength``, ...).
    delta_convention : {"normal_180", "normal_0"}
        "normal_180" takes the ratio in the basis (Delta = 180 degrees at
        normal incidence on glass); "normal_0" reverses the reflected p
        amplitude first (Delta = 0 there).
    angle_unit : {"rad", "deg"}
        Unit of Psi, Delta and of the angle coordinates (radians by
        default, as every function of the package).

    Returns
    -------
    xarray.Dataset
        ``Psi_pp``, ``Delta_pp``, and the complex ratios ``rho``, ``Aps`` =
        rps / rpp, ``Asp`` = rsp / rss; for a Mueller-level result ``Psi_pp``,
        ``Delta_pp`` and the degree of polarisation ``P``.
    """
    from .stack import Stack
    from .solvers import solve_4x4
    angle_unit = ck.angle_unit(angle_unit)
    code = _convention_code(delta_convention)
    if isinstance(x, Stack):
        x = solve_4x4(x, angle_unit=angle_unit, **sweep)
    elif sweep:
        raise TypeError("further keyword arguments (%s) describe the sweep of a stack; 'x' is "
                        "not a stack" % ", ".join(sweep))
    _check_result(x)
    dims = _dims(x)
    coords = _point_coords(x, angle_unit)
    attrs = {"angle_unit": angle_unit, "delta_convention": delta_convention,
             "wavelength_unit": x.attrs.get("wavelength_unit")}
    if is_mueller_result(x):
        m, status = _mueller_arrays(x, "reflection")
        n = status.size
        flat = np.ascontiguousarray(m.swapaxes(-1, -2)).reshape(-1)
        angles, st = np.empty((n, 3)), np.empty(n, np.int32)
        _core.ellipsometry_of_mueller(flat, code, angles, st)
        angles[st == _core.NOT_FINITE] = np.nan
        angles = angles.reshape(status.shape + (3,))
        data = {"Psi_pp": (dims, ck.from_radians(angles[..., 0], angle_unit)),
                "Delta_pp": (dims, ck.from_radians(angles[..., 1], angle_unit)),
                "P": (dims, angles[..., 2])}
        return xr.Dataset(data, coords=coords, attrs=attrs)
    if not all("r" + s in x.data_vars for s in SUFFIXES):
        raise ValueError("'x' must be a result of solve_4x4() (complex rpp, rsp, rps, rss)")
    jones = _jones(x, "reflection")
    shape = jones.shape[:-1]
    n = int(np.prod(shape))
    psi, delta, st = np.empty((n, 3)), np.empty((n, 3)), np.empty(n, np.int32)
    _core.ellipsometry_of_jones(jones.reshape(-1), code, psi, delta, st)
    psi[st == _core.NOT_FINITE] = np.nan
    delta[st == _core.NOT_FINITE] = np.nan
    rpp = x["rpp"].values
    data = {"Psi_pp": (dims, ck.from_radians(psi[:, 0], angle_unit).reshape(shape)),
            "Delta_pp": (dims, ck.from_radians(delta[:, 0], angle_unit).reshape(shape)),
            "rho": (dims, _divide(-rpp if code else rpp, x["rss"].values)),
            "Aps": (dims, _divide(x["rps"].values, rpp)),
            "Asp": (dims, _divide(x["rsp"].values, x["rss"].values))}
    return xr.Dataset(data, coords=coords, attrs=attrs)


def generalised_ellipsometry(result, direction=None, delta_convention="normal_180",
                             angle_unit="rad"):
    """Generalised ellipsometry (M. Schubert, Phys. Rev. B 53, 4265 (1996)):
    Psi and Delta of jpp/jss, jps/jpp and jsp/jss, and the normalised
    Mueller matrix entries m12 ... m44, of one direction (the first the
    result holds by default)."""
    angle_unit = ck.angle_unit(angle_unit)
    code = _convention_code(delta_convention)
    if is_mueller_result(result):
        raise ValueError("'result' holds Mueller matrices (incoherent layers or averages), no "
                         "Jones matrices: ellipsometry() gives Psi and Delta, mueller() the "
                         "Mueller matrices")
    d = _directions(result, direction)[0]
    if direction is not None and not isinstance(direction, str):
        raise ValueError("'direction' must be one of \"reflection\", \"transmission\"")
    jones = _jones(result, d)
    shape = jones.shape[:-1]
    n = int(np.prod(shape))
    psi, delta, st = np.empty((n, 3)), np.empty((n, 3)), np.empty(n, np.int32)
    # Reversing the reflected p amplitude is a convention of reflection only.
    _core.ellipsometry_of_jones(jones.reshape(-1), code if d == "reflection" else 0, psi,
                                   delta, st)
    m, _ = _mueller_of_jones(jones, True)
    missing = st.reshape(shape) == _core.NOT_FINITE
    m[missing] = np.nan
    psi[st == _core.NOT_FINITE] = np.nan
    delta[st == _core.NOT_FINITE] = np.nan
    dims = _dims(result)
    data = {}
    for k, name in enumerate(("pp", "ps", "sp")):
        data["Psi_" + name] = (dims, ck.from_radians(psi[:, k], angle_unit).reshape(shape))
        data["Delta_" + name] = (dims, ck.from_radians(delta[:, k], angle_unit).reshape(shape))
    for i in range(4):
        for j in range(4):
            if i or j:
                data["m%d%d" % (i + 1, j + 1)] = (dims, m[..., i, j])
    return xr.Dataset(data, coords=_point_coords(result, angle_unit),
                      attrs={"angle_unit": angle_unit, "direction": d,
                             "delta_convention": delta_convention})
