#!/usr/bin/env bash
# Builds the calvera Python package (python/) and installs it into a fresh
# virtual environment at the path given (default _build/venv), made from
# Debian's own interpreter /usr/bin/python3 with --system-site-packages so
# that Debian's numpy, xarray, scipy, ... are used (another python3 may come
# first on PATH, without them). Nothing is downloaded: pip builds with
# Debian's setuptools, wheel and pybind11 (--no-build-isolation).
set -euo pipefail
cd "$(dirname "$0")/.."
venv="${1:-_build/venv}"
python=/usr/bin/python3
if [[ ! -x "$python" ]]; then
  echo "Debian's interpreter $python is missing: install python3 (tools/install-deps.sh)" >&2
  exit 1
fi
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
mkdir -p _build
NPY_NUM_BUILD_JOBS="${NPY_NUM_BUILD_JOBS:-4}" PIP_NO_INDEX=1 \
  "$venv/bin/python" -m pip install --no-build-isolation --no-deps ./python \
  >_build/python-install.log 2>&1 || { cat _build/python-install.log; exit 1; }
"$venv/bin/python" -c 'import calvera; print("calvera", calvera.__version__, "(library", calvera.library_version() + ")", "installed in '"$venv"'")'
