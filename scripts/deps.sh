#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need,
# when any is missing. Uses sudo when not run as root. With --tests it also
# installs what only the tests use: LibreOffice Writer, whose headless print
# to the queue a test checks (the "-nogui" build of it cannot print), and the
# HylaFAX fax server and client that the fax tests submit jobs to, and a
# session bus whose desktop notifications a print test watches.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  libtiff-dev libjpeg-dev zlib1g-dev libdeflate-dev libzip-dev libsystemd-dev libpoppler-cpp-dev libpoppler-private-dev
  cups-daemon cups-client cups-filters libcups2-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libgtest-dev libgmock-dev googletest
  qpdf poppler-utils libtiff-tools ghostscript img2pdf
  fonts-dejavu-core fonts-liberation2 xvfb xauth xdg-utils desktop-file-utils dpkg-dev lintian
  libtesseract-dev tesseract-ocr-rus tesseract-ocr-eng tesseract-ocr
)
if [ "${1:-}" = "--tests" ]; then
  packages+=(libreoffice-writer hylafax-server hylafax-client dbus-daemon dbus-bin)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
