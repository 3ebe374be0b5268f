"""The Python package gives the R package's numbers bit for bit on the same
inputs. The R package is built from this repository in the test run, each
case is computed by both, and R writes every value in C99 hexadecimal
(sprintf("%a")), which Python reads back exactly. Inputs reach R as
hexadecimal literals too, so both languages start from the same doubles."""
import numpy as np
import pytest

import calvera
from conftest import R, same_bits

def compare(r_values, py_values):
    assert r_values, "R printed nothing"
    for name, value in py_values.items():
        value = np.asarray(value).ravel()
        if np.iscomplexobj(value):
            assert same_bits(r_values[name + ".re"], value.real), name
            assert same_bits(r_values[name + ".im"], value.imag), name
        else:
            assert same_bits(r_values[name], value), name


def print_columns(names):
    return "\n".join("hex('%s', res$%s)" % (n, n) for n in names)


SILICA = dict(strength=[0.6961663, 0.4079426, 0.8974794],
              resonance=[0.0684043, 0.1162414, 9.896161])
STACKS = {
    "interface": dict(eps_o=[1.0, 2.25]),
    "tilted film": dict(eps_o=[2.25, 1.52**2, 1.0], eps_e=[2.25, 1.72**2, 1.0],
                        theta=[0, 45, 0], phi=[0, 30, 0], thickness=[0, 0.5, 0],
                        angle_unit="deg"),
    "gold film": dict(eps_o=[1.515**2, (0.1834 + 3.4332j)**2, 1.0], thickness=[0, 0.05, 0]),
    "uniaxial exit": dict(eps_o=[1.0, 2.3, 2.2], eps_e=[1.0, 2.7, 2.9], theta=[0, 0.3, 1.1],
                          phi=[0, 0.2, -0.4], thickness=[0, 0.37, 0]),
    "five layers": dict(eps_o=[1.0, 2.1, 4.0 + 0.1j, 2.4, 2.25],
                        eps_e=[1.0, 2.6, 4.0 + 0.1j, 2.2, 2.25],
                        theta=[0, 0.5, 0, 1.2, 0], phi=[0, 0.1, 0, 2.0, 0],
                        thickness=[0, 0.2, 0.03, 0.41, 0]),
}


def r_stack(args):
    parts = ["%s = %s" % (k, R(v)) for k, v in args.items()]
    return "uniaxial_stack(%s)" % ", ".join(parts)


@pytest.mark.parametrize("name", sorted(STACKS))
@pytest.mark.parametrize("solver", ["solve_4x4", "solve_2x2"])
def test_solvers_at_one_wavelength(rscript, name, solver):
    args = STACKS[name]
    angle = np.linspace(0, 85, 37)
    psi = np.linspace(0, 350, 37)
    py = getattr(calvera, solver)(calvera.uniaxial_stack(**args), angle=angle, psi=psi,
                                  wavelength=0.6328, angle_unit="deg")
    names = [v for v in py.data_vars if v != "status"]
    r = rscript("res <- %s(%s, angle = %s, psi = %s, wavelength = %s, angle_unit = 'deg')\n%s"
                % (solver, r_stack(args), R(angle), R(psi), R(0.6328), print_columns(names)))
    compare(r, {n: py[n].values for n in names})


@pytest.mark.parametrize("solver", ["solve_4x4", "solve_2x2"])
def test_spectrum_with_materials_and_units(rscript, solver):
    """A Sellmeier film (nm), a Cauchy uniaxial layer, thicknesses in um
    and wavelengths in nm: the unit conversions and the materials' values
    are the R package's too."""
    wavelengths = np.linspace(300, 1000, 15)
    angle = np.array([0, 0.3, 0.9, 1.2])
    silica = calvera.sellmeier_material(unit="um", **SILICA)
    lc = calvera.uniaxial_material(calvera.cauchy_material([1.4994, 0.0070, 0.0004], unit="um"),
                                   calvera.cauchy_material([1.6933, 0.0078, 0.0028], unit="um"))
    py = getattr(calvera, solver)(
        calvera.uniaxial_stack([1.0, silica, lc, (3.88 + 0.02j)**2], theta=[0, 0, 1.0, 0],
                               thickness=[0, 0.1, 1.3, 0], unit="um"),
        angle=angle, wavelength=wavelengths, unit="nm")
    names = [v for v in py.data_vars if v != "status"]
    r = rscript(
        "silica <- sellmeier_material(strength = %s, resonance = %s, unit = 'um')\n"
        "lc <- uniaxial_material(cauchy_material(%s, unit = 'um'), "
        "cauchy_material(%s, unit = 'um'))\n"
        "st <- uniaxial_stack(eps_o = list(1, silica, lc, %s), theta = %s, thickness = %s, "
        "unit = 'um')\n"
        "res <- %s(st, angle = %s, wavelength = %s, unit = 'nm')\n%s"
        % (R(SILICA["strength"]), R(SILICA["resonance"]), R([1.4994, 0.0070, 0.0004]),
           R([1.6933, 0.0078, 0.0028]), R((3.88 + 0.02j)**2), R([0, 0, 1.0, 0]),
           R([0, 0.1, 1.3, 0]), solver, R(angle), R(wavelengths), print_columns(names)))
    compare(r, {n: py[n].values for n in names})
    lam = np.array([350.0, 589.3, 901.0])
    r = rscript("hex('n', refractive_index(sellmeier_material(strength = %s, resonance = %s, "
                "unit = 'um'), %s, unit = 'nm'))" % (R(SILICA["strength"]),
                                                    R(SILICA["resonance"]), R(lam)))
    compare(r, {"n": calvera.refractive_index(silica, lam, unit="nm")})


