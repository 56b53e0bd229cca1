#!/usr/bin/env bash
# The i686 product's end-to-end tests in an emulated 64-bit machine.
#   bash tests/product/run.sh [BUILD_DIR]        (BUILD_DIR defaults to build)
# 1. host packages (host-packages.sh), 2. the native packaging tool and the
# i686 installer stub, driver and demo program (configured when missing,
# brought up to date otherwise), 3. the cached machine image (image.sh),
# 4. the test inputs (fixtures.py) in a share folder, 5. one boot of the
# machine on a copy-on-write overlay, whose init runs runner.py, 6. the
# results, closing with "N passed, M failed".  Exit status 0 only when every
# planned test passed.
set -uo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
cd "$ROOT"
BUILD=$(mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)
export PYTHONDONTWRITEBYTECODE=1
began=$(date +%s)
say() { printf '[product] %s\n' "$*"; }
die() { say "$*"; echo "0 passed, 1 failed"; exit 1; }

bash "$HERE/host-packages.sh" || die "host packages missing"

source "$HERE/build-steps.sh"
configure "$BUILD/native" -DCMAKE_BUILD_TYPE=Debug -DZIPSETUP_SANITIZE=ON || die "native configure failed"
cmake --build "$BUILD/native" -j2 --target zipsetup-pack > "$BUILD/product-build.log" 2>&1 ||
  { tail -30 "$BUILD/product-build.log"; die "building zipsetup-pack failed"; }
build_i686 "$BUILD/product-build.log" zipsetup-stub zipsetup-uninstaller zipsetup-driver demo-app
PACK=$BUILD/native/tools/pack/zipsetup-pack
STUB=$(built platform/win32/zipsetup-stub.exe)
DRIVER=$(built bin/zipsetup-driver.exe)
DEMO=$(built demo/app/demo-app.exe)
[[ -x $PACK && -f $STUB && -f $DRIVER && -f $DEMO ]] || die "zipsetup-pack, zipsetup-stub.exe, zipsetup-driver.exe or demo-app.exe missing"

IMAGE=$(bash "$HERE/image.sh" | tail -1)
[[ -f $IMAGE/.complete ]] || die "the machine image could not be made"
say "machine image $IMAGE"

WORK=$BUILD/product
rm -rf "$WORK"
mkdir -p "$WORK/share/runner" "$WORK/share/out"
python3 "$HERE/fixtures.py" --pack "$PACK" --stub "$STUB" --driver "$DRIVER" --demo "$DEMO" \
  --share "$WORK/share" || die "the test inputs could not be made"
cp "$HERE/runner.py" "$WORK/share/runner/runner.py"
qemu-img create -q -f qcow2 -F raw -b "$IMAGE/root.ext4" "$WORK/overlay.qcow2" || die "qemu-img failed"

say "booting the machine (serial console: $WORK/serial.log)"
boot_began=$(date +%s)
bash "$HERE/boot.sh" --image "$IMAGE" --disk "$WORK/overlay.qcow2" --share "$WORK/share" --mode test \
  --serial "$WORK/serial.log" --timeout "${ZIPSETUP_PRODUCT_TIMEOUT:-1500}"
qemu_rc=$?
say "machine ran $(($(date +%s) - boot_began)) s (qemu exit $qemu_rc)"
rm -f "$WORK/overlay.qcow2"

OUT=$WORK/share/out
python3 - "$OUT" <<'PY'
import json, sys
from pathlib import Path
out = Path(sys.argv[1])
planned = json.loads((out / "planned.json").read_text(encoding="utf-8")) if (out / "planned.json").exists() else []
results = {}
if (out / "results.jsonl").exists():
    for line in (out / "results.jsonl").read_text(encoding="utf-8").splitlines():
        if line.strip():
            r = json.loads(line)
            results[r["test"]] = r
passed = failed = 0
for name in planned or ["product tests"]:
    r = results.get(name)
    if r is None:
        failed += 1
        print("FAIL %s: no result (the machine or the runner stopped early)" % name)
        continue
    if r["passed"]:
        passed += 1
        print("PASS %s (%.0f s)" % (name, r["seconds"]))
    else:
        failed += 1
        print("FAIL %s (%.0f s)" % (name, r["seconds"]))
        for f in r["failures"]:
            print("     " + f.replace("\n", "\n     "))
with open(out / "summary.txt", "w") as f:
    f.write("%d %d\n" % (passed, failed))
PY
read -r passed failed < "$OUT/summary.txt" || { passed=0; failed=1; }
if ((failed)); then
  say "logs: $OUT/runner.log, $OUT/logs/, $WORK/serial.log"
  tail -5 "$WORK/serial.log" 2>/dev/null
fi
say "total $(($(date +%s) - began)) s"
echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
