#!/usr/bin/env bash
# Builds the reply fuzzer in build-asan/ (beside the sanitizer run's tests, which
# already build it) and runs it for a bounded time (seconds, default 20) from the
# seed replies. Fails when it finds anything.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
scripts/configure-asan.sh
cmake --build build-asan -j"$(nproc)" --target reply_fuzz
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
# Inputs up to 9 MiB: long enough for a reply past the value-count bound (4 million
# values), not only past the nesting bound.
build-asan/tests/fuzz/reply_fuzz -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -max_len=9437184 \
  -dict=tests/fuzz/reply.dict -artifact_prefix=build-asan/ -print_final_stats=1 \
  "$corpus" tests/fuzz/seeds
