#!/usr/bin/env bash
# Debian packages the product tests need on the host: the emulator and its
# image tool, debootstrap and the ext4 tools for the machine image.  Installs
# only what is missing (no network when all is there); needs root for that.
set -euo pipefail
PACKAGES=(qemu-system-x86 qemu-utils debootstrap e2fsprogs)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2> /dev/null | grep -q '^ii' || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0
if [[ $(id -u) -ne 0 ]]; then
  echo "product tests need: ${missing[*]}; run as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "[product] installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update > /dev/null
apt-get install -y --no-install-recommends "${missing[@]}" > /dev/null
