#!/usr/bin/env bash
# One-time (and idempotent) set-up of a Debian 12 machine for zipsetup:
#   1. Debian packages: only the missing ones are installed (dpkg-query first),
#      so a rerun on a set-up machine needs no network.  With --demo only those
#      `make demo` needs (compilers, the libraries and tools its programs are
#      built from, Wine and its display); without, also those only the tests
#      and benchmarks use (GoogleTest, clang for the fuzz targets, archivers,
#      the bench's installer builder, signing tools, the emulator and the
#      tools that build its machine image).
#   2. deb-src entries mirroring the machine's own apt sources (for
#      build-deps.sh), via scripts/deps/enable-deb-src.sh.
#   3. The zh_CN.UTF-8 locale (C.UTF-8 is part of Debian's libc-bin and stays).
#   4. The npm packages of the manifest validator (tests/tools/pack/publish/validator).
#   5. scripts/build-deps.sh: the MinGW libraries in the dependency cache
#      (nothing to do when its recipe is unchanged).  Run as the invoking user
#      when started through sudo, so the cache lands in that user's $HOME.
# The last line of stdout is the dependency cache root.
#
# Usage (as root):  sudo bash scripts/bootstrap.sh [--demo]
set -euo pipefail

SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
level=all
case "${1:-}" in
  --demo) level=demo ;;
  "") ;;
  *) echo "bootstrap.sh: unknown argument: $1 (only --demo)" >&2; exit 2 ;;
esac

if [[ $(id -u) -ne 0 ]]; then
  echo "bootstrap.sh installs Debian packages and must run as root. Run:" >&2
  echo "  sudo bash $SCRIPT_DIR/bootstrap.sh" >&2
  exit 1
fi

log() { printf '[bootstrap] %s\n' "$*" >&2; }

# What make demo needs.
DEMO_PACKAGES=(
  # compilers and build tools; of MinGW only the POSIX-threads compilers the
  # toolchain files name (the g++-mingw-w64-* packages bring the Win32-threads
  # ones as well, twice the size)
  build-essential cmake dpkg-dev patch bzip2 xz-utils
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64 mingw-w64-tools
  # native libraries of the packaging tool
  libcli11-dev nlohmann-json3-dev libtomlplusplus-dev
  zlib1g-dev libpng-dev libjpeg-dev libgif-dev
  libdeflate-dev liblzma-dev
  # Wine: loader, X server, screenshots, fonts, locale
  wine64 xvfb xauth x11-utils imagemagick
  libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1
  fonts-wine fonts-wqy-microhei fonts-dejavu-core locales
  # scripts; PE headers read (the demo checks its installers with pefile)
  python3 util-linux coreutils mawk python3-pefile
)
# What only the tests, the fuzz targets and the benchmarks need besides.
TEST_PACKAGES=(
  # the fuzz targets (libFuzzer) and the native test frameworks
  clang libclang-rt-14-dev libgtest-dev libgmock-dev
  # archives from other tools, written by the packaging tool's tests
  zip unzip 7zip libarchive-tools
  # the installer builder the bench compares sizes and times with
  nsis
  # readers of the installer executable: resources, signing
  icoutils osslsigncode openssl
  # the winget manifests read back by an independent validator (npm's ajv;
  # Debian's npm package only where node came without its own npm, below)
  nodejs
  # a reader of the shortcuts the installer saves (target, AppUserModelID)
  liblnk-utils
  # the i686 product's tests in an emulated machine
  qemu-system-x86 qemu-utils debootstrap e2fsprogs
)
PACKAGES=("${DEMO_PACKAGES[@]}")
[[ $level == all ]] && PACKAGES+=("${TEST_PACKAGES[@]}")

# One dpkg-query for all (unknown names only print to stderr).
declare -A installed=()
while read -r name status; do
  [[ "$status" == ii* ]] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
done
if [[ $level == all ]] && ! command -v npm >/dev/null; then missing+=(npm); fi

# deb-src entries (a file of our own, from the machine's Debian sources).
debsrc=$(bash "$SCRIPT_DIR/deps/enable-deb-src.sh")

# apt-get update only when something needs it: packages to install, new
# deb-src entries, or a dependency build that still has to download sources
# without the source indexes at hand.
need_update=0
((${#missing[@]})) && need_update=1
[[ "$debsrc" == changed ]] && need_update=1
deps_ready=0
if bash "$SCRIPT_DIR/build-deps.sh" --check >/dev/null 2>&1; then deps_ready=1; fi
if ((!deps_ready)) && [[ -z "$(apt-cache showsrc --only-source zlib 2>/dev/null | grep '^Version:')" ]]; then
  need_update=1
fi

export DEBIAN_FRONTEND=noninteractive
if ((need_update)); then
  log "apt-get update"
  apt-get update -q >&2
fi
if ((${#missing[@]})); then
  log "installing: ${missing[*]}"
  apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
else
  log "all packages present"
fi

# Locales: zh_CN.UTF-8 for the Wine tests (Chinese texts); keep C.UTF-8.
have_locale() { locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/' | grep -qx "$1"; }
if ! have_locale zh_cn.utf8; then
  log "generating zh_CN.UTF-8"
  touch /etc/locale.gen
  if grep -qE '^[# ]*zh_CN\.UTF-8 UTF-8' /etc/locale.gen; then
    sed -i -E 's/^[# ]*(zh_CN\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  else
    echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
  fi
  locale-gen >&2
fi
have_locale zh_cn.utf8 || { log "zh_CN.UTF-8 locale still missing"; exit 1; }
have_locale c.utf8 || log "warning: C.UTF-8 locale missing (it ships with libc-bin)"

# The manifest validator's npm packages, from its lock file into its own
# folder (never global); again only when the lock file changed.
validator="$SCRIPT_DIR/../tests/tools/pack/publish/validator"
if [[ $level == all ]] && ! cmp -s "$validator/package-lock.json" "$validator/node_modules/.zipsetup-lock"; then
  log "npm ci in tests/tools/pack/publish/validator"
  (cd "$validator" && npm ci --no-audit --no-fund --loglevel=error >&2)
  cp "$validator/package-lock.json" "$validator/node_modules/.zipsetup-lock"
fi

# MinGW dependencies, in the cache of the user who asked for the set-up.
if [[ -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]]; then
  log "building the dependencies as $SUDO_USER"
  sudo -u "$SUDO_USER" -H env ${ZIPSETUP_DEPS_CACHE:+ZIPSETUP_DEPS_CACHE="$ZIPSETUP_DEPS_CACHE"} \
    bash "$SCRIPT_DIR/build-deps.sh"
else
  bash "$SCRIPT_DIR/build-deps.sh"
fi
