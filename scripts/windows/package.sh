#!/usr/bin/env bash
# Makes the Windows installer qh7421d-<version>-win64-setup.exe and the
# portable qh7421d-<version>-win64.zip in the cross build's folder, with
# CPack (NSIS and ZIP) on the install() rules of packaging/windows/.
#   bash scripts/windows/package.sh [DIR]             # builds first (build.sh), in DIR (build-win/)
#   bash scripts/windows/package.sh --no-build [DIR]  # packs DIR's programs as they are
# Prints the two files' paths as its last lines.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=1
if [ "${1:-}" == --no-build ]; then build=0; shift; fi
case "${1:-}" in
  -*) echo "usage: $0 [--no-build] [DIR]" >&2; exit 2 ;;
esac
dir="${1:-build-win}"

bash scripts/install-deps.sh
[ "$build" -eq 0 ] || bash scripts/windows/build.sh "$dir"
[ -f "$dir/CMakeCache.txt" ] || { echo "package: $dir is no build folder (bash scripts/windows/build.sh $dir)" >&2; exit 1; }
for p in qh7421d.exe qh7421d-cli.exe; do
  [ -f "$dir/$p" ] || { echo "package: $dir/$p is missing (bash scripts/windows/build.sh $dir)" >&2; exit 1; }
done

# The build keeps its settings; this adds the packages' set-up, and the
# files CPack takes but does not build (the icon).
cmake -S . -B "$dir" -DQH_PACKAGE=ON >/dev/null
cmake --build "$dir" --target windows_package_files

rm -f "$dir"/qh7421d-*-win64-setup.exe "$dir"/qh7421d-*-win64.zip
log="$dir/cpack.log"
if ! (cd "$dir" && cpack -G "NSIS;ZIP") >"$log" 2>&1; then
  cat "$log" >&2
  echo "package: cpack failed (log: $log)" >&2
  exit 1
fi
# cpack names what it made: "CPack: - package: PATH generated."
made="$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$log")"
[ "$(wc -l <<<"$made")" -eq 2 ] || { cat "$log" >&2; echo "package: cpack did not make two packages" >&2; exit 1; }
echo "$made"
