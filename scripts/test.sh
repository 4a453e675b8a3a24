#!/usr/bin/env bash
# Installs what is missing, builds everything, checks the formatting, runs every
# test headless (in lanes side by side) and the Debian packages' test, then the
# memory tests under the sanitizers and the fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

git ls-files -z '*.cc' '*.h' | xargs -0 -r clang-format --dry-run --Werror

scripts/headless-ctest.sh build -LE package --output-on-failure --timeout 120
ctest --test-dir build -L package --output-on-failure

scripts/sanitize.sh

scripts/fuzz.sh 20
