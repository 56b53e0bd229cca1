#!/usr/bin/env bash
# The machine image of the product tests: a Debian 12 amd64 system with Wine
# (64-bit loader and the i386 32-bit side), a kernel, and our init, made by
# this script alone and cached by the hash of its recipe under
#   ${ZIPSETUP_CACHE:-$HOME/.cache/zipsetup}/product-image-<hash>/
#     root.ext4    ext4 file system (sparse, about 6 GB), never changed by a test
#     vmlinuz      kernel
#     initrd.img   initramfs
#     recipe.txt   what the hash covers
# The recipe is this script, tests/product/guest-init.sh and the Debian
# mirror and suite.  The Wine prefixes are made inside the machine on a first
# boot (guest-init.sh, mode prepare), since this host runs no 32-bit code.
#
# Usage (as root): bash tests/product/image.sh   prints the image folder on
# its last line of stdout; --print-dir only prints where it would be.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CACHE=${ZIPSETUP_CACHE:-$HOME/.cache/zipsetup}
SUITE=bookworm
SIZE=6G
# Packages of the image.  The kernel's initramfs brings virtio and ext4;
# kmod loads the 9p modules at run time.
BASE_PACKAGES=linux-image-amd64,kmod,procps,locales,initramfs-tools
I386_PACKAGES=(wine wine64 wine32:i386 libwine libwine:i386 fonts-wine python3)

log() { printf '[product-image] %s\n' "$*" >&2; }

# The Debian mirror as this machine's apt is configured: the URIs of the
# deb822 stanza (or sources.list line) that carries the suite.
debian_mirror() {
  local f uri
  for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    uri=$(awk -v suite="$SUITE" '
      BEGIN { RS=""; FS="\n" }
      {
        u=""; s=0; t=0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { u=$i; sub(/^URIs:[ \t]*/, "", u); split(u, a, /[ \t]+/); u=a[1] }
          if ($i ~ /^Suites:/) { n=split($i, b, /[ \t]+/); for (j = 2; j <= n; j++) if (b[j] == suite) s=1 }
          if ($i ~ /^Types:/ && $i ~ /(^|[ \t])deb([ \t]|$)/) t=1
        }
        if (u != "" && s && t) { print u; exit }
      }' "$f")
    if [[ -n $uri ]]; then echo "$uri"; return 0; fi
  done
  if [[ -f /etc/apt/sources.list ]]; then
    uri=$(awk -v suite="$SUITE" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($(i+1) == suite) { print $i; exit } } }' /etc/apt/sources.list)
    if [[ -n $uri ]]; then echo "$uri"; return 0; fi
  fi
  return 1
}

MIRROR=$(debian_mirror) || { log "no Debian $SUITE mirror in the apt sources of this machine"; exit 1; }

recipe() {
  echo "suite=$SUITE mirror=$MIRROR size=$SIZE"
  echo "base=$BASE_PACKAGES"
  echo "i386=${I386_PACKAGES[*]}"
  sha256sum "$HERE/image.sh" "$HERE/guest-init.sh" | awk '{print $1}'
}
HASH=$(recipe | sha256sum | cut -c1-16)
DIR=$CACHE/product-image-$HASH

if [[ ${1:-} == --print-dir ]]; then echo "$DIR"; exit 0; fi
if [[ -f $DIR/.complete ]]; then echo "$DIR"; exit 0; fi

if [[ $(id -u) -ne 0 ]]; then
  log "building the machine image needs root (debootstrap, chroot). Run: sudo bash $HERE/image.sh"
  exit 1
fi
for tool in debootstrap mkfs.ext4 qemu-system-x86_64 qemu-img; do
  command -v "$tool" > /dev/null || PATH=$PATH:/usr/sbin:/sbin
  command -v "$tool" > /dev/null || { log "$tool missing: run bash $HERE/host-packages.sh"; exit 1; }
done

mkdir -p "$CACHE"
exec 9> "$CACHE/product-image.lock"
flock 9
if [[ -f $DIR/.complete ]]; then echo "$DIR"; exit 0; fi

WORK=$CACHE/product-image-$HASH.tmp
ROOT=$WORK/rootfs
cleanup() {
  local m
  for m in dev/pts dev proc sys; do
    mountpoint -q "$ROOT/$m" 2>/dev/null && umount -l "$ROOT/$m"
  done
  return 0
}
trap cleanup EXIT
cleanup
rm -rf "$WORK"
mkdir -p "$WORK"
start=$(date +%s)

