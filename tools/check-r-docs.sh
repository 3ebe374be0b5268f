#!/usr/bin/env bash
# Fails when man/ or NAMESPACE differ from what roxygen2 writes from the
# comments in R/: regenerates them in a scratch copy and compares.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r DESCRIPTION NAMESPACE R man "$scratch/"
(cd "$scratch" && Rscript -e 'roxygen2::roxygenise(load_code = roxygen2::load_source)' >/dev/null 2>&1)
if ! diff -ru man "$scratch/man" || ! diff -u NAMESPACE "$scratch/NAMESPACE"; then
  echo "man/ or NAMESPACE is out of date: run Rscript -e 'roxygen2::roxygenise(load_code = roxygen2::load_source)'" >&2
  exit 1
fi
echo "man/ and NAMESPACE match the roxygen comments"
