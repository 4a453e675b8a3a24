#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy on every source file of ours
# that a Clang build compiles (its compile database, the program and the
# server), several files at once; any finding fails it.
#   scripts/tidy.sh [BUILD_DIR]   (default build-clang, built first: the files
#                                  are read with its precompiled headers)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-clang}"
log="$build_dir/tidy.log"
# Only our own sources: not what the build generates into its folder.
if run-clang-tidy-14 -p "$build_dir" -quiet -j "$(nproc)" \
  "^$(pwd)/(app|runtime|plugins|launcher|server)/" >"$log" 2>&1 &&
  ! grep -q 'error:' "$log"; then
  exit 0
fi
# Without the terminal's colours, each finding once.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E 'error:|warning:' | sort -u | head -n 40
echo "clang-tidy found faults: $log"
exit 1
