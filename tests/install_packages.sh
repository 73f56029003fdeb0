#!/bin/sh
# Checks tools/install_packages.sh without installing or removing anything:
# the files it looks for live under a scratch root (TAVRIN_PACKAGE_ROOT), and
# its PATH holds only stand-ins for the commands it looks for and for id, sudo
# and apt-get, which write down how they were called.
#
#   install_packages.sh <source dir>
set -u
script=$(cd "$1" && pwd)/tools/install_packages.sh
bash=$(command -v bash)
real_env=$(command -v env)

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
root=$scratch/root
log=$scratch/log
mkdir -p "$bin"

# Stand-ins.  id answers $FAKE_UID; sudo answers `sudo -n true` with
# $SUDO_NOPASS (0: no password needed) and otherwise runs its command, with or
# without -n; apt-get writes down its arguments and, for install, creates the
# files named in $PROVIDES, then exits with $APT_STATUS.
cat >"$bin/id" <<'EOF'
#!/bin/sh
echo "$FAKE_UID"
EOF
cat >"$bin/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$LOG"
if [ "$1" = -n ]; then
  shift
  [ "$1" = true ] && exit "$SUDO_NOPASS"
fi
exec "$@"
EOF
cat >"$bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $* (DEBIAN_FRONTEND=$DEBIAN_FRONTEND)" >>"$LOG"
if [ "$1" = install ]; then
  for file in $PROVIDES; do : >"$file"; done
fi
exit "$APT_STATUS"
EOF
ln -s "$real_env" "$bin/env"
for command in g++ cmake make mpirun clang++ groff gzip dpkg-shlibdeps chromium; do
  printf '#!/bin/sh\n' >"$bin/$command"
