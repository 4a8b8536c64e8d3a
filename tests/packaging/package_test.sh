#!/usr/bin/env bash
# The Debian package: builds it with cpack into a temporary folder, unpacks it there, and
# checks its control fields, that it holds exactly the files a user needs, that the
# programs run from it, and its desktop entry, metainfo, manual pages, icons and
# copyright file. Leaves nothing behind in the build or source folder.
#
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail

build="$(realpath "$1")"
version="$2"
app_id=com.tavenorix.VelkaDicomdirViewer

failed=0
fail() { echo "FAIL: $*"; failed=1; }
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (package $2)"; exit 1; }; }
need cpack cmake
need dpkg-shlibdeps dpkg-dev
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need man man-db
need readelf binutils

work="$(mktemp -d)"
# cpack's install step writes install_manifest.txt into the build folder: put back what
# was there before.
manifest="$build/install_manifest.txt"
if [ -e "$manifest" ]; then cp -p "$manifest" "$work/install_manifest.txt"; fi
restore() {
  if [ -e "$work/install_manifest.txt" ]; then cp -p "$work/install_manifest.txt" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT
had_packages=no
[ -e "$build/_CPack_Packages" ] && had_packages=yes

# Under a umask that lets the group write, as many users have: the package's modes must not
# depend on it.
if ! (umask 0002 && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  echo "FAIL: cpack failed"
  exit 1
fi
[ $had_packages = yes ] || [ ! -e "$build/_CPack_Packages" ] || fail "cpack left _CPack_Packages in $build"

arch="$(dpkg --print-architecture)"
deb="$work/out/velka-dicomdir_${version}_$arch.deb"
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $(basename "$deb")"; exit 1; }

# --- control fields -----------------------------------------------------------------------
field() { dpkg-deb --field "$deb" "$1"; }
expect_field() { # FIELD VALUE
  [ "$(field "$1")" = "$2" ] || fail "$1 is \"$(field "$1")\", expected \"$2\""
}
expect_field Package velka-dicomdir
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Maintainer "Tavenorix <info@tavenorix.example>"
expect_field Section science
expect_field Homepage https://www.tavenorix.example/
[ -n "$(field Description | sed -n 2p)" ] || fail "the Description has no long text"
# What dpkg-shlibdeps found the two programs need.
depends="$(field Depends)"
depends_names="$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libgdcm3.0 libjpeg62-turbo libcharls2 \
  libopenjp2-7 libtbb12 libpng16-16 zlib1g; do
  grep -qxF "$package" <<<"$depends_names" || fail "Depends lacks $package: $depends"
done

# --- the files, and nothing else ----------------------------------------------------------
root="$work/root"
dpkg -x "$deb" "$root"
expected="./usr/bin/velka-dicomdir
./usr/bin/velka-dicomdir-viewer
./usr/share/applications/$app_id.desktop
./usr/share/bash-completion/completions/velka-dicomdir
./usr/share/doc/velka-dicomdir/changelog.gz
./usr/share/doc/velka-dicomdir/copyright"
for size in 16 24 32 48 64 128 256; do
  expected+=$'\n'"./usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"
done
expected+="
./usr/share/icons/hicolor/scalable/apps/$app_id.svg
./usr/share/man/man1/velka-dicomdir-viewer.1.gz
./usr/share/man/man1/velka-dicomdir.1.gz
./usr/share/metainfo/$app_id.metainfo.xml
./usr/share/mime/packages/velka-dicomdir.xml"
got="$(cd "$root" && find . ! -type d | LC_ALL=C sort)"
expected="$(LC_ALL=C sort <<<"$expected")"
if [ "$got" != "$expected" ]; then
  fail "the package's files differ from the list (< expected, > in the package):"
  diff <(echo "$expected") <(echo "$got") || true
fi
bad_modes="$(cd "$root" && find . -type f \( -path './usr/bin/*' ! -perm 0755 -o ! -path './usr/bin/*' ! -perm 0644 \))"
[ -z "$bad_modes" ] || fail "files with the wrong mode: $bad_modes"
# The folders as the package holds them (dpkg -x applies the umask): 0755, all root's.
listing="$(dpkg-deb --contents "$deb")"
bad_folders="$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1, $NF }' <<<"$listing")"
[ -z "$bad_folders" ] || fail "folders with the wrong mode: $bad_folders"
not_root="$(awk '$2 != "root/root" { print $2, $NF }' <<<"$listing")"
[ -z "$not_root" ] || fail "entries not owned by root: $not_root"

# --- the programs -------------------------------------------------------------------------
for program in velka-dicomdir velka-dicomdir-viewer; do
  binary="$root/usr/bin/$program"
  [ "$("$binary" --version)" = "$version" ] || fail "$program --version is not $version"
  ! readelf -S "$binary" | grep -q '\.debug_' || fail "$program is not stripped"
done

# Every library the programs link has its paragraph in the copyright file: a Files
# pattern that matches the library's path.
copyright="$root/usr/share/doc/velka-dicomdir/copyright"
patterns="$(sed -n '/^Files:/,/^[A-Z][-A-Za-z]*:/{/^Files:/{s/^Files://;p;};/^ /p;}' "$copyright")"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
for library in $(readelf -d "$root/usr/bin/velka-dicomdir" "$root/usr/bin/velka-dicomdir-viewer" |
  sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u); do
  covered=no
  for pattern in $patterns; do
    # shellcheck disable=SC2053 # the pattern is a glob
    [[ usr/lib/$multiarch/$library == $pattern ]] && covered=yes
  done
  [ $covered = yes ] || fail "$library is linked but has no Files paragraph in the copyright file"
done
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'Copyright: 2026 Tavenorix' "$copyright" || fail "the copyright file lacks Tavenorix's notice"
# Every licence named in a Files paragraph has its text in a License paragraph of its own.
named="$(awk '/^License:/ { name = substr($0, 10); getline next_line; if (next_line !~ /^ /) print name }' "$copyright" |
  sed 's/ and /\n/g; s/ or /\n/g' | sort -u)"
texts="$(awk '/^License:/ { name = substr($0, 10); getline next_line; if (next_line ~ /^ /) print name }' "$copyright")"
while read -r license; do
  grep -qxF -- "$license" <<<"$texts" || fail "the licence $license has no text in the copyright file"
done <<<"$named"

# --- desktop entry, metainfo, manual pages, icons, changelog ------------------------------
desktop="$root/usr/share/applications/$app_id.desktop"
out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Exec=velka-dicomdir-viewer %f' "$desktop" || fail "the desktop entry does not open a file: $(grep ^Exec "$desktop")"
grep -qx 'MimeType=application/x-dicom-dicomdir;application/dicom;' "$desktop" || fail "the desktop entry's MIME types"
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$(sed -n 's/^Icon=//p' "$desktop").png" ] ||
  fail "the desktop entry's icon is not in the package"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
out="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli validate: $out"
out="$(appstreamcli validate-tree --no-net "$root" 2>&1)" || fail "appstreamcli validate-tree: $out"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || fail "the metainfo's release is not $version"

for page in velka-dicomdir velka-dicomdir-viewer; do
  gz="$root/usr/share/man/man1/$page.1.gz"
  gzip -t "$gz" || fail "$page.1.gz is not gzip"
  out="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$gz" 2>&1 >/dev/null)" ||
    fail "man cannot render $page.1.gz"
  [ -z "$out" ] || fail "man warns about $page.1.gz: $out"
  zcat "$gz" | grep -q "^\.TH .*\"velka-dicomdir $version\"" || fail "$page.1.gz does not name version $version"
done
zcat "$root/usr/share/doc/velka-dicomdir/changelog.gz" | head -1 | grep -q "^velka-dicomdir ($version) " ||
  fail "changelog.gz does not start with version $version"

# Each PNG is as large as its folder says: width and height from its IHDR chunk.
for size in 16 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"
  dimensions="$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')"
  [ "$dimensions" = "${size}x$size" ] || fail "the ${size}x$size icon is $dimensions"
done

[ $failed -eq 0 ] && echo "package: $(basename "$deb") as expected"
exit $failed
