#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links statically, from Debian's own sources:
# libpng, libdeflate and pugixml from their source packages (apt-get source through a private
# apt configuration that adds deb-src entries for the archives and suites this machine already
# uses; the system's apt configuration is not touched), GoogleTest from the googletest
# package's sources in /usr/src/googletest, nlohmann-json's headers as they are. zlib comes
# from libz-mingw-w64-dev.
#   scripts/build-windows-deps.sh BUILD_DIR     installs into BUILD_DIR/deps/prefix
# Idempotent: a library already installed there is skipped.
set -euo pipefail
shopt -s inherit_errexit

if [ $# -ne 1 ]; then
  echo "usage: scripts/build-windows-deps.sh BUILD_DIR" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build_dir=$(cd "$1" && pwd)
deps=$build_dir/deps
prefix=$deps/prefix
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
jobs=${JOBS:-2}
mkdir -p "$prefix"

built() { [ -f "$deps/stamps/$1" ]; }
stamp() { mkdir -p "$deps/stamps" && touch "$deps/stamps/$1"; }

# The private apt configuration: its own source lists, package lists and cache.
apt_dir=$deps/apt
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)
apt_ready=0
prepare_apt() {
  [ "$apt_ready" -eq 1 ] && return
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  # One deb-src line per archive and suite the machine installs binary packages from.
  apt-cache policy | awk '$1 ~ /^[0-9]+$/ && $2 ~ /^https?:/ && $4 == "amd64" && $5 == "Packages" {
      split($3, s, "/"); print "deb-src " $2 " " s[1] " " s[2] }' | sort -u > "$apt_dir/sources.list.new"
  if [ ! -s "$apt_dir/sources.list.new" ]; then
    echo "build-windows-deps: no Debian archive found in the machine's apt sources" >&2
    exit 1
  fi
  if ! cmp -s "$apt_dir/sources.list.new" "$apt_dir/sources.list" || [ -z "$(ls "$apt_dir/lists" | grep Sources)" ]; then
    mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
    echo "build-windows-deps: fetching the source package lists" >&2
    apt-get "${apt_opts[@]}" update -qq >&2
  else
    rm -f "$apt_dir/sources.list.new"
  fi
  apt_ready=1
}

# Unpacks a Debian source package (patches applied) under deps/src and prints its folder.
fetch_source() {
  local package=$1
  mkdir -p "$deps/src/$package"
  if ! built "source-$package"; then
    prepare_apt
    rm -rf "${deps:?}/src/$package" && mkdir -p "$deps/src/$package"
    # The newest source first; a mirror without the update archive's sources still has the
    # release suite's.
    if ! (cd "$deps/src/$package" && apt-get "${apt_opts[@]}" source -qq "$package" >&2); then
      local suite
      suite=$(awk 'NR == 1 { print $3 }' "$apt_dir/sources.list")
      echo "build-windows-deps: trying $package from $suite" >&2
      rm -rf "${deps:?}/src/$package" && mkdir -p "$deps/src/$package"
      (cd "$deps/src/$package" && apt-get "${apt_opts[@]}" source -qq "$package/$suite" >&2)
    fi
    stamp "source-$package"
  fi
  local unpacked
  unpacked=$(find "$deps/src/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ -z "$unpacked" ]; then
    echo "build-windows-deps: apt-get source $package gave no source folder" >&2
    exit 1
  fi
  echo "$unpacked"
}

cmake_build() {
  local name=$1 src=$2
  shift 2
  echo "build-windows-deps: building $name"
  cmake -S "$src" -B "$deps/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DKVREND_WINDOWS_DEPS="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" > "$deps/build-$name.log"
  cmake --build "$deps/build/$name" -j "$jobs" >> "$deps/build-$name.log"
  cmake --install "$deps/build/$name" >> "$deps/build-$name.log"
  stamp "$name"
}

if ! built libdeflate; then
  # This release builds with its own Makefile: only the static library and its header.
  src=$(fetch_source libdeflate)
  echo "build-windows-deps: building libdeflate"
  rm -rf "$deps/build/libdeflate" && mkdir -p "$deps/build" && cp -a "$src" "$deps/build/libdeflate"
  make -C "$deps/build/libdeflate" -j "$jobs" CC=x86_64-w64-mingw32-gcc-posix \
    AR=x86_64-w64-mingw32-ar libdeflatestatic.lib > "$deps/build-libdeflate.log"
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  install -m 644 "$deps/build/libdeflate/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  install -m 644 "$deps/build/libdeflate/libdeflate.h" "$prefix/include/"
  stamp libdeflate
fi
if ! built libpng; then
  src=$(fetch_source libpng1.6)
  cmake_build libpng "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
fi
if ! built pugixml; then
  src=$(fetch_source pugixml)
  cmake_build pugixml "$src" -DPUGIXML_BUILD_TESTS=OFF
fi
if ! built nlohmann-json; then
  # Header-only: the headers of the Linux package (nlohmann-json3-dev) as they are.
  if [ ! -f /usr/include/nlohmann/json.hpp ]; then
    echo "build-windows-deps: /usr/include/nlohmann is missing (package nlohmann-json3-dev)" >&2
    exit 1
  fi
  mkdir -p "$prefix/include"
  rm -rf "$prefix/include/nlohmann" && cp -a /usr/include/nlohmann "$prefix/include/"
  stamp nlohmann-json
fi
if ! built googletest; then
  if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    echo "build-windows-deps: /usr/src/googletest is missing (package googletest)" >&2
    exit 1
  fi
  cmake_build googletest /usr/src/googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON \
    -Dgtest_disable_pthreads=OFF
fi