done
chmod +x "$bin"/*

# Every file of every set, under the scratch root.
files="usr/include/gtest/gtest.h usr/include/boost/math/special_functions/beta.hpp
usr/include/zlib.h usr/include/oneapi/tbb.h usr/include/benchmark/benchmark.h
usr/lib/x86_64-linux-gnu/openmpi/include/mpi.h
usr/lib/llvm-15/lib/clang/15.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
usr/lib/python3/dist-packages/PIL/__init__.py"
fresh_root() {
  rm -rf "$root"
  for file in $files; do
    mkdir -p "$root/$(dirname "$file")"
    : >"$root/$file"
  done
}

# run <set> [<stdin>]: the script with the stand-ins; its exit code in $rc,
# its standard output and error in $out and $err, the calls in $calls.
run() {
  : >"$log"
  LOG=$log FAKE_UID=${FAKE_UID:-1000} SUDO_NOPASS=${SUDO_NOPASS:-1} APT_STATUS=${APT_STATUS:-0} \
    PROVIDES=${PROVIDES:-} TAVRIN_PACKAGE_ROOT=$root PATH=$bin \
    "$bash" "$script" "$1" <"${2:-/dev/null}" >"$scratch/out" 2>"$scratch/err"
  rc=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
  calls=$(cat "$log")
}

expect() {  # expect <case> <what> <got> <wanted>
  [ "$3" = "$4" ] || fail "$1: $2 is
$3
instead of
$4"
}

# Nothing missing: silence, no call, for every set and for both kinds of user.
fresh_root
for set in build bench fuzz ci; do
  for uid in 0 1000; do
    FAKE_UID=$uid run $set
    expect "all there ($set, uid $uid)" "exit code" "$rc" 0
    expect "all there ($set, uid $uid)" "output" "$out$err$calls" ""
  done
done

# Missing files and commands, by set: which packages each names, in order.
while read -r set remove package_list; do
  fresh_root
  rm -f "$root/$remove"
  # A name without a slash is a command: its stand-in is taken away.
  case $remove in */*) ;; *) mv "$bin/$remove" "$bin/$remove.away" ;; esac
  run "$set"
  case $remove in */*) ;; *) mv "$bin/$remove.away" "$bin/$remove" ;; esac
  expect "$set without $remove" "exit code" "$rc" 1
  case $err in
    *"
  apt-get install -y $package_list
"*) ;;
    *) fail "$set without $remove: no line 'apt-get install -y $package_list' in
$err" ;;
  esac
  expect "$set without $remove" "the calls" "$calls" "sudo -n true"
done <<'EOF'
build usr/include/oneapi/tbb.h libtbb-dev
build cmake cmake
build mpirun openmpi-bin
bench usr/include/benchmark/benchmark.h libbenchmark-dev
fuzz usr/lib/llvm-15/lib/clang/15.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev
ci usr/include/benchmark/benchmark.h libbenchmark-dev
ci usr/lib/python3/dist-packages/PIL/__init__.py python3-pil
ci chromium chromium
EOF
# Google Benchmark is no part of the build set.
fresh_root
rm -f "$root/usr/include/benchmark/benchmark.h"
run build
expect "build without benchmark" "exit code and output" "$rc:$out$err$calls" "0:"

# Two missing, as root: apt-get is run directly, update first, then one install
# of both; the files it brings make the check pass.
installs="apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get install -y -qq zlib1g-dev libtbb-dev (DEBIAN_FRONTEND=noninteractive)"
provides="$root/usr/include/zlib.h $root/usr/include/oneapi/tbb.h"
fresh_root
rm -f "$root/usr/include/zlib.h" "$root/usr/include/oneapi/tbb.h"
FAKE_UID=0 PROVIDES=$provides run build
expect "root" "exit code" "$rc" 0
expect "root" "the calls" "$calls" "$installs"
expect "root" "standard output" "$out" ""
expect "root" "standard error" "$err" \
  "tools/install_packages.sh: installing zlib1g-dev libtbb-dev with apt-get, as root"

# Not root, sudo without a password: the same through sudo -n.
fresh_root
rm -f "$root/usr/include/zlib.h" "$root/usr/include/oneapi/tbb.h"
SUDO_NOPASS=0 PROVIDES=$provides run build
expect "sudo -n" "exit code" "$rc" 0
expect "sudo -n" "the calls" "$calls" "sudo -n true
sudo -n env DEBIAN_FRONTEND=noninteractive apt-get update -qq
apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq zlib1g-dev libtbb-dev
apt-get install -y -qq zlib1g-dev libtbb-dev (DEBIAN_FRONTEND=noninteractive)"

# Not root, sudo wants a password, standard input a terminal: sudo may ask.
if command -v script >/dev/null 2>&1; then
  fresh_root
  rm -f "$root/usr/include/zlib.h" "$root/usr/include/oneapi/tbb.h"
  : >"$log"
  LOG=$log FAKE_UID=1000 SUDO_NOPASS=1 APT_STATUS=0 PROVIDES=$provides TAVRIN_PACKAGE_ROOT=$root \
    SHELL=/bin/sh script -qec "PATH=$bin $bash $script build" /dev/null >/dev/null 2>&1
  rc=$?
  expect "sudo with a terminal" "exit code" "$rc" 0
  expect "sudo with a terminal" "the calls" "$(cat "$log")" "sudo -n true
sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq zlib1g-dev libtbb-dev
apt-get install -y -qq zlib1g-dev libtbb-dev (DEBIAN_FRONTEND=noninteractive)"
else
  echo "script(1) is not installed: the case of a terminal is left out"
fi

# Where nothing can install: the reason, the line, exit 1, no apt-get call.
# No sudo at all; and apt-get that ran but did not bring the files; and a
# system without apt-get.
fresh_root
rm -f "$root/usr/include/zlib.h"
mv "$bin/sudo" "$bin/sudo.away"
run build
mv "$bin/sudo.away" "$bin/sudo"
expect "no sudo" "exit code and calls" "$rc:$calls" "1:"
expect "no sudo" "standard error" "$err" \
  "tools/install_packages.sh: Tavrin's build set needs packages that are not installed: zlib1g-dev.
Not root, and there is no sudo.  As root, install them with:
  apt-get install -y zlib1g-dev
(run apt-get update first on a machine that has never fetched its package lists)"
expect "no sudo" "standard output" "$out" ""

FAKE_UID=0 run build
expect "nothing brought" "exit code" "$rc" 1
case $err in
  *"apt-get ran, but these are still missing."*"apt-get install -y zlib1g-dev"*) ;;
  *) fail "nothing brought: standard error is
$err" ;;
esac

FAKE_UID=0 APT_STATUS=100 run build
expect "apt-get fails" "exit code" "$rc" 1
case $err in *"apt-get update failed."*) ;; *) fail "apt-get fails: $err" ;; esac

mv "$bin/apt-get" "$bin/apt-get.away"
FAKE_UID=0 run build
mv "$bin/apt-get.away" "$bin/apt-get"
expect "no apt-get" "exit code and calls" "$rc:$calls" "1:"
case $err in *"This system has no apt-get"*"apt-get install -y zlib1g-dev"*) ;;
  *) fail "no apt-get: $err" ;; esac

run nonsense
expect "unknown set" "exit code" "$rc" 2
expect "unknown set" "standard error" "$err" \
  "usage: tools/install_packages.sh [build|bench|fuzz|ci]"

[ $failed -eq 0 ] || exit 1
echo "install_packages.sh: every case as expected"
