"""Build of the calvera extension: the library's own C++ sources (the
repository's src/, the folders the CMake build compiles) and the pybind11
wrappers of python/src, compiled into one extension module, linked with the
system BLAS for zgemm_. The compile flags are the library's: C++17, no fused
multiply-add contraction and no fast-math, so the module computes the same
bits as the CMake build and the R package. Nothing is downloaded.
"""
import glob
import os
import re
import subprocess

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

if not os.path.isfile(os.path.join(ROOT, "include", "calvera.h")):
    raise RuntimeError(
        "calvera's Python package builds from the repository: python/ must sit next to "
        "include/ and src/ (found no include/calvera.h in %s)" % ROOT)



def library_patterns():
    """The library's source patterns, read from the GLOB of CALVERA_SOURCES
    in CMakeLists.txt, so the extension compiles exactly the folders the
    CMake build compiles."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        text = f.read()
    block = re.search(r"file\(GLOB CALVERA_SOURCES[^)]*\)", text)
    if block is None:
        raise RuntimeError("CMakeLists.txt has no file(GLOB CALVERA_SOURCES ...)")
    patterns = re.findall(r"\$\{PROJECT_SOURCE_DIR\}/(\S+\.cpp)", block.group(0))
    if not patterns:
        raise RuntimeError("CMakeLists.txt lists no library sources")
    return patterns


sources = [os.path.relpath(os.path.join(HERE, "src", name), HERE)
           for name in ("calvera_ext.cpp", "layers_ext.cpp")]
for pattern in library_patterns():
    sources += sorted(os.path.relpath(p, HERE) for p in glob.glob(os.path.join(ROOT, pattern)))

# At most four compile jobs (a shared machine); NPY_NUM_BUILD_JOBS overrides.
ParallelCompile("NPY_NUM_BUILD_JOBS", default=4).install()



def parser_flags():
    """Compile and link flags of the file readers' parsers, yaml-cpp (from
    pkg-config when it knows it) and libcsv (which ships no pkg-config
    file), as the CMake build and the R package's configure find them."""
    cflags, libs = [], ["yaml-cpp", "csv"]
    try:
        out = subprocess.run(["pkg-config", "--cflags", "--libs", "yaml-cpp"],
                             capture_output=True, text=True, check=True).stdout.split()
        cflags = [f for f in out if not f.startswith("-l")]
        libs = [f[2:] for f in out if f.startswith("-l")] + ["csv"]
    except (OSError, subprocess.CalledProcessError):
        pass
    return cflags, libs


PARSER_CFLAGS, PARSER_LIBS = parser_flags()

extension = Pybind11Extension(
    "calvera._core",
    sources=sources,
    include_dirs=[os.path.join(ROOT, "include"), os.path.join(ROOT, "src")],
    define_macros=[("CALVERA_BUILDING", None), ("NDEBUG", None)],
    # -fno-wrapv undoes the -fwrapv of Python's own flags, which costs the library
    # some of its speed (it changes no floating-point result).
    extra_compile_args=["-ffp-contract=off", "-fno-fast-math", "-fno-wrapv", "-Wall", "-Wextra"]
    + PARSER_CFLAGS,
    libraries=PARSER_LIBS + ["blas", "m"],
    cxx_std=17,
)



class build_py_with_materials(build_py):
    """Ships the built-in material library: the data files of the R
    package (inst/extdata/materials), copied into calvera/materials."""

    def run(self):
        super().run()
        source = os.path.join(ROOT, "inst", "extdata", "materials")
        target = os.path.join(self.build_lib, "calvera", "materials")
        # The catalogue (index.csv), the library's own pages and the
        # measured database pages below database/.
        for path in sorted(glob.glob(os.path.join(source, "**", "*"), recursive=True)):
            if os.path.isfile(path) and path.endswith((".yml", ".csv")):
                relative = os.path.relpath(path, source)
                self.mkpath(os.path.dirname(os.path.join(target, relative)))
                self.copy_file(path, os.path.join(target, relative))


build_base = os.path.join(ROOT, "_build", "python")
os.makedirs(build_base, exist_ok=True)
setup(ext_modules=[extension], cmdclass={"build_py": build_py_with_materials},
      options={"build": {"build_base": build_base},
               "egg_info": {"egg_base": build_base}})
