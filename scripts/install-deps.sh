#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: packages
# already present are skipped, and the package lists are refreshed only when
# something has to be installed.
#   scripts/install-deps.sh            the Linux build and its tests
#   scripts/install-deps.sh --windows  also the cross compiler, zlib for it and Wine
set -euo pipefail

windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    -h | --help)
      echo "usage: scripts/install-deps.sh [--windows]"
      exit 0
      ;;
    *)
      echo "install-deps: unknown argument: $arg" >&2
      exit 2
      ;;
  esac
done

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libpng-dev libpugixml-dev libssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libdeflate-dev libgcc-12-dev
  ghostscript clang clang-format ccache cups-core-drivers time
  cups-daemon cups-client cups-filters cups-ipp-utils lintian
)
# The Windows build: the POSIX-threads flavour of the cross compiler (std::thread and
# std::mutex), zlib built for it, Wine to run the result, and dpkg-dev for apt-get source.
if [ "$windows" -eq 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
