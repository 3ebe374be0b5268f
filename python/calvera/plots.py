"""matplotlib helpers: power fractions against the angle of incidence,
spectra (Psi and Delta drawn without vertical jumps where Delta wraps), and
field profiles. Each returns the matplotlib Axes it drew on."""
import numpy as np


def _axes(ax):
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt
    return plt.subplots(figsize=(8, 5))[1]


def _check_variables(result, which):
    missing = [w for w in which if w not in result.data_vars]
    if missing:
        raise ValueError("'which' names '%s', which is not a variable of the result" % missing[0])


def plot_power(result, which=("Rpp", "Rss", "Tpp", "Tss"), wavelength=0, ax=None, **line):
    """Power fractions against the angle of incidence (one wavelength of a
    solver result, by index)."""
    _check_variables(result, which)
    ax = _axes(ax)
    at = result.isel(wavelength=wavelength)
    angle = at["angle"].values
    order = np.argsort(angle, kind="stable")
    for name in which:
        ax.plot(angle[order], at[name].values[order], label=name, **line)
    unit = "degrees" if result.attrs.get("angle_unit") == "deg" else "radians"
    ax.set_xlabel("angle of incidence (%s)" % unit)
    ax.set_ylabel("power fraction (Poynting flux over incident flux)")
    ax.grid(True, color="0.85")
    ax.legend()
    return ax


def unwrapped_segments(x, y, period):
    """Splits a curve where it jumps by more than half a period (a wrapped
    angle), so that no vertical line is drawn across the plot."""
    y = np.asarray(y, float)
    breaks = np.flatnonzero(np.abs(np.diff(y)) > period / 2) + 1
    return list(zip(np.split(np.asarray(x), breaks), np.split(y, breaks)))


def plot_spectrum(result, which=None, point=None, ax=None, **line):
    """Variables of a solver or ellipsometry result against the wavelength,
    one curve per direction (point); Delta is cut where it wraps."""
    if which is None:
        which = ("Psi_pp", "Delta_pp") if "Psi_pp" in result.data_vars else \
            tuple(v for v in ("Rpp", "Rss", "Tpp", "Tss") if v in result.data_vars)
    _check_variables(result, which)
    ax = _axes(ax)
    lam = result["wavelength"].values
    order = np.argsort(lam, kind="stable")
    points = range(result.sizes["point"]) if point is None else [point]
    unit = result.attrs.get("angle_unit", "rad")
    period = 360.0 if unit == "deg" else 2 * np.pi
    for name in which:
        for i in points:
            y = result[name].values[order, i]
            label = "%s, angle %.6g" % (name, result["angle"].values[i])
            pieces = unwrapped_segments(lam[order], y, period) if name.startswith("Delta") \
                else [(lam[order], y)]
            colour = None
            for k, (xs, ys) in enumerate(pieces):
                style = dict(line)
                if colour is not None:
                    style["color"] = colour
                drawn = ax.plot(xs, ys, label=label if k == 0 else None, **style)
                colour = drawn[0].get_color()
    ax.set_xlabel("wavelength (%s)" % result.attrs.get("wavelength_unit", ""))
    ax.grid(True, color="0.85")
    ax.legend(fontsize="small")
    return ax


def plot_field_profile(profile, ax=None, **line):
    """|E|^2 against depth, the interfaces as vertical lines and the films
    shaded."""
    ax = _axes(ax)
    ax.plot(profile["z"].values, profile["E2"].values, **line)
    interfaces = np.asarray(profile.attrs.get("interfaces", []))
    for k in range(len(interfaces) - 1):
        ax.axvspan(interfaces[k], interfaces[k + 1], color="0.92" if k % 2 == 0 else "0.85")
    for z in interfaces:
        ax.axvline(z, color="0.5", lw=0.8)
    ax.set_xlabel("depth z from the first interface")
    ax.set_ylabel("|E|^2 (incident field = 1)")
    return ax

