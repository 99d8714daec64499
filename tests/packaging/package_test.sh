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

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/pendrix ./usr/lib/pendrix/pendrix ./usr/bin/pendrix-sign ./usr/lib/pendrix/pendrix-sign ./usr/lib/pendrix/libfaxkit32.so \
         ./usr/lib/pendrix/prnconv32 ./usr/lib/pendrix/pendrix-backend ./usr/lib/pendrix/TLElevation \
         ./usr/lib/pendrix/Pendrix.ppd ./usr/lib/pendrix/main.ini ./usr/share/applications/pendrix.desktop \
         ./usr/share/icons/hicolor/scalable/apps/pendrix.svg ./usr/share/pendrix/companies.cfg \
         "./usr/share/pendrix/Templates/Счет.tpl" "./usr/share/pendrix/Demo/счет.tif"; do
  grep -qxF "$f" <<<"$contents" || fail "package lacks $f"
done
! grep -q "CMakeLists.txt" <<<"$contents" || fail "package holds build files"

root="$work/root"
dpkg-deb -x "$deb" "$root"
grep -qx "DataPath=/usr/share/pendrix/" "$root/usr/lib/pendrix/main.ini" || fail "main.ini: $(cat "$root/usr/lib/pendrix/main.ini")"
[[ "$(readlink "$root/usr/bin/pendrix")" == /usr/lib/pendrix/pendrix ]] || fail "bin link"
[[ "$(readlink "$root/usr/bin/pendrix-sign")" == /usr/lib/pendrix/pendrix-sign ]] || fail "signer link"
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
