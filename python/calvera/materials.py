"""Materials: dispersion models and tables as lists of terms in the layout
of the library's material evaluator (model code, role, parameter block,
range in micrometres). Every formula is evaluated by the library; this
module converts units, checks arguments and shapes results.
"""
import math

import numpy as np

from . import _checks as ck
from . import _core

MODEL_CODE = {"constant_permittivity": 1, "constant_index": 2, "cauchy": 3, "sellmeier": 4,
              "sellmeier_squared": 5, "drude": 6, "lorentz": 7, "tauc_lorentz": 8,
              "tabulated_nk": 9, "tabulated_eps": 10, "tabulated_n": 11, "tabulated_k": 12,
              "cauchy_urbach": 13, "gaussian": 14, "cody_lorentz": 15, "bspline": 16}
TERM_ROLE = {"own": 0, "permittivity": 1, "index": 2}



class Term:
    """One term of a material: a model code, its role, its parameter block
    and the range of wavelengths (micrometres) in which it is valid."""

    def __init__(self, model, params, range_um=(0.0, math.inf), role="own"):
        self.model = int(model)
        self.role = TERM_ROLE[role]
        self.params = np.ascontiguousarray(params, dtype=np.float64).ravel()
        self.range_um = np.array(range_um, dtype=np.float64)


def _evaluate_terms(terms, wavelength_um):
    blocks = [t.params for t in terms]
    offsets = np.concatenate([[0], np.cumsum([b.size for b in blocks])]).astype(np.int32)
    params = np.concatenate(blocks) if blocks else np.empty(0)
    n = wavelength_um.size
    eps = np.empty(n, np.complex128)
    index = np.empty(n, np.complex128)
    status = np.empty(n, np.int32)
    outcome = _core.material_evaluate(
        np.array([t.model for t in terms], np.int32), np.array([t.role for t in terms], np.int32),
        offsets, params, np.concatenate([t.range_um for t in terms]) if terms else np.empty(0),
        wavelength_um, eps, index, status)
    return eps, index, status, outcome


class Material:
    """A material: a name, a model label, a source and its terms, accepted
    by the library. Evaluate it with :func:`permittivity` and
    :func:`refractive_index`."""

    def __init__(self, terms, name, model, source=None):
        terms = list(terms)
        _, _, _, (code, term) = _evaluate_terms(terms, np.empty(0))
        if code != 0 or not terms:
            raise ValueError("the library refused the material description (%s): %s"
                             % ("term %d" % term if term >= 0 else "no single term",
                                "it has no terms" if not terms else
                                "a parameter, a count, a table or a range outside its values"))
        self.terms = terms
        self.name = name
        self.model = model
        self.source = source or ""
        ranges = np.array([t.range_um for t in terms])
        self.range_um = np.array([ranges[:, 0].max(), ranges[:, 1].min()])

    def __repr__(self):
        return "<calvera material %s: %s, valid %s>" % (self.name, self.model,
                                                          _format_range(self.range_um))

    def __str__(self):
        """What R's print() says of a material: model, range, source, the
        page's comments and conditions, and the notes of its reading."""
        lines = ["<calvera material> %s" % self.name, "  model:  %s" % self.model,
                 "  valid:  %s" % _printed_range(self.range_um)]
        if self.source:
            lines.append("  source: %s" % self.source)
        comments = " ".join(str(getattr(self, "comments", "") or "").split())
        if comments:
            lines.append("  comments: %s" % comments)
        conditions = _format_conditions(self)
        if conditions:
            lines.append("  conditions: %s" % conditions)
        lines += ["  note: %s" % n for n in getattr(self, "notes", [])]
        return "\n".join(lines)

    def __add__(self, other):
        """The sum of two materials, term by term (see :mod:`calvera.combine`)."""
        from .combine import add_materials
        return add_materials(self, other)


def _description(material):
    """A material's terms as the library's arrays (model, role, offsets,
    params, range_um). A mixture is not a list of terms: it enters by its
    range (as a constant term over it)."""
    terms = material.terms if material.terms is not None else \
        [Term(MODEL_CODE["constant_permittivity"], [1.0, 0.0], material.range_um)]
    blocks = [t.params for t in terms]
    offsets = np.concatenate([[0], np.cumsum([b.size for b in blocks])]).astype(np.int32)
    return (np.array([t.model for t in terms], np.int32),
            np.array([t.role for t in terms], np.int32), offsets,
            np.concatenate(blocks) if blocks else np.empty(0),
            np.concatenate([t.range_um for t in terms]) if terms else np.empty(0))


