"""The sweep runner: one loop for every sweep of the package's solvers.

A sweep is a grid of entries (wavelength, point); a solver gives a routine
that computes entries [first, first + count) into preallocated outputs. The
runner cuts the sweep into blocks of about a tenth of a second each (sized
from the measured speed of the earlier blocks), calls the routine block after
block with the GIL released inside the library, and between two blocks lets
Python act on a pending Ctrl-C (KeyboardInterrupt) and report progress. The
library gives every entry the same bits for every block size, split and
thread count, so blocks, threads and the pieces of a distributed sweep
change nothing in the results.
"""
import time

import numpy as np

from . import _checks as ck

BLOCK_SECONDS = 0.1
FIRST_BLOCK_SECONDS = 0.02
MAX_BLOCK = 2**31 - 1


def run_blocks(routine, n, threads, seconds_per_entry, progress=False, label="sweep"):
    """Calls ``routine(first, count, threads)`` over [0, n) in timed blocks.
    Returns the largest status code the routine returned."""
    bar = None
    if progress:
        try:
            from tqdm.auto import tqdm
        except ImportError as e:  # pragma: no cover - tqdm is a declared extra
            raise ImportError("progress=True needs the package tqdm") from e
        bar = tqdm(total=n, desc=label, unit="pt")
    worst = 0
    first = 0
    target = FIRST_BLOCK_SECONDS
    try:
        while first < n:
            count = int(max(1, min(n - first, MAX_BLOCK, target / seconds_per_entry)))
            start = time.perf_counter()
            code = routine(first, count, threads)
            elapsed = time.perf_counter() - start
            worst = max(worst, code)
            first += count
            # Timings below a few milliseconds are too coarse to learn from.
            if elapsed >= 0.005:
                seconds_per_entry = elapsed / count
            target = BLOCK_SECONDS
            if bar is not None:
                bar.update(count)
            if code >= 2:
                break
    finally:
        if bar is not None:
            bar.close()
    return worst


def run_pieces(client, piece, n, n_pieces, threads):
    """Cuts [0, n) into pieces computed by ``piece(first, count, threads)``
    on the workers of a dask.distributed client; returns the pieces'
    results in order, with their first entry."""
    if n_pieces is None:
        n_pieces = max(1, len(client.scheduler_info().get("workers", {})))
    n_pieces = int(min(max(1, n_pieces), n))
    bounds = [n * k // n_pieces for k in range(n_pieces + 1)]
    futures = [client.submit(piece, bounds[k], bounds[k + 1] - bounds[k], threads, pure=False)
               for k in range(n_pieces)]
    return [(bounds[k], f.result()) for k, f in enumerate(futures)]


def check_client(client):
    if client is None:
        return None
    try:
        from distributed import Client
    except ImportError as e:  # pragma: no cover
        raise ImportError("client= needs the package distributed (dask)") from e
    if not isinstance(client, Client):
        raise TypeError("'client' must be a dask.distributed.Client, not %s"
                        % type(client).__name__)
    return client


def sweep_points(angle, psi, angle_unit, bytes_per_point=0):
    """The sweep's points: angle and psi broadcast to a common length (the
    longer a whole multiple of the shorter), in radians for the library and
    as given for the result."""
    angle = ck.finite_array(angle, "angle")
    psi = ck.finite_array(psi, "psi")
    n = max(angle.size, psi.size)
    if n % angle.size or n % psi.size:
        raise ValueError("'angle' (%d values) and 'psi' (%d values) cannot be recycled to a "
                         "common length: the longer length must be a multiple of the shorter"
                         % (angle.size, psi.size))
    # The shorter repeated a whole number of times (np.tile: np.resize is
    # slow for one value repeated many times).
    given_angle = angle if angle.size == n else np.tile(angle, n // angle.size)
    given_psi = psi if psi.size == n else np.tile(psi, n // psi.size)
    radians = ck.to_radians(given_angle, angle_unit)
    bad = np.flatnonzero(~(np.abs(radians) < np.pi / 2))
    if bad.size:
        b = bad[0]
        hint = ""
        if angle_unit == "rad" and abs(given_angle[b]) <= 90:
            hint = '; for angles in degrees give angle_unit="deg"'
        raise ValueError("'angle' must lie strictly between %s: element %d is %r%s"
                         % ("-90 and 90 (degrees)" if angle_unit == "deg"
                            else "-pi/2 and pi/2 (radians)", b, float(given_angle[b]), hint))
    return {"angle": np.ascontiguousarray(radians),
            "psi": np.ascontiguousarray(ck.to_radians(given_psi, angle_unit)),
            "given_angle": given_angle, "given_psi": given_psi, "unit": angle_unit}


def seconds_guess(n_layers, per_layer):
    return max(1e-8, per_layer * (n_layers + 1))


