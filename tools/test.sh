#!/usr/bin/env bash
# Runs the tests. Two tiers:
#
#   bash tools/test.sh          the full suite (what .ci/run runs): installs
#                               what is missing, checks the layout of the C
#                               and C++ sources (clang-format) and the style
#                               of the R sources (lintr), builds and runs the
#                               C++ test suites twice, once as released and
#                               once under AddressSanitizer and
#                               UndefinedBehaviorSanitizer, the threaded tests
#                               under ThreadSanitizer, every fuzz target for
#                               60 seconds, the test suite under valgrind
#                               memcheck, then the R package's checks and
#                               tests, the Python package's tests (built into
#                               a fresh virtual environment), and finally
#                               R CMD build and R CMD check on the package
#                               tarball;
#   bash tools/test.sh --quick  the fast tier, for every change before a
#                               commit: formatting and lint, the release
#                               build, the C++ unit tests, src/Makevars.in up
#                               to date, the R tests on a package installed
#                               from the tree and the Python package's tests
#                               (no sanitizers, fuzzing, valgrind or R CMD
#                               check).
#
# CALVERA_JOBS sets the parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: bash tools/test.sh [--quick]" >&2; exit 2 ;;
esac
jobs=${CALVERA_JOBS:-$(nproc)}
[[ $quick == 1 ]] || bash tools/install-deps.sh

echo "== formatting: C and C++ (clang-format, .clang-format), R (lintr, .lintr)"
git ls-files '*.c' '*.h' '*.cpp' | xargs -r clang-format --dry-run --Werror
Rscript -e 'l <- lintr::lint_package(); print(l); quit(status = length(l) > 0)'

echo "== tests (release build)"
cmake -S . -B _build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build _build/test -j "$jobs" >/dev/null
ctest --test-dir _build/test --output-on-failure -j "$jobs"

# The R tests (testthat) on the package installed in library $1.
r_tests() {
  R_LIBS="$1" Rscript -e '
  results <- as.data.frame(testthat::test_dir("tests/testthat", package = "calvera",
                                              load_package = "installed",
                                              reporter = "summary", stop_on_failure = FALSE))
  bad <- results$failed > 0 | results$error
  skipped <- !bad & results$skipped
  cat(sprintf("(%d expectations in %d tests)\n", sum(results$nb), nrow(results)))
  cat(sprintf("testthat: %d passed, %d failed, %d skipped\n", sum(!bad & !skipped), sum(bad),
              sum(skipped)))
  quit(status = if (any(bad)) 1 else 0)'
}

# The Python package built into a fresh virtual environment and its pytest
# suite, run from outside python/ so that the installed package, not the
# source folder, is imported. pytest's exit 5 (no tests collected) is a
# failure.
python_tests() {
  echo "== Python package: build into a fresh virtual environment, pytest on python/tests"
  bash tools/python-env.sh _build/test-venv
  local status=0
  (cd _build && MAKEFLAGS="-j4" test-venv/bin/python -m pytest -q -p no:cacheprovider \
    ../python/tests) || status=$?
  if [[ $status -eq 5 ]]; then
    echo "pytest collected no tests from python/tests: that is a failure" >&2
    exit 1
  elif [[ $status -ne 0 ]]; then
    exit "$status"
  fi
}

if [[ $quick == 1 ]]; then
  echo "== R package: object list up to date, tests (testthat, package installed from the tree)"
  bash tools/update-makevars.sh --check
  qdir=_build/quick-r
  rm -rf "$qdir" && mkdir -p "$qdir/lib"
  MAKEFLAGS="-j$jobs" R CMD INSTALL --preclean --library="$qdir/lib" . >"$qdir/install.log" 2>&1 ||
    { cat "$qdir/install.log"; exit 1; }
  sh ./cleanup
  r_tests "$qdir/lib"
  python_tests
  exit 0
fi

echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B _build/asan -DCMAKE_BUILD_TYPE=Debug -DCALVERA_SANITIZE=ON >/dev/null
cmake --build _build/asan -j "$jobs" >/dev/null
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir _build/asan --output-on-failure -j "$jobs"

echo "== tests (ThreadSanitizer: the suites labelled threads in tests/cpp/CMakeLists.txt)"
cmake -S . -B _build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALVERA_TSAN=ON \
  -DCALVERA_BUILD_EXAMPLES=OFF >/dev/null
cmake --build _build/tsan -j "$jobs" --target calvera_threaded_tests >/dev/null
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir _build/tsan --output-on-failure -j "$jobs" \
  -L '^threads$' --no-tests=error

echo "== fuzzing (libFuzzer, ASan + UBSan, 60 s per target)"
bash tests/fuzz/run.sh 60

echo "== valgrind memcheck over the test suite"
CALVERA_VALGRIND_BUILD_DIR=_build/test bash tools/valgrind.sh  # reuses the release test tree

echo "== R package: sources and documentation up to date"
bash tools/update-makevars.sh --check
bash tools/check-r-docs.sh
bash tools/check-pkgdown.sh

echo "== R package: tests (testthat, installed package)"
rdir=_build/r
rm -rf "$rdir" && mkdir -p "$rdir/lib"
(cd "$rdir" && R CMD build --no-manual ../.. >build.log 2>&1) || { cat "$rdir/build.log"; exit 1; }
tarball=$(ls "$rdir"/calvera_*.tar.gz)
MAKEFLAGS="-j$jobs" R CMD INSTALL --library="$rdir/lib" "$tarball" >"$rdir/install.log" 2>&1 ||
  { cat "$rdir/install.log"; exit 1; }
r_tests "$rdir/lib"

python_tests

echo "== R package: R CMD check --no-manual"
# No network here: skip the check of the system clock against a time server.
(cd "$rdir" && _R_CHECK_SYSTEM_CLOCK_=0 MAKEFLAGS="-j$jobs" \
  R CMD check --no-manual "$(basename "$tarball")" >check.log 2>&1) || true
sed -n '/^Status:/,$p' "$rdir/check.log" | head -1
if ! grep -q '^Status: ' "$rdir/check.log" || grep -qE '^Status: .*(ERROR|WARNING)' "$rdir/check.log"; then
  cat "$rdir/check.log"
  exit 1
fi
grep -B1 -A6 'NOTE$' "$rdir/check.log" || true