def _join(components):
    """The library's joining of principal components: their common range
    and notes on their different ranges."""
    for what, value in components.items():
        if not isinstance(value, Material):
            raise TypeError("'%s' must be a Material, not %s" % (what, type(value).__name__))
    joined = _core.join_material_axes([_description(m) for m in components.values()])
    if joined["status"] != _core.OK:
        raise ValueError(joined["message"])
    return np.array(joined["range_um"]), list(joined["notes"])


class UniaxialMaterial:
    """A uniaxial material: an ordinary and an extraordinary material. In a
    stack it stands for its ordinary material in ``eps_o`` and for its
    extraordinary one in ``eps_e``. Valid where both are; ``notes`` says
    how their ranges differ."""

    columns = ("o", "e")
    columns_long = ("ordinary", "extraordinary")

    def __init__(self, ordinary, extraordinary, name=None, range_um=None, notes=None):
        joined = (range_um, notes) if range_um is not None else \
            _join({"ordinary": ordinary, "extraordinary": extraordinary})
        self.ordinary = ordinary
        self.extraordinary = extraordinary
        self.range_um, self.notes = np.array(joined[0]), list(joined[1])
        self.name = name or "uniaxial (%s / %s)" % (ordinary.name, extraordinary.name)

    def components(self):
        return (self.ordinary, self.extraordinary)

    def __repr__(self):
        return "<calvera uniaxial material %s: %s / %s>" % (self.name, self.ordinary.name,
                                                            self.extraordinary.name)

    def __str__(self):
        return _components_text(self, "uniaxial")

    def __add__(self, other):
        """The sum of two materials, axis by axis (see :mod:`calvera.combine`)."""
        from .combine import add_materials
        return add_materials(self, other)


class BiaxialMaterial:
    """A biaxial material: three principal materials alpha, beta and gamma,
    the permittivities along the axes of its principal frame. Valid where
    all three are; ``notes`` says how their ranges differ."""

    columns = ("alpha", "beta", "gamma")
    columns_long = ("alpha", "beta", "gamma")

    def __init__(self, alpha, beta, gamma, name=None, range_um=None, notes=None):
        joined = (range_um, notes) if range_um is not None else \
            _join({"alpha": alpha, "beta": beta, "gamma": gamma})
        self.alpha, self.beta, self.gamma = alpha, beta, gamma
        self.range_um, self.notes = np.array(joined[0]), list(joined[1])
        self.name = name or "biaxial (%s / %s / %s)" % (alpha.name, beta.name, gamma.name)

    def components(self):
        return (self.alpha, self.beta, self.gamma)

    def __repr__(self):
        return "<calvera biaxial material %s: %s / %s / %s, valid %s>" % (
            self.name, self.alpha.name, self.beta.name, self.gamma.name,
            _format_range(self.range_um))

    def __str__(self):
        return _components_text(self, "biaxial")


def _printed_number(v):
    """A range end as R's format(signif(v, 7)) writes it: the shorter of the
    fixed and the scientific forms (fixed on a tie)."""
    if math.isinf(v):
        return "Inf" if v > 0 else "-Inf"
    v = float("%.7g" % v)
    fixed = np.format_float_positional(v, trim="-")
    sci = np.format_float_scientific(v, trim="-", exp_digits=2)
    return fixed if len(fixed) <= len(sci) else sci


def _printed_range(r):
    """The range of validity as the printed form of a material says it."""
    if r[0] == 0 and math.isinf(r[1]):
        return "any wavelength (no range stated)"
    um = " to ".join(_printed_number(float(v)) for v in r)
    nm = " to ".join(_printed_number(float(v) * 1000) for v in r)
    return "%s \u00b5m (%s nm)" % (um, nm)


def _format_conditions(material):
    conditions = getattr(material, "conditions", None) or {}
    return ", ".join("%s = %s" % (k, v) for k, v in conditions.items())


def _components_text(material, kind):
    """The printed form of a uniaxial or biaxial material, as R prints it."""
    lines = ["<calvera %s material> %s" % (kind, material.name),
             "  valid:  %s" % _printed_range(material.range_um)]
    for wave, m in zip(material.columns_long, material.components()):
        lines.append("  %s: %s; %s" % (wave, m.name, m.model))
        if m.source:
            lines.append("    source: %s" % m.source)
        conditions = _format_conditions(m)
        if conditions:
            lines.append("    conditions: %s" % conditions)
    lines += ["  note: %s" % n for n in material.notes]
    return "\n".join(lines)


