#!/usr/bin/env bash
# The file associations: shared-mime-info's own database (freedesktop.org.xml) with the
# package's velka-dicomdir.xml, compiled by update-mime-database into a share folder of
# the test's own, and the desktop entry's MIME types as update-desktop-database lists
# them. Then QMimeDatabase, reading that folder only, names the type of each file as a
# file manager would: a file named DICOMDIR in any case is application/x-dicom-dicomdir,
# a DICOM file (by "DICM" at offset 128 or the name *.dcm) application/dicom.
#
# Usage: mime_test.sh MIME_XML DESKTOP_ENTRY MIME_LOOKUP
set -euo pipefail

mime_xml="$(realpath "$1")"
desktop="$(realpath "$2")"
lookup="$(realpath "$3")"
system_xml=/usr/share/mime/packages/freedesktop.org.xml

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -r "$system_xml" ] || fail "$system_xml is missing (package shared-mime-info)"
command -v update-mime-database >/dev/null || fail "update-mime-database is missing (package shared-mime-info)"
command -v update-desktop-database >/dev/null || fail "update-desktop-database is missing (package desktop-file-utils)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
share="$work/share"
mkdir -p "$share/mime/packages" "$share/applications" "$work/home" "$work/files/a" "$work/files/b"
cp "$system_xml" "$mime_xml" "$share/mime/packages/"
cp "$desktop" "$share/applications/"

# Any complaint about the package's file fails the test. A temporary folder needs no
# fsync of each of the database's thousand files (3 s of the run).
PKGSYSTEM_ENABLE_FSYNC=0 XDG_DATA_DIRS="$share" XDG_DATA_HOME="$work/home" update-mime-database "$share/mime" 2>"$work/mime.err" || fail "update-mime-database failed: $(cat "$work/mime.err")"
[ ! -s "$work/mime.err" ] || fail "update-mime-database complains: $(cat "$work/mime.err")"
update-desktop-database "$share/applications" 2>"$work/desktop.err" || fail "update-desktop-database failed: $(cat "$work/desktop.err")"
[ ! -s "$work/desktop.err" ] || fail "update-desktop-database complains: $(cat "$work/desktop.err")"

entry="$(basename "$desktop")"
for type in application/x-dicom-dicomdir application/dicom; do
  grep -qx "$type=\(.*;\)\?$entry;.*" "$share/applications/mimeinfo.cache" ||
    fail "the desktop entry is not listed for $type: $(cat "$share/applications/mimeinfo.cache")"
done

# A DICOM file's start: the preamble, "DICM", and the Media Storage SOP Class UID
# (0002,0002), explicit VR little endian.
dicom_start() { # SOP_CLASS_UID
  local uid=$1
  [ $((${#uid} % 2)) -eq 1 ] && uid+=$'\0'
  head -c 128 /dev/zero
  printf 'DICM\x02\x00\x02\x00UI'
  printf "\\x$(printf %02x ${#uid})\\x00"
  printf '%s' "$uid"
  head -c 64 /dev/zero
}
directory=1.2.840.10008.1.3.10 ct_image=1.2.840.10008.5.1.4.1.1.2
f="$work/files"
dicom_start $directory >"$f/DICOMDIR"
dicom_start $directory >"$f/a/dicomdir"
dicom_start $directory >"$f/b/DicomDir"
dicom_start $directory >"$f/DICOMDIR;1"
dicom_start $directory >"$f/copy-of-the-directory"
dicom_start $ct_image >"$f/IM000001"
head -c 300 /dev/urandom >"$f/x.dcm"
echo "patient notes" >"$f/notes.txt"

# FILE, then its type by name and content, by name only, by content only.
expected="DICOMDIR	application/x-dicom-dicomdir	application/x-dicom-dicomdir	application/x-dicom-dicomdir
dicomdir	application/x-dicom-dicomdir	application/x-dicom-dicomdir	application/x-dicom-dicomdir
DicomDir	application/x-dicom-dicomdir	application/x-dicom-dicomdir	application/x-dicom-dicomdir
DICOMDIR;1	application/x-dicom-dicomdir	application/x-dicom-dicomdir	application/x-dicom-dicomdir
copy-of-the-directory	application/x-dicom-dicomdir	application/octet-stream	application/x-dicom-dicomdir
IM000001	application/dicom	application/octet-stream	application/dicom
x.dcm	application/dicom	application/dicom	application/octet-stream
notes.txt	text/plain	text/plain	text/plain
application/x-dicom-dicomdir	application/dicom	DICOM medium directory
application/dicom	application/octet-stream	DICOM image"

got="$(cd "$work" && XDG_DATA_DIRS="$share" XDG_DATA_HOME="$work/home" LANGUAGE=C LC_ALL=C.UTF-8 "$lookup" \
  "$f/DICOMDIR" "$f/a/dicomdir" "$f/b/DicomDir" "$f/DICOMDIR;1" "$f/copy-of-the-directory" "$f/IM000001" \
  "$f/x.dcm" "$f/notes.txt" type:application/x-dicom-dicomdir type:application/dicom)"
if [ "$got" != "$expected" ]; then
  echo "FAIL: the types differ (FILE, by name and content, by name, by content)" >&2
  diff <(echo "$expected") <(echo "$got") >&2 || true
  exit 1
fi
echo "mime: 8 files and 2 types as expected"
