"""Plots draw what they are given: the curves' data are the result's, Delta
is cut where it wraps, and unknown variables are refused."""
import matplotlib
import numpy as np
import pytest

import calvera
from calvera.plots import unwrapped_segments

matplotlib.use("Agg")


def test_delta_is_cut_where_it_wraps():
    x = np.arange(6.0)
    pieces = unwrapped_segments(x, [170, 178, -179, -170, -160, 175], 360)
    assert [list(p[0]) for p in pieces] == [[0, 1], [2, 3, 4], [5]]
    assert len(unwrapped_segments(x, np.linspace(0, 100, 6), 360)) == 1


def test_plots_carry_the_results_values(film, tmp_path):
    sweep = calvera.solve_4x4(film, angle=[60, 0, 30], wavelength=0.6328, angle_unit="deg")
    ax = calvera.plot_power(sweep, which=("Rpp", "Tss"))
    xs, ys = ax.lines[0].get_data()
    assert list(xs) == [0, 30, 60]  # sorted by angle
    assert list(ys) == list(sweep.Rpp.values[0, [1, 2, 0]])
    assert "degrees" in ax.get_xlabel()
    ax.figure.savefig(tmp_path / "power.png")
    assert (tmp_path / "power.png").stat().st_size > 1000
    spectrum = calvera.ellipsometry(calvera.solve_4x4(
        calvera.uniaxial_stack([1, 2.1, 15 + 0.5j], thickness=[0, 300, 0], unit="nm"),
        angle=[70], wavelength=np.linspace(300, 900, 121), unit="nm", angle_unit="deg"),
        angle_unit="deg")
    ax = calvera.plot_spectrum(spectrum, which=("Delta_pp",))
    drawn = np.concatenate([line.get_data()[1] for line in ax.lines])
    assert np.array_equal(np.sort(drawn), np.sort(spectrum.Delta_pp.values[:, 0]))
    assert all(np.all(np.abs(np.diff(line.get_data()[1])) < 180) for line in ax.lines)
    with pytest.raises(ValueError, match="which"):
        calvera.plot_power(sweep, which=("Xpp",))


def test_field_profile_plot_marks_interfaces(film):
    profile = calvera.field_profile(film, angle=0.2, wavelength=0.6)
    ax = calvera.plot_field_profile(profile)
    assert np.array_equal(ax.lines[0].get_data()[1], profile.E2.values)
    assert len(ax.patches) == 1  # the one film shaded
