#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: packages that are
# already present are skipped, and apt-get update runs only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config
  libdcmtk-dev libssl-dev libopenjp2-7-dev libtinyxml-dev libboost-regex-dev
  libsystemd-dev zlib1g-dev libicu-dev qt6-base-dev libgtest-dev libgmock-dev
  # the administrator's guide beside the configuration program (Markdown to HTML)
  cmark-gfm
  # the source layout (make format, and its check among the tests)
  clang-format
  # tools and peers used by the tests
  dcmtk libopenjp2-tools openssl libxml2-utils python3-pydicom orthanc
  iputils-ping util-linux systemd
  # the GUI programs on a virtual X server, with screenshots of the whole screen
  xvfb xauth x11-utils x11-apps imagemagick
  # bench tools (a plain TCP relay as the ceiling of bench/route-store.sh)
  socat
  # the fuzz target of tools/fuzz-scan.sh (clang with libFuzzer and the sanitizers)
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
