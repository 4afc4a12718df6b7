#!/usr/bin/env bash
# A small virtual machine with a real PPP link, for the simulated router:
# the build machine's kernel has no PPP, Debian's own kernel has it as
# modules. The VM boots Debian's linux-image-6.1.0-*-amd64 under qemu (TCG,
# no network device: its addresses exist only inside it) from an initramfs
# holding busybox, pppd and chat, the libraries they and the project's
# programs load, the PPP modules and the project's install tree (a
# `cmake --install` of the release build, under /usr/local).
#   scripts/ppp-vm.sh prepare               fetch and build what is missing
#   scripts/ppp-vm.sh run [OPTIONS] -- CMD ARGS...
#       boots, runs CMD in the VM (PPP modules loaded; /proc, /sys,
#       /dev/pts and /tmp mounted; /dev/ppp there), streams its output,
#       powers the VM off and exits with CMD's status (124: over the time
#       limit, 125: the VM ended without saying CMD's status)
#     --timeout SECONDS   CMD's time limit in the VM (default 300)
#     --add FILE          copy FILE to /add/ in the VM (repeatable)
#     --build DIR         the release build to install (default build/release)
#     --smp N             the VM's processors (default 1)
# The packages come from Debian with apt-get download into
# build/ppp-vm/debs and stay there: later runs use them without asking apt.
# The pieces of the initramfs are kept under build/ppp-vm and made again
# only when what they are made from changed: the system part (kernel
# modules, busybox, ppp, libraries) when a package did, the project part
# when its install tree did. Several runs may go side by side; each has its
# own directory for its command.
# Environment: LIB3G_VM_BUILT=1 (the build is made: install it as it is),
# LIB3G_VM_QEMU (default qemu-system-x86_64), LIB3G_VM_MEMORY
# (MiB, default 512), LIB3G_VM_TB_SIZE (MiB of TCG translation cache,
# default 64).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=$here/build/ppp-vm
qemu=${LIB3G_VM_QEMU:-qemu-system-x86_64}
memory=${LIB3G_VM_MEMORY:-512}
# TCG's translation cache: qemu's default on a 64-bit host is 1 GiB, which
# a VM that runs for minutes fills (its qemu grew to 800 MB resident, and
# forty side by side ran a 23 GiB machine out of memory); a small VM's
# code fits in far less.
tb_size=${LIB3G_VM_TB_SIZE:-64}
modules=(slhc ppp_generic ppp_async ppp_deflate bsd_comp)

die() { echo "ppp-vm: $*" >&2; exit 2; }
say() { echo "ppp-vm: $*" >&2; }

# One preparing run at a time; runs that only boot share the pieces.
lock_cache() {
  mkdir -p "$cache"
  exec 8>>"$cache/.lock"
  flock 8
}
unlock_cache() { flock -u 8; }