def _format_range(r):
    if r[0] == 0 and math.isinf(r[1]):
        return "at any wavelength"
    return "from %.7g to %.7g um" % (r[0], r[1])


def _range_in_um(range_, unit):
    if range_ is None:
        return (0.0, math.inf)
    r = np.asarray(range_, dtype=np.float64) if not isinstance(range_, str) else None
    if r is None or r.shape != (2,) or np.isnan(r).any() or r[0] < 0 or not r[1] > r[0] \
            or math.isinf(r[0]):
        raise ValueError("'range' must be two wavelengths (shortest, longest), "
                         "0 <= shortest < longest")
    return tuple(ck.to_um(r, unit))


def _name(x, name):
    if x is not None and not isinstance(x, str):
        raise TypeError("'%s' must be a string" % name)
    return x


def constant_material(eps=None, n=None, range=None, unit=None, name=None, source=None):
    """A material of constant permittivity ``eps`` or constant index ``n``
    (``n + ik``), valid in ``range`` (in ``unit``) or everywhere."""
    if (eps is None) == (n is None):
        raise ValueError("give either 'eps' (a permittivity) or 'n' (a refractive index n + ik)")
    what = "n" if eps is None else "eps"
    value = complex(ck.one_number(n if eps is None else eps, what, complex_ok=True))
    code = MODEL_CODE["constant_index" if eps is None else "constant_permittivity"]
    label = "constant %s %s = %s" % ("index" if eps is None else "permittivity", what, value)
    return Material([Term(code, [value.real, value.imag], _range_in_um(range, unit))],
                    _name(name, "name") or label, label, _name(source, "source"))


def cauchy_material(coefficients, unit, range=None, name=None, source=None):
    """Cauchy's formula n = A0 + A1/lambda^2 + A2/lambda^4 + ..., the
    coefficients for wavelengths in ``unit``."""
    a = ck.finite_array(coefficients, "coefficients")
    scale = ck.unit_scale(unit)
    # A_i multiplies lambda^(-2i): in micrometres it is A_i * scale^(2i).
    a_um = np.array([v * math.pow(scale, 2 * i) for i, v in enumerate(a)])
    return Material([Term(MODEL_CODE["cauchy"], a_um, _range_in_um(range, unit))],
                    _name(name, "name") or "Cauchy model",
                    "Cauchy, %d coefficient%s" % (a.size, "" if a.size == 1 else "s"),
                    _name(source, "source"))


def sellmeier_material(strength, resonance, constant=1, unit=None, form="wavelength",
                       range=None, name=None, source=None):
    """Sellmeier's formula eps = A + sum B_i lambda^2 / (lambda^2 - C_i^2)
    (``form="wavelength"``, C_i resonance wavelengths in ``unit``) or with
    C_i in ``unit`` squared (``form="squared"``)."""
    ck.choice(form, ("wavelength", "squared"), "form")
    b = ck.finite_array(strength, "strength")
    c = ck.finite_array(resonance, "resonance")
    a = ck.one_number(constant, "constant")
    if b.size != c.size:
        raise ValueError("'strength' has %d values and 'resonance' %d: give one of each per "
                         "resonance" % (b.size, c.size))
    scale = ck.unit_scale(unit)
    c_um = c * scale if form == "wavelength" else c * math.pow(scale, 2)
    code = MODEL_CODE["sellmeier" if form == "wavelength" else "sellmeier_squared"]
    params = np.concatenate([[a], np.column_stack([b, c_um]).ravel()])
    return Material([Term(code, params, _range_in_um(range, unit))],
                    _name(name, "name") or "Sellmeier model",
                    "Sellmeier, %d resonance%s" % (b.size, "" if b.size == 1 else "s"),
                    _name(source, "source"))


def _oscillators(values, positive=()):
    arrays = {k: ck.finite_array(v, k) for k, v in values.items()}
    sizes = {a.size for a in arrays.values()}
    if len(sizes) != 1:
        raise ValueError("%s must have one value per oscillator"
                         % ", ".join("'%s'" % k for k in arrays))
    for k, a in arrays.items():
        bad = np.flatnonzero(~(a > 0) if k in positive else a < 0)
        if bad.size:
            raise ValueError("'%s' must be %s: element %d is %s"
                             % (k, "positive" if k in positive else "non-negative", bad[0],
                                a[bad[0]]))
    return arrays


