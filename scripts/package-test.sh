#!/usr/bin/env bash
# The Debian package on a clean Debian 12 root, as an administrator and a
# clerk would meet it:
#   - install with apt-get while CUPS is stopped (the package never fails for
#     want of CUPS), start CUPS: the queue "Pendrix" is made as at CUPS's
#     start under systemd;
#   - a user with an X session (Xvfb) who never started Pendrix prints a PDF
#     with Russian words with lp: the fax TIFF with those words appears in
#     the user's data folder and Pendrix's window opens on their display;
#   - apt-get install --reinstall keeps the queue and its settings, the
#     backend stays root's alone, and printing works again;
#   - apt-get purge leaves no queue, backend, link or file of ours; removal
#     while CUPS is stopped leaves no queue behind either.
# Needs root, mmdebstrap and the Debian package registry.
# Usage: bash scripts/package-test.sh [pendrix_VERSION_ARCH.deb]
#        (without a package it builds one from build/release)
set -euo pipefail
export LC_ALL=C.UTF-8
src=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "package-test: run as root" >&2; exit 2; }
started=$(date +%s)
say() { echo "== $(($(date +%s) - started))s: $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

for p in mmdebstrap lintian; do
  command -v "$p" >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p"; }
done

work=$(mktemp -d /var/tmp/pendrix-package-test.XXXXXX)
root=$work/root
cleanup() {
  # Whatever still runs inside the root ends with its namespace; then the
  # mounts go, then the files.
  for m in "$root/dev/shm" "$root/proc"; do mountpoint -q "$m" 2>/dev/null && umount -l "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT

deb=${1:-}
if [ -z "$deb" ]; then
  say "building the package"
  (cd "$src" && bash scripts/deps.sh >/dev/null && cmake --preset release >/dev/null &&
    cmake --build --preset release -j "$(nproc)" >/dev/null)
  (cd "$src/build/release" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
  deb=$(ls "$work"/out/pendrix_*.deb)
fi
deb=$(readlink -f "$deb")
say "package $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
lintian --no-tag-display-limit "$deb" | tee "$work/lintian.txt" || true
! grep -q '^E:' "$work/lintian.txt" || fail "lintian reports errors"

# A document with Russian words: a sample fax of the data set, signed into a
# PDF by the build's batch signer (its words become the PDF's text).
(cd "$src" && cmake --build --preset release --target pendrix-sign pendrix_data >/dev/null) || fail "building pendrix-sign"
if [ -x "$src/build/release/bin/pendrix-sign" ]; then
  mkdir -p "$work/sign"
  HOME=$work/sign XDG_DATA_HOME=$work/sign/data XDG_CONFIG_HOME=$work/sign/config \
    "$src/build/release/bin/pendrix-sign" --format pdf -o "$work/sign" "$src/data/Demo/счет.tif" >/dev/null 2>&1 ||
    fail "pendrix-sign could not make the test document"
  cp "$(ls "$work"/sign/*.pdf | head -1)" "$work/document.pdf"
else
  fail "no build/release/bin/pendrix-sign to make the test document with"
fi
# Three of its Russian words, looked for in the printed fax.
pdftotext "$work/document.pdf" - | grep -oP '\p{Cyrillic}{5,}' | head -3 >"$work/words"
[ "$(wc -l <"$work/words")" -eq 3 ] || fail "the test document has no Russian words"

say "making a clean Debian 12 root"
mmdebstrap --variant=apt --include=xvfb,x11-utils,passwd,procps \
  --aptopt='Acquire::Check-Valid-Until "false"' \
  bookworm "$root" /etc/apt/sources.list.d/debian.sources >"$work/mmdebstrap.log" 2>&1 ||
  { tail -30 "$work/mmdebstrap.log"; fail "mmdebstrap"; }
say "root made"
cp "$deb" "$root/tmp/"
cp "$work/document.pdf" "$root/tmp/Счёт 17.pdf"
cp "$work/words" "$root/tmp/words"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$src/scripts/package-test-inside.sh" "$root/tmp/inside.sh"

# Its own process numbers (so the backend finds only this root's sessions)
# and its own /proc; the network is the host's, for apt-get.
mkdir -p "$root/dev/shm"
unshare --pid --fork --mount --mount-proc="$root/proc" \
  /bin/sh -c 'mount -t tmpfs tmpfs "$1/dev/shm" && exec chroot "$1" /bin/bash /tmp/inside.sh "$2"' \
  sh "$root" "/tmp/$(basename "$deb")" || fail "inside the clean root (see above)"
say "passed in $(($(date +%s) - started)) s"
