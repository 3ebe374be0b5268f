#!/usr/bin/env bash
# Runs the whole C++ test suite once under valgrind memcheck: every test
# executable of a plain RelWithDebInfo build (configured and built here if
# needed), several at a time, each with
#   --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
# GoogleTest death tests (suites named *DeathTest) are left out: they fork
# and die on purpose. Exits non-zero when any executable reports a memory
# error, a definite or indirect leak, or a failing test.
#
#   tools/valgrind.sh
#
# Environment:
#   CALVERA_VALGRIND_BUILD_DIR  build tree (default _build/valgrind)
#   CALVERA_VALGRIND_JOBS       executables run at once (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${CALVERA_VALGRIND_BUILD_DIR:-_build/valgrind}
jobs=${CALVERA_VALGRIND_JOBS:-$(nproc)}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALVERA_SANITIZE=OFF \
         -DCALVERA_TSAN=OFF -DCALVERA_BUILD_TESTS=ON &&
       cmake --build "$build" -j "$(nproc)"; } >"$log/build.txt" 2>&1; then
  cat "$log/build.txt"
  echo "FAIL: the test suite did not build"
  exit 1
fi

mapfile -t programs < <(find "$build/tests/cpp" -maxdepth 1 -type f -perm -u+x \
                          \( -name 'test_*' -o -name 'c_header_test' \) | sort)
[ "${#programs[@]}" -gt 0 ] || { echo "no test executables under $build/tests/cpp" >&2; exit 1; }

# GoogleTest prints a test parameter without a printer of its own as a dump
# of its bytes, padding included; those uninitialised padding bytes belong
# to the test's parameter structs, not to anything the library touches.
cat >"$log/gtest.supp" <<'SUPP'
{
   gtest-dumps-padding-bytes-of-test-parameters-value
   Memcheck:Value8
   ...
   fun:*PrintBytesInObjectTo*
}
{
   gtest-dumps-padding-bytes-of-test-parameters-cond
   Memcheck:Cond
   ...
   fun:*PrintBytesInObjectTo*
}
SUPP

# somalloc=nouserintercepts: suites that count heap use replace malloc or
# operator new in their own executable; memcheck then keeps their
# replacements (which forward to the C library's allocator, still checked)
# instead of pairing its own operator new with their delete.
run_one() {
  local program=$1 out=$2/$(basename "$1").txt rc=0
  local args=()
  case "$(basename "$program")" in
    test_*) args=(--gtest_filter='-*DeathTest.*' --gtest_brief=1) ;;
  esac
  valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --soname-synonyms=somalloc=nouserintercepts --suppressions="$2/gtest.supp" \
    --num-callers=30 "$program" "${args[@]}" >"$out" 2>&1 || rc=$?
  if [ "$rc" -eq 0 ]; then
    echo "ok   $(basename "$program")"
  else
    echo "FAIL $(basename "$program") (exit $rc)"
  fi
}
export -f run_one

start=$(date +%s)
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$log" |
  sort >"$log/summary.txt"
cat "$log/summary.txt"
echo "(${#programs[@]} executables under memcheck in $(( $(date +%s) - start ))s)"

status=0
while read -r verdict name _; do
  [ "$verdict" = FAIL ] || continue
  status=1
  echo "---- $name"
  grep -E '==[0-9]+== (Invalid|Conditional|Use of|Mismatched|Syscall|Source and destination|.*definitely lost|.*indirectly lost|ERROR SUMMARY)|\[  FAILED  \]' \
    "$log/$name.txt" | head -40 || true
done <"$log/summary.txt"
exit $status
