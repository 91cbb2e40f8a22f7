#!/usr/bin/env bash
# Installs the Debian packages Velmarisonde needs, if they are missing, and
# generates the German locale the number-format tests use. Uses sudo when not
# run as root.
set -euo pipefail
# The third line is for the quality gates of scripts/test.sh: clang with its
# sanitizer and libFuzzer runtimes, clang-tidy, clang-format and cppcheck; the
# fourth and fifth for the Debian package and its checks: cpack -G DEB finds
# the library dependencies with dpkg-shlibdeps and file (dpkg-dev also gives
# the hardening flags), gzip packs the manual pages and the changelog, then
# lintian, desktop-file-validate, appstreamcli, update-mime-database with gio
# and mimetype (the MIME type), man (the manual pages) and pdftotext (the PDF
# pictures) check what was built; the last for the tests that switch to a
# language with a decimal comma.
pkgs=(build-essential cmake pkg-config qt6-base-dev qt6-serialport-dev qt6-svg-dev libqcustomplot-dev
      qt6-image-formats-plugins libgtest-dev googletest libbenchmark-dev libsleef-dev libcminpack-dev libcerf-dev
      clang libclang-rt-14-dev clang-tidy clang-format cppcheck
      dpkg-dev file gzip lintian desktop-file-utils appstream shared-mime-info libglib2.0-bin
      xdg-utils libfile-mimeinfo-perl man-db poppler-utils
      locales ${VELMA_EXTRA_PKGS:-})
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# de_DE.UTF-8, once: enabled in /etc/locale.gen (uncommented, or added when
# the line is not there) and generated.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale de_DE.UTF-8"
  if grep -q '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi
