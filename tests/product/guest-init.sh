#!/bin/bash
# PID 1 of the product test machine.  Mounts the kernel file systems itself,
# mounts the host's share (9p, tag "zsshare") at /share and then, by the
# kernel command line's zipsetup.mode:
#   prepare  makes the two Wine prefixes once, when the image is built
#            (log and result in /share/prepare.log, /share/prepare.ok);
#   test     runs /share/runner/runner.py, which writes its results into
#            /share/out.
# Whatever happens, the machine then syncs and powers off through sysrq.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root USER=root LOGNAME=root LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 TZ=UTC

say() { echo "zipsetup-init: $*" > /dev/console 2>/dev/null || echo "zipsetup-init: $*"; }

power_off() {
  sync
  umount /share 2>/dev/null
  sync
  echo 1 > /proc/sys/kernel/sysrq 2>/dev/null
  echo s > /proc/sysrq-trigger
  echo u > /proc/sysrq-trigger
  echo o > /proc/sysrq-trigger
  sleep 30
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
mount -t tmpfs -o mode=1777 shm /dev/shm
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=755 tmpfs /run
mount -o remount,rw / 2>/dev/null
hostname zsguest 2>/dev/null
ulimit -n 4096 2>/dev/null

mode=test
for word in $(cat /proc/cmdline); do
  case "$word" in
    zipsetup.mode=*) mode=${word#zipsetup.mode=} ;;
  esac
done

modprobe 9pnet_virtio 2>/dev/null
modprobe 9p 2>/dev/null
mkdir -p /share
if ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=none zsshare /share; then
  say "the share zsshare cannot be mounted"
  power_off
fi
say "mode $mode, $(nproc) processors, $(awk '/MemTotal/ {print $2}' /proc/meminfo) kB"

WINE_OVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

# The wineserver of a prefix has ended (all its processes gone and the
# registry saved); when it has not within the time, what still runs is logged.
wait_server() {
  local server=$1 label=$2 began=$SECONDS
  timeout -k 10 300 "$server" -w
  local rc=$?
  echo "$label: wineserver -w $rc after $((SECONDS - began)) s" >> /share/prepare.log
  if [[ $rc != 0 ]]; then
    ps -eo pid,etime,args >> /share/prepare.log
    timeout -k 10 60 "$server" -k
  fi
}

# One Wine prefix.  The user settings are in place before the first Wine
# process starts: the null graphics driver (there is no display in this
# machine), no crash dialog, no menu builder, no .NET or HTML engine set-up.
# Then wineboot, the machine settings (no crash debugger), Wine's own fonts,
# and the user's shell folders as real folders inside the prefix.
make_prefix() {
  local prefix=$1 arch=$2 loader=$3 server=$4 label=$5
  (
    export WINEPREFIX=$prefix WINEARCH=$arch WINELOADER=$loader WINESERVER=$server
    export WINEDEBUG=-all WINEDLLOVERRIDES=$WINE_OVERRIDES
    unset DISPLAY
    mkdir -p "$prefix"
    cat > "$prefix/user.reg" <<'REG'
WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

[Software\\Wine\\DllOverrides] 1700000000
"mscoree"=""
"mshtml"=""
"winemenubuilder.exe"=""

[Software\\Wine\\Drivers] 1700000000
"Graphics"="null"

[Software\\Wine\\WineDbg] 1700000000
"ShowCrashDialog"=dword:00000000
REG
    say "$label: wineboot"
    local began=$SECONDS
    timeout -k 10 900 "$loader" wineboot -i > "/share/prepare-$label-wineboot.out" 2>&1
    echo "$label: wineboot $? after $((SECONDS - began)) s" >> /share/prepare.log
    cat > /tmp/settings.reg <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=""
"Auto"="0"
REG
    timeout -k 10 300 "$loader" regedit /S 'Z:\tmp\settings.reg' > "/share/prepare-$label-regedit.out" 2>&1
    echo "$label: regedit $?" >> /share/prepare.log
    wait_server "$server" "$label"
    mkdir -p "$prefix/drive_c/windows/Fonts"
    cp -n /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null
    for user in "$prefix"/drive_c/users/*; do
      [[ -d "$user" && ! -L "$user" ]] || continue
      for entry in "$user"/*; do
        if [[ -L "$entry" ]]; then rm -f "$entry"; mkdir -p "$entry"; fi
      done
      mkdir -p "$user/Desktop"
    done
  )
}

case "$mode" in
  prepare)
    : > /share/prepare.log
    mkdir -p /opt/zipsetup
    make_prefix /opt/zipsetup/prefix64 win64 /usr/lib/wine/wine64 /usr/lib/wine/wineserver64 prefix64
    make_prefix /opt/zipsetup/prefix32 win32 /usr/lib/wine/wine /usr/lib/wine/wineserver32 prefix32
    ok=1
    grep -q '"Graphics"="null"' /opt/zipsetup/prefix64/user.reg || ok=0
    grep -q '"Graphics"="null"' /opt/zipsetup/prefix32/user.reg || ok=0
    grep -q '"Debugger"=""' /opt/zipsetup/prefix64/system.reg || ok=0
    grep -q '"Debugger"=""' /opt/zipsetup/prefix32/system.reg || ok=0
    [[ -d /opt/zipsetup/prefix64/drive_c/windows/syswow64 ]] || ok=0
    [[ ! -d /opt/zipsetup/prefix32/drive_c/windows/syswow64 ]] || ok=0
    [[ -d "/opt/zipsetup/prefix64/drive_c/Program Files (x86)" ]] || ok=0
    df -k / >> /share/prepare.log
    if [[ $ok == 1 ]]; then echo ok > /share/prepare.ok; say "prefixes ready"; else say "prefixes incomplete"; fi
    ;;
  test)
    mkdir -p /share/out
    say "running the product tests"
    python3 /share/runner/runner.py /share > /share/out/runner.log 2>&1
    echo "$?" > /share/out/runner.exit
    say "runner ended with $(cat /share/out/runner.exit)"
    ;;
  *)
    say "unknown mode $mode"
    ;;
esac
power_off
