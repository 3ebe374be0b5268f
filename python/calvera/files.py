"""Material and measurement files, read by the library's readers (the same
code the R package calls, so a file reads the same everywhere), and the
built-in material library, read from the data files the R package ships."""
import os
import warnings

import numpy as np
import pandas as pd

from . import _core
from .materials import BiaxialMaterial, Material, Term, UniaxialMaterial, constant_material

_SEPARATORS = {None: 0, ",": 44, ";": 59, "\t": 9}
_ROLES = {0: "own", 1: "permittivity", 2: "index"}
DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "materials")

# The built-in library: name, description and the files that hold it (the
# catalogue of the R package's builtin_material()).
def _builtin_index():
    """The built-in library's catalogue, shared with the R package
    (inst/extdata/materials/index.csv): one row per material with its
    name, kind, data file(s) (an ordinary and an extraordinary page for a
    uniaxial one), short source and description."""
    return pd.read_csv(os.path.join(DATA_DIR, "index.csv"), dtype=str,
                       keep_default_na=False)


def _separator(sep):
    if sep not in _SEPARATORS:
        raise ValueError("'sep' must be \",\", \";\" or \"\\t\", or None to detect it from the "
                         "header")
    return _SEPARATORS[sep]


def _path(path):
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError("'path' must be a path (a string), not %s" % type(path).__name__)
    return os.path.expanduser(os.fspath(path))


def _file_material(read, path, name):
    """A Material of what the library read from one file."""
    terms = [Term(model, params, (low, high), _ROLES[role])
             for model, role, params, low, high in read["terms"]]
    material = Material(terms, name, read["model"], read["source"])
    material.references = read["references"]
    material.comments = read["comments"]
    material.conditions = read["conditions"]
    material.notes = list(read["notes"])
    return material


def read_material(path, unit=None, name=None, sep=None, extraordinary=None, k_outside=None,
                  extrapolate=False, beta=None, gamma=None):
    """A material from a file: a page of the refractiveindex.info database
    (YAML, wavelengths in micrometres) or a CSV table (wavelength, n[, k] or
    wavelength, eps1, eps2; ``unit`` the wavelengths' unit unless the header
    names it).

    ``extraordinary``: the page of the extraordinary ray (``path`` that of
    the ordinary ray): a :class:`UniaxialMaterial` valid where both pages
    are. ``beta`` and ``gamma``: the pages of the beta and gamma principal
    axes of a biaxial crystal (``path`` that of alpha): a
    :class:`BiaxialMaterial` valid where all three are. Different ranges or
    measurement conditions of the pages are said in the material's
    ``notes``; pages with no wavelength in common are refused.

    ``k_outside=0``: a page whose tabulated k covers less than its n takes
    k = 0 over the rest of the n range (default None: the material ends with
    the k table). ``extrapolate=True``: a dispersion formula is evaluated
    beyond its stated range, with one warning (tables never are).

    The library reads and checks the files; a refusal is a ValueError that
    names the argument, the file, the line or key, and the fault. Each
    material keeps its page's ``references``, ``comments``, ``conditions``
    and ``notes``.
    """
    p = _path(path)
    if unit is not None and not isinstance(unit, str):
        raise TypeError("'unit' must be a string or None")
    if name is not None and not isinstance(name, str):
        raise TypeError("'name' must be a string or None")
    if k_outside is not None and (isinstance(k_outside, bool) or k_outside != 0):
        raise ValueError("'k_outside' must be None (the material ends with its k table) or 0")
    if not isinstance(extrapolate, bool):
        raise TypeError("'extrapolate' must be True or False")
    if (beta is None) != (gamma is None):
        raise ValueError("'%s' is missing: a biaxial material needs the beta and the gamma page"
                         % ("beta" if beta is None else "gamma"))
    if beta is not None and extraordinary is not None:
        raise ValueError("give 'extraordinary' (a uniaxial material) or 'beta' and 'gamma' "
                         "(a biaxial one), not both")
    # The library's CALVERA_MATERIAL_READ_ options: 1 extrapolate, 2 k_outside = 0.
    options = int(extrapolate) + (0 if k_outside is None else 2)
    name = name or os.path.splitext(os.path.basename(p))[0]
    if extraordinary is None and beta is None:
        read = _core.read_material_file(p, unit, _separator(sep), options)
        if read["status"] != _core.OK:
            raise ValueError(read["message"])
        if read["applied"] & 1:
            warnings.warn("; ".join("file '%s', %s" % (p, n) for n in read["notes"]),
                          stacklevel=2)
        return _file_material(read, p, name)
    arguments = ("path", "extraordinary") if beta is None else ("path", "beta", "gamma")
    waves = ("ordinary", "extraordinary") if beta is None else ("alpha", "beta", "gamma")
    paths = [p] + [_path(v) for v in ((extraordinary,) if beta is None else (beta, gamma))]
    read = _core.read_material_axes(paths, unit, _separator(sep), options)
    if read["status"] != _core.OK:
        fault = read["fault"]
        raise ValueError(("'%s': " % arguments[fault] if fault >= 0 else "") + read["message"])
    extrapolated = ["file '%s', %s" % (q, n) for q, f in zip(paths, read["files"])
                    if f["applied"] & 1 for n in f["notes"]]
    if extrapolated:
        warnings.warn("; ".join(extrapolated), stacklevel=2)
    materials = [_file_material(f, q, "%s %s" % (name, w))
                 for f, q, w in zip(read["files"], paths, waves)]
    kind = UniaxialMaterial if beta is None else BiaxialMaterial
    return kind(*materials, name=name, range_um=read["range_um"], notes=read["notes"])


