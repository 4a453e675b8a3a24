#!/usr/bin/env bash
# Installs what is missing, builds everything, checks the formatting and runs
# every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

git ls-files -z '*.cc' '*.h' | xargs -0 -r clang-format --dry-run --Werror

scripts/headless.sh ctest --test-dir build --output-on-failure --timeout 120

scripts/fuzz.sh 20
