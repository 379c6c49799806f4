#!/usr/bin/env bash
# Makes the Windows installer build-win/qh7421d-<version>-win64-setup.exe
# (NSIS, packaging/windows/qh7421d.nsi) and the portable
# build-win/qh7421d-<version>-win64.zip from the cross-built programs.
#   bash scripts/windows/package.sh             # builds them first (build.sh)
#   bash scripts/windows/package.sh --no-build  # packs build-win/ as it is
# Prints the two files' paths as its last lines.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"

build=1
case "${1:-}" in
  --no-build) build=0 ;;
  "") ;;
  *) echo "usage: $0 [--no-build]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
[ "$build" -eq 0 ] || bash scripts/windows/build.sh

out="$root/build-win"
programs=(qh7421d.exe qh7421d-cli.exe)
for p in "${programs[@]}"; do
  [ -f "$out/$p" ] || { echo "package: $out/$p is missing (bash scripts/windows/build.sh)" >&2; exit 1; }
done

version="$(sed -n 's/^project(.* VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt | head -n 1)"
[ -n "$version" ] || { echo "package: no VERSION in the top CMakeLists.txt" >&2; exit 1; }
# Windows' version resource wants four numbers.
IFS=. read -r -a parts <<<"$version"
while [ "${#parts[@]}" -lt 4 ]; do parts+=(0); done
version4="$(IFS=.; echo "${parts[*]:0:4}")"

name="qh7421d-$version-win64"
work="$out/package"
stage="$work/$name"
rm -rf "$work"
mkdir -p "$stage"

for p in "${programs[@]}"; do cp "$out/$p" "$stage/"; done
# Windows' Notepad and the licence page want CRLF.
sed 's/$/\r/' COPYING >"$stage/COPYING.txt"
# The icon of the shortcuts, the installer and the list of installed programs,
# drawn from the same SVG as the Linux icons.
for size in 16 24 32 48 64 256; do
  rsvg-convert -w "$size" -h "$size" -o "$work/icon-$size.png" packaging/qh7421d.svg
done
convert "$work"/icon-{16,24,32,48,64,256}.png "$stage/qh7421d.ico"

# One listing gives both the install and the uninstall lines, so the
# uninstaller removes exactly what was installed.
winpath() { printf '%s' "${1//\//\\}"; }
{
  while IFS= read -r dir; do
    rel="${dir#"$stage"}"
    echo "SetOutPath \"\$INSTDIR$(winpath "$rel")\""
    find "$dir" -maxdepth 1 -type f | sort | while IFS= read -r f; do echo "File \"$f\""; done
  done < <(find "$stage" -type d | sort)
} >"$work/files.nsh"
{
  find "$stage" -type f | sort | while IFS= read -r f; do
    echo "Delete \"\$INSTDIR$(winpath "${f#"$stage"}")\""
  done
  # Deepest folders first; RMDir leaves a folder that is not empty.
  find "$stage" -mindepth 1 -type d | sort -r | while IFS= read -r d; do
    echo "RMDir \"\$INSTDIR$(winpath "${d#"$stage"}")\""
  done
} >"$work/unfiles.nsh"

setup="$out/$name-setup.exe"
zipfile="$out/$name.zip"
rm -f "$setup" "$zipfile"
makensis -V2 -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DVERSION4="$version4" \
  -DSTAGE="$stage" -DICON="$stage/qh7421d.ico" -DLICENSE="$stage/COPYING.txt" \
  -DOUTFILE="$setup" -DFILES="$work/files.nsh" -DUNFILES="$work/unfiles.nsh" \
  packaging/windows/qh7421d.nsi

# The portable copy unpacks into a folder of its own name; settings are then
# kept beside the program, as in a build folder.
(cd "$work" && zip -q -X -r "$zipfile" "$name")

echo "$setup"
echo "$zipfile"
