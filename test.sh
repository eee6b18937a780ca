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
# The tests on a real PulseAudio server run in real time; on a shared machine
# the voice's path there has slipped once in about eight runs (a stretch of
# sound lost between the microphone and the virtual input, not understood
# yet). A failing test is run once more, both runs show in the output, and a
# test that fails twice fails the run.
ctest --output-on-failure -j"$jobs" --timeout 300 --repeat until-pass:2