def builtin_material(name):
    """A material of the built-in library (see :func:`builtin_materials`),
    read from the data files shipped with the package; "E7" is uniaxial."""
    if not isinstance(name, str):
        raise TypeError("'name' must be a string")
    index = _builtin_index()
    rows = index[index["name"].str.lower() == name.lower()]
    if rows.empty:
        raise ValueError("no built-in material '%s': the names are %s"
                         % (name, ", ".join(index["name"])))
    entry = rows.iloc[0]
    if not entry["file"]:
        return constant_material(eps=1, name="vacuum", source="eps = 1 exactly")
    path = os.path.join(DATA_DIR, *entry["file"].split("/"))
    if entry["extraordinary_file"]:
        other = os.path.join(DATA_DIR, *entry["extraordinary_file"].split("/"))
        return UniaxialMaterial(read_material(path, name=entry["name"] + " ordinary"),
                                read_material(other, name=entry["name"] + " extraordinary"),
                                name=entry["name"])
    return read_material(path, name=entry["name"])


def builtin_materials():
    """The built-in library as a table: name, kind (isotropic or uniaxial),
    source (a short citation), range (nm) and description of every
    material."""
    index = _builtin_index()
    ranges = [builtin_material(name).range_um for name in index["name"]]
    return pd.DataFrame({"name": index["name"], "kind": index["kind"],
                         "source": index["source"],
                         "shortest_nm": [r[0] * 1000 for r in ranges],
                         "longest_nm": [r[1] * 1000 for r in ranges],
                         "description": index["description"]})


def _measurements_frame(read, source):
    if read["status"] != _core.OK:
        raise ValueError(read["message"])
    frame = pd.DataFrame({n: c for n, c in zip(read["names"], read["columns"])})
    frame.attrs.update(quantity=read["quantity"], wavelength_unit=read["wavelength_unit"],
                       angle_unit=read["angle_unit"], source=source)
    if read["lines"] is not None:
        frame.attrs["lines"] = np.asarray(read["lines"])
    return frame


def _optional_unit(value, name):
    if value is not None and not isinstance(value, str):
        raise TypeError("'%s' must be a string or None" % name)
    return value


def read_measurements(path, wavelength_unit=None, angle_unit=None, sep=None):
    """A CSV file of measurements, read and judged by the library: columns
    ``wavelength``, ``angle`` and one kind of measurement (``Psi`` and
    ``Delta``, power fractions ``Rpp ... Tss`` or normalised Mueller-matrix
    elements ``m11 ... m44``), each optionally with ``sigma_<name>``; units
    from the column names (``wavelength_nm``, ``angle (deg)``) or the
    arguments. Quoted fields and headers, comma, semicolon with decimal
    commas, or tab; '#' comment lines.

    Returns
    -------
    pandas.DataFrame
        The canonical columns; ``.attrs`` holds ``quantity``,
        ``wavelength_unit``, ``angle_unit`` and the file ``lines`` of the rows.
    """
    p = _path(path)
    read = _core.read_measurements(p, _separator(sep),
                                   _optional_unit(wavelength_unit, "wavelength_unit"),
                                   _optional_unit(angle_unit, "angle_unit"))
    return _measurements_frame(read, "file '%s'" % p)


def judge_measurements(data, unit=None, angle_unit=None):
    """A DataFrame of measurements judged by the library by the rules of
    :func:`read_measurements`, its units filled in by ``unit`` and
    ``angle_unit`` where the column names leave them open."""
    if not isinstance(data, pd.DataFrame):
        raise TypeError("'data' must be a pandas DataFrame of measurements (from "
                        "read_measurements(), or with the columns wavelength, angle, Psi, "
                        "Delta, ...)")
    columns = []
    for name in data.columns:
        values = data[name].to_numpy()
        if values.dtype.kind not in "iuf":
            raise TypeError("'data' column '%s' is not numeric" % name)
        columns.append(np.ascontiguousarray(values, dtype=np.float64))
    read = _core.judge_measurements([str(c) for c in data.columns], columns,
                                    _optional_unit(unit, "unit"),
                                    _optional_unit(angle_unit, "angle_unit"))
    return _measurements_frame(read, data.attrs.get("source", "a data frame"))
