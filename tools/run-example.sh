#!/usr/bin/env bash
# Installs what is missing, builds Calvera into R as the calvera package
# (in the project-local library .Rlib/) and runs the default example
# examples/calvera_example.R, which prints a table and writes its plots
# to out/, then builds the Python package into a virtual environment
# (_build/venv) and runs examples/calvera_example.py.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
mkdir -p .Rlib out _build
# The package is built into a source tarball first (R CMD build runs the
# vignettes) and installed from it, so that vignette(package = "calvera")
# and the help index are there, as after an installation from CRAN.
echo "Building the calvera R package, with its vignettes, into .Rlib/ ..."
build=_build/r-example
rm -rf "$build" && mkdir -p "$build"
(cd "$build" && MAKEFLAGS="${MAKEFLAGS:--j$(nproc)}" R CMD build --no-manual ../.. >build.log 2>&1) ||
  { cat "$build/build.log"; exit 1; }
tarball=$(ls "$build"/calvera_*.tar.gz)
MAKEFLAGS="${MAKEFLAGS:--j$(nproc)}" R CMD INSTALL --library=.Rlib "$tarball" \
  >_build/r-install.log 2>&1 || { cat _build/r-install.log; exit 1; }
R_LIBS=.Rlib Rscript -e '
  shown <- vignette(package = "calvera")$results
  if (nrow(shown) == 0) stop("the calvera package was installed without its vignettes")
  if (length(help(package = "calvera")$info[[2]]) == 0) stop("calvera has no help index")
  cat(sprintf("Vignettes: %s (vignette(\"calvera\") to read the first)\n",
              paste(shown[, "Item"], collapse = ", ")))'
R_LIBS=.Rlib Rscript examples/calvera_example.R out

# The Python package: built into a fresh virtual environment over Debian's
# interpreter, then the Python example (the R example's samples and numbers;
# its plots out/power_python.png and out/conoscope_python.png).
echo "Building the calvera Python package into _build/venv ..."
bash tools/python-env.sh _build/venv
_build/venv/bin/python examples/calvera_example.py out
