"""The default example of the calvera Python package (the samples of
examples/calvera_example.R and the same numbers; the R example's second
map, in the two-by-two approximation, has no Python counterpart yet).

Four-by-four solver: light from a glass half-space (eps 2.25) through a
tilted uniaxial film into air, over a sweep of angles of incidence; prints
the stack and a short table (power fractions, their energy balance and the
ellipsometric angles) and plots the power fractions.

Then the conoscopic map of a uniaxial plate in air with its optic axis
along the normal, between crossed polarisers, from the four-by-four solver
(its range and mean printed, the map drawn).

Every output is in the package's one basis (calvera.calvera_conventions).
Usage: python examples/calvera_example.py [output folder, default out]
Lengths are in micrometres, angles in degrees.
"""
import math
import os
import sys

import matplotlib
import numpy as np

import calvera

matplotlib.use("Agg")  # files only, no display


def significant(values, digits=4):
    """Texts of a column with a common number of decimals: the fewest that
    show every value to `digits` significant digits (as R's format())."""
    decimals = 0
    for x in values:
        if x == 0 or not math.isfinite(x):
            continue
        full = max(0, digits - 1 - int(math.floor(math.log10(abs(x)))))
        d = next(d for d in range(full + 1) if round(x, d) == round(x, full))
        decimals = max(decimals, d)
    return ["%.*f" % (decimals, x) for x in values]


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    wavelength = 0.6328  # He-Ne laser line

    # --- Glass | uniaxial film | air ---------------------------------------
    film = calvera.uniaxial_stack(
        eps_o=[2.25, 1.52**2, 1], eps_e=[2.25, 1.72**2, 1],
        theta=[0, 45, 0],          # optic axis tilted 45 degrees from the normal
        phi=[0, 30, 0],            # ... at 30 degrees from the normal to the plane of incidence
        thickness=[0, 0.5, 0],     # the half-spaces' thicknesses play no part
        angle_unit="deg")
    print("Stack (glass incidence medium, film, air exit medium)")
    print(film.to_dataframe(angle_unit="deg").to_string())

    sweep = calvera.solve_4x4(film, angle=np.arange(0, 89.5, 0.5), wavelength=wavelength,
                              angle_unit="deg")
    # The angle coordinate holds the angles as given, so round values match.
    shown_angles = [0, 15, 30, 40, 41.5, 42, 60, 80]
    shown = sweep.isel(point=np.flatnonzero(np.isin(sweep.angle.values, shown_angles)))
    ellipso = calvera.ellipsometry(shown, angle_unit="deg")
    row = shown.isel(wavelength=0)
    columns = {
        "angle/deg": row.angle.values,
        "Rpp": row.Rpp.values, "Rsp": row.Rsp.values, "Rss": row.Rss.values,
        "Tpp": row.Tpp.values, "Tss": row.Tss.values,
        "p sum": (row.Rpp + row.Rsp + row.Tpp + row.Tsp).values,
        "Psi/deg": ellipso.Psi_pp.values[0], "Delta/deg": ellipso.Delta_pp.values[0],
    }
    print("\nPower fractions at wavelength %g um (critical angle of glass to air %.1f deg); "
          "p sum = Rpp + Rsp + Tpp + Tsp" % (wavelength, math.degrees(math.asin(1 / 1.5))))
    texts = {name: significant(values) for name, values in columns.items()}
    widths = {name: max(len(name), *(len(t) for t in texts[name])) for name in texts}
    print(" " + " ".join(name.rjust(widths[name]) for name in texts))
    for k in range(len(shown_angles)):
        print(" " + " ".join(texts[name][k].rjust(widths[name]) for name in texts))

    ax = calvera.plot_power(sweep, which=("Rpp", "Rss", "Rsp", "Tpp", "Tss"))
    ax.set_title("Glass | tilted uniaxial film (0.5 um) | air, 632.8 nm")
    power_png = os.path.join(out_dir, "power_python.png")
    ax.figure.savefig(power_png, dpi=96)

    # --- Conoscopic map of a plate between crossed polarisers --------------
    # A 25 um nematic layer with the optic axis along the normal, in air.
    plate = calvera.uniaxial_stack([1, 1.52**2, 1], [1, 1.72**2, 1], thickness=[0, 25, 0],
                                   unit="um")
    cono = calvera.conoscope(plate, wavelength=0.55, unit="um", max_angle=60,
                             polarisers="crossed", n_angle=72, n_azimuth=192, angle_unit="deg")
    t = cono.transmission.values
    print("\nConoscopic map of a 25 um plate, optic axis along the normal, 550 nm")
    print("<calvera conoscopic map: %d angles up to 60 degrees x %d azimuths, crossed "
          "polarisers (polariser at 0 degrees), 4x4 solver>" % t.shape[1:])
    print("transmission from %.4g to %.4g, mean %.4g" % (t.min(), t.max(), t.mean()))
    ax = calvera.plot_conoscope(cono)
    ax.set_title("25 um uniaxial plate, axis along the normal")
    conoscope_png = os.path.join(out_dir, "conoscope_python.png")
    ax.figure.savefig(conoscope_png, dpi=96)
    print("\nPlots written:\n  %s\n  %s" % (os.path.abspath(power_png),
                                          os.path.abspath(conoscope_png)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "out")
