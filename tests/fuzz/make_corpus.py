#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into tests/fuzz/corpus/<target>/.

Each seed is one small input in the byte format of fuzz_support.h: counts as
one byte (value minus the target's lower bound, or 0xF0 + k for hostile count
k of the decoder's table), doubles as 0xFF followed by the eight
little-endian bytes of the value. The seeds are the cases worth starting
from: the worked examples, the thresholds of every branch, the failure paths
and the degenerate physics. Run it after changing a decoder; the files are
committed so that the fuzz step needs nothing but the targets.
"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NAN = float("nan")
INF = float("inf")

# Hostile counts of FuzzInput::count, by position after 0xF0.
HOSTILE = {0: 0xF0, -1: 0xF1, -2: 0xF2, "INT_MIN": 0xF3, -1000: 0xF4, 4096: 0xF5, 4097: 0xF6}


def d(x):
    return b"\xff" + struct.pack("<d", x)


def c(re, im=0.0):
    return d(re) + d(im)


def count(v, lo):
    if v in HOSTILE and not (lo <= v <= lo + 0xEF):
        return bytes([HOSTILE[v]])
    return bytes([v - lo])


def byte(v):
    return bytes([v])


def seeds_2x2_algebra():
    s = {}
    mat = lambda vals: b"".join(c(*z) if isinstance(z, tuple) else c(z) for z in vals)
    s["product_column_swap"] = byte(0) + mat([1, 2, 3, 4]) + mat([0, 1, 1, 0])
    s["product_with_infinity"] = byte(0) + mat([(INF, 0), 1, 0, 1]) + mat([1, (0, 1), 2, 0])
    s["inverse_singular"] = byte(1) + mat([1, 2, 2, 4])
    s["inverse_identity_i"] = byte(1) + mat([(0, 1), 0, 0, (0, 1)])
    s["inverse_nan_element"] = byte(1) + mat([NAN, 1, 2, 3])
    s["inverse_negative_zero_det"] = byte(1) + mat([(-0.0, 0), 1, 0, 1])
    layer = lambda th, ph, eo, ee, dd, xi, k0: (byte(2) + d(th) + d(ph) + c(*eo) + c(*ee) + d(dd)
                                                + d(xi) + d(k0))
    s["layer_axis_normal"] = layer(1e-7, 0.4, (2.25, 0), (2.6, 0), 1.0, 0.5, 1.0)
    s["layer_axis_in_xz_plane"] = layer(0.5, math.pi, (2.25, 0), (2.6, 0), 1.0, 0.5, 1.0)
    s["layer_axis_general"] = layer(2e-6, 0.4, (2.25, 0), (2.6, 0), 1.0, 0.5, 1.0)
    s["layer_isotropic_general_axis"] = layer(0.7, 0.4, (2.25, 0), (2.25, 0), 1.0, 0.5, 1.0)
    s["layer_evanescent"] = layer(0.0, 0.0, (1.0, 0), (1.0, 0), 1.0, 2.0, 6.283185307179586)
    s["layer_absorbing_thick"] = layer(0.7, 0.4, (-10.0, 1.0), (2.6, 0.5), 1e6, 0.3, 6.3)
    s["layer_eps_zz_equal_xi2"] = layer(0.0, 0.0, (2.0, 0), (0.25, 0), 1.0, 0.5, 1.0)
    return s


def seeds_2x2_sweep():
    s = {}

    def sweep(flags, points, wavelength, layers):
        out = byte(flags) + count(len(points), -2) + count(len(layers), -2)
        for a, p in points:
            out += d(a) + d(p)
        out += d(wavelength)
        for th, ph, dd, eo, ee in layers:
            out += d(dd) + d(th) + d(ph) + c(*eo)
            if not flags & 1:
                out += c(*ee)
        return out

    film = [(0.7, 0.4, 0.3, (2.25, 0.0), (2.6, 0.01)), (0.0, 0.0, 1.0, (1.0, 0.0), (1.0, 0.0))]
    s["two_layers_three_points"] = sweep(0, [(0.0, 0.0), (0.4, 0.3), (1.2, -1.0)], 0.5, film)
    s["no_layers"] = sweep(0, [(0.3, 0.1), (-0.3, 2.0)], 0.5, [])
    s["no_points"] = byte(0) + count(0, -2) + count(2, -2) + d(0.5) + b"".join(
        d(l[2]) + d(l[0]) + d(l[1]) + c(*l[3]) + c(*l[4]) for l in film)
    s["negative_index_medium"] = sweep(0, [(0.0, 0.0)], 0.5, [(0.1, 0.2, 1.0, (-1.0, 0.0), (2.0, 0))])
    s["grazing"] = sweep(0, [(math.pi / 2, 0.0), (-math.pi / 2, 0.0)], 0.5, film)
    s["isotropic_layers"] = sweep(1, [(0.5, 0.2)], 0.6,
                                  [(0.7, 0.4, 0.2, (2.25, 0.0), None), (0.3, 1.0, 0.1, (1.5, 0.1), None)])
    s["zero_wavelength"] = sweep(0, [(0.2, 0.0)], 0.0, film)
    s["hostile_counts"] = byte(0) + bytes([HOSTILE[-1000]]) + bytes([HOSTILE[-1]])
    return s


def seeds_lu():
    s = {}

    def factor(n, lda, matrix, rhs, ierr=0):
        out = byte(0) + count(n, -1) + byte((lda - n + 2) % 6) + byte(0) + byte(ierr)
        for z in matrix:
            out += c(*z) if isinstance(z, tuple) else c(z)
        for z in rhs:
            out += c(z)
        return out

    def col_major(rows, lda):
        n = len(rows)
        vals = []
        for j in range(n):
            for i in range(lda):
                vals.append(rows[i][j] if i < n else 7.0)
        return vals

    regular = [[2, 1, 0, 1], [1, 3, 1, 0], [0, 1, 4, 1], [1, 0, 1, 5]]
    s["factor_regular"] = factor(4, 4, col_major(regular, 4), [1, 2, 3, 4])
    s["factor_padded_lda"] = factor(4, 6, col_major(regular, 6), [1, 0, 0, 0])
    s["factor_zero_row"] = factor(3, 3, col_major([[1, 2, 3], [0, 0, 0], [4, 5, 6]], 3), [1, 1, 1])
    s["factor_tiny_row"] = factor(2, 2, col_major([[1e-21, 1e-21], [1, 2]], 2), [1, 1])
    equal_rows = [[1, 2, 0, 1], [1, 2, 0, 1], [0, 1, 3, 0], [2, 0, 1, 1]]
    s["factor_equal_rows"] = factor(4, 4, col_major(equal_rows, 4), [1, 2, 3, 4])
    s["factor_tie"] = factor(2, 2, col_major([[1, 1], [1, 1]], 2), [1, 2])
    s["factor_nan_row"] = factor(2, 2, col_major([[NAN, 0], [1, 2]], 2), [1, 2])
    s["factor_short_lda"] = byte(0) + count(3, -1) + byte(0) + byte(0) + byte(0) + c(1) * 3
    s["factor_order_4097"] = byte(0) + bytes([HOSTILE[4097]]) + byte(0) + byte(0) + byte(0)
    s["factor_flag_set"] = factor(2, 2, col_major([[1, 2], [3, 4]], 2), [1, 1], ierr=1)
    # lubksb_ with the factored form [[1, 0], [0.5, 1]] and b = (1e-13, 1).
    s["substitute_forward_start"] = (byte(1) + count(2, -1) + byte(1) + c(1) + c(0.5) + c(0) + c(1)
                                     + byte(2) + byte(3) + c(1e-13) + c(1))
    s["substitute_bad_perm"] = (byte(1) + count(2, -1) + byte(1) + c(1) + c(0.5) + c(0) + c(1)
                                + byte(0) + byte(3) + c(1) + c(1))
    s["invert_regular"] = byte(2) + b"".join(c(z) for z in col_major(regular, 4)) + byte(0)
    s["invert_zero_row"] = byte(2) + b"".join(
        c(z) for z in col_major([[1, 2, 3, 4], [0, 0, 0, 0], [1, 0, 1, 0], [0, 1, 0, 1]], 4)) + byte(0)
    s["invert_flag_set"] = byte(2) + b"".join(c(z) for z in col_major(regular, 4)) + byte(1)
    return s


def seeds_cmatx1():
    s = {}

    def product(general, n, a, b):
        return byte(general) + count(n, -1) + b"".join(c(*z) for z in a) + b"".join(c(*z) for z in b)

    def col_major(rows):
        n = len(rows)
        return [rows[i][j] for j in range(n) for i in range(n)]

    a = [[(1, 0), (0, 1), (0, 0), (0, 0)], [(0, 0), (1, 0), (0, 0), (0, 0)],
         [(0, 0), (0, 0), (2, 0), (0, 0)], [(0, 0), (0, 0), (0, 0), (1, 0)]]
    b = [[(1, 0), (0, 0), (0, 0), (0, 0)], [(1, 0), (1, 0), (0, 0), (0, 0)],
         [(0, 0), (0, 0), (1, 0), (0, 0)], [(0, 0), (0, 0), (0, 0), (0, 1)]]
    s["four_example"] = product(0, 4, col_major(a), col_major(b))
    s["five_copy_back"] = product(0, 5, [(k, 0) for k in range(25)], [(1, -k) for k in range(25)])
    s["three_refused"] = product(0, 3, [(1, 0)] * 9, [(2, 0)] * 9)
    s["zero_order"] = product(0, 0, [], [])
    s["nan_element"] = product(0, 4, [(NAN, 0)] + [(1, 0)] * 15, [(1, 0)] * 16)
    s["general_one"] = product(1, 1, [(2, 1)], [(3, -1)])
    s["general_three"] = product(1, 3, [(k, 1) for k in range(9)], [(1, k) for k in range(9)])
    s["general_negative"] = byte(1) + bytes([HOSTILE[-1]])
    return s


def seeds_sort():
    s = {}

    def keys(vals):
        return byte(0) + count(len(vals), -1) + b"".join(d(v) for v in vals)

    s["keys_3152"] = keys([3, 1, 2, 5])
    s["keys_all_equal"] = keys([1, 1, 1, 1])
    s["keys_2121"] = keys([2, 1, 2, 1])
    s["keys_two"] = keys([1, 2])
    s["keys_one"] = keys([7])
    s["keys_nan"] = keys([1, NAN, 3, -INF, INF, 0])
    s["keys_none"] = byte(0) + bytes([HOSTILE["INT_MIN"]])

    def pair(re, im, perm_index=0):
        out = byte(1)
        for r, i in zip(re, im):
            out += d(r) + d(i)
        return out + byte(1) + byte(perm_index)

    s["sort2_lossy"] = pair([1, 2, 3, 4], [0.5, 0.2, -0.2, -0.5])
    s["sort2_lossless"] = pair([-1, 2, 1, -2], [0, 0, 0, 0])
    s["sort2_mixed"] = pair([1, -1, 0.5, -0.5], [0, 0, 0.3, -0.3])
    s["sort2_vanishing"] = pair([1.5, -1.5, 2, -2], [1e-31, -1e-31, 0, 0])
    s["sort2_threshold"] = pair([1, 2, 3, 4], [1e-30, 1e-30, 0, 0])
    s["sort2_nan"] = pair([1, NAN, 3, 4], [NAN, 0.1, 0, 0])
    s["sort2_bad_order"] = byte(1) + (d(1) + d(0)) * 4 + byte(0) + byte(0) + byte(6) + byte(2) + byte(3)
    return s


def seeds_smat():
    s = {}
    ident = [c(1.0 if i == j else 0.0) for j in range(4) for i in range(4)]

    def media(n, ierr, shape, blocks):
        return count(n, -1) + byte(ierr) + byte(shape) + b"".join(blocks)

    q = c(1.5) + c(-1.5) + c(1.2) + c(-1.2)
    s["one_medium"] = media(1, 0, 0, [d(0.0) + q + b"".join(ident)])
    s["two_identical"] = media(2, 0, 0, [d(0.0) + q + b"".join(ident)] * 2)
    swapped = [c(1.0 if (i, j) in {(0, 2), (1, 3), (2, 0), (3, 1)} else 0.0)
               for j in range(4) for i in range(4)]
    s["halves_exchanged"] = media(2, 0, 0, [d(0.0) + q + b"".join(ident), d(0.0) + q + b"".join(swapped)])
    zero_row = [c(0.0) if i == 3 else c(1.0 if i == j else 0.0) for j in range(4) for i in range(4)]
    s["zero_row"] = media(3, 0, 0, [d(0.0) + q + b"".join(zero_row), d(1.0) + q + b"".join(ident),
                                    d(0.0) + q + b"".join(ident)])
    s["flag_set"] = media(2, 1, 0, [d(0.0) + q + b"".join(ident)] * 2)
    lossy = c(1, 0.1) + c(-1, -0.1) + c(1.2, 0.05) + c(-1.2, -0.05)
    s["lossy_inner_thick"] = media(3, 0, 1, [d(0.0) + q + c(1) * 4 + byte(0) + byte(0) + c(1),
                                             d(1e6) + lossy + c(1) * 4 + byte(1) + byte(2) + c(0.3),
                                             d(0.0) + q + c(1) * 4 + byte(0) + byte(0) + c(1)])
    s["nan_eigenvalues"] = media(3, 0, 0, [d(0.0) + q + b"".join(ident),
                                           d(1.0) + c(NAN) + c(INF) + c(-INF) + c(NAN, 1) + b"".join(ident),
                                           d(0.0) + q + b"".join(ident)])
    s["negative_count"] = bytes([HOSTILE[-1000]])
    return s


def seeds_model():
    s = {}

    def stack(routine, flags, layers, angles, psi, tail, n_layers=None, ierr_flag=0):
        n = len(layers) if n_layers is None else n_layers
        out = byte(routine) + byte(flags | (4 if ierr_flag else 0)) + count(n, -1) + count(len(angles), -1)
        for eo, ee, ph, th, dd in layers:
            out += c(*eo)
            if not flags & 1:
                out += c(*ee)
            out += d(ph) + d(th) + d(dd)
        out += b"".join(d(a) for a in angles)
        out += b"".join(d(p) for p in psi)
        return out + tail

    glass_film_air = [((2.25, 0), (2.25, 0), 0.0, 0.0, 0.0), ((2.3, 0.01), (2.6, 0.02), 0.4, 0.7, 0.3),
                      ((1.0, 0), (1.0, 0), 0.0, 0.0, 0.0)]
    lam = d(0.5)
    s["cinter_glass_film_air"] = stack(1, 0, glass_film_air, [0.2, 0.6, 0.8], [0.1], lam)
    s["ainter_rotation_scan"] = stack(2, 0, glass_film_air, [0.5, 0.5, 0.5], [0.0, 1.0, 2.0], lam)
    iso = [((1.0, 0), None, 0.0, 0.0, 0.0), ((2.25, 0), None, 0.0, 0.0, 0.0)]
    s["cinter_single_interface"] = stack(1, 1, iso, [0.4, 0.0], [0.0], lam)
    s["cinter_total_internal_reflection"] = stack(1, 1, list(reversed(iso)), [1.0], [0.0], lam)
    s["ainter_singular_point"] = stack(2, 1, [((4.0, 0), None, 0.0, 0.0, 0.0), ((1.0, 0), None, 0.0, 0.0, 0.0)],
                                       [0.3, math.pi / 2, 0.6], [0.0, 0.0, 0.0], lam)
    s["cinter_grazing"] = stack(1, 1, iso, [math.pi / 2, -math.pi / 2], [0.0], lam)
    s["cinter_zero_wavelength"] = stack(1, 0, glass_film_air, [0.3], [0.0], d(0.0))
    s["cinter_one_layer"] = stack(1, 0, [((2.25, 0), (2.25, 0), 0.0, 0.0, 1.0)], [0.3], [0.0], lam)
    s["cinter_4097_layers"] = byte(1) + byte(0) + bytes([HOSTILE[4097]]) + count(2, -1) + d(0.1) + d(0.2) + d(0.0) + lam
    s["ainter_no_layers"] = byte(2) + byte(0) + count(0, -1) + count(2, -1)
    lossless_exit = [((2.25, 0), (2.25, 0), 0.0, 0.0, 0.0), ((2.3, 0.01), (2.6, 0.02), 1.1, 0.7, 1e6),
                     ((1.0, 3e-8), (1.0, 3e-8), 0.0, 0.0, 0.0)]
    s["cinter_nearly_lossless_exit"] = stack(1, 0, lossless_exit, [0.3, 1.0], [0.0], lam)
    consts = d(1.0) + d(2.0) + d(3.0) + d(4.0)  # angle_unit, k0, omega_mu0, omega_eps0
    s["model_raw_constants"] = stack(0, 0, glass_film_air, [0.2, 0.4], [0.0], lam + consts)
    s["model_degrees"] = stack(0, 0, glass_film_air, [30.0], [10.0],
                               lam + d(math.pi / 180) + d(12.566) + d(1.0) + d(1.0))
    s["model_flag_set"] = stack(0, 2, glass_film_air, [0.2], [0.0], lam, ierr_flag=1)
    s["model_eps_zz_equal_xi2"] = stack(1, 0, [((1.0, 0), (1.0, 0), 0.0, 0.0, 0.0),
                                               ((2.0, 0), (0.25, 0), 0.0, 0.0, 0.5),
                                               ((1.0, 0), (1.0, 0), 0.0, 0.0, 0.0)], [0.5235987755982988], [0.0], lam)
    return s


def seeds_2x2_parallel_sweep():
    s = {}

    def sweep(flags, threads, points, wavelength, layers):
        out = byte(flags) + count(len(points), -2) + count(len(layers), -2) + byte(threads)
        for a, p in points:
            out += d(a) + d(p)
        out += d(wavelength)
        for th, ph, dd, eo, ee in layers:
            out += d(dd) + d(th) + d(ph) + c(*eo)
            if not flags & 1:
                out += c(*ee)
        return out

    film = [(0.0, 0.0, 0.2, (1.0, 0.0), (1.0, 0.0)), (0.7, 0.4, 0.3, (2.3, 0.01), (2.6, 0.02))]
    points = [(0.1 * i, 0.3 * (i % 3)) for i in range(11)]  # more than a block of eight
    # Thread-count bytes index the target's table: 1, 2, 3, 4, 8, 0, -1, INT_MIN, INT_MAX, ...
    s["eleven_points_four_threads"] = sweep(0, 3, points, 0.5, film)
    s["hardware_threads"] = sweep(0, 5, points, 0.5, film)
    s["huge_thread_count"] = sweep(0, 8, points[:3], 0.5, film)
    s["negative_thread_count"] = sweep(0, 7, points[:2], 0.5, film)
    s["output_aliases_psi"] = sweep(2, 2, points, 0.5, film)
    s["no_layers"] = sweep(0, 1, points[:4], 0.5, [])
    s["no_points"] = byte(0) + count(0, -2) + count(2, -2) + byte(1)
    s["nan_offset"] = sweep(0, 1, [(0.2, NAN), (0.4, 0.1), (0.5, 0.1)], 0.5, film)
    return s


def seeds_4x4_parallel_sweep():
    s = {}

    def sweep(flags, threads, layers, points, wavelength):
        out = byte(flags) + count(len(layers), -1) + count(len(points), -1) + byte(threads)
        for eo, ee, ph, th, dd in layers:
            out += c(*eo)
            if not flags & 1:
                out += c(*ee)
            out += d(ph) + d(th) + d(dd)
        for a, p in points:
            out += d(a) + d(p)
        return out + d(wavelength)

    glass_film_air = [((2.25, 0), (2.25, 0), 0.0, 0.0, 0.0), ((2.3, 0.01), (2.6, 0.02), 0.4, 0.7, 0.3),
                      ((1.0, 0), (1.0, 0), 0.0, 0.0, 0.0)]
    s["rotation_scan_three_threads"] = sweep(0, 2, glass_film_air, [(0.5, 0.3 * i) for i in range(6)], 0.5)
    s["singular_point"] = sweep(1, 1, [((4.0, 0), None, 0.0, 0.0, 0.0), ((1.0, 0), None, 0.0, 0.0, 0.0)],
                                [(0.3, 0.0), (math.pi / 2, 0.0), (0.6, 0.0)], 0.5)
    s["no_layers"] = byte(0) + count(0, -1) + count(3, -1) + byte(3)
    s["negative_points"] = byte(0) + count(3, -1) + bytes([HOSTILE[-1]]) + byte(0)
    s["hardware_threads"] = sweep(0, 5, glass_film_air, [(0.1 * i, 0.0) for i in range(7)], 0.5)
    s["total_internal_reflection"] = sweep(0, 4, glass_film_air, [(1.0, 0.1), (1.2, 0.2)], 0.5)
    s["nan_wavelength"] = sweep(0, 1, glass_film_air, [(0.2, 0.1), (0.4, 0.1)], NAN)
    return s


# The stack of the public entry points' targets (public_checks.h): the
# layer count, per layer tilt, azimuth, thickness and flag byte (0 for
# coherent, 220 incoherent, 255 a flag 2), then per set and layer eps_o and
# (unless isotropic) eps_e.
def public_stack(flags, layers, sets=1, dispersion=0.0):
    out = count(len(layers), -1)
    for eo, ee, th, ph, dd, flag in layers:
        out += d(th) + d(ph) + d(dd) + byte(flag)
    for k in range(sets):
        f = 1.0 + dispersion * k
        for eo, ee, th, ph, dd, flag in layers:
            out += c(eo[0] * f, eo[1] * f)
            if not flags & 1:
                out += c(ee[0] * f, ee[1] * f)
    return out


AIR = ((1.0, 0), (1.0, 0), 0.0, 0.0, 0.0, 0)
GLASS = ((2.25, 0), (2.25, 0), 0.0, 0.0, 0.0, 0)
FILM = ((2.3, 0.01), (2.6, 0.02), 0.7, 0.4, 0.3, 0)
SLAB = ((2.25, 1e-5), (2.25, 1e-5), 0.0, 0.0, 500.0, 220)
GOLD = ((-11.6, 1.2), (-11.6, 1.2), 0.0, 0.0, 0.04, 0)


def seeds_public_solvers():
    s = {}

    def grid(select, stack_flags, threads, layers, wavelengths, points, sets=1):
        out = byte(select) + byte(stack_flags) + count(len(wavelengths), -1)
        out += count(len(points), -1) + byte(threads)
        out += public_stack(stack_flags, layers, sets, 0.01)
        for w in wavelengths:
            out += d(w)
        for a, z in points:
            out += d(a) + d(z)
        return out

    pts = [(0.0, 0.0), (0.4, 0.0), (0.4, 0.8), (1.2, -1.0)]
    s["film_4x4_sets"] = grid(32, 0, 1, [AIR, FILM, GLASS], [0.5, 0.6, 0.45], pts, 3)
    s["film_2x2_one_set"] = grid(1, 0, 2, [AIR, FILM, GOLD, GLASS], [0.5, 0.7], pts)
    s["only_power_all_threads"] = grid(2 | 4, 0, 4, [AIR, FILM, GLASS], [0.55], pts)
    s["grazing_and_nan"] = grid(0, 0, 3, [AIR, GLASS], [0.5, NAN, -1.0], [(math.pi / 2, 0.0), (NAN, 0.0), (0.3, INF)])
    s["incoherent_flag_refused"] = grid(0, 2, 1, [AIR, SLAB, GLASS], [0.5], pts)
    s["no_stack"] = grid(0, 4, 1, [AIR, GLASS], [0.5], pts)
    s["negative_threads"] = grid(0, 0, 5, [AIR, FILM, GLASS], [0.5], pts)
    s["negative_points"] = byte(0) + byte(0) + count(2, -1) + bytes([HOSTILE[-1]]) + byte(0)
    return s


def seeds_public_tensor():
    s = {}

    def iso(e):
        return byte(0) + c(*e)

    def principal(p, euler):
        return byte(1) + b"".join(c(*v) for v in p) + b"".join(d(a) for a in euler)

    def tensor(entries):
        return byte(2) + b"".join(c(*v) for v in entries)

    def call(select, threads, thickness, layers, wavelengths, points, sets=1, flags=None):
        out = byte(select) + count(len(wavelengths), -1) + count(len(points), -1) + byte(threads)
        out += count(len(thickness), -1)
        for k, dd in enumerate(thickness):
            out += d(dd) + byte(0 if flags is None else flags[k])
        out += b"".join(layers) * sets
        for w in wavelengths:
            out += d(w)
        for a, z in points:
            out += d(a) + d(z)
        return out

    pts = [(0.0, 0.0), (0.4, 0.3), (1.2, -1.0)]
    biaxial = principal([(2.1, 0.01), (2.5, 0.0), (2.9, 0.02)], [0.3, 0.9, -0.4])
    g = 0.05
    faraday = tensor([(2.4, 0), (0, -g), (0, 0), (0, g), (2.4, 0), (0, 0), (0, 0), (0, 0),
                      (2.3, 0)])
    nearly = principal([(2.3, 0), (2.3 + 1e-12, 0), (2.3, 0)], [0.7, 0.9, -0.4])
    s["biaxial_film"] = call(0, 1, [0, 0.4, 0], [iso((1, 0)), biaxial, iso((2.25, 0))],
                             [0.5, 0.6], pts)
    s["faraday_sets"] = call(16, 2, [0, 3.1, 0], [iso((1, 0)), faraday, iso((2.25, 0))],
                             [0.5, 0.6], pts, 2)
    s["nearly_degenerate"] = call(0, 3, [0, 0.9, 0], [iso((1, 0)), nearly, iso((2.25, 0))],
                                  [0.6], pts)
    s["gain_refused"] = call(0, 1, [0, 0.4, 0], [iso((1, 0)), iso((2, -0.1)), iso((2.25, 0))],
                             [0.5], pts)
    s["anisotropic_exit_refused"] = call(4, 1, [0, 0], [iso((1, 0)), biaxial], [0.5], pts)
    s["nan_grid"] = call(2, 1, [0, 0.4, 0], [iso((1, 0)), biaxial, iso((2.25, 0))],
                         [0.5, NAN, -1.0], [(math.pi / 2, 0.0), (NAN, 0.0), (0.3, INF)])
    s["incoherent_flag"] = call(64, 1, [0, 0.4, 0], [iso((1, 0)), biaxial, iso((2.25, 0))],
                                [0.5], pts, 1, [0, 220, 0])
    s["no_stack"] = call(32, 1, [0, 0], [iso((1, 0)), iso((2.25, 0))], [0.5], pts)
    s["negative_points"] = byte(0) + count(2, -1) + bytes([HOSTILE[-1]]) + byte(0)
    return s


def seeds_public_incoherent():
    s = {}

    def call(select, stack_flags, threads, average, layers, wavelengths, points, sets=1):
        out = byte(select) + byte(stack_flags)
        if not select & 1:
            out += count(len(wavelengths), -1)
        out += count(len(points), -1) + byte(threads)
        na, nr, naz, shape, width, ns, layer, sd, nt = average
        out += (byte(0) if na == 0 else byte(200) + d(na)) + count(nr, 0) + count(naz, 0)
        out += byte(shape) + d(width) + count(ns, 0) + count(layer, -1) + d(sd) + count(nt, 0)
        out += public_stack(stack_flags, layers, sets, 0.01)
        for w in wavelengths:
            out += d(w)
        for a, z in points:
            out += d(a) + d(z)
        return out

    none = (0.0, 0, 0, 0, 0.0, 0, 0, 0.0, 0)
    pts = [(0.0, 0.0), (0.5, 0.3), (1.0, 0.3)]
    stack = [AIR, FILM, SLAB, GLASS]
    s["slab_three_wavelengths"] = call(16, 2, 1, none, stack, [0.5, 0.6, 0.7], pts, 3)
    s["slab_no_normalised"] = call(4, 2, 2, none, stack, [0.55], pts)
    s["aperture"] = call(1, 2, 2, (0.3, 2, 3, 0, 0.0, 0, 0, 0.0, 0), stack, [0.6], pts)
    s["gaussian_band_sets"] = call(17, 2, 1, (0.0, 0, 0, 1, 0.02, 3, 0, 0.0, 0), stack, [0.6], pts, 3)
    s["thickness_spread"] = call(1, 2, 3, (0.0, 0, 0, 2, 0.01, 2, 1, 0.02, 3), stack, [0.6], pts)
    s["grazing_cone"] = call(1, 0, 1, (0.5, 2, 2, 0, 0.0, 0, 0, 0.0, 0), [AIR, GLASS], [0.6], [(1.4, 0.0)])
    s["bad_flag"] = call(0, 2, 1, none, [AIR, ((1.5, 0), (1.5, 0), 0.0, 0.0, 1.0, 255), GLASS], [0.5], pts)
    return s


def seeds_public_fields():
    s = {}

    def call(select, stack_flags, threads, wavelength, pol, layers, values, direction):
        out = byte(select) + byte(stack_flags) + count(len(values), -1) + byte(threads)
        out += d(wavelength) + c(*pol[0]) + c(*pol[1]) + public_stack(stack_flags, layers)
        for x, y in values:
            out += d(x) + d(y)
        return out + d(direction[0]) + d(direction[1])

    p_s = ((1.0, 0.0), (0.0, 1.0))
    stack = [AIR, FILM, GOLD, GLASS]
    depths = [(-0.2, 0), (0.0, 0), (0.1, 0), (0.3, 0), (0.34, 0), (0.6, 0)]
    s["profile"] = call(0, 0, 0, 0.6, p_s, stack, depths, (0.5, 0.3))
    s["profile_nan_depth"] = call(0, 0, 0, 0.6, p_s, stack, [(NAN, 0)], (0.5, 0.3))
    s["absorption"] = call(1, 0, 2, 0.6, p_s, stack, [(0.0, 0.0), (0.6, 0.0), (1.0, 0.5)], (0, 0))
    s["absorption_grazing"] = call(1, 0, 1, 0.6, p_s, stack, [(math.pi / 2, 0.0), (NAN, 0.0)], (0, 0))
    s["absorption_no_light"] = call(1, 0, 1, 0.6, ((0, 0), (0, 0)), stack, [(0.3, 0.0)], (0, 0))
    return s


def seeds_public_materials():
    s = {}

    def material(select, terms, wavelengths):
        models = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 101, 102, 105, 109, 0, 13]
        out = byte(select) + count(len(terms), -1)
        for model, role, params, lo, hi in terms:
            out += byte(models.index(model)) + byte(role) + count(len(params), 0)
            out += (byte(0) if lo == 0 else byte(200) + d(lo)) + (byte(0) if hi == INF else byte(200) + d(hi))
        for model, role, params, lo, hi in terms:
            for x in params:
                out += d(x)
        out += count(len(wavelengths), -1)
        for w in wavelengths:
            out += d(w)
        return out

    silica = (4, 2, [1.0, 0.6961663, 0.0684043, 0.4079426, 0.1162414, 0.8974794, 9.896161], 0.21, 6.7)
    k_table = (12, 2, [0.3, 0.6, 1.2, 1e-6, 2e-6, 4e-6], 0, INF)
    s["sellmeier_and_k"] = material(0, [silica, k_table], [0.5, 0.6, 1.3, 0.2, NAN, -0.5])
    s["drude_gold"] = material(0, [(6, 0, [1.0, 9.0, 0.07], 0, INF)], [0.4, 0.6, 1.0])
    s["sellmeier_pole"] = material(2, [(4, 0, [1.0, 0.5, 1.0], 0, INF)], [1.0, 0.9])
    s["unknown_model"] = material(0, [(13, 0, [1.0], 0, INF)], [0.5])
    s["tauc_lorentz"] = material(4, [(8, 0, [1.0, 1.5, 100.0, 3.5, 1.0], 0, INF)], [0.3, 0.5, 0.9])
    return s


