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
echo "Building the calvera R package into .Rlib/ ..."
MAKEFLAGS="-j$(nproc)" R CMD INSTALL --preclean --clean --library=.Rlib . \
  >_build/r-install.log 2>&1 || { cat _build/r-install.log; exit 1; }
R_LIBS=.Rlib Rscript examples/calvera_example.R out

# The Python package: built into a fresh virtual environment over Debian's
# interpreter, then the Python example (the same sample and numbers as the
# first part of the R example; its plot out/power_python.png).
echo "Building the calvera Python package into _build/venv ..."
bash tools/python-env.sh _build/venv
_build/venv/bin/python examples/calvera_example.py out
