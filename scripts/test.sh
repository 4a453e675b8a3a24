#!/usr/bin/env bash
# Installs what is missing, builds everything, checks the formatting, runs every
# test headless (in lanes side by side), the end-to-end journeys and the Debian
# packages' test, builds the program with Clang and checks it with clang-tidy,
# then runs the memory tests under the sanitizers and the fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=display-numbers.sh
source scripts/display-numbers.sh
scripts/install-deps.sh
scripts/build.sh

git ls-files -z '*.cc' '*.h' | xargs -0 -r clang-format --dry-run --Werror

# The sanitizer build (clang, build-asan/) goes beside the tests of the GCC
# build at the lowest priority, so it takes only the processor time the tests
# leave; sanitize.sh below finds it done (and reports its errors if it failed).
scripts/configure-asan.sh
nice -n 19 cmake --build build-asan -j"$(nproc)" --target memory_tests reply_fuzz \
  >build-asan/beside-the-tests.log 2>&1 &
asan_build=$!
# The program and the server in the plain Clang configuration, beside them too:
# the compiler the sanitizer build uses must build them without its sanitizers.
# Then clang-tidy reads every file that build compiled, with its precompiled headers.
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR=ON \
  -DKIVO_BUILD_TESTS=OFF -DKIVO_BUILD_BENCH=OFF >/dev/null
(
  nice -n 19 cmake --build build-clang -j"$(nproc)" >build-clang/beside-the-tests.log 2>&1 || exit 2
  nice -n 19 scripts/tidy.sh build-clang >build-clang/tidy-findings.txt 2>&1 || exit 3
) &
clang_build=$!

# Every ctest below reads the test lists gtest's discovery writes; they are
# written once here, before the runs that go side by side.
KIVO_XVFB_SERVERNUM="$display_base" scripts/headless.sh ctest --test-dir build -N >/dev/null

# The end-to-end journeys run one at a time, each on a screen and session of its
# own; they mostly wait on the program, so they run beside the lanes of the others.
# (ctest itself needs a display too: it lists the tests of the window test programs.)
(KIVO_XVFB_SERVERNUM="$journeys_display" scripts/headless.sh ctest --test-dir build -L e2e --output-on-failure 2>&1 |
  sed -u 's/^/[e2e] /') &
journeys=$!
status=0
scripts/headless-ctest.sh build -LE 'package|e2e' --output-on-failure --timeout 120 || status=1
wait "$journeys" || status=1
KIVO_XVFB_SERVERNUM="$display_base" scripts/headless.sh ctest --test-dir build -L package --output-on-failure || status=1
wait "$asan_build" || true
clang_status=0
wait "$clang_build" || clang_status=$?
if ((clang_status == 2)); then
  grep -E 'error|warning' build-clang/beside-the-tests.log | head -n 40
  echo "The plain Clang build failed: build-clang/beside-the-tests.log"
  status=1
elif ((clang_status != 0)); then
  cat build-clang/tidy-findings.txt
  status=1
fi
if ((status != 0)); then
  exit "$status"
fi

scripts/sanitize.sh

scripts/fuzz.sh 20
