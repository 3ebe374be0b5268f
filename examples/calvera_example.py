"""The default example of the calvera Python package (the first part of
examples/calvera_example.R, the same sample and the same numbers).

Four-by-four solver: light from a glass half-space (eps 2.25) through a
tilted uniaxial film into air, over a sweep of angles of incidence; prints
the stack and a short table (power fractions, their energy balance and the
ellipsometric angles) and plots the power fractions.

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
    ellipso = calvera.ellipsometry(shown)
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
    print("\nPlot written:\n  %s" % os.path.abspath(power_png))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "out")
