#!/usr/bin/env bash
# Runs every test suite: the native unit tests (with sanitizers; the software
# above 4 GiB, label "large", is left to `make test-large`), the product
# checks of the i686 build, the end-to-end tests of the x86_64 build under
# Wine, the publisher's bundles (make dist and its check), and the i686
# product's end-to-end tests in an emulated machine.
#
# The emulated machine's image (tests/product/image.sh, cached) takes about
# ten minutes when it is not cached: download, debootstrap and a first boot
# of the machine.  It is started first, in the background (its output in
# BUILD/product-image.log), while make build and the suites that only
# compute run; it is waited for before the Wine tests, so that the suites
# that measure time (Wine, the emulated machine) never share the processor
# with it.  An image that could not be made fails the product suite.  The
# fuzzing smoke run (label "fuzz": clang builds, then 20 s of fuzzing a
# target on one core, about three minutes) runs the same way, beside the
# other native tests, the product checks and make dist.
set -uo pipefail
build=${1:-build}
failed=0
mkdir -p "$build"
began=$SECONDS

phase() { echo "== $1: $(($SECONDS - ${2:-$began})) s (load $(cut -d' ' -f1 /proc/loadavg))"; }

run_suite() {
  local name=$1 dir=$2 start=$SECONDS
  shift 2
  echo "== $name"
  if ! (cd "$dir" && ctest --output-on-failure "$@"); then
    echo "== $name: FAILED"
    failed=1
  fi
  phase "$name took" "$start"
}

product=0
[[ -f tests/product/run.sh && "${ZIPSETUP_SKIP_PRODUCT:-0}" != 1 ]] && product=1
image_pid=
image_log=$build/product-image.log
if ((product)); then
  if bash tests/product/host-packages.sh && image=$(bash tests/product/image.sh --print-dir) &&
      [[ -f $image/.complete ]]; then
    echo "== machine image of the product tests: cached ($image)"
  else
    echo "== machine image of the product tests: being made in the background (log: $image_log)"
    bash tests/product/image.sh > "$build/product-image.out" 2> "$image_log" < /dev/null &
    image_pid=$!
  fi
fi

# join_image: waits for the background image; false when it could not be made.
join_image() {
  [[ -n $image_pid ]] || return 0
  local start=$SECONDS rc=0
  echo "== waiting for the machine image"
  wait "$image_pid" || rc=$?
  image_pid=
  phase "waited for the machine image" "$start"
  if ((rc != 0)); then
    echo "== machine image: FAILED (exit $rc); the end of $image_log:"
    tail -20 "$image_log"
    image_failed=1
    return 1
  fi
  tail -1 "$image_log"
}
image_failed=0

echo "== make build"
if ! make --no-print-directory build BUILD="$build"; then
  echo "== make build: FAILED"
  join_image
  echo "0 passed, 1 failed"
  exit 1
fi
phase "make build done after"

fuzz_log=$build/fuzz-smoke.log
(cd "$build/native" && ctest --output-on-failure -L fuzz) > "$fuzz_log" 2>&1 < /dev/null &
fuzz_pid=$!
fuzz_began=$SECONDS
run_suite "native unit tests" "$build/native" -j2 -LE 'large|fuzz'
run_suite "product checks (i686)" "$build/win32"
# The bundles a publisher downloads, unpacked and used as the README says.
start=$SECONDS
echo "== the publisher's bundles (make dist)"
make --no-print-directory dist BUILD="$build" || { echo "== make dist: FAILED"; failed=1; }
phase "make dist took" "$start"

start=$SECONDS
echo "== fuzzing smoke run (native, label fuzz; log: $fuzz_log)"
if ! wait "$fuzz_pid"; then
  cat "$fuzz_log"
  echo "== fuzzing smoke run: FAILED"
  failed=1
else
  tail -4 "$fuzz_log"
fi
phase "fuzzing smoke run took $((SECONDS - fuzz_began)) s; waited" "$start"
join_image
run_suite "end-to-end tests under Wine (x86_64)" "$build/win64"
if ((product)); then
  echo "== i686 product in an emulated machine"
  if ((image_failed)); then
    echo "[product] the machine image could not be made (log: $image_log)"
    echo "0 passed, 1 failed"
    failed=1
  else
    phase "product tests start after"
    # Its closing line ("N passed, M failed") stays the last one.
    bash tests/product/run.sh "$build" || failed=1
  fi
fi
exit $failed
