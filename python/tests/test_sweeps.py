"""Long sweeps: the same bits for every thread count, block size and dask
piece; Ctrl-C stops a sweep quickly and leaves the interpreter usable;
progress bars."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest

import calvera
from calvera import _sweep
from conftest import same_bits

VARIABLES_4X4 = calvera.solvers.AMPLITUDES_4X4 + calvera.solvers.POWERS_4X4


def _spectrum_stack():
    silica = calvera.sellmeier_material([0.6961663, 0.4079426, 0.8974794],
                                        [0.0684043, 0.1162414, 9.896161], unit="um")
    return calvera.uniaxial_stack([1, silica, 2.4, (3.88 + 0.02j)**2],
                                  [1, silica, 2.9, (3.88 + 0.02j)**2], theta=[0, 0, 0.7, 0],
                                  phi=[0, 0, 0.3, 0], thickness=[0, 100, 250, 0], unit="nm")


def _assert_same(a, b, names):
    for name in names:
        assert same_bits(a[name].values, b[name].values), name


@pytest.mark.parametrize("solver, names", [
    (calvera.solve_4x4, VARIABLES_4X4),
    (calvera.solve_2x2, calvera.solvers.AMPLITUDES_2X2 + calvera.solvers.POWERS_2X2)])
def test_threads_and_blocks_give_the_same_bits(solver, names, monkeypatch):
    stack = _spectrum_stack()
    kwargs = dict(angle=np.linspace(0, 1.4, 397), psi=np.linspace(0, 3, 397),
                  wavelength=np.linspace(300, 1000, 23), unit="nm")
    one = solver(stack, threads=1, **kwargs)
    for threads in (2, 7, 0):
        _assert_same(one, solver(stack, threads=threads, **kwargs), names)
    # Tiny blocks that start and end inside the grid's rows.
    monkeypatch.setattr(_sweep, "FIRST_BLOCK_SECONDS", 1e-9)
    monkeypatch.setattr(_sweep, "BLOCK_SECONDS", 1e-9)
    _assert_same(one, solver(stack, threads=3, **kwargs), names)
    # Each wavelength alone, in its own call, gives the same rows.
    for w in (0, 11, 22):
        alone = solver(stack, angle=kwargs["angle"], psi=kwargs["psi"],
                       wavelength=kwargs["wavelength"][w], unit="nm")
        for name in names:
            assert same_bits(alone[name].values[0], one[name].values[w]), name


def test_dask_pieces_give_the_same_bits():
    distributed = pytest.importorskip("distributed")
    stack = _spectrum_stack()
    kwargs = dict(angle=np.linspace(0, 1.3, 301), wavelength=np.linspace(400, 900, 7),
                  unit="nm")
    local = calvera.solve_4x4(stack, threads=1, **kwargs)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        spread = calvera.solve_4x4(stack, client=client, threads=2, **kwargs)
        spread_2x2 = calvera.solve_2x2(stack, client=client, **kwargs)
    _assert_same(local, spread, VARIABLES_4X4)
    _assert_same(calvera.solve_2x2(stack, **kwargs), spread_2x2, ("tpp", "tss", "Tsp"))


def test_progress_bar_reports_every_entry(capsys):
    stack = _spectrum_stack()
    calvera.solve_4x4(stack, angle=np.linspace(0, 1, 50), wavelength=[500, 600], unit="nm",
                      progress=True)
    err = capsys.readouterr().err
    assert "100/100" in err


CHILD = textwrap.dedent("""
    import sys, time
    import numpy as np
    import calvera
    stack = calvera.uniaxial_stack(eps_o=np.r_[1.0, np.tile([2.1, 2.4], 60), 2.25],
                                   eps_e=np.r_[1.0, np.tile([2.1, 2.9], 60), 2.25],
                                   theta=0.4, thickness=0.1)
    angles = np.linspace(0, 1.4, 2_000_000)
    print("ready", flush=True)
    try:
        calvera.solve_4x4(stack, angle=angles, wavelength=0.6, threads=2)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    small = calvera.solve_4x4(calvera.uniaxial_stack([1, 2.25]), angle=0, wavelength=0.5)
    print("usable %.6f" % small.Rpp.values[0, 0], flush=True)
""")


def test_ctrl_c_stops_a_long_sweep_quickly():
    env = dict(os.environ)
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert child.stdout.readline().strip() == "ready"
        time.sleep(1.0)  # well inside the sweep (it takes minutes)
        sent = time.perf_counter()
        child.send_signal(signal.SIGINT)
        line = child.stdout.readline().strip()
        elapsed = time.perf_counter() - sent
        assert line == "interrupted", child.stderr.read()
        assert elapsed < 0.5
        assert child.stdout.readline().strip() == "usable 0.040000"
        assert child.wait(timeout=30) == 0
    finally:
        if child.poll() is None:
            child.kill()


def test_mueller_level_and_absorption_sweeps_give_the_same_bits_for_any_threads(monkeypatch):
    incoherent = calvera.uniaxial_stack([1.0, 2.1, 2.25, 1.0], [1.0, 2.4, 2.25, 1.0],
                                        theta=[0, 0.6, 0, 0], thickness=[0, 0.3, 500.0, 0],
                                        coherent=[True, True, False, True])
    film = calvera.uniaxial_stack([1.0, 2.4, (0.2 + 3.4j)**2, 2.25],
                                  [1.0, 2.9, (0.2 + 3.4j)**2, 2.25], theta=[0, 0.7, 0, 0],
                                  thickness=[0, 0.12, 0.03, 0])
    angles = np.linspace(0, 1.2, 211)

    def run(threads):
        return (calvera.solve_4x4(incoherent, angle=angles, wavelength=[0.5, 0.6],
                                  threads=threads),
                calvera.average_mueller(film, angle=angles[:40], wavelength=0.6, aperture=0.1,
                                        nodes={"radial": 2, "azimuth": 4}, threads=threads),
                calvera.absorption(film, angle=angles, psi=0.3, wavelength=0.6,
                                   threads=threads))
    one = run(1)
    # All cores, in blocks of one entry or a few.
    monkeypatch.setattr(_sweep, "FIRST_BLOCK_SECONDS", 1e-9)
    monkeypatch.setattr(_sweep, "BLOCK_SECONDS", 1e-9)
    many = run(0)
    for a, b in zip(one, many):
        for name in a.data_vars:
            assert same_bits(a[name].values, b[name].values), name