def seeds_colour():
    # mode, illuminant + 1, wavelength count, cell count, wavelengths,
    # fractions (doubles unless the mode's bits say bytes).
    s = {}
    visible = [380.0, 450.0, 550.0, 650.0, 780.0]
    s["flat_white_d65"] = (byte(0) + byte(1) + count(5, -1) + count(1, -1) +
                           b"".join(d(x) for x in visible) + b"".join(d(1.0) for _ in visible))
    s["two_cells_illuminant_a"] = (byte(0) + byte(2) + count(5, -1) + count(2, -1) +
                                   b"".join(d(x) for x in visible) +
                                   b"".join(d(v) for v in [0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4,
                                                           0.6, 0.5, 0.5]))
    s["unsorted_wavelengths"] = (byte(0) + byte(1) + count(3, -1) + count(1, -1) +
                                 d(600.0) + d(500.0) + d(400.0) + d(0.5) + d(0.5) + d(0.5))
    s["nan_and_negative_fraction"] = (byte(0) + byte(1) + count(2, -1) + count(2, -1) +
                                      d(400.0) + d(700.0) + d(NAN) + d(-0.1) + d(0.5) + d(0.5))
    s["bytes_sorted"] = byte(7) + byte(3) + count(12, -1) + count(6, -1) + bytes(range(0, 240, 3))
    s["huge_fractions"] = (byte(2) + byte(1) + count(2, -1) + count(1, -1) + d(400.0) +
                           d(700.0) + d(1.7e308) + d(1.7e308))
    s["no_cells"] = byte(0) + byte(1) + count(3, -1) + count(0, -1)
    return s


TARGETS = {
    "fuzz_2x2_algebra": seeds_2x2_algebra,
    "fuzz_2x2_sweep": seeds_2x2_sweep,
    "fuzz_lu": seeds_lu,
    "fuzz_cmatx1": seeds_cmatx1,
    "fuzz_sort": seeds_sort,
    "fuzz_smat": seeds_smat,
    "fuzz_model": seeds_model,
    "fuzz_2x2_parallel_sweep": seeds_2x2_parallel_sweep,
    "fuzz_4x4_parallel_sweep": seeds_4x4_parallel_sweep,
    "fuzz_public_solvers": seeds_public_solvers,
    "fuzz_public_tensor": seeds_public_tensor,
    "fuzz_public_incoherent": seeds_public_incoherent,
    "fuzz_public_fields": seeds_public_fields,
    "fuzz_public_materials": seeds_public_materials,
    "fuzz_colour": seeds_colour,
}


def main():
    for target, make in TARGETS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