FILM = STACKS["tilted film"]
SWEEP = dict(angle=np.linspace(0, 80, 17), psi=np.linspace(0, 160, 17))


def r_sweep(solver="solve_4x4", stack=FILM):
    return "res <- %s(%s, angle = %s, psi = %s, wavelength = %s, angle_unit = 'deg')\n" % (
        solver, r_stack(stack), R(SWEEP["angle"]), R(SWEEP["psi"]), R(0.6328))


def py_sweep(solver="solve_4x4", stack=FILM):
    return getattr(calvera, solver)(calvera.uniaxial_stack(**stack), wavelength=0.6328,
                                    angle_unit="deg", **SWEEP)


def test_ellipsometry_and_generalised_ellipsometry(rscript):
    res = py_sweep()
    e = calvera.ellipsometry(res)
    e0 = calvera.ellipsometry(res, delta_convention="normal_0", angle_unit="rad")
    g = calvera.generalised_ellipsometry(res)
    gt = calvera.generalised_ellipsometry(res, direction="transmission",
                                          delta_convention="normal_0")
    names_e = ["Psi_pp", "Delta_pp", "rho", "Aps", "Asp", "angle"]
    names_g = [v for v in g.data_vars]
    r = rscript(r_sweep() +
                "e <- ellipsometry(res)\n"
                "e0 <- ellipsometry(res, delta_convention = 'normal_0', angle_unit = 'rad')\n"
                "g <- generalised_ellipsometry(res)\n"
                "gt <- generalised_ellipsometry(res, direction = 'transmission', "
                "delta_convention = 'normal_0')\n" +
                "\n".join("hex('e.%s', e$%s); hex('e0.%s', e0$%s)" % (n, n, n, n)
                          for n in names_e) + "\n" +
                "\n".join("hex('g.%s', g$%s); hex('gt.%s', gt$%s)" % (n, n, n, n)
                          for n in names_g))
    values = {}
    for n in names_e:
        values["e." + n] = e[n].values
        values["e0." + n] = e0[n].values
    for n in names_g:
        values["g." + n] = g[n].values
        values["gt." + n] = gt[n].values
    compare(r, values)


def test_mueller_and_stokes(rscript):
    res = py_sweep()
    m = calvera.mueller(res)
    mn = calvera.mueller(res, direction="transmission", normalise=True)
    st = calvera.stokes(res, "rcp")
    se = calvera.stokes(res, {"azimuth": 20, "ellipticity": -10}, direction="transmission",
                        angle_unit="deg")
    names_s = ["S0", "S1", "S2", "S3", "dop", "azimuth", "ellipticity"]
    r = rscript(r_sweep() +
                "m <- mueller(res)\nmn <- mueller(res, 'transmission', normalise = TRUE)\n"
                "hex('mr', m$reflection); hex('mt', m$transmission); "
                "hex('mn', mn$transmission)\n"
                "st <- stokes(res, 'rcp')\n"
                "se <- stokes(res, list(azimuth = 20, ellipticity = -10), "
                "direction = 'transmission', angle_unit = 'deg')\n" +
                "\n".join("hex('st.%s', st$%s); hex('se.%s', se$%s)" % (n, n, n, n)
                          for n in names_s))

    def r_order(a):  # R's array c(4, 4, n): row fastest, then column, then point
        return a.reshape(-1, 4, 4).transpose(0, 2, 1)
    values = {"mr": r_order(m.reflection.values), "mt": r_order(m.transmission.values),
              "mn": r_order(mn.transmission.values)}
    for n in names_s:
        values["st." + n] = st[n].values
        values["se." + n] = se[n].values
    compare(r, values)


INCOHERENT = dict(eps_o=[1.0, 2.1, 2.25 + 1e-6j, 1.0], eps_e=[1.0, 2.3, 2.25 + 1e-6j, 1.0],
                  theta=[0, 0.6, 0, 0], thickness=[0, 0.3, 1000.0, 0],
                  coherent=[True, True, False, True])


