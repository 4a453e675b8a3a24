#!/usr/bin/env bash
# Installs what is missing, builds everything, checks the formatting, runs every
# test headless, then the memory tests under the sanitizers and the fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

git ls-files -z '*.cc' '*.h' | xargs -0 -r clang-format --dry-run --Werror

scripts/headless.sh ctest --test-dir build --output-on-failure --timeout 120

scripts/sanitize.sh

scripts/fuzz.sh 20
