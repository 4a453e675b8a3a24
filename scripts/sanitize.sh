#!/usr/bin/env bash
# Builds with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ the tests of our own memory handling (records, API client, reply and
# token readers, the server's units and live tests, the reply fuzzer over its seeds)
# and runs them headless. Any sanitizer report fails the run, a leak included, unless
# its full stack matches a library-lifetime cache in tests/lsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/configure-asan.sh
cmake --build build-asan -j"$(nproc)" --target memory_tests

# Every process writes its reports to a file of its own, so that those of the
# kivo_server processes the live tests start count as well as the tests' own.
reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# fast_unwind_on_malloc=0: GLib, fontconfig and the other system libraries are built
# without frame pointers, so only the slow unwinder sees the whole stack of an
# allocation, which the suppressions are matched against; the main loop's deep
# stacks need more than the default 30 frames for our own frames to show.
# intercept_tls_get_addr=0: with it, the leak checker of clang 14 crashes on the
# thread-local blocks of the TLS module GIO loads (glibc 2.36); those blocks come
# from the dynamic linker and are still scanned as such (use_ld_allocations).
# G_SLICE=always-malloc: GLib 2.74 carves GObjects and other small blocks out of the
# pages of its slice allocator, which stay reachable from the allocator itself, so a
# forgotten GObject is never reported; with a malloc of its own it is, like any block.
export G_SLICE=always-malloc
common="halt_on_error=1:log_path=$reports/report:log_exe_name=1"
export ASAN_OPTIONS="$common:detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=60:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="$common:print_stacktrace=1"
status=0
# shellcheck source=display-numbers.sh
source scripts/display-numbers.sh
KIVO_XVFB_SERVERNUM="$display_base" scripts/headless.sh ctest --test-dir build-asan -L memory --output-on-failure --timeout 300 \
  -j"$(nproc)" || status=$?
for report in "$reports"/*; do
  [[ -e $report ]] || continue
  echo "=== $report"
  cat "$report"
  status=1
done
exit "$status"
