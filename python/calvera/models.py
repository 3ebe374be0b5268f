"""Further dispersion models, with the R package's names and arguments: the
Cauchy index with an Urbach tail, Kramers-Kronig-consistent Gaussian
oscillators, the Cody-Lorentz model and the B-spline absorption. Each
function shapes its arguments into the library's parameter block; the
library checks the block and evaluates every formula.
"""
import math

import numpy as np

from . import _checks as ck
from .materials import MODEL_CODE, Material, Term, _name, _oscillators, _range_in_um

# hc in eV um, the constant of the library's photon energies
# (calvera/materials.h): a range given in eV becomes wavelengths with it.
HC_EV_UM = 1.2398419843320026


def _plural(n):
    return "" if n == 1 else "s"


def cauchy_urbach_material(coefficients, extinction, exponent, edge, unit, range=None,
                           name=None, source=None):
    """The Cauchy index n = A0 + A1/lambda^2 + ... (coefficients in powers of
    ``unit``) with the absorption tail k = extinction exp(exponent (E -
    edge)), E the photon energy in eV (F. Urbach, Phys. Rev. 92, 1324
    (1953)); extinction >= 0, exponent >= 0 (1/eV), edge in eV."""
    a = ck.finite_array(coefficients, "coefficients")
    scale = ck.unit_scale(unit)
    a_um = np.array([v * math.pow(scale, 2 * i) for i, v in enumerate(a)])
    tail = [ck.one_number(edge, "edge"), ck.one_number(extinction, "extinction"),
            ck.one_number(exponent, "exponent")]
    if tail[1] < 0:
        raise ValueError("'extinction' must not be negative (a negative k is gain)")
    if tail[2] < 0:
        raise ValueError("'exponent' must not be negative (the Urbach tail rises towards the "
                         "band edge)")
    return Material([Term(MODEL_CODE["cauchy_urbach"], np.concatenate([tail, a_um]),
                          _range_in_um(range, unit))],
                    _name(name, "name") or "Cauchy model with an Urbach tail",
                    "Cauchy, %d coefficient%s, Urbach tail below %s eV"
                    % (a.size, _plural(a.size), tail[0]), _name(source, "source"))


def gaussian_material(amplitude, energy, broadening, eps_inf=1, range=None, unit=None,
                      name=None, source=None):
    """Gaussian absorption lines made Kramers-Kronig consistent (D. De Sousa
    Meneses, M. Malki and P. Echegut, J. Non-Cryst. Solids 352, 769 (2006)):
    amplitudes A >= 0, energies E0 >= 0 and full widths at half maximum
    Br > 0 (eV), one value of each per oscillator."""
    v = _oscillators({"amplitude": amplitude, "energy": energy, "broadening": broadening},
                     positive=("broadening",))
    params = np.concatenate([[ck.one_number(eps_inf, "eps_inf")],
                             np.column_stack([v["amplitude"], v["energy"],
                                              v["broadening"]]).ravel()])
    q = v["amplitude"].size
    return Material([Term(MODEL_CODE["gaussian"], params, _range_in_um(range, unit))],
                    _name(name, "name") or "Gaussian oscillators",
                    "Gaussian, %d oscillator%s (energies in eV)" % (q, _plural(q)),
                    _name(source, "source"))


