#!/usr/bin/env bash
# Configures (once) build-asan/: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, with the reply fuzzer, without the benchmarks. The
# sanitizer run and the fuzzer share it, so nothing there is compiled twice.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -f build-asan/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVO_SANITIZE=ON -DKIVO_FUZZ=ON -DKIVO_BUILD_BENCH=OFF -DKIVO_WERROR=ON >/dev/null
else
  cmake -S . -B build-asan -DKIVO_WERROR=ON >/dev/null
fi
