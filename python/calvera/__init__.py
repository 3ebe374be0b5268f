"""calvera: reflection and transmission of polarised light by planar stacks
of uniaxial layers, on the Calvera C++ library.

Every physical output is in one basis (``calvera.calvera_conventions``).
Angles are in radians unless ``angle_unit="deg"``; lengths in the unit the
caller names (``"nm"`` or ``"um"``).
"""
from . import _core  # noqa: F401
from .conoscope import conoscope, plot_conoscope
from .conventions import calvera_conventions
from .materials import (BiaxialMaterial, Material, UniaxialMaterial, biaxial_material,
                        cauchy_material, constant_material, drude_material, lorentz_material,
                        material_range, permittivity, refractive_index, sellmeier_material,
                        tabulated_material, tauc_lorentz_material, uniaxial_material)
from .combine import MixedMaterial, effective_medium
from .models import (bspline_material, cauchy_urbach_material, cody_lorentz_material,
                     gaussian_material)
from .fields import absorption, field_profile
from .fitting import (FitResult, GlobalFitResult, SamplesFitResult, fit_batch, fit_global,
                      fit_samples, fit_stack, mse_map)
from .files import (builtin_material, builtin_materials, judge_measurements, read_material,
                    read_measurements)
from .incoherent import average_mueller
from .layers import (Layers, film_layer, graded_layer, lc_cell, roughness_layer,
                     sample_stack)
from .plots import plot_field_profile, plot_power, plot_spectrum
from .polarimetry import ellipsometry, generalised_ellipsometry, mueller, stokes
from .solvers import solve_2x2, solve_4x4
from .stack import Stack, uniaxial_stack
from .layer_stack import LayerStack, layer_stack

__version__ = "0.2.0"


def library_version():
    """The version of the compiled library, "MAJOR.MINOR.PATCH"."""
    v = _core.version()
    return "%d.%d.%d" % (v // 10000, v // 100 % 100, v % 100)


__all__ = [
    "library_version",
    "calvera_conventions", "Material", "UniaxialMaterial", "cauchy_material",
    "constant_material", "drude_material", "lorentz_material", "permittivity",
    "refractive_index", "sellmeier_material", "tabulated_material", "tauc_lorentz_material",
    "uniaxial_material", "BiaxialMaterial", "biaxial_material", "material_range",
    "solve_2x2", "solve_4x4", "Stack", "uniaxial_stack", "LayerStack", "layer_stack",
    "absorption",
    "field_profile", "average_mueller", "ellipsometry", "generalised_ellipsometry", "mueller",
    "stokes", "builtin_material", "builtin_materials", "read_material", "read_measurements",
    "judge_measurements",
    "fit_stack", "FitResult", "fit_samples", "SamplesFitResult", "fit_global",
    "GlobalFitResult", "mse_map", "fit_batch", "plot_power", "plot_spectrum", "plot_field_profile",
    "conoscope", "plot_conoscope",
    "MixedMaterial", "effective_medium", "bspline_material", "cauchy_urbach_material",
    "cody_lorentz_material", "gaussian_material",
    "Layers", "roughness_layer", "film_layer", "graded_layer", "lc_cell", "sample_stack",
]