def mueller_level_values(res):
    values = {n: res[n].values for n in ("Rp", "Rs", "Tp", "Ts")}
    for prefix, name in (("mr", "mr"), ("mt", "mt")):
        for i in range(4):
            for j in range(4):
                values["%s%d%d" % (prefix, i + 1, j + 1)] = res[name].values[..., i, j]
    return values


def test_incoherent_stack_and_averages(rscript):
    stack = calvera.uniaxial_stack(**INCOHERENT)
    inc = calvera.solve_4x4(stack, angle=[0.0, 0.4, 1.1], psi=[0, 0.5, 1.0],
                            wavelength=[0.5, 0.6328])
    avg = calvera.average_mueller(calvera.uniaxial_stack(**FILM), angle=[0.1, 0.5], psi=0.2,
                                  wavelength=0.6, aperture=0.2, bandwidth=0.02,
                                  line_shape="top_hat", thickness_sd=0.01, thickness_layer=1,
                                  nodes={"radial": 3, "azimuth": 5, "spectral": 4,
                                         "thickness": 3})
    ell = calvera.ellipsometry(inc)
    py = {"inc." + k: v for k, v in mueller_level_values(inc).items()}
    py.update({"avg." + k: v for k, v in mueller_level_values(avg).items()})
    py.update({"ell." + n: ell[n].values for n in ("Psi_pp", "Delta_pp", "P")})
    r = rscript(
        "inc <- solve_4x4(%s, angle = %s, psi = %s, wavelength = %s)\n"
        "avg <- average_mueller(%s, angle = %s, psi = %s, wavelength = %s, aperture = %s, "
        "bandwidth = %s, line_shape = 'top_hat', thickness_sd = %s, thickness_layer = 2, "
        "nodes = list(radial = 3, azimuth = 5, spectral = 4, thickness = 3))\n"
        "ell <- ellipsometry(inc)\n"
        "for (n in names(inc)[-(1:3)]) hex(paste0('inc.', n), inc[[n]])\n"
        "for (n in names(avg)[-(1:3)]) hex(paste0('avg.', n), avg[[n]])\n"
        "for (n in c('Psi_pp', 'Delta_pp', 'P')) hex(paste0('ell.', n), ell[[n]])\n"
        % (r_stack(INCOHERENT), R([0.0, 0.4, 1.1]), R([0, 0.5, 1.0]), R([0.5, 0.6328]),
           r_stack(FILM), R([0.1, 0.5]), R(0.2), R(0.6), R(0.2), R(0.02), R(0.01)))
    compare(r, py)


def test_absorption_and_field_profile(rscript):
    metal = dict(eps_o=[1.0, 2.4, (0.2 + 3.4j)**2, 2.25], eps_e=[1.0, 2.9, (0.2 + 3.4j)**2, 2.25],
                 theta=[0, 0.7, 0, 0], thickness=[0, 0.12, 0.03, 0])
    stack = calvera.uniaxial_stack(**metal)
    ab = calvera.absorption(stack, angle=np.linspace(0, 1.2, 7), psi=0.3, wavelength=0.6,
                            polarisation=[1, 1j])
    fp = calvera.field_profile(stack, angle=0.4, psi=0.1, wavelength=0.6, polarisation="s")
    fz = calvera.field_profile(stack, angle=0.4, wavelength=0.6, z=[-0.1, 0, 0.05, 0.15, 0.3])
    r = rscript(
        "st <- %s\n"
        "ab <- absorption(st, angle = %s, psi = %s, wavelength = %s, "
        "polarisation = c(1+0i, 1i))\n"
        "fp <- field_profile(st, angle = %s, psi = %s, wavelength = %s, polarisation = 's')\n"
        "fz <- field_profile(st, angle = %s, wavelength = %s, z = %s)\n"
        "for (n in c('absorbed', 'R', 'T')) hex(paste0('ab.', n), ab[[n]])\n"
        "for (n in c('z', 'Ex', 'Ey', 'Ez', 'E2')) hex(paste0('fp.', n), fp[[n]])\n"
        "for (n in c('Ex', 'Ey', 'Ez', 'E2')) hex(paste0('fz.', n), fz[[n]])\n"
        "hex('fp.layer', fp$layer - 1)\n"
        % (r_stack(metal), R(np.linspace(0, 1.2, 7)), R(0.3), R(0.6), R(0.4), R(0.1), R(0.6),
           R(0.4), R(0.6), R([-0.1, 0, 0.05, 0.15, 0.3])))
    films = ab.absorbed.shape[1]
    py = {"ab.absorbed": ab.absorbed.values, "ab.R": np.repeat(ab.R.values, films),
          "ab.T": np.repeat(ab["T"].values, films), "fp.layer": fp.layer.values}
    py.update({"fp." + n: (fp[n].values) for n in ("z", "Ex", "Ey", "Ez", "E2")})
    py.update({"fz." + n: (fz[n].values) for n in ("Ex", "Ey", "Ez", "E2")})
    compare(r, py)
