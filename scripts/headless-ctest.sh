#!/usr/bin/env bash
# Runs the tests of a build folder headless in lanes side by side, one lane per
# processor: each lane has a display, D-Bus session, keyring and home of its own
# (headless.sh), so that window tests in different lanes cannot take each other's
# focus or stored secrets; within a lane the tests run one at a time.
#   scripts/headless-ctest.sh BUILD_DIR [CTEST ARGUMENTS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$1"
shift
lanes="$(nproc)"
# shellcheck source=display-numbers.sh
source "$here/display-numbers.sh"
# Tests found by asking their program (gtest's discovery before the run) are
# listed once here, so that the lanes never write the same list at once.
KIVO_XVFB_SERVERNUM="$display_base" "$here/headless.sh" ctest --test-dir "$build_dir" -N "$@" >/dev/null
pids=()
for ((lane = 1; lane <= lanes; lane++)); do
  # Lane N takes every Nth test (ctest -I START,END,STRIDE), its output marked.
  (
    KIVO_XVFB_SERVERNUM="$(lane_display "$lane")" "$here/headless.sh" \
      ctest --test-dir "$build_dir" -I "$lane,,$lanes" "$@" 2>&1 | sed -u "s/^/[lane $lane] /"
  ) &
  pids+=("$!")
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit "$status"