def drude_material(plasma_energy, damping, eps_inf=1, range=None, unit=None, name=None,
                   source=None):
    """Drude's free carriers, eps = eps_inf - Ep^2 / (E^2 + i Gamma E),
    energies in eV."""
    v = _oscillators({"plasma_energy": plasma_energy, "damping": damping})
    if v["damping"].size != 1:
        raise ValueError("the Drude model has one plasma energy")
    params = [ck.one_number(eps_inf, "eps_inf"), v["plasma_energy"][0], v["damping"][0]]
    return Material([Term(MODEL_CODE["drude"], params, _range_in_um(range, unit))],
                    _name(name, "name") or "Drude model",
                    "Drude (free carriers; energies in eV)", _name(source, "source"))


def lorentz_material(strength, energy, broadening, eps_inf=1, range=None, unit=None,
                     name=None, source=None):
    """Lorentz oscillators, eps = eps_inf + sum S_j / (E_j^2 - E^2 - i G_j E),
    energies in eV."""
    v = _oscillators({"strength": strength, "energy": energy, "broadening": broadening})
    params = np.concatenate([[ck.one_number(eps_inf, "eps_inf")],
                             np.column_stack([v["strength"], v["energy"],
                                              v["broadening"]]).ravel()])
    q = v["strength"].size
    return Material([Term(MODEL_CODE["lorentz"], params, _range_in_um(range, unit))],
                    _name(name, "name") or "Lorentz oscillators",
                    "Lorentz, %d oscillator%s (energies in eV)" % (q, "" if q == 1 else "s"),
                    _name(source, "source"))


def tauc_lorentz_material(gap, amplitude, energy, broadening, eps_inf=1, range=None, unit=None,
                          name=None, source=None):
    """Tauc-Lorentz oscillators of Jellison and Modine sharing the gap
    ``gap`` (eV)."""
    gap = ck.one_number(gap, "gap")
    if gap < 0:
        raise ValueError("'gap' must not be negative")
    v = _oscillators({"amplitude": amplitude, "energy": energy, "broadening": broadening},
                     positive=("energy", "broadening"))
    wide = np.flatnonzero(v["broadening"] >= 2 * v["energy"])
    if wide.size:
        raise ValueError("oscillator %d: 'broadening' must be less than twice 'energy'"
                         % wide[0])
    params = np.concatenate([[ck.one_number(eps_inf, "eps_inf"), gap],
                             np.column_stack([v["amplitude"], v["energy"],
                                              v["broadening"]]).ravel()])
    q = v["amplitude"].size
    return Material([Term(MODEL_CODE["tauc_lorentz"], params, _range_in_um(range, unit))],
                    _name(name, "name") or "Tauc-Lorentz model",
                    "Tauc-Lorentz, %d oscillator%s, gap %s eV" % (q, "" if q == 1 else "s",
                                                                 gap),
                    _name(source, "source"))


def tabulated_material(wavelength, n=None, k=None, eps1=None, eps2=None, unit=None, name=None,
                       source=None):
    """A table of n, k (or of eps1, eps2) against wavelength, interpolated
    linearly in each column between rows and never beyond its ends."""
    lam = ck.finite_array(wavelength, "wavelength")
    bad = np.flatnonzero(lam <= 0)
    if bad.size:
        raise ValueError("'wavelength' must be positive: element %d is %s" % (bad[0],
                                                                             lam[bad[0]]))
    by_index = n is not None
    if by_index == (eps1 is not None or eps2 is not None):
        raise ValueError("give either 'n' (and optionally 'k') or 'eps1' and 'eps2'")
    if by_index:
        columns = {"n": n, "k": np.zeros(lam.size) if k is None else k}
    else:
        if eps1 is None or eps2 is None:
            raise ValueError("give both 'eps1' and 'eps2'")
        columns = {"eps1": eps1, "eps2": eps2}
    columns = {c: ck.finite_array(v, c) for c, v in columns.items()}
    for c, v in columns.items():
        if v.size != lam.size:
            raise ValueError("'%s' has %d values but 'wavelength' has %d" % (c, v.size,
                                                                             lam.size))
    step = np.flatnonzero(np.diff(lam) <= 0)
    if step.size:
        raise ValueError("'wavelength' must be strictly increasing: element %d follows %s"
                         % (step[0] + 1, lam[step[0]]))
    if by_index and (columns["k"] < 0).any():
        raise ValueError("'k' must not be negative (absorbing media have k > 0)")
    lam_um = ck.to_um(lam, unit)
    code = MODEL_CODE["tabulated_nk" if by_index else "tabulated_eps"]
    first, second = columns.values()
    term = Term(code, np.concatenate([lam_um, first, second]), (lam_um.min(), lam_um.max()))
    return Material([term], _name(name, "name") or "tabulated material",
                    "table of %s, %d rows, linear interpolation"
                    % ("n, k" if by_index else "eps1, eps2", lam.size), _name(source, "source"))


