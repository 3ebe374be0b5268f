import os
import shutil
import subprocess

import numpy as np
import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PACKAGE_PARTS = ["DESCRIPTION", "NAMESPACE", "R", "src", "include", "inst", "configure",
                 "cleanup", "LICENSE"]


def R(x):
    """An R literal of exactly the same doubles (C99 hexadecimal)."""
    if isinstance(x, str):
        return '"%s"' % x
    if isinstance(x, bool):
        return "TRUE" if x else "FALSE"
    a = np.atleast_1d(np.asarray(x))
    if a.dtype.kind == "b":
        return "c(%s)" % ", ".join("TRUE" if v else "FALSE" for v in a)
    if a.dtype.kind == "c":
        return "complex(real = %s, imaginary = %s)" % (R(a.real), R(a.imag))
    return "c(%s)" % ", ".join(float(v).hex() for v in a.astype(float))


def same_bits(a, b):
    """True when two arrays hold the same bits, NaN where either is NaN at
    the same places (real and imaginary parts apart)."""
    a = np.asarray(a)
    b = np.asarray(b)
    if a.shape != b.shape:
        return False
    if np.iscomplexobj(a) or np.iscomplexobj(b):
        a = np.asarray(a, np.complex128)
        b = np.asarray(b, np.complex128)
        return same_bits(a.real, b.real) and same_bits(a.imag, b.imag)
    a = np.asarray(a, np.float64)
    b = np.asarray(b, np.float64)
    nan = np.isnan(a)
    if not np.array_equal(nan, np.isnan(b)):
        return False
    return np.array_equal(a[~nan].view(np.int64), b[~nan].view(np.int64))


@pytest.fixture
def film():
    """Glass, a tilted uniaxial film, air: every Jones entry nonzero."""
    import calvera
    return calvera.uniaxial_stack(eps_o=[2.25, 1.52**2, 1], eps_e=[2.25, 1.72**2, 1],
                                  theta=[0, 45, 0], phi=[0, 30, 0], thickness=[0, 0.5, 0],
                                  angle_unit="deg")


@pytest.fixture(scope="session")
def rscript(tmp_path_factory):
    if shutil.which("Rscript") is None:
        pytest.skip("R is not installed: the comparison with the R package needs Rscript")
    base = tmp_path_factory.mktemp("r_package")
    pkg, lib = base / "calvera", base / "lib"
    pkg.mkdir()
    lib.mkdir()
    for part in PACKAGE_PARTS:
        source = os.path.join(ROOT, part)
        if os.path.isdir(source):
            shutil.copytree(source, pkg / part,
                            ignore=shutil.ignore_patterns("*.o", "*.so", "Makevars"))
        else:
            shutil.copy2(source, pkg / part)
    env = dict(os.environ, MAKEFLAGS="-j4")
    build = subprocess.run(["R", "CMD", "INSTALL", "--no-docs", "--no-test-load",
                            "--library=%s" % lib, str(pkg)], capture_output=True, text=True,
                           env=env)
    assert build.returncode == 0, build.stdout[-3000:] + build.stderr[-3000:]

    def run(code):
        script = base / "case.R"
        script.write_text(
            "suppressPackageStartupMessages(library(calvera, lib.loc = %s))\n"
            "hex <- function(name, x) {\n"
            "  x <- as.vector(x)\n"
            "  if (is.complex(x)) {\n"
            "    cat(name, '.re ', paste(sprintf('%%a', Re(x)), collapse = ' '), '\\n', sep = '')\n"
            "    cat(name, '.im ', paste(sprintf('%%a', Im(x)), collapse = ' '), '\\n', sep = '')\n"
            "  } else {\n"
            "    cat(name, ' ', paste(sprintf('%%a', as.double(x)), collapse = ' '), '\\n',"
            " sep = '')\n"
            "  }\n"
            "}\n%s\n" % (R(str(lib)), code))
        out = subprocess.run(["Rscript", str(script)], capture_output=True, text=True)
        assert out.returncode == 0, out.stderr[-3000:]
        values = {}
        for line in out.stdout.splitlines():
            name, _, rest = line.partition(" ")
            values[name] = np.array([np.nan if v in ("NA", "NaN") else float.fromhex(v)
                                     for v in rest.split()])
        return values
    run.lib = str(lib)
    return run
