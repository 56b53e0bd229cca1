#!/usr/bin/env bash
# Boots the product test machine once and waits until it powers itself off.
#   boot.sh --image DIR --disk FILE [--format qcow2|raw] --share DIR
#           --mode test|prepare --serial FILE [--timeout SECONDS]
#           [--memory MB] [--scratch RAW_FILE]
# DIR holds vmlinuz and initrd.img; FILE is the root disk (an overlay for a
# test run); the share is the 9p folder "zsshare" the machine's init mounts.
# --scratch adds a second disk (/dev/vdb in the machine) for the benchmark's
# large installers; --memory sets the machine's memory (default 2048 MB).
# Software emulation (this host has no KVM): -cpu qemu64, as -cpu max with
# its SMAP made QEMU 7.2's emulation crash the guest kernel in Wine.
set -euo pipefail
image= disk= format=qcow2 share= mode=test serial= limit=1500 memory=2048 scratch=
while (($#)); do
  case $1 in
    --image) image=$2; shift 2 ;;
    --disk) disk=$2; shift 2 ;;
    --format) format=$2; shift 2 ;;
    --share) share=$2; shift 2 ;;
    --mode) mode=$2; shift 2 ;;
    --serial) serial=$2; shift 2 ;;
    --timeout) limit=$2; shift 2 ;;
    --memory) memory=$2; shift 2 ;;
    --scratch) scratch=$2; shift 2 ;;
    *) echo "boot.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -n $image && -n $disk && -n $share && -n $serial ]] || { echo "boot.sh: --image, --disk, --share and --serial are needed" >&2; exit 2; }

cache=writeback
[[ $format == qcow2 ]] && cache=unsafe
extra=()
[[ -n $scratch ]] && extra=(-drive "file=$scratch,if=virtio,format=raw,cache=unsafe")
# The serial console goes to a file (stdout of qemu), never to a pipe.
timeout -k 20 "$limit" qemu-system-x86_64 \
  -no-user-config -nodefaults -display none -no-reboot \
  -accel tcg,thread=multi -cpu qemu64 -m "$memory" -smp 2 \
  -rtc base=utc \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "console=ttyS0 root=/dev/vda rw rootfstype=ext4 init=/sbin/zipsetup-init zipsetup.mode=$mode panic=1 loglevel=4 mitigations=off" \
  -drive "file=$disk,if=virtio,format=$format,cache=$cache" "${extra[@]}" \
  -virtfs "local,path=$share,mount_tag=zsshare,security_model=none,id=zsshare" \
  -device virtio-rng-pci \
  -serial stdio < /dev/null > "$serial" 2>&1