def uniaxial_material(ordinary, extraordinary, name=None):
    """A uniaxial material of two materials, ordinary and extraordinary."""
    return UniaxialMaterial(ordinary, extraordinary, _name(name, "name"))


def biaxial_material(alpha, beta, gamma, name=None):
    """A biaxial material of three principal materials (any model, table or
    file each), valid where all three are: :func:`permittivity` and
    :func:`refractive_index` give three columns, alpha, beta and gamma."""
    return BiaxialMaterial(alpha, beta, gamma, _name(name, "name"))


def material_range(material, unit):
    """The shortest and longest wavelength at which a material (isotropic,
    uniaxial or biaxial) may be evaluated, in ``unit``, as the library
    reports them: each end is accepted in that unit, and nothing past it."""
    if not isinstance(material, (Material, UniaxialMaterial, BiaxialMaterial)):
        raise TypeError("'material' must be a material, not %s" % type(material).__name__)
    return np.array(_core.material_range_in_unit(ck.length_unit(unit), material.range_um))


def material_values(material, wavelength, unit):
    """(eps, index) of a material at wavelengths in ``unit``; a wavelength
    outside the material's range is a ValueError that gives the range."""
    if not isinstance(material, Material):
        raise TypeError("'material' must be a Material (made by cauchy_material(), "
                        "tabulated_material(), ...), not %s" % type(material).__name__)
    if getattr(material, "mixture", None) is not None:
        return material._mixture_values(wavelength, unit)
    lam = ck.finite_array(wavelength, "wavelength")
    bad = np.flatnonzero(lam <= 0)
    if bad.size:
        raise ValueError("'wavelength' must be positive: element %d is %s" % (bad[0],
                                                                             lam[bad[0]]))
    unit = ck.length_unit(unit)
    # A range end as material_range() reports it in this unit is that end.
    lam_um = _core.material_wavelengths_um(unit, material.range_um, lam)
    eps, index, status, (code, term) = _evaluate_terms(material.terms, lam_um)
    if code >= _core.BAD_STACK:
        raise ValueError("'material' is not a valid material description (term %d): %s"
                         % (term, _core.status_string(code)))
    bad = np.flatnonzero(status != 0)
    if bad.size:
        i = bad[0]
        if status[i] == _core.OUT_OF_RANGE:
            r = material_range(material, unit)
            raise ValueError("wavelength %.17g %s (element %d) is outside the range of %s: "
                             "%.7g to %.7g %s (%d of %d wavelengths outside)"
                             % (lam[i], unit, i, material.name, r[0], r[1], unit,
                                (status == _core.OUT_OF_RANGE).sum(), lam.size))
        raise ValueError("%s cannot be evaluated at wavelength %.17g %s (element %d): its "
                         "formula has a pole or gives no finite value there"
                         % (material.name, lam[i], unit, i))
    return eps, index


def _principal(material, wavelength, unit, which):
    return np.column_stack([material_values(m, wavelength, unit)[which]
                            for m in material.components()])


def permittivity(material, wavelength, unit):
    """Relative permittivity of a material at wavelengths in ``unit``
    (``"nm"`` or ``"um"``): a complex array, or for a uniaxial material an
    array of shape (n, 2), columns eps_o and eps_e (a biaxial one: (n, 3),
    eps_alpha, eps_beta and eps_gamma)."""
    if isinstance(material, (UniaxialMaterial, BiaxialMaterial)):
        return _principal(material, wavelength, unit, 0)
    return material_values(material, wavelength, unit)[0]


def refractive_index(material, wavelength, unit):
    """Refractive index N = n + ik (eps = N^2) of a material at wavelengths
    in ``unit``; for a uniaxial material columns n_o and n_e, for a biaxial
    one n_alpha, n_beta and n_gamma."""
    if isinstance(material, (UniaxialMaterial, BiaxialMaterial)):
        return _principal(material, wavelength, unit, 1)
    return material_values(material, wavelength, unit)[1]
