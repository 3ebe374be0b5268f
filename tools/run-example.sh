#!/usr/bin/env bash
# Installs what is missing, builds Calvera into R as the calvera package
# (in the project-local library .Rlib/) and runs the default example
# examples/calvera_example.R, which prints a table and writes its plots
# to out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
mkdir -p .Rlib out _build
echo "Building the calvera R package into .Rlib/ ..."
MAKEFLAGS="-j$(nproc)" R CMD INSTALL --preclean --clean --library=.Rlib . \
  >_build/r-install.log 2>&1 || { cat _build/r-install.log; exit 1; }
R_LIBS=.Rlib Rscript examples/calvera_example.R out