log "debootstrap $SUITE (minbase) from $MIRROR"
if ! debootstrap --variant=minbase --arch=amd64 --include="$BASE_PACKAGES" \
    --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
    "$SUITE" "$ROOT" "$MIRROR" > "$WORK/debootstrap.log" 2>&1; then
  tail -30 "$WORK/debootstrap.log" >&2
  log "debootstrap failed; log: $WORK/debootstrap.log"
  exit 1
fi

# Wine with its 32-bit side from the i386 architecture, installed in the
# chroot from the same mirror.
rm -f "$ROOT"/etc/apt/sources.list.d/*
echo "deb $MIRROR $SUITE main" > "$ROOT/etc/apt/sources.list"
mount --bind /proc "$ROOT/proc"
mount --bind /sys "$ROOT/sys"
mount --bind /dev "$ROOT/dev"
mount --bind /dev/pts "$ROOT/dev/pts"
in_root() { LANG=C.UTF-8 LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive chroot "$ROOT" "$@"; }
log "apt: ${I386_PACKAGES[*]}"
{
  in_root dpkg --add-architecture i386 &&
    in_root apt-get update &&
    in_root apt-get install -y --no-install-recommends "${I386_PACKAGES[@]}"
} > "$WORK/apt.log" 2>&1 || { tail -30 "$WORK/apt.log" >&2; log "apt in the image failed; log: $WORK/apt.log"; exit 1; }

echo "zh_CN.UTF-8 UTF-8" > "$ROOT/etc/locale.gen"
in_root locale-gen > "$WORK/locale.log" 2>&1 || { cat "$WORK/locale.log" >&2; exit 1; }
in_root apt-get clean
cleanup
rm -rf "$ROOT"/var/lib/apt/lists/* "$ROOT"/usr/share/doc/* "$ROOT"/usr/share/man/*
echo zsguest > "$ROOT/etc/hostname"
install -m 755 "$HERE/guest-init.sh" "$ROOT/sbin/zipsetup-init"

kernel=$(ls "$ROOT"/boot/vmlinuz-* | sort -V | tail -1)
initrd=$(ls "$ROOT"/boot/initrd.img-* | sort -V | tail -1)
[[ -f $kernel && -f $initrd ]] || { log "no kernel or initrd in the image"; exit 1; }
cp "$kernel" "$WORK/vmlinuz"
cp "$initrd" "$WORK/initrd.img"

log "ext4 file system ($SIZE, sparse) from the tree"
truncate -s "$SIZE" "$WORK/root.ext4"
mkfs.ext4 -q -F -L zsroot -E lazy_itable_init=0 -d "$ROOT" "$WORK/root.ext4" "$SIZE" > "$WORK/mkfs.log" 2>&1 ||
  { cat "$WORK/mkfs.log" >&2; exit 1; }
rm -rf "$ROOT"

# First boot: the Wine prefixes, written into root.ext4 itself.
log "first boot: making the Wine prefixes inside the machine"
share=$WORK/share
mkdir -p "$share"
timeout -k 10 1500 bash "$HERE/boot.sh" --image "$WORK" --disk "$WORK/root.ext4" --format raw \
  --share "$share" --mode prepare --serial "$WORK/prepare-serial.log" || true
cp "$share"/prepare* "$WORK/" 2>/dev/null || true
if [[ ! -f $share/prepare.ok ]]; then
  tail -40 "$WORK/prepare-serial.log" >&2 || true
  log "the Wine prefixes were not made; logs in $WORK"
  exit 1
fi
rm -rf "$share"
recipe > "$WORK/recipe.txt"
echo "built in $(($(date +%s) - start)) s" >> "$WORK/recipe.txt"
touch "$WORK/.complete"
rm -rf "$DIR"
mv "$WORK" "$DIR"
# Older images of this recipe's predecessors are no longer used.
for old in "$CACHE"/product-image-*; do
  [[ $old == "$DIR" || ! -d $old ]] && continue
  [[ $old == *.tmp ]] && continue
  rm -rf "$old"
done
log "image ready in $(($(date +%s) - start)) s: $DIR ($(du -sh --apparent-size "$DIR/root.ext4" | cut -f1) apparent, $(du -sh "$DIR/root.ext4" | cut -f1) used)"
echo "$DIR"
