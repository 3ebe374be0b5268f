"""Material and measurement files, read by the library's readers (the same
code the R package calls, so a file reads the same everywhere), and the
built-in material library, read from the data files the R package ships."""
import os

import numpy as np
import pandas as pd

from . import _core
from .materials import Material, Term, UniaxialMaterial, constant_material

_SEPARATORS = {None: 0, ",": 44, ";": 59, "\t": 9}
_ROLES = {0: "own", 1: "permittivity", 2: "index"}
DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "materials")

# The built-in library: name, description and the files that hold it (the
# catalogue of the R package's builtin_material()).
BUILTIN = [
    ("vacuum", "vacuum, eps = 1", ()),
    ("air", "standard dry air, 15 C, 101325 Pa, 450 ppm CO2 (Ciddor formula)", ("air.yml",)),
    ("water", "distilled water, 20 C (four-term Sellmeier)", ("water.yml",)),
    ("fused_silica", "fused silica (Malitson Sellmeier)", ("fused_silica.yml",)),
    ("BK7", "SCHOTT N-BK7 glass (catalogue Sellmeier)", ("N-BK7.yml",)),
    ("SiO2", "fused silica, table of n from the Malitson formula", ("SiO2.yml",)),
    ("Si", "crystalline silicon, infrared table of n (Sellmeier fit)", ("Si.yml",)),
    ("Au", "gold, table of n, k from the Rakic Lorentz-Drude model", ("Au.yml",)),
    ("Ag", "silver, table of n, k from the Rakic Lorentz-Drude model", ("Ag.yml",)),
    ("Al", "aluminium, table of n, k from the Rakic Lorentz-Drude model", ("Al.yml",)),
    ("E7", "nematic liquid crystal E7, 25 C, uniaxial (three-coefficient Cauchy)",
     ("E7_ordinary.yml", "E7_extraordinary.yml")),
]


def _separator(sep):
    if sep not in _SEPARATORS:
        raise ValueError("'sep' must be \",\", \";\" or \"\\t\", or None to detect it from the "
                         "header")
    return _SEPARATORS[sep]


def _path(path):
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError("'path' must be a path (a string), not %s" % type(path).__name__)
    return os.path.expanduser(os.fspath(path))


def read_material(path, unit=None, name=None, sep=None):
    """A material from a file: a page of the refractiveindex.info database
    (YAML, wavelengths in micrometres) or a CSV table (wavelength, n[, k] or
    wavelength, eps1, eps2; ``unit`` the wavelengths' unit unless the header
    names it).

    The library reads and checks the file; a refusal is a ValueError that
    names the file, the line or key, and the fault. The material keeps the
    page's ``references``, ``comments``, ``conditions`` and ``notes``.
    """
    p = _path(path)
    if unit is not None and not isinstance(unit, str):
        raise TypeError("'unit' must be a string or None")
    if name is not None and not isinstance(name, str):
        raise TypeError("'name' must be a string or None")
    read = _core.read_material_file(p, unit, _separator(sep))
    if read["status"] != _core.OK:
        raise ValueError(read["message"])
    terms = []
    for model, role, params, low, high in read["terms"]:
        terms.append(Term(model, params, (low, high), _ROLES[role]))
    material = Material(terms, name or os.path.splitext(os.path.basename(p))[0], read["model"],
                        read["source"])
    material.references = read["references"]
    material.comments = read["comments"]
    material.conditions = read["conditions"]
    material.notes = list(read["notes"])
    return material


def builtin_material(name):
    """A material of the built-in library (see :func:`builtin_materials`),
    read from the data files shipped with the package; "E7" is uniaxial."""
    if not isinstance(name, str):
        raise TypeError("'name' must be a string")
    for entry, _, files in BUILTIN:
        if entry.lower() == name.lower():
            break
    else:
        raise ValueError("no built-in material '%s': the names are %s"
                         % (name, ", ".join(e[0] for e in BUILTIN)))
    if entry == "vacuum":
        return constant_material(eps=1, name="vacuum", source="eps = 1 exactly")
    paths = [os.path.join(DATA_DIR, f) for f in files]
    if len(paths) == 2:
        return UniaxialMaterial(read_material(paths[0], name=entry + " ordinary"),
                                read_material(paths[1], name=entry + " extraordinary"),
                                name=entry)
    return read_material(paths[0], name=entry)


def builtin_materials():
    """The built-in library as a table: name, description, range (nm) and
    source of every material."""
    rows = []
    for entry, description, _ in BUILTIN:
        m = builtin_material(entry)
        source = m.ordinary.source if isinstance(m, UniaxialMaterial) else m.source
        rows.append({"name": entry, "description": description,
                     "shortest_nm": m.range_um[0] * 1000, "longest_nm": m.range_um[1] * 1000,
                     "source": source})
    return pd.DataFrame(rows)


def read_measurements(path, sep=None):
    """A CSV file of measurements, read by the library (quoted fields and
    headers, comma, semicolon with decimal commas, or tab; '#' comment
    lines): a DataFrame with the header's columns, and the file line of
    every row in ``.attrs["lines"]``."""
    read = _core.read_measurement_file(_path(path), _separator(sep))
    if read["status"] != _core.OK:
        raise ValueError(read["message"])
    frame = pd.DataFrame({n: c for n, c in zip(read["names"], read["columns"])})
    frame.attrs["lines"] = np.asarray(read["lines"])
    frame.attrs["source"] = "file '%s'" % path
    return frame
