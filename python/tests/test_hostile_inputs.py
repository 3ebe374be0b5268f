"""Bad arguments raise ValueError or TypeError naming the argument, never
crash the interpreter, and the compiled layer refuses arrays that do not
fit the call."""
import numpy as np
import pytest

import calvera
from calvera import _core

GOOD_STACK = dict(eps_o=[1, 2.25, 1.5], thickness=[0, 0.1, 0])


def stack(**changes):
    return calvera.uniaxial_stack(**{**GOOD_STACK, **changes})


def solve(**changes):
    args = dict(stack=stack(), angle=[0.1, 0.2], wavelength=0.5)
    args.update(changes)
    return calvera.solve_4x4(**args)


STACK_CASES = [
    (dict(eps_o=[1, np.nan, 1.5]), ValueError, "eps_o"),
    (dict(eps_o=[1, np.inf, 1.5]), ValueError, "eps_o"),
    (dict(eps_o="glass"), TypeError, "eps_o"),
    (dict(eps_o=[[1, 2], [3, 4]]), ValueError, "eps_o"),
    (dict(eps_o=[]), ValueError, "eps_o"),
    (dict(eps_o=[True, False, True]), TypeError, "eps_o"),
    (dict(eps_o=[1, "a", 2]), TypeError, "eps_o"),
    (dict(eps_o=[1, object(), 2]), TypeError, "eps_o"),
    (dict(eps_e=[1, 2]), ValueError, "eps_e"),
    (dict(thickness=[0, -0.1, 0]), ValueError, "thickness"),
    (dict(thickness=[0, np.nan, 0]), ValueError, "thickness"),
    (dict(theta=[0, 1j, 0]), TypeError, "theta"),
    (dict(theta=1, pretilt=0.5), ValueError, "pretilt"),
    (dict(phi=[0, 1]), ValueError, "phi"),
    (dict(unit="mm"), ValueError, "unit"),
    (dict(unit=3), TypeError, "unit"),
    (dict(angle_unit="grad"), ValueError, "angle_unit"),
    (dict(coherent=[1, 0, 1]), TypeError, "coherent"),
]


@pytest.mark.parametrize("changes, error, name", STACK_CASES)
def test_bad_stacks(changes, error, name):
    with pytest.raises(error, match=name):
        stack(**changes)


SOLVE_CASES = [
    (dict(angle=[0.1, np.nan]), ValueError, "angle"),
    (dict(angle=np.pi / 2), ValueError, "angle"),
    (dict(angle=-2.0), ValueError, "angle"),
    (dict(angle=45), ValueError, "angle_unit"),  # degrees given as radians: the hint
    (dict(angle=[0.1, 0.2, 0.3], psi=[0, 1]), ValueError, "psi"),
    (dict(angle=[]), ValueError, "angle"),
    (dict(angle="0.1"), TypeError, "angle"),
    (dict(psi=[np.inf]), ValueError, "psi"),
    (dict(wavelength=None), TypeError, "wavelength"),
    (dict(wavelength=-0.5), ValueError, "wavelength"),
    (dict(wavelength=0.0), ValueError, "wavelength"),
    (dict(wavelength=[0.5, np.nan]), ValueError, "wavelength"),
    (dict(wavelength=1e-320), ValueError, "wavelength"),
    (dict(unit="inch"), ValueError, "unit"),
    (dict(angle_unit="degrees"), ValueError, "angle_unit"),
    (dict(threads=-1), ValueError, "threads"),
    (dict(threads=1.5), ValueError, "threads"),
    (dict(threads="4"), TypeError, "threads"),
    (dict(progress="yes"), TypeError, "progress"),
    (dict(client="localhost:8786"), TypeError, "client"),
    (dict(stack="a stack"), TypeError, "stack"),
    (dict(stack=calvera.uniaxial_stack([-1, 2.25])), ValueError, "incidence"),
    (dict(stack=calvera.uniaxial_stack([1, 2.25], thickness=[0, 5], unit="nm")), ValueError,
     "unit"),
]


@pytest.mark.parametrize("changes, error, name", SOLVE_CASES)
@pytest.mark.parametrize("solver", [calvera.solve_4x4, calvera.solve_2x2])
def test_bad_sweeps(solver, changes, error, name):
    args = dict(stack=stack(), angle=[0.1, 0.2], wavelength=0.5)
    args.update(changes)
    with pytest.raises(error, match=name):
        solver(**args)


def test_material_outside_its_range_names_layer_and_range():
    table = calvera.tabulated_material([400, 500, 600], n=[1.5, 1.49, 1.48], unit="nm")
    s = calvera.uniaxial_stack([1, table, 2.25], thickness=[0, 100, 0], unit="nm")
    with pytest.raises(ValueError, match=r"layer 1 \('eps_o'\).*outside the range.*400 to 600"):
        calvera.solve_4x4(s, angle=0, wavelength=[500, 700], unit="nm")
    with pytest.raises(ValueError, match="unit"):
        calvera.solve_4x4(s, angle=0, wavelength=[500])