def cody_lorentz_material(amplitude, energy, broadening, gap, edge_width, transition,
                          urbach_energy, eps_inf=1, range=None, unit=None, name=None,
                          source=None):
    """The Cody-Lorentz model of amorphous semiconductors (A. S. Ferlauto et
    al., J. Appl. Phys. 92, 2424 (2002)), all energies in eV: one Lorentz
    oscillator (amplitude, energy, broadening) with the Cody band edge
    (gap, edge_width) above ``transition`` and an Urbach tail
    (urbach_energy) below it."""
    v = _oscillators({"amplitude": amplitude, "energy": energy, "broadening": broadening},
                     positive=("energy", "broadening"))
    if v["amplitude"].size != 1:
        raise ValueError("the Cody-Lorentz model has one oscillator")
    e = _oscillators({"gap": gap, "edge_width": edge_width, "transition": transition,
                      "urbach_energy": urbach_energy},
                     positive=("edge_width", "urbach_energy"))
    if e["gap"].size != 1:
        raise ValueError("'gap' must be one number")
    if e["transition"][0] < e["gap"][0]:
        raise ValueError("'transition' (%s eV) must not be below 'gap' (%s eV)"
                         % (e["transition"][0], e["gap"][0]))
    params = [ck.one_number(eps_inf, "eps_inf"), v["amplitude"][0], v["energy"][0],
              v["broadening"][0], e["gap"][0], e["edge_width"][0], e["transition"][0],
              e["urbach_energy"][0]]
    return Material([Term(MODEL_CODE["cody_lorentz"], params, _range_in_um(range, unit))],
                    _name(name, "name") or "Cody-Lorentz model",
                    "Cody-Lorentz, gap %s eV, Urbach tail below %s eV"
                    % (e["gap"][0], e["transition"][0]), _name(source, "source"))


def bspline_material(knots, coefficients, eps_inf=1, degree=3, unit="eV", range=None,
                     name=None, source=None):
    """A B-spline absorption Im eps = sum c_j B_j(E) over ``knots`` (photon
    energies in eV, strictly increasing, not negative; two knots are the
    ends of a uniform knot vector) with its Kramers-Kronig dispersion
    Re eps = eps_inf + (2/pi) P int x Im eps(x) / (x^2 - E^2) dx, computed by
    the library in closed form (B. Johs and J. S. Hale, Phys. Status Solidi
    A 205, 715 (2008); the B-splines of C. de Boor, A Practical Guide to
    Splines (1978)). ``coefficients`` >= 0, len(knots) - degree - 1 of them;
    ``degree`` a whole number from 1 to 5; ``range`` optional photon
    energies (lowest, highest) in eV."""
    if unit != "eV":
        raise ValueError("'unit' must be \"eV\": the knots are photon energies")
    t = ck.finite_array(knots, "knots")
    c = ck.finite_array(coefficients, "coefficients")
    d = ck.one_number(degree, "degree")
    if not (1 <= d <= 5 and d == round(d)):
        raise ValueError("'degree' must be a whole number from 1 to 5, not %r" % (d,))
    d = int(d)
    if t[0] < 0:
        raise ValueError("'knots' must not be negative: element 0 is %r" % float(t[0]))
    flat = np.flatnonzero(np.diff(t) <= 0)
    if flat.size:
        k = flat[0]
        raise ValueError("'knots' must increase: element %d (%r) is not above element %d (%r)"
                         % (k + 1, float(t[k + 1]), k, float(t[k])))
    if t.size == 1:
        raise ValueError("'knots' must hold the whole knot vector or its two ends")
    if t.size > 2 and c.size != t.size - d - 1:
        raise ValueError("%d knots of degree %d take %d coefficients (len(knots) - degree - 1), "
                         "not %d" % (t.size, d, t.size - d - 1, c.size))
    bad = np.flatnonzero(c < 0)
    if bad.size:
        raise ValueError("'coefficients' must be non-negative (a negative absorption is gain): "
                         "element %d is %r" % (bad[0], float(c[bad[0]])))
    range_um = (0.0, math.inf)
    if range is not None:
        r = np.asarray(range, dtype=np.float64) if not isinstance(range, str) else None
        if r is None or r.shape != (2,) or np.isnan(r).any() or not r[0] > 0 or \
                not r[1] > r[0]:
            raise ValueError("'range' must be two photon energies (lowest, highest), "
                             "0 < lowest < highest")
        range_um = (HC_EV_UM / r[1], HC_EV_UM / r[0])
    params = np.concatenate([[ck.one_number(eps_inf, "eps_inf"), d, t.size], t, c])
    return Material([Term(MODEL_CODE["bspline"], params, range_um)],
                    _name(name, "name") or "B-spline model",
                    "B-spline, degree %d, %d coefficient%s, knots %s to %s eV%s"
                    % (d, c.size, _plural(c.size), t[0], t[-1],
                       " (uniform)" if t.size == 2 else ""),
                    _name(source, "source"))
