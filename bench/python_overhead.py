"""Overhead of the Python binding against the bare C call.

Times calvera.solve_4x4() (argument checks, the timed block loop, the GIL
released in the library, the xarray Dataset) against one direct call of the
library's calvera_solve_4x4 through ctypes on the CMake-built shared library,
on the same sweep of 100, 1e4 and 1e6 points (glass, one tilted uniaxial
film, air; one thread, so that both run the same work), and the spectrum of
1000 wavelengths x 10 angles of a 100-film stack on one core and on all.

Usage: python bench/python_overhead.py [path of libcalvera.so]
(default _build/rel/libcalvera.so: cmake -S . -B _build/rel && cmake --build _build/rel)
Not a timed test: it prints its measurements.
"""
import ctypes
import os
import sys
import time

import numpy as np

import calvera


class CalveraStack(ctypes.Structure):
    _fields_ = [("n_layers", ctypes.c_int32), ("n_sets", ctypes.c_int32),
                ("eps_o", ctypes.c_void_p), ("eps_e", ctypes.c_void_p),
                ("theta", ctypes.c_void_p), ("phi", ctypes.c_void_p),
                ("thickness", ctypes.c_void_p), ("coherent", ctypes.c_void_p)]


def best(f, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def main(library):
    lib = ctypes.CDLL(library)
    solve = lib.calvera_solve_4x4
    solve.restype = ctypes.c_int32
    p = ctypes.c_void_p
    solve.argtypes = [ctypes.POINTER(CalveraStack), ctypes.c_int32, p, ctypes.c_int32, p, p, p,
                      p, p, p, p, ctypes.c_int32]
    eps_o = np.array([2.25, 1.52**2, 1], complex)
    eps_e = np.array([2.25, 1.72**2, 1], complex)
    theta = np.radians([0, 45, 0])
    phi = np.radians([0, 30, 0])
    thickness = np.array([0, 0.5, 0])
    stack = calvera.uniaxial_stack(eps_o, eps_e, theta=theta, phi=phi, thickness=thickness)
    c_stack = CalveraStack(3, 1, eps_o.ctypes.data, eps_e.ctypes.data, theta.ctypes.data,
                           phi.ctypes.data, thickness.ctypes.data, None)
    wavelength = np.array([0.6328])
    print("points   bare C (s)   bare C + outputs (s)   Python (s)   ratio   ratio to C + outputs")
    for n in (100, 10_000, 1_000_000):
        angles = np.linspace(0, 1.5, n)
        psi = np.zeros(n)
        r = np.empty((n, 4), complex)
        t = np.empty((n, 4), complex)
        R = np.empty((n, 4))
        T = np.empty((n, 4))
        status = np.empty(n, np.int32)

        def bare():
            solve(ctypes.byref(c_stack), 1, wavelength.ctypes.data, n, angles.ctypes.data,
                  psi.ctypes.data, r.ctypes.data, t.ctypes.data, R.ctypes.data, T.ctypes.data,
                  status.ctypes.data, 1)

        def bare_allocating():
            # What any caller pays besides the call: its own output arrays.
            out = [np.empty((n, 4), complex), np.empty((n, 4), complex), np.empty((n, 4)),
                   np.empty((n, 4)), np.empty(n, np.int32)]
            solve(ctypes.byref(c_stack), 1, wavelength.ctypes.data, n, angles.ctypes.data,
                  psi.ctypes.data, *[o.ctypes.data for o in out], 1)

        def python():
            calvera.solve_4x4(stack, angle=angles, psi=0.0, wavelength=0.6328, threads=1)
        repeat = 20 if n <= 10_000 else 3
        b, a, q = best(bare, repeat), best(bare_allocating, repeat), best(python, repeat)
        print("%7d   %10.6f   %20.6f   %10.6f   %5.3f   %5.3f" % (n, b, a, q, q / b, q / a))

    films = 100
    rng = np.random.default_rng(1)
    big = calvera.uniaxial_stack(np.r_[1.0, rng.uniform(2, 3, films), 2.25],
                                 np.r_[1.0, rng.uniform(2, 3, films), 2.25],
                                 theta=np.r_[0, rng.uniform(0, 1.5, films), 0],
                                 thickness=np.r_[0, rng.uniform(0.05, 0.2, films), 0])
    kwargs = dict(angle=np.linspace(0, 1.2, 10), wavelength=np.linspace(0.4, 1.0, 1000))
    for threads in (1, 0):
        seconds = best(lambda: calvera.solve_4x4(big, threads=threads, **kwargs), 1)
        print("spectrum 1000 wavelengths x 10 angles x %d films, threads=%d (%s): %.3f s"
              % (films, threads, "all %d cores" % os.cpu_count() if threads == 0 else "one",
                 seconds))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join("_build", "rel", "libcalvera.so"))
