#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors under
# AddressSanitizer and UndefinedBehaviorSanitizer, checks the braces and naming
# of the changed lines (scripts/tidy-changed.sh) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh

jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZO_SANITIZE=ON -DZO_WERROR=ON
cmake --build build-test -j"$jobs"
scripts/tidy-changed.sh build-test
cd build-test
ctest --output-on-failure -j"$jobs" --timeout 300
