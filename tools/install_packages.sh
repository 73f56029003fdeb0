#!/usr/bin/env bash
# Installs the Debian packages that a set of Tavrin's builds needs and that
# this machine lacks.  `make all` (and so `make run` and `make test`) calls it
# with `build`, `make bench` and `make compare` with `bench`, `make fuzz` with
# `fuzz`, and .ci/run with `ci`:
#
#   tools/install_packages.sh [build|bench|fuzz|ci]     (default: build)
#
#   build  the compiler, CMake, make, and the libraries of the programs and
#          the tests: GoogleTest, Boost.Math, zlib, oneTBB, and OpenMPI (its
#          headers and mpirun: the fast mode over ranks and its tests)
#   bench  build, and Google Benchmark
#   fuzz   build, and clang with libFuzzer's runtime
#   ci     all of them, and groff (the manual pages), gzip and dpkg-dev (the
#          Debian package), Chromium and PIL (the checks of the drawings and
#          reports in a browser)
#
# When nothing is missing it prints nothing and asks apt-get nothing.
# Otherwise it installs what is missing with apt-get: directly as root; else
# through `sudo -n` when sudo needs no password; else, when standard input is
# a terminal, through sudo, which asks for the password there.  Where none of
# these can install, it prints the apt-get line that would, and exits 1.
#
# Each package is known by a file it installs or by a command on PATH.  The
# files are looked for under $TAVRIN_PACKAGE_ROOT (default: /), so that a test
# can point the checks at a folder of its own.
set -u

root=${TAVRIN_PACKAGE_ROOT:-}
root=${root%/}
me=tools/install_packages.sh
set_name=${1:-build}

# One check a line: the package, then `command NAME` or `file PATTERN`.
build='g++ command g++
cmake command cmake
make command make
libgtest-dev file /usr/include/gtest/gtest.h
libboost-dev file /usr/include/boost/math/special_functions/beta.hpp
zlib1g-dev file /usr/include/zlib.h
libtbb-dev file /usr/include/oneapi/tbb.h
libopenmpi-dev file /usr/lib/*/openmpi/include/mpi.h
openmpi-bin command mpirun'
bench='libbenchmark-dev file /usr/include/benchmark/benchmark.h'
fuzz='clang command clang++
libclang-rt-14-dev file /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
ci_only='groff-base command groff
gzip command gzip
dpkg-dev command dpkg-shlibdeps
chromium command chromium
python3-pil file /usr/lib/python3/dist-packages/PIL/__init__.py'

case $set_name in
  build) checks=$build ;;
  bench) checks="$build
$bench" ;;
  fuzz) checks="$build
$fuzz" ;;
  ci) checks="$build
$bench
$fuzz
$ci_only" ;;
  *)
    echo "usage: $me [build|bench|fuzz|ci]" >&2
    exit 2
    ;;
esac

# The packages of $checks whose command or file is not there, on one line.
missing_packages() {
  local package kind what found list=""
  while read -r package kind what; do
    found=0
    if [ "$kind" = command ]; then
      command -v "$what" >/dev/null 2>&1 && found=1
    else
      compgen -G "$root$what" >/dev/null && found=1
    fi
    [ $found -eq 1 ] || list="$list $package"
  done <<<"$checks"
  echo "${list# }"
}

missing=$(missing_packages)
[ -n "$missing" ] || exit 0

line="apt-get install -y $missing"
cannot() {
  echo "$me: Tavrin's $set_name set needs packages that are not installed: $missing." >&2
  echo "$1  As root, install them with:" >&2
  echo "  $line" >&2
  echo "(run apt-get update first on a machine that has never fetched its package lists)" >&2
  exit 1
}

if ! command -v apt-get >/dev/null 2>&1; then
  cannot "This system has no apt-get (the names are Debian's packages)."
fi
as=()
how="as root"
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    cannot "Not root, and there is no sudo."
  elif sudo -n true >/dev/null 2>&1; then
    as=(sudo -n)
    how="through sudo"
  elif [ -t 0 ]; then
    as=(sudo)
    how="through sudo, which asks for your password"
  else
    cannot "Not root, sudo needs a password, and there is no terminal to ask for it."
  fi
fi

echo "$me: installing $missing with apt-get, $how" >&2
apt() { "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }
apt update -qq >&2 || cannot "apt-get update failed."
apt install -y -qq $missing >&2 || cannot "apt-get install failed."
still=$(missing_packages)
[ -z "$still" ] || {
  missing=$still
  line="apt-get install -y $missing"
  cannot "apt-get ran, but these are still missing."
}
exit 0
