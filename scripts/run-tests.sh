#!/usr/bin/env bash
# Runs every test suite after `make build`: the native unit tests (with
# sanitizers; the software above 4 GiB, label "large", is left to
# `make test-large`), the end-to-end tests of the x86_64 build under Wine, the
# product checks of the i686 build, the publisher's bundles (make dist and
# its check), and, when its machine image can be made, the i686 product's
# end-to-end tests in an emulated machine.
set -uo pipefail
build=${1:-build}
failed=0

run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "== $name"
  if ! (cd "$dir" && ctest --output-on-failure "$@"); then
    echo "== $name: FAILED"
    failed=1
  fi
}

run_suite "native unit tests" "$build/native" -j2 -LE large
run_suite "product checks (i686)" "$build/win32"
run_suite "end-to-end tests under Wine (x86_64)" "$build/win64"
# The bundles a publisher downloads, unpacked and used as the README says.
echo "== the publisher's bundles (make dist)"
make --no-print-directory dist BUILD="$build" || { echo "== make dist: FAILED"; failed=1; }
if [[ -f tests/product/run.sh && "${ZIPSETUP_SKIP_PRODUCT:-0}" != 1 ]]; then
  echo "== i686 product in an emulated machine"
  bash tests/product/run.sh "$build" || failed=1
fi
exit $failed
