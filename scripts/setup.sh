#!/usr/bin/env bash
# Installs the Debian packages Velmarisonde needs, if they are missing.
# Uses sudo when not run as root.
set -euo pipefail
# The third line is for the quality gates of scripts/test.sh: clang with its
# sanitizer and libFuzzer runtimes, clang-tidy, clang-format and cppcheck; the
# fourth for the Debian package (cpack -G DEB finds the library dependencies
# with dpkg-shlibdeps and file) and the desktop entry check.
pkgs=(build-essential cmake pkg-config qt6-base-dev qt6-serialport-dev libqcustomplot-dev
      qt6-image-formats-plugins libgtest-dev googletest libbenchmark-dev libsleef-dev libcminpack-dev libcerf-dev
      clang libclang-rt-14-dev clang-tidy clang-format cppcheck
      dpkg-dev file desktop-file-utils ${VELMA_EXTRA_PKGS:-})
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
