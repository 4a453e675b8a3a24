#!/usr/bin/env bash
# Builds the Debian packages velmora and velmora-server into build/packages/
# (or into the folder given as the first argument) from the build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/packages}")"
scripts/build.sh kivo_ui kivo_server kivo_icons kivo_packaging_files

# cpack stages each package below the folder it works in: a fresh one per run,
# so a file removed from the install rules cannot linger in a package.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpack --config build/CPackConfig.cmake -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
mkdir -p "$out"
rm -f "$out"/velmora_*.deb "$out"/velmora-server_*.deb
mv "$work"/*.deb "$out"/
ls "$out"/*.deb
