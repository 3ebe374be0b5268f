"""Argument checks shared by the package's functions. Every message names
the argument at fault; wrong types raise TypeError, wrong values ValueError.
"""
import math
import numbers
import os

import numpy as np

_UNITS = {"nm": 1e-3, "um": 1.0, "\u00b5m": 1.0, "\u03bcm": 1.0}


def is_number(x, complex_ok=False):
    if isinstance(x, bool) or isinstance(x, np.bool_):
        return False
    kinds = (numbers.Real,) if not complex_ok else (numbers.Complex,)
    return isinstance(x, kinds)


def finite_array(x, name, complex_ok=False, allow_empty=False):
    """A 1-D float64 (or complex128) array of finite values, from a number,
    a sequence or an array; booleans, strings and objects are refused."""
    kind = "numeric or complex" if complex_ok else "numeric"
    if x is None:
        raise TypeError("'%s' is missing: give a %s value or array" % (name, kind))
    if isinstance(x, (str, bytes)):
        raise TypeError("'%s' must be %s, not a string" % (name, kind))
    try:
        a = np.asarray(x)
    except Exception as e:  # ragged sequences and the like
        raise TypeError("'%s' must be %s: %s" % (name, kind, e)) from None
    if a.dtype == object:
        raise TypeError("'%s' must be %s, not %s" % (name, kind, type(x).__name__))
    if a.dtype.kind == "b" or a.dtype.kind not in ("i", "u", "f", "c"):
        raise TypeError("'%s' must be %s, not an array of dtype %s" % (name, kind, a.dtype))
    if a.dtype.kind == "c" and not complex_ok:
        raise TypeError("'%s' must be real, not complex" % name)
    if a.ndim > 1:
        raise ValueError("'%s' must be one number or a 1-D array, not of shape %s"
                         % (name, a.shape))
    a = np.atleast_1d(a).astype(np.complex128 if a.dtype.kind == "c" else np.float64)
    if a.size == 0 and not allow_empty:
        raise ValueError("'%s' is empty: give at least one value" % name)
    bad = np.flatnonzero(~np.isfinite(a))
    if bad.size:
        raise ValueError("'%s' must contain only finite numbers: element %d is %s"
                         % (name, bad[0], a[bad[0]]))
    return a


def one_number(x, name, complex_ok=False):
    a = finite_array(x, name, complex_ok)
    if a.size != 1:
        raise ValueError("'%s' must be one number, not %d values" % (name, a.size))
    return a[0]


def angle_unit(value):
    if not isinstance(value, str) or value not in ("rad", "deg"):
        raise ValueError("'angle_unit' must be \"rad\" or \"deg\", not %r" % (value,))
    return value


def to_radians(x, unit):
    """The one place where angles change unit. Dividing first keeps the
    common angles exact: 90 degrees is pi/2 to the bit (as in the R package)."""
    return x if unit == "rad" else x / 180 * math.pi


def from_radians(x, unit):
    return x if unit == "rad" else x / math.pi * 180


def length_unit(unit, name="unit"):
    """'nm' or 'um' (also the micro sign), returned as 'nm' or 'um'."""
    if unit is None:
        raise ValueError("'%s' is missing: say whether the wavelengths are in \"nm\" or \"um\""
                         % name)
    if not isinstance(unit, str):
        raise TypeError("'%s' must be a string, \"nm\" or \"um\"" % name)
    if unit not in _UNITS:
        raise ValueError("'%s' must be \"nm\" or \"um\", not %r" % (name, unit))
    return "nm" if unit == "nm" else "um"


def to_um(x, unit):
    return x if length_unit(unit) == "um" else x / 1000


def from_um(x, unit):
    return x if length_unit(unit) == "um" else x * 1000


def unit_scale(unit):
    return _UNITS[length_unit(unit)]


def threads(value):
    if not is_number(value) or isinstance(value, complex) or not math.isfinite(value) \
            or value < 0 or value != int(value) or value > 2**31 - 1:
        if not is_number(value):
            raise TypeError("'threads' must be a whole number (0: one per core), not %r"
                            % (value,))
        raise ValueError("'threads' must be a whole number: 1 or more threads, or 0 for "
                         "one per core, not %r" % (value,))
    return int(value)


def flag(value, name):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError("'%s' must be True or False, not %r" % (name, value))
    return bool(value)


def choice(value, allowed, name):
    if not isinstance(value, str) or value not in allowed:
        raise ValueError("'%s' must be one of %s, not %r"
                         % (name, ", ".join('"%s"' % a for a in allowed), value))
    return value


def available_memory():
    """Bytes the system can give without swapping (Linux MemAvailable), or
    the environment variable CALVERA_MEMORY_LIMIT when set; None if unknown."""
    limit = os.environ.get("CALVERA_MEMORY_LIMIT")
    if limit:
        return float(limit)
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    return float(line.split()[1]) * 1024
    except OSError:
        pass
    return None


def format_bytes(n):
    units = ["bytes", "kB", "MB", "GB", "TB", "PB"]
    power = max(0, min(len(units) - 1, int(math.floor(math.log(max(n, 1), 1000)))))
    return "%.3g %s" % (n / 1000 ** power, units[power])


def check_sweep_size(n, needed, given):
    """Refuses, before anything is allocated, a sweep that no memory of this
    machine can hold, naming its size."""
    available = available_memory()
    if available is not None and needed > available:
        raise MemoryError("%s give a sweep of %d points, which needs %s of memory for its "
                          "results; %s are available" % (given, n, format_bytes(needed),
                                                         format_bytes(available)))
