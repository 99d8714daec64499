#!/usr/bin/env bash
# Builds the Debian package of the build folder $1 (version $2) into a scratch
# folder and checks what a user installing it gets.
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/pendrix_"$version"_*.deb) || fail "no package file"

depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libtiff6 libzip4 libpoppler-cpp0v5 qt6-translations-l10n xdg-utils; do
  [[ "$depends" == *"$d"* ]] || fail "Depends lacks $d: $depends"
done

[[ "$(dpkg-deb -f "$deb" Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
size=$(stat -c %s "$deb")
# (Sanitized builds carry their checks in every program.)
grep -q "^PENDRIX_SANITIZE:BOOL=ON" "$build/CMakeCache.txt" || ((size <= 10 * 1024 * 1024)) ||
  fail "the package takes $size bytes (at most 10 MB)"

listing=$(dpkg-deb -c "$deb")
contents=$(awk '{print $6}' <<<"$listing")
# CUPS runs its backend as root only when it is root's alone; nothing else
# of the package may be changed by anyone but root.
grep -qE '^-rwx------ root/root .* \./usr/lib/cups/backend/pendrix$' <<<"$listing" ||
  fail "backend: $(grep cups/backend <<<"$listing")"
! awk 'substr($1, 1, 1) != "l" && ($2 != "root/root" || substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w")' <<<"$listing" |
  grep . || fail "files not root's alone"
for f in ./usr/lib/cups/backend/pendrix ./usr/sbin/pendrix-printer-setup ./usr/share/man/man1/pendrix.1.gz \
         ./usr/share/man/man1/pendrix-sign.1.gz ./usr/share/man/man8/pendrix-printer-setup.8.gz \
         ./usr/share/doc/pendrix/copyright ./usr/share/doc/pendrix/changelog.gz \
         ./lib/systemd/system/cups.service.d/pendrix.conf ./var/lib/pendrix/; do
  grep -qxF "$f" <<<"$contents" || fail "package lacks $f"
done
for f in ./usr/bin/pendrix ./usr/lib/pendrix/pendrix ./usr/bin/pendrix-sign ./usr/lib/pendrix/pendrix-sign ./usr/lib/pendrix/libfaxkit32.so \
         ./usr/lib/pendrix/prnconv32 ./usr/lib/pendrix/pendrix-printjob ./usr/lib/pendrix/pendrix-backend ./usr/lib/pendrix/TLElevation \
         ./usr/lib/pendrix/Pendrix.ppd ./usr/lib/pendrix/main.ini ./usr/share/applications/pendrix.desktop \
         ./usr/share/icons/hicolor/scalable/apps/pendrix.svg ./usr/share/pendrix/companies.cfg \
         "./usr/share/pendrix/Templates/Счет.tpl" "./usr/share/pendrix/Demo/счет.tif"; do
  grep -qxF "$f" <<<"$contents" || fail "package lacks $f"
done
! grep -q "CMakeLists.txt" <<<"$contents" || fail "package holds build files"

control="$work/control"
dpkg-deb -e "$deb" "$control"
for script in postinst prerm postrm; do
  [[ -x "$control/$script" ]] || fail "no $script"
  sh -n "$control/$script" || fail "$script"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
grep -qx "DataPath=/usr/share/pendrix/" "$root/usr/lib/pendrix/main.ini" || fail "main.ini: $(cat "$root/usr/lib/pendrix/main.ini")"
grep -qx "StatePath=/var/lib/pendrix/" "$root/usr/lib/pendrix/main.ini" || fail "main.ini: $(cat "$root/usr/lib/pendrix/main.ini")"
[[ "$(readlink "$root/usr/sbin/pendrix-printer-setup")" == ../lib/pendrix/TLElevation ]] || fail "set-up link"
# Programs without debugging symbols; the backend CUPS runs finds its
# libraries in the program folder.
for f in usr/lib/pendrix/pendrix usr/lib/pendrix/libfaxkit32.so usr/lib/pendrix/prnconv32 usr/lib/cups/backend/pendrix; do
  ! readelf -S "$root/$f" | grep -q '\.debug_info' || fail "$f is not stripped"
done
readelf -d "$root/usr/lib/cups/backend/pendrix" | grep -q 'R.*PATH.*\[/usr/lib/pendrix\]' ||
  fail "backend run path: $(readelf -d "$root/usr/lib/cups/backend/pendrix" | grep PATH)"
cmp -s "$root/usr/lib/cups/backend/pendrix" "$root/usr/lib/pendrix/pendrix-backend" ||
  fail "the backend CUPS runs differs from the one the set-up program copies"
"$root/usr/lib/pendrix/TLElevation" --help | grep -q "^Usage: " || fail "set-up --help"
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$work/lintian.txt" 2>&1 || true
  ! grep '^E:' "$work/lintian.txt" || fail "lintian reports errors"
fi
[[ "$(readlink "$root/usr/bin/pendrix")" == ../lib/pendrix/pendrix ]] || fail "bin link"
[[ "$(readlink "$root/usr/bin/pendrix-sign")" == ../lib/pendrix/pendrix-sign ]] || fail "signer link"
desktop=$root/usr/share/applications/pendrix.desktop
grep -qx "Exec=pendrix %f" "$desktop" || fail "desktop entry does not pass the file"
grep -q "^MimeType=.*image/tiff;" "$desktop" && grep -q "^MimeType=.*application/pdf;" "$desktop" ||
  fail "desktop entry lacks the document types"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry"; fi

# The unpacked program finds its libraries beside itself and answers.
[[ "$("$root/usr/lib/pendrix/pendrix" --version)" == "Pendrix $version" ]] || fail "--version"
"$root/usr/lib/pendrix/pendrix" --help | grep -q "^Использование: pendrix \[ФАЙЛ\]" || fail "--help"
"$root/usr/lib/pendrix/pendrix-sign" --help | grep -q "^Использование: pendrix-sign " || fail "signer --help"
echo "package $(basename "$deb") checked"
