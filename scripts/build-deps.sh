#!/usr/bin/env bash
# Builds zipsetup's third-party libraries for the MinGW targets, static, from
# Debian's SOURCE packages, into a cache that later builds reuse:
#
#   <cache>/<recipe hash>/i686-w64-mingw32/{include,lib}
#   <cache>/<recipe hash>/x86_64-w64-mingw32/{include,lib}
#   <cache>/<recipe hash>/native/{include,lib}     (minizip only, for Linux)
#
# <cache> is ${ZIPSETUP_DEPS_CACHE:-$HOME/.cache/zipsetup/deps}; the recipe
# hash covers this script and scripts/deps/patches/ (see recipe_hash below),
# so a run with an unchanged recipe finds its folder and does nothing.
#
# Libraries: zlib (source package zlib), minizip (zlib's contrib/minizip:
# ioapi.c unzip.c zip.c, with the CVE-2023-45853 fix taken from Debian's
# "minizip" source package), libpng (libpng1.6, configured by
# deps/libpng-decoder.dfa as the row reader the installer uses), libjpeg-turbo
# (a decoder at the picture's own size: without SIMD, arithmetic coding,
# getenv, scaled or float IDCT, merged upsampling and colour quantisation, see
# deps/patches/libjpeg-turbo/; a cover picture is small, and the installer's
# size matters more), giflib, all built for size with one section per
# function (and for i686 without unwind tables: C code, nothing unwinds
# through it, and 32-bit Windows needs none for longjmp; x86_64 keeps its
# SEH tables, which the system's own unwinding needs);
# libdeflate, the packaging tool's compressor, built for speed (the installer
# never links it); and the LZMA SDK's C encoder (source package 7zip, its C/
# folder: LZMA2 with the multithreaded match finder, the x86 branch
# converter), the packaging tool's solid-stream compressor, built for speed
# as libxzenc-sdk.a with its headers in include/lzma-sdk/.  The native folder
# holds a static minizip built from the same zlib sources with the host
# compiler, against Debian's own zlib, and the same LZMA SDK encoder.
#
# Usage: scripts/build-deps.sh [--print-root] [--force] [-j N]
#   --print-root  print the cache root for the current recipe and exit
#                 (builds nothing, needs nothing installed)
#   --check       exit 0 (and print the root) when the cache for the current
#                 recipe is complete, 1 otherwise; builds nothing
#   --force       rebuild even when the cache folder exists
# The last line of stdout is the cache root (the folder holding <triple>/ and
# native/); all progress goes to stderr.
#
# Needs: the packages that scripts/bootstrap.sh installs, and deb-src entries
# (bootstrap writes them; when run as root this script adds them itself).
set -euo pipefail

SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TRIPLES=(i686-w64-mingw32 x86_64-w64-mingw32)
if [[ -z "${HOME:-}" ]]; then HOME=$(getent passwd "$(id -u)" | cut -d: -f6); export HOME; fi
CACHE_BASE=${ZIPSETUP_DEPS_CACHE:-$HOME/.cache/zipsetup/deps}