def test_sweep_too_large_for_memory_is_refused_before_allocating(monkeypatch):
    monkeypatch.setenv("CALVERA_MEMORY_LIMIT", "1000000")
    with pytest.raises(MemoryError, match="sweep of 20000000 points"):
        calvera.solve_4x4(stack(), angle=np.zeros(2_000_000), wavelength=np.linspace(
            0.4, 0.8, 10))


def arrays(n_layers=3, n_w=1, n_p=2, count=2, **stack):
    layers = dict(eps_o=np.ones(n_layers * n_w, complex), eps_e=np.ones(n_layers * n_w, complex),
                  theta=np.zeros(n_layers), phi=np.zeros(n_layers),
                  thickness=np.zeros(n_layers))
    layers.update(stack)
    return dict(kind=4, stack=_core.StackArrays(**layers), wavelengths=np.full(n_w, 0.5),
                angles=np.zeros(n_p), azimuths=np.zeros(n_p), first=0, count=count,
                out_a=np.empty((count, 4), complex), out_b=np.empty((count, 4), complex),
                out_c=np.empty((count, 4)), out_d=np.empty((count, 4)),
                status=np.empty(count, np.int32), threads=1)


CORE_CASES = [
    (dict(kind=3), "kind"),
    (dict(stack=dict(phi=np.zeros(2))), "theta"),
    (dict(stack=dict(eps_e=np.ones(2, complex))), "eps_e"),
    (dict(stack=dict(eps_o=np.ones(4, complex), eps_e=np.ones(4, complex))), "eps_o"),
    (dict(stack=dict(coherent=np.ones(2, np.int32))), "coherent"),
    (dict(azimuths=np.zeros(5)), "azimuths"),
    (dict(first=1), "block"),
    (dict(count=-1), "block"),
    (dict(out_a=np.empty((1, 4), complex)), "'r'"),
    (dict(out_a=np.empty((2, 4))), "'r'"),
    (dict(out_c=np.empty((2, 4), np.float32)), "'R'"),
    (dict(out_d=np.empty((4, 2)).T), "'T'"),
    (dict(out_d=[0.0] * 8), "'T'"),
    (dict(status=np.empty(2, np.int64)), "status"),
    (dict(status=None), "status"),
    (dict(wavelengths=np.empty(0)), "wavelength"),
]


@pytest.mark.parametrize("changes, name", CORE_CASES)
def test_compiled_layer_refuses_arrays_that_do_not_fit(changes, name):
    changes = dict(changes)
    stack_changes = changes.pop("stack", {})
    args = arrays(**stack_changes)
    args.update(changes)
    with pytest.raises((ValueError, TypeError), match=name):
        _core.grid_block(**args)


def test_compiled_layer_refuses_read_only_outputs():
    args = arrays()
    args["out_c"].flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        _core.grid_block(**args)


@pytest.mark.parametrize("stack, expected", [
    (dict(eps_o=np.array([1, np.nan, 1], complex)), _core.BAD_STACK),
    (dict(thickness=np.array([0, -1.0, 0])), _core.BAD_STACK),
    (dict(eps_o=np.array([-1, 2, 1], complex)), _core.BAD_STACK),
    (dict(coherent=np.array([1, 2, 1], np.int32)), _core.BAD_STACK),
])
def test_library_refuses_bad_stacks_handed_to_it_directly(stack, expected):
    """Values past the Python layer's checks reach the library's own: the
    call is refused whole, every output NaN, and nothing crashes."""
    args = arrays(**stack)
    assert _core.grid_block(**args) == expected
    assert np.all(args["status"] == expected)
    assert np.isnan(args["out_c"]).all() and np.isnan(args["out_a"].real).all()


def _film():
    return calvera.uniaxial_stack([1.0, 2.4, 2.25], [1.0, 2.9, 2.25], theta=[0, 0.7, 0],
                                  thickness=[0, 0.2, 0])


def _sweep():
    return calvera.solve_4x4(_film(), angle=[0.1, 0.5], wavelength=0.6)


