"""Materials that combine, as in the R package: the sum of materials
(``a + b``: one term list, composed by the library like the terms of any
material: permittivity terms add their permittivities, index terms their
indices, and eps = eps_sum + N_sum^2; every term's background eps_inf is
its own, so give it once) and effective-medium mixtures, whose components'
permittivities the library mixes at each wavelength
(calvera_effective_permittivity). Nothing here computes a formula.
"""
import numpy as np

from . import _core
from .materials import Material, UniaxialMaterial, material_values

# Mixing rules of the library (calvera/materials.h).
MIXTURE_RULE = {"linear": 0, "bruggeman": 1, "maxwell_garnett": 2, "looyenga": 3}
MIXTURE_LABEL = {"linear": "linear", "bruggeman": "Bruggeman",
                 "maxwell_garnett": "Maxwell-Garnett", "looyenga": "Looyenga"}


def _is_mixture(x):
    return isinstance(x, Material) and getattr(x, "mixture", None) is not None


def add_materials(a, b):
    """a + b: the terms of both materials in one material (axis by axis
    when either is uniaxial; an isotropic one adds to both axes)."""
    for x in (a, b):
        if not isinstance(x, (Material, UniaxialMaterial)):
            raise TypeError("'+' adds materials to materials, not %s (a constant is "
                            "constant_material(eps=...))" % type(x).__name__)
        if _is_mixture(x):
            raise ValueError("%s is a mixture (effective_medium()), not a list of terms, and "
                             "cannot be added to: mix the summed materials instead" % x.name)
    if isinstance(a, UniaxialMaterial) or isinstance(b, UniaxialMaterial):
        def axis(x, wave):
            return getattr(x, wave) if isinstance(x, UniaxialMaterial) else x
        return UniaxialMaterial(add_materials(axis(a, "ordinary"), axis(b, "ordinary")),
                                add_materials(axis(a, "extraordinary"),
                                              axis(b, "extraordinary")),
                                name="%s + %s" % (a.name, b.name))
    if not min(a.range_um[1], b.range_um[1]) >= max(a.range_um[0], b.range_um[0]):
        raise ValueError("%s and %s have no wavelength in common: they cannot be added"
                         % (a.name, b.name))
    sources = []
    for s in (a.source, b.source):
        if s and s not in sources:
            sources.append(s)
    return Material(list(a.terms) + list(b.terms), "%s + %s" % (a.name, b.name),
                    "%s + %s" % (a.model, b.model), "; ".join(sources))


class MixedMaterial(Material):
    """An effective-medium mixture: its components and volume fractions; the
    library mixes the components' permittivities at each wavelength."""

    def __init__(self, components, fractions, model, name):
        ranges = np.array([c.range_um for c in components])
        self.range_um = np.array([ranges[:, 0].max(), ranges[:, 1].min()])
        if not self.range_um[1] >= self.range_um[0]:
            raise ValueError("the materials of the mixture have no wavelength in common")
        self.terms = None
        self.name = name
        self.model = "%s effective medium of %d materials" % (MIXTURE_LABEL[model],
                                                             len(components))
        self.source = ""
        self.mixture = {"rule": MIXTURE_RULE[model], "model": model,
                        "components": list(components),
                        "fractions": np.asarray(fractions, np.float64)}

    def _mixture_values(self, wavelength, unit):
        mix = self.mixture
        eps_c = np.column_stack([material_values(c, wavelength, unit)[0]
                                 for c in mix["components"]])
        n = eps_c.shape[0]
        eps = np.empty(n, np.complex128)
        index = np.empty(n, np.complex128)
        status = np.empty(n, np.int32)
        _core.effective_permittivity(mix["rule"], mix["fractions"],
                                     np.ascontiguousarray(eps_c).ravel(), eps, index, status)
        bad = np.flatnonzero(status != _core.OK)
        if bad.size:
            i = bad[0]
            lam = np.atleast_1d(np.asarray(wavelength, np.float64)).ravel()
            raise ValueError("%s cannot be mixed at wavelength %.17g %s (element %d): %s"
                             % (self.name, lam[i], unit, i, _core.status_string(status[i])))
        return eps, index


def _check_mixture(rule, f, k):
    """The library's judgement of the rule, the count and the fractions."""
    code, fault = _core.effective_permittivity(rule, f, np.empty(0, np.complex128),
                                               np.empty(0, np.complex128),
                                               np.empty(0, np.complex128),
                                               np.empty(0, np.int32))
    if code == _core.OK:
        return
    if 0 <= fault < k:
        raise ValueError("'fractions' must each lie in [0, 1]: element %d is %r"
                         % (fault, float(f[fault])))
    if fault == k:
        raise ValueError("'fractions' must add up to 1 (within 1e-12): they add up to %.15g"
                         % float(np.sum(f)))
    if k < 2:
        raise ValueError("'materials' must hold at least two materials, not %d" % k)
    raise ValueError("the library refused the mixture (%s)" % _core.status_string(code))


def effective_medium(materials, fractions, model="bruggeman", name=None):
    """The effective medium of grains of ``materials`` (two or more) filling
    the volume fractions ``fractions`` (each in [0, 1], adding up to 1),
    mixed by the rule ``model``: "bruggeman", "maxwell_garnett" (the first
    material the host), "looyenga" or "linear". Uniaxial components are
    mixed axis by axis (an isotropic one takes part in both), giving a
    UniaxialMaterial."""
    if model not in ("bruggeman", "maxwell_garnett", "looyenga", "linear"):
        raise ValueError("'model' must be one of \"bruggeman\", \"maxwell_garnett\", "
                         "\"looyenga\", \"linear\", not %r" % (model,))
    if isinstance(materials, (Material, UniaxialMaterial)) or \
            not isinstance(materials, (list, tuple)):
        raise TypeError("'materials' must be a list of materials, e.g. [film, void]")
    for k, m in enumerate(materials):
        if not isinstance(m, (Material, UniaxialMaterial)):
            raise TypeError("element %d of 'materials' must be a material (made by "
                            "builtin_material(), sellmeier_material(), ...), not %s"
                            % (k, type(m).__name__))
    f = np.atleast_1d(np.asarray(fractions, dtype=np.float64)) \
        if not isinstance(fractions, str) else None
    if f is None or f.ndim != 1 or f.size != len(materials):
        raise ValueError("'fractions' must be %d numbers, one per material" % len(materials))
    f = np.ascontiguousarray(f)
    _check_mixture(MIXTURE_RULE[model], f, len(materials))
    if name is not None and not isinstance(name, str):
        raise TypeError("'name' must be a string")
    if name is None:
        name = "%s mixture of %s" % (MIXTURE_LABEL[model],
                                     ", ".join("%s (%.15g)" % (m.name, v)
                                               for m, v in zip(materials, f)))
    if any(isinstance(m, UniaxialMaterial) for m in materials):
        def axis(wave):
            return [getattr(m, wave) if isinstance(m, UniaxialMaterial) else m
                    for m in materials]
        return UniaxialMaterial(MixedMaterial(axis("ordinary"), f, model, name),
                                MixedMaterial(axis("extraordinary"), f, model, name), name=name)
    return MixedMaterial(materials, f, model, name)