print_root=0
check=0
force=0
jobs=$(nproc 2>/dev/null || echo 2)
while (($#)); do
  case "$1" in
    --print-root) print_root=1 ;;
    --check) check=1 ;;
    --force) force=1 ;;
    -j) jobs=$2; shift ;;
    -j*) jobs=${1#-j} ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-deps.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

log() { printf '[build-deps] %s\n' "$*" >&2; }
die() { printf '[build-deps] ERROR: %s\n' "$*" >&2; exit 1; }

# The recipe: this script plus every file under scripts/deps/ (patches of our
# own in deps/patches/<source package>/, applied to the extracted source
# package of that name; libpng's build options).  Hash = first 12 hex digits
# of the sha256 of the list "<sha256>  <path relative to scripts/>", in
# C-locale order.
recipe_hash() {
  (
    cd "$SCRIPT_DIR"
    {
      echo build-deps.sh
      if [[ -d deps ]]; then find deps -type f | LC_ALL=C sort; fi
    } | while IFS= read -r f; do sha256sum "$f"; done
  ) | sha256sum | cut -c1-12
}

ROOT="$CACHE_BASE/$(recipe_hash)"
if ((print_root)); then
  echo "$ROOT"
  exit 0
fi

complete() {
  [[ -f "$ROOT/.complete" ]] || return 1
  local t
  for t in "${TRIPLES[@]}"; do
    [[ -f "$ROOT/$t/lib/libz.a" && -f "$ROOT/$t/lib/libminizip.a" && -f "$ROOT/$t/lib/libpng16.a" \
       && -f "$ROOT/$t/lib/libjpeg.a" && -f "$ROOT/$t/lib/libgif.a" && -f "$ROOT/$t/lib/libdeflate.a" \
       && -f "$ROOT/$t/lib/liblzma.a" && -f "$ROOT/$t/lib/liblzma-dec.a" && -f "$ROOT/$t/lib/libxzenc-sdk.a" ]] || return 1
  done
  [[ -f "$ROOT/native/lib/libminizip.a" && -f "$ROOT/native/lib/libxzenc-sdk.a" ]]
}

if ((check)); then
  complete || { log "not built yet: $ROOT"; exit 1; }
  echo "$ROOT"
  exit 0
fi

if ((!force)) && complete; then
  log "up to date: $ROOT"
  echo "$ROOT"
  exit 0
fi

# ---------------------------------------------------------------- tools
missing=()
for tool in cmake make ar gcc dpkg-source apt-get sha256sum flock patch; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
for t in "${TRIPLES[@]}"; do
  for tool in "$t-gcc-posix" "$t-g++-posix" "$t-ar" "$t-ranlib" "$t-windres"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
done
if ((${#missing[@]})); then
  die "missing tools: ${missing[*]} -- run: sudo bash $SCRIPT_DIR/bootstrap.sh"
fi

mkdir -p "$CACHE_BASE"
exec 9>"$CACHE_BASE/.lock"
if ! flock -n 9; then
  log "another build-deps.sh is running; waiting for it"
  flock 9
fi
# The other run may have built it meanwhile.
if ((!force)) && complete; then
  log "up to date: $ROOT"
  echo "$ROOT"
  exit 0
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zipsetup-deps.XXXXXX")
# apt-get source hands the download to the _apt user when it can read the folder.
chmod 755 "$WORK"
STAGE="$ROOT.tmp.$$"
cleanup() {
  local rc=$?
  rm -rf "$STAGE"
  if ((rc == 0)) && [[ -z "${ZIPSETUP_DEPS_KEEP_WORK:-}" ]]; then
    rm -rf "$WORK"
  else
    log "scratch folder kept: $WORK"
  fi
}
trap cleanup EXIT
mkdir -p "$WORK/logs" "$WORK/dl" "$WORK/build"
# Everything below runs in the scratch folder, never in the caller's tree.
cd "$WORK"
rm -rf "$STAGE"
mkdir -p "$STAGE"

# run LOGNAME CMD...: runs a command with its output in a log file; on
# failure shows the end of the log.
run() {
  local name=$1; shift
  local logf="$WORK/logs/$name.log"
  if ! "$@" >>"$logf" 2>&1; then
    tail -n 40 "$logf" >&2
    die "step '$name' failed (full log: $logf)"
  fi
}

# ---------------------------------------------------------------- sources
have_deb_src() { [[ -n "$(apt-cache showsrc --only-source zlib 2>/dev/null | grep '^Version:')" ]]; }

if ! have_deb_src; then
  if [[ $(id -u) -eq 0 ]]; then
    log "no deb-src entries: adding them from the machine's apt sources"
    bash "$SCRIPT_DIR/deps/enable-deb-src.sh" >&2
    run apt-update apt-get update
    have_deb_src || die "apt-cache showsrc zlib still finds nothing after adding deb-src entries"
  else
    die "apt has no deb-src entries; run: sudo bash $SCRIPT_DIR/bootstrap.sh"
  fi
fi

# Versions of a source package that apt knows, newest first.
source_versions() {
  local pkg=$1 v out=() i j
  mapfile -t vs < <(apt-cache showsrc --only-source "$pkg" 2>/dev/null \
    | awk -v p="$pkg" '/^Package:/ {cur = $2} /^Version:/ {if (cur == p) print $2}' | sort -u)
  for v in "${vs[@]}"; do
    # insertion into out[], kept newest first
    i=${#out[@]}
    out+=("$v")
    while ((i > 0)) && dpkg --compare-versions "${out[i-1]}" lt "${out[i]}"; do
      j=${out[i-1]}; out[i-1]=${out[i]}; out[i]=$j; i=$((i - 1))
    done
  done
  printf '%s\n' "${out[@]}"
}

# fetch_source PKG -> sets SRC_DIR to the extracted, Debian-patched source tree.
# Tries the versions newest first: some archives list versions whose files
# are not there (404), so the first one that downloads wins.
declare -A SRC_DIRS SRC_VERSIONS
fetch_source() {
  local pkg=$1 v n=0 d
  while IFS= read -r v; do
    [[ -n "$v" ]] || continue
    n=$((n + 1))
    d="$WORK/dl/$pkg-$n"
    mkdir -p "$d"; chmod 755 "$d"
    log "apt-get source $pkg=$v"
    if (cd "$d" && apt-get source -q --only-source "$pkg=$v") >>"$WORK/logs/fetch-$pkg.log" 2>&1; then
      SRC_DIRS[$pkg]=$(find "$d" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      SRC_VERSIONS[$pkg]=$v
      [[ -n "${SRC_DIRS[$pkg]}" ]] || die "apt-get source $pkg=$v extracted nothing"
      # Our own patches for this package, if any.
      local p
      if [[ -d "$SCRIPT_DIR/deps/patches/$pkg" ]]; then
        while IFS= read -r p; do
          log "  applying our patch $(basename "$p")"
          run "patch-$pkg" patch -p1 -N -d "${SRC_DIRS[$pkg]}" -i "$p"
        done < <(find "$SCRIPT_DIR/deps/patches/$pkg" -type f -name '*.patch' | LC_ALL=C sort)
      fi
      return 0
    fi
    log "  $pkg=$v did not download; trying an older version"
    rm -rf "$d"
  done < <(source_versions "$pkg")
  tail -n 20 "$WORK/logs/fetch-$pkg.log" >&2 || true
  die "no version of source package $pkg could be downloaded"
}

for pkg in zlib minizip libpng1.6 libjpeg-turbo giflib libdeflate xz-utils 7zip; do
  fetch_source "$pkg"
done

ZLIB_SRC=${SRC_DIRS[zlib]}
PNG_SRC=${SRC_DIRS[libpng1.6]}
JPEG_SRC=${SRC_DIRS[libjpeg-turbo]}
GIF_SRC=${SRC_DIRS[giflib]}
DEFLATE_SRC=${SRC_DIRS[libdeflate]}
XZ_SRC=${SRC_DIRS[xz-utils]}
SDK_SRC=${SRC_DIRS[7zip]}/C
[[ -f "$SDK_SRC/Lzma2Enc.c" && -f "$SDK_SRC/LzFindMt.c" ]] || die "7zip's source package has no C/Lzma2Enc.c or C/LzFindMt.c"
# The LZMA SDK's C files the packer's encoder needs: LZMA2 over LZMA, the
# match finders (the multithreaded one and its helpers), the threads and
# allocation layer, the x86 branch converter.
SDK_SOURCES=(LzmaEnc.c Lzma2Enc.c LzFind.c LzFindMt.c LzFindOpt.c MtCoder.c MtDec.c 7zStream.c Threads.c
  Alloc.c CpuArch.c Bra86.c)
SDK_FLAGS="-O2 -DNDEBUG -D_REENTRANT -D_FILE_OFFSET_BITS=64 -D_LARGEFILE_SOURCE"

# minizip = zlib's contrib/minizip plus the CVE-2023-45853 fix (length checks
# of the file name, comment and extra fields in zipOpenNewFileInZip4_64),
# which zlib's bookworm package lacks and Debian's minizip package carries.
MZ_SRC="$WORK/minizip-src"
cp -a "$ZLIB_SRC/contrib/minizip" "$MZ_SRC"
MZ_FIX="${SRC_DIRS[minizip]}/debian/patches/CVE-2023-45853.patch"
[[ -f "$MZ_FIX" ]] || die "Debian's minizip source package no longer has debian/patches/CVE-2023-45853.patch"
if grep -q 'strlen(filename)>0xffff' "$MZ_SRC/zip.c"; then
  log "zlib's minizip already has the CVE-2023-45853 fix"
else
  log "applying minizip ${SRC_VERSIONS[minizip]}: debian/patches/CVE-2023-45853.patch to zlib's contrib/minizip"
  run minizip-cve patch -p1 -N -d "$MZ_SRC" -i "$MZ_FIX"
  grep -q 'strlen(filename)>0xffff' "$MZ_SRC/zip.c" || die "CVE-2023-45853 fix did not land in zip.c"
fi
MZ_SOURCES=(ioapi.c unzip.c zip.c)
MZ_HEADERS=(ioapi.h unzip.h zip.h)

# ---------------------------------------------------------------- builds
write_toolchain() {  # TRIPLE PREFIX FILE
  local t=$1 prefix=$2 file=$3 proc
  case "$t" in i686-*) proc=i686 ;; x86_64-*) proc=x86_64 ;; esac
  cat >"$file" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $proc)
set(CMAKE_C_COMPILER $t-gcc-posix)
set(CMAKE_CXX_COMPILER $t-g++-posix)
set(CMAKE_RC_COMPILER $t-windres)
set(CMAKE_FIND_ROOT_PATH "$prefix" /usr/$t)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# The installer links these libraries statically: small code, one section per
# function, so the linker keeps only what the installer calls.  For i686 also
# no unwind tables (build_triple adds them): C libraries that nothing
# unwinds through, as the installer has no exceptions.
SIZE_FLAGS="-Os -ffunction-sections -fdata-sections"
NO_UNWIND_FLAGS="-fno-asynchronous-unwind-tables -fno-unwind-tables"

# build_sdk_encoder CC AR BUILD-DIR PREFIX: the LZMA SDK's encoder as
# PREFIX/lib/libxzenc-sdk.a, its headers in PREFIX/include/lzma-sdk/.
build_sdk_encoder() {
  local cc=$1 ar=$2 b=$3 p=$4 s objs=()
  mkdir -p "$b" "$p/lib" "$p/include/lzma-sdk"
  for s in "${SDK_SOURCES[@]}"; do
    run "sdk-$(basename "$p")" "$cc" $SDK_FLAGS -c "$SDK_SRC/$s" -o "$b/${s%.c}.o"
    objs+=("$b/${s%.c}.o")
  done
  rm -f "$p/lib/libxzenc-sdk.a"
  run "sdk-$(basename "$p")" "$ar" rcs "$p/lib/libxzenc-sdk.a" "${objs[@]}"
  install -m 644 "$SDK_SRC"/*.h "$p/include/lzma-sdk/"
}

build_triple() {
  local t=$1
  local P="$STAGE/$t" B="$WORK/build/$t"
  local CC="$t-gcc-posix" AR="$t-ar" RANLIB="$t-ranlib"
  local SIZE_FLAGS=$SIZE_FLAGS
  case "$t" in i686-*) SIZE_FLAGS="$SIZE_FLAGS $NO_UNWIND_FLAGS" ;; esac
  mkdir -p "$P/include/minizip" "$P/lib" "$B"
  local tc="$B/toolchain.cmake"
  write_toolchain "$t" "$P" "$tc"

  log "[$t] zlib ${SRC_VERSIONS[zlib]}"
  cp -a "$ZLIB_SRC" "$B/zlib"
  (
    cd "$B/zlib"
    run "$t-zlib" env CHOST="$t" CC="$CC" AR="$AR" RANLIB="$RANLIB" CFLAGS="$SIZE_FLAGS" \
      ./configure --static --prefix="$P"
    run "$t-zlib" make -j"$jobs" libz.a
  )
  install -m 644 "$B/zlib/libz.a" "$P/lib/"
  install -m 644 "$B/zlib/zlib.h" "$B/zlib/zconf.h" "$P/include/"

  log "[$t] minizip (zlib contrib + CVE-2023-45853 fix)"
  mkdir -p "$B/minizip"
  local s objs=()
  for s in "${MZ_SOURCES[@]}"; do
    run "$t-minizip" "$CC" $SIZE_FLAGS -I"$P/include" -c "$MZ_SRC/$s" -o "$B/minizip/${s%.c}.o"
    objs+=("$B/minizip/${s%.c}.o")
  done
  run "$t-minizip" "$AR" rcs "$P/lib/libminizip.a" "${objs[@]}"
  for s in "${MZ_HEADERS[@]}"; do install -m 644 "$MZ_SRC/$s" "$P/include/minizip/"; done

  log "[$t] libpng ${SRC_VERSIONS[libpng1.6]}"
  # zlib given explicitly: FindZLIB would otherwise prefer an import library
  # (Debian's MinGW zlib ships libz.dll.a) over our static one.
  run "$t-libpng" cmake -S "$PNG_SRC" -B "$B/libpng" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$tc" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$P" \
    -DCMAKE_C_FLAGS="$SIZE_FLAGS" -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DZLIB_INCLUDE_DIR="$P/include" -DZLIB_LIBRARY="$P/lib/libz.a" \
    -DDFA_XTRA="$SCRIPT_DIR/deps/libpng-decoder.dfa" \
    -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON -DSKIP_INSTALL_EXPORT=ON
  run "$t-libpng" cmake --build "$B/libpng" -j "$jobs"
  run "$t-libpng" cmake --install "$B/libpng"
  # Without awk libpng's build quietly takes its full prebuilt configuration.
  if grep -q '^#define PNG_WRITE_SUPPORTED' "$P/include/libpng16/pnglibconf.h"; then
    die "[$t] libpng was built with its writer: deps/libpng-decoder.dfa was not applied"
  fi

  log "[$t] libjpeg-turbo ${SRC_VERSIONS[libjpeg-turbo]}"
  run "$t-libjpeg" cmake -S "$JPEG_SRC" -B "$B/libjpeg" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$tc" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$P" \
    -DCMAKE_C_FLAGS="$SIZE_FLAGS -DNO_GETENV" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=OFF -DWITH_ARITH_ENC=OFF -DWITH_ARITH_DEC=OFF
  run "$t-libjpeg" cmake --build "$B/libjpeg" -j "$jobs"
  run "$t-libjpeg" cmake --install "$B/libjpeg"

  log "[$t] giflib ${SRC_VERSIONS[giflib]}"
  cp -a "$GIF_SRC" "$B/giflib"
  run "$t-giflib" make -C "$B/giflib" -j"$jobs" libgif.a \
    CC="$CC" AR="$AR" CFLAGS="-std=gnu99 -Wall $SIZE_FLAGS"
  install -m 644 "$B/giflib/libgif.a" "$P/lib/"
  install -m 644 "$B/giflib/gif_lib.h" "$P/include/"

  log "[$t] libdeflate ${SRC_VERSIONS[libdeflate]}"
  cp -a "$DEFLATE_SRC" "$B/libdeflate"
  # Its Makefile names the MinGW static library libdeflatestatic.lib.
  run "$t-libdeflate" make -C "$B/libdeflate" -j"$jobs" libdeflatestatic.lib \
    CC="$CC" AR="$AR" CFLAGS="-O2"
  install -m 644 "$B/libdeflate/libdeflatestatic.lib" "$P/lib/libdeflate.a"
  install -m 644 "$B/libdeflate/libdeflate.h" "$P/include/"

  # liblzma twice: the installer's decoder (.xz streams of LZMA2, optionally
  # behind the x86 filter, CRC32 checks; one thread) and the packer's whole
  # library.  The decoder is built for size (-Os); --enable-small drops the
  # CRC32 tables and the decoder's unrolled loops as well, and a large
  # installation is mostly this decode.  Measured under Wine on the packer's
  # stream of 105 MB of PE files (x86_64): 1.14-1.19 s with it, 0.91 s
  # without, for 14 KB more stub (-O2 instead of -Os: larger still and no
  # quicker, 0.95-0.98 s).  The x86_64 stub has no size bound and takes the
  # quick decoder; the i686 stub keeps the small one, as without it (17 KB
  # more: 296 -> 313 KB) it would pass its 300 KB bound.
  local xz_small=--enable-small
  case "$t" in x86_64-*) xz_small= ;; esac
  log "[$t] liblzma ${SRC_VERSIONS[xz-utils]} (installer's decoder)"
  local xz_common=(--host="$t" --disable-shared --enable-static --disable-xz --disable-xzdec
    --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc
    --disable-nls --disable-rpath)
  cp -a "$XZ_SRC" "$B/xz-dec"
  (
    cd "$B/xz-dec"
    run "$t-liblzma-dec" env CC="$CC" AR="$AR" RANLIB="$RANLIB" CFLAGS="$SIZE_FLAGS" \
      ./configure "${xz_common[@]}" --prefix="$B/xz-dec-out" $xz_small --disable-threads \
      --disable-encoders --enable-decoders=lzma1,lzma2,x86 --enable-checks=crc32 \
      --disable-microlzma --disable-lzip-decoder
    run "$t-liblzma-dec" make -j"$jobs" -C src/liblzma
  )
  install -m 644 "$B/xz-dec/src/liblzma/.libs/liblzma.a" "$P/lib/liblzma-dec.a"
  log "[$t] liblzma ${SRC_VERSIONS[xz-utils]} (packer's compressor)"
  cp -a "$XZ_SRC" "$B/xz"
  (
    cd "$B/xz"
    run "$t-liblzma" env CC="$CC" AR="$AR" RANLIB="$RANLIB" CFLAGS="-O2" \
      ./configure "${xz_common[@]}" --prefix="$P" --enable-threads=vista
    run "$t-liblzma" make -j"$jobs" -C src/liblzma
    run "$t-liblzma" make -C src/liblzma install
  )

  log "[$t] LZMA SDK encoder ${SRC_VERSIONS[7zip]} (packer's solid-stream compressor)"
  build_sdk_encoder "$CC" "$AR" "$B/lzma-sdk" "$P"

  # Keep only headers and static libraries.
  rm -rf "${P:?}/bin" "${P:?}/share" "${P:?}/lib/pkgconfig" "${P:?}/lib/cmake"
  find "$P/lib" -name '*.dll.a' -delete
  local lib
  for lib in libz libminizip libpng16 libjpeg libgif libdeflate liblzma liblzma-dec libxzenc-sdk; do
    [[ -f "$P/lib/$lib.a" ]] || die "[$t] $lib.a missing after the build"
  done
}

build_native() {
  local P="$STAGE/native" B="$WORK/build/native"
  mkdir -p "$P/include/minizip" "$P/lib" "$B"
  log "[native] minizip (same zlib source, Debian's zlib headers)"
  local s objs=()
  for s in "${MZ_SOURCES[@]}"; do
    run native-minizip gcc -O2 -fPIC -c "$MZ_SRC/$s" -o "$B/${s%.c}.o"
    objs+=("$B/${s%.c}.o")
  done
  run native-minizip ar rcs "$P/lib/libminizip.a" "${objs[@]}"
  for s in "${MZ_HEADERS[@]}"; do install -m 644 "$MZ_SRC/$s" "$P/include/minizip/"; done
  log "[native] LZMA SDK encoder ${SRC_VERSIONS[7zip]}"
  build_sdk_encoder gcc ar "$B/lzma-sdk" "$P"
}

start=$SECONDS
for t in "${TRIPLES[@]}"; do build_triple "$t"; done
build_native

{
  echo "recipe $(basename "$ROOT")"
  for pkg in zlib minizip libpng1.6 libjpeg-turbo giflib libdeflate xz-utils 7zip; do
    echo "source $pkg ${SRC_VERSIONS[$pkg]}"
  done
  echo "minizip-fix minizip ${SRC_VERSIONS[minizip]} debian/patches/CVE-2023-45853.patch"
  echo "built $(date -u +%Y-%m-%dT%H:%M:%SZ)"
} >"$STAGE/versions.txt"
touch "$STAGE/.complete"

rm -rf "$ROOT"
mv "$STAGE" "$ROOT"
log "done in $((SECONDS - start)) s: $ROOT"
echo "$ROOT"
