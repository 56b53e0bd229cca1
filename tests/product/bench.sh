#!/usr/bin/env bash
# The largest installer the i686 product starts and installs, measured in the
# emulated machine: a benchmark, not a test (make bench-product, or
# BENCH_PRODUCT=1 make bench).
#   bash tests/product/bench.sh [BUILD_DIR]
# 1. the packaging tool, the i686 stub and driver (as run.sh builds them);
# 2. the corpora (bench/make_corpus.py): 256 MB in 2,500 files, the scale
#    corpus of 1 GB in 20,000 files, and for the larger sizes the scale corpus
#    plus files of random bytes;
# 3. one installer per size, packed with --compression deflate --level 0 (stored: the package is as
#    large as the files, and packing and installing cost no deflate time)
#    and ZIPSETUP_PACK_MEASURE_LIMIT=1 (made even above the packer's limit),
#    and for the sizes in BENCH_PRODUCT_SOLID a twin packed at the default
#    (solid: the installer decodes the stream into its archive file, so its
#    memory is the smaller image plus the decoder's dictionary), written
#    straight onto a second disk for the machine (ext4 made on the host, so
#    nothing large crosses the 9p share);
# 4. one boot on a 4 GB machine whose runner (bench_runner.py) starts each
#    installer in both Wine prefixes, in order of size, installs it and
#    records times, peak memory and how it ended;
# 5. BUILD/bench/product.md.
# BENCH_PRODUCT_SIZES (MB, default "256 1000 1500 1800 2000") and
# BENCH_PRODUCT_BUDGET (seconds of machine time, default 3000) bound the run,
# BENCH_PRODUCT_PREFIXES (default "prefix64 prefix32") picks the prefixes,
# BENCH_PRODUCT_SOLID (MB, default "256") the sizes that also get a solid twin;
# sizes left when the budget is spent are reported as not measured.
set -uo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
cd "$ROOT"
BUILD=$(mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)
export PYTHONDONTWRITEBYTECODE=1
SIZES=${BENCH_PRODUCT_SIZES:-256 1000 1500 1800 2000}
BUDGET=${BENCH_PRODUCT_BUDGET:-3000}
PREFIXES=${BENCH_PRODUCT_PREFIXES:-prefix64 prefix32}
SOLID=${BENCH_PRODUCT_SOLID-256}
say() { printf '[bench-product] %s\n' "$*"; }
die() { say "$*"; exit 1; }

bash "$HERE/host-packages.sh" || die "host packages missing"
source "$HERE/build-steps.sh"
# The release build's packer (make bench configures it) packs gigabytes
# several times faster than the sanitized one of the tests.
PACK_BUILD=$BUILD/native-release
if [[ ! -f $PACK_BUILD/CMakeCache.txt ]]; then
  PACK_BUILD=$BUILD/native
  configure "$PACK_BUILD" -DCMAKE_BUILD_TYPE=Debug -DZIPSETUP_SANITIZE=ON || die "native configure failed"
fi
cmake --build "$PACK_BUILD" -j2 --target zipsetup-pack > "$BUILD/bench-product-build.log" 2>&1 ||
  { tail -30 "$BUILD/bench-product-build.log"; die "building zipsetup-pack failed"; }
build_i686 "$BUILD/bench-product-build.log" zipsetup-stub zipsetup-uninstaller zipsetup-driver
PACK=$PACK_BUILD/tools/pack/zipsetup-pack
STUB=$(built platform/win32/zipsetup-stub.exe)
DRIVER=$(built bin/zipsetup-driver.exe)
[[ -x $PACK && -f $STUB && -f $DRIVER ]] || die "zipsetup-pack, zipsetup-stub.exe or zipsetup-driver.exe missing"

IMAGE=$(bash "$HERE/image.sh" | tail -1)
[[ -f $IMAGE/.complete ]] || die "the machine image could not be made"

WORK=$BUILD/bench/product
rm -rf "$WORK"
mkdir -p "$WORK/share/runner" "$WORK/share/in" "$WORK/share/out" "$WORK/disk"

# Corpora, made once (the stamp names the generator and its arguments, as
# bench/run.sh does, which shares the scale corpus).
corpus() {  # name files megabytes
  local tree="$BUILD/bench/$1-tree" stamp="$BUILD/bench/$1-tree.stamp"
  local want="$(sha256sum "$ROOT/bench/make_corpus.py" | cut -c1-16) $2 $3"
  if [[ ! -f $stamp || "$(cat "$stamp")" != "$want" ]]; then
    say "making the $1 corpus ($2 files, $3 MB)"
    rm -rf "$tree"
    python3 "$ROOT/bench/make_corpus.py" "$tree" "$2" "$3" > /dev/null || die "make_corpus.py failed"
    echo "$want" > "$stamp"
  fi
}
corpus m256 2500 256
corpus scale 20000 1000