OTHER_CASES = [
    (lambda: calvera.ellipsometry(_sweep(), delta_convention="normal_90"), ValueError,
     "delta_convention"),
    (lambda: calvera.ellipsometry(_sweep(), angle=0.1), TypeError, "not a stack"),
    (lambda: calvera.ellipsometry("result"), TypeError, "result"),
    (lambda: calvera.ellipsometry(calvera.solve_2x2(_film(), angle=0.1, wavelength=0.6)),
     ValueError, "rpp"),
    (lambda: calvera.mueller(_sweep(), direction="sideways"), ValueError, "direction"),
    (lambda: calvera.mueller(calvera.solve_2x2(_film(), angle=0.1, wavelength=0.6),
                             direction="reflection"), ValueError, "reflection"),
    (lambda: calvera.mueller(_sweep(), normalise=1), TypeError, "normalise"),
    (lambda: calvera.stokes(_sweep(), "circular"), ValueError, "input"),
    (lambda: calvera.stokes(_sweep(), [1, 2, 0, 0]), ValueError, "Stokes vector"),
    (lambda: calvera.stokes(_sweep(), [1, 0, 0]), ValueError, "input"),
    (lambda: calvera.stokes(_sweep(), {"azimuth": 0, "ellipticity": 1.0}), ValueError,
     "ellipticity"),
    (lambda: calvera.generalised_ellipsometry(calvera.solve_4x4(calvera.uniaxial_stack(
        [1, 2.1, 2.25, 1], thickness=[0, 0.3, 10, 0], coherent=[True, True, False, True]),
        angle=0.1, wavelength=0.6)), ValueError, "Mueller"),
    (lambda: calvera.field_profile(_film(), angle=[0.1, 0.2], wavelength=0.6), ValueError,
     "angle"),
    (lambda: calvera.field_profile(_film(), angle=0.1, wavelength=0.6, polarisation=[0, 0]),
     ValueError, "polarisation"),
    (lambda: calvera.field_profile(_film(), angle=0.1, wavelength=0.6, z=[0, np.nan]),
     ValueError, "'z'"),
    (lambda: calvera.field_profile(_film(), angle=0.1, wavelength=0.6, polarisation="x"),
     ValueError, "polarisation"),
    (lambda: calvera.absorption(calvera.uniaxial_stack([1.0, 2.25]), angle=0.1, wavelength=0.6),
     ValueError, "no film"),
    (lambda: calvera.absorption(_film(), angle=2.0, wavelength=0.6), ValueError, "angle"),
    (lambda: calvera.average_mueller(_film(), angle=0.1, wavelength=0.6, aperture=1.5),
     ValueError, "aperture"),
    (lambda: calvera.average_mueller(_film(), angle=0.1, wavelength=0.6, aperture=-0.1),
     ValueError, "aperture"),
    (lambda: calvera.average_mueller(_film(), angle=1.4, wavelength=0.6, aperture=0.5),
     ValueError, "grazing"),
    (lambda: calvera.average_mueller(_film(), angle=0.1, wavelength=0.6, bandwidth=2.0),
     ValueError, "bandwidth"),
    (lambda: calvera.average_mueller(_film(), angle=0.1, wavelength=0.6, thickness_sd=0.01),
     ValueError, "thickness_layer"),
    (lambda: calvera.average_mueller(_film(), angle=0.1, wavelength=0.6, thickness_sd=0.5,
                                     thickness_layer=1), ValueError, "negative thicknesses"),
    (lambda: calvera.average_mueller(_film(), angle=0.1, wavelength=0.6, aperture=0.1,
                                     nodes={"radial": 0}), ValueError, "nodes"),
    (lambda: calvera.average_mueller(_film(), angle=0.1, wavelength=[0.5, 0.6]), ValueError,
     "wavelength"),
    (lambda: calvera.conoscope(_film(), wavelength=0.6, n_azimuth=4), ValueError, "n_azimuth"),
]


@pytest.mark.parametrize("call, error, match", OTHER_CASES)
def test_bad_arguments_of_the_other_functions(call, error, match):
    with pytest.raises(error, match=match):
        call()


@pytest.mark.parametrize("call", [
    lambda: calvera.solve_4x4(calvera.uniaxial_stack([1, 2.1, 2.25, 1],
                                                     thickness=[0, 0.3, 100, 0],
                                                     coherent=[True, True, False, True]),
                              angle=np.zeros(1_000_000), wavelength=0.6),
    lambda: calvera.absorption(_film(), angle=np.zeros(30_000_000), wavelength=0.6),
    lambda: calvera.conoscope(_film(), wavelength=0.6, n_angle=2000, n_azimuth=1000),
])
def test_other_sweeps_too_large_for_memory_are_refused(monkeypatch, call):
    monkeypatch.setenv("CALVERA_MEMORY_LIMIT", "1000000")
    with pytest.raises(MemoryError, match="which needs"):
        call()


def test_the_library_names_the_layer_of_a_stack_it_refuses():
    # A stack whose incidence medium carries no propagating wave, and one
    # altered by hand after it was made: the library's one check of a stack
    # names the layer and the field.
    metal = calvera.uniaxial_stack(eps_o=[-10 + 1j, 2.25, 1], thickness=[0, 0.1, 0])
    for solver in (calvera.solve_4x4, calvera.solve_2x2):
        with pytest.raises(ValueError, match=r"'stack' layer 0, 'eps_o': the medium of "
                                             r"incidence needs Re\(eps_o\) > 0"):
            solver(metal, angle=0.1, wavelength=0.5)
    altered = stack()
    altered.thickness = np.array([0, -0.2, 0])
    with pytest.raises(ValueError, match=r"'stack' layer 1, 'thickness': must be finite and "
                                         r"not negative"):
        calvera.solve_4x4(altered, angle=0.1, wavelength=0.5)
