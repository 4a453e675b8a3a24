#!/usr/bin/env bash
# Builds the reply fuzzer with clang in build-fuzz/ and runs it for a bounded time
# (seconds, default 20) from the seed replies. Fails when it finds anything.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if [[ ! -f build-fuzz/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVO_FUZZ=ON -DKIVO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build-fuzz -j"$(nproc)" --target reply_fuzz
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
# Inputs up to 9 MiB: long enough for a reply past the value-count bound (4 million
# values), not only past the nesting bound.
build-fuzz/tests/fuzz/reply_fuzz -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -max_len=9437184 \
  -dict=tests/fuzz/reply.dict -artifact_prefix=build-fuzz/ -print_final_stats=1 \
  "$corpus" tests/fuzz/seeds
