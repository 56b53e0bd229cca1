#!/usr/bin/env bash
# make bench: the benchmarks of the installer on the native release build.
#   bash bench/run.sh BUILD
# Needs BUILD/native-release built (make bench does that). Makes the corpora
# once under BUILD/bench (a deterministic script, so every machine gets the
# same bytes), builds the small benchmark programs against the release
# libraries, runs bench/bench.py and leaves BUILD/bench/results.md.
# BENCH_RUNS (default 5) sets the runs per side, BENCH_ONLY a comma list of
# sections (size,digest,startup,extract,install,pack,solid,peer,scale), BENCH_SCALE=1 adds the
# scale run (1 GB, 20,000 files), BENCH_WINE=1 the timing of a whole
# installation under Wine (bench/wine_install.py), BENCH_PRODUCT=1 the largest
# installer the i686 product starts in the emulated machine
# (tests/product/bench.sh, BUILD/bench/product.md).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
build="$(cd "${1:-build}" && pwd)"
release="$build/native-release"
work="$build/bench"
mkdir -p "$work/tools"

for tool in unzip zip md5sum python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
[ -x "$release/tools/sim/zipsetup-sim" ] && [ -x "$release/tools/pack/zipsetup-pack" ] || {
  echo "bench: build $release first (make bench)" >&2; exit 1; }

# The benchmark programs: same compiler, flags and libraries as the simulator,
# with the C++ runtime linked in as the installer has it (it is one static
# executable); loading the shared one would cost each run several milliseconds.
sim_dir="$release/tools/sim/CMakeFiles/zipsetup-sim.dir"
includes="$(sed -n 's/^CXX_INCLUDES = //p' "$sim_dir/flags.make")"
flags="$(sed -n 's/^CXX_FLAGS = //p' "$sim_dir/flags.make")"
libs=()
for word in $(cat "$sim_dir/link.txt"); do
  case "$word" in
    *libzipsetup_sim.a|*.o|-o|zipsetup-sim|/usr/bin/*|-O*|-DNDEBUG) ;;
    ../../*) libs+=("$release/${word#../../}") ;;
    ../*) libs+=("$release/tools/${word#../}") ;;
    *.a|*.so|-l*) libs+=("$word") ;;
  esac
done
minizip_include="$(echo "$includes" | tr ' ' '\n' | grep '/include/minizip$' | head -1)"
compile() {  # name source...
  local out="$work/tools/$1"; shift
  local newest=0 f
  for f in "$@" "${libs[@]}" "${BASH_SOURCE[0]}"; do [ -f "$f" ] && [ "$f" -nt "$out" ] && newest=1; done
  if [ ! -x "$out" ] || [ $newest = 1 ]; then
    echo "bench: building $(basename "$out")"
    $CXX_BENCH $includes $flags "$@" -o "$out" "${libs[@]}" -lpthread -static-libstdc++ -static-libgcc
  fi
}
CXX_BENCH="${CXX:-c++}"
compile digest_bench "$here/digest_bench.cpp"
compile extract_bench "$here/extract_bench.cpp"
compile install_bench "$here/install_bench.cpp"
out="$work/tools/inflate_reference"
if [ ! -x "$out" ] || [ "$here/inflate_reference.c" -nt "$out" ]; then
  echo "bench: building inflate_reference"
  cc -O3 -DNDEBUG -isystem "$minizip_include" "$here/inflate_reference.c" -o "$out" \
     "$(echo "${libs[@]}" | tr ' ' '\n' | grep libminizip.a)" -lz
fi

# Corpora: made once; the stamp names the generator and its arguments.
corpus() {  # name files megabytes
  local tree="$work/$1-tree" stamp="$work/$1-tree.stamp"
  local want="$(sha256sum "$here/make_corpus.py" | cut -c1-16) $2 $3"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    echo "bench: making the $1 corpus ($2 files, $3 MB)"
    rm -rf "$tree" "$work/$1.pkg" "$work/$1.pkg.from"
    python3 "$here/make_corpus.py" "$tree" "$2" "$3"
    echo "$want" > "$stamp"
  fi
}
corpus small 200 20
corpus medium 2400 250
corpus large 6000 800
if [ "${BENCH_SCALE:-0}" = 1 ]; then corpus scale 20000 1000; fi

# What each library adds to the i686 stub: the stub's own link, repeated
# with a link map (the product build itself stays as it is).
stub_dir="$build/win32/platform/win32"
if [ -f "$stub_dir/CMakeFiles/zipsetup-stub.dir/link.txt" ] && [ -f "$stub_dir/zipsetup-stub.exe" ]; then
  link="$(grep -- '-o zipsetup-stub.exe' "$stub_dir/CMakeFiles/zipsetup-stub.dir/link.txt" |
          sed -e "s| -o zipsetup-stub.exe | -o $work/stubmap/stub.exe -Wl,-Map,$work/stubmap/stub.map |" \
              -e 's| -Wl,--out-implib,[^ ]*||')"
  mkdir -p "$work/stubmap"
  if (cd "$stub_dir" && eval "$link") > "$work/stubmap/link.log" 2>&1; then
    python3 "$here/stub_size.py" "$work/stubmap/stub.map" "$stub_dir/zipsetup-stub.exe" > "$work/stub-size.md"
  else
    echo "bench: the mapped stub link failed, see $work/stubmap/link.log" >&2
  fi
fi

# Under Wine, for the record (BENCH_WINE=1): a whole installation of the small
# corpus (and with BENCH_SCALE=1 of the scale one) with the win64 installer,
# and the solid and deflate twins of the real PE corpus, taken in turns;
# appends to BUILD/bench/wine.md, which results.md then shows.
if [ "${BENCH_WINE:-0}" = 1 ]; then
  for i in 1 2 3; do python3 "$here/wine_install.py" --build "$build"; done
  for i in 1 2; do
    for form in solid deflate; do
      python3 "$here/wine_install.py" --build "$build" --corpus solid-pe --compression "$form"
    done
  done
  if [ "${BENCH_SCALE:-0}" = 1 ]; then python3 "$here/wine_install.py" --build "$build" --corpus scale; fi
fi

if [ "${BENCH_PRODUCT:-0}" = 1 ]; then bash "$repo/tests/product/bench.sh" "$build"; fi

python3 "$here/bench.py" --build "$build"