# The Debian packages, fetched once. The kernel is the one Debian's
# linux-image-amd64 names now (the -cloud- kernels have no PPP).
fetch_debs() {
  local debs=$cache/debs want=() p
  mkdir -p "$debs"
  ls "$debs"/linux-image-6.1.0-*-amd64_*.deb >/dev/null 2>&1 || want+=(kernel)
  for p in busybox-static ppp; do
    ls "$debs"/"${p}"_*.deb >/dev/null 2>&1 || want+=("$p")
  done
  [ ${#want[@]} -gt 0 ] || return 0
  local kernel
  kernel=$(apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-6\.1\.0-[0-9]*-amd64\)$/\1/p' | head -n 1)
  if [ -z "$kernel" ]; then
    say "apt knows no linux-image-amd64 yet: apt-get update"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    $SUDO apt-get update -qq
    kernel=$(apt-cache depends linux-image-amd64 |
      sed -n 's/^ *Depends: \(linux-image-6\.1\.0-[0-9]*-amd64\)$/\1/p' | head -n 1)
    [ -n "$kernel" ] || die "apt names no linux-image-6.1.0-*-amd64 for linux-image-amd64"
  fi
  local names=()
  for p in "${want[@]}"; do
    if [ "$p" = kernel ]; then names+=("$kernel"); else names+=("$p"); fi
  done
  say "downloading ${names[*]}"
  local tmp
  tmp=$(mktemp -d "$cache/dl.XXXXXX")
  # apt's own user must be able to write the download directory.
  chmod 755 "$tmp"
  (cd "$tmp" && apt-get download -q "${names[@]}" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2) ||
    { rm -rf "$tmp"; die "apt-get download ${names[*]} failed"; }
  mv "$tmp"/*.deb "$debs"/
  rm -rf "$tmp"
}

# The kernel, uncompressed (qemu boots its ELF image through the PVH entry
# about 2.5 s sooner than the bzImage, which decompresses itself first),
# and the system part of the initramfs.
build_system() {
  local debs=$cache/debs stamp key
  key=$(cd "$debs" && ls -1 ./*.deb | sort | tr '\n' ' ')$(declare -f build_system copy_libs write_init | sha256sum | cut -c1-16)
  stamp=$cache/system.key
  if [ -s "$cache/vmlinux" ] && [ -s "$cache/system.cpio.gz" ] && [ -f "$stamp" ] &&
     [ "$(cat "$stamp")" = "$key" ]; then
    return 0
  fi
  say "building the kernel image and the system part of the initramfs"
  local x=$cache/extract root=$cache/system
  rm -rf "$x" "$root"
  mkdir -p "$x" "$root"
  local deb
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$x"; done
  local vmlinuz
  vmlinuz=$(ls "$x"/boot/vmlinuz-6.1.0-*-amd64 | head -n 1)
  [ -f "$vmlinuz" ] || die "no vmlinuz in the kernel package"
  python3 - "$vmlinuz" "$cache/vmlinux.new" << 'PY'
import lzma, sys
data = open(sys.argv[1], 'rb').read()
# The bzImage carries the kernel as one xz stream (Debian's CONFIG_KERNEL_XZ).
start = data.find(b'\xfd7zXZ\x00')
if start < 0:
    sys.exit('no xz stream in ' + sys.argv[1])
image = lzma.LZMADecompressor().decompress(data[start:])
if image[:4] != b'\x7fELF':
    sys.exit('the xz stream of ' + sys.argv[1] + ' is no ELF image')
open(sys.argv[2], 'wb').write(image)
PY
  mv "$cache/vmlinux.new" "$cache/vmlinux"
  cp "$x/bin/busybox" "$cache/busybox"
  mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,etc/ppp,lib/ppp,lib64,dev,proc,sys,tmp,run,var/run,var/lock,var/log,root}
  cp "$x/bin/busybox" "$root/bin/busybox"
  local m f
  for m in "${modules[@]}"; do
    f=$(find "$x/lib/modules" -name "$m.ko" | head -n 1)
    [ -n "$f" ] || die "no $m.ko in the kernel package"
    cp "$f" "$root/lib/ppp/"
  done
  cp "$x/usr/sbin/pppd" "$x/usr/sbin/chat" "$root/usr/sbin/"
  # The VM's pppd takes all its options from its command line and files
  # named there: Debian's /etc/ppp/options asks for authentication and a
  # lock directory, which neither side of the test link wants.
  echo "# The VM's pppds take their options from the command line." >"$root/etc/ppp/options"
  copy_libs "$root" "$root/usr/sbin/pppd" "$root/usr/sbin/chat"
  cat >"$root/etc/passwd" << 'END'
root:x:0:0:root:/root:/bin/sh
nobody:x:65534:65534:nobody:/nonexistent:/bin/false
END
  printf 'root:x:0:\nnogroup:x:65534:\n' >"$root/etc/group"
  echo "127.0.0.1 localhost" >"$root/etc/hosts"
  write_init "$root/init"
  pack "$root" "$cache/system.cpio.gz"
  # The unpacked kernel package is 400 MB, of which the VM takes 5 modules.
  rm -rf "$x"
  echo "$key" >"$stamp"
}

# Copies the shared libraries the given programs load (as ldd lists them,
# with the loader) into the tree at the same paths.
copy_libs() {
  local root=$1 lib
  shift
  for lib in $(ldd "$@" 2>/dev/null | awk '/=> \//{print $3} /^\t\/[^ ]*ld-linux/{print $1}' | sort -u); do
    [ -e "$root$lib" ] && continue
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}

pack() {
  (cd "$1" && find . | LC_ALL=C sort | "$cache/busybox" cpio -o -H newc 2>/dev/null) | gzip -1 >"$2.new"
  mv "$2.new" "$2"
}

# The VM's first process: mounts, the PPP modules, then the command in
# /cmd/run (written by each run), its status on the console, power off.
write_init() {
  cat >"$1" << 'END'
#!/bin/busybox sh
# Each applet where Debian has the program (/usr/bin/unshare, /sbin/ip).
/bin/busybox --install -s
export PATH=/usr/local/bin:/usr/local/sbin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /dev/shm
ln -sf /proc/self/fd /dev/fd
ip link set lo up
hostname ppp-vm
# No modules.dep in the package: each module after the ones it needs.
for m in slhc ppp_generic ppp_async ppp_deflate bsd_comp; do
  insmod /lib/ppp/$m.ko || echo "ppp-vm: insmod $m failed"
done
[ -c /dev/ppp ] || mknod /dev/ppp c 108 0
limit=$(cat /cmd/timeout)
echo "ppp-vm: up $(cut -d' ' -f1 /proc/uptime) s after boot"
cd /cmd
timeout "$limit" sh /cmd/run </dev/null
rc=$?
echo "ppp-vm: exit $rc"
sync
poweroff -f
echo o >/proc/sysrq-trigger
sleep 10
END
  chmod 755 "$1"
}

# The project part: a release build installed under /usr/local, with the
# libraries its programs load. Made again when the install tree changed.
build_project() {
  local build=$1 stage=$cache/stage
  if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    say "building $build"
    cmake -S "$here" -B "$build" -G Ninja -DLIB3G_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  # LIB3G_VM_BUILT=1: the caller has built it (the test command's build
  # step), and nothing else builds in it beside this run.
  if [ -z "${LIB3G_VM_BUILT:-}" ]; then
    cmake --build "$build" -j "${LIB3G_JOBS:-$(nproc)}" >/dev/null || die "the build in $build failed"
  fi
  rm -rf "$stage.new"
  mkdir -p "$stage.new/usr/local"
  cmake --install "$build" --prefix "$stage.new/usr/local" >/dev/null || die "cmake --install $build failed"
  # Only what runs: no headers, static archives or manual pages.
  rm -rf "$stage.new/usr/local/include" "$stage.new/usr/local/share/man" \
    "$stage.new/usr/local/lib/pkgconfig" "$stage.new/usr/local/lib/"*.a
  local elves
  elves=$(find "$stage.new" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
  # The system part has pppd's libraries already; the project's go here.
  local sys=$cache/system lib
  for lib in $(ldd $elves 2>/dev/null | awk '/=> \//{print $3}' | sort -u); do
    case $lib in "$stage.new"/*) continue ;; esac
    [ -e "$sys$lib" ] && continue
    mkdir -p "$stage.new$(dirname "$lib")"
    cp -L "$lib" "$stage.new$lib"
  done
  local key
  key=$(cd "$stage.new" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -c1-32)
  if [ -s "$cache/project.cpio.gz" ] && [ "$(cat "$cache/project.key" 2>/dev/null)" = "$key" ]; then
    rm -rf "$stage.new"
    return 0
  fi
  say "packing the project's install tree"
  rm -rf "$stage"
  mv "$stage.new" "$stage"
  pack "$stage" "$cache/project.cpio.gz"
  echo "$key" >"$cache/project.key"
}

prepare() {
  local build=$1
  scripts_deps
  lock_cache
  fetch_debs
  build_system
  build_project "$build"
  unlock_cache
}

scripts_deps() {
  command -v "$qemu" >/dev/null 2>&1 || "$here/scripts/deps.sh" qemu-system-x86
  command -v "$qemu" >/dev/null 2>&1 || die "no $qemu after installing qemu-system-x86"
}

# Quotes one word for the VM's sh.
quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }

run_vm() {
  local timeout=300 build=$here/build/release smp=1 adds=()
  while [ $# -gt 0 ]; do
    case $1 in
      --timeout) timeout=$2; shift 2 ;;
      --add) adds+=("$2"); shift 2 ;;
      --build) build=$2; shift 2 ;;
      --smp) smp=$2; shift 2 ;;
      --) shift; break ;;
      *) die "run: unknown option '$1'" ;;
    esac
  done
  [ $# -gt 0 ] || die "run: no command (scripts/ppp-vm.sh run -- CMD ARGS)"
  case $timeout in '' | *[!0-9]*) die "run: --timeout takes whole seconds" ;; esac
  prepare "$build"
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/ppp-vm.XXXXXX")
  # The VM is powered off when this script ends, however it ends.
  qpid=
  trap 'if [ -n "$qpid" ]; then kill "$qpid" 2>/dev/null || true; fi; rm -rf "$tmp"' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mkdir -p "$tmp/root/cmd" "$tmp/root/add"
  local f word line=exec
  for f in "${adds[@]}"; do
    [ -f "$f" ] || die "run: no file $f to add"
    cp "$f" "$tmp/root/add/"
  done
  for word in "$@"; do line="$line $(quote "$word")"; done
  printf '%s\n' "$line" >"$tmp/root/cmd/run"
  echo "$timeout" >"$tmp/root/cmd/timeout"
  pack "$tmp/root" "$tmp/cmd.cpio.gz"
  # The kernel reads the three archives one after another.
  cat "$cache/system.cpio.gz" "$cache/project.cpio.gz" "$tmp/cmd.cpio.gz" >"$tmp/initrd"
  local start=$SECONDS
  # There before the console is followed: qemu's output is redirected in
  # its own process, which may start later.
  : >"$tmp/console"
  # The console is the VM's first serial port, on this script's pipe; the
  # outer limit leaves the VM a minute to boot and power off. qemu stays in
  # this script's process group (timeout --foreground), so that a signal
  # to the group ends the VM too.
  timeout --foreground --kill-after=5 $((timeout + 60)) "$qemu" -accel "tcg,tb-size=$tb_size" -nodefaults -nographic \
    -no-reboot -smp "$smp" -m "$memory" -kernel "$cache/vmlinux" -initrd "$tmp/initrd" \
    -serial stdio -monitor none \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
    </dev/null >>"$tmp/console" 2>&1 &
  qpid=$!
  local status=125
  # Streams the console as it comes, without the firmware's screen codes
  # and carriage returns, and takes the command's status from its last line.
  # In the background, so that a signal to this script is taken at once
  # (bash waits out a foreground pipeline before its traps run).
  tail -n +1 --pid=$qpid -f "$tmp/console" |
    sed -u -e 's/\r$//' -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' -e 's/\x1bc//g' \
      -e '/^SeaBIOS (version/d' -e 's/^Booting from ROM\.\.//' &
  wait $! || true
  wait "$qpid" || true
  qpid=
  line=$(tr -d '\r' <"$tmp/console" | grep '^ppp-vm: exit [0-9]*$' | tail -n 1)
  [ -n "$line" ] && status=${line##* }
  say "the VM ran $((SECONDS - start)) s; the command's status $status"
  return "$status"
}

main() {
  case ${1:-} in
    prepare) shift; prepare "${1:-$here/build/release}" ;;
    run) shift; run_vm "$@" ;;
    *) echo "usage: scripts/ppp-vm.sh prepare [BUILD] | run [--timeout S] [--add FILE] [--build DIR] -- CMD ARGS" >&2; exit 2 ;;
  esac
}
# On one line: bash has read all of it before it runs, so a run goes on
# unharmed while the script is edited.
main "$@"; exit $?