printf 'Licence of the size benchmark.\r\n' > "$WORK/license.txt"
made=()
for mb in $SIZES; do
  case $mb in
    256) tree=$BUILD/bench/m256-tree ;;
    1000) tree=$BUILD/bench/scale-tree ;;
    *)
      # The scale corpus (hard links, no copy) and random files of 100 MB
      # at most up to the size.
      tree=$WORK/tree-$mb
      cp -al "$BUILD/bench/scale-tree" "$tree" || die "cp -al of the scale corpus failed"
      python3 - "$tree/filler" $(((mb - 1000) * 1000000)) <<'PY' || die "the filler files could not be made"
import os, random, sys
folder, left = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
rng = random.Random(left)
index = 0
while left > 0:
    n = min(left, 100_000_000)
    with open(os.path.join(folder, "filler_%03d.pak" % index), "wb") as f:
        for start in range(0, n, 1 << 20):
            f.write(rng.randbytes(min(1 << 20, n - start)))
    left -= n
    index += 1
PY
      ;;
  esac
  find "$tree" -type f | wc -l > "$WORK/files-$mb"
  # A run is named by its size, and "-solid" for the solid twin.
  runs=("$mb")
  [[ " $SOLID " == *" $mb "* ]] && runs+=("$mb-solid")
  for run in "${runs[@]}"; do
    form=(--compression deflate --level 0)
    [[ $run == *-solid ]] && form=()
    say "packing $mb MB (${form[*]:-solid, the default})"
    began=$(date +%s.%N)
    if ZIPSETUP_PACK_MEASURE_LIMIT=1 "$PACK" build --name "Bench$mb" --files "$tree" --license "$WORK/license.txt" \
        "${form[@]}" --stub "$STUB" -o "$WORK/disk/bench-$run.exe" > "$WORK/pack-$run.log" 2>&1; then
      made+=("$run")
      say "  $(grep '^wrote' "$WORK/pack-$run.log") in $(printf '%.0f' "$(echo "$(date +%s.%N) - $began" | bc)") s"
    else
      say "  the packer refused or failed: $(tail -1 "$WORK/pack-$run.log")"
    fi
  done
  [[ $tree == $WORK/tree-* ]] && rm -rf "$tree"
done
((${#made[@]})) || die "no installer was made"

# The machine's second disk: the installers, and room for the largest
# installation (its archive and its files) twice over.
largest=0 total=0
for f in "$WORK"/disk/*.exe; do
  s=$(stat -c %s "$f")
  total=$((total + s))
  ((s > largest)) && largest=$s
done
disk_mb=$(((total + 3 * largest) / 1000000 + 2048))
truncate -s "${disk_mb}M" "$WORK/scratch.ext4"
PATH=$PATH:/usr/sbin:/sbin mkfs.ext4 -q -F -L zsbench -d "$WORK/disk" "$WORK/scratch.ext4" > "$WORK/mkfs.log" 2>&1 ||
  { cat "$WORK/mkfs.log"; die "mkfs.ext4 of the scratch disk failed"; }
rm -rf "$WORK/disk"

cp "$DRIVER" "$WORK/share/in/zipsetup-driver.exe"
echo '{}' > "$WORK/share/in/fixtures.json"
python3 - "$WORK/share/in/bench.json" "$BUDGET" "$WORK" "$PREFIXES" ${made[@]} <<'PY'
import json, os, sys
out, budget, work, prefixes, sizes = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4].split(), sys.argv[5:]
packs, files = {}, {}
for run in sizes:
    lines = open(os.path.join(work, "pack-%s.log" % run)).read().strip().splitlines()
    packs[run] = next((l for l in lines if l.startswith("wrote")), lines[-1])
    files[run] = int(open(os.path.join(work, "files-%s" % run.split("-")[0])).read())
json.dump({"budget_s": budget, "sizes": sizes, "pack_logs": packs, "files": files,
           "prefixes": prefixes},
          open(out, "w"), indent=1)
PY
# The machine's init runs share/runner/runner.py: here the benchmark's runner,
# with the product tests' runner and the process-memory helpers beside it.
cp "$HERE/bench_runner.py" "$WORK/share/runner/runner.py"
cp "$HERE/runner.py" "$WORK/share/runner/product_runner.py"
cp "$ROOT/bench/process_memory.py" "$WORK/share/runner/process_memory.py"
qemu-img create -q -f qcow2 -F raw -b "$IMAGE/root.ext4" "$WORK/overlay.qcow2" || die "qemu-img failed"

say "booting the machine (serial console: $WORK/serial.log, budget $BUDGET s)"
boot_began=$(date +%s)
bash "$HERE/boot.sh" --image "$IMAGE" --disk "$WORK/overlay.qcow2" --share "$WORK/share" --mode test \
  --serial "$WORK/serial.log" --timeout $((BUDGET + 600)) --memory 4096 --scratch "$WORK/scratch.ext4"
qemu_rc=$?
say "machine ran $(($(date +%s) - boot_began)) s (qemu exit $qemu_rc)"
rm -f "$WORK/overlay.qcow2" "$WORK/scratch.ext4"

python3 "$HERE/bench_report.py" "$WORK/share/in/bench.json" "$WORK/share/out/bench.jsonl" "$BUILD/bench/product.md" ||
  die "no results"
cat "$BUILD/bench/product.md"
