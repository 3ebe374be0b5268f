#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Calvera needs,
# skipping the ones already present. Uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  build-essential   # g++, gcc, make
  cmake             # build system (3.20 or later)
  pkg-config
  binutils          # nm, for the exported-symbol test
  libblas-dev       # reference BLAS: zgemm_
  libgtest-dev      # GoogleTest
  libeigen3-dev     # Eigen: the modes of general (tensor) layers, and the C++ tests' reference solver
  libyaml-cpp-dev   # yaml-cpp: the library's reader of refractiveindex.info pages
  libcsv-dev        # libcsv: the library's reader of CSV tables and measurement files
  libbenchmark-dev  # Google Benchmark
  clang             # libFuzzer targets
  clang-format      # layout check of the C and C++ sources against .clang-format
  libclang-rt-14-dev # libFuzzer and sanitizer runtimes for clang
  valgrind          # memcheck run of the test suite
  r-base-core       # R, for the calvera R package
  r-base-dev        # what R CMD INSTALL needs to compile and link a package
  r-cran-testthat   # the R package's tests
  r-cran-roxygen2   # regenerates man/ and NAMESPACE from the R sources
  r-cran-lintr      # style check of the R sources against .lintr
  r-cran-yaml       # tools/check-pkgdown.sh reads _pkgdown.yml
  r-cran-minpack.lm # Levenberg-Marquardt search of the R package's fit_stack()
  r-cran-progressr  # progress reports of long sweeps (tested)
  r-cran-future     # sweeps split over several R processes or machines (tested)
  r-cran-future.apply # the same, the chunk loop
  r-cran-knitr      # builds the vignettes (VignetteBuilder)
  r-cran-rmarkdown  # the vignettes' HTML format
  pandoc            # what rmarkdown converts the vignettes with
  r-cran-ggplot2    # autoplot() methods and their tests (suggested)
  fonts-dejavu-core # a font for the PNG plots of the R example (cairo, no X server)
  python3-venv      # the Python package: a virtual environment over Debian's interpreter
  python3-dev       # Python headers for the compiled extension
  python3-pip       # pip installs the package into the environment (no download)
  python3-setuptools # the package's build backend
  python3-wheel     # pip builds a wheel of the package
  pybind11-dev      # the extension's C++ binding headers
  python3-pybind11  # pybind11's build helpers for setuptools
  python3-numpy     # arrays in and out of the extension
  python3-xarray    # results as xarray Datasets
  python3-pandas    # long tables, measurements, fit data
  python3-scipy     # fit_stack(): least squares
  python3-tqdm      # progress bars of long sweeps
  python3-distributed # sweeps cut into pieces over dask workers (client=)
  python3-matplotlib # plots of the Python package and its example
  python3-pytest    # the Python package's tests
  python3-hypothesis # property tests of the Python package
)
if [[ "${CALVERA_EXTRA_PACKAGES:-}" != "" ]]; then
  # shellcheck disable=SC2206
  PACKAGES+=(${CALVERA_EXTRA_PACKAGES})
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
